/*
 * Draws panels whose inside area comes from stacked border layers: a one-pixel frame, outer bevel,
 * solid border rings and inner bevel. The widget's contents margins are kept equal to that area,
 * so layouts and children stay off the border. A dock manager splits a docked panel evenly among
 * its shown clients and paints caption strips with close buttons. The toolbar feeds its tracked
 * controls' sizes to the widget-free LayoutToolbar function and moves them to the returned
 * positions. The status bar swaps in fixed borders, a simple-caption mode that hides children, and
 * a drawn size grip that starts a window resize.
 */
#include "kit/framed/FrCustomPanel.h"

#include "platform/qt/GdiDraw.h"
#include "platform/qt/SysColors.h"

#include <QChildEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QWindow>

#include <algorithm>

namespace {

// Converts edge coordinates to origin plus size. Rect(2,3,10,8) becomes QRect(2,3,8,5).
QRect ToQRect(const TRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }

// Draws one panel border; fsFlat in the flat colour, the bevelled styles bevelWidth rings deep.
TRect DrawPanelBorder(QPainter& p, const TRect& r, TFrameStyle style, TSides sides, int bevelWidth, TColor flat) {
    // Returns the rectangle left inside the drawn border, so calls can be chained. fsNone draws
    // nothing and returns r unchanged.
    switch (style) {
    case fsNone: return r;
    case fsFlat: return DrawSides(p, r, flat, sides, flat);
    case fsStatus:
    case fsPopup: {
        const TFrameColors c = FrameStyleColors(style);
        return DrawRings(p, r, c.TopLeft, sides, bevelWidth, c.BottomRight);
    }
    default: return DrawFrameStyle(p, r, style, sides);
    }
}

} // namespace

// Mirrors DrawPanelBorder: status and popup bevels are bevelWidth deep, and every other style has
// its fixed width.
int PanelBorderWidth(TFrameStyle style, int bevelWidth) {
    if (style == fsStatus || style == fsPopup) return bevelWidth;
    return FrameStyleWidth(style);
}

TRect PanelClientRect(const TRect& control, TSides frameSides, int borderWidth, TFrameStyle outer, TFrameStyle inner,
                      TSides borderSides, int bevelWidth) {
    // Insets in layer order: a one-pixel frame on frameSides, then borderWidth on all four sides,
    // then outer and inner on borderSides only. The total inset on each side matches what
    // PaintPanel draws.
    TRect r = InsetSides(control, frameSides, 1);
    r = InsetSides(r, AllSides(), borderWidth);
    r = InsetSides(r, borderSides, PanelBorderWidth(outer, bevelWidth));
    return InsetSides(r, borderSides, PanelBorderWidth(inner, bevelWidth));
}

// --- TFrPanelDockManager ---

namespace {

// A docked client's caption: its Caption property where it has one, else its window title.
QString ClientText(const QWidget* client) {
    // QObject::property gives an invalid QVariant when the client has no property of that name,
    // which is what selects the window-title fallback.
    const QVariant caption = client->property("Caption");
    return caption.isValid() ? caption.toString() : client->windowTitle();
}

} // namespace

void TFrPanelDockManager::InsertControl(QWidget* control) {
    // Null controls and controls already in the list are ignored, so a client never gets two
    // shares.
    if (!control || std::find(clients_.begin(), clients_.end(), control) != clients_.end()) return;
    clients_.emplace_back(control);
    ResetBounds();
}

void TFrPanelDockManager::RemoveControl(const QObject* control) {
    // Also removes entries whose widget has been destroyed, since QPointer nulls itself.
    std::erase_if(clients_, [control](const QPointer<QWidget>& c) {
        return c.isNull() || static_cast<QObject*>(c.data()) == control;
    });
    ResetBounds();
}

std::vector<QWidget*> TFrPanelDockManager::Clients() const {
    std::vector<QWidget*> clients;
    for (const QPointer<QWidget>& c : clients_)
        if (c) clients.push_back(c);
    return clients;
}

std::vector<QWidget*> TFrPanelDockManager::ShownClients() const {
    std::vector<QWidget*> shown;
    for (QWidget* c : Clients())
        if (!c->isHidden()) shown.push_back(c);
    return shown;
}

// On a top or bottom panel, clients sit side by side with caption strips down their left.
// Otherwise they are stacked with strips along their tops.
bool TFrPanelDockManager::SideStrips() const { return panel_.Align() == alTop || panel_.Align() == alBottom; }

