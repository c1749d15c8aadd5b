// The frame, offscreen: command enabling, menu merging, the recent list, drops, the hand-over
// value and the settings it falls back on.
#include "ViewerTestSupport.h"

#include "viewer/ScannerAcquisition.h"

#include "../common/TestSupport.h"
#include "kit/toolbarx/DockX.h"
#include "kit/toolbarx/ToolbarButtonX.h"
#include "kit/toolbarx/ToolbarX.h"
#include "kit/base/AboutDialog.h"
#include "platform/ExeVersion.h"
#include "viewer/Startup.h"
#include "viewer/ViewerSettings.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusTipEvent>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace viewertest;

namespace {

// All fixture files of these tests are written under the common test folder and opened by their
// full path from it.
fs::path Dir() { return qvtest::TestDir(); }

// Collects the texts of the top-level actions in the frame's menu bar, in bar order, so a test can
// compare the whole bar at once, including any child menus merged into it.
QStringList MenuBarTitles(TFrameForm& frame) {
    QStringList titles;
    for (QAction* a : frame.MainMenu1->actions()) titles << a->text();
    return titles;
}

// Which commands are enabled with no window, an image, a selection and an image on the clipboard.
TEST(Frame, CommandEnabling) {
    // A 16 x 16 image, which is why the size panel is expected to read "16 x 16" below.
    WriteImage(Dir() / "p.png", Pattern(16, 16));
    // Six rows cover each of the three states with and without an image on the clipboard: paste
    // follows only the clipboard, Into Selection only the selection, and Fit to Window is off
    // while a selection exists.
    enum class State { NoChild, Image, Selection };
    const struct {
        State state;
        bool clipboardImage;
        bool childButtons;   // the nine buttons that act on the active child
        bool paste;          // toolbar paste, the frame's and the child's "&Paste"
        bool intoSelection;  // the child's "Into Selection"
        bool fitToWindow;
    } cases[] = {
        {State::NoChild, false, false, false, false, false},
        {State::NoChild, true, false, true, false, false},
        {State::Image, false, true, false, false, true},
        {State::Image, true, true, true, false, true},
        {State::Selection, false, true, false, true, false},
        {State::Selection, true, true, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.state) << " clipboard " << c.clipboardImage);
        // Setting text replaces any image an earlier row left on the clipboard, so each row starts
        // from its own clipboard state.
        if (c.clipboardImage) {
            QGuiApplication::clipboard()->setImage(Pattern(2, 2));
        } else {
            QGuiApplication::clipboard()->setText("no image");
        }
        // A fresh frame per row keeps the children and the enabling of one case out of the next.
        Frame frame;
        TEditForm* child = c.state == State::NoChild ? nullptr : &frame.Open(Dir() / "p.png");
        if (c.state == State::Selection) child->SelectArea1Click();
        // Enabling is checked only after the frame's timer tick and its Edit menu handler have
        // run, the points at which the test expects the states to be brought up to date.
        frame->Timer1Timer();
        frame->Edit1Click();
        for (TToolbarButtonX* b : {frame->CMBtn2, frame->CMBtn3, frame->CMBtn5, frame->CMBtn4, frame->Cmbtn7,
                                   frame->ToolbarButtonX3, frame->ToolbarButtonX1, frame->ToolbarButtonX4, frame->CMBtn8})
            EXPECT_EQ(b->Enabled(), c.childButtons) << b->toolTip().toStdString();
        // Open stays enabled in every row.
        EXPECT_TRUE(frame->CMBtn1->Enabled());
        EXPECT_TRUE(frame->CMBtn9->Enabled()) << "Acquire stays enabled";
        EXPECT_EQ(frame->CMBtn6->Enabled(), c.paste);
        EXPECT_EQ(frame->Paste1->isEnabled(), c.paste);
        // The File menu handler runs before its scanner items are checked.
        frame->File1Click();
        // The scanner items follow whether scanner access is available, whatever the row, so they
        // are compared with the frame's own answer rather than with a fixed value.
        EXPECT_EQ(frame->AcquireImage1->isEnabled(), frame->Twain1->TwainAvailable()) << "scanner access";
        EXPECT_EQ(frame->SelectSource1->isEnabled(), frame->Twain1->TwainAvailable()) << "scanner access";
        // Rows without a child end here; the remaining checks are on the child's own menus and the
        // buttons that track it.
        if (!child) continue;
        child->Timer1Timer();
        child->Edit1Click();
        EXPECT_EQ(child->AsNewImage1->isEnabled(), c.paste);
        EXPECT_EQ(child->IntoSelection1->isEnabled(), c.intoSelection);
        EXPECT_EQ(child->PopupIntoSelection->isEnabled(), c.intoSelection);
        EXPECT_EQ(child->FittoWindow1->isEnabled(), c.fitToWindow);
        // Nothing has been edited yet, so Undo is off in every row.
        EXPECT_FALSE(child->Undo1->isEnabled());
        EXPECT_EQ(frame->ToolbarButtonX2->Enabled(), c.state == State::Selection) << "Move selection";
        EXPECT_EQ(frame->CMBtn8->Down(), c.state == State::Selection) << "Select Area down";
        // The second status panel (index 1) shows the image size as width x height.
        EXPECT_EQ(frame->StatusText(1), "16 x 16");
        // The Image menu handler runs before Wallpaper is checked.
        child->Image2Click();
        EXPECT_TRUE(child->Wallpaper1->isEnabled());
    }
}

