/*
 * Declares the image-viewing control and the paint box it lays the picture out in. TPicBox keeps a
 * reference to its owning TPGImage, and the friend declaration in TPGImage lets it reach private
 * handlers such as PicBoxPress, PicBoxMove, PicBoxRelease and PicBoxPaint. TPGImage owns the pixel
 * graphic, an optional display copy and the build thread through unique_ptrs, and privately serves
 * as the scroll owner that its two bars query for sizes and scroll requests. Property setters take
 * one of three routes: SetAndRepaint only invalidates, SetAndRederive calls ImageChanged, and
 * SetDitherSetting rederives only while dithering is on. Picture-box properties are either stored
 * on the control or forwarded to the picture box's own drag helper.
 */
#pragma once
// TPGImage: the control every image window shows its picture in. It owns one TPixelGraphic,
// lays a picture box out by a stretch rule and zoom, scrolls it with its own scroll bars,
// tiles and mirrors it, builds a display copy in a worker thread when the screen or a quality
// stretch mode needs one, and lets the user pan the image or create, move and resize a
// selection.
#include "image/PGraphic.h"
#include "imageui/PGColors.h"
#include "imageui/PGDisplayCopy.h"
#include "imageui/PGImageLayout.h"
#include "imageui/PGImageScrollBar.h"
#include "imageui/PGPaintGeometry.h"
#include "imageui/PGSelection.h"
#include "platform/Message.h"
#include "platform/qt/Align.h"
#include "platform/qt/ControlCanvas.h"
#include "platform/qt/DragControl.h"

#include <QCursor>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QTimer;
class QWindow;
class TCreatePaintPGThread;
// Declared ahead because TPicBox keeps a reference to its owner before TPGImage is defined.
class TPGImage;

// Stored in one byte; a new control starts with bsSingle (see borderStyle_).
enum TBorderStyle : std::uint8_t { bsNone, bsSingle };

// Event shapes of the control and its picture box.
struct TPGImageEventTypes {
    using TNotifyEvent = std::function<void(QObject* Sender)>;
    using TMouseEvent = std::function<void(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                                           int X, int Y)>;
    using TMouseMoveEvent =
        std::function<void(QObject* Sender, Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift, int X, int Y)>;
    using TPGINewAutoSizeEvent = std::function<void(QObject* Sender, int PGImageWidth, int PGImageHeight)>;
    using TPGImageProgressEvent = std::function<void(QObject* Sender, int Step, int Max, bool& Abort)>;
    using TPGSetCursorEvent = std::function<void(QObject* Sender, QCursor& Cursor)>;
    using TStartDragEvent = platform::DragControl::TStartDragEvent;
    using TDragOverEvent = platform::DragControl::TDragOverEvent;
    using TDragDropEvent = platform::DragControl::TDragDropEvent;
    using TEndDragEvent = platform::DragControl::TEndDragEvent;
};

// The paint box the image is laid out in. It only dispatches: the owning control's handler
// runs first, then the user's (mouse up: the user's first).
class TPicBox : public QWidget, public TPGImageEventTypes {
    Q_OBJECT
public:
    // The owner is bound by reference into owner_, so the TPGImage passed here must outlive this
    // picture box; parent is the Qt parent widget.
    explicit TPicBox(TPGImage& owner, QWidget* parent);

    // Plain std::function slots that stay empty until assigned; calling an empty std::function
    // throws std::bad_function_call, so each one must be tested before it is invoked.
    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseUp;
    TNotifyEvent OnPaint;
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;