void TFrPanelDockManager::ResetBounds() {
    const std::vector<QWidget*> shown = ShownClients();
    // With no shown clients nothing is moved or repainted.
    if (shown.empty()) return;
    const TRect area = panel_.ClientRect();
    const bool side = SideStrips();
    const int n = static_cast<int>(shown.size());
    const int length = side ? area.Width() : area.Height();
    for (int i = 0; i < n; ++i) {
        // equal shares along the panel; the last takes what division leaves
        const int from = length * i / n, to = length * (i + 1) / n;
        const QRect zone = side ? QRect(area.Left + from, area.Top, to - from, area.Height())
                                : QRect(area.Left, area.Top + from, area.Width(), to - from);
        // The client gets its zone minus a kCaptionSize strip at its start. CaptionRect later
        // recovers that strip from the client's geometry alone.
        shown[static_cast<std::size_t>(i)]->setGeometry(side ? zone.adjusted(kCaptionSize, 0, 0, 0)
                                                             : zone.adjusted(0, kCaptionSize, 0, 0));
    }
    panel_.update();
}

QRect TFrPanelDockManager::CaptionRect(const QWidget* client) const {
    // Works backwards from the client's current geometry, so the strip only lines up once
    // ResetBounds has placed the client.
    const QRect g = client->geometry();
    return SideStrips() ? QRect(g.left() - kCaptionSize, g.top(), kCaptionSize, g.height())
                        : QRect(g.left(), g.top() - kCaptionSize, g.width(), kCaptionSize);
}

QRect TFrPanelDockManager::CloseButtonRect(const QWidget* client) const {
    const QRect strip = CaptionRect(client);
    // The button is a square two pixels smaller than the strip's thickness, inset one pixel from
    // its edge.
    const int size = kCaptionSize - 2;
    // at the strip's near end down a side, at its right end along the top
    return SideStrips() ? QRect(strip.left() + 1, strip.top() + 1, size, size)
                        : QRect(strip.right() - size, strip.top() + 1, size, size);
}

void TFrPanelDockManager::PaintSite(QPainter& p) const {
    const QIcon close = panel_.style()->standardIcon(QStyle::SP_TitleBarCloseButton, nullptr, &panel_);
    for (QWidget* client : ShownClients()) {
        const QRect strip = CaptionRect(client);
        const QRect button = CloseButtonRect(client);
        p.fillRect(strip, platform::ToQColor(clActiveCaption, &panel_));
        p.save();
        p.setPen(platform::ToQColor(clCaptionText, &panel_));
        if (SideStrips()) {
            // the panel's font turned a quarter to the left, reading upwards from the strip's far end
            p.setFont(panel_.font());
            // Moves the origin to the strip's bottom-left and turns the painter, so text x runs
            // upward from the bottom.
            p.translate(strip.left(), strip.bottom() + 1);
            p.rotate(-90);
            // The top kCaptionSize of the strip is clipped away because the close button sits
            // there.
            p.setClipRect(QRect(0, 0, strip.height() - kCaptionSize, kCaptionSize));
            p.drawText(QRect(2, 0, strip.height() - kCaptionSize - 2, kCaptionSize), Qt::AlignLeft | Qt::AlignVCenter,
                       ClientText(client));
        } else {
            // The top strips use a fixed 8-point Arial rather than the panel font. The text is
            // clipped so it stops at the button's left edge.
            QFont arial(QStringLiteral("Arial"));
            arial.setPointSize(8);
            p.setFont(arial);
            const QRect text(strip.left() + 2, strip.top(), button.left() - strip.left() - 2, strip.height());
            p.setClipRect(text);
            p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, ClientText(client));
        }
        p.restore();
        // TRect edges are exclusive and QRect right()/bottom() are inclusive, hence the +1.
        TRect edge = Rect(button.left(), button.top(), button.right() + 1, button.bottom() + 1);
        p.fillRect(button, platform::ToQColor(clBtnFace, &panel_));
        platform::DrawEdge(p, edge, platform::EDGE_RAISED, platform::BF_RECT, &panel_);
        close.paint(&p, button.adjusted(1, 1, -1, -1));
    }
}

bool TFrPanelDockManager::MousePress(const QPoint& at) {
    // Without captions no buttons are drawn, so presses are never taken as close clicks.
    if (!panel_.ShowDockClientCaptions()) return false;
    for (QWidget* client : ShownClients()) {
        if (!CloseButtonRect(client).contains(at)) continue;
        // Hiding sends HideToParent, which the panel's event filter turns into a new split among
        // the remaining clients. Returning true consumes the press.
        client->hide();
        return true;
    }
    return false;
}

