#pragma once
// The filter dialogs' number and text rules and their form geometry, free of widgets so that
// they can be tested as tables.
#include <array>
#include <cstdint>
#include <string>

// One slider of a filter dialog (a track bar with caption, scale and value labels).
struct TFilterSlider {
    bool Enabled = false;
    int Min = 0;
    int Max = 0;
    int Frequency = 1;
    int Neutral = 0; // shown as the track bar's one-value selection
    int CaptionWidth = 0;
    std::string Caption;
    std::string ScaleLeft;
    std::string ScaleCenter;
    std::string ScaleRight;
    int ValueWidth = 0;
    int Position = 0;
};

// ---- Value texts ----

// "+10%", "±0%", "-10%".
std::string PercentText(int position);
// "+10°", "±0°", "-10°".
std::string DegreeText(int position);
// The run-time's float-to-text of value + 0.001 with its last character dropped (1 gives
// "1.00", 0.75 gives "0.75"), with decimalPoint in place of ".".
std::string TwoDecimalsText(long double value, const std::string& decimalPoint);

// ---- Setter rules ----

// Into -180..180 by steps of 360 (200 gives -160, 540 gives 180, -540 gives -180).
int WrapHue(std::int64_t degrees);
// Contrast and gamma: the value clamped to 0.2..5, position round(ln v x 100 / ln 5) in -100..100.
int LogPosition(long double value);
// round(5^(position / 100) x 100) / 100.
long double LogPositionValue(int position);
// The unrounded 5^(position / 100) the filter receives.
long double LogPositionFactor(int position);
// round(value x 100) of value clamped to lo..hi (standard deviation, radius).
int HundredthsPosition(long double value, long double lo, long double hi);

// ---- Filter tables ----

using TFilterTable = std::array<std::uint8_t, 256>;
// Entry i: i + position x 255 div 100, clamped to 0..255.
TFilterTable ShiftTable(int position);
// Entry i: i + position x 256 div 360, brought into 0..255 by adding or subtracting 256.
TFilterTable HueTable(int position);

// ---- Form geometry (before the form is scaled) ----

struct TFormRect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    int Bottom() const { return Top + Height; }
    friend bool operator==(const TFormRect&, const TFormRect&) = default;
};

// Heights of the controls whose height the layout does not set: the class library's defaults.
constexpr int FilterLabelHeight = 17;
constexpr int FilterCheckBoxHeight = 17;
constexpr int FilterRadioHeight = 17;

struct TFilterFormShape {
    std::array<TFilterSlider, 3> Sliders;
    bool Preview = false;
    bool CheckBox = false;
    bool RadioPair = false;
    bool Footnote = false;
};

struct TFilterSliderLayout {
    TFormRect TrackBar, Caption, ScaleLeft, ScaleCenter, ScaleRight, Value;
};

struct TFilterFormLayout {
    int Margin = 0;
    int ClientWidth = 0;
    int ClientHeight = 0;
    std::array<TFilterSliderLayout, 3> Sliders; // meaningful for enabled sliders
    bool Row3Caption = false; // the row-3 caption label exists (slider 3 or the radio pair)
    TFormRect Preview, CheckBox, Radio1, Radio2, Footnote, Bevel, OK, Cancel;
};

TFilterFormLayout LayoutFilterForm(const TFilterFormShape& shape);

// Widens every slider's caption column by the most any caption (or the footnote, which shares
// the first column) lacks: the fixed widths suit the class library's font, and a wider font
// would clip "Brightness" or "Std. deviation". The sliders move right together, so their
// columns keep their places. Widths are in the layout's units, before scaling; 0 for none.
void FitCaptions(TFilterFormShape& shape, const std::array<int, 3>& captionTextWidths, int footnoteTextWidth);
