#pragma once
// The filter dialogs: non-visual components that own a filter, keep it in step with their
// settings and, in Execute, build and run a small form with sliders (and, for the colour
// filters, a live preview). Cancel restores the settings.
#include "image/PGraphic.h"
#include "image/ops/ConvFilter.h"
#include "image/ops/PGFilter.h"
#include "imageui/FilterDialogRules.h"
#include "platform/Types.h"

#include <QObject>

#include <array>
#include <functional>
#include <memory>
#include <string>

class TFilterDialogForm;

class TFilterDialog : public QObject {
    Q_OBJECT

public:
    ~TFilterDialog() override;

    // Builds and runs the form; True when the user pressed OK. Any other close restores the
    // settings saved at the start and writes them into the filter again.
    bool Execute();

    // The form while Execute runs (tests drive it).
    TFilterDialogForm* RunningForm() const { return form_; }

    // ---- What the form shows (read by the form) ----
    const TFilterSlider& Slider(int k) const { return sliders_[k]; }
    std::string ValueText(int k);
    const std::string& FormCaption() const { return formCaption_; }
    const std::string& Footnote() const { return footnote_; }
    bool HasPreview() const { return preview_; }
    struct TCheckBoxState {
        bool Enabled = false;
        bool Checked = false;
        std::string Caption;
    };
    struct TRadioPairState {
        bool Enabled = false;
        bool FirstChecked = false;
        std::string FirstCaption;
        bool SecondChecked = false;
        std::string SecondCaption;
    };
    const TCheckBoxState& CheckBox() const { return checkBox_; }
    const TRadioPairState& RadioPair() const { return radio_; }
    TFilterFormShape Shape() const;
    TPixelGraphic* Source() const { return source_; }

    // Preview settings of the form's preview control.
    TColor ProgressClockBkColor() const { return progressClockBkColor_; }
    void SetProgressClockBkColor(TColor v) { progressClockBkColor_ = v; }
    TColor ProgressClockLineColor() const { return progressClockLineColor_; }
    void SetProgressClockLineColor(TColor v) { progressClockLineColor_ = v; }
    bool ProgressClockVisible() const { return progressClockVisible_; }
    void SetProgressClockVisible(bool v) { progressClockVisible_ = v; }
    TPalette8BitSys24BitGraphic Palette8BitSys24BitGraphic() const { return palette24_; }
    void SetPalette8BitSys24BitGraphic(TPalette8BitSys24BitGraphic v) { palette24_ = v; }
    TPalette8BitSys8BitGraphic Palette8BitSys8BitGraphic() const { return palette8_; }
    void SetPalette8BitSys8BitGraphic(TPalette8BitSys8BitGraphic v) { palette8_ = v; }

    // The form's settings-changed handler: positions and states from the controls, then the
    // filter, then the change callback.
    void SettingsChanged(const std::array<int, 3>& positions, bool checked, bool firstRadio, bool secondRadio);

    // A new filter of the dialog's kind configured with the current settings (preview thread).
    std::unique_ptr<TPGFilter> NewConfiguredFilter();

    // Set while a previewing form runs.
    std::function<void()> OnChangeCallback;

protected:
    explicit TFilterDialog(QObject* owner);
    // Makes and configures the filter; each concrete dialog calls it from its constructor,
    // once its own fields have their defaults.
    void InitFilter();

    virtual void PrepareTexts() {}
    virtual std::unique_ptr<TPGFilter> CreateFilter() = 0;
    virtual void UpdateFilter(TPGFilter& Filter) = 0;
    virtual std::string GetValueText1() { return PercentText(sliders_[0].Position); }
    virtual std::string GetValueText2() { return PercentText(sliders_[1].Position); }
    virtual std::string GetValueText3() { return PercentText(sliders_[2].Position); }
    virtual void SaveSettings() {}
    virtual void RestoreSettings() {}

    // Writes the settings into the dialog's own filter.
    void UpdateOwnFilter() { UpdateFilter(*filter_); }
    TPGFilter& OwnFilter() { return *filter_; }
    // The locale's decimal separator for the value labels.
    static std::string DecimalPoint();

    std::array<TFilterSlider, 3> sliders_;
    std::string footnote_;
    std::string formCaption_;
    bool preview_ = false;
    TCheckBoxState checkBox_;
    TRadioPairState radio_;
    TPixelGraphic* source_ = nullptr;

private:
    std::unique_ptr<TPGFilter> filter_;
    TFilterDialogForm* form_ = nullptr;
    TColor progressClockBkColor_;
    TColor progressClockLineColor_;
    bool progressClockVisible_ = false;
    TPalette8BitSys24BitGraphic palette24_ = pOptimized252Sys16;
    TPalette8BitSys8BitGraphic palette8_ = pOptimized252Sys16;
};