// --- TFrCustomPanel ---

TFrCustomPanel::TFrCustomPanel(QWidget* parent)
    : QWidget(parent), platform::TComponentBase(parent), borderColor_(clBtnFace), color_(clBtnFace) {
    // Sets the contents margins right away so they match the default borders before any setter
    // runs.
    UpdateClientRect();
}

QColor TFrCustomPanel::Resolve(TColor color) const { return platform::ToQColor(color, this); }

void TFrCustomPanel::SetBorderOuter(TFrameStyle style) {
    borderOuter_ = style;
    UpdateClientRect();
}

void TFrCustomPanel::SetBorderInner(TFrameStyle style) {
    borderInner_ = style;
    UpdateClientRect();
}

void TFrCustomPanel::SetBorderSides(TSides sides) {
    borderSides_ = sides;
    UpdateClientRect();
}

void TFrCustomPanel::SetFrameSides(TSides sides) {
    frameSides_ = sides;
    UpdateClientRect();
}

// Changes all four settings with a single margin update. Because it calls no overridable setter,
// the toolbar's auto-style flag survives when ApplyAutoStyle uses it.
void TFrCustomPanel::SetBordersQuietly(TFrameStyle outer, TFrameStyle inner, TSides borderSides, TSides frameSides) {
    borderOuter_ = outer;
    borderInner_ = inner;
    borderSides_ = borderSides;
    frameSides_ = frameSides;
    UpdateClientRect();
}

void TFrCustomPanel::SetBorderColor(TColor color) {
    borderColor_ = color;
    update();
}

void TFrCustomPanel::SetBorderWidth(int width) {
    // Negative border widths clamp to 0.
    borderWidth_ = std::max(0, width);
    UpdateClientRect();
}

void TFrCustomPanel::SetBevelWidth(int width) {
    // Bevel widths never fall below 1, so a status or popup bevel is always at least one ring.
    bevelWidth_ = std::max(1, width);
    UpdateClientRect();
}

void TFrCustomPanel::SetFlatColor(TColor color) {
    flatColor_ = color;
    update();
}

void TFrCustomPanel::SetColor(TColor color) {
    color_ = color;
    update();
}

void TFrCustomPanel::SetCaption(const QString& caption) {
    // Setting an equal caption skips the repaint.
    if (caption == caption_) return;
    caption_ = caption;
    update();
}

void TFrCustomPanel::SetAlignment(TAlignment alignment) {
    alignment_ = alignment;
    update();
}

void TFrCustomPanel::SetVerticalAlignment(TTextVAlign alignment) {
    verticalAlignment_ = alignment;
    update();
}

void TFrCustomPanel::SetAlign(TAlign align) {
    align_ = align;
    // Without a parent, alignment is only stored and event() applies it on ParentChange. The dock
    // split is redone because SideStrips depends on Align.
    if (parentWidget()) platform::SetAlign(*this, align);
    if (dockManager_) dockManager_->ResetBounds();
}

void TFrCustomPanel::SetDockSite(bool on) {
    dockSite_ = on;
    // The manager exists only while both dockSite_ and useDockManager_ are true. Turning either
    // off destroys it along with its client list.
    if (dockSite_ && useDockManager_ && !dockManager_) dockManager_ = std::make_unique<TFrPanelDockManager>(*this);
    if (!(dockSite_ && useDockManager_)) dockManager_.reset();
    update();
}

void TFrCustomPanel::SetUseDockManager(bool on) {
    useDockManager_ = on;
    // Re-runs SetDockSite so the manager is created or dropped to match the new flag.
    SetDockSite(dockSite_);
}

void TFrCustomPanel::DockClient(QWidget* control) {
    // Does nothing while no manager exists, so the control is neither reparented nor shown.
    if (!dockManager_ || !control) return;
    if (control->parentWidget() != this) control->setParent(this);
    // The filter lets the panel re-split when this client is shown or hidden.
    control->installEventFilter(this);
    dockManager_->InsertControl(control);
    control->show();
}

void TFrCustomPanel::SetShowDockClientCaptions(bool show) {
    if (show == showDockClientCaptions_) return;
    showDockClientCaptions_ = show;
    update();
}

