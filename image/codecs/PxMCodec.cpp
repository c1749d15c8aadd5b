// PBM, PGM and PPM: a text header ("P" and a digit, width, height and maxval), then plain-text
// numbers (P1-P3) or raw bytes (P4-P6) per pixel, rows from the top.
#include "image/codecs/PxMCodec.h"

#include "image/MessageTable.h"
#include "image/PGraphic.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace {

// Window size handed to every TBufferedReader the readers open.
constexpr std::size_t kWindow = 1024;
const std::string kPrefix = "PBM, PGM, PPM: ";

// Never returns, so a check can call it where a value or a break would otherwise be needed; every
// reader failure carries kPrefix.
[[noreturn]] void FailRead(const std::string& text) { throw EPGPxMFileFormatReader(kPrefix + text); }
// Handed to each TBufferedReader as its failure callback, so what that reader reports also
// surfaces as an EPGPxMFileFormatReader.
[[noreturn]] void FailEnd() { FailRead(PGText(32)); }

bool IsDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// The magic digit decides the rest: '4'..'6' are raw, and the bit count pairs the kinds, so '1'
// and '4' give 1, '2' and '5' give 8, and '3' and '6' give 24.
struct PxMHeader {
    char kind = 0; // '1'..'6'
    bool Binary() const { return kind >= '4'; }
    int BitCount() const { return kind == '1' || kind == '4' ? 1 : kind == '2' || kind == '5' ? 8 : 24; }
};

// Reads "P" and the kind digit.
PxMHeader ReadMagic(TBufferedReader& in) {
    PxMHeader h;
    // Bytes come straight from the reader, not the tokenizer, so no whitespace or comment may
    // stand before "P" or between "P" and the digit.
    if (in.Byte() != 'P') FailRead(PGTextFmt(34, "PBM, PGM, PPM"));
    h.kind = static_cast<char>(in.Byte());
    if (h.kind < '1' || h.kind > '6') FailRead(PGText(33));
    return h;
}

// A header dimension for the information texts.
int Dimension(std::uint64_t v) { return static_cast<int>(std::min<std::uint64_t>(v, INT32_MAX)); }

// v x 255 / maxval for every value a byte can hold, values above maxval clamped.
std::array<std::uint8_t, 256> ByteScale(std::uint64_t maxval) {
    std::array<std::uint8_t, 256> t{};
    // Callers build the table only after maxval is known to be nonzero. With maxval 15, byte 7
    // gives 7*255/15 = 119, and byte 200 is clamped to 15 and gives 255; 256 entries cover every
    // raw byte, so lookups never leave the table.
    for (unsigned v = 0; v < 256; ++v) t[v] = static_cast<std::uint8_t>(std::min<std::uint64_t>(v, maxval) * 255 / maxval);
    return t;
}

// Plain values can exceed a byte, and the tokenizer caps them at 2^56. Even maxval = 2^56 times
// 255 stays below 2^64, so the product cannot overflow. With maxval 65535, value 32768 gives 127.
std::uint8_t Scale(std::uint64_t v, std::uint64_t maxval) {
    return static_cast<std::uint8_t>(std::min(v, maxval) * 255 / maxval);
}

void ReadPlainBits(TPxMTokenizer& tok, std::uint8_t* row, int width) {
    // Index 1 is white: a zero digit sets the bit.
    std::memset(row, 0, (std::size_t(width) + 7) / 8);
    // The memset cleared the padding bits too. One character per pixel means "0101" with no spaces
    // still gives four pixels.
    for (int x = 0; x < width; ++x)
        if (tok.Digit() == 0) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
}

void ReadPlainGrey(TPxMTokenizer& tok, std::uint64_t maxval, std::uint8_t* row, int width) {
    // The table is for byte samples only, so plain values go through Scale, which can take any
    // size.
    for (int x = 0; x < width; ++x) row[x] = Scale(tok.Number(), maxval);
}

void ReadPlainRGB(TPxMTokenizer& tok, std::uint64_t maxval, std::uint8_t* row, int width) {
    for (int x = 0; x < width; ++x, row += 3) {
        // The file gives red, green, blue; the row stores them blue first.
        row[2] = Scale(tok.Number(), maxval);
        row[1] = Scale(tok.Number(), maxval);
        row[0] = Scale(tok.Number(), maxval);
    }
}

