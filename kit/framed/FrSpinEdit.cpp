/*
 * Implements the spin edit in three layers. TFrRapidFireButton clicks on press and repeats on a
 * timer. TFrSpinButtons pairs two of these buttons and turns their clicks into OnUpClick and
 * OnDownClick. TFrSpinEdit places the pair at its right edge and turns each button click, arrow
 * key, page key and wheel notch into Step, which asks OnChanging and then writes Value() plus or
 * minus the amount through SetValue. The text is the only store of the value: Value parses it on
 * each read, so a change to Min or Max re-clamps nothing until the next write. Key, context-menu,
 * middle-click and drag-and-drop handlers block text changes unless AllowKeyEdit is on and the
 * edit is not read-only.
 */
#include "kit/framed/FrSpinEdit.h"

#include "kit/framed/FrSpinValue.h"
#include "platform/qt/SysColors.h"
#include "platform/Numbers.h"
#include "platform/qt/Application.h"
#include "platform/qt/GdiDraw.h"
#include "platform/qt/MessageBeep.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMap>
#include <QMenu>
#include <QPainter>
#include <QPolygon>
#include <QPushButton>
#include <QWheelEvent>

#include <cmath>

namespace {

// The spin glyphs, drawn once per process: a two-state strip (enabled, disabled) each.
QPixmap MakeArrowStrip(Qt::ArrowType arrow) {
    const bool vertical = arrow == Qt::UpArrow || arrow == Qt::DownArrow;
    // Arrow cells are 7 wide and 4 high for up and down, and 4 wide and 7 high for left and right.
    // The strip holds two cells side by side.
    const QSize cell = vertical ? QSize(7, 4) : QSize(4, 7);
    QPixmap strip(cell.width() * 2, cell.height());
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    for (int state = 0; state < 2; ++state) {
        // State 0 is the enabled glyph in black and state 1 the disabled one in grey, the order
        // TFrRapidFireButton::paintEvent picks from.
        const QColor color = state == 0 ? QColor(Qt::black) : QColor(128, 128, 128);
        const int x0 = state * cell.width();
        for (int i = 0; i < 4; ++i) { // rows (or columns) of 7, 5, 3, 1 pixels
            const int len = 7 - 2 * i;
            switch (arrow) {
            // For the up arrow, row i starts at x = i and sits at y = 3 - i. The 1-pixel row is
            // therefore at the top, and the 7-pixel row forms the base.
            case Qt::UpArrow: p.fillRect(x0 + i, 3 - i, len, 1, color); break;
            case Qt::DownArrow: p.fillRect(x0 + i, i, len, 1, color); break;
            case Qt::LeftArrow: p.fillRect(x0 + 3 - i, i, 1, len, color); break;
            // Covers Qt::RightArrow. Column i, at x = i, is 7 - 2i high from y = i, so the point
            // faces right.
            default: p.fillRect(x0 + i, i, 1, len, color); break;
            }
        }
    }
    return strip;
}

// The minus and plus glyphs of the same set, 7 x 7 a state; no direction of the spin edit shows them.
QPixmap MakeSignStrip(bool plus) {
    // Two 7 by 7 cells. The minus is a row at y = 3, and the plus adds a column at x = 3.
    QPixmap strip(14, 7);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    for (int state = 0; state < 2; ++state) {
        const QColor color = state == 0 ? QColor(Qt::black) : QColor(128, 128, 128);
        p.fillRect(state * 7, 3, 7, 1, color);
        if (plus) p.fillRect(state * 7 + 3, 0, 1, 7, color);
    }
    return strip;
}

const QPixmap& SpinGlyph(const QString& name) {
    // Built on the first call and kept for the life of the process. It lives on the heap so the
    // post routine can free it.
    static QMap<QString, QPixmap>* glyphs = nullptr;
    if (!glyphs) {
        glyphs = new QMap<QString, QPixmap>{
            {QStringLiteral("FRSPNEDT_UPARROW"), MakeArrowStrip(Qt::UpArrow)},
            {QStringLiteral("FRSPNEDT_DOWNARROW"), MakeArrowStrip(Qt::DownArrow)},
            {QStringLiteral("FRSPNEDT_LEFTARROW"), MakeArrowStrip(Qt::LeftArrow)},
            {QStringLiteral("FRSPNEDT_RIGHTARROW"), MakeArrowStrip(Qt::RightArrow)},
            {QStringLiteral("FRSPNEDT_MINUS"), MakeSignStrip(false)},
            {QStringLiteral("FRSPNEDT_PLUS"), MakeSignStrip(true)},
        };
        // Pixmaps must go before the application does.
        qAddPostRoutine([] {
            delete glyphs;
            glyphs = nullptr;
        });
    }
    // QMap's operator[] inserts and returns a null pixmap for an unknown name, and paintEvent
    // skips a null glyph.
    return (*glyphs)[name];
}

// Searches the edit's top-level window for a visible, enabled default push button; RefuseKey uses
// the answer to decide whether Return beeps.
bool WindowHasDefaultButton(const QWidget& w) {
    for (const QPushButton* b : w.window()->findChildren<QPushButton*>())
        if (b->isDefault() && b->isVisible() && b->isEnabled()) return true;
    return false;
}

// Only the first character is checked, which is enough to tell a typed character from a key with
// no text.
bool IsPrintable(const QString& text) { return !text.isEmpty() && text.at(0).isPrint(); }

// Round to an integer, ties to even; values too large to hold a fraction stay as they are.
long double RoundValue(long double v) {
    return std::fabs(v) < 9.0e18L ? static_cast<long double>(platform::Round(v)) : v;
}

} // namespace

