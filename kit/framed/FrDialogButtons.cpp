/*
 * A strip of OK, Cancel and Help buttons for a dialog. DialogButtonsLayout works out the button
 * rectangles from the alignment and the strip's width, and LayoutButtons applies them again after
 * every change of shown buttons, alignment, size or loading. Painting fills the colour and can
 * draw a groove on the side facing the rest of the window. OK and Cancel run their callbacks and
 * then close an enclosing QDialog with result 1 or 2.
 */
#include "kit/framed/FrDialogButtons.h"

#include "platform/qt/SysColors.h"

#include <QDialog>
#include <QEvent>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>

namespace {

constexpr int kPitch = 83; // a 75-pixel button and its gap
// Hidden buttons get empty bounds, so the size comes from here rather than from the button.
constexpr QSize kButton(75, 25);
constexpr int kModalOk = 1;
constexpr int kModalCancel = 2;

bool IsColumn(TAlign align) { return align == alLeft || align == alRight; }

QRect At(int x, int y, QSize size) { return QRect(QPoint(x, y), size); }

} // namespace

// Left or right alignment stacks the buttons at x 6, from y 8 down in steps of 33. Otherwise they
// form a row at y 6, flush right. For example, width 300 with all three gives n 3 and first 51, so
// OK is at 51, Cancel at 134 and Help at 217. A button that is not shown keeps an empty rectangle.
TDialogButtonRects DialogButtonsLayout(TAlign align, int width, QSize button, bool ok, bool cancel, bool help) {
    TDialogButtonRects r;
    if (IsColumn(align)) {
        if (ok) r.Ok = At(6, 8, button);
        if (cancel) r.Cancel = At(6, ok ? 41 : 8, button);
        if (help) r.Help = At(6, 8 + 33 * (int(ok) + int(cancel)), button);
        return r;
    }
    const int n = int(ok) + int(cancel) + int(help);
    const int first = width - kPitch * n;
    if (ok) r.Ok = At(first, 6, button);
    if (cancel) r.Cancel = At(ok ? first + kPitch : first, 6, button);
    if (help) r.Help = At(width - kPitch, 6, button);
    return r;
}

// The groove goes on the edge facing the window's content. Bottom, none and client alignment all
// put it on the top.
TSides DialogButtonsDividerSide(TAlign align) {
    switch (align) {
    case alTop: return sdBottom;
    case alLeft: return sdRight;
    case alRight: return sdLeft;
    default: return sdTop;
    }
}

TFrDialogButtons::TFrDialogButtons(QWidget* parent)
    : QWidget(parent), platform::TComponentBase(parent), color_(clBtnFace) {
    ok_ = MakeButton(QStringLiteral("OK"));
    cancel_ = MakeButton(QStringLiteral("Cancel"));
    help_ = MakeButton(QStringLiteral("Help"));
    ok_->setDefault(true);
    help_->hide();
    connect(ok_, &QPushButton::clicked, this, &TFrDialogButtons::ClickOk);
    connect(cancel_, &QPushButton::clicked, this, &TFrDialogButtons::ClickCancel);
    connect(help_, &QPushButton::clicked, this, &TFrDialogButtons::ClickHelp);
    // Escape is the cancel button's key, so that OnClickCancel fires and the result is Cancel.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        // Escape does nothing while Cancel is hidden or disabled. That way it can never close the
        // dialog when the user has no Cancel choice.
        if (showCancel_ && cancel_->isEnabled()) cancel_->click();
    });
    // A height of 36 is the row height that SetAlign gives: the 25-pixel button plus 11.
    resize(width(), 36);
    // Without a parent, alignment is applied later, from event() on ParentChange.
    if (parent) platform::SetAlign(*this, align_);
    LayoutButtons();
}

QPushButton* TFrDialogButtons::MakeButton(const QString& caption) {
    auto* b = new QPushButton(caption, this);
    b->resize(kButton);
    return b;
}

