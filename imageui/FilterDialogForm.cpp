/*
 * Builds a filter dialog's form in code from the dialog's shape and runs its live preview. The
 * constructor lays out the widgets, then, when there is a preview, hooks the dialog's change
 * callback and starts a worker that copies the source into the 24-bit scaled_ copy; that worker
 * posts a message the form receives in event. Each settings change advances the generation and
 * restarts a 100 ms one-shot timer, whose firing starts a second worker filtering scaled_ with a
 * fresh filter object. A result is shown only if no change came after its worker started, and
 * scaled_ outlives both workers that use it.
 */
#include "imageui/FilterDialogForm.h"

#include "image/MessageTable.h"
#include "imageui/FilterDialogRules.h"
#include "imageui/FilterDialogs.h"
#include "imageui/PGImage.h"
#include "platform/Numbers.h"
#include "platform/qt/PostMessage.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>

#include <algorithm>

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
QRect R(const TFormRect& r) { return QRect(r.Left, r.Top, r.Width, r.Height); }

using TImagePayload = platform::ValuePayload<std::unique_ptr<TPixelGraphic>>;

// Wraps a single-shot QTimer; a Start during the countdown restarts it, so the callback fires
// once, ms after the last Start.
class TQtPreviewTimer : public TFilterPreviewTimer {
public:
    TQtPreviewTimer() {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (OnTimer) OnTimer();
        });
    }
    void Start(int ms) override { timer_.start(ms); }
    void Stop() override { timer_.stop(); }

private:
    QTimer timer_;
};

// A function-local static, so the factory exists whenever a form first asks; it stays empty until
// a test installs one.
TFilterPreviewTimerFactory& TimerFactory() {
    static TFilterPreviewTimerFactory factory;
    return factory;
}

// An installed factory wins; otherwise a real QTimer.
std::unique_ptr<TFilterPreviewTimer> MakeTimer() {
    if (TimerFactory()) return TimerFactory()();
    return std::make_unique<TQtPreviewTimer>();
}

// A track bar with ticks every Frequency and a mark at the neutral position.
class TFilterTrackBar : public QSlider {
public:
    TFilterTrackBar(QWidget* parent, int neutral) : QSlider(Qt::Horizontal, parent), neutral_(neutral) {
        setTickPosition(QSlider::TicksBelow);
    }

protected:
    // Paints the standard slider, then a small T-shaped mark just above the groove at the neutral
    // value.
    void paintEvent(QPaintEvent* e) override {
        QSlider::paintEvent(e);
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        const QRect groove = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
        const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
        // The handle's centre travels over span pixels: a groove at x 0 and 240 wide, a handle 10
        // wide, range -100..100 and neutral 0 give span 230, position 115 and x = 0 + 5 + 115 =
        // 120.
        const int span = groove.width() - handle.width();
        const int x = groove.left() + handle.width() / 2 +
                      QStyle::sliderPositionFromValue(minimum(), maximum(), neutral_, span, opt.upsideDown);
        QPainter p(this);
        p.setPen(palette().color(QPalette::Highlight));
        p.drawLine(x - 2, groove.top() - 2, x + 2, groove.top() - 2);
        p.drawLine(x, groove.top() - 2, x, groove.top());
    }

private:
    int neutral_;
};

QLabel* MakeLabel(QWidget* parent, const TFormRect& at, const std::string& text, Qt::Alignment align) {
    auto* label = new QLabel(Q(text), parent);
    label->setGeometry(R(at));
    label->setAlignment(align | Qt::AlignTop);
    return label;
}

// The class library's ScaleBy: positions and sizes scaled by num / den through MulDiv,
// right and bottom edges scaled as edges so that neighbours stay adjacent.
QRect ScaleRect(const QRect& r, int num, int den) {
    // Example with num 150, den 100: left 10, width 20 becomes left 15, and the right edge 30
    // becomes 45, so the width is 30.
    const int left = platform::MulDiv(r.left(), num, den);
    const int top = platform::MulDiv(r.top(), num, den);
    return QRect(left, top, platform::MulDiv(r.left() + r.width(), num, den) - left,
                 platform::MulDiv(r.top() + r.height(), num, den) - top);
}

int PixelsPerInch() {
    const QScreen* s = QGuiApplication::primaryScreen();
    // 96 when there is no primary screen.
    return s ? qRound(s->logicalDotsPerInch()) : 96;
}

} // namespace

TFilterPreviewTimerFactory SetFilterPreviewTimerFactory(TFilterPreviewTimerFactory factory) {
    // Swapping hands back the previous factory so a test can restore it.
    std::swap(TimerFactory(), factory);
    return factory;
}

