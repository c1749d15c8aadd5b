/*
 * Answers questions about the user, host, kernel, memory, time zone, locale, fonts, printers and
 * environment from POSIX calls, /proc and Qt. Keyboard, bell, screen-saver and resource-database
 * settings are read and written on the shared X11 connection through xcb. Each X11 function first
 * asks for that connection; without it, readers return 0, false or empty and setters do nothing.
 * Setters flush with X11Sync after sending. The animation setting is read and written through the
 * gsettings tool, and only under GNOME.
 */
#include "platform/qt/SysInfo.h"

#include "platform/qt/X11.h"

#include <QFile>
#include <QFontDatabase>
#include <QLocale>
#include <QPrinterInfo>
#include <QProcess>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
// xkb.h names a member "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xcb/xtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <vector>

extern char** environ;

namespace platform {

namespace {

// The passwd entry of the effective user, through the reentrant call.
bool OwnPasswd(passwd& pw, std::vector<char>& buffer) {
    // sysconf may return -1 when it has no limit to report, and then 16384 bytes are used. The
    // strings in pw point into buffer, so the caller must keep buffer alive while reading them.
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    buffer.resize(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd* result = nullptr;
    // Success needs both a zero return and a non-null result, since getpwuid_r reports "no such
    // user" as a null result with 0.
    return ::getpwuid_r(::geteuid(), &pw, buffer.data(), buffer.size(), &result) == 0 && result;
}

utsname Uname() {
    utsname u {};
    ::uname(&u);
    return u;
}

// kB figures of /proc/meminfo by name, in bytes.
std::int64_t MemInfo(const QByteArray& meminfo, const char* name) {
    const QByteArray key = QByteArray(name) + ':';
    // Only the first occurrence of "Name:" counts; a missing field gives 0.
    const int at = meminfo.indexOf(key);
    if (at < 0) return 0;
    const int end = meminfo.indexOf('\n', at);
    const QByteArray value = meminfo.mid(at + key.size(), end - at - key.size()).trimmed();
    // A line "MemTotal:   16318480 kB" gives 16318480 × 1024 bytes.
    return value.split(' ').value(0).toLongLong() * 1024;
}

QByteArray ReadProc(const char* path) {
    QFile f(QString::fromLatin1(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

QString CurrentUserName() {
    passwd pw {};
    std::vector<char> buffer;
    return OwnPasswd(pw, buffer) && pw.pw_name ? QString::fromLocal8Bit(pw.pw_name) : QString();
}

QString UserFullName() {
    passwd pw {};
    std::vector<char> buffer;
    if (!OwnPasswd(pw, buffer) || !pw.pw_gecos) return QString();
    // Only the GECOS field up to its first comma is kept, which holds the full name.
    return QString::fromLocal8Bit(pw.pw_gecos).section(',', 0, 0).trimmed();
}

QString HostName() {
    char name[HOST_NAME_MAX + 1] = {};
    // One byte is held back from gethostname so the zeroed array stays terminated even if the name
    // is cut.
    if (::gethostname(name, sizeof name - 1) != 0) return QString();
    return QString::fromLocal8Bit(name);
}

QString SystemName() { return QString::fromLocal8Bit(Uname().sysname); }

QString MachineName() { return QString::fromLocal8Bit(Uname().machine); }

void KernelVersion(int& major, int& minor, int& build) {
    const QString release = QString::fromLocal8Bit(Uname().release);
    // "6.1.0-13-amd64": the numbers before the first character that is neither digit nor ".".
    QString numbers;
    for (QChar c : release) {
        if (!c.isDigit() && c != '.') break;
        numbers += c;
    }
    const QStringList parts = numbers.split('.');
    major = parts.value(0).toInt();
    minor = parts.value(1).toInt();
    // Missing parts read as 0, so a release of "5.15" gives build 0.
    build = parts.value(2).toInt();
}

int ProcessorCount() {
    const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    // A failed sysconf (-1) reports 1 processor, and counts above 255 are capped.
    return static_cast<int>(std::clamp<long>(n, 1, 255));
}

MemoryStatus GetMemoryStatus() {
    MemoryStatus m;
    const QByteArray info = ReadProc("/proc/meminfo");
    m.totalPhys = MemInfo(info, "MemTotal");
    m.availPhys = MemInfo(info, "MemAvailable");
    m.totalPageFile = MemInfo(info, "SwapTotal");
    m.availPageFile = MemInfo(info, "SwapFree");
    // Load is the percentage of memory not available: 16 GiB total with 4 GiB available gives 75.
    if (m.totalPhys > 0) m.load = static_cast<int>(100 * (m.totalPhys - m.availPhys) / m.totalPhys);
    rlimit limit {};
    const bool finite = ::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
    // Without a finite address-space limit, 2^47 bytes are taken as the total.
    m.totalVirtual = finite ? static_cast<std::int64_t>(limit.rlim_cur) : (std::int64_t(1) << 47); // x86-64 user space
    // VmSize of this process is subtracted, and the result is floored at 0.
    m.availVirtual = std::max<std::int64_t>(0, m.totalVirtual - MemInfo(ReadProc("/proc/self/status"), "VmSize"));
    return m;
}

QString TimeZoneName() {
    ::tzset();
    // tzname[0] is the standard-time name; tzset refreshes it from TZ first.
    return QString::fromLocal8Bit(tzname[0]);
}

int TimeZoneBias() {
    ::tzset();
    // POSIX timezone is seconds west of UTC, so UTC+1 gives -3600 and thus -60 minutes.
    return static_cast<int>(timezone / 60);
}

namespace {
struct LangId {
    QLocale::Language language;
    QLocale::Territory territory;
    int id;
};

// Windows language identifiers of the locales people use most; others map by language alone.
constexpr LangId kLangIds[] = {
    {QLocale::English, QLocale::UnitedStates, 0x0409}, {QLocale::English, QLocale::UnitedKingdom, 0x0809},
    {QLocale::English, QLocale::Australia, 0x0C09}, {QLocale::English, QLocale::Canada, 0x1009},
    {QLocale::German, QLocale::Germany, 0x0407}, {QLocale::German, QLocale::Switzerland, 0x0807},
    {QLocale::German, QLocale::Austria, 0x0C07}, {QLocale::French, QLocale::France, 0x040C},
    {QLocale::French, QLocale::Belgium, 0x080C}, {QLocale::French, QLocale::Canada, 0x0C0C},
    {QLocale::French, QLocale::Switzerland, 0x100C}, {QLocale::Dutch, QLocale::Netherlands, 0x0413},
    {QLocale::Dutch, QLocale::Belgium, 0x0813}, {QLocale::Spanish, QLocale::Spain, 0x0C0A},
    {QLocale::Spanish, QLocale::Mexico, 0x080A}, {QLocale::Danish, QLocale::Denmark, 0x0406},
    {QLocale::Italian, QLocale::Italy, 0x0410}, {QLocale::Italian, QLocale::Switzerland, 0x0810},
    {QLocale::Portuguese, QLocale::Brazil, 0x0416}, {QLocale::Portuguese, QLocale::Portugal, 0x0816},
    {QLocale::Swedish, QLocale::Sweden, 0x041D}, {QLocale::Finnish, QLocale::Finland, 0x040B},
    {QLocale::NorwegianBokmal, QLocale::Norway, 0x0414}, {QLocale::Polish, QLocale::Poland, 0x0415},
    {QLocale::Russian, QLocale::Russia, 0x0419}, {QLocale::Czech, QLocale::CzechRepublic, 0x0405},
    {QLocale::Hungarian, QLocale::Hungary, 0x040E}, {QLocale::Turkish, QLocale::Turkey, 0x041F},
    {QLocale::Greek, QLocale::Greece, 0x0408}, {QLocale::Japanese, QLocale::Japan, 0x0411},
    {QLocale::Korean, QLocale::SouthKorea, 0x0412}, {QLocale::Chinese, QLocale::China, 0x0804},
    {QLocale::Chinese, QLocale::Taiwan, 0x0404},
};

QLocale SystemLocale() {
    const QLocale l = QLocale::system();
    // The C and POSIX locales are US English, as Windows' neutral default.
    return l.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : l;
}
} // namespace

// An exact language and territory match wins. Otherwise the first entry with the language is used,
// so English in any other territory gives 0x0409. 0 means the language is not listed.
int SystemLanguageId() {
    const QLocale l = SystemLocale();
    for (const auto& e : kLangIds) {
        if (e.language == l.language() && e.territory == l.territory()) return e.id;
    }
    for (const auto& e : kLangIds) {
        if (e.language == l.language()) return e.id;
    }
    return 0;
}

QString SystemLanguageName() {
    if (SystemLanguageId() == 0) return QStringLiteral("Language Neutral");
    const QLocale l = SystemLocale();
    // For example "English (United States)"; the locale's names come from Qt in English.
    return QLocale::languageToString(l.language()) + QStringLiteral(" (") + QLocale::territoryToString(l.territory()) + ')';
}

namespace {
// Sorts case-insensitively, so "arial" and "Arial" sort next to each other regardless of case.
QStringList SortedIgnoringCase(QStringList list) {
    std::sort(list.begin(), list.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return list;
}
} // namespace

QStringList FontFamilies() { return SortedIgnoringCase(QFontDatabase::families()); }

QStringList PrinterNames() { return SortedIgnoringCase(QPrinterInfo::availablePrinterNames()); }

QStringList EnvironmentStrings() {
    QStringList out;
    // Entries come as "NAME=value" strings in environ's order.
    for (char** e = environ; e && *e; ++e) out << QString::fromLocal8Bit(*e);
    return out;
}

bool HaveX11() { return X11Connection() != nullptr; }

namespace {
constexpr const char* kIndicators[] = {"Num Lock", "Caps Lock", "Scroll Lock"};
constexpr xcb_keysym_t kLockKeysyms[] = {0xFF7F, 0xFFE5, 0xFF14};
} // namespace

bool LockKeyState(int lockKey) {
    xcb_connection_t* c = X11Connection();
    // lockKey indexes kIndicators and kLockKeysyms alike: 0 Num Lock, 1 Caps Lock, 2 Scroll Lock.
    if (!c || lockKey < 0 || lockKey > 2) return false;
    const xcb_atom_t atom = X11Atom(kIndicators[lockKey]);
    auto* reply = xcb_xkb_get_named_indicator_reply(
        c, xcb_xkb_get_named_indicator(c, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_LED_CLASS_DFLT_XI_CLASS, XCB_XKB_ID_DFLT_XI_ID, atom), nullptr);
    // An indicator the server does not know reads as off.
    const bool on = reply && reply->found && reply->on;
    std::free(reply);
    return on;
}

void SetLockKeyState(int lockKey, bool on) {
    xcb_connection_t* c = X11Connection();
    // A key press toggles the lock, so the press is sent only when the current state differs from
    // the wanted one.
    if (!c || lockKey < 0 || lockKey > 2 || LockKeyState(lockKey) == on) return;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, kLockKeysyms[lockKey]);
    if (codes && codes[0] != XCB_NO_SYMBOL) {
        // A real key press, as keybd_event: the lock, its light and every client stay in step.
        xcb_test_fake_input(c, XCB_KEY_PRESS, codes[0], XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c, XCB_KEY_RELEASE, codes[0], XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        X11Sync();
    }
    // The keycode list comes from malloc and ends at XCB_NO_SYMBOL; it is freed whether or not a
    // key was found.
    std::free(codes);
    xcb_key_symbols_free(symbols);
}

int ScreenSaverTimeout() {
    xcb_connection_t* c = X11Connection();
    if (!c) return 0;
    auto* r = xcb_get_screen_saver_reply(c, xcb_get_screen_saver(c), nullptr);
    // The timeout is in seconds; 0 also stands for no X connection or no reply.
    const int timeout = r ? r->timeout : 0;
    std::free(r);
    return timeout;
}

void SetScreenSaverTimeout(int seconds) {
    xcb_connection_t* c = X11Connection();
    if (!c) return;
    auto* r = xcb_get_screen_saver_reply(c, xcb_get_screen_saver(c), nullptr);
    if (!r) return;
    // Interval, blanking and exposure settings are sent back as read, so only the timeout changes.
    // seconds is cut to 16 bits.
    xcb_set_screen_saver(c, static_cast<int16_t>(seconds), static_cast<int16_t>(r->interval), r->prefer_blanking, r->allow_exposures);
    std::free(r);
    X11Sync();
}

int BellPercent() {
    xcb_connection_t* c = X11Connection();
    if (!c) return 0;
    auto* r = xcb_get_keyboard_control_reply(c, xcb_get_keyboard_control(c), nullptr);
    const int percent = r ? r->bell_percent : 0;
    std::free(r);
    return percent;
}

void SetBellPercent(int percent) {
    xcb_connection_t* c = X11Connection();
    if (!c) return;
    const uint32_t value = static_cast<uint32_t>(percent);
    xcb_change_keyboard_control(c, XCB_KB_BELL_PERCENT, &value);
    X11Sync();
}

bool KeyRepeat(int& delayMs, int& intervalMs) {
    xcb_connection_t* c = X11Connection();
    // Both outputs are set to 0 first, so a false return leaves them 0.
    delayMs = intervalMs = 0;
    if (!c) return false;
    auto* r = xcb_xkb_get_controls_reply(c, xcb_xkb_get_controls(c, XCB_XKB_ID_USE_CORE_KBD), nullptr);
    if (!r) return false;
    delayMs = r->repeatDelay;
    intervalMs = r->repeatInterval;
    std::free(r);
    return true;
}

void SetKeyRepeat(int delayMs, int intervalMs) {
    xcb_connection_t* c = X11Connection();
    if (!c) return;
    auto* r = xcb_xkb_get_controls_reply(c, xcb_xkb_get_controls(c, XCB_XKB_ID_USE_CORE_KBD), nullptr);
    if (!r) return;
    // Only the repeat controls change; everything else is sent back as it was.
    xcb_xkb_set_controls(c, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 0, 0, 0, 0, 0, 0, r->mouseKeysDfltBtn, r->groupsWrap,
                         r->accessXOption, 0, 0, XCB_XKB_BOOL_CTRL_REPEAT_KEYS, static_cast<uint16_t>(delayMs),
                         static_cast<uint16_t>(intervalMs), r->slowKeysDelay, r->debounceDelay, r->mouseKeysDelay,
                         r->mouseKeysInterval, r->mouseKeysTimeToMax, r->mouseKeysMaxSpeed, r->mouseKeysCurve,
                         r->accessXTimeout, r->accessXTimeoutMask, r->accessXTimeoutValues,
                         r->accessXTimeoutOptionsMask, r->accessXTimeoutOptionsValues, r->perKeyRepeat);
    std::free(r);
    X11Sync();
}

namespace {
QByteArray RootResources() {
    xcb_connection_t* c = X11Connection();
    if (!c) return {};
    auto* r = xcb_get_property_reply(
        c, xcb_get_property(c, 0, X11Root(), XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 1 << 20), nullptr);
    QByteArray out;
    if (r) out = QByteArray(static_cast<const char*>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
    std::free(r);
    return out;
}

QByteArray ResourceValue(const QByteArray& resources, const QByteArray& name) {
    for (const QByteArray& line : resources.split('\n')) {
        const int colon = line.indexOf(':');
        // The first line whose name before ':' matches exactly after trimming wins.
        if (colon > 0 && line.left(colon).trimmed() == name) return line.mid(colon + 1).trimmed();
    }
    return {};
}
} // namespace

bool FontAntialias() {
    const QByteArray v = ResourceValue(RootResources(), "Xft.antialias").toLower();
    // An absent setting counts as on; any value other than 1, true, on or yes reads as off.
    return v.isEmpty() || v == "1" || v == "true" || v == "on" || v == "yes";
}

void SetFontAntialias(bool on) {
    xcb_connection_t* c = X11Connection();
    if (!c) return;
    // As xrdb -merge: the one line replaced, the others kept.
    QList<QByteArray> lines;
    for (const QByteArray& line : RootResources().split('\n')) {
        // Blank lines and every existing Xft.antialias line are dropped before the new line is
        // appended.
        if (!line.isEmpty() && line.left(line.indexOf(':')).trimmed() != "Xft.antialias") lines << line;
    }
    lines << QByteArray("Xft.antialias:\t") + (on ? "1" : "0");
    const QByteArray text = lines.join('\n') + '\n';
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, X11Root(), XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(text.size()), text.constData());
    X11Sync();
}

namespace {
// Matches lists such as "ubuntu:GNOME" too, since any occurrence of GNOME counts, ignoring case.
bool OnGnome() { return qEnvironmentVariable("XDG_CURRENT_DESKTOP").contains(QLatin1String("GNOME"), Qt::CaseInsensitive); }

QString Gsettings(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("gsettings"), args);
    // A gsettings that has not finished within 2 s is killed and given 1 s to exit, and its output
    // is treated as empty.
    if (!p.waitForFinished(2000)) {
        p.kill();
        p.waitForFinished(1000);
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}
} // namespace

bool DesktopAnimations() {
    if (!OnGnome()) return false;
    // Outside GNOME, or when gsettings fails, animations read as off.
    return Gsettings({"get", "org.gnome.desktop.interface", "enable-animations"}) == QLatin1String("true");
}

void SetDesktopAnimations(bool on) {
    if (OnGnome()) Gsettings({"set", "org.gnome.desktop.interface", "enable-animations", on ? "true" : "false"});
}

} // namespace platform