void ReadRawBits(TBufferedReader& in, std::uint8_t* row, int width) {
    // Width 10 gives n = 2 bytes, of which 6 bits are padding.
    const std::size_t n = (std::size_t(width) + 7) / 8;
    in.Read(row, n);
    // In the file a set bit is black; inverting makes it index 1 (white) of the black-and-white
    // palette. The inversion also sets the padding bits, which ClearTailBits then zeroes.
    for (std::size_t i = 0; i < n; ++i) row[i] = static_cast<std::uint8_t>(~row[i]);
    ClearTailBits(row, width);
}

void ReadRawGrey(TBufferedReader& in, const std::array<std::uint8_t, 256>& scale, std::uint8_t* row, int width) {
    // The row is read in place and then remapped, since each file byte is one pixel.
    in.Read(row, std::size_t(width));
    for (int x = 0; x < width; ++x) row[x] = scale[row[x]];
}

void ReadRawRGB(TBufferedReader& in, const std::array<std::uint8_t, 256>& scale, std::vector<std::uint8_t>& buf,
                std::uint8_t* row, int width) {
    // buf holds exactly width*3 bytes, so one read takes the whole file row; it is then scaled and
    // reordered from red-first to blue-first.
    in.Read(buf.data(), buf.size());
    for (int x = 0; x < width; ++x, row += 3) {
        const std::uint8_t* p = &buf[std::size_t(x) * 3];
        row[0] = scale[p[2]];
        row[1] = scale[p[1]];
        row[2] = scale[p[0]];
    }
}

// ---- writing

// Output through a 1024-byte buffer, flushed at the end.
class TOutBuffer {
public:
    explicit TOutBuffer(platform::Stream& stream) : stream_(stream) {}
    // Flushes only when the buffer is full, then stores the character.
    void Put(char c) {
        if (len_ == sizeof buf_) Flush();
        buf_[len_++] = c;
    }
    void Append(const char* s, std::size_t n) {
        // Flushes first when the block would not fit. A block bigger than the whole buffer goes
        // straight to the stream after that flush, so the output order is kept: with len_ 1000,
        // 100 bytes cause a flush and a copy, while 2000 bytes cause a flush and a direct write.
        if (len_ + n > sizeof buf_) Flush();
        if (n > sizeof buf_) {
            stream_.WriteBuffer(s, n);
            return;
        }
        std::memcpy(buf_ + len_, s, n);
        len_ += n;
    }
    void Append(const std::string& s) { Append(s.data(), s.size()); }
    // Nothing stored in buf_ reaches the stream except through this call, so Write must call it
    // last.
    void Flush() {
        stream_.WriteBuffer(buf_, len_);
        len_ = 0;
    }

private:
    platform::Stream& stream_;
    char buf_[1024];
    std::size_t len_ = 0;
};

// Each byte value as text followed by one space, and the text's length with the space.
struct ByteText {
    // Up to "255 ", which is four bytes with no terminator; length is 2 to 4.
    char chars[4];
    std::uint8_t length;
};

const std::array<ByteText, 256>& ByteTexts() {
    // Built once, on the first call, as a function-local static.
    static const std::array<ByteText, 256> texts = [] {
        std::array<ByteText, 256> t{};
        for (int i = 0; i < 256; ++i) {
            const std::string s = std::to_string(i) + " ";
            std::memcpy(t[i].chars, s.data(), s.size());
            t[i].length = static_cast<std::uint8_t>(s.size());
        }
        return t;
    }();
    return texts;
}

// Appends the values separated by one space, then a line feed; the row is formed in text
// first so that the buffer sees one append per row.
void PutPlainRow(TOutBuffer& out, const std::uint8_t* values, std::size_t count, std::vector<char>& text) {
    const auto& texts = ByteTexts();
    // Four bytes per value is the worst case ("255 "), plus one for the line feed.
    text.resize(count * 4 + 1);
    char* p = text.data();
    for (std::size_t i = 0; i < count; ++i) {
        const ByteText& t = texts[values[i]];
        // All four bytes are always copied, but p moves on only by the real length, so the next
        // value overwrites the excess. For values {7, 255} this builds "7 255 " in 6 bytes;
        // stepping back turns the final space into the line feed, giving "7 255\n". With count 0
        // only "\n" is written.
        std::memcpy(p, t.chars, 4);
        p += t.length;
    }
    if (count) --p; // the last number takes the line feed instead of a space
    *p++ = '\n';
    out.Append(text.data(), std::size_t(p - text.data()));
}

