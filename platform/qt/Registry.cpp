#include "platform/qt/Registry.h"

#include "platform/LockedFile.h"
#include "platform/Paths.h"

#include <QByteArray>
#include <QSet>
#include <QStringConverter>
#include <QStringTokenizer>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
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

// A value line as the file holds it: [begin, end) of the file's bytes, with its line end.
struct ByteRange {
    std::size_t begin = 0, end = 0;
};

struct RegKey {
    QString path; // stored case, below the root
    // Until the key is changed its values stay the lines read from the file, parsed when asked
    // for (a large store starts in the time it takes to find its keys); once changed, values.
    std::vector<ByteRange> lines;
    std::optional<std::vector<RegValue>> values;
};

const RegValue* FindValue(const std::vector<RegValue>& values, const QString& name) {
    for (const auto& v : values)
        if (v.name.compare(name, Qt::CaseInsensitive) == 0) return &v;
    return nullptr;
}

RegValue* FindValue(std::vector<RegValue>& values, const QString& name) {
    return const_cast<RegValue*>(FindValue(std::as_const(values), name));
}

QString Fold(const QString& s) { return s.toCaseFolded(); }

bool ValidName(const QString& component) {
    for (QChar c : component)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
    return true;
}

// ---- The text form: a person can read and edit it. A store may be large: text without escapes
// is taken and written whole.

bool Plain(QChar c) { return c != '\\' && c != '"' && c.unicode() >= 0x20 && c.unicode() != 0x7F; }

// The text written, encoded to UTF-8 piece by piece into one buffer.
class Utf8Text {
public:
    void Reserve(std::size_t bytes) { bytes_.reserve(bytes); }
    void Add(char c) { bytes_ += c; }
    void Add(const char* ascii) { bytes_ += ascii; }
    void AddBytes(std::string_view utf8) { bytes_ += utf8; }
    void Add(QStringView text) {
        const std::size_t at = bytes_.size();
        bytes_.resize(at + static_cast<std::size_t>(encoder_.requiredSpace(text.size())));
        const char* end = encoder_.appendToBuffer(bytes_.data() + at, text);
        bytes_.resize(static_cast<std::size_t>(end - bytes_.data()));
    }
    std::string Take() { return std::move(bytes_); }

private:
    std::string bytes_;
    QStringEncoder encoder_ {QStringEncoder::Utf8};
};

// Adds s in quotes, with escapes where needed.
void AddQuoted(Utf8Text& out, const QString& s) {
    out.Add('"');
    if (std::all_of(s.begin(), s.end(), Plain)) {
        out.Add(s);
    } else {
        for (QChar c : s) {
            switch (c.unicode()) {
            case '\\': out.Add("\\\\"); break;
            case '"': out.Add("\\\""); break;
            case '\n': out.Add("\\n"); break;
            case '\r': out.Add("\\r"); break;
            case '\t': out.Add("\\t"); break;
            default:
                if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                    out.Add(QString("\\x%1").arg(c.unicode(), 2, 16, QChar('0')));
                else
                    out.Add(QStringView(&c, 1));
            }
        }
    }
    out.Add('"');
}