// While a child is open, its menus take the place of the frame's menus of the same group. &File
// and &Edit in the bar become the child's, &View is added, and closing the child brings back the
// frame's five titles.
TEST(Frame, ChildMenusTakeThePlaceOfTheFramesOfTheirGroup) {
    WriteImage(Dir() / "p.png", Pattern(4, 4));
    Frame frame;
    const QStringList own = {"&File", "&Edit", "Image", "&Window", "Help"};
    EXPECT_EQ(MenuBarTitles(*frame), own);
    TEditForm& child = frame.Open(Dir() / "p.png");
    // qWait(0) lets queued events run, so the merged bar is in place before it is compared.
    QTest::qWait(0);
    EXPECT_EQ(MenuBarTitles(*frame), (QStringList{"&File", "&Edit", "&View", "Image", "&Window", "Help"}));
    EXPECT_EQ(frame->MainMenu1->actions()[0], child.File1->menuAction());
    // Ctrl+O runs once: only the menus in the bar carry live shortcuts.
    int opened = 0;
    QObject::connect(child.Open1, &QAction::triggered, [&] { ++opened; });
    // The open command raises a file dialog. The cancel answer is queued first, so the shortcut
    // does not leave a modal dialog up.
    AnswerSaveDialog({}); // the open dialog is a file dialog too: cancel it
    QTest::keyClick(frame->MainMenu1, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(opened, 1);
    child.parentWidget()->close();
    // The bar is restored only after the close has been processed, so the test waits for the
    // frame's own titles to return.
    EXPECT_TRUE(QTest::qWaitFor([&] { return MenuBarTitles(*frame) == own; }));
}

TEST(Frame, RecentItemsFollowTheStore) {
    WriteImage(Dir() / "a.png", Pattern(4, 4));
    WriteImage(Dir() / "b.png", Pattern(4, 4));
    Frame frame;
    // With an empty store, the separator N9 and every recent item are hidden.
    EXPECT_FALSE(frame->N9->isVisible());
    EXPECT_FALSE(frame->RecentItems[0]->isVisible());
    // Opening a, b, then a again leaves two distinct entries with the latest first. The repeated a
    // moves to the front instead of taking a second place, so the third item stays hidden.
    frame.Open(Dir() / "a.png").parentWidget()->close();
    frame.Open(Dir() / "b.png").parentWidget()->close();
    frame.Open(Dir() / "a.png").parentWidget()->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame->RecentItems[1]->isVisible(); }));
    EXPECT_EQ(frame->RecentItems[0]->text().toStdString(), (Dir() / "a.png").string());
    EXPECT_EQ(frame->RecentItems[1]->text().toStdString(), (Dir() / "b.png").string());
    EXPECT_FALSE(frame->RecentItems[2]->isVisible());
    EXPECT_TRUE(frame->N9->isVisible());
    // A recent item opens its file; the child's own items list the same files.
    frame->RecentItems[1]->trigger();
    // Triggering the second item (b) makes b's new child the active one.
    TEditForm* child = frame->ActiveChild();
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->windowTitle().toStdString(), (Dir() / "b.png").string());
    // The child's items are compared after its activation handler has run.
    child->FormActivate();
    EXPECT_EQ(child->RecentItems[0]->text(), frame->RecentItems[0]->text());
    EXPECT_FALSE(child->RecentItems[2]->isVisible());
}

