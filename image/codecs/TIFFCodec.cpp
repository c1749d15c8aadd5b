// TIFF: a header, image file directories of tagged entries, and strips of rows, plain or
// PackBits. Offsets count from where the TIFF starts in the stream.
#include "image/codecs/TIFFCodec.h"

#include "image/MessageTable.h"
#include "image/PGraphic.h"
#include "platform/MessageBox.h"

#include <algorithm>

namespace {

// Window size handed to the buffered reader in ReadStrips; every strip seek and row read goes
// through it.
constexpr std::size_t kWindow = 4096;

// Standard TIFF tag numbers used by both the reader and the writer. The writer emits them in
// ascending order, as TIFF requires.
enum Tag : std::uint16_t {
    tagNewSubfileType = 254,
    tagImageWidth = 256,
    tagImageLength = 257,
    tagBitsPerSample = 258,
    tagCompression = 259,
    tagPhotometric = 262,
    tagStripOffsets = 273,
    tagSamplesPerPixel = 277,
    tagRowsPerStrip = 278,
    tagStripByteCounts = 279,
    tagXResolution = 282,
    tagYResolution = 283,
    tagPlanarConfiguration = 284,
    tagResolutionUnit = 296,
    tagColorMap = 320,
};

// The reader accepts only the first three types; ftRational appears only in the writer's
// resolution entries.
enum FieldType : std::uint16_t { ftByte = 1, ftShort = 3, ftLong = 4, ftRational = 5 };

// Compression value that TIFF assigns to PackBits.
constexpr std::uint32_t kPackBits = 32773;

[[noreturn]] void Fail(const std::string& text) { throw EPGTIFFileFormatReader("TIFF: " + text); }
// Raised wherever a read would pass the end of the TIFF data, or the stream returns fewer bytes
// than asked.
[[noreturn]] void FailEnd() { Fail(PGText(32)); }

// The entries of one directory, read in one block, with typed look-ups.
class TIFFEntries {
public:
    // base is the stream position where the TIFF starts, and every offset is added to it. size is
    // the byte count from base to the stream end. motorola selects big-endian decoding.
    TIFFEntries(platform::Stream& stream, std::int64_t base, std::int64_t size, bool motorola)
        : stream_(stream), base_(base), size_(size), motorola_(motorola) {}

    // Reads the 2-byte entry count, then that many 12-byte entries, replacing any earlier block.
    // For example, 13 entries at offset 8 span bytes 8 to 165.
    void Load(std::uint32_t offset) {
        if (std::int64_t(offset) + 2 > size_) FailEnd();
        std::uint8_t countBytes[2];
        ReadAt(offset, countBytes, 2);
        const std::int64_t count = U16(countBytes);
        // count is widened to 64 bits, so a count of 65535 cannot wrap this bound check.
        if (std::int64_t(offset) + 2 + count * 12 > size_) FailEnd();
        block_.resize(std::size_t(count) * 12);
        ReadAt(std::int64_t(offset) + 2, block_.data(), block_.size());
    }

    bool Has(std::uint16_t tag) const { return Find(tag) != nullptr; }

    // A single value; the last entry with the tag wins.
    std::uint32_t Value(std::uint16_t tag, std::uint32_t absent) const {
        // An entry is tag (2), type (2), count (4) and a 4-byte value slot at byte 8. A BYTE or
        // SHORT that fits sits at the start of the slot in either byte order, so reading from byte
        // 8 works for both.
        const std::uint8_t* e = Find(tag);
        if (!e) return absent;
        const std::uint8_t* field = e + 8;
        switch (CheckedType(e)) {
        case ftByte: return field[0];
        case ftShort: return U16(field);
        default: return U32(field);
        }
    }

    // Returns every value of the tag widened to 32 bits. It is empty when the tag is absent or its
    // count is 0.
    std::vector<std::uint32_t> Array(std::uint16_t tag) {
        std::vector<std::uint32_t> values;
        const std::uint8_t* e = Find(tag);
        if (!e) return values;
        const int type = CheckedType(e);
        const std::uint32_t count = U32(e + 4);
        if (count == 0) return values;
        // CheckedType has already limited the type to BYTE, SHORT or LONG, so 4 here means LONG.
        const std::int64_t itemSize = type == ftByte ? 1 : type == ftShort ? 2 : 4;
        const std::int64_t bytes = std::int64_t(count) * itemSize;
        std::vector<std::uint8_t> raw;
        const std::uint8_t* src = e + 8;
        // Values that fit the 4-byte slot are read in place; larger ones sit at the offset stored
        // in the slot. For example, 3 SHORTs of BitsPerSample are 6 bytes, so they are fetched
        // from that offset, while 2 SHORTs stay inline.
        if (bytes > 4) {
            const std::uint32_t offset = U32(e + 8);
            // The bound is checked before raw is sized, so a huge count in a small file fails
            // instead of allocating.
            if (std::int64_t(offset) + bytes > size_) FailEnd();
            raw.resize(std::size_t(bytes));
            ReadAt(offset, raw.data(), raw.size());
            src = raw.data();
        }
        values.resize(count);
        for (std::uint32_t i = 0; i < count; ++i, src += itemSize)
            values[i] = type == ftByte ? *src : type == ftShort ? U16(src) : U32(src);
        return values;
    }

