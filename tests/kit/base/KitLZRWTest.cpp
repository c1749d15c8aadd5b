// The kit's block compressor, compressed streams and stream records: byte-exact golden blocks,
// round trips, and hostile input that must raise instead of reading or writing out of bounds.
#include "kit/base/KitLZRW.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The output buffer is the input size plus KitLZRWOvershoot, then shrunk to the length the
// compressor returns.
Bytes Compress(const Bytes& in) {
    Bytes out(in.size() + KitLZRWOvershoot);
    out.resize(KitCompressLZRW(in.data(), out.data(), in.size()));
    return out;
}

// Decoding into a buffer of the given capacity, so the hostile cases can pass a capacity smaller
// than the data needs.
Bytes Decompress(const Bytes& block, std::size_t capacity = KitLZRWBlockSize) {
    Bytes out(capacity);
    out.resize(KitDecompressLZRW(block.data(), block.size(), out.data(), capacity));
    return out;
}

Bytes FromText(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

Bytes Repeat(const Bytes& piece, int times) {
    Bytes all;
    for (int i = 0; i < times; ++i) all.insert(all.end(), piece.begin(), piece.end());
    return all;
}

// Bytes 0, 1, 2 and so on, wrapping at 256; no three-byte group repeats within 256 bytes.
Bytes Distinct(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i);
    return b;
}

// 32768 zero bytes (eight runs of 4095 and a tail of eight), then "xyzw" repeated: the trigram
// "xyz" is first seen at position 32768, whose table entry reads back negative, so its repeats
// are literals and not copies.
Bytes ZerosThenPattern() {
    return Concat({Bytes(32768, 0), FromText("xyzwxyzwxyzwx")});
}

struct GoldenCase {
    const char* name;
    Bytes input;
    Bytes block;
};

// From these blocks: a lead 0x80 means stored raw bytes follow, and 0x40 means groups of a
// two-byte control word (bits from the top, 1 for an item) and sixteen entries. In "abcabcabc" the
// control word 0x10 0x00 marks the fourth entry. Item 0x00 0x33 is offset 3 and length code 3,
// which copies 3+3=6 bytes. A run is 0x00, 0x0L, count, byte: 0x54 gives 84+16=100 bytes.
std::vector<GoldenCase> GoldenCases() {
    Bytes stored20 = Concat({{0x80}, Distinct(20)});
    Bytes bigBlock = Concat({{0x40, 0xFF, 0x40}, Repeat({0x00, 0x0F, 0xEF, 0x00}, 8), {0x00}, {0x00, 0x14},
                             FromText("xyzwxy"), {0x00, 0x00}, FromText("zwxyzwx")});
    return {
        {"empty input is stored", {}, {0x80}},
        {"two bytes are stored", {7, 7}, {0x80, 7, 7}},
        {"a run of 100", Bytes(100, 0x58), {0x40, 0x80, 0x00, 0x00, 0x00, 0x54, 0x58}},
        {"20 distinct bytes are stored", Distinct(20), stored20},
        {"abcabcabc copies 6 from offset 3", FromText("abcabcabc"), {0x40, 0x10, 0x00, 'a', 'b', 'c', 0x00, 0x33}},
        {"positions past 32767 never match", ZerosThenPattern(), bigBlock},
    };
}

// Each golden case must compress byte for byte and decode back to its input.
TEST(KitLZRW, GoldenBlocks) {
    for (const GoldenCase& c : GoldenCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Compress(c.input), c.block);
        EXPECT_EQ(Decompress(c.block), c.input);
    }
}

