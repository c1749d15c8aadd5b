// The kit's visible pieces as a person meets them: a form with the caption styler, a tiled
// background, 3D and link labels and a rich label, and the about box, each shown by a helper
// process on a private X display and checked in a screenshot (kept as PNG in the test folder).
#include "kit/RichLabel.h"
#include "kit/base/KitFormStyler.h"
#include "kit/base/KitLabels.h"
#include "kit/base/ListContainers.h"
#include "kit/base/AboutDialog.h"
#include "platform/qt/Application.h"
#include "platform/qt/Form.h"
#include "tests/common/TestSupport.h"
#include "tests/common/XSession.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

TKitSimpleLabel* Label3D(QWidget* parent, const QString& text, TKitThreeDStyle style, int y) {
    auto* label = new TKitSimpleLabel(parent);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(20);
    f.setBold(true);
    label->setFont(f);
    label->Font3D().SetStyle(style);
    label->Font3D().SetLightDepth(2);
    label->Font3D().SetShadowDepth(2);
    label->SetCaption(text);
    label->move(10, y);
    return label;
}

QImage Checker() {
    QImage tile(16, 16, QImage::Format_RGB32);
    tile.fill(QColor(236, 233, 216));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) tile.setPixel(x, y, qRgb(220, 226, 236));
    return tile;
}

int ShowcaseHelper(const std::vector<std::string>&) {
    int argc = 1;
    char name[] = "showcase";
    char* argv[] = {name, nullptr};
    platform::Application app(argc, argv);
    platform::TForm form;
    form.SetCaption("Kit showcase");
    form.resize(420, 330);
    TKitBitmapList tiles;
    tiles.Items(tiles.Add())->SetBitmap(Checker());
    auto* back = new TKitBack(&form);
    back->SetImageList(&tiles);
    auto* styler = new TKitFormStyler(&form);
    styler->SetOptions(fsUseFormCaption | fsInactiveGradient | fsAdjustRect);
    styler->Font3D().SetStyle(tdRaisedShadow);
    Label3D(&form, "Sunken", tdSunken, 10);
    Label3D(&form, "Raised", tdRaised, 40);
    Label3D(&form, "Raised shadow", tdRaisedShadow, 70);
    Label3D(&form, "Shadow", tdShadow, 100);
    auto* link = new TKitSimpleLabel(&form);
    link->SetCaption("https://example.org/");
    link->SetJumpMode(jmInternet);
    link->move(10, 140);
    auto* rich = new TPlusLabel(&form);
    rich->SetWordWrap(true);
    rich->SetAutoSize(false);
    rich->SetTransparent(true);
    rich->SetLineHeight(15);
    rich->setGeometry(10, 165, 400, 100);
    const QString b = QChar(2), i = QChar(1), u = QChar(21), h = QChar(3), t = QChar(9), d = QChar(16);
    rich->SetCaption("Plain, " + b + "bold" + b + ", " + i + "italic" + i + ", " + u + "underlined" + u + " and " + h +
                     "highlighted" + h + " text that wraps at the label's right edge." + "\r\n" + "Tab" + t + "stop" + t +
                     "and a dash fill:" + d + "\r\n&Accelerator");
    form.Loaded();
    form.show();
    return app.exec();
}

// "fill" asks for the caption fill.
int AboutHelper(const std::vector<std::string>& args) {
    int argc = 1;
    char name[] = "about";
    char* argv[] = {name, nullptr};
    platform::Application app(argc, argv);
    app.SetTitle("QvViewer");
    QPixmap icon(32, 32);
    icon.fill(QColor(40, 90, 160));
    TKitAboutDlg dlg;
    dlg.SetIcon(QIcon(icon));
    dlg.SetAppname("QvViewer");
    dlg.SetCaptionTitle("About QvViewer");
    dlg.SetVersion("Version 0.1");
    dlg.SetDescription("Image viewer and light editor");
    dlg.SetCopyright("Copyright (C) the QvViewer developers");
    dlg.SetJump("https://example.org/qvviewer");
    dlg.SetCaptionFill(!args.empty() && args[0] == "fill");
    dlg.Execute();
    return 0;
}

