// The about box: the texts it takes from its properties, the version block and the kit
// application, and the layout of the box it builds.
#include "kit/base/AboutDialog.h"

#include "kit/base/KitFormStyler.h"
#include "kit/base/KitLabels.h"
#include "platform/ExeVersion.h"
#include "platform/qt/Application.h"
#include "platform/qt/Form.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Casts the running application object to the platform class so tests can set its title;
// dynamic_cast yields null when the instance is of another type, so the tests need the runner to
// create a platform::Application.
platform::Application* App() { return dynamic_cast<platform::Application*>(QCoreApplication::instance()); }

// What the box showed, copied before it closes.
struct Label {
    QRect geometry;
    QString caption;
    bool hidden;
    // The label's jump mode; the layout test expects the link row to be in jmInternet.
    TKitJumpModes mode;
    QFont font;
    // The 3D caption style taken from the label's Font3D; the layout test expects the name row to
    // be tdSunken.
    TKitThreeDStyle style;
    // These accessors let the layout checks read the copied geometry the way they would read a
    // live widget.
    int x() const { return geometry.x(); }
    int y() const { return geometry.y(); }
    int height() const { return geometry.height(); }
};

// A push button's geometry, tooltip and default flag, copied because the form is closed once
// OnCustomize returns.
struct Button {
    QRect geometry;
    QString toolTip;
    bool isDefault;
};

// Everything the tests inspect after Execute has returned and the form is gone.
struct Built {
    std::vector<Label> labels; // in creation order
    std::optional<Button> ok;
    std::optional<Button> custom;
    // The form's whole size; the tests compare its width and height across icon styles and
    // CaptionFill.
    QSize client;
    QString caption;
    int bar = 0; // the caption bar's height with CaptionFill
};

// Gives nullopt when findChild found no button of that name, so a missing button is not mistaken
// for one with an empty rectangle.
std::optional<Button> ButtonOf(QPushButton* b) {
    if (!b) return std::nullopt;
    return Button{b->geometry(), b->toolTip(), b->isDefault()};
}

// Runs the box; OnCustomize records what was built and closes it.
Built RunBox(TKitAboutDlg& dlg) {
    Built built;
    // The lambda holds built by reference, which stays valid because RunBox returns only after
    // Execute has.
    dlg.OnCustomize = [&](QObject*, platform::TForm* form) {
        // Only direct children that are TKitSimpleLabel are kept, in the order children() lists
        // them, so the tests can index rows by position.
        for (QObject* child : form->children())
            if (auto* l = qobject_cast<TKitSimpleLabel*>(child))
                built.labels.push_back({l->geometry(), l->Caption(), l->isHidden(), l->JumpMode(), l->font(),
                                        l->Font3D().Style()});
        // Buttons are found by object name; a button without that name is recorded as absent.
        built.ok = ButtonOf(form->findChild<QPushButton*>("OKButton"));
        built.custom = ButtonOf(form->findChild<QPushButton*>("CustomButton"));
        built.client = form->size();
        built.caption = form->Caption();
        // bar stays 0 when the form has no styler or the styler has no caption bar.
        if (auto* styler = form->findChild<TKitFormStyler*>(); styler && styler->CaptionBar())
            built.bar = styler->CaptionBar()->height();
        // The OK button must sit 6 pixels from the right and bottom edges; QRect::right() is the
        // last pixel column, hence the +1. For example, x 250 and width 80 give right() 329, so
        // the form must be 329 + 1 + 6 = 336 wide.
        if (built.ok) {
            const QRect ok = built.ok->geometry;
            EXPECT_EQ(ok.right() + 1 + 6, form->width());
            EXPECT_EQ(ok.bottom() + 1 + 6, form->height());
        }
        // The close is queued with a zero-delay timer so it runs from the form's own event loop
        // after OnCustomize has returned.
        QTimer::singleShot(0, form, &QWidget::close);
    };
    // Execute is expected to return true even though the form is closed this way rather than
    // through OK.
    EXPECT_TRUE(dlg.Execute());
    return built;
}

