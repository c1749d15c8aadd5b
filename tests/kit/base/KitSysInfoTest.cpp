// System information from this machine's own sources: plausible values, locale items against the
// C library's locale, and X server settings under Xvfb checked with xset.
#include "kit/base/KitSysInfo.h"

#include "platform/ExeVersion.h"
#include "platform/qt/Application.h"
#include "platform/qt/LocaleInfo.h"
#include "platform/qt/Registry.h"
#include "platform/qt/SysInfo.h"

#include "tests/common/TestSupport.h"
#include "tests/common/XSession.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>

#include <cstdio>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace {

// Compares each value with what the C library, the environment or fixed texts give on this
// machine; most checks test only the form or the range, not exact numbers.
TEST(KitSysInfo, PlausibleValuesOnThisMachine) {
    TKitSysInfo info;
    EXPECT_EQ(info.CurrentUser(), QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name));
    EXPECT_EQ(info.RegisteredCompany(), "(Unknown)");
    EXPECT_EQ(info.Platform(), "Linux");
    // The version has the form major.minor, digits only.
    EXPECT_TRUE(QRegularExpression("^[0-9]+\\.[0-9]+$").match(info.VersionWIN()).hasMatch()) << info.VersionWIN().toStdString();
    // The three resource texts are fixed at "0 %".
    for (const QString& res : {info.FreeGdiRes(), info.FreeUsrRes(), info.FreeSysRes()}) EXPECT_EQ(res, "0 %");
    EXPECT_TRUE(QRegularExpression("^[0-9]{1,3} %$").match(info.MemoryLoaded()).hasMatch());
    // The floor is 65536 in whatever unit the component reports, the same unit as the free value
    // below.
    EXPECT_GT(info.MemPhysTotal(), 64 * 1024);
    EXPECT_LE(info.MemPhysFree(), info.MemPhysTotal());
    EXPECT_GT(info.MemVirtTotal(), info.MemPhysTotal() / 1024); // 64-bit values, no wrap
    EXPECT_LE(info.MemVirtFree(), info.MemVirtTotal());
    EXPECT_LE(info.MemPageFree(), info.MemPageTotal());
    const QString temp = info.TempPath();
    // The temp path ends in exactly one slash, so callers can append a file name directly.
    EXPECT_TRUE(temp.endsWith('/') && !temp.endsWith("//")) << temp.toStdString();
    EXPECT_TRUE(QDir(temp).exists());
    // The buffer is zeroed and gethostname is given one byte less, so the name stays terminated
    // even if it is cut short.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    EXPECT_EQ(info.Computername(), QString::fromLocal8Bit(host));
    EXPECT_GE(info.ProcessorNumber(), 1);
#if defined(__x86_64__) || defined(__i386__)
    // On x86 the type text is "Intel Pentium", the same text code 586 maps to in the table below.
    EXPECT_EQ(info.ProcessorType(), "Intel Pentium");
#endif
    EXPECT_FALSE(info.AllFonts().isEmpty());
    EXPECT_TRUE(info.Environment().contains("XDG_CONFIG_HOME=" + qEnvironmentVariable("XDG_CONFIG_HOME")));
    // WinPath is XDG_CONFIG_HOME with "/qvviewer" appended, so it follows the variable this
    // process sees.
    EXPECT_EQ(info.WinPath(), qEnvironmentVariable("XDG_CONFIG_HOME") + "/qvviewer");
    EXPECT_GE(info.ColorDepth(), 1);
    EXPECT_GT(info.ScreenWidth(), 0);
    EXPECT_TRUE(info.PlusAvailable());
    EXPECT_TRUE(info.DragFullWindows());
    EXPECT_FALSE(info.SnapToDefaultButton());
    // Without X the X settings read as off.
    EXPECT_FALSE(info.NumLockState());
}

TEST(KitSysInfo, ProcessorTypeTexts) {
    const std::pair<int, const char*> cases[] = {
        {386, "Intel 386"}, {486, "Intel 486"}, {586, "Intel Pentium"}, {2000, "Mips R2000"}, {4000, "Mips R4000"},
        {21064, "Alpha 21064"}, {10, "10"},
    };
    // Known codes get a vendor and model text, and an unknown code such as 10 falls back to its
    // decimal number.
    for (const auto& [type, text] : cases) EXPECT_EQ(KitProcessorTypeText(type), text);
}