TEST(KitLZRW, LongestCopyAndRunItems) {
    // 18 distinct bytes, zeros up to 4095, the 18 bytes again (an 18-byte copy from the farthest
    // offset: 0xFFF, length code 15) and the shortest run.
    Bytes head = Distinct(18);
    for (auto& b : head) b += 1; // no zero, so the zeros' run stops at the repeat
    // The second head starts 4095 bytes after the first, so the copy reaches back exactly 0xFFF.
    // The 4077 zeros form a run of 0xFDD+16 and the 16 bytes of 0xAB the shortest run, with count
    // 0. The input is 4129 bytes in all.
    const Bytes input = Concat({head, Bytes(4095 - 18, 0), head, Bytes(16, 0xAB)});
    // Sixteen literals fill the first group; the second holds two literals, a run, the copy and
    // a run (control bits 00111).
    const Bytes expected = Concat({{0x40, 0x00, 0x00}, Bytes(head.begin(), head.begin() + 16), {0x38, 0x00},
                                   {17, 18}, {0x00, 0x0F, 0xDD, 0x00}, {0xFF, 0xFF}, {0x00, 0x00, 0x00, 0xAB}});
    const Bytes block = Compress(input);
    EXPECT_EQ(block, expected);
    EXPECT_EQ(Decompress(block), input);
}

// Sizes sit on both sides of the 16-entry group, the 4095 offset and 32767/32768. Each input must
// decode back exactly and grow by at most one byte, the stored lead.
TEST(KitLZRW, RoundTrips) {
    std::mt19937 rng(42);
    auto random = [&](std::size_t n) {
        Bytes b(n);
        for (auto& x : b) x = static_cast<std::uint8_t>(rng());
        return b;
    };
    auto lowEntropy = [&](std::size_t n) {
        Bytes b(n);
        for (auto& x : b) x = static_cast<std::uint8_t>(rng() % 3);
        return b;
    };
    auto periodic = [](std::size_t n) {
        Bytes b(n);
        for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>("periodic text "[i % 14]);
        return b;
    };
    auto runs = [&](std::size_t n) {
        Bytes b;
        while (b.size() < n) b.insert(b.end(), std::min<std::size_t>(n - b.size(), rng() % 5000), static_cast<std::uint8_t>(rng()));
        return b;
    };
    for (std::size_t n : {0u, 1u, 2u, 3u, 16u, 17u, 4095u, 4096u, 32767u, 32768u, 32769u, 32780u, 32781u}) {
        for (const Bytes& input : {random(n), lowEntropy(n), periodic(n), runs(n)}) {
            SCOPED_TRACE(n);
            const Bytes block = Compress(input);
            ASSERT_LE(block.size(), n + 1);
            ASSERT_EQ(Decompress(block), input);
        }
    }
}

