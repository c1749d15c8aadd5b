/*
 * Implements the image display control: a frame with a border and two scroll bars around a client
 * widget, which holds a picture box sized by the layout rules to the zoomed or stretched image.
 * Each client paint calls ChooseDrawnImage, which asks DecideDisplayCopy whether to draw the image
 * or a display copy built by a paint thread. Threaded results come back as posted events tagged
 * with a generation, and StopPaintThread advances the generation so that late results are dropped.
 * Presses on the picture box start pans or selection creation, moving and resizing. The client and
 * picture box forward mouse events to the user's handlers.
 */
#include "imageui/PGImage.h"

#include "imageui/PGCursors.h"
#include "imageui/PGImagePrefetch.h"
#include "imageui/PGTransparentControls.h"
#include "imageui/PGVisibleDraw.h"
#include "imageui/PaintThread.h"
#include "platform/qt/PostMessage.h"
#include "platform/qt/Screen.h"

#include <QApplication>
#include <QChildEvent>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdint>

// The client area inside the border and the scroll bars; the image is painted here and the
// picture box and the controls placed on the control lie on it. Those are aligned in the whole
// scrolled area, which moves with the scroll positions.
class TPGImageClient : public QWidget, public platform::AlignArea {
public:
    explicit TPGImageClient(TPGImage& owner) : QWidget(&owner), owner_(owner) {
        setAttribute(Qt::WA_OpaquePaintEvent); // painting covers the whole client area
        setMouseTracking(true);
    }

    // Aligned children lie in the whole scrollable area, moved back by the scroll positions and at
    // least as large as the client. For example, horizontal position 40 and range 500 in a
    // 300-wide client give x = -40 and width 500.
    QRect AlignRect() const override {
        const TPGImageScrollBar& h = *owner_.horz_;
        const TPGImageScrollBar& v = *owner_.vert_;
        return QRect(-h.Position(), -v.Position(), std::max(h.Range(), width()), std::max(v.Range(), height()));
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        owner_.PaintClient(p, event->region());
    }
    void mousePressEvent(QMouseEvent* e) override {
        // An automatic drag of the control takes the press before any click tracking starts.
        if (owner_.dragControl_.AutoDragPress(*e)) return;
        if (e->button() == Qt::LeftButton) clickPending_ = true;
        // Every press on the client clears panMoved_, so a click outside the picture box never
        // counts as the end of a pan.
        owner_.panMoved_ = false;
        if (owner_.OnMouseDown) owner_.OnMouseDown(&owner_, e->button(), e->modifiers(), X(e), Y(e));
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        // Only a move with no button held refreshes the cursor, so a drag keeps the cursor it
        // began with.
        if (e->buttons() == Qt::NoButton) owner_.UpdateClientCursor();
        if (owner_.OnMouseMove) owner_.OnMouseMove(&owner_, e->buttons(), e->modifiers(), X(e), Y(e));
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (owner_.OnMouseUp) owner_.OnMouseUp(&owner_, e->button(), e->modifiers(), X(e), Y(e));
        // A click needs a left press and a left release, with the release inside the client;
        // OnMouseUp fires before OnClick.
        const bool click = e->button() == Qt::LeftButton && clickPending_ && rect().contains(e->position().toPoint());
        clickPending_ = false;
        if (click && owner_.OnClick) owner_.OnClick(&owner_);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (owner_.dragControl_.AutoDragPress(*e)) return;
        // A double click fires OnDblClick and then OnMouseDown, but no click.
        if (e->button() == Qt::LeftButton && owner_.OnDblClick) owner_.OnDblClick(&owner_);
        if (owner_.OnMouseDown) owner_.OnMouseDown(&owner_, e->button(), e->modifiers(), X(e), Y(e));
    }

private:
    static int X(QMouseEvent* e) { return e->position().toPoint().x(); }
    static int Y(QMouseEvent* e) { return e->position().toPoint().y(); }
    TPGImage& owner_;
    bool clickPending_ = false;
};

namespace {

// A frame one pixel wide inside r, filled with the brush.
void FrameRect(QPainter& p, const TRect& r, const QBrush& brush) {
    // Right and Bottom are exclusive, so the right and bottom strips sit one pixel inside them.
    const int w = r.Width(), h = r.Height();
    if (w <= 0 || h <= 0) return;
    p.fillRect(QRect(r.Left, r.Top, w, 1), brush);
    p.fillRect(QRect(r.Left, r.Bottom - 1, w, 1), brush);
    p.fillRect(QRect(r.Left, r.Top, 1, h), brush);
    p.fillRect(QRect(r.Right - 1, r.Top, 1, h), brush);
}

// The eight resize handles, framed in this order at paint.
constexpr TPGDragState kHandles[] = {
    TPGDragState::TopLeft,     TPGDragState::TopCenter,  TPGDragState::TopRight,     TPGDragState::MiddleLeft,
    TPGDragState::MiddleRight, TPGDragState::BottomLeft, TPGDragState::BottomCenter, TPGDragState::BottomRight};

} // namespace

// ---- TPicBox ----

TPicBox::TPicBox(TPGImage& owner, QWidget* parent) : QWidget(parent), owner_(owner), drag_(*this, &owner) {
    setMouseTracking(true);
}

void TPicBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    owner_.PicBoxPaint(p);
    // The user's handler runs after PicBoxPaint has drawn the selection frame, so user drawing
    // lies on top of it.
    if (!OnPaint) return;
    // painter_ points at the live painter only while OnPaint runs; the scope's destructor clears
    // it even if the handler throws.
    struct PaintScope {
        QPainter*& painter;
        ~PaintScope() { painter = nullptr; }
    } scope{painter_};
    painter_ = &p;
    // The control's canvas draws in client coordinates.
    platform::ControlCanvas::Binding bound(*owner_.canvas_, p, -pos());
    OnPaint(&owner_);
}

// An automatic drag takes the press: neither the control nor the user's handler sees it.
void TPicBox::mousePressEvent(QMouseEvent* e) {
    if (drag_.AutoDragPress(*e)) return;
    if (e->button() == Qt::LeftButton) clickPending_ = true;
    // The control handles the press before the user's OnMouseDown, so the drag state is already
    // set when the handler runs.
    owner_.PicBoxPress(e);
    const QPoint p = e->position().toPoint();
    if (OnMouseDown) OnMouseDown(&owner_, e->button(), e->modifiers(), p.x(), p.y());
}

void TPicBox::mouseMoveEvent(QMouseEvent* e) {
    owner_.PicBoxMove(e);
    const QPoint p = e->position().toPoint();
    if (OnMouseMove) OnMouseMove(&owner_, e->buttons(), e->modifiers(), p.x(), p.y());
}

void TPicBox::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    if (OnMouseUp) OnMouseUp(&owner_, e->button(), e->modifiers(), p.x(), p.y());
    // The user's OnMouseUp runs before PicBoxRelease ends the drag and reports a made selection.
    owner_.PicBoxRelease(e);
    // A click needs a left press and release on the box, with the release still inside it.
    const bool click = e->button() == Qt::LeftButton && clickPending_ && rect().contains(p);
    clickPending_ = false;
    if (click && OnClick) OnClick(&owner_);
}

// The second press of a double click is a press too, but it makes no click.
void TPicBox::mouseDoubleClickEvent(QMouseEvent* e) {
    if (drag_.AutoDragPress(*e)) return;
    if (e->button() == Qt::LeftButton && OnDblClick) OnDblClick(&owner_);
    owner_.PicBoxPress(e);
    const QPoint p = e->position().toPoint();
    if (OnMouseDown) OnMouseDown(&owner_, e->button(), e->modifiers(), p.x(), p.y());
}