    // The painter of the running paint (for OnPaint handlers); null outside paint.
    QPainter* Painter() const { return painter_; }
    // Dragging the picture box; its events speak of the owning control.
    platform::DragControl& Drag() { return drag_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // A reference, so it can be neither reseated nor null.
    TPGImage& owner_;
    platform::DragControl drag_;
    QPainter* painter_ = nullptr;
    bool clickPending_ = false;
};

class TPGImageClient;

// Private inheritance keeps the scroll-owner interface out of the public API: outside code cannot
// convert a TPGImage to TPGImageScrollOwner, although BorderWidth, AutoScroll and SetAutoScroll
// are still public overrides.
class TPGImage : public QWidget, public TPGImageEventTypes, private TPGImageScrollOwner {
    Q_OBJECT
    // Layout and zoom
    Q_PROPERTY(TStretch Stretch READ Stretch WRITE SetStretch)
    Q_PROPERTY(double ZoomFactor READ ZoomFactorValue WRITE SetZoomFactorValue)
    Q_PROPERTY(bool Center READ Center WRITE SetCenter)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    Q_PROPERTY(int AutoSizeMaxWidth READ AutoSizeMaxWidth WRITE SetAutoSizeMaxWidth)
    Q_PROPERTY(int AutoSizeMaxHeight READ AutoSizeMaxHeight WRITE SetAutoSizeMaxHeight)
    Q_PROPERTY(int AutoSizeMinWidth READ AutoSizeMinWidth WRITE SetAutoSizeMinWidth)
    Q_PROPERTY(int AutoSizeMinHeight READ AutoSizeMinHeight WRITE SetAutoSizeMinHeight)
    Q_PROPERTY(bool AutoScroll READ AutoScroll WRITE SetAutoScroll)
    Q_PROPERTY(THorzPGImageScrollBar* HorzScrollBar READ HorzScrollBar CONSTANT)
    Q_PROPERTY(TVertPGImageScrollBar* VertScrollBar READ VertScrollBar CONSTANT)
    Q_PROPERTY(TBorderStyle BorderStyle READ BorderStyle WRITE SetBorderStyle)
    Q_PROPERTY(bool RearrangeAlways READ RearrangeAlways WRITE SetRearrangeAlways)
    // Display
    Q_PROPERTY(TStretchMode StretchMode READ StretchMode WRITE SetStretchMode)
    Q_PROPERTY(TTiling Tiling READ Tiling WRITE SetTiling)
    Q_PROPERTY(bool FlipHorizontal READ FlipHorizontal WRITE SetFlipHorizontal)
    Q_PROPERTY(bool FlipVertical READ FlipVertical WRITE SetFlipVertical)
    Q_PROPERTY(bool Dither READ Dither WRITE SetDither)
    Q_PROPERTY(std::uint8_t DitherErrorLimit READ DitherErrorLimit WRITE SetDitherErrorLimit)
    Q_PROPERTY(bool DitherErrorLimitAuto READ DitherErrorLimitAuto WRITE SetDitherErrorLimitAuto)
    Q_PROPERTY(bool DitherErrorLimitSoft READ DitherErrorLimitSoft WRITE SetDitherErrorLimitSoft)
    Q_PROPERTY(bool RGBWeighting READ RGBWeighting WRITE SetRGBWeighting)
    Q_PROPERTY(TPaletteIdent Palette8BitSys24BitGraphic READ Palette8BitSys24BitGraphic WRITE
                   SetPalette8BitSys24BitGraphic)
    Q_PROPERTY(TPaletteIdent Palette8BitSys8BitGraphic READ Palette8BitSys8BitGraphic WRITE
                   SetPalette8BitSys8BitGraphic)
    Q_PROPERTY(bool Allow24BitStretch READ Allow24BitStretch WRITE SetAllow24BitStretch)
    Q_PROPERTY(bool UseThread READ UseThread WRITE SetUseThread)
    Q_PROPERTY(bool KeepOldPaintPixelGraphic READ KeepOldPaintPixelGraphic WRITE SetKeepOldPaintPixelGraphic)
    Q_PROPERTY(bool ReduceOnLoad READ ReduceOnLoad WRITE SetReduceOnLoad)
    Q_PROPERTY(TColor BackGroundColor READ BackGroundColor WRITE SetBackGroundColor)
    Q_PROPERTY(TColor PicBoxFrameColor READ PicBoxFrameColor WRITE SetPicBoxFrameColor)
    Q_PROPERTY(bool ProgressClockVisible READ ProgressClockVisible WRITE SetProgressClockVisible)
    Q_PROPERTY(bool Progress5Clocks READ Progress5Clocks WRITE SetProgress5Clocks)
    Q_PROPERTY(TColor ProgressClockBkColor READ ProgressClockBkColor WRITE SetProgressClockBkColor)
    Q_PROPERTY(TColor ProgressClockLineColor READ ProgressClockLineColor WRITE SetProgressClockLineColor)
    // Loading, saving and selection
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(bool ShowHourGlass READ ShowHourGlass WRITE SetShowHourGlass)
    Q_PROPERTY(TPGWarningAction ReadWarningAction READ ReadWarningAction WRITE SetReadWarningAction)
    Q_PROPERTY(TPGWarningAction SaveColorResWarningAction READ SaveColorResWarningAction WRITE
                   SetSaveColorResWarningAction)
    Q_PROPERTY(TActionMode ActionMode READ ActionMode WRITE SetActionMode)
    Q_PROPERTY(bool Selection READ Selection WRITE SetSelection)
    Q_PROPERTY(int SelectionLeft READ SelectionLeft WRITE SetSelectionLeft)
    Q_PROPERTY(int SelectionTop READ SelectionTop WRITE SetSelectionTop)
    Q_PROPERTY(int SelectionWidth READ SelectionWidth WRITE SetSelectionWidth)
    Q_PROPERTY(int SelectionHeight READ SelectionHeight WRITE SetSelectionHeight)
    Q_PROPERTY(TColor SelectionColor1 READ SelectionColor1 WRITE SetSelectionColor1)
    Q_PROPERTY(TColor SelectionColor2 READ SelectionColor2 WRITE SetSelectionColor2)
    // Inherited ones with a meaning here
    Q_PROPERTY(TColor Color READ Color WRITE SetColor)
    Q_PROPERTY(bool ParentColor READ ParentColor WRITE SetParentColor)
    Q_PROPERTY(bool Ctl3D READ Ctl3D WRITE SetCtl3D)
    Q_PROPERTY(bool TabStop READ TabStop WRITE SetTabStop)
    Q_PROPERTY(bool ShowHint READ ShowHint WRITE SetShowHint)
    Q_PROPERTY(QMenu* PopupMenu READ PopupMenu WRITE SetPopupMenu)
    Q_PROPERTY(TAlign Align READ Align WRITE SetAlign)
    Q_PROPERTY(bool ParentCtl3D READ ParentCtl3D WRITE SetParentCtl3D)
    Q_PROPERTY(bool ParentShowHint READ ParentShowHint WRITE SetParentShowHint)
    Q_PROPERTY(bool Enabled READ isEnabled WRITE setEnabled)
    Q_PROPERTY(bool Visible READ Visible WRITE setVisible)
    Q_PROPERTY(QFont Font READ font WRITE setFont)
    Q_PROPERTY(bool ParentFont READ ParentFont WRITE SetParentFont)
    Q_PROPERTY(QCursor DragCursor READ DragCursor WRITE SetDragCursor)
    Q_PROPERTY(TDragMode DragMode READ DragMode WRITE SetDragMode)
    // Passed through to the picture box
    Q_PROPERTY(TColor PicBoxColor READ PicBoxColor WRITE SetPicBoxColor)
    Q_PROPERTY(bool PicBoxParentColor READ PicBoxParentColor WRITE SetPicBoxParentColor)
    Q_PROPERTY(QCursor PicBoxCursor READ PicBoxCursor WRITE SetPicBoxCursor)
    Q_PROPERTY(QString PicBoxHint READ PicBoxHint WRITE SetPicBoxHint)
    Q_PROPERTY(bool PicBoxShowHint READ PicBoxShowHint WRITE SetPicBoxShowHint)
    Q_PROPERTY(bool PicBoxParentShowHint READ PicBoxParentShowHint WRITE SetPicBoxParentShowHint)
    Q_PROPERTY(int PicBoxTag READ PicBoxTag WRITE SetPicBoxTag)
    Q_PROPERTY(QMenu* PicBoxPopupMenu READ PicBoxPopupMenu WRITE SetPicBoxPopupMenu)
    Q_PROPERTY(QCursor PicBoxDragCursor READ PicBoxDragCursor WRITE SetPicBoxDragCursor)
    Q_PROPERTY(TDragMode PicBoxDragMode READ PicBoxDragMode WRITE SetPicBoxDragMode)