// The palette indexes of an indexed row, one byte each.
void ExpandIndexes(const std::uint8_t* row, int bits, int width, std::uint8_t* out) {
    for (int x = 0; x < width; ++x) {
        switch (bits) {
        // 1-bit rows take the most significant bit first and 4-bit rows the high nibble first; x =
        // 5 at 4 bits is row[2] & 15. Any other bit count is read as one byte per pixel.
        case 1: out[x] = (row[x / 8] >> (7 - x % 8)) & 1; break;
        case 4: out[x] = x % 2 ? row[x / 2] & 15 : row[x / 2] >> 4; break;
        default: out[x] = row[x]; break;
        }
    }
}

// The grey value (0..255) of every palette index as the padded colour table shows it.
std::array<std::uint8_t, 256> GreyOfIndexes(TPixelGraphic& graphic) {
    std::array<std::uint8_t, 256> grey{};
    const int count = graphic.GetPaletteCount();
    for (int i = 0; i < 256; ++i) {
        // Indexes past the palette take entry 0, and an empty palette gives black, so every byte
        // value has a grey.
        const TColor c = i < count ? graphic.GetPaletteEntry(i) : count > 0 ? graphic.GetPaletteEntry(0) : clBlack;
        grey[i] = static_cast<std::uint8_t>((GrayValue(c, true) + 1) / 3);
    }
    return grey;
}

void WriteBitmapRows(TOutBuffer& out, TPixelGraphic& graphic, bool binary) {
    const int width = graphic.GetWidth(), height = graphic.GetHeight();
    const auto grey = GreyOfIndexes(graphic);
    std::vector<std::uint8_t> idx(static_cast<std::size_t>(width));
    // The raw form packs eight pixels per byte. The plain form uses two characters per pixel, a
    // digit and a space.
    std::vector<std::uint8_t> line(binary ? (std::size_t(width) + 7) / 8 : std::size_t(width) * 2);
    for (int y = 0; y < height; ++y) {
        ExpandIndexes(graphic.GetScanLine(y), graphic.GetBitCount(), width, idx.data());
        if (binary) {
            // Zeroed every row so that pixels not set, and the padding bits, stay white.
            std::fill(line.begin(), line.end(), 0);
            for (int x = 0; x < width; ++x)
                if (grey[idx[x]] < 128) line[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            out.Append(reinterpret_cast<const char*>(line.data()), line.size());
        } else {
            // "1" is black; pixels separated by one space.
            for (int x = 0; x < width; ++x) {
                line[2 * x] = grey[idx[x]] < 128 ? '1' : '0';
                line[2 * x + 1] = ' ';
            }
            // The last space becomes the line feed, so width 3 gives "1 0 1\n".
            line[line.size() - 1] = '\n';
            out.Append(reinterpret_cast<const char*>(line.data()), line.size());
        }
        graphic.Progress(y, height);
    }
}

void WriteGreyRows(TOutBuffer& out, TPixelGraphic& graphic, bool binary) {
    const int width = graphic.GetWidth(), height = graphic.GetHeight();
    const auto grey = GreyOfIndexes(graphic);
    std::vector<std::uint8_t> values(static_cast<std::size_t>(width));
    std::vector<char> text;
    for (int y = 0; y < height; ++y) {
        ExpandIndexes(graphic.GetScanLine(y), graphic.GetBitCount(), width, values.data());
        // Indexes become grey values through the palette, matching the "255" maxval the header
        // states.
        for (auto& v : values) v = grey[v];
        if (binary) out.Append(reinterpret_cast<const char*>(values.data()), values.size());
        else PutPlainRow(out, values.data(), values.size(), text);
        graphic.Progress(y, height);
    }
}

void WriteRGBRows(TOutBuffer& out, TPixelGraphic& graphic, bool binary) {
    const int width = graphic.GetWidth(), height = graphic.GetHeight();
    std::vector<std::uint8_t> rgb(std::size_t(width) * 3);
    std::vector<char> text;
    for (int y = 0; y < height; ++y) {
        // Rows are held blue first, as the readers store them, while the file wants red first.
        CopySwapRB(graphic.GetScanLine(y), 3, rgb.data(), 3, std::size_t(width));
        if (binary) out.Append(reinterpret_cast<const char*>(rgb.data()), rgb.size());
        else PutPlainRow(out, rgb.data(), rgb.size(), text);
        graphic.Progress(y, height);
    }
}

} // namespace

