// TDockX: bars in rows along one edge of a form.
#include "kit/toolbarx/DockX.h"

#include "kit/toolbarx/ToolWindowX.h"
#include "platform/Exception.h"
#include "platform/qt/Align.h"
#include "platform/qt/GdiDraw.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>

#include <algorithm>

namespace {

const char* const kDockInsideError = "A TDockX control cannot be placed inside a tool window or another TDockX";

TAlign AlignOf(TDockPosition p) {
    switch (p) {
    case dpTop: return alTop;
    case dpBottom: return alBottom;
    case dpLeft: return alLeft;
    case dpRight: return alRight;
    }
    // Reached only by a value outside the four positions.
    return alTop;
}

} // namespace

// The parent is checked before the widget is reparented, so a throw leaves it unattached.
TDockX::TDockX(QWidget* parent, TDockPosition position)
    : QWidget(nullptr), TComponentBase(parent), position_(position) {
    CheckParent(parent);
    QWidget::setParent(parent);
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (parent) {
        ApplyAlign();
        show();
    }
}

// With SetDestroying set, RemoveBar returns before rearranging or notifying.
TDockX::~TDockX() {
    SetDestroying();
    // the bars go with the dock; they must not report back to it
    for (TCustomToolWindowX* bar : findChildren<TCustomToolWindowX*>(Qt::FindDirectChildrenOnly)) {
        bar->dockedTo_ = nullptr;
        bar->docked_ = false;
    }
    bars_.clear();
}

// Walks up the whole ancestor chain, not just the direct parent.
void TDockX::CheckParent(QWidget* parent) const {
    for (QWidget* w = parent; w; w = w->parentWidget())
        if (qobject_cast<TDockX*>(w) || qobject_cast<TCustomToolWindowX*>(w))
            throw platform::EInvalidOperation(kDockInsideError);
}

void TDockX::SetParent(QWidget* parent) {
    CheckParent(parent);
    QWidget::setParent(parent);
    if (parent) {
        ApplyAlign();
        show();
    }
}

void TDockX::ApplyAlign() {
    platform::SetAlign(*this, AlignOf(position_));
    ArrangeBars();
}

int TDockX::Orientation() const {
    return (position_ == dpLeft || position_ == dpRight) ? toolbarx::kVertical : toolbarx::kHorizontal;
}

void TDockX::SetAllowDrag(bool on) {
    if (allowDrag_ == on) return;
    allowDrag_ = on;
    // docked bars show or lose their drag handle
    for (TCustomToolWindowX* bar : bars_) bar->Relayout();
    ArrangeBars();
}

// The transparent tile is derived from the background, the transparency flag, the colour and the
// palette, so each setter that changes one of them drops it.
void TDockX::SetBackground(const QPixmap& pixmap) {
    background_ = pixmap;
    transparentTile_ = QPixmap();
    RepaintWithBars();
}

void TDockX::SetBackgroundOnToolbars(bool on) {
    if (backgroundOnToolbars_ == on) return;
    backgroundOnToolbars_ = on;
    RepaintWithBars();
}

void TDockX::SetBackgroundTransparent(bool on) {
    if (backgroundTransparent_ == on) return;
    backgroundTransparent_ = on;
    transparentTile_ = QPixmap();
    RepaintWithBars();
}

void TDockX::SetBoundLines(TDockBoundLines lines) {
    if (boundLines_ == lines) return;
    boundLines_ = lines;
    ArrangeBars();
    update();
}

void TDockX::SetColor(TColor color) {
    color_ = color;
    transparentTile_ = QPixmap();
    RepaintWithBars();
}

void TDockX::SetFixAlign(bool on) {
    if (fixAlign_ == on) return;
    fixAlign_ = on;
    ArrangeBars();
}

void TDockX::SetLimitToOneRow(bool on) {
    if (limitToOneRow_ == on) return;
    limitToOneRow_ = on;
    ArrangeBars();
}

// Position can change only while the dock holds no bars or child widgets. Otherwise it throws.
void TDockX::SetPosition(TDockPosition position) {
    if (position_ == position) return;
    if (!bars_.empty() || !findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty())
        throw platform::EInvalidOperation("Cannot change Position of a TDockX if it already contains controls");
    position_ = position;
    if (parentWidget()) ApplyAlign();
}