    // Declared first: the drag events below refer into it.
    platform::DragControl dragControl_;

public:
    // parent defaults to nullptr, which makes a top-level widget until the control is reparented.
    explicit TPGImage(QWidget* parent = nullptr);
    // Defined out of line because thread_ is a unique_ptr to TCreatePaintPGThread, which is only
    // forward-declared here; the unique_ptr deleter needs the complete type wherever the
    // destructor is defined.
    ~TPGImage() override;

    // ---- Operations ----

    void LoadFromFile(const QString& FileName) { LoadFromFileIndex(FileName, 0); }
    // Image Index of the file; on failure the control is left empty and the error passes on.
    void LoadFromFileIndex(const QString& FileName, int Index);
    // Raises EPGEmpty without an image.
    virtual void SaveToFile(const QString& FileName);
    // Stops the paint thread first; the image stays owned by the control (null when empty).
    TPixelGraphic* GetPixelGraphic();
    // Without stopping the paint thread: read only while no display copy is being built.
    TPixelGraphic* PeekPixelGraphic() const { return image_.get(); }
    // Takes ownership (null empties the control). The shown image itself may be passed back.
    void SetPixelGraphic(TPixelGraphic* Graphic);
    // Releases the unique_ptr and forwards to the raw-pointer overload, so both routes transfer
    // ownership in the same way; an empty unique_ptr arrives as null and empties the control.
    void SetPixelGraphic(std::unique_ptr<TPixelGraphic> Graphic) { SetPixelGraphic(Graphic.release()); }
    // Answered from the cached imageWidth_ and imageHeight_ without touching image_; both start at
    // 0.
    int GetImageWidth() const { return imageWidth_; }
    int GetImageHeight() const { return imageHeight_; }
    // (Left, Top, Left + Width, Top + Height) in image pixels, as stored (not clipped).
    TRect GetSelectionRect() const;
    // Sets all four selection values at once.
    void SetSelectionBounds(int Left, int Top, int Width, int Height);
    // The canvas of the client area (inside the border and the bars), for drawing over the
    // image at any time: inside the paint events it draws through the paint, outside them the
    // drawing shows at the next paint and stays until the control repaints that area.
    platform::ControlCanvas& GetCanvas() { return *canvas_; }