// ---- tokenizer

void TPxMTokenizer::SkipComment() {
    // Consumes up to and including the line feed.
    while (in_.Byte() != '\n') {
    }
}

std::uint8_t TPxMTokenizer::SkipToDigit() {
    for (;;) {
        const std::uint8_t c = in_.Byte();
        // Any other byte, whether whitespace, a sign or a letter, is passed over, so it acts only
        // as a separator.
        if (IsDigit(c)) return c;
        if (c == '#') SkipComment();
    }
}

std::uint64_t TPxMTokenizer::Number() {
    // The first digit is required, since SkipToDigit keeps reading until one comes.
    std::uint64_t v = SkipToDigit() - '0';
    for (;;) {
        // The end of the stream also ends the last number of a file without a final line feed.
        const int c = in_.TryByte();
        if (c < 0) break;
        // The non-digit that ends the number is consumed. After the last header number it is the
        // single whitespace before raw data, so raw reads begin right after it; if it is '#', the
        // comment is skipped as well.
        if (!IsDigit(static_cast<std::uint8_t>(c))) {
            if (c == '#') SkipComment();
            break;
        }
        // Saturates: "99999999999999999999" gives 2^56. Multiplying a value at most 2^56 by 10
        // stays below 2^64.
        v = std::min(v * 10 + std::uint64_t(c - '0'), kMaxNumber);
    }
    return v;
}

// Only one character is read, so in P1 "101" is three pixels.
int TPxMTokenizer::Digit() { return SkipToDigit() - '0'; }

// ---- readers

bool TPxMFileFormatReader::CheckSignature(const TPGSignatureHeader& Header) {
    // kinds_ limits which digits match; the PBM reader's "14" accepts only P1 and P4.
    return Header[0] == 'P' && Header[1] != 0 && kinds_.find(char(Header[1])) != std::string::npos;
}

void TPxMFileFormatReader::Read(platform::Stream& Stream, TPixelGraphic& Graphic, int Index) {
    if (Index != 0) throw EPGPxMFileFormatReader("PxM: " + PGTextFmt(7, "Index"));
    Graphic.SetFileGamma(DisplayGamma);
    TBufferedReader in(Stream, kWindow, FailEnd);
    TPxMTokenizer tok(in);
    const PxMHeader h = ReadMagic(in);
    const TPGPixelFormat format = h.BitCount() == 1 ? pf1Bit : h.BitCount() == 8 ? pf8Bit : pf24Bit;
    // A zero-size format first, so the palette can be set before the dimensions are known.
    Graphic.SetFormat(0, 0, format);
    if (format == pf1Bit) Graphic.SetPaletteIdent(pBlackWhite);
    else if (format == pf8Bit) Graphic.SetPaletteIdent(pGray256);
    const std::uint64_t w = tok.Number();
    const std::uint64_t hgt = tok.Number();
    Graphic.SetFormat(CheckedDimension(w), CheckedDimension(hgt), format);
    // P1 and P4 have no maxval in the header; their samples are bits, so the value is fixed at 1.
    const std::uint64_t maxval = h.kind == '1' || h.kind == '4' ? 1 : tok.Number();
    // Raw kinds store one byte per sample, so a maxval of 256 or more is rejected; a zero maxval
    // is rejected before ByteScale could divide by it.
    if (w < 1 || hgt < 1 || maxval == 0 || (h.Binary() && maxval >= 256)) FailRead(PGText(30));

    const int width = Graphic.GetWidth(), height = Graphic.GetHeight();
    const auto scale = ByteScale(maxval);
    // Only P6 needs a separate buffer, since its samples must be reordered.
    std::vector<std::uint8_t> rgb(h.kind == '6' ? std::size_t(width) * 3 : 0);
    TPGProgressScope progress(Graphic);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = Graphic.GetScanLine(y);
        switch (h.kind) {
        case '1': ReadPlainBits(tok, row, width); break;
        case '2': ReadPlainGrey(tok, maxval, row, width); break;
        case '3': ReadPlainRGB(tok, maxval, row, width); break;
        case '4': ReadRawBits(in, row, width); break;
        case '5': ReadRawGrey(in, scale, row, width); break;
        default: ReadRawRGB(in, scale, rgb, row, width); break;
        }
        // A true result from Progress stops the reading; the remaining rows are not read.
        if (Graphic.Progress(y, height)) break;
    }
}

