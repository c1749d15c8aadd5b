/*
 * Builds the Qt dialogs that stand in for a TWAIN source list and a source's settings.
 * RunSelectSourceDialog is a plain modal list. TSourceOptionsDialog reads the device's option
 * descriptors once in Build, has MakeControl create one control per editable option, and records
 * each control in entries_. Every edit is written to the device and then passed to Changed, which
 * re-reads all values through Refresh; refreshing_ keeps those updates from being written back.
 * Scan, Cancel and the close box never close the dialog themselves: they only call the OnScan and
 * OnCancel callbacks set by the owner.
 */
#include "platform/twain/SourceDialogs.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace twain {

// Items are shown in the given order, so the returned row indexes the caller's list directly. A
// double click accepts the row just as OK does.
int RunSelectSourceDialog(QWidget* parent, const QStringList& items, int defaultIndex) {
    QDialog dlg(parent);
    dlg.setWindowTitle("Select Source");
    auto* list = new QListWidget(&dlg);
    list->addItems(items);
    list->setCurrentRow(defaultIndex);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dlg, &QDialog::accept);
    auto* layout = new QVBoxLayout(&dlg);
    layout->addWidget(new QLabel("Sources:", &dlg));
    layout->addWidget(list);
    layout->addWidget(buttons);
    // The row is read while the stack dialog and its child list still exist; both are destroyed on
    // return.
    return dlg.exec() == QDialog::Accepted ? list->currentRow() : -1;
}

namespace {

// Suffixes for spin boxes and list entries. Units without a case here, such as SANE_UNIT_NONE, get
// an empty suffix.
QString UnitSuffix(SANE_Unit unit) {
    switch (unit) {
    case SANE_UNIT_PIXEL: return " px";
    case SANE_UNIT_BIT: return " bit";
    case SANE_UNIT_MM: return " mm";
    case SANE_UNIT_DPI: return " dpi";
    case SANE_UNIT_PERCENT: return " %";
    case SANE_UNIT_MICROSECOND: return QString::fromUtf8(" \u00b5s");
    default: return {};
    }
}

// FIXED words hold SANE fixed point, so SANE_UNFIX turns 65536 into 1.0; INT words are shown
// unchanged.
double WordToNumber(const SANE_Option_Descriptor& d, SANE_Word w) { return d.type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : w; }

} // namespace

TSourceOptionsDialog::TSourceOptionsDialog(TSaneDevice& device, const QString& title, QWidget* parent)
    : QDialog(parent), device_(device) {
    setWindowTitle(title);
    // Window modality blocks only the parent window, not the whole application.
    setWindowModality(Qt::WindowModal);
    // Refresh fills the controls that Build made, so it must run second.
    Build();
    Refresh();
}

void TSourceOptionsDialog::Build() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    QFormLayout* form = nullptr;
    // Each group header gets a box with its own form. Later options are added to the latest form,
    // so each option appears under the group that precedes it.
    const auto newGroup = [&](const QString& title) {
        auto* box = new QGroupBox(title, content);
        form = new QFormLayout(box);
        column->addWidget(box);
    };
    const int n = device_.Count();
    // The loop starts at 1 because SANE's option 0 holds the option count and is not a setting.
    for (int i = 1; i < n; ++i) {
        const SANE_Option_Descriptor* d = device_.Descriptor(i);
        if (!d) continue;
        if (d->type == SANE_TYPE_GROUP) {
            newGroup(QString::fromUtf8(d->title ? d->title : ""));
            continue;
        }
        // Arrays (gamma tables) are not edited here.
        const bool word = d->type != SANE_TYPE_STRING && d->type != SANE_TYPE_BUTTON;
        // Only value types are size-checked: a word option larger than one SANE_Word is an array.
        // String and button sizes are not compared.
        if (word && d->size > SANE_Int(sizeof(SANE_Word))) continue;
        // Options that come before the first group header get an untitled group.
        if (!form) newGroup(QString());
        QWidget* control = MakeControl(i, *d);
        // Types MakeControl has no control for get neither a row nor an entry.
        if (!control) continue;
        control->setToolTip(QString::fromUtf8(d->desc ? d->desc : ""));
        // Each control sits in its own row widget, so ShowAdvanced can hide the whole row through
        // the form, label included.
        auto* row = new QWidget(content);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->addWidget(control);
        // Buttons show their title on the button itself, so their row has no label. Other rows
        // fall back to the option's name when it has no title.
        form->addRow(d->type == SANE_TYPE_BUTTON ? QString() : QString::fromUtf8(d->title ? d->title : d->name), row);
        // The entry keeps the option index rather than the descriptor, which Refresh and Control
        // look up again each time. The advanced flag is taken once, here.
        entries_.push_back({i, control, row, form, (d->cap & SANE_CAP_ADVANCED) != 0});
    }
    column->addStretch();
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    advanced_ = new QCheckBox("Show advanced options", this);
    connect(advanced_, &QCheckBox::toggled, this, [this](bool on) { ShowAdvanced(on); });
    auto* scan = new QPushButton("Scan", this);
    scan->setObjectName("Scan");
    // As the default button, Scan is triggered by Enter anywhere in the dialog.
    scan->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    connect(scan, &QPushButton::clicked, this, [this] {
        // When no OnScan is set, Scan does nothing.
        if (OnScan) OnScan();
    });
    // Cancel goes through the overridden reject, so it does not close the dialog.
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(advanced_);
    buttons->addStretch();
    buttons->addWidget(scan);
    buttons->addWidget(cancel);
    auto* all = new QVBoxLayout(this);
    all->addWidget(scroll);
    all->addLayout(buttons);
    resize(460, 520);
    // Advanced rows start hidden, matching the unchecked box.
    ShowAdvanced(false);
}

