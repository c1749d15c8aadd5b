// The libpng glue on its own: stream functions, error trampoline, warning routing, chunk
// tracking and version agreement, driven through libpng directly.
#include "image/codecs/CLibSupport.h"

#include "image/MessageTable.h"
#include "platform/MessageBox.h"
#include "platform/Stream.h"
#include "tests/common/TestSupport.h"
#include "CodecTestSupport.h"

#include <gtest/gtest.h>

namespace {

using codectest::MessageOf;

// Holds what ReadWithGlue returns: the size after png_read_update_info, and whether the chunk
// tracker saw gAMA or cHRM.
struct Header {
    png_uint_32 width = 0, height = 0;
    bool sawGamma = false, sawChroma = false;
};

// Reads the whole file through the glue; throws like the adapter does.
Header ReadWithGlue(platform::Stream& stream, TPGWarningAction warnings) {
    clib::PngIo io;
    png_structp png = clib::CreatePngRead(io, stream, warnings);
    if (png == nullptr) throw std::runtime_error("png_create_read_struct failed");
    png_infop info = clib::CreatePngInfo(png);
    // Destroys both structs on every exit, including the exceptions Raise throws. It holds the
    // variables' addresses, so it destroys whatever they hold at that point.
    struct Destroy {
        png_structp* p;
        png_infop* i;
        ~Destroy() { png_destroy_read_struct(p, i, nullptr); }
    } destroy{&png, &info};
    Header h;
    std::vector<png_byte> row;
    int passes = 1;
    // Guarded returns false when libpng failed inside the lambda, with the reason left in
    // io.status; Raise turns that into the adapter's exception.
    if (!clib::Guarded(io.status, [&] {
            png_read_info(png, info);
            // Stripping to 8 bits and expanding palette and low-depth grey come before
            // png_read_update_info, so rowbytes describes the transformed rows.
            png_set_strip_16(png);
            png_set_expand(png);
            // png_set_interlace_handling returns the number of passes, 7 for Adam7 files and 1
            // otherwise, and each pass reads every row.
            passes = png_set_interlace_handling(png);
            png_read_update_info(png, info);
        }))
        clib::Raise<EPGPNGFileFormatReaderWriter>(io.status);
    h.width = png_get_image_width(png, info);
    h.height = png_get_image_height(png, info);
    // These are read after png_read_info, by which point every chunk before the image data has
    // passed the tracker.
    h.sawGamma = io.chunks.SawGamma();
    h.sawChroma = io.chunks.SawChroma();
    // The buffer is sized after the update, so it fits every row of every pass.
    row.resize(png_get_rowbytes(png, info));
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < h.height; ++y)
            if (!clib::Guarded(io.status, [&] { png_read_row(png, row.data(), nullptr); }))
                clib::Raise<EPGPNGFileFormatReaderWriter>(io.status);
    // png_read_end consumes the chunks after the image data, so damage there also raises.
    if (!clib::Guarded(io.status, [&] { png_read_end(png, nullptr); }))
        clib::Raise<EPGPNGFileFormatReaderWriter>(io.status);
    return h;
}

std::vector<std::uint8_t> Suite(const std::string& name) {
    return qvtest::ReadFileBytes(qvtest::TestDataDir() / "pngsuite" / name);
}

TEST(PngGlue, ReadsAndTracksChunks) {
    QV_REQUIRE_TESTDATA("pngsuite");
    const struct {
        const char* file;
        bool gamma, chroma;
    } cases[] = {
        {"basn2c08.png", true, false},  // gAMA only
        {"ccwn2c08.png", true, true},   // gAMA and cHRM
        {"basi0g01.png", true, false},  // interlaced
        {"z00n2c08.png", false, false}, // neither
    };
    for (const auto& c : cases) {
        platform::MemoryStream stream(Suite(c.file));
        const Header h = ReadWithGlue(stream, pgwaRaise);
        EXPECT_EQ(h.width, 32u) << c.file;
        EXPECT_EQ(h.sawGamma, c.gamma) << c.file;
        EXPECT_EQ(h.sawChroma, c.chroma) << c.file;
    }
}