// ---- Construction ----

TPGImage::TPGImage(QWidget* parent)
    : QWidget(parent), dragControl_(*this), thread_(std::make_unique<TCreatePaintPGThread>()) {
    horz_ = new THorzPGImageScrollBar(*this, this);
    vert_ = new TVertPGImageScrollBar(*this, this);
    horz_->setParent(this);
    vert_->setParent(this);
    // The picture box is a child of the client, so scrolling the client moves it with the other
    // children.
    client_ = new TPGImageClient(*this);
    picBox_ = new TPicBox(*this, client_);
    canvas_ = std::make_unique<platform::ControlCanvas>(*client_);
    // The picture box starts empty; HandleBoundsChanged and Arrange give it its size.
    picBox_->setGeometry(0, 0, 0, 0);
    // A drag owns the mouse from its start: no pan or selection drag goes on under it.
    auto endMouseDrag = [this] {
        drag_ = TPGDragState::None;
        // Dropping the timer ends any auto-scroll of a selection drag.
        autoScrollTimer_.reset();
    };
    picBox_->Drag().OnDragBegun = endMouseDrag;
    dragControl_.OnDragBegun = endMouseDrag;
    setFocusPolicy(Qt::NoFocus);
    resize(100, 100);
    // Lays out the client, bars and picture box for the first 100 x 100 size, since a hidden
    // widget gets no resize event.
    HandleBoundsChanged();
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, &TPGImage::DisplayChanged);
}

// Another screen may have another depth: the display copy is built anew.
void TPGImage::DisplayChanged() {
    dirty_ = true;
    Invalidate();
}

// The window moves between screens; it exists from the first show on.
void TPGImage::WatchScreen() {
    QWindow* w = window()->windowHandle();
    // Nothing to do before the window has a native handle, or when that window is already watched.
    if (!w || w == watchedWindow_) return;
    // The old window's connection is removed first, so only one screen signal stays connected.
    disconnect(screenWatch_);
    watchedWindow_ = w;
    screenWatch_ = connect(w, &QWindow::screenChanged, this, &TPGImage::DisplayChanged);
}

TPGImage::~TPGImage() {
    // The paint thread stops first, so no build still runs while the members are destroyed.
    StopPaintThread();
    selectionTimer_.reset();
    autoScrollTimer_.reset();
}

QWidget* TPGImage::Client() const { return client_; }

bool TPGImage::PaintThreadFinished() const { return thread_->Finished(); }

TPGImage::TMouseEvent& TPGImage::PicBoxOnMouseDown() { return picBox_->OnMouseDown; }
TPGImage::TMouseMoveEvent& TPGImage::PicBoxOnMouseMove() { return picBox_->OnMouseMove; }
TPGImage::TMouseEvent& TPGImage::PicBoxOnMouseUp() { return picBox_->OnMouseUp; }
TPGImage::TNotifyEvent& TPGImage::PicBoxOnPaint() { return picBox_->OnPaint; }
TPGImage::TNotifyEvent& TPGImage::PicBoxOnClick() { return picBox_->OnClick; }
TPGImage::TNotifyEvent& TPGImage::PicBoxOnDblClick() { return picBox_->OnDblClick; }

// ---- Geometry: border, client area and scroll bars ----

int TPGImage::BorderWidth() const {
    // No border takes no room; a 3-D border is 2 pixels and a flat one is 1.
    if (borderStyle_ == bsNone) return 0;
    return ctl3D_ ? 2 : 1;
}

int TPGImage::ScrollBarExtent() const { return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this); }

// The room each bar takes when it shows: none for a bar whose Visible is False.
int TPGImage::HorzBarHeight() const { return horz_->Visible() ? ScrollBarExtent() : 0; }
int TPGImage::VertBarWidth() const { return vert_->Visible() ? ScrollBarExtent() : 0; }

int TPGImage::ClientWidth() const { return client_->width(); }
int TPGImage::ClientHeight() const { return client_->height(); }

void TPGImage::PlaceClient(bool notify) {
    const int b = BorderWidth(), sb = ScrollBarExtent();
    // Room is kept only for bar windows that actually show, unlike HorzBarHeight and VertBarWidth,
    // which go by Visible.
    const bool h = !horz_->WindowBar()->isHidden(), v = !vert_->WindowBar()->isHidden();
    // Sizes are clamped at 0: a 10-pixel-wide control with a 2-pixel border and a 17-pixel bar
    // gets width 0, not -11.
    const int cw = std::max(0, width() - 2 * b - (v ? sb : 0));
    const int ch = std::max(0, height() - 2 * b - (h ? sb : 0));
    const QSize old = client_->size();
    client_->setGeometry(b, b, cw, ch);
    if (h) horz_->WindowBar()->setGeometry(b, b + ch, cw, sb);
    if (v) vert_->WindowBar()->setGeometry(b + cw, b, sb, ch);
    // HandleClientResize runs only when notify is set and the client size really changed.
    if (notify && client_->size() != old) HandleClientResize();
}

// A change of the client area: the bars first, then the user, then the ranges.
void TPGImage::HandleClientResize() {
    // The depth counts nested calls: UpdateScrollBars can show or hide a bar, which resizes the
    // client and calls back into this method.
    if (clientResizeDepth_ > 2) return; // bars that appear and disappear settle within two rounds
    ++clientResizeDepth_;
    UpdateScrollBars();
    // OnResize is held back while loading_ is set.
    if (!loading_ && OnResize) OnResize(this);
    RefreshRanges();
    --clientResizeDepth_;
}

void TPGImage::ScrollBarShownChanged() { PlaceClient(); }

void TPGImage::UpdateScrollBars() {
    const int b = BorderWidth();
    // The bars are given the room inside the border and the picture box size to decide whether to
    // show.
    UpdatePGImageScrollBars(*horz_, *vert_, autoScroll_, width() - 2 * b, height() - 2 * b, picBox_->width(),
                            picBox_->height(), ScrollBarExtent());
    // The scrolled area follows the ranges.
    platform::AlignControls(*client_);
}

// A control placed on the control moves into the client area, keeping its position there,
// whether it shows and its alignment. Done once its construction has finished.
void TPGImage::childEvent(QChildEvent* e) {
    QWidget::childEvent(e);
    // Only widget children added after the client exists are moved.
    if (e->type() != QEvent::ChildAdded || !client_ || !e->child()->isWidgetType()) return;
    QPointer<QWidget> child = static_cast<QWidget*>(e->child());
    if (child == client_ || child == horz_->WindowBar() || child == vert_->WindowBar()) return;
    // A QPointer guards the child, so a child deleted before the queued call runs arrives as null
    // and is skipped.
    QMetaObject::invokeMethod(this, [this, child] { AdoptChild(child); }, Qt::QueuedConnection);
}

void TPGImage::AdoptChild(QWidget* child) {
    // A child that has been reparented elsewhere or turned into a window in the meantime is left
    // alone.
    if (!child || child->parentWidget() != this || child->isWindow()) return;
    const bool shown = !child->isHidden();
    const QPoint pos = child->pos();
    const TAlign align = platform::Align(*child);
    // setParent hides a widget, which is why its shown state was saved first; alignment is set
    // again in the new parent.
    child->setParent(client_);
    child->move(pos);
    if (shown) child->show();
    if (align != alNone) platform::SetAlign(*child, align);
}

