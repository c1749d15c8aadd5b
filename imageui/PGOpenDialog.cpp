/*
 * Adds a preview panel and an information panel to a file dialog used for opening and saving. Each
 * selection change restarts a 150 ms timer. When the timer fires, it posts a message to the hook
 * widget, whose handler runs StartPreview. StartPreview reads the file information on the GUI
 * thread and starts a worker that loads, scales and colour-reduces the image. The worker posts its
 * progress and the finished image back to the hook, each tagged with a generation number, and
 * results from a generation that is no longer current are dropped. DrawPreview and DrawInfo paint
 * the two owner-drawn windows from this state. TPGSaveDialog uses the writer list and adjusts the
 * filter index and extension around RunDialog.
 */
#include "imageui/PGOpenDialog.h"

#include "image/FileFormatReaderWriter.h"
#include "image/ops/ReduceColors.h"
#include "image/qt/PGDraw.h"
#include "imageui/PGColors.h"
#include "imageui/PGPaintGeometry.h"
#include "imageui/PreviewFileDialog.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/qt/PostMessage.h"
#include "platform/qt/Screen.h"

#include <QApplication>
#include <QFileDialog>
#include <QPainter>
#include <QPaintEvent>
#include <QScreen>
#include <QTimer>

#include <filesystem>

namespace {

// Read from the application palette on each call, so a palette change shows at the next paint.
QColor BtnFace() { return QApplication::palette().color(QPalette::Button); }
QColor BtnShadow() { return QApplication::palette().color(QPalette::Dark); }

// A window that its owner draws, as an owner-drawn button.
class TOwnerDrawnWindow : public QWidget {
public:
    TOwnerDrawnWindow(QWidget* parent, std::function<void(QPainter&, const QRect&)> draw)
        : QWidget(parent), draw_(std::move(draw)) {
        // Mouse events pass through to the widgets underneath, so the windows only paint.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The whole window is redrawn on each paint event, whatever region was invalidated.
        draw_(p, rect());
    }

private:
    std::function<void(QPainter&, const QRect&)> draw_;
};

// Lines through the points, each from its start up to (not including) its end, as the
// platform's LineTo draws them. Only horizontal and vertical segments occur.
void Polyline(QPainter& p, const QColor& c, std::initializer_list<QPoint> points) {
    // Each segment is filled pixel by pixel, stepping by the sign of the difference, and stops
    // before the end point. So (0,5) to (0,0) to (3,0) fills (0,5) up to (0,1) and then (0,0) up
    // to (2,0).
    const QPoint* prev = nullptr;
    for (const QPoint& pt : points) {
        if (prev) {
            const int dx = pt.x() > prev->x() ? 1 : pt.x() < prev->x() ? -1 : 0;
            const int dy = pt.y() > prev->y() ? 1 : pt.y() < prev->y() ? -1 : 0;
            for (QPoint q = *prev; q != pt; q += QPoint(dx, dy)) p.fillRect(QRect(q, QSize(1, 1)), c);
        }
        // Points into the initializer list, which lives for the whole call.
        prev = &pt;
    }
}

using TImagePayload = platform::ValuePayload<std::unique_ptr<TPixelGraphic>>;
using TPercentPayload = platform::ValuePayload<int>;

} // namespace

// The hook window: the panel on the right that holds the preview and information windows and
// receives the worker's and the timer's messages.
class TPGOpenDialogHook : public QWidget {
public:
    TPGOpenDialogHook(TPGOpenDialog* owner, TPreviewFileDialog* dialog) : QWidget(dialog), owner_(owner) {
        // The panel spans 192..288 x 0..144 dialog units of the 288 x 144 hook area; the
        // standard controls fill the rest.
        setFixedSize(dialog->DialogUnits(96, 144));
        Preview = new TOwnerDrawnWindow(this, [this](QPainter& p, const QRect& r) { owner_->DrawPreview(p, r); });
        // StartPreview takes this window's size less 4 pixels as the largest preview, leaving out
        // the 2-pixel frame on each side.
        Preview->setGeometry(QRect(dialog->DialogUnitsPoint(0, 20), dialog->DialogUnits(92, 85)));
        Info = new TOwnerDrawnWindow(this, [this](QPainter& p, const QRect& r) { owner_->DrawInfo(p, r); });
        Info->setGeometry(QRect(dialog->DialogUnitsPoint(1, 110), dialog->DialogUnits(92, 33)));
    }

