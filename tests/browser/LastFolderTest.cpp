// The folder the browser remembers when its form goes: the selected folder, but never a node
// without one or a folder gone meanwhile, which would be read back as no folder at all.
#include "browser/BrowserForm.h"

#include "../common/TestSupport.h"
#include "platform/qt/Registry.h"
#include "shell/NsShellTree.h"
#include "shell/ShellStartup.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

// The registry key the browser form reads its remembered folder and splitter sizes from; each case
// writes it before a form is made and reads it back after the form is gone.
const QString kKey = QStringLiteral("SOFTWARE\\QvViewer\\QvBrowser");

QString Q(const fs::path& p) { return QString::fromStdString(p.string()); }

// A failed open is only recorded as a non-fatal failure, and the object is returned either way, so
// a later read or write on it still runs.
platform::TRegistry SettingsKey() {
    platform::TRegistry reg(platform::HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(reg.OpenKey(kKey, true));
    return reg;
}

} // namespace

TEST(BrowserLastFolder, OnlyAnExistingFolderReplacesTheRememberedOne) {
    const fs::path old = qvtest::TestDir() / "old";
    const fs::path chosen = qvtest::TestDir() / "chosen";
    struct Case {
        const char* name;
        std::function<void(TNsShellTree&)> choose;
        fs::path stored;
    };
    // Each case pairs a way of choosing in the tree with what LastDir must hold afterwards; all
    // but the first expect the old folder to stay.
    const Case cases[] = {
        {"a folder", [&](TNsShellTree& t) { t.SelectPath(chosen); }, chosen},
        {"Computer, which has no folder", [&](TNsShellTree& t) { t.SelectPath("computer:///"); }, old},
        {"the desktop, without a desktop folder", [&](TNsShellTree& t) { t.SelectPath(""); }, old},
        {"a folder removed before the tree has noticed",
         [&](TNsShellTree& t) {
             t.SelectPath(chosen);
             // Deleting the folder right after selecting it leaves the tree showing a selection
             // that no longer exists on disk.
             fs::remove_all(chosen);
         },
         old},
    };
    ShellStartup startup;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both folders are made again on every round because the last case removes chosen.
        fs::create_directories(old);
        fs::create_directories(chosen);
        {
            platform::TRegistry reg = SettingsKey();
            reg.WriteString("LastDir", Q(old));
            reg.WriteInteger("SplitterMain", 156);
            reg.WriteInteger("Splitter2", 160);
        }
        auto form = std::make_unique<TQvBrowser>();
        form->show();
        // Waits up to 10 s for the new form to put the stored folder into the tree, so every
        // choice starts from old being selected.
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->DirTree1->SelectedPath() == old; }, 10000));
        c.choose(*form->DirTree1);
        // The form is closed and destroyed before the key is read, so the value checked is the one
        // left once the form has gone.
        form->close();
        form.reset();
        EXPECT_EQ(SettingsKey().ReadString("LastDir").toStdString(), c.stored.string());
    }
}
