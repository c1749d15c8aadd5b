// Targa: an 18-byte header, the image ID, an optional colour map, then pixel rows, plain or
// run-length packets that may run across row ends.
#include "image/codecs/TGACodec.h"

#include "image/MessageTable.h"
#include "image/PGraphic.h"

#include <algorithm>

namespace {

constexpr std::size_t kHeaderSize = 18;
constexpr std::size_t kWindow = 1024;
// Descriptor bits: 0x10 means pixels run right to left, 0x20 means rows run top down; with neither
// set, the first file row is the bottom one.
constexpr std::uint8_t kRightToLeft = 0x10;
constexpr std::uint8_t kTopDown = 0x20;

struct TGAHeader {
    std::uint8_t idLength, mapType, imageType;
    std::uint16_t mapFirst, mapLength;
    std::uint8_t mapEntrySize;
    std::uint16_t width, height;
    std::uint8_t depth, descriptor;

    // Bit 3 marks the run-length types 9, 10 and 11.
    bool RunLength() const { return imageType & 8; }
    std::size_t PixelBytes() const { return depth / 8; }
    // Rounded up, so 15-bit map entries take 2 bytes.
    std::size_t MapEntryBytes() const { return (std::size_t(mapEntrySize) + 7) / 8; }
};

[[noreturn]] void Fail(const std::string& text) { throw EPGTGAFileFormatReader("TGA: " + text); }
[[noreturn]] void FailEnd() { Fail(PGText(32)); }

bool KnownImageType(int type) {
    // 1, 2 and 3 are colour-mapped, true-colour and black-and-white; adding 8 gives their
    // run-length forms.
    return type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
}

TGAHeader ReadHeader(TBufferedReader& in) {
    std::uint8_t b[kHeaderSize];
    in.Read(b, sizeof b);
    TGAHeader h;
    h.idLength = b[0];
    h.mapType = b[1];
    h.imageType = b[2];
    // Header words are little-endian. Bytes 8 to 11 are never read.
    h.mapFirst = LoadLE16(b + 3);
    h.mapLength = LoadLE16(b + 5);
    h.mapEntrySize = b[7];
    h.width = LoadLE16(b + 12);
    h.height = LoadLE16(b + 14);
    h.depth = b[16];
    h.descriptor = b[17];
    return h;
}

// A 5-5-5 word as blue, green, red bytes.
inline void Word555ToBGR(const std::uint8_t* p, std::uint8_t* bgr) {
    const unsigned w = LoadLE16(p);
    // Each 5-bit field is shifted into the top of a byte, so 31 becomes 248; the top bit of the
    // word is ignored.
    bgr[0] = static_cast<std::uint8_t>((w & 31) << 3);
    bgr[1] = static_cast<std::uint8_t>(((w >> 5) & 31) << 3);
    bgr[2] = static_cast<std::uint8_t>(((w >> 10) & 31) << 3);
}

// Reads the colour map of an 8-bit colour-mapped file into palette slots from its first
// index on (slots past 255 are dropped); returns the palette length it covers.
int ReadColorMap(TBufferedReader& in, const TGAHeader& h, TColor (&palette)[256]) {
    const std::size_t entryBytes = h.MapEntryBytes();
    if (h.mapEntrySize != 15 && h.mapEntrySize != 16 && h.mapEntrySize != 24 && h.mapEntrySize != 32)
        Fail(PGText(30));
    std::vector<std::uint8_t> map(std::size_t(h.mapLength) * entryBytes);
    // The whole map is read even when slots are dropped, so the stream ends up at the pixel data.
    in.Read(map.data(), map.size());
    int covered = 0;
    for (std::size_t i = 0; i < h.mapLength; ++i) {
        const std::size_t slot = h.mapFirst + i;
        if (slot >= 256) break;
        const std::uint8_t* e = &map[i * entryBytes];
        std::uint8_t bgr[3];
        if (entryBytes == 2) Word555ToBGR(e, bgr);
        else std::copy(e, e + 3, bgr);
        palette[slot] = RGB(bgr[2], bgr[1], bgr[0]);
        // The count runs to the highest slot filled. With mapFirst 10 and mapLength 5 it is 15,
        // and slots 0 to 9 keep the zeroed colour the caller gave them.
        covered = static_cast<int>(slot) + 1;
    }
    return covered;
}

// Emits one assembled file row r into the image, converting each pixel.
void EmitRow(const TGAHeader& h, const std::uint8_t* buf, TPixelGraphic& graphic, int r) {
    const int width = h.width, height = h.height;
    // Bottom-up files put file row 0 on the last scan line.
    std::uint8_t* row = graphic.GetScanLine(h.descriptor & kTopDown ? r : height - 1 - r);
    const bool mirror = h.descriptor & kRightToLeft;
    const std::size_t step = h.PixelBytes();
    for (int x = 0; x < width; ++x, buf += step) {
        const int col = mirror ? width - 1 - x : x;
        switch (h.depth) {
        case 8: row[col] = buf[0]; break;
        case 16: Word555ToBGR(buf, row + 3 * col); break;
        // 24- and 32-bit pixels copy three bytes, so a fourth byte is dropped.
        default: std::copy(buf, buf + 3, row + 3 * col); break;
        }
    }
}

// Run-length packets; a packet left unfinished at a row end carries into the next row.
class TGAPacketReader {
public:
    TGAPacketReader(TBufferedReader& in, std::size_t pixelBytes) : in_(in), bytes_(pixelBytes) {}