void TPGImage::RefreshRanges() {
    // With AutoScroll off, the ranges stay as set through the bars.
    if (!autoScroll_) return;
    horz_->SetAutoRange(picBox_->width());
    vert_->SetAutoRange(picBox_->height());
}

void TPGImage::SetAutoScroll(bool v) {
    if (v == autoScroll_) return;
    autoScroll_ = v;
    if (v) {
        RefreshRanges();
    } else {
        // Turning AutoScroll off sets both automatic ranges to 0.
        horz_->SetAutoRange(0);
        vert_->SetAutoRange(0);
    }
    UpdateScrollBars();
}

void TPGImage::ScrollContents(int dx, int dy) {
    if (client_->isVisible()) {
        client_->scroll(dx, dy); // moves the children and scrolls the pixels already shown
        canvas_->Scroll(dx, dy);
        return;
    }
    // While the client is hidden, its children are moved directly by the same offset.
    for (QObject* o : client_->children())
        if (auto* w = qobject_cast<QWidget*>(o)) w->move(w->pos() + QPoint(dx, dy));
}

void TPGImage::SetPicBoxBounds(int left, int top, int width, int height) {
    picBox_->setGeometry(left, top, width, height);
    // The picture box size feeds the automatic scroll ranges.
    RefreshRanges();
}

void TPGImage::resizeEvent(QResizeEvent*) { SyncBounds(); }

// A hidden widget gets its resize event only when shown; the layout follows the size at once.
void TPGImage::SyncBounds() {
    if (size() != handledSize_) HandleBoundsChanged();
}

// New control bounds: an empty picture box while the bars follow the new size, then a forced layout.
void TPGImage::HandleBoundsChanged() {
    // The size is recorded first, so the SyncBounds calls inside Arrange find nothing new and do
    // not re-enter.
    handledSize_ = size();
    SetPicBoxBounds(0, 0, 0, 0);
    PlaceClient(false);
    HandleClientResize();
    Arrange(true);
}

void TPGImage::ChangeScale(int num, int den) {
    // The scale is left alone during loading.
    if (loading_) return;
    // Scroll positions reset to 0; with AutoScroll off, the fixed ranges are scaled by num / den
    // and the bars updated.
    horz_->SetPosition(0);
    vert_->SetPosition(0);
    if (!autoScroll_) {
        horz_->ScaleRange(num, den);
        vert_->ScaleRange(num, den);
        UpdateScrollBars();
    }
}

// ---- Layout ----

void TPGImage::Arrange(bool force) {
    // SyncBounds runs first, so the border, bar sizes and room below match the current size.
    SyncBounds();
    const int b = BorderWidth(), sbHeight = HorzBarHeight(), sbWidth = VertBarWidth();
    const int aw = width() - 2 * b, ah = height() - 2 * b;
    // LayoutPictureBox gives the box size and the effective zoom from the stretch mode, zoom
    // factor, image size and room.
    const TPGBoxSize box =
        LayoutPictureBox(stretch_, zoomFactor_, imageWidth_, imageHeight_, aw, ah, sbHeight, sbWidth);
    // OnZoomFactorChange fires only when the effective zoom actually changes, not on every layout.
    if (box.Zoom != effectiveZoom_) {
        effectiveZoom_ = box.Zoom;
        if (OnZoomFactorChange) OnZoomFactorChange(this);
    }
    TPGBoxPlace place;
    // Without Center, place keeps its default values.
    if (center_) place = CenterPictureBox(box.Width, box.Height, aw, ah, sbHeight, sbWidth);
    // A hidden bar stays at 0: nothing to centre on its axis.
    place.HorzBar = place.HorzBar && horz_->Visible();
    place.VertBar = place.VertBar && vert_->Visible();
    const bool sameSize = picBox_->width() == box.Width && picBox_->height() == box.Height;
    // placed means the box already sits right: at place's corner, with the centred bar positions
    // when centring, or with both bars at 0 otherwise. For example, a 600-wide box in a 400-wide
    // client centres at position 100.
    bool placed = picBox_->x() == place.Left && picBox_->y() == place.Top;
    if (center_) {
        if (place.HorzBar) placed = placed && horz_->Position() == (box.Width - ClientWidth()) / 2;
        if (place.VertBar) placed = placed && vert_->Position() == (box.Height - ClientHeight()) / 2;
    } else {
        placed = placed && horz_->Position() == 0 && vert_->Position() == 0;
    }
    // A new size always redoes the layout. An unchanged size does so only with force or
    // RearrangeAlways, and only when misplaced, so the user's scroll survives an ordinary layout.
    if (!sameSize || ((force || rearrangeAlways_) && !placed)) {
        // While layingOut_ is set, PaintClient skips painting, because the positions and box pass
        // through in-between states.
        layingOut_ = true;
        // Positions go to 0 before the box moves, so its new place is set in unscrolled
        // coordinates.
        horz_->SetPosition(0);
        vert_->SetPosition(0);
        SetPicBoxBounds(place.Left, place.Top, box.Width, box.Height);
        if (center_ && place.HorzBar) horz_->SetPosition((box.Width - ClientWidth()) / 2);
        if (center_ && place.VertBar) vert_->SetPosition((box.Height - ClientHeight()) / 2);
        layingOut_ = false;
    }
    // Repaints even when nothing moved, since the image or settings may have changed.
    Invalidate();
}

void TPGImage::Invalidate() {
    canvas_->Discard(); // the whole client area is painted anew
    update();
    client_->update();
    picBox_->update();
    // Transparent children on the frame and on the client repaint too, because what lies behind
    // them changed.
    InvalidateTransparentChildren(this);
    InvalidateTransparentChildren(client_);
}

// Runs after every change of the shown image and of every setting that feeds the display copy.
void TPGImage::ImageChanged() {
    SyncBounds();
    // The build may be reading the old image, so it is stopped before the new sizes are taken.
    StopPaintThread();
    imageWidth_ = image_ ? image_->GetWidth() : 0;
    imageHeight_ = image_ ? image_->GetHeight() : 0;
    const int b = BorderWidth();
    // 64-bit sums, so a huge image plus border and bars cannot overflow.
    std::int64_t w = std::int64_t(imageWidth_) + 2 * b, h = std::int64_t(imageHeight_) + 2 * b;
    bool horzCounted = false, vertCounted = false;
    // Two rounds because one bar's room can push the other side over its limit. If only the
    // vertical bar is added in round one, its width may push w past the maximum, and round two
    // then adds the horizontal bar.
    for (int round = 0; round < 2; ++round) {
        if (autoSizeMaxWidth_ < w && !horzCounted) {
            h += HorzBarHeight();
            horzCounted = true;
        }
        if (autoSizeMaxHeight_ < h && !vertCounted) {
            w += VertBarWidth();
            vertCounted = true;
        }
    }
    // Each side is clamped to its maximum and then raised to its minimum, so the minimum wins when
    // the limits cross.
    const int W = static_cast<int>(std::max<std::int64_t>(std::min<std::int64_t>(w, autoSizeMaxWidth_), autoSizeMinWidth_));
    const int H =
        static_cast<int>(std::max<std::int64_t>(std::min<std::int64_t>(h, autoSizeMaxHeight_), autoSizeMinHeight_));
    // OnNewAutoSize gets the proposed size even when AutoSize is off.
    if (OnNewAutoSize) OnNewAutoSize(this, W, H);
    dirty_ = true;
    if (autoSize_ && QSize(W, H) != size()) {
        // Each side is capped at QWIDGETSIZE_MAX. The SyncBounds call then reaches
        // HandleBoundsChanged and its layout even while the widget is hidden.
        resize(std::min(W, QWIDGETSIZE_MAX), std::min(H, QWIDGETSIZE_MAX));
        SyncBounds();
    } else {
        // The size is unchanged, so a normal layout runs, which keeps the scroll positions unless
        // the box size changed.
        Arrange(false);
    }
    if (OnPixelGraphicChange) OnPixelGraphicChange(this);
}

