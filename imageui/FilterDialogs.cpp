/*
 * Dialog components that own a filter and keep it in step with three sliders, a check box and a
 * radio pair. Each concrete constructor sets its slider ranges and defaults, then calls
 * InitFilter. Execute saves the settings, fills the texts through PrepareTexts and runs the form
 * modally. The form's changes come back through SettingsChanged, which rewrites the filter and
 * calls OnChangeCallback. Closing without OK restores the saved settings and writes them into the
 * filter again.
 */
#include "imageui/FilterDialogs.h"

#include "image/MessageTable.h"
#include "imageui/FilterDialogForm.h"
#include "imageui/PGColors.h"

#include <QLocale>

#include <algorithm>

namespace {

// A slider of -100..100 by tens with the percent scale (RGB, CMY, lightness, saturation, value,
// brightness).
TFilterSlider PercentSlider(int captionWidth) {
    // Neutral and Position keep their default 0, the centre of -100..100. With Frequency 10, the
    // track bar has 21 ticks.
    TFilterSlider s;
    s.Enabled = true;
    s.Min = -100;
    s.Max = 100;
    s.Frequency = 10;
    s.CaptionWidth = captionWidth;
    s.ValueWidth = 32;
    return s;
}

void PercentScale(TFilterSlider& s) {
    s.ScaleLeft = "-100%";
    // The centre text is PGText(82) followed by "0%". The hue scale in TableTexts builds its
    // centre the same way.
    s.ScaleCenter = PGText(82) + "0%";
    s.ScaleRight = "+100%";
}

// Neutral and Position both start at the default position, so the track bar marks the default as
// its one-value selection.
TFilterSlider RangeSlider(int min, int max, int frequency, int position, int captionWidth) {
    TFilterSlider s;
    s.Enabled = true;
    s.Min = min;
    s.Max = max;
    s.Frequency = frequency;
    s.Neutral = position;
    s.Position = position;
    s.CaptionWidth = captionWidth;
    s.ValueWidth = 32;
    return s;
}

} // namespace

// ---- TFilterDialog ----

TFilterDialog::TFilterDialog(QObject* owner)
    : QObject(owner), progressClockBkColor_(clBtnFace), progressClockLineColor_(clBtnShadow) {}

TFilterDialog::~TFilterDialog() = default;

// Constructors call this after their own defaults are set. Once the most derived constructor runs,
// CreateFilter and UpdateFilter dispatch to its overrides; from the TFilterDialog constructor they
// would not.
void TFilterDialog::InitFilter() {
    filter_ = CreateFilter();
    UpdateFilter(*filter_);
}

std::string TFilterDialog::DecimalPoint() { return QLocale().decimalPoint().toStdString(); }

// Any k other than 0 or 1 takes the third slider's text.
std::string TFilterDialog::ValueText(int k) {
    switch (k) {
    case 0: return GetValueText1();
    case 1: return GetValueText2();
    default: return GetValueText3();
    }
}

// Footnote is set only once PrepareTexts has filled footnote_, which Execute does first. Before
// that, a dialog with a footnote reports none.
TFilterFormShape TFilterDialog::Shape() const {
    TFilterFormShape s;
    s.Sliders = sliders_;
    s.Preview = preview_;
    s.CheckBox = checkBox_.Enabled;
    s.RadioPair = radio_.Enabled;
    s.Footnote = !footnote_.empty();
    return s;
}

// PrepareTexts runs on every Execute, so the captions follow the current message texts.
bool TFilterDialog::Execute() {
    SaveSettings();
    PrepareTexts();
    bool ok = false;
    {
        // The form lives only in this block. form_ is cleared before the form is destroyed, so
        // RunningForm never returns a dangling pointer.
        TFilterDialogForm form(this);
        form_ = &form;
        ok = form.exec() == QDialog::Accepted;
        form_ = nullptr;
    }
    // Cleared on every exit, OK included, so a callback set for one run does not fire on later
    // setter calls.
    OnChangeCallback = nullptr;
    if (!ok) {
        RestoreSettings();
        UpdateOwnFilter();
    }
    return ok;
}

