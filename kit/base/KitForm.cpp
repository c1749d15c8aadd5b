#include "kit/base/KitForm.h"

#include "kit/base/KitApplication.h"
#include "kit/base/KitDraw.h"
#include "kit/base/KitUtils.h"
#include "platform/qt/Registry.h"
#include "platform/qt/Screen.h"
#include "platform/qt/SysColors.h"
#include "platform/qt/SystemEvents.h"
#include "platform/qt/WindowPlacement.h"
#include "platform/qt/X11.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace {

QSize ScreenSize() {
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().size() : QSize(0, 0);
}

// Index of a limit: widths and X positions take the screen width, the rest its height.
bool UsesWidth(int index) { return index == 1 || index == 3 || index == 5 || index == 6; }

QMargins FrameMargins(const QWidget* w) {
    const QRect f = w->frameGeometry(), g = w->geometry();
    return QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
}

int SizeFlag(const QWidget* w) {
    if (w->windowState() & Qt::WindowMinimized) return 1;
    if (w->windowState() & Qt::WindowMaximized) return 2;
    return 0;
}

} // namespace

void TKitAutoDockObject::Assign(const platform::TPersistent* source) {
    if (auto* s = dynamic_cast<const TKitAutoDockObject*>(source)) {
        enabled_ = s->enabled_;
        sides_ = s->sides_;
        left_ = s->left_;
        right_ = s->right_;
        top_ = s->top_;
        bottom_ = s->bottom_;
        Change();
        return;
    }
    TKitObject::Assign(source);
}

void TKitAutoDockObject::Snap(int& left, int& top, int width, int height, int screenW, int screenH) const {
    if ((sides_ & adLeft) && left < left_) left = 0;
    if ((sides_ & adRight) && left + width > screenW - right_) left = screenW - width;
    if ((sides_ & adTop) && top < top_) top = 0;
    if ((sides_ & adBottom) && top + height > screenH - bottom_) top = screenH - height;
}

TKitForm::TKitForm(QObject* owner) : TKitWndProcComponent(owner) {
    SetHookFrameItself(true);
    if (auto* form = qobject_cast<platform::TForm*>(owner)) iniKey_ = QString::fromLatin1(form->metaObject()->className()).mid(1);
    else iniKey_ = QStringLiteral("Form");
}

TKitForm::~TKitForm() {
    WatchSystem(false);
    platform::SystemEvents::Instance()->HoldSleepDelay(this, false);
}

void TKitForm::UpdateSleepDelay() {
    platform::SystemEvents::Instance()->HoldSleepDelay(this, OnAPMSuspendRequest && IsHooked() && Enabled());
}

void TKitForm::SetIniLink(TKitIniCtrl* link) { iniLink_ = link; }

void TKitForm::SetAcceptFiles(bool on) {
    acceptFiles_ = on;
    if (IsHooked() && Enabled()) HookedWindow()->setAcceptDrops(on);
}

TKitIniCtrl* TKitForm::Store() const {
    switch (iniUse_) {
    case TKitIniUse::ioUseGlobal: return KitApplication() ? KitApplication()->IniCtrl() : nullptr;
    case TKitIniUse::ioUseLink:
        if (iniLink_) return iniLink_;
        // Without a link yet, the form's one settings store serves.
        for (platform::TComponentBase* c : platform::OwnedComponents(Owner())) {
            if (auto* ini = qobject_cast<TKitIniCtrl*>(c->AsObject())) return ini;
        }
        return nullptr;
    default: return nullptr;
    }
}

void TKitForm::Loaded() {
    if (platform::TForm* form = GetOwnerForm(); form && Enabled() && !chained_) {
        chained_ = true;
        auto previousShow = form->OnShow;
        form->OnShow = [this, previousShow](QObject* sender) {
            FormShow();
            if (previousShow) previousShow(sender);
        };
        auto previousDestroy = form->OnDestroy;
        form->OnDestroy = [this, previousDestroy](QObject* sender) {
            FormDestroy();
            if (previousDestroy) previousDestroy(sender);
        };
    }
    TKitWndProcComponent::Loaded();
}

