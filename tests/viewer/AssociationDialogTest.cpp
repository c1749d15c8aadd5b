// Associations made, checked with xdg-mime, removed and the earlier default back; a malformed
// mimeapps.list kept; the start-up offer and its box.
#include "viewer/AssociationDialog.h"
#include "viewer/ViewerFrame.h"

#include "platform/qt/Associations.h"
#include "platform/qt/Registry.h"
#include "tests/common/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Each path follows the XDG variables as they are when called, so the tests and the xdg-mime tool
// read and write the same files.
fs::path ConfigHome() { return std::getenv("XDG_CONFIG_HOME"); }
fs::path DataHome() { return std::getenv("XDG_DATA_HOME"); }
fs::path Applications() { return DataHome() / "applications"; }
fs::path MimeApps() { return ConfigHome() / "mimeapps.list"; }

// Parent folders are made first so a fresh applications or config folder works. Binary mode writes
// the bytes exactly as given, which the malformed-file test depends on.
void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Returns the raw bytes, so comparisons hold byte for byte even where the text is not valid UTF-8.
std::string ReadText(const fs::path& path) {
    const auto bytes = qvtest::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// A program file of our own to associate (the test executable itself).
QString Program() { return TAssocDialog::ProgramPath(); }

// Trailing newlines and spaces are trimmed, so an answer of "other.desktop\n" compares equal to
// "other.desktop".
std::string XdgDefault(const std::string& type) {
    const auto r = qvtest::Run({"/usr/bin/xdg-mime", "query", "default", type});
    std::string out = r.out;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// Runs act on the next modal widget once it is up.
void OnNextModal(std::function<void(QWidget&)> act) {
    // The timer has no parent and polls every 10 ms. A modal's exec blocks the caller, so the
    // check runs inside the modal's own event loop. The timer is stopped before act runs, so act
    // runs at most once.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            act(*w);
        }
    });
    timer->start(10);
}