void TFilterDialog::SettingsChanged(const std::array<int, 3>& positions, bool checked, bool firstRadio,
                                    bool secondRadio) {
    // Disabled sliders keep their positions, whatever the form passes for them.
    for (int k = 0; k < 3; ++k)
        if (sliders_[k].Enabled) sliders_[k].Position = positions[k];
    checkBox_.Checked = checked;
    radio_.FirstChecked = firstRadio;
    radio_.SecondChecked = secondRadio;
    UpdateOwnFilter();
    if (OnChangeCallback) OnChangeCallback();
}

// A separate filter, apart from filter_, which the caller owns. Configuring it reads the dialog's
// current settings.
std::unique_ptr<TPGFilter> TFilterDialog::NewConfiguredFilter() {
    std::unique_ptr<TPGFilter> f = CreateFilter();
    UpdateFilter(*f);
    return f;
}

// ---- TPreviewFilterDialog ----

TPreviewFilterDialog::TPreviewFilterDialog(QObject* owner) : TFilterDialog(owner) { preview_ = true; }

bool TPreviewFilterDialog::ExecuteOn(TPixelGraphic* Source) {
    source_ = Source;
    const bool ok = Execute();
    // The caller may free its image afterwards; a later Execute must not preview it.
    source_ = nullptr;
    return ok;
}

TPGFilter* TPreviewFilterDialog::GetFilter() {
    // The filter is rewritten first, so setters that do not update it themselves, such as
    // SetBrightness or SetContrast, take effect here.
    UpdateOwnFilter();
    return &OwnFilter();
}

// ---- Table dialogs ----

TXXXFilterDialog::TXXXFilterDialog(QObject* owner) : TPreviewFilterDialog(owner) {
    // Each slider is a percent slider with caption width 14. Hue dialogs reshape slider 0
    // afterwards in MakeHueSlider.
    for (auto& s : sliders_) s = PercentSlider(14);
}

void TXXXFilterDialog::MakeHueSlider() {
    hue_ = true;
    // With Frequency 15 over -180..180, the track bar has 25 ticks.
    sliders_[0].Min = -180;
    sliders_[0].Max = 180;
    sliders_[0].Frequency = 15;
}

void TXXXFilterDialog::SetPosition(int k, int value) {
    // An unchanged position returns early and leaves the filter untouched. A clamped value counts
    // as a change only if it differs: 150 on a -100..100 slider stores 100.
    value = std::clamp(value, sliders_[k].Min, sliders_[k].Max);
    if (value == sliders_[k].Position) return;
    sliders_[k].Position = value;
    UpdateOwnFilter();
}

std::string TXXXFilterDialog::GetValueText1() {
    return hue_ ? DegreeText(sliders_[0].Position) : PercentText(sliders_[0].Position);
}

void TXXXFilterDialog::UpdateFilter(TPGFilter& Filter) {
    auto& f = static_cast<TXXXFilter&>(Filter);
    // For a hue slider, position 90 shifts every entry by 90 x 256 div 360 = 64, wrapping within
    // 0..255.
    f.T0 = hue_ ? HueTable(sliders_[0].Position) : ShiftTable(sliders_[0].Position);
    f.T1 = ShiftTable(sliders_[1].Position);
    f.T2 = ShiftTable(sliders_[2].Position);
}

void TXXXFilterDialog::SaveSettings() {
    for (int k = 0; k < 3; ++k) saved_[k] = sliders_[k].Position;
}

void TXXXFilterDialog::RestoreSettings() {
    for (int k = 0; k < 3; ++k) sliders_[k].Position = saved_[k];
}

// Texts of the three table dialogs: caption, slider captions, percent scales (hue: degrees).
static void TableTexts(std::array<TFilterSlider, 3>& sliders, std::string& caption, int formCaption, int c1, int c2,
                       int c3, bool hue) {
    caption = PGText(formCaption);
    sliders[0].Caption = PGText(c1);
    sliders[1].Caption = PGText(c2);
    sliders[2].Caption = PGText(c3);
    // Every slider first gets the percent scale. The hue slider's three texts are then overwritten
    // with degrees.
    for (auto& s : sliders) PercentScale(s);
    if (hue) {
        const std::string deg = PGText(83);
        sliders[0].ScaleLeft = "-180" + deg;
        sliders[0].ScaleCenter = PGText(82) + "0" + deg;
        sliders[0].ScaleRight = "+180" + deg;
    }
}

