// PNG reading and writing: libpng does the coding and the transformations (composition
// over a background, 16-to-8-bit stripping, blue-green-red order, interlace passes); this
// file chooses them and moves rows straight between libpng and the pixel store.
#include "image/codecs/PNGAdapter.h"

#include "image/codecs/CLibSupport.h"

#include <algorithm>

namespace {

[[noreturn]] void RaisePng(const std::string& text) { throw EPGPNGFileFormatReaderWriter("PNG: " + text); }

// One libpng read or write over a stream; the structures are destroyed on every path.
// Creating it first checks that the linked libpng and zlib are the ones compiled against.
template <bool Reading>
class PngSession {
public:
    PngSession(platform::Stream& Stream, TPGWarningAction Warnings) {
        if (!clib::PngVersionAgrees()) RaisePng("Invalid library version");
        png_ = Reading ? clib::CreatePngRead(io_, Stream, Warnings) : clib::CreatePngWrite(io_, Stream, Warnings);
        if (png_ == nullptr) CreationFailed(Reading ? "png_create_read_struct" : "png_create_write_struct");
        info_ = clib::CreatePngInfo(png_);
        if (info_ == nullptr) {
            Destroy();
            CreationFailed("png_create_info_struct");
        }
    }
    ~PngSession() { Destroy(); }
    PngSession(const PngSession&) = delete;
    PngSession& operator=(const PngSession&) = delete;

    png_structp Png() const { return png_; }
    png_infop Info() const { return info_; }
    const clib::PngChunkTracker& Chunks() const { return io_.chunks; }
    // Runs libpng calls; a library error ends here as the exception.
    template <class Fn>
    void Run(Fn fn) {
        if (!clib::Guarded(io_.status, fn)) clib::Raise<EPGPNGFileFormatReaderWriter>(io_.status);
    }

private:
    void Destroy() {
        if (Reading) png_destroy_read_struct(&png_, &info_, nullptr);
        else png_destroy_write_struct(&png_, &info_);
    }
    [[noreturn]] void CreationFailed(const char* Call) {
        if (io_.status.failure != clib::Failure::None) clib::Raise<EPGPNGFileFormatReaderWriter>(io_.status);
        RaisePng(PGTextFmt(31, Call));
    }

    clib::PngIo io_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

struct PngHeader {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int colorType = 0;
    int interlace = 0;
    int channels = 0;