// With no properties set, the name comes from the application title and the caption wraps it as
// "Info <title>..."; each setter then overrides its own text.
TEST(KitAboutDlg, Texts) {
    App()->SetTitle("QvTest");
    TKitAboutDlg dlg;
    EXPECT_EQ(dlg.NameText(), "QvTest");
    EXPECT_EQ(dlg.CaptionText(), "Info QvTest...");
    EXPECT_EQ(dlg.VersionText(), "Version ");
    EXPECT_EQ(dlg.CopyrightText(), "");
    dlg.SetAppname("QvViewer");
    dlg.SetCaptionTitle("QvViewer");
    dlg.SetVersion("Version 2.1");
    EXPECT_EQ(dlg.NameText(), "QvViewer");
    EXPECT_EQ(dlg.CaptionText(), "QvViewer");
    EXPECT_EQ(dlg.VersionText(), "Version 2.1");
    // SystemInfoText is static. The first argument is printed as given, followed by " KB", then
    // the count, "x ", the architecture and " or compatible" on a second line. The LL literal is
    // larger than a 32-bit int, so this also checks that the figure is not truncated.
    EXPECT_EQ(TKitAboutDlg::SystemInfoText(3000000000LL, 4, "x86_64"), "3000000000 KB\n4x x86_64 or compatible");
}

TEST(KitAboutDlg, TextsFromTheVersionBlock) {
    App()->SetTitle("QvTest");
    // The version block is set for the whole process, so it is cleared again at the end of this
    // test.
    platform::SetExeVersionInfo({{"ProductName", "QvProduct"}, {"FileVersion", "1.2.3"}, {"ProductVersion", "9"},
                                 {"LegalCopyright", "(C) Us"}, {"FileDescription", "Does things"}});
    TKitAboutDlg dlg;
    EXPECT_EQ(dlg.VersionText(), "Version "); // only with UseResInfo
    // With UseResInfo on, the texts come from the version block instead of the properties and the
    // application title.
    dlg.SetUseResInfo(true);
    EXPECT_EQ(dlg.NameText(), "QvProduct");
    EXPECT_EQ(dlg.VersionText(), "Version 1.2.3"); // the file version, not the product's
    EXPECT_EQ(dlg.DescriptionText(), "Does things");
    EXPECT_EQ(dlg.CopyrightText(), "\n(C) Us");
    // An empty list clears the block for the tests that follow; EXPECT failures do not return
    // early, so this line is always reached.
    platform::SetExeVersionInfo({});
}

TEST(KitAboutDlg, CaptionFillGrowsTheBoxByItsBar) {
    TKitAboutDlg plain;
    // Both boxes use icon style 0, so CaptionFill is the only difference between them.
    plain.SetIconStyle(0);
    const Built without = RunBox(plain);
    TKitAboutDlg filled;
    filled.SetIconStyle(0);
    filled.SetCaptionFill(true);
    const Built with = RunBox(filled); // the OK button keeps its margin to the bottom
    ASSERT_GT(with.bar, 0);
    // The box grows by exactly the bar's height and by nothing else.
    EXPECT_EQ(with.client.height(), without.client.height() + with.bar);
    ASSERT_TRUE(with.ok && without.ok);
    // The OK button moves down by the bar's height and keeps its x; together with RunBox's margin
    // checks, the whole box shifts under the bar.
    EXPECT_EQ(with.ok->geometry, without.ok->geometry.translated(0, with.bar));
}

