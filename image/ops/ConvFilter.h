#pragma once
// Convolution with an integer kernel, normalised by the weights that fall inside the image.
#include "image/ops/PGFilter.h"

#include <cstdint>
#include <vector>

enum class TDistributionShape : std::uint8_t { dsGaussian, dsTent, dsRect };
using enum TDistributionShape;

class TConvFilter : public TPGFilter {
public:
    TConvFilter();

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    // Outside 1..99 raises EPGConvFilter; a changed size clears every weight.
    void SetWidth(int N);
    void SetHeight(int N);
    int OffsetX() const { return FOffsetX; }
    int OffsetY() const { return FOffsetY; }
    void SetOffsetX(int Value) { FOffsetX = Value; }
    void SetOffsetY(int Value) { FOffsetY = Value; }
    long double Bias() const { return FBias; }
    void SetBias(long double Value) { FBias = Value; }
    long double Factor() const { return FFactor; }
    void SetFactor(long double Value) { FFactor = Value; }

    // Outside the kernel raises EPGConvFilter.
    int GetElement(int Col, int Row) const;
    void SetElement(int Col, int Row, int Weight);

    void SetupKernel(TDistributionShape Shape, bool Radial, long double StdDeviation);
    void SetupSmooth(TDistributionShape Shape, bool Radial, long double Percent, long double StdDeviation);
    void SetupSharpen(TDistributionShape Shape, bool Radial, long double Percent, long double StdDeviation);
    void SetupDetail(TDistributionShape Shape, bool Radial, long double Percent, long double StdDeviation);
    void SetupContour(TDistributionShape Shape, bool Radial, bool WhiteBackground, long double Percent,
                      long double StdDeviation);
    void SetupBlur(long double Percent, long double Radius);

    void BeginFilter(TPixelGraphic* Source) override;
    void EndFilter() override;
    TColor FilterPixel(int X, int Y) override;
    void FilterRow(int Y, TColor* Out) override;

private:
    struct Tap {
        int dx, dy, w;
    };
    void Resize(int width, int height);
    long double Sum() const;
    int& Centre();
    void NegateAll();
    TColor Finish(std::int64_t b, std::int64_t g, std::int64_t r, std::int64_t w) const;
    const std::uint8_t* SourceRow(int y) const;
    void PrepareInterior();
    template <class Sum> void InteriorSums(int Y, int xa, int xb, TColor* Out);

    std::vector<int> FKernel{1};
    int FWidth = 1, FHeight = 1;
    int FOffsetX = 0, FOffsetY = 0;
    long double FBias = 0;
    long double FFactor = 1;

    // Prepared by BeginFilter: the non-zero taps, their sum and reach, the source rows as BGR.
    std::vector<Tap> taps_;
    std::int64_t tapSum_ = 0;
    int minDx_ = 0, maxDx_ = 0, minDy_ = 0, maxDy_ = 0;
    int srcWidth_ = 0, srcHeight_ = 0;
    std::vector<const std::uint8_t*> rows_;
    std::vector<std::uint8_t> expanded_;
    // Interior pixels: channel sums of a row (int32 when they cannot overflow), and the finished
    // value of every possible sum from finishMin_ on (empty when too large).
    bool narrowSums_ = false;
    std::vector<std::int32_t> sums32_;
    std::vector<std::int64_t> sums64_;
    std::vector<std::uint8_t> finish_;
    std::int64_t finishMin_ = 0;
};
