// The message box settings: defaults, the registration with the kit application, refused values,
// the lists it follows; and the glyph/text layout object it holds.
#include "browser/kit/GlyphTextLayout.h"
#include "browser/kit/MessageBoxSettings.h"

#include "kit/base/KitApplication.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The dialog's state right after construction, then three properties set by name, the way a form's
// stored properties reach it. DlgType takes the enumerator's name as a string and reads back as
// the enum value mtError.
TEST(KitMessageBoxDlg, DefaultsAndTheBrowsersSettings) {
    TKitMessageBoxDlg dlg;
    EXPECT_EQ(dlg.CaptionTitle(), "");
    EXPECT_EQ(dlg.Buttons(), MsgDlgButtons({mbOK}));
    EXPECT_EQ(dlg.DlgType(), mtCustom);
    EXPECT_EQ(dlg.Color(), clBtnFace);
    EXPECT_EQ(dlg.CaptionAlignment(), taLeftJustify);
    EXPECT_EQ(dlg.Position(), bpCenter);
    EXPECT_EQ(dlg.RelatePos(), brScreen);
    EXPECT_EQ(dlg.ButtonStyle(), nbsAutoDetect);
    EXPECT_EQ(dlg.Colors(), 32);
    EXPECT_FALSE(dlg.ShowHints() || dlg.PlayWave() || dlg.CaptionFill() || dlg.CustomGlyph());
    EXPECT_EQ(dlg.BoxLeft() + dlg.BoxTop() + dlg.BoxWidth() + dlg.BoxHeight(), 0);
    EXPECT_EQ(dlg.WaveList(), nullptr);
    EXPECT_EQ(dlg.MessageAlignment().Spacing(), 2);
    EXPECT_EQ(dlg.MessageFont3D().Style(), tdNone);

    // The browser's MessageDialog1, set by name as a form's stored properties are.
    dlg.setProperty("CaptionTitle", "System Error");
    dlg.setProperty("Buttons", MsgDlgButtons({mbAbort, mbRetry}));
    dlg.setProperty("DlgType", "mtError");
    EXPECT_EQ(dlg.CaptionTitle(), "System Error");
    // Buttons reads back as a bit mask with one bit per button, shifted by the button's enumerator
    // value, so the set {mbAbort, mbRetry} equals the OR of those two shifted bits.
    EXPECT_EQ(dlg.Buttons(), (1u << mbAbort) | (1u << mbRetry));
    EXPECT_EQ(dlg.DlgType(), mtError);
}

// The indexed setters pick one of several settings of the same type by number. Bound 2 reaches the
// width, flag 3 CaptionFill, strings 1 the hints, and font 1 and 3D font 1 the caption's. The
// checks beside each one show that the neighbouring setting keeps its default.
TEST(KitMessageBoxDlg, IndexedSettersAndRefusedWaveIndex) {
    TKitMessageBoxDlg dlg;
    dlg.SetBoxBound(2, 300);
    dlg.SetFlag(3, true);
    dlg.SetStrings(1, {"Stop", "Again"});
    QFont bold;
    bold.setBold(true);
    dlg.SetFont(1, bold);
    EXPECT_EQ(dlg.BoxWidth(), 300);
    EXPECT_TRUE(dlg.CaptionFill());
    EXPECT_FALSE(dlg.PlayWave());
    EXPECT_EQ(dlg.Hints(), QStringList({"Stop", "Again"}));
    EXPECT_TRUE(dlg.CaptionFont().bold());
    EXPECT_FALSE(dlg.MessageFont().bold());
    TKit3DCaption raised;
    raised.SetStyle(tdRaised);
    dlg.SetFont3D(1, raised);
    EXPECT_EQ(dlg.CaptionFont3D().Style(), tdRaised);
    EXPECT_EQ(dlg.MessageFont3D().Style(), tdNone);
    dlg.SetWaveIndex(4);
    // A negative wave index is refused, so the index set just before, 4, stays.
    dlg.SetWaveIndex(-1);
    EXPECT_EQ(dlg.WaveIndex(), 4);
}

// While dialogs live, the kit application points at the newest one. Destroying the inner dialog
// sets the pointer to null rather than back to the outer one, as the check after the inner scope
// shows.
TEST(KitMessageBoxDlg, RegisteredWithTheKitApplicationWhileItLives) {
    TKitApplication kit;
    ASSERT_EQ(KitApplication(), &kit);
    {
        TKitMessageBoxDlg first;
        EXPECT_EQ(kit.MessageBoxDlg(), &first);
        {
            TKitMessageBoxDlg second;
            EXPECT_EQ(kit.MessageBoxDlg(), &second);
        }
        EXPECT_EQ(kit.MessageBoxDlg(), nullptr);
    }
    EXPECT_EQ(kit.MessageBoxDlg(), nullptr);
}

// The dialog follows both lists it was given. Freeing the image list sets the dialog's pointer to
// null, while the wave list, still alive and just changed, stays set.
TEST(KitMessageBoxDlg, ListsAreLetGoInEitherOrder) {
    auto waves = std::make_unique<TKitWaveList>();
    auto images = std::make_unique<TKitImageList>();
    {
        TKitMessageBoxDlg dlg;
        dlg.SetWaveList(waves.get());
        dlg.SetCustomGlyphImageList(images.get());
        waves->Add();
        images.reset();
        EXPECT_EQ(dlg.CustomGlyphImageList(), nullptr);
        EXPECT_EQ(dlg.WaveList(), waves.get());
    }
    // The component went first: the list's end reaches no component any more.
    waves->Add();
    waves.reset();
}

// OnChange fires only when a setter changes a value, so setting the defaults again counts 0, while
// SetOffsetY(5) and SetAlignment(agCenter) count 2. Assign copies all five fields of source but
// fires once, not once per field.
TEST(KitGlyphTextLayout, ChangesOnlyOnChangeAndAssignsAllFive) {
    TKitGlyphTextLayout layout;
    EXPECT_EQ(layout.Alignment(), agTopLeft);
    EXPECT_EQ(layout.AlignText2Glyph(), taRight);
    EXPECT_EQ(layout.OffsetX() + layout.OffsetY(), 0);
    EXPECT_EQ(layout.Spacing(), 2);
    int changes = 0;
    layout.OnChange = [&](TKitObject*) { ++changes; };
    layout.SetSpacing(2);
    layout.SetOffset(0, 0);
    EXPECT_EQ(changes, 0);
    layout.SetOffsetY(5);
    layout.SetAlignment(agCenter);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(layout.OffsetY(), 5);

    TKitGlyphTextLayout source;
    source.SetAlignment(agBottomRight);
    source.SetAlignText2Glyph(taTopLeft);
    source.SetOffsetX(-3);
    source.SetOffsetY(7);
    source.SetSpacing(9);
    changes = 0;
    layout.Assign(&source);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(layout.Alignment(), agBottomRight);
    EXPECT_EQ(layout.AlignText2Glyph(), taTopLeft);
    EXPECT_EQ(layout.OffsetX(), -3);
    EXPECT_EQ(layout.OffsetY(), 7);
    EXPECT_EQ(layout.Spacing(), 9);
}

} // namespace