    // Public so the header and the directory-chain walk decode their bytes in the same order as
    // the entries.
    std::uint16_t U16(const std::uint8_t* p) const { return motorola_ ? LoadBE16(p) : LoadLE16(p); }
    std::uint32_t U32(const std::uint8_t* p) const { return motorola_ ? LoadBE32(p) : LoadLE32(p); }

private:
    // Scans every 12-byte entry without stopping at the first match. The returned pointer points
    // into block_ and holds only until the next Load.
    const std::uint8_t* Find(std::uint16_t tag) const {
        const std::uint8_t* found = nullptr;
        for (std::size_t i = 0; i < block_.size(); i += 12)
            if (U16(&block_[i]) == tag) found = &block_[i];
        return found;
    }

    // The type is at entry bytes 2–3. Any other type, including RATIONAL, throws, so only tags
    // read through Value or Array need one of the three types.
    int CheckedType(const std::uint8_t* e) const {
        const int type = U16(e + 2);
        if (type != ftByte && type != ftShort && type != ftLong) Fail("Unsupported field Type: " + std::to_string(type));
        return type;
    }

    // Moves the shared stream position; callers must seek again before any sequential read.
    void ReadAt(std::int64_t offset, void* dest, std::size_t count) {
        stream_.SetPosition(base_ + offset);
        if (stream_.Read(dest, count) != count) FailEnd();
    }