TRect TFrCustomPanel::ClientRect() const {
    return PanelClientRect(Rect(0, 0, width(), height()), frameSides_, borderWidth_, borderOuter_, borderInner_,
                           borderSides_, bevelWidth_);
}

void TFrCustomPanel::UpdateClientRect() {
    const TRect c = ClientRect();
    // Margins are the distances from each widget edge to the client rect, clamped at 0 when the
    // borders are larger than the widget. Width 100 and Right 97 give a right margin of 3.
    setContentsMargins(std::max(0, c.Left), std::max(0, c.Top), std::max(0, width() - c.Right),
                       std::max(0, height() - c.Bottom));
    update();
}

void TFrCustomPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    PaintPanel(p);
}

// Draws from the outside in, each step returning the remaining rectangle. The rest is filled with
// color_, then the caption and the dock strips are drawn on top.
void TFrCustomPanel::PaintPanel(QPainter& p) {
    TRect r = Rect(0, 0, width(), height());
    r = DrawSides(p, r, flatColor_, frameSides_, flatColor_);
    r = DrawPanelBorder(p, r, borderOuter_, borderSides_, bevelWidth_, flatColor_);
    if (borderWidth_ > 0) {
        DrawRings(p, r, borderColor_, AllSides(), borderWidth_, borderColor_);
        r = InsetSides(r, AllSides(), borderWidth_);
    }
    r = DrawPanelBorder(p, r, borderInner_, borderSides_, bevelWidth_, flatColor_);
    p.fillRect(ToQRect(r), Resolve(color_));
    if (!caption_.isEmpty()) PaintCaption(p, r);
    if (dockManager_ && showDockClientCaptions_) dockManager_->PaintSite(p);
}

void TFrCustomPanel::PaintCaption(QPainter& p, const TRect& client) {
    using namespace platform;
    // Shifts both left and right edges one pixel to the right.
    const TRect r = Rect(client.Left + 1, client.Top, client.Right + 1, client.Bottom);
    const unsigned flags = DT_EXPANDTABS | DT_WORDBREAK |
                           (alignment_ == taLeftJustify ? DT_LEFT : alignment_ == taRightJustify ? DT_RIGHT : DT_CENTER);
    p.setFont(font());
    TRect extent = r;
    // DT_CALCRECT only measures the word-wrapped height into extent. Nothing is drawn.
    DrawText(p, caption_, extent, flags | DT_CALCRECT);
    const int h = extent.Height();
    const int top = verticalAlignment_ == tvaTop      ? r.Top
                    : verticalAlignment_ == tvaBottom ? r.Bottom - 1 - h
                                                      : r.Top + (r.Height() - h) / 2;
    auto draw = [&](int dx, int dy, const QColor& color) {
        TRect at = Rect(r.Left + dx, top + dy, r.Right + dx, top + dy + h);
        p.setPen(color);
        DrawText(p, caption_, at, flags);
    };
    if (isEnabled()) {
        draw(0, 0, palette().color(QPalette::WindowText));
    } else {
        // A disabled caption is drawn twice: highlight offset one pixel down-right under the grey
        // text, giving an embossed look.
        draw(1, 1, Resolve(clBtnHighlight));
        draw(0, 0, Resolve(clGrayText));
    }
}

void TFrCustomPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    UpdateClientRect();
    if (dockManager_) dockManager_->ResetBounds();
    // A right- or bottom-aligned panel keeps its far edge: the parent places it again.
    if ((align_ == alRight || align_ == alBottom) && parentWidget()) platform::AlignControls(*parentWidget());
}

bool TFrCustomPanel::event(QEvent* event) {
    // Re-applies a stored alignment once the panel has a new parent.
    if (event->type() == QEvent::ParentChange && parentWidget() && align_ != alNone)
        platform::SetAlign(*this, align_);
    return QWidget::event(event);
}

// A docked client shown or hidden gives up or takes its share of the panel.
bool TFrCustomPanel::eventFilter(QObject* watched, QEvent* event) {
    // The parent check ignores watched clients that have since been moved to another parent.
    if (dockManager_ && watched->parent() == this &&
        (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent))
        dockManager_->ResetBounds();
    return QWidget::eventFilter(watched, event);
}

void TFrCustomPanel::childEvent(QChildEvent* event) {
    QWidget::childEvent(event);
    // RemoveControl compares addresses only, so it is safe while the child is being destroyed.
    if (dockManager_ && event->removed()) dockManager_->RemoveControl(event->child());
}