// --- TFrRapidFireButton ---

TFrRapidFireButton::TFrRapidFireButton(QWidget* parent) : QAbstractButton(parent) {
    // NoFocus, so clicking a spin button leaves keyboard focus where it is; TFrSpinButtons moves
    // focus itself.
    setFocusPolicy(Qt::NoFocus);
    // Qt's auto-repeat is off, and timer_ does the repeating so the first delay can differ from
    // the later ones.
    setAutoRepeat(false);
    timer_.setSingleShot(false);
    connect(&timer_, &QTimer::timeout, this, &TFrRapidFireButton::RepeatTick);
}

void TFrRapidFireButton::SetFlat(bool flat) {
    flat_ = flat;
    update();
}

void TFrRapidFireButton::SetGlyph(const QPixmap& glyph, int numGlyphs) {
    glyph_ = glyph;
    numGlyphs_ = std::max(1, numGlyphs);
    update();
}

void TFrRapidFireButton::SetFocusRect(bool shown) {
    focusRect_ = shown;
    update();
}

void TFrRapidFireButton::Click() {
    if (OnClick) OnClick();
}

// A failing click stops the repeat; the error goes to the application as any other would.
void TFrRapidFireButton::RepeatTick() {
    // Each tick resets the interval to delay_, so the first tick comes after initialDelay_ and
    // later ones every delay_. With the defaults of 400 and 100 ms, clicks come at 0, 400, 500 and
    // 600 ms.
    timer_.setInterval(delay_);
    // Once the pointer is dragged off, the button is no longer down and ticks click nothing, but
    // the timer runs until release.
    if (!isDown()) return;
    try {
        Click();
    } catch (const std::exception& e) {
        timer_.stop();
        // If there is no Application instance, the exception goes no further once the timer has
        // stopped.
        if (auto* app = platform::Application::Instance()) app->HandleException(this, e);
    }
}

void TFrRapidFireButton::mousePressEvent(QMouseEvent* event) {
    QAbstractButton::mousePressEvent(event);
    // Only a press that made the button down starts the repeat and the first click.
    if (!isDown()) return;
    timer_.start(initialDelay_);
    // The first click comes at once, on press rather than on release.
    Click();
}

void TFrRapidFireButton::mouseReleaseEvent(QMouseEvent* event) {
    timer_.stop();
    // OnClick is not tied to Qt's clicked signal, so the release adds no extra click.
    QAbstractButton::mouseReleaseEvent(event);
}

void TFrRapidFireButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    hot_ = true;
    update();
}

void TFrRapidFireButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    hot_ = false;
    update();
}

void TFrRapidFireButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), platform::ToQColor(clBtnFace, this));
    const TRect r = Rect(0, 0, width(), height());
    const bool down = isDown();
    // A button that is not flat gets a raised or lowered 3D frame. A flat button draws a frame
    // only when down (fsStatus), or when hot and enabled (fsPopup).
    if (!flat_) DrawFrameStyle(p, r, down ? fsLowered : fsButtonUp, AllSides());
    else if (down) DrawFrameStyle(p, r, fsStatus, AllSides());
    else if (hot_ && isEnabled()) DrawFrameStyle(p, r, fsPopup, AllSides());
    if (!glyph_.isNull()) {
        const int cellWidth = glyph_.width() / numGlyphs_;
        // The strip is split into numGlyphs_ equal cells. A disabled button uses cell 1 when there
        // is one, otherwise cell 0; the 14-pixel-wide arrow strip gives 7-pixel cells.
        const int state = !isEnabled() && numGlyphs_ > 1 ? 1 : 0;
        const QRect source(state * cellWidth, 0, cellWidth, glyph_.height());
        QPoint at((width() - cellWidth) / 2, (height() - glyph_.height()) / 2);
        // While pressed, the glyph shifts one pixel right and one pixel down.
        if (down) at += QPoint(1, 1);
        p.drawPixmap(at, glyph_, source);
    }
    if (focusRect_) platform::DrawFocusRect(p, Rect(3, 3, width() - 3, height() - 3));
}

// --- TFrSpinButtons ---

TSpinButtonRects SpinButtonsLayout(TOrientation orientation, int width, int height) {
    if (orientation == orVertical) {
        // Vertical example: a height of 25 gives up at y 0 with height 12, and down at y 12 with
        // height 12 (25 - 12 - 1), leaving the last row empty.
        const int half = height / 2;
        return {QRect(0, 0, width, half), QRect(0, half, width, std::max(0, height - half - 1))};
    }
    // Horizontal: up takes the right half, including any odd pixel, and down takes the left half.
    // A width of 34 gives down at x 0 and up at x 17, each 17 wide.
    const int half = width / 2;
    return {QRect(half, 0, width - half, height), QRect(0, 0, half, height)};
}

QRect SpinButtonsRect(int editWidth, int editHeight, int stripWidth) {
    // Example: a 47 by 21 edit with a 17-pixel strip gives (26, 0, 17, 18). The height is clamped
    // at zero for very short edits.
    return QRect(editWidth - stripWidth - 4, 0, stripWidth, std::max(0, editHeight - 3));
}

TFrSpinButtons::TFrSpinButtons(QWidget* parent) : QWidget(parent) {
    upButton_ = new TFrRapidFireButton(this);
    downButton_ = new TFrRapidFireButton(this);
    // focusedButton_ is assigned only here, so Space always clicks the up button and only the up
    // button shows the focus rectangle.
    focusedButton_ = upButton_;
    upButton_->OnClick = [this] { ButtonClicked(true); };
    downButton_->OnClick = [this] { ButtonClicked(false); };
    setFocusPolicy(Qt::StrongFocus);
    resize(17, 25);
    // Loads the up and down arrow glyphs, two states each.
    SetDirection(sdUpDown);
}

void TFrSpinButtons::SetOrientation(TOrientation orientation) {
    if (orientation == orientation_) return;
    orientation_ = orientation;
    // The width doubles or halves so each button keeps its size: 17 wide when vertical becomes 34
    // wide when horizontal.
    resize(orientation == orHorizontal ? width() * 2 : width() / 2, height());
    LayoutButtons();
}

void TFrSpinButtons::SetDirection(TSpinDirection direction) {
    direction_ = direction;
    const bool upDown = direction == sdUpDown;
    // Left-right direction shows a right arrow on the up button and a left arrow on the down
    // button.
    upButton_->SetGlyph(SpinGlyph(upDown ? QStringLiteral("FRSPNEDT_UPARROW") : QStringLiteral("FRSPNEDT_RIGHTARROW")), 2);
    downButton_->SetGlyph(SpinGlyph(upDown ? QStringLiteral("FRSPNEDT_DOWNARROW") : QStringLiteral("FRSPNEDT_LEFTARROW")), 2);
}

