#pragma once
// A panel that owns and lays out a dialog's OK, Cancel and Help buttons, by default along the
// bottom of the form, with an optional groove towards the dialog's content.
#include "kit/framed/FrameDraw.h"
#include "platform/qt/Align.h"
#include "platform/qt/Component.h"

#include <QRect>
#include <QWidget>

#include <functional>

class QPushButton;

// Where the visible buttons go in a panel of the given width; a hidden button gets an empty
// rectangle. A row at y = 6 with an 83-pixel pitch ending at the right, or (left and right
// alignment) a column at x = 6.
struct TDialogButtonRects {
    QRect Ok, Cancel, Help;
};
TDialogButtonRects DialogButtonsLayout(TAlign align, int width, QSize button, bool ok, bool cancel, bool help);
// The side of the divider: bottom for a top panel, right for a left one, left for a right one,
// top otherwise.
TSides DialogButtonsDividerSide(TAlign align);

class TFrDialogButtons : public QWidget, public platform::TComponentBase {
    Q_OBJECT
    Q_PROPERTY(QString CaptionOk READ CaptionOk WRITE SetCaptionOk)
    Q_PROPERTY(QString CaptionCancel READ CaptionCancel WRITE SetCaptionCancel)
    Q_PROPERTY(QString CaptionHelp READ CaptionHelp WRITE SetCaptionHelp)
    Q_PROPERTY(bool EnableOk READ EnableOk WRITE SetEnableOk)
    Q_PROPERTY(bool EnableCancel READ EnableCancel WRITE SetEnableCancel)
    Q_PROPERTY(bool EnableHelp READ EnableHelp WRITE SetEnableHelp)
    Q_PROPERTY(bool ShowOKButton READ ShowOKButton WRITE SetShowOKButton)
    Q_PROPERTY(bool ShowCancelButton READ ShowCancelButton WRITE SetShowCancelButton)
    Q_PROPERTY(bool ShowHelpButton READ ShowHelpButton WRITE SetShowHelpButton)
    Q_PROPERTY(bool ShowDivider READ ShowDivider WRITE SetShowDivider)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)

public:
    // Aligned to the bottom of its parent, 36 high; the Help button starts hidden.
    explicit TFrDialogButtons(QWidget* parent = nullptr);
    QObject* AsObject() override { return this; }

    QString CaptionOk() const;
    void SetCaptionOk(const QString& caption);
    QString CaptionCancel() const;
    void SetCaptionCancel(const QString& caption);
    QString CaptionHelp() const;
    void SetCaptionHelp(const QString& caption);
    bool EnableOk() const;
    void SetEnableOk(bool enable);
    bool EnableCancel() const;
    void SetEnableCancel(bool enable);
    bool EnableHelp() const;
    void SetEnableHelp(bool enable);
    bool ShowOKButton() const { return showOk_; }
    void SetShowOKButton(bool show);
    bool ShowCancelButton() const { return showCancel_; }
    void SetShowCancelButton(bool show);
    bool ShowHelpButton() const { return showHelp_; }
    void SetShowHelpButton(bool show);
    bool ShowDivider() const { return showDivider_; }
    void SetShowDivider(bool show);
    TAlign Align() const;
    void SetAlign(TAlign align);
    int Height() const { return height(); }
    void SetHeight(int h) { resize(width(), h); }
    TColor Color() const { return color_; }
    void SetColor(TColor color);

    QPushButton& ButtonOk() const { return *ok_; }
    QPushButton& ButtonCancel() const { return *cancel_; }
    QPushButton& ButtonHelp() const { return *help_; }

    // Lays the buttons out once the form's properties are set.
    void Loaded() override;

    std::function<void(QObject* sender)> OnClickOk;
    std::function<void(QObject* sender)> OnClickCancel;
    std::function<void(QObject* sender)> OnClickHelp;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    QPushButton* MakeButton(const QString& caption);
    void ShowButton(QPushButton& button, bool& flag, bool show);
    void ClickOk();
    void ClickCancel();
    void ClickHelp();
    void LayoutButtons();

    QPushButton* ok_;
    QPushButton* cancel_;
    QPushButton* help_;
    bool showOk_ = true;
    bool showCancel_ = true;
    bool showHelp_ = false;
    bool showDivider_ = false;
    TAlign align_ = alBottom;
    TColor color_;
};
