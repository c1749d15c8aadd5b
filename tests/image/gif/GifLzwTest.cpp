// LZW decoder and both encoders: round trips, outside decoders, crafted streams.
#include "GifTestUtil.h"

#include "image/gif/GIFDecoder.h"
#include "image/gif/GIFEncoder.h"
#include "image/gif/GIFException.h"
#include "image/gif/GIFStreamUtils.h"
#include "image/gif/GIFWriter.h"

#include "platform/Stream.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using giftest::Frame;

struct Decoded {
    std::vector<std::uint8_t> pixels;
    std::vector<std::string> warnings;
};

Decoded DecodeData(const std::vector<std::uint8_t>& data, int w, int h, bool interlaced, std::uint8_t fill = 0) {
    platform::ByteViewStream s(data.data(), data.size());
    Decoded d;
    d.pixels.assign(static_cast<std::size_t>(w) * h, 0xEE);
    DecodeGIFImageData(s, d.pixels.data(), w, h, interlaced, fill,
                       [&](TGIFSeverity, const std::string& t) { d.warnings.push_back(t); });
    return d;
}

std::vector<std::uint8_t> EncodeData(const Frame& f, int compression, int colors, int bits) {
    platform::MemoryStream s;
    CreateGIFEncoder(compression)->Encode(s, f.pixels.data(), f.width, f.height, f.interlaced, colors, bits);
    return s.TakeData();
}

// Pixels mixing noise and runs of varied length, so both tables fill and clear.
Frame MakeFrame(int w, int h, int bits, bool interlaced, std::uint32_t seed) {
    Frame f;
    f.width = w;
    f.height = h;
    f.interlaced = interlaced;
    const int colors = (1 << bits) - (bits > 2 ? 1 : 0); // not always a power of two
    for (int i = 0; i < colors; ++i)
        f.palette.push_back({std::uint8_t(i * 37), std::uint8_t(255 - i), std::uint8_t((i * 91) & 255)});
    f.pixels.resize(static_cast<std::size_t>(w) * h);
    std::size_t i = 0;
    while (i < f.pixels.size()) {
        const std::uint32_t r = giftest::Lcg(seed);
        const std::size_t run = (r & 3) == 0 ? 1 + (r >> 4) % 700 : 1;
        const auto v = static_cast<std::uint8_t>(giftest::Lcg(seed) % colors);
        for (std::size_t k = 0; k < run && i < f.pixels.size(); ++k) f.pixels[i++] = v;
    }
    return f;
}

// Round trip through our decoder, every code size, both encoders, small shapes.
TEST(GifLzw, RoundTripsEveryCodeSizeAndShape) {
    for (int compression : {0, 1})
        for (int bits = 1; bits <= 8; ++bits)
            for (int h = 1; h <= 9; ++h)
                for (int w : {1, 2, 5, 13})
                    for (bool interlaced : {false, true}) {
                        const Frame f = MakeFrame(w, h, bits, interlaced, std::uint32_t(bits * 100 + h * 10 + w));
                        const auto data = EncodeData(f, compression, int(f.palette.size()), bits);
                        const Decoded d = DecodeData(data, w, h, interlaced);
                        ASSERT_EQ(d.pixels, f.pixels) << "compression " << compression << " bits " << bits << " "
                                                      << w << "x" << h << (interlaced ? " interlaced" : "");
                        ASSERT_TRUE(d.warnings.empty());
                    }
}

// Many noisy frames: no pixel lost or added (the extra rows must keep the fill value).
TEST(GifLzw, RoundTripsLargeImagesAcrossTableClears) {
    for (int compression : {0, 1})
        for (int bits : {2, 5, 7})
            for (std::uint32_t seed = 0; seed < 30; ++seed) {
                const Frame f = MakeFrame(301, 97, bits, seed % 3 == 0, seed * 13 + std::uint32_t(bits));
                const auto data = EncodeData(f, compression, int(f.palette.size()), bits);
                Decoded d = DecodeData(data, f.width, f.height + 3, false, 255);
                if (f.interlaced) d = DecodeData(data, f.width, f.height, true, 255);
                else
                    ASSERT_EQ(std::count(d.pixels.begin() + std::ptrdiff_t(f.pixels.size()), d.pixels.end(), 255),
                              3 * f.width);
                d.pixels.resize(f.pixels.size());
                ASSERT_EQ(d.pixels, f.pixels) << "compression " << compression << " bits " << bits << " seed " << seed;
            }
}

