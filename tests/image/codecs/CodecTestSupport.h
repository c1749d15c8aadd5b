#pragma once
// Shared by the codec tests: decoding with our readers, decoding with the tools no one here
// wrote, and the hostile-input sweeps.
#include "image/FileFormatReaderWriter.h"
#include "image/PGraphic.h"
#include "platform/Stream.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace codectest {

using Bytes = std::vector<std::uint8_t>;

inline std::unique_ptr<TPixelGraphic> ReadWith(TFileFormatReader& reader, const Bytes& bytes, int index = 0) {
    auto g = std::make_unique<TPixelGraphic>();
    platform::ByteViewStream s(bytes.data(), bytes.size());
    reader.Read(s, *g, index);
    return g;
}

inline Bytes WriteWith(TFileFormatWriter& writer, TPixelGraphic& g) {
    platform::MemoryStream s;
    writer.Write(s, g);
    return s.Data();
}

// The message of the exception that reading raises ("" when it does not raise).
inline std::string ReadError(TFileFormatReader& reader, const Bytes& bytes, int index = 0) {
    try {
        ReadWith(reader, bytes, index);
    } catch (const platform::Exception& e) {
        return e.Message();
    }
    return "";
}

// The message of the exception f raises, "(no exception)" when it raises none.
inline std::string MessageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const platform::Exception& e) {
        return e.Message();
    }
    return "(no exception)";
}

// Restores a library setting after a test.
template <class T>
class SettingGuard {
public:
    SettingGuard(T& setting, T value) : setting_(setting), saved_(setting) { setting = value; }
    ~SettingGuard() { setting_ = saved_; }
    SettingGuard(const SettingGuard&) = delete;
    SettingGuard& operator=(const SettingGuard&) = delete;

private:
    T& setting_;
    T saved_;
};

struct Info {
    int imageCount = 0, bitCount = 0, height = 0, width = 0;
    std::string colors, remark, subFormat;
};

inline Info InfoOf(TFileFormatReader& reader, const Bytes& bytes, int index = 0) {
    Info i;
    platform::ByteViewStream s(bytes.data(), bytes.size());
    reader.ReadInfo(s, index, i.imageCount, i.bitCount, i.colors, i.height, i.width, i.remark, i.subFormat);
    return i;
}

// Top-down RGB as the image shows it (indexed pixels through the colour table).
inline qvtest::RgbImage RgbOf(TPixelGraphic& g) {
    qvtest::RgbImage img;
    img.width = g.GetWidth();
    img.height = g.GetHeight();
    img.rgb.reserve(std::size_t(img.width) * img.height * 3);
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            const TColor c = g.GetPixelColor(x, y);
            img.rgb.insert(img.rgb.end(), {GetRValue(c), GetGValue(c), GetBValue(c)});
        }
    }
    return img;
}

inline std::vector<std::uint8_t> RgbBytes(TPixelGraphic& g) { return RgbOf(g).rgb; }

// Runs a shell command line and returns its standard output; the test fails when it fails.
inline Bytes Shell(const std::string& command) {
    const auto r = qvtest::Run({"/bin/sh", "-c", command});
    EXPECT_EQ(r.exitCode, 0) << command << "\n" << r.err;
    return Bytes(r.out.begin(), r.out.end());
}

inline std::string Quote(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// A netpbm decoder's output (any PNM kind and maxval) as 8-bit RGB.
inline qvtest::RgbImage DecodeWithNetpbm(const std::string& tool, const std::filesystem::path& file) {
    return qvtest::ParsePnm(Shell(tool + " " + Quote(file) + " | ppmtoppm | pamdepth 255"));
}

// Pillow's decode as 8-bit RGB.
inline qvtest::RgbImage DecodeWithPillow(const std::filesystem::path& file) {
    return qvtest::ParsePnm(Shell("/usr/bin/python3 -c \"import sys,io; from PIL import Image; b=io.BytesIO(); "
                                  "Image.open(sys.argv[1]).convert('RGB').save(b,'PPM'); "
                                  "sys.stdout.buffer.write(b.getvalue())\" " +
                                  Quote(file)));
}

// CMYK samples as Pillow reads them, turned into RGB by the subtractive model the TIFF
// reader uses (each channel 255 - C - K, at least 0); Pillow's own conversion is multiplicative.
inline qvtest::RgbImage DecodeCmykWithPillow(const std::filesystem::path& file) {
    return qvtest::ParsePnm(Shell(
        "/usr/bin/python3 -c \"import sys; from PIL import Image; im=Image.open(sys.argv[1]); assert im.mode=='CMYK'; "
        "b=im.tobytes(); sys.stdout.buffer.write(b'P6 %d %d 255\\n' % im.size + bytes(max(255-b[i+c]-b[i+3],0) "
        "for i in range(0,len(b),4) for c in range(3)))\" " +
        Quote(file)));
}

inline void ExpectSameImage(const qvtest::RgbImage& want, const qvtest::RgbImage& got, const std::string& what) {
    ASSERT_EQ(want.width, got.width) << what;
    ASSERT_EQ(want.height, got.height) << what;
    for (std::size_t i = 0; i < want.rgb.size(); ++i) {
        if (want.rgb[i] != got.rgb[i]) {
            const std::size_t px = i / 3;
            FAIL() << what << ": first difference at x " << px % want.width << ", y " << px / want.width
                   << ", channel " << i % 3 << ": want " << int(want.rgb[i]) << ", got " << int(got.rgb[i]);
        }
    }
}

// Every prefix of a file gives an image or an image-library error, never anything else.
inline void ExpectEveryPrefixSafe(TFileFormatReader& reader, const Bytes& bytes, const std::string& what) {
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        const Bytes prefix(bytes.begin(), bytes.begin() + std::ptrdiff_t(n));
        try {
            ReadWith(reader, prefix);
        } catch (const EPixelGraphic&) {
        } catch (const std::exception& e) {
            ADD_FAILURE() << what << " prefix " << n << ": unexpected " << e.what();
        }
    }
}

// A small colourful picture as a binary PPM file made by ImageMagick.
inline std::filesystem::path MakeSourcePpm(const std::string& name, const std::string& extra = "") {
    const auto path = qvtest::TestDir() / name;
    Shell("/usr/bin/convert rose: -crop 37x23+11+9 +repage " + extra + " -depth 8 PPM:" + Quote(path));
    return path;
}

// Restores a library setting when the test ends.
template <class T>
class SettingScope {
public:
    SettingScope(T& setting, T value) : setting_(setting), old_(setting) { setting_ = value; }
    ~SettingScope() { setting_ = old_; }

private:
    T& setting_;
    T old_;
};

} // namespace codectest
