// Windows and OS/2 bitmaps: DIB parsing (headers, colour tables, bit fields, RLE) and writing.
#include "image/codecs/BMPFileFormatReader.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <vector>

namespace {

constexpr std::uint32_t BI_RGB = 0;
constexpr std::uint32_t BI_RLE8 = 1;
constexpr std::uint32_t BI_RLE4 = 2;
constexpr std::uint32_t BI_BITFIELDS = 3;

[[noreturn]] void BMPError(const std::string& message) { throw EPGBMPFileFormatReader("BMP: " + message); }

std::uint16_t LE16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
std::uint32_t LE32(const std::uint8_t* p) {
    return p[0] | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
void PutLE16(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
void PutLE32(std::uint8_t* p, std::uint32_t v) {
    PutLE16(p, v);
    PutLE16(p + 2, v >> 16);
}

// Reads up to count bytes, fewer only at the end of the stream.
std::size_t ReadSome(platform::Stream& s, std::uint8_t* buffer, std::size_t count) {
    std::size_t got = 0;
    while (got < count) {
        const std::size_t n = s.Read(buffer + got, count - got);
        if (n == 0) break;
        got += n;
    }
    return got;
}

// Moves forward by count bytes, stopping at the end of the stream.
void Skip(platform::Stream& s, std::uint64_t count) {
    const std::int64_t pos = s.Position();
    const std::int64_t size = s.Size();
    const std::uint64_t room = pos < size ? std::uint64_t(size - pos) : 0;
    s.SetPosition(pos + std::int64_t(std::min(count, room)));
}

struct DIBHeader {
    bool os2 = false;
    std::int32_t width = 0;
    std::int32_t height = 0; // as stored: negative for top-down rows
    int bitCount = 0;
    std::uint32_t compression = BI_RGB;
    std::uint32_t sizeImage = 0;
    std::uint32_t clrUsed = 0;
};

// Reads and checks BITMAPCOREHEADER (OS/2) or BITMAPINFOHEADER at the stream's position.
DIBHeader ReadDIBHeader(platform::Stream& s, bool os2) {
    DIBHeader h;
    h.os2 = os2;
    if (os2) {
        std::uint8_t b[12];
        s.ReadBuffer(b, sizeof b);
        if (LE16(b + 8) != 1) BMPError(PGTextFmt(7, "BitmapCoreHeader.bcPlanes"));
        h.bitCount = LE16(b + 10);
        if (h.bitCount != 1 && h.bitCount != 4 && h.bitCount != 8 && h.bitCount != 24)
            BMPError(PGTextFmt(7, "BitmapCoreHeader.bcBitCount"));
        h.width = LE16(b + 4);
        h.height = LE16(b + 6);
        return h;
    }
    std::uint8_t b[40];
    s.ReadBuffer(b, sizeof b);
    if (LE16(b + 12) != 1) BMPError(PGTextFmt(7, "BitmapInfoHeader.biPlanes"));
    h.bitCount = LE16(b + 14);
    if (h.bitCount != 1 && h.bitCount != 4 && h.bitCount != 8 && h.bitCount != 16 && h.bitCount != 24 &&
        h.bitCount != 32)
        BMPError(PGTextFmt(7, "BitmapInfoHeader.biBitCount"));
    h.width = std::int32_t(LE32(b + 4));
    h.height = std::int32_t(LE32(b + 8));
    h.compression = LE32(b + 16);
    const bool ok = h.compression == BI_RGB || (h.compression == BI_RLE8 && h.bitCount == 8 && h.height >= 0) ||
                    (h.compression == BI_RLE4 && h.bitCount == 4 && h.height >= 0) ||
                    (h.compression == BI_BITFIELDS && (h.bitCount == 16 || h.bitCount == 32));
    if (!ok) BMPError(PGTextFmt(7, "BitmapInfoHeader.biCompression"));
    // |biHeight| of the most negative value does not fit the image's height.
    if (h.height == INT32_MIN) BMPError(PGTextFmt(7, "BitmapInfoHeader.biHeight"));
    h.sizeImage = LE32(b + 20);
    h.clrUsed = LE32(b + 32);
    return h;
}

// One channel of a 16- or 32-bit pixel: the mask is shifted so that its highest set bit lands
// on bit 7 (any mask width); a zero mask reads as 0.
struct BitField {
    std::uint32_t mask = 0;
    int shift = 0;  // left when positive, right when negative
    int offset = 0; // lowest bit of the aligned mask, when 16-bit fields are scaled
    bool zeroStaysZero = false;

    BitField(std::uint32_t m, bool scale16) : mask(m), zeroStaysZero(ScaleBitFields16) {
        if (mask == 0) return;
        shift = 7 - (31 - std::countl_zero(mask));
        const std::uint32_t aligned = (shift >= 0 ? mask << shift : mask >> -shift) & 0xFF;
        if (scale16) offset = int(aligned & (~aligned + 1));
    }
    std::uint8_t operator()(std::uint32_t pixel) const {
        std::uint32_t v = pixel & mask;
        if (v == 0 && zeroStaysZero) return 0;
        v = shift >= 0 ? v << shift : v >> -shift;
        v += std::uint32_t(offset);
        return std::uint8_t(std::min<std::uint32_t>(v, 255));
    }
};

std::string ColorsText(int bitCount) {
    switch (bitCount) {
    case 1: return "2";
    case 4: return "16";
    case 8: return "256";
    case 16: return "64K";
    default: return "16.7M";
    }
}

// Entries of the colour table written: the palette with every index the pixels use, or for an
// indexed image without one a full black table (a count of 0 would tell readers to take the
// bits as the table).
int WrittenTableEntries(const TPixelGraphic& g) {
    if (g.GetPixelFormat() != pf24Bit && g.GetPaletteCount() == 0) return g.GetMaxPaletteCount();
    return g.WrittenPaletteCount();
}

} // namespace

// ---- Reading ----

bool TPixelGraphic::ReadPixelData(platform::Stream& Stream, std::uint8_t* Buffer, std::int64_t Length) {
    if (Length <= 100) {
        ReadSome(Stream, Buffer, std::size_t(Length));
        return false;
    }
    const std::int64_t piece = Length / 10;
    for (int i = 1; i <= 9; ++i) {
        ReadSome(Stream, Buffer + (i - 1) * piece, std::size_t(piece));
        if (Progress(i, 10)) return true;
    }
    ReadSome(Stream, Buffer + 9 * piece, std::size_t(Length - 9 * piece));
    return Progress(10, 10);
}

namespace {

// Decodes RLE8/RLE4 data into the graphic, bottom row first. Bounded by the data and the image:
// bytes past the data read as 0, pixels outside the image are dropped, and decoding stops once
// the position has left the top of the image.
void DecodeRLE(TPixelGraphic& g, const std::vector<std::uint8_t>& data, std::uint32_t declaredSize, bool rle4) {
    const std::int64_t size = declaredSize;
    auto at = [&](std::int64_t i) -> std::uint8_t { return i < std::int64_t(data.size()) ? data[std::size_t(i)] : 0; };
    const int width = g.GetWidth(), height = g.GetHeight();
    std::int64_t x = 0, y = height - 1, p = 0;
    auto put = [&](std::uint32_t v) {
        if (x >= 0 && x < width && y >= 0 && y < height) g.SetRawPixel(g.GetScanLine(int(y)), int(x), v);
        ++x;
    };
    const std::int64_t tenth = size / 10;
    while (p < size - 1 && y >= 0) {
        if (size >= 10 && p % tenth == 0 && g.Progress(int(p / tenth), 10)) return;
        const std::uint8_t n = at(p), second = at(p + 1);
        if (n != 0) {
            for (int i = 0; i < n; ++i) put(rle4 ? ((i & 1) ? second & 0x0F : second >> 4) : second);
            p += 2;
        } else if (second == 0) {
            x = 0;
            --y;
            p += 2;
        } else if (second == 1) {
            return;
        } else if (second == 2) {
            if (p >= size - 3) return;
            x += at(p + 2);
            y -= at(p + 3);
            p += 4;
        } else {
            if (rle4) {
                for (int i = 0; i < second; ++i) {
                    const std::uint8_t b = at(p + 2 + i / 2);
                    put((i & 1) ? b & 0x0F : b >> 4);
                }
                p += 2 + (second + 1) / 2;
            } else {
                for (int i = 0; i < second; ++i) put(at(p + 2 + i));
                p += 2 + second;
            }
            p += p & 1;
        }
    }
}

// 16- and 32-bit pixels to 24 bits, row by row with progress; stops at the end of the stream.
void ReadBitFieldRows(TPixelGraphic& g, platform::Stream& s, const DIBHeader& h, const BitField (&f)[3]) {
    const int width = g.GetWidth(), height = g.GetHeight();
    const bool topDown = h.height < 0;
    const std::size_t fileRow = std::size_t(DIBRowBytes(width, h.bitCount));
    // A row buffer no larger than the data that is there.
    std::vector<std::uint8_t> row(std::min<std::size_t>(fileRow, std::size_t(s.Remaining())));
    const int bytesPerPixel = h.bitCount / 8;
    for (int i = 0; i < height; ++i) {
        const std::size_t got = ReadSome(s, row.data(), row.size());
        if (got == 0) break;
        std::uint8_t* out = g.GetScanLine(topDown ? i : height - 1 - i);
        const int available = int(std::min<std::size_t>(std::size_t(width), got / std::size_t(bytesPerPixel)));
        for (int x = 0; x < available; ++x) {
            const std::uint32_t px = h.bitCount == 16 ? LE16(&row[2 * std::size_t(x)]) : LE32(&row[4 * std::size_t(x)]);
            out[3 * std::size_t(x)] = f[2](px);
            out[3 * std::size_t(x) + 1] = f[1](px);
            out[3 * std::size_t(x) + 2] = f[0](px);
        }
        if (g.Progress(i, height) || got < fileRow) break;
    }
}

void ReverseRows(TPixelGraphic& g) {
    const int height = g.GetHeight();
    const std::size_t rowBytes = std::size_t(g.GetRowBytes());
    std::vector<std::uint8_t> tmp(rowBytes);
    for (int y = 0; y < height / 2; ++y) {
        std::uint8_t* a = g.GetScanLine(y);
        std::uint8_t* b = g.GetScanLine(height - 1 - y);
        std::memcpy(tmp.data(), a, rowBytes);
        std::memcpy(a, b, rowBytes);
        std::memcpy(b, tmp.data(), rowBytes);
    }
}

} // namespace

void TPixelGraphic::ReadDIB(platform::Stream& Stream, bool OS2, std::int64_t BitsOffset) {
    FlushCanvasIfDue();
    TPGProgressScope progress(*this);
    const DIBHeader h = ReadDIBHeader(Stream, OS2);
    const int rows = h.height < 0 ? -h.height : h.height;
    const bool bitFields = h.bitCount == 16 || h.bitCount == 32;
    std::vector<BitField> fields;

    if (h.bitCount > 8) {
        SetFormat(h.width, rows, pf24Bit);
        SetPaletteEntries({});
        if (bitFields) {
            std::uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
            if (h.bitCount == 32) masks[0] = 0xFF0000, masks[1] = 0x00FF00, masks[2] = 0x0000FF;
            if (h.compression == BI_BITFIELDS) {
                std::uint8_t b[12];
                Stream.ReadBuffer(b, sizeof b);
                for (int i = 0; i < 3; ++i) masks[i] = LE32(b + 4 * i);
            }
            for (std::uint32_t m : masks) fields.emplace_back(m, ScaleBitFields16 && h.bitCount == 16);
        }
        Skip(Stream, std::uint64_t(h.clrUsed) * 4);
    } else {
        SetFormat(h.width, rows, PixelFormatFromBitCount(h.bitCount));
        const std::uint64_t maxCount = std::uint64_t(1) << h.bitCount;
        const std::uint64_t count = OS2 || h.clrUsed == 0 ? maxCount : h.clrUsed;
        const int entrySize = OS2 ? 3 : 4;
        std::vector<std::uint8_t> table(std::size_t(std::min(count, maxCount)) * std::size_t(entrySize));
        Stream.ReadBuffer(table.data(), table.size());
        std::vector<TColor> entries;
        for (std::size_t i = 0; i < table.size(); i += std::size_t(entrySize))
            entries.push_back(RGB(table[i + 2], table[i + 1], table[i]));
        SetPaletteEntries(entries);
        // A table longer than the format holds: the surplus entries are skipped.
        if (count > maxCount) Skip(Stream, (count - maxCount) * 4);
    }

    // The file header's offset to the bits, when it is plausible; else the bits follow the table.
    if (BitsOffset >= Stream.Position() && BitsOffset < Stream.Size()) Stream.SetPosition(BitsOffset);

    if (h.compression == BI_RLE8 || h.compression == BI_RLE4) {
        std::vector<std::uint8_t> data(std::size_t(std::min<std::int64_t>(h.sizeImage, Stream.Remaining())));
        if (!ReadPixelData(Stream, data.data(), std::int64_t(data.size())) && bits_)
            DecodeRLE(*this, data, h.sizeImage, h.compression == BI_RLE4);
    } else if (bitFields) {
        if (bits_) ReadBitFieldRows(*this, Stream, h, {fields[0], fields[1], fields[2]});
        return;
    } else if (bits_) {
        ReadPixelData(Stream, bits_, imageBytes_);
    }
    if (h.height < 0 && bits_) ReverseRows(*this);
}

bool TBMPFileFormatReader::CheckSignature(const TPGSignatureHeader& Header) {
    return Header[0] == 'B' && Header[1] == 'M';
}

namespace {
// Reads the file header and looks at the DIB header's size; returns the bits' stream position.
std::int64_t ReadFileHeader(platform::Stream& s, bool& os2) {
    const std::int64_t start = s.Position();
    std::uint8_t b[18];
    s.ReadBuffer(b, sizeof b);
    s.Seek(-4, platform::SeekOrigin::Current);
    const std::uint32_t headerSize = LE32(b + 14);
    if (headerSize != 12 && headerSize != 40) BMPError(PGTextFmt(27, "BitmapInfoHeader/BitmapCoreHeader"));
    os2 = headerSize == 12;
    return start + LE32(b + 10);
}
} // namespace

void TBMPFileFormatReader::Read(platform::Stream& Stream, TPixelGraphic& Graphic, int Index) {
    if (Index != 0) BMPError(PGTextFmt(7, "Index"));
    bool os2 = false;
    const std::int64_t bits = ReadFileHeader(Stream, os2);
    Graphic.ReadDIB(Stream, os2, bits);
}

void TBMPFileFormatReader::ReadInfo(platform::Stream& Stream, int Index, int& ImageCount, int& BitCount,
                                    std::string& Colors, int& Height, int& Width, std::string& Remark,
                                    std::string& SubFormat) {
    TFileFormatReader::ReadInfo(Stream, Index, ImageCount, BitCount, Colors, Height, Width, Remark, SubFormat);
    if (Index != 0) BMPError(PGTextFmt(20, "Index"));
    bool os2 = false;
    ReadFileHeader(Stream, os2);
    const DIBHeader h = ReadDIBHeader(Stream, os2);
    if (os2) {
        SubFormat = "OS/2";
    } else {
        SubFormat = "Windows";
        if (h.compression == BI_RGB) SubFormat += ", RGB";
        else if (h.compression == BI_RLE8) SubFormat += ", RLE8";
        else if (h.compression == BI_RLE4) SubFormat += ", RLE4";
        if (h.height < 0) SubFormat += ", Top-Down";
    }
    Width = h.width;
    Height = h.height;
    BitCount = h.bitCount;
    Colors = ColorsText(h.bitCount);
}

// ---- Writing ----

void TPixelGraphic::WriteDIB(platform::Stream& Stream) {
    FlushCanvasIfDue();
    const int entries = WrittenTableEntries(*this);
    std::uint8_t h[40] = {};
    PutLE32(h, 40);
    PutLE32(h + 4, std::uint32_t(width_));
    PutLE32(h + 8, std::uint32_t(height_));
    PutLE16(h + 12, 1);
    PutLE16(h + 14, std::uint32_t(GetBitCount()));
    PutLE32(h + 20, std::uint32_t(imageBytes_));
    PutLE32(h + 32, std::uint32_t(entries));
    Stream.WriteBuffer(h, sizeof h);
    std::vector<std::uint8_t> table(4 * std::size_t(entries));
    for (int i = 0; i < entries; ++i) {
        const TColor c = ColorTableEntry(std::uint32_t(i));
        table[4 * std::size_t(i)] = GetBValue(c);
        table[4 * std::size_t(i) + 1] = GetGValue(c);
        table[4 * std::size_t(i) + 2] = GetRValue(c);
    }
    Stream.WriteBuffer(table.data(), table.size());
    if (bits_) Stream.WriteBuffer(bits_, std::size_t(imageBytes_));
}

namespace {
std::uint64_t BMPOffBits(const TPixelGraphic& Graphic) { return 54 + 4 * std::uint64_t(WrittenTableEntries(Graphic)); }
} // namespace

// The file size and the pixel bytes are 32-bit fields.
void TBMPFileFormatWriter::CheckSize(const TPixelGraphic& Graphic) const {
    CheckFileBytes(BMPOffBits(Graphic) + std::uint64_t(Graphic.GetImageBytes()), "BMP: ");
}

void TBMPFileFormatWriter::Write(platform::Stream& Stream, TPixelGraphic& Graphic) {
    CheckSize(Graphic);
    const std::uint64_t offBits = BMPOffBits(Graphic);
    const std::uint64_t fileSize = offBits + std::uint64_t(Graphic.GetImageBytes());
    std::uint8_t h[14] = {'B', 'M'};
    PutLE32(h + 2, std::uint32_t(fileSize));
    PutLE32(h + 10, std::uint32_t(offBits));
    Stream.WriteBuffer(h, sizeof h);
    Graphic.WriteDIB(Stream);
}
