// Paintbrush reader: a 128-byte header, then run-length scan lines of planes x bytes per
// line, and for 8-bit colour images a 769-byte palette at the end of the file.
#include "image/codecs/PCXReader.h"

#include "image/MessageTable.h"
#include "image/PGraphic.h"

#include <algorithm>

namespace {

// ReadHeaderBytes fails unless all 128 header bytes arrive.
constexpr std::size_t kHeaderSize = 128;
constexpr std::size_t kWindow = 1024;
// One marker byte followed by 256 three-byte entries: 1 + 768.
constexpr std::int64_t kPaletteSize = 769;
constexpr std::uint8_t kPaletteMarker = 12;

// Fields follow the byte offsets ParseHeader reads; bytes 12 to 15 and everything after offset 69
// are not kept.
struct PCXHeader {
    std::uint8_t manufacturer, version, encoding, bitsPerPixel;
    std::uint16_t xMin, yMin, xMax, yMax;
    std::uint8_t palette16[48];
    std::uint8_t reserved, planes;
    std::uint16_t bytesPerLine, paletteInfo;

    // Bounds are inclusive: xMin 0 and xMax 639 give 640.
    int Width() const { return xMax - xMin + 1; }
    int Height() const { return yMax - yMin + 1; }
    // Every plane of a line takes bytesPerLine bytes; 3 planes of 640 bytes give a 1920-byte line.
    std::size_t LineSize() const { return std::size_t(planes) * bytesPerLine; }
};

[[noreturn]] void Fail(int message) { throw EPGPCXFileFormatReader("PCX: " + PGText(message)); }
// Takes no arguments, so it can serve as the buffered reader's end handler.
[[noreturn]] void FailEnd() { Fail(32); }

void ReadHeaderBytes(platform::Stream& stream, std::uint8_t* raw) {
    if (stream.Read(raw, kHeaderSize) != kHeaderSize) FailEnd();
}

PCXHeader ParseHeader(const std::uint8_t* h) {
    PCXHeader p;
    p.manufacturer = h[0];
    p.version = h[1];
    p.encoding = h[2];
    p.bitsPerPixel = h[3];
    p.xMin = LoadLE16(h + 4);
    p.yMin = LoadLE16(h + 6);
    p.xMax = LoadLE16(h + 8);
    p.yMax = LoadLE16(h + 10);
    std::copy(h + 16, h + 64, p.palette16);
    p.reserved = h[64];
    p.planes = h[65];
    p.bytesPerLine = LoadLE16(h + 66);
    p.paletteInfo = LoadLE16(h + 68);
    return p;
}

// The checks ReadInfo shares with Read.
void CheckCommon(const PCXHeader& h) {
    // Rejects a palette-info value above 2, a nonzero reserved byte or any encoding other than
    // run-length (1).
    if (h.paletteInfo > 2 || h.reserved != 0 || h.encoding != 1) Fail(33);
}

// Bytes one plane of a line must hold for the width.
std::int64_t PlaneBytesNeeded(const PCXHeader& h) {
    // A negative width counts as 0; at 1 bit, a width of 100 needs (100 + 7) / 8 = 13 bytes.
    const std::int64_t w = std::max(h.Width(), 0);
    return h.bitsPerPixel == 1 ? (w + 7) / 8 : w;
}

TPGPixelFormat CheckedFormat(const PCXHeader& h) {
    CheckCommon(h);
    TPGPixelFormat format;
    // Only these four bit-depth and plane pairs are accepted; every other pair fails.
    if (h.bitsPerPixel == 1 && h.planes == 1) format = pf1Bit;
    else if (h.bitsPerPixel == 1 && h.planes == 4) format = pf4Bit;
    else if (h.bitsPerPixel == 8 && h.planes == 1) format = pf8Bit;
    else if (h.bitsPerPixel == 8 && h.planes == 3) format = pf24Bit;
    else Fail(33);
    // A line shorter than the row would leave pixels without data.
    if (h.LineSize() == 0 || h.bytesPerLine < PlaneBytesNeeded(h)) Fail(33);
    return format;
}

// The 256-colour palette at the end of the stream; the read position is kept.
void ReadTrailerPalette(platform::Stream& stream, std::int64_t dataStart, TPixelGraphic& graphic) {
    // The palette is measured from the end of the stream and may not begin before the scan-line
    // data.
    const std::int64_t palettePos = stream.Size() - kPaletteSize;
    if (palettePos < dataStart) Fail(33);
    std::uint8_t pal[kPaletteSize];
    stream.SetPosition(palettePos);
    stream.ReadBuffer(pal, sizeof pal);
    // Restores the position to just after the header, so line decoding starts at the first packet.
    stream.SetPosition(dataStart);
    if (pal[0] != kPaletteMarker) Fail(33);
    graphic.SetPaletteCount(256);
    for (int i = 0; i < 256; ++i) graphic.SetPaletteEntry(i, RGB(pal[1 + 3 * i], pal[2 + 3 * i], pal[3 + 3 * i]));
}

void SetPalette(const PCXHeader& h, TPGPixelFormat format, platform::Stream& stream, std::int64_t dataStart,
                TPixelGraphic& graphic) {
    switch (format) {
    case pf1Bit:
        graphic.SetPaletteIdent(pBlackWhite);
        break;
    case pf4Bit:
        // Palette-info 2 means grey, version 3 means the system 16-colour palette, and otherwise
        // the header's 48 bytes give 16 RGB entries.
        if (h.paletteInfo == 2) {
            graphic.SetPaletteIdent(pGray16);
        } else if (h.version == 3) {
            graphic.SetPaletteIdent(pSys16);
        } else {
            graphic.SetPaletteCount(16);
            for (int i = 0; i < 16; ++i)
                graphic.SetPaletteEntry(i, RGB(h.palette16[3 * i], h.palette16[3 * i + 1], h.palette16[3 * i + 2]));
        }
        break;
    case pf8Bit:
        if (h.paletteInfo == 2) graphic.SetPaletteIdent(pGray256);
        else ReadTrailerPalette(stream, dataStart, graphic);
        break;
    default:
        break;
    }
}

// Each pixel takes bit x of each of the 4 planes, with plane k giving bit k; x = 9 reads byte 1 at
// shift 6. Two pixels share each byte, the even one in the high nibble.
void StorePlanes4(const std::uint8_t* line, std::size_t planeSize, std::uint8_t* row, int width) {
    for (int x = 0; x < width; ++x) {
        const std::size_t byte = std::size_t(x) / 8;
        const int shift = 7 - x % 8;
        int v = 0;
        for (int k = 0; k < 4; ++k) v |= ((line[k * planeSize + byte] >> shift) & 1) << k;
        // An even x writes the whole byte, which clears the low nibble before the odd neighbour
        // ORs into it.
        if (x % 2 == 0) row[x / 2] = static_cast<std::uint8_t>(v << 4);
        else row[x / 2] |= static_cast<std::uint8_t>(v);
    }
}

// The planes arrive red, green, blue; the pixel store wants blue, green, red.
void StorePlanes24(const std::uint8_t* line, std::size_t planeSize, std::uint8_t* row, int width) {
    const std::uint8_t* r = line;
    const std::uint8_t* g = line + planeSize;
    const std::uint8_t* b = line + 2 * planeSize;
    for (int x = 0; x < width; ++x, row += 3) {
        row[0] = b[x];
        row[1] = g[x];
        row[2] = r[x];
    }
}

const char* VersionText(int version) {
    switch (version) {
    case 0: return "Version 2.5 (0)";
    case 2: return "Version 2.8 (2) with Palette";
    case 3: return "Version 2.8 (3) without Palette";
    case 5: return "Version 3.0 (5)";
    default: return "";
    }
}

} // namespace

