/*
 * Implements the form: a QWidget that is also a component base. It starts in the loading state and
 * ends it, for itself and everything it owns, on Loaded() or on its first non-spontaneous show,
 * then raises OnCreate. Border style, border icons and form style become Qt window flags whenever
 * one of them changes. Destruction runs OnDestroy and marks the owned components as destroying,
 * then deletes the non-visual ones newest first. The file also sets the background through the
 * palette, turns outer bounds into a client size, centres the form on its first show, and finds
 * the form that holds an object.
 */
#include "platform/qt/Form.h"

#include "platform/qt/SysColors.h"

#include <QGuiApplication>
#include <QMdiArea>
#include <QScreen>
#include <QShowEvent>

namespace platform {

// The base gets no owner, so the form joins no other loading phase and sets its own loading state.
// WA_DeleteOnClose is off, so closing only hides the form.
TForm::TForm(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags), TComponentBase(nullptr), color_(clBtnFace) {
    SetLoading(true);
    setAttribute(Qt::WA_DeleteOnClose, false);
}

TForm::~TForm() {
    // DoDestroy is guarded by destroyed_, so it runs only once.
    DoDestroy();
    // Components go while the form is still a form, so their destructors may unhook from it.
    const auto owned = OwnedComponents(this);
    // Newest first. Widgets are not deleted here; only TComponent objects are.
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
        if (auto* c = qobject_cast<TComponent*>((*it)->AsObject())) delete c;
    }
}

void TForm::Loaded() {
    // A second call, or a call after the first show, does nothing, so OnCreate fires once.
    if (!IsLoading()) return;
    // Owned components finish loading before the form clears its own flag and raises OnCreate.
    LoadComponents(this);
    TComponentBase::Loaded();
    if (OnCreate) OnCreate(this);
}

void TForm::DoDestroy() {
    if (destroyed_) return;
    destroyed_ = true;
    // The form is marked before OnDestroy runs, and its components after it.
    SetDestroying();
    if (OnDestroy) OnDestroy(this);
    MarkDestroying(this);
}

void TForm::SetFormStyle(TFormStyle style) {
    formStyle_ = style;
    ApplyWindowFlags();
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
    borderStyle_ = style;
    ApplyWindowFlags();
}

void TForm::SetBorderIcons(unsigned icons) {
    borderIcons_ = icons;
    ApplyWindowFlags();
}

unsigned TForm::ShownBorderIcons() const {
    switch (borderStyle_) {
    case TFormBorderStyle::bsNone: return 0;
    // Dialogs keep only the system menu and help, and tool windows only the system menu. For
    // example, biSystemMenu|biMinimize on bsDialog shows only the system menu.
    case TFormBorderStyle::bsDialog: return borderIcons_ & (biSystemMenu | biHelp);
    case TFormBorderStyle::bsToolWindow:
    case TFormBorderStyle::bsSizeToolWin: return borderIcons_ & biSystemMenu;
    default: return borderIcons_;
    }
}

void TForm::ApplyWindowFlags() {
    // A form embedded as a child widget has no window flags to set.
    if (!isWindow()) return;
    Qt::WindowFlags f = Qt::Window;
    switch (borderStyle_) {
    case TFormBorderStyle::bsNone: f |= Qt::FramelessWindowHint; break;
    // Dialog and tool styles replace Qt::Window rather than add to it.
    case TFormBorderStyle::bsDialog: f = Qt::Dialog; break;
    case TFormBorderStyle::bsToolWindow:
    case TFormBorderStyle::bsSizeToolWin: f = Qt::Tool; break;
    default: break;
    }
    if (borderStyle_ != TFormBorderStyle::bsNone) {
        const unsigned icons = ShownBorderIcons();
        // CustomizeWindowHint drops the default title buttons, so only the buttons listed below
        // appear.
        f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (icons & biSystemMenu) f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (icons & biMinimize) f |= Qt::WindowMinimizeButtonHint;
        if (icons & biMaximize) f |= Qt::WindowMaximizeButtonHint;
        if (icons & biHelp) f |= Qt::WindowContextHelpButtonHint;
    }
    if (formStyle_ == TFormStyle::fsStayOnTop) f |= Qt::WindowStaysOnTopHint;
    const bool wasVisible = isVisible();
    // setWindowFlags hides the widget, so a form that was visible is shown again.
    setWindowFlags(f);
    if (wasVisible) show();
}

void TForm::SetColor(TColor color) {
    color_ = color;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(color, nullptr));
    setPalette(pal);
}

void TForm::SetBounds(int left, int top, int width, int height) {
    // Frame margins come from the gap between the frame and client geometry, and are zero when
    // both sizes match. For example, an 8-pixel frame with a 31-pixel title turns SetBounds(x, y,
    // 400, 300) into a client of 384 by 261.
    const QMargins frame = frameGeometry().size() == size() ? QMargins() : QMargins(geometry().left() - frameGeometry().left(),
        geometry().top() - frameGeometry().top(), frameGeometry().right() - geometry().right(),
        frameGeometry().bottom() - geometry().bottom());
    move(left, top);
    // The client size is clamped at zero when the requested size is smaller than the frame.
    resize(std::max(0, width - frame.left() - frame.right()), std::max(0, height - frame.top() - frame.bottom()));
}

QMdiArea* TForm::MdiArea() const { return findChild<QMdiArea*>(); }

QWidget* TForm::ClientWindow() const {
    // Only MDI forms have a client window: the viewport of the first QMdiArea child.
    if (formStyle_ != TFormStyle::fsMDIForm) return nullptr;
    QMdiArea* area = MdiArea();
    return area ? area->viewport() : nullptr;
}

void TForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a minimised window, and are
    // skipped.
    if (event->spontaneous()) return;
    if (IsLoading()) Loaded();
    // Centring happens only on the first show, so later positions are kept.
    if (!shownOnce_ && position_ == TPosition::poScreenCenter && isWindow()) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect s = screen->geometry();
            move(s.left() + (s.width() - Width()) / 2, s.top() + (s.height() - Height()) / 2);
        }
    }
    shownOnce_ = true;
    if (OnShow) OnShow(this);
}

void TForm::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Spontaneous hides from the window system raise no OnHide.
    if (!event->spontaneous() && OnHide) OnHide(this);
}

TForm* GetParentForm(QObject* w) {
    // Walks QObject parents, not only widgets, and returns w itself when it is a form.
    for (; w; w = w->parent()) {
        if (auto* f = qobject_cast<TForm*>(w)) return f;
    }
    return nullptr;
}

} // namespace platform
