#pragma once
// Custom-draw tree and list bases of the shell controls: per-item drawing handlers with a
// working font and brush, keyboard and mouse context menus, and the colours the control keeps.
#include "platform/Types.h"
#include "platform/qt/ControlCanvas.h"
#include "platform/qt/ListView.h"
#include "platform/qt/TreeView.h"

#include <QFont>
#include <QMenu>
#include <QModelIndex>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>

class QMenu;
class QPainter;

// Draw stages of a notification and what a handler sees.
constexpr std::uint32_t CDDS_PREPAINT = 0x1;
constexpr std::uint32_t CDDS_POSTPAINT = 0x2;
constexpr std::uint32_t CDDS_ITEMPREPAINT = 0x10001;
constexpr std::uint32_t CDDS_ITEMPOSTPAINT = 0x10002;
constexpr int cdPrePaint = 1, cdPostPaint = 2, cdItemPrePaint = 4, cdItemPostPaint = 5;
// Result flags.
constexpr std::uint32_t CDRF_NEWFONT = 0x2;
constexpr std::uint32_t CDRF_SKIPDEFAULT = 0x4;
constexpr std::uint32_t CDRF_NOTIFYITEMDRAW = 0x20;
// Item states.
constexpr std::uint32_t CDIS_SELECTED = 0x1;
constexpr std::uint32_t CDIS_FOCUS = 0x10;

// One custom-draw notification: the stage, the painter (the device context) and its rectangle,
// the item, its state, and the colours and font the control will draw it with.
struct TNMCustomDraw {
    std::uint32_t dwDrawStage = 0;
    QPainter* hdc = nullptr;
    QRect rc;
    int dwItemSpec = -1;  // the item's row
    QModelIndex item;     // the node or item
    std::uint32_t uItemState = 0;
    TColor clrText = clBlack;
    TColor clrTextBk = clWhite;
    QFont font; // the font selected into the device context
};

QColor ToQColor(TColor c);
TColor FromQColor(const QColor& c);

// The state handlers work on: the working font (the control's font in the device context's text
// colour) and brush (the background colour), each made on first use and marked when changed.
class TNsCustomDraw {
public:
    explicit TNsCustomDraw(QWidget* control) : control_(control) {}
    virtual ~TNsCustomDraw() = default;

    // Takes the next notification; drops the working font and brush.
    virtual void Reset(TNMCustomDraw* record, std::uint32_t* result);
    virtual void Apply() = 0;

    // 1 pre-paint, 2 post-paint, 4 item pre-paint, 5 item post-paint, else 0.
    int Stage() const;
    TNMCustomDraw& Record() { return *record_; }
    QFont& Font();
    void SetFont(const QFont& font);
    TColor FontColor();
    void SetFontColor(TColor color);
    TColor BrushColor();
    void SetBrushColor(TColor color);
    // The device context as a canvas of the control.
    platform::ControlCanvas& Canvas() { return canvas_ ? *canvas_ : *(canvas_ = std::make_unique<platform::ControlCanvas>(*control_)); }
    bool SkipDefaultDrawing = false;
    void SetResult(std::uint32_t result);
    std::uint32_t Result() const { return *result_; }
    bool ResultSet() const { return resultSet_; }
    int RequestMode = 0;

protected:
    virtual void CreateFont();
    virtual void CreateBrush();
    // The item pre-paint part of Apply, shared by tree and list.
    void ApplyItemPrePaint();

    QWidget* control_;
    TNMCustomDraw* record_ = nullptr;
    std::uint32_t* result_ = nullptr;
    bool resultSet_ = false;
    bool haveFont_ = false, fontChanged_ = false;
    bool haveBrush_ = false, brushChanged_ = false;
    QFont font_;
    TColor fontColor_ = clBlack;
    TColor brushColor_ = clWhite;
    std::unique_ptr<platform::ControlCanvas> canvas_;
};

class TNsTvCustomDraw : public TNsCustomDraw {
public:
    using TNsCustomDraw::TNsCustomDraw;
    void Apply() override;
};

class TNsLvCustomDraw : public TNsCustomDraw {
public:
    using TNsCustomDraw::TNsCustomDraw;
    void Apply() override;
};

// What the two bases share: handlers run for a notification, context-menu rules, colours.
class TNsCustomTreeView : public platform::TTreeView {
public:
    explicit TNsCustomTreeView(QWidget* parent = nullptr);
    ~TNsCustomTreeView() override;

    std::function<void(TNsCustomDraw* draw, platform::TTreeNode* node)> OnCustomDrawSh;
    std::function<void(TNsCustomDraw* draw, platform::TTreeNode* node)> OnCustomDrawShEx;

    // The custom-draw object of a notification, handlers run and result computed; null when no
    // handler is assigned.
    virtual TNsCustomDraw* GetItemCustomDraw(TNMCustomDraw* record, std::uint32_t* result);

    QMenu* PopupMenu() const { return popupMenu_; }
    void SetPopupMenu(QMenu* menu) { popupMenu_ = menu; }
    // The background colour (clNone: the style's).
    void SetColor(TColor color);
    void SetFontColor(TColor color);

protected:
    // Shows the shell's menu for a node at a point of the viewport; false leaves it to the
    // control's popup menu.
    virtual bool ShellContextMenu(platform::TTreeNode* node, QPoint point);
    // The control's popup menu at a point of the control.
    virtual void DoPopup(QPoint point);
    void KeyboardContextMenu();
    // Runs before a node's own data goes (the inherited deletion runs after).
    virtual void DeleteItemData(platform::TTreeNode* node);
    void Delete(platform::TTreeNode* node) override;
    // Set by a drag start, so that the right button's release opens no menu.
    bool rightDragStarted_ = false;

    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class TNsCustomDrawDelegate;
    bool HasHandler() const { return OnCustomDrawSh || OnCustomDrawShEx; }
    void RunStage(std::uint32_t stage);

    std::unique_ptr<TNsTvCustomDraw> draw_;
    QPointer<QMenu> popupMenu_;
    bool rightMenuShown_ = false;
    bool rightPressed_ = false;
};

class TNsCustomListView : public platform::TListView {
public:
    explicit TNsCustomListView(QWidget* parent = nullptr);
    ~TNsCustomListView() override;

    std::function<void(TNsCustomDraw* draw, platform::TListItem* item)> OnCustomDrawSh;
    std::function<void(TNsCustomDraw* draw, platform::TListItem* item)> OnCustomDrawShEx;

    virtual TNsCustomDraw* GetItemCustomDraw(TNMCustomDraw* record, std::uint32_t* result);

    QMenu* PopupMenu() const { return popupMenu_; }
    void SetPopupMenu(QMenu* menu) { popupMenu_ = menu; }
    void SetColor(TColor color);

protected:
    // Shows the shell's menu at a point of the viewport; false leaves it to the popup menu.
    virtual bool ShellContextMenu(QPoint point);
    virtual void DoPopup(QPoint point);
    void KeyboardContextMenu();
    bool ViewEvent(QAbstractItemView* view, QEvent* event) override;
    void ViewPaint(QAbstractItemView* view, bool after) override;
    // Set by a drag start, so that the right button's release opens no menu.
    bool dragStarted_ = false;

private:
    friend class TNsCustomDrawDelegate;
    bool HasHandler() const { return OnCustomDrawSh || OnCustomDrawShEx; }
    void RunStage(QAbstractItemView* view, std::uint32_t stage);

    std::unique_ptr<TNsLvCustomDraw> draw_;
    QPointer<QMenu> popupMenu_;
    bool rightMenuShown_ = false;
    bool rightPressed_ = false;
};
