// Custom-draw tree and list bases: a delegate runs the handlers per item; the views run them
// around their own paint and own the context-menu keys and clicks.
#include "shell/CustomDrawViews.h"

#include "platform/qt/Application.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>

using platform::TListItem;
using platform::TTreeNode;

namespace {

// The colour that SetRole reads as "use the style's own colour" instead of a colour to set.
constexpr TColor kColorNone = TColor(0x1FFFFFFFu);

// True for the Menu key with no modifier, or Shift+F10. Other modifiers are masked out first, so
// keypad or group-switch state does not stop a match, while Ctrl+Menu or Ctrl+Shift+F10 do not
// match.
bool IsContextMenuKey(const QKeyEvent* e) {
    const auto mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return (e->key() == Qt::Key_Menu && mods == Qt::NoModifier) || (e->key() == Qt::Key_F10 && mods == Qt::ShiftModifier);
}

// Integer halves, so a rect at left 10 with width 5 gives x 12.
QPoint Centre(const QRect& r) { return QPoint(r.left() + r.width() / 2, r.top() + r.height() / 2); }

// Restores a palette role to the style's own colour, or sets it.
void SetRole(QWidget* w, QPalette::ColorRole role, TColor color) {
    // Only the Active and Inactive groups change; the Disabled group keeps whatever the palette
    // had.
    QPalette p = w->palette();
    const QColor c = color == kColorNone ? w->style()->standardPalette().color(role) : ToQColor(color);
    p.setColor(QPalette::Active, role, c);
    p.setColor(QPalette::Inactive, role, c);
    w->setPalette(p);
}

} // namespace

QColor ToQColor(TColor c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
// Alpha is dropped, so a round trip through ToQColor gives an opaque colour.
TColor FromQColor(const QColor& c) { return RGB(static_cast<unsigned>(c.red()), static_cast<unsigned>(c.green()), static_cast<unsigned>(c.blue())); }

// ---- custom-draw state ------------------------------------------------------------------------

void TNsCustomDraw::Reset(TNMCustomDraw* record, std::uint32_t* result) {
    // Called once per notification: font and brush are rebuilt lazily from the new record. The
    // canvas is not reset, so it is made once per control and reused.
    record_ = record;
    result_ = result;
    resultSet_ = false;
    SkipDefaultDrawing = false;
    haveFont_ = fontChanged_ = haveBrush_ = brushChanged_ = false;
}

int TNsCustomDraw::Stage() const {
    // A null record (before the first Reset) reads as stage 0.
    switch (record_ ? record_->dwDrawStage : 0) {
    case CDDS_PREPAINT: return cdPrePaint;
    case CDDS_POSTPAINT: return cdPostPaint;
    case CDDS_ITEMPREPAINT: return cdItemPrePaint;
    case CDDS_ITEMPOSTPAINT: return cdItemPostPaint;
    default: return 0;
    }
}

void TNsCustomDraw::CreateFont() {
    font_ = control_->font();
    fontColor_ = record_->clrText;
    haveFont_ = true;
}

void TNsCustomDraw::CreateBrush() {
    brushColor_ = record_->clrTextBk;
    haveBrush_ = true;
}

QFont& TNsCustomDraw::Font() {
    if (!haveFont_) CreateFont();
    // A handler may change the font through the reference.
    fontChanged_ = true;
    return font_;
}

void TNsCustomDraw::SetFont(const QFont& font) { Font() = font; }

TColor TNsCustomDraw::FontColor() {
    if (!haveFont_) CreateFont();
    return fontColor_;
}

void TNsCustomDraw::SetFontColor(TColor color) {
    if (!haveFont_) CreateFont();
    fontColor_ = color;
    fontChanged_ = true;
}

TColor TNsCustomDraw::BrushColor() {
    if (!haveBrush_) CreateBrush();
    return brushColor_;
}

void TNsCustomDraw::SetBrushColor(TColor color) {
    if (!haveBrush_) CreateBrush();
    brushColor_ = color;
    brushChanged_ = true;
}

// Marking the result as set makes the tree's Apply keep the handler's value instead of clearing
// it; the list's Apply clears it regardless.
void TNsCustomDraw::SetResult(std::uint32_t result) {
    *result_ = result;
    resultSet_ = true;
}

void TNsCustomDraw::ApplyItemPrePaint() {
    if (Stage() != cdItemPrePaint) return;
    // Skipping the default drawing also skips the font and brush changes, since nothing default
    // will be drawn with them.
    if (SkipDefaultDrawing) {
        *result_ |= CDRF_SKIPDEFAULT;
        return;
    }
    if (haveFont_ && fontChanged_) {
        if (font_ != record_->font) {
            record_->font = font_;
            *result_ |= CDRF_NEWFONT;
        }
        record_->clrText = fontColor_;
    }
    if (haveBrush_ && brushChanged_) record_->clrTextBk = brushColor_;
}

void TNsTvCustomDraw::Apply() {
    // A handler that called SetResult keeps its value, and then no item notifications are added
    // here. GetItemCustomDraw still ORs CDRF_NOTIFYITEMDRAW in at CDDS_PREPAINT.
    if (!resultSet_) *result_ = 0;
    if (Stage() == cdPrePaint && !resultSet_ && RequestMode == 1) *result_ |= CDRF_NOTIFYITEMDRAW;
    ApplyItemPrePaint();
}

void TNsLvCustomDraw::Apply() {
    *result_ = 0;
    if (Stage() == cdPrePaint && RequestMode == 1) *result_ |= CDRF_NOTIFYITEMDRAW;
    ApplyItemPrePaint();
}

// ---- delegate -------------------------------------------------------------------------------

// Runs the item stages of a view's handlers around the default drawing.
class TNsCustomDrawDelegate : public platform::TViewItemDelegate {
public:
    TNsCustomDrawDelegate(QObject* parent, std::function<TNsCustomDraw*(TNMCustomDraw*, std::uint32_t*)> notify)
        : TViewItemDelegate(parent), notify_(std::move(notify)) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The record is filled from the style option after initStyleOption, so handlers see the
        // colours and font the default drawing would use.
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const bool selected = opt.state & QStyle::State_Selected;
        TNMCustomDraw record;
        record.dwDrawStage = CDDS_ITEMPREPAINT;
        record.hdc = painter;
        record.rc = opt.rect;
        record.dwItemSpec = index.row();
        record.item = index;
        record.uItemState = (selected ? CDIS_SELECTED : 0) | ((opt.state & QStyle::State_HasFocus) ? CDIS_FOCUS : 0);
        record.clrText = FromQColor(opt.palette.color(QPalette::Text));
        record.clrTextBk = FromQColor(opt.palette.color(QPalette::Base));
        record.font = opt.font;
        std::uint32_t result = 0;
        // A null custom-draw object means no handler is assigned, so the unmodified option is
        // painted the ordinary way.
        if (!notify_(&record, &result)) return TViewItemDelegate::paint(painter, option, index);
        if (result & CDRF_SKIPDEFAULT) return;
        if (result & CDRF_NEWFONT) opt.font = record.font;
        // Selected items keep the highlight colours, as the common controls draw them.
        if (!selected) {
            opt.palette.setColor(QPalette::Text, ToQColor(record.clrText));
            // The background is filled only when a handler moved it off the view's Base colour, so
            // an untouched item costs no extra fill.
            if (record.clrTextBk != FromQColor(option.palette.color(QPalette::Base))) painter->fillRect(opt.rect, ToQColor(record.clrTextBk));
        }
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        // The post-paint stage runs after the item is drawn; its result is not read.
        record.dwDrawStage = CDDS_ITEMPOSTPAINT;
        notify_(&record, &result);
    }

private:
    std::function<TNsCustomDraw*(TNMCustomDraw*, std::uint32_t*)> notify_;
};

