/*
 * A QComboBox that draws its own frame and, when Editable() is true, completes typed text from its
 * items. keyPressEvent sends a drop-down list's keys to ListKey and an editable box's keys to
 * ClipboardKeyRefused, Backspace and TypeCharacter; these keep the typed prefix in buffer_, and
 * CompleteFromBuffer turns that prefix into the first matching item with the completed tail
 * selected. Guard raises updating_ around the box's own changes so that Qt's activated and
 * editTextChanged signals, connected in the constructor, neither fire a click nor re-match.
 * FrameStyleProxy and ButtonRect both inset by kBand, so the edit field and arrow sit inside the
 * band that PaintFrame draws.
 */
#include "kit/framed/FrComboBox.h"

#include "platform/qt/SysColors.h"
#include "platform/qt/MessageBeep.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionComboBox>

#include <algorithm>

namespace {

// How long a drop-down list's typed characters collect; ListKey restarts the single-shot timer on
// each key, and ClearBuffer runs when it expires.
constexpr int kBufferMs = 1500;
// Width in pixels of the drawn frame band; the proxy's rectangles, ButtonRect and PaintFrame must
// all inset by this same value.
constexpr int kBand = 2;

// Only non-empty text made entirely of printable characters counts, so arrows, modifiers and
// control characters never enter the buffer.
bool IsPrintable(const QString& text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
}

} // namespace

// Keeps Qt's edit field and arrow inside the frame the box draws itself.
class FrameStyleProxy : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    // Set by SetFrameVisible; while false, the base style's rectangles are used unchanged.
    bool active = false;

    QRect subControlRect(ComplexControl cc, const QStyleOptionComplex* opt, SubControl sc,
                         const QWidget* widget) const override {
        if (!active || cc != CC_ComboBox) return QProxyStyle::subControlRect(cc, opt, sc, widget);
        const QRect r = opt->rect;
        const int arrow = pixelMetric(PM_ScrollBarExtent, opt, widget);
        switch (sc) {
        // Example: with rect 0,0 100×22 and a 16-pixel arrow metric, the arrow is x 82, y 2,
        // 16×18, and the edit field is x 3, y 2, 79×18, ending just before the arrow.
        case SC_ComboBoxArrow: return QRect(r.right() + 1 - kBand - arrow, r.top() + kBand, arrow, r.height() - 2 * kBand);
        case SC_ComboBoxEditField:
            return QRect(r.left() + kBand + 1, r.top() + kBand, r.width() - 2 * kBand - arrow - 1, r.height() - 2 * kBand);
        default: return QProxyStyle::subControlRect(cc, opt, sc, widget);
        }
    }
};

// Our own changes of text and choice: no re-match, and Qt's activated signal is no click.
class TFrCustomComboBox::Guard {
public:
    // A counter rather than a flag, so guards nest; AddItem holds one while SetItems, called just
    // before, uses its own.
    explicit Guard(TFrCustomComboBox& box) : box_(box) { ++box_.updating_; }
    ~Guard() { --box_.updating_; }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    TFrCustomComboBox& box_;
};

TFrCustomComboBox::TFrCustomComboBox(QWidget* parent)
    : QComboBox(parent), platform::TComponentBase(parent), color_(clWindow), frameColor_(clBtnShadow) {
    // The proxy is parented to the box, so it is deleted with it.
    proxy_ = new FrameStyleProxy();
    proxy_->setParent(this);
    setStyle(proxy_);
    // NoInsert keeps Enter from adding the typed text as a new item.
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(8);
    bufferTimer_.setSingleShot(true);
    bufferTimer_.setInterval(kBufferMs);
    connect(&bufferTimer_, &QTimer::timeout, this, &TFrCustomComboBox::ClearBuffer);
    connect(this, qOverload<int>(&QComboBox::activated), this, [this] {
        if (!updating_) FireClick();
    });
    connect(this, &QComboBox::editTextChanged, this, [this] {
        if (!updating_) MatchWholeText();
    });
    ApplyStyle();
}

// The box goes back to the application style before its child proxy is deleted.
TFrCustomComboBox::~TFrCustomComboBox() { setStyle(nullptr); }

// setEditable may create or remove the line edit, so the text is saved and restored under a guard,
// which keeps the restore from re-matching.
void TFrCustomComboBox::ApplyStyle() {
    Guard guard(*this);
    const QString text = currentText();
    setEditable(Editable());
    if (Editable()) {
        SetUpLineEdit();
        setEditText(text);
    }
}

