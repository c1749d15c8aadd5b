#include "platform/qt/Registry.h"

#include "platform/LockedFile.h"

#include <QByteArray>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace platform {

namespace {

struct RegValue {
    QString name; // stored case
    TRegDataType type = TRegDataType::rdString;
    QString text;
    qint32 integer = 0;
    QByteArray binary;
};

struct RegKey {
    QString path; // stored case, below the root
    std::vector<RegValue> values;

    RegValue* Find(const QString& name) {
        for (auto& v : values)
            if (v.name.compare(name, Qt::CaseInsensitive) == 0) return &v;
        return nullptr;
    }
};

QString Fold(const QString& s) { return s.toCaseFolded(); }

bool ValidName(const QString& component) {
    for (QChar c : component)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
    return true;
}

// ---- The text form: a person can read and edit it.

QString Quote(const QString& s) {
    QString out = "\"";
    for (QChar c : s) {
        switch (c.unicode()) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                out += QString("\\x%1").arg(c.unicode(), 2, 16, QChar('0'));
            else
                out += c;
        }
    }
    return out + '"';
}

// Reads a quoted text starting at line[pos] == '"'; pos ends after the closing quote.
bool Unquote(const QString& line, qsizetype& pos, QString& out) {
    if (pos >= line.size() || line[pos] != '"') return false;
    out.clear();
    for (++pos; pos < line.size(); ++pos) {
        const QChar c = line[pos];
        if (c == '"') {
            ++pos;
            return true;
        }
        if (c != '\\' || pos + 1 >= line.size()) {
            out += c;
            continue;
        }
        const QChar e = line[++pos];
        if (e == 'n') out += '\n';
        else if (e == 'r') out += '\r';
        else if (e == 't') out += '\t';
        else if (e == 'x' && pos + 2 < line.size()) {
            bool ok = false;
            const ushort code = line.mid(pos + 1, 2).toUShort(&ok, 16);
            if (!ok) return false;
            out += QChar(code);
            pos += 2;
        } else out += e;
    }
    return false;
}

QString FormatValue(const RegValue& v) {
    QString line = v.name.isEmpty() ? QString("@") : Quote(v.name);
    line += '=';
    switch (v.type) {
    case TRegDataType::rdInteger:
        line += QString("dword:%1").arg(static_cast<quint32>(v.integer), 8, 16, QChar('0'));
        break;
    case TRegDataType::rdBinary: {
        QStringList bytes;
        for (char b : v.binary) bytes << QString("%1").arg(static_cast<uchar>(b), 2, 16, QChar('0'));
        line += "hex:" + bytes.join(',');
        break;
    }
    default:
        line += Quote(v.text);
    }
    return line;
}

bool ParseValue(const QString& line, RegValue& v) {
    qsizetype pos = 0;
    if (line.startsWith('@')) {
        v.name.clear();
        pos = 1;
    } else if (!Unquote(line, pos, v.name)) {
        return false;
    }
    const QString rest = line.mid(pos).trimmed();
    if (!rest.startsWith('=')) return false;
    const QString data = rest.mid(1).trimmed();
    if (data.startsWith('"')) {
        qsizetype p = 0;
        v.type = TRegDataType::rdString;
        return Unquote(data, p, v.text);
    }
    if (data.startsWith("dword:", Qt::CaseInsensitive)) {
        bool ok = false;
        const QString digits = data.mid(6).trimmed();
        const quint32 n = digits.toUInt(&ok, 16);
        if (!ok || digits.size() > 8) return false;
        v.type = TRegDataType::rdInteger;
        v.integer = static_cast<qint32>(n);
        return true;
    }
    if (data.startsWith("hex:", Qt::CaseInsensitive)) {
        v.type = TRegDataType::rdBinary;
        v.binary.clear();
        for (const QString& token : data.mid(4).split(',', Qt::SkipEmptyParts)) {
            bool ok = false;
            const uint b = token.trimmed().toUInt(&ok, 16);
            if (!ok || b > 0xFF) return false;
            v.binary.append(static_cast<char>(b));
        }
        return true;
    }
    return false;
}