TEST(KitSysInfo, TimeZoneBiasHasWindowsSign) {
    // TZ is saved here and put back at the end so later tests see the zone they started with.
    const QByteArray old = qgetenv("TZ");
    // The bias is UTC minus local time in minutes: Berlin in winter is UTC+1, which gives -60; New
    // York is UTC-5, which gives 300.
    for (const auto& [tz, name, bias] : {std::tuple{"Europe/Berlin", "CET", -60}, std::tuple{"America/New_York", "EST", 300}}) {
        ::setenv("TZ", tz, 1);
        // A new instance is made after each setenv so it reads the zone just set.
        TKitSysInfo info;
        EXPECT_EQ(info.TimeZoneDiff(), bias) << tz;
        EXPECT_EQ(info.TimeZone(), name) << tz;
    }
    if (old.isEmpty()) ::unsetenv("TZ");
    else ::setenv("TZ", old.constData(), 1);
}

TEST(KitSysInfo, VersionBlockItems) {
    // Before any version data is set, item 1 reads as empty.
    EXPECT_EQ(GetExeVersionInfoText(1), "");
    platform::SetExeVersionInfo({{"ProductName", "QvViewer"}, {"Comments", "c"}});
    EXPECT_EQ(GetExeVersionInfoText(1), "QvViewer");
    EXPECT_EQ(GetExeVersionInfoText(6), "c");
    // Index 0 and index 9 lie outside the items and read as empty.
    EXPECT_EQ(GetExeVersionInfoText(0), "");
    EXPECT_EQ(GetExeVersionInfoText(9), "");
    // Clearing the data keeps it from leaking into other tests.
    platform::SetExeVersionInfo({});
}

TEST(KitSysInfo, TimePatternsInWindowsForm) {
    const std::pair<const char*, const char*> cases[] = {
        {"%d.%m.%Y", "dd.MM.yyyy"}, {"%m/%d/%y", "MM/dd/yy"}, {"%T", "HH:mm:ss"}, {"%I:%M:%S %p", "hh:mm:ss tt"},
        {"%D", "MM/dd/yy"}, {"%F", "yyyy-MM-dd"}, {"%e. %B %Y", "d. MMMM yyyy"}, {"%Hh%M", "HH'h'mm"},
    };
    // Compound codes (%D, %F, %T) are expanded, %e becomes d, %p becomes tt, and plain text such
    // as the h in %Hh%M is quoted.
    for (const auto& [in, out] : cases) EXPECT_EQ(platform::ConvertTimePattern(in), out) << in;
}

// Prints the 28 locale items, one a line, in the process's locale (set from the environment).
const bool localeHelper = qvtest::RegisterHelper("locale-items", [](const std::vector<std::string>&) {
    int argc = 1;
    char name[] = "locale-items";
    char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    platform::Application app(argc, argv);
    TKitSysInfo info;
    // Each line's index equals the LocaleItem value, and the language line follows at index
    // kLocaleItemCount.
    for (int i = 0; i < platform::kLocaleItemCount; ++i) std::printf("%s\n", info.GetLocale(i).toUtf8().constData());
    std::printf("lang=%lld %s\n", static_cast<long long>(info.DefaultLanguageID()), info.DefaultLanguageString().toUtf8().constData());
    // A leak checker ends the process without flushing: the lines must be out before.
    std::fflush(stdout);
    return 0;
});

// Prefixing the helper with env and the given assignments runs it under another locale without
// changing this process's own locale.
QStringList LocaleItemsIn(const std::vector<std::string>& env) {
    std::vector<std::string> cmd{"env"};
    cmd.insert(cmd.end(), env.begin(), env.end());
    const auto helper = qvtest::HelperCommand("locale-items");
    cmd.insert(cmd.end(), helper.begin(), helper.end());
    const auto r = qvtest::Run(cmd);
    return QString::fromStdString(r.out).split('\n');
}

