// JPEG reading and writing: libjpeg does the coding, this file chooses its settings and
// moves rows straight between libjpeg and the pixel store (24-bit rows are blue, green,
// red, which libjpeg-turbo produces and takes as JCS_EXT_BGR).
#include "image/codecs/JPEGAdapter.h"

#include "image/codecs/CLibSupport.h"

namespace {

[[noreturn]] void RaiseJpg(const std::string& text) { throw EPGJPGFileFormatReaderWriter("JPG: " + text); }

bool CreateSession(jpeg_decompress_struct& Info, clib::JpegError& Error) {
    return clib::CreateJpegDecompress(Info, Error);
}
bool CreateSession(jpeg_compress_struct& Info, clib::JpegError& Error) { return clib::CreateJpegCompress(Info, Error); }
void AttachStream(jpeg_decompress_struct& Info, clib::JpegSource& Source, platform::Stream& Stream) {
    clib::AttachJpegSource(Info, Source, Stream);
}
void AttachStream(jpeg_compress_struct& Info, clib::JpegDestination& Destination, platform::Stream& Stream) {
    clib::AttachJpegDestination(Info, Destination, Stream);
}

// One libjpeg compression or decompression over a stream; the structure is destroyed on every
// path. Creating it checks that the linked libjpeg is the one compiled against.
template <class InfoStruct, class StreamGlue>
class JpegSession {
public:
    JpegSession(platform::Stream& Stream, TPGWarningAction Warnings) {
        clib::InitJpegError(error_, Warnings);
        if (!CreateSession(cinfo_, error_)) {
            Destroy();
            Fail();
        }
        AttachStream(cinfo_, glue_, Stream);
    }
    ~JpegSession() { Destroy(); }
    JpegSession(const JpegSession&) = delete;
    JpegSession& operator=(const JpegSession&) = delete;

    InfoStruct& Info() { return cinfo_; }
    // Runs libjpeg calls; a library error ends here as the exception.
    template <class Fn>
    void Run(Fn fn) {
        if (!clib::Guarded(error_.status, fn)) Fail();
    }

private:
    void Destroy() { jpeg_destroy(reinterpret_cast<j_common_ptr>(&cinfo_)); }
    [[noreturn]] void Fail() { clib::Raise<EPGJPGFileFormatReaderWriter>(error_.status); }

    clib::JpegError error_;
    InfoStruct cinfo_{};
    StreamGlue glue_;
};

using JpegReadSession = JpegSession<jpeg_decompress_struct, clib::JpegSource>;
using JpegWriteSession = JpegSession<jpeg_compress_struct, clib::JpegDestination>;

// Multi-scan (progressive) files keep every coefficient in memory: about twice the pixel
// store at most, plus block padding. Beyond that libjpeg fails instead of allocating.
long JpegMemoryLimit() {
    constexpr std::int64_t slack = std::int64_t(64) << 20;
    const std::int64_t limit = 2 * PGMaxImageBytes + slack;
    return static_cast<long>(limit);
}

const char* ColorCountText(int Components) {
    switch (Components) {
    case 1: return "256";
    case 2: return "64K";
    case 3: return "16.7M";
    case 4: return "4294.9M";
    default: return "?";
    }
}

const char* ColorSpaceText(J_COLOR_SPACE Space) {
    switch (Space) {
    case JCS_UNKNOWN: return "unknown";
    case JCS_GRAYSCALE: return "GrayScale";
    case JCS_RGB: return "RGB";
    case JCS_YCbCr: return "YCbCr";
    case JCS_CMYK: return "CMYK";
    case JCS_YCCK: return "YCbCrK";
    default: return "";
    }
}

} // namespace

bool TJPGFileFormatReader::CheckSignature(const TPGSignatureHeader& Header) {
    return Header[0] == 0xFF && Header[1] == 0xD8;
}

