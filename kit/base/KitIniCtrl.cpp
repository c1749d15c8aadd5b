/*
 * Reads, writes and deletes string settings either in an INI file or under a registry key. Only
 * target itIniFile uses the file; itRegistry and itAuto both go to the registry. Each call first
 * resolves its section through ResolveSection, which also remembers it for later blank sections.
 * It then builds a fresh TIniFile from IniPath, or a TKitRegIniFile from RootKey and RegBaseKey,
 * whose sections are sub-keys of its base key.
 */
#include "kit/base/KitIniCtrl.h"

#include "kit/base/KitApplication.h"
#include "kit/base/KitUtils.h"
#include "platform/Paths.h"
#include "platform/qt/IniFile.h"
#include "platform/qt/SysInfo.h"

TKitRegIniFile::TKitRegIniFile(platform::HKEY root, const QString& basePath) : root_(root), base_(basePath) {
    while (base_.endsWith('\\')) base_.chop(1);
    platform::TRegistry reg(root_);
    // Opened with create, so the base key exists before any section is read or written.
    reg.OpenKey(QStringLiteral("\\") + base_, true);
}

QString TKitRegIniFile::KeyOf(const QString& section) const {
    // The leading backslash makes the path start at the root key. Base "App" and section "Win"
    // give "\App\Win"; an empty section names the base key itself.
    QString key = QStringLiteral("\\") + base_;
    if (!section.isEmpty()) key += '\\' + section;
    return key;
}

QString TKitRegIniFile::ReadString(const QString& section, const QString& ident, const QString& def) {
    platform::TRegistry reg(root_);
    // A read-only open, so a missing key or value yields def without creating anything.
    if (!reg.OpenKeyReadOnly(KeyOf(section)) || !reg.ValueExists(ident)) return def;
    return reg.ReadString(ident);
}

void TKitRegIniFile::WriteString(const QString& section, const QString& ident, const QString& value) {
    platform::TRegistry reg(root_);
    // Creates a missing section key; if the key cannot be opened or created, this throws
    // ERegistryException naming the value.
    if (!reg.OpenKey(KeyOf(section), true))
        throw platform::ERegistryException(("Failed to set data for '" + ident + "'").toStdString());
    reg.WriteString(ident, value);
}

void TKitRegIniFile::DeleteKey(const QString& section, const QString& ident) {
    platform::TRegistry reg(root_);
    // Opened without create, so deleting from a missing section does nothing.
    if (reg.OpenKey(KeyOf(section), false)) reg.DeleteValue(ident);
}

TKitIniCtrl::TKitIniCtrl(QObject* owner) : TKitComponent(owner) {}

void TKitIniCtrl::SetAlphaCounter(bool on) {
    alphaCounter_ = on;
    // Lowers an existing larger count to 26; turning the flag off later does not restore it.
    if (on && maxEntries_ > 26) maxEntries_ = 26;
}

void TKitIniCtrl::SetIniFile(const QString& name) {
    iniFile_ = name;
    // "cfg" becomes "cfg.INI"; an empty name stays empty, so IniPath falls back to the program
    // name.
    if (!name.isEmpty() && platform::ExtractFileExt(name.toStdString()).empty()) iniFile_ += QStringLiteral(".INI");
}

void TKitIniCtrl::SetMaxEntries(int n) {
    // While AlphaCounter is on, a request above 26 is dropped and the old count stays. Otherwise
    // the count is clamped to 0..255, so 300 gives 255 and -5 gives 0.
    if (alphaCounter_ && n > 26) return;
    maxEntries_ = std::clamp(n, 0, 255);
}

void TKitIniCtrl::SetNetUser(bool on) {
    netUser_ = on;
    if (on) user_ = NetworkUserName();
}

QString TKitIniCtrl::NetworkUserName() const { return platform::CurrentUserName(); }

QString TKitIniCtrl::IniPath() const {
    const QString file = iniFile_.isEmpty()
        ? QString::fromStdString(platform::ChangeFileExt(platform::ProgramFileName(), ".INI")) : iniFile_;
    if (iniPrefix_ == TKitPathPrefix::ppFixed) return file;
    // The program's folder is read-only: its INI files live in the Windows folder instead.
    const int mode = iniPrefix_ == TKitPathPrefix::ppSystem ? 1 : 0;
    // Only the file name part is kept; the folder comes from KitGetPathByPrefix, with mode 1 for
    // ppSystem and 0 for ppWindows and ppProgram.
    return KitGetPathByPrefix(mode, true) + QString::fromStdString(platform::ExtractFileName(file.toStdString()));
}

QString TKitIniCtrl::RegBaseKey() const {
    // A blank path falls back to the application's default registry path, or to the path built
    // from empty names when no application object exists. A set path gets a trailing "\" when it
    // lacks one.
    if (KitIsBlank(regPath_)) return KitApplication() ? KitApplication()->DefaultRegistryPath() : TKitApplication::RegistryPathFor({}, {});
    return regPath_.endsWith('\\') ? regPath_ : regPath_ + '\\';
}

platform::HKEY TKitIniCtrl::RootKey() const {
    static constexpr platform::HKEY roots[] = {platform::HKEY_CLASSES_ROOT, platform::HKEY_CURRENT_USER,
        platform::HKEY_LOCAL_MACHINE, platform::HKEY_USERS, platform::HKEY_CURRENT_CONFIG, platform::HKEY_DYN_DATA};
    // Indexes by the enum's ordinal, so this array must follow TKitRegRootKey's order.
    return roots[static_cast<int>(regRoot_)];
}

QString TKitIniCtrl::ResolveSection(const QString& section) {
    QString s = section;
    if (KitIsBlank(s)) s = lastSection_.isEmpty() ? QStringLiteral("Common") : lastSection_;
    QString resolved = s;
    if (UsesIniFile()) {
        // With Common off, INI section "Main" and user "u1" become "Main.u1". With NetUser on, the
        // system is asked for the name on every call instead of using User.
        if (!common_) resolved = s + '.' + (netUser_ ? NetworkUserName() : user_);
    } else if (s == QLatin1String("#ROOT")) {
        // "#ROOT" maps to the empty section, which TKitRegIniFile treats as its base key.
        resolved.clear();
    }
    // Stores the name without the user suffix, so a following blank call resolves "Main" again and
    // appends the user afresh.
    lastSection_ = s;
    return resolved;
}

QString TKitIniCtrl::ReadValue(const QString& section, const QString& name, const QString& def) {
    const QString sec = ResolveSection(section);
    if (UsesIniFile()) return platform::TIniFile(IniPath()).ReadString(sec, name, def);
    return TKitRegIniFile(RootKey(), RegBaseKey()).ReadString(sec, name, def);
}

void TKitIniCtrl::WriteValue(const QString& section, const QString& name, const QString& value) {
    const QString sec = ResolveSection(section);
    if (UsesIniFile()) platform::TIniFile(IniPath()).WriteString(sec, name, value);
    else TKitRegIniFile(RootKey(), RegBaseKey()).WriteString(sec, name, value);
}

void TKitIniCtrl::DeleteValue(const QString& section, const QString& name) {
    const QString sec = ResolveSection(section);
    if (UsesIniFile()) platform::TIniFile(IniPath()).DeleteKey(sec, name);
    else TKitRegIniFile(RootKey(), RegBaseKey()).DeleteKey(sec, name);
}