    QWidget* Preview;
    QWidget* Info;

protected:
    bool event(QEvent* e) override {
        // Only posted platform messages are handled here, and every other event goes to QWidget.
        auto* m = dynamic_cast<platform::MessageEvent*>(e);
        if (!m) return QWidget::event(e);
        switch (m->Msg()) {
        case PGDialogMsgStartPreview: owner_->StartPreview(); break;
        case PGDialogMsgProgress:
            // Progress from an earlier selection is ignored. WParam carries step * 16 + subStep.
            if (owner_->generation_.IsCurrent(m->Generation())) {
                const auto* percent = m->PayloadAs<TPercentPayload>();
                owner_->PreviewProgress(m->WParam(), percent ? percent->Value : 0);
            }
            break;
        case PGDialogMsgPreviewDone:
            // The payload is moved out of the message. The generation is checked in PreviewDone.
            if (auto payload = m->TakePayloadAs<TImagePayload>())
                owner_->PreviewDone(m->Generation(), std::move(payload->Value));
            break;
        default: return QWidget::event(e);
        }
        return true;
    }

private:
    TPGOpenDialog* owner_;
};

// ---- The preview thread ----

TCreateOpenSaveDialogPaintPGThread::TCreateOpenSaveDialogPaintPGThread(platform::MessageTarget* target,
                                                                       TRequest request)
    : doNothing_(false), target_(target), request_(std::move(request)) {}

TCreateOpenSaveDialogPaintPGThread::~TCreateOpenSaveDialogPaintPGThread() {
    // Stopping and waiting here means the worker has finished before its members are destroyed.
    Terminate();
    WaitFor();
}

void TCreateOpenSaveDialogPaintPGThread::Execute() {
    if (doNothing_) return;
    // The throttle decides which progress calls are reported and fills in the percent.
    TPreviewProgressThrottle throttle(platform::GetTickCount());
    int step = 1;
    const int subStep = 0;
    const auto progress = [&](TPixelGraphic*, int position, int max, bool& abort) {
        int percent = 0;
        // Reports are encoded as step * 16, so step 2 is sent as 32 and PreviewProgress recovers
        // 2. Abort is polled on every call, so Terminate stops a decode early.
        if (throttle.Report(position, max, platform::GetTickCount(), percent))
            target_->Post(PGDialogMsgProgress, step * 16 + subStep, std::make_unique<TPercentPayload>(percent),
                          request_.Generation);
        abort = Terminated();
    };
    try {
        // step is passed by reference, so each conversion in MakePreview raises the step that the
        // progress handler reports.
        std::unique_ptr<TPixelGraphic> image = MakePreview(request_, progress, [this] { return Terminated(); }, step);
        // A finished image is posted only when the worker was not stopped, and ownership moves
        // into the payload.
        if (image && !Terminated())
            target_->Post(PGDialogMsgPreviewDone, 0, std::make_unique<TImagePayload>(std::move(image)),
                          request_.Generation);
    } catch (...) {
        // A file that cannot be read simply has no preview.
    }
}