void TFrSpinButtons::SetFlat(bool flat) {
    upButton_->SetFlat(flat);
    downButton_->SetFlat(flat);
}

void TFrSpinButtons::LayoutButtons() {
    // Too narrow for two buttons: leave them as they are.
    if (width() < (orientation_ == orVertical ? 6 : 12)) return;
    const TSpinButtonRects r = SpinButtonsLayout(orientation_, width(), height());
    upButton_->setGeometry(r.Up);
    downButton_->setGeometry(r.Down);
}

void TFrSpinButtons::resizeEvent(QResizeEvent*) { LayoutButtons(); }

void TFrSpinButtons::ButtonClicked(bool up) {
    // The rapid-fire buttons take no focus, so focus moves to the focus control first, if it can
    // take focus, before the callback runs.
    if (focusControl_ && focusControl_->isEnabled() && focusControl_->focusPolicy() != Qt::NoFocus &&
        !focusControl_->hasFocus())
        focusControl_->setFocus(Qt::MouseFocusReason);
    if (up && OnUpClick) OnUpClick();
    if (!up && OnDownClick) OnDownClick();
}

void TFrSpinButtons::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    // Space clicks the focused button, and Up and Down click their buttons directly, bypassing the
    // repeat timer.
    case Qt::Key_Space: focusedButton_->Click(); break;
    case Qt::Key_Up: upButton_->Click(); break;
    case Qt::Key_Down: downButton_->Click(); break;
    // Other keys go to the base and keep whatever accept state it gives them; handled keys are
    // accepted below.
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

void TFrSpinButtons::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // While the pair has focus, only the focused button shows a focus rectangle.
    focusedButton_->SetFocusRect(true);
}

void TFrSpinButtons::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    focusedButton_->SetFocusRect(false);
}

// --- TFrSpinEdit ---

TFrSpinEdit::TFrSpinEdit(QWidget* parent) : TFrCustomEdit(parent) {
    buttons_ = new TFrSpinButtons(this);
    // The pair never takes focus itself. Its clicks step by increment_ and, through the focus
    // control, move focus into the edit.
    buttons_->setFocusPolicy(Qt::NoFocus);
    buttons_->SetFocusControl(this);
    buttons_->OnUpClick = [this] { Step(sbUp, increment_); };
    buttons_->OnDownClick = [this] { Step(sbDown, increment_); };
    // Right-justified by default, which the base class shows left-aligned while the edit is
    // focused.
    SetAlignment(taRightJustify);
    setMinimumHeight(GetFontLineHeight(font()));
    // 47 wide by default, and at least 21 pixels or one font line high.
    resize(47, std::max(21, GetFontLineHeight(font())));
    // Drops stay off until AllowKeyEdit turns them on.
    setAcceptDrops(false);
    // Puts a formatted 0 into the text, so Value has a number to read.
    SetValue(0);
    LayoutButtons();
}

void TFrSpinEdit::SetAllowKeyEdit(bool allow) {
    allowKeyEdit_ = allow;
    setAcceptDrops(allow);
}

void TFrSpinEdit::SetButtonWidth(int width) {
    buttonWidth_ = std::max(0, width);
    LayoutButtons();
}

void TFrSpinEdit::SetOrientation(TOrientation orientation) {
    buttons_->SetOrientation(orientation);
    LayoutButtons();
}

void TFrSpinEdit::SetDecimals(int decimals) {
    decimals_ = std::max(0, decimals);
    // Formats the current value again with the new number of decimals.
    SetValue(Value());
}

void TFrSpinEdit::SetIntegersOnly(bool integersOnly) {
    integersOnly_ = integersOnly;
    // Turning IntegersOnly off leaves decimals_ at 0. Turning it on forces 0 decimals and rounds
    // the current value, ties to even, so 2.5 becomes 2.
    if (!integersOnly) return;
    decimals_ = 0;
    SetValue(RoundValue(Value()));
}

void TFrSpinEdit::SetMin(long double min) {
    if (min == min_) return;
    min_ = min;
    // Raising Min above Max drags Max along, keeping min_ no greater than max_. The current text
    // is not re-clamped.
    if (min_ > max_) max_ = min_;
    update();
}

