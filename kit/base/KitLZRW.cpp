/*
 * Compresses single blocks into either a stored form (a flag byte, then the raw bytes) or a
 * compressed form, and decodes both. The compressed form carries a flag byte, then groups of a
 * big-endian 16-bit control word followed by up to 16 items: a literal byte, a back-reference copy
 * or a run of one repeated byte. The stream functions split data into blocks and frame them as a
 * 32-bit little-endian total followed by each block's 32-bit length and bytes. Little-endian
 * integer, byte and short-string helpers, plus payload wrappers, build on that framing.
 */
#include "kit/base/KitLZRW.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

// Every block starts with one of these two flag bytes. A set control bit, read from the top, marks
// a copy or run; a clear bit marks a literal.
constexpr std::uint8_t kStored = 0x80;
constexpr std::uint8_t kCompressed = 0x40;
// A copy item packs the offset into 12 bits and the length minus kMinMatch into 4 bits, hence 4095
// and 18.
constexpr std::size_t kMaxCopyOffset = 4095;
constexpr std::size_t kMaxCopyLength = 18;
constexpr std::size_t kMinMatch = 3;
constexpr std::size_t kMinRun = 16;
// Keeps run - kMinRun below 4096, so a run item's second byte has a zero high nibble and the
// decoder reads its offset as 0.
constexpr std::size_t kMaxRun = 4095;
constexpr std::uint16_t kEmptySlot = 0xFFFF;
// The longest block the writer makes: the stored form of a full block.
constexpr std::size_t kMaxBlockLength = KitLZRWBlockSize + 1;

// Bits 4 to 15 of the product pick the slot; the rest of the product plays no part.
std::size_t HashSlot(const std::uint8_t* s) {
    const std::uint32_t h = ((((std::uint32_t{s[0]} << 4) ^ s[1]) << 4) ^ s[2]) * 40543u;
    return (h >> 4) & 4095u;
}

std::size_t RunLength(const std::uint8_t* s, std::size_t p, std::size_t n) {
    // Counts at least the byte itself, stopping at the end of input or at kMaxRun.
    std::size_t r = 1;
    while (p + r < n && s[p + r] == s[p] && r < kMaxRun) ++r;
    return r;
}

// Slots hold positions as 16-bit words read back signed: empty (-1) and positions from 32768
// on never give a candidate.
std::size_t MatchLength(const std::uint8_t* s, std::size_t p, std::size_t n, std::uint16_t slot) {
    const int c = static_cast<std::int16_t>(slot);
    // Zero when the slot is empty or lies more than 4095 bytes back, beyond what a copy can reach.
    if (c < 0 || p - static_cast<std::size_t>(c) > kMaxCopyOffset) return 0;
    std::size_t len = 0;
    while (len < kMaxCopyLength && p + len < n && s[static_cast<std::size_t>(c) + len] == s[p + len]) ++len;
    return len;
}

void PutBigEndian16(std::uint8_t* d, unsigned v) {
    d[0] = static_cast<std::uint8_t>(v >> 8);
    d[1] = static_cast<std::uint8_t>(v);
}

std::uint16_t StoreBlock(const std::uint8_t* source, std::uint8_t* destination, std::size_t n) {
    destination[0] = kStored;
    std::copy_n(source, n, destination + 1);
    return static_cast<std::uint16_t>(n + 1);
}

} // namespace

