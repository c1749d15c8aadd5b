// A form holding each framed control, shown on a private X display and taken as a screenshot:
// the picture is kept beside the test (and in $QV_SCREENSHOT_DIR when set) for a person to look
// at; a few pixels are checked here.
#include "tests/common/TestSupport.h"
#include "tests/common/XSession.h"
#include "kit/framed/FrComboBox.h"
#include "kit/framed/FrCustomPanel.h"
#include "kit/framed/FrStatusPane.h"
#include "kit/framed/FrDialogButtons.h"
#include "kit/framed/FrEdit.h"
#include "kit/framed/FrSpinEdit.h"
#include "platform/qt/SysColors.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QTest>
#include <QToolButton>

#include <cstdlib>

namespace {

QToolButton* ToolButton(QWidget* parent, const char* text) {
    auto* b = new QToolButton(parent);
    b->setText(QString::fromLatin1(text));
    b->setAutoRaise(true);
    b->resize(25, 25);
    return b;
}

// The controls as the programs' forms use them.
struct ControlsForm {
    QWidget form;
    TFrToolbar* toolbar;
    TFrStatusBar* status;
    TFrSpinEdit* spin;

    ControlsForm() {
        form.setWindowTitle("Framed controls");
        form.resize(440, 250);
        toolbar = new TFrToolbar(&form);
        for (const char* t : {"O", "S", "C", "P"}) ToolButton(toolbar, t);
        (new TFrSpacer(toolbar))->SetGrooved(true);
        for (const char* t : {"<", ">"}) ToolButton(toolbar, t);
        (new TFrSpacer(toolbar))->SetGrooved(true);
        for (const char* t : {"F", "?"}) ToolButton(toolbar, t);
        toolbar->Loaded();

        auto* panel = new TFrCustomPanel(&form);
        panel->setGeometry(10, 40, 190, 60);
        panel->SetBorderInner(fsLowered);
        panel->SetCaption("Framed panel");

        auto* combo = new TFrComboBox(&form);
        combo->setGeometry(210, 40, 220, 22);
        combo->SetItems({"*.bmp;*.jpg;*.pcx;*.png", "*.png"});
        combo->SetFrameFlat(true);
        combo->SetFrameStyle(fsStatus);
        combo->SetFlatButtons(false);
        combo->SetText("*.png");

        auto* flatCombo = new TFrComboBox(&form);
        flatCombo->setGeometry(210, 70, 220, 22);
        flatCombo->SetFrameVisible(true);
        flatCombo->SetItems({"flat button"});
        flatCombo->SetItemIndex(0);

        auto* edit = new TFrCustomEdit(&form);
        edit->setGeometry(210, 100, 220, 22);
        edit->SetFrameVisible(true);
        edit->SetFrameStyle(fsLowered);
        edit->setText("Framed edit");

        spin = new TFrSpinEdit(&form);
        spin->setGeometry(10, 110, 80, 22);
        spin->SetMax(10000);
        spin->SetValue(1024);
        auto* spin2 = new TFrSpinEdit(&form);
        spin2->setGeometry(100, 110, 100, 22);
        spin2->SetIntegersOnly(false);
        spin2->SetDecimals(2);
        spin2->SetOrientation(orHorizontal);
        spin2->SetFlatButtons(true);
        spin2->SetValue(12.5L);

        auto* buttonsHost = new QWidget(&form);
        buttonsHost->setGeometry(0, 150, 440, 60);
        auto* buttons = new TFrDialogButtons(buttonsHost);
        buttons->SetShowHelpButton(true);
        buttons->SetShowDivider(true);

        status = new TFrStatusBar(&form);
        auto* hint = new TFrStatusPane(status);
        hint->SetCaption("Ready");
        hint->setGeometry(0, 1, 300, 18);
        auto* right = new TFrStatusPane(status);
        right->SetCaption("42 files");
        right->SetAlignment(taRightJustify);
        right->setGeometry(302, 1, 122, 18); // the grip stays in sight
    }
};

// Shows the form in the session's display until the session ends.
const bool registered = qvtest::RegisterHelper("controls-form", [](const std::vector<std::string>&) {
    int argc = 1;
    char name[] = "controls-form";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    ControlsForm f;
    f.form.move(20, 20);
    f.form.show();
    return app.exec();
});

int Brightness(const std::array<std::uint8_t, 3>& p) { return p[0] + p[1] + p[2]; }

TEST(ControlsScreenshot, FormWithEachControlOnAnXDisplay) {
    ASSERT_TRUE(registered);
    qvtest::XSession session;
    session.Start(qvtest::HelperCommand("controls-form"));
    const qvtest::WindowId window = session.WaitForWindow("^Framed controls$");
    ASSERT_NE(window, 0u);
    const std::filesystem::path png = qvtest::TestDir() / "framed-controls.png";
    session.SaveScreenshot(png, window);
    if (const char* dir = std::getenv("QV_SCREENSHOT_DIR")) std::filesystem::copy_file(png, std::filesystem::path(dir) / png.filename(), std::filesystem::copy_options::overwrite_existing);
    const qvtest::RgbImage shot = session.Screenshot(window);
    ASSERT_GE(shot.width, 440);
    ASSERT_GE(shot.height, 250);
    ControlsForm layout; // the same form here, for its geometry
    // The toolbar's groove along its top: shadow above highlight.
    EXPECT_LT(Brightness(qvtest::PixelAt(shot, 200, 0)), Brightness(qvtest::PixelAt(shot, 200, 1)));
    // The status bar's grip: a highlight ridge 4 pixels in from the corner, brighter than the
    // shadow ridge 2 further in (one row up: the grip's last row lies below the bar).
    layout.form.resize(shot.width, shot.height);
    const QRect grip = layout.status->SizeGripRect().translated(layout.status->pos());
    const int right = grip.right() + 1, bottom = grip.bottom() + 1;
    EXPECT_GT(Brightness(qvtest::PixelAt(shot, right - 3, bottom - 2)),
              Brightness(qvtest::PixelAt(shot, right - 5, bottom - 2)));
    // The spin edit's up button carries its black arrow.
    const QRect up = layout.spin->Buttons().UpButton().geometry().translated(layout.spin->Buttons().pos() + layout.spin->pos());
    bool arrow = false;
    for (int y = up.top(); y <= up.bottom(); ++y)
        for (int x = up.left(); x <= up.right(); ++x) arrow |= Brightness(qvtest::PixelAt(shot, x, y)) == 0;
    EXPECT_TRUE(arrow);
}

} // namespace