void TJPGFileFormatReader::Read(platform::Stream& Stream, TPixelGraphic& Graphic, int Index) {
    if (Index != 0) RaiseJpg(PGTextFmt(7, "Index"));
    // libjpeg's output is final: no gamma correction follows.
    Graphic.SetFileGamma(DisplayGamma);
    JpegReadSession session(Stream, Graphic.GetReadWarningAction());
    jpeg_decompress_struct& cinfo = session.Info();
    cinfo.mem->max_memory_to_use = JpegMemoryLimit();
    session.Run([&] {
        jpeg_read_header(&cinfo, TRUE);
        cinfo.scale_num = 1;
        cinfo.scale_denom = 1;
        cinfo.quantize_colors = FALSE;
        cinfo.two_pass_quantize = FALSE;
        cinfo.dither_mode = JDITHER_NONE;
        cinfo.dct_method = Graphic.FastJPGRead() ? JDCT_IFAST : static_cast<J_DCT_METHOD>(JPGReadDCTMethod);
        // Colour comes out in the pixel store's order; grey stays one 8-bit component.
        if (cinfo.out_color_space == JCS_RGB) cinfo.out_color_space = JCS_EXT_BGR;
        jpeg_calc_output_dimensions(&cinfo);
    });
    TPGPixelFormat format;
    switch (cinfo.out_color_components) {
    case 1: format = pf8Bit; break;
    case 3: format = pf24Bit; break;
    default: RaiseJpg(PGText(30));
    }
    // Sized (and the size checked) before libjpeg allocates its own buffers.
    Graphic.SetFormat(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height), format);
    if (format == pf8Bit) Graphic.SetPaletteIdent(pGray256);
    session.Run([&] { jpeg_start_decompress(&cinfo); });

    const int height = static_cast<int>(cinfo.output_height);
    bool aborted = false;
    {
        TPGProgressScope progress(Graphic);
        while (!aborted && cinfo.output_scanline < cinfo.output_height) {
            const int y = static_cast<int>(cinfo.output_scanline);
            JSAMPROW row = Graphic.GetScanLine(y);
            session.Run([&] { jpeg_read_scanlines(&cinfo, &row, 1); });
            aborted = Graphic.Progress(y, height);
        }
    }
    // An abort keeps the rows read so far; the rest of the file is left unread.
    if (!aborted) session.Run([&] { jpeg_finish_decompress(&cinfo); });
}

void TJPGFileFormatReader::ReadInfo(platform::Stream& Stream, int Index, int& ImageCount, int& BitCount,
                                    std::string& Colors, int& Height, int& Width, std::string& Remark,
                                    std::string& SubFormat) {
    TFileFormatReader::ReadInfo(Stream, Index, ImageCount, BitCount, Colors, Height, Width, Remark, SubFormat);
    JpegReadSession session(Stream, pgwaRaise);
    jpeg_decompress_struct& cinfo = session.Info();
    session.Run([&] { jpeg_read_header(&cinfo, TRUE); });
    Width = static_cast<int>(cinfo.image_width);
    Height = static_cast<int>(cinfo.image_height);
    BitCount = cinfo.num_components * 8;
    Colors = ColorCountText(cinfo.num_components);
    SubFormat = ColorSpaceText(cinfo.jpeg_color_space);
    if (cinfo.progressive_mode) SubFormat += ", Progressive";
    if (cinfo.saw_Adobe_marker) SubFormat = "Adope, " + SubFormat;
    if (cinfo.saw_JFIF_marker) SubFormat = "JFIF, " + SubFormat;
}

// libjpeg's largest side; the format's own 16-bit fields end a little above it.
void TJPGFileFormatWriter::CheckSize(const TPixelGraphic& Graphic) const {
    CheckSides(Graphic, JPEG_MAX_DIMENSION, "JPG: ");
}

void TJPGFileFormatWriter::Write(platform::Stream& Stream, TPixelGraphic& Graphic) {
    CheckSize(Graphic);
    JpegWriteSession session(Stream, Graphic.GetReadWarningAction());
    jpeg_compress_struct& cinfo = session.Info();
    cinfo.image_width = static_cast<JDIMENSION>(Graphic.GetWidth());
    cinfo.image_height = static_cast<JDIMENSION>(Graphic.GetHeight());
    const bool grey = Graphic.GetPixelFormat() == pf8Bit && Graphic.GetPaletteIdent() == pGray256;
    if (!grey && Graphic.GetPixelFormat() != pf24Bit) RaiseJpg(PGTextFmt(20, "BitCount"));
    cinfo.input_components = grey ? 1 : 3;
    cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
    session.Run([&] {
        jpeg_set_defaults(&cinfo);
        if (JPGProgressive) jpeg_simple_progression(&cinfo);
        jpeg_set_quality(&cinfo, JPGQuality, TRUE);
        cinfo.dct_method = static_cast<J_DCT_METHOD>(JPGWriteDCTMethod);
        jpeg_start_compress(&cinfo, TRUE);
    });
    const int height = Graphic.GetHeight();
    {
        TPGProgressScope progress(Graphic);
        for (int y = 0; y < height; ++y) {
            JSAMPROW row = Graphic.GetScanLine(y);
            session.Run([&] { jpeg_write_scanlines(&cinfo, &row, 1); });
            Graphic.Progress(y, height); // writers finish whatever the handler says
        }
    }
    session.Run([&] { jpeg_finish_compress(&cinfo); });
}