QSize ScaledPreviewSize(int width, int height, int clientW, int clientH) {
    // Client sizes are raised to 1 so the ratios below never divide by zero.
    if (width <= 0 || height <= 0) return QSize(0, 0);
    clientW = std::max(1, clientW);
    clientH = std::max(1, clientH);
    if (width <= clientW && height <= clientH) return QSize(width, height);
    // The wider aspect decides which side is pinned: 400 x 200 into 140 x 140 has ratio 2 > 1, so
    // the width becomes 140 and the height round(200 * 140 / 400) = 70.
    if ((long double)width / height > (long double)clientW / clientH)
        return QSize(clientW, int(std::max<std::int64_t>(1, platform::Round((long double)height * clientW / width))));
    return QSize(int(std::max<std::int64_t>(1, platform::Round((long double)width * clientH / height))), clientH);
}

// ---- Workers ----

TCreateSrcPGThread::TCreateSrcPGThread(platform::MessageTarget* target, TPixelGraphic* source, TPixelGraphic* scaled)
    : doNothing_(false), target_(target), source_(source), scaled_(scaled) {}

// Terminate, then WaitFor: the thread must end before the form frees the graphics it points at.
TCreateSrcPGThread::~TCreateSrcPGThread() {
    Terminate();
    WaitFor();
}

void TCreateSrcPGThread::Execute() {
    if (doNothing_ || Terminated()) return;
    // The progress callback is how Terminate reaches a running copy: it sets abort once the thread
    // is told to stop. It is cleared on both exits because it captures this.
    scaled_->OnProgress = [this](TPixelGraphic*, int, int, bool& abort) { abort = Terminated(); };
    try {
        scaled_->CopyRect(source_);
    } catch (...) {
        // No preview then; the dialog still works.
        scaled_->OnProgress = nullptr;
        return;
    }
    scaled_->OnProgress = nullptr;
    // A terminated copy posts nothing, so the form never marks a half-made copy as ready.
    if (!Terminated()) target_->Post(FilterMsgPreview, FilterPreviewSourceReady, nullptr, 0);
}

TCreateDestPGThread::TCreateDestPGThread(platform::MessageTarget* target, const TPixelGraphic* scaled,
                                         std::unique_ptr<TPGFilter> filter, std::uint64_t generation)
    : doNothing_(false), target_(target), scaled_(scaled), filter_(std::move(filter)), generation_(generation) {}

TCreateDestPGThread::~TCreateDestPGThread() {
    Terminate();
    WaitFor();
}

void TCreateDestPGThread::Execute() {
    if (doNothing_) return;
    try {
        // The result is a new graphic, so the scaled copy that later workers share is not written
        // here.
        auto result = std::make_unique<TPixelGraphic>();
        result->OnProgress = [this](TPixelGraphic*, int, int, bool& abort) { abort = Terminated(); };
        result->ApplyFilter(filter_.get(), const_cast<TPixelGraphic*>(scaled_));
        result->OnProgress = nullptr;
        // The generation travels with the result so the form can drop it if the settings changed
        // meanwhile.
        if (!Terminated())
            target_->Post(FilterMsgPreview, FilterPreviewResult, std::make_unique<TImagePayload>(std::move(result)),
                          generation_);
    } catch (...) {
        // A filter error ends this preview silently.
    }
    // The filter object belongs to this worker and is released when it ends.
    filter_.reset();
}

// ---- The form ----

TFilterDialogForm::TFilterDialogForm(TFilterDialog* dialog) : dialog_(dialog) {
    // The message target exists before any worker can post to it.
    target_ = std::make_unique<platform::QObjectMessageTarget>(this);
    Build();
    if (preview_) {
        // Set only with a preview: the callback, timer and workers serve the preview alone.
        dialog_->OnChangeCallback = [this] { RestartPreview(); };
        timer_ = MakeTimer();
        timer_->OnTimer = [this] { TimerFired(); };
        // An idle worker that never runs; it stands in until the first TimerFired replaces it.
        destThread_ = std::make_unique<TCreateDestPGThread>();
        StartSourceCopy();
    }
}

TFilterDialogForm::~TFilterDialogForm() {
    // The callback captures this, so it is cleared first; the timer goes next so no TimerFired
    // runs during teardown.
    dialog_->OnChangeCallback = nullptr;
    timer_.reset();
    // Workers first: they read and write the scaled copy.
    destThread_.reset();
    srcThread_.reset();
    // scaled_ goes last, once both workers have stopped.
    scaled_.reset();
}