// ---- Setters ----

void TPGImage::SetStretch(TStretch v) {
    if (v == stretch_) return;
    stretch_ = v;
    Arrange(true);
}

void TPGImage::SetZoomFactor(long double v) {
    if (v == zoomFactor_) return;
    zoomFactor_ = v;
    Arrange(true);
}

void TPGImage::SetCenter(bool v) {
    if (v == center_) return;
    center_ = v;
    Arrange(true);
}

void TPGImage::SetAutoSize(bool v) {
    // Recomputes even when the value is the same.
    autoSize_ = v;
    ImageChanged();
}

// field is one of the four auto-size limits; a change matters only with AutoSize on.
void TPGImage::SetAutoSizeLimit(int& field, int v) {
    if (field == v) return;
    field = v;
    if (autoSize_) ImageChanged();
}

void TPGImage::SetBorderStyle(TBorderStyle v) {
    if (v == borderStyle_) return;
    borderStyle_ = v;
    PlaceClient();
    UpdateScrollBars();
    Invalidate();
}

void TPGImage::SetCtl3D(bool v) {
    if (v == ctl3D_) return;
    ctl3D_ = v;
    // Ctl3D changes only the single border's width, so without that border nothing moves.
    if (borderStyle_ == bsSingle) {
        PlaceClient();
        UpdateScrollBars();
        Invalidate();
    }
}

void TPGImage::SetUseThread(bool v) {
    if (v == useThread_) return;
    // The build stops before the switch; dirty_ makes the next paint build a new copy in the new
    // mode.
    StopPaintThread();
    dirty_ = true;
    useThread_ = v;
    Invalidate();
}

void TPGImage::SetSelectionColor(TColor& field, TColor v) {
    if (field == v) return;
    field = v;
    // The cached frame brushes are cleared, and FrameBrush rebuilds each with the new colours on
    // next use.
    for (QImage& brush : frameBrushes_) brush = QImage();
}

TColor TPGImage::Color() const {
    // With ParentColor, the colour follows the parent's background role each time it is read.
    if (parentColor_ && parentWidget()) return PGTColor(parentWidget()->palette().color(parentWidget()->backgroundRole()));
    return color_;
}

void TPGImage::SetColor(TColor v) {
    color_ = v;
    // Setting a colour turns ParentColor off.
    parentColor_ = false;
    Invalidate();
}

void TPGImage::SetParentColor(bool v) {
    if (v == parentColor_) return;
    parentColor_ = v;
    Invalidate();
}

TColor TPGImage::PicBoxColor() const { return picBoxParentColor_ ? Color() : picBoxColor_; }

void TPGImage::SetPicBoxColor(TColor v) {
    picBoxColor_ = v;
    picBoxParentColor_ = false;
    Invalidate();
}

void TPGImage::SetParentFont(bool v) {
    if (v == ParentFont()) return;
    QFont f; // resolves nothing itself: every attribute comes from the parent
    if (!v) {
        f = font();
        // A font that resolves every property no longer inherits from the parent.
        f.setResolveMask(QFont::AllPropertiesResolved);
    }
    setFont(f);
}

void TPGImage::SetPicBoxParentColor(bool v) {
    if (v == picBoxParentColor_) return;
    picBoxParentColor_ = v;
    Invalidate();
}

void TPGImage::SetPicBoxCursor(const QCursor& v) {
    picBoxCursor_ = v;
    picBox_->setCursor(v);
}

QString TPGImage::PicBoxHint() const { return picBox_->toolTip(); }

void TPGImage::SetPicBoxHint(const QString& v) {
    picBox_->setToolTip(v);
    picBox_->setAttribute(Qt::WA_AlwaysShowToolTips, picBoxShowHint_);
}

void TPGImage::SetPicBoxShowHint(bool v) {
    picBoxShowHint_ = v;
    picBoxParentShowHint_ = false;
}

void TPGImage::SetPicBoxParentShowHint(bool v) {
    picBoxParentShowHint_ = v;
    // Turning parent show-hint on copies the control's own ShowHint.
    if (v) picBoxShowHint_ = showHint_;
}

void TPGImage::SetFileName(const QString& v) {
    fileName_ = v;
    // The name is passed as a copy, because the load clears fileName_ while still needing the
    // name.
    LoadFromFile(QString(fileName_));
}

// ---- Image ownership ----

void TPGImage::BindEvents(TPixelGraphic& graphic, bool withChange) {
    graphic.OnProgressStart = [this](TPixelGraphic*) {
        if (OnPixelGraphicProgressStart) OnPixelGraphicProgressStart(this);
    };
    graphic.OnProgress = [this](TPixelGraphic*, int step, int max, bool& abort) {
        if (OnPixelGraphicProgress) OnPixelGraphicProgress(this, step, max, abort);
    };
    graphic.OnProgressEnd = [this](TPixelGraphic*) {
        if (OnPixelGraphicProgressEnd) OnPixelGraphicProgressEnd(this);
    };
    // Without withChange, the graphic's changes do not reach ImageChanged; the loader binds it
    // this way while reading.
    if (withChange) graphic.OnChange = [this](TPixelGraphic*) { ImageChanged(); };
}

// Stops the worker and makes every result it may already have posted stale.
void TPGImage::StopPaintThread() {
    thread_->Terminate();
    thread_->WaitFor();
    generations_.Next();
}

void TPGImage::DiscardDisplayCopy() {
    // With keep-old on a thread, the old copy stays, marked dirty, until a build replaces it;
    // otherwise it is freed now.
    if (keepOld_ && useThread_)
        dirty_ = true;
    else
        displayCopy_.reset();
}

TPixelGraphic* TPGImage::GetPixelGraphic() {
    // Handing out the image stops the build first, so the caller can change the image while no
    // thread reads it.
    StopPaintThread();
    return image_.get();
}

void TPGImage::SetPixelGraphic(TPixelGraphic* Graphic) {
    StopPaintThread();
    // Passing the same pointer again does not reset it, which would delete the graphic being set.
    if (Graphic != image_.get()) image_.reset(Graphic);
    DiscardDisplayCopy();
    if (image_) BindEvents(*image_, true);
    ImageChanged();
}

void TPGImage::LoadFromFileIndex(const QString& FileName, int Index) {
    const QString name = FileName; // FileName may be our own property
    // The name stays empty unless the load completes.
    fileName_.clear();
    const bool hourGlass = showHourGlass_;
    if (hourGlass) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    StopPaintThread();
    // The old image is released before reading, so a failed load leaves the control empty.
    image_.reset();
    DiscardDisplayCopy();
    std::unique_ptr<TPixelGraphic> graphic;
    std::exception_ptr error;
    try {
        // Only "/" separates folders: ":" and "\" are ordinary file-name characters here.
        if (!name.mid(name.lastIndexOf('/') + 1).isEmpty()) {
            // Any first load ends a read-ahead; only the started file at index 0 can use it.
            graphic = TPGImagePrefetch::Take(Index == 0 ? name : QString(), backGroundColor_);
            const bool readAhead = graphic != nullptr;
            if (!readAhead) graphic = std::make_unique<TPixelGraphic>();
            // A read-ahead graphic is already loaded: only its warning action is set, while the
            // background colour, early binding and load apply to a fresh graphic only.
            graphic->SetReadWarningAction(readWarningAction_);
            if (!readAhead) {
                graphic->SetBackGroundColor(backGroundColor_);
                BindEvents(*graphic, false);
                graphic->LoadFromFileIndex(std::filesystem::path(name.toStdString()), Index);
            }
            // OnChange is bound now that loading is done.
            BindEvents(*graphic, true);
            image_ = std::move(graphic);
        }
        // A name with an empty file part loads nothing but is still recorded, and the control
        // stays empty.
        fileName_ = name;
    } catch (...) {
        // The error is held so the cursor can be restored and ImageChanged can run before it is
        // rethrown.
        error = std::current_exception();
    }
    if (hourGlass) QGuiApplication::restoreOverrideCursor();
    // Frees a graphic left over from a failed load.
    graphic.reset();
    ImageChanged();
    if (error) std::rethrow_exception(error);
}

