#pragma once
// Window-procedure components that repaint parts of their owner form: TKitFormStyler paints the
// form's caption bar (a gradient, the icon, the caption text with a 3D effect or by an
// owner-draw event); TKitCustomFormFill and TKitBack fill the form's client background.
//
// The window manager owns a window's title bar on Linux and nothing can be drawn into it. While
// the styler paints, the form therefore goes frameless and shows a caption bar of its own at its
// top (the form grows by the bar, so the client area keeps its size); the bar moves the window,
// maximizes it on a double click and carries the close, maximize and minimize buttons, and a
// sizeable form is resized by dragging its edges.
#include "kit/base/Kit3DCaption.h"
#include "kit/base/KitComponent.h"
#include "kit/base/KitControls.h"
#include "kit/base/KitFxEnums.h"

#include <QFont>
#include <QPointer>

#include <vector>

class TKitCaptionBar;
class TKitResizeEdge;

using TKitPaintEvent = std::function<void(QObject* Sender, QPainter& aCanvas, const TRect& Dest)>;

// Flags of KitGetCaptionRects.
enum : unsigned { kcrAdjust = 1, kcrSingleBorder = 2, kcrSmallCaption = 4, kcrHasIcon = 8 };

// The caption bar and its text rectangle in the bar's coordinates (the bar of a window spans its
// width): the icon is kept clear on the left when the window has a system menu, one square
// button per border icon on the right. flags in: kcrAdjust (the caption ends where the text
// ends), kcrSingleBorder; out: kcrSmallCaption for tool windows, kcrHasIcon.
void KitGetCaptionRects(const QWidget* window, TRect& caption, TRect& text, unsigned& flags);
// The height of the caption bar a window gets.
int KitCaptionHeight(const QWidget* window);

class TKitFormStyler : public TKitWndProcComponent {
    Q_OBJECT
    Q_PROPERTY(QString About READ About WRITE SetAbout)
    Q_PROPERTY(TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(int Colors READ Colors WRITE SetColors)
    Q_PROPERTY(QFont Font READ Font WRITE SetFont)
    Q_PROPERTY(kitfx::TKitPaintMode PaintMode READ PaintMode WRITE SetPaintMode)
    Q_PROPERTY(kitfx::TKitFormStyleOptions Options READ Options WRITE SetOptions)
public:
    enum TAlignment { taLeftJustify, taRightJustify, taCenter };
    Q_ENUM(TAlignment)

    explicit TKitFormStyler(QObject* owner = nullptr);
    ~TKitFormStyler() override;

    QString About() const { return about_; }
    void SetAbout(const QString& value) { about_ = value; }
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment value);
    int Colors() const { return colors_; } // gradient steps
    void SetColors(int value);
    QFont Font() const { return font_; }
    void SetFont(const QFont& value);
    TKit3DCaption& Font3D() { return font3D_; }
    TKitPaintMode PaintMode() const { return paintMode_; }
    void SetPaintMode(TKitPaintMode value);
    TKitFormStyleOptions Options() const { return options_; }
    void SetOptions(TKitFormStyleOptions value);

    TKitPaintEvent OnPaint;
    TKitPaintEvent OnCaptionPaint;

    // The form's caption bar while the styler paints it (null otherwise).
    QWidget* CaptionBar() const;
    // The caption text the styler draws.
    QString CaptionText() const;
    bool FormActive() const { return active_; }
    // Paints the bar (full: after a frame change, else after an activation change).
    void PaintCaption(bool full);
    // The bar's painting, called from its paint event.
    void DrawCaption(QPainter& canvas);

protected:
    void HookInstalled() override;
    void HookRemoved() override;
    bool WndProc(QObject* window, QEvent* event) override;

private:
    bool Paints() const;
    void AttachBar();
    void DetachBar();
    void Repaint();
    QFont CaptionFont() const;
    QColor TextColor() const;
    void DrawText(QPainter& canvas, const TRect& text);
    QString about_;
    TAlignment alignment_ = taLeftJustify;
    int colors_ = 32;
    QFont font_;
    TKit3DCaption font3D_;
    TKitPaintMode paintMode_ = pcControl;
    TKitFormStyleOptions options_ = fsAdjustRect | fsUseDefaultFont | fsUseFormCaption | fsCheckSystemGradient;
    bool active_ = false;
    QString rememberedCaption_;
    QPointer<TKitCaptionBar> bar_;
    std::vector<QPointer<TKitResizeEdge>> edges_; // a sizeable form's four edges, children of the form
    Qt::WindowFlags savedFlags_;
    bool painting_ = false;
};

class TKitCustomFormFill : public TKitWndProcComponent {
    Q_OBJECT
    Q_PROPERTY(QString About READ About WRITE SetAbout)
    Q_PROPERTY(bool DefaultFill READ DefaultFill WRITE SetDefaultFill)
    Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
    Q_PROPERTY(int ListIndex READ ListIndex WRITE SetListIndex)
    Q_PROPERTY(kitfx::TKitPaintMode PaintMode READ PaintMode WRITE SetPaintMode)
public:
    explicit TKitCustomFormFill(QObject* owner = nullptr);
    QString About() const { return about_; }
    void SetAbout(const QString& value) { about_ = value; }
    bool DefaultFill() const { return defaultFill_; }
    void SetDefaultFill(bool value) { defaultFill_ = value; }
    TKitCustomImageList* ImageList() const { return imageList_.List(); }
    void SetImageList(TKitCustomImageList* list);
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int value);
    int ListIndex() const { return listIndex_; }
    void SetListIndex(int value);
    TKitPaintMode PaintMode() const { return paintMode_; }
    void SetPaintMode(TKitPaintMode value);
    bool Resized() const { return resized_; }

    TKitPaintEvent OnPaint;

protected:
    // Invalidates the form.
    virtual void Changed();
    // Paints the form's background; false when the form keeps its own.
    virtual bool PaintBackground(QPainter& canvas);
    void HookInstalled() override;
    void HookRemoved() override;
    bool WndProc(QObject* window, QEvent* event) override;

private:
    QString about_;
    bool defaultFill_ = true;
    TKitImageListRef imageList_;
    int imageIndex_ = 0;
    int listIndex_ = 0;
    TKitPaintMode paintMode_ = pcControl;
    bool resized_ = false;
};

// Tiles a kit image list entry over the form's client area.
class TKitBack : public TKitCustomFormFill {
    Q_OBJECT
public:
    explicit TKitBack(QObject* owner = nullptr) : TKitCustomFormFill(owner) {}

protected:
    bool PaintBackground(QPainter& canvas) override;
};
