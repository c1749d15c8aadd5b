#pragma once
// The kit's label family: TKitBaseLabel (alignment, auto size, accelerator focus), the 3D-capable
// TKitCustomSimpleLabel and the published TKitSimpleLabel, which can act as a link ("jump") that
// opens a web or mail address, a document or a program through the desktop.
#include "kit/base/Kit3DCaption.h"
#include "kit/base/KitControls.h"
#include "kit/base/KitFxEnums.h"

#include <QFont>
#include <QPointer>

class QShortcut;

class TKitBaseLabel : public TKitBaseGraphicControl {
    Q_OBJECT
    Q_PROPERTY(kitfx::TKitAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    Q_PROPERTY(bool ShowAccelChar READ ShowAccelChar WRITE SetShowAccelChar)
    Q_PROPERTY(bool MultiLine READ MultiLine WRITE SetMultiLine)
    Q_PROPERTY(kitfx::TKitLabelOptions Options READ Options WRITE SetOptions)
public:
    explicit TKitBaseLabel(QWidget* parent = nullptr);

    TKitAlignment Alignment() const { return alignment_; }
    void SetAlignment(TKitAlignment value);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool value);
    bool ShowAccelChar() const { return showAccelChar_; }
    void SetShowAccelChar(bool value);
    bool MultiLine() const { return multiLine_; }
    void SetMultiLine(bool value);
    TKitLabelOptions Options() const { return options_; }
    void SetOptions(TKitLabelOptions value);
    QWidget* FocusControl() const { return focusControl_; }
    void SetFocusControl(QWidget* control);
    // The label's text colour (the class library keeps it in the font).
    TColor FontColor() const { return fontColor_; }
    void SetFontColor(TColor value);
    QString Caption() const { return caption_; }
    void SetCaption(const QString& value);

    void Loaded() override;

protected:
    virtual QString GetText() const { return caption_; }
    virtual void FontChanged();
    virtual void AdjustSize() {}
    bool NothingToPaint() const override { return Transparent() && caption_.isEmpty(); }
    // A font change coming from the parent leaves the label alone while the flag is set.
    void SetNoFontFollow(bool on) { noFontFollow_ = on; }
    void changeEvent(QEvent* event) override;

private:
    void UpdateAccelerator();
    TKitAlignment alignment_ = agTopLeft;
    bool autoSize_ = true;
    bool showAccelChar_ = true;
    bool multiLine_ = false;
    TKitLabelOptions options_;
    QPointer<QWidget> focusControl_;
    TColor fontColor_ = clWindowText;
    QString caption_;
    bool noFontFollow_ = false;
    QShortcut* accelerator_ = nullptr;
};

class TKitCustomSimpleLabel : public TKitBaseLabel {
    Q_OBJECT
    Q_PROPERTY(QString About READ About WRITE SetAbout)
    Q_PROPERTY(TColor Color READ Color WRITE SetColor)
    Q_PROPERTY(QFont Font READ font WRITE setFont)
public:
    explicit TKitCustomSimpleLabel(QWidget* parent = nullptr);
    QString About() const { return about_; }
    void SetAbout(const QString& value) { about_ = value; }
    TKit3DCaption& Font3D() { return font3D_; }
    const TKit3DCaption& Font3D() const { return font3D_; }
    void SetFont3D(const TKit3DCaption& value) { font3D_.Assign(&value); }
    // How many times the link was pressed since it took the link look.
    int ClickCount() const { return clickCount_; }

    TKitNotifyEvent OnClick;
    TKitNotifyEvent OnDblClick;
    std::function<void(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)> OnMouseDown;
    std::function<void(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)> OnMouseUp;
    std::function<void(QObject* Sender, Qt::KeyboardModifiers Shift, int X, int Y)> OnMouseMove;

protected:
    // The link settings, published by TKitSimpleLabel.
    QString Jump() const { return jump_; }
    void SetJump(const QString& value) { jump_ = value; }
    TColor ActiveColor() const { return activeColor_; }
    void SetActiveColor(TColor value) { activeColor_ = value; }
    TColor InActiveColor() const { return inActiveColor_; }
    void SetInActiveColor(TColor value) { inActiveColor_ = value; }
    bool JumpUnderline() const { return jumpUnderline_; }
    void SetJumpUnderline(bool value) { jumpUnderline_ = value; }
    TKitJumpModes JumpMode() const { return jumpMode_; }
    // A link mode gives the link look (and the hand cursor); jmNone the plain look, except while
    // the label is loading, when only the mode is stored.
    void SetJumpMode(TKitJumpModes value);

    void AdjustSize() override;
    void FontChanged() override;
    // Font colour, cursor and underline of a link; the click counter starts again.
    void LinkLook();
    virtual void Click();
    // Opens the link; a jmInternet target that no handler opens turns the label into a plain,
    // disabled one.
    void OpenJump();

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    unsigned TextFormat() const;
    QString about_;
    TKit3DCaption font3D_;
    QString jump_;
    TColor activeColor_ = clPurple;
    TColor inActiveColor_ = clBlue;
    bool jumpUnderline_ = true;
    TKitJumpModes jumpMode_ = jmNone;
    int clickCount_ = 0;
    bool painting_ = false;
    bool pressed_ = false;
};

class TKitSimpleLabel : public TKitCustomSimpleLabel {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QString Jump READ Jump WRITE SetJump)
    Q_PROPERTY(TColor ActiveColor READ ActiveColor WRITE SetActiveColor)
    Q_PROPERTY(TColor InActiveColor READ InActiveColor WRITE SetInActiveColor)
    Q_PROPERTY(bool JumpUnderline READ JumpUnderline WRITE SetJumpUnderline)
    Q_PROPERTY(kitfx::TKitJumpModes JumpMode READ JumpMode WRITE SetJumpMode)
public:
    explicit TKitSimpleLabel(QWidget* parent = nullptr) : TKitCustomSimpleLabel(parent) {}
    using TKitCustomSimpleLabel::ActiveColor;
    using TKitCustomSimpleLabel::InActiveColor;
    using TKitCustomSimpleLabel::Jump;
    using TKitCustomSimpleLabel::JumpMode;
    using TKitCustomSimpleLabel::JumpUnderline;
    using TKitCustomSimpleLabel::SetActiveColor;
    using TKitCustomSimpleLabel::SetInActiveColor;
    using TKitCustomSimpleLabel::SetJump;
    using TKitCustomSimpleLabel::SetJumpMode;
    using TKitCustomSimpleLabel::SetJumpUnderline;
};