// ---- tree -----------------------------------------------------------------------------------

TNsCustomTreeView::TNsCustomTreeView(QWidget* parent) : TTreeView(parent), draw_(std::make_unique<TNsTvCustomDraw>(this)) {
    // RequestMode 1 makes Apply ask for item notifications at pre-paint when no handler set a
    // result.
    draw_->RequestMode = 1;
    // The delegate is parented to the view, so Qt deletes it with the view.
    setItemDelegate(new TNsCustomDrawDelegate(this, [this](TNMCustomDraw* r, std::uint32_t* res) { return GetItemCustomDraw(r, res); }));
}

TNsCustomTreeView::~TNsCustomTreeView() = default;

TNsCustomDraw* TNsCustomTreeView::GetItemCustomDraw(TNMCustomDraw* record, std::uint32_t* result) {
    if (!HasHandler()) return nullptr;
    draw_->Reset(record, result);
    // Only item stages carry bit 0x10000 (CDDS_ITEMPREPAINT 0x10001, CDDS_ITEMPOSTPAINT 0x10002),
    // so the whole-view stages pass a null node.
    TTreeNode* node = record->dwDrawStage & 0x10000 ? Model()->NodeOf(record->item) : nullptr;
    if (OnCustomDrawShEx) OnCustomDrawShEx(draw_.get(), node);
    // OnCustomDrawShEx runs at every stage, OnCustomDrawSh only at item pre-paint: 0x10001 &
    // 0x10001 matches, while 0x10002 & 0x10001 = 0x10000 does not.
    if (OnCustomDrawSh && (record->dwDrawStage & 0x10001) == 0x10001) OnCustomDrawSh(draw_.get(), node);
    draw_->Apply();
    if (record->dwDrawStage == CDDS_PREPAINT) *result |= CDRF_NOTIFYITEMDRAW;
    return draw_.get();
}