// Outside decoders read our codes: giftopnm, gifsicle, ImageMagick and Pillow.
TEST(GifLzw, OutsideDecodersReadBothEncoders) {
    std::vector<std::filesystem::path> files;
    std::vector<std::vector<std::uint8_t>> expected;
    int n = 0;
    for (int compression : {0, 1})
        for (int bits = 2; bits <= 8; ++bits)
            for (const auto& [w, h, il] : {std::tuple{1, 9, true}, std::tuple{97, 5, true}, std::tuple{300, 211, false}}) {
                const Frame f = MakeFrame(w, h, bits, il, std::uint32_t(n * 7919 + 1));
                const auto file = qvtest::TestDir() / ("enc" + std::to_string(n++) + ".gif");
                qvtest::WriteFileBytes(file, giftest::EncodeSingleFrameGif(f, compression));
                files.push_back(file);
                expected.push_back(giftest::ToRgb(f));
            }
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].filename().string());
        EXPECT_EQ(giftest::DecodeWithGiftopnm(files[i]), expected[i]);
        EXPECT_EQ(giftest::DecodeThroughGifsicle(files[i]), expected[i]);
        EXPECT_EQ(giftest::DecodeWithImageMagick(files[i]), expected[i]);
    }
    const auto pillow = giftest::DecodeWithPillow(files);
    ASSERT_EQ(pillow.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(pillow[i], expected[i]) << files[i].filename();
}

// Interlaced heights 1..9 in every outside decoder (our side is covered above).
TEST(GifLzw, OutsideDecodersReadInterlacedSmallHeights) {
    std::vector<std::filesystem::path> files;
    std::vector<std::vector<std::uint8_t>> expected;
    for (int h = 1; h <= 9; ++h)
        for (int compression : {0, 1}) {
            const Frame f = MakeFrame(3, h, 3, true, std::uint32_t(h * 31 + compression));
            const auto file = qvtest::TestDir() / ("il" + std::to_string(h) + "_" + std::to_string(compression) + ".gif");
            qvtest::WriteFileBytes(file, giftest::EncodeSingleFrameGif(f, compression));
            files.push_back(file);
            expected.push_back(giftest::ToRgb(f));
        }
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(giftest::DecodeWithGiftopnm(files[i]), expected[i]) << files[i].filename();
        EXPECT_EQ(giftest::DecodeWithImageMagick(files[i]), expected[i]) << files[i].filename();
        EXPECT_EQ(giftest::DecodeThroughGifsicle(files[i]), expected[i]) << files[i].filename();
    }
    const auto pillow = giftest::DecodeWithPillow(files);
    ASSERT_EQ(pillow.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(pillow[i], expected[i]) << files[i].filename();
}

// The run-length encoder on single colours, runs of 1..10000 and a run long enough to pass
// the automatic clear inside the from-clear sequence.
TEST(GifLzw, RunLengthEncoderRunsDecodeEverywhere) {
    std::vector<std::filesystem::path> files;
    std::vector<std::vector<std::uint8_t>> expected;
    auto add = [&](Frame f, const std::string& name) {
        const auto file = qvtest::TestDir() / (name + ".gif");
        qvtest::WriteFileBytes(file, giftest::EncodeSingleFrameGif(f, 1));
        const auto data = EncodeData(f, 1, int(f.palette.size()), std::max(1, BitsForColorCount(int(f.palette.size()))));
        EXPECT_EQ(DecodeData(data, f.width, f.height, f.interlaced).pixels, f.pixels) << name;
        files.push_back(file);
        expected.push_back(giftest::ToRgb(f));
    };
    Frame one;
    one.width = 1000;
    one.height = 1000;
    one.palette = {{10, 20, 30}, {200, 100, 0}};
    one.pixels.assign(1000 * 1000, 1);
    add(one, "onecolour");
    // Growing runs alternating two pixels, then a run per length 1..200 of a third.
    Frame runs = one;
    runs.palette.push_back({0, 0, 255});
    runs.width = 10007;
    runs.height = 0;
    runs.pixels.clear();
    for (int len = 1; len <= 10000; len += (len < 50 ? 1 : 97))
        runs.pixels.insert(runs.pixels.end(), std::size_t(len), std::uint8_t(len & 1));
    for (int len = 1; len <= 200; ++len) {
        runs.pixels.insert(runs.pixels.end(), std::size_t(len), 2);
        runs.pixels.push_back(std::uint8_t(len & 1));
    }
    runs.pixels.resize((runs.pixels.size() / 10007 + 1) * 10007, 2);
    runs.height = int(runs.pixels.size() / 10007);
    add(runs, "runs");
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(giftest::DecodeWithGiftopnm(files[i]), expected[i]) << files[i].filename();
        EXPECT_EQ(giftest::DecodeWithImageMagick(files[i]), expected[i]) << files[i].filename();
    }
    const auto pillow = giftest::DecodeWithPillow(files);
    ASSERT_EQ(pillow.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(pillow[i], expected[i]) << files[i].filename();

    // 3000 x 3000 of one colour at code size 2 needs more codes than one table allows.
    Frame huge;
    huge.width = huge.height = 3000;
    huge.palette = {{1, 2, 3}, {4, 5, 6}};
    huge.pixels.assign(std::size_t(3000) * 3000, 1);
    const auto data = EncodeData(huge, 1, 2, 1);
    EXPECT_EQ(DecodeData(data, 3000, 3000, false).pixels, huge.pixels);
    const auto file = qvtest::TestDir() / "huge.gif";
    qvtest::WriteFileBytes(file, giftest::EncodeSingleFrameGif(huge, 1));
    EXPECT_EQ(giftest::DecodeWithGiftopnm(file), giftest::ToRgb(huge));
}