QString TFrDialogButtons::CaptionOk() const { return ok_->text(); }
void TFrDialogButtons::SetCaptionOk(const QString& caption) { ok_->setText(caption); }
QString TFrDialogButtons::CaptionCancel() const { return cancel_->text(); }
void TFrDialogButtons::SetCaptionCancel(const QString& caption) { cancel_->setText(caption); }
QString TFrDialogButtons::CaptionHelp() const { return help_->text(); }
void TFrDialogButtons::SetCaptionHelp(const QString& caption) { help_->setText(caption); }
bool TFrDialogButtons::EnableOk() const { return ok_->isEnabled(); }
void TFrDialogButtons::SetEnableOk(bool enable) { ok_->setEnabled(enable); }
bool TFrDialogButtons::EnableCancel() const { return cancel_->isEnabled(); }
void TFrDialogButtons::SetEnableCancel(bool enable) { cancel_->setEnabled(enable); }
bool TFrDialogButtons::EnableHelp() const { return help_->isEnabled(); }
void TFrDialogButtons::SetEnableHelp(bool enable) { help_->setEnabled(enable); }

// The flag is stored apart from the button's visibility because LayoutButtons reads the flags.
// isVisible would also be false while the strip itself is hidden.
void TFrDialogButtons::ShowButton(QPushButton& button, bool& flag, bool show) {
    flag = show;
    button.setVisible(show);
    LayoutButtons();
}
void TFrDialogButtons::SetShowOKButton(bool show) { ShowButton(*ok_, showOk_, show); }
void TFrDialogButtons::SetShowCancelButton(bool show) { ShowButton(*cancel_, showCancel_, show); }
void TFrDialogButtons::SetShowHelpButton(bool show) { ShowButton(*help_, showHelp_, show); }

void TFrDialogButtons::SetShowDivider(bool show) {
    showDivider_ = show;
    update();
}

void TFrDialogButtons::SetColor(TColor color) {
    color_ = color;
    update();
}

TAlign TFrDialogButtons::Align() const { return align_; }

void TFrDialogButtons::SetAlign(TAlign align) {
    align_ = align;
    // A column is 83 wide (75 + 8), and a row is 36 high. Other alignments keep the current size.
    if (IsColumn(align)) resize(kButton.width() + 8, height());
    else if (align == alTop || align == alBottom) resize(width(), kButton.height() + 11);
    if (parentWidget()) platform::SetAlign(*this, align);
    LayoutButtons();
    update();
}

void TFrDialogButtons::Loaded() {
    platform::TComponentBase::Loaded();
    LayoutButtons();
}

void TFrDialogButtons::LayoutButtons() {
    // A row is laid out from the right edge, so it depends on width(). This is why resizeEvent
    // lays the buttons out again.
    const TDialogButtonRects r = DialogButtonsLayout(align_, width(), kButton, showOk_, showCancel_, showHelp_);
    ok_->setGeometry(r.Ok);
    cancel_->setGeometry(r.Cancel);
    help_->setGeometry(r.Help);
}

void TFrDialogButtons::ClickOk() {
    if (OnClickOk) OnClickOk(this);
    // The callback runs first, while the dialog is still open. Closing happens only when the
    // top-level window is a QDialog.
    if (auto* dialog = qobject_cast<QDialog*>(window())) dialog->done(kModalOk);
}

void TFrDialogButtons::ClickCancel() {
    if (OnClickCancel) OnClickCancel(this);
    if (auto* dialog = qobject_cast<QDialog*>(window())) dialog->done(kModalCancel);
}

void TFrDialogButtons::ClickHelp() {
    if (OnClickHelp) OnClickHelp(this);
}

void TFrDialogButtons::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), platform::ToQColor(color_, this));
    if (showDivider_) DrawFrameStyle(p, Rect(0, 0, width(), height()), fsGroove, DialogButtonsDividerSide(align_));
}

void TFrDialogButtons::resizeEvent(QResizeEvent*) { LayoutButtons(); }

bool TFrDialogButtons::event(QEvent* event) {
    // Reparenting reapplies the stored alignment, so the new parent places the strip.
    if (event->type() == QEvent::ParentChange && parentWidget()) platform::SetAlign(*this, align_);
    return QWidget::event(event);
}