void TKitForm::HookInstalled() {
    TKitWndProcComponent::HookInstalled();
    if (!IsHooked()) return;
    platform::TrackWindowPlacement(GetOwnerForm());
    ComputeLimits();
    ApplyTrackLimits();
    HookedWindow()->setAcceptDrops(acceptFiles_);
    WatchSystem(true);
    if (GetOwnerForm()) lastPos_ = GetOwnerForm()->pos();
    RecordNormalRect();
}

void TKitForm::HookRemoved() {
    if (IsHooked()) HookedWindow()->setAcceptDrops(false);
    WatchSystem(false);
}

void TKitForm::WatchSystem(bool on) {
    for (const auto& c : systemConnections_) QObject::disconnect(c);
    systemConnections_.clear();
    UpdateSleepDelay();
    if (!on) return;
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) return;
    auto displayChanged = [this] { DisplayChanged(); };
    systemConnections_.push_back(connect(app, &QGuiApplication::primaryScreenChanged, this, displayChanged));
    systemConnections_.push_back(connect(app, &QGuiApplication::screenAdded, this, displayChanged));
    systemConnections_.push_back(connect(app, &QGuiApplication::screenRemoved, this, displayChanged));
    if (QScreen* s = QGuiApplication::primaryScreen())
        systemConnections_.push_back(connect(s, &QScreen::geometryChanged, this, displayChanged));
    systemConnections_.push_back(connect(app, &QGuiApplication::fontDatabaseChanged, this, [this] {
        if (Enabled() && OnFontChange) OnFontChange(this);
    }));
    auto* events = platform::SystemEvents::Instance();
    systemConnections_.push_back(connect(events, &platform::SystemEvents::SettingChange, this, [this](const QString& section) {
        if (Enabled() && OnIniChange) OnIniChange(this, section);
    }));
    systemConnections_.push_back(connect(events, &platform::SystemEvents::TimeChange, this, [this] {
        if (Enabled() && OnTimeChange) OnTimeChange(this);
    }));
    systemConnections_.push_back(connect(events, &platform::SystemEvents::Sleep, this, [this](bool suspending) {
        if (!Enabled()) return;
        bool cancel = false; // logind offers no veto: Cancel is asked for and not acted on
        if (suspending && OnAPMSuspendRequest) OnAPMSuspendRequest(this, cancel);
        if (!suspending && OnAPMResume) OnAPMResume(this);
    }));
    // The polled sources run only for forms that listen to them.
    if (OnSpoolerStatus)
        systemConnections_.push_back(connect(events, &platform::SystemEvents::SpoolerStatus, this, [this](int jobs) {
            if (Enabled() && OnSpoolerStatus) OnSpoolerStatus(this, jobs);
        }));
    if (OnCompacting)
        systemConnections_.push_back(connect(events, &platform::SystemEvents::Compacting, this, [this](int value) {
            if (Enabled() && OnCompacting) OnCompacting(this, value);
        }));
    if (OnDevModeChange)
        systemConnections_.push_back(connect(events, &platform::SystemEvents::DevModeChange, this, [this](const QString& printer) {
            if (Enabled() && OnDevModeChange) OnDevModeChange(this, printer);
        }));
}

void TKitForm::DisplayChanged() {
    if (!Enabled()) return;
    ComputeLimits();
    ApplyTrackLimits();
    const QSize s = ScreenSize();
    if (OnDisplayChange) OnDisplayChange(this, s.width(), s.height(), platform::ScreenBitsPerPixel());
}

int TKitForm::Resolve(int index, int value) const {
    if (value >= 0) return value;
    const QSize s = ScreenSize();
    return (UsesWidth(index) ? s.width() : s.height()) / -value;
}

void TKitForm::ComputeLimits() {
    const QSize s = ScreenSize();
    Limits l;
    l.maxH = std::min(Resolve(0, props_[0]), s.height());
    l.maxW = std::min(Resolve(1, props_[1]), s.width());
    l.minH = Resolve(2, props_[2]);
    l.minW = Resolve(3, props_[3]);
    if (l.maxW != 0 && l.minW > l.maxW) l.minW = l.maxW;
    if (l.maxH != 0 && l.minH > l.maxH) l.minH = l.maxH;
    l.maxHeight = Resolve(4, props_[4]);
    l.maxWidth = Resolve(5, props_[5]);
    l.maxLeft = Resolve(6, props_[6]);
    l.maxTop = Resolve(7, props_[7]);
    limits_ = l;
}