TEST(GifLzw, EncoderEdgeCases) {
    // A 2-colour frame is written with initial code size 2.
    Frame f = MakeFrame(4, 4, 1, false, 3);
    EXPECT_EQ(EncodeData(f, 0, 2, 1)[0], 2);
    EXPECT_EQ(EncodeData(f, 1, 2, 1)[0], 2);
    // A pixel outside the table raises before anything is written.
    f.pixels[5] = 2;
    for (int c : {0, 1}) {
        platform::MemoryStream s;
        try {
            CreateGIFEncoder(c)->Encode(s, f.pixels.data(), 4, 4, false, 2, 1);
            ADD_FAILURE() << "no error";
        } catch (const GIFException& e) {
            EXPECT_EQ(e.Message(), "Color not in color table");
        }
        EXPECT_EQ(s.Size(), 0);
    }
    // A frame without pixels writes only the end code: size 2, one block holding code 5.
    const std::vector<std::uint8_t> empty = {2, 1, 5, 0};
    EXPECT_EQ(EncodeData(Frame{}, 0, 4, 2), empty);
    EXPECT_EQ(EncodeData(Frame{}, 1, 4, 2), empty);
}

TEST(GifLzw, WriterCutsSubBlocksAndRefusesReads) {
    platform::MemoryStream s;
    {
        TGIFWriter w(s);
        std::vector<std::uint8_t> bytes(600, 7);
        w.WriteBuffer(bytes.data(), bytes.size());
        w.FlushBlock();
        char c;
        EXPECT_THROW(w.Read(&c, 1), GIFException);
        EXPECT_THROW(w.Seek(0, platform::SeekOrigin::Begin), GIFException);
    }
    const auto& d = s.Data();
    ASSERT_EQ(d.size(), 603u);
    EXPECT_EQ(d[0], 255);
    EXPECT_EQ(d[256], 255);
    EXPECT_EQ(d[512], 90);
}

// Hand-made code streams: codes packed LSB first, sub-blocks added here.
std::vector<std::uint8_t> PackCodes(int minSize, const std::vector<std::pair<int, int>>& codes) {
    std::vector<std::uint8_t> bytes;
    std::uint32_t acc = 0;
    int bits = 0;
    for (auto [code, size] : codes) {
        acc |= std::uint32_t(code) << bits;
        bits += size;
        while (bits >= 8) {
            bytes.push_back(std::uint8_t(acc));
            acc >>= 8;
            bits -= 8;
        }
    }
    if (bits) bytes.push_back(std::uint8_t(acc));
    std::vector<std::uint8_t> out = {std::uint8_t(minSize)};
    for (std::size_t i = 0; i < bytes.size(); i += 255) {
        const std::size_t n = std::min<std::size_t>(255, bytes.size() - i);
        out.push_back(std::uint8_t(n));
        out.insert(out.end(), bytes.begin() + i, bytes.begin() + i + n);
    }
    out.push_back(0);
    return out;
}