// A dropped file opens only if an image extension appears anywhere in its name. a.bmp.txt opens
// through ".bmp", a.jpeg does not open, and the sftp URL is not a local file, so two children
// result, in drop order.
TEST(Frame, DropsOpenFilesWhoseNamesCarryAnImageExtension) {
    // Each name gets its own copy of the same 3 x 3 bitmap; src.bmp is rewritten before each copy.
    for (const char* name : {"a.bmp.txt", "a.jpeg", "c.png"}) WriteImage(Dir() / "src.bmp", Pattern(3, 3)), fs::copy_file(Dir() / "src.bmp", Dir() / name);
    Frame frame;
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString((Dir() / "a.bmp.txt").string())),
                  QUrl::fromLocalFile(QString::fromStdString((Dir() / "a.jpeg").string())),
                  QUrl("sftp://host/x.png"),
                  QUrl::fromLocalFile(QString::fromStdString((Dir() / "c.png").string()))});
    // Both drag events go to the frame, with a point at the middle of the client area's viewport.
    QWidget* target = frame->ClientArea()->viewport();
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&*frame, &enter);
    // In Qt a drop follows only an accepted drag enter, so acceptance is checked first.
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&*frame, &drop);
    EXPECT_TRUE(drop.isAccepted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->Children().size() == 2; }));
    QStringList opened;
    // Child titles are full paths; only the file names are compared, in the order the children
    // were made.
    for (TEditForm* c : frame->Children()) opened << QString::fromStdString(fs::path(c->windowTitle().toStdString()).filename().string());
    EXPECT_EQ(opened, (QStringList{"a.bmp.txt", "c.png"}));
}

// The value a second instance writes carries a blank after the name, and the name itself holds a
// blank.
TEST(Frame, HandedOverValueOpensOnceAndIsCleared) {
    WriteImage(Dir() / "a b.png", Pattern(4, 4));
    Frame frame;
    OpenViewerKey().WriteString("ToOpen", QString::fromStdString((Dir() / "a b.png").string()) + " ");
    // The second tick checks that the first one used up the value, so nothing opens twice.
    frame->Timer2Timer();
    frame->Timer2Timer();
    ASSERT_EQ(frame->Children().size(), 1);
    EXPECT_EQ(frame->Children()[0]->windowTitle().toStdString(), (Dir() / "a b.png").string());
    EXPECT_EQ(OpenViewerKey().ReadString("ToOpen"), "");
}

TEST(Frame, CommandLineNamesOneFile) {
    WriteImage(Dir() / "photo one.png", Pattern(4, 4));
    NoAssociationOffer();
    TFrameForm frame;
    // The two arguments of an unquoted name with a blank are joined with one blank and resolved
    // against the given working folder.
    frame.SetCommandLine({"photo", "one.png"}, QString::fromStdString(Dir().string()));
    // Showing the frame is what opens the command-line file.
    frame.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame.Children().size() == 1; }));
    EXPECT_EQ(frame.Children()[0]->windowTitle().toStdString(), (Dir() / "photo one.png").string());
    // Hiding and showing again must not reopen the file; the 20 ms wait gives a second open the
    // chance to appear.
    frame.hide();
    frame.show();
    QTest::qWait(20);
    EXPECT_EQ(frame.Children().size(), 1) << "only the first show opens the command line";
}