const bool registered =
    qvtest::RegisterHelper("kit-showcase", ShowcaseHelper) && qvtest::RegisterHelper("kit-about", AboutHelper);

bool Near(const std::array<std::uint8_t, 3>& p, int r, int g, int b) {
    return std::abs(p[0] - r) <= 2 && std::abs(p[1] - g) <= 2 && std::abs(p[2] - b) <= 2;
}

TEST(KitScreenshot, StyledFormWithLabels) {
    ASSERT_TRUE(registered);
    qvtest::XSession session;
    session.Start(qvtest::HelperCommand("kit-showcase"));
    const qvtest::WindowId window = session.WaitForWindow("Kit showcase");
    ASSERT_NE(window, 0u);
    session.Activate(window);
    const fs::path png = qvtest::TestDir() / "showcase.png";
    session.SaveScreenshot(png, window);
    const qvtest::RgbImage shot = session.Screenshot(window);
    ASSERT_GT(shot.width, 400);
    // The caption bar's gradient runs from black on the left to the caption colour.
    EXPECT_TRUE(Near(qvtest::PixelAt(shot, 1, 1), 0, 0, 0));
    EXPECT_TRUE(Near(qvtest::PixelAt(shot, shot.width / 2, 1), 0, 0, 64)) << int(qvtest::PixelAt(shot, shot.width / 2, 1)[2]);
    // The tiled background below the bar.
    const int bar = shot.height - 330;
    EXPECT_TRUE(Near(qvtest::PixelAt(shot, 405, bar + 300), 220, 226, 236) ||
                Near(qvtest::PixelAt(shot, 405, bar + 300), 236, 233, 216));
}

TEST(KitScreenshot, AboutBox) {
    qvtest::XSession session;
    int plainHeight = 0;
    for (const std::string variant : {"plain", "fill"}) {
        SCOPED_TRACE(variant);
        session.Start(qvtest::HelperCommand("kit-about", {variant}));
        const qvtest::WindowId window = session.WaitForWindow("About QvViewer");
        ASSERT_NE(window, 0u);
        session.Activate(window);
        session.SaveScreenshot(qvtest::TestDir() / ("about-" + variant + ".png"), window);
        const qvtest::WindowGeometry g = session.Geometry(window);
        const qvtest::RgbImage shot = session.Screenshot(window);
        EXPECT_EQ(g.width, 440);
        if (variant == "plain") {
            plainHeight = g.height;
        } else {
            // The caption bar is the form's own (black at its left end) and the form grew by it:
            // the OK button's lower edge keeps its margin above the bottom.
            EXPECT_TRUE(Near(qvtest::PixelAt(shot, 1, 1), 0, 0, 0));
            EXPECT_GT(g.height, plainHeight);
            const auto buttonBottom = qvtest::PixelAt(shot, shot.width - 6 - 10, shot.height - 6 - 1);
            const auto belowIt = qvtest::PixelAt(shot, shot.width - 6 - 10, shot.height - 3);
            EXPECT_NE(buttonBottom, belowIt) << "the button's edge is not shown";
            // A dialog's caption has the close box alone: left of it the gradient goes on, whose
            // strips have one colour from top to bottom.
            int bar = 1;
            while (bar < shot.height && Near(qvtest::PixelAt(shot, 1, bar), 0, 0, 0)) ++bar;
            const auto inBox = [&](int slot, int y) { return qvtest::PixelAt(shot, shot.width - (slot + 1) * bar + 4, y); };
            EXPECT_NE(inBox(0, bar - 5), inBox(0, 1)) << "no close box";
            EXPECT_EQ(inBox(1, bar - 5), inBox(1, 1)) << "a box left of the close box";
        }
        session.Key({"Escape"});
        EXPECT_TRUE(session.WaitForNoWindow("About QvViewer"));
    }
}

} // namespace