class TPreviewFilterDialog : public TFilterDialog {
    Q_OBJECT

public:
    // Keeps Source (read, never changed) as the preview source, then Execute.
    bool ExecuteOn(TPixelGraphic* Source);
    // The dialog's filter configured with the current settings; it stays owned by the dialog.
    TPGFilter* GetFilter();

protected:
    explicit TPreviewFilterDialog(QObject* owner);
};

// Three table sliders (RGB, CMY, HLS, HSV).
class TXXXFilterDialog : public TPreviewFilterDialog {
    Q_OBJECT

protected:
    explicit TXXXFilterDialog(QObject* owner);
    void UpdateFilter(TPGFilter& Filter) override;
    void SaveSettings() override;
    void RestoreSettings() override;
    // Sets slider k's position clamped to its range; when changed, updates the filter.
    void SetPosition(int k, int value);
    // Hue sliders use the hue table and the degree texts.
    void MakeHueSlider();
    bool hue_ = false;
    std::string GetValueText1() override;

private:
    std::array<int, 3> saved_{};
};

class TRGBFilterDialog : public TXXXFilterDialog {
    Q_OBJECT
public:
    explicit TRGBFilterDialog(QObject* owner = nullptr);
    int Red() const { return sliders_[0].Position; }
    void SetRed(int v) { SetPosition(0, v); }
    int Green() const { return sliders_[1].Position; }
    void SetGreen(int v) { SetPosition(1, v); }
    int Blue() const { return sliders_[2].Position; }
    void SetBlue(int v) { SetPosition(2, v); }

protected:
    void PrepareTexts() override;
    std::unique_ptr<TPGFilter> CreateFilter() override { return std::make_unique<TRGBFilter>(); }
};

class TCMYFilterDialog : public TXXXFilterDialog {
    Q_OBJECT
public:
    explicit TCMYFilterDialog(QObject* owner = nullptr);
    int Cyan() const { return sliders_[0].Position; }
    void SetCyan(int v) { SetPosition(0, v); }
    int Magenta() const { return sliders_[1].Position; }
    void SetMagenta(int v) { SetPosition(1, v); }
    int Yellow() const { return sliders_[2].Position; }
    void SetYellow(int v) { SetPosition(2, v); }

protected:
    void PrepareTexts() override;
    std::unique_ptr<TPGFilter> CreateFilter() override { return std::make_unique<TCMYFilter>(); }
};

class THLSFilterDialog : public TXXXFilterDialog {
    Q_OBJECT
public:
    explicit THLSFilterDialog(QObject* owner = nullptr);
    int H() const { return sliders_[0].Position; }
    // Wraps into -180..180 by steps of 360.
    void SetH(int v);
    int L() const { return sliders_[1].Position; }
    void SetL(int v) { SetPosition(1, v); }
    int S() const { return sliders_[2].Position; }
    void SetS(int v) { SetPosition(2, v); }

protected:
    void PrepareTexts() override;
    std::unique_ptr<TPGFilter> CreateFilter() override { return std::make_unique<THLSFilter>(); }
};

class THSVFilterDialog : public TXXXFilterDialog {
    Q_OBJECT
public:
    explicit THSVFilterDialog(QObject* owner = nullptr);
    int H() const { return sliders_[0].Position; }
    void SetH(int v);
    int S() const { return sliders_[1].Position; }
    void SetS(int v) { SetPosition(1, v); }
    int V() const { return sliders_[2].Position; }
    void SetV(int v) { SetPosition(2, v); }

protected:
    void PrepareTexts() override;
    std::unique_ptr<TPGFilter> CreateFilter() override { return std::make_unique<THSVFilter>(); }
};

class TBCGFilterDialog : public TPreviewFilterDialog {
    Q_OBJECT
public:
    explicit TBCGFilterDialog(QObject* owner = nullptr);
    int Brightness() const { return sliders_[0].Position; }
    void SetBrightness(int v);
    // Read back as round(5^(position / 100) x 100) / 100.
    long double Contrast() const { return LogPositionValue(sliders_[1].Position); }
    void SetContrast(long double v) { sliders_[1].Position = LogPosition(v); }
    long double Gamma() const { return LogPositionValue(sliders_[2].Position); }
    void SetGamma(long double v) { sliders_[2].Position = LogPosition(v); }
    bool UseY() const { return radio_.SecondChecked; }
    void SetUseY(bool v);

protected:
    void PrepareTexts() override;
    std::unique_ptr<TPGFilter> CreateFilter() override { return std::make_unique<TBCGFilter>(); }
    void UpdateFilter(TPGFilter& Filter) override;
    std::string GetValueText2() override;
    std::string GetValueText3() override;
    void SaveSettings() override;
    void RestoreSettings() override;

private:
    std::array<int, 3> saved_{};
    bool savedUseY_ = false;
};