void TFrCustomPanel::mousePressEvent(QMouseEvent* event) {
    // A left press on a close button is consumed. Any other press goes on to QWidget.
    if (event->button() == Qt::LeftButton && dockManager_ && dockManager_->MousePress(event->position().toPoint()))
        return;
    QWidget::mousePressEvent(event);
}

// --- TFrSpacer ---

TFrSpacer::TFrSpacer(QWidget* parent) : QWidget(parent), platform::TComponentBase(parent) { resize(8, 25); }

void TFrSpacer::SetGrooved(bool grooved) {
    grooved_ = grooved;
    update();
}

void TFrSpacer::SetOrientation(TOrientation orientation) {
    if (orientation == orientation_) return;
    orientation_ = orientation;
    // Swaps the two dimensions, so 8x25 becomes 25x8.
    resize(height(), width());
}

void TFrSpacer::paintEvent(QPaintEvent*) {
    if (!grooved_) return;
    QPainter p(this);
    const QColor shadow = platform::ToQColor(clBtnShadow, this);
    const QColor light = platform::ToQColor(clBtnHighlight, this);
    // The groove runs along the longer dimension: a shadow line then a highlight line near the
    // middle. Height 8 puts the shadow at y 3 and the highlight at y 4.
    if (width() > height()) {
        const int y = height() / 2 - 1;
        p.fillRect(0, y, width(), 1, shadow);
        p.fillRect(0, y + 1, width(), 1, light);
    } else {
        const int x = width() / 2 - 1;
        p.fillRect(x, 0, 1, height(), shadow);
        p.fillRect(x + 1, 0, 1, height(), light);
    }
}

// --- Toolbar layout ---

TToolbarLayout LayoutToolbar(const std::vector<TToolbarItem>& items, QSize toolbar, TOrientation orientation,
                             int margin, int topMargin, int rowHeight, bool wrap) {
    // Worked as rows along x; a vertical toolbar swaps x and y and uses Margin across.
    const bool horizontal = orientation == orHorizontal;
    const int length = horizontal ? toolbar.width() : toolbar.height();
    const int across = horizontal ? topMargin : margin;
    TToolbarLayout out;
    // Each input item gets a slot. Invisible items keep a default QPoint and are skipped by
    // callers.
    out.Positions.resize(items.size());
    int along = margin;
    for (size_t i = 0; i < items.size(); ++i) {
        const TToolbarItem& item = items[i];
        if (!item.Visible) continue;
        const int size = horizontal ? item.Size.width() : item.Size.height();
        const int thickness = horizontal ? item.Size.height() : item.Size.width();
        // A control that starts a row stays there even when wider than the toolbar.
        if (wrap && along > margin && along + size > length - margin) {
            out.WidestRowEnd = std::max(out.WidestRowEnd, along);
            along = margin;
            ++out.Rows;
        }
        // Right-to-left mirrors only along a horizontal bar. Length 200, size 20 and along 2 give
        // pos 178.
        const int pos = item.RightToLeft && horizontal ? length - size - along : along;
        // Centres the item across its row. With Rows at 1, across 2, rowHeight 24 and thickness 20
        // this gives 0 + 2 + 12 - 10 = 4.
        const int cross = (out.Rows - 1) * rowHeight + across + rowHeight / 2 - thickness / 2;
        out.Positions[i] = horizontal ? QPoint(pos, cross) : QPoint(cross, pos);
        along += size;
    }
    // Counts the last row's end, which no wrap recorded.
    out.WidestRowEnd = std::max(out.WidestRowEnd, along);
    return out;
}

// --- TFrToolbar ---

TFrToolbar::TFrToolbar(QWidget* parent) : TFrCustomPanel(parent) {
    resize(32, 32);
    // Qualified so the toolbar's own SetAlign runs. That sets the 32-pixel thickness and lays out
    // the controls.
    TFrToolbar::SetAlign(alTop);
}

void TFrToolbar::SetAutoResize(bool autoResize) {
    autoResize_ = autoResize;
    LayoutControls();
}

void TFrToolbar::SetAutoStyle(bool autoStyle) {
    autoStyle_ = autoStyle;
    if (autoStyle) ApplyAutoStyle();
}

void TFrToolbar::SetBackground(const QPixmap& background) {
    background_ = background;
    update();
}

void TFrToolbar::SetMargin(int margin) {
    margin_ = margin;
    LayoutControls();
}

void TFrToolbar::SetTopMargin(int margin) {
    topMargin_ = margin;
    LayoutControls();
}