// A name on the command line that cannot be read as a file (a FIFO must not even be opened) is
// reported, and no empty child is left to ask for saving; a name that does not exist still opens
// an empty untitled child.
TEST(Frame, CommandLineNameThatCannotBeReadIsReportedWithoutAChild) {
    // A folder, a FIFO, a dangling symlink, /dev/zero and a file with no permissions each name
    // something that exists but cannot be read as a plain file.
    fs::create_directories(Dir() / "folder");
    ASSERT_EQ(::mkfifo((Dir() / "pipe.png").c_str(), 0600), 0);
    fs::create_symlink(Dir() / "gone.png", Dir() / "link.png");
    WriteImage(Dir() / "secret.png", Pattern(4, 4));
    fs::permissions(Dir() / "secret.png", fs::perms::none);
    NoAssociationOffer();
    const struct {
        fs::path name;
        bool reported;
    } cases[] = {
        {Dir() / "pipe.png", true}, {"/dev/zero", true}, {Dir() / "folder", true}, {Dir() / "link.png", true},
        {Dir() / "secret.png", ::getuid() != 0}, // root reads it
        {Dir() / "missing.png", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.string());
        // ErrorBoxes is made per row, so only that row's boxes are collected; once it ends, any
        // later box becomes a test failure.
        ErrorBoxes boxes;
        TFrameForm frame;
        frame.SetCommandLine({QString::fromStdString(c.name.string())}, "/");
        frame.show();
        if (c.reported) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.Texts().empty(); }));
            // The report quotes the name exactly as it was given.
            EXPECT_EQ(boxes.Texts(), std::vector<std::string> {"Cannot open file " + c.name.string() + "."});
            EXPECT_TRUE(frame.Children().isEmpty());
        } else {
            // A name that does not exist gives one untitled child and no box.
            ASSERT_TRUE(QTest::qWaitFor([&] { return frame.Children().size() == 1; }));
            EXPECT_TRUE(boxes.Texts().empty());
        }
    }
}

TEST(Frame, ToolbarFollowsItsStoredValue) {
    {
        // With nothing stored, the frame shows the toolbar and writes the stored value.
        Frame frame; // nothing stored: shown, and the value written
        EXPECT_TRUE(frame->ToolbarVisible());
        EXPECT_TRUE(OpenViewerKey().ReadBool("Toolbar"));
        // Triggering the item hides the toolbar, and the stored value becomes false.
        frame->Toolbar1->trigger();
        EXPECT_FALSE(frame->ToolbarVisible());
        frame->close();
    }
    EXPECT_FALSE(OpenViewerKey().ReadBool("Toolbar"));
    // A new frame reads the stored false, and both the toolbar and its menu check follow it.
    Frame frame;
    EXPECT_FALSE(frame->ToolbarVisible());
    EXPECT_FALSE(frame->Toolbar1->isChecked());
}

