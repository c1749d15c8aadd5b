#pragma once
// The class library's list view on Qt: items with a caption, sub-item texts, data, an image,
// an overlay, a cut state and a drop-target highlight, shown in four styles (large icons, small
// icons, list, details) by two Qt views that share one model and one selection. Texts and
// images can be supplied on demand by a derived control, so that only shown rows cost work.
#include "platform/qt/TreeView.h"

#include <QAbstractTableModel>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QAbstractItemView;
class QListView;
class QStackedWidget;

namespace platform {

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };

class TListView;

class TListItem : public TViewEntry {
public:
    TListItem() : TViewEntry(-1) {}
    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    QStringList& SubItems() { return subItems_; }
    const QStringList& SubItems() const { return subItems_; }

    int Index() const { return index_; }
    bool Selected() const;
    void SetSelected(bool value);
    bool Focused() const;
    void SetFocused(bool value);
    void MakeVisible();
    void EditCaption();
    void Delete();
    // The item's rectangle in the shown view's viewport (textOnly: without the icon).
    QRect DisplayRect(bool textOnly) const;
    TListView* ListView() const { return view_; }
    // Redraws the item after a change made outside its setters.
    void Update();

protected:
    void Changed() override { Update(); }

private:
    friend class TListItems;
    friend class TListModel;
    friend class TListView;
    TListView* view_ = nullptr;
    int index_ = -1;
    QString caption_;
    QStringList subItems_;
};

struct TListColumn {
    QString Caption;
    int Width = 50;
    Qt::Alignment Alignment = Qt::AlignLeft;
};

class TListItems {
public:
    explicit TListItems(TListView* view) : view_(view) {}
    int Count() const { return static_cast<int>(items_.size()); }
    TListItem* Item(int index) const;
    TListItem* Add();
    TListItem* Insert(int index);
    // Appends many new items at once (one model change).
    void AddItems(int count);
    void Delete(int index);
    // Deletes many items at once; each still gets the deletion hook.
    void DeleteItems(const std::vector<TListItem*>& items);
    void Clear();
    int IndexOf(const TListItem* item) const { return item ? item->Index() : -1; }
    void BeginUpdate();
    void EndUpdate();
    void Reserve(int count) { items_.reserve(static_cast<std::size_t>(count)); }

private:
    friend class TListView;
    friend class TListModel;
    void Renumber(int from);
    TListView* view_;
    std::vector<std::unique_ptr<TListItem>> items_;
};

class TListModel : public QAbstractTableModel {
public:
    explicit TListModel(TListView* view);
    int rowCount(const QModelIndex& parent) const override;
    int columnCount(const QModelIndex& parent) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction; }

private:
    friend class TListItems;
    friend class TListView;
    friend class TListItem;
    TListView* view_;
};

class TListView : public QWidget {
public:
    explicit TListView(QWidget* parent = nullptr);
    ~TListView() override;

    TListItems& Items() { return *items_; }
    TListModel* Model() const { return model_; }
    TViewStyle ViewStyle() const { return style_; }
    void SetViewStyle(TViewStyle style);

    void AddColumn(const QString& caption, int width, Qt::Alignment alignment = Qt::AlignLeft);
    void ClearColumns();
    int ColumnCount() const { return static_cast<int>(columns_.size()); }
    TListColumn Column(int index) const; // with its current width
    void SetColumnWidth(int index, int width);

    // The first selected item in row order; null when none.
    TListItem* Selected() const;
    void SetSelected(TListItem* item);
    TListItem* ItemFocused() const;
    void SetItemFocused(TListItem* item);
    int SelCount() const;
    std::vector<TListItem*> SelectedItems() const;
    void SelectAll();
    void ClearSelection();
    bool MultiSelect() const { return multiSelect_; }
    void SetMultiSelect(bool value);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value) { readOnly_ = value; }
    bool HideSelection() const { return hideSelection_; }
    void SetHideSelection(bool value);
    bool AutoArrange() const { return autoArrange_; }
    void SetAutoArrange(bool value) { autoArrange_ = value; }
    void SetSmallImages(TImageSource images);
    void SetLargeImages(TImageSource images);

    // Sorts the items (< 0: a first), keeping equal ones in order and the selection.
    void CustomSort(const std::function<int(TListItem* a, TListItem* b)>& compare);
    TListItem* GetItemAt(int x, int y) const; // viewport co-ordinates of the shown view
    QAbstractItemView* CurrentView() const;
    QWidget* Viewport() const;
    bool IsEditing() const;
    // Ends the views' mouse press after a drag loop of our own took the button's release.
    void EndMousePress();

    std::function<void(TListItem* item)> OnChange;
    std::function<void()> OnClick;
    std::function<void()> OnDblClick;
    std::function<void(int column)> OnColumnClick;
    std::function<void(TListItem* item, bool& allowEdit)> OnEditing;
    std::function<void(TListItem* item, QString& text)> OnEdited;
    std::function<void(TListItem* item)> OnDeletion;

    // Hooks for derived controls; each base fires its event.
    virtual QString GetDisplayText(TListItem* item, int column);
    virtual int GetImageIndex(TListItem* item);
    virtual bool CanEdit(TListItem* item);
    virtual void Edit(TListItem* item, QString text);
    virtual void Delete(TListItem* item);
    virtual void ColumnClick(int column);
    virtual void Change(TListItem* item);
    // Every event of the inner views and their viewports passes here first; true eats it.
    virtual bool ViewEvent(QAbstractItemView* view, QEvent* event);
    // Called inside a view's paint, before (after false) and after (true) the view's own drawing.
    virtual void ViewPaint(QAbstractItemView* view, bool after);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TListItems;
    friend class TListItem;
    friend class TListModel;
    void ApplyStyle();
    QModelIndex IndexOf(const TListItem* item, int column = 0) const;
    TListItem* ItemOf(const QModelIndex& index) const;

    TListModel* model_;
    std::unique_ptr<TListItems> items_;
    QStackedWidget* stack_;
    QListView* list_;
    QTreeView* report_;
    TViewStyle style_ = vsIcon;
    std::vector<TListColumn> columns_;
    TImageSource small_, large_;
    bool multiSelect_ = false;
    bool readOnly_ = false;
    bool hideSelection_ = true;
    bool autoArrange_ = false;
    int updating_ = 0;
};

} // namespace platform