void TFrToolbar::SetRowHeight(int height) {
    rowHeight_ = height;
    LayoutControls();
}

void TFrToolbar::SetWrapControls(bool wrap) {
    wrapControls_ = wrap;
    LayoutControls();
}

void TFrToolbar::SetOrientation(TOrientation orientation) {
    orientation_ = orientation;
    // Direct spacer children are turned to match the bar, swapping their size.
    for (TFrSpacer* s : findChildren<TFrSpacer*>(Qt::FindDirectChildrenOnly)) s->SetOrientation(orientation);
    LayoutControls();
}

void TFrToolbar::SetShowDivider(bool show) {
    showDivider_ = show;
    if (autoStyle_) ApplyAutoStyle();
}

void TFrToolbar::SetBorderOuter(TFrameStyle style) {
    // An explicit border change turns auto style off, so later align or divider changes do not
    // overwrite it.
    autoStyle_ = false;
    TFrCustomPanel::SetBorderOuter(style);
}

void TFrToolbar::SetBorderInner(TFrameStyle style) {
    autoStyle_ = false;
    TFrCustomPanel::SetBorderInner(style);
}

void TFrToolbar::SetBorderSides(TSides sides) {
    autoStyle_ = false;
    TFrCustomPanel::SetBorderSides(sides);
}

void TFrToolbar::SetFrameSides(TSides sides) {
    autoStyle_ = false;
    TFrCustomPanel::SetFrameSides(sides);
}

void TFrToolbar::SetAlign(TAlign align) {
    TFrCustomPanel::SetAlign(align);
    if (autoStyle_) ApplyAutoStyle();
    // Resets thickness to 32 across the docking direction. LayoutControls may then change it when
    // auto-resizing.
    if (align == alLeft || align == alRight) resize(32, height());
    else resize(width(), 32);
    LayoutControls();
}

// The groove faces the client area: top side for a top toolbar, bottom for a bottom one, right
// for a left one, left for a right one.
void TFrToolbar::ApplyAutoStyle() {
    TSides side = sdTop;
    switch (Align()) {
    case alBottom: side = sdBottom; break;
    case alLeft: side = sdRight; break;
    case alRight: side = sdLeft; break;
    default: break;
    }
    // The frame sides are left empty, and the inner border is none.
    SetBordersQuietly(showDivider_ ? fsGroove : fsNone, fsNone, side, {});
}

void TFrToolbar::Loaded() {
    TFrCustomPanel::Loaded();
    if (autoStyle_) ApplyAutoStyle();
    LayoutControls();
}

void TFrToolbar::SetToolbarControls(const std::vector<QWidget*>& controls) {
    controls_.assign(controls.begin(), controls.end());
    LayoutControls();
}

QStringList TFrToolbar::ToolbarControlNames() const {
    QStringList names;
    for (const auto& c : controls_)
        if (c) names << c->objectName();
    return names;
}

// Matches names case-insensitively and uses each child at most once. Children not named follow in
// findChildren order, so names ["b","A"] with children a, b, c give b, a, c.
void TFrToolbar::SetToolbarControlNames(const QStringList& names) {
    std::vector<QPointer<QWidget>> ordered;
    const QList<QWidget*> children = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (const QString& name : names) {
        for (QWidget* c : children)
            if (c->objectName().compare(name, Qt::CaseInsensitive) == 0 &&
                std::find(ordered.begin(), ordered.end(), c) == ordered.end()) {
                ordered.emplace_back(c);
                break;
            }
    }
    for (QWidget* c : children)
        if (std::find(ordered.begin(), ordered.end(), c) == ordered.end()) ordered.emplace_back(c);
    controls_ = std::move(ordered);
    LayoutControls();
}