void TPGImage::SaveToFile(const QString& FileName) {
    if (!image_) throw EPGEmpty(PGTextFmt(16, "PixelGraphic"));
    image_->SetSaveColorResWarningAction(saveColorResWarningAction_);
    image_->SaveToFile(std::filesystem::path(FileName.toStdString()));
    // The name is recorded only after a save that did not throw.
    fileName_ = FileName;
}

// ---- Display copy ----

TPGDisplayCopyInput TPGImage::DisplayCopyInput() const {
    TPGDisplayCopyInput in;
    in.ScreenBits = platform::ScreenBitsPerPixel();
    in.HasImage = image_ != nullptr;
    if (image_) {
        in.ImageBits = image_->GetBitCount();
        in.ImageIsSys16 = image_->GetPaletteIdent() == pSys16;
        in.KeepImagePalette = palette8_ == pSource || palette8_ == image_->GetPaletteIdent();
    }
    in.ImageWidth = imageWidth_;
    in.ImageHeight = imageHeight_;
    in.BoxWidth = picBox_->width();
    in.BoxHeight = picBox_->height();
    in.BuiltWidth = builtWidth_;
    in.BuiltHeight = builtHeight_;
    in.OptimizePalette24 = palette24_ == pOptimized252Sys16;
    in.Allow24BitStretch = allow24BitStretch_;
    in.Quality = stretchMode_ != smFast;
    in.ReduceOnLoad = reduceOnLoad_;
    in.Dirty = dirty_;
    in.CopyExists = displayCopy_ != nullptr;
    in.KeepOldPaintPixelGraphic = keepOld_;
    in.UseThread = useThread_;
    // A build counts as pending while its thread has not been told to terminate.
    in.BuildPending = !thread_->Terminated();
    return in;
}

// The image this paint draws: the shown image, or the display copy (null while it is built).
TPixelGraphic* TPGImage::ChooseDrawnImage() {
    const TPGDisplayCopyDecision d = DecideDisplayCopy(DisplayCopyInput());
    // The decision's dirty flag is stored back; for example, a quality copy built for another box
    // size becomes dirty here.
    dirty_ = d.Dirty;
    if (d.FreeCopy) {
        // The thread may be writing the copy, so it stops before the copy is freed.
        StopPaintThread();
        displayCopy_.reset();
    }
    switch (d.Source) {
    case TPGDrawSource::Image: return image_.get();
    case TPGDrawSource::StartBuild: StartBuild(); break;
    case TPGDrawSource::Copy: break;
    }
    // After StartBuild this is the kept old copy, or null until TakeBuildResult stores the new
    // one.
    return displayCopy_.get();
}

void TPGImage::StartBuild() {
    StopPaintThread();
    // An old copy stays on show during a build only with keep-old and threading.
    if (displayCopy_ && (!keepOld_ || !useThread_)) displayCopy_.reset();
    // The clocks start again at step 1 and 0 percent.
    progressStep_ = 1;
    progressPercent_ = 0;
    std::unique_ptr<TCreatePaintPGThread> build;
    try {
        build = MakeBuildThread();
    } catch (...) {
        // Nothing to show until the next attempt.
    }
    // A failed setup leaves an idle thread object, so thread_ is never null. dirty_ stays set, so
    // the next paint tries again.
    if (!build) {
        thread_ = std::make_unique<TCreatePaintPGThread>();
        return;
    }
    thread_ = std::move(build);
    // dirty_ is cleared only for a build that actually starts.
    dirty_ = false;
    if (useThread_)
        thread_->Resume();
    else
        thread_->RunBody();
}

std::unique_ptr<TCreatePaintPGThread> TPGImage::MakeBuildThread() {
    const TPGDisplayCopyInput in = DisplayCopyInput();
    const int S = in.ScreenBits;
    TPaintBuild build;
    build.Source = image_.get();
    const int boxW = picBox_->width(), boxH = picBox_->height();
    // When the graphic rejects the size or memory runs out, the build gets a 1 x 1 picture instead
    // of an error.
    auto allocate = [](TPixelGraphic& g, int w, int h, TPGPixelFormat f) {
        try {
            g.SetFormat(w, h, f);
        } catch (const EPGInvalidSize&) {
            g.SetFormat(1, 1, f);
        } catch (const std::bad_alloc&) {
            g.SetFormat(1, 1, f);
        }
    };
    if (DisplayCopyScalesFirst(in)) {
        build.Intermediate = std::make_unique<TPixelGraphic>();
        build.Intermediate->SetStretchMode(stretchMode_);
        allocate(*build.Intermediate, boxW, boxH, pf24Bit);
    }
    // The palette choice looks at the intermediate when there is one, and otherwise at the image.
    const TPixelGraphic& intermediate = build.Intermediate ? *build.Intermediate : *image_;
    build.Result = std::make_unique<TPixelGraphic>();
    TPixelGraphic& result = *build.Result;
    // The format follows DisplayCopyBits: 4-bit with the system 16-colour palette up to 7 bits,
    // 24-bit above 8 bits, and 8-bit at 8 bits.
    if (S <= 7) {
        result.SetFormat(0, 0, pf4Bit);
        result.SetPaletteIdent(pSys16);
    } else if (S > 8) {
        result.SetFormat(0, 0, pf24Bit);
    } else {
        result.SetFormat(0, 0, pf8Bit);
        if (intermediate.GetPixelFormat() == pf24Bit) {
            // Settings above pSpecial252 ask the build to compute an optimised palette; lower ones
            // are fixed identities set now.
            if (palette24_ > pSpecial252)
                build.OptimizePalette = true;
            else
                result.SetPaletteIdent(palette24_);
        } else if (palette8_ <= pSpecial252) {
            result.SetPaletteIdent(palette8_);
        } else if (palette8_ == pOptimized252Sys16) {
            build.OptimizePalette = true;
        } else {
            // All other 8-bit settings copy the source's own palette.
            result.AssignPalette(intermediate);
        }
    }
    const bool quality = stretchMode_ != smFast;
    // A quality mode builds at the box size and fast mode at the image size. For example, an 800 x
    // 600 image in a 400 x 300 box gives a 400 x 300 copy with a quality mode.
    allocate(result, quality ? boxW : imageWidth_, quality ? boxH : imageHeight_, result.GetPixelFormat());
    // The built size is kept for the staleness check in DecideDisplayCopy.
    builtWidth_ = quality ? boxW : imageWidth_;
    builtHeight_ = quality ? boxH : imageHeight_;
    result.SetStretchMode(stretchMode_);
    result.SetDither(dither_);
    result.SetDitherErrorLimit(ditherErrorLimit_);
    result.SetDitherErrorLimitAuto(ditherErrorLimitAuto_);
    result.SetDitherErrorLimitSoft(ditherErrorLimitSoft_);
    result.SetRGBWeighting(rgbWeighting_);

    // Each build takes a new generation, which also makes results posted by any earlier build
    // stale.
    auto thread = std::make_unique<TCreatePaintPGThread>(std::move(build), useThread_, this, generations_.Next());
    // Without threading, results come back through callbacks instead of posted events, still
    // checked against the generation.
    if (!useThread_) {
        const std::uint64_t generation = thread->Generation();
        thread->OnDone = [this, generation](std::unique_ptr<TPixelGraphic> r) {
            if (generations_.IsCurrent(generation)) TakeBuildResult(std::move(r));
        };
        thread->OnProgress = [this](int step, int percent) { TakeBuildProgress(step, percent); };
    }
    return thread;
}

