#pragma once
// The kit's settings store: string values grouped in sections, kept in an INI file or under a
// registry key. Every operation opens a fresh store object, does its one thing and closes it.
#include "kit/base/KitComponent.h"

#include "platform/qt/Registry.h"

#include <QString>

enum class TKitPathPrefix { ppWindows, ppSystem, ppProgram, ppFixed };
enum class TKitRegRootKey { rpClassesRoot, rpCurrentUser, rpLocalMachine, rpUsers, rpCurrentConfig, rpDynData };
enum class TKitIniTarget { itIniFile, itRegistry, itAuto };

// The class library's TRegIniFile on a base key (opened with create): sections are sub-keys of the
// base key, "" is the base key itself; values are strings.
class TKitRegIniFile {
public:
    TKitRegIniFile(platform::HKEY root, const QString& basePath);
    // The value, or def when the section or the value is missing.
    QString ReadString(const QString& section, const QString& ident, const QString& def);
    void WriteString(const QString& section, const QString& ident, const QString& value);
    void DeleteKey(const QString& section, const QString& ident);

private:
    QString KeyOf(const QString& section) const;
    platform::HKEY root_;
    QString base_;
};

class TKitIniCtrl : public TKitComponent {
    Q_OBJECT
    Q_PROPERTY(bool AlphaCounter READ AlphaCounter WRITE SetAlphaCounter)
    Q_PROPERTY(bool Common READ Common WRITE SetCommon)
    Q_PROPERTY(QString IniFile READ IniFile WRITE SetIniFile)
    Q_PROPERTY(int MaxEntries READ MaxEntries WRITE SetMaxEntries)
    Q_PROPERTY(bool NetUser READ NetUser WRITE SetNetUser)
    Q_PROPERTY(QString User READ User WRITE SetUser)
    Q_PROPERTY(QString RegPath READ RegPath WRITE SetRegPath)
public:
    explicit TKitIniCtrl(QObject* owner = nullptr);

    bool AlphaCounter() const { return alphaCounter_; }
    void SetAlphaCounter(bool on);                  // on caps MaxEntries at 26
    bool Common() const { return common_; }
    void SetCommon(bool on) { common_ = on; }
    QString IniFile() const { return iniFile_; }
    void SetIniFile(const QString& name);           // ".INI" appended when the name has no extension
    TKitPathPrefix IniPrefix() const { return iniPrefix_; }
    void SetIniPrefix(TKitPathPrefix p) { iniPrefix_ = p; }
    int MaxEntries() const { return maxEntries_; }
    void SetMaxEntries(int n);                      // above 26 refused while AlphaCounter is on
    bool NetUser() const { return netUser_; }
    void SetNetUser(bool on);                       // on copies the network user name into User
    QString User() const { return user_; }
    void SetUser(const QString& user) { user_ = user; }
    QString RegPath() const { return regPath_; }
    void SetRegPath(const QString& path) { regPath_ = path; }
    TKitRegRootKey RegRoot() const { return regRoot_; }
    void SetRegRoot(TKitRegRootKey root) { regRoot_ = root; }
    TKitIniTarget Target() const { return target_; }
    void SetTarget(TKitIniTarget t) { target_ = t; }

    QString ReadValue(const QString& section, const QString& name, const QString& def);
    void WriteValue(const QString& section, const QString& name, const QString& value);
    void DeleteValue(const QString& section, const QString& name);

    // Where the values go: the INI file's full path, the registry's base key (with its trailing "\").
    QString IniPath() const;
    QString RegBaseKey() const;
    platform::HKEY RootKey() const;
    // The section a call uses (blank: the last one used, else "Common"; the INI per-user forms); remembers it.
    QString ResolveSection(const QString& section);
    bool UsesIniFile() const { return target_ == TKitIniTarget::itIniFile; }

protected:
    // The logged-on user's name, for NetUser.
    virtual QString NetworkUserName() const;

private:
    bool alphaCounter_ = false;
    bool common_ = true;
    QString iniFile_;
    TKitPathPrefix iniPrefix_ = TKitPathPrefix::ppWindows;
    int maxEntries_ = 16;
    bool netUser_ = false;
    QString user_;
    QString regPath_;
    TKitRegRootKey regRoot_ = TKitRegRootKey::rpCurrentUser;
    TKitIniTarget target_ = TKitIniTarget::itAuto;
    QString lastSection_;
};