TRGBFilterDialog::TRGBFilterDialog(QObject* owner) : TXXXFilterDialog(owner) { InitFilter(); }
void TRGBFilterDialog::PrepareTexts() { TableTexts(sliders_, formCaption_, 44, 45, 46, 47, false); }

TCMYFilterDialog::TCMYFilterDialog(QObject* owner) : TXXXFilterDialog(owner) { InitFilter(); }
void TCMYFilterDialog::PrepareTexts() { TableTexts(sliders_, formCaption_, 48, 49, 50, 51, false); }

THLSFilterDialog::THLSFilterDialog(QObject* owner) : TXXXFilterDialog(owner) {
    MakeHueSlider();
    InitFilter();
}
void THLSFilterDialog::PrepareTexts() { TableTexts(sliders_, formCaption_, 56, 57, 58, 59, true); }
// WrapHue brings the value into -180..180 first, so the clamp in SetPosition leaves it alone. 200
// gives -160.
void THLSFilterDialog::SetH(int v) { SetPosition(0, WrapHue(v)); }

THSVFilterDialog::THSVFilterDialog(QObject* owner) : TXXXFilterDialog(owner) {
    MakeHueSlider();
    InitFilter();
}
void THSVFilterDialog::PrepareTexts() { TableTexts(sliders_, formCaption_, 60, 57, 59, 61, true); }
void THSVFilterDialog::SetH(int v) { SetPosition(0, WrapHue(v)); }

// ---- Brightness, contrast, gamma ----

TBCGFilterDialog::TBCGFilterDialog(QObject* owner) : TPreviewFilterDialog(owner) {
    sliders_[0] = PercentSlider(55);
    // Frequency 100 over -100..100 puts ticks at -100, 0 and 100. These are 5^-1 = 0.20, 5^0 =
    // 1.00 and 5^1 = 5.00, the scale texts in PrepareTexts.
    sliders_[1] = RangeSlider(-100, 100, 100, 0, 55);
    sliders_[2] = RangeSlider(-100, 100, 100, 0, 55);
    radio_.Enabled = true;
    radio_.FirstChecked = true;
    InitFilter();
}

void TBCGFilterDialog::PrepareTexts() {
    formCaption_ = PGText(69);
    sliders_[0].Caption = PGText(66);
    sliders_[1].Caption = PGText(67);
    sliders_[2].Caption = PGText(63);
    PercentScale(sliders_[0]);
    for (int k = 1; k < 3; ++k) {
        sliders_[k].ScaleLeft = "0.20";
        sliders_[k].ScaleCenter = "1.00";
        sliders_[k].ScaleRight = "5.00";
    }
    radio_.FirstCaption = PGText(64);
    radio_.SecondCaption = PGText(65);
    footnote_ = PGText(68);
}

// The filter is not rewritten here. GetFilter or the form's next change does that.
void TBCGFilterDialog::SetBrightness(int v) { sliders_[0].Position = std::clamp(v, -100, 100); }

// Exactly one of the two radios stays checked. UseY reads the second.
void TBCGFilterDialog::SetUseY(bool v) {
    radio_.SecondChecked = v;
    radio_.FirstChecked = !v;
}

std::string TBCGFilterDialog::GetValueText2() { return TwoDecimalsText(Contrast(), DecimalPoint()); }
std::string TBCGFilterDialog::GetValueText3() { return TwoDecimalsText(Gamma(), DecimalPoint()); }

void TBCGFilterDialog::UpdateFilter(TPGFilter& Filter) {
    auto& f = static_cast<TBCGFilter&>(Filter);
    f.Brightness = sliders_[0].Position;
    // The filter receives the unrounded factor. Position 50 passes 5^0.5 ≈ 2.236, while Contrast
    // reads back 2.24.
    f.Contrast = LogPositionFactor(sliders_[1].Position);
    f.Gamma = LogPositionFactor(sliders_[2].Position);
    f.UseY = UseY();
}