    // The effective zoom of the last layout (-1 when the axes were stretched independently).
    long double EffectiveZoom() const { return effectiveZoom_; }
    // The child widget itself; several inline forwarders below dereference picBox_ directly, so
    // they need it to be set.
    TPicBox* PicBox() const { return picBox_; }
    QWidget* Client() const;
    int BorderWidth() const override;
    // The 50 ms auto-scroll timer of a selection drag (null while none runs).
    QTimer* AutoScrollTimer() const { return autoScrollTimer_.get(); }
    // Whether the last left-button release ended a pan that moved the image.
    bool PanMoved() const { return panMoved_; }
    // Build progress shown by the clocks.
    int ProgressStep() const { return progressStep_; }
    // progressStep_ starts at 1 and progressPercent_ at 0 until a build reports progress.
    int ProgressPercent() const { return progressPercent_; }
    // Whether the worker of the last display-copy build has returned.
    bool PaintThreadFinished() const;
    // The display copy, when one is shown (null otherwise).
    const TPixelGraphic* DisplayCopy() const { return displayCopy_.get(); }
    // Form rescaling: positions back to 0, fixed ranges scaled by num / den.
    void ChangeScale(int num, int den);
    // While true, scroll positions are only stored and OnResize does not fire.
    void SetLoading(bool value) { loading_ = value; }

    // ---- Properties ----

