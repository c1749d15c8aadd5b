/*
 * Checks the image format registry from the outside: how a reader is picked for a stream and an
 * extension, that the global reader and writer lists are strictly ordered, how writers are looked
 * up, and several global defaults. ReaderChoice drives FindFileFormatReaderIn with a private list
 * of fake readers, so list order and signature rules are tested on their own. The other tests use
 * the real registered codecs and global settings. The info and fallback tests pin the answers of
 * GetGraphicFileInfo, GetGraphicStreamInfo and ColorResFallback for awkward inputs.
 */
#include "image/FileFormatReaderWriter.h"
#include "image/codecs/BMPFileFormatReader.h"

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Stand-ins with the registry's signature rules: one reader with a test, one chosen by extension.
class FakeSignatureReader : public TFileFormatReader {
public:
    // Differs from FakeExtensionReader only in the final base-class flag and in overriding
    // CheckSignature.
    FakeSignatureReader(std::string ext, std::uint8_t first)
        : TFileFormatReader("Fake", std::move(ext), "Fake", true, true), first_(first) {}
    // Looks at the first header byte alone, so the two 0xFF readers below match exactly the same
    // streams and only list order separates them.
    bool CheckSignature(const TPGSignatureHeader& h) override { return h[0] == first_; }

private:
    std::uint8_t first_;
};

class FakeExtensionReader : public TFileFormatReader {
public:
    explicit FakeExtensionReader(std::string ext) : TFileFormatReader("FakeExt", std::move(ext), "Ext", true, false) {}
};

// Every Read throws, so the header can never be read; the registry must answer nullptr rather than
// let the exception out.
class ThrowingStream : public platform::Stream {
public:
    std::size_t Read(void*, std::size_t) override { throw platform::EReadError(); }
    std::size_t Write(const void*, std::size_t) override { return 0; }
    std::int64_t Seek(std::int64_t, platform::SeekOrigin) override { return 0; }
};

TEST(FileFormatRegistry, ReaderChoice) {
    TFileFormatReaderList readers;
    // Order is significant: jif precedes jpg, and both accept any stream whose first byte is 0xFF.
    readers.push_back(std::make_unique<FakeSignatureReader>("bmp", 'B'));
    readers.push_back(std::make_unique<FakeSignatureReader>("jif", 0xFF));
    readers.push_back(std::make_unique<FakeSignatureReader>("jpg", 0xFF));
    readers.push_back(std::make_unique<FakeExtensionReader>("tga"));
    const struct {
        std::vector<std::uint8_t> bytes;
        std::string ext;
        const char* want; // extension of the chosen reader, or nullptr
    } cases[] = {
        {{0, 0, 2, 0, 0}, "tga", "tga"},        // no signature: chosen by extension
        {{0, 0, 2, 0, 0}, ".TGA", "tga"},       // dot and case do not matter
        {{0, 0, 2, 0, 0}, "dat", nullptr},      // same bytes, other name: unknown
        {{0, 0, 2, 0, 0}, "", nullptr},
        {{'B', 'M', 0, 0, 0}, "tga", "bmp"},    // the signature wins over the extension
        {{0xFF, 0xD8, 0xFF}, "jpg", "jif"},     // first in list order with a matching signature
        {{0xFF, 0xD8, 0xFF}, "bmp", "jif"},     // a reader with a signature is never chosen by name
        {{}, "tga", "tga"},                     // empty stream: header reads as zeros
    };
    for (const auto& c : cases) {
        // The header is read from the stream's position, which is kept.
        std::vector<std::uint8_t> data{0x55};
        // A 0x55 byte sits before the case bytes and the stream starts at position 1, so a reader
        // that read from offset 0 or left the position moved would fail the checks; for the tga
        // cases the stream holds 55 00 00 02 00 00.
        data.insert(data.end(), c.bytes.begin(), c.bytes.end());
        platform::MemoryStream s(data);
        s.SetPosition(1);
        const std::int64_t pos = s.Position();
        TFileFormatReader* r = FindFileFormatReaderIn(readers, s, c.ext);
        EXPECT_EQ(s.Position(), pos);
        if (!c.want) EXPECT_EQ(r, nullptr) << c.ext;
        else {
            ASSERT_NE(r, nullptr) << c.ext;
            EXPECT_EQ(r->Extension(), c.want) << c.ext;
        }
    }
    ThrowingStream bad;
    // Even with an extension that a reader claims, a stream whose read fails yields no reader.
    EXPECT_EQ(FindFileFormatReaderIn(readers, bad, "tga"), nullptr);
}

TEST(FileFormatRegistry, ListsAreSortedByExtension) {
    const auto& readers = FileFormatReaders();
    const auto& writers = FileFormatWriters();
    ASSERT_GE(readers.size(), 3u);
    ASSERT_GE(writers.size(), 2u);
    // EXPECT_LT rather than LE also rules out two formats comparing equal.
    for (std::size_t i = 1; i < readers.size(); ++i) EXPECT_LT(CompareFileFormats(*readers[i - 1], *readers[i]), 0);
    for (std::size_t i = 1; i < writers.size(); ++i) EXPECT_LT(CompareFileFormats(*writers[i - 1], *writers[i]), 0);
    // Writers are found by extension whether listed or not, in any case.
    TFileFormatWriter* dib = FindFileFormatWriter("DIB");
    ASSERT_NE(dib, nullptr);
    EXPECT_FALSE(dib->Listed());
    EXPECT_EQ(dib->ClassName(), "TDIBFileFormatWriter");
    EXPECT_EQ(dib->CanWriteResolutions(), TPGColorResSet(0xFF));
    EXPECT_EQ(FindFileFormatWriter("xyz"), nullptr);
    // The stand-alone BMP writer is a separate object from the one registered under "bmp".
    EXPECT_NE(&StandAloneBMPWriter(), FindFileFormatWriter("bmp"));
}