    void FillRow(std::uint8_t* buf, std::size_t width) {
        std::size_t x = 0;
        while (x < width) {
            if (left_ == 0) StartPacket();
            const std::size_t n = std::min(left_, width - x);
            std::uint8_t* dst = buf + x * bytes_;
            if (run_) {
                for (std::size_t i = 0; i < n; ++i) std::memcpy(dst + i * bytes_, pixel_, bytes_);
            } else {
                in_.Read(dst, n * bytes_);
            }
            x += n;
            left_ -= n;
        }
    }

private:
    void StartPacket() {
        const std::uint8_t head = in_.Byte();
        // Bit 7 marks a run, and the low seven bits hold the count minus one: 0x83 is a run of 4
        // copies of one pixel, while 0x02 is 3 literal pixels.
        left_ = (head & 127u) + 1;
        run_ = head & 128;
        if (run_) in_.Read(pixel_, bytes_);
    }

    TBufferedReader& in_;
    std::size_t bytes_;
    // Kept between FillRow calls, so a packet crossing a row end continues in the next row.
    std::size_t left_ = 0;
    bool run_ = false;
    // Four bytes holds the widest pixel, which is 32 bits.
    std::uint8_t pixel_[4] = {};
};

void ReadRows(TBufferedReader& in, const TGAHeader& h, TPixelGraphic& graphic) {
    const int height = h.height;
    const std::size_t rowSize = std::size_t(h.width) * h.PixelBytes();
    TPGProgressScope progress(graphic);
    // Uncompressed 8- and 24-bit left-to-right rows already match the scan-line layout, so they
    // are read straight into the image. Other depths, run-length data and mirrored rows go through
    // a buffer and EmitRow.
    const bool direct = !h.RunLength() && (h.depth == 8 || h.depth == 24) && !(h.descriptor & kRightToLeft);
    if (direct) {
        for (int r = 0; r < height; ++r) {
            in.Read(graphic.GetScanLine(h.descriptor & kTopDown ? r : height - 1 - r), rowSize);
            // A true result from Progress stops the reading.
            if (graphic.Progress(r, height)) return;
        }
        return;
    }
    std::vector<std::uint8_t> buf(rowSize);
    TGAPacketReader packets(in, h.PixelBytes());
    for (int r = 0; r < height; ++r) {
        if (h.RunLength()) packets.FillRow(buf.data(), h.width);
        else in.Read(buf.data(), buf.size());
        EmitRow(h, buf.data(), graphic, r);
        if (graphic.Progress(r, height)) return;
    }
}

} // namespace

void TTGAFileFormatReader::Read(platform::Stream& Stream, TPixelGraphic& Graphic, int Index) {
    if (Index != 0) Fail(PGTextFmt(7, "Index"));
    TBufferedReader in(Stream, kWindow, FailEnd);
    const TGAHeader h = ReadHeader(in);
    if (h.depth != 8 && h.depth != 16 && h.depth != 24 && h.depth != 32) Fail(PGText(30));
    if (!KnownImageType(h.imageType)) Fail(PGText(30));
    if (h.width < 1 || h.height < 1) Fail(PGText(35));

    // The image ID text is not used.
    in.Skip(h.idLength);
    TColor palette[256] = {};
    int paletteCount = 0;
    if (h.mapType == 1) {
        // Only 8-bit images use the map; for other depths it is skipped by its byte size so the
        // pixels can be found.
        if (h.depth == 8) paletteCount = ReadColorMap(in, h, palette);
        else in.Skip(std::int64_t(h.mapLength) * std::int64_t(h.MapEntryBytes()));
    }

    Graphic.SetFormat(h.width, h.height, h.depth == 8 ? pf8Bit : pf24Bit);
    if (h.depth == 8) {
        // No map, or a map that covers no slot, gives a grey palette.
        if (paletteCount == 0) {
            Graphic.SetPaletteIdent(pGray256);
        } else {
            Graphic.SetPaletteCount(paletteCount);
            for (int i = 0; i < paletteCount; ++i) Graphic.SetPaletteEntry(i, palette[i]);
        }
    }
    ReadRows(in, h, Graphic);
}