// Each control's handler writes to the device by option index and passes the resulting status to
// Changed. The function returns null for types it has no control for.
QWidget* TSourceOptionsDialog::MakeControl(int index, const SANE_Option_Descriptor& d) {
    const QString suffix = UnitSuffix(d.unit);
    switch (d.type) {
    case SANE_TYPE_BOOL: {
        auto* c = new QCheckBox;
        connect(c, &QCheckBox::toggled, this, [this, index](bool on) {
            // Refresh calls setChecked, which emits toggled; this guard stops that from writing
            // the value back. The other handlers use signals that only user actions emit
            // (activated, editingFinished).
            if (refreshing_) return;
            Changed(device_.SetWord(index, on ? SANE_TRUE : SANE_FALSE));
        });
        return c;
    }
    case SANE_TYPE_INT:
    case SANE_TYPE_FIXED:
        if (d.constraint_type == SANE_CONSTRAINT_WORD_LIST) {
            auto* c = new QComboBox;
            // Each raw word is kept as item data, so the device gets exactly the listed word and
            // Refresh can find the current one with findData.
            for (SANE_Word w : device_.WordList(index)) c->addItem(QString::number(WordToNumber(d, w)) + suffix, w);
            connect(c, &QComboBox::activated, this, [this, index, c](int at) {
                Changed(device_.SetWord(index, c->itemData(at).toInt()));
            });
            return c;
        }
        if (d.type == SANE_TYPE_FIXED) {
            auto* c = new QDoubleSpinBox;
            c->setDecimals(2);
            c->setSuffix(suffix);
            // Without a range constraint any value passes here, and the device decides.
            c->setRange(-1e9, 1e9);
            if (d.constraint_type == SANE_CONSTRAINT_RANGE) {
                // Range bounds are fixed-point words and are unfixed like the value. A quant of 0
                // means no step and leaves the default step.
                c->setRange(SANE_UNFIX(d.constraint.range->min), SANE_UNFIX(d.constraint.range->max));
                if (d.constraint.range->quant) c->setSingleStep(SANE_UNFIX(d.constraint.range->quant));
            }
            connect(c, &QDoubleSpinBox::editingFinished, this, [this, index, c] {
                Changed(device_.SetNumber(index, c->value()));
            });
            return c;
        } else {
            auto* c = new QSpinBox;
            c->setSuffix(suffix);
            // With no constraint the box covers the whole int range except its lowest value.
            c->setRange(-2147483647, 2147483647);
            if (d.constraint_type == SANE_CONSTRAINT_RANGE) {
                c->setRange(d.constraint.range->min, d.constraint.range->max);
                if (d.constraint.range->quant) c->setSingleStep(d.constraint.range->quant);
            }
            connect(c, &QSpinBox::editingFinished, this, [this, index, c] {
                Changed(device_.SetWord(index, c->value()));
            });
            return c;
        }
    case SANE_TYPE_STRING:
        if (d.constraint_type == SANE_CONSTRAINT_STRING_LIST) {
            auto* c = new QComboBox;
            // The items are the allowed strings, and the chosen text is sent to the device
            // unchanged.
            for (const std::string& s : device_.StringList(index)) c->addItem(QString::fromStdString(s));
            connect(c, &QComboBox::activated, this, [this, index, c](int at) {
                Changed(device_.SetString(index, c->itemText(at).toStdString()));
            });
            return c;
        } else {
            auto* c = new QLineEdit;
            connect(c, &QLineEdit::editingFinished, this, [this, index, c] {
                Changed(device_.SetString(index, c->text().toStdString()));
            });
            return c;
        }
    case SANE_TYPE_BUTTON: {
        auto* c = new QPushButton(QString::fromUtf8(d.title ? d.title : d.name));
        connect(c, &QPushButton::clicked, this, [this, index] {
            // Pressing may make the device change other options; Changed's Refresh shows them.
            Changed(device_.Press(index));
        });
        return c;
    }
    default: return nullptr;
    }
}