int TDockX::RowThicknessOf(int row) const {
    // A row outside the arrangement counts as minimum thickness.
    return row >= 0 && row < static_cast<int>(rowThickness_.size()) ? rowThickness_[row] : toolbarx::kMinRowThickness;
}

// One pixel per bound line, whatever the size. BoundInsets drops them below 2 x 2, while
// ArrangeBars uses these directly so that a dock with bars grows to hold them.
QMargins TDockX::LineInsets() const {
    return QMargins(boundLines_.testFlag(blLeft), boundLines_.testFlag(blTop), boundLines_.testFlag(blRight),
                    boundLines_.testFlag(blBottom));
}

QMargins TDockX::BoundInsets() const {
    // each bound line takes a pixel, only on a dock of at least 2 x 2
    if (width() < 2 || height() < 2) return QMargins();
    return LineInsets();
}

QRect TDockX::ClientRect() const { return rect().marginsRemoved(BoundInsets()); }

int TDockX::ClientLength() const { return Vertical() ? ClientRect().height() : ClientRect().width(); }

void TDockX::BeginUpdate() { ++updateCount_; }

// The count never drops below zero, and an arrangement asked for during the update runs once when
// the count reaches zero.
void TDockX::EndUpdate() {
    if (updateCount_ > 0) --updateCount_;
    if (updateCount_ == 0 && arrangePending_) {
        arrangePending_ = false;
        ArrangeBars();
    }
}

// Requests are deferred while updating or loading, and also during an arrangement, since moving
// bars, resizing the dock and AlignControls can call back in.
void TDockX::ArrangeBars() {
    if (updateCount_ > 0 || IsLoading() || arranging_) {
        arrangePending_ = true;
        return;
    }
    arranging_ = true;
    ++updateCount_;
    raise();
    const bool vertical = Vertical();
    // Two passes at most: the dock's new thickness may change its own length among its neighbours.
    for (int pass = 0; pass < 2; ++pass) {
        const int length = ClientLength();
        std::vector<toolbarx::DockBar> in;
        for (TCustomToolWindowX* bar : bars_) {
            // The length along the dock is the bar's current window size in that direction.
            in.push_back({bar->DockRow(), bar->DockPos(), vertical ? bar->height() : bar->width(),
                          bar->DockedThickness(Orientation()), bar->FullSize()});
        }
        const toolbarx::DockArrangement a = toolbarx::ArrangeDock(in, length, limitToOneRow_, fixAlign_);
        rowThickness_ = a.RowThickness;
        // a dock with bars is thick enough for its bound lines
        const QMargins insets = bars_.empty() ? QMargins() : LineInsets();
        for (size_t i = 0; i < bars_.size(); ++i) {
            TCustomToolWindowX* bar = bars_[i];
            const toolbarx::DockBarPlace& place = a.Bars[i];
            bar->BeginHoldRelayout();
            // The placed row and position are written back so the next arrangement starts from
            // them. Relayout is held around setGeometry.
            bar->dockRow_ = place.Row;
            bar->dockPos_ = place.Pos;
            // For example, on a horizontal dock with a top bound line, a bar in a row at across
            // 26, pos 40, length 100 and thickness 26 gets QRect(40, 27, 100, 26).
            const QRect r = vertical ? QRect(insets.left() + place.Across, insets.top() + place.Pos, place.Thickness,
                                             place.Length)
                                     : QRect(insets.left() + place.Pos, insets.top() + place.Across, place.Length,
                                             place.Thickness);
            bar->setGeometry(r);
            bar->EndHoldRelayout();
        }
        // an empty dock is flat (a pixel with FixAlign), bound lines and all
        const int borders = vertical ? insets.left() + insets.right() : insets.top() + insets.bottom();
        const int across = bars_.empty() ? a.Thickness : a.Thickness + borders;
        if (vertical) {
            // Right and bottom docks keep their far edge fixed while their thickness changes.
            if (position_ == dpRight) move(x() + width() - across, y());
            resize(across, height());
        } else {
            if (position_ == dpBottom) move(x(), y() + height() - across);
            resize(width(), across);
        }
        if (parentWidget()) platform::AlignControls(*parentWidget());
        // A second pass runs only when the resize changed the dock's own length.
        if (ClientLength() == length) break;
    }
    --updateCount_;
    arranging_ = false;
    arrangePending_ = false;
}