bool TPGImage::event(QEvent* e) {
    // The two posted message types by which a thread delivers its result and its progress.
    const int done = static_cast<int>(platform::MessageEventType(TCreatePaintPGThread::kMsgDone));
    const int progress = static_cast<int>(platform::MessageEventType(TCreatePaintPGThread::kMsgProgress));
    if (e->type() == done || e->type() == progress) {
        auto* m = static_cast<platform::MessageEvent*>(e);
        // Results of a build that was stopped or replaced are freed with the event, unseen.
        if (!generations_.IsCurrent(m->Generation())) return true;
        if (e->type() == done) {
            // The result is taken out of the event, so it outlives the event.
            auto payload = m->TakePayloadAs<platform::ValuePayload<std::unique_ptr<TPixelGraphic>>>();
            if (payload) TakeBuildResult(std::move(payload->Value));
        } else if (auto* percent = m->PayloadAs<platform::ValuePayload<int>>()) {
            // WParam carries the step and the payload carries the percent.
            TakeBuildProgress(static_cast<int>(m->WParam()), percent->Value);
        }
        return true;
    }
    // Each show checks whether the window to watch has changed.
    if (e->type() == QEvent::Show) WatchScreen();
    return QWidget::event(e);
}

void TPGImage::TakeBuildResult(std::unique_ptr<TPixelGraphic> result) {
    if (!result) return;
    if (reduceOnLoad_) {
        // The reduced copy replaces the loaded image; keep the size fields in step with it.
        displayCopy_.reset();
        image_ = std::move(result);
        BindEvents(*image_, true);
        imageWidth_ = image_->GetWidth();
        imageHeight_ = image_->GetHeight();
    } else {
        displayCopy_ = std::move(result);
    }
    // The whole control repaints with the new image or copy.
    Invalidate();
}

void TPGImage::TakeBuildProgress(int step, int percent) {
    progressStep_ = step;
    progressPercent_ = percent;
    // Progress is stored even when no clock shows, so a later paint draws the right hands.
    if (!progressClockVisible_) return;
    QRegion clocks;
    // Only the clock squares repaint: 15 x 15 covers each 14 x 14 circle together with its
    // outline.
    for (const TPoint& c : ClockPositions(PicBoxRect(), progress5Clocks_)) clocks += QRect(c.X, c.Y, 15, 15);
    if (!clocks.isEmpty()) client_->update(clocks);
}

// ---- Painting ----

TRect TPGImage::PicBoxRect() const {
    const QRect g = picBox_->geometry();
    // Right and bottom are exclusive: a box at (10, 20) sized 100 x 50 gives Right 110 and Bottom
    // 70.
    return Rect(g.x(), g.y(), g.x() + g.width(), g.y() + g.height());
}

void TPGImage::paintEvent(QPaintEvent*) {
    const int b = BorderWidth();
    if (b == 0) return;
    QPainter p(this);
    const QRect r = rect();
    const QPalette& pal = palette();
    // A flat border is one line in the shadow colour.
    if (b == 1) {
        p.setPen(pal.color(QPalette::Shadow));
        p.drawRect(r.adjusted(0, 0, -1, -1));
    } else {
        // A sunken client edge.
        p.setPen(pal.color(QPalette::Dark));
        p.drawLine(r.left(), r.top(), r.right() - 1, r.top());
        p.drawLine(r.left(), r.top(), r.left(), r.bottom() - 1);
        p.setPen(pal.color(QPalette::Light));
        p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        p.drawLine(r.right(), r.top(), r.right(), r.bottom());
        p.setPen(pal.color(QPalette::Shadow));
        p.drawLine(r.left() + 1, r.top() + 1, r.right() - 2, r.top() + 1);
        p.drawLine(r.left() + 1, r.top() + 1, r.left() + 1, r.bottom() - 2);
        p.setPen(pal.color(QPalette::Midlight));
        p.drawLine(r.left() + 1, r.bottom() - 1, r.right() - 1, r.bottom() - 1);
        p.drawLine(r.right() - 1, r.top() + 1, r.right() - 1, r.bottom() - 1);
    }
    // The corner between two shown bars.
    if (!horz_->WindowBar()->isHidden() && !vert_->WindowBar()->isHidden()) {
        const QRect c = client_->geometry();
        const int sb = ScrollBarExtent();
        // The corner square sits just below and right of the client, one bar extent each way.
        p.fillRect(QRect(c.right() + 1, c.bottom() + 1, sb, sb), pal.color(QPalette::Window));
    }
}

void TPGImage::PaintClient(QPainter& p, const QRegion& region) {
    SyncBounds();
    // Nothing is painted while Arrange is mid-layout; Arrange requests a repaint when it ends.
    if (layingOut_) return;
    // Choosing the image may start a build or free the copy, so it happens before any drawing.
    TPixelGraphic* drawn = ChooseDrawnImage();
    {
        // OnPainting draws into the canvas bound to this painter before the image is drawn.
        platform::ControlCanvas::Binding bound(*canvas_, p);
        if (OnPainting) OnPainting(this);
    }
    try {
        // Tiles are clipped only to the region's bounding rectangle.
        PaintContents(p, region.boundingRect(), drawn);
    } catch (...) {
        EndPaint(p, region); // OnPaint fires also after an exception
        throw;
    }
    EndPaint(p, region);
}

// Canvas drawing made before this paint, then the user's.
void TPGImage::EndPaint(QPainter& p, const QRegion& region) {
    // Recorded canvas drawing replays first within the region, and OnPaint then draws on top.
    canvas_->Play(p, region);
    platform::ControlCanvas::Binding bound(*canvas_, p);
    if (OnPaint) OnPaint(this);
}

void TPGImage::PaintContents(QPainter& p, const QRect& clip, TPixelGraphic* drawn) {
    const TRect r = PicBoxRect();
    const int cw = client_->width(), ch = client_->height();
    const bool emptyBox = r.Width() <= 0 || r.Height() <= 0;
    // Margins round the box are filled only when tiles do not cover the client: no tiling, nothing
    // to draw, or an empty box.
    if (tiling_ == tNone || !drawn || emptyBox) {
        const QColor margin = PGQColor(Color(), this);
        // The strips overlap at the corners. With the box at (10, 10)-(110, 60) in a 200 x 100
        // client, the top strip is 200 x 10 and the right strip is 90 x 100.
        if (r.Top > 0) p.fillRect(QRect(0, 0, cw, r.Top), margin);
        if (r.Bottom < ch) p.fillRect(QRect(0, r.Bottom, cw, ch - r.Bottom), margin);
        if (r.Left > 0) p.fillRect(QRect(0, 0, r.Left, ch), margin);
        if (r.Right < cw) p.fillRect(QRect(r.Right, 0, cw - r.Right, ch), margin);
    }
    if (emptyBox) return; // no tiles: their size would divide by zero
    if (drawn) {
        PaintTiles(p, clip, *drawn, r);
        return;
    }
    // Without an image, the box is drawn as a framed rectangle in its colour, with progress clocks
    // when enabled.
    p.setPen(PGQColor(picBoxFrameColor_, this));
    p.setBrush(PGQColor(PicBoxColor(), this));
    // One is taken off each side because drawRect's outline reaches one pixel past the rectangle.
    p.drawRect(QRect(r.Left, r.Top, r.Width() - 1, r.Height() - 1));
    if (progressClockVisible_) PaintClocks(p, r);
}