    TStretch Stretch() const { return stretch_; }
    void SetStretch(TStretch v);
    // Kept as long double; the Q_PROPERTY reads and writes it through ZoomFactorValue, which
    // narrows it to double.
    long double ZoomFactor() const { return zoomFactor_; }
    void SetZoomFactor(long double v);
    bool Center() const { return center_; }
    void SetCenter(bool v);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool v);
    int AutoSizeMaxWidth() const { return autoSizeMaxWidth_; }
    // All four limits share SetAutoSizeLimit, which receives the field by reference. The maxima
    // start at the largest 32-bit int and the minima at 0.
    void SetAutoSizeMaxWidth(int v) { SetAutoSizeLimit(autoSizeMaxWidth_, v); }
    int AutoSizeMaxHeight() const { return autoSizeMaxHeight_; }
    void SetAutoSizeMaxHeight(int v) { SetAutoSizeLimit(autoSizeMaxHeight_, v); }
    int AutoSizeMinWidth() const { return autoSizeMinWidth_; }
    void SetAutoSizeMinWidth(int v) { SetAutoSizeLimit(autoSizeMinWidth_, v); }
    int AutoSizeMinHeight() const { return autoSizeMinHeight_; }
    void SetAutoSizeMinHeight(int v) { SetAutoSizeLimit(autoSizeMinHeight_, v); }
    // Marked override with only QWidget and the scroll owner as candidate bases, so the scroll
    // bars read this same flag.
    bool AutoScroll() const override { return autoScroll_; }
    void SetAutoScroll(bool v) override;
    THorzPGImageScrollBar* HorzScrollBar() const { return horz_; }
    TVertPGImageScrollBar* VertScrollBar() const { return vert_; }
    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle v);
    bool RearrangeAlways() const { return rearrangeAlways_; }
    // Only stores the flag; setting it starts no layout by itself.
    void SetRearrangeAlways(bool v) { rearrangeAlways_ = v; }

    TStretchMode StretchMode() const { return stretchMode_; }
    // Display-copy inputs (stretch mode, dither, RGB weighting, both palettes, 24-bit stretch) go
    // through SetAndRederive and call ImageChanged on a real change, whereas tiling, the flips and
    // the action mode only repaint.
    void SetStretchMode(TStretchMode v) { SetAndRederive(stretchMode_, v); }
    TTiling Tiling() const { return tiling_; }
    void SetTiling(TTiling v) { SetAndRepaint(tiling_, v); }
    bool FlipHorizontal() const { return flipHorizontal_; }
    void SetFlipHorizontal(bool v) { SetAndRepaint(flipHorizontal_, v); }
    bool FlipVertical() const { return flipVertical_; }
    void SetFlipVertical(bool v) { SetAndRepaint(flipVertical_, v); }
    bool Dither() const { return dither_; }
    void SetDither(bool v) { SetAndRederive(dither_, v); }
    std::uint8_t DitherErrorLimit() const { return ditherErrorLimit_; }
    // The three dither tuning values rederive only while dither_ is true. With dithering off,
    // SetDitherErrorLimit(16) just stores 16 and calls nothing else.
    void SetDitherErrorLimit(std::uint8_t v) { SetDitherSetting(ditherErrorLimit_, v); }
    bool DitherErrorLimitAuto() const { return ditherErrorLimitAuto_; }
    void SetDitherErrorLimitAuto(bool v) { SetDitherSetting(ditherErrorLimitAuto_, v); }
    bool DitherErrorLimitSoft() const { return ditherErrorLimitSoft_; }
    void SetDitherErrorLimitSoft(bool v) { SetDitherSetting(ditherErrorLimitSoft_, v); }
    bool RGBWeighting() const { return rgbWeighting_; }
    void SetRGBWeighting(bool v) { SetAndRederive(rgbWeighting_, v); }
    TPaletteIdent Palette8BitSys24BitGraphic() const { return palette24_; }
    void SetPalette8BitSys24BitGraphic(TPaletteIdent v) { SetAndRederive(palette24_, v); }
    TPaletteIdent Palette8BitSys8BitGraphic() const { return palette8_; }
    void SetPalette8BitSys8BitGraphic(TPaletteIdent v) { SetAndRederive(palette8_, v); }
    bool Allow24BitStretch() const { return allow24BitStretch_; }
    void SetAllow24BitStretch(bool v) { SetAndRederive(allow24BitStretch_, v); }
    bool UseThread() const { return useThread_; }
    void SetUseThread(bool v);
    bool KeepOldPaintPixelGraphic() const { return keepOld_; }
    // keepOld_, reduceOnLoad_, the background and frame colors and the clock settings only store
    // their value; none of these setters repaints or rederives.
    void SetKeepOldPaintPixelGraphic(bool v) { keepOld_ = v; }
    bool ReduceOnLoad() const { return reduceOnLoad_; }
    void SetReduceOnLoad(bool v) { reduceOnLoad_ = v; }
    TColor BackGroundColor() const { return backGroundColor_; }
    void SetBackGroundColor(TColor v) { backGroundColor_ = v; }
    TColor PicBoxFrameColor() const { return picBoxFrameColor_; }
    void SetPicBoxFrameColor(TColor v) { picBoxFrameColor_ = v; }
    bool ProgressClockVisible() const { return progressClockVisible_; }
    void SetProgressClockVisible(bool v) { progressClockVisible_ = v; }
    bool Progress5Clocks() const { return progress5Clocks_; }
    void SetProgress5Clocks(bool v) { progress5Clocks_ = v; }
    TColor ProgressClockBkColor() const { return progressClockBkColor_; }
    void SetProgressClockBkColor(TColor v) { progressClockBkColor_ = v; }
    TColor ProgressClockLineColor() const { return progressClockLineColor_; }
    void SetProgressClockLineColor(TColor v) { progressClockLineColor_ = v; }

    QString FileName() const { return fileName_; }
    // Stores the name, then loads it.
    void SetFileName(const QString& v);
    bool ShowHourGlass() const { return showHourGlass_; }
    void SetShowHourGlass(bool v) { showHourGlass_ = v; }
    TPGWarningAction ReadWarningAction() const { return readWarningAction_; }
    void SetReadWarningAction(TPGWarningAction v) { readWarningAction_ = v; }
    TPGWarningAction SaveColorResWarningAction() const { return saveColorResWarningAction_; }
    void SetSaveColorResWarningAction(TPGWarningAction v) { saveColorResWarningAction_ = v; }
    TActionMode ActionMode() const { return actionMode_; }
    void SetActionMode(TActionMode v) { SetAndRepaint(actionMode_, v); }
    bool Selection() const { return selection_; }
    void SetSelection(bool v);
    int SelectionLeft() const { return sel_.Left; }
    // Each single-edge setter fills in the other three values from sel_ and calls
    // SetSelectionBounds. With sel_ at (10, 20, 30, 40), SetSelectionWidth(50) becomes
    // SetSelectionBounds(10, 20, 50, 40).
    void SetSelectionLeft(int v) { SetSelectionBounds(v, sel_.Top, sel_.Width, sel_.Height); }
    int SelectionTop() const { return sel_.Top; }
    void SetSelectionTop(int v) { SetSelectionBounds(sel_.Left, v, sel_.Width, sel_.Height); }
    int SelectionWidth() const { return sel_.Width; }
    void SetSelectionWidth(int v) { SetSelectionBounds(sel_.Left, sel_.Top, v, sel_.Height); }
    int SelectionHeight() const { return sel_.Height; }
    void SetSelectionHeight(int v) { SetSelectionBounds(sel_.Left, sel_.Top, sel_.Width, v); }
    TColor SelectionColor1() const { return selectionColor1_; }
    // Both selection colors go through SetSelectionColor, which receives the field by reference.
    void SetSelectionColor1(TColor v) { SetSelectionColor(selectionColor1_, v); }
    TColor SelectionColor2() const { return selectionColor2_; }
    void SetSelectionColor2(TColor v) { SetSelectionColor(selectionColor2_, v); }

    TColor Color() const;
    void SetColor(TColor v);
    bool ParentColor() const { return parentColor_; }
    void SetParentColor(bool v);
    bool Ctl3D() const { return ctl3D_; }
    void SetCtl3D(bool v);
    // Maps onto the Qt focus policy: setting true gives Qt::StrongFocus and false gives
    // Qt::NoFocus. Reading returns true for any policy other than Qt::NoFocus, so a widget with
    // Qt::ClickFocus reads as a tab stop.
    bool TabStop() const { return focusPolicy() != Qt::NoFocus; }
    void SetTabStop(bool v) { setFocusPolicy(v ? Qt::StrongFocus : Qt::NoFocus); }
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool v) { showHint_ = v; }
    QMenu* PopupMenu() const { return popupMenu_; }
    // Only stores the pointer; the setter neither parents nor connects the menu.
    void SetPopupMenu(QMenu* v) { popupMenu_ = v; }
    // Keeps the control on an edge of its parent or filling it (set once it has its parent).
    TAlign Align() const { return platform::Align(*this); }
    // Both directions delegate to the platform::Align helpers for this widget; the control keeps
    // no align field of its own.
    void SetAlign(TAlign v) { platform::SetAlign(*this, v); }
    bool ParentCtl3D() const { return parentCtl3D_; }
    void SetParentCtl3D(bool v) { parentCtl3D_ = v; }
    bool ParentShowHint() const { return parentShowHint_; }
    void SetParentShowHint(bool v) { parentShowHint_ = v; }
    // isHidden is true only when the widget was hidden explicitly, so a shown control inside a
    // hidden parent reads true here, unlike QWidget::isVisible.
    bool Visible() const { return !isHidden(); }
    // Without a font of its own the control takes its parent's.
    bool ParentFont() const { return !testAttribute(Qt::WA_SetFont); }
    // The getter reads Qt::WA_SetFont, which Qt sets once a font has been given explicitly; the
    // setter is defined out of line.
    void SetParentFont(bool v);
    QCursor DragCursor() const { return dragControl_.DragCursor; }
    // The drag cursor and drag mode live in dragControl_, so these accessors, together with
    // BeginDrag, EndDrag and Dragging, all act on that one helper.
    void SetDragCursor(const QCursor& v) { dragControl_.DragCursor = v; }
    TDragMode DragMode() const { return dragControl_.DragMode; }
    void SetDragMode(TDragMode v) { dragControl_.DragMode = v; }
    // Dragging the control itself onto another one (see platform/qt/DragControl.h).
    void BeginDrag(bool Immediate, int Threshold = -1) { dragControl_.BeginDrag(Immediate, Threshold); }
    void EndDrag(bool Drop) { dragControl_.EndDrag(Drop); }
    bool Dragging() const { return dragControl_.Dragging(); }

    TColor PicBoxColor() const;
    void SetPicBoxColor(TColor v);
    bool PicBoxParentColor() const { return picBoxParentColor_; }
    void SetPicBoxParentColor(bool v);
    QCursor PicBoxCursor() const { return picBoxCursor_; }
    void SetPicBoxCursor(const QCursor& v);
    QString PicBoxHint() const;
    void SetPicBoxHint(const QString& v);
    bool PicBoxShowHint() const { return picBoxShowHint_; }
    void SetPicBoxShowHint(bool v);
    bool PicBoxParentShowHint() const { return picBoxParentShowHint_; }
    void SetPicBoxParentShowHint(bool v);
    int PicBoxTag() const { return picBoxTag_; }
    void SetPicBoxTag(int v) { picBoxTag_ = v; }
    QMenu* PicBoxPopupMenu() const { return picBoxPopupMenu_; }
    void SetPicBoxPopupMenu(QMenu* v) { picBoxPopupMenu_ = v; }
    // These four dereference picBox_, whose member default is null, so the picture box must have
    // been created first; they change the picture box's drag helper, not dragControl_.
    QCursor PicBoxDragCursor() const { return picBox_->Drag().DragCursor; }
    void SetPicBoxDragCursor(const QCursor& v) { picBox_->Drag().DragCursor = v; }
    TDragMode PicBoxDragMode() const { return picBox_->Drag().DragMode; }
    void SetPicBoxDragMode(TDragMode v) { picBox_->Drag().DragMode = v; }

    // ---- Events ----

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseUp;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    // Reference members bound to dragControl_'s slots: assigning a handler here stores it directly
    // in the helper.
    TDragDropEvent& OnDragDrop = dragControl_.OnDragDrop;
    TDragOverEvent& OnDragOver = dragControl_.OnDragOver;
    TEndDragEvent& OnEndDrag = dragControl_.OnEndDrag;
    TStartDragEvent& OnStartDrag = dragControl_.OnStartDrag;
    TPGINewAutoSizeEvent OnNewAutoSize;
    TNotifyEvent OnPixelGraphicChange;
    TNotifyEvent OnPixelGraphicProgressStart;
    // Abort is passed by non-const reference, so a handler can write back a value for the caller
    // to read.
    TPGImageProgressEvent OnPixelGraphicProgress;
    TNotifyEvent OnPixelGraphicProgressEnd;
    TNotifyEvent OnResize;
    TNotifyEvent OnZoomFactorChange;
    TNotifyEvent OnPainting;
    TNotifyEvent OnPaint;
    TNotifyEvent OnSelectionChange;
    TNotifyEvent OnSelectionMade;
    // The cursor arrives by non-const reference, so a handler can replace it; the first slot
    // serves the control and the second the picture box.
    TPGSetCursorEvent OnSetCursor;
    TPGSetCursorEvent PicBoxOnSetCursor;
    // The picture box's own events (the same objects as on PicBox()).
    TMouseEvent& PicBoxOnMouseDown();
    TMouseMoveEvent& PicBoxOnMouseMove();
    TMouseEvent& PicBoxOnMouseUp();
    TNotifyEvent& PicBoxOnPaint();
    TNotifyEvent& PicBoxOnClick();
    TNotifyEvent& PicBoxOnDblClick();
    // Reach the picture box's drag helper directly, so the same precondition on picBox_ applies
    // here.
    TDragDropEvent& PicBoxOnDragDrop() { return picBox_->Drag().OnDragDrop; }
    TDragOverEvent& PicBoxOnDragOver() { return picBox_->Drag().OnDragOver; }
    TEndDragEvent& PicBoxOnEndDrag() { return picBox_->Drag().OnEndDrag; }
    TStartDragEvent& PicBoxOnStartDrag() { return picBox_->Drag().OnStartDrag; }