void TKitForm::SetLimit(int index, int value) {
    if (value < -100) return;
    const int effective = Resolve(index, value);
    const bool isMax = index == 0 || index == 1;
    const bool isMin = index == 2 || index == 3;
    const bool height = index == 0 || index == 2;
    if (isMax && effective != 0 && effective < (height ? limits_.minH : limits_.minW)) return;
    if (isMin && effective != 0) {
        const int max = height ? limits_.maxH : limits_.maxW;
        if (max > 0 && effective > max) return;
    }
    props_[index] = value;
    ComputeLimits();
    if (IsHooked()) ApplyTrackLimits();
}

// Tracking sizes are outer sizes and Qt limits the client: they are worked out afresh from the
// effective limits (or, for OnTrackInfo, from the form's own limits) for the frame of the moment,
// so applying them again never moves them.
void TKitForm::ApplyTrackLimits() {
    platform::TForm* form = GetOwnerForm();
    if (!form) return;
    if (!baseLimitsTaken_) {
        baseMin_ = form->minimumSize();
        baseMax_ = form->maximumSize();
        baseLimitsTaken_ = true;
    }
    const QMargins m = FrameMargins(form);
    const int dw = m.left() + m.right(), dh = m.top() + m.bottom();
    const QSize screen = ScreenSize();
    int minW = limits_.minW, minH = limits_.minH, maxW = limits_.maxW, maxH = limits_.maxH;
    if (OnTrackInfo) {
        minW = baseMin_.width() + dw;
        minH = baseMin_.height() + dh;
        maxW = maxW > 0 ? maxW : screen.width();
        maxH = maxH > 0 ? maxH : screen.height();
        OnTrackInfo(this, minW, minH, maxW, maxH);
    }
    appliedMargins_ = m;
    form->setMinimumSize(minW > 0 ? std::max(0, minW - dw) : baseMin_.width(),
                         minH > 0 ? std::max(0, minH - dh) : baseMin_.height());
    form->setMaximumSize(maxW > 0 ? std::max(0, maxW - dw) : baseMax_.width(),
                         maxH > 0 ? std::max(0, maxH - dh) : baseMax_.height());
    // Qt keeps a shown window's new size hints in its output buffer until its next event: the
    // window manager must have them before the user drags the frame.
    if (form->isVisible()) platform::X11Sync();
}

// The frame's size is known only once the window manager has framed the window, and it changes
// again while the window manager redecorates a form placed out of its maximize, each with no
// event of its own: besides moves and resizes, it is looked for with a short timer after a show
// and after each placing.
void TKitForm::WatchFrame(bool afterPlacing) {
    if (!frameWait_) {
        frameWait_ = new QTimer(this);
        frameWait_->setInterval(20);
        connect(frameWait_, &QTimer::timeout, this, [this] {
            ReapplyTrackLimitsForFrame();
            if (++frameWaitTries_ >= 100 || (!frameWaitAfterPlacing_ && !appliedMargins_.isNull())) frameWait_->stop();
        });
    }
    frameWaitAfterPlacing_ = afterPlacing;
    frameWaitTries_ = afterPlacing ? 50 : 0;
    frameWait_->start();
}

void TKitForm::ReapplyTrackLimitsForFrame() {
    platform::TForm* form = GetOwnerForm();
    if (!form) return;
    const QMargins m = FrameMargins(form);
    // the window manager's maximize or restore changes the frame before or after it tells the state
    if (InPlaceOfItsOwn(form)) normalMargins_ = m;
    if (m != appliedMargins_) ApplyTrackLimits();
    // the frame moves the form's position without a move of its own
    RecordNormalRect();
}

