#pragma once
// The form a filter dialog builds in code for each Execute: sliders with scale and value labels,
// a check box or radio pair, OK and Cancel, and for the colour filters a preview of the filtered
// result that follows the sliders (a scaled source copy made once by one worker, the filtered
// copy by another, at most once per 100 ms of slider movement).
#include "image/PGraphic.h"
#include "image/ops/PGFilter.h"
#include "platform/Message.h"
#include "platform/Thread.h"

#include <QDialog>

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class TFilterDialog;
class TPGImage;

// The preview's restartable one-shot timer; tests install one they drive by hand.
class TFilterPreviewTimer {
public:
    virtual ~TFilterPreviewTimer() = default;
    // (Re)starts the countdown.
    virtual void Start(int ms) = 0;
    virtual void Stop() = 0;
    std::function<void()> OnTimer;
};
using TFilterPreviewTimerFactory = std::function<std::unique_ptr<TFilterPreviewTimer>()>;
// Replaces how forms make their timer (empty: a QTimer); returns the previous factory.
TFilterPreviewTimerFactory SetFilterPreviewTimerFactory(TFilterPreviewTimerFactory factory);

// The messages the preview workers post to the form.
constexpr int FilterMsgPreview = 0x400;
constexpr int FilterPreviewSourceReady = 1;
constexpr int FilterPreviewResult = 2;

// Scales the caller's source into the preview's 24-bit copy.
class TCreateSrcPGThread : public platform::Thread {
public:
    TCreateSrcPGThread() = default; // idle
    TCreateSrcPGThread(platform::MessageTarget* target, TPixelGraphic* source, TPixelGraphic* scaled);
    ~TCreateSrcPGThread() override;

protected:
    void Execute() override;

private:
    bool doNothing_ = true;
    platform::MessageTarget* target_ = nullptr;
    TPixelGraphic* source_ = nullptr;
    TPixelGraphic* scaled_ = nullptr;
};

// Filters the scaled copy with a filter object of its own.
class TCreateDestPGThread : public platform::Thread {
public:
    TCreateDestPGThread() = default; // idle
    TCreateDestPGThread(platform::MessageTarget* target, const TPixelGraphic* scaled, std::unique_ptr<TPGFilter> filter,
                        std::uint64_t generation);
    ~TCreateDestPGThread() override;

protected:
    void Execute() override;

private:
    bool doNothing_ = true;
    platform::MessageTarget* target_ = nullptr;
    const TPixelGraphic* scaled_ = nullptr;
    std::unique_ptr<TPGFilter> filter_;
    std::uint64_t generation_ = 0;
};

// The size of the preview's scaled copy of a width x height source in a clientW x clientH
// area: the source's size when it fits, else fitted keeping the aspect ratio (each side at
// least 1); 0 x 0 for an empty source.
QSize ScaledPreviewSize(int width, int height, int clientW, int clientH);

class TFilterDialogForm : public QDialog {
    Q_OBJECT

public:
    explicit TFilterDialogForm(TFilterDialog* dialog);
    // Stops and frees both workers and the scaled copy.
    ~TFilterDialogForm() override;

    // ---- For tests ----
    QSlider* TrackBar(int k) const { return trackBars_[k]; }
    QLabel* ValueLabel(int k) const { return valueLabels_[k]; }
    QLabel* CaptionLabel(int k) const { return captionLabels_[k]; }
    QCheckBox* CheckBox() const { return checkBox_; }
    QRadioButton* Radio(int i) const { return radios_[i]; }
    QPushButton* OKButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }
    TPGImage* Preview() const { return preview_; }
    const TPixelGraphic* ScaledCopy() const { return scaled_.get(); }
    bool SourceReady() const { return sourceReady_; }
    // Filtered previews started and shown so far.
    int ResultThreadsStarted() const { return resultThreadsStarted_; }
    int ResultsShown() const { return resultsShown_; }

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void Build();
    void SettingsChanged();
    void RestartPreview();
    void TimerFired();
    void StartSourceCopy();

    TFilterDialog* dialog_;
    std::array<QSlider*, 3> trackBars_{};
    std::array<QLabel*, 3> valueLabels_{};
    std::array<QLabel*, 3> captionLabels_{};
    QCheckBox* checkBox_ = nullptr;
    std::array<QRadioButton*, 2> radios_{};
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    TPGImage* preview_ = nullptr;

    std::unique_ptr<TPixelGraphic> scaled_;
    bool sourceReady_ = false;
    std::unique_ptr<platform::MessageTarget> target_;
    platform::GenerationCounter generation_;
    std::unique_ptr<TFilterPreviewTimer> timer_;
    std::unique_ptr<TCreateSrcPGThread> srcThread_;
    std::unique_ptr<TCreateDestPGThread> destThread_;
    int resultThreadsStarted_ = 0;
    int resultsShown_ = 0;
    bool centred_ = false;
};