std::uint16_t KitCompressLZRW(const std::uint8_t* source, std::uint8_t* destination, std::size_t n) {
    if (n > KitLZRWBlockSize) throw platform::Exception("LZRW: a block encodes at most 32781 bytes");
    std::array<std::uint16_t, 4096> table;
    table.fill(kEmptySlot);
    destination[0] = kCompressed;
    // Bytes 1 and 2 are reserved for the first control word, so items start at 3.
    std::size_t out = 3;
    std::size_t controlPos = 1;
    unsigned items = 0;
    unsigned control = 0;
    std::size_t p = 0;
    // Stops once the output exceeds the input. The last item may already have written past n, so
    // destination needs room beyond n.
    while (p < n && out <= n) {
        if (items == 16) {
            // Each full group of 16 items gets its control word written into its reserved slot,
            // and the next two bytes are reserved for the next group's word.
            PutBigEndian16(destination + controlPos, control);
            controlPos = out;
            out += 2;
            items = 0;
            control = 0;
        }
        const std::size_t run = RunLength(source, p, n);
        // Runs are tried before copies, and positions inside a run never enter the hash table.
        if (run >= kMinRun) {
            destination[out++] = 0;
            // A run item is a zero byte, then run - kMinRun big-endian, then the byte; 20 equal
            // bytes give 00 00 04 and the byte.
            PutBigEndian16(destination + out, static_cast<unsigned>(run - kMinRun));
            out += 2;
            destination[out++] = source[p];
            p += run;
            control = control * 2 + 1;
        } else {
            // Fewer than three bytes left cannot match; the slot they would hash is never read again.
            std::size_t len = 0;
            std::uint16_t candidate = kEmptySlot;
            if (p + kMinMatch <= n) {
                const std::size_t h = HashSlot(source + p);
                candidate = table[h];
                len = MatchLength(source, p, n, candidate);
                // Every tried position overwrites its slot, so only the latest position with this
                // hash is ever compared.
                table[h] = static_cast<std::uint16_t>(p);
            }
            if (len >= kMinMatch) {
                const std::size_t offset = p - candidate;
                // Offset 100 and length 5 give (100 << 4) + 2 = 1602, written as bytes 06 42.
                PutBigEndian16(destination + out, static_cast<unsigned>((offset << 4) + (len - kMinMatch)));
                out += 2;
                p += len;
                control = control * 2 + 1;
            } else {
                destination[out++] = source[p++];
                control = control * 2;
            }
        }
        ++items;
    }
    // Left-aligns a partial group: with 3 items, bits 101 shifted by 13 put the first item's bit
    // at bit 15.
    PutBigEndian16(destination + controlPos, (control << (16 - items)) & 0xFFFFu);
    // Also covers n == 0: out starts at 3, which exceeds 0, so an empty block is stored as the
    // flag byte alone.
    if (out > n) return StoreBlock(source, destination, n);
    return static_cast<std::uint16_t>(out);
}

std::size_t KitDecompressLZRW(const std::uint8_t* source, std::size_t length, std::uint8_t* destination,
                              std::size_t capacity) {
    if (length == 0) throw EKitLZRWError("empty block");
    if (source[0] == kStored) {
        // A stored block decodes to its bytes after the flag, length - 1 of them.
        if (length - 1 > capacity) throw EKitLZRWError("stored block longer than its buffer");
        std::copy_n(source + 1, length - 1, destination);
        return length - 1;
    }
    if (length < 3) throw EKitLZRWError("block cut short");
    unsigned control = (unsigned{source[1]} << 8) | source[2];
    std::size_t i = 3;
    unsigned bitsLeft = 16;
    std::size_t out = 0;
    // need and room compare by subtraction; i never passes length and out never passes capacity,
    // so neither wraps.
    auto need = [&](std::size_t bytes) {
        if (length - i < bytes) throw EKitLZRWError("block cut short");
    };
    auto room = [&](std::size_t bytes) {
        if (capacity - out < bytes) throw EKitLZRWError("block decodes past its buffer");
    };
    while (i < length) {
        if (bitsLeft == 0) {
            need(2);
            control = (unsigned{source[i]} << 8) | source[i + 1];
            i += 2;
            bitsLeft = 16;
            // A group needs an item; a control word alone at the end is never written.
            if (i == length) throw EKitLZRWError("block cut short");
        }
        // Each item's kind is the top control bit; the shift after the item brings up the next
        // one.
        if ((control & 0x8000u) == 0) {
            room(1);
            destination[out++] = source[i++];
        } else {
            need(2);
            // The offset is the first byte plus the high nibble of the second; run items leave it
            // at zero.
            const std::size_t offset = (std::size_t{source[i]} << 4) | (source[i + 1] >> 4);
            if (offset == 0) {
                need(4);
                // The full 16 bits after the zero byte give the count: 00 04 yields 4 + 16 = 20
                // copies of the fourth byte.
                const std::size_t count = ((std::size_t{source[i + 1]} << 8) | source[i + 2]) + kMinRun;
                room(count);
                std::fill_n(destination + out, count, source[i + 3]);
                out += count;
                i += 4;
            } else {
                const std::size_t count = (source[i + 1] & 15u) + kMinMatch;
                // A copy must start inside the bytes already produced.
                if (offset > out) throw EKitLZRWError("copy from before the start of the output");
                room(count);
                // Byte by byte: a copy may overlap the bytes it produces.
                for (std::size_t k = 0; k < count; ++k, ++out) destination[out] = destination[out - offset];
                i += 2;
            }
        }
        control = (control << 1) & 0xFFFFu;
        --bitsLeft;
    }
    return out;
}

