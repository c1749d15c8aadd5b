/*
 * Declares a combo box that keeps its own copies of list-style, colour, frame and text-limit
 * settings and exposes them through Qt properties. Each setter is either inlined here or
 * implemented elsewhere. Typed characters collect in a buffer whose timer and clearing are visible
 * to callers. Events such as click, change, key, match, close-up and mouse enter/leave go out
 * through plain std::function members rather than Qt signals. The private helpers split key
 * handling into typing, backspace, clipboard and list keys, and split painting into the frame and
 * the button area.
 */
#pragma once
// The browser's file-name filter box: a combo box with a drawn flat frame that follows focus and
// the mouse, and incremental completion of typed text from its own list.
#include "kit/framed/FrameDraw.h"
#include "platform/qt/Component.h"

#include <QComboBox>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace FrCombo {
// Q_NAMESPACE must come before Q_ENUM_NS so the enum gets meta-object data, which lets the Style
// property below be read and written by name.
Q_NAMESPACE
enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };
Q_ENUM_NS(TComboBoxStyle)
} // namespace FrCombo
using FrCombo::TComboBoxStyle;
using enum FrCombo::TComboBoxStyle;

// Inherits both QComboBox and the component base. AsObject hands the base the QObject side of the
// same object.
class TFrCustomComboBox : public QComboBox, public platform::TComponentBase {
    Q_OBJECT
    Q_PROPERTY(bool AllowEdit READ AllowEdit WRITE SetAllowEdit)
    Q_PROPERTY(bool BeepOnInvalidKey READ BeepOnInvalidKey WRITE SetBeepOnInvalidKey)
    Q_PROPERTY(FrCombo::TComboBoxStyle Style READ Style WRITE SetStyle)
    Q_PROPERTY(TColor Color READ Color WRITE SetColor)
    Q_PROPERTY(int DropDownCount READ DropDownCount WRITE SetDropDownCount)
    Q_PROPERTY(int DropDownWidth READ DropDownWidth WRITE SetDropDownWidth)
    Q_PROPERTY(bool FlatButtons READ FlatButtons WRITE SetFlatButtons)
    Q_PROPERTY(TColor FrameColor READ FrameColor WRITE SetFrameColor)
    Q_PROPERTY(bool FrameFlat READ FrameFlat WRITE SetFrameFlat)
    Q_PROPERTY(Fr::TFrameStyle FrameFlatStyle READ FrameFlatStyle WRITE SetFrameFlatStyle)
    Q_PROPERTY(Fr::TFrameStyle FrameFocusStyle READ FrameFocusStyle WRITE SetFrameFocusStyle)
    Q_PROPERTY(Fr::TSides FrameSides READ FrameSides WRITE SetFrameSides)
    Q_PROPERTY(Fr::TFrameStyle FrameStyle READ FrameStyle WRITE SetFrameStyle)
    Q_PROPERTY(bool FrameVisible READ FrameVisible WRITE SetFrameVisible)
    Q_PROPERTY(QStringList Items READ Items WRITE SetItems)
    Q_PROPERTY(int ItemHeight READ ItemHeight WRITE SetItemHeight)
    Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)
    Q_PROPERTY(bool Sorted READ Sorted WRITE SetSorted)
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(bool UseFrameController READ UseFrameController WRITE SetUseFrameController)

