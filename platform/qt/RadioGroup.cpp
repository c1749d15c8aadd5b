/*
 * The item texts and the column count are the source of truth, and the radio buttons are rebuilt
 * from them whenever either changes. The checked button is the only record of ItemIndex, so
 * Rebuild reads it before deleting the buttons and applies it again afterwards.
 */
#include "platform/qt/RadioGroup.h"

#include <QGridLayout>
#include <QRadioButton>

namespace platform {

TRadioGroup::TRadioGroup(const QString& caption, QWidget* parent) : QGroupBox(caption, parent) {
    new QGridLayout(this);
}

void TRadioGroup::SetItems(const QStringList& items) {
    items_ = items;
    Rebuild();
}

void TRadioGroup::SetColumns(int columns) {
    columns_ = std::max(1, columns);
    Rebuild();
}

int TRadioGroup::ItemIndex() const {
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        if (buttons_[i]->isChecked()) return int(i);
    return -1;
}

void TRadioGroup::SetItemIndex(int index) {
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        // Exclusive groups refuse to clear the chosen button, so leave them off while setting.
        buttons_[i]->setAutoExclusive(false);
        buttons_[i]->setChecked(int(i) == index);
        buttons_[i]->setAutoExclusive(true);
    }
}

void TRadioGroup::Rebuild() {
    const int kept = ItemIndex();
    for (QRadioButton* b : buttons_) delete b;
    buttons_.clear();
    auto* grid = static_cast<QGridLayout*>(layout());
    // Rows are the item count divided by the column count, rounded up. For example, 7 items in 3
    // columns give 3 rows, and item 4 lands at row 1, column 1.
    const int rows = (int(items_.size()) + columns_ - 1) / columns_;
    for (int i = 0; i < items_.size(); ++i) {
        auto* b = new QRadioButton(items_[i], this);
        grid->addWidget(b, rows ? i % rows : 0, rows ? i / rows : 0);
        connect(b, &QRadioButton::clicked, this, [this] {
            if (OnClick) OnClick(this);
        });
        buttons_.push_back(b);
    }
    // A kept index past the new item count chooses none.
    SetItemIndex(kept);
}

} // namespace platform