// Runs one whole-view stage with its own painter on the viewport. The binding ties the handlers'
// canvas to that painter until GetItemCustomDraw returns.
void TNsCustomTreeView::RunStage(std::uint32_t stage) {
    if (!HasHandler()) return;
    QPainter painter(viewport());
    TNMCustomDraw record;
    record.dwDrawStage = stage;
    record.hdc = &painter;
    record.rc = viewport()->rect();
    record.font = font();
    std::uint32_t result = 0;
    platform::ControlCanvas::Binding bind(draw_->Canvas(), painter);
    GetItemCustomDraw(&record, &result);
}

void TNsCustomTreeView::paintEvent(QPaintEvent* event) {
    // Each RunStage painter ends before the inherited paint opens its own, so no two painters are
    // active on the viewport at once.
    RunStage(CDDS_PREPAINT);
    TTreeView::paintEvent(event);
    RunStage(CDDS_POSTPAINT);
}

void TNsCustomTreeView::SetColor(TColor color) { SetRole(this, QPalette::Base, color); }
void TNsCustomTreeView::SetFontColor(TColor color) { SetRole(this, QPalette::Text, color); }

bool TNsCustomTreeView::ShellContextMenu(TTreeNode*, QPoint) { return false; }

void TNsCustomTreeView::DoPopup(QPoint point) {
    // A QPointer reads null once the menu is deleted, so a destroyed menu shows nothing.
    if (popupMenu_) popupMenu_->popup(mapToGlobal(point));
}

void TNsCustomTreeView::KeyboardContextMenu() {
    TTreeNode* node = Selected();
    // With no selected node the control's menu opens at its top-left corner.
    if (!node) return DoPopup(QPoint(0, 0));
    const QPoint at = Centre(node->DisplayRect(true));
    // The shell gets the node's centre in viewport coordinates; DoPopup needs control coordinates,
    // hence mapTo.
    if (!ShellContextMenu(node, at)) DoPopup(viewport()->mapTo(this, at));
}

void TNsCustomTreeView::DeleteItemData(TTreeNode*) {}

void TNsCustomTreeView::Delete(TTreeNode* node) {
    // Item data goes first, while the node is still valid.
    DeleteItemData(node);
    TTreeView::Delete(node);
}

void TNsCustomTreeView::keyPressEvent(QKeyEvent* event) {
    // The context-menu keys are consumed here and never reach the inherited key handling.
    if (IsContextMenuKey(event)) {
        event->accept();
        KeyboardContextMenu();
        return;
    }
    // Caught here, not in the application's notify: Qt's event delivery between the two is not
    // exception-safe. A folder that cannot be read raises the silent abort when a key expands it.
    try {
        TTreeView::keyPressEvent(event);
    } catch (const std::exception& e) {
        // With no application instance the exception is dropped.
        if (auto* app = platform::Application::Instance()) app->HandleException(this, e);
    }
}

void TNsCustomTreeView::mousePressEvent(QMouseEvent* event) {
    // A right press neither selects nor moves the current node; the menu opens on release.
    if (event->button() == Qt::RightButton) {
        // Cleared on every press, so a drag from an earlier press cannot suppress this menu.
        rightPressed_ = true;
        rightDragStarted_ = false;
        event->accept();
        return;
    }
    TTreeView::mousePressEvent(event);
}

void TNsCustomTreeView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton && rightPressed_) {
        rightPressed_ = false;
        event->accept();
        if (rightDragStarted_) return;
        const QPoint at = event->position().toPoint();
        // Empty space under the cursor, or a node the shell declines, falls back to the control's
        // popup menu.
        TTreeNode* node = GetNodeAt(at.x(), at.y());
        if (!node || !ShellContextMenu(node, at)) DoPopup(viewport()->mapTo(this, at));
        // Marks that a menu opened, so the next keyboard-reason context event is swallowed once
        // instead of opening a second menu.
        rightMenuShown_ = true;
        return;
    }
    TTreeView::mouseReleaseEvent(event);
}

void TNsCustomTreeView::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    // Mouse requests come with the press on X11; the release opens the menu instead.
    if (event->reason() != QContextMenuEvent::Keyboard) return;
    if (rightMenuShown_) {
        rightMenuShown_ = false;
        return;
    }
    // A keyboard request opens the menu here only when no node is selected, at the control's
    // corner; the menu keys themselves are handled in keyPressEvent.
    if (!Selected()) KeyboardContextMenu();
}

// ---- list -----------------------------------------------------------------------------------