class TGrayScaleFilterDialog : public TPreviewFilterDialog {
    Q_OBJECT
public:
    explicit TGrayScaleFilterDialog(QObject* owner = nullptr);
    bool RGBWeighting() const { return checkBox_.Checked; }
    void SetRGBWeighting(bool v) { checkBox_.Checked = v; }

protected:
    void PrepareTexts() override;
    std::unique_ptr<TPGFilter> CreateFilter() override { return std::make_unique<TGrayScaleFilter>(); }
    void UpdateFilter(TPGFilter& Filter) override;
    void SaveSettings() override { saved_ = checkBox_.Checked; }
    void RestoreSettings() override { checkBox_.Checked = saved_; }

private:
    bool saved_ = true;
};

class TNegativeFilterDialog : public TPreviewFilterDialog {
    Q_OBJECT
public:
    explicit TNegativeFilterDialog(QObject* owner = nullptr);

protected:
    void PrepareTexts() override;
    std::unique_ptr<TPGFilter> CreateFilter() override { return std::make_unique<TNegativeFilter>(); }
    void UpdateFilter(TPGFilter&) override {}
};

// The convolution dialogs: slider 1 a standard deviation (or radius), slider 2 a strength.
class TConvFilterDialog : public TFilterDialog {
    Q_OBJECT
public:
    long double StdDeviation() const { return sliders_[0].Position / 100.0L; }
    // Clamped to 0.4..1.3; stored as hundredths.
    void SetStdDeviation(long double v) { sliders_[0].Position = HundredthsPosition(v, 0.4L, 1.3L); }
    int Percent() const { return sliders_[1].Position; }
    // Clamped to the strength slider's range.
    void SetPercent(int v);
    TDistributionShape DistributionShape() const { return shape_; }
    void SetDistributionShape(TDistributionShape v);
    bool UseDistance() const { return useDistance_; }
    void SetUseDistance(bool v);

protected:
    explicit TConvFilterDialog(QObject* owner);
    std::unique_ptr<TPGFilter> CreateFilter() override { return std::make_unique<TConvFilter>(); }
    std::string GetValueText1() override;
    std::string GetValueText2() override;
    void SaveSettings() override;
    void RestoreSettings() override;
    // The standard-deviation and strength sliders with their defaults.
    void MakeStdDeviationSlider(int defaultPosition);
    void MakeStrengthSlider(int min, int max, int defaultPosition, int captionWidth);

    TDistributionShape shape_ = dsGaussian;
    bool useDistance_ = true;

private:
    int savedStd_ = 0;
    int savedPercent_ = 0;
};

class TSharpenFilterDialog : public TConvFilterDialog {
    Q_OBJECT
public:
    explicit TSharpenFilterDialog(QObject* owner = nullptr);

protected:
    void PrepareTexts() override;
    void UpdateFilter(TPGFilter& Filter) override;
};

class TDetailFilterDialog : public TConvFilterDialog {
    Q_OBJECT
public:
    explicit TDetailFilterDialog(QObject* owner = nullptr);

protected:
    void PrepareTexts() override;
    void UpdateFilter(TPGFilter& Filter) override;
};

class TSmoothFilterDialog : public TConvFilterDialog {
    Q_OBJECT
public:
    explicit TSmoothFilterDialog(QObject* owner = nullptr);

protected:
    void PrepareTexts() override;
    void UpdateFilter(TPGFilter& Filter) override;
};

class TBlurFilterDialog : public TConvFilterDialog {
    Q_OBJECT
public:
    explicit TBlurFilterDialog(QObject* owner = nullptr);
    long double Radius() const { return sliders_[0].Position / 100.0L; }
    // Clamped to 0.5..5; stored as hundredths.
    void SetRadius(long double v) { sliders_[0].Position = HundredthsPosition(v, 0.5L, 5.0L); }

protected:
    void PrepareTexts() override;
    void UpdateFilter(TPGFilter& Filter) override;
};

class TContourFilterDialog : public TConvFilterDialog {
    Q_OBJECT
public:
    explicit TContourFilterDialog(QObject* owner = nullptr);
    bool BlackBk() const { return radio_.SecondChecked; }
    void SetBlackBk(bool v);

protected:
    void PrepareTexts() override;
    void UpdateFilter(TPGFilter& Filter) override;
    void SaveSettings() override;
    void RestoreSettings() override;

private:
    bool savedBlackBk_ = false;
};
