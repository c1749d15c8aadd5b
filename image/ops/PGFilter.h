#pragma once
// Filters: what colour a pixel of a source graphic becomes and, for the colour filters,
// what any colour becomes. TPixelGraphic::ApplyFilter drives them over a whole image.
#include "platform/Types.h"

#include <array>
#include <cstdint>
#include <vector>

class TPixelGraphic;

class TPGFilter {
public:
    TPGFilter() = default;
    virtual ~TPGFilter() = default;
    TPGFilter(const TPGFilter&) = delete;
    TPGFilter& operator=(const TPGFilter&) = delete;

    virtual void BeginFilter(TPixelGraphic* Source);
    virtual TColor FilterPixel(int X, int Y);
    virtual void EndFilter();
    virtual bool CanFilterPalette();
    virtual TColor FilterColor(TColor Color);

    // The filtered colours of the whole source row Y into Out (source width entries).
    // ApplyFilter calls this once per row; the base asks FilterPixel for every pixel.
    virtual void FilterRow(int Y, TColor* Out);

    TPixelGraphic* Source() const { return FSource; }

protected:
    TPixelGraphic* FSource = nullptr;
};

// Remembers filtered colours of a source row by colour, so that expensive colour models
// are computed once per distinct colour. Cleared by every BeginFilter.
class TPGColorMemo {
public:
    void Clear();
    template <class F> TColor Get(TColor c, F&& compute) {
        if (slots_.empty()) Clear();
        const std::uint32_t key = ColorValue(c);
        std::uint64_t& slot = slots_[(key * 2654435761u) >> (32 - kBits)];
        if ((slot >> 32) == key + 1) return ColorFromValue(static_cast<std::uint32_t>(slot));
        const TColor r = compute(c);
        slot = (static_cast<std::uint64_t>(key + 1) << 32) | ColorValue(r);
        return r;
    }

private:
    static constexpr int kBits = 16;
    std::vector<std::uint64_t> slots_;
};

class TNegativeFilter : public TPGFilter {
public:
    TColor FilterPixel(int X, int Y) override;
    bool CanFilterPalette() override { return true; }
    TColor FilterColor(TColor Color) override;
    void FilterRow(int Y, TColor* Out) override;
};

class TGrayScaleFilter : public TPGFilter {
public:
    explicit TGrayScaleFilter(bool RGBWeighting = true) : FRGBWeighting(RGBWeighting) {}
    bool RGBWeighting() const { return FRGBWeighting; }
    void SetRGBWeighting(bool Value) { FRGBWeighting = Value; }

    TColor FilterPixel(int X, int Y) override;
    bool CanFilterPalette() override { return true; }
    TColor FilterColor(TColor Color) override;
    void FilterRow(int Y, TColor* Out) override;

private:
    bool FRGBWeighting;
};

// Brightness (percent of full scale), contrast and gamma through one 256-entry table,
// applied to each channel or, with UseY, to the luminance only.
class TBCGFilter : public TPGFilter {
public:
    TBCGFilter();
    std::array<std::uint8_t, 256> Table{};
    bool UseY = false;
    int Brightness = 1;
    long double Contrast = 1.0L;
    long double Gamma = 1.0L;

    void BeginFilter(TPixelGraphic* Source) override;
    TColor FilterPixel(int X, int Y) override;
    bool CanFilterPalette() override { return true; }
    TColor FilterColor(TColor Color) override;
    void FilterRow(int Y, TColor* Out) override;

private:
    TPGColorMemo memo_;
};

// Three byte tables that the dialogs fill; each starts as the identity.
class TXXXFilter : public TPGFilter {
public:
    TXXXFilter();
    std::array<std::uint8_t, 256> T0{}, T1{}, T2{};

    TColor FilterPixel(int X, int Y) override;
    bool CanFilterPalette() override { return true; }
};

class TRGBFilter : public TXXXFilter {
public:
    TColor FilterColor(TColor Color) override;
    void FilterRow(int Y, TColor* Out) override;
};

class TCMYFilter : public TXXXFilter {
public:
    TColor FilterColor(TColor Color) override;
    void FilterRow(int Y, TColor* Out) override;
};

// Hue through T0 (index 128 is hue 0, the table wraps), lightness through T1,
// saturation through T2.
class THLSFilter : public TXXXFilter {
public:
    void BeginFilter(TPixelGraphic* Source) override;
    TColor FilterColor(TColor Color) override;
    void FilterRow(int Y, TColor* Out) override;

private:
    TPGColorMemo memo_;
};

// Hue through T0, saturation through T1, value through T2.
class THSVFilter : public TXXXFilter {
public:
    void BeginFilter(TPixelGraphic* Source) override;
    TColor FilterColor(TColor Color) override;
    void FilterRow(int Y, TColor* Out) override;

private:
    TPGColorMemo memo_;
};
