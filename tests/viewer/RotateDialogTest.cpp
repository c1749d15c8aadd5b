// The rotate dialog's angle for each choice and direction, and its conversion error.
#include "viewer/RotateDialog.h"

#include "kit/framed/FrEdit.h"
#include "platform/StrConvert.h"
#include "platform/qt/RadioGroup.h"

#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

struct AngleCase {
    int choice; // 0..3: 90, 180, 270, Free
    int direction; // 0 Right, 1 Left
    const char* freeText;
    long double angle;
};

// Left turns the fixed choices into 360 minus their angle. A Free angle is taken as typed to the
// right and as 360 minus it to the left. A leading blank is accepted (" 45" gives 315), and 400
// stays 400 with no reduction.
TEST(TRotateFrm, AngleForEachChoiceAndDirection) {
    const AngleCase cases[] = {
        {0, 0, "", 90},  {0, 1, "", 270}, {1, 0, "", 180},   {1, 1, "", 180},
        {2, 0, "", 270}, {2, 1, "", 90},  {3, 0, "30", 30}, {3, 1, "30", 330},
        {3, 1, " 45", 315}, {3, 0, "400", 400},
    };
    for (const AngleCase& c : cases) {
        TRotateFrm dlg(nullptr);
        QRadioButton* buttons[] = {dlg.RadioButton1, dlg.RadioButton2, dlg.RadioButton3, dlg.RadioButton4};
        buttons[c.choice]->setChecked(true);
        dlg.RadioGroup1->SetItemIndex(c.direction);
        dlg.Edit1->setText(c.freeText);
        EXPECT_EQ(dlg.Angle(), c.angle) << c.choice << " " << c.direction << " '" << c.freeText << "'";
    }
}

// A new dialog is at 90 to the right. Once Free is chosen, empty text, letters and a decimal each
// raise EConvertError, whose message quotes the text.
TEST(TRotateFrm, StartsAtNinetyToTheRightAndRefusesAFreeTextThatIsNoInteger) {
    TRotateFrm dlg(nullptr);
    EXPECT_EQ(dlg.windowTitle(), "Rotate");
    EXPECT_EQ(dlg.Angle(), 90);
    dlg.RadioButton4->setChecked(true);
    for (const char* text : {"", "abc", "12.5"}) {
        dlg.Edit1->setText(text);
        try {
            dlg.Angle();
            ADD_FAILURE() << "no error for '" << text << "'";
        } catch (const platform::EConvertError& e) {
            EXPECT_EQ(e.Message(), std::string("'") + text + "' is not a valid integer value");
        }
    }
}

} // namespace