// In normal state on a place of its own: not on or being placed on the maximized rectangle, and
// not on the work area, which a window manager's maximize may give before it tells the state.
bool TKitForm::InPlaceOfItsOwn(const platform::TForm* form) const {
    if (onMaximizedRect_ || placingMaximizedRect_ ||
        (form->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
        return false;
    QScreen* screen = form->screen();
    return !(screen && form->frameGeometry() == screen->availableGeometry());
}

// The rectangle the maximized rectangle goes back to (frame position and client size).
void TKitForm::RecordNormalRect() {
    platform::TForm* form = GetOwnerForm();
    if (!form || !InPlaceOfItsOwn(form)) return;
    normalRect_ = Rect(form->x(), form->y(), form->x() + form->width(), form->y() + form->height());
}

bool TKitForm::MaximizedRectApplies() const {
    return OnMaximizeInfo || limits_.maxLeft > 0 || limits_.maxTop > 0 || limits_.maxWidth > 0 || limits_.maxHeight > 0;
}

// The window manager's maximized geometry (the work area), with the maximized values over it.
QRect TKitForm::MaximizedRect() const {
    const platform::TForm* form = GetOwnerForm();
    QScreen* screen = form && form->screen() ? form->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    int x = area.x(), y = area.y(), w = area.width(), h = area.height();
    if (OnMaximizeInfo) {
        OnMaximizeInfo(const_cast<TKitForm*>(this), x, y, w, h);
    } else {
        if (limits_.maxLeft > 0) x = limits_.maxLeft;
        if (limits_.maxTop > 0) y = limits_.maxTop;
        if (limits_.maxWidth > 0) w = limits_.maxWidth;
        if (limits_.maxHeight > 0) h = limits_.maxHeight;
    }
    return QRect(x, y, w, h);
}

// Queued: the window manager finishes its maximize before the form leaves it again.
void TKitForm::QueueMaximizedRect() {
    if (maximizedRectQueued_) return;
    maximizedRectQueued_ = true;
    QMetaObject::invokeMethod(this, &TKitForm::ShowMaximizedRect, Qt::QueuedConnection);
}

// A maximize request: the form takes the maximized rectangle in normal state and reports itself
// maximized; a second request while it is there brings back the normal rectangle.
void TKitForm::ShowMaximizedRect() {
    maximizedRectQueued_ = false;
    platform::TForm* form = GetOwnerForm();
    if (!form || !Enabled() || !(form->windowState() & Qt::WindowMaximized) || (form->windowState() & Qt::WindowMinimized))
        return;
    if (onMaximizedRect_) {
        LeaveMaximizedRect();
        return;
    }
    const QRect r = MaximizedRect();
    QScreen* screen = form->screen();
    if (screen && r == screen->availableGeometry()) return; // the window manager's own maximize
    normalBeforeMaximized_ = normalRect_;
    placingMaximizedRect_ = true;
    form->setWindowState(form->windowState() & ~Qt::WindowMaximized);
    PlaceClient(r.marginsRemoved(normalMargins_));
    placingMaximizedRect_ = false;
    onMaximizedRect_ = true;
    maximizedRectSettled_ = false;
    maximizedRect_ = r;
    maximizedRectPlaced_.start();
    WatchFrame(true);
    if (OnSize) OnSize(this, form->width(), form->height(), 2);
}

void TKitForm::LeaveMaximizedRect() {
    platform::TForm* form = GetOwnerForm();
    onMaximizedRect_ = false;
    if (!form) return;
    const TRect& r = normalBeforeMaximized_;
    placingMaximizedRect_ = true;
    form->setWindowState(form->windowState() & ~Qt::WindowMaximized);
    PlaceClient(QRect(r.Left + normalMargins_.left(), r.Top + normalMargins_.top(), r.Width(), r.Height()));
    placingMaximizedRect_ = false;
    WatchFrame(true);
}

// The client rectangle itself, with the frame of the normal state round it: a window manager
// frames a maximized window otherwise and changes the frame back while it takes the request,
// keeping the client where it is.
void TKitForm::PlaceClient(const QRect& client) {
    if (platform::TForm* form = GetOwnerForm())
        form->setGeometry(client.x(), client.y(), std::max(0, client.width()), std::max(0, client.height()));
}

// A move or resize the form did not make ends the maximized rectangle. The window manager's
// answers to the placing come first (its restore of the earlier geometry among them): until
// the form has reached the rectangle, or for two seconds, geometry changes are taken as those.
void TKitForm::CheckMaximizedRectKept() {
    platform::TForm* form = GetOwnerForm();
    if (!onMaximizedRect_ || placingMaximizedRect_ || !form || form->isMaximized() || form->isMinimized()) return;
    // the window manager's own maximize, whose state may come after its resize: a maximize request
    QScreen* screen = form->screen();
    if (screen && form->frameGeometry() == screen->availableGeometry()) return;
    const bool there = form->frameGeometry() == maximizedRect_;
    if (!maximizedRectSettled_) {
        maximizedRectSettled_ = there || maximizedRectPlaced_.elapsed() > 2000;
        return;
    }
    if (!there) LeaveMaximizedRect();
}

QString TKitForm::PlacementText() const {
    platform::TForm* form = GetOwnerForm();
    if (!form) return QString();
    platform::TWindowPlacement wp = platform::GetWindowPlacement(form);
    if (onMaximizedRect_ && !(form->windowState() & Qt::WindowMinimized)) {
        wp.showCmd = platform::SW_SHOWMAXIMIZED;
        wp.rcNormalPosition = normalBeforeMaximized_;
    }
    const TRect& r = wp.rcNormalPosition;
    return KitJoinIntegers({200, static_cast<int>(wp.flags), wp.showCmd, r.Left, r.Top, r.Right, r.Bottom}, ',');
}

void TKitForm::Centre() {
    if (platform::TForm* form = GetOwnerForm()) KitCenterForm(form);
}

void TKitForm::ApplyPlacementText(const QString& text) {
    platform::TForm* form = GetOwnerForm();
    if (!form) return;
    if (!(saveOptions_ & (soPos | soSize | soState)) && form->Position() != platform::TPosition::poScreenCenter) return;
    const QStringList fields = text.split(',');
    int v[7] = {};
    bool valid = fields.size() == 7 && fields[0] == QLatin1String("200");
    for (int i = 1; valid && i < 7; ++i) v[i] = fields[i].trimmed().toInt(&valid);
    // A rectangle with no size, or one smaller than the form may be, would bring the form up
    // invisible and be stored so again: it is no placement either.
    if (valid) {
        const QMargins m = FrameMargins(form);
        const qint64 w = qint64(v[5]) - v[3], h = qint64(v[6]) - v[4];
        valid = w > 0 && h > 0 && w >= form->minimumWidth() && h >= form->minimumHeight() &&
                w + m.left() + m.right() >= limits_.minW && h + m.top() + m.bottom() >= limits_.minH;
    }
    if (!valid) {
        // A missing, short, foreign or corrupt text is no placement: centre instead.
        if (options_ & foAutoCenter) Centre();
        if (OnNoRestoreData) OnNoRestoreData(this);
        return;
    }
    platform::TWindowPlacement wp = platform::GetWindowPlacement(form);
    if (saveOptions_ & soState) {
        wp.flags = static_cast<unsigned>(v[1]);
        wp.showCmd = (options_ & foAutoShow) ? v[2] : platform::SW_HIDE;
    }
    TRect& r = wp.rcNormalPosition;
    const TRect stored = Rect(v[3], v[4], v[5], v[6]);
    if (saveOptions_ & soPos) {
        r.Left = stored.Left;
        r.Top = stored.Top;
        if (saveOptions_ & soSize) {
            r.Right = stored.Right;
            r.Bottom = stored.Bottom;
        } else {
            r.Right = r.Left + form->width();
            r.Bottom = r.Top + form->height();
        }
    } else if (saveOptions_ & soSize) {
        r = Rect(form->x(), form->y(), form->x() + stored.Width(), form->y() + stored.Height());
    }
    const QSize screen = ScreenSize();
    if (r.Right > screen.width()) {
        const int w = r.Width();
        r.Left = screen.width() - w;
        r.Right = screen.width();
    }
    if (r.Bottom > screen.height()) {
        const int h = r.Height();
        r.Top = screen.height() - h;
        r.Bottom = screen.height();
    }
    platform::SetWindowPlacement(form, wp);
}

void TKitForm::RestoreColor(TKitIniCtrl* store) {
    const QString text = store->ReadValue(section_, iniKey_ + QStringLiteral("Color"), QString());
    TColor color;
    if (!text.isEmpty() && platform::StringToColor(text, color)) GetOwnerForm()->SetColor(color);
}

void TKitForm::RestoreFont(TKitIniCtrl* store) {
    platform::TForm* form = GetOwnerForm();
    QFont font = form->font();
    TColor color = platform::ToTColor(form->palette().color(QPalette::WindowText));
    if (!KitTextToFont(store->ReadValue(section_, iniKey_ + QStringLiteral("Font"), QString()), font, color)) return;
    form->setFont(font);
    QPalette pal = form->palette();
    pal.setColor(QPalette::WindowText, platform::ToQColor(color));
    form->setPalette(pal);
}

void TKitForm::RestorePlacement() {
    TKitIniCtrl* store = Store();
    if (!store || !GetOwnerForm()) return;
    ApplyPlacementText(store->ReadValue(section_, iniKey_, QString()));
    if (saveOptions_ & soColor) RestoreColor(store);
    if (saveOptions_ & soFont) RestoreFont(store);
}

void TKitForm::SavePlacement() {
    TKitIniCtrl* store = Store();
    platform::TForm* form = GetOwnerForm();
    if (!store || !form) return;
    store->WriteValue(section_, iniKey_, PlacementText());
    const QString colorName = iniKey_ + QStringLiteral("Color");
    if (saveOptions_ & soColor) store->WriteValue(section_, colorName, platform::ColorToString(form->Color()));
    else store->DeleteValue(section_, colorName);
    const QString fontName = iniKey_ + QStringLiteral("Font");
    if (saveOptions_ & soFont)
        store->WriteValue(section_, fontName, KitFontToText(form->font(), platform::ToTColor(form->palette().color(QPalette::WindowText))));
    else store->DeleteValue(section_, fontName);
}

void TKitForm::FormShow() {
    platform::TForm* form = GetOwnerForm();
    if (!Enabled() || !form) return;
    if (!(options_ & foRestoreOnce) || !restoredOnce_) {
        RestorePlacement();
        restoredOnce_ = true;
    }
    if (!(form->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))) {
        int w = form->Width(), h = form->Height();
        if (limits_.maxW > 0 && w > limits_.maxW) w = limits_.maxW;
        if (limits_.maxH > 0 && h > limits_.maxH) h = limits_.maxH;
        if (limits_.minW > 0 && w < limits_.minW) w = limits_.minW;
        if (limits_.minH > 0 && h < limits_.minH) h = limits_.minH;
        if (w != form->Width() || h != form->Height()) form->SetBounds(form->Left(), form->Top(), w, h);
    } else if ((form->windowState() & Qt::WindowMaximized) && !(form->windowState() & Qt::WindowMinimized) &&
               MaximizedRectApplies()) {
        QueueMaximizedRect();
    }
    // foTryAdaptRes does nothing: Qt already lays out in logical pixels.
}

void TKitForm::FormDestroy() {
    if (!Enabled()) return;
    // The form is being destroyed: a placement the store cannot take is lost with a warning
    // rather than thrown out of a destructor.
    try {
        SavePlacement();
    } catch (const platform::ERegistryException&) {
        // The registry store has said once why it cannot be written.
    } catch (const std::exception& e) {
        qWarning("The window placement cannot be stored: %s", e.what());
    }
}

void TKitForm::Snap() {
    platform::TForm* form = GetOwnerForm();
    if (!form || snapping_) return;
    const QSize screen = ScreenSize();
    int left = form->Left(), top = form->Top();
    autoDock_.Snap(left, top, form->Width(), form->Height(), screen.width(), screen.height());
    if (left != form->Left() || top != form->Top()) {
        snapping_ = true;
        form->move(left, top);
        snapping_ = false;
    }
}

void TKitForm::HandleDrop(QDropEvent* event) {
    QStringList files;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (!url.isLocalFile()) continue;
        QString name = url.toLocalFile();
        if (charCase_ == TKitCharCase::ccLowerCase) name = name.toLower();
        else if (charCase_ == TKitCharCase::ccUpperCase) name = name.toUpper();
        files << name;
    }
    if (files.isEmpty()) return;
    event->acceptProposedAction();
    const QPoint p = event->position().toPoint();
    OnFMDragDrop(this, static_cast<int>(files.size()), p.x(), p.y(), files);
}