void TPGImage::PaintTiles(QPainter& p, const QRect& clip, TPixelGraphic& drawn, const TRect& r) {
    // TileRange gives the rows and columns of repeats that can meet the client; tile (i, j) lies i
    // box widths right and j box heights down.
    const TPGTileRange t = TileRange(tiling_, r, client_->width(), client_->height());
    const int w = r.Width(), h = r.Height();
    for (int j = t.FirstRow; j <= t.LastRow; ++j)
        for (int i = t.FirstCol; i <= t.LastCol; ++i) {
            const QRect tile(r.Left + i * w, r.Top + j * h, w, h);
            const QRect visible = tile.intersected(clip);
            if (visible.isEmpty()) continue;
            // Each tile's flips come from the tiling mode, the tile's indices and the control's
            // flip settings.
            const TPGTileFlips f = TileFlips(tiling_, i, j, flipHorizontal_, flipVertical_);
            DrawPixelGraphicPart(p, drawn, tile, visible, f.Horizontal, f.Vertical);
        }
}

void TPGImage::PaintClocks(QPainter& p, const TRect& r) {
    p.setRenderHint(QPainter::Antialiasing, false);
    const QPen line(PGQColor(progressClockLineColor_, this));
    for (const TPoint& c : ClockPositions(r, progress5Clocks_)) {
        p.setPen(line);
        p.setBrush(PGQColor(progressClockBkColor_, this));
        p.drawEllipse(QRect(c.X, c.Y, 14, 14));
        const TPGClockHands hands = ClockHands(c, progressStep_, progressPercent_);
        // The hands start at the circle's centre, 7 pixels in from its corner.
        const QPoint centre(c.X + 7, c.Y + 7);
        p.drawLine(centre, QPoint(hands.Hour.X, hands.Hour.Y));
        p.drawLine(centre, QPoint(hands.Minute.X, hands.Minute.Y));
    }
}

// ---- Selection ----

TRect TPGImage::GetSelectionRect() const {
    // The selection in image coordinates, with exclusive right and bottom.
    return Rect(sel_.Left, sel_.Top, sel_.Left + sel_.Width, sel_.Top + sel_.Height);
}

TRect TPGImage::SelectionInPicBox() const {
    const int bw = picBox_->width(), bh = picBox_->height();
    // Each edge maps through ImageToPicBox using the image and box extents of its own axis.
    return Rect(ImageToPicBox(sel_.Left, imageWidth_, bw), ImageToPicBox(sel_.Top, imageHeight_, bh),
                ImageToPicBox(sel_.Left + sel_.Width, imageWidth_, bw),
                ImageToPicBox(sel_.Top + sel_.Height, imageHeight_, bh));
}

TPoint TPGImage::ImagePoint(const QPoint& p) const {
    return Point(PicBoxToImage(p.x(), imageWidth_, picBox_->width()),
                 PicBoxToImage(p.y(), imageHeight_, picBox_->height()));
}

void TPGImage::SetSelection(bool v) {
    if (v == selection_) return;
    selection_ = v;
    // The 50 ms timer steps the moving frame pattern and lives only while a selection shows.
    if (v && !selectionTimer_) {
        selectionTimer_ = std::make_unique<QTimer>();
        selectionTimer_->setInterval(50);
        QObject::connect(selectionTimer_.get(), &QTimer::timeout, this, [this] { AnimateFrame(); });
        selectionTimer_->start();
    } else if (!v) {
        selectionTimer_.reset();
    }
    picBox_->update();
    if (OnSelectionChange) OnSelectionChange(this);
}

// Strips of the frame (and the handles) round s in client coordinates.
QRegion TPGImage::FrameRegion(const TRect& s) const {
    // Strips are 8 pixels wide when handles can show and 1 pixel otherwise; each is the band of
    // that width just outside s.
    const int e = actionMode_ == amMoveResizeCreateSelection ? 8 : 1;
    // The picture box offset turns box coordinates into client coordinates.
    const QPoint o = picBox_->pos();
    const int L = s.Left + o.x(), T = s.Top + o.y(), R = s.Right + o.x(), B = s.Bottom + o.y();
    QRegion region;
    region += QRect(QPoint(L - e, T - e), QPoint(L - 1, B + e - 1));
    region += QRect(QPoint(L - e, T - e), QPoint(R + e - 1, T - 1));
    region += QRect(QPoint(R, T - e), QPoint(R + e - 1, B + e - 1));
    region += QRect(QPoint(L - e, B), QPoint(R + e - 1, B + e - 1));
    return region;
}

void TPGImage::InvalidateFrame(const TRect& s) { client_->update(FrameRegion(s)); }

void TPGImage::SetSelectionBounds(int Left, int Top, int Width, int Height) {
    const TPGSelectionBounds v{Left, Top, Width, Height};
    if (v == sel_) return;
    // The old frame is taken before the change, so both the old and the new strips repaint.
    const TRect old = SelectionInPicBox();
    sel_ = v;
    if (selection_) {
        const QRegion strips = FrameRegion(old) + FrameRegion(SelectionInPicBox());
        // repaint draws the strips at once instead of queueing them, so the frame keeps up with
        // the mouse.
        client_->repaint(strips);
    }
    if (OnSelectionChange) OnSelectionChange(this);
}

void TPGImage::AnimateFrame() {
    // Eight phases, one per tick, cycle the frame's pattern.
    framePhase_ = (framePhase_ + 1) % 8;
    InvalidateFrame(SelectionInPicBox());
}

const QImage& TPGImage::FrameBrush(int phase) {
    // Brushes are built lazily for each phase and cleared when a selection colour changes.
    QImage& brush = frameBrushes_[phase];
    if (brush.isNull()) {
        brush = QImage(8, 8, QImage::Format_RGB32);
        const QRgb c1 = PGQColor(selectionColor1_, this).rgb(), c2 = PGQColor(selectionColor2_, this).rgb();
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) brush.setPixel(x, y, FramePixelIsColor2(x, y, phase) ? c2 : c1);
    }
    return brush;
}

void TPGImage::PicBoxPaint(QPainter& p) {
    if (!selection_) return;
    const TRect s = SelectionInPicBox();
    // FramePhase combines the tick phase with the selection's corner.
    const QBrush brush(FrameBrush(FramePhase(framePhase_, s.Left, s.Top)));
    // The brush origin sits at the box origin, so the 8 x 8 pattern lines up across all four
    // strips.
    p.setBrushOrigin(0, 0);
    FrameRect(p, Rect(s.Left - 1, s.Top - 1, s.Right + 1, s.Bottom + 1), brush);
    if (actionMode_ != amMoveResizeCreateSelection) return;
    // Handles are framed only in the move, resize and create mode.
    for (TPGDragState h : kHandles) FrameRect(p, HandleBox(s, h), brush);
}

// ---- Mouse ----

