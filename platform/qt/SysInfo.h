#pragma once
// Facts about the running system from their Linux sources: passwd, uname, /proc, the C library's
// time zone, and the X server (keyboard, bell, screen saver, resources). X queries use Qt's xcb
// connection; without X they answer false or 0 and writes do nothing.
#include <QString>
#include <QStringList>

#include <cstdint>

namespace platform {

// The login name of the effective user (passwd entry); empty when there is none.
QString CurrentUserName();
// The user's full name: the passwd GECOS field up to its first ","; empty when none.
QString UserFullName();
// The host name, whole.
QString HostName();
// uname: the system ("Linux"), the kernel release's first three numbers, the machine ("x86_64").
QString SystemName();
void KernelVersion(int& major, int& minor, int& build);
QString MachineName();
// Processors online, at most 255.
int ProcessorCount();

// Memory in bytes, as GlobalMemoryStatus reports it: load in percent, physical memory
// (MemTotal, MemAvailable), the page file (swap) and the address space (RLIMIT_AS when finite,
// else the user address space; free = total - VmSize).
struct MemoryStatus {
    int load = 0;
    std::int64_t totalPhys = 0, availPhys = 0, totalPageFile = 0, availPageFile = 0, totalVirtual = 0, availVirtual = 0;
};
MemoryStatus GetMemoryStatus();

// The standard-time zone name (tzname[0]) and the bias in minutes (UTC - local standard time).
QString TimeZoneName();
int TimeZoneBias();

// The system language as a Windows language identifier (0x0409 en-US, …; C/POSIX count as
// 0x0409; 0 when unknown) and its name ("English (United States)"; "Language Neutral" when unknown).
int SystemLanguageId();
QString SystemLanguageName();

// The sorted (ignoring case) font families and printer names.
QStringList FontFamilies();
QStringList PrinterNames();
// The environment as name=value strings, in the order the process has them.
QStringList EnvironmentStrings();

// X server settings. Lock keys: 0 Num Lock, 1 Caps Lock, 2 Scroll Lock (their indicators).
bool HaveX11();
bool LockKeyState(int lockKey);
// Presses and releases the lock key (XTest) when its state differs from on.
void SetLockKeyState(int lockKey, bool on);
// The core screen saver's time-out in seconds (0: off); set -1 restores the server default.
int ScreenSaverTimeout();
void SetScreenSaverTimeout(int seconds);
// The bell volume in percent; -1 restores the default.
int BellPercent();
void SetBellPercent(int percent);
// Key repeat: the delay and the interval in ms (XKB controls).
bool KeyRepeat(int& delayMs, int& intervalMs);
void SetKeyRepeat(int delayMs, int intervalMs);
// Xft.antialias from the root window's resources (true when unset, fontconfig's default).
bool FontAntialias();
void SetFontAntialias(bool on);
// Desktop animations: GNOME's enable-animations (gsettings); false elsewhere, writes ignored.
bool DesktopAnimations();
void SetDesktopAnimations(bool on);

} // namespace platform