void TFrSpinEdit::SetMax(long double max) {
    if (max == max_) return;
    max_ = max;
    // Lowering Max below Min drags Min along in the same way.
    if (max_ < min_) min_ = max_;
    update();
}

long double TFrSpinEdit::Value() {
    // An empty text is filled with Min first, which fires OnChange as a side effect of the read.
    if (text().isEmpty()) SetTextIfChanged(FormatSpinValue(min_, decimals_));
    // Text that does not parse reads as min_ but is not rewritten.
    return ParseSpinValue(text()).value_or(min_);
}

void TFrSpinEdit::SetValue(long double value) {
    SetTextIfChanged(FormatSpinValue(ClampSpinValue(value, min_, max_, checkRange_), decimals_));
}

// Only a real change of the text reaches OnChange (linked spin edits would otherwise echo).
void TFrSpinEdit::SetTextIfChanged(const QString& text) {
    if (text != this->text()) setText(text);
}

void TFrSpinEdit::Step(TSpinButtonType button, long double amount) {
    // A read-only edit beeps and ignores steps from the buttons, keys and wheel alike.
    if (isReadOnly()) {
        platform::MessageBeep();
        return;
    }
    bool allowChange = true;
    // OnChanging may veto the step by clearing allowChange, in which case OnButtonClick does not
    // run either.
    if (OnChanging) OnChanging(this, allowChange);
    if (!allowChange) return;
    // Example: a value of 5 with increment 1 and sbUp gives SetValue(6). An empty text reads as
    // min_ first.
    SetValue(button == sbUp ? Value() + amount : Value() - amount);
    // Runs even when clamping left the text unchanged.
    if (OnButtonClick) OnButtonClick(this, button);
}

void TFrSpinEdit::SetButtonUpGlyph(const QPixmap& glyph) {
    // Keeps the button's current glyph count.
    buttons_->UpButton().SetGlyph(glyph, buttons_->UpButton().NumGlyphs());
}

void TFrSpinEdit::SetButtonDownGlyph(const QPixmap& glyph) {
    buttons_->DownButton().SetGlyph(glyph, buttons_->DownButton().NumGlyphs());
}

void TFrSpinEdit::SetButtonUpNumGlyphs(int n) { buttons_->UpButton().SetGlyph(buttons_->UpButton().Glyph(), n); }

void TFrSpinEdit::SetButtonDownNumGlyphs(int n) {
    buttons_->DownButton().SetGlyph(buttons_->DownButton().Glyph(), n);
}

void TFrSpinEdit::LayoutButtons() {
    // Horizontal orientation puts two buttons side by side, so the strip is twice ButtonWidth.
    const int strip = Orientation() == orHorizontal ? buttonWidth_ * 2 : buttonWidth_;
    // The layout is in client coordinates, inside the border; the client clips it.
    const QRect client = contentsRect();
    // Example: a 47 by 21 edit with strip 17 gives (26, 0, 17, 18). That becomes (28, 2, 17, 18)
    // after the shift and is clipped to the contents rect (2, 2, 43, 17), giving (28, 2, 17, 17).
    const QRect r = SpinButtonsRect(width(), height(), strip).translated(kBorder, kBorder);
    buttons_->setGeometry(r.intersected(client));
    // Reserves the strip plus 2 pixels on the right, so text does not run under the buttons.
    setTextMargins(0, 0, strip + 2, 0);
}

void TFrSpinEdit::resizeEvent(QResizeEvent* event) {
    TFrCustomEdit::resizeEvent(event);
    LayoutButtons();
}

void TFrSpinEdit::changeEvent(QEvent* event) {
    TFrCustomEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // A new font changes the line height, which feeds both the minimum height and the button
        // layout.
        setMinimumHeight(GetFontLineHeight(font()));
        LayoutButtons();
    }
}