TEST(GifLzw, DecoderEdgeCases) {
    // Data stopping early keeps the fill value (the transparent index) in the rest.
    {
        const auto data = PackCodes(2, {{4, 3}, {1, 3}, {2, 3}, {5, 3}});
        const Decoded d = DecodeData(data, 3, 2, false, 3);
        EXPECT_EQ(d.pixels, (std::vector<std::uint8_t>{1, 2, 3, 3, 3, 3}));
    }
    // Truncated stream: no terminator, a cut block -> warnings, partial pixels.
    {
        auto data = PackCodes(2, {{4, 3}, {1, 3}, {2, 3}, {1, 3}, {2, 3}});
        data.resize(data.size() - 2);
        data[1] = 9; // claims more than is there
        const Decoded d = DecodeData(data, 4, 4, false);
        EXPECT_EQ(d.pixels[0], 1);
        EXPECT_EQ(d.pixels[15], 0);
        EXPECT_NE(std::find(d.warnings.begin(), d.warnings.end(), "Premature end of data"), d.warnings.end());
    }
    // A code beyond the next free one ends the frame with a warning, the rest stays filled.
    {
        const auto data = PackCodes(2, {{4, 3}, {1, 3}, {7, 3}, {1, 3}, {5, 3}});
        const Decoded d = DecodeData(data, 4, 1, false, 2);
        EXPECT_EQ(d.pixels, (std::vector<std::uint8_t>{1, 2, 2, 2}));
        EXPECT_EQ(d.warnings, std::vector<std::string>{"Invalid GIF data"});
    }
    // A stale table code right after a clear (the classic way to build a circular table)
    // ends the frame instead of looping.
    {
        const auto data = PackCodes(2, {{4, 3}, {1, 3}, {2, 3}, {6, 3}, {4, 4}, {6, 3}, {6, 3}, {7, 3}, {5, 3}});
        const Decoded d = DecodeData(data, 8, 8, false, 3);
        EXPECT_EQ(d.pixels[0], 1);
        EXPECT_EQ(d.pixels[1], 2);
        EXPECT_EQ(d.pixels[63], 3);
        EXPECT_FALSE(d.warnings.empty());
    }
    // A code-size byte beyond 11 cannot be decoded: warning, data skipped, fill kept.
    {
        std::vector<std::uint8_t> data = {12, 2, 0xFF, 0xFF, 0, ';'};
        platform::ByteViewStream s(data.data(), data.size());
        std::uint8_t px[4];
        int warnings = 0;
        DecodeGIFImageData(s, px, 2, 2, false, 1, [&](TGIFSeverity, const std::string&) { ++warnings; });
        EXPECT_EQ(warnings, 1);
        EXPECT_EQ(px[3], 1);
        EXPECT_EQ(s.Position(), 5); // positioned at the trailer
    }
}

// A circular table raises instead of hanging.
TEST(GifLzw, CircularTableEntryRaises) {
    std::uint16_t prefix[4096];
    std::uint8_t suffix[4096] = {};
    std::uint8_t stack[4098];
    for (int i = 0; i < 4096; ++i) prefix[i] = std::uint16_t(i);
    prefix[6] = 7;
    prefix[7] = 6; // 6 -> 7 -> 6 ...
    int first = 0;
    try {
        ExpandLZWCode(prefix, suffix, 6, 4, stack, first);
        ADD_FAILURE() << "no error";
    } catch (const GIFException& e) {
        EXPECT_EQ(e.Message(), "Circular decoder table entry");
    }
    prefix[5] = 5; // an entry that is its own prefix
    EXPECT_THROW(ExpandLZWCode(prefix, suffix, 5, 4, stack, first), GIFException);
}

// Data that reaches code 4095 keeps 12-bit codes until the next clear.
TEST(GifLzw, FullTableKeepsTwelveBitCodes) {
    // Code size 8: literals only, so every code adds one entry until the table is full.
    std::vector<std::pair<int, int>> codes = {{256, 9}};
    std::vector<std::uint8_t> want;
    int next = 258, size = 9;
    for (int i = 0; i < 4000; ++i) {
        const int v = (i * 7) & 255;
        codes.push_back({v, size});
        want.push_back(std::uint8_t(v));
        if (i > 0 && next < 4096) {
            ++next;
            if (next == (1 << size) && size < 12) ++size;
        }
    }
    ASSERT_EQ(size, 12);
    ASSERT_EQ(next, 4096);
    codes.push_back({17, 12});
    want.push_back(17);
    codes.push_back({256, 12}); // clear, then back to 9 bits
    codes.push_back({42, 9});
    want.push_back(42);
    codes.push_back({257, 9});
    const auto data = PackCodes(8, codes);
    const Decoded d = DecodeData(data, int(want.size()), 1, false);
    EXPECT_EQ(d.pixels, want);
    EXPECT_TRUE(d.warnings.empty());
}

} // namespace