// "DockTo" names the dock the toolbar goes to when the frame is activated.
TEST(Frame, ToolbarGoesToTheStoredDock) {
    // Stored 2 and 4 go to DockX2 and DockX4. An out-of-range 7 falls back to DockX1 but stays
    // stored as 7. A value that is not a number goes to DockX1 and reads back as 1 afterwards.
    const struct {
        const char* name;
        std::function<void(platform::TRegistry&)> store;
        const char* dock;
        int storedAfter;
    } cases[] = {
        {"left", [](platform::TRegistry& r) { r.WriteInteger("DockTo", 2); }, "DockX2", 2},
        {"bottom", [](platform::TRegistry& r) { r.WriteInteger("DockTo", 4); }, "DockX4", 4},
        {"out of range", [](platform::TRegistry& r) { r.WriteInteger("DockTo", 7); }, "DockX1", 7},
        {"not a number", [](platform::TRegistry& r) { r.WriteString("DockTo", "abc"); }, "DockX1", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::TRegistry reg = OpenViewerKey();
        c.store(reg);
        Frame frame;
        // The dock is checked only after activation, the point at which the toolbar is placed.
        frame->FormActivate();
        ASSERT_NE(frame->ToolbarX1->DockedTo(), nullptr);
        EXPECT_EQ(frame->ToolbarX1->DockedTo()->objectName(), c.dock);
        EXPECT_EQ(OpenViewerKey().ReadInteger("DockTo"), c.storedAfter);
    }
    // Moving the toolbar stores where it went.
    Frame frame;
    // Moving the toolbar to DockX3 stores 3.
    frame->ToolbarX1->SetDockedTo(frame->DockX3);
    EXPECT_EQ(OpenViewerKey().ReadInteger("DockTo"), 3);
}

TEST(Frame, WindowMenuTilesCascadesAndArrangesTheChildren) {
    WriteImage(Dir() / "p.png", Pattern(8, 8));
    Frame frame;
    std::vector<QMdiSubWindow*> windows;
    // Three windows of the same file, kept in creation order.
    for (int i = 0; i < 3; ++i) windows.push_back(qobject_cast<QMdiSubWindow*>(frame.Open(Dir() / "p.png").parentWidget()));
    const QRect area = frame->ClientArea()->viewport()->rect();

    // Tiling keeps every window inside the viewport, with no two windows overlapping.
    frame->Tile1->trigger();
    for (std::size_t i = 0; i < windows.size(); ++i) {
        EXPECT_TRUE(area.contains(windows[i]->geometry())) << i;
        for (std::size_t j = i + 1; j < windows.size(); ++j)
            EXPECT_FALSE(windows[i]->geometry().intersects(windows[j]->geometry())) << i << " and " << j;
    }

    // Cascaded as new windows are placed: three quarters of the area, each a step further on,
    // the current one on top and last.
    frame->ClientArea()->setActiveSubWindow(windows[0]);
    // Window 0 was made current before cascading, so it must end last in stacking order. For a
    // viewport of, say, 600 x 400, each window would be 450 x 300 and placed at (0,0), (step,step)
    // and (2*step,2*step).
    frame->Cascade1->trigger();
    const QList<QMdiSubWindow*> stack = frame->ClientArea()->subWindowList(QMdiArea::StackingOrder);
    ASSERT_EQ(stack.size(), 3);
    EXPECT_EQ(stack.back(), windows[0]);
    EXPECT_EQ(stack.front()->pos(), QPoint(0, 0));
    // The step is taken from the first two windows and then required of every window.
    const int step = stack[1]->x() - stack[0]->x();
    EXPECT_GT(step, 0);
    for (int i = 0; i < stack.size(); ++i) {
        EXPECT_EQ(stack[i]->size(), QSize(area.width() * 3 / 4, area.height() * 3 / 4)) << i;
        EXPECT_EQ(stack[i]->pos(), QPoint(step * i, step * i)) << i;
    }

    // Minimised windows in a row along the bottom, in the order they were made.
    windows[2]->showMinimized();
    windows[0]->showMinimized();
    windows[0]->move(area.width() / 2, 0);
    frame->ArrangeIcons1->trigger();
    EXPECT_EQ(windows[0]->geometry().bottomLeft(), QPoint(0, area.bottom()));
    EXPECT_EQ(windows[2]->geometry().bottomLeft(), QPoint(windows[0]->width(), area.bottom()));
    // The window that was not minimised is left as it was.
    EXPECT_FALSE(windows[1]->isMinimized());
}

TEST(Frame, HintsGoToTheFirstStatusPanel) {
    Frame frame;
    // A status tip sent to the menu bar lands in the first panel (index 0).
    QStatusTipEvent tip(frame->Open1->statusTip());
    QApplication::sendEvent(frame->MainMenu1, &tip);
    EXPECT_EQ(frame->StatusText(0), "Open an Image File");
    // An empty tip clears the panel again.
    QStatusTipEvent clear{QString()};
    QApplication::sendEvent(frame->MainMenu1, &clear);
    EXPECT_EQ(frame->StatusText(0), "");
    // Toolbar buttons give their hint as the pointer comes over them; Acquire has a long one.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(frame->CMBtn9, &enter);
    EXPECT_EQ(frame->StatusText(0), "Acquire an Image from a TWAIN Compatible Device...");
    // The tooltip is the short text; the long one goes only to the status panel.
    EXPECT_EQ(frame->CMBtn9->toolTip(), "Acquire Image from TWAIN Device...");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(frame->CMBtn9, &leave);
    EXPECT_EQ(frame->StatusText(0), "");
}

TEST(Frame, TheAboutBoxReadsTheVersionBlockTheViewerRegisters) {
    // The version block is registered for this test only and is emptied at the end, so later tests
    // do not see it.
    RegisterViewerVersionInfo();
    TKitAboutDlg dlg;
    dlg.SetUseResInfo(true);
    const std::string version = platform::ExeVersionInfo("FileVersion");
    // The about box must show the registered FileVersion, prefixed with "Version ".
    EXPECT_FALSE(version.empty());
    EXPECT_EQ(dlg.NameText(), "QvViewer");
    EXPECT_EQ(dlg.VersionText(), QString::fromStdString("Version " + version));
    EXPECT_FALSE(dlg.DescriptionText().isEmpty());
    platform::SetExeVersionInfo({});
}

} // namespace
