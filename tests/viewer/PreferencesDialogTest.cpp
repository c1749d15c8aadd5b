// The preferences: first-run values, OK stores, Cancel brings back what was stored, the hot-key
// choice follows the capture mode, and "Associate All" as its box allows.
#include "viewer/PreferencesDialog.h"

#include "platform/qt/RadioGroup.h"
#include "platform/qt/Registry.h"
#include "viewer/AssociationDialog.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

QString Stored(const char* name) {
    platform::TRegistry reg(platform::HKEY_LOCAL_MACHINE);
    return reg.OpenKey("SOFTWARE\\QvViewer", false) && reg.ValueExists(name) ? reg.ReadString(name) : QString("<none>");
}

TEST(TPrefFrm, FirstRunValuesAndTheHotKeyChoiceFollowingTheCaptureMode) {
    TAssocDialog assoc;
    TPrefFrm pref(assoc);
    EXPECT_EQ(pref.windowTitle(), "Preferences");
    EXPECT_FALSE(pref.CheckBox1->isChecked());
    EXPECT_FALSE(pref.CheckBox2->isChecked());
    EXPECT_TRUE(pref.CheckBox4->isChecked());
    // First run: RadioGroup1 on index 0 and RadioGroup2 on index 3 but disabled.
    EXPECT_EQ(pref.RadioGroup1->ItemIndex(), 0);
    EXPECT_EQ(pref.RadioGroup2->ItemIndex(), 3);
    EXPECT_FALSE(pref.RadioGroup2->isEnabled());
    // RadioGroup2 is enabled at RadioGroup1 index 1 and disabled again at index 0.
    pref.RadioGroup1->Button(1)->click();
    EXPECT_TRUE(pref.RadioGroup2->isEnabled());
    pref.RadioGroup1->Button(0)->click();
    EXPECT_FALSE(pref.RadioGroup2->isEnabled());
}

TEST(TPrefFrm, OkStoresAndCancelRestoresWhatWasStored) {
    TAssocDialog assoc;
    {
        TPrefFrm pref(assoc);
        pref.CheckBox1->setChecked(true);
        pref.RadioGroup1->Button(1)->click();
        pref.RadioGroup2->SetItemIndex(1);
        pref.CheckBox4->setChecked(false);
        // OK writes each setting as a string: checkboxes as "1" or "0" and radio groups as their
        // index.
        pref.RkOkButton1->click();
        EXPECT_EQ(Stored("AutoSizeLI"), "1");
        EXPECT_EQ(Stored("ActivateUsing"), "1");
        EXPECT_EQ(Stored("HotKey"), "1");
        EXPECT_EQ(Stored("AddToMRUDocsSM"), "0");
        // Edits after OK, then Cancel: back to the stored values, not the ones shown.
        pref.CheckBox1->setChecked(false);
        pref.RadioGroup1->Button(0)->click();
        pref.RadioGroup2->SetItemIndex(2);
        // Cancel reloads from the registry, bringing back the OK'd values and RadioGroup2's
        // enabled state along with them.
        pref.RkCancelButton1->click();
        EXPECT_TRUE(pref.CheckBox1->isChecked());
        EXPECT_EQ(pref.RadioGroup1->ItemIndex(), 1);
        EXPECT_EQ(pref.RadioGroup2->ItemIndex(), 1);
        EXPECT_TRUE(pref.RadioGroup2->isEnabled());
    }
    // A new dialog (the next start) reads them back.
    TPrefFrm again(assoc);
    EXPECT_TRUE(again.CheckBox1->isChecked());
    EXPECT_FALSE(again.CheckBox4->isChecked());
    EXPECT_EQ(again.RadioGroup2->ItemIndex(), 1);
}

TEST(TPrefFrm, AssociateAllHonoursTheOffersBoxAndDeassociateAllUndoesIt) {
    const QString program = TAssocDialog::ProgramPath();
    TAssocDialog assoc;
    TPrefFrm pref(assoc);
    // With the association dialog's CheckBox1 checked, Button3 associates no extension; unchecked,
    // it associates every one in Extensions.
    assoc.CheckBox1->setChecked(true);
    pref.Button3->click();
    for (const char* ext : TAssocDialog::Extensions) EXPECT_FALSE(TAssocDialog::IsAssociated(ext, program)) << ext;
    assoc.CheckBox1->setChecked(false);
    pref.Button3->click();
    for (const char* ext : TAssocDialog::Extensions) EXPECT_TRUE(TAssocDialog::IsAssociated(ext, program)) << ext;
    // Button4 removes every association again.
    pref.Button4->click();
    for (const char* ext : TAssocDialog::Extensions) EXPECT_FALSE(TAssocDialog::IsAssociated(ext, program)) << ext;
}

} // namespace