void TBCGFilterDialog::SaveSettings() {
    for (int k = 0; k < 3; ++k) saved_[k] = sliders_[k].Position;
    // The radio state is saved as well, so Cancel also restores the luminance choice.
    savedUseY_ = UseY();
}

void TBCGFilterDialog::RestoreSettings() {
    for (int k = 0; k < 3; ++k) sliders_[k].Position = saved_[k];
    SetUseY(savedUseY_);
}

// ---- Grey scale and negative ----

TGrayScaleFilterDialog::TGrayScaleFilterDialog(QObject* owner) : TPreviewFilterDialog(owner) {
    checkBox_.Enabled = true;
    checkBox_.Checked = true;
    InitFilter();
}

void TGrayScaleFilterDialog::PrepareTexts() {
    formCaption_ = PGText(70);
    checkBox_.Caption = PGText(71);
}

void TGrayScaleFilterDialog::UpdateFilter(TPGFilter& Filter) {
    static_cast<TGrayScaleFilter&>(Filter).SetRGBWeighting(checkBox_.Checked);
}

TNegativeFilterDialog::TNegativeFilterDialog(QObject* owner) : TPreviewFilterDialog(owner) { InitFilter(); }
void TNegativeFilterDialog::PrepareTexts() { formCaption_ = PGText(62); }

// ---- Convolution ----

TConvFilterDialog::TConvFilterDialog(QObject* owner) : TFilterDialog(owner) {}

void TConvFilterDialog::MakeStdDeviationSlider(int defaultPosition) {
    // Positions are hundredths: the range 40..130 is 0.40..1.30, matching the scale texts. Default
    // 75 reads 0.75.
    sliders_[0] = RangeSlider(40, 130, 10, defaultPosition, 75);
}

void TConvFilterDialog::MakeStrengthSlider(int min, int max, int defaultPosition, int captionWidth) {
    // There are ten tick steps across the range's top value. 100 gives a tick every 10, and 1000
    // every 100.
    sliders_[1] = RangeSlider(min, max, max / 10, defaultPosition, captionWidth);
}

void TConvFilterDialog::SetPercent(int v) { sliders_[1].Position = std::clamp(v, sliders_[1].Min, sliders_[1].Max); }

void TConvFilterDialog::SetDistributionShape(TDistributionShape v) {
    // Setting the current shape again skips the filter update.
    if (v == shape_) return;
    shape_ = v;
    UpdateOwnFilter();
}

void TConvFilterDialog::SetUseDistance(bool v) {
    if (v == useDistance_) return;
    useDistance_ = v;
    UpdateOwnFilter();
}

// Position 75 gives 0.75, shown as "0.75" with the locale's separator.
std::string TConvFilterDialog::GetValueText1() { return TwoDecimalsText(sliders_[0].Position / 100.0L, DecimalPoint()); }
std::string TConvFilterDialog::GetValueText2() { return std::to_string(sliders_[1].Position) + "%"; }

// Only the two slider positions are saved. Shape and distance flag are not part of Cancel's
// restore.
void TConvFilterDialog::SaveSettings() {
    savedStd_ = sliders_[0].Position;
    savedPercent_ = sliders_[1].Position;
}

void TConvFilterDialog::RestoreSettings() {
    sliders_[0].Position = savedStd_;
    sliders_[1].Position = savedPercent_;
}

// Caption, slider captions and scale texts of a convolution dialog.
static void ConvTexts(std::array<TFilterSlider, 3>& sliders, std::string& caption, int formCaption, int c1,
                      const char* left1, const char* right1, const char* left2, const char* right2) {
    caption = PGText(formCaption);
    sliders[0].Caption = PGText(c1);
    sliders[0].ScaleLeft = left1;
    sliders[0].ScaleRight = right1;
    sliders[1].Caption = PGText(73);
    sliders[1].ScaleLeft = left2;
    sliders[1].ScaleRight = right2;
}