// Loads the file with warnings ignored and fast JPEG reading on. A larger image is scaled down to
// a 24-bit copy within MaxWidth x MaxHeight, and the result is then converted for the screen
// depth. Returns null for a non-regular file, an empty image, or termination at any stage.
std::unique_ptr<TPixelGraphic> TCreateOpenSaveDialogPaintPGThread::MakePreview(const TRequest& request,
                                                                             const TPGProgressEvent& progress,
                                                                             const std::function<bool()>& terminated,
                                                                             int& step) {
    std::error_code ec;
    // The error_code overload makes a missing or unreadable path return null instead of throwing.
    if (!std::filesystem::is_regular_file(request.FileName, ec)) return nullptr;
    auto image = std::make_unique<TPixelGraphic>();
    image->OnProgress = progress;
    image->SetReadWarningAction(pgwaIgnore);
    image->SetFastJPGRead(true);
    image->LoadFromFile(request.FileName);
    if (terminated() || image->GetEmpty()) return nullptr;

    // Each conversion replaces the image and counts as one more step.
    const auto convertInto = [&](std::unique_ptr<TPixelGraphic> target) {
        ++step;
        target->OnProgress = progress;
        // The target's format and palette are set before the copy. The previous image is freed
        // when image is reassigned.
        target->CopyRect(image.get());
        image = std::move(target);
    };
    const int w = image->GetWidth();
    const int h = image->GetHeight();
    // Scaling happens only when a side is over its limit, and PreviewCopySize gives the scaled
    // size.
    if (w > request.MaxWidth || h > request.MaxHeight) {
        const TPGSize size = PreviewCopySize(w, h, request.MaxWidth, request.MaxHeight);
        auto scaled = std::make_unique<TPixelGraphic>();
        scaled->SetStretchMode(request.StretchMode);
        scaled->SetFormat(size.Width, size.Height, pf24Bit);
        convertInto(std::move(scaled));
    }
    if (terminated()) return nullptr;

    // Checked after scaling, so a scaled image always counts as 24-bit.
    const bool trueColor = image->GetPixelFormat() == pf24Bit;
    auto target = std::make_unique<TPixelGraphic>();
    if (request.ScreenBits < 8) {
        target->SetFormat(image->GetWidth(), image->GetHeight(), pf4Bit);
        target->SetPaletteIdent(pSys16);
        convertInto(std::move(target));
    } else if (request.ScreenBits == 8) {
        target->SetFormat(image->GetWidth(), image->GetHeight(), pf8Bit);
        // With 8 bits, the palette choice for this kind of source decides the palette. The
        // optimized choice builds a 252-colour palette through ReduceColors. An 8-bit source set
        // to pSource keeps its own palette, and any other choice uses a fixed palette ident.
        // Screens deeper than 8 bits get no conversion.
        if ((trueColor && request.Palette24 == pOptimized252Sys16) ||
            (!trueColor && request.Palette8 == pOptimized252Sys16)) {
            ReduceColors(target.get(), image.get(), 252, true);
        } else if (trueColor || request.Palette8 != pSource) {
            target->SetPaletteIdent(trueColor ? request.Palette24 : request.Palette8);
        } else {
            target->AssignPalette(*image);
        }
        convertInto(std::move(target));
    }
    if (terminated()) return nullptr;
    // The handler captures Execute's locals by reference, so it is cleared before the image leaves
    // the worker.
    image->OnProgress = nullptr;
    return image;
}

// ---- The dialog component ----

TPGOpenDialog::TPGOpenDialog(QObject* owner)
    : QObject(owner), progressClockBkColor_(clBtnFace), progressClockLineColor_(clBtnShadow),
      thread_(std::make_unique<TCreateOpenSaveDialogPaintPGThread>()), timer_(new QTimer(this)) {
    // The timer repeats, but TimerFired stops it after the first tick. Each SelChange restarts it,
    // so the preview starts only after the selection has stayed put for 150 ms.
    timer_->setInterval(150);
    timer_->setSingleShot(false);
    connect(timer_, &QTimer::timeout, this, [this] { TimerFired(); });
}

TPGOpenDialog::~TPGOpenDialog() { StopPreviewThread(); }

void TPGOpenDialog::SetOptions(TOpenOptions value) {
    // ofShareAware is always forced on, and a message box is shown when the caller left it out.
    if (!value.Contains(ofShareAware)) {
        platform::ShowMessageBox("TPGOpenDialog.Options and TPGSaveDialog.Options must include ofShareAware!", "",
                                 platform::MsgBoxButtons::OK);
        value.Include(ofShareAware);
    }
    options_ = value;
}

std::vector<TPGFormatEntry> TPGOpenDialog::GetFormatList() {
    std::vector<TPGFormatEntry> out;
    // Only listed readers are included, in the registry's order, and the list is rebuilt on each
    // call.
    for (const auto& r : FileFormatReaders())
        if (r->Listed()) out.push_back({r->Extension(), r->Description()});
    return out;
}

