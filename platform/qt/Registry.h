#pragma once
// The settings store standing in for the Windows registry, with the class library's TRegistry.
// Each root key is one human-readable file under $XDG_CONFIG_HOME/qvviewer/registry/. Every call
// sees the file as it is on disk (it is read again whenever its inode, size or times changed);
// every change is a locked read-modify-write published by atomic rename, so processes sharing the
// store lose no write and never see half a file.
#include "platform/Exception.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

enum class HKEY : std::uint32_t {};
constexpr HKEY HKEY_CLASSES_ROOT = HKEY(0x80000000);
constexpr HKEY HKEY_CURRENT_USER = HKEY(0x80000001);
constexpr HKEY HKEY_LOCAL_MACHINE = HKEY(0x80000002);
constexpr HKEY HKEY_USERS = HKEY(0x80000003);
constexpr HKEY HKEY_PERFORMANCE_DATA = HKEY(0x80000004);
constexpr HKEY HKEY_CURRENT_CONFIG = HKEY(0x80000005);
constexpr HKEY HKEY_DYN_DATA = HKEY(0x80000006);

// The name of a root key ("HKEY_CURRENT_USER"); empty for a value that is none.
QString RootKeyName(HKEY root);

enum class TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

// Failures with the class library's texts: "Failed to get data for 'X'", "Failed to set data
// for 'X'", "Invalid data type for 'X'".
class ERegistryException : public Exception {
public:
    using Exception::Exception;
};

class TRegistry {
public:
    TRegistry(); // root HKEY_CURRENT_USER, no key open
    explicit TRegistry(HKEY root);

    // The folder that holds the store's files: WindowsFolder() + "/registry". Raises, as
    // WindowsFolder() does, when no private folder can hold it.
    static QString StoreFolder();
    // The file of one root key.
    static QString StoreFile(HKEY root);

    HKEY RootKey() const { return root_; }
    void SetRootKey(HKEY root); // closes the open key
    // Path of the open key below the root, "\"-separated; empty when none is open.
    const QString& CurrentPath() const { return path_; }

    // Keys: "\"-separated, case-insensitive; a leading "\" starts at the root, otherwise a key is
    // relative to the open key. False when the key is missing (and not created) or the name is invalid.
    bool OpenKey(const QString& key, bool canCreate);
    bool OpenKeyReadOnly(const QString& key);
    void CloseKey();
    bool CreateKey(const QString& key);
    bool KeyExists(const QString& key);
    // Deletes the key with all its sub-keys; false when it did not exist.
    bool DeleteKey(const QString& key);
    bool HasSubKeys();
    QStringList GetKeyNames();   // sub-keys of the open key, in their stored case
    QStringList GetValueNames(); // values of the open key, in their stored case ("" is the default value)

    bool ValueExists(const QString& name);
    bool DeleteValue(const QString& name);
    TRegDataType GetDataType(const QString& name); // rdUnknown when missing
    int GetDataSize(const QString& name);          // bytes; -1 when missing

    // A missing string reads as empty; a missing integer raises; any value of another type raises.
    // A write that would make the store too large to be read again stores nothing and does not
    // raise: the store stays as it was and says so once, as a warning.
    QString ReadString(const QString& name);
    void WriteString(const QString& name, const QString& value);
    int ReadInteger(const QString& name);
    void WriteInteger(const QString& name, int value);
    // Booleans are integers 0 and 1, as in the class library.
    bool ReadBool(const QString& name);
    void WriteBool(const QString& name, bool value);
    // Copies the data and returns its size; 0 when missing; raises when not binary or bufSize is too small.
    int ReadBinaryData(const QString& name, void* buffer, int bufSize);
    void WriteBinaryData(const QString& name, const void* buffer, int bufSize);

    // Not in the class library: string values of the open key read and written in one locked
    // step, so that no other process's write comes between, for values that processes hand to
    // each other. change gets the values of names (a missing value, or one of another type, reads
    // as empty) and may alter them; those it alters are stored as strings. False, with nothing
    // stored, when they would make the store too large; other failures raise as the writes do.
    bool UpdateStrings(const QStringList& names, const std::function<void(QStringList& values)>& change);

private:
    // The absolute path of key (relative ones from the open key); false for an invalid name.
    bool Resolve(const QString& key, QString& path) const;
    // The store file of the root; empty when no private folder can hold it (said once): reads
    // then give the defaults and writes are not kept.
    std::string File() const;
    void CheckWritable(const QString& name) const;

    HKEY root_ = HKEY_CURRENT_USER;
    bool open_ = false;
    bool readOnly_ = false;
    QString path_;
};

} // namespace platform
