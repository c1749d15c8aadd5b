// Form placement: the placement text, limits, colour and font values, drops and snapping
// (offscreen; the window-manager round trip runs under Xvfb elsewhere).
#include "kit/base/KitApplication.h"
#include "kit/base/KitForm.h"

#include "platform/qt/Application.h"
#include "platform/qt/Registry.h"
#include "platform/qt/SysColors.h"
#include "platform/qt/WindowPlacement.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QUrl>

#include <cstdlib>
#include <filesystem>
#include <fstream>

// A form subclass whose class name supplies the placement key: the kit form attached in its
// constructor turns it into "FrameForm", which the fixture writes under section "Common".
class TFrameForm : public platform::TForm {
    Q_OBJECT
public:
    // Every test starts from global ini use, auto centre, auto show, adapt-to-resolution and
    // restore-once. A 300x200 client size is also what a refused placement falls back to, centred
    // on the primary screen.
    TFrameForm() {
        kitForm = new TKitForm(this);
        kitForm->SetIniUse(TKitIniUse::ioUseGlobal);
        kitForm->SetOptions(foAutoCenter | foAutoShow | foTryAdaptRes | foRestoreOnce);
        resize(300, 200);
    }
    // DoDestroy runs here, while the derived form is still whole; the tests that expect the
    // placement written when the form goes out of scope depend on this call.
    ~TFrameForm() override { DoDestroy(); }
    TKitForm* kitForm;
};