std::string TPGOpenDialog::GetFilterExtension(int Index) { return OpenFilterExtension(GetFormatList(), Index); }

int TPGOpenDialog::GetFilterCount() { return int(GetFormatList().size()); }

std::string TPGOpenDialog::BuildFilter() { return BuildOpenFilter(GetFormatList()); }

bool TPGOpenDialog::Execute() {
    infoValid_ = false;
    // With the default filter, the filter is rebuilt from the readers on every Execute.
    if (useDefaultFilter_) filter_ = BuildFilter();
    return RunDialog(false);
}

std::string TPGOpenDialog::CurrentFilePath() const { return dialog_ ? dialog_->FilePath() : std::string(); }

bool TPGOpenDialog::RunDialog(bool save) {
    save_ = save;
    TPreviewFileDialog dialog(save ? TPreviewFileDialog::dmSave : TPreviewFileDialog::dmOpen,
                              qobject_cast<QWidget*>(parent()));
    // dialog_ points at this stack object only until RunDialog returns. The hook is a child of the
    // dialog and goes with it.
    dialog_ = &dialog;
    dialog.setWindowTitle(QString::fromStdString(title_.empty() ? (save ? "Save As" : "Open") : title_));
    dialog.SetFilter(filter_, filterIndex_);
    dialog.SetMultiSelect(options_.Contains(ofAllowMultiSelect));
    dialog.SetFileMustExist(options_.Contains(ofFileMustExist));
    dialog.SetOverwritePrompt(options_.Contains(ofOverwritePrompt));
    // Without an initial directory, the folder of the current file name is used.
    const std::string folder = initialDir_.empty() ? platform::ExtractFilePath(fileName_) : initialDir_;
    dialog.SetInitialDir(folder);
    if (!fileName_.empty()) dialog.SetFileNameText(platform::ExtractFileName(fileName_));

    auto* hook = new TPGOpenDialogHook(this, &dialog);
    hook_ = hook;
    target_ = std::make_unique<platform::QObjectMessageTarget>(hook);
    dialog.SetPanel(hook);
    dialog.OnInitDone = [this] { InitDone(); };
    dialog.OnSelChange = [this] { SelChange(); };
    dialog.OnTypeChange = [this] { TypeChange(); };
    dialog.OnDestroy = [this] { HookDestroyed(); };
    UpdateDefaultSuffix();

    const bool ok = dialog.exec() == QDialog::Accepted;
    // Run again after exec, so the worker is stopped, the preview freed and the generation
    // advanced before the dialog is destroyed.
    HookDestroyed();
    if (ok) {
        files_ = dialog.SelectedFiles();
        fileName_ = files_.empty() ? std::string() : files_.front();
    }
    // The filter index is kept even when the dialog is cancelled.
    filterIndex_ = dialog.FilterIndex();
    dialog_ = nullptr;
    return ok;
}

void TPGOpenDialog::InitDone() {
    // Centred across, a third of the way down.
    const QScreen* screen = dialog_->screen();
    if (!screen) return;
    const QRect area = screen->geometry();
    const QSize size = dialog_->frameGeometry().size();
    // A 1920 x 1080 screen with an 800 x 600 frame gives the position (560, 160).
    dialog_->move(area.left() + (area.width() - size.width()) / 2, area.top() + (area.height() - size.height()) / 3);
}

void TPGOpenDialog::SelChange() {
    // Advancing the generation makes the old worker's queued progress and result messages count as
    // stale.
    timer_->stop();
    StopPreviewThread();
    preview_.reset();
    infoValid_ = false;
    clockShown_ = false;
    generation_.Next();
    if (hook_) {
        // The rectangle is inset by 2 pixels so the sunken frame is not repainted.
        hook_->Preview->update(hook_->Preview->rect().adjusted(2, 2, -2, -2));
        hook_->Info->update();
    }
    timer_->start();
}

void TPGOpenDialog::TimerFired() {
    // Posting runs StartPreview from the event loop rather than inside the timer callback.
    if (hook_) platform::PostMessage(hook_, PGDialogMsgStartPreview);
    timer_->stop();
}

