#pragma once
// The bases of the kit's visual controls: a windowed control with flat and hot borders and
// transparency (TKitCustomControl), a non-visual component bound to a kit image list
// (TKitContainerComponent), and a windowless graphic control with transparency and bounds-change
// notification (TKitBaseControl, TKitBaseGraphicControl).
#include "kit/base/KitComponent.h"
#include "kit/base/ListContainers.h"
#include "platform/Types.h"
#include "platform/qt/Component.h"
#include "platform/qt/SysColors.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QPainter;

// The kit's private notifications: appearance changed (sent to the children), Transparent
// changed, and the focus gained and lost events a control posts to itself.
enum : int { KitMsgAppearance = 0xB0CE, KitMsgTransparent = 0xB0CD, KitMsgFocusGained = 0xB0CF, KitMsgFocusLost = 0xB0D0 };

// A component's reference to a kit list: a change link whose handler the owner gives, cleared
// (and the handler called) when the list goes.
template <class ListType>
class TKitListRef {
public:
    explicit TKitListRef(std::function<void()> changed) : changed_(std::move(changed)) {
        link_.OnChange = [this](QObject*) { changed_(); };
    }
    // The list outliving this reference must not call back into it.
    ~TKitListRef() { QObject::disconnect(gone_); }
    TKitListRef(const TKitListRef&) = delete;
    TKitListRef& operator=(const TKitListRef&) = delete;
    ListType* List() const { return list_; }
    // Moves the change link to list; false when it is the same list.
    bool Set(ListType* list) {
        if (list == list_) return false;
        if (list_) list_->RemoveChangeLink(&link_);
        QObject::disconnect(gone_);
        list_ = list;
        if (list) {
            list->AddChangeLink(&link_);
            gone_ = QObject::connect(list, &QObject::destroyed, [this] {
                list_ = nullptr;
                changed_();
            });
        }
        return true;
    }

private:
    TKitChangeLink link_;
    QPointer<ListType> list_;
    QMetaObject::Connection gone_;
    std::function<void()> changed_;
};

// The reference to a kit image list that the three bases share.
class TKitImageListRef : public TKitListRef<TKitCustomImageList> {
public:
    using TKitListRef::TKitListRef;
    // Stored with its owner only when it is not one of the global container's lists.
    bool Stored() const { return List() && !KitIsGlobalList(List()); }
};

using TKitNotifyEvent = std::function<void(QObject* Sender)>;

class TKitCustomControl : public QWidget, public platform::TComponentBase {
    Q_OBJECT
public:
    explicit TKitCustomControl(QWidget* parent = nullptr);
    QObject* AsObject() override { return this; }

    TColor Color() const { return color_; }
    void SetColor(TColor value);
    bool Ctl3D() const { return ctl3D_; }
    void SetCtl3D(bool value);
    bool Flat() const { return flat_; }
    void SetFlat(bool value);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool value);
    bool Focused() const { return focused_; }
    bool MouseOver() const { return mouseOver_; }
    TKitCustomImageList* ImageList() const { return imageList_.List(); }
    void SetImageList(TKitCustomImageList* list);

    TKitNotifyEvent OnMouseEnter;
    TKitNotifyEvent OnMouseExit;
    // Fired from the messages the control posts itself when it gains or loses the focus.
    TKitNotifyEvent OnFocusGained;
    TKitNotifyEvent OnFocusLost;

protected:
    // The control paints its own background: the parent shows through a transparent one.
    virtual bool PaintsOwnBackground() const { return transparent_; }
    virtual void PaintBackground(QPainter& canvas);
    virtual void RepaintRequest() { update(); }
    virtual void ListChanged() { RepaintRequest(); }
    virtual void MouseEnter();
    virtual void MouseLeave();
    virtual void DrawFlatBorder(QPainter& canvas);
    virtual void DrawHotBorder(QPainter& canvas);
    // Background, then the border the state asks for.
    virtual void Paint(QPainter& canvas);

    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    TColor color_ = clBtnFace;
    bool ctl3D_ = true;
    bool flat_ = false;
    bool transparent_ = false;
    bool focused_ = false;
    bool mouseOver_ = false;
    TKitImageListRef imageList_;
};

// A non-visual component drawing from a kit image list by list and image index.
class TKitContainerComponent : public TKitComponent {
    Q_OBJECT
    Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
    Q_PROPERTY(int ListIndex READ ListIndex WRITE SetListIndex)
public:
    explicit TKitContainerComponent(QObject* owner = nullptr);
    TKitCustomImageList* ImageList() const { return imageList_.List(); }
    void SetImageList(TKitCustomImageList* list);
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int value); // negative and unchanged values are ignored
    int ListIndex() const { return listIndex_; }
    void SetListIndex(int value);

protected:
    // The list or an index changed (nothing here).
    virtual void ListChanged() {}

private:
    TKitImageListRef imageList_;
    int imageIndex_ = 0;
    int listIndex_ = 0;
};

// Kinds of a bounds change.
enum : int { kbcResized = 1, kbcMoved = 2, kbcBoth = 3 };

// A windowless control (a child widget without its own window) that announces bounds changes.
class TKitBaseControl : public QWidget, public platform::TComponentBase {
    Q_OBJECT
public:
    explicit TKitBaseControl(QWidget* parent = nullptr);
    QObject* AsObject() override { return this; }
    TKitCustomImageList* ImageList() const { return imageList_.List(); }
    void SetImageList(TKitCustomImageList* list);
    // Moves and sizes the control; a change outside loading calls BoundsChanged.
    void SetBounds(int left, int top, int width, int height);

    std::function<void(QObject* Sender, int Kind)> OnBoundsChange;
    TKitNotifyEvent OnMouseEnter;
    TKitNotifyEvent OnMouseExit;

protected:
    virtual void BoundsChanged(int kind);
    virtual bool NeedsTransparentBackground() const { return false; }
    virtual void RepaintRequest();
    virtual bool NothingToPaint() const { return true; }
    virtual void ListChanged() { RepaintRequest(); }
    virtual void MouseEnter();
    virtual void MouseExit();

    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    TKitImageListRef imageList_;
    bool settingBounds_ = false;
};

// A windowless control that is transparent by default.
class TKitBaseGraphicControl : public TKitBaseControl {
    Q_OBJECT
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
public:
    explicit TKitBaseGraphicControl(QWidget* parent = nullptr);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool value);
    TColor Color() const { return color_; }
    void SetColor(TColor value);

protected:
    bool NeedsTransparentBackground() const override { return transparent_; }
    // Transparent controls let the parent repaint below them; opaque ones paint at once.
    void RepaintRequest() override;
    bool event(QEvent* event) override;

private:
    bool transparent_ = true;
    TColor color_ = clBtnFace;
};