TSharpenFilterDialog::TSharpenFilterDialog(QObject* owner) : TConvFilterDialog(owner) {
    MakeStdDeviationSlider(75);
    MakeStrengthSlider(10, 100, 50, 75);
    InitFilter();
}
void TSharpenFilterDialog::PrepareTexts() { ConvTexts(sliders_, formCaption_, 74, 72, "0.40", "1.30", "10%", "100%"); }
void TSharpenFilterDialog::UpdateFilter(TPGFilter& Filter) {
    static_cast<TConvFilter&>(Filter).SetupSharpen(shape_, useDistance_, Percent(), StdDeviation());
}

TDetailFilterDialog::TDetailFilterDialog(QObject* owner) : TConvFilterDialog(owner) {
    MakeStdDeviationSlider(75);
    MakeStrengthSlider(10, 100, 75, 75);
    InitFilter();
}
void TDetailFilterDialog::PrepareTexts() { ConvTexts(sliders_, formCaption_, 75, 72, "0.40", "1.30", "10%", "100%"); }
void TDetailFilterDialog::UpdateFilter(TPGFilter& Filter) {
    static_cast<TConvFilter&>(Filter).SetupDetail(shape_, useDistance_, Percent(), StdDeviation());
}

TSmoothFilterDialog::TSmoothFilterDialog(QObject* owner) : TConvFilterDialog(owner) {
    MakeStdDeviationSlider(130);
    MakeStrengthSlider(10, 100, 100, 75);
    InitFilter();
}
void TSmoothFilterDialog::PrepareTexts() { ConvTexts(sliders_, formCaption_, 76, 72, "0.40", "1.30", "10%", "100%"); }
void TSmoothFilterDialog::UpdateFilter(TPGFilter& Filter) {
    static_cast<TConvFilter&>(Filter).SetupSmooth(shape_, useDistance_, Percent(), StdDeviation());
}

TBlurFilterDialog::TBlurFilterDialog(QObject* owner) : TConvFilterDialog(owner) {
    // Radius hundredths 50..500 by 50 is 0.50..5.00. Default 250 reads 2.50. The caption column is
    // narrower, at 50.
    sliders_[0] = RangeSlider(50, 500, 50, 250, 50);
    MakeStrengthSlider(10, 100, 100, 50);
    InitFilter();
}
void TBlurFilterDialog::PrepareTexts() { ConvTexts(sliders_, formCaption_, 78, 77, "0.50", "5.00", "10%", "100%"); }
void TBlurFilterDialog::UpdateFilter(TPGFilter& Filter) {
    static_cast<TConvFilter&>(Filter).SetupBlur(Percent(), Radius());
}

TContourFilterDialog::TContourFilterDialog(QObject* owner) : TConvFilterDialog(owner) {
    // Contour starts from the rectangular shape, unlike the other convolution dialogs' default.
    shape_ = dsRect;
    MakeStdDeviationSlider(100);
    // Strength runs 100..1000% with ticks every 100. The default sits at the bottom of the range.
    MakeStrengthSlider(100, 1000, 100, 75);
    radio_.Enabled = true;
    radio_.FirstChecked = true;
    InitFilter();
}
void TContourFilterDialog::PrepareTexts() {
    ConvTexts(sliders_, formCaption_, 79, 72, "0.40", "1.30", "100%", "1000%");
    radio_.FirstCaption = PGText(80);
    radio_.SecondCaption = PGText(81);
}
void TContourFilterDialog::SetBlackBk(bool v) {
    radio_.SecondChecked = v;
    radio_.FirstChecked = !v;
}
void TContourFilterDialog::UpdateFilter(TPGFilter& Filter) {
    // The filter gets the negation of BlackBk, so the first radio passes true.
    static_cast<TConvFilter&>(Filter).SetupContour(shape_, useDistance_, !BlackBk(), Percent(), StdDeviation());
}
void TContourFilterDialog::SaveSettings() {
    // The base class keeps the two positions. The background choice is saved on top of them.
    TConvFilterDialog::SaveSettings();
    savedBlackBk_ = BlackBk();
}
void TContourFilterDialog::RestoreSettings() {
    TConvFilterDialog::RestoreSettings();
    SetBlackBk(savedBlackBk_);
}
