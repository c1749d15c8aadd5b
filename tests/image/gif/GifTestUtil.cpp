/*
 * Builds one-frame GIF89a streams by hand and reads GIF files back through outside decoders:
 * giftopnm, ImageMagick, gifsicle and Pillow. Each decoder runs through qvtest's helpers and
 * returns packed RGB bytes. A failed decode gives an empty result, so tests can compare it
 * directly against ToRgb of the source frame.
 */
#include "GifTestUtil.h"

#include "image/gif/GIFEncoder.h"
#include "image/gif/GIFStreamUtils.h"

#include "platform/Stream.h"
#include "tests/common/TestSupport.h"

namespace giftest {

std::uint32_t Lcg(std::uint32_t& state) {
    // Unsigned arithmetic wraps modulo 2^32. The low 8 bits are dropped, leaving a value below
    // 2^24.
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

std::vector<std::uint8_t> EncodeSingleFrameGif(const Frame& f, int compression) {
    platform::MemoryStream s;
    // At least 1 bit, because the table holds 1 << bits entries and the descriptor stores bits -
    // 1; an empty palette would otherwise give 0.
    const int bits = std::max(1, BitsForColorCount(static_cast<int>(f.palette.size())));
    // The logical screen size is written little-endian in 16 bits. The three trailing zeros mean
    // no global table and set the background index and aspect to 0.
    const std::uint8_t header[13] = {'G', 'I', 'F', '8', '9', 'a', std::uint8_t(f.width), std::uint8_t(f.width >> 8),
                                     std::uint8_t(f.height), std::uint8_t(f.height >> 8), 0, 0, 0};
    s.WriteBuffer(header, sizeof header);
    // Image separator, origin (0, 0) and the frame's size, then the packed byte: the local-table
    // flag, the interlace flag and the table size as bits - 1.
    const std::uint8_t desc[10] = {',', 0, 0, 0, 0, std::uint8_t(f.width), std::uint8_t(f.width >> 8),
                                   std::uint8_t(f.height), std::uint8_t(f.height >> 8),
                                   std::uint8_t(0x80 | (f.interlaced ? 0x40 : 0) | (bits - 1))};
    s.WriteBuffer(desc, sizeof desc);
    // The table is padded with default colours up to a power of two; for example, 5 colours give
    // bits 3 and three padding entries.
    for (int i = 0; i < (1 << bits); ++i) {
        const TGIFColor c = i < static_cast<int>(f.palette.size()) ? f.palette[i] : TGIFColor{};
        const std::uint8_t rgb[3] = {c.Red, c.Green, c.Blue};
        s.WriteBuffer(rgb, 3);
    }
    CreateGIFEncoder(compression)->Encode(s, f.pixels.data(), f.width, f.height, f.interlaced,
                                          static_cast<int>(f.palette.size()), bits);
    // ';' is the GIF trailer.
    WriteStreamByte(s, ';');
    return s.TakeData();
}

std::vector<std::uint8_t> ToRgb(const Frame& f) {
    std::vector<std::uint8_t> out;
    out.reserve(f.pixels.size() * 3);
    for (std::uint8_t p : f.pixels) {
        // An index past the palette gives a default TGIFColor.
        const TGIFColor c = p < f.palette.size() ? f.palette[p] : TGIFColor{};
        out.insert(out.end(), {c.Red, c.Green, c.Blue});
    }
    return out;
}

std::vector<std::uint8_t> DecodeWithGiftopnm(const std::filesystem::path& file, int image) {
    // giftopnm numbers images from 1, hence image + 1.
    const auto r = qvtest::Run({"/usr/bin/giftopnm", "-image=" + std::to_string(image + 1), file.string()});
    if (r.exitCode != 0) return {};
    return qvtest::ParsePnm(std::vector<std::uint8_t>(r.out.begin(), r.out.end())).rgb;
}

std::vector<std::uint8_t> DecodeWithImageMagick(const std::filesystem::path& file, int image) {
    try {
        return qvtest::DecodeWithImageMagick(file, image).rgb;
    } catch (const std::exception&) {
        return {};
    }
}

std::vector<std::uint8_t> DecodeThroughGifsicle(const std::filesystem::path& file) {
    const auto out = file.string() + ".gifsicle.gif";
    const auto r = qvtest::Run({"/usr/bin/gifsicle", file.string(), "-o", out});
    // Any output on stderr also counts as failure.
    if (r.exitCode != 0 || !r.err.empty()) return {};
    return DecodeWithGiftopnm(out);
}

std::vector<std::vector<std::uint8_t>> DecodeWithPillow(const std::vector<std::filesystem::path>& files) {
    std::vector<std::string> argv = {"/usr/bin/python3", "-c",
                                     "import sys\nfrom PIL import Image\n"
                                     "for f in sys.argv[1:]:\n"
                                     "    try:\n"
                                     "        d = Image.open(f).convert('RGB').tobytes()\n"
                                     "    except Exception:\n"
                                     "        d = b''\n"
                                     "    sys.stdout.buffer.write(len(d).to_bytes(8, 'little') + d)\n"};
    for (const auto& f : files) argv.push_back(f.string());
    const auto r = qvtest::Run(argv);
    std::vector<std::vector<std::uint8_t>> out;
    std::size_t pos = 0;
    // Each record is an 8-byte little-endian length followed by that many bytes. A file Pillow
    // cannot read gives length 0 and an empty entry, which keeps the results aligned with the
    // files.
    while (pos + 8 <= r.out.size()) {
        std::uint64_t n = 0;
        for (int i = 0; i < 8; ++i) n |= std::uint64_t(std::uint8_t(r.out[pos + i])) << (8 * i);
        pos += 8;
        out.emplace_back(r.out.begin() + pos, r.out.begin() + pos + n);
        pos += n;
    }
    return out;
}

} // namespace giftest