void TFrToolbar::LayoutControls() {
    // Guards against re-entry while controls are moved and the toolbar is resized.
    if (layingOut_) return;
    layingOut_ = true;
    // Destroyed controls are removed first, so items and controls_ share the same indices.
    std::erase_if(controls_, [](const QPointer<QWidget>& c) { return c.isNull(); });
    std::vector<TToolbarItem> items;
    for (const auto& c : controls_)
        items.push_back({c->size(), !c->isHidden(), c->layoutDirection() == Qt::RightToLeft});
    const TToolbarLayout layout =
        LayoutToolbar(items, size(), orientation_, margin_, topMargin_, rowHeight_, wrapControls_);
    for (size_t i = 0; i < controls_.size(); ++i)
        if (items[i].Visible) controls_[i]->move(layout.Positions[i]);
    if (autoResize_) {
        const bool horizontal = orientation_ == orHorizontal;
        const bool sideways = Align() == alLeft || Align() == alRight;
        // Row count times row height plus the cross margin and 2 pixels. Two rows of 24 with
        // topMargin 2 give 52.
        const int thick = rowHeight_ * layout.Rows + (horizontal ? topMargin_ : margin_) + 2;
        const int longest = margin_ + layout.WidestRowEnd;
        // A left or right toolbar grows in width, and any other grows in height.
        if (sideways) resize(horizontal ? longest : thick, height());
        else resize(width(), horizontal ? thick : longest);
    }
    layingOut_ = false;
    // Called after the flag is cleared, since the toolbar's size may have changed its siblings'
    // room.
    if (parentWidget()) platform::AlignControls(*parentWidget());
}

void TFrToolbar::Track(QWidget* child) {
    // New children go to the end of the order. The filter relays out on their show, hide and
    // resize.
    if (std::find(controls_.begin(), controls_.end(), child) == controls_.end()) controls_.emplace_back(child);
    child->installEventFilter(this);
}

void TFrToolbar::childEvent(QChildEvent* event) {
    TFrCustomPanel::childEvent(event);
    QObject* child = event->child();
    if (event->added() && child->isWidgetType()) Track(static_cast<QWidget*>(child));
    if (event->removed()) {
        // A child being destroyed is no widget any more by now: compare addresses only.
        const auto before = controls_.size();
        std::erase_if(controls_, [child](const QPointer<QWidget>& c) {
            return c.isNull() || static_cast<QObject*>(c.data()) == child;
        });
        if (controls_.size() != before) LayoutControls();
    }
}

bool TFrToolbar::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
    case QEvent::Resize:
        // Only direct children trigger a relayout.
        if (watched->parent() == this) LayoutControls();
        break;
    default: break;
    }
    return TFrCustomPanel::eventFilter(watched, event);
}

void TFrToolbar::changeEvent(QEvent* event) {
    TFrCustomPanel::changeEvent(event);
    // Right-to-left placement is recomputed when the direction flips.
    if (event->type() == QEvent::LayoutDirectionChange) LayoutControls();
}

void TFrToolbar::PaintPanel(QPainter& p) {
    TFrCustomPanel::PaintPanel(p);
    if (background_.isNull()) return;
    const QRect client = contentsRect();
    p.save();
    // The tiled pixmap is clipped to the contents rect, so the drawn borders stay visible.
    p.setClipRect(client);
    p.drawTiledPixmap(client, background_);
    p.restore();
}

// --- TFrStatusBar ---

namespace {
// One function-local hook is shared by every status bar. SetGripResizeHook returns the previous
// hook so a caller can restore it.
TFrStatusBar::GripResizeHook& GripHook() {
    static TFrStatusBar::GripResizeHook hook;
    return hook;
}
constexpr int kGrip = 13;
} // namespace

TFrStatusBar::TFrStatusBar(QWidget* parent) : TFrCustomPanel(parent) {
    setMouseTracking(true);
    ApplyAutoStyle();
    TFrCustomPanel::SetAlign(alBottom);
}

void TFrStatusBar::ApplyAutoStyle() {
    // Auto style means no borders, zero border width and a fixed 19-pixel height.
    SetBordersQuietly(fsNone, fsNone, AllSides(), {});
    SetBorderWidth(0);
    resize(width(), 19);
}

void TFrStatusBar::SetAutoStyle(bool autoStyle) {
    autoStyle_ = autoStyle;
    if (autoStyle) ApplyAutoStyle();
}

void TFrStatusBar::Loaded() {
    TFrCustomPanel::Loaded();
    if (autoStyle_) ApplyAutoStyle();
}

void TFrStatusBar::SetBorderOuter(TFrameStyle style) {
    // Only a real change turns auto style off. Setting the current style leaves it on.
    if (style != BorderOuter()) autoStyle_ = false;
    TFrCustomPanel::SetBorderOuter(style);
}

void TFrStatusBar::SetBorderInner(TFrameStyle style) {
    if (style != BorderInner()) autoStyle_ = false;
    TFrCustomPanel::SetBorderInner(style);
}

void TFrStatusBar::SetShowSizeGrip(bool show) {
    showSizeGrip_ = show;
    update();
}

void TFrStatusBar::SetSimpleCaption(const QString& caption) {
    simpleCaption_ = caption;
    update();
}