    platform::Stream& stream_;
    std::int64_t base_, size_;
    bool motorola_;
    // Entries of the last Load; empty until Load runs, so every lookup before it finds nothing.
    std::vector<std::uint8_t> block_;
};

// Walks the directory chain; on a corrupt chain the file counts as one image.
void FindDirectory(platform::Stream& stream, std::int64_t base, std::int64_t size, const TIFFEntries& order,
                   std::uint32_t first, int index, std::uint32_t& chosen, int& imageCount) {
    // These defaults stand whenever the scan is off or stops early, so only a complete walk
    // changes the chosen directory and the count.
    chosen = first;
    imageCount = 1;
    if (!TIFFScanAllIFDs) return;
    // indexPos keeps the first directory when the chain is shorter than index. The caller then
    // rejects the index against the count.
    std::uint32_t pos = first, indexPos = first;
    int count = 0;
    while (pos != 0) {
        std::uint8_t b[4];
        if (std::int64_t(pos) > size - 2) return;
        stream.SetPosition(base + pos);
        if (stream.Read(b, 2) != 2) return;
        // The 4-byte next-directory pointer follows the entries. For example, pos 8 with 13
        // entries puts it at 8 + 2 + 156 = 166.
        const std::int64_t next = std::int64_t(pos) + 2 + std::int64_t(order.U16(b)) * 12;
        if (next + 4 > size) return;
        if (count == index) indexPos = pos;
        // Also ends a chain that loops back on itself; the file then counts as one image.
        if (++count > TIFFMaxIFDCount) return;
        stream.SetPosition(base + next);
        if (stream.Read(b, 4) != 4) return;
        // A pointer of 0 ends the chain normally, and only then are the walked results taken.
        pos = order.U32(b);
    }
    chosen = indexPos;
    imageCount = count;
}

// TIFFReadDirectory has already checked that BitsPerSample holds exactly SamplesPerPixel values,
// at least one, so bps[0] exists.
bool AcceptedSamples(const TTIFFDirectory& d) {
    const auto& bps = d.BitsPerSample;
    const bool all8 = std::all_of(bps.begin(), bps.end(), [](std::uint32_t b) { return b == 8; });
    switch (d.Photometric) {
    case 0:
    case 1:
    // WhiteIsZero (0), BlackIsZero (1) and palette (3) need a single sample of 1, 4 or 8 bits.
    case 3: return d.SamplesPerPixel == 1 && (bps[0] == 1 || bps[0] == 4 || bps[0] == 8);
    // RGB needs 3 or 4 samples of 8 bits; StoreRow drops a fourth sample.
    case 2: return (d.SamplesPerPixel == 3 || d.SamplesPerPixel == 4) && all8;
    // CMYK needs four 8-bit samples; every other photometric value is rejected.
    case 5: return d.SamplesPerPixel == 4 && all8;
    default: return false;
    }
}

// Label for ReadInfo's SubFormat; unknown values give an empty text.
std::string CompressionName(std::uint32_t compression) {
    switch (compression) {
    case 1: return "Uncompr.";
    case 2: return "CCITT 1D";
    case 3: return "Group 3 F.";
    case 4: return "Group 4 F.";
    case 5: return "LZW";
    case 6: return "JPEG";
    case kPackBits: return "PackBits";
    default: return "";
    }
}

// Only uncompressed (1) and PackBits pass. Every other value throws, so reading never reaches
// strip decoding for them.
void CheckCompression(std::uint32_t compression) {
    switch (compression) {
    case 1:
    case kPackBits: return;
    case 2: Fail("Unsupported compression CCITT 1D");
    case 3: Fail("Unsupported compression Group 3 Fax");
    case 4: Fail("Unsupported compression Group 4 Fax");
    case 5: Fail("Unsupported compression LZW");
    case 6: Fail("Unsupported compression JPEG");
    default: Fail("Unsupported compression " + std::to_string(compression));
    }
}

// Ceiling division; for example, 100 rows at 32 per strip give (100 + 31) / 32 = 4 strips.
std::uint64_t ExpectedStrips(const TTIFFDirectory& d) {
    return d.RowsPerStrip == 0 ? 0 : (d.ImageLength + d.RowsPerStrip - 1) / d.RowsPerStrip;
}

// A strip count that does not fit the rows: an error, except for a single strip, where the
// read warning action decides and reading on takes all rows from that strip.
void CheckStripCount(TTIFFDirectory& d, TPGWarningAction action) {
    if (ExpectedStrips(d) == d.StripOffsets.size()) return;
    const std::string text = "TIFF: NumStripOffsets<>(ImageLength+RowsPerStrip-1) div RowsPerStrip";
    // Zero strips, or two or more that do not match, always throw whatever the warning action is.
    if (d.StripOffsets.size() != 1) throw EPGTIFFileFormatReader(text);
    switch (action) {
    case pgwaIgnore:
        break;
    case pgwaOKBox:
        platform::ShowMessageBox(text, "TIFF-Warning", platform::MsgBoxButtons::OK);
        break;
    case pgwaOKCancelBox:
        if (platform::ShowMessageBox(text, "TIFF-Warning", platform::MsgBoxButtons::OKCancel) !=
            platform::MsgBoxResult::OK)
            throw EPGTIFFileFormatReader(text);
        break;
    default:
        throw EPGTIFFileFormatReader(text);
    }
    // ReadStrips then seeks only at row 0 and reads every row on from the single offset.
    d.RowsPerStrip = d.ImageLength;
}

// ColorMap stores all reds, then all greens, then all blues as 16-bit values. Dividing by 256
// keeps each high byte.
void SetColorMapPalette(const TTIFFDirectory& d, int bits, TPixelGraphic& graphic) {
    if (d.ColorMap.size() < 3) Fail(PGTextFmt(7, "ColorMap"));
    const std::size_t perComponent = d.ColorMap.size() / 3;
    // For example, 4 bits with 48 values gives perComponent 16 and count 16. A longer map is cut
    // to the 2^bits indexes a pixel can hold.
    const int count = static_cast<int>(std::min<std::size_t>(perComponent, std::size_t(1) << bits));
    graphic.SetPaletteCount(count);
    for (int i = 0; i < count; ++i) {
        // Entry i takes red from [i], green from [16 + i] and blue from [32 + i] in the 4-bit
        // example; 65535 / 256 gives 255.
        graphic.SetPaletteEntry(i, RGB(d.ColorMap[i] / 256, d.ColorMap[perComponent + i] / 256,
                                       d.ColorMap[2 * perComponent + i] / 256));
    }
}

void SetFormatAndPalette(const TTIFFDirectory& d, TPixelGraphic& graphic) {
    const int bits = static_cast<int>(d.BitsPerSample[0]);
    TPGPixelFormat format = pf24Bit;
    // One sample gives 1, 4 or 8 bits per pixel; 3 or 4 samples give 24-bit pixels.
    if (d.SamplesPerPixel == 1) format = bits == 1 ? pf1Bit : bits == 4 ? pf4Bit : pf8Bit;
    graphic.SetFormat(CheckedDimension(d.ImageWidth), CheckedDimension(d.ImageLength), format);
    // Every 1-bit image gets the black-and-white palette. StoreRow inverts the bytes for
    // WhiteIsZero.
    if (format == pf1Bit) {
        graphic.SetPaletteIdent(pBlackWhite);
    } else if (format == pf4Bit || format == pf8Bit) {
        // Grey images use the fixed grey palettes; WhiteIsZero is handled by inversion in
        // StoreRow, not by the palette.
        if (d.Photometric == 0 || d.Photometric == 1) graphic.SetPaletteIdent(format == pf4Bit ? pGray16 : pGray256);
        else if (d.Photometric == 3) SetColorMapPalette(d, bits, graphic);
        else Fail(format == pf4Bit ? "Unsupported 4 Bits/Pixel" : "Unsupported 8 Bits/Pixel");
    }
}

// Stores one file row in the image's pixel format.
void StoreRow(const TTIFFDirectory& d, const std::uint8_t* src, std::uint8_t* row, int width) {
    // WhiteIsZero flips every byte. An 8-bit 0x10 becomes 0xEF, and each 4-bit nibble v becomes 15
    // − v.
    const bool invert = d.Photometric == 0;
    const int bits = static_cast<int>(d.BitsPerSample[0]);
    if (d.SamplesPerPixel == 1) {
        // The byte count is rounded up; for example, 10 pixels at 1 bit take 2 bytes.
        const std::size_t n = (std::size_t(width) * bits + 7) / 8;
        if (invert) std::transform(src, src + n, row, [](std::uint8_t b) { return std::uint8_t(~b); });
        else std::memcpy(row, src, n);
        if (bits == 1) ClearTailBits(row, width);
    } else if (d.SamplesPerPixel == 3) {
        // The CMYK branch writes blue to byte 0, so image rows hold blue, green, red, while file
        // rows hold red, green, blue.
        CopySwapRB(src, 3, row, 3, std::size_t(width));
    } else if (d.Photometric == 5) {
        // Each channel is 255 minus its ink minus K, floored at 0. For example, C=0, M=100, Y=200,
        // K=50 gives blue 5, green 105, red 205.
        for (int x = 0; x < width; ++x, src += 4, row += 3) {
            const int k = src[3];
            row[0] = static_cast<std::uint8_t>(std::max(255 - src[2] - k, 0));
            row[1] = static_cast<std::uint8_t>(std::max(255 - src[1] - k, 0));
            row[2] = static_cast<std::uint8_t>(std::max(255 - src[0] - k, 0));
        }
    } else {
        // Four-sample RGB: the source stride is 4 and the fourth sample is dropped.
        CopySwapRB(src, 4, row, 3, std::size_t(width));
    }
}

void ReadStrips(platform::Stream& stream, std::int64_t base, std::int64_t size, const TTIFFDirectory& d,
                TPixelGraphic& graphic) {
    const int width = graphic.GetWidth(), height = graphic.GetHeight();
    // Computed in 64 bits from the file values; for example, 8-bit RGB 100 pixels wide is 2400
    // bits, a 300-byte buffer.
    const std::uint64_t rowBits = std::uint64_t(d.BitsPerSample[0]) * d.SamplesPerPixel * d.ImageWidth;
    std::vector<std::uint8_t> buf(std::size_t((rowBits + 7) / 8));
    // FailEnd is handed to the reader as its failure handler, so running out of data throws the
    // same error as directory reads.
    TBufferedReader in(stream, kWindow, FailEnd);
    TPGProgressScope progress(graphic);
    for (int r = 0; r < height; ++r) {
        // Rows inside a strip are read in sequence; a seek happens only at each strip's first row.
        // StripByteCounts is not used.
        if (std::uint64_t(r) % d.RowsPerStrip == 0) {
            // CheckStripCount guarantees this index stays in range. For example, with 32 rows per
            // strip, row 64 opens strip 2.
            const std::uint32_t offset = d.StripOffsets[std::size_t(std::uint64_t(r) / d.RowsPerStrip)];
            if (std::int64_t(offset) > size) FailEnd();
            in.Seek(base + offset);
        }
        // Decoding is per row, so a packet that crosses a row end is an error rather than spilling
        // into the next row.
        if (d.Compression == kPackBits) {
            if (!PackBitsDecodeRow(in, buf.data(), buf.size()))
                throw EPGTIFFileFormatReader("TIFF (PackBits): Invalid count of bytes in row " + std::to_string(r));
        } else {
            in.Read(buf.data(), buf.size());
        }
        StoreRow(d, buf.data(), graphic.GetScanLine(r), width);
        // A true result from Progress stops reading; the remaining rows are left as they are.
        if (graphic.Progress(r, height)) break;
    }
}

} // namespace