// The earlier default is set in both groups, and xdg-mime must confirm it before anything changes.
// Otherwise the later restore check would prove nothing.
TEST(TAssocDialog, AssociateChecksWithXdgMimeAndRemovingBringsTheEarlierDefaultBack) {
    if (!qvtest::HaveTool("/usr/bin/xdg-mime")) GTEST_SKIP() << "xdg-utils missing";
    WriteText(Applications() / "other.desktop",
              "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %f\nMimeType=image/png;\n");
    const std::string before = "# mine\n[Added Associations]\nimage/png=other.desktop;\n\n"
                               "[Default Applications]\nimage/png=other.desktop;\ntext/plain=editor.desktop;\n";
    WriteText(MimeApps(), before);
    ASSERT_EQ(XdgDefault("image/png"), "other.desktop");

    for (const char* ext : TAssocDialog::Extensions) EXPECT_FALSE(TAssocDialog::IsAssociated(ext, Program())) << ext;
    TAssocDialog dlg;
    // Associates every extension in Extensions, as the loop that follows checks.
    dlg.Button1Click();
    for (const char* ext : TAssocDialog::Extensions) EXPECT_TRUE(TAssocDialog::IsAssociated(ext, Program())) << ext;
    EXPECT_EQ(XdgDefault("image/png"), "qvviewer.desktop");
    EXPECT_EQ(XdgDefault("image/jpeg"), "qvviewer.desktop");
    // The new entry goes first and the earlier default stays after it. Keeping it is what lets
    // removal bring other.desktop back.
    EXPECT_EQ(platform::DefaultApplications("image/png"), (QStringList{"qvviewer.desktop", "other.desktop"}));
    const std::string entry = ReadText(Applications() / "qvviewer.desktop");
    EXPECT_NE(entry.find("Exec=" + Program().toStdString() + " %f\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("MimeType=image/bmp;image/jpeg;image/gif;image/png;"), std::string::npos);
    // A second association changes nothing.
    const std::string associated = ReadText(MimeApps());
    // A repeated association must leave mimeapps.list byte-identical.
    TAssocDialog::MakeAssociation("PNG", Program());
    EXPECT_EQ(ReadText(MimeApps()), associated);

    // Removal must restore the exact earlier text, including the "# mine" comment and the blank
    // line. The written desktop entry is left in place.
    for (const char* ext : TAssocDialog::Extensions) TAssocDialog::RemoveAssociation(ext);
    EXPECT_EQ(XdgDefault("image/png"), "other.desktop");
    EXPECT_EQ(ReadText(MimeApps()), before);
    EXPECT_TRUE(fs::exists(Applications() / "qvviewer.desktop"));
    for (const char* ext : TAssocDialog::Extensions) EXPECT_FALSE(TAssocDialog::IsAssociated(ext, Program())) << ext;
}

// Only the image/png line in the well-formed [Default Applications] group changes. The unparsable
// lines, the stray bytes and the missing final newline survive.
TEST(TAssocDialog, AMalformedMimeappsListIsKeptLineForLine) {
    // Lines no key-file reader accepts, bytes that are no UTF-8, and no final newline.
    const std::string before = "garbage without equals\n[Default Applications\n\xff\xfe=\x01\n[Default Applications]\n"
                               "=nothing\nimage/png=other.desktop;;\n[Other";
    WriteText(MimeApps(), before);
    TAssocDialog::MakeAssociation("png", Program());
    const std::string after = ReadText(MimeApps());
    EXPECT_EQ(after, "garbage without equals\n[Default Applications\n\xff\xfe=\x01\n[Default Applications]\n"
                     "=nothing\nimage/png=qvviewer.desktop;other.desktop;\n[Other");
    EXPECT_TRUE(TAssocDialog::IsAssociated("png", Program()));
    // After removal the doubled ";;" comes back as a single ";" after other.desktop.
    TAssocDialog::RemoveAssociation("png");
    EXPECT_EQ(ReadText(MimeApps()), "garbage without equals\n[Default Applications\n\xff\xfe=\x01\n[Default Applications]\n"
                                    "=nothing\nimage/png=other.desktop;\n[Other");
    // Without a group of defaults one is added at the end, the rest untouched.
    WriteText(MimeApps(), "[Added Associations]\nimage/gif=x.desktop;");
    // The file has no final newline, so a newline is added before the appended group.
    TAssocDialog::MakeAssociation("gif", Program());
    EXPECT_EQ(ReadText(MimeApps()), "[Added Associations]\nimage/gif=x.desktop;\n[Default Applications]\nimage/gif=qvviewer.desktop;\n");
}

TEST(TAssocDialog, AMovedProgramIsNotAssociatedAndAMissingOneIsReported) {
    TAssocDialog::MakeAssociation("bmp", Program());
    EXPECT_TRUE(TAssocDialog::IsAssociated("bmp", Program()));
    // Association is judged against the program path. The same entry checked for a different path
    // counts as not associated, and jpg was never made.
    EXPECT_FALSE(TAssocDialog::IsAssociated("bmp", Program() + "-moved"));
    EXPECT_FALSE(TAssocDialog::IsAssociated("jpg", Program()));

    // The file is removed first, so the later check shows that a failed association creates
    // nothing.
    fs::remove(MimeApps());
    QString text;
    // The handler is set up before the call because MakeAssociation shows a blocking message box.
    // Accepting the box lets the call return.
    OnNextModal([&](QWidget& w) {
        if (auto* box = qobject_cast<QMessageBox*>(&w)) text = box->text();
        static_cast<QDialog&>(w).accept();
    });
    TAssocDialog::MakeAssociation("bmp", "/nonexistent/qvview");
    EXPECT_EQ(text, "Error: Program not found: /nonexistent/qvview");
    EXPECT_FALSE(fs::exists(MimeApps()));
}

TEST(TAssocDialog, DcxGetsATypeOfItsOwn) {
    // Registering dcx needs update-mime-database to build a mime package and mime.cache, so the
    // test is skipped without it.
    if (!qvtest::HaveTool("/usr/bin/update-mime-database")) GTEST_SKIP() << "shared-mime-info missing";
    TAssocDialog::MakeAssociation("dcx", Program());
    EXPECT_TRUE(fs::exists(DataHome() / "mime" / "packages" / "qvviewer-dcx.xml"));
    EXPECT_TRUE(fs::exists(DataHome() / "mime" / "mime.cache"));
    EXPECT_TRUE(TAssocDialog::IsAssociated("dcx", Program()));
}

TEST(TAssocDialog, TheOfferAppearsOnlyWhileSomethingIsMissingAndTheBoxIsUnchecked) {
    {
        TAssocDialog dlg;
        EXPECT_FALSE(dlg.CheckBox1->isChecked());
        bool shown = false;
        // Checks that the modal shown is the dialog itself, ticks the box, then clicks Button2 to
        // decline.
        OnNextModal([&](QWidget& w) {
            shown = &w == &dlg;
            dlg.CheckBox1->setChecked(true);
            dlg.Button2->click();
        });
        EXPECT_TRUE(dlg.OfferWhenMissing());
        EXPECT_TRUE(shown);
        EXPECT_FALSE(TAssocDialog::IsAssociated("bmp", Program())); // "&No" associates nothing
    }
    // The box was stored when the dialog went; the next one reads it and offers nothing.
    platform::TRegistry reg(platform::HKEY_CURRENT_USER);
    // The checkbox state is stored under this key when the dialog is destroyed.
    ASSERT_TRUE(reg.OpenKey("SOFTWARE\\Morlane\\QvZip", false));
    EXPECT_EQ(reg.ReadString("ShowAssocDialog"), "1");
    TAssocDialog again;
    EXPECT_TRUE(again.CheckBox1->isChecked());
    EXPECT_FALSE(again.OfferWhenMissing());
    // With everything associated nothing is offered either.
    again.CheckBox1->setChecked(false);
    // Once every extension is associated, the offer stays away even with the box unticked.
    for (const char* ext : TAssocDialog::Extensions) TAssocDialog::MakeAssociation(ext, Program());
    EXPECT_FALSE(again.OfferWhenMissing());
}

TEST(TAssocDialog, TheFramesFirstShowOffersItAndOnlyThen) {
    bool offered = false;
    // The handler records whether the first modal is the association dialog, then declines it.
    OnNextModal([&](QWidget& w) {
        offered = qobject_cast<TAssocDialog*>(&w) != nullptr;
        static_cast<TAssocDialog&>(w).Button2->click();
    });
    TFrameForm frame;
    frame.show();
    // The offer comes once the frame is on the screen.
    for (int i = 0; i < 500 && !offered; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(offered);
    frame.hide();
    // The offer is tied to the first show only, so hiding and showing again must leave no modal
    // up.
    frame.show(); // a capture hides and shows the frame again: no second offer
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
