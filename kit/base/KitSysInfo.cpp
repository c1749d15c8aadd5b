/*
 * Answers TKitSysInfo's indexed queries by mapping each index, in a switch, to a platform call;
 * unknown indexes give an empty string, 0 or false. Strings, integers, flags, locale items and
 * keyboard repeat settings are read this way. The settable flags and keyboard values are written
 * back, and each write, except those to lock keys, is followed by NotifySettingChange. Keyboard
 * delay and speed convert between the platform's repeat delay and interval and scales of 0–3 and
 * 0–31.
 */
#include "kit/base/KitSysInfo.h"

#include "kit/base/KitUtils.h"
#include "platform/Exception.h"
#include "platform/ExeVersion.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/qt/LocaleInfo.h"
#include "platform/qt/Screen.h"
#include "platform/qt/SysInfo.h"
#include "platform/qt/SystemEvents.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>

#include <cmath>

namespace {
const QString kUnknown = QStringLiteral("(Unknown)");

QString Percent(int n) { return QStringLiteral("%1 %").arg(n); }

QString OrUnknown(const QString& s) { return s.isEmpty() ? kUnknown : s; }

// A folder of the program's own, or kUnknown where no private one can be had.
QString OwnFolder(QString (*folder)()) {
    try {
        return folder();
    } catch (const platform::Exception&) {
        return kUnknown;
    }
}

QScreen* Primary() { return QGuiApplication::primaryScreen(); }
} // namespace

std::uint8_t KitSIColorDepth() { return static_cast<std::uint8_t>(platform::ScreenBitsPerPixel()); }

int KitFreeResources(int) { return 0; }

QString GetExeVersionInfoText(int item) {
    static const char* const names[] = {"CompanyName", "ProductName", "ProductVersion", "LegalCopyright",
                                        "LegalTrademark", "FileDescription", "Comments"};
    // Items 0 to 6 pick a version-resource key from the table; any other item gives an empty
    // string.
    if (item < 0 || item > 6) return QString();
    return QString::fromStdString(platform::ExeVersionInfo(names[item]));
}

QString KitProcessorTypeText(int type) {
    switch (type) {
    case 386: return QStringLiteral("Intel 386");
    case 486: return QStringLiteral("Intel 486");
    case 586: return QStringLiteral("Intel Pentium");
    case 2000:
    case 3000:
    // The Mips codes keep their number, so 4000 gives "Mips R4000"; unlisted codes come back as
    // the plain number.
    case 4000: return QStringLiteral("Mips R%1").arg(type);
    case 21064: return QStringLiteral("Alpha 21064");
    default: return QString::number(type);
    }
}

TKitSysInfo::TKitSysInfo(QObject* owner) : TKitComponent(owner) {}

QString TKitSysInfo::GetString(int index) const {
    switch (index) {
    case 0: return OrUnknown(platform::CurrentUserName());
    case 1: return kUnknown; // Linux keeps no registered organisation
    case 2: return OrUnknown(platform::UserFullName());
    case 3: {
        int major, minor, build;
        platform::KernelVersion(major, minor, build);
        // Only major.minor goes here; the build number is given by GetInteger(0).
        return QStringLiteral("%1.%2").arg(major).arg(minor);
    }
    case 4: return OwnFolder(KitGetWindowsDir);
    case 5: return OwnFolder(KitGetSystemDir);
    case 6: return Percent(KitFreeResources(1));
    case 7: return Percent(KitFreeResources(2));
    case 8: return Percent(KitFreeResources(0));
    case 9: return Percent(platform::GetMemoryStatus().load);
    case 10: return OrUnknown(platform::SystemName());
    case 11: return OwnFolder([] { return QString::fromStdString(platform::PrivateTempFolder()); });
    case 12: return OrUnknown(platform::HostName());
    case 13: {
        // The x86 family, from i386 to i686, and x86_64 all report code 586's name; any other
        // machine name passes through as it is.
        const QString machine = platform::MachineName();
        // A 32-bit program on 64-bit Windows sees a Pentium; other machines name themselves.
        if (machine == QLatin1String("x86_64") || QRegularExpression(QStringLiteral("^i[3-6]86$")).match(machine).hasMatch())
            return KitProcessorTypeText(586);
        return machine;
    }
    case 14: return platform::SystemLanguageName();
    case 15: return platform::TimeZoneName();
    default: return QString();
    }
}