// ---- directory

TTIFFDirectory TIFFReadDirectory(platform::Stream& Stream, int Index) {
    // The current position becomes the base, so a TIFF embedded inside a larger stream reads with
    // offsets relative to it.
    const std::int64_t base = Stream.Position();
    const std::int64_t size = Stream.Size() - base;
    // Zeroed, so a short read still leaves defined bytes. The signature is checked before the
    // length, so short non-TIFF data reports "Not a TIF file".
    std::uint8_t header[8] = {};
    const std::size_t got = Stream.Read(header, sizeof header);
    TTIFFDirectory d;
    // "MM" selects big-endian; anything else is decoded little-endian and must then be "II".
    d.Motorola = header[0] == 'M' && header[1] == 'M';
    TIFFEntries entries(Stream, base, size, d.Motorola);
    // The 42 is decoded in the chosen order, matching CheckSignature's 2A 00 / 00 2A.
    if (!(d.Motorola || (header[0] == 'I' && header[1] == 'I')) || entries.U16(header + 2) != 42)
        Fail("Not a TIF file");
    if (got != sizeof header) FailEnd();

    std::uint32_t ifd = 0;
    FindDirectory(Stream, base, size, entries, entries.U32(header + 4), Index, ifd, d.ImageCount);
    // For example, a file with 3 directories accepts Index 0 to 2; Index 3 fails here.
    if (Index < 0 || Index > d.ImageCount - 1) Fail(PGTextFmt(7, "Index"));
    entries.Load(ifd);

    // Read and discarded; the value plays no part in the result.
    entries.Value(tagNewSubfileType, 0);
    d.ImageWidth = entries.Value(tagImageWidth, 0);
    d.ImageLength = entries.Value(tagImageLength, 0);
    // Missing tags take these defaults: uncompressed, WhiteIsZero, one sample.
    d.Compression = entries.Value(tagCompression, 1);
    d.Photometric = entries.Value(tagPhotometric, 0);
    d.SamplesPerPixel = entries.Value(tagSamplesPerPixel, 1);
    d.RowsPerStrip = entries.Value(tagRowsPerStrip, 0);
    d.PlanarConfiguration = entries.Value(tagPlanarConfiguration, 1);
    // SamplesPerPixel is read first, so the default gives one bit for each sample.
    d.BitsPerSample = entries.Has(tagBitsPerSample) ? entries.Array(tagBitsPerSample)
                                                    : std::vector<std::uint32_t>(d.SamplesPerPixel, 1);
    // Strip arrays are read before any checks; StripByteCounts is kept but not used while reading.
    d.StripOffsets = entries.Array(tagStripOffsets);
    d.StripByteCounts = entries.Array(tagStripByteCounts);
    d.ColorMap = entries.Array(tagColorMap);

    if (d.PlanarConfiguration > 1) Fail(PGTextFmt(7, "PlanarConfiguration"));
    if (d.SamplesPerPixel != 1 && d.SamplesPerPixel != 3 && d.SamplesPerPixel != 4) Fail("Invalid SamplesPerPixel");
    // This check must precede AcceptedSamples, which reads bps[0].
    if (d.BitsPerSample.size() != d.SamplesPerPixel) Fail("Invalid count of SamplesPerPixel");
    if (!AcceptedSamples(d)) Fail("Invalid SamplesPerPixel");
    // A missing RowsPerStrip is accepted only for a single strip, which then holds all rows.
    if (d.RowsPerStrip == 0) {
        if (d.StripOffsets.size() != 1) Fail("Invalid RowsPerStrip");
        d.RowsPerStrip = d.ImageLength;
    }
    // 2^32-1, the usual "one strip", and any other value past the last row mean one strip.
    d.RowsPerStrip = std::min<std::uint64_t>(d.RowsPerStrip, d.ImageLength);
    return d;
}

// ---- PackBits