namespace {

// The primary screen's full size, not its work area; the centred and clamped expectations below
// are computed from it.
QSize Screen() { return QGuiApplication::primaryScreen()->geometry().size(); }

struct PlacementFixture : ::testing::Test {
    TKitApplication app;
    void Store(const QString& text) { app.IniCtrl()->WriteValue("Common", "FrameForm", text); }
    QString Stored(const QString& name = "FrameForm") { return app.IniCtrl()->ReadValue("Common", name, "<none>"); }
};

// The key is the owner's class name without its first letter (TFrameForm gives FrameForm); a plain
// QObject owner yields "Form" instead.
TEST_F(PlacementFixture, IniKeyDefaultsToTheFormClassLessItsFirstLetter) {
    TFrameForm form;
    EXPECT_EQ(form.kitForm->IniKey(), "FrameForm");
    QObject other;
    EXPECT_EQ(TKitForm(&other).IniKey(), "Form");
    EXPECT_EQ(form.kitForm->Section(), "Common");
}

// The text is 200, two fields, then left, top, right and bottom. So "200,0,1,20,30,320,230" puts
// the frame at (20,30) with a 300x200 client. Too few fields, a non-number, right not past left,
// bottom not below top, or a lead other than 200 all count as no data.
TEST_F(PlacementFixture, StoredTextsTable) {
    const int sw = Screen().width(), sh = Screen().height();
    struct Case {
        QString text;
        QRect geometry; // x, y, w, h expected (client size, frame position)
        bool noData;
    };
    // For an 800x600 screen this is (250,200,300,200); every refused text must land here.
    const QRect centred((sw - 300) / 2, (sh - 200) / 2, 300, 200);
    const Case cases[] = {
        {"200,0,1,20,30,320,230", QRect(20, 30, 300, 200), false},
        {"200,0,1,-50,-40,150,60", QRect(-50, -40, 200, 100), false},    // partly on the screen: kept
        {QString("200,0,1,100,10,%1,110").arg(100 + sw + 100), QRect(-100, 10, sw + 100, 100), false}, // right clamped, width kept
        {QString("200,0,1,5,%1,105,%2").arg(sh - 10).arg(sh + 40), QRect(5, sh - 50, 100, 50), false}, // bottom clamped
        {"200,1,2,3", centred, true},
        {"200,0,1,500,500,100,100", centred, true}, // numeric, but right before left: no size
        {"200,0,1,20,30,20,230", centred, true},     // no width
        {"200,0,1,20,30,320,30", centred, true},     // no height
        {"200,0,1,x,60,880,660", centred, true},
        {"201,0,1,20,30,320,230", centred, true},
        {"", centred, true},
    };
    // Each case builds a fresh form after storing its text, and counts OnNoRestoreData calls.
    // Loaded comes before RestorePlacement, as the kit form's setup expects.
    for (const auto& c : cases) {
        Store(c.text);
        TFrameForm form;
        int noData = 0;
        form.kitForm->OnNoRestoreData = [&](QObject*) { ++noData; };
        form.Loaded();
        form.kitForm->RestorePlacement();
        // The clamping cases follow from the stored edges. Left 100 with right sw+200 gives width
        // sw+100; moving the right edge back to sw puts left at -100. Top sh-10 with bottom sh+40
        // gives height 50, so top ends at sh-50.
        EXPECT_EQ(QRect(form.pos(), form.size()), c.geometry) << c.text.toStdString();
        EXPECT_EQ(noData, c.noData ? 1 : 0) << c.text.toStdString();
    }
}

// With track minimums of 250x150, a stored 100-wide or 50-high client is refused outright and not
// stretched, so the form stays centred and OnNoRestoreData fires once.
TEST_F(PlacementFixture, AStoredSizeBelowTheFormsMinimumIsNoPlacement) {
    const QRect centred((Screen().width() - 300) / 2, (Screen().height() - 200) / 2, 300, 200);
    for (const char* text : {"200,0,1,20,30,120,230", "200,0,1,20,30,320,80"}) {
        Store(text);
        TFrameForm form;
        form.kitForm->SetTrackMinWidth(250);
        form.kitForm->SetTrackMinHeight(150);
        int noData = 0;
        form.kitForm->OnNoRestoreData = [&](QObject*) { ++noData; };
        form.Loaded();
        form.kitForm->RestorePlacement();
        EXPECT_EQ(QRect(form.pos(), form.size()), centred) << text;
        EXPECT_EQ(noData, 1) << text;
    }
}

// After moving to (40,50), the 300x200 client is written as right 340 and bottom 250. The default
// save options leave out colour and font, so their previously stored keys are removed rather than
// kept.
TEST_F(PlacementFixture, SaveWritesThePlacementTextAndDropsColourAndFontWhenNotAsked) {
    Store("200,0,1,20,30,320,230");
    app.IniCtrl()->WriteValue("Common", "FrameFormColor", "clRed");
    {
        TFrameForm form;
        form.Loaded();
        form.kitForm->RestorePlacement();
        EXPECT_EQ(form.kitForm->PlacementText(), "200,0,1,20,30,320,230");
        form.move(40, 50);
    } // destroyed: saved
    EXPECT_EQ(Stored(), "200,0,1,40,50,340,250");
    EXPECT_EQ(Stored("FrameFormColor"), "<none>");
    EXPECT_EQ(Stored("FrameFormFont"), "<none>");
    // The viewer's key: current user, Software\<title>\Common.
    platform::TRegistry reg(platform::HKEY_CURRENT_USER);
    EXPECT_TRUE(reg.OpenKeyReadOnly("\\" + app.DefaultRegistryPath() + "Common"));
}

// Nothing can be written because a plain file sits where the store's folder should be. The test
// passes only if the form's destruction neither throws nor leaves a value behind.
TEST_F(PlacementFixture, APlacementTheStoreCannotTakeIsLostQuietlyWhenTheFormGoes) {
    // The store's folder is a plain file: every write fails, and the form is being destroyed.
    const std::filesystem::path store = std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "qvviewer" / "registry";
    // Clears any store left by earlier tests before putting a file in its place.
    std::filesystem::remove_all(store);
    std::filesystem::create_directories(store.parent_path());
    std::ofstream(store) << "not a folder";
    {
        TFrameForm form;
        form.Loaded();
        form.move(40, 50);
    }
    EXPECT_EQ(Stored(), "<none>");
}

// A third field of 3 restores maximized, while the normal rectangle still holds the stored edges.
TEST_F(PlacementFixture, StateAndAutoShow) {
    Store("200,0,3,20,30,320,230");
    {
        TFrameForm form;
        form.Loaded();
        form.kitForm->RestorePlacement();
        EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);
        EXPECT_EQ(platform::GetWindowPlacement(&form).rcNormalPosition, Rect(20, 30, 320, 230));
    }
    // With options cleared, foAutoShow is off, so the form hides itself again after its show
    // handler restores the placement.
    Store("200,0,1,20,30,320,230");
    TFrameForm hidden;
    hidden.kitForm->SetOptions(0);
    hidden.Loaded();
    hidden.show(); // restores in its show handler, then hides
    QCoreApplication::processEvents();
    EXPECT_FALSE(hidden.isVisible());
}