TEST(KitAboutDlg, LayoutByIconStyle) {
    // width is the expected client width; textX and nameY are the expected top-left corner of the
    // name label.
    struct Case {
        int iconStyle;
        int width;
        int textX;
        int nameY;
    };
    // A solid 32x32 pixmap gives the box an icon to lay the text out beside.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::red);
    for (const Case& c : {Case{0, 340, 10, 10}, Case{1, 410, 60, 12}, Case{2, 440, 90, 24}}) {
        SCOPED_TRACE(c.iconStyle);
        TKitAboutDlg dlg;
        dlg.SetIcon(QIcon(pixmap));
        dlg.SetIconStyle(c.iconStyle);
        dlg.SetAppname("Name");
        dlg.SetDescription("What it does");
        dlg.SetCopyright("(C) Someone");
        dlg.SetJump("https://example.org/");
        dlg.SetCustomButton("More");
        dlg.SetHints({"OK hint"}); // shorter than three: the others get none
        const Built b = RunBox(dlg);
        ASSERT_EQ(b.labels.size(), 7u); // name, version, description, copyright, link, two information columns
        EXPECT_EQ(b.client.width(), c.width);
        const Label& name = b.labels[0];
        EXPECT_EQ(name.geometry.topLeft(), QPoint(c.textX, c.nameY));
        // The name row is drawn as sunken 3D text in bold 22-point type.
        EXPECT_EQ(name.style, tdSunken);
        EXPECT_TRUE(name.font.bold());
        EXPECT_EQ(name.font.pointSize(), 22);
        // Rows and their gaps: name 10 (at least to 66 or 60 beside a plain icon or none), version 4,
        // description 24, copyright 1.
        const int minAfterName = c.iconStyle == 1 ? 66 : c.iconStyle == 0 ? 60 : 0;
        EXPECT_EQ(b.labels[1].y(), std::max(name.y() + name.height() + 10, minAfterName));
        EXPECT_EQ(b.labels[2].y(), b.labels[1].y() + b.labels[1].height() + 4);
        EXPECT_EQ(b.labels[3].y(), b.labels[2].y() + b.labels[2].height() + 24);
        EXPECT_EQ(b.labels[4].y(), b.labels[3].y() + b.labels[3].height() + 1);
        EXPECT_EQ(b.labels[4].mode, jmInternet);
        EXPECT_EQ(b.labels[4].caption, "https://example.org/");
        // The two information columns are 150 pixels apart horizontally.
        EXPECT_EQ(b.labels[6].x(), b.labels[5].x() + 150);
        EXPECT_TRUE(b.labels[6].caption.endsWith(" or compatible"));
        // The second column is the two-line SystemInfoText form: one newline, ending in " or
        // compatible".
        EXPECT_EQ(b.labels[6].caption.count('\n'), 1);
        ASSERT_TRUE(b.custom && b.ok);
        // The custom button sits to the left of OK with a 6-pixel gap.
        EXPECT_EQ(b.custom->geometry.right() + 1 + 6, b.ok->geometry.x());
        EXPECT_EQ(b.ok->toolTip, "OK hint");
        // The hint list holds only one entry, so only OK gets a tooltip.
        EXPECT_TRUE(b.custom->toolTip.isEmpty());
        EXPECT_TRUE(b.ok->isDefault);
    }
}

TEST(KitAboutDlg, AnEmptyLinkKeepsItsGap) {
    TKitAboutDlg dlg;
    dlg.SetIconStyle(0);
    dlg.SetCopyright("(C)");
    const Built b = RunBox(dlg);
    ASSERT_EQ(b.labels.size(), 6u); // no description row: only its gap
    // No jump text was set, so the link label is created but hidden.
    EXPECT_TRUE(b.labels[3].hidden);
    EXPECT_FALSE(b.labels[2].hidden);
    EXPECT_EQ(b.labels[2].y(), b.labels[1].y() + b.labels[1].height() + 4 + 24);
}

TEST(KitAboutDlg, OtherStylesShowTheDesktopBox) {
    TKitAboutDlg dlg;
    // Style 0 makes Execute show a QMessageBox instead of the kit form.
    dlg.SetStyle(0);
    dlg.SetAppname("QvViewer");
    dlg.SetCopyright("(C) Someone");
    QString title, text;
    // Queued before Execute, this timer runs inside the message box's modal loop and reads it
    // through activeModalWidget; if no box is modal, title and text stay empty and the checks
    // below fail.
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            title = box->windowTitle();
            text = box->text();
            box->close();
        }
    });
    EXPECT_TRUE(dlg.Execute());
    EXPECT_EQ(title, "About QvViewer");
    EXPECT_EQ(text, "QvViewer\n(C) Someone");
}

} // namespace