bool PackBitsDecodeRow(TBufferedReader& In, std::uint8_t* Row, std::size_t Size) {
    // Fills exactly Size bytes. Input bytes come from In, which calls its failure handler when
    // data runs out.
    std::size_t pos = 0;
    while (pos < Size) {
        // The header is read as signed: 0..127 is a literal of n + 1 bytes, −1..−127 repeats the
        // next byte 1 − n times, and −128 is skipped.
        const int n = static_cast<std::int8_t>(In.Byte());
        if (n == -128) continue;
        // For example, header 0xFE is −2, giving 3 copies; header 0x05 copies 6 bytes.
        const std::size_t count = n >= 0 ? std::size_t(n) + 1 : std::size_t(1 - n);
        // A packet running past the row end returns false; ReadStrips turns that into an error
        // naming the row.
        if (count > Size - pos) return false;
        if (n >= 0) In.Read(Row + pos, count);
        else std::memset(Row + pos, In.Byte(), count);
        pos += count;
    }
    return true;
}

void PackBitsEncodeRow(const std::uint8_t* Row, std::size_t Size, std::vector<std::uint8_t>& Out) {
    // Length of the run of equal bytes holding each byte.
    std::vector<std::size_t> run(Size);
    // For example, the row A A A B C C D gives run values 3, 3, 3, 1, 2, 2, 1.
    for (std::size_t i = 0; i < Size;) {
        std::size_t j = i + 1;
        while (j < Size && Row[j] == Row[i]) ++j;
        std::fill(run.begin() + i, run.begin() + j, j - i);
        i = j;
    }
    // A pair next to single bytes costs as much as literal bytes and saves a packet break.
    std::vector<bool> literal(Size);
    for (std::size_t i = 0; i < Size; ++i) literal[i] = run[i] == 1;
    // Forward pass: a pair that follows a literal joins it. In the example, C C after B becomes
    // literal, giving 0xFE A and then 0x03 B C C D, 7 bytes instead of 8.
    for (std::size_t i = 0; i + 1 < Size; ++i) {
        if (run[i] == 2 && Row[i + 1] == Row[i] && i > 0 && literal[i - 1]) literal[i] = literal[i + 1] = true;
    }
    // Backward pass: a pair that precedes a literal joins it. For example, C C D becomes 0x02 C C
    // D, which is as long as 0xFF C 0x00 D but is one packet.
    for (std::size_t i = Size; i-- > 1;) {
        if (run[i] == 2 && Row[i - 1] == Row[i] && i + 1 < Size && literal[i + 1]) literal[i] = literal[i - 1] = true;
    }
    for (std::size_t i = 0; i < Size;) {
        if (literal[i]) {
            // Literal packets hold at most 128 bytes, so the header j − i − 1 stays within 0..127.
            std::size_t j = i;
            while (j < Size && literal[j] && j - i < 128) ++j;
            Out.push_back(static_cast<std::uint8_t>(j - i - 1));
            Out.insert(Out.end(), Row + i, Row + j);
            i = j;
        } else {
            std::size_t j = i;
            while (j < Size && !literal[j] && Row[j] == Row[i] && j - i < 128) ++j;
            // A run of 2 gets 255 (−1) and a run of 128 gets 129 (−127). A one-byte leftover of a
            // longer run gets 256, which wraps to 0: a one-byte literal of the same byte, which
            // still decodes correctly.
            Out.push_back(static_cast<std::uint8_t>(257 - (j - i)));
            Out.push_back(Row[i]);
            i = j;
        }
    }
}

// ---- reader

bool TTIFFileFormatReader::CheckSignature(const TPGSignatureHeader& Header) {
    // The first four bytes are "II" with 42 as little-endian 2A 00, or "MM" with 42 as big-endian
    // 00 2A.
    return (Header[0] == 'I' && Header[1] == 'I' && Header[2] == 0x2A && Header[3] == 0) ||
           (Header[0] == 'M' && Header[1] == 'M' && Header[2] == 0 && Header[3] == 0x2A);
}

// base and size are taken before TIFFReadDirectory moves the stream; the strip offsets are
// relative to base.
void TTIFFileFormatReader::Read(platform::Stream& Stream, TPixelGraphic& Graphic, int Index) {
    const std::int64_t base = Stream.Position();
    const std::int64_t size = Stream.Size() - base;
    // The order matters: CheckStripCount may rewrite RowsPerStrip, and ReadStrips relies on that.
    TTIFFDirectory d = TIFFReadDirectory(Stream, Index);
    CheckCompression(d.Compression);
    CheckStripCount(d, Graphic.GetReadWarningAction());
    SetFormatAndPalette(d, Graphic);
    // When the graphic reports itself empty after SetFormat, no strips are read.
    if (Graphic.GetEmpty()) return;
    ReadStrips(Stream, base, size, d, Graphic);
}

void TTIFFileFormatReader::ReadInfo(platform::Stream& Stream, int Index, int& ImageCount, int& BitCount,
                                   std::string& Colors, int& Height, int& Width, std::string& Remark,
                                   std::string& SubFormat) {
    // The base implementation runs first. The TIFF values below then overwrite Width, Height,
    // BitCount, Colors, SubFormat and, for compressions 2–6, Remark.
    TFileFormatReader::ReadInfo(Stream, Index, ImageCount, BitCount, Colors, Height, Width, Remark, SubFormat);
    const TTIFFDirectory d = TIFFReadDirectory(Stream, Index);
    // Clamped so a 32-bit value fits an int.
    Width = static_cast<int>(std::min<std::uint32_t>(d.ImageWidth, INT32_MAX));
    Height = static_cast<int>(std::min<std::uint32_t>(d.ImageLength, INT32_MAX));
    std::uint64_t bits = 0;
    // BitCount is the sum over all samples; 8, 8, 8 gives 24, shown as "16.7 M", and 4 bits goes
    // to PowerOfTwoText.
    for (const std::uint32_t b : d.BitsPerSample) bits += b;
    BitCount = static_cast<int>(bits);
    Colors = bits > 23 ? "16.7 M" : PowerOfTwoText(static_cast<unsigned>(bits));
    SubFormat = (d.Motorola ? "M, " : "I, ") + CompressionName(d.Compression);
    if (d.Compression >= 2 && d.Compression <= 6) Remark = "(Unsupported compression)";
    switch (d.Photometric) {
    case 0: SubFormat += ", WhiteIsZero"; break;
    case 1: SubFormat += ", BlackIsZero"; break;
    case 2: SubFormat += ", RGB"; break;
    case 3: SubFormat += ", RGB Palette"; break;
    case 5: SubFormat += ", CMYK"; break;
    // Throws after the other outputs have already been assigned.
    default: Fail("Unsupported photometric interpretation " + std::to_string(d.Photometric));
    }
}

