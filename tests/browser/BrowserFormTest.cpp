// The browser's main form offscreen on a folder of small pictures: settings kept and restored,
// the preview road for each kind of item and key, zoom and fit, view styles, the toolbar's
// layout switch, stepping with the focus elsewhere, menus that follow the state, and the hint.
#include "browser/BrowserForm.h"

#include "../common/TestSupport.h"
#include "browser/BrowserRules.h"
#include "kit/framed/FrComboBox.h"
#include "kit/framed/FrCustomPanel.h"
#include "kit/framed/FrStatusPane.h"
#include "browser/kit/Kit3PaneSplitCtrl.h"
#include "imageui/PGImage.h"
#include "kit/base/AboutDialog.h"
#include "platform/ExeVersion.h"
#include "platform/qt/Registry.h"
#include "shell/NsShellList.h"
#include "shell/NsShellTree.h"
#include "shell/ShellStartup.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QImage>
#include <QMenu>
#include <QStatusTipEvent>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace fs = std::filesystem;

namespace {

// Every stored setting these tests seed or check lives under this one key, opened through
// SettingsKey.
const QString kKey = QStringLiteral("SOFTWARE\\QvViewer\\QvBrowser");

// Converts through the path's narrow string, so expected titles and file names are built the same
// way as the paths handed to the form.
QString Q(const fs::path& p) { return QString::fromStdString(p.string()); }

// Polls cond and, between checks, runs queued events for up to 20 ms at a time so background loads
// and signals can finish. The condition is tested first, so one that already holds returns true
// without processing events. It returns false only after more than timeoutMs has passed with cond
// still false.
bool Eventually(const std::function<bool()>& cond, int timeoutMs = 10000) {
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// ASSERT_TRUE needs a void function; a failed save returns from this helper only, and the test is
// marked failed but goes on.
void WriteImage(const fs::path& path, int w, int h, QColor color, const char* format) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(color);
    ASSERT_TRUE(img.save(Q(path), format));
}

// Returns the opened key by value; EXPECT_TRUE keeps a failed open non-fatal, so callers still get
// a key object to read or write.
platform::TRegistry SettingsKey() {
    platform::TRegistry reg(platform::HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(reg.OpenKey(kKey, true));
    return reg;
}

// A folder "pics" of pictures, optionally remembered as the last folder, and the form on it.
class BrowserForm : public ::testing::Test {
protected:
    // The sizes feed the rules: 64x48 and 40x30 are the expected preview sizes, c_broken.jpg holds
    // too few bytes to load, and d_wide.png at 1001 pixels and e_big.png at 1000 sit on either
    // side of the thousand-pixel stretch threshold. The letter prefixes give the order the
    // stepping tests rely on.
    void SetUp() override {
        dir = qvtest::TestDir() / "pics";
        fs::create_directories(dir / "sub");
        WriteImage(dir / "a_red.png", 64, 48, Qt::red, "PNG");
        WriteImage(dir / "b_green.bmp", 40, 30, Qt::green, "BMP");
        qvtest::WriteFileBytes(dir / "c_broken.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 'n', 'o'});
        WriteImage(dir / "d_wide.png", 1001, 10, Qt::blue, "PNG");
        WriteImage(dir / "e_big.png", 1000, 1000, Qt::yellow, "PNG");
    }
    // Closing here lets the form's exit-time save run before the fixture is destroyed, even when a
    // test never calls Close itself.
    void TearDown() override { Close(); }

    // This only affects the form if it runs before Open, since the folder is read when the form
    // starts.
    void RememberFolder() { SettingsKey().WriteString("LastDir", Q(dir)); }

    TQvBrowser& Open() {
        form = std::make_unique<TQvBrowser>();
        form->show();
        // Waits for the listing only when the stored folder is dir. On a first run the store holds
        // one blank, so remembered() is false and Open returns at once.
        EXPECT_TRUE(Eventually([&] { return form->FrFileListBox1->Items().Count() > 0 || !remembered(); }));
        return *form;
    }
    bool remembered() { return SettingsKey().ReadString("LastDir") == Q(dir); }
    void Close() {
        if (!form) return;
        form->close();
        form.reset();
    }

    // Linear search by the file name in each item's shell data; nullptr means the entry is not
    // listed, which the filter checks rely on.
    platform::TListItem* Item(const std::string& name) {
        platform::TListItems& items = form->FrFileListBox1->Items();
        for (int i = 0; i < items.Count(); ++i) {
            auto* data = static_cast<TNsShListData*>(items.Item(i)->Data());
            if (data && data->FileName() == name) return items.Item(i);
        }
        return nullptr;
    }
    // Selection and focus are both set, because the key and step handlers move from the focused
    // item.
    void Select(const std::string& name) {
        platform::TListItem* item = Item(name);
        ASSERT_NE(item, nullptr) << name;
        form->FrFileListBox1->SetSelected(item);
        form->FrFileListBox1->SetItemFocused(item);
    }
    // Waits until the preview loader is idle, so the preview size and current file are read after
    // the load has finished.
    void Settle() { ASSERT_TRUE(Eventually([&] { return !form->PreviewLoader().Busy(); })); }
    // A cleared preview reports 0x0, which the tables compare against.
    QSize PreviewSize() { return QSize(form->Image1->GetImageWidth(), form->Image1->GetImageHeight()); }

    // Declared before form, so it is built before the form and destroyed after it.
    ShellStartup startup;
    fs::path dir;
    std::unique_ptr<TQvBrowser> form;
};

TEST(BrowserVersion, TheAboutBoxReadsTheVersionBlockTheBrowserRegisters) {
    RegisterBrowserVersionInfo();
    TKitAboutDlg dlg;
    dlg.SetUseResInfo(true);
    const std::string version = platform::ExeVersionInfo("FileVersion");
    EXPECT_FALSE(version.empty());
    EXPECT_EQ(dlg.NameText(), "QvBrowser");
    EXPECT_EQ(dlg.VersionText(), QString::fromStdString("Version " + version));
    platform::SetExeVersionInfo({});
}

} // namespace

// With an empty store the form starts on its defaults: one filter entry, report view, splitters at
// 156 and 160, and 100 percent zoom.
TEST_F(BrowserForm, AFirstRunStartsWithTheDefaultsAndKeepsWhatItEndsWith) {
    TQvBrowser& f = Open();
    EXPECT_EQ(f.Edit2->Text(), QString(kDefaultFilter));
    EXPECT_EQ(f.Edit2->Items(), QStringList {kDefaultFilter});
    EXPECT_EQ(f.FrFileListBox1->ViewStyle(), platform::vsReport);
    EXPECT_TRUE(f.Detail1->isChecked());
    EXPECT_EQ(f.Kit3PaneSplitCtrl1->SplitterMain().Position(), 156);
    EXPECT_EQ(f.Kit3PaneSplitCtrl1->Splitter2().Position(), 160);
    EXPECT_EQ(f.Kit3PaneSplitCtrl1->SplitterPlace(), ossOdd);
    EXPECT_EQ(f.FZoom(), 100);
    EXPECT_TRUE(f.FCurrentFile().isEmpty());
    // The splitter values were missing: the folder value holds one blank until the first exit.
    EXPECT_EQ(SettingsKey().ReadString("LastDir"), " ");

    // Choosing the folder in the tree fills the list asynchronously, hence the wait before
    // closing.
    f.DirTree1->SelectPath(dir);
    ASSERT_TRUE(Eventually([&] { return f.FrFileListBox1->Items().Count() > 0; }));
    // The settings are written on close, so each value below reflects the form's state at exit.
    Close();
    platform::TRegistry reg = SettingsKey();
    EXPECT_EQ(reg.ReadString("LastDir"), Q(dir));
    EXPECT_EQ(reg.ReadInteger("SplitterMain"), 156);
    EXPECT_EQ(reg.ReadInteger("Splitter2"), 160);
    EXPECT_EQ(reg.ReadString("SplitterPlace"), "ossOdd");
    EXPECT_EQ(reg.ReadString("ViewStyle"), "vsReport");
    EXPECT_EQ(reg.ReadString("FilterText"), QString(kDefaultFilter));
}

// The registry object goes out of scope at the end of the block, before the form is opened and
// reads the values.
TEST_F(BrowserForm, StoredSettingsComeBack) {
    {
        platform::TRegistry reg = SettingsKey();
        reg.WriteString("LastDir", Q(dir));
        reg.WriteInteger("SplitterMain", 200);
        reg.WriteInteger("Splitter2", 300);
        reg.WriteString("SplitterPlace", "ossEven");
        reg.WriteString("ViewStyle", "vsList");
        reg.WriteString("FilterText", "*.png");
    }
    TQvBrowser& f = Open();
    // Same format as FolderCaption in the rules.
    EXPECT_EQ(f.windowTitle(), "QvBrowser -[" + Q(dir) + "]");
    EXPECT_EQ(f.Edit2->Text(), "*.png");
    // The stored filter follows the default entry, as InitialFilterList builds it.
    EXPECT_EQ(f.Edit2->Items(), (QStringList {kDefaultFilter, "*.png"}));
    EXPECT_EQ(f.FrFileListBox1->ViewStyle(), platform::vsList);
    EXPECT_TRUE(f.List1->isChecked());
    EXPECT_FALSE(f.Detail1->isChecked());
    // The toolbar button mirrors the list view style, as the menu check does.
    EXPECT_TRUE(f.SpeedButton3->isChecked());
    EXPECT_EQ(f.Kit3PaneSplitCtrl1->SplitterMain().Position(), 200);
    EXPECT_EQ(f.Kit3PaneSplitCtrl1->Splitter2().Position(), 300);
    EXPECT_EQ(f.Kit3PaneSplitCtrl1->SplitterPlace(), ossEven);
    // Only the masks' files are listed (folders always are).
    EXPECT_EQ(Item("b_green.bmp"), nullptr);
    EXPECT_NE(Item("a_red.png"), nullptr);
    EXPECT_NE(Item("sub"), nullptr);
}

// Two faults at once: a non-number where an integer is read, and a filter made only of spaces,
// which counts as blank.
TEST_F(BrowserForm, ABlankFilterBecomesTheDefaultAndAWrongSplitterValueBlanksTheFolder) {
    {
        platform::TRegistry reg = SettingsKey();
        reg.WriteString("LastDir", Q(dir));
        reg.WriteString("SplitterMain", "wide");
        reg.WriteString("FilterText", "   ");
    }
    TQvBrowser& f = Open();
    EXPECT_EQ(f.Edit2->Text(), QString(kDefaultFilter));
    EXPECT_EQ(f.Edit2->Items(), QStringList {kDefaultFilter});
    // The folder was read before the failing value and stays shown; the store says " " until exit.
    EXPECT_EQ(f.windowTitle(), "QvBrowser -[" + Q(dir) + "]");
    EXPECT_EQ(SettingsKey().ReadString("LastDir"), " ");
    // The failed integer read leaves the default splitter position in place.
    EXPECT_EQ(f.Kit3PaneSplitCtrl1->SplitterMain().Position(), 156);
}

TEST_F(BrowserForm, ThePreviewRoadForEachKindOfItem) {
    RememberFolder();
    TQvBrowser& f = Open();
    // Nothing selected: nothing happens.
    f.FrFileListBox1->ClearSelection();
    f.FrFileListBox1Click();
    Settle();
    EXPECT_TRUE(f.FCurrentFile().isEmpty());
    EXPECT_FALSE(f.Copy3->isEnabled());

    // preview.isValid() separates rows that show a picture from rows that clear it, because a
    // default QSize is invalid.
    struct Row {
        const char* name;
        QSize preview;       // empty: the preview is cleared
        const char* current; // what FCurrentFile then is
    } const rows[] = {
        {"a_red.png", {64, 48}, "a_red.png"},
        {"c_broken.jpg", {}, "a_red.png"}, // no message, the last good file stays current
        {"b_green.bmp", {40, 30}, "b_green.bmp"},
        {"sub", {}, "b_green.bmp"},        // a folder clears the preview too
        {"b_green.bmp", {40, 30}, "b_green.bmp"},
    };
    // Each row selects, clicks, then settles. Copy3 is enabled only while a picture is shown,
    // while Copy1 stays enabled in every row.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Select(row.name);
        f.FrFileListBox1Click();
        Settle();
        EXPECT_EQ(PreviewSize(), row.preview.isValid() ? row.preview : QSize(0, 0));
        EXPECT_EQ(f.FCurrentFile(), Q(dir / row.current));
        EXPECT_EQ(f.Copy3->isEnabled(), row.preview.isValid());
        EXPECT_TRUE(f.Copy1->isEnabled());
    }
    // A file removed after it was listed clears the preview and keeps the current file.
    fs::remove(dir / "a_red.png");
    Select("a_red.png");
    f.FrFileListBox1Click();
    Settle();
    EXPECT_EQ(PreviewSize(), QSize(0, 0));
    EXPECT_EQ(f.FCurrentFile(), Q(dir / "b_green.bmp"));
    // The zoom command stays available with an empty preview.
    EXPECT_TRUE(f.ActualView111->isEnabled());
}

TEST_F(BrowserForm, KeyDownShowsTheItemBeforeTheMoveAndKeyUpTheNewOne) {
    RememberFolder();
    TQvBrowser& f = Open();
    Select("a_red.png");
    QAbstractItemView* view = f.FrFileListBox1->CurrentView();
    view->setFocus();
    // On key press the selection has not yet moved, so the preview shows a_red.png.
    QTest::keyPress(view, Qt::Key_Down);
    Settle();
    EXPECT_EQ(f.FCurrentFile(), Q(dir / "a_red.png"));
    // The release previews the item the move reached.
    QTest::keyRelease(view, Qt::Key_Down);
    Settle();
    EXPECT_EQ(f.FCurrentFile(), Q(dir / "b_green.bmp"));
    // Other keys leave the preview alone.
    QTest::keyClick(view, Qt::Key_Down);
    Settle();
    // After the Down click the release tried c_broken.jpg, which cleared the preview and kept
    // b_green.bmp current. Key A then changes nothing.
    QTest::keyClick(view, Qt::Key_A);
    Settle();
    EXPECT_EQ(PreviewSize(), QSize(0, 0)); // c_broken.jpg
    EXPECT_EQ(f.FCurrentFile(), Q(dir / "b_green.bmp"));
}

TEST_F(BrowserForm, NextWithTheFocusInTheFilterBoxMovesTheListNotTheFilter) {
    RememberFolder();
    TQvBrowser& f = Open();
    Select("a_red.png");
    f.FrFileListBox1Click();
    Settle();
    // Focus moves to the filter box to show that stepping acts on the list regardless of focus.
    f.Edit2->setFocus();
    const QString filter = f.Edit2->Text();
    // SpeedButton7 steps forward and SpeedButton6 back, and neither changes the filter text or the
    // list's filter.
    f.SpeedButton7Click();
    ASSERT_TRUE(Eventually([&] { return f.FCurrentFile() == Q(dir / "b_green.bmp"); }));
    EXPECT_EQ(f.Edit2->Text(), filter);
    EXPECT_EQ(f.FrFileListBox1->FileFilter(), filter);
    f.SpeedButton6Click();
    ASSERT_TRUE(Eventually([&] { return f.FCurrentFile() == Q(dir / "a_red.png"); }));
}

TEST_F(BrowserForm, ZoomStepsFitAndStretchModes) {
    RememberFolder();
    TQvBrowser& f = Open();
    Select("d_wide.png");
    f.FrFileListBox1Click();
    Settle();
    // At 1001 pixels wide, d_wide.png is over the threshold, so it gets smMedium.
    EXPECT_EQ(f.Image1->StretchMode(), smMedium);
    EXPECT_EQ(double(f.Image1->ZoomFactor()), 1.0);

    // Fitting sets the control's factor from the fit rule but leaves FZoom at 100.
    f.FittoWindow1Click();
    EXPECT_TRUE(f.FittoWindow1->isChecked());
    EXPECT_NEAR(double(f.Image1->ZoomFactor()),
                double(FitZoomFactor(f.Image1->width(), f.Image1->height(), 1001, 10)), 1e-6);
    EXPECT_EQ(f.FZoom(), 100);
    // Zooming steps from the last chosen percentage and ends fitting.
    f.SpeedButton10Click();
    EXPECT_EQ(f.FZoom(), 200);
    EXPECT_FALSE(f.FittoWindow1->isChecked());
    EXPECT_EQ(double(f.Image1->ZoomFactor()), 2.0);
    f.FittoWindow1Click();
    // Fitting on and then off restores the factor of the chosen percentage, 2.0.
    f.FittoWindow1Click();
    EXPECT_EQ(double(f.Image1->ZoomFactor()), 2.0);
    // Twenty steps down from 200 reach 10 and stay there, the bottom of the table, whose index is
    // 1.
    for (int i = 0; i < 20; ++i) f.SpeedButton9Click();
    EXPECT_EQ(f.FZoom(), 10);
    EXPECT_EQ(f.ZoomIndex(), 1);

    // A new picture keeps the percentage and gets the stretch mode of its size.
    f.ZoomPercent(16);
    Select("e_big.png");
    f.FrFileListBox1Click();
    Settle();
    EXPECT_EQ(f.Image1->StretchMode(), smFast);
    EXPECT_NEAR(double(f.Image1->ZoomFactor()), 0.16, 1e-9);

    // An empty preview only toggles the check.
    Select("sub");
    f.FrFileListBox1Click();
    Settle();
    f.FittoWindow1Click();
    EXPECT_TRUE(f.FittoWindow1->isChecked());
    EXPECT_NEAR(double(f.Image1->ZoomFactor()), 0.16, 1e-9);
}

TEST_F(BrowserForm, IconViewsHaveNoStepButtonsAndTheToolbarSwitchesTheLayout) {
    TQvBrowser& f = Open();
    // x 170 is the step button's place in report view with all buttons shown.
    EXPECT_EQ(f.SpeedButton9->x(), 170);
    f.LargeIcons1Click();
    EXPECT_EQ(f.FrFileListBox1->ViewStyle(), platform::vsIcon);
    EXPECT_TRUE(f.LargeIcons1->isChecked());
    EXPECT_TRUE(f.SpeedButton1->isChecked());
    // Icon views hide both step buttons and their spacer, which moves the next spacer left to x
    // 104.
    EXPECT_TRUE(f.SpeedButton6->isHidden());
    EXPECT_TRUE(f.SpeedButton7->isHidden());
    EXPECT_TRUE(f.FrSpacer1->isHidden());
    EXPECT_EQ(f.FrSpacer2->x(), 104);
    f.List1Click();
    EXPECT_FALSE(f.SpeedButton6->isHidden());
    EXPECT_EQ(f.SpeedButton9->x(), 170);

    QTest::mouseClick(f.FrToolbar1, Qt::RightButton, Qt::NoModifier, QPoint(400, 10));
    EXPECT_EQ(f.Kit3PaneSplitCtrl1->SplitterPlace(), ossOdd);
    QTest::mouseClick(f.FrToolbar1, Qt::RightButton, Qt::ShiftModifier, QPoint(400, 10));
    EXPECT_EQ(f.Kit3PaneSplitCtrl1->SplitterPlace(), ossEven);
    // A button takes its own releases.
    QTest::mouseClick(f.SpeedButton9, Qt::RightButton, Qt::ShiftModifier);
    EXPECT_EQ(f.Kit3PaneSplitCtrl1->SplitterPlace(), ossEven);
    QTest::mouseClick(f.FrToolbar1, Qt::RightButton, Qt::ShiftModifier, QPoint(400, 10));
    EXPECT_EQ(f.Kit3PaneSplitCtrl1->SplitterPlace(), ossOdd);
}

TEST_F(BrowserForm, EnterAddsAFilterOnceAndAppliesIt) {
    RememberFolder();
    TQvBrowser& f = Open();
    // Not the start of an entry, which the box would complete to.
    f.Edit2->SetText("b*.bmp");
    f.Edit2KeyDown(platform::VK_RETURN);
    // The second Enter finds the entry already in the list and does not add it again.
    f.Edit2KeyDown(platform::VK_RETURN);
    EXPECT_EQ(f.Edit2->Items(), (QStringList {kDefaultFilter, "b*.bmp"}));
    EXPECT_EQ(f.FrFileListBox1->FileFilter(), "b*.bmp");
    // The list reloads asynchronously with the new filter, so the test waits for a_red.png to drop
    // out.
    ASSERT_TRUE(Eventually([&] { return Item("a_red.png") == nullptr; }));
    EXPECT_NE(Item("b_green.bmp"), nullptr);
}

TEST_F(BrowserForm, CopyImageAndTheHint) {
    RememberFolder();
    TQvBrowser& f = Open();
    Select("a_red.png");
    f.FrFileListBox1Click();
    Settle();
    // Copies the previewed picture itself: same size and colour as a_red.png.
    f.Copy3Click();
    const QImage copied = QApplication::clipboard()->image();
    EXPECT_EQ(copied.size(), QSize(64, 48));
    EXPECT_EQ(QColor(copied.pixel(5, 5)), QColor(Qt::red));

    QStatusTipEvent tip(f.Copy3->statusTip());
    // A status tip sent to the picture control ends up shown in the form's status pane.
    QApplication::sendEvent(f.Image1, &tip);
    EXPECT_EQ(f.FrStatusPane1->Caption(), "Copy image to clipboard");
}