void TTGAFileFormatReader::ReadInfo(platform::Stream& Stream, int Index, int& ImageCount, int& BitCount,
                                   std::string& Colors, int& Height, int& Width, std::string& Remark,
                                   std::string& SubFormat) {
    TFileFormatReader::ReadInfo(Stream, Index, ImageCount, BitCount, Colors, Height, Width, Remark, SubFormat);
    if (Index != 0) Fail(PGTextFmt(20, "Index"));
    // Only the header is read, so the window is just its size.
    TBufferedReader in(Stream, kHeaderSize, FailEnd);
    const TGAHeader h = ReadHeader(in);
    // The depth is not checked here, unlike in Read.
    if (!KnownImageType(h.imageType)) Fail(PGTextFmt(20, "ImageType"));
    Width = h.width;
    Height = h.height;
    BitCount = h.depth;
    ImageCount = 1;
    // 32 bits is shown as "16.7M ?".
    Colors = h.depth <= 23 ? PowerOfTwoText(h.depth) : h.depth == 24 ? "16.7M" : "16.7M ?";
    Remark = h.RunLength() ? "Run-length encoded" : "Uncompressed";
    // The low three bits drop the run-length flag, so 9 reports like 1.
    switch (h.imageType & 7) {
    case 1: SubFormat = "Color-mapped"; break;
    case 2: SubFormat = "True-color"; break;
    default: SubFormat = "\"Black-and-white\""; break;
    }
}

// The header holds 16-bit sizes.
void TTGAFileFormatWriter::CheckSize(const TPixelGraphic& Graphic) const { CheckSides(Graphic, 0xFFFF, "TGA: "); }

void TTGAFileFormatWriter::Write(platform::Stream& Stream, TPixelGraphic& Graphic) {
    CheckSize(Graphic);
    const bool trueColor = Graphic.GetBitCount() == 24;
    const int width = Graphic.GetWidth(), height = Graphic.GetHeight();
    // Indexes past a short palette are written with the colours they are shown in.
    const int paletteCount = trueColor ? 0 : Graphic.WrittenPaletteCount();
    std::uint8_t h[kHeaderSize] = {};
    if (trueColor) {
        h[2] = 2;
        h[16] = 24;
    } else {
        h[1] = 1;
        h[2] = 1;
        // The map length is stored little-endian in bytes 5 and 6, with the first index left at 0.
        h[5] = static_cast<std::uint8_t>(paletteCount);
        h[6] = static_cast<std::uint8_t>(paletteCount >> 8);
        h[7] = 24;
        h[16] = 8;
    }
    // Width 300 gives bytes 44 and 1. CheckSize keeps both sides within 16 bits.
    h[12] = static_cast<std::uint8_t>(width);
    h[13] = static_cast<std::uint8_t>(width >> 8);
    h[14] = static_cast<std::uint8_t>(height);
    h[15] = static_cast<std::uint8_t>(height >> 8);
    Stream.WriteBuffer(h, sizeof h);

    std::vector<std::uint8_t> map(std::size_t(paletteCount) * 3);
    for (int i = 0; i < paletteCount; ++i) {
        const TColor c = Graphic.ColorTableEntry(std::uint32_t(i));
        // Map entries are written blue first, the order ReadColorMap expects.
        map[3 * i] = GetBValue(c);
        map[3 * i + 1] = GetGValue(c);
        map[3 * i + 2] = GetRValue(c);
    }
    Stream.WriteBuffer(map.data(), map.size());

    const std::size_t rowSize = std::size_t(width) * (trueColor ? 3 : 1);
    TPGProgressScope progress(Graphic);
    for (int r = 0; r < height; ++r) {
        // The descriptor byte stays 0, meaning bottom-up, so the last scan line is written first.
        Stream.WriteBuffer(Graphic.GetScanLine(height - 1 - r), rowSize);
        Graphic.Progress(r, height);
    }
}