TNsCustomListView::TNsCustomListView(QWidget* parent) : TListView(parent), draw_(std::make_unique<TNsLvCustomDraw>(this)) {
    // Only item views that exist now get the delegate. Each delegate is parented to its own view.
    for (QAbstractItemView* v : findChildren<QAbstractItemView*>())
        v->setItemDelegate(new TNsCustomDrawDelegate(v, [this](TNMCustomDraw* r, std::uint32_t* res) { return GetItemCustomDraw(r, res); }));
}

TNsCustomListView::~TNsCustomListView() = default;

TNsCustomDraw* TNsCustomListView::GetItemCustomDraw(TNMCustomDraw* record, std::uint32_t* result) {
    if (!HasHandler()) return nullptr;
    draw_->Reset(record, result);
    // The row in dwItemSpec picks the item, and only for item stages.
    TListItem* item = record->dwDrawStage & 0x10000 ? Items().Item(record->dwItemSpec) : nullptr;
    if (OnCustomDrawShEx) OnCustomDrawShEx(draw_.get(), item);
    if (OnCustomDrawSh && (record->dwDrawStage & 0x10001) == 0x10001) OnCustomDrawSh(draw_.get(), item);
    draw_->Apply();
    if (record->dwDrawStage == CDDS_PREPAINT) *result |= CDRF_NOTIFYITEMDRAW;
    return draw_.get();
}

void TNsCustomListView::RunStage(QAbstractItemView* view, std::uint32_t stage) {
    if (!HasHandler()) return;
    QPainter painter(view->viewport());
    TNMCustomDraw record;
    record.dwDrawStage = stage;
    record.hdc = &painter;
    record.rc = view->viewport()->rect();
    record.font = font();
    std::uint32_t result = 0;
    // The offset passed is the viewport's position in the control, negated: a viewport at (2, 30)
    // gives (-2, -30).
    platform::ControlCanvas::Binding bind(draw_->Canvas(), painter, view->viewport()->mapTo(this, QPoint(0, 0)) * -1);
    GetItemCustomDraw(&record, &result);
}

void TNsCustomListView::SetColor(TColor color) {
    for (QAbstractItemView* v : findChildren<QAbstractItemView*>()) {
        // Both the view and its viewport get the colour, so the area behind the items matches the
        // view.
        SetRole(v, QPalette::Base, color);
        SetRole(v->viewport(), QPalette::Base, color);
    }
}

bool TNsCustomListView::ShellContextMenu(QPoint) { return false; }

void TNsCustomListView::DoPopup(QPoint point) {
    if (popupMenu_) popupMenu_->popup(mapToGlobal(point));
}

void TNsCustomListView::KeyboardContextMenu() {
    // The focused item is preferred when it is itself selected; otherwise the first selected item,
    // and with none the menu opens at the corner.
    TListItem* item = ItemFocused() && ItemFocused()->Selected() ? ItemFocused() : Selected();
    if (!item) return DoPopup(QPoint(0, 0));
    const QPoint at = Centre(item->DisplayRect(true));
    if (!ShellContextMenu(at)) DoPopup(Viewport()->mapTo(this, at));
}

// Returning true consumes the event for the child view; false lets the view handle it.
bool TNsCustomListView::ViewEvent(QAbstractItemView* view, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
        if (IsContextMenuKey(static_cast<QKeyEvent*>(event))) {
            KeyboardContextMenu();
            return true;
        }
        return false;
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            rightPressed_ = true;
            dragStarted_ = false;
        }
        // Unlike the tree, the right press still reaches the view, so it selects as usual.
        return false;
    case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(event);
        if (m->button() != Qt::RightButton || !rightPressed_) return false;
        rightPressed_ = false;
        // After a drag the release is consumed but opens no menu.
        if (dragStarted_) return true;
        const QPoint at = m->position().toPoint();
        if (!ShellContextMenu(at)) DoPopup(view->viewport()->mapTo(this, at));
        rightMenuShown_ = true;
        return true;
    }
    case QEvent::ContextMenu: {
        auto* c = static_cast<QContextMenuEvent*>(event);
        // Mouse-reason requests are consumed and ignored, since the release opens the menu. A
        // keyboard request is swallowed once after a right-click menu; otherwise it opens only
        // with a selection and a focused item.
        if (c->reason() == QContextMenuEvent::Keyboard) {
            if (rightMenuShown_) rightMenuShown_ = false;
            else if (SelCount() > 0 && ItemFocused()) KeyboardContextMenu();
        }
        return true;
    }
    default:
        return false;
    }
}

// The view's paint is bracketed: false runs the pre-paint stage, true the post-paint stage.
void TNsCustomListView::ViewPaint(QAbstractItemView* view, bool after) { RunStage(view, after ? CDDS_POSTPAINT : CDDS_PREPAINT); }
