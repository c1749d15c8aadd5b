// The operations of `qvimg op`, each set up the way the editor sets it up: rotation and scaling
// into a new image of the source's format, colour filters in place, convolutions into a new
// 24-bit image, colour reduction into a new indexed image with an optimised palette.
#include "qvimgOps.h"

#include "image/PGraphic.h"
#include "image/ops/ConvFilter.h"
#include "image/ops/PGFilter.h"
#include "image/ops/ReduceColors.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>

namespace qvimg {

namespace {

using Args = std::vector<std::string>;

// The whole string must be a number: "12x" fails on the end check, "+5" and " 5" fail because
// from_chars takes neither a plus sign nor blanks, and a value beyond int gives an error code and
// fails too.
std::optional<int> ToInt(const std::string& s) {
    int v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<long double> ToReal(const std::string& s) {
    // Needed: for an empty string strtold stops at the start, which is also the end, so the end
    // check alone would accept it as 0.
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    const long double v = std::strtold(s.c_str(), &end);
    // strtold skips leading blanks and takes forms such as "1e3"; trailing text fails the end
    // check, and infinities and NaN are refused.
    if (end != s.c_str() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// A new empty image with the source's format, palette and settings, for operations that write
// into a separate target.
std::unique_ptr<TPixelGraphic> BlankLike(TPixelGraphic& source, TPGPixelFormat format) {
    auto g = std::make_unique<TPixelGraphic>();
    g->SetReadWarningAction(pgwaIgnore);
    g->SetSaveColorResWarningAction(pgwaIgnore);
    // Made with no size; each operation either sizes it with a second SetFormat or leaves that to
    // the call that fills it.
    g->SetFormat(0, 0, format);
    // The palette is copied only when the target keeps the source's pixel format; a different
    // format gets none here.
    if (format == source.GetPixelFormat()) g->AssignPalette(source);
    return g;
}

Operation Rotate(const Args& a) {
    // One or two arguments: the angle and optionally the interpolation name.
    if (a.empty() || a.size() > 2) return {};
    const auto angle = ToReal(a[0]);
    // 1 stands for bilinear, which is the default and what "bilinear" leaves in place; "nearest"
    // gives 0 and any other word rejects the whole operation.
    std::uint8_t interpolation = 1;
    if (a.size() == 2) {
        if (a[1] == "nearest") interpolation = 0;
        else if (a[1] != "bilinear") return {};
    }
    if (!angle) return {};
    return [angle = *angle, interpolation](std::unique_ptr<TPixelGraphic>& img) {
        auto out = BlankLike(*img, img->GetPixelFormat());
        out->SetRotateInterpolation(interpolation);
        out->Rotate(true, img.get(), angle);
        // Replacing the caller's pointer destroys the source image; the rotated copy is what is
        // saved.
        img = std::move(out);
    };
}

Operation Stretch(const Args& a) {
    static const std::map<std::string, TStretchMode> modes{{"fast", smFast}, {"medium", smMedium}, {"precise", smPrecise}};
    if (a.size() != 3) return {};
    const auto w = ToInt(a[0]), h = ToInt(a[1]);
    const auto mode = modes.find(a[2]);
    // Both sizes must parse and be at least 1, and the mode must be one of the three names in the
    // map.
    if (!w || !h || *w < 1 || *h < 1 || mode == modes.end()) return {};
    return [w = *w, h = *h, mode = mode->second](std::unique_ptr<TPixelGraphic>& img) {
        auto out = BlankLike(*img, img->GetPixelFormat());
        // The target is given the requested size before CopyRect fills it from the source under
        // the chosen stretch mode.
        out->SetFormat(w, h, img->GetPixelFormat());
        out->SetStretchMode(mode);
        out->CopyRect(img.get());
        img = std::move(out);
    };
}

Operation Reduce(const Args& a) {
    if (a.empty() || a.size() > 2) return {};
    const auto count = ToInt(a[0]);
    // COUNT runs from 2 to 256, the range the three indexed formats chosen below can hold.
    if (!count || *count < 2 || *count > 256) return {};
    if (a.size() == 2 && a[1] != "dither") return {};
    const bool dither = a.size() == 2;
    return [count = *count, dither](std::unique_ptr<TPixelGraphic>& img) {
        // 2 colours give pf1Bit, 3 to 16 give pf4Bit and 17 to 256 give pf8Bit; 16 thus lands in
        // pf4Bit and 17 in pf8Bit.
        const TPGPixelFormat format = count <= 2 ? pf1Bit : count <= 16 ? pf4Bit : pf8Bit;
        auto out = BlankLike(*img, format);
        out->SetFormat(img->GetWidth(), img->GetHeight(), format);
        // The palette is built into the target from the source first; dithering is set after it
        // and before CopyRect maps the source's pixels onto that palette.
        ReduceColors(out.get(), img.get(), count, false);
        out->SetDither(dither);
        out->CopyRect(img.get());
        img = std::move(out);
    };
}

// Colour filters work in place, as the editor applies them to the shown image.
Operation InPlace(std::shared_ptr<TPGFilter> filter) {
    // The image is both source and target of the filter, so no new image is made and the pointer
    // is left alone.
    return [filter](std::unique_ptr<TPixelGraphic>& img) { img->ApplyFilter(filter.get(), img.get()); };
}

Operation Convolve(std::shared_ptr<TConvFilter> filter) {
    return [filter](std::unique_ptr<TPixelGraphic>& img) {
        // The target is 24-bit whatever the source's format, and replaces the source once filled.
        auto out = BlankLike(*img, pf24Bit);
        out->ApplyFilter(filter.get(), img.get());
        img = std::move(out);
    };
}

// Table entry i moved by Percent of full scale, as the colour dialogs fill their tables.
std::array<std::uint8_t, 256> ShiftTable(int percent) {
    std::array<std::uint8_t, 256> t{};
    // percent * 255 / 100 truncates in integer arithmetic: 50 gives 127, so entry 200 becomes 327,
    // clamped to 255; -100 gives -255, so every entry is clamped to 0.
    for (int i = 0; i < 256; ++i) t[i] = std::uint8_t(std::clamp(i + percent * 255 / 100, 0, 255));
    return t;
}

Operation Hls(const Args& a) {
    if (a.size() != 3) return {};
    const auto h = ToInt(a[0]), l = ToInt(a[1]), s = ToInt(a[2]);
    // Hue is taken in degrees from -180 to 180, lightness and saturation as percentages from -100
    // to 100.
    if (!h || !l || !s || *h < -180 || *h > 180 || std::abs(*l) > 100 || std::abs(*s) > 100) return {};
    auto f = std::make_shared<THLSFilter>();
    // The degree shift is scaled to 0..255 and wrapped; for H = -90 the shift is -90 * 256 / 360 =
    // -64, so entry 10 gives (-54 % 256 + 256) % 256 = 202; the added 256 keeps negative
    // remainders in range.
    for (int i = 0; i < 256; ++i) f->T0[i] = std::uint8_t(((i + *h * 256 / 360) % 256 + 256) % 256);
    f->T1 = ShiftTable(*l);
    f->T2 = ShiftTable(*s);
    return InPlace(f);
}

Operation Bcg(const Args& a) {
    if (a.size() != 3) return {};
    const auto b = ToInt(a[0]);
    const auto c = ToReal(a[1]), g = ToReal(a[2]);
    // Brightness from -100 to 100, contrast and gamma each from 0.2 to 5; all three must parse.
    if (!b || !c || !g || std::abs(*b) > 100 || *c < 0.2L || *c > 5 || *g < 0.2L || *g > 5) return {};
    auto f = std::make_shared<TBCGFilter>();
    f->Brightness = *b;
    f->Contrast = *c;
    f->Gamma = *g;
    return InPlace(f);
}

std::optional<TDistributionShape> ShapeOf(const std::string& s) {
    if (s == "gaussian") return dsGaussian;
    if (s == "tent") return dsTent;
    if (s == "rect") return dsRect;
    return std::nullopt;
}

// smooth|sharpen|detail|contour [PERCENT [STDDEV]] [gaussian|tent|rect] [flat] (contour also
// [black]); blur [PERCENT [RADIUS]]. Left out: the dialogs' defaults (radial kernels, Gaussian;
// contour: rect on a white background).
Operation Kernel(const std::string& name, const Args& a) {
    struct Defaults {
        long double percent, second;
    };
    // Per kernel the default percentage and second value; the second is the spread for the four
    // shaped kernels and the radius for blur.
    static const std::map<std::string, Defaults> defaults{{"smooth", {100, 1.30L}}, {"sharpen", {50, 0.75L}},
                                                          {"detail", {75, 0.75L}},  {"contour", {100, 1.00L}},
                                                          {"blur", {100, 2.50L}}};
    const bool contour = name == "contour", blur = name == "blur";
    // at() throws for a name not in the map, but ParseOperation calls this only with the five
    // names it holds.
    auto [percent, second] = defaults.at(name);
    TDistributionShape shape = contour ? dsRect : dsGaussian;
    bool radial = true, black = false;
    std::size_t numbers = 0;
    for (const std::string& arg : a) {
        // The first number sets the percentage, the second the spread or radius; a third fails
        // every later test and so rejects the operation.
        if (const auto v = ToReal(arg); v && numbers < 2) {
            if (*v <= 0) return {}; // both are divisors or spreads
            (numbers++ == 0 ? percent : second) = *v;
        } else if (const auto s = ShapeOf(arg); s && !blur) {
            shape = *s;
        } else if (arg == "flat" && !blur) {
            radial = false;
        } else if (arg == "black" && contour) {
            black = true;
        } else {
            return {};
        }
    }
    auto f = std::make_shared<TConvFilter>();
    if (name == "smooth") f->SetupSmooth(shape, radial, percent, second);
    else if (name == "sharpen") f->SetupSharpen(shape, radial, percent, second);
    else if (name == "detail") f->SetupDetail(shape, radial, percent, second);
    else if (contour) f->SetupContour(shape, radial, !black, percent, second);
    else f->SetupBlur(percent, second);
    return Convolve(f);
}

} // namespace

// The names that take arguments are dispatched first; an empty Operation means an unknown name or
// bad arguments, and the caller prints the usage.
Operation ParseOperation(const std::string& Name, const Args& Args) {
    if (Name == "rotate") return Rotate(Args);
    if (Name == "stretch") return Stretch(Args);
    if (Name == "reduce") return Reduce(Args);
    if (Name == "hls") return Hls(Args);
    if (Name == "bcg") return Bcg(Args);
    if (Name == "smooth" || Name == "sharpen" || Name == "detail" || Name == "contour" || Name == "blur")
        return Kernel(Name, Args);
    // The remaining operations take no arguments, so "flip x" or "gray 3" is rejected here before
    // the names are matched.
    if (!Args.empty()) return {};
    // Flip and mirror act on the loaded image itself and never replace it.
    if (Name == "flip") return [](std::unique_ptr<TPixelGraphic>& img) { img->Flip(); };
    if (Name == "mirror") return [](std::unique_ptr<TPixelGraphic>& img) { img->Mirror(); };
    if (Name == "negative") return InPlace(std::make_shared<TNegativeFilter>());
    if (Name == "gray") return InPlace(std::make_shared<TGrayScaleFilter>());
    return {};
}

const char* OperationUsage() {
    // The forms listed here are the ones ParseOperation and its helpers accept; Usage prints this
    // below its own lines.
    return "operations: rotate DEGREES [nearest|bilinear] | flip | mirror | stretch WIDTH HEIGHT fast|medium|precise\n"
           "  | reduce COUNT [dither] | negative | gray | bcg BRIGHTNESS CONTRAST GAMMA | hls H L S\n"
           "  | smooth|sharpen|detail|contour [PERCENT [STDDEV]] [gaussian|tent|rect] [flat] [black (contour)]\n"
           "  | blur [PERCENT [RADIUS]]\n";
}

} // namespace qvimg
