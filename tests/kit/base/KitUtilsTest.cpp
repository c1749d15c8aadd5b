// String and path helpers, the log path and the settings store's locations.
#include "kit/base/KitApplication.h"
#include "kit/base/KitIniCtrl.h"
#include "kit/base/KitUtils.h"

#include "platform/Paths.h"
#include "platform/qt/Application.h"
#include "platform/qt/IniFile.h"
#include "platform/qt/Registry.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// KitIsBlank counts only spaces as blank, so an empty string and "   " pass but a lone tab does
// not. KitTrim is wider and also strips tab, CR and LF from both ends. The two backslash helpers
// work with '/', not '\\'.
TEST(KitUtils, BlankTrimAndSeparators) {
    EXPECT_TRUE(KitIsBlank(""));
    EXPECT_TRUE(KitIsBlank("   "));
    EXPECT_FALSE(KitIsBlank("\t"));
    EXPECT_EQ(KitTrim("\t a b\r\n"), "a b");
    // Each case gives an input, the expected result of KitAddBackslash and the expected result of
    // KitRemoveBackslash. Adding appends '/' only when it is missing, even to an empty or
    // all-space string: "" gives "/" and "a/" stays "a/". Removing drops one trailing '/', so "/"
    // becomes "".
    struct {
        const char* in;
        const char* add;
        const char* remove;
    } cases[] = {{"", "/", ""}, {"   ", "   /", "   "}, {"a", "a/", "a"}, {"a/", "a/", "a"}, {"/", "/", ""}};
    for (const auto& c : cases) {
        // The input is streamed in quotes so that a failing all-space case shows its spaces.
        EXPECT_EQ(KitAddBackslash(c.in), c.add) << '"' << c.in << '"';
        EXPECT_EQ(KitRemoveBackslash(c.in), c.remove) << '"' << c.in << '"';
    }
}

TEST(KitUtils, SplitAndJoin) {
    // The list starts with a leftover entry, which proves that KitSplitString replaces its output
    // instead of appending to it.
    QStringList list{"stale"};
    // "a,,b," gives {"a", "", "b"}. The empty middle field is kept, but the trailing separator
    // adds no final empty field.
    KitSplitString("a,,b,", ',', list);
    EXPECT_EQ(list, (QStringList{"a", "", "b"}));
    // An empty input gives an empty list, not a list holding one empty string.
    KitSplitString("", ',', list);
    EXPECT_TRUE(list.isEmpty());
    // A 300-character field checks that a long field comes back whole.
    const QString longField(300, 'x');
    KitSplitString(longField + ",y", ',', list);
    EXPECT_EQ(list, (QStringList{longField, "y"}));
    EXPECT_EQ(KitJoinStrings({"a", "b"}, ';'), "a;b");
    EXPECT_EQ(KitJoinIntegers({200, -1, 3}, ','), "200,-1,3");
    TRect r = Rect(1, 2, 3, 4);
    // Each argument is added to the matching coordinate in order: 1+1=2, 2-1=1, 3+2=5 and 4-2=2,
    // which gives Rect(2, 1, 5, 2).
    KitAdjustRect(r, 1, -1, 2, -2);
    EXPECT_EQ(r, Rect(2, 1, 5, 2));
}

TEST(KitUtils, FoldersByPrefix) {
    // Prefix 0 is the program's folder under XDG_CONFIG_HOME, and prefix 1 is its "system"
    // subfolder. The bool asks for a trailing '/', which appears only when true is passed.
    const QString config = QString::fromUtf8(std::getenv("XDG_CONFIG_HOME"));
    EXPECT_EQ(KitGetPathByPrefix(0, false), config + "/qvviewer");
    EXPECT_EQ(KitGetPathByPrefix(1, true), config + "/qvviewer/system/");
    // Prefix 2 is the program directory, which already ends with '/', so asking for the trailing
    // separator adds nothing.
    EXPECT_EQ(KitGetPathByPrefix(2, true), KitGetProgramDir());
    EXPECT_TRUE(KitGetProgramDir().endsWith('/'));
    // Prefix 7 yields only the root "/".
    EXPECT_EQ(KitGetPathByPrefix(7, true), "/");
}

