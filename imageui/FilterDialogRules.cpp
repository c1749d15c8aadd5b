/*
 * Widget-free rules behind the filter dialogs: slider value texts, conversions between values and
 * slider positions, 256-entry lookup tables, and the form's layout in units that the form later
 * scales by ppi / 100.
 */
#include "imageui/FilterDialogRules.h"

#include "image/MessageTable.h"
#include "platform/Numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// to_string already prints the minus sign of a negative position; zero gets its own prefix text
// instead of a sign.
std::string SignedText(int position, const std::string& unit) {
    if (position > 0) return "+" + std::to_string(position) + unit;
    if (position == 0) return PGText(82) + "0" + unit;
    return std::to_string(position) + unit;
}

const long double kLn5 = std::log(5.0L);

} // namespace

std::string PercentText(int position) { return SignedText(position, "%"); }

std::string DegreeText(int position) { return SignedText(position, PGText(83)); }

std::string TwoDecimalsText(long double value, const std::string& decimalPoint) {
    char buf[64];
    // Adding 0.001 and dropping the last printed digit gives two decimals: 1.5 prints as 1.501 and
    // becomes 1.50, and 0.25 prints as 0.251 and becomes 0.25.
    std::snprintf(buf, sizeof buf, "%.15Lg", value + 0.001L);
    std::string text(buf);
    if (!text.empty()) text.pop_back();
    const auto dot = text.find('.');
    if (dot != std::string::npos) text.replace(dot, 1, decimalPoint);
    return text;
}

int WrapHue(std::int64_t degrees) {
    // Whole turns are removed in one step: 541 needs (361 + 359) / 360 = 2 turns and gives -179,
    // while 540 gives 180, which stays.
    if (degrees > 180) degrees -= 360 * ((degrees - 180 + 359) / 360);
    if (degrees < -180) degrees += 360 * ((-180 - degrees + 359) / 360);
    return int(degrees);
}

int LogPosition(long double value) {
    // Logarithmic to base 5 on a -100..100 scale: 1 maps to 0, 5 to 100, 0.2 to -100 and √5 to 50.
    value = std::clamp(value, 0.2L, 5.0L);
    return int(std::clamp<std::int64_t>(platform::Round(std::log(value) * 100 / kLn5), -100, 100));
}

long double LogPositionFactor(int position) { return std::pow(5.0L, position / 100.0L); }

// Position 50 gives 5^0.5 = 2.236…, rounded to 2.24.
long double LogPositionValue(int position) { return platform::Round(LogPositionFactor(position) * 100) / 100.0L; }

int HundredthsPosition(long double value, long double lo, long double hi) {
    return int(platform::Round(std::clamp(value, lo, hi) * 100));
}

TFilterTable ShiftTable(int position) {
    TFilterTable t{};
    // Integer division truncates toward zero, so position 50 shifts by 127 and -50 by -127;
    // results are clamped, so with 127 every input from 128 up maps to 255.
    const int shift = position * 255 / 100;
    for (int i = 0; i < 256; ++i) t[i] = std::uint8_t(std::clamp(i + shift, 0, 255));
    return t;
}

TFilterTable HueTable(int position) {
    TFilterTable t{};
    // A full turn is 256 steps, so 90 degrees shifts by 64; values wrap rather than clamp, and one
    // correction suffices while the shift stays within ±255.
    const int shift = position * 256 / 360;
    for (int i = 0; i < 256; ++i) {
        int v = i + shift;
        if (v > 255) v -= 256;
        if (v < 0) v += 256;
        t[i] = std::uint8_t(v);
    }
    return t;
}

void FitCaptions(TFilterFormShape& shape, const std::array<int, 3>& captionTextWidths, int footnoteTextWidth) {
    // The footnote sits in the first slider's caption column, so it is measured against that
    // width. Every column grows by the largest shortfall so they stay aligned: widths of 80 with
    // texts of 95 and 70 all grow to 95.
    int lack = shape.Footnote ? footnoteTextWidth - shape.Sliders[0].CaptionWidth : 0;
    for (int k = 0; k < 3; ++k)
        lack = std::max(lack, captionTextWidths[k] - shape.Sliders[k].CaptionWidth);
    if (lack <= 0) return;
    for (TFilterSlider& s : shape.Sliders) s.CaptionWidth += lack;
}

