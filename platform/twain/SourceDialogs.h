#pragma once
// The dialogs the SANE source manager shows in place of a TWAIN source's and manager's own: the
// source list, and a device's options built from what the device describes.
#include "platform/twain/SaneDevice.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <vector>

class QCheckBox;
class QFormLayout;

namespace twain {

// "Select Source": the list with the default item chosen. Returns the chosen item, or -1 when
// cancelled.
int RunSelectSourceDialog(QWidget* parent, const QStringList& items, int defaultIndex);

class TSourceOptionsDialog : public QDialog {
    Q_OBJECT

public:
    TSourceOptionsDialog(TSaneDevice& device, const QString& title, QWidget* parent);

    // "Scan", and "Cancel" or the close box.
    std::function<void()> OnScan;
    std::function<void()> OnCancel;

    // Reads every option back into its control (after the device changed others).
    void Refresh();
    // The control of the named option (null when the device has none shown).
    QWidget* Control(const char* name) const;
    void SetBusy(bool busy);

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    struct TEntry {
        int index;
        QWidget* control;
        QWidget* row;
        QFormLayout* form; // holds the row with its label
        bool advanced;
    };
    void Build();
    QWidget* MakeControl(int index, const SANE_Option_Descriptor& d);
    void Changed(SANE_Status status);
    void ShowAdvanced(bool shown);

    TSaneDevice& device_;
    std::vector<TEntry> entries_;
    QCheckBox* advanced_ = nullptr;
    bool refreshing_ = false;
};

} // namespace twain