// With no name set, the log file is the log folder plus the program's file name plus ".LOG". In
// mode 2 and mode 1 the name goes into that folder with ".LOG" added. Mode 0 keeps only the
// file-name part of a full path, with its own extension. Mode 3 keeps the path as given and adds
// ".LOG" only when there is no extension, as "rel.log" shows.
TEST(KitApplicationLog, LogPathTable) {
    TKitApplication app;
    const QString state = QString::fromStdString(platform::LogFolder()) + "/";
    const QString program = QString::fromStdString(platform::ExtractFileName(platform::ProgramFileName()));
    EXPECT_EQ(app.LogFile(), state + program + ".LOG");
    struct {
        int mode;
        const char* name;
        QString expected;
    } cases[] = {
        {2, "app", state + "app.LOG"},
        {0, "/x/y/run.txt", state + "run.txt"},
        {1, "b", state + "b.LOG"},
        {3, "/x/y/run", "/x/y/run.LOG"},
        {3, "rel.log", "rel.log"},
    };
    for (const auto& c : cases) {
        // The same app object runs every case, so each case sets both the mode and the name before
        // it reads LogFile.
        app.SetLogPathMode(c.mode);
        app.SetLogFile(c.name);
        EXPECT_EQ(app.LogFile(), c.expected) << c.mode << " " << c.name;
    }
}

TEST(KitApplicationDefaults, OptionsDelayAndGlobal) {
    // KitApplication() returns the live TKitApplication. It is null before one is built and null
    // again once that one is destroyed.
    EXPECT_EQ(KitApplication(), nullptr);
    {
        TKitApplication app;
        EXPECT_EQ(KitApplication(), &app);
        // The default options 0x36 are exactly these four flags, as the next check proves.
        EXPECT_EQ(app.Options(), 0x36u);
        EXPECT_EQ(app.Options(), unsigned(aoMouseCtrlActive | aoLogAlwaysClear | aoLogHeader | aoLogNr));
        EXPECT_EQ(app.EffectDelay(), 3);
        // The default log path mode is 2, which is why LogPathTable's default path lies in the log
        // folder with ".LOG".
        EXPECT_EQ(app.LogPathMode(), 2);
        EXPECT_FALSE(app.PrevInstance());
    }
    EXPECT_EQ(KitApplication(), nullptr);
}