// ApplyStyle calls this each time; comparing with setUpEdit_ keeps the filter and the textEdited
// connection from being added twice to the same edit. The completer is removed so Qt's completion
// does not compete with the buffer. A maxLength_ of 0 means 32767.
void TFrCustomComboBox::SetUpLineEdit() {
    setCompleter(nullptr);
    QLineEdit* edit = lineEdit();
    if (edit == setUpEdit_) return;
    setUpEdit_ = edit;
    edit->installEventFilter(this);
    edit->setMaxLength(maxLength_ > 0 ? maxLength_ : 32767);
    // Only the user's edits: our own setText never emits it.
    connect(edit, &QLineEdit::textEdited, this, [this] {
        if (OnChange) OnChange(this);
    });
}

void TFrCustomComboBox::SetStyle(TComboBoxStyle style) {
    style_ = style;
    ApplyStyle();
}

void TFrCustomComboBox::SetAllowEdit(bool allow) { allowEdit_ = allow; }

void TFrCustomComboBox::SetColor(TColor color) {
    color_ = color;
    QPalette pal = palette();
    pal.setColor(QPalette::Base, platform::ToQColor(color, this));
    setPalette(pal);
    update();
}

void TFrCustomComboBox::SetFlatButtons(bool flat) {
    flatButtons_ = flat;
    update();
}

void TFrCustomComboBox::SetFrameColor(TColor color) {
    frameColor_ = color;
    update();
}

void TFrCustomComboBox::SetFrameFlat(bool flat) {
    frameFlat_ = flat;
    // A flat frame is always visible and on all sides; its style then follows focus and mouse.
    if (flat) {
        SetFrameVisible(true);
        frameSides_ = AllSides();
    }
    FollowFocusAndMouse();
}

void TFrCustomComboBox::SetFrameFlatStyle(TFrameStyle style) {
    frameFlatStyle_ = style;
    FollowFocusAndMouse();
}

void TFrCustomComboBox::SetFrameFocusStyle(TFrameStyle style) {
    frameFocusStyle_ = style;
    FollowFocusAndMouse();
}

void TFrCustomComboBox::SetFrameSides(TSides sides) {
    frameSides_ = sides;
    update();
}

void TFrCustomComboBox::SetFrameStyle(TFrameStyle style) {
    frameStyle_ = style;
    update();
}

// The drawn frame replaces the 3-D border.
void TFrCustomComboBox::SetFrameVisible(bool visible) {
    frameVisible_ = visible;
    proxy_->active = visible;
    // Qt's own frame is off exactly while the drawn one is on.
    setFrame(!visible);
    updateGeometry();
    // Qt places the line edit from the style's rectangles on a resize.
    QResizeEvent e(size(), size());
    QComboBox::resizeEvent(&e);
    update();
}

void TFrCustomComboBox::FollowFocusAndMouse() {
    // Only a flat frame has frameStyle_ overwritten here; otherwise it keeps what SetFrameStyle
    // set.
    if (frameFlat_) frameStyle_ = hasFocus() || mouseOver_ ? frameFocusStyle_ : frameFlatStyle_;
    update();
}

QStringList TFrCustomComboBox::Items() const {
    QStringList items;
    for (int i = 0; i < count(); ++i) items << itemText(i);
    return items;
}

// Qt would make the first item of an empty editable box current and show its text.
void TFrCustomComboBox::SetItems(const QStringList& items) {
    Guard guard(*this);
    const QString text = currentText();
    clear();
    QStringList list = items;
    // Sorting ignores case.
    if (sorted_) list.sort(Qt::CaseInsensitive);
    addItems(list);
    setCurrentIndex(-1);
    if (Editable()) setEditText(text);
}

// The whole list is rebuilt through SetItems so that sorting applies. The earlier current item is
// then found again by exact, case-sensitive text, and if the text matches more than one item, the
// first is chosen. The edit text is restored because setCurrentIndex would replace it with the
// item's text.
void TFrCustomComboBox::AddItem(const QString& item) {
    QStringList items = Items();
    items << item;
    const int index = currentIndex();
    const QString current = index >= 0 ? itemText(index) : QString();
    SetItems(items);
    if (index >= 0) {
        Guard guard(*this);
        const QString text = currentText();
        setCurrentIndex(findText(current, Qt::MatchFixedString | Qt::MatchCaseSensitive));
        if (Editable()) setEditText(text);
    }
}

void TFrCustomComboBox::SetItemHeight(int height) {
    // Negative heights become 0, and 0 clears the style sheet so items take their default height.
    itemHeight_ = std::max(0, height);
    view()->setStyleSheet(itemHeight_ > 0 ? QStringLiteral("QAbstractItemView::item { height: %1px; }").arg(itemHeight_)
                                          : QString());
}

