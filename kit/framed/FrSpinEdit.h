#pragma once
// A numeric edit with a pair of auto-repeating spin buttons, keyboard and wheel stepping, range
// clamping and fixed-decimal text.
#include "kit/framed/FrEdit.h"

#include <QAbstractButton>
#include <QPixmap>
#include <QTimer>

#include <functional>

namespace FrSpin {
Q_NAMESPACE
enum TSpinDirection { sdUpDown, sdLeftRight };
Q_ENUM_NS(TSpinDirection)
enum TSpinButtonType { sbUp, sbDown };
Q_ENUM_NS(TSpinButtonType)
} // namespace FrSpin

using FrSpin::TSpinButtonType;
using FrSpin::TSpinDirection;
using enum FrSpin::TSpinDirection;
using enum FrSpin::TSpinButtonType;

// A button that clicks once when pressed, again after InitialDelay and then every Delay while
// it stays pressed.
class TFrRapidFireButton : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(int InitialDelay READ InitialDelay WRITE SetInitialDelay)
    Q_PROPERTY(int Delay READ Delay WRITE SetDelay)
    Q_PROPERTY(bool Flat READ Flat WRITE SetFlat)

public:
    explicit TFrRapidFireButton(QWidget* parent = nullptr);

    int InitialDelay() const { return initialDelay_; }
    void SetInitialDelay(int ms) { initialDelay_ = ms; }
    int Delay() const { return delay_; }
    void SetDelay(int ms) { delay_ = ms; }
    bool Flat() const { return flat_; }
    void SetFlat(bool flat);
    // A two-state strip: enabled, then disabled.
    void SetGlyph(const QPixmap& glyph, int numGlyphs);
    QPixmap Glyph() const { return glyph_; }
    int NumGlyphs() const { return numGlyphs_; }
    bool FocusRect() const { return focusRect_; }
    void SetFocusRect(bool shown);

    // One click of the button.
    void Click();
    // The repeat timer's tick: the next click while the button is held.
    void RepeatTick();
    const QTimer& RepeatTimer() const { return timer_; }

    std::function<void()> OnClick;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QTimer timer_;
    int initialDelay_ = 400;
    int delay_ = 100;
    bool flat_ = false;
    bool hot_ = false;
    bool focusRect_ = false;
    QPixmap glyph_;
    int numGlyphs_ = 2;
};

// The up and down buttons of a spin edit, one above the other or side by side.
class TFrSpinButtons : public QWidget {
    Q_OBJECT
    Q_PROPERTY(Fr::TOrientation Orientation READ Orientation WRITE SetOrientation)
    Q_PROPERTY(FrSpin::TSpinDirection Direction READ Direction WRITE SetDirection)
    Q_PROPERTY(bool Flat READ Flat WRITE SetFlat)

public:
    explicit TFrSpinButtons(QWidget* parent = nullptr);

    TOrientation Orientation() const { return orientation_; }
    void SetOrientation(TOrientation orientation);
    TSpinDirection Direction() const { return direction_; }
    void SetDirection(TSpinDirection direction);
    bool Flat() const { return upButton_->Flat(); }
    void SetFlat(bool flat);
    // The control that gets the focus when a button is clicked (the spin edit).
    QWidget* FocusControl() const { return focusControl_; }
    void SetFocusControl(QWidget* control) { focusControl_ = control; }

    TFrRapidFireButton& UpButton() const { return *upButton_; }
    TFrRapidFireButton& DownButton() const { return *downButton_; }
    // The button that shows the focus rectangle (Space clicks it).
    TFrRapidFireButton& FocusedButton() const { return *focusedButton_; }

    std::function<void()> OnUpClick;
    std::function<void()> OnDownClick;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void LayoutButtons();
    void ButtonClicked(bool up);

    TFrRapidFireButton* upButton_;
    TFrRapidFireButton* downButton_;
    TFrRapidFireButton* focusedButton_;
    QWidget* focusControl_ = nullptr;
    TOrientation orientation_ = orVertical;
    TSpinDirection direction_ = sdUpDown;
};

// Where the buttons of a spin edit go, in the edit's client coordinates (inside its 2-pixel
// border): at the right edge, as high as the edit less 3.
QRect SpinButtonsRect(int editWidth, int editHeight, int stripWidth);
// Vertical: up in the upper half, down below it less one pixel; horizontal: down left, up right.
struct TSpinButtonRects {
    QRect Up, Down;
};
TSpinButtonRects SpinButtonsLayout(TOrientation orientation, int width, int height);