// Title is process-wide application state, so it is saved here and set back at the end. The
// registry path is "Software\\", then the company, the title and the version, each followed by
// '\\'. A blank company ("  ") or an empty version is left out entirely.
TEST(KitIniCtrlStore, DefaultRegistryPathFollowsTitleCompanyAndVersion) {
    auto* qapp = platform::Application::Instance();
    const QString oldTitle = qapp->Title();
    qapp->SetTitle("QvViewer");
    TKitApplication app;
    EXPECT_EQ(app.DefaultRegistryPath(), "Software\\QvViewer\\");
    app.SetCompanyName("Acme");
    app.SetVersionText("2.0");
    EXPECT_EQ(app.DefaultRegistryPath(), "Software\\Acme\\QvViewer\\2.0\\");
    app.SetCompanyName("  ");
    app.SetVersionText("");
    EXPECT_EQ(app.DefaultRegistryPath(), "Software\\QvViewer\\");
    // The global store: current user, that key, section "Common".
    app.IniCtrl()->WriteValue("", "FrameForm", "200,0,1,80,60,880,660");
    platform::TRegistry reg(platform::HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\QvViewer\\Common"));
    EXPECT_EQ(reg.ReadString("FrameForm"), "200,0,1,80,60,880,660");
    qapp->SetTitle(oldTitle);
}

// The store is rooted at HKEY_LOCAL_MACHINE. A missing value returns the caller's default.
TEST(KitIniCtrlStore, SectionsRootAndMissingValues) {
    TKitIniCtrl ini;
    ini.SetRegRoot(TKitRegRootKey::rpLocalMachine);
    ini.SetRegPath("SOFTWARE\\QvViewer");
    EXPECT_EQ(ini.ReadValue("Prefs", "x", "def"), "def");
    ini.WriteValue("Prefs", "x", "1");
    // Prefs was the last section written, so the blank name resolves to it.
    EXPECT_EQ(ini.ReadValue("", "x", "def"), "1"); // a blank section is the last one used
    // "#ROOT" writes directly into the path's own key, with no subkey.
    ini.WriteValue("#ROOT", "top", "t");
    platform::TRegistry reg(platform::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\SOFTWARE\\QvViewer"));
    EXPECT_EQ(reg.ReadString("top"), "t");
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\SOFTWARE\\QvViewer\\Prefs"));
    EXPECT_EQ(reg.ReadString("x"), "1");
    // After DeleteValue the value is absent, so the read falls back to the given default.
    ini.DeleteValue("Prefs", "x");
    EXPECT_EQ(ini.ReadValue("Prefs", "x", "gone"), "gone");
    TKitIniCtrl fresh;
    fresh.SetRegPath("SOFTWARE\\QvViewer");
    // A controller that has used no section yet resolves a blank name to "Common".
    EXPECT_EQ(fresh.ResolveSection("  "), "Common");
}

// The target is an INI file and the store is per-user: Common is false and the user is "U". The
// file is the program's name plus ".INI", placed in the Windows folder.
TEST(KitIniCtrlStore, PerUserIniSectionInTheWindowsFolder) {
    TKitIniCtrl ini;
    ini.SetTarget(TKitIniTarget::itIniFile);
    ini.SetCommon(false);
    ini.SetUser("U");
    const QString program = QString::fromStdString(platform::ExtractFileName(platform::ProgramFileName()));
    EXPECT_EQ(ini.IniPath(), KitGetWindowsDir() + "/" + program + ".INI");
    ini.WriteValue("", "v", "1");
    // A blank section becomes "Common.U", which is the common section name with the user appended
    // after a dot.
    EXPECT_EQ(platform::TIniFile(ini.IniPath()).ReadString("Common.U", "v", ""), "1");
    // Blank again: still the user's section, not a doubled suffix.
    EXPECT_EQ(ini.ReadValue(" ", "v", ""), "1");
    // SetIniFile adds ".INI" to a name that has no extension: "prefs" gives "prefs.INI".
    ini.SetIniFile("prefs");
    EXPECT_EQ(ini.IniFile(), "prefs.INI");
    // With ppFixed no folder is put in front, so the path is just the file name.
    ini.SetIniPrefix(TKitPathPrefix::ppFixed);
    EXPECT_EQ(ini.IniPath(), "prefs.INI");
    // Turning on the net-user setting fills in a user name.
    ini.SetNetUser(true);
    EXPECT_FALSE(ini.User().isEmpty());
}

// The default limit is 16, and 40 is accepted while the alpha counter is off. Turning the alpha
// counter on lowers the limit to 26, and while it stays on a later request for 30 is held at 26.
TEST(KitIniCtrlStore, MaxEntriesAndAlphaCounter) {
    TKitIniCtrl ini;
    EXPECT_EQ(ini.MaxEntries(), 16);
    ini.SetMaxEntries(40);
    EXPECT_EQ(ini.MaxEntries(), 40);
    ini.SetAlphaCounter(true);
    EXPECT_EQ(ini.MaxEntries(), 26);
    ini.SetMaxEntries(30);
    EXPECT_EQ(ini.MaxEntries(), 26);
}

} // namespace