TEST(PngGlue, SrgbChunkIsNotTakenForGamma) {
    QV_REQUIRE_TESTDATA("pngsuite");
    // An sRGB chunk makes libpng report gAMA and cHRM; the file has neither.
    auto bytes = Suite("z00n2c08.png");
    // 13 bytes: a length of 1, the type, the data byte 0 and the chunk's CRC.
    const std::uint8_t srgb[] = {0, 0, 0, 1, 's', 'R', 'G', 'B', 0, 0xAE, 0xCE, 0x1C, 0xE9};
    // Offset 33 is just past IHDR.
    bytes.insert(bytes.begin() + 33, std::begin(srgb), std::end(srgb));
    platform::MemoryStream stream(bytes);
    clib::PngIo io;
    png_structp png = clib::CreatePngRead(io, stream, pgwaRaise);
    png_infop info = clib::CreatePngInfo(png);
    ASSERT_TRUE(clib::Guarded(io.status, [&] { png_read_info(png, info); })) << io.status.text;
    EXPECT_TRUE(png_get_valid(png, info, PNG_INFO_sRGB));
    // libpng marks gAMA as valid because of sRGB, while the tracker counts only real gAMA chunks.
    EXPECT_TRUE(png_get_valid(png, info, PNG_INFO_gAMA));
    EXPECT_FALSE(io.chunks.SawGamma());
    png_destroy_read_struct(&png, &info, nullptr);
}

TEST(PngGlue, BrokenFilesRaise) {
    QV_REQUIRE_TESTDATA("pngsuite");
    // Every x* file of the suite is broken in one way; the signature, CRC and
    // truncation cases are enough here.
    for (const char* name : {"xs1n0g01.png", "xcrn0g04.png", "xd0n2c08.png", "xhdn0g08.png"}) {
        platform::MemoryStream stream(Suite(name));
        EXPECT_EQ(MessageOf([&] { ReadWithGlue(stream, pgwaRaise); }).rfind("PNG: ", 0), 0u) << name;
    }
    auto bytes = Suite("basn6a08.png");
    bytes.resize(bytes.size() / 2);
    platform::MemoryStream truncated(bytes);
    // Truncation is an error even with warnings ignored, and it gives the fixed read-error
    // message.
    EXPECT_EQ(MessageOf([&] { ReadWithGlue(truncated, pgwaIgnore); }), "PNG: Read Error");
}

TEST(PngGlue, WarningsFollowTheAction) {
    QV_REQUIRE_TESTDATA("pngsuite");
    // A bad CRC in an ancillary chunk is a warning.
    auto bytes = Suite("ccwn2c08.png");
    bytes[53 + 8] ^= 0xFF; // in the cHRM data
    int boxes = 0;
    // The hook replaces the message box: it counts calls, checks the caption and answers Cancel.
    const auto previous = platform::SetMessageBoxHook(
        [&](const std::string&, const std::string& caption, platform::MsgBoxButtons) {
            ++boxes;
            EXPECT_EQ(caption, "PNG Warning");
            return platform::MsgBoxResult::Cancel;
        });
    platform::MemoryStream stream(bytes);
    // Ignore shows no box, and the load completes.
    EXPECT_EQ(MessageOf([&] { ReadWithGlue(stream, pgwaIgnore); }), "(no exception)");
    stream.SetPosition(0);
    // The OK box shows one box and continues, whatever the answer.
    EXPECT_EQ(MessageOf([&] { ReadWithGlue(stream, pgwaOKBox); }), "(no exception)");
    stream.SetPosition(0);
    // The OK/Cancel box shows one box, and Cancel aborts with this message.
    EXPECT_EQ(MessageOf([&] { ReadWithGlue(stream, pgwaOKCancelBox); }),
              "PNG: Operation aborted on user request");
    stream.SetPosition(0);
    // Raise throws without a box, so the two boxes counted come from the two box actions.
    EXPECT_EQ(MessageOf([&] { ReadWithGlue(stream, pgwaRaise); }).rfind("PNG: ", 0), 0u);
    EXPECT_EQ(boxes, 2);
    // Puts back the hook that was set before the test.
    platform::SetMessageBoxHook(previous);
}

TEST(PngGlue, VersionAgreement) {
    // The default arguments must agree, while a different version number or version string must
    // not.
    EXPECT_TRUE(clib::PngVersionAgrees());
    EXPECT_FALSE(clib::PngVersionAgrees(9000)); // "0.90"
    EXPECT_FALSE(clib::PngVersionAgrees(PNG_LIBPNG_VER, "2.0.0"));
}

} // namespace