void TSourceOptionsDialog::Changed(SANE_Status status) {
    // A failed set is reported with SANE's status text under the dialog's title, and the values
    // are still re-read afterwards.
    if (status != SANE_STATUS_GOOD)
        QMessageBox::warning(this, windowTitle(), QString::fromUtf8(device_.Lib().strstatus(status)));
    // A refused or rounded value, and options that follow from this one, show what the device kept.
    Refresh();
}

void TSourceOptionsDialog::Refresh() {
    // Setting values below emits the controls' signals; while this flag is set, the check box
    // handler ignores them.
    refreshing_ = true;
    for (const TEntry& e : entries_) {
        const SANE_Option_Descriptor* d = device_.Descriptor(e.index);
        if (!d) continue;
        const bool active = SANE_OPTION_IS_ACTIVE(d->cap);
        // Inactive or read-only options stay listed but greyed out, and inactive ones keep their
        // last shown value.
        e.control->setEnabled(active && SANE_OPTION_IS_SETTABLE(d->cap));
        // Buttons have no value to read.
        if (!active || d->type == SANE_TYPE_BUTTON) continue;
        // The control's class selects the getter, mirroring MakeControl. Combos are split by
        // option type because word lists and string lists both use QComboBox.
        if (auto* c = qobject_cast<QCheckBox*>(e.control)) {
            SANE_Word w = 0;
            if (device_.GetWord(e.index, w) == SANE_STATUS_GOOD) c->setChecked(w != 0);
        } else if (auto* c = qobject_cast<QComboBox*>(e.control)) {
            if (d->type == SANE_TYPE_STRING) {
                std::string s;
                if (device_.GetString(e.index, s) == SANE_STATUS_GOOD) c->setCurrentText(QString::fromStdString(s));
            } else {
                SANE_Word w = 0;
                // A value missing from the list makes findData return -1, which leaves the combo
                // with no current item.
                if (device_.GetWord(e.index, w) == SANE_STATUS_GOOD) c->setCurrentIndex(c->findData(w));
            }
        } else if (auto* c = qobject_cast<QDoubleSpinBox*>(e.control)) {
            double v = 0;
            // GetNumber reports success as a bool, not as a SANE status.
            if (device_.GetNumber(e.index, v)) c->setValue(v);
        } else if (auto* c = qobject_cast<QSpinBox*>(e.control)) {
            SANE_Word w = 0;
            if (device_.GetWord(e.index, w) == SANE_STATUS_GOOD) c->setValue(w);
        } else if (auto* c = qobject_cast<QLineEdit*>(e.control)) {
            std::string s;
            if (device_.GetString(e.index, s) == SANE_STATUS_GOOD) c->setText(QString::fromStdString(s));
        }
    }
    refreshing_ = false;
}

// A linear search by SANE option name over the shown entries; options Build skipped are never
// found.
QWidget* TSourceOptionsDialog::Control(const char* name) const {
    for (const TEntry& e : entries_) {
        const SANE_Option_Descriptor* d = device_.Descriptor(e.index);
        if (d && d->name && std::string(d->name) == name) return e.control;
    }
    return nullptr;
}

// Disabling the whole dialog blocks every control, Scan included, while images are transferred.
void TSourceOptionsDialog::SetBusy(bool busy) { setEnabled(!busy); }

void TSourceOptionsDialog::ShowAdvanced(bool shown) {
    for (const TEntry& e : entries_)
        if (e.advanced) e.form->setRowVisible(e.row, shown);
}

void TSourceOptionsDialog::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the window open; the close box then acts exactly as Cancel.
    event->ignore();
    reject();
}

// QDialog::reject is not called, so Escape, Cancel and the close box all leave the dialog shown
// and only call OnCancel.
void TSourceOptionsDialog::reject() {
    // The source stays enabled until the application disables it, as a TWAIN source's dialog does.
    if (OnCancel) OnCancel();
}

} // namespace twain
