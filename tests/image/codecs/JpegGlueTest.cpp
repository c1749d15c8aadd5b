// The libjpeg glue on its own: stream source and destination, error trampolines, warning
// routing and version agreement, driven through libjpeg directly.
#include "image/codecs/CLibSupport.h"

#include "image/MessageTable.h"
#include "platform/MessageBox.h"
#include "platform/Stream.h"
#include "tests/common/TestSupport.h"
#include "CodecTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using codectest::MessageOf;

// Result of a glue-only decode: rows are stored top-down, each packed to width × components bytes
// with no padding.
struct Decoded {
    int width = 0, height = 0, components = 0;
    std::vector<std::uint8_t> pixels; // top-down, packed
};

// Decodes through the glue alone; throws like the adapter does.
Decoded DecodeWithGlue(platform::Stream& stream, TPGWarningAction warnings) {
    // The error record is set up with the warning action before the decompressor is created, so
    // any failure during creation already has somewhere to report.
    clib::JpegError error;
    clib::InitJpegError(error, warnings);
    jpeg_decompress_struct cinfo{};
    auto source = std::make_unique<clib::JpegSource>();
    struct Destroy {
        jpeg_decompress_struct* c;
        // The guard destroys the decompressor on every exit, including the throws from Raise
        // below, so a failed decode does not leak libjpeg state.
        ~Destroy() { jpeg_destroy_decompress(c); }
    } destroy{&cinfo};
    if (!clib::CreateJpegDecompress(cinfo, error)) clib::Raise<EPGJPGFileFormatReaderWriter>(error.status);
    clib::AttachJpegSource(cinfo, *source, stream);
    Decoded out;
    // A false result from Guarded means libjpeg reported an error; error.status then carries the
    // text that Raise turns into the exception message.
    if (!clib::Guarded(error.status, [&] {
            jpeg_read_header(&cinfo, TRUE);
            // Plain RGB output is switched to libjpeg-turbo's explicit R,G,B layout; greyscale and
            // other colour spaces are left as they are.
            if (cinfo.out_color_space == JCS_RGB) cinfo.out_color_space = JCS_EXT_RGB;
            jpeg_start_decompress(&cinfo);
        }))
        clib::Raise<EPGJPGFileFormatReaderWriter>(error.status);
    out.width = static_cast<int>(cinfo.output_width);
    out.height = static_cast<int>(cinfo.output_height);
    out.components = cinfo.output_components;
    // For the 67x41 RGB test images this is 67 × 3 = 201 bytes per row, so 8241 bytes in all.
    const std::size_t rowBytes = static_cast<std::size_t>(out.width) * out.components;
    out.pixels.resize(rowBytes * out.height);
    // Each pass reads one scanline into the row that output_scanline currently points at; libjpeg
    // advances output_scanline.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.pixels.data() + rowBytes * cinfo.output_scanline;
        if (!clib::Guarded(error.status, [&] { jpeg_read_scanlines(&cinfo, &row, 1); }))
            clib::Raise<EPGJPGFileFormatReaderWriter>(error.status);
    }
    if (!clib::Guarded(error.status, [&] { jpeg_finish_decompress(&cinfo); }))
        clib::Raise<EPGJPGFileFormatReaderWriter>(error.status);
    return out;
}

// Renders a 67x41 image from an ImageMagick spec to PPM, then encodes it with cjpeg, placing the
// extra arguments before -outfile; failures are only expected, not asserted, so the bytes may be
// empty.
std::vector<std::uint8_t> MakeJpeg(const std::string& spec, const std::vector<std::string>& cjpegArgs = {}) {
    const auto ppm = qvtest::TestDir() / "src.ppm";
    const auto jpg = qvtest::TestDir() / "src.jpg";
    auto r = qvtest::Run({"/usr/bin/convert", "-size", "67x41", spec, "PPM:" + ppm.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> argv = {"cjpeg"};
    argv.insert(argv.end(), cjpegArgs.begin(), cjpegArgs.end());
    argv.insert(argv.end(), {"-outfile", jpg.string(), ppm.string()});
    r = qvtest::Run(argv);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return qvtest::ReadFileBytes(jpg);
}

TEST(JpegGlue, EmptyAndCorruptInputRaise) {
    platform::MemoryStream empty;
    // rfind(…, 0) == 0 checks that the message starts with "JPG: ".
    EXPECT_EQ(MessageOf([&] { DecodeWithGlue(empty, pgwaRaise); }).rfind("JPG: ", 0), 0u);
    auto bytes = MakeJpeg("plasma:");
    // Keeping only half of the file cuts off the end of the entropy data and the end marker.
    bytes.resize(bytes.size() / 2);
    platform::MemoryStream truncated(bytes);
    // A premature end is a warning: it raises only under the raising action.
    EXPECT_EQ(MessageOf([&] { DecodeWithGlue(truncated, pgwaRaise); }), "JPG: Premature end of JPEG file");
    // The same stream is rewound and decoded again, this time with warnings ignored.
    truncated.SetPosition(0);
    EXPECT_EQ(MessageOf([&] { DecodeWithGlue(truncated, pgwaIgnore); }), "(no exception)");
}

// A stream that fails after some bytes: the stream's own exception reaches the caller.
class FailingStream : public platform::MemoryStream {
public:
    using MemoryStream::MemoryStream;
    // Reads at most 64 bytes per call and throws once the position passes 100: the calls start at
    // 0 and 64, and the call at 128 throws.
    std::size_t Read(void* buffer, std::size_t count) override {
        if (Position() > 100) throw platform::EReadError();
        return MemoryStream::Read(buffer, count < 64 ? count : 64);
    }
};

TEST(JpegGlue, StreamExceptionPassesThrough) {
    FailingStream stream(MakeJpeg("plasma:"));
    // The stream's own exception type must reach the caller, not a JPG format error.
    EXPECT_THROW(DecodeWithGlue(stream, pgwaIgnore), platform::EReadError);
}

TEST(JpegGlue, WarningBoxAndCancel) {
    auto bytes = MakeJpeg("xc:gray");
    // Dropping the last 10 bytes is enough to raise the premature-end warning once.
    bytes.resize(bytes.size() - 10);
    int boxes = 0;
    std::string caption;
    auto answer = platform::MsgBoxResult::OK;
    // The hook stands in for the message box and counts calls; the previous hook is restored at
    // the end.
    const auto previous = platform::SetMessageBoxHook(
        [&](const std::string&, const std::string& c, platform::MsgBoxButtons) {
            ++boxes;
            caption = c;
            return answer;
        });
    platform::MemoryStream stream(bytes);
    EXPECT_NO_THROW(DecodeWithGlue(stream, pgwaOKCancelBox));
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(caption, "JPG Warning");
    answer = platform::MsgBoxResult::Cancel;
    stream.SetPosition(0);
    // Answering Cancel turns the same warning into an abort.
    EXPECT_EQ(MessageOf([&] { DecodeWithGlue(stream, pgwaOKCancelBox); }),
              "JPG: Operation aborted on user request");
    platform::SetMessageBoxHook(previous);
}

TEST(JpegGlue, VersionAgreement) {
    EXPECT_TRUE(clib::JpegVersionAgrees());
    // A version argument of 61 does not agree with the built library.
    EXPECT_FALSE(clib::JpegVersionAgrees(61));
    EXPECT_FALSE(clib::JpegVersionAgrees(JPEG_LIB_VERSION, 456, 360));
}

} // namespace