// Reads a quoted text starting at line[pos] == '"'; pos ends after the closing quote.
bool Unquote(QStringView line, qsizetype& pos, QString& out) {
    if (pos >= line.size() || line[pos] != '"') return false;
    if (const qsizetype close = line.indexOf(u'"', pos + 1); close >= 0) {
        const QStringView inner = line.sliced(pos + 1, close - pos - 1);
        if (!inner.contains(u'\\')) {
            out = inner.toString();
            pos = close + 1;
            return true;
        }
    }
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

// Adds the value's line.
void AddValue(Utf8Text& out, const RegValue& v) {
    if (v.name.isEmpty()) out.Add('@');
    else AddQuoted(out, v.name);
    out.Add('=');
    switch (v.type) {
    case TRegDataType::rdInteger:
        out.Add(QString("dword:%1").arg(static_cast<quint32>(v.integer), 8, 16, QChar('0')));
        break;
    case TRegDataType::rdBinary: {
        QStringList bytes;
        for (char b : v.binary) bytes << QString("%1").arg(static_cast<uchar>(b), 2, 16, QChar('0'));
        out.Add("hex:");
        out.Add(bytes.join(','));
        break;
    }
    default:
        AddQuoted(out, v.text);
    }
    out.Add('\n');
}

bool ParseValue(QStringView line, RegValue& v) {
    qsizetype pos = 0;
    if (line.startsWith(u'@')) {
        v.name.clear();
        pos = 1;
    } else if (!Unquote(line, pos, v.name)) {
        return false;
    }
    const QStringView rest = line.sliced(pos).trimmed();
    if (!rest.startsWith(u'=')) return false;
    const QStringView data = rest.sliced(1).trimmed();
    if (data.startsWith(u'"')) {
        qsizetype p = 0;
        v.type = TRegDataType::rdString;
        return Unquote(data, p, v.text);
    }
    if (data.startsWith(u"dword:", Qt::CaseInsensitive)) {
        bool ok = false;
        const QStringView digits = data.sliced(6).trimmed();
        const quint32 n = digits.toUInt(&ok, 16);
        if (!ok || digits.size() > 8) return false;
        v.type = TRegDataType::rdInteger;
        v.integer = static_cast<qint32>(n);
        return true;
    }
    if (data.startsWith(u"hex:", Qt::CaseInsensitive)) {
        v.type = TRegDataType::rdBinary;
        v.binary.clear();
        for (const QStringView token : data.sliced(4).split(u',', Qt::SkipEmptyParts)) {
            bool ok = false;
            const uint b = token.trimmed().toUInt(&ok, 16);
            if (!ok || b > 0xFF) return false;
            v.binary.append(static_cast<char>(b));
        }
        return true;
    }
    return false;
}

// One root key's tree, keyed by folded path ("" is the root itself). Only keys named in the file
// or created are held; a key also exists while a key below it does, as the registry's keys above
// a key always exist. (Holding every key above a deep one, each with its whole path, would take
// memory and file space growing with the square of the depth.)
class Store {
public:
    static Store Parse(const QString& rootName, std::string text) {
        Store store;
        store.bytes_ = std::make_shared<const std::string>(std::move(text));
        const std::string& bytes = *store.bytes_;
        RegKey* current = nullptr;
        for (std::size_t begin = 0; begin < bytes.size();) {
            const std::size_t newline = bytes.find('\n', begin);
            const std::size_t end = newline == std::string::npos ? bytes.size() : newline + 1;
            std::size_t first = begin, last = end;
            while (first < last && IsBlank(bytes[first])) ++first;
            while (last > first && IsBlank(bytes[last - 1])) --last;
            const std::size_t lineBegin = begin;
            begin = end;
            if (first == last || bytes[first] == ';') continue;
            if (bytes[first] == '[' && bytes[last - 1] == ']' && last - first >= 2) {
                QStringList parts;
                const QString header = QString::fromUtf8(bytes.data() + first + 1, qsizetype(last - first - 2));
                for (const QStringView part : QStringView(header).split(u'\\', Qt::SkipEmptyParts)) parts << part.toString();
                // Sections of another root are not this store's business.
                current = nullptr;
                if (parts.isEmpty() || parts.front().compare(rootName, Qt::CaseInsensitive) != 0) continue;
                parts.removeFirst();
                current = &store.Create(parts, false);
                continue;
            }
            if (!current) continue;
            // Lines that follow each other are kept as one range.
            if (!current->lines.empty() && current->lines.back().end == lineBegin) current->lines.back().end = end;
            else current->lines.push_back({lineBegin, end});
        }
        return store;
    }

    // The key's values in order; a name given twice takes its last value (a damaged line is
    // dropped, not fatal).
    std::vector<RegValue> Values(const RegKey& key) const {
        if (key.values) return *key.values;
        std::vector<RegValue> values;
        for (const ByteRange& range : key.lines) {
            const QString text = QString::fromUtf8(bytes_->data() + range.begin, qsizetype(range.end - range.begin));
            for (QStringView line : qTokenize(text, u'\n')) {
                line = line.trimmed();
                RegValue v;
                if (line.isEmpty() || line.startsWith(u';') || !ParseValue(line, v)) continue;
                if (RegValue* old = FindValue(values, v.name)) *old = v;
                else values.push_back(v);
            }
        }
        return values;
    }

    void SetValues(RegKey& key, std::vector<RegValue> values) {
        key.values = std::move(values);
        key.lines.clear();
    }

    std::string Serialize(const QString& rootName) const {
        Utf8Text out;
        out.Reserve((bytes_ ? bytes_->size() : 0) + 4096);
        out.Add(QString("; QvViewer settings, root key " + rootName + ".\n"
                        "; [key] starts a key; \"name\"=\"text\", \"name\"=dword:0000002a (integer) and\n"
                        "; \"name\"=hex:0a,ff (binary) are its values; @ is the key's default value.\n"));
        for (const auto& [folded, key] : keys_) {
            if (folded.isEmpty() && (key.values ? key.values->empty() : key.lines.empty())) continue;
            out.Add("\n[");
            out.Add(rootName);
            if (!key.path.isEmpty()) {
                out.Add('\\');
                out.Add(key.path);
            }
            out.Add("]\n");
            if (key.values) {
                for (const auto& v : *key.values) AddValue(out, v);
                continue;
            }
            // Unchanged lines go back as they were read.
            for (const ByteRange& range : key.lines) {
                out.AddBytes(std::string_view(*bytes_).substr(range.begin, range.end - range.begin));
                if ((*bytes_)[range.end - 1] != '\n') out.Add('\n');
            }
        }
        return out.Take();
    }

    // The key when it is held (not only implied by a key below it).
    RegKey* Find(const QString& path) {
        const auto it = keys_.find(Fold(path));
        return it == keys_.end() ? nullptr : &it->second;
    }
    const RegKey* Find(const QString& path) const { return const_cast<Store*>(this)->Find(path); }

    bool Exists(const QString& path) const {
        const QString folded = Fold(path);
        if (folded.isEmpty()) return !keys_.empty();
        return keys_.count(folded) || FirstBelow(folded) != keys_.end();
    }

    // Creates the key (and the root). With adoptCase, the keys above it that exist keep their
    // stored case (a file read as it is keeps its own).
    RegKey& Create(const QStringList& parts, bool adoptCase = true) {
        RegKey& root = keys_[QString()];
        if (parts.isEmpty()) return root;
        const QString path = parts.join('\\');
        RegKey& key = keys_[Fold(path)];
        if (!key.path.isEmpty()) return key;
        key.path = path;
        for (qsizetype n = parts.size() - 1; adoptCase && n > 0; --n) {
            const QString above = Fold(parts.mid(0, n).join('\\'));
            auto it = keys_.find(above);
            if (it == keys_.end()) it = FirstBelow(above);
            if (it == keys_.end()) continue;
            key.path = it->second.path.section('\\', 0, int(n) - 1) + '\\' + parts.mid(n).join('\\');
            break;
        }
        return key;
    }

    // Deletes the key with every key below it; false when it did not exist.
    bool Delete(const QString& path) {
        const QString folded = Fold(path);
        if (folded.isEmpty() || !Exists(path)) return false;
        keys_.erase(folded);
        for (auto it = FirstBelow(folded); it != keys_.end() && IsBelow(it->first, folded);) it = keys_.erase(it);
        return true;
    }

    // The names of the keys right below path, held or implied, in their stored case.
    QStringList Children(const QString& path) const {
        const QString folded = Fold(path);
        const int depth = folded.isEmpty() ? 0 : int(folded.count('\\')) + 1;
        QStringList names;
        QSet<QString> seen;
        for (auto it = folded.isEmpty() ? keys_.begin() : FirstBelow(folded); it != keys_.end(); ++it) {
            if (it->first.isEmpty()) continue;
            if (!folded.isEmpty() && !IsBelow(it->first, folded)) break;
            if (seen.contains(it->first.section('\\', depth, depth))) continue;
            seen.insert(it->first.section('\\', depth, depth));
            names << it->second.path.section('\\', depth, depth);
        }
        return names;
    }

private:
    static bool IsBelow(const QString& folded, const QString& above) {
        return folded.size() > above.size() && folded.startsWith(above) && folded[above.size()] == '\\';
    }
    // The first key below the folded path (keys below a key sort together after it).
    std::map<QString, RegKey>::const_iterator FirstBelow(const QString& folded) const {
        const auto it = keys_.lower_bound(folded + '\\');
        return it != keys_.end() && IsBelow(it->first, folded) ? it : keys_.end();
    }
    std::map<QString, RegKey>::iterator FirstBelow(const QString& folded) {
        const auto it = keys_.lower_bound(folded + '\\');
        return it != keys_.end() && IsBelow(it->first, folded) ? it : keys_.end();
    }
    static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

    std::shared_ptr<const std::string> bytes_; // the file read, shared by the copies of the tree
    std::map<QString, RegKey> keys_;
};

QString Quoted(const QString& name) { return "'" + name + "'"; }

[[noreturn]] void Fail(const char* what, const QString& name) {
    throw ERegistryException(std::string(what) + Quoted(name).toStdString());
}

// Says once what is wrong with a store file, however many settings fail because of it (they are
// read and written one by one, and each would say it again); each kind of fault once a file, so
// that a store that could not be read still says when it cannot be written.
enum class StoreFault { Unkept, NotRead, NotWritten, Full };
void WarnOnce(StoreFault fault, const std::string& file, const std::string& message) {
    static std::mutex mutex;
    static std::set<std::pair<StoreFault, std::string>> warned;
    {
        const std::lock_guard guard(mutex);
        if (!warned.emplace(fault, file).second) return;
    }
    qWarning("%s", message.c_str());
}

// A store without a file: no private folder can hold it. Said once, by File(); reads give the
// defaults and writes are not kept.
void WarnNotWritten(const std::string& file, const Exception& e) {
    if (file.empty()) return;
    WarnOnce(StoreFault::NotWritten, file, "Settings store " + file + " cannot be written (" + e.Message() + "): changes are not kept");
}

void WarnFull(const std::string& file, const QString& name) {
    WarnOnce(StoreFault::Full, file, "Settings store " + file + " is full: " + Quoted(name).toStdString() +
             " and other values that would make it larger than " + std::to_string(kMaxSharedFileSize >> 20) +
             " MB are not kept");
}

// The last tree read of each store file, with the version of the file it came from. Every call
// still looks at the file, so a change by another process is seen at once; only an unchanged
// file is not read and parsed again.
struct Snapshot {
    std::optional<FileVersion> version; // nullopt: the file did not exist
    std::shared_ptr<const Store> store;
};
std::mutex g_snapshotsMutex;
std::map<std::string, Snapshot> g_snapshots;

void Remember(const std::string& file, const std::optional<FileVersion>& version, std::shared_ptr<const Store> store) {
    std::lock_guard guard(g_snapshotsMutex);
    g_snapshots[file] = Snapshot {version, std::move(store)};
}

// The remembered tree when it is of this version of the file.
std::shared_ptr<const Store> Remembered(const std::string& file, const std::optional<FileVersion>& version) {
    std::lock_guard guard(g_snapshotsMutex);
    const auto it = g_snapshots.find(file);
    if (it == g_snapshots.end() || !it->second.store || it->second.version != version) return nullptr;
    return it->second.store;
}

// A store file that cannot be read reads as empty, so every setting takes its default; writes
// still fail, leaving the file for its owner to mend.
std::shared_ptr<const Store> Load(HKEY root, const std::string& file) {
    if (file.empty()) return std::make_shared<const Store>();
    std::error_code ec;
    const std::optional<FileVersion> current = CurrentFileVersion(file);
    // A file that cannot even be looked at is read below, which says why.
    if (current || !std::filesystem::exists(file, ec)) {
        if (auto store = Remembered(file, current)) return store;
    }
    std::optional<std::string> bytes;
    std::optional<FileVersion> read;
    try {
        bytes = ReadWholeFile(file, &read);
    } catch (const Exception& e) {
        WarnOnce(StoreFault::NotRead, file, "Settings store " + file + " cannot be read (" + e.Message() + "): defaults are used");
        return std::make_shared<const Store>();
    }
    auto store = std::make_shared<const Store>(Store::Parse(RootKeyName(root), bytes ? std::move(*bytes) : std::string()));
    Remember(file, read, store);
    return store;
}

// The tree an update starts from; copied only when the update changes it (a tree read before may
// still be in use by readers).
class StoreEdit {
public:
    explicit StoreEdit(std::shared_ptr<const Store> shared) : shared_(std::move(shared)) {}
    explicit StoreEdit(std::shared_ptr<Store> own) : shared_(own), own_(std::move(own)) {}
    const Store& Current() const { return *shared_; }
    Store& Change() {
        if (!own_) own_ = std::make_shared<Store>(*shared_);
        changed_ = true;
        return *own_;
    }
    std::shared_ptr<Store> Changed() const { return changed_ ? own_ : nullptr; }
    std::shared_ptr<const Store> Unchanged() const { return changed_ ? nullptr : shared_; }

private:
    std::shared_ptr<const Store> shared_;
    std::shared_ptr<Store> own_;
    bool changed_ = false;
};

// Applies change to the stored tree under the lock; change returns false to write nothing.
template <class F>
void Update(HKEY root, const std::string& file, F change) {
    if (file.empty()) throw Exception("no private folder can hold the settings store");
    std::shared_ptr<const Store> written;
    std::optional<FileVersion> readVersion;
    std::shared_ptr<const Store> read;
    const std::optional<FileVersion> version =
        UpdateFile(file, [&](const std::function<std::string()>& current,
                             const std::optional<FileVersion>& version) -> std::optional<std::string> {
            const auto remembered = Remembered(file, version);
            StoreEdit edit = remembered ? StoreEdit(remembered)
                                        : StoreEdit(std::make_shared<Store>(Store::Parse(RootKeyName(root), current())));
            const bool changed = change(edit);
            readVersion = version;
            read = edit.Unchanged();
            if (!changed || !edit.Changed()) return std::nullopt;
            written = edit.Changed();
            return written->Serialize(RootKeyName(root));
        });
    if (written && version) Remember(file, version, written);
    else if (read) Remember(file, readVersion, read);
}

bool SameData(const RegValue& a, const RegValue& b) {
    return a.type == b.type && a.text == b.text && a.integer == b.integer && a.binary == b.binary;
}

// Changes the values of the key at path in one locked update: change gets them and returns whether
// it changed them. False when the key is gone: a key deleted meanwhile is not brought back, as a
// write through a stale key handle does not bring it back.
template <class F>
bool EditKeyValues(HKEY root, const std::string& file, const QString& path, F change) {
    bool missingKey = false;
    Update(root, file, [&](StoreEdit& edit) {
        const RegKey* held = edit.Current().Find(path);
        if (!held && !edit.Current().Exists(path)) {
            missingKey = true;
            return false;
        }
        // A key that exists only through the keys below it has no values yet.
        std::vector<RegValue> values = held ? edit.Current().Values(*held) : std::vector<RegValue>();
        if (!change(values)) return false;
        Store& s = edit.Change();
        RegKey* k = s.Find(path);
        if (!k) k = &s.Create(path.split('\\', Qt::SkipEmptyParts));
        s.SetValues(*k, std::move(values));
        return true;
    });
    return !missingKey;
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

QString TRegistry::StoreFolder() { return QString::fromLocal8Bit(WindowsFolder() + "/registry"); }

QString TRegistry::StoreFile(HKEY root) { return StoreFolder() + "/" + RootKeyName(root) + ".reg"; }

std::string TRegistry::File() const {
    try {
        return StoreFile(root_).toLocal8Bit().toStdString();
    } catch (const Exception& e) {
        WarnOnce(StoreFault::Unkept, std::string(), "Settings cannot be kept (" + e.Message() + "): defaults are used and changes are not kept");
        return std::string();
    }
}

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
    bool exists = Load(root_, File())->Exists(path);
    if (!exists && canCreate) {
        try {
            Update(root_, File(), [&](StoreEdit& s) {
                if (s.Current().Exists(path)) return false;
                s.Change().Create(path.split('\\', Qt::SkipEmptyParts));
                return true;
            });
            exists = true;
        } catch (const ESharedFileFull&) {
            WarnFull(File(), key);
            return false;
        } catch (const Exception& e) {
            WarnNotWritten(File(), e);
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
    return Resolve(key, path) && Load(root_, File())->Exists(path);
}

bool TRegistry::DeleteKey(const QString& key) {
    QString path;
    if (readOnly_ || !Resolve(key, path)) return false;
    bool deleted = false;
    try {
        Update(root_, File(), [&](StoreEdit& s) { return deleted = s.Current().Exists(path) && s.Change().Delete(path); });
    } catch (const Exception& e) {
        WarnNotWritten(File(), e);
        return false;
    }
    return deleted;
}

bool TRegistry::HasSubKeys() { return !GetKeyNames().isEmpty(); }

QStringList TRegistry::GetKeyNames() {
    if (!open_) return {};
    const auto s = Load(root_, File());
    return s->Exists(path_) ? s->Children(path_) : QStringList();
}

QStringList TRegistry::GetValueNames() {
    QStringList names;
    if (!open_) return names;
    const auto s = Load(root_, File());
    if (const RegKey* k = s->Find(path_))
        for (const auto& v : s->Values(*k)) names << v.name;
    return names;
}

namespace {
std::optional<RegValue> ReadValue(bool open, HKEY root, const std::string& file, const QString& path,
                                  const QString& name) {
    if (!open) return std::nullopt;
    const auto s = Load(root, file);
    const RegKey* k = s->Find(path);
    if (!k) return std::nullopt;
    const std::vector<RegValue> values = s->Values(*k);
    const RegValue* v = FindValue(values, name);
    if (!v) return std::nullopt;
    return *v;
}
} // namespace

bool TRegistry::ValueExists(const QString& name) { return ReadValue(open_, root_, File(), path_, name).has_value(); }

bool TRegistry::DeleteValue(const QString& name) {
    if (!open_ || readOnly_) return false;
    bool deleted = false;
    try {
        EditKeyValues(root_, File(), path_, [&](std::vector<RegValue>& values) {
            return deleted = std::erase_if(values, [&](const RegValue& v) {
                                 return v.name.compare(name, Qt::CaseInsensitive) == 0;
                             }) > 0;
        });
    } catch (const Exception& e) {
        WarnNotWritten(File(), e);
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
// Puts value among values, keeping the stored case of a name already there.
void PutValue(std::vector<RegValue>& values, RegValue value) {
    if (RegValue* old = FindValue(values, value.name)) {
        value.name = old->name;
        *old = std::move(value);
    } else {
        values.push_back(std::move(value));
    }
}

// Writes to the open key's values, named name in errors. A store that the write would make too
// large to be read keeps what it has: nothing is stored, the programs go on with the rest, and the
// store says so once (false). Other failures raise, as the class library's writes do.
template <class F>
bool WriteValues(HKEY root, const std::string& file, const QString& path, const QString& name, F change) {
    bool stored = false;
    try {
        stored = EditKeyValues(root, file, path, change);
    } catch (const ESharedFileFull&) {
        WarnFull(file, name);
        return false;
    } catch (const Exception& e) {
        WarnNotWritten(file, e);
    }
    if (!stored) Fail("Failed to set data for ", name);
    return true;
}

void WriteValue(HKEY root, const std::string& file, const QString& path, const RegValue& value) {
    WriteValues(root, file, path, value.name, [&](std::vector<RegValue>& values) {
        // A value written as it is stored leaves the file alone.
        const RegValue* old = FindValue(values, value.name);
        if (old && SameData(*old, value)) return false;
        PutValue(values, value);
        return true;
    });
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

bool TRegistry::UpdateStrings(const QStringList& names, const std::function<void(QStringList& values)>& change) {
    if (names.isEmpty()) return true;
    CheckWritable(names.front());
    return WriteValues(root_, File(), path_, names.front(), [&](std::vector<RegValue>& values) {
        QStringList texts;
        for (const QString& name : names) {
            const RegValue* v = FindValue(values, name);
            const bool text = v && (v->type == TRegDataType::rdString || v->type == TRegDataType::rdExpandString);
            texts << (text ? v->text : QString());
        }
        const QStringList before = texts;
        change(texts);
        bool changed = false;
        for (qsizetype i = 0; i < std::min(names.size(), texts.size()); ++i) {
            if (texts[i] == before[i]) continue;
            RegValue v;
            v.name = names[i];
            v.text = texts[i];
            PutValue(values, v);
            changed = true;
        }
        return changed;
    });
}

} // namespace platform