TFilterFormLayout LayoutFilterForm(const TFilterFormShape& shape) {
    TFilterFormLayout l;
    const TFilterSlider& s1 = shape.Sliders[0];
    // Without a first slider the form is a narrow box, 2 * 40 + 140 = 220 wide.
    const int m = s1.Enabled ? 10 : 40;
    l.Margin = m;
    // With a first slider, caption 80, value 40 and a preview: 10 + 80 + 40 + 10 + 390 = 530; the
    // preview adds 150 to the track bar's 240.
    if (!s1.Enabled) l.ClientWidth = 2 * m + 140;
    else l.ClientWidth = m + s1.CaptionWidth + s1.ValueWidth + m + (shape.Preview ? 390 : 240);

    const int rowTop[3] = {10, 60, 110};
    for (int k = 0; k < 3; ++k) {
        const TFilterSlider& s = shape.Sliders[k];
        TFilterSliderLayout& r = l.Sliders[k];
        const int r0 = rowTop[k];
        const int x = m + s.CaptionWidth;
        // The caption rectangle is set even for disabled rows, because the third row's caption
        // serves a radio pair.
        r.Caption = {m, r0 + 6, s.CaptionWidth, FilterLabelHeight};
        if (!s.Enabled) continue;
        // Each row has a 240-wide track bar after the caption column, three 80-wide scale labels
        // beneath it and the value label to its right.
        r.TrackBar = {x, r0, 240, 32};
        r.ScaleLeft = {x, r0 + 32, 80, FilterLabelHeight};
        r.ScaleCenter = {x + 80, r0 + 32, 80, FilterLabelHeight};
        r.ScaleRight = {x + 160, r0 + 32, 80, FilterLabelHeight};
        r.Value = {x + 240, r0 + 6, s.ValueWidth, FilterLabelHeight};
    }
    l.Row3Caption = shape.Sliders[2].Enabled || shape.RadioPair;

    // The preview is a 140-unit square at the right margin.
    if (shape.Preview) l.Preview = {l.ClientWidth - m - 140, 12, 140, 140};
    if (shape.CheckBox) l.CheckBox = {m, 160, 140, FilterCheckBoxHeight};
    if (shape.RadioPair) {
        const int t = shape.Sliders[2].Enabled ? 160 : 115;
        // The two buttons share the row; each gets the width up to the next.
        l.Radio1 = {m + s1.CaptionWidth + 6, t, 106, FilterRadioHeight};
        l.Radio2 = {m + s1.CaptionWidth + 112, t, 106, FilterRadioHeight};
    }
    if (shape.Footnote) l.Footnote = {m, 161, s1.CaptionWidth, FilterLabelHeight};

    // Later rules win: the bevel goes below the lowest thing that is there.
    int bevelTop = 10;
    if (shape.Sliders[1].Enabled) bevelTop = l.Sliders[1].ScaleRight.Bottom() + 10;
    if (shape.Preview) bevelTop = 160;
    if (shape.RadioPair) bevelTop = l.Radio1.Bottom() + 10;
    if (shape.CheckBox) bevelTop = l.CheckBox.Bottom() + 10;
    l.Bevel = {5, bevelTop, l.ClientWidth - 10, 3};

    // OK and Cancel are 85 wide, with a 20-unit gap centred on the form's middle.
    l.OK = {l.ClientWidth / 2 - 95, bevelTop + 12, 85, 24};
    l.Cancel = {l.ClientWidth / 2 + 10, bevelTop + 12, 85, 24};
    // The client height ends 10 below the buttons.
    l.ClientHeight = l.OK.Bottom() + 10;
    return l;
}