// ---- writer

namespace {

[[noreturn]] void FailWrite(const std::string& text) { throw EPGTIFFileFormatWriter("TIFF: " + text); }

// Values in the chosen byte order.
class TIFFBytes {
public:
    // Collects bytes in data in the chosen byte order. The writer builds the whole directory and
    // its value blocks in one instance.
    explicit TIFFBytes(bool motorola) : motorola_(motorola) {}
    void Put16(std::uint16_t v) {
        if (motorola_) Put(v >> 8, v);
        else Put(v, v >> 8);
    }
    void Put32(std::uint32_t v) {
        if (motorola_) Put(v >> 24, v >> 16, v >> 8, v);
        else Put(v, v >> 8, v >> 16, v >> 24);
    }
    // Overwrites 4 bytes at index at in place; at + 4 must not exceed data.size().
    void Patch32(std::size_t at, std::uint32_t v) {
        TIFFBytes b(motorola_);
        b.Put32(v);
        std::copy(b.data.begin(), b.data.end(), data.begin() + std::ptrdiff_t(at));
    }
    // Emits one 12-byte entry. For example, BitsPerSample as 3 SHORTs is 6 bytes, so its field
    // holds an offset.
    void Entry(std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
        Put16(tag);
        Put16(type);
        Put32(count);
        // A SHORT that fits sits in the first half of the field; anything else is 32 bits
        // (a LONG, or the offset of values stored elsewhere).
        if (type == ftShort && count <= 2) {
            Put16(static_cast<std::uint16_t>(value));
            Put16(0);
        } else {
            Put32(value);
        }
    }
    std::vector<std::uint8_t> data;

private:
    // Each argument is cast to its low byte, so shifting first and then casting selects the byte.
    template <typename... B>
    void Put(B... bytes) {
        (data.push_back(static_cast<std::uint8_t>(bytes)), ...);
    }
    bool motorola_;
};

// Offsets and counts are 32-bit; PackBits data can grow past the size checked up front.
std::uint32_t Offset32(std::int64_t offset) {
    // Every offset and strip count passes through here before it is written into a 32-bit field.
    if (offset < 0) FailWrite("Internal Error");
    if (offset > INT64_C(0xFFFFFFFF)) TFileFormatWriter::RefuseSize("TIFF: ");
    return static_cast<std::uint32_t>(offset);
}

// Bytes of one file row: CMYK takes four per pixel.
std::uint64_t TIFFRowBytes(int bits, int width, bool cmyk) {
    // For example, width 10 takes 2 bytes at 1 bit, 5 at 4 bits, 10 at 8 bits, and 30, or 40 for
    // CMYK, at 24 bits.
    const std::uint64_t w = std::uint64_t(width);
    return bits == 1 ? (w + 7) / 8 : bits == 4 ? (w + 1) / 2 : bits == 8 ? w : w * (cmyk ? 4 : 3);
}

// Forms one file row from an image row.
void FormRow(const std::uint8_t* src, int bits, int width, bool invert, bool cmyk, std::uint8_t* out,
             std::size_t rowSize) {
    // For 1, 4 and 8 bits, the image row and the file row share one layout; only inversion and the
    // tail bits differ.
    if (bits != 24) {
        if (invert) std::transform(src, src + rowSize, out, [](std::uint8_t b) { return std::uint8_t(~b); });
        else std::memcpy(out, src, rowSize);
        if (bits == 1) ClearTailBits(out, width);
        return;
    }
    if (!cmyk) {
        CopySwapRB(src, 3, out, 3, std::size_t(width));
        return;
    }
    for (int x = 0; x < width; ++x, src += 3, out += 4) {
        // The inks are complements of the channels, and K, the smallest ink, is taken out of all
        // three.
        const int c = 255 - src[2], m = 255 - src[1], y = 255 - src[0];
        // For example, blue 50, green 100, red 200 gives c=55, m=155, y=205, k=55, stored as 0,
        // 100, 150, 55. StoreRow turns these back into exactly 50, 100, 200.
        const int k = std::min({c, m, y});
        out[0] = static_cast<std::uint8_t>(c - k);
        out[1] = static_cast<std::uint8_t>(m - k);
        out[2] = static_cast<std::uint8_t>(y - k);
        out[3] = static_cast<std::uint8_t>(k);
    }
}

} // namespace

// Offsets are 32-bit: the uncompressed rows, each strip's even padding and a directory of at
// most a few kilobytes (the colour map and the strip arrays) must lie below 4 GiB.
void TTIFFileFormatWriter::CheckSize(const TPixelGraphic& Graphic) const {
    const int bits = Graphic.GetBitCount();
    // A negative height counts as no rows.
    const std::uint64_t rows = std::uint64_t(std::max(0, Graphic.GetHeight()));
    const std::uint64_t data = rows * TIFFRowBytes(bits, Graphic.GetWidth(), bits == 24 && TIFFWriteCMYK);
    // 9 bytes per row cover each strip's 4-byte offset, 4-byte count and one pad byte, since there
    // are never more strips than rows.
    CheckFileBytes(8 + 4096 + 9 * rows + data, "TIFF: ");
}