    bool HasColor() const { return (colorType & PNG_COLOR_MASK_COLOR) != 0; }
    bool IsPalette() const { return colorType == PNG_COLOR_TYPE_PALETTE; }
};

PngHeader HeaderOf(png_structp png, png_infop info) {
    PngHeader h;
    h.width = png_get_image_width(png, info);
    h.height = png_get_image_height(png, info);
    h.depth = png_get_bit_depth(png, info);
    h.colorType = png_get_color_type(png, info);
    h.interlace = png_get_interlace_type(png, info);
    h.channels = png_get_channels(png, info);
    return h;
}

TPGPixelFormat PixelFormatOf(const PngHeader& h) {
    if (h.channels > 2) return pf24Bit;
    switch (h.depth) {
    case 1: return pf1Bit;
    case 2:
    case 4: return pf4Bit; // 2-bit samples are widened after reading
    default: return pf8Bit;
    }
}

// A sample of the file's depth as an 8-bit value.
int SampleTo8Bit(int Value, int Depth) {
    if (Depth == 16) return Value >> 8;
    if (Depth == 8) return Value;
    return Value * 255 / ((1 << Depth) - 1);
}

// An 8-bit value as a sample of the given depth.
png_uint_16 SampleFrom8Bit(int Value, int Depth) {
    if (Depth == 8) return png_uint_16(Value);
    const int max = (1 << Depth) - 1;
    return png_uint_16((Value * max + 127) / 255);
}

// The depth libpng composes the background in: the file's own, except that when it
// strips 16-bit samples it takes an 8-bit background (and scales that up itself).
int CompositionDepth(const PngHeader& h) { return h.IsPalette() || h.depth == 16 ? 8 : h.depth; }

// bKGD holds samples of the file's depth (palette files: the entry's 8-bit colour).
TColor FileBackgroundColor(const png_color_16& b, const PngHeader& h) {
    if (h.IsPalette()) return RGB(b.red, b.green, b.blue);
    if (!h.HasColor()) {
        const int v = SampleTo8Bit(b.gray, h.depth);
        return RGB(v, v, v);
    }
    return RGB(SampleTo8Bit(b.red, h.depth), SampleTo8Bit(b.green, h.depth), SampleTo8Bit(b.blue, h.depth));
}

// A background colour as libpng composes it: samples of CompositionDepth (palette files:
// 8-bit colour).
png_color_16 CompositionBackground(TColor c, const PngHeader& h) {
    png_color_16 b{};
    const int r = GetRValue(c), g = GetGValue(c), bl = GetBValue(c);
    const int depth = CompositionDepth(h);
    b.red = SampleFrom8Bit(r, depth);
    b.green = SampleFrom8Bit(g, depth);
    b.blue = SampleFrom8Bit(bl, depth);
    b.gray = SampleFrom8Bit((r + g + bl) / 3, depth);
    return b;
}

void LoadPalette(TPixelGraphic& Graphic, png_structp png, png_infop info, const PngHeader& h) {
    if (h.IsPalette()) {
        png_colorp entries = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &entries, &count);
        std::vector<TColor> palette(std::size_t(std::clamp(count, 0, Graphic.GetMaxPaletteCount())));
        for (std::size_t i = 0; i < palette.size(); ++i)
            palette[i] = RGB(entries[i].red, entries[i].green, entries[i].blue);
        Graphic.SetPaletteEntries(palette);
    } else if (Graphic.GetPixelFormat() != pf24Bit) {
        Graphic.SetPaletteIdent(h.depth == 1 ? pBlackWhite : h.depth == 2 ? pGray4 : h.depth == 4 ? pGray16 : pGray256);
    }
}

// 2-bit samples widened in place to the 4-bit store; right to left, so no byte is
// overwritten before it is read.
void Widen2BitRows(TPixelGraphic& Graphic) {
    const int sourceBytes = (Graphic.GetWidth() + 3) / 4;
    for (int y = 0; y < Graphic.GetHeight(); ++y) {
        std::uint8_t* row = Graphic.GetScanLine(y);
        for (int i = sourceBytes - 1; i >= 0; --i) {
            const std::uint8_t b = row[i];
            row[2 * i] = std::uint8_t(((b >> 6) & 3) << 4 | ((b >> 4) & 3));
            row[2 * i + 1] = std::uint8_t(((b >> 2) & 3) << 4 | (b & 3));
        }
    }
}

std::string ChunkList(png_structp png, png_infop info, const clib::PngChunkTracker& chunks) {
    // libpng also reports gAMA and cHRM for an sRGB chunk; list only chunks in the file.
    const struct {
        png_uint_32 flag;
        const char* name;
        bool inFile;
    } order[] = {
        {PNG_INFO_gAMA, "gama", chunks.SawGamma()}, {PNG_INFO_sBIT, "sbit", true},
        {PNG_INFO_cHRM, "chrm", chunks.SawChroma()}, {PNG_INFO_PLTE, "plte", true},
        {PNG_INFO_tRNS, "trns", true},              {PNG_INFO_bKGD, "bkgd", true},
        {PNG_INFO_hIST, "hist", true},              {PNG_INFO_pHYs, "phys", true},
        {PNG_INFO_oFFs, "offs", true},              {PNG_INFO_tIME, "time", true},
    };
    std::string list;
    for (const auto& c : order) {
        if (!c.inFile || png_get_valid(png, info, c.flag) == 0) continue;
        if (!list.empty()) list += ", ";
        list += c.name;
    }
    return list.empty() ? list : "(" + list + ")";
}

const char* ColorCountText(int PixelDepth) {
    switch (PixelDepth) {
    case 1: return "2";
    case 2: return "4";
    case 4: return "16";
    case 8: return "256";
    case 16: return "64K?";
    case 24: return "16.7M";
    case 32: return "16.7M?";
    default: return "?";
    }
}

} // namespace

bool TPNGFileFormatReader::CheckSignature(const TPGSignatureHeader& Header) {
    static constexpr std::uint8_t signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    return std::equal(std::begin(signature), std::end(signature), Header.begin());
}