void TPGOpenDialog::StartPreview() {
    preview_.reset();
    StopPreviewThread();
    const std::string path = CurrentFilePath();
    info_ = TPGFileInfo();
    // Reading the information on the GUI thread decides whether a preview is tried. An empty path
    // or a failed read starts no worker.
    infoValid_ = !path.empty() && GetGraphicFileInfo(path, 0, info_.Description, info_.ImageCount, info_.BitCount,
                                                     info_.Colors, info_.Height, info_.Width, info_.Remark,
                                                     info_.SubFormat);
    if (!hook_) return;
    hook_->Preview->update(hook_->Preview->rect().adjusted(2, 2, -2, -2));
    hook_->Info->update();
    if (!infoValid_) return;
    TCreateOpenSaveDialogPaintPGThread::TRequest request;
    request.FileName = path;
    request.MaxWidth = hook_->Preview->width() - 4;
    request.MaxHeight = hook_->Preview->height() - 4;
    request.StretchMode = stretchMode_;
    request.Palette24 = palette24_;
    request.Palette8 = palette8_;
    request.ScreenBits = platform::ScreenBitsPerPixel();
    // The request carries a fresh generation, which tags every message this worker posts.
    request.Generation = generation_.Next();
    // Replacing thread_ destroys the previous worker object, which has already been stopped.
    thread_ = std::make_unique<TCreateOpenSaveDialogPaintPGThread>(target_.get(), request);
    ++previewsStarted_;
    thread_->Resume();
}

void TPGOpenDialog::PreviewProgress(std::intptr_t wParam, int percent) {
    if (!progressClockVisible_ || !hook_) return;
    clockShown_ = true;
    // A 184 x 170 preview window repaints only the 15 x 15 clock at (84, 77).
    clockStep_ = int(wParam / 16);
    clockPercent_ = percent;
    const QRect r = hook_->Preview->rect();
    hook_->Preview->update(QRect(r.left() + r.width() / 2 - 8, r.top() + r.height() / 2 - 8, 15, 15));
}

void TPGOpenDialog::PreviewDone(std::uint64_t generation, std::unique_ptr<TPixelGraphic> image) {
    // A preview of an earlier selection is dropped unseen.
    if (!generation_.IsCurrent(generation)) return;
    preview_ = std::move(image);
    clockShown_ = false;
    if (hook_) hook_->Preview->update(hook_->Preview->rect().adjusted(2, 2, -2, -2));
}

// A name typed without an extension gets the type's, so the overwrite question asks about the
// file that would really be replaced.
void TPGOpenDialog::UpdateDefaultSuffix() {
    // Applies only to saving with the default filter while the dialog is open.
    if (!save_ || !useDefaultFilter_ || !dialog_) return;
    dialog_->FileDialog()->setDefaultSuffix(QString::fromStdString(GetFilterExtension(dialog_->FilterIndex())));
}

void TPGOpenDialog::TypeChange() {
    UpdateDefaultSuffix();
    // Only a single-selection save renames the typed file. An empty path or a folder is left
    // alone.
    if (!save_ || options_.Contains(ofAllowMultiSelect) || !dialog_) return;
    const std::string path = dialog_->FilePath();
    std::error_code ec;
    if (path.empty() || std::filesystem::is_directory(path, ec)) return;
    const std::string ext = GetFilterExtension(dialog_->FilterIndex());
    if (ext.empty()) return;
    dialog_->SetFileNameText(NameForTypeChange(path, dialog_->FolderPath(), ext));
}

void TPGOpenDialog::HookDestroyed() {
    timer_->stop();
    StopPreviewThread();
    preview_.reset();
    clockShown_ = false;
    generation_.Next();
}

void TPGOpenDialog::StopPreviewThread() {
    if (!thread_) return;
    // The thread object is kept. After WaitFor returns, the worker posts nothing more.
    thread_->Terminate();
    thread_->WaitFor();
}

