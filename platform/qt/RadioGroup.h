#pragma once
// The class library's radio group: a captioned box of radio buttons laid out in columns (filled
// column by column), one of them chosen by ItemIndex (-1: none).
#include <QGroupBox>
#include <QStringList>

#include <functional>
#include <vector>

class QRadioButton;

namespace platform {

class TRadioGroup : public QGroupBox {
    Q_OBJECT
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
    Q_PROPERTY(int Columns READ Columns WRITE SetColumns)

public:
    explicit TRadioGroup(const QString& caption, QWidget* parent = nullptr);

    QStringList Items() const { return items_; }
    void SetItems(const QStringList& items);
    int Columns() const { return columns_; }
    void SetColumns(int columns);
    int ItemIndex() const;
    // An index outside the items chooses none.
    void SetItemIndex(int index);
    QRadioButton* Button(int index) const { return buttons_.at(std::size_t(index)); }

    // A click on a button (not a change made by SetItemIndex).
    std::function<void(QObject* sender)> OnClick;

private:
    void Rebuild();

    QStringList items_;
    int columns_ = 1;
    std::vector<QRadioButton*> buttons_;
};

} // namespace platform