void TPxMFileFormatReader::ReadInfo(platform::Stream& Stream, int Index, int& ImageCount, int& BitCount,
                                   std::string& Colors, int& Height, int& Width, std::string& Remark,
                                   std::string& SubFormat) {
    // The base call sets the defaults first, so ImageCount and Remark keep what it gives.
    TFileFormatReader::ReadInfo(Stream, Index, ImageCount, BitCount, Colors, Height, Width, Remark, SubFormat);
    if (Index != 0) FailRead(PGTextFmt(20, "Index"));
    TBufferedReader in(Stream, kWindow, FailEnd);
    TPxMTokenizer tok(in);
    const PxMHeader h = ReadMagic(in);
    // Only the magic and the two dimensions are read; maxval is not needed for these fields.
    Width = Dimension(tok.Number());
    Height = Dimension(tok.Number());
    BitCount = h.BitCount();
    // 1 and 8 bits give PowerOfTwoText; 24 bits is shown as "16.7M".
    Colors = BitCount == 24 ? "16.7M" : PowerOfTwoText(static_cast<unsigned>(BitCount));
    SubFormat = h.Binary() ? "Binary" : "ASCII";
}

// ---- writers

void TPXMFileFormatWriter::Write(platform::Stream& Stream, TPixelGraphic& Graphic) {
    const std::string& ext = Extension();
    if (ext != "pbm" && ext != "pgm" && ext != "ppm")
        throw EPGPxMFileFormatWriter(kPrefix + PGTextFmt(19, ext));
    if (Graphic.GetWidth() < 1 || Graphic.GetHeight() < 1) throw EPGPxMFileFormatWriter(kPrefix + PGText(35));
    const int bits = Graphic.GetBitCount();
    const TPaletteIdent ident = Graphic.GetPaletteIdent();
    char kind;
    if (ext == "pbm") {
        // The check fails only when both tests fail, so an 8-bit image carrying the
        // black-and-white ident is also accepted.
        if (bits != 1 && ident != pBlackWhite) throw EPGPxMFileFormatWriter("PBM: " + PGText(36));
        kind = '1';
    } else if (ext == "pgm") {
        if (bits != 8 && ident != pGray256) throw EPGPxMFileFormatWriter("PGM: " + PGText(36));
        kind = '2';
    } else {
        if (bits != 24) throw EPGPxMFileFormatWriter("PPM: " + PGText(36));
        kind = '3';
    }
    const bool binary = PxMWriteBinary;
    // The binary kinds are the plain ones plus three: '1' becomes '4'.
    if (binary) kind = static_cast<char>(kind + 3);

    TOutBuffer out(Stream);
    // For a 640x480 PPM this writes "P6\n640 480\n", and a "255\n" line follows for PGM and PPM
    // only.
    out.Append(std::string("P") + kind + "\n" + std::to_string(Graphic.GetWidth()) + " " +
               std::to_string(Graphic.GetHeight()) + "\n");
    if (ext != "pbm") out.Append("255\n");
    TPGProgressScope progress(Graphic);
    if (ext == "pbm") WriteBitmapRows(out, Graphic, binary);
    else if (ext == "pgm") WriteGreyRows(out, Graphic, binary);
    else WriteRGBRows(out, Graphic, binary);
    // Without this, up to 1024 bytes of the last rows would never reach the stream.
    out.Flush();
}