void TPNGFileFormatReader::Read(platform::Stream& Stream, TPixelGraphic& Graphic, int Index) {
    if (Index != 0) RaisePng(PGTextFmt(7, "Index"));
    PngSession<true> session(Stream, Graphic.GetReadWarningAction());
    Graphic.SetFileGamma(DisplayGamma);
    png_structp png = session.Png();
    png_infop info = session.Info();
    session.Run([&] { png_read_info(png, info); });
    const PngHeader h = HeaderOf(png, info);

    std::optional<TColor> fileBackground;
    if (png_get_valid(png, info, PNG_INFO_tRNS) || (h.colorType & PNG_COLOR_MASK_ALPHA)) {
        png_color_16p bkgd = nullptr;
        const bool useFile = PNGUseFileBackground && png_get_bKGD(png, info, &bkgd);
        if (useFile) fileBackground = FileBackgroundColor(*bkgd, h);
        const png_color_16 background =
            CompositionBackground(useFile ? *fileBackground : Graphic.GetBackGroundColor(), h);
        const int gammaCode = useFile ? PNG_BACKGROUND_GAMMA_FILE : PNG_BACKGROUND_GAMMA_SCREEN;
        session.Run([&] { png_set_background(png, &background, gammaCode, 0, 1.0); });
    }

    // libpng reports sRGB as a gamma too; only a gAMA chunk in the file asks for correction.
    double gamma = 0;
    if (session.Chunks().SawGamma() && png_get_gAMA(png, info, &gamma) && gamma > 0)
        Graphic.SetFileGamma(1.0L / gamma);

    int passes = 1;
    session.Run([&] {
        if (h.depth == 16) png_set_strip_16(png);
        if (h.colorType == PNG_COLOR_TYPE_RGB || h.colorType == PNG_COLOR_TYPE_RGB_ALPHA) png_set_bgr(png);
        passes = png_set_interlace_handling(png);
        png_read_update_info(png, info);
    });

    const int width = static_cast<int>(h.width), height = static_cast<int>(h.height);
    Graphic.SetFormat(width, height, PixelFormatOf(h));
    if (png_get_rowbytes(png, info) > std::size_t(Graphic.GetRowBytes())) RaisePng(PGText(30));
    // Taken after png_read_update_info, which composes transparent entries.
    LoadPalette(Graphic, png, info, h);
    if (fileBackground) Graphic.SetBackGroundColor(*fileBackground);

    bool aborted = false;
    {
        TPGProgressScope progress(Graphic);
        const int steps = height * passes;
        for (int pass = 0; pass < passes && !aborted; ++pass) {
            for (int y = 0; y < height && !aborted; ++y) {
                png_bytep row = Graphic.GetScanLine(y);
                session.Run([&] { png_read_rows(png, &row, nullptr, 1); });
                aborted = Graphic.Progress(y + height * pass, steps);
            }
        }
        if (!aborted && h.depth == 2) Widen2BitRows(Graphic);
    }
    if (!aborted) session.Run([&] { png_read_end(png, info); });
}

void TPNGFileFormatReader::ReadInfo(platform::Stream& Stream, int Index, int& ImageCount, int& BitCount,
                                    std::string& Colors, int& Height, int& Width, std::string& Remark,
                                    std::string& SubFormat) {
    TFileFormatReader::ReadInfo(Stream, Index, ImageCount, BitCount, Colors, Height, Width, Remark, SubFormat);
    PngSession<true> session(Stream, pgwaRaise);
    png_structp png = session.Png();
    png_infop info = session.Info();
    session.Run([&] { png_read_info(png, info); });
    const PngHeader h = HeaderOf(png, info);
    Width = static_cast<int>(h.width);
    Height = static_cast<int>(h.height);
    BitCount = h.channels * h.depth;
    SubFormat = h.IsPalette() ? "palette" : h.HasColor() ? "RGB" : "GrayScale";
    if (h.colorType & PNG_COLOR_MASK_ALPHA) SubFormat += ", alpha";
    if (h.interlace == PNG_INTERLACE_ADAM7) SubFormat += ", interlaced";
    Remark = ChunkList(png, info, session.Chunks());
    Colors = ColorCountText(BitCount);
}

void TPNGFileFormatWriter::Write(platform::Stream& Stream, TPixelGraphic& Graphic) {
    PngSession<false> session(Stream, Graphic.GetReadWarningAction());
    png_structp png = session.Png();
    png_infop info = session.Info();
    const bool rgb = Graphic.GetPixelFormat() == pf24Bit;
    const int colorType = rgb                                     ? PNG_COLOR_TYPE_RGB
                          : Graphic.GetPaletteIdent() == pGray256 ? PNG_COLOR_TYPE_GRAY
                                                                  : PNG_COLOR_TYPE_PALETTE;
    // Indexes past a short palette are written with the colours they are shown in.
    std::vector<png_color> palette;
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        for (int i = 0; i < Graphic.WrittenPaletteCount(); ++i) {
            const TColor c = Graphic.ColorTableEntry(std::uint32_t(i));
            palette.push_back(png_color{GetRValue(c), GetGValue(c), GetBValue(c)});
        }
    }
    const double gamma = double(1.0L / Graphic.FileGamma());
    session.Run([&] {
        png_set_IHDR(png, info, png_uint_32(Graphic.GetWidth()), png_uint_32(Graphic.GetHeight()),
                     rgb ? 8 : Graphic.GetBitCount(), colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette.data(), int(palette.size()));
        if (PNGWriteGamma) png_set_gAMA(png, info, gamma);
        png_write_info(png, info);
        png_set_bgr(png);
    });
    const int height = Graphic.GetHeight();
    {
        TPGProgressScope progress(Graphic);
        for (int y = 0; y < height; ++y) {
            png_bytep row = Graphic.GetScanLine(y);
            session.Run([&] { png_write_rows(png, &row, 1); });
            Graphic.Progress(y, height - 1); // writers finish whatever the handler says
        }
    }
    session.Run([&] { png_write_end(png, info); });
}