// With foRestoreOnce, only the first show applies the stored position, so the move to (60,70)
// survives the second show. The form's own OnShow still runs on both shows.
TEST_F(PlacementFixture, RestoreOnceKeepsAMovedFormAndStillRunsTheFormsOnShow) {
    Store("200,0,1,20,30,320,230");
    TFrameForm form;
    int ownShows = 0;
    form.OnShow = [&](QObject*) { ++ownShows; };
    form.Loaded();
    form.show();
    EXPECT_EQ(form.pos(), QPoint(20, 30));
    form.hide();
    form.move(60, 70);
    form.show();
    EXPECT_EQ(form.pos(), QPoint(60, 70));
    EXPECT_EQ(ownShows, 2);
}

// Colour and font are saved only when soColor and soFont are in the save options. The font text is
// family, size, colour name, then four flags; bold is the first flag.
TEST_F(PlacementFixture, ColourAndFontValues) {
    TFrameForm form;
    form.kitForm->SetIniSaveOptions(soPos | soSize | soState | soColor | soFont);
    form.Loaded();
    form.SetColor(clRed);
    QFont f("DejaVu Sans", 12);
    f.setBold(true);
    form.setFont(f);
    form.kitForm->SavePlacement();
    EXPECT_EQ(Stored("FrameFormColor"), "clRed");
    EXPECT_EQ(Stored("FrameFormFont"), "DejaVu Sans,12," + platform::ColorToString(platform::ToTColor(form.palette().color(QPalette::WindowText))) + ",1,0,0,0");
    // A second form with the same key reads the colour and font back on restore.
    TFrameForm back;
    back.kitForm->SetIniSaveOptions(soPos | soColor | soFont);
    back.Loaded();
    back.kitForm->RestorePlacement();
    EXPECT_EQ(back.Color(), clRed);
    EXPECT_EQ(back.font().family(), "DejaVu Sans");
    EXPECT_TRUE(back.font().bold());
}

// The font text needs exactly seven fields. A size that is not a number becomes 10. A rejected
// text, whether from a short field list or an unknown colour name, leaves the font unchanged and
// returns false.
TEST(KitFontText, ParseTable) {
    QFont font("Base", 9);
    TColor color = clBlack;
    EXPECT_TRUE(KitTextToFont("Serif,x,clBlue,0,1,1,0", font, color));
    EXPECT_EQ(font.pointSize(), 10); // size "x" counts as 10
    EXPECT_TRUE(font.italic() && font.underline() && !font.bold());
    EXPECT_EQ(color, clBlue);
    QFont untouched("Base", 9);
    EXPECT_FALSE(KitTextToFont("Serif,12,clBlue,0,1,1", untouched, color));    // 6 fields
    EXPECT_FALSE(KitTextToFont("Serif,12,notacolour,0,1,1,0", untouched, color)); // corrupt colour
    EXPECT_EQ(untouched.family(), "Base");
    EXPECT_EQ(KitFontToText(font, clBlue), "Serif,10,clBlue,0,1,1,0");
}