TEST(FileFormatRegistry, BmpSignatureOnShortStreams) {
    // Five bytes are shorter than any full BMP header, yet the BM signature alone must pick the
    // bitmap reader over the tga extension.
    platform::MemoryStream s(std::vector<std::uint8_t>{'B', 'M', 1, 2, 3});
    TFileFormatReader* r = FindFileFormatReader(s, "tga");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Description(), "Bitmap");
}

TEST(FileFormatRegistry, ExtractFileExtNoDot) {
    EXPECT_EQ(ExtractFileExtNoDot("C:\\Pictures\\Photo.JPG"), "jpg");
    EXPECT_EQ(ExtractFileExtNoDot("/pictures/photo.Tiff"), "tiff");
    EXPECT_EQ(ExtractFileExtNoDot("readme"), "");
    // The dot in the directory name is not taken as an extension separator.
    EXPECT_EQ(ExtractFileExtNoDot("/a.b/readme"), "");
}

TEST(FileFormatRegistry, GlobalDefaultsAndClampTable) {
    EXPECT_EQ(DisplayGamma, 1.8L);
    EXPECT_TRUE(GammaCorrectionOnLoad);
    EXPECT_TRUE(ScaleBitFields16);
    EXPECT_EQ(JPGQuality, 80);
    EXPECT_EQ(JPGReadDCTMethod, 0);
    EXPECT_EQ(JPGWriteDCTMethod, 2);
    EXPECT_FALSE(PxMWriteBinary);
    EXPECT_EQ(TIFFMaxIFDCount, 1000);
    EXPECT_EQ(TIFFXResolution.Numerator, 300u);
    EXPECT_EQ(TIFFXResolution.Denominator, 1u);
    // The table covers indices -510 to 510, that is 2 × 510 + 1 = 1021 entries, mapping values
    // below 0 to 0 and values above 255 to 255.
    EXPECT_EQ(ClampTable.size(), 1021u);
    EXPECT_EQ(ClampTableAt(-510), 0);
    EXPECT_EQ(ClampTableAt(-1), 0);
    EXPECT_EQ(ClampTableAt(17), 17);
    EXPECT_EQ(ClampTableAt(255), 255);
    EXPECT_EQ(ClampTableAt(510), 255);
}

TEST(FileFormatRegistry, InfoNeverRaises) {
    std::string desc, colors, remark, sub;
    int count = -1, bits = -1, h = -1, w = -1;
    // Neither a missing file nor a directory raises; both just report failure.
    EXPECT_FALSE(GetGraphicFileInfo(qvtest::TestDir() / "missing.bmp", 0, desc, count, bits, colors, h, w, remark, sub));
    EXPECT_FALSE(GetGraphicFileInfo(qvtest::TestDir(), 0, desc, count, bits, colors, h, w, remark, sub));
    platform::MemoryStream junk(std::vector<std::uint8_t>(40, 7));
    EXPECT_FALSE(GetGraphicStreamInfo(junk, "", 0, desc, count, bits, colors, h, w, remark, sub));
    // count ends at 0 rather than its starting -1 even though the call failed, and no description
    // is given.
    EXPECT_EQ(count, 0);
    EXPECT_EQ(desc, "");
}

TEST(FileFormatRegistry, ColorResFallbackTable) {
    // Rows of the fallback table against the writers' class sets.
    const TPGColorResSet bmp(0xFF), jpeg(160), pbm(1), pgm(32), ppm(128), tga(192), tiff(253), gif(64);
    // Each row asks which resolution to save in when the current one may not be writable; an empty
    // writable set has no answer, giving std::nullopt.
    const struct {
        TPGColorRes current;
        TPGColorResSet writable;
        std::optional<TPGColorRes> want;
    } cases[] = {
        {pgcr256Grays, jpeg, pgcr256Grays},   {pgcr16Colors, jpeg, pgcrTrueColor}, {pgcr2Colors, jpeg, pgcrTrueColor},
        {pgcrBlackWhite, jpeg, pgcr256Grays}, {pgcr16Grays, jpeg, pgcr256Grays},   {pgcrTrueColor, gif, pgcr256Colors},
        {pgcr2Colors, tiff, pgcr16Colors},    {pgcr16SysColors, tga, pgcr256Colors}, {pgcrTrueColor, pbm, pgcrBlackWhite},
        {pgcr256Colors, pgm, pgcr256Grays},   {pgcr16Grays, ppm, pgcrTrueColor},  {pgcr2Colors, bmp, pgcr2Colors},
        {pgcr16Colors, TPGColorResSet(), std::nullopt},
    };
    // The current resolution is printed as an int on failure so the failing row can be found.
    for (const auto& c : cases) EXPECT_EQ(ColorResFallback(c.current, c.writable), c.want) << int(c.current);
}

} // namespace
