/*
 * Both list references get a callback to ListChanged. The constructor registers the component with
 * the kit application, and the destructor clears that registration only when it still points here,
 * so a newer instance stays registered.
 */
#include "browser/kit/MessageBoxSettings.h"

#include "kit/base/KitApplication.h"

TKitMessageBoxDlg::TKitMessageBoxDlg(QObject* owner)
    : TKitContainerComponent(owner), color_(clBtnFace), glyphList_([this] { ListChanged(); }),
      waveList_([this] { ListChanged(); }) {
    if (TKitApplication* kit = KitApplication()) kit->SetMessageBoxDlg(this);
}

TKitMessageBoxDlg::~TKitMessageBoxDlg() {
    TKitApplication* kit = KitApplication();
    if (kit && kit->MessageBoxDlg() == this) kit->SetMessageBoxDlg(nullptr);
}

void TKitMessageBoxDlg::SetFont(int index, const QFont& font) { fonts_[Slot(index, 3)] = font; }

void TKitMessageBoxDlg::SetWaveIndex(int index) {
    if (index >= 0) waveIndex_ = index;
}