// Simple mode hides the children; only those it hid come back.
void TFrStatusBar::SetSimpleStatus(bool simple) {
    if (simple == simpleStatus_) return;
    simpleStatus_ = simple;
    if (simple) {
        // Records only children that are visible now, so children already hidden stay hidden when
        // simple mode ends.
        hiddenBySimple_.clear();
        for (QWidget* c : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!c->isHidden()) {
                hiddenBySimple_.emplace_back(c);
                c->hide();
            }
    } else {
        for (const auto& c : hiddenBySimple_)
            if (c) c->show();
        hiddenBySimple_.clear();
    }
    UpdateClientRect();
}

// Reaches one pixel past the left, right and bottom edges. Width 200 and height 19 give
// (-1,1,201,20), or top 2 in simple mode.
TRect TFrStatusBar::ClientRect() const { return Rect(-1, simpleStatus_ ? 2 : 1, width() + 1, height() + 1); }

QRect TFrStatusBar::SizeGripRect() const {
    const QWidget* form = window();
    // An empty QRect means no grip: either it is switched off or the window is maximised.
    if (!showSizeGrip_ || (form && form->isMaximized())) return QRect();
    const TRect client = ClientRect();
    // For the 200x19 example this gives QRect(188,7,13,13).
    return QRect(client.Right - kGrip, client.Bottom - kGrip, kGrip, kGrip);
}

TFrStatusBar::GripResizeHook TFrStatusBar::SetGripResizeHook(GripResizeHook hook) {
    return std::exchange(GripHook(), std::move(hook));
}

void TFrStatusBar::StartGripResize() {
    if (SizeGripRect().isEmpty()) return;
    // Any mouse grab is released before the drag is handed to the window system.
    if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
    QWindow* handle = window()->windowHandle();
    // A set hook replaces the system resize and receives the window handle, which may be null.
    if (GripHook()) GripHook()(handle);
    else if (handle) handle->startSystemResize(Qt::RightEdge | Qt::BottomEdge);
}

void TFrStatusBar::PaintPanel(QPainter& p) {
    TFrCustomPanel::PaintPanel(p);
    if (simpleStatus_) {
        const TRect inner = DrawFrameStyle(p, ClientRect(), fsStatus, AllSides());
        const QFontMetrics fm(font());
        // The caption is centred vertically inside the status frame by font height.
        const int y = inner.Top + (inner.Height() - fm.height()) / 2;
        p.setFont(font());
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(QRect(inner.Left + 2, y, inner.Width() - 2, fm.height()), Qt::AlignLeft | Qt::AlignTop,
                   simpleCaption_);
    }
    const QRect grip = SizeGripRect();
    if (grip.isEmpty()) return;
    p.fillRect(grip, Resolve(Color()));
    const QColor light = Resolve(clBtnHighlight);
    const QColor shadow = Resolve(clBtnShadow);
    // Ridges at 4-pixel steps: a highlight line with two shadow lines below it.
    const int right = grip.right() + 1, bottom = grip.bottom() + 1;
    auto diagonal = [&](int d, const QColor& c) {
        // diagonal(d) draws d pixels from (right-d, bottom-1) up to (right-1, bottom-d). For d 4
        // that runs from (right-4, bottom-1) to (right-1, bottom-4).
        for (int i = 0; i < d; ++i) p.fillRect(right - d + i, bottom - 1 - i, 1, 1, c);
    };
    // Highlight lines of length 4, 8 and 12, each followed by shadow lines one and two pixels
    // shorter.
    for (int ridge = 0; ridge < 3; ++ridge) {
        diagonal(4 * ridge + 4, light);
        diagonal(4 * ridge + 3, shadow);
        diagonal(4 * ridge + 2, shadow);
    }
}

void TFrStatusBar::mouseMoveEvent(QMouseEvent* event) {
    // Shows the diagonal resize cursor only over the grip.
    if (SizeGripRect().contains(event->position().toPoint())) setCursor(Qt::SizeFDiagCursor);
    else unsetCursor();
    TFrCustomPanel::mouseMoveEvent(event);
}

void TFrStatusBar::mousePressEvent(QMouseEvent* event) {
    // A left press in the grip starts the window resize and is consumed.
    if (event->button() == Qt::LeftButton && SizeGripRect().contains(event->position().toPoint())) {
        StartGripResize();
        return;
    }
    TFrCustomPanel::mousePressEvent(event);
}