// One root key's tree, keyed by folded path ("" is the root itself).
class Store {
public:
    static Store Parse(const QString& rootName, const std::string& bytes) {
        Store store;
        RegKey* current = nullptr;
        for (QString line : QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).split('\n')) {
            line = line.trimmed();
            if (line.isEmpty() || line.startsWith(';')) continue;
            if (line.startsWith('[') && line.endsWith(']')) {
                QStringList parts = line.mid(1, line.size() - 2).split('\\', Qt::SkipEmptyParts);
                // Sections of another root are not this store's business.
                current = nullptr;
                if (parts.isEmpty() || parts.front().compare(rootName, Qt::CaseInsensitive) != 0) continue;
                parts.removeFirst();
                current = &store.Create(parts);
                continue;
            }
            RegValue v;
            if (!current || !ParseValue(line, v)) continue; // a damaged line is dropped, not fatal
            if (RegValue* old = current->Find(v.name)) {
                *old = v;
            } else {
                current->values.push_back(v);
            }
        }
        return store;
    }

    std::string Serialize(const QString& rootName) const {
        QString out = "; QvViewer settings, root key " + rootName + ".\n"
                      "; [key] starts a key; \"name\"=\"text\", \"name\"=dword:0000002a (integer) and\n"
                      "; \"name\"=hex:0a,ff (binary) are its values; @ is the key's default value.\n";
        for (const auto& [folded, key] : keys_) {
            if (folded.isEmpty() && key.values.empty()) continue;
            out += "\n[" + rootName + (key.path.isEmpty() ? QString() : "\\" + key.path) + "]\n";
            for (const auto& v : key.values) out += FormatValue(v) + '\n';
        }
        return out.toUtf8().toStdString();
    }

    RegKey* Find(const QString& path) {
        const auto it = keys_.find(Fold(path));
        return it == keys_.end() ? nullptr : &it->second;
    }

    // Creates the key and the keys above it; existing ones keep their stored case.
    RegKey& Create(const QStringList& parts) {
        RegKey* key = &Root();
        QString path;
        for (const QString& part : parts) {
            const QString child = key->path.isEmpty() ? part : key->path + "\\" + part;
            RegKey& next = keys_[Fold(child)];
            if (next.path.isEmpty()) next.path = child;
            key = &next;
        }
        return *key;
    }

    bool Delete(const QString& path) {
        const QString folded = Fold(path);
        if (folded.isEmpty() || !keys_.count(folded)) return false;
        const QString prefix = folded + "\\";
        for (auto it = keys_.begin(); it != keys_.end();) {
            if (it->first == folded || it->first.startsWith(prefix)) it = keys_.erase(it);
            else ++it;
        }
        return true;
    }

    QStringList Children(const QString& path) const {
        const QString prefix = Fold(path).isEmpty() ? QString() : Fold(path) + "\\";
        QStringList names;
        for (const auto& [folded, key] : keys_) {
            if (folded.isEmpty() || !folded.startsWith(prefix)) continue;
            const QString rest = folded.mid(prefix.size());
            if (!rest.contains('\\')) names << key.path.section('\\', -1);
        }
        return names;
    }

private:
    RegKey& Root() { return keys_[QString()]; }
    std::map<QString, RegKey> keys_;
};

QString Quoted(const QString& name) { return "'" + name + "'"; }

[[noreturn]] void Fail(const char* what, const QString& name) {
    throw ERegistryException(std::string(what) + Quoted(name).toStdString());
}

// A store file that cannot be read reads as empty, so every setting takes its default; writes
// still fail, leaving the file for its owner to mend.
Store Load(HKEY root, const std::string& file) {
    std::optional<std::string> bytes;
    try {
        bytes = ReadWholeFile(file);
    } catch (const Exception& e) {
        static std::atomic<bool> warned{false}; // once: every setting read would repeat it
        if (!warned.exchange(true))
            qWarning("Settings store %s cannot be read (%s): defaults are used", file.c_str(), e.Message().c_str());
    }
    return Store::Parse(RootKeyName(root), bytes.value_or(std::string()));
}

// Applies change to the stored tree under the lock; change returns false to write nothing.
template <class F>
void Update(HKEY root, const std::string& file, F change) {
    UpdateFile(file, [&](const std::string& current) -> std::optional<std::string> {
        Store store = Store::Parse(RootKeyName(root), current);
        if (!change(store)) return std::nullopt;
        return store.Serialize(RootKeyName(root));
    });
}

} // namespace