void TFrCustomComboBox::SetMaxLength(int length) {
    maxLength_ = std::max(0, length);
    if (lineEdit()) lineEdit()->setMaxLength(maxLength_ > 0 ? maxLength_ : 32767);
}

void TFrCustomComboBox::SetSorted(bool sorted) {
    sorted_ = sorted;
    // Turning sorting off leaves the items in their present order.
    if (sorted) SetItems(Items());
}

void TFrCustomComboBox::SetText(const QString& text) {
    if (Editable()) setEditText(text); // re-matched through editTextChanged
    else SetItemIndex(findText(text, Qt::MatchFixedString));
}

void TFrCustomComboBox::SetItemIndex(int index) {
    Guard guard(*this);
    setCurrentIndex(index);
}

void TFrCustomComboBox::Beep() const {
    if (beepOnInvalidKey_) platform::MessageBeep();
}

void TFrCustomComboBox::FireClick() {
    if (OnClick) OnClick(this);
    if (OnChange) OnChange(this);
}

// Returns false and changes nothing when no item starts with the buffer; case is ignored. Example:
// buffer "ap" and item "Apple": the text becomes "Apple", the caret goes to 5, then moves back 3
// while selecting, leaving "ple" selected. FireClick runs after the guard ends.
bool TFrCustomComboBox::CompleteFromBuffer() {
    const int index = findText(buffer_, Qt::MatchStartsWith);
    if (index < 0) return false;
    {
        Guard guard(*this);
        setCurrentIndex(index);
        // The item's own case replaces what was typed.
        const QString text = itemText(index);
        lineEdit()->setText(text);
        lineEdit()->setCursorPosition(text.size());
        lineEdit()->cursorBackward(true, text.size() - std::min<int>(buffer_.size(), text.size()));
    }
    FireClick();
    return true;
}

// A typed character goes into the buffer at the caret, replacing what of the buffer is selected.
void TFrCustomComboBox::TypeCharacter(QKeyEvent* event) {
    QLineEdit* edit = lineEdit();
    const QString previous = buffer_;
    const int size = buffer_.size();
    int pos = std::clamp(edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition(), 0, size);
    if (edit->hasSelectedText()) {
        const int start = std::clamp(edit->selectionStart(), 0, size);
        const int end = std::clamp(int(edit->selectionStart() + edit->selectedText().size()), 0, size);
        buffer_.remove(start, end - start);
        pos = start;
    }
    QChar key = event->text().at(0);
    // OnKeyPress may replace the character or set it to null; a null character cancels the key and
    // restores the buffer.
    if (OnKeyPress) OnKeyPress(this, key);
    if (key.isNull()) {
        buffer_ = previous;
        return;
    }
    buffer_.insert(pos, event->text().size() == 1 ? QString(key) : event->text());
    if (CompleteFromBuffer()) {
        if (OnMatch) OnMatch(this);
        return;
    }
    // A box that takes no free text refuses a character that matches no item: the buffer is
    // restored and it beeps.
    if (!allowEdit_) {
        buffer_ = previous;
        Beep();
        return;
    }
    // No item starts so: the character is typed as usual.
    QKeyEvent typed(event->type(), event->key(), event->modifiers(), QString(key));
    Guard guard(*this);
    QComboBox::keyPressEvent(&typed);
}

// Example: buffer "app" with "le" selected after the caret: selStart 3 is not below size 3, so the
// else branch removes "p" at index 2, leaving "ap", which completes again to "Apple".
void TFrCustomComboBox::Backspace(QKeyEvent*) {
    if (buffer_.isEmpty()) {
        Beep();
        return;
    }
    QLineEdit* edit = lineEdit();
    const int size = buffer_.size();
    const int selStart = edit->hasSelectedText() ? edit->selectionStart() : -1;
    if (selStart >= 0 && selStart < size) {
        // Typed characters are selected: they go.
        const int end = std::min<int>(int(selStart + edit->selectedText().size()), size);
        buffer_.remove(selStart, end - selStart);
    } else {
        // The caret (with the completion selected after it) loses the character before it.
        const int caret = std::clamp(selStart >= 0 ? selStart : edit->cursorPosition(), 0, size);
        if (caret > 0) buffer_.remove(caret - 1, 1);
    }
    // An empty buffer clears both the choice and the text.
    if (buffer_.isEmpty()) {
        Guard guard(*this);
        setCurrentIndex(-1);
        edit->clear();
        if (OnChange) OnChange(this);
        return;
    }
    if (CompleteFromBuffer()) {
        if (OnMatch) OnMatch(this);
        return;
    }
    // No completion: the text becomes just the buffer, with no item chosen.
    Guard guard(*this);
    setCurrentIndex(-1);
    edit->setText(buffer_);
    if (OnChange) OnChange(this);
}