public:
    explicit TFrCustomComboBox(QWidget* parent = nullptr);
    ~TFrCustomComboBox() override;
    QObject* AsObject() override { return this; }

    bool AllowEdit() const { return allowEdit_; }
    void SetAllowEdit(bool allow);
    bool BeepOnInvalidKey() const { return beepOnInvalidKey_; }
    void SetBeepOnInvalidKey(bool beep) { beepOnInvalidKey_ = beep; }
    TComboBoxStyle Style() const { return style_; }
    void SetStyle(TComboBoxStyle style);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    // Has no field of its own: the drop-down count is QComboBox's maxVisibleItems, read and
    // written directly.
    int DropDownCount() const { return maxVisibleItems(); }
    void SetDropDownCount(int count) { setMaxVisibleItems(count); }
    // 0: as wide as the box.
    int DropDownWidth() const { return dropDownWidth_; }
    // Negative widths clamp to 0, so SetDropDownWidth(-5) stores 0.
    void SetDropDownWidth(int width) { dropDownWidth_ = std::max(0, width); }
    bool FlatButtons() const { return flatButtons_; }
    void SetFlatButtons(bool flat);
    TColor FrameColor() const { return frameColor_; }
    void SetFrameColor(TColor color);
    bool FrameFlat() const { return frameFlat_; }
    void SetFrameFlat(bool flat);
    TFrameStyle FrameFlatStyle() const { return frameFlatStyle_; }
    void SetFrameFlatStyle(TFrameStyle style);
    TFrameStyle FrameFocusStyle() const { return frameFocusStyle_; }
    void SetFrameFocusStyle(TFrameStyle style);
    TSides FrameSides() const { return frameSides_; }
    void SetFrameSides(TSides sides);
    TFrameStyle FrameStyle() const { return frameStyle_; }
    void SetFrameStyle(TFrameStyle style);
    bool FrameVisible() const { return frameVisible_; }
    void SetFrameVisible(bool visible);
    // The list; setting it keeps the text and leaves no item chosen.
    QStringList Items() const;
    void SetItems(const QStringList& items);
    void AddItem(const QString& item);
    int ItemHeight() const { return itemHeight_; }
    void SetItemHeight(int height);
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int length);
    bool Sorted() const { return sorted_; }
    void SetSorted(bool sorted);
    // Reads QComboBox's current text instead of a stored copy.
    QString Text() const { return currentText(); }
    // A text set from outside is matched as a whole.
    void SetText(const QString& text);
    bool UseFrameController() const { return useFrameController_; }
    // Only stores the flag. Nothing is repainted or re-applied here.
    void SetUseFrameController(bool use) { useFrameController_ = use; }

    // A thin wrapper over currentIndex. Qt reports -1 when no item is chosen.
    int ItemIndex() const { return currentIndex(); }
    void SetItemIndex(int index);
    // The text typed so far for matching.
    QString Buffer() const { return buffer_; }
    bool MouseOver() const { return mouseOver_; }
    // A const reference, so callers can inspect the timer but cannot start or stop it through this
    // accessor.
    const QTimer& BufferTimer() const { return bufferTimer_; }
    // The buffer timer's end: the typed prefix of a drop-down list is forgotten.
    void ClearBuffer() { buffer_.clear(); }

    // These are empty until assigned. They are not Qt signals, so each holds at most one handler.
    std::function<void(QObject* sender)> OnClick;
    std::function<void(QObject* sender)> OnChange;
    // Before the box handles a key; setting key to 0 swallows it.
    std::function<void(QObject* sender, int& key, Qt::KeyboardModifiers shift)> OnKeyDown;
    std::function<void(QObject* sender, QChar& key)> OnKeyPress;
    std::function<void(QObject* sender)> OnMatch;
    std::function<void(QObject* sender)> OnCloseUp;
    std::function<void(QObject* sender)> OnMouseEnter;
    std::function<void(QObject* sender)> OnMouseLeave;

    void showPopup() override;
    void hidePopup() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Guard;
    // Only the two styles with an edit field count as editable. The drop-down-list and both
    // owner-draw styles do not.
    bool Editable() const { return style_ == csDropDown || style_ == csSimple; }
    void ApplyStyle();
    void SetUpLineEdit();
    void Beep() const;
    void FireClick();
    // Completion: chooses the first item that starts with the buffer and selects the rest of
    // its text after the typed part; false without one.
    bool CompleteFromBuffer();
    void TypeCharacter(QKeyEvent* event);
    void Backspace(QKeyEvent* event);
    bool ClipboardKeyRefused(QKeyEvent* event);
    void ListKey(QKeyEvent* event);
    void MatchWholeText();
    void FollowFocusAndMouse();
    void PaintFrame(QPainter& painter);
    QRect ButtonRect() const;

    bool allowEdit_ = true;
    bool beepOnInvalidKey_ = true;
    TComboBoxStyle style_ = csDropDown;
    TColor color_;
    int dropDownWidth_ = 0;
    bool flatButtons_ = true;
    TColor frameColor_;
    bool frameFlat_ = false;
    TFrameStyle frameFlatStyle_ = fsStatus;
    TFrameStyle frameFocusStyle_ = fsLowered;
    TSides frameSides_ = AllSides();
    TFrameStyle frameStyle_ = fsFlat;
    bool frameVisible_ = false;
    int itemHeight_ = 0;
    int maxLength_ = 0;
    bool sorted_ = false;
    bool useFrameController_ = true;

    QString buffer_;
    QTimer bufferTimer_;
    // An int rather than a bool, so it can count nested sections of our own changes instead of
    // being switched off by the inner one.
    int updating_ = 0; // our own changes: no re-match, no click from Qt's activated
    bool mouseOver_ = false;
    class FrameStyleProxy* proxy_ = nullptr;
    QLineEdit* setUpEdit_ = nullptr; // the line edit our filter and signals are on
};

// Adds no members and reuses the base constructors. Q_OBJECT gives it its own meta-class name.
class TFrComboBox : public TFrCustomComboBox {
    Q_OBJECT
public:
    using TFrCustomComboBox::TFrCustomComboBox;
};