QString RootKeyName(HKEY root) {
    static const char* const names[] = {"HKEY_CLASSES_ROOT",   "HKEY_CURRENT_USER",     "HKEY_LOCAL_MACHINE",
                                        "HKEY_USERS",          "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG",
                                        "HKEY_DYN_DATA"};
    const std::uint32_t index = static_cast<std::uint32_t>(root) - 0x80000000u;
    return index < std::size(names) ? QString(names[index]) : QString();
}

TRegistry::TRegistry() = default;

TRegistry::TRegistry(HKEY root) : root_(root) {}

QString TRegistry::StoreFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    QString base;
    if (config && config[0] == '/') {
        base = QString::fromLocal8Bit(config);
    } else {
        const char* home = std::getenv("HOME");
        base = QString::fromLocal8Bit(home ? home : "") + "/.config";
    }
    return base + "/qvviewer/registry";
}

QString TRegistry::StoreFile(HKEY root) { return StoreFolder() + "/" + RootKeyName(root) + ".reg"; }

std::string TRegistry::File() const { return StoreFile(root_).toLocal8Bit().toStdString(); }

void TRegistry::SetRootKey(HKEY root) {
    CloseKey();
    root_ = root;
}

bool TRegistry::Resolve(const QString& key, QString& path) const {
    if (RootKeyName(root_).isEmpty()) return false;
    const bool absolute = key.startsWith('\\') || !open_;
    QStringList parts = absolute ? QStringList() : path_.split('\\', Qt::SkipEmptyParts);
    for (const QString& part : key.split('\\', Qt::SkipEmptyParts)) {
        if (!ValidName(part)) return false;
        parts << part;
    }
    path = parts.join('\\');
    return true;
}

bool TRegistry::OpenKey(const QString& key, bool canCreate) {
    QString path;
    if (!Resolve(key, path)) return false;
    bool exists = Load(root_, File()).Find(path) != nullptr;
    if (!exists && canCreate) {
        try {
            Update(root_, File(), [&](Store& s) {
                if (s.Find(path)) return false;
                s.Create(path.split('\\', Qt::SkipEmptyParts));
                return true;
            });
            exists = true;
        } catch (const Exception&) {
            return false;
        }
    }
    if (!exists) return false;
    open_ = true;
    readOnly_ = false;
    path_ = path;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const QString& key) {
    if (!OpenKey(key, false)) return false;
    readOnly_ = true;
    return true;
}

void TRegistry::CloseKey() {
    open_ = false;
    readOnly_ = false;
    path_.clear();
}

bool TRegistry::CreateKey(const QString& key) {
    const bool wasOpen = open_;
    const QString oldPath = path_;
    QString path;
    if (!Resolve(key, path)) return false;
    const bool ok = OpenKey("\\" + path, true);
    open_ = wasOpen;
    path_ = oldPath;
    return ok;
}

bool TRegistry::KeyExists(const QString& key) {
    QString path;
    return Resolve(key, path) && Load(root_, File()).Find(path) != nullptr;
}

bool TRegistry::DeleteKey(const QString& key) {
    QString path;
    if (readOnly_ || !Resolve(key, path)) return false;
    bool deleted = false;
    try {
        Update(root_, File(), [&](Store& s) { return deleted = s.Delete(path); });
    } catch (const Exception&) {
        return false;
    }
    return deleted;
}

bool TRegistry::HasSubKeys() { return !GetKeyNames().isEmpty(); }

QStringList TRegistry::GetKeyNames() {
    if (!open_) return {};
    Store s = Load(root_, File());
    return s.Find(path_) ? s.Children(path_) : QStringList();
}

QStringList TRegistry::GetValueNames() {
    QStringList names;
    if (!open_) return names;
    Store s = Load(root_, File());
    if (RegKey* k = s.Find(path_))
        for (const auto& v : k->values) names << v.name;
    return names;
}

namespace {
std::optional<RegValue> ReadValue(bool open, HKEY root, const std::string& file, const QString& path,
                                  const QString& name) {
    if (!open) return std::nullopt;
    Store s = Load(root, file);
    RegKey* k = s.Find(path);
    RegValue* v = k ? k->Find(name) : nullptr;
    if (!v) return std::nullopt;
    return *v;
}
} // namespace

bool TRegistry::ValueExists(const QString& name) { return ReadValue(open_, root_, File(), path_, name).has_value(); }