// Returns true when the key is used up here. Cut and paste go to Qt, and then the buffer becomes
// the whole text; only paste tries a completion.
bool TFrCustomComboBox::ClipboardKeyRefused(QKeyEvent* event) {
    const bool cutOrPaste = event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut);
    if (cutOrPaste) {
        if (!allowEdit_) return true;
        {
            Guard guard(*this);
            QComboBox::keyPressEvent(event);
        }
        buffer_ = currentText();
        if (event->matches(QKeySequence::Paste) && CompleteFromBuffer() && OnMatch) OnMatch(this);
        return true;
    }
    // A box that takes no free text lets Delete remove only a selection that runs to the end of
    // the text, such as a completed tail.
    if (event->key() == Qt::Key_Delete && !allowEdit_) {
        QLineEdit* edit = lineEdit();
        const bool toEnd = edit->hasSelectedText() &&
                           edit->selectionStart() + edit->selectedText().size() == edit->text().size();
        if (!toEnd) return true;
    }
    return false;
}

// A drop-down list: typed characters collect for 1500 ms and choose the first item they start.
void TFrCustomComboBox::ListKey(QKeyEvent* event) {
    const int key = event->key();
    // Example: typing "b" and then "r" within 1500 ms looks for the first item starting with "br",
    // ignoring case.
    if (key == Qt::Key_Backspace || IsPrintable(event->text())) {
        if (key == Qt::Key_Backspace) {
            if (buffer_.isEmpty()) {
                Beep();
                return;
            }
            buffer_.chop(1);
        } else {
            buffer_ += event->text();
        }
        bufferTimer_.start();
        const int index = buffer_.isEmpty() ? -1 : findText(buffer_, Qt::MatchStartsWith);
        if (index < 0) {
            // Backspacing the buffer to empty changes nothing and does not beep.
            if (!buffer_.isEmpty()) Beep();
            return;
        }
        {
            Guard guard(*this);
            setCurrentIndex(index);
        }
        FireClick();
        return;
    }
    // Navigation keys start a new prefix before Qt moves the choice.
    if (key == Qt::Key_Escape || key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp ||
        key == Qt::Key_PageDown || key == Qt::Key_Home || key == Qt::Key_End)
        buffer_.clear();
    QComboBox::keyPressEvent(event);
}

void TFrCustomComboBox::keyPressEvent(QKeyEvent* event) {
    int key = event->key();
    if (OnKeyDown) {
        OnKeyDown(this, key, event->modifiers());
        // A key of 0 after OnKeyDown drops the event.
        if (key == 0) return;
    }
    if (!Editable()) {
        ListKey(event);
        return;
    }
    if (ClipboardKeyRefused(event)) return;
    // Shift still counts as plain typing; Ctrl, Alt or Meta combinations do not.
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    switch (key) {
    case Qt::Key_Backspace: Backspace(event); return;
    case Qt::Key_Escape:
        buffer_.clear();
        break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Qt steps the choice and reports it as activated: our click.
        buffer_.clear();
        QComboBox::keyPressEvent(event);
        return;
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Left:
    // Typing after the caret moves matches from the whole current text.
    case Qt::Key_Right: buffer_ = currentText(); break;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // Qt's own handling would report a click when the text names an item.
        Guard guard(*this);
        QComboBox::keyPressEvent(event);
        return;
    }
    default:
        if (plain && IsPrintable(event->text())) {
            QLineEdit* edit = lineEdit();
            // At the length limit, with no selection to replace, it beeps instead of typing.
            if (maxLength_ > 0 && edit->text().size() >= maxLength_ && !edit->hasSelectedText()) {
                Beep();
                return;
            }
            TypeCharacter(event);
            return;
        }
        break;
    }
    // All other keys reach Qt under a guard, so they do not re-match.
    Guard guard(*this);
    QComboBox::keyPressEvent(event);
}

// A text from outside; a choice of an item (Qt sets its text) is none.
void TFrCustomComboBox::MatchWholeText() {
    // Reached from editTextChanged outside a guard, for example through SetText.
    if (!Editable()) return;
    if (currentIndex() >= 0 && itemText(currentIndex()) == currentText()) return;
    buffer_ = currentText();
    if (!buffer_.isEmpty() && CompleteFromBuffer() && OnMatch) OnMatch(this);
}