// Every case must raise EKitLZRWError. For example, the run of 100 decoded into 99 bytes
// overflows, and nine largest runs of 0xFFF+16=4111 bytes each exceed a full block.
TEST(KitLZRW, HostileBlocksRaise) {
    struct Case {
        const char* name;
        Bytes block;
        std::size_t capacity;
    };
    const Case cases[] = {
        {"empty block", {}, KitLZRWBlockSize},
        {"compressed block without a control word", {0x40, 0x80}, KitLZRWBlockSize},
        {"copy before the output starts", {0x40, 0x80, 0x00, 0x00, 0x13}, KitLZRWBlockSize},
        {"copy further back than the output", {0x40, 0x20, 0x00, 'a', 0x00, 0x23}, KitLZRWBlockSize},
        {"copy item cut after one byte", {0x40, 0x80, 0x00, 0x00}, KitLZRWBlockSize},
        {"run item cut short", {0x40, 0x80, 0x00, 0x00, 0x00, 0x54}, KitLZRWBlockSize},
        {"run past the buffer", {0x40, 0x80, 0x00, 0x00, 0x00, 0x54, 0x58}, 99},
        {"largest run past a full block", Concat({{0x40, 0xFF, 0xFF}, Repeat({0x00, 0x0F, 0xFF, 0x01}, 9)}),
         KitLZRWBlockSize},
        {"stored block past the buffer", Concat({{0x80}, Bytes(100, 1)}), 99},
        {"control word with no item after it", Concat({{0x40, 0x00, 0x00}, Bytes(16, 'a'), {0x00, 0x00}}),
         KitLZRWBlockSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(Decompress(c.block, c.capacity), EKitLZRWError);
    }
}

// Only 0x80 selects the stored form; a lead of 0x00 decodes exactly like 0x40.
TEST(KitLZRW, AnyLeadByteButStoredDecodesAsCompressed) {
    EXPECT_EQ(Decompress({0x00, 0x10, 0x00, 'a', 'b', 'c', 0x00, 0x33}), FromText("abcabcabc"));
}

// After compression the position must be back at the end, since the total is written back at the
// start.
Bytes CompressStream(const Bytes& input) {
    platform::ByteViewStream source(input.data(), input.size());
    platform::MemoryStream out;
    KitCompressStream(source, out, static_cast<std::int64_t>(input.size()));
    EXPECT_EQ(out.Position(), out.Size());
    return out.Data();
}

Bytes DecompressStream(const Bytes& stream) {
    platform::ByteViewStream source(stream.data(), stream.size());
    platform::MemoryStream out;
    KitDecompressStream(source, out);
    return out.Data();
}

// A stream is an int32 little-endian total, then chunks, each an int32 length and a block. For
// "abcabcabc" the total is 4+8=12. Empty input is a zero total with no chunks.
TEST(KitLZRW, StreamGoldenBytes) {
    EXPECT_EQ(CompressStream({}), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(CompressStream(FromText("abcabcabc")),
              (Bytes{12, 0, 0, 0, 8, 0, 0, 0, 0x40, 0x10, 0x00, 'a', 'b', 'c', 0x00, 0x33}));
}

// 70000 bytes split as 32781, 32781 and 4438. Stored, they become chunks of 32782, 32782 and 4439,
// so the total is 3*4 + 70003 = 70015, which counts the chunk headers but not itself.
TEST(KitLZRW, StreamOf70000BytesHasThreeChunks) {
    Bytes input(70000);
    std::mt19937 rng(3);
    for (auto& b : input) b = static_cast<std::uint8_t>(rng());
    const Bytes stream = CompressStream(input);
    // Random bytes are stored: each chunk is its source length + 1.
    platform::ByteViewStream s(stream.data(), stream.size());
    const std::int32_t total = KitReadInteger(s);
    std::vector<std::int32_t> chunks;
    while (s.Remaining() > 0) {
        chunks.push_back(KitReadInteger(s));
        s.Seek(chunks.back(), platform::SeekOrigin::Current);
    }
    EXPECT_EQ(chunks, (std::vector<std::int32_t>{32782, 32782, 4439}));
    EXPECT_EQ(total, 3 * 4 + 32782 + 32782 + 4439);
    EXPECT_EQ(DecompressStream(stream), input);
}

TEST(KitLZRW, StreamWrittenInTheMiddleOfOthers) {
    // The total is written back at the stream's own start, and writing continues after it.
    platform::MemoryStream out;
    KitWriteInteger(out, 0x11223344);
    const Bytes payload(50000, 9);
    // true selects the compressed stream form; with false the payload is a plain length and bytes.
    KitWritePayload(out, payload, true);
    KitWriteByte(out, 0xEE);
    out.SetPosition(0);
    EXPECT_EQ(KitReadInteger(out), 0x11223344);
    EXPECT_EQ(KitReadPayload(out, true).Data(), payload);
    EXPECT_EQ(KitReadByte(out), 0xEE);
}

// Both a negative count and 11 against a 10-byte source throw before anything reaches the output.
TEST(KitLZRW, CompressStreamRefusesCountsBeyondTheSource) {
    const Bytes input(10, 1);
    for (std::int64_t count : {-1, 11}) {
        platform::ByteViewStream source(input.data(), input.size());
        platform::MemoryStream out;
        EXPECT_THROW(KitCompressStream(source, out, count), platform::EReadError);
        EXPECT_EQ(out.Size(), 0);
    }
}

// Each stream must raise EReadError. For "chunk longer than any block", the total 0x8013 (32787)
// holds a chunk of 0x800F (32783) bytes, one more than the 32782 a stored block takes.
TEST(KitLZRW, HostileStreamsRaise) {
    const Bytes chunk = {8, 0, 0, 0, 0x40, 0x10, 0x00, 'a', 'b', 'c', 0x00, 0x33};
    struct Case {
        const char* name;
        Bytes stream;
    };
    const Case cases[] = {
        {"no total", {1, 0}},
        {"negative total", {0xFF, 0xFF, 0xFF, 0xFF}},
        {"total beyond the data", Concat({{13, 0, 0, 0}, chunk})},
        {"total that leaves a partial chunk header", Concat({{14, 0, 0, 0}, chunk, {0, 0}})},
        {"chunk of length 0", {4, 0, 0, 0, 0, 0, 0, 0}},
        {"negative chunk length", {5, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x80}},
        {"chunk longer than the total", {6, 0, 0, 0, 5, 0, 0, 0, 0x80, 1}},
        {"chunk longer than any block", Concat({{0x13, 0x80, 0, 0, 0x0F, 0x80, 0, 0}, Bytes(32783, 0x80)})},
        {"chunk holding a bad block", {8, 0, 0, 0, 4, 0, 0, 0, 0x40, 0x80, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(DecompressStream(c.stream), platform::EReadError);
    }
}

// An uncompressed payload is its int32 length and the raw bytes. A length of 6 with only 5 bytes,
// a negative length, or a cut length all throw.
TEST(KitLZRW, SizedPayloads) {
    platform::MemoryStream out;
    KitWritePayload(out, FromText("hello"), false);
    EXPECT_EQ(out.Data(), (Bytes{5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o'}));
    for (const Bytes& bad : {Bytes{6, 0, 0, 0, 'h', 'e', 'l', 'l', 'o'}, Bytes{0xFF, 0xFF, 0xFF, 0xFF}, Bytes{5, 0}}) {
        platform::ByteViewStream in(bad.data(), bad.size());
        EXPECT_THROW(KitReadPayload(in, false), platform::EReadError);
    }
}

// -2 is written as FE FF FF FF (little-endian two's complement). A short string is a length byte
// and its bytes. Reading past the end throws.
TEST(KitLZRW, Records) {
    platform::MemoryStream out;
    KitWriteInteger(out, -2);
    KitWriteByte(out, 7);
    KitWriteShortString(out, "abc");
    EXPECT_EQ(out.Data(), (Bytes{0xFE, 0xFF, 0xFF, 0xFF, 7, 3, 'a', 'b', 'c'}));
    out.SetPosition(0);
    EXPECT_EQ(KitReadInteger(out), -2);
    EXPECT_EQ(KitReadByte(out), 7);
    EXPECT_EQ(KitReadShortString(out), "abc");
    EXPECT_THROW(KitReadByte(out), platform::EReadError);
}

// Strings are capped at 255 bytes but never split a UTF-8 character. 254 a's plus é would end
// mid-character at 255, so 254 bytes are kept. With 253 a's, é and b, the cut at 255 keeps é
// whole.
TEST(KitLZRW, ShortStringsAreCutAtACharacterBoundary) {
    struct Case {
        std::string in;
        std::size_t stored;
    };
    const std::string e = "\xC3\xA9"; // two bytes
    const Case cases[] = {
        {std::string(255, 'a'), 255},
        {std::string(256, 'a'), 255},          // no longer emptied by the length byte wrapping
        {std::string(254, 'a') + e, 254},      // the 2-byte character would be split at 255
        {std::string(253, 'a') + e + "b", 255},
    };
    for (const Case& c : cases) {
        platform::MemoryStream out;
        KitWriteShortString(out, c.in);
        out.SetPosition(0);
        const std::string back = KitReadShortString(out);
        EXPECT_EQ(back.size(), c.stored);
        EXPECT_EQ(back, c.in.substr(0, c.stored));
    }
    // A length byte of 5 with only two bytes after it must throw.
    const Bytes cut = {5, 'a', 'b'};
    platform::ByteViewStream in(cut.data(), cut.size());
    EXPECT_THROW(KitReadShortString(in), platform::EReadError);
}

} // namespace