bool TFrSpinEdit::RefuseKey(QKeyEvent* event) {
    // Cut and paste shortcuts reach the edit only when text edits are allowed; otherwise they are
    // swallowed without a beep.
    if (event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Paste)) {
        if (TextEditsAllowed()) return false;
        event->accept(); // ignored, without a beep
        return true;
    }
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Never typed: it goes on to the default button; only without one it beeps.
        const bool hasDefault = WindowHasDefaultButton(*this);
        TFrCustomEdit::keyPressEvent(event);
        if (!hasDefault) platform::MessageBeep();
        return true;
    }
    const bool refused = [&] {
        // Delete and Backspace pass whenever AllowKeyEdit is on, with no character check.
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace) return !allowKeyEdit_;
        const QString text = event->text();
        // Keys with no printable text, and Ctrl or Alt chords, are never refused here.
        if (!IsPrintable(text) || event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
        // With key editing off, every printable key beeps. With it on, each character must pass
        // SpinEditCharAllowed, which is told whether only integers are wanted.
        if (!allowKeyEdit_) return true;
        for (const QChar c : text)
            if (!SpinEditCharAllowed(c, integersOnly_)) return true;
        return false;
    }();
    if (!refused) return false;
    platform::MessageBeep();
    // A refused key is accepted, so it goes no further than the beep.
    event->accept();
    return true;
}

void TFrSpinEdit::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    // Arrow keys step by Increment and page keys by PageSize. None of these reaches RefuseKey or
    // the base class.
    case Qt::Key_Up: Step(sbUp, increment_); return;
    case Qt::Key_Down: Step(sbDown, increment_); return;
    case Qt::Key_PageUp: Step(sbUp, pageSize_); return;
    case Qt::Key_PageDown: Step(sbDown, pageSize_); return;
    default: break;
    }
    if (!RefuseKey(event)) TFrCustomEdit::keyPressEvent(event);
}

void TFrSpinEdit::wheelEvent(QWheelEvent* event) {
    event->accept();
    // Deltas add up across events, so high-resolution wheels step once per 120 units; four events
    // of 30 give one step, on the fourth.
    wheelDelta_ += event->angleDelta().y();
    // Holding Ctrl makes each notch a page step.
    const long double amount = event->modifiers() & Qt::ControlModifier ? pageSize_ : increment_;
    // Any remainder under 120 in either direction is kept for the next event.
    for (; wheelDelta_ >= 120; wheelDelta_ -= 120) Step(sbUp, amount);
    for (; wheelDelta_ <= -120; wheelDelta_ += 120) Step(sbDown, amount);
}

// Leaving writes the value back when the text held no number or a value out of range.
void TFrSpinEdit::focusOutEvent(QFocusEvent* event) {
    TFrCustomEdit::focusOutEvent(event);
    // Focus lost to a popup or to another window leaves the text as typed.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason) return;
    const long double value = Value();
    const bool number = ParseSpinValue(text()).has_value();
    // A non-number or a value the clamp would change is rewritten. Text "abc" reads as Min and
    // becomes Min, while a valid number in range keeps its typed form.
    if (!number || ClampSpinValue(value, min_, max_, checkRange_) != value) SetValue(value);
}

void TFrSpinEdit::contextMenuEvent(QContextMenuEvent* event) {
    // The menu is owned here and deleted when exec returns.
    std::unique_ptr<QMenu> menu(createStandardContextMenu());
    if (!TextEditsAllowed()) {
        // Without text edits, the Cut, Paste and Delete actions are found by the object names Qt
        // gives them and removed; the other actions stay.
        for (QAction* a : menu->actions()) {
            const QString name = a->objectName();
            if (name == QLatin1String("edit-cut") || name == QLatin1String("edit-paste") ||
                name == QLatin1String("edit-delete"))
                menu->removeAction(a);
        }
    }
    menu->exec(event->globalPos());
}

// The X11 selection pastes on a middle click: not into an edit that takes no typed text.
void TFrSpinEdit::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::MiddleButton && !TextEditsAllowed()) {
        event->accept();
        return;
    }
    TFrCustomEdit::mouseReleaseEvent(event);
}

void TFrSpinEdit::dragEnterEvent(QDragEnterEvent* event) {
    // Ignoring the drag enter means the drag is refused at this edit.
    if (TextEditsAllowed()) TFrCustomEdit::dragEnterEvent(event);
    else event->ignore();
}

void TFrSpinEdit::dropEvent(QDropEvent* event) {
    if (TextEditsAllowed()) TFrCustomEdit::dropEvent(event);
    else event->ignore();
}