bool TFrCustomComboBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched != lineEdit()) return QComboBox::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // Typing after a click matches from the whole text.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) buffer_ = currentText();
        break;
    case QEvent::MouseButtonRelease:
        // No paste of the X11 selection into a box that takes no free text.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton && !allowEdit_) return true;
        break;
    case QEvent::ContextMenu: {
        // The menu returned by createStandardContextMenu belongs to the caller, and unique_ptr
        // deletes it after exec.
        std::unique_ptr<QMenu> menu(lineEdit()->createStandardContextMenu());
        for (QAction* a : menu->actions()) {
            const QString name = a->objectName();
            if (!allowEdit_ && (name == QLatin1String("edit-cut") || name == QLatin1String("edit-paste")))
                a->setEnabled(false);
        }
        menu->exec(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    case QEvent::Drop:
        if (!allowEdit_) return true;
        break;
    default: break;
    }
    return QComboBox::eventFilter(watched, event);
}

void TFrCustomComboBox::showPopup() {
    // The popup is at least dropDownWidth_ wide, or the box's width when dropDownWidth_ is 0.
    view()->setMinimumWidth(dropDownWidth_ > 0 ? dropDownWidth_ : width());
    QComboBox::showPopup();
}

void TFrCustomComboBox::hidePopup() {
    QComboBox::hidePopup();
    if (OnCloseUp) OnCloseUp(this);
}

void TFrCustomComboBox::focusInEvent(QFocusEvent* event) {
    QComboBox::focusInEvent(event);
    FollowFocusAndMouse();
}

void TFrCustomComboBox::focusOutEvent(QFocusEvent* event) {
    {
        // Qt reports a click when the text left behind names an item.
        Guard guard(*this);
        QComboBox::focusOutEvent(event);
    }
    // Only a drop-down list forgets its prefix on leaving focus; an editable box keeps its buffer.
    if (!Editable()) buffer_.clear();
    FollowFocusAndMouse();
}

void TFrCustomComboBox::enterEvent(QEnterEvent* event) {
    QComboBox::enterEvent(event);
    mouseOver_ = true;
    FollowFocusAndMouse();
    if (OnMouseEnter) OnMouseEnter(this);
}

void TFrCustomComboBox::leaveEvent(QEvent* event) {
    QComboBox::leaveEvent(event);
    mouseOver_ = false;
    FollowFocusAndMouse();
    if (OnMouseLeave) OnMouseLeave(this);
}

void TFrCustomComboBox::changeEvent(QEvent* event) {
    QComboBox::changeEvent(event);
    // An application palette change would reset the base colour, so color_ is applied again.
    if (event->type() == QEvent::ApplicationPaletteChange) SetColor(color_);
}

void TFrCustomComboBox::resizeEvent(QResizeEvent* event) {
    QComboBox::resizeEvent(event);
    update();
}

// Matches the proxy's arrow rectangle for a widget at 0,0: width − kBand − arrow equals right + 1
// − kBand − arrow.
QRect TFrCustomComboBox::ButtonRect() const {
    const int arrow = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return QRect(width() - kBand - arrow, kBand, arrow, height() - 2 * kBand);
}

void TFrCustomComboBox::paintEvent(QPaintEvent* event) {
    QComboBox::paintEvent(event);
    if (!frameVisible_) return;
    QPainter p(this);
    PaintFrame(p);
}

void TFrCustomComboBox::PaintFrame(QPainter& p) {
    const TRect outer = Rect(0, 0, width(), height());
    // Fills the kBand band in the box colour, covering what Qt painted there.
    DrawRings(p, outer, color_, AllSides(), kBand, color_);
    if (flatButtons_ && !hasFocus() && !mouseOver_) {
        // The idle flat button: the box's colour with a small black triangle.
        const QRect button = ButtonRect();
        p.fillRect(button, platform::ToQColor(color_, this));
        const QPoint c = button.center();
        // Three rows, 5, 3 and 1 pixels wide, each shifted right by one, draw a downward triangle
        // centred on the button.
        for (int i = 0; i < 3; ++i) p.fillRect(c.x() - 2 + i, c.y() - 1 + i, 5 - 2 * i, 1, Qt::black);
    }
    // fsFlat uses frameColor_ on the chosen sides; other styles go through DrawFrameStyle.
    if (frameStyle_ == fsFlat) DrawSides(p, outer, frameColor_, frameSides_, frameColor_);
    else DrawFrameStyle(p, outer, frameStyle_, frameSides_);
}