protected:
    // QWidget::event receives every event before dispatching to specific handlers such as the
    // overrides below.
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // QObject calls childEvent when children are added or removed.
    void childEvent(QChildEvent* event) override;

private:
    friend class TPicBox;
    // Private access also goes to TPGImageClient, the type behind client_.
    friend class TPGImageClient;

    // Scroll owner
    int ControlWidth() const override { return width(); }
    int ControlHeight() const override { return height(); }
    int ClientWidth() const override;
    int ClientHeight() const override;
    int ScrollBarExtent() const override;
    int HorzBarHeight() const;
    int VertBarWidth() const;
    // Answers the scroll bars from loading_, which changes only through SetLoading.
    bool Loading() const override { return loading_; }
    void ScrollContents(int dx, int dy) override;
    void UpdateScrollBars() override;
    void ScrollBarShownChanged() override;
    void AdoptChild(QWidget* child);

    // Compares with ==, so T needs an equality operator. An unchanged value returns before
    // assigning, so no repaint happens.
    template <class T>
    void SetAndRepaint(T& field, T v) {
        if (field == v) return;
        field = v;
        Invalidate();
    }
    // Same early return, then ImageChanged instead of Invalidate, for settings that feed the
    // display copy.
    template <class T>
    void SetAndRederive(T& field, T v) {
        if (field == v) return;
        field = v;
        ImageChanged();
    }
    // Stores on any change but calls ImageChanged only while dither_ is true, so tuning values
    // changed with dithering off cause no rebuild.
    template <class T>
    void SetDitherSetting(T& field, T v) {
        if (field == v) return;
        field = v;
        if (dither_) ImageChanged();
    }
    void SetAutoSizeLimit(int& field, int v);
    void SetSelectionColor(TColor& field, TColor v);
    // Property bridge: reads narrow long double to double and writes widen it back, so a zoom set
    // through the property system carries only double precision.
    double ZoomFactorValue() const { return static_cast<double>(zoomFactor_); }
    void SetZoomFactorValue(double v) { SetZoomFactor(v); }

    // Layout
    void ImageChanged();
    void Arrange(bool force);
    void SyncBounds();
    void HandleBoundsChanged();
    void HandleClientResize();
    // Places the client area and the bars; notify: handle a changed client size.
    void PlaceClient(bool notify = true);
    void SetPicBoxBounds(int left, int top, int width, int height);
    void RefreshRanges();
    void Invalidate();
    void DisplayChanged();
    void WatchScreen();

    // Image ownership
    void BindEvents(TPixelGraphic& graphic, bool withChange);
    void StopPaintThread();
    void DiscardDisplayCopy();

    // Display copy and painting
    TPGDisplayCopyInput DisplayCopyInput() const;
    TPixelGraphic* ChooseDrawnImage();
    void StartBuild();
    std::unique_ptr<TCreatePaintPGThread> MakeBuildThread();
    // Takes the finished copy by unique_ptr, so ownership of a build result passes in here.
    void TakeBuildResult(std::unique_ptr<TPixelGraphic> result);
    void TakeBuildProgress(int step, int percent);
    void PaintClient(QPainter& p, const QRegion& region);
    void PaintContents(QPainter& p, const QRect& clip, TPixelGraphic* drawn);
    void EndPaint(QPainter& p, const QRegion& region);
    void PaintTiles(QPainter& p, const QRect& clip, TPixelGraphic& drawn, const TRect& r);
    void PaintClocks(QPainter& p, const TRect& r);
    TRect PicBoxRect() const;

    // Mouse, selection and cursors
    TRect SelectionInPicBox() const;
    TPoint ImagePoint(const QPoint& p) const;
    bool MayPan() const;
    void PicBoxPress(QMouseEvent* e);
    void PicBoxMove(QMouseEvent* e);
    void PicBoxRelease(QMouseEvent* e);
    void PicBoxPaint(QPainter& p);
    void AutoScrollStep();
    void AnimateFrame();
    void InvalidateFrame(const TRect& s);
    QRegion FrameRegion(const TRect& s) const;
    const QImage& FrameBrush(int phase);
    void UpdatePicBoxCursor(const QPoint& p);
    void UpdateClientCursor();

    // Owned images and the paint thread
    std::unique_ptr<TPixelGraphic> image_;
    // Owned separately from image_; DisplayCopy exposes it as const and returns null when it is
    // empty.
    std::unique_ptr<TPixelGraphic> displayCopy_;
    // A unique_ptr to a forward-declared type, which is why the destructor is defined out of line.
    std::unique_ptr<TCreatePaintPGThread> thread_;
    platform::GenerationCounter generations_;
    int imageWidth_ = 0;
    int imageHeight_ = 0;
    bool dirty_ = true;
    int builtWidth_ = 0;
    int builtHeight_ = 0;
    int progressStep_ = 1;
    int progressPercent_ = 0;

    // Children
    THorzPGImageScrollBar* horz_ = nullptr;
    TVertPGImageScrollBar* vert_ = nullptr;
    TPGImageClient* client_ = nullptr;
    TPicBox* picBox_ = nullptr;
    // GetCanvas dereferences this pointer, so the canvas must exist before GetCanvas is called.
    std::unique_ptr<platform::ControlCanvas> canvas_;

    // QPointer resets itself to null when the watched QWindow is destroyed, so it never dangles.
    QPointer<QWindow> watchedWindow_;
    // A QMetaObject::Connection is the handle that QObject::disconnect accepts to undo one
    // specific connection.
    QMetaObject::Connection screenWatch_;
    long double effectiveZoom_ = 1.0L;
    bool layingOut_ = false;
    bool loading_ = false;
    int clientResizeDepth_ = 0;
    QSize handledSize_;

    // Drag state
    TPGDragState drag_ = TPGDragState::None;
    // press_ is a widget point (QPoint), while grab_ and anchor_ use TPoint, the type ImagePoint
    // returns.
    QPoint press_;
    TPoint grab_;
    TPoint anchor_;
    bool panMoved_ = false;
    int framePhase_ = 0;
    // Both timers are owned by unique_ptr; AutoScrollTimer exposes the second through get(), so it
    // reads null whenever that pointer is empty.
    std::unique_ptr<QTimer> selectionTimer_;
    std::unique_ptr<QTimer> autoScrollTimer_;
    std::array<QImage, 8> frameBrushes_;

    // Properties
    TStretch stretch_ = sNeverKAR;
    long double zoomFactor_ = 1.0L;
    bool center_ = false;
    bool autoSize_ = false;
    int autoSizeMaxWidth_ = 2147483647;
    int autoSizeMaxHeight_ = 2147483647;
    int autoSizeMinWidth_ = 0;
    int autoSizeMinHeight_ = 0;
    bool autoScroll_ = true;
    TBorderStyle borderStyle_ = bsSingle;
    bool rearrangeAlways_ = false;
    TStretchMode stretchMode_ = smFast;
    TTiling tiling_ = tNone;
    bool flipHorizontal_ = false;
    bool flipVertical_ = false;
    // dither_ starts true, so by default changes to the three dither tuning values rederive.
    bool dither_ = true;
    std::uint8_t ditherErrorLimit_ = 32;
    bool ditherErrorLimitAuto_ = true;
    bool ditherErrorLimitSoft_ = true;
    bool rgbWeighting_ = true;
    TPaletteIdent palette24_ = pOptimized252Sys16;
    TPaletteIdent palette8_ = pOptimized252Sys16;
    bool allow24BitStretch_ = false;
    bool useThread_ = true;
    bool keepOld_ = false;
    bool reduceOnLoad_ = false;
    TColor backGroundColor_ = TColor(0);
    TColor picBoxFrameColor_ = clBtnShadow;
    bool progressClockVisible_ = true;
    bool progress5Clocks_ = true;
    TColor progressClockBkColor_ = clBtnFace;
    TColor progressClockLineColor_ = clBtnShadow;
    QString fileName_;
    bool showHourGlass_ = true;
    TPGWarningAction readWarningAction_ = pgwaOKCancelBox;
    TPGWarningAction saveColorResWarningAction_ = pgwaOKCancelBox;
    TActionMode actionMode_ = amMoveImage;
    bool selection_ = false;
    TPGSelectionBounds sel_;
    TColor selectionColor1_ = clWhite;
    TColor selectionColor2_ = clRed;
    TColor color_ = clBtnFace;
    bool parentColor_ = true;
    bool ctl3D_ = true;
    bool showHint_ = false;
    QMenu* popupMenu_ = nullptr;
    bool parentCtl3D_ = true;
    bool parentShowHint_ = true;
    TColor picBoxColor_ = clBtnFace;
    bool picBoxParentColor_ = true;
    // A default-constructed QCursor, which Qt makes the arrow cursor.
    QCursor picBoxCursor_;
    bool picBoxShowHint_ = false;
    bool picBoxParentShowHint_ = true;
    int picBoxTag_ = 0;
    // Like popupMenu_, a plain pointer that only its setter changes.
    QMenu* picBoxPopupMenu_ = nullptr;
};