void KitCompressStream(platform::Stream& source, platform::Stream& destination, std::int64_t count) {
    if (count < 0 || count > source.Remaining()) throw platform::EReadError();
    const std::int64_t start = destination.Position();
    // A placeholder total, patched once all blocks are written; destination must therefore be
    // seekable.
    KitWriteInteger(destination, 0);
    std::vector<std::uint8_t> chunk(KitLZRWBlockSize);
    // Extra room for the compressor's writes past n before it falls back to the stored form.
    std::vector<std::uint8_t> block(KitLZRWBlockSize + KitLZRWOvershoot);
    std::int64_t total = 0;
    for (std::int64_t left = count; left > 0;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(left, KitLZRWBlockSize));
        source.ReadBuffer(chunk.data(), n);
        const std::uint16_t length = KitCompressLZRW(chunk.data(), block.data(), n);
        KitWriteInteger(destination, length);
        destination.WriteBuffer(block.data(), length);
        // The total counts each block's 4-byte length plus its bytes but not itself: blocks of 100
        // and 50 bytes give 158.
        total += 4 + length;
        left -= static_cast<std::int64_t>(n);
    }
    if (total > INT32_MAX) throw platform::EWriteError();
    destination.SetPosition(start);
    KitWriteInteger(destination, static_cast<std::int32_t>(total));
    // Leaves the position after the last block, as if written straight through.
    destination.SetPosition(start + 4 + total);
}

void KitDecompressStream(platform::Stream& source, platform::MemoryStream& destination) {
    const std::int32_t total = KitReadInteger(source);
    // The total is checked against the data the source holds before anything is read.
    if (total < 0 || total > source.Remaining()) throw EKitLZRWError("stream size beyond its data");
    std::vector<std::uint8_t> block;
    std::vector<std::uint8_t> decoded(KitLZRWBlockSize);
    std::int64_t left = total;
    while (left > 0) {
        if (left < 4) throw EKitLZRWError("chunk header cut short");
        const std::int32_t length = KitReadInteger(source);
        left -= 4;
        // Each block must be non-empty, fit in what the total has left and be no longer than the
        // stored form of a full block.
        if (length <= 0 || length > left || static_cast<std::size_t>(length) > kMaxBlockLength)
            throw EKitLZRWError("chunk length out of range");
        block.resize(static_cast<std::size_t>(length));
        source.ReadBuffer(block.data(), block.size());
        left -= length;
        // The buffer holds one full block; a block decoding to more throws inside
        // KitDecompressLZRW.
        const std::size_t n = KitDecompressLZRW(block.data(), block.size(), decoded.data(), decoded.size());
        destination.WriteBuffer(decoded.data(), n);
    }
}

void KitWriteInteger(platform::Stream& stream, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    // Little-endian two's complement: -1 is written as FF FF FF FF.
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                   static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    stream.WriteBuffer(bytes, 4);
}

std::int32_t KitReadInteger(platform::Stream& stream) {
    std::uint8_t b[4];
    stream.ReadBuffer(b, 4);
    return static_cast<std::int32_t>(std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) |
                                     (std::uint32_t{b[3]} << 24));
}

void KitWriteByte(platform::Stream& stream, std::uint8_t value) { stream.WriteBuffer(&value, 1); }

std::uint8_t KitReadByte(platform::Stream& stream) {
    std::uint8_t b;
    stream.ReadBuffer(&b, 1);
    return b;
}

void KitWriteShortString(platform::Stream& stream, const std::string& value) {
    std::size_t n = std::min<std::size_t>(value.size(), 255);
    // Never cut inside a UTF-8 sequence: step back over continuation bytes.
    if (n < value.size())
        while (n > 0 && (static_cast<std::uint8_t>(value[n]) & 0xC0) == 0x80) --n;
    KitWriteByte(stream, static_cast<std::uint8_t>(n));
    stream.WriteBuffer(value.data(), n);
}

std::string KitReadShortString(platform::Stream& stream) {
    // A length byte and then that many bytes, with no terminator.
    std::string s(KitReadByte(stream), '\0');
    stream.ReadBuffer(s.data(), s.size());
    return s;
}

void KitWritePayload(platform::Stream& stream, std::span<const std::uint8_t> payload, bool compressed) {
    // Lengths are stored as signed 32-bit integers.
    if (payload.size() > INT32_MAX) throw platform::EWriteError();
    // The flag itself is not written; the reader must pass the same value to KitReadPayload.
    if (compressed) {
        platform::ByteViewStream source(payload.data(), payload.size());
        KitCompressStream(source, stream, static_cast<std::int64_t>(payload.size()));
    } else {
        KitWriteInteger(stream, static_cast<std::int32_t>(payload.size()));
        stream.WriteBuffer(payload.data(), payload.size());
    }
}

platform::MemoryStream KitReadPayload(platform::Stream& stream, bool compressed) {
    platform::MemoryStream payload;
    if (compressed) {
        KitDecompressStream(stream, payload);
    } else {
        const std::int32_t n = KitReadInteger(stream);
        if (n < 0 || n > stream.Remaining()) throw platform::EReadError();
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n));
        stream.ReadBuffer(bytes.data(), bytes.size());
        payload = platform::MemoryStream(std::move(bytes));
    }
    // Rewound so the caller reads from the start.
    payload.SetPosition(0);
    return payload;
}