void TPGOpenDialog::DrawPreview(QPainter& p, const QRect& client) {
    // r and b are exclusive edges.
    const int l = client.left(), t = client.top(), r = client.right() + 1, b = client.bottom() + 1;
    p.fillRect(QRect(QPoint(l + 2, t + 2), QPoint(r - 2, b - 2)), BtnFace());
    // The sunken frame.
    Polyline(p, BtnShadow(), {QPoint(l, b - 2), QPoint(l, t), QPoint(r - 1, t)});
    Polyline(p, Qt::black, {QPoint(l + 1, b - 3), QPoint(l + 1, t + 1), QPoint(r - 2, t + 1)});
    // Ending at t - 1 makes the right edge include row t, because the end point is never drawn.
    Polyline(p, Qt::white, {QPoint(l, b - 1), QPoint(r - 1, b - 1), QPoint(r - 1, t - 1)});
    Polyline(p, BtnFace(), {QPoint(l + 1, b - 2), QPoint(r - 2, b - 2), QPoint(r - 2, t)});
    if (preview_) {
        const TPGPlacement at = PreviewPlacement(l, t, r, b, preview_->GetWidth(), preview_->GetHeight());
        const QRect target(at.Left, at.Top, at.Width, at.Height);
        DrawToDC(*preview_, p, target, false, QPainter::CompositionMode_Source);
    }
    // The clock is drawn over the preview. A 15 x 15 face-coloured square is cleared first, then
    // the 14 x 14 dial and two hands from ClockHands are drawn.
    if (clockShown_) {
        const QPoint corner(l + client.width() / 2 - 8, t + client.height() / 2 - 8);
        p.fillRect(QRect(corner, QSize(15, 15)), BtnFace());
        p.setPen(PGQColor(progressClockLineColor_, hook_ ? hook_->Preview : nullptr));
        p.setBrush(PGQColor(progressClockBkColor_, hook_ ? hook_->Preview : nullptr));
        p.drawEllipse(QRect(corner, QSize(14, 14)));
        const TPGClockHands hands = ClockHands(Point(corner.x(), corner.y()), clockStep_, clockPercent_);
        const QPoint centre = corner + QPoint(7, 7);
        p.drawLine(centre, QPoint(hands.Hour.X, hands.Hour.Y));
        p.drawLine(centre, QPoint(hands.Minute.X, hands.Minute.Y));
    }
}

void TPGOpenDialog::DrawInfo(QPainter& p, const QRect& client) {
    if (!showInfo_ || !infoValid_) return;
    // Line k starts at k * height / n, so 4 lines in 66 pixels start at 0, 16, 33 and 49. With no
    // lines the loop does not run.
    const std::vector<std::string> lines = InfoLines(info_);
    const int n = int(lines.size());
    p.setPen(QApplication::palette().color(QPalette::WindowText));
    for (int k = 0; k < n; ++k) {
        const int y = k * client.height() / n;
        p.drawText(QRect(0, y, client.width(), client.height() - y), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                   QString::fromStdString(lines[k]));
    }
}

// ---- The save dialog ----

TPGSaveDialog::TPGSaveDialog(QObject* owner) : TPGOpenDialog(owner) { save_ = true; }

// Lists the listed writers instead of the readers.
std::vector<TPGFormatEntry> TPGSaveDialog::GetFormatList() {
    std::vector<TPGFormatEntry> out;
    for (const auto& w : FileFormatWriters())
        if (w->Listed()) out.push_back({w->Extension(), w->Description()});
    return out;
}

std::string TPGSaveDialog::GetFilterExtension(int Index) { return SaveFilterExtension(GetFormatList(), Index); }

int TPGSaveDialog::GetFilterCount() { return int(GetFormatList().size()); }

std::string TPGSaveDialog::BuildFilter() { return BuildSaveFilter(GetFormatList()); }

bool TPGSaveDialog::Execute() {
    if (UseDefaultFilter()) {
        SetFilter(BuildFilter());
        // The filter index is chosen from the current file name before the dialog opens.
        SetFilterIndex(SaveFilterIndexFor(FileName(), GetFormatList(), FilterIndex()));
    }
    const bool ok = RunDialog(true);
    // A cancelled dialog leaves the name as it was.
    if (ok && UseDefaultFilter()) SetFileName(WithDefaultExtension(FileName(), GetFilterExtension(FilterIndex())));
    return ok;
}
