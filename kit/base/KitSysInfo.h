#pragma once
// System information: free routines and the TKitSysInfo component that publishes them as
// properties selected by index, computed on each read. Linux takes the Windows NT branch: not 9x,
// not the 98 family, Plus! available.
#include "kit/base/KitComponent.h"

#include <QStringList>

#include <cstdint>

// Operating-system flags, fixed for the run.
constexpr bool KitIsWin9x = false;
constexpr bool KitIsWin98Family = false;
constexpr bool KitIsWinNT = true;
constexpr bool KitPlusAvailable = true;

// Bits per pixel of the display.
std::uint8_t KitSIColorDepth();
// Free system (0), GDI (1) or USER (2) resources in percent: 0, as on Windows NT (no such pools).
int KitFreeResources(int kind);
// The running program's version text: 0 "CompanyName", 1 "ProductName", 2 "ProductVersion",
// 3 "LegalCopyright", 4 "LegalTrademark", 5 "FileDescription", 6 "Comments"; empty when missing.
QString GetExeVersionInfoText(int item);
// The processor type text of a GetSystemInfo type number (386 "Intel 386", 4000 "Mips R4000", …).
QString KitProcessorTypeText(int type);

class TKitSysInfo : public TKitComponent {
    Q_OBJECT
public:
    explicit TKitSysInfo(QObject* owner = nullptr);

    // String properties 0-15: CurrentUser, RegisteredCompany, RegisteredOwner, VersionWIN, WinPath,
    // WinSysPath, FreeGdiRes, FreeUsrRes, FreeSysRes, MemoryLoaded, Platform, TempPath,
    // Computername, ProcessorType, DefaultLanguageString, TimeZone.
    QString GetString(int index) const;
    // Integer properties 0-12: BuildNumber, MemPhysTotal, MemPhysFree, MemVirtTotal, MemVirtFree,
    // MemPageTotal, MemPageFree (KB), ScreenSaverDelay (minutes), DefaultLanguageID, TimeZoneDiff,
    // ScreenWidth, ScreenHeight, ScreenPPi.
    std::int64_t GetInteger(int index) const;
    // Boolean properties 0-9: NumLockState, CapsLockState, ScrollLockState, WindowAnimation,
    // WarningBeep, ScreenSaveActive, FontSmoothing, DragFullWindows, SnapToDefaultButton, PlusAvailable.
    bool GetBool(int index) const;
    // Writes only when the value differs; PlusAvailable, DragFullWindows and SnapToDefaultButton ignore writes.
    void SetBool(int index, bool value);
    // Locale properties 0-27 (LocaleCalendarType … LocaleShortTimeFormat); "Hallo" when missing.
    QString GetLocale(int index) const;
    void SetLocale(int index, const QString& value);

    QString CurrentUser() const { return GetString(0); }
    QString RegisteredCompany() const { return GetString(1); }
    QString RegisteredOwner() const { return GetString(2); }
    QString VersionWIN() const { return GetString(3); }
    QString WinPath() const { return GetString(4); }
    QString WinSysPath() const { return GetString(5); }
    QString FreeGdiRes() const { return GetString(6); }
    QString FreeUsrRes() const { return GetString(7); }
    QString FreeSysRes() const { return GetString(8); }
    QString MemoryLoaded() const { return GetString(9); }
    QString Platform() const { return GetString(10); }
    QString TempPath() const { return GetString(11); }
    QString Computername() const { return GetString(12); }
    QString ProcessorType() const { return GetString(13); }
    QString DefaultLanguageString() const { return GetString(14); }
    QString TimeZone() const { return GetString(15); }
    std::int64_t BuildNumber() const { return GetInteger(0); }
    std::int64_t MemPhysTotal() const { return GetInteger(1); }
    std::int64_t MemPhysFree() const { return GetInteger(2); }
    std::int64_t MemVirtTotal() const { return GetInteger(3); }
    std::int64_t MemVirtFree() const { return GetInteger(4); }
    std::int64_t MemPageTotal() const { return GetInteger(5); }
    std::int64_t MemPageFree() const { return GetInteger(6); }
    std::int64_t ScreenSaverDelay() const { return GetInteger(7); }
    std::int64_t DefaultLanguageID() const { return GetInteger(8); }
    std::int64_t TimeZoneDiff() const { return GetInteger(9); }
    std::int64_t ScreenWidth() const { return GetInteger(10); }
    std::int64_t ScreenHeight() const { return GetInteger(11); }
    std::int64_t ScreenPPi() const { return GetInteger(12); }
    bool NumLockState() const { return GetBool(0); }
    void SetNumLockState(bool on) { SetBool(0, on); }
    bool CapsLockState() const { return GetBool(1); }
    void SetCapsLockState(bool on) { SetBool(1, on); }
    bool ScrollLockState() const { return GetBool(2); }
    void SetScrollLockState(bool on) { SetBool(2, on); }
    bool WindowAnimation() const { return GetBool(3); }
    void SetWindowAnimation(bool on) { SetBool(3, on); }
    bool WarningBeep() const { return GetBool(4); }
    void SetWarningBeep(bool on) { SetBool(4, on); }
    bool ScreenSaveActive() const { return GetBool(5); }
    void SetScreenSaveActive(bool on) { SetBool(5, on); }
    bool FontSmoothing() const { return GetBool(6); }
    void SetFontSmoothing(bool on) { SetBool(6, on); }
    bool DragFullWindows() const { return GetBool(7); }
    bool SnapToDefaultButton() const { return GetBool(8); }
    bool PlusAvailable() const { return GetBool(9); }

    QStringList AllFonts() const;            // sorted
    QStringList AllPrinters() const;         // sorted
    const QStringList& Environment();        // refilled on each read, in the process's order
    std::uint8_t ProcessorNumber() const;
    std::uint8_t ColorDepth() const { return KitSIColorDepth(); }
    // Windows' steps: delay 0-3 (250 ms each above 250), speed 0-31 (2.5 to 30 repeats a second).
    int KeyboardDelay() const;
    void SetKeyboardDelay(int value);
    int KeyboardSpeed() const;
    void SetKeyboardSpeed(int value);

private:
    QStringList environment_;
};