class TFrSpinEdit : public TFrCustomEdit {
    Q_OBJECT
    Q_PROPERTY(bool AllowKeyEdit READ AllowKeyEdit WRITE SetAllowKeyEdit)
    Q_PROPERTY(int ButtonWidth READ ButtonWidth WRITE SetButtonWidth)
    Q_PROPERTY(bool CheckRange READ CheckRange WRITE SetCheckRange)
    Q_PROPERTY(int Decimals READ Decimals WRITE SetDecimals)
    Q_PROPERTY(FrSpin::TSpinDirection Direction READ Direction WRITE SetDirection)
    Q_PROPERTY(bool FlatButtons READ FlatButtons WRITE SetFlatButtons)
    Q_PROPERTY(double Increment READ IncrementD WRITE SetIncrementD)
    Q_PROPERTY(bool IntegersOnly READ IntegersOnly WRITE SetIntegersOnly)
    Q_PROPERTY(double Min READ MinD WRITE SetMinD)
    Q_PROPERTY(double Max READ MaxD WRITE SetMaxD)
    Q_PROPERTY(Fr::TOrientation Orientation READ Orientation WRITE SetOrientation)
    Q_PROPERTY(double PageSize READ PageSizeD WRITE SetPageSizeD)
    Q_PROPERTY(double Value READ ValueD WRITE SetValueD)
    Q_PROPERTY(QPixmap ButtonUpGlyph READ ButtonUpGlyph WRITE SetButtonUpGlyph)
    Q_PROPERTY(QPixmap ButtonDownGlyph READ ButtonDownGlyph WRITE SetButtonDownGlyph)
    Q_PROPERTY(int ButtonUpNumGlyphs READ ButtonUpNumGlyphs WRITE SetButtonUpNumGlyphs)
    Q_PROPERTY(int ButtonDownNumGlyphs READ ButtonDownNumGlyphs WRITE SetButtonDownNumGlyphs)

public:
    explicit TFrSpinEdit(QWidget* parent = nullptr);

    bool AllowKeyEdit() const { return allowKeyEdit_; }
    void SetAllowKeyEdit(bool allow);
    int ButtonWidth() const { return buttonWidth_; }
    void SetButtonWidth(int width);
    bool CheckRange() const { return checkRange_; }
    void SetCheckRange(bool check) { checkRange_ = check; }
    int Decimals() const { return decimals_; }
    void SetDecimals(int decimals);
    TSpinDirection Direction() const { return buttons_->Direction(); }
    void SetDirection(TSpinDirection direction) { buttons_->SetDirection(direction); }
    bool FlatButtons() const { return buttons_->Flat(); }
    void SetFlatButtons(bool flat) { buttons_->SetFlat(flat); }
    long double Increment() const { return increment_; }
    void SetIncrement(long double increment) { increment_ = increment; }
    bool IntegersOnly() const { return integersOnly_; }
    void SetIntegersOnly(bool integersOnly);
    long double Min() const { return min_; }
    void SetMin(long double min);
    long double Max() const { return max_; }
    void SetMax(long double max);
    TOrientation Orientation() const { return buttons_->Orientation(); }
    void SetOrientation(TOrientation orientation);
    long double PageSize() const { return pageSize_; }
    void SetPageSize(long double pageSize) { pageSize_ = pageSize; }
    // Reading puts Min into an empty text first; a text that is no number reads as Min.
    long double Value();
    void SetValue(long double value);
    QPixmap ButtonUpGlyph() const { return buttons_->UpButton().Glyph(); }
    void SetButtonUpGlyph(const QPixmap& glyph);
    QPixmap ButtonDownGlyph() const { return buttons_->DownButton().Glyph(); }
    void SetButtonDownGlyph(const QPixmap& glyph);
    int ButtonUpNumGlyphs() const { return buttons_->UpButton().NumGlyphs(); }
    void SetButtonUpNumGlyphs(int n);
    int ButtonDownNumGlyphs() const { return buttons_->DownButton().NumGlyphs(); }
    void SetButtonDownNumGlyphs(int n);

    TFrSpinButtons& Buttons() const { return *buttons_; }

    // One step up or down by the increment (or the page size), as the buttons and keys do.
    void Step(TSpinButtonType button, long double amount);

    std::function<void(QObject* sender, bool& allowChange)> OnChanging;
    std::function<void(QObject* sender, TSpinButtonType button)> OnButtonClick;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Qt property access in double (the value itself is long double).
    double IncrementD() const { return double(increment_); }
    void SetIncrementD(double v) { SetIncrement(v); }
    double MinD() const { return double(min_); }
    void SetMinD(double v) { SetMin(v); }
    double MaxD() const { return double(max_); }
    void SetMaxD(double v) { SetMax(v); }
    double PageSizeD() const { return double(pageSize_); }
    void SetPageSizeD(double v) { SetPageSize(v); }
    double ValueD() { return double(Value()); }
    void SetValueD(double v) { SetValue(v); }

    bool TextEditsAllowed() const { return allowKeyEdit_ && !isReadOnly(); }
    // A key the edit refuses (with a beep where the key would have typed); true when handled.
    bool RefuseKey(QKeyEvent* event);
    void LayoutButtons();
    void SetTextIfChanged(const QString& text);

    TFrSpinButtons* buttons_;
    bool allowKeyEdit_ = false;
    int buttonWidth_ = 17;
    bool checkRange_ = false;
    int decimals_ = 0;
    long double increment_ = 1;
    bool integersOnly_ = true;
    long double min_ = 0;
    long double max_ = 100;
    long double pageSize_ = 10;
    int wheelDelta_ = 0;
};