bool TRegistry::DeleteValue(const QString& name) {
    if (!open_ || readOnly_) return false;
    bool deleted = false;
    try {
        Update(root_, File(), [&](Store& s) {
            RegKey* k = s.Find(path_);
            if (!k) return false;
            const auto old = k->values.size();
            std::erase_if(k->values, [&](const RegValue& v) { return v.name.compare(name, Qt::CaseInsensitive) == 0; });
            return deleted = k->values.size() != old;
        });
    } catch (const Exception&) {
        return false;
    }
    return deleted;
}

TRegDataType TRegistry::GetDataType(const QString& name) {
    const auto v = ReadValue(open_, root_, File(), path_, name);
    return v ? v->type : TRegDataType::rdUnknown;
}

int TRegistry::GetDataSize(const QString& name) {
    const auto v = ReadValue(open_, root_, File(), path_, name);
    if (!v) return -1;
    switch (v->type) {
    case TRegDataType::rdInteger: return 4;
    case TRegDataType::rdBinary: return static_cast<int>(v->binary.size());
    default: return static_cast<int>(v->text.toUtf8().size()) + 1; // with the terminating zero
    }
}

QString TRegistry::ReadString(const QString& name) {
    const auto v = ReadValue(open_, root_, File(), path_, name);
    if (!v) return QString();
    if (v->type != TRegDataType::rdString && v->type != TRegDataType::rdExpandString)
        Fail("Invalid data type for ", name);
    return v->text;
}

int TRegistry::ReadInteger(const QString& name) {
    const auto v = ReadValue(open_, root_, File(), path_, name);
    if (!v) Fail("Failed to get data for ", name);
    if (v->type != TRegDataType::rdInteger) Fail("Invalid data type for ", name);
    return v->integer;
}

bool TRegistry::ReadBool(const QString& name) { return ReadInteger(name) != 0; }

int TRegistry::ReadBinaryData(const QString& name, void* buffer, int bufSize) {
    const auto v = ReadValue(open_, root_, File(), path_, name);
    if (!v) return 0;
    if (v->type != TRegDataType::rdBinary || v->binary.size() > bufSize) Fail("Invalid data type for ", name);
    if (!v->binary.isEmpty()) std::memcpy(buffer, v->binary.constData(), static_cast<std::size_t>(v->binary.size()));
    return static_cast<int>(v->binary.size());
}

void TRegistry::CheckWritable(const QString& name) const {
    if (!open_ || readOnly_) Fail("Failed to set data for ", name);
}

namespace {
// Stores value under the open key, keeping the stored case of an existing name. A key deleted
// meanwhile is not brought back: the write fails, as it would through a stale key handle.
void WriteValue(HKEY root, const std::string& file, const QString& path, RegValue value) {
    bool missingKey = false;
    try {
        Update(root, file, [&](Store& s) {
            RegKey* k = s.Find(path);
            if (!k) {
                missingKey = true;
                return false;
            }
            if (RegValue* old = k->Find(value.name)) {
                value.name = old->name;
                *old = value;
            } else {
                k->values.push_back(value);
            }
            return true;
        });
    } catch (const Exception&) {
        missingKey = true;
    }
    if (missingKey) Fail("Failed to set data for ", value.name);
}
} // namespace

void TRegistry::WriteString(const QString& name, const QString& value) {
    CheckWritable(name);
    RegValue v;
    v.name = name;
    v.text = value;
    WriteValue(root_, File(), path_, v);
}

void TRegistry::WriteInteger(const QString& name, int value) {
    CheckWritable(name);
    RegValue v;
    v.name = name;
    v.type = TRegDataType::rdInteger;
    v.integer = value;
    WriteValue(root_, File(), path_, v);
}

void TRegistry::WriteBool(const QString& name, bool value) { WriteInteger(name, value ? 1 : 0); }

void TRegistry::WriteBinaryData(const QString& name, const void* buffer, int bufSize) {
    CheckWritable(name);
    if (bufSize < 0) Fail("Failed to set data for ", name);
    RegValue v;
    v.name = name;
    v.type = TRegDataType::rdBinary;
    v.binary = QByteArray(static_cast<const char*>(buffer), bufSize);
    WriteValue(root_, File(), path_, v);
}

} // namespace platform