// Serves showing and hiding alike. A visible bar is moved to the end of the list. If its
// visibility matches whether it was listed, nothing else happens. Otherwise the dock rearranges,
// the bar relays out, and OnInsertRemoveBar is told.
void TDockX::InsertBar(TCustomToolWindowX* bar) {
    const auto it = std::find(bars_.begin(), bars_.end(), bar);
    const bool was = it != bars_.end();
    if (was) bars_.erase(it);
    if (bar->Visible()) bars_.push_back(bar);
    if (was == bar->Visible()) return;
    ArrangeBars();
    bar->Relayout();
    if (OnInsertRemoveBar) OnInsertRemoveBar(this, bar->Visible(), bar);
}

void TDockX::RemoveBar(TCustomToolWindowX* bar) {
    const auto it = std::find(bars_.begin(), bars_.end(), bar);
    if (it == bars_.end()) return;
    bars_.erase(it);
    if (IsDestroying()) return;
    ArrangeBars();
    if (OnInsertRemoveBar) OnInsertRemoveBar(this, false, bar);
}

void TDockX::Loaded() {
    TComponentBase::Loaded();
    ArrangeBars();
}

const QPixmap& TDockX::BackgroundTile() const {
    // Without transparency, or without a bitmap, the background is used as it is.
    if (!backgroundTransparent_ || background_.isNull()) return background_;
    if (transparentTile_.isNull()) {
        // the bottom-left pixel's colour shows the dock's own colour
        QImage img = background_.toImage().convertToFormat(QImage::Format_ARGB32);
        // Every pixel equal to the bottom-left one becomes the dock colour. The result is cached
        // until a setter or palette change drops it.
        const QRgb key = img.pixel(0, img.height() - 1);
        const QRgb fill = platform::ToQColor(color_, this).rgb();
        for (int y = 0; y < img.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x)
                if (row[x] == key) row[x] = fill;
        }
        transparentTile_ = QPixmap::fromImage(img);
    }
    return transparentTile_;
}

// Returns false when there is no bitmap, so the caller fills with the colour. The pixmap point
// drawn at r's top-left is on's offset from the parent's origin plus r.topLeft(). A bar at (10,
// 30) painting r at (2, 2) starts the tile at (12, 32).
bool TDockX::PaintBackground(QPainter& p, const QRect& r, const QWidget* on) const {
    if (background_.isNull()) return false;
    // tiles start at the client origin of the dock's parent, so neighbouring docks line up
    const QWidget* base = parentWidget() ? parentWidget() : this;
    const QPoint origin = on->mapTo(base->window(), QPoint(0, 0)) - base->mapTo(base->window(), QPoint(0, 0));
    p.drawTiledPixmap(r, BackgroundTile(), origin + r.topLeft());
    return true;
}

void TDockX::RepaintWithBars() {
    update();
    for (TCustomToolWindowX* bar : bars_) {
        bar->update();
        bar->ClientWidget()->update();
    }
}

void TDockX::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect client = ClientRect();
    if (!PaintBackground(p, client, this)) p.fillRect(rect(), platform::ToQColor(color_, this));
    const QMargins in = BoundInsets();
    const QColor shadow = platform::ToQColor(clBtnShadow, this);
    const QColor light = platform::ToQColor(clBtnHighlight, this);
    // Top and left bound lines are drawn in shadow, and bottom and right in highlight.
    if (in.top()) p.fillRect(0, 0, width(), 1, shadow);
    if (in.left()) p.fillRect(0, 0, 1, height(), shadow);
    if (in.bottom()) p.fillRect(0, height() - 1, width(), 1, light);
    if (in.right()) p.fillRect(width() - 1, 0, 1, height(), light);
}

void TDockX::resizeEvent(QResizeEvent*) {
    // Resizes caused by ArrangeBars itself are not arranged again.
    if (!arranging_) ArrangeBars();
    if (OnResize) OnResize(this);
}

void TDockX::moveEvent(QMoveEvent*) {
    // Moving shifts the tile origin, so the dock and its bars repaint.
    if (HasBackground()) RepaintWithBars();
}

void TDockX::contextMenuEvent(QContextMenuEvent* event) {
    if (popupMenu_) popupMenu_->popup(event->globalPos());
}

bool TDockX::event(QEvent* event) {
    // A palette change can change the colour that color_ resolves to, so the transparent tile is
    // rebuilt.
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange)
        transparentTile_ = QPixmap();
    return QWidget::event(event);
}

// Compiled here rather than with every other moc output of the kit, so that the colour type's
// meta-type declaration comes first.
#include "moc_DockX.cpp"
