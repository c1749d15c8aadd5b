#pragma once
// TToolbarButtonX: the windowless button of toolbars. A push button, a sticky button in a group,
// a repeating button, or a button with a drop-down menu (the whole button, or a separate arrow
// part at the right); flat by default, lit while the mouse is over it. Its glyph images per
// state are built once and kept in image lists shared by all buttons of a size.
#include "kit/toolbarx/ThreadHooks.h"
#include "kit/toolbarx/ToolbarEnums.h"
#include "platform/Types.h"
#include "platform/qt/DragControl.h"
#include "platform/qt/SysColors.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QShortcut;


// A list of equally sized images. Every change is told to all who hear the list (Changed,
// the change link of each button that uses it), then to OnChange.
class TCustomImageList : public QObject {
    Q_OBJECT
public:
    TCustomImageList(int width, int height, QObject* owner = nullptr);
    int Width() const { return width_; }
    int Height() const { return height_; }
    int Count() const { return static_cast<int>(images_.size()); }
    int Add(const QImage& image);
    // The image at index; a null image out of range.
    QImage Image(int index) const;
    std::function<void()> OnChange;

signals:
    void Changed();

private:
    int width_;
    int height_;
    std::vector<QImage> images_;
};

// Images of one size with a set of used slots; adding takes the first free slot.
class TGlyphList {
public:
    TGlyphList(int width, int height) : width_(width), height_(height) {}
    int Add(const QImage& image);
    // Builds the image from bitmap with transparent as its transparent colour.
    int AddMasked(const QImage& bitmap, QRgb transparent);
    void Delete(int index);
    QImage Image(int index) const { return images_[index]; }
    int Count() const { return count_; }

private:
    int width_;
    int height_;
    std::vector<QImage> images_;
    std::vector<bool> used_;
    int count_ = 0;
};

// One glyph list per image size, shared by all buttons; a list goes when it is empty.
class TGlyphCache {
public:
    TGlyphList& GetList(int width, int height);
    void ReturnList(int width, int height);
    bool Empty() const { return lists_.empty(); }

private:
    struct Entry {
        int Width, Height;
        std::unique_ptr<TGlyphList> List;
    };
    std::vector<Entry> lists_;
};

// An action that also carries the index of its image, which a linked button shows.
class TKitAction : public QAction {
    Q_OBJECT
    Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
public:
    using QAction::QAction;
    int ImageIndex() const { return imageIndex_; }
    // Tells the linked controls through changed().
    void SetImageIndex(int index);

private:
    int imageIndex_ = -1;
};

// The glyph of a button: the strip of state images, its mask and the images built from them.
class TButtonGlyph {
public:
    TButtonGlyph();
    ~TButtonGlyph();
    TButtonGlyph(const TButtonGlyph&) = delete;
    TButtonGlyph& operator=(const TButtonGlyph&) = delete;
    const QImage& Glyph() const { return glyph_; }
    void SetGlyph(const QImage& glyph);
    const QImage& GlyphMask() const { return mask_; }
    void SetGlyphMask(const QImage& mask);
    int NumGlyphs() const { return images_ ? 1 : numGlyphs_; }
    void SetNumGlyphs(int n);
    TCustomImageList* Images() const { return images_; }
    void SetImages(TCustomImageList* images);
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int index);
    bool OldDisabledStyle() const { return oldDisabledStyle_; }
    void SetOldDisabledStyle(bool on);
    // The glyph's size: the image list's, else a strip cell.
    QSize Size() const;
    // Nothing to draw: no glyph, or an image index outside the list.
    bool Empty() const;
    // The image for a drawing state, built once and kept in the shared lists.
    QImage StateImage(TButtonState state);
    // Drops the built images (a colour or the glyph changed).
    void Invalidate();
    std::function<void()> OnChange;

private:
    QImage BuildImage(TButtonState state) const;
    QImage Cell(int index) const;
    QImage CellMask(int index) const;

    QImage glyph_;
    QImage mask_;
    int numGlyphs_ = 1;
    QPointer<TCustomImageList> images_;
    QMetaObject::Connection imagesLink_; // the change link, dropped with the glyph
    int imageIndex_ = -1;
    bool oldDisabledStyle_ = false;
    std::array<int, 5> indexes_{-1, -1, -1, -1, -1};         // in the glyph-size list
    std::array<int, 5> disabledIndexes_{-1, -1, -1, -1, -1}; // in the list one pixel larger
    QSize listSize_;
};