bool TPGImage::MayPan() const {
    // Panning needs the box to be larger than the client on an axis whose bar shows.
    return (picBox_->width() > ClientWidth() && horz_->Visible()) ||
           (picBox_->height() > ClientHeight() && vert_->Visible());
}

void TPGImage::PicBoxPress(QMouseEvent* e) {
    SyncBounds();
    // Only the left button starts a drag.
    if (e->button() != Qt::LeftButton) return;
    const QPoint P = e->position().toPoint();
    const TPoint I = ImagePoint(P);
    const TRect S = SelectionInPicBox();
    const TPGDragState handle =
        actionMode_ == amMoveResizeCreateSelection && selection_ ? HandleAt(S, Point(P.x(), P.y())) : TPGDragState::None;
    panMoved_ = false;
    // PressDragState picks the drag from the action mode, the selection, whether the press lies in
    // it, whether panning is possible and which handle was hit.
    drag_ = PressDragState(actionMode_, selection_, PointInRect(Point(P.x(), P.y()), S), MayPan(), handle);
    press_ = P;
    switch (drag_) {
    case TPGDragState::None: return;
    case TPGDragState::Pan:
        // An application override cursor is left in place.
        if (!QGuiApplication::overrideCursor()) {
            QCursor c = PGPanningCursor();
            if (PicBoxOnSetCursor) PicBoxOnSetCursor(this, c);
            picBox_->setCursor(c);
        }
        return;
    case TPGDragState::Create:
        // No auto-scroll while creating.
        SetSelection(true);
        // A new selection starts with zero size at the press point, and moves stretch it from that
        // anchor.
        anchor_ = I;
        {
            const TPGSelectionBounds b = CreateSelection(anchor_, I);
            SetSelectionBounds(b.Left, b.Top, b.Width, b.Height);
        }
        return;
    default:
        // grab_ keeps the press's offset within the selection. Only these drags get auto-scroll,
        // polled every 50 ms.
        grab_ = GrabOffset(drag_, sel_, I);
        autoScrollTimer_ = std::make_unique<QTimer>();
        autoScrollTimer_->setInterval(50);
        QObject::connect(autoScrollTimer_.get(), &QTimer::timeout, this, [this] { AutoScrollStep(); });
        autoScrollTimer_->start();
        return;
    }
}

void TPGImage::PicBoxMove(QMouseEvent* e) {
    SyncBounds();
    const QPoint P = e->position().toPoint();
    const TPoint I = ImagePoint(P);
    TPGSelectionBounds b;
    switch (drag_) {
    case TPGDragState::None: UpdatePicBoxCursor(P); return;
    case TPGDragState::Pan: {
        const int oldX = horz_->Position(), oldY = vert_->Position();
        // Dragging right scrolls left. press_ shifts by the actual scroll: press 100, move to 90,
        // position 0 to 10 gives moved 10 and press_ back at 100.
        horz_->SetPosition(oldX + press_.x() - P.x());
        vert_->SetPosition(oldY + press_.y() - P.y());
        const QPoint moved(horz_->Position() - oldX, vert_->Position() - oldY);
        // panMoved_ is set only by a real scroll; a pan clamped at a bar's end leaves it false.
        if (!moved.isNull()) panMoved_ = true;
        press_ = P + moved;
        return;
    }
    case TPGDragState::Create: b = CreateSelection(anchor_, I); break;
    // DragSelection also gets the image size, which bounds the result.
    default: b = DragSelection(drag_, sel_, I, grab_, imageWidth_, imageHeight_); break;
    }
    SetSelectionBounds(b.Left, b.Top, b.Width, b.Height);
}

void TPGImage::PicBoxRelease(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const TPGDragState ended = drag_;
    // The timer and drag end before the selection is reported, so OnSelectionMade sees no drag
    // running.
    autoScrollTimer_.reset();
    drag_ = TPGDragState::None;
    // Any drag that ends other than a pan counts as a made selection, a zero-size one made by a
    // click included.
    if (ended != TPGDragState::None && ended != TPGDragState::Pan) {
        SetSelection(true);
        if (OnSelectionMade) OnSelectionMade(this);
    }
    UpdatePicBoxCursor(e->position().toPoint());
}

void TPGImage::AutoScrollStep() {
    // Polled from the global cursor position, since no move events arrive while the mouse rests
    // outside the client.
    const QPoint c = client_->mapFromGlobal(QCursor::pos());
    const int cw = ClientWidth(), ch = ClientHeight();
    // Scrolls 5 pixels per tick toward each side the cursor is past, until that bar's end; range
    // minus client extent is the largest position.
    if (c.x() < 0 && horz_->Position() > 0) horz_->SetPosition(horz_->Position() - 5);
    if (c.y() < 0 && vert_->Position() > 0) vert_->SetPosition(vert_->Position() - 5);
    if (c.x() >= cw && horz_->Position() < horz_->Range() - cw) horz_->SetPosition(horz_->Position() + 5);
    if (c.y() >= ch && vert_->Position() < vert_->Range() - ch) vert_->SetPosition(vert_->Position() + 5);
}

// The cursor over the picture box; later rules replace earlier ones.
void TPGImage::UpdatePicBoxCursor(const QPoint& P) {
    if (QGuiApplication::overrideCursor()) return; // the screen cursor wins, without events
    QCursor c = picBoxCursor_;
    const TRect S = SelectionInPicBox();
    // Rules apply in order, each later match replacing the cursor: pan hand, then create cross,
    // then move arrow inside the selection, then a handle's sizing arrow.
    if (ActionModeMayPan(actionMode_) && MayPan()) c = drag_ == TPGDragState::Pan ? PGPanningCursor() : PGPanCursor();
    if (ActionModeMayCreate(actionMode_)) c = PGCreateCursor();
    if (ActionModeMayMoveSelection(actionMode_) && selection_ && PointInRect(Point(P.x(), P.y()), S))
        c = PGMoveCursor();
    if (actionMode_ == amMoveResizeCreateSelection && selection_) {
        switch (HandleAt(S, Point(P.x(), P.y()))) {
        case TPGDragState::TopCenter:
        case TPGDragState::BottomCenter: c = QCursor(Qt::SizeVerCursor); break;
        case TPGDragState::MiddleLeft:
        case TPGDragState::MiddleRight: c = QCursor(Qt::SizeHorCursor); break;
        case TPGDragState::TopLeft:
        case TPGDragState::BottomRight: c = QCursor(Qt::SizeFDiagCursor); break;
        case TPGDragState::TopRight:
        case TPGDragState::BottomLeft: c = QCursor(Qt::SizeBDiagCursor); break;
        default: break;
        }
    }
    if (PicBoxOnSetCursor) PicBoxOnSetCursor(this, c);
    picBox_->setCursor(c);
}

void TPGImage::UpdateClientCursor() {
    if (QGuiApplication::overrideCursor()) return;
    QCursor c = cursor();
    // OnSetCursor may replace the cursor before it is set.
    if (OnSetCursor) OnSetCursor(this, c);
    client_->setCursor(c);
}

void TPGImage::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    if (OnEnter) OnEnter(this);
}

void TPGImage::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    if (OnExit) OnExit(this);
}

void TPGImage::contextMenuEvent(QContextMenuEvent* e) {
    // The picture box menu is used when the point lies in the box and that menu is set; otherwise
    // the control's menu, or none when it has none.
    QMenu* menu = picBox_->geometry().contains(client_->mapFrom(this, e->pos())) && picBoxPopupMenu_
                      ? picBoxPopupMenu_
                      : popupMenu_;
    if (menu) menu->popup(e->globalPos());
}
