/*
 * Decodes one frame of GIF LZW data. A BitReader pulls variable-width codes LSB-first from the
 * length-prefixed sub-blocks, and the main loop keeps the prefix/suffix string table and the
 * current code width. ExpandLZWCode unwinds each code into bytes on a stack, and RowPlacer pops
 * those bytes into the pixel buffer in row or interlace order. Decoding stops at the end code,
 * when the buffer is full, or on bad or missing data, and any sub-blocks still left are then
 * skipped.
 */
#include "image/gif/GIFDecoder.h"

#include "image/gif/GIFStreamUtils.h"

#include <cstring>

namespace {

constexpr int kTableSize = 4096;

// LSB-first codes over the data sub-blocks.
class BitReader {
public:
    BitReader(platform::Stream& s, const TGIFWarningProc& warning) : stream_(s), warning_(warning) {}

    // The next code, or -1 when the data has run out.
    int ReadCode(int size) {
        // Refills one byte at a time; since codes are at most 12 bits, bits_ stays below 20 and
        // fits the 32-bit accumulator.
        while (bits_ < size) {
            if (pos_ == len_ && !NextBlock()) {
                Warn("Decoder bit buffer under-run");
                return -1;
            }
            acc_ |= static_cast<std::uint32_t>(block_[pos_++]) << bits_;
            bits_ += 8;
        }
        // Example: byte 0xB5 (10110101) read with size 3 gives code 5, leaving 10110 in the
        // accumulator with 5 bits.
        const int code = static_cast<int>(acc_ & ((1u << size) - 1));
        acc_ >>= size;
        bits_ -= size;
        return code;
    }

    // Skips what remains of the data up to its terminator.
    void SkipRest() {
        if (!ended_) SkipDataBlocks(stream_);
        ended_ = true;
    }

    void Warn(const char* text) const {
        if (warning_) warning_(TGIFSeverity::gsWarning, text);
    }

private:
    bool NextBlock() {
        if (ended_) return false;
        std::uint8_t n;
        if (stream_.Read(&n, 1) != 1) {
            ended_ = true;
            Warn("Premature end of data");
            return false;
        }
        // A zero length is the terminator and has now been consumed, so ended_ stops SkipRest from
        // skipping again.
        if (n == 0) {
            ended_ = true;
            return false;
        }
        len_ = static_cast<int>(stream_.Read(block_, n));
        pos_ = 0;
        if (len_ < n) {
            Warn("Premature end of data");
            ended_ = true; // nothing follows a cut block
        }
        return len_ > 0;
    }

    platform::Stream& stream_;
    const TGIFWarningProc& warning_;
    std::uint8_t block_[255];
    int pos_ = 0;
    int len_ = 0;
    std::uint32_t acc_ = 0;
    int bits_ = 0;
    bool ended_ = false;
};

// Places decoded bytes row by row, in interlace pass order when asked.
class RowPlacer {
public:
    RowPlacer(std::uint8_t* pixels, int width, int height, bool interlaced)
        : pixels_(pixels), width_(width), height_(height), interlaced_(interlaced) {
        row_ = pixels_;
    }
    bool Full() const { return full_; }

    // Copies up to count bytes from the top of the stack (last-in order).
    void PutFromStack(const std::uint8_t* stack, int count) {
        // The stack holds a string last byte first, so reading from count-1 downward emits it in
        // order; a string longer than the rest of the row continues on the next row.
        while (count > 0 && !full_) {
            if (x_ == width_ && !NextRow()) return;
            int n = width_ - x_;
            if (n > count) n = count;
            std::uint8_t* dst = row_ + x_;
            for (int i = 0; i < n; ++i) dst[i] = stack[--count];
            x_ += n;
            // Only the non-interlaced walk is marked full here; an interlaced walk is marked full
            // by NextRow once the fourth pass runs out.
            if (x_ == width_ && y_ + 1 >= height_ && !interlaced_) full_ = true;
        }
    }

private:
    bool NextRow() {
        static constexpr int kStart[4] = {0, 4, 2, 1};
        static constexpr int kStep[4] = {8, 8, 4, 2};
        x_ = 0;
        if (!interlaced_) {
            if (++y_ >= height_) return !(full_ = true);
        } else {
            y_ += kStep[pass_];
            // Example for height 5: row 0, then rows 4, 2, 1 and 3; a pass with no rows in range
            // is skipped.
            while (y_ >= height_) {
                if (++pass_ == 4) return !(full_ = true);
                y_ = kStart[pass_];
            }
        }
        row_ = pixels_ + static_cast<std::size_t>(y_) * static_cast<std::size_t>(width_);
        return true;
    }