TEST(KitSysInfoLocale, ItemsFollowTheLocale) {
    const auto dir = qvtest::TestDir() / "locales";
    std::filesystem::create_directories(dir);
    // The German locale is compiled into the test folder, and LOCPATH below points the C library
    // at it; without it the test is skipped.
    const auto built = qvtest::Run({"localedef", "-i", "de_DE", "-f", "UTF-8", (dir / "de_DE.UTF-8").string()});
    if (!std::filesystem::exists(dir / "de_DE.UTF-8")) GTEST_SKIP() << "localedef failed: " << built.err;
    const QStringList de = LocaleItemsIn({"LOCPATH=" + dir.string(), "LC_ALL=de_DE.UTF-8", "LANG=de_DE.UTF-8"});
    // 29 lines means the 28 items plus the language line.
    ASSERT_GE(de.size(), 29) << de.join('\n').toStdString();
    const std::pair<platform::LocaleItem, const char*> expected[] = {
        {platform::LocaleItem::DecimalSeparator, ","}, {platform::LocaleItem::Thousand, "."},
        {platform::LocaleItem::Grouping, "3;0"}, {platform::LocaleItem::ShortDate, "dd.MM.yyyy"},
        {platform::LocaleItem::TimeFormat, "HH:mm:ss"}, {platform::LocaleItem::FirstDayOfWeek, "0"},
        {platform::LocaleItem::FirstWeekOfYear, "2"}, {platform::LocaleItem::Measure, "0"},
        {platform::LocaleItem::CurrencyDigits, "2"}, {platform::LocaleItem::DateSeparator, "."},
        {platform::LocaleItem::TimeSeparator, ":"}, {platform::LocaleItem::CurrencySymbol, "€"},
        {platform::LocaleItem::Time, "1"}, {platform::LocaleItem::Digits, "Hallo"},
    };
    // The enum value is used as the line index, and the item's name appears in any failure
    // message.
    for (const auto& [item, text] : expected)
        EXPECT_EQ(de.value(static_cast<int>(item)), QString::fromUtf8(text)) << platform::LocaleItemValueName(item).toStdString();
    EXPECT_EQ(de.value(28), "lang=1031 German (Germany)");

    // C.UTF-8 is built into the C library, so no LOCPATH is needed.
    const QStringList c = LocaleItemsIn({"LC_ALL=C.UTF-8", "LANG=C.UTF-8"});
    EXPECT_EQ(c.value(static_cast<int>(platform::LocaleItem::CurrencyDigits)), "Hallo");
    EXPECT_EQ(c.value(static_cast<int>(platform::LocaleItem::DecimalSeparator)), ".");
    EXPECT_EQ(c.value(28), "lang=1033 English (United States)");
}

TEST(KitSysInfoLocale, AnOverrideReadsBackAndLandsInTheRegistry) {
    TKitSysInfo info;
    // Item 15 is the one whose override is written under sDecimal.
    info.SetLocale(15, ";");
    EXPECT_EQ(info.GetLocale(15), ";");
    platform::TRegistry reg(platform::HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\Control Panel\\International"));
    EXPECT_EQ(reg.ReadString("sDecimal"), ";");
}

// Sets X settings through the component and prints what it reads back.
const bool xHelper = qvtest::RegisterHelper("x-settings", [](const std::vector<std::string>& args) {
    int argc = 1;
    char name[] = "x-settings";
    char* argv[] = {name, nullptr};
    platform::Application app(argc, argv);
    TKitSysInfo info;
    // The helper needs a mode argument; at() throws if none is given.
    const bool on = args.at(0) == "on";
    info.SetNumLockState(on);
    info.SetScreenSaveActive(on);
    info.SetWarningBeep(on);
    info.SetKeyboardDelay(on ? 3 : 0);
    info.SetKeyboardSpeed(on ? 31 : 0);
    info.SetFontSmoothing(on);
    // One line holds every value read back, so the test can match it with a single search.
    std::printf("num=%d saver=%d beep=%d delay=%d speed=%d smooth=%d\n", info.NumLockState(), info.ScreenSaveActive(),
                info.WarningBeep(), info.KeyboardDelay(), info.KeyboardSpeed(), info.FontSmoothing());
    std::fflush(stdout);
    return 0;
});

TEST(KitSysInfoX11, SettingsReachTheServer) {
    qvtest::XSession::Options o;
    // Only server settings are checked, so the session runs without a window manager.
    o.windowManager = false;
    qvtest::XSession x(o);
    // Each run waits for the helper to exit and returns all of its output.
    auto run = [&](const char* mode) {
        auto& p = x.Start(qvtest::HelperCommand("x-settings", {mode}));
        EXPECT_EQ(p.Wait(60000), 0) << p.Output();
        return p.Output();
    };
    EXPECT_NE(run("off").find("num=0 saver=0 beep=0 delay=0 speed=0 smooth=0"), std::string::npos);
    std::string q = x.Run({"xset", "q"}).out;
    EXPECT_NE(q.find("Num Lock:    off"), std::string::npos) << q;
    EXPECT_NE(q.find("timeout:  0"), std::string::npos) << q;
    EXPECT_NE(q.find("bell percent:  0"), std::string::npos) << q;
    // Keyboard delay 0 shows on the server as 250 ms and speed 0 as repeat rate 2.
    EXPECT_NE(q.find("auto repeat delay:  250    repeat rate:  2"), std::string::npos) << q;
    EXPECT_NE(run("on").find("num=1 saver=1 beep=1 delay=3 speed=31 smooth=1"), std::string::npos);
    q = x.Run({"xset", "q"}).out;
    EXPECT_NE(q.find("Num Lock:    on"), std::string::npos) << q;
    // Delay 3 shows as 1000 ms and speed 31 as repeat rate 30.
    EXPECT_NE(q.find("auto repeat delay:  1000    repeat rate:  30"), std::string::npos) << q;
    // Font smoothing goes to the X resource database as Xft.antialias rather than through xset.
    EXPECT_EQ(x.Run({"xrdb", "-query"}).out.find("Xft.antialias:\t1") != std::string::npos, true);
}

} // namespace