bool TKitForm::WndProc(QObject* window, QEvent* event) {
    if (!Enabled()) return false;
    auto* w = static_cast<QWidget*>(window);
    switch (event->type()) {
    case QEvent::Move:
        if (OnMoving && !snapping_) {
            bool cancel = false;
            OnMoving(this, w->x(), w->y(), cancel);
            if (cancel && w->pos() != lastPos_) {
                snapping_ = true;
                w->move(lastPos_);
                snapping_ = false;
                return false;
            }
        }
        if (autoDock_.Enabled()) Snap();
        lastPos_ = w->pos();
        ReapplyTrackLimitsForFrame();
        RecordNormalRect();
        CheckMaximizedRectKept();
        if (OnMove) OnMove(this);
        break;
    case QEvent::Resize:
        ReapplyTrackLimitsForFrame();
        RecordNormalRect();
        CheckMaximizedRectKept();
        if (OnSize) OnSize(this, w->width(), w->height(), onMaximizedRect_ && SizeFlag(w) == 0 ? 2 : SizeFlag(w));
        break;
    case QEvent::WindowStateChange: {
        const Qt::WindowStates old = static_cast<QWindowStateChangeEvent*>(event)->oldState();
        if ((w->windowState() & Qt::WindowMaximized) && !(w->windowState() & Qt::WindowMinimized) &&
            !(old & Qt::WindowMaximized) && !placingMaximizedRect_ && MaximizedRectApplies())
            QueueMaximizedRect();
        if (OnSize) OnSize(this, w->width(), w->height(), onMaximizedRect_ && SizeFlag(w) == 0 ? 2 : SizeFlag(w));
        break;
    }
    case QEvent::ApplicationPaletteChange:
        if (OnSysColorChange) OnSysColorChange(this);
        break;
    case QEvent::ThemeChange:
        if (OnIniChange) OnIniChange(this, QString());
        break;
    case QEvent::Show:
        if (!event->spontaneous() && w->isWindow()) {
            if (effect_ == TKitDlgEffect::deExplode) KitExplode(w);
            else if (effect_ == TKitDlgEffect::deExplodeExt) KitExplodeExt(w);
            // watch for the frame the window manager is about to put round it
            WatchFrame(false);
        }
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* e = static_cast<QDropEvent*>(event);
        if (acceptFiles_ && OnFMDragDrop && e->mimeData()->hasUrls()) {
            e->acceptProposedAction();
            return true;
        }
        break;
    }
    case QEvent::Drop:
        if (acceptFiles_ && OnFMDragDrop) {
            HandleDrop(static_cast<QDropEvent*>(event));
            return true;
        }
        break;
    default: break;
    }
    return false;
}

QString KitFontToText(const QFont& font, TColor color) {
    const int size = font.pointSize() > 0 ? font.pointSize() : font.pixelSize();
    return QStringList{font.family(), QString::number(size), platform::ColorToString(color),
                       font.bold() ? "1" : "0", font.italic() ? "1" : "0", font.underline() ? "1" : "0",
                       font.strikeOut() ? "1" : "0"}
        .join(',');
}

bool KitTextToFont(const QString& text, QFont& font, TColor& color) {
    const QStringList f = text.split(',');
    if (f.size() != 7) return false;
    TColor c;
    // A font text whose colour names nothing is corrupt: the font stays as it is.
    if (!platform::StringToColor(f[2], c)) return false;
    bool ok = false;
    int size = f[1].trimmed().toInt(&ok);
    if (!ok) size = 10;
    auto flag = [](const QString& s) { return s.trimmed().toInt() != 0; };
    font.setFamily(f[0]);
    if (size > 0) font.setPointSize(size);
    font.setBold(flag(f[3]));
    font.setItalic(flag(f[4]));
    font.setUnderline(flag(f[5]));
    font.setStrikeOut(flag(f[6]));
    color = c;
    return true;
}