    std::uint8_t* pixels_;
    std::uint8_t* row_;
    int width_, height_;
    bool interlaced_;
    int x_ = 0, y_ = 0, pass_ = 0;
    bool full_ = false;
};

} // namespace

int ExpandLZWCode(const std::uint16_t* Prefix, const std::uint8_t* Suffix, int Code, int Clear,
                  std::uint8_t* Stack, int& First) {
    int sp = 0;
    // Codes below Clear are roots that stand for their own byte; anything higher is a table entry
    // that must be walked.
    while (Code >= Clear) {
        if (sp >= kTableSize) RaiseGIFError("Circular decoder table entry");
        Stack[sp++] = Suffix[Code];
        Code = Prefix[Code];
    }
    First = Code;
    Stack[sp++] = static_cast<std::uint8_t>(Code);
    return sp;
}

void DecodeGIFImageData(platform::Stream& Stream, std::uint8_t* Pixels, int Width, int Height, bool Interlaced,
                        std::uint8_t Fill, const TGIFWarningProc& Warning) {
    const std::size_t total = static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height);
    if (total != 0) std::memset(Pixels, Fill, total); // an empty frame may have no buffer at all
    const int n = ReadStreamByte(Stream);
    BitReader bits(Stream, Warning);
    if (n < 1 || n > 11 || total == 0) { // a clear code beyond the table cannot be decoded
        if (total != 0) bits.Warn("Invalid GIF data");
        bits.SkipRest();
        return;
    }

    std::uint16_t prefix[kTableSize];
    std::uint8_t suffix[kTableSize];
    std::uint8_t stack[kTableSize + 2];
    const int clear = 1 << n, end = clear + 1;
    for (int i = 0; i < clear; ++i) {
        prefix[i] = static_cast<std::uint16_t>(i);
        suffix[i] = static_cast<std::uint8_t>(i);
    }
    // Example: n = 2 gives clear 4, end 5, first free entry 6 and 3-bit codes; the width grows to
    // 4 bits when next reaches 8, and keeps growing up to 12 bits.
    int codeSize = n + 1, limit = 2 * clear, next = clear + 2;
    int prev = -1, first = 0;
    RowPlacer out(Pixels, Width, Height, Interlaced);

    while (!out.Full()) {
        const int code = bits.ReadCode(codeSize);
        // The reader has already warned and marked its end, so there is nothing left to skip.
        if (code < 0) return;
        if (code == clear) {
            codeSize = n + 1;
            limit = 2 * clear;
            next = clear + 2;
            prev = -1;
            continue;
        }
        if (code == end) break;
        // This is the first code after a clear or at the start: it is output as is and adds no
        // table entry.
        if (prev < 0) {
            if (code > end) { // after a clear only a colour can come
                bits.Warn("Invalid GIF data");
                break;
            }
            first = prev = code;
            stack[0] = static_cast<std::uint8_t>(code);
            out.PutFromStack(stack, 1);
            continue;
        }
        if (code > next) {
            bits.Warn("Invalid GIF data");
            break;
        }
        int sp;
        if (code == next) { // the string being defined: previous string plus its own first byte
            const std::uint8_t head = static_cast<std::uint8_t>(first);
            sp = ExpandLZWCode(prefix, suffix, prev, clear, stack + 1, first);
            // The head sits at the bottom of the stack, so it is output last, right after the
            // previous string.
            stack[0] = head;
            ++sp;
        } else {
            sp = ExpandLZWCode(prefix, suffix, code, clear, stack, first);
        }
        // Once all 4096 entries exist the table is frozen and codes stay at 12 bits until a clear
        // code arrives.
        if (next < kTableSize) {
            prefix[next] = static_cast<std::uint16_t>(prev);
            suffix[next] = static_cast<std::uint8_t>(first);
            if (++next >= limit && limit < kTableSize) {
                limit *= 2;
                ++codeSize;
            }
        }
        prev = code;
        out.PutFromStack(stack, sp);
    }
    bits.SkipRest();
}