void TFilterDialogForm::Build() {
    const int ppi = PixelsPerInch();
    QFont formFont = font();
    formFont.setPointSize(8);
    TFilterFormShape shape = dialog_->Shape();
    {
        // Text widths in the layout's units (the form is scaled by ppi / 100 below), with a
        // pixel for the scaling's rounding.
        const QFontMetrics metrics(formFont);
        // Example: a caption 120 pixels wide at 120 ppi needs MulDiv(120, 100, 120) + 1 = 101
        // layout units.
        auto needed = [&](const std::string& text) {
            return text.empty() ? 0 : platform::MulDiv(metrics.horizontalAdvance(Q(text)), 100, ppi) + 1;
        };
        std::array<int, 3> captions{};
        for (int k = 0; k < 3; ++k)
            if (shape.Sliders[k].Enabled || (k == 2 && shape.RadioPair)) captions[k] = needed(shape.Sliders[k].Caption);
        // FitCaptions may widen the caption columns before the layout places everything.
        FitCaptions(shape, captions, needed(dialog_->Footnote()));
    }
    const TFilterFormLayout l = LayoutFilterForm(shape);
    setWindowTitle(Q(dialog_->FormCaption()));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    for (int k = 0; k < 3; ++k) {
        const TFilterSlider& s = shape.Sliders[k];
        const TFilterSliderLayout& r = l.Sliders[k];
        if (!s.Enabled) continue;
        auto* bar = new TFilterTrackBar(this, s.Neutral);
        bar->setGeometry(R(r.TrackBar));
        bar->setRange(s.Min, s.Max);
        // Ticks and the page step both use Frequency, so a click beside the handle moves one tick.
        bar->setTickInterval(s.Frequency);
        bar->setPageStep(s.Frequency);
        bar->setValue(s.Position);
        trackBars_[k] = bar;
        captionLabels_[k] = MakeLabel(this, r.Caption, s.Caption, Qt::AlignLeft);
        MakeLabel(this, r.ScaleLeft, s.ScaleLeft, Qt::AlignLeft);
        MakeLabel(this, r.ScaleCenter, s.ScaleCenter, Qt::AlignHCenter);
        MakeLabel(this, r.ScaleRight, s.ScaleRight, Qt::AlignRight);
        // Value labels are kept so they can be rewritten on each change; the scale labels never
        // change.
        valueLabels_[k] = MakeLabel(this, r.Value, dialog_->ValueText(k), Qt::AlignRight);
        connect(bar, &QSlider::valueChanged, this, [this] { SettingsChanged(); });
    }
    // A radio pair shows the third row's caption even when its slider is disabled.
    if (l.Row3Caption && !captionLabels_[2])
        captionLabels_[2] = MakeLabel(this, l.Sliders[2].Caption, shape.Sliders[2].Caption, Qt::AlignLeft);

    if (shape.Preview) {
        preview_ = new TPGImage(this);
        preview_->setGeometry(R(l.Preview));
        preview_->SetPalette8BitSys24BitGraphic(dialog_->Palette8BitSys24BitGraphic());
        preview_->SetPalette8BitSys8BitGraphic(dialog_->Palette8BitSys8BitGraphic());
        preview_->SetProgressClockVisible(dialog_->ProgressClockVisible());
        preview_->SetProgressClockBkColor(dialog_->ProgressClockBkColor());
        preview_->SetProgressClockLineColor(dialog_->ProgressClockLineColor());
        preview_->SetKeepOldPaintPixelGraphic(true);
        preview_->SetCenter(true);
    }
    if (shape.CheckBox) {
        checkBox_ = new QCheckBox(Q(dialog_->CheckBox().Caption), this);
        checkBox_->setGeometry(R(l.CheckBox));
        checkBox_->setChecked(dialog_->CheckBox().Checked);
        connect(checkBox_, &QCheckBox::clicked, this, [this] { SettingsChanged(); });
    }
    if (shape.RadioPair) {
        const auto& pair = dialog_->RadioPair();
        radios_[0] = new QRadioButton(Q(pair.FirstCaption), this);
        radios_[0]->setGeometry(R(l.Radio1));
        radios_[0]->setChecked(pair.FirstChecked);
        radios_[1] = new QRadioButton(Q(pair.SecondCaption), this);
        radios_[1]->setGeometry(R(l.Radio2));
        radios_[1]->setChecked(pair.SecondChecked);
        for (QRadioButton* r : radios_) connect(r, &QRadioButton::clicked, this, [this] { SettingsChanged(); });
    }
    if (shape.Footnote) MakeLabel(this, l.Footnote, dialog_->Footnote(), Qt::AlignLeft);

    auto* bevel = new QFrame(this);
    bevel->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    bevel->setGeometry(R(l.Bevel));

    ok_ = new QPushButton(Q(PGText(42)), this);
    ok_->setGeometry(R(l.OK));
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    cancel_ = new QPushButton(Q(PGText(43)), this);
    cancel_->setGeometry(R(l.Cancel));
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    // Scaled for the screen's resolution, then the 8-point font.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        child->setGeometry(ScaleRect(child->geometry(), ppi, 100));
    // Besides its geometry, the preview is told the factor through ChangeScale.
    if (preview_) preview_->ChangeScale(ppi, 100);
    setFont(formFont);
    // The fixed size is the layout's client size under the same ppi / 100 scaling as the children.
    setFixedSize(platform::MulDiv(l.ClientWidth, ppi, 100), platform::MulDiv(l.ClientHeight, ppi, 100));
}

void TFilterDialogForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Centres on the screen only on the first show; later shows keep the current position.
    if (centred_) return;
    centred_ = true;
    if (const QScreen* s = screen()) move(s->geometry().center() - rect().center());
}

void TFilterDialogForm::SettingsChanged() {
    std::array<int, 3> positions{};
    // Absent sliders report the dialog's stored position, and an absent check box or radio button
    // reports unchecked.
    for (int k = 0; k < 3; ++k) positions[k] = trackBars_[k] ? trackBars_[k]->value() : dialog_->Slider(k).Position;
    dialog_->SettingsChanged(positions, checkBox_ && checkBox_->isChecked(), radios_[0] && radios_[0]->isChecked(),
                             radios_[1] && radios_[1]->isChecked());
    // Value texts are read back after the dialog takes the new settings, so they show what it
    // stored.
    for (int k = 0; k < 3; ++k)
        if (valueLabels_[k]) valueLabels_[k]->setText(Q(dialog_->ValueText(k)));
}

void TFilterDialogForm::StartSourceCopy() {
    TPixelGraphic* source = dialog_->Source();
    // An absent or empty source leaves scaled_ null and sourceReady_ false, so no filtered preview
    // ever starts.
    if (!source || source->GetEmpty()) return; // nothing to preview
    // The copy is sized to the preview's inner area, its size less a border on each side; Build
    // has already scaled that size.
    const int border = preview_->BorderWidth();
    const QSize size = ScaledPreviewSize(source->GetWidth(), source->GetHeight(), preview_->width() - 2 * border,
                                         preview_->height() - 2 * border);
    scaled_ = std::make_unique<TPixelGraphic>();
    // The format is set before the worker starts, so the copy has its target size when CopyRect
    // runs.
    scaled_->SetFormat(size.width(), size.height(), pf24Bit);
    srcThread_ = std::make_unique<TCreateSrcPGThread>(target_.get(), source, scaled_.get());
    srcThread_->Resume();
}

void TFilterDialogForm::RestartPreview() {
    // A worker still filtering with old settings is told to stop, since its result would be stale.
    if (destThread_) destThread_->Terminate();
    // A result made with earlier settings is stale from now on.
    generation_.Next();
    // Restarting the countdown on each change means filtering starts 100 ms after the last change,
    // not on every step of a drag.
    timer_->Stop();
    timer_->Start(100);
}

void TFilterDialogForm::TimerFired() {
    timer_->Stop();
    // Changes made before the source copy is ready wait; its arrival calls RestartPreview, which
    // rearms the timer.
    if (!sourceReady_) return;
    // Destroying the old worker terminates it and waits for it, so only one filtering worker reads
    // scaled_ at a time.
    destThread_.reset();
    // Each worker gets a fresh filter built from the dialog's current settings, tagged with the
    // current generation.
    destThread_ = std::make_unique<TCreateDestPGThread>(target_.get(), scaled_.get(), dialog_->NewConfiguredFilter(),
                                                        generation_.Current());
    ++resultThreadsStarted_;
    destThread_->Resume();
}

bool TFilterDialogForm::event(QEvent* e) {
    // Worker messages arrive on the GUI thread as MessageEvents; every other event goes to
    // QDialog.
    auto* m = dynamic_cast<platform::MessageEvent*>(e);
    if (!m || m->Msg() != FilterMsgPreview) return QDialog::event(e);
    // The first filtered preview is scheduled as soon as the source copy is ready.
    if (m->WParam() == FilterPreviewSourceReady) {
        sourceReady_ = true;
        RestartPreview();
    } else if (m->WParam() == FilterPreviewResult && generation_.IsCurrent(m->Generation())) {
        if (auto payload = m->TakePayloadAs<TImagePayload>()) {
            preview_->SetPixelGraphic(std::move(payload->Value));
            ++resultsShown_;
        }
    }
    // Every preview message counts as handled, stale ones included.
    return true;
}