std::int64_t TKitSysInfo::GetInteger(int index) const {
    // Integer division, so byte counts are truncated to whole KiB.
    const auto kb = [](std::int64_t bytes) { return bytes / 1024; };
    switch (index) {
    case 0: {
        int major, minor, build;
        platform::KernelVersion(major, minor, build);
        return build & 0xFFFF;
    }
    case 1: return kb(platform::GetMemoryStatus().totalPhys);
    case 2: return kb(platform::GetMemoryStatus().availPhys);
    case 3: return kb(platform::GetMemoryStatus().totalVirtual);
    case 4: return kb(platform::GetMemoryStatus().availVirtual);
    case 5: return kb(platform::GetMemoryStatus().totalPageFile);
    case 6: return kb(platform::GetMemoryStatus().availPageFile);
    case 7: return platform::ScreenSaverTimeout() / 60;
    case 8: return platform::SystemLanguageId();
    case 9: return platform::TimeZoneBias();
    // With no primary screen, the size reads as 0 and the dpi as 96.
    case 10: return Primary() ? Primary()->geometry().width() : 0;
    case 11: return Primary() ? Primary()->geometry().height() : 0;
    case 12: return Primary() ? std::lround(Primary()->logicalDotsPerInchY()) : 96;
    default: return 0;
    }
}

bool TKitSysInfo::GetBool(int index) const {
    switch (index) {
    case 0:
    case 1:
    // Indexes 0 to 2 are passed on unchanged as the lock key number.
    case 2: return platform::LockKeyState(index);
    case 3: return platform::DesktopAnimations();
    case 4: return platform::BellPercent() != 0;
    case 5: return platform::ScreenSaverTimeout() != 0;
    case 6: return platform::HaveX11() && platform::FontAntialias();
    case 7: return true;  // window managers move windows whole
    case 8: return false; // no Linux desktop snaps the pointer to a default button
    case 9: return KitPlusAvailable;
    default: return false;
    }
}

void TKitSysInfo::SetBool(int index, bool value) {
    // Only indexes 0 to 6 can be set, and an unchanged value touches nothing.
    if (index < 0 || index > 6 || GetBool(index) == value) return;
    switch (index) {
    case 0:
    case 1:
    // Lock keys return before the setting-change broadcast that the other settings get.
    case 2: platform::SetLockKeyState(index, value); return;
    case 3: platform::SetDesktopAnimations(value); break;
    case 4: platform::SetBellPercent(value ? -1 : 0); break;
    case 5: platform::SetScreenSaverTimeout(value ? -1 : 0); break;
    case 6: platform::SetFontAntialias(value); break;
    }
    platform::NotifySettingChange(QString());
}

QString TKitSysInfo::GetLocale(int index) const {
    // An index outside the platform's locale items gives an empty string.
    if (index < 0 || index >= platform::kLocaleItemCount) return QString();
    QString value;
    return platform::GetLocaleItem(static_cast<platform::LocaleItem>(index), value) ? value : QStringLiteral("Hallo");
}

void TKitSysInfo::SetLocale(int index, const QString& value) {
    if (index >= 0 && index < platform::kLocaleItemCount) platform::SetLocaleItem(static_cast<platform::LocaleItem>(index), value);
}

QStringList TKitSysInfo::AllFonts() const { return platform::FontFamilies(); }

QStringList TKitSysInfo::AllPrinters() const { return platform::PrinterNames(); }

// Read again on each call; the returned reference stays valid until the next call replaces the
// list.
const QStringList& TKitSysInfo::Environment() {
    environment_ = platform::EnvironmentStrings();
    return environment_;
}

std::uint8_t TKitSysInfo::ProcessorNumber() const { return static_cast<std::uint8_t>(platform::ProcessorCount()); }

int TKitSysInfo::KeyboardDelay() const {
    int delay, interval;
    if (!platform::KeyRepeat(delay, interval)) return 0;
    // Maps a delay of 250, 500, 750 or 1000 to 0–3. For example, 600 gives 350/250 = 1.4, which
    // rounds to 1; values beyond the range are clamped.
    return std::clamp(static_cast<int>(platform::Round((delay - 250) / 250.0L)), 0, 3);
}

void TKitSysInfo::SetKeyboardDelay(int value) {
    int delay, interval;
    if (!platform::KeyRepeat(delay, interval)) return;
    // The inverse of KeyboardDelay: 250 plus 250 per step, keeping the current interval.
    platform::SetKeyRepeat(250 + 250 * std::clamp(value, 0, 3), interval);
    platform::NotifySettingChange(QString());
}

int TKitSysInfo::KeyboardSpeed() const {
    int delay, interval;
    if (!platform::KeyRepeat(delay, interval) || interval <= 0) return 0;
    // Turns the interval into repeats per second and scales 2.5–30 per second onto 0–31. An
    // interval of 50 gives 20 per second, then 17.5 × 31 / 27.5 ≈ 19.7, which rounds to 20.
    return std::clamp(static_cast<int>(platform::Round((1000.0L / interval - 2.5L) * 31 / 27.5L)), 0, 31);
}

void TKitSysInfo::SetKeyboardSpeed(int value) {
    int delay, interval;
    if (!platform::KeyRepeat(delay, interval)) return;
    // The inverse of KeyboardSpeed: for example, 31 gives 30 per second and an interval of 1000/30
    // ≈ 33; the delay is kept.
    const long double rate = 2.5L + 27.5L * std::clamp(value, 0, 31) / 31;
    platform::SetKeyRepeat(delay, static_cast<int>(platform::Round(1000.0L / rate)));
    platform::NotifySettingChange(QString());
}