namespace toolbarx {

// Where the glyph, caption and drop-down arrow go in a button's content rectangle.
struct ButtonLayoutResult {
    QPoint Glyph;
    QRect Text;
    QPoint Arrow;
};
ButtonLayoutResult CalcButtonLayout(const QRect& content, QSize glyph, QSize text, bool arrow, TButtonLayout layout,
                                    int margin, int spacing);
// The disabled image made from a glyph cell: the shape in highlight at (+1, +1), then in shadow,
// one pixel wider and higher. mask may be null (then transparent marks what is not shape).
QImage DisabledImage(const QImage& cell, const QImage& mask, QRgb transparent, bool oldStyle, QRgb highlight,
                     QRgb shadow);
// A strip's own disabled cell: white becomes highlight, grey shadow; one pixel wider and higher.
QImage RecolouredDisabledImage(const QImage& cell, const QImage& mask, QRgb transparent, QRgb highlight,
                               QRgb shadow);
// NumGlyphs for a glyph of width x height.
int NumGlyphsFor(int width, int height);

} // namespace toolbarx

class TToolbarButtonX : public QWidget {
    Q_OBJECT
    Q_PROPERTY(Qt::Alignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(bool AllowAllUp READ AllowAllUp WRITE SetAllowAllUp)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(TColor Color READ Color WRITE SetColor)
    Q_PROPERTY(toolbarx::TButtonDisplayMode DisplayMode READ DisplayMode WRITE SetDisplayMode)
    Q_PROPERTY(bool Down READ Down WRITE SetDown)
    Q_PROPERTY(bool DropdownArrow READ DropdownArrow WRITE SetDropdownArrow)
    Q_PROPERTY(bool DropdownCombo READ DropdownCombo WRITE SetDropdownCombo)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(bool Flat READ Flat WRITE SetFlat)
    Q_PROPERTY(int GroupIndex READ GroupIndex WRITE SetGroupIndex)
    Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
    Q_PROPERTY(toolbarx::TButtonLayout Layout READ Layout WRITE SetLayout)
    Q_PROPERTY(int Margin READ Margin WRITE SetMargin)
    Q_PROPERTY(int ModalResult READ ModalResult WRITE SetModalResult)
    Q_PROPERTY(bool NoBorder READ NoBorder WRITE SetNoBorder)
    Q_PROPERTY(int NumGlyphs READ NumGlyphs WRITE SetNumGlyphs)
    Q_PROPERTY(bool OldDisabledStyle READ OldDisabledStyle WRITE SetOldDisabledStyle)
    Q_PROPERTY(bool Opaque READ Opaque WRITE SetOpaque)
    Q_PROPERTY(bool Repeating READ Repeating WRITE SetRepeating)
    Q_PROPERTY(int RepeatDelay READ RepeatDelay WRITE SetRepeatDelay)
    Q_PROPERTY(int RepeatInterval READ RepeatInterval WRITE SetRepeatInterval)
    Q_PROPERTY(bool ShowBorderWhenInactive READ ShowBorderWhenInactive WRITE SetShowBorderWhenInactive)
    Q_PROPERTY(int Spacing READ Spacing WRITE SetSpacing)
    Q_PROPERTY(bool Visible READ Visible WRITE setVisible)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
public:
    using TNotifyEvent = std::function<void(QObject* Sender)>;
    using TMouseEvent = std::function<void(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)>;
    using TMouseMoveEvent = std::function<void(QObject* Sender, Qt::KeyboardModifiers Shift, int X, int Y)>;

    // parent: a toolbar (the button goes into its client) or any widget.
    explicit TToolbarButtonX(QWidget* parent = nullptr);
    ~TToolbarButtonX() override;

    // The linked action: its Checked and Down go together on a grouped button (a click changes
    // both once and then runs the action), and a TKitAction's ImageIndex drives the button's.
    QAction* Action() const { return action_; }
    void SetAction(QAction* action);
    // The button's state into an action: Checked := Down.
    void AssignTo(QAction* action) const;
    Qt::Alignment Alignment() const { return alignment_; }
    void SetAlignment(Qt::Alignment a);
    bool AllowAllUp() const { return allowAllUp_; }
    void SetAllowAllUp(bool on);
    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    TButtonDisplayMode DisplayMode() const { return displayMode_; }
    void SetDisplayMode(TButtonDisplayMode mode);
    bool Down() const { return down_; }
    void SetDown(bool down);
    bool DropdownArrow() const { return dropdownArrow_; }
    void SetDropdownArrow(bool on);
    bool DropdownCombo() const { return dropdownCombo_; }
    void SetDropdownCombo(bool on);
    QMenu* DropdownMenu() const { return dropdownMenu_; }
    void SetDropdownMenu(QMenu* menu);
    bool Enabled() const { return isEnabled(); }
    void SetEnabled(bool on);
    bool Flat() const { return flat_; }
    void SetFlat(bool on);
    QImage Glyph() const { return glyph_.Glyph(); }
    void SetGlyph(const QImage& glyph);
    QImage GlyphMask() const { return glyph_.GlyphMask(); }
    void SetGlyphMask(const QImage& mask);
    int GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int index);
    int ImageIndex() const { return glyph_.ImageIndex(); }
    void SetImageIndex(int index);
    TCustomImageList* Images() const { return glyph_.Images(); }
    void SetImages(TCustomImageList* images);
    TButtonLayout Layout() const { return layout_; }
    void SetLayout(TButtonLayout layout);
    int Margin() const { return margin_; }
    void SetMargin(int margin);
    int ModalResult() const { return modalResult_; }
    void SetModalResult(int result) { modalResult_ = result; }
    bool NoBorder() const { return noBorder_; }
    void SetNoBorder(bool on);
    int NumGlyphs() const { return glyph_.NumGlyphs(); }
    void SetNumGlyphs(int n);
    bool OldDisabledStyle() const { return glyph_.OldDisabledStyle(); }
    void SetOldDisabledStyle(bool on);
    bool Opaque() const { return opaque_; }
    void SetOpaque(bool on);
    bool Repeating() const { return repeating_; }
    void SetRepeating(bool on) { repeating_ = on; }
    int RepeatDelay() const { return repeatDelay_; }
    void SetRepeatDelay(int ms) { repeatDelay_ = ms; }
    int RepeatInterval() const { return repeatInterval_; }
    void SetRepeatInterval(int ms) { repeatInterval_ = ms; }
    bool ShowBorderWhenInactive() const { return showBorderWhenInactive_; }
    void SetShowBorderWhenInactive(bool on);
    int Spacing() const { return spacing_; }
    void SetSpacing(int spacing);
    bool Visible() const { return !isHidden(); }
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool on);

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseExit;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseUp;
    // The class library's drags between controls (DragCursor, DragMode, OnDragDrop, OnDragOver,
    // OnEndDrag, OnStartDrag).
    platform::DragControl& Drag() { return drag_; }

    // The drawing state.
    TButtonState State() const { return state_; }
    bool MouseIn() const { return mouseIn_; }
    // Runs the click as a release over the button would.
    void Click();
    // The repeat timer (for tests of its settings).
    const QTimer* RepeatTimer() const { return repeatTimer_; }
    // The button the mouse is over, tracked for all buttons.
    static TToolbarButtonX* TrackedButton();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void MouseEntered();
    void MouseLeft();
    void UpdateTracking();
    void ApplyGroup();
    void ActionChange();
    void SyncActionChecked();
    TButtonState RestingState() const;
    void SetState(TButtonState state);
    void RepeatTick();
    void DropMenu();
    void CancelMode();
    bool InArrowPart(int x) const { return dropdownCombo_ && x >= width() - 11; }
    bool OverButton(const QPoint& p) const;
    void UpdateShortcut();
    void PaintArrow(QPainter& p, int x, int y, bool disabled);
    static void HookProc(toolbarx::THookKind kind, QWidget* window, std::intptr_t wParam);

    QPointer<QAction> action_;
    Qt::Alignment alignment_ = Qt::AlignCenter;
    bool allowAllUp_ = false;
    QString caption_;
    TColor color_ = clBtnFace;
    TButtonDisplayMode displayMode_ = dmBoth;
    bool down_ = false;
    bool dropdownArrow_ = true;
    bool dropdownCombo_ = false;
    QPointer<QMenu> dropdownMenu_;
    bool flat_ = true;
    int groupIndex_ = 0;
    TButtonLayout layout_ = blGlyphLeft;
    int margin_ = -1;
    int modalResult_ = 0;
    bool noBorder_ = false;
    bool opaque_ = true;
    bool repeating_ = false;
    int repeatDelay_ = 400;
    int repeatInterval_ = 100;
    bool showBorderWhenInactive_ = false;
    int spacing_ = 4;
    bool wordWrap_ = false;

    TButtonState state_ = bsUp;
    bool mouseIn_ = false;
    bool held_ = false;
    bool inClick_ = false;
    bool menuDropping_ = false;
    bool destroying_ = false;
    QTimer* repeatTimer_ = nullptr;
    TButtonGlyph glyph_;
    QShortcut* shortcut_ = nullptr;
    platform::DragControl drag_;
};