// A negative maximum from -1 to -100 means that fraction of the screen (-2 gives half the width).
// A value below -100 is ignored and the previous value kept. A maximum below the minimum, or a
// minimum above a positive maximum, is refused. A maximum beyond the screen is cut to the screen
// in the effective limits.
TEST_F(PlacementFixture, LimitsResolveScreenFractionsAndRefuseContradictions) {
    TFrameForm form;
    TKitForm& k = *form.kitForm;
    k.SetTrackMaxWidth(-2);
    EXPECT_EQ(k.EffectiveLimits().maxW, Screen().width() / 2);
    k.SetTrackMaxWidth(-200); // below -100: ignored
    EXPECT_EQ(k.TrackMaxWidth(), -2);
    k.SetTrackMaxWidth(0);
    k.SetTrackMinWidth(400);
    k.SetTrackMaxWidth(300); // below the effective min: refused
    EXPECT_EQ(k.TrackMaxWidth(), 0);
    k.SetTrackMaxHeight(Screen().height() * 2); // cut to the screen
    EXPECT_EQ(k.EffectiveLimits().maxH, Screen().height());
    k.SetTrackMinHeight(Screen().height() * 3); // above a positive max: refused
    EXPECT_EQ(k.TrackMinHeight(), 0);
    form.Loaded();
    form.resize(100, 100);
    // The 400 minimum width survives an explicit resize to 100 once the form is shown.
    form.show();
    EXPECT_EQ(form.width(), 400); // the minimum width holds
}

// On an 800x600 area with a 100x80 form, 30 pixels from an edge snaps and 50 does not. (700,500)
// snaps its bottom edge down to 600, giving top 520. An off-screen left of -10 snaps to 0. After
// SetSides(adTop), only the top edge attracts.
TEST(KitAutoDock, SnapsWithinTheDistances) {
    TKitAutoDockObject dock;
    struct {
        int left, top, wantLeft, wantTop;
    } cases[] = {{30, 30, 0, 0}, {50, 50, 50, 50}, {700, 500, 800 - 100, 600 - 80}, {-10, 200, 0, 200}};
    for (const auto& c : cases) {
        int l = c.left, t = c.top;
        dock.Snap(l, t, 100, 80, 800, 600);
        EXPECT_EQ(QPoint(l, t), QPoint(c.wantLeft, c.wantTop)) << c.left << "," << c.top;
    }
    dock.SetSides(adTop);
    int l = 10, t = 10;
    dock.Snap(l, t, 100, 80, 800, 600);
    EXPECT_EQ(QPoint(l, t), QPoint(10, 0));
}

// Only local files are passed on; the http URL is dropped. Names are upper-cased and not
// truncated, even the 309-character one, and count always matches the list.
TEST_F(PlacementFixture, DroppedFilesArriveWholeAndCased) {
    TFrameForm form;
    form.kitForm->SetAcceptFiles(true);
    form.kitForm->SetCharCase(TKitCharCase::ccUpperCase);
    QStringList got;
    form.kitForm->OnFMDragDrop = [&](QObject*, int count, int, int, const QStringList& files) {
        EXPECT_EQ(count, files.size());
        got = files;
    };
    form.Loaded();
    EXPECT_TRUE(form.acceptDrops());
    const QString longName = "/tmp/" + QString(300, 'a') + ".png";
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(longName), QUrl("http://example.invalid/x.png"), QUrl::fromLocalFile("/tmp/b.gif")});
    // Qt delivers a drop to the widget that accepted the drag's entry.
    QDragEnterEvent enter(QPoint(5, 6), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // The drop is only delivered after the drag-enter is accepted, so that step cannot be skipped.
    QCoreApplication::sendEvent(&form, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 6), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &drop);
    EXPECT_EQ(got, (QStringList{longName.toUpper(), "/TMP/B.GIF"}));
}

// A rectangle wholly off every screen is moved inside the work area with its 300 width kept. A
// partly visible one is returned unchanged. One wholly off the left has its left moved to the work
// area's left.
TEST(KitWindowPlacement, WhollyOffEveryScreenComesOntoTheWorkArea) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const TRect off = platform::KeepOnScreen(Rect(5000, 5000, 5300, 5200));
    EXPECT_TRUE(area.contains(QRect(off.Left, off.Top, off.Width(), off.Height())));
    EXPECT_EQ(off.Width(), 300);
    EXPECT_EQ(platform::KeepOnScreen(Rect(-250, -150, 50, 50)), Rect(-250, -150, 50, 50));
    EXPECT_EQ(platform::KeepOnScreen(Rect(-400, 10, -100, 110)).Left, area.left());
}

} // namespace

#include "KitFormTest.moc"
