#pragma once
// The class library's TForm on a QWidget: a top-level window that owns components and runs the
// form events. Build a form in its constructor (controls, components, their properties), then call
// Loaded() at the end of the constructor: it ends the loading phase of everything the form owns in
// creation order and fires OnCreate. Call DoDestroy() first in the destructor of a derived form, so
// that OnDestroy runs while the window and the derived members still exist (the base destructor
// calls it as a last resort).
#include "platform/Types.h"
#include "platform/qt/Component.h"

#include <QFont>
#include <QWidget>

#include <functional>

class QMdiArea;

namespace platform {

using TNotifyEvent = std::function<void(QObject* sender)>;

enum class TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum class TPosition { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter,
                       poMainFormCenter, poOwnerFormCenter };
enum class TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TBorderIcon : unsigned { biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8 };

class TForm : public QWidget, public TComponentBase {
    Q_OBJECT
public:
    explicit TForm(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::Window);
    ~TForm() override;
    QObject* AsObject() override { return this; }
    QString ClassName() const override { return QString::fromLatin1(metaObject()->className()); }

    // Ends the loading phase of the form and its components (creation order), then fires OnCreate.
    void Loaded() override;
    // Fires OnDestroy once (idempotent) and marks the owned components as being destroyed.
    void DoDestroy();

    TNotifyEvent OnCreate;  // after Loaded()
    TNotifyEvent OnShow;    // on each show by the program (not on a window-system restore)
    TNotifyEvent OnHide;    // on each hide by the program
    TNotifyEvent OnDestroy; // from DoDestroy, while the window still exists

    QString Name() const { return objectName(); }
    void SetName(const QString& name) { setObjectName(name); }
    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& caption) { setWindowTitle(caption); }

    TFormStyle FormStyle() const { return formStyle_; }
    void SetFormStyle(TFormStyle style); // fsStayOnTop keeps the window above others
    TPosition Position() const { return position_; }
    void SetPosition(TPosition position) { position_ = position; } // poScreenCenter centres on the first show
    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle style);
    unsigned BorderIcons() const { return borderIcons_; }
    void SetBorderIcons(unsigned icons);
    // The border icons the frame shows: a dialog frame has no minimize or maximize box, a tool
    // window only the system menu, a form without a frame none.
    unsigned ShownBorderIcons() const;
    TColor Color() const { return color_; }
    void SetColor(TColor color); // also the palette's window colour
    QFont Font() const { return font(); }
    void SetFont(const QFont& f) { setFont(f); }
    bool Scaled() const { return scaled_; }
    void SetScaled(bool on) { scaled_ = on; }

    // Outer (frame) bounds, as the class library's Left/Top/Width/Height.
    int Left() const { return frameGeometry().left(); }
    int Top() const { return frameGeometry().top(); }
    int Width() const { return frameGeometry().width(); }
    int Height() const { return frameGeometry().height(); }
    // Moves the frame to (left, top) and sizes the frame to width x height.
    void SetBounds(int left, int top, int width, int height);

    // The window that shows a multiple-document frame's children (the QMdiArea's viewport); null
    // for other forms.
    QWidget* ClientWindow() const;
    QMdiArea* MdiArea() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void ApplyWindowFlags();
    TFormStyle formStyle_ = TFormStyle::fsNormal;
    TPosition position_ = TPosition::poDesigned;
    TFormBorderStyle borderStyle_ = TFormBorderStyle::bsSizeable;
    unsigned borderIcons_ = biSystemMenu | biMinimize | biMaximize;
    TColor color_;
    bool scaled_ = true;
    bool destroyed_ = false;
    bool shownOnce_ = false;
};

// The form that holds w (w itself when it is one); null when none.
TForm* GetParentForm(QObject* w);

} // namespace platform