// WriteHeader must run first: it records start_, which every later offset is measured from.
void TTIFFileFormatWriter::Write(platform::Stream& Stream, TPixelGraphic& Graphic) {
    CheckSize(Graphic);
    WriteHeader(Stream);
    WriteImage(Stream, Graphic);
    WriteTrailer(Stream);
}

void TTIFFileFormatWriter::WriteHeader(platform::Stream& Stream) {
    // start_ lets the TIFF begin anywhere in the stream; all offsets written are relative to it.
    start_ = Stream.Position();
    TIFFBytes b(TIFFMotorola);
    // Assigning data replaces it with the two byte-order letters. Then come 42 and a zero
    // directory offset, which WriteImage overwrites.
    b.data = {TIFFMotorola ? std::uint8_t('M') : std::uint8_t('I'), TIFFMotorola ? std::uint8_t('M') : std::uint8_t('I')};
    b.Put16(42);
    b.Put32(0);
    Stream.WriteBuffer(b.data.data(), b.data.size());
}

// Nothing follows the strips; WriteImage leaves the stream at the end of the data.
void TTIFFileFormatWriter::WriteTrailer(platform::Stream&) {}

void TTIFFileFormatWriter::WriteImage(platform::Stream& Stream, TPixelGraphic& Graphic) {
    // Only uncompressed or PackBits output is produced.
    const bool packBits = TIFFCompression == kPackBits;
    if (TIFFCompression != 1 && !packBits) FailWrite("Internal Error");
    const int width = Graphic.GetWidth(), height = Graphic.GetHeight();
    // Empty images are refused before anything beyond the header is written.
    if (width < 1 || height < 1) FailWrite(PGText(35));
    const bool motorola = TIFFMotorola;
    const int bits = Graphic.GetBitCount();
    const TPaletteIdent ident = Graphic.GetPaletteIdent();
    const bool cmyk = bits == 24 && TIFFWriteCMYK;

    // The header's directory offset: the directory follows the 8 header bytes.
    {
        // The offset is 8 in every file, since the directory always follows the header.
        TIFFBytes b(motorola);
        b.Put32(8);
        Stream.SetPosition(start_ + 4);
        Stream.WriteBuffer(b.data.data(), 4);
        Stream.SetPosition(start_ + 8);
    }

    const std::uint64_t rowSize = TIFFRowBytes(bits, width, cmyk);
    // For example, 8-bit width 1000 gives 32 rows per strip uncompressed and 16 with PackBits.
    // Rows wider than 32767 bytes clamp to 1, and the result never exceeds the height.
    const std::uint64_t rowsPerStrip =
        std::clamp<std::uint64_t>(32767 / (packBits ? 2 * rowSize : rowSize), 1, std::uint64_t(height));
    const std::uint64_t strips = (std::uint64_t(height) + rowsPerStrip - 1) / rowsPerStrip;

    // Only the fixed grey palettes count as grey; any other 4- or 8-bit palette is written as a
    // colour map.
    const bool grey = (bits == 4 && ident == pGray16) || (bits == 8 && ident == pGray256);
    // Inversion applies only when the written photometric is WhiteIsZero for black-and-white or
    // grey images.
    const bool invert = TIFFMinIsWhite && ((bits == 1 && ident == pBlackWhite) || grey);
    std::uint16_t photometric;
    if (bits == 24) photometric = cmyk ? 5 : 2;
    else if (bits == 1 || grey) photometric = TIFFMinIsWhite ? 0 : 1;
    else photometric = 3;
    const bool colorMap = photometric == 3;
    const std::uint16_t samples = bits == 24 ? (cmyk ? 4 : 3) : 1;

    // Directory, then the value blocks it points to.
    const std::uint16_t entryCount = colorMap ? 14 : 13;
    // 13 fixed entries, plus ColorMap for palette images. For 14 entries, ifdEnd is 8 + 2 + 168 +
    // 4 = 182.
    const std::int64_t ifdEnd = 8 + 2 + 12 * entryCount + 4;
    const std::int64_t colorMapAt = ifdEnd;
    // 2^bits entries of three 16-bit components each; for example, 8 bits take 1536 bytes and 4
    // bits take 96.
    const std::int64_t colorMapBytes = colorMap ? 3 * (INT64_C(2) << (bits - 1)) * 2 : 0;
    const std::int64_t bitsAt = colorMapAt + colorMapBytes;
    const std::int64_t bitsBytes = bits == 24 ? 2 * samples : 0;
    const std::int64_t xResAt = bitsAt + bitsBytes;
    const std::int64_t yResAt = xResAt + 8;
    const std::int64_t offsetsAt = yResAt + 8;
    // With one strip, the offset and count fit in the entries' own fields, so no arrays are
    // stored.
    const std::int64_t arrayBytes = strips > 1 ? std::int64_t(strips) * 4 : 0;
    const std::int64_t countsAt = offsetsAt + arrayBytes;

    TIFFBytes ifd(motorola);
    ifd.Put16(entryCount);
    ifd.Entry(tagNewSubfileType, ftLong, 1, 0);
    ifd.Entry(tagImageWidth, ftLong, 1, std::uint32_t(width));
    ifd.Entry(tagImageLength, ftLong, 1, std::uint32_t(height));
    if (bits == 24) ifd.Entry(tagBitsPerSample, ftShort, samples, Offset32(bitsAt));
    else ifd.Entry(tagBitsPerSample, ftShort, 1, std::uint32_t(bits));
    ifd.Entry(tagCompression, ftShort, 1, TIFFCompression);
    ifd.Entry(tagPhotometric, ftShort, 1, photometric);
    // Index of the entry's value field: tag, type and count take 8 bytes. Indexes into ifd.data
    // are file offsets minus 8.
    const std::size_t stripOffsetsField = ifd.data.size() + 8;
    ifd.Entry(tagStripOffsets, ftLong, std::uint32_t(strips), strips > 1 ? Offset32(offsetsAt) : 0);
    ifd.Entry(tagSamplesPerPixel, ftShort, 1, samples);
    ifd.Entry(tagRowsPerStrip, ftLong, 1, std::uint32_t(rowsPerStrip));
    const std::size_t stripCountsField = ifd.data.size() + 8;
    ifd.Entry(tagStripByteCounts, ftLong, std::uint32_t(strips), strips > 1 ? Offset32(countsAt) : 0);
    ifd.Entry(tagXResolution, ftRational, 1, Offset32(xResAt));
    ifd.Entry(tagYResolution, ftRational, 1, Offset32(yResAt));
    ifd.Entry(tagResolutionUnit, ftShort, 1, std::uint32_t(TIFFResolutionUnit + 1));
    if (colorMap) ifd.Entry(tagColorMap, ftShort, std::uint32_t(3) << bits, Offset32(colorMapAt));
    // A next-directory pointer of 0: the file holds a single image.
    ifd.Put32(0);
    if (colorMap) {
        // The whole colour table: indexes past a short palette keep the colour they are shown in.
        const int entries = 1 << bits;
        for (int component = 0; component < 3; ++component) {
            for (int i = 0; i < entries; ++i) {
                const TColor c = Graphic.ColorTableEntry(std::uint32_t(i));
                const int v = component == 0 ? GetRValue(c) : component == 1 ? GetGValue(c) : GetBValue(c);
                // Shifting the 8-bit value into the high byte lets the reader's division by 256
                // restore it; 255 becomes 65280.
                ifd.Put16(static_cast<std::uint16_t>(v * 256));
            }
        }
    }
    // The 8, 8, 8(, 8) values at bitsAt that the BitsPerSample entry points to.
    for (int i = 0; i < (bits == 24 ? samples : 0); ++i) ifd.Put16(8);
    // Each RATIONAL is a numerator followed by a denominator, at xResAt and then yResAt.
    ifd.Put32(TIFFXResolution.Numerator);
    ifd.Put32(TIFFXResolution.Denominator);
    ifd.Put32(TIFFYResolution.Numerator);
    ifd.Put32(TIFFYResolution.Denominator);
    // Zero space for the offsets array and the counts array, filled after the strips are written.
    ifd.data.resize(ifd.data.size() + std::size_t(2 * arrayBytes));
    // First write of the directory, with placeholders. It fixes where the pixel data starts and is
    // rewritten once the strips are known.
    Stream.WriteBuffer(ifd.data.data(), ifd.data.size());

    // Pixel data, strip by strip; every strip starts at an even offset.
    std::vector<std::uint32_t> offsets, counts;
    // row holds one formed file row, and strip collects a whole strip before a single write.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(rowSize)), strip;
    std::int64_t pos = start_ + 8 + std::int64_t(ifd.data.size());
    TPGProgressScope progress(Graphic);
    for (int y = 0; y < height;) {
        if ((pos - start_) % 2 != 0) {
            const std::uint8_t zero = 0;
            Stream.WriteBuffer(&zero, 1);
            ++pos;
        }
        offsets.push_back(Offset32(pos - start_));
        strip.clear();
        // For example, height 100 with 32 rows per strip gives the strips 0–31, 32–63, 64–95 and
        // 96–99.
        const int last = static_cast<int>(std::min<std::uint64_t>(std::uint64_t(y) + rowsPerStrip, std::uint64_t(height)));
        for (; y < last; ++y) {
            FormRow(Graphic.GetScanLine(y), bits, width, invert, cmyk, row.data(), row.size());
            // Encoding row by row keeps every packet inside its row, matching the reader's per-row
            // decoding.
            if (packBits) PackBitsEncodeRow(row.data(), row.size(), strip);
            else strip.insert(strip.end(), row.begin(), row.end());
            // The return value is not used here, so every row is always written.
            Graphic.Progress(y, height);
        }
        Stream.WriteBuffer(strip.data(), strip.size());
        // The count excludes any pad byte written before the strip.
        counts.push_back(Offset32(std::int64_t(strip.size())));
        pos += std::int64_t(strip.size());
    }

    // Strip offsets and byte counts: in the entries for one strip, else in the arrays.
    const std::int64_t end = pos;
    // For a single strip, the value fields hold the offset and the count directly.
    if (strips == 1) {
        ifd.Patch32(stripOffsetsField, offsets[0]);
        ifd.Patch32(stripCountsField, counts[0]);
    } else {
        for (std::size_t i = 0; i < strips; ++i) {
            // offsetsAt and countsAt are file offsets; subtracting 8 gives the index in ifd.data.
            ifd.Patch32(std::size_t(offsetsAt - 8) + 4 * i, offsets[i]);
            ifd.Patch32(std::size_t(countsAt - 8) + 4 * i, counts[i]);
        }
    }
    // Rewrites the completed directory, then returns to the end so anything written later follows
    // the data.
    Stream.SetPosition(start_ + 8);
    Stream.WriteBuffer(ifd.data.data(), ifd.data.size());
    Stream.SetPosition(end);
}