void PCXDecodeLine(TBufferedReader& In, std::uint8_t* Line, std::size_t Size) {
    std::size_t pos = 0;
    while (pos < Size) {
        const std::uint8_t b = In.Byte();
        // Bytes below 192 are literals. From 192 up, the low six bits are a count and the next
        // byte is the value: C3 41 gives three 0x41 bytes, and C0 consumes the value byte but
        // writes nothing.
        if (b < 192) {
            Line[pos++] = b;
            continue;
        }
        const std::uint8_t value = In.Byte();
        // A run longer than the room left is cut at the line end; its remainder is dropped, not
        // carried to the next line.
        const std::size_t n = std::min<std::size_t>(b & 63, Size - pos);
        std::memset(Line + pos, value, n);
        pos += n;
    }
}

bool TPCXFileFormatReader::CheckSignature(const TPGSignatureHeader& Header) {
    const int version = Header[1];
    // Byte 0 must be 10, byte 1 one of the versions VersionText names, and byte 2 the run-length
    // encoding.
    return Header[0] == 10 && (version == 0 || version == 2 || version == 3 || version == 5) && Header[2] == 1;
}

void TPCXFileFormatReader::Read(platform::Stream& Stream, TPixelGraphic& Graphic, int Index) {
    if (Index != 0) throw EPGPCXFileFormatReader("PCX: " + PGTextFmt(7, "Index"));
    Graphic.SetFileGamma(DisplayGamma);
    std::uint8_t raw[kHeaderSize];
    ReadHeaderBytes(Stream, raw);
    const std::int64_t dataStart = Stream.Position();
    Graphic.SetHeight(0);
    const PCXHeader h = ParseHeader(raw);
    const TPGPixelFormat format = CheckedFormat(h);
    const int width = h.Width(), height = h.Height();
    Graphic.SetFormat(width, height, format);
    SetPalette(h, format, Stream, dataStart, Graphic);
    // An empty image returns before any scan line is decoded.
    if (Graphic.GetEmpty()) return;

    TBufferedReader in(Stream, kWindow, FailEnd);
    // One buffer holds all the planes of a line, each bytesPerLine long.
    std::vector<std::uint8_t> line(h.LineSize());
    const std::size_t planeSize = h.bytesPerLine;
    // For 1-bit rows, the copy stops at the shorter of the plane and the row; ClearTailBits then
    // zeroes the bits past the width.
    const std::size_t rowCopy = std::min<std::size_t>(planeSize, Graphic.GetRowBytes());
    TPGProgressScope progress(Graphic);
    for (int y = 0; y < height; ++y) {
        PCXDecodeLine(in, line.data(), line.size());
        std::uint8_t* row = Graphic.GetScanLine(y);
        switch (format) {
        case pf1Bit:
            std::memcpy(row, line.data(), rowCopy);
            ClearTailBits(row, width);
            break;
        case pf4Bit:
            StorePlanes4(line.data(), planeSize, row, width);
            break;
        case pf8Bit:
            std::memcpy(row, line.data(), std::size_t(width));
            break;
        default:
            StorePlanes24(line.data(), planeSize, row, width);
            break;
        }
        // An abort keeps the rows already stored.
        if (Graphic.Progress(y, height)) break;
    }
}

void TPCXFileFormatReader::ReadInfo(platform::Stream& Stream, int Index, int& ImageCount, int& BitCount,
                                   std::string& Colors, int& Height, int& Width, std::string& Remark,
                                   std::string& SubFormat) {
    TFileFormatReader::ReadInfo(Stream, Index, ImageCount, BitCount, Colors, Height, Width, Remark, SubFormat);
    if (Index != 0) throw EPGPCXFileFormatReader("PCX: " + PGTextFmt(20, "Index"));
    std::uint8_t raw[kHeaderSize];
    ReadHeaderBytes(Stream, raw);
    const PCXHeader h = ParseHeader(raw);
    CheckCommon(h);
    Width = h.Width();
    Height = h.Height();
    // Planes times bits: 4 planes of 1 bit give 4 and the text "16", 1 plane of 8 bits gives
    // "256", and 24 bits use the fixed "16.7M".
    BitCount = h.planes * h.bitsPerPixel;
    Colors = BitCount == 24 ? "16.7M" : PowerOfTwoText(static_cast<unsigned>(BitCount));
    SubFormat = VersionText(h.version);
}
