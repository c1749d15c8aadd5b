// The file-operation engine.
#include "platform/shell/FileOperations.h"

#include "platform/Entries.h"
#include "platform/Handle.h"
#include "platform/Paths.h"
#include "platform/RemoveTree.h"
#include "platform/UnfinishedEntries.h"
#include "platform/shell/Ask.h"
#include "platform/shell/FolderRenames.h"
#include "platform/shell/PathUtil.h"
#include "platform/shell/ShellFolder.h"
#include "platform/shell/Trash.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressDialog>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace platform::shell {

namespace {

QString Text(const std::string& bytes) { return DecodeName(bytes); }

QString ErrorText(const QString& what, const std::string& path, int err) {
    return QString("%1 “%2”: %3.").arg(what, Text(BaseName(path)), QString::fromLocal8Bit(std::strerror(err)));
}

bool Lstat(const std::string& p, struct stat& st) { return ::lstat(p.c_str(), &st) == 0; }

std::uint64_t TreeBytes(const std::string& path) {
    struct stat st {};
    if (!Lstat(path, st)) return 0;
    if (S_ISREG(st.st_mode)) return static_cast<std::uint64_t>(st.st_size);
    if (!S_ISDIR(st.st_mode)) return 0;
    std::uint64_t sum = 0;
    std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(path.c_str()), ::closedir);
    while (d) {
        const dirent* e = ::readdir(d.get());
        if (!e) break;
        const std::string n = e->d_name;
        if (n != "." && n != "..") sum += TreeBytes(JoinPath(path, n));
    }
    return sum;
}

// The names in a folder. 0, or the errno when they could not all be read: a folder that may be
// entered but not listed (mode 0311) hides what is in it.
int Children(const std::string& path, std::vector<std::string>& out) {
    out.clear();
    std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(path.c_str()), ::closedir);
    if (!d) return errno;
    for (errno = 0; const dirent* e = ::readdir(d.get()); errno = 0) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") out.push_back(n);
    }
    return errno;
}

// Where an entry itself is: its folder's real path and its own name (a link is not followed).
std::string EntryLocation(const std::string& path) { return JoinPath(RealPath(DirName(path)), BaseName(path)); }

// Whether the path inner lies below the path outer.
bool Below(const std::string& inner, const std::string& outer) {
    const std::string prefix = !outer.empty() && outer.back() == '/' ? outer : outer + "/";
    return inner.size() > prefix.size() && inner.compare(0, prefix.size(), prefix) == 0;
}

bool SameId(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether putting src in the place of the existing entry at target would destroy src itself or
// what it leads to: target is src's own entry or the one it resolves to (a hard link, a symbolic
// link, a bind mount), or one of them holds the other.
bool WouldDestroySource(const std::string& src, const std::string& target, const struct stat& existing) {
    struct stat own {}, resolved {};
    if ((Lstat(src, own) && SameId(own, existing)) || (::stat(src.c_str(), &resolved) == 0 && SameId(resolved, existing)))
        return true;
    const std::string where = EntryLocation(target), real = RealPath(src);
    return Below(real, where) || Below(where, real) || Below(where, EntryLocation(src));
}

// A free hidden name beside path for an entry in the making, in the form of the atomic saves'
// temporary files (".NAME.XXXXXX").
std::string TempBeside(const std::string& path) {
    static std::mt19937 random{std::random_device{}()};
    const std::string name = BaseName(path).substr(0, NAME_MAX - 8);
    struct stat st {};
    std::string temp;
    do {
        char suffix[8];
        std::snprintf(suffix, sizeof suffix, "%06x", static_cast<unsigned>(random() & 0xFFFFFFu));
        temp = JoinPath(DirName(path), "." + name + "." + suffix);
    } while (Lstat(temp, st));
    return temp;
}

// A record of an unfinished entry, dropped when it goes out of scope: by then what it names is
// gone or in its place.
class Record {
public:
    Record() = default;
    explicit Record(std::string id) : id_(std::move(id)) {}
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
    ~Record() { Forget(); }
    void Reset(std::string id) {
        Forget();
        id_ = std::move(id);
    }
    void Forget() {
        platform::ForgetUnfinishedFile(id_);
        id_.clear();
    }
    // Leaves the record for the next start: what it names is still hidden.
    void Release() { id_.clear(); }
    const std::string& Id() const { return id_; }

private:
    std::string id_;
};

// An entry a command makes at a hidden name beside its target: the folder it is made in, held
// from the start, its name and record, and its identity as the command's own handle showed it.
struct MadeEntry {
    Handle folder;
    std::string path;
    Record record;
    platform::EntryId id;
    bool madeUp = false; // its disk makes its numbers up
    timespec since{};    // when it was about to be made
};

// Whether now is the entry was, met or made at since: by number, or, where the disk makes its
// numbers up (and the system may drop what it holds at any time, giving it another), by what the
// disk keeps of it.
bool Same(const platform::EntryId& now, const platform::EntryId& was, bool madeUp, const timespec& since) {
    return madeUp ? platform::SameOnDisk(now, was, since) : platform::SameEntry(now, was);
}

// How a step that hides, replaces or removes an entry ended: done, failed with err, or not taken
// because its record could not be written (unrecorded says why).
struct Step {
    Step(int error = 0) : err(error) {} // a failed step is its errno where nothing else is said
    bool Done() const { return err == 0 && unrecorded.empty(); }
    // err for a new entry that the disk did not keep whole once at its name.
    static constexpr int kNotKept = -1;
    int err;
    std::string unrecorded;
};

Step Unrecorded(std::string why) {
    Step step;
    step.unrecorded = std::move(why);
    return step;
}

// Every entry a command makes beside a user's entry is recorded first (platform/UnfinishedEntries.h),
// so that a kill at any step leaves each entry whole at a visible name once the next start has
// swept: a target is its old entry or the new one, a moved entry is at its source or its target.
class Engine {
public:
    Engine(FileOp op, FileOpResponder& r) : op_(op), r_(r) {}

    void Run(const std::vector<std::string>& sources, const std::string& dest) {
        for (const auto& s : sources) total_ += TreeBytes(s);
        struct stat destSt {};
        Lstat(RealPath(dest), destSt);
        for (const std::string& src : sources) {
            if (cancelled_) break;
            struct stat st {};
            if (!Lstat(src, st)) {
                Fail(ErrorText("Cannot read", src, errno));
                continue;
            }
            struct stat parent {};
            const bool sameFolder = ::stat(DirName(src).c_str(), &parent) == 0 && SameId(parent, destSt);
            if (op_ != FileOp::Link && S_ISDIR(st.st_mode)) {
                const std::string real = RealPath(src), into = RealPath(dest);
                if (into == real || Below(into, real)) {
                    Fail(QString("Cannot put the folder “%1” into itself.").arg(Text(BaseName(src))));
                    continue;
                }
            }
            if (sameFolder && op_ == FileOp::Move) continue;
            std::string name = BaseName(src);
            if (sameFolder) name = op_ == FileOp::Copy ? CopyName(dest, name) : FreeName(dest, "Link to " + name, "", Numbered);
            Place(src, JoinPath(dest, name), true);
        }
    }

    bool AllDone() const { return allDone_; }

private:
    // An entry a disk refused to hold, left out of a copy: where it is below the copy's top, the
    // errno, and (EEXIST) the entry of this command's own making that holds its name, if any.
    struct LeftOut {
        std::string rel;
        int err;
        std::string madeAs;
    };

    static std::string Numbered(int n) { return " (" + std::to_string(n) + ")"; }

    // A name as a disk that ignores case compares it.
    static QString Folded(const std::string& name) { return Text(name).toCaseFolded(); }

    // Notes the entry now at target as put there by this command.
    void Placed(const std::string& target) { placed_[DirName(target)][Folded(BaseName(target))] = BaseName(target); }

    // The path of the entry this command put in target's folder that the entry found at target
    // (existing) is: one of target's name, or, on a disk that ignores case, one whose name differs
    // from it only in case while the folder lists none of target's own name (a FUSE driver gives
    // each spelling an inode number of its own). Empty when it is none.
    std::string JustMade(const std::string& target, const struct stat& existing) const {
        const auto folder = placed_.find(DirName(target));
        if (folder == placed_.end()) return {};
        const auto it = folder->second.find(Folded(BaseName(target)));
        if (it == folder->second.end()) return {};
        const std::string made = JoinPath(folder->first, it->second);
        struct stat st {};
        if (!Lstat(made, st)) return {};
        if (it->second == BaseName(target)) return SameId(st, existing) ? made : std::string();
        std::vector<std::string> names;
        if (Children(folder->first, names) != 0) return {};
        return std::find(names.begin(), names.end(), BaseName(target)) == names.end() ? made : std::string();
    }

    static QString JustMadeText(const std::string& made, const std::string& src) {
        return QString("“%1” is not replaced with “%2”: this command has just made it.").arg(Text(BaseName(made)), Text(BaseName(src)));
    }

    // Whether the disk that holds the entry at path keeps a folder's content when it is renamed.
    static bool FolderKeepsRenames(const std::string& path) {
        const Handle folder(::open(DirName(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        return !folder || KeepsRenamedFolders(folder.Get());
    }

    void Fail(const QString& text) {
        allDone_ = false;
        if (holding_ > 0) held_.push_back(text);
        else r_.ReportError(text);
    }

    // Holds what is said while a copy is made, and says it once the copy is whole or undone: a
    // box waiting on the screen would keep a half-made copy on the disk (one that filled it).
    class HeldMessages {
    public:
        explicit HeldMessages(Engine& engine) : e_(engine) { ++e_.holding_; }
        HeldMessages(const HeldMessages&) = delete;
        HeldMessages& operator=(const HeldMessages&) = delete;
        ~HeldMessages() {
            if (--e_.holding_ > 0) return;
            const std::vector<QString> texts = std::move(e_.held_);
            e_.held_.clear();
            for (const QString& text : texts) e_.r_.ReportError(text);
        }

    private:
        Engine& e_;
    };

    // Reports a step on src that was not taken: its errno as what did to path, or why its record
    // could not be written. Then the command stops: every later step would need a record too.
    void Refuse(const Step& step, const std::string& src, const QString& what, const std::string& path = {}) {
        if (step.unrecorded.empty()) return Fail(ErrorText(what, path.empty() ? src : path, step.err));
        const QString name = Text(BaseName(src));
        const QString command = op_ == FileOp::Move   ? QString("The move of “%1”").arg(name)
                                : op_ == FileOp::Copy ? QString("The copy of “%1”").arg(name)
                                                      : QString("The link to “%1”").arg(name);
        cancelled_ = true;
        Fail(QString("%1 cannot be recorded: %2.").arg(command, Text(step.unrecorded)));
    }

    // Puts src at target, asking about a clash first.
    void Place(const std::string& src, const std::string& target, bool topLevel) {
        if (cancelled_) return;
        struct stat st {}, existing {};
        if (!Lstat(src, st)) return Fail(ErrorText("Cannot read", src, errno));
        if (!Lstat(target, existing)) return PlaceNew(src, st, target);
        // On a disk that ignores case, "a.JPG" meets the "a.jpg" this command has just put there:
        // that is never replaced, as cp never overwrites what it has just made.
        if (const std::string made = JustMade(target, existing); !made.empty())
            return Fail(JustMadeText(made, src));
        // Replacing the source, what it leads to, or a folder that holds either would destroy
        // what is being placed.
        if (Below(EntryLocation(src), EntryLocation(target)))
            return Fail(QString("“%1” is not replaced: it holds “%2”.").arg(Text(BaseName(target)), Text(src)));
        if (WouldDestroySource(src, target, existing))
            return Fail(QString("“%1” cannot replace itself.").arg(Text(BaseName(src))));
        const bool newFolder = S_ISDIR(st.st_mode) && op_ != FileOp::Link, oldFolder = S_ISDIR(existing.st_mode);
        if (newFolder && oldFolder) {
            if (!(topLevel ? r_.AskMerge(target) : true)) {
                allDone_ = false;
                return;
            }
            std::vector<std::string> children;
            if (const int err = Children(src, children); err != 0)
                return Fail(ErrorText(op_ == FileOp::Move ? "Cannot move" : "Cannot copy", src, err));
            for (const std::string& child : children) Place(JoinPath(src, child), JoinPath(target, child), false);
            if (op_ == FileOp::Move && allDone_) ::rmdir(src.c_str());
            return;
        }
        const auto clash = newFolder ? FileOpResponder::FolderOverFile
                                     : oldFolder ? FileOpResponder::FileOverFolder : FileOpResponder::FileOverFile;
        if (MayReplace(target, clash)) ReplaceWith(src, st, target);
    }

    // Puts src at target, where nothing is.
    void PlaceNew(const std::string& src, const struct stat& st, const std::string& target) {
        if (op_ == FileOp::Link) {
            if (::symlink(src.c_str(), target.c_str()) != 0) return Fail(ErrorText("Cannot link", src, errno));
            return Placed(target);
        }
        // A folder is renamed only on a disk that keeps what it holds through the rename.
        const bool folder = S_ISDIR(st.st_mode);
        if (op_ == FileOp::Move && !(folder && !FolderKeepsRenames(src))) {
            const int err = RenameNoReplace(src, target);
            if (err == 0) {
                Placed(target);
                return Advance(TreeBytes(target));
            }
            if (err != EXDEV) return Fail(ErrorText("Cannot move", src, err));
        }
        // A copy is made whole under a hidden name and only then given its own (on a disk that
        // would lose the folder's content in that rename, at its own name, as cp makes it); across
        // disks the source goes only once its copy is on the disk, whole at its place.
        const bool moving = op_ == FileOp::Move, inPlace = folder && !FolderKeepsRenames(target);
        const QString what = moving ? "Cannot move" : "Cannot copy";
        MadeEntry made;
        if (!CopyBeside(src, st, target, moving, made, inPlace)) return;
        // Where others may rename in the folder, the hidden name may hold another entry by now.
        if (!StillMade(made)) return Lost(made, src);
        if (!inPlace) {
            if (const int err = RenameNoReplace(made.path, target); err != 0) {
                Fail(ErrorText(what, src, err));
                return RemoveMade(made, src);
            }
            made.path = target;
        }
        if (!ArrivedWhole(made.folder.Get(), BaseName(target))) {
            Fail(NotKeptText(what, src));
            return RemoveMade(made, std::string());
        }
        made.record.Forget();
        Placed(target);
        if (moving) return RemoveMovedSource(src, target);
        SayLeftOut(src, "copied");
    }

    // Replaces the entry at target with src: the new entry is made whole and put in
    // its place, and only then is the old one removed. A failure or a cancel on the way leaves the
    // old entry as it was, and nothing of ours behind.
    void ReplaceWith(const std::string& src, const struct stat& st, const std::string& target) {
        struct stat old {};
        const bool folders = (S_ISDIR(st.st_mode) && op_ != FileOp::Link) || (Lstat(target, old) && S_ISDIR(old.st_mode));
        if (folders && !FolderKeepsRenames(target))
            return Fail(QString("“%1” is not replaced: the disk loses what a folder holds when the folder is renamed.").arg(Text(BaseName(target))));
        if (op_ == FileOp::Move) {
            // On one disk the source takes the target's place at once, by way of a hidden name
            // beside it, so that the old entry comes out at a hidden name, never at the source's.
            Record moving;
            std::string hidden;
            platform::EntryId id;
            const Step aside = StepAside(src, target, target, moving, hidden, id);
            if (aside.Done()) {
                if (const Step swap = SwapIn(hidden, st, target, nullptr); !swap.Done()) {
                    BringBack(hidden, src, moving);
                    return Refuse(swap, src, "Cannot move");
                }
                moving.Forget();
                Placed(target);
                return Advance(TreeBytes(target));
            }
            if (!aside.unrecorded.empty() || aside.err != EXDEV) return Refuse(aside, src, "Cannot move");
        }
        MadeEntry made;
        if (op_ == FileOp::Link) {
            Step step;
            const auto link = [&](int dir, const std::string& name) {
                made_.clear();
                const timespec asked = Clock();
                return ::symlinkat(src.c_str(), dir, name.c_str()) == 0 ? NoteLink(dir, name, src, asked, made.id) : errno;
            };
            if (!MakeBeside(target, link, made, step)) return Refuse(step, src, "Cannot link");
        } else if (!CopyBeside(src, st, target, true, made)) {
            return;
        } else if (!leftOut_.empty()) {
            // An old entry goes only for a whole new one.
            Fail(QString("“%1” is not replaced: its copy would lack what the disk refuses to hold: %2.").arg(Text(BaseName(target)), LeftOutList(src)));
            return RemoveMade(made, src);
        }
        if (!StillMade(made)) return Lost(made, src);
        struct stat madeSt {};
        Lstat(made.path, madeSt);
        const auto whole = [&] { return ArrivedWhole(made.folder.Get(), BaseName(target)); };
        if (const Step swap = SwapIn(made.path, madeSt, target, whole); !swap.Done()) {
            if (swap.err == Step::kNotKept) Fail(NotKeptText("Cannot replace", target));
            else Refuse(swap, src, "Cannot replace", target);
            return RemoveMade(made, src);
        }
        made.record.Forget();
        Placed(target);
        if (op_ == FileOp::Move) return RemoveMovedSource(src, target);
        if (op_ == FileOp::Copy) SayLeftOut(src, "copied");
    }

    // Puts the whole entry (st) at path, a hidden name beside target, in the place of the entry at
    // target, then removes the old one: exchanged in one step where the file system can, else
    // stepped aside first and put back when the new one cannot take its place, or when whole (if
    // given) finds it not kept whole at its place. The old entry is recorded before it leaves its
    // name, and is only ever removed from a hidden one. Done, or not with both as they were.
    //
    // An exchange leaves the old entry at path, whose record (of the new entry) then names it too.
    // Where the disk keeps its numbers, those tell the two apart after a kill. Where it makes them
    // up, what it keeps of two files (a size, a time) may be all alike: there no two records may
    // name one entry, and the old entry steps aside under a hidden name of its own.
    Step SwapIn(const std::string& path, const struct stat& st, const std::string& target, const std::function<bool()>& whole) {
        struct stat old {}; // as it is now: a question may have been on the screen for a while
        platform::EntryId oldId;
        if (!Lstat(target, old) || !platform::IdentifyEntry(target, oldId)) return {errno};
        const bool numbered = !platform::NumbersMadeUp(DirName(target));
        if (numbered) {
            std::string why;
            Record aside(platform::RecordAsideEntry(path, oldId, target, &why));
            if (aside.Id().empty()) return Unrecorded(why);
            if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
                if (whole && !whole()) {
                    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0) {
                        aside.Release();
                        Fail(QString("“%1” could not be put back and is now “%2”.").arg(Text(target), Text(path)));
                    }
                    return {Step::kNotKept};
                }
                RemoveOld(path, oldId, target, aside);
                return {};
            }
            if (errno != EINVAL && errno != ENOSYS) return {errno};
        }
        // A file over a file: the rename alone replaces it.
        if (numbered && !S_ISDIR(st.st_mode) && !S_ISDIR(old.st_mode)) {
            if (::rename(path.c_str(), target.c_str()) != 0) return {errno};
            return {!whole || whole() ? 0 : Step::kNotKept};
        }
        std::string aside;
        Record asideRecord;
        for (int err = EEXIST; err == EEXIST;) {
            aside = TempBeside(target);
            std::string why;
            asideRecord.Reset(platform::RecordAsideEntry(aside, oldId, target, &why));
            if (asideRecord.Id().empty()) return Unrecorded(why);
            if ((err = RenameNoReplace(target, aside)) != 0 && err != EEXIST) return {err};
        }
        if (const int err = RenameNoReplace(path, target); err != 0) {
            BringBack(aside, target, asideRecord);
            return {err};
        }
        if (whole && !whole()) {
            // The new one goes back to its hidden name, for its removal, and the old one home (or
            // beside it, should the new one not go).
            RenameNoReplace(target, path);
            BringBack(aside, target, asideRecord);
            return {Step::kNotKept};
        }
        RemoveOld(aside, oldId, target, asideRecord);
        return {};
    }

    // Removes an old entry (id) from its hidden name, only while the name still holds it. What
    // cannot be removed keeps its record, so that the next start tries again.
    void RemoveOld(const std::string& old, const platform::EntryId& id, const std::string& target, Record& record) {
        platform::Removal removal;
        const bool madeUp = platform::NumbersMadeUp(DirName(old));
        const timespec since = Clock();
        removal.accept = [&](const std::string& rel, const platform::MetEntry& met) { return !rel.empty() || Same(met.id, id, madeUp, since); };
        const int err = platform::RemoveTree(old, removal);
        if (err == 0) return;
        record.Release();
        const QString name = Text(BaseName(target));
        if (removal.refused && removal.refused->empty())
            return Fail(QString("“%1” no longer holds the old “%2”: what is there now is left as it is.").arg(Text(BaseName(old)), name));
        Fail(QString("The old “%1” could not be removed entirely: %2.").arg(name, Reason(old, err, removal)));
    }

    // Why a removal of the entry at path failed with err, for the user.
    static QString Reason(const std::string& path, int err, const platform::Removal& removal) {
        if (removal.mounted) return "it " + Text(platform::MountedText(path, removal));
        return QString::fromLocal8Bit(std::strerror(err));
    }

    // Renames a user's entry (to be moved) to a free hidden name beside the entry at beside,
    // recorded first as on its way from its place, and bound for the name bound (empty: none): a
    // kill leaves it to be put back there. Not done when the record could not be written, or with
    // err (EXDEV: beside is on another disk).
    Step StepAside(const std::string& entry, const std::string& beside, const std::string& bound, Record& record,
                   std::string& hidden, platform::EntryId& id) {
        if (!platform::IdentifyEntry(entry, id)) return {errno};
        for (int err = EEXIST; err == EEXIST;) {
            hidden = TempBeside(beside);
            std::string why;
            record.Reset(platform::RecordMovedEntry(hidden, id, entry, bound, &why));
            if (record.Id().empty()) return Unrecorded(why);
            if ((err = RenameNoReplace(entry, hidden)) != 0 && err != EEXIST) {
                record.Forget();
                return {err};
            }
        }
        return {};
    }

    // Puts a user's entry back from its hidden name at home, or beside home when that name has
    // been taken meanwhile; says where it is when neither can be done.
    void BringBack(const std::string& hidden, const std::string& home, Record& record) {
        std::string at;
        if (platform::RenameToFreeName(hidden, home, at) != 0) {
            record.Release();
            return Fail(QString("“%1” could not be put back and is now “%2”.").arg(Text(home), Text(hidden)));
        }
        record.Forget();
        if (at != home) Fail(QString("“%1” could not be put back and is now “%2”.").arg(Text(home), Text(at)));
    }

    // Removes the source of a move across disks once its copy has its place at target on the
    // disk: renamed out of sight first, so that a kill during the removal leaves no part of it at
    // its name. Only what was copied as it is now goes: a source changed or added to meanwhile
    // keeps what is newer at its name, and the user is told; so does a disk mounted in it.
    void RemoveMovedSource(const std::string& src, const std::string& target) {
        if (!SyncFolder(DirName(target))) return Fail(ErrorText("Cannot move", src, errno));
        if (struct stat st {}; Lstat(src, st) && S_ISDIR(st.st_mode) && !FolderKeepsRenames(src)) {
            platform::EntryId id;
            if (!platform::IdentifyEntry(src, id)) return Fail(ErrorText("Cannot remove", src, errno));
            return RemoveInPlace(src, id);
        }
        Record record;
        std::string hidden;
        platform::EntryId id;
        if (const Step aside = StepAside(src, src, std::string(), record, hidden, id); !aside.Done()) {
            // An overlay renames no folder of its lower layer: that goes where it is, as mv removes it.
            if (aside.unrecorded.empty() && aside.err == EXDEV) return RemoveInPlace(src, id);
            if (aside.unrecorded.empty()) return Fail(ErrorText("Cannot remove", src, aside.err));
            return StaysUnrecorded(src, aside.unrecorded);
        }
        const QString name = Text(BaseName(src));
        const bool madeUp = platform::NumbersMadeUp(DirName(hidden));
        const timespec since = Clock();
        if (platform::EntryId now; !platform::IdentifyEntry(hidden, now) || !Same(now, id, madeUp, since)) return LostSource(hidden, src, record);
        std::vector<std::string> changed;
        ListChanged(hidden, std::string(), changed);
        if (!changed.empty() && changed.front().empty()) {
            BringBack(hidden, src, record);
            return Fail(QString("“%1” changed while it was copied and stays where it was.").arg(name));
        }
        // Removed under its record as a moved entry, a kill half-way would put a part of it back.
        if (std::string why; changed.empty() && !platform::RecordRemoval(record.Id(), &why)) {
            BringBack(hidden, src, record);
            return StaysUnrecorded(src, why);
        }
        platform::Removal removal;
        removal.accept = [&](const std::string& rel, const platform::MetEntry& met) {
            return rel.empty() ? Same(met.id, id, madeUp, since) : AsCopied("/" + rel, met.st);
        };
        const int err = platform::RemoveTree(hidden, removal);
        if (err == 0) return;
        if (removal.refused && removal.refused->empty()) return LostSource(hidden, src, record);
        BringBack(hidden, src, record);
        Stayed(src, hidden, err, removal);
    }

    // Removes the source of a move across disks (id) at its own name, what was copied of it as it
    // is now.
    void RemoveInPlace(const std::string& src, const platform::EntryId& id) {
        std::vector<std::string> changed;
        ListChanged(src, std::string(), changed);
        if (!changed.empty() && changed.front().empty())
            return Fail(QString("“%1” changed while it was copied and stays where it was.").arg(Text(BaseName(src))));
        platform::Removal removal;
        const bool madeUp = platform::NumbersMadeUp(DirName(src));
        const timespec since = Clock();
        removal.accept = [&](const std::string& rel, const platform::MetEntry& met) {
            return rel.empty() ? Same(met.id, id, madeUp, since) : AsCopied("/" + rel, met.st);
        };
        if (const int err = platform::RemoveTree(src, removal); err != 0) Stayed(src, src, err, removal);
    }

    // Says what stays of the source of a move that the removal at path left (err).
    void Stayed(const std::string& src, const std::string& path, int err, const platform::Removal& removal) {
        if (removal.left.empty())
            return Fail(QString("“%1” was copied but could not be removed entirely: %2.").arg(Text(BaseName(src)), Reason(path, err, removal)));
        Fail(StayedText(src, removal));
    }

    // What stays of a moved source and why, each entry that stays for a reason of its own (the
    // folders that hold them stay too): "“p2” was moved, but “p2/b” stays where it was: a disk is
    // mounted there."
    QString StayedText(const std::string& src, const platform::Removal& removal) const {
        constexpr std::size_t kShown = 20;
        // What the disk refused to hold was not copied, for the disk's reason.
        const auto why = [&](const platform::Removal::Left& left) {
            const auto out = std::find_if(leftOut_.begin(), leftOut_.end(), [&](const LeftOut& l) { return l.rel == left.rel; });
            if (out != leftOut_.end()) return LeftOutReason(src, *out);
            return left.err == EBUSY ? QString("a disk is mounted there")
                   : left.err == ESTALE ? QString("it changed meanwhile")
                                        : QString::fromLocal8Bit(std::strerror(left.err));
        };
        const QString name = Text(BaseName(src));
        const auto entry = [&](const platform::Removal::Left& left) {
            return Text(left.rel.empty() ? BaseName(src) : BaseName(src) + "/" + left.rel);
        };
        if (removal.leftCount == 1)
            return QString("“%1” was moved, but “%2” stays where it was: %3.").arg(name, entry(removal.left.front()), why(removal.left.front()));
        // The entries by reason, in the order of their names.
        std::vector<platform::Removal::Left> lefts = removal.left;
        std::sort(lefts.begin(), lefts.end(), [](const auto& a, const auto& b) { return a.rel < b.rel; });
        std::vector<std::pair<QString, QString>> entries;
        for (const platform::Removal::Left& left : lefts) {
            if (entries.size() == kShown) break;
            entries.emplace_back(entry(left), why(left));
        }
        QString text = QString("“%1” was moved, but these entries stay where they were: %2").arg(name, ByReason(entries));
        if (removal.leftCount > static_cast<std::size_t>(kShown))
            text += QString("; and %1 more").arg(removal.leftCount - static_cast<std::size_t>(kShown));
        return text + ".";
    }

    // The hidden name of a moved source holds another entry by now, or none: that is neither
    // removed nor put back, and the record stays for the next start.
    void LostSource(const std::string& hidden, const std::string& src, Record& record) {
        record.Release();
        Fail(QString("“%1” no longer holds “%2”: what is there now is left as it is.").arg(Text(BaseName(hidden)), Text(BaseName(src))));
    }

    // The source of a move across disks stays, copied, when its removal cannot be recorded; the
    // command stops there, as at any step that cannot be.
    void StaysUnrecorded(const std::string& src, const std::string& why) {
        cancelled_ = true;
        Fail(QString("“%1” was copied but stays where it was: its removal cannot be recorded: %2.").arg(Text(BaseName(src)), Text(why)));
    }

    // Whether the entry at path (st), rel below the moved source, is still as it was copied: the
    // same entry, of the same kind and, but for a folder, with the same content (size and time of
    // modification). Its time of change says nothing of that: a rename changes it, and so does
    // the removal of another of its links, which the move itself does.
    bool AsCopied(const std::string& rel, const struct stat& st) const {
        const auto it = copied_.find(rel);
        if (it == copied_.end()) return false;
        const struct stat& c = it->second;
        const bool same = (sourceMadeUp_ || c.st_ino == st.st_ino) && (c.st_mode & S_IFMT) == (st.st_mode & S_IFMT);
        if (!same || S_ISDIR(st.st_mode)) return same;
        return c.st_size == st.st_size && c.st_mtim.tv_sec == st.st_mtim.tv_sec && c.st_mtim.tv_nsec == st.st_mtim.tv_nsec;
    }

    // The entries below the moved source, now at path, that were not copied as they are now
    // (rel "" when the source's own entry is another than was copied).
    void ListChanged(const std::string& path, const std::string& rel, std::vector<std::string>& changed) const {
        struct stat st {};
        if (!Lstat(path, st)) return;
        if (!AsCopied(rel, st)) return changed.push_back(rel);
        if (!S_ISDIR(st.st_mode)) return;
        std::vector<std::string> children;
        // A folder that cannot be listed now may hold what was not copied: it stays whole.
        if (Children(path, children) != 0) return changed.push_back(rel);
        for (const std::string& child : children) ListChanged(JoinPath(path, child), rel + "/" + child, changed);
    }

    // Makes a new entry at a free hidden name beside target (inPlace: at target itself) with make
    // (an exclusive create in the folder open at its first argument, by the name in its second,
    // that notes what it made and returns 0 or an errno), recorded before it exists and named in
    // its record once made. True with made filled, or false with step saying why and nothing made
    // left.
    template <class Make>
    bool MakeBeside(const std::string& target, Make make, MadeEntry& made, Step& step, bool inPlace = false) {
        made.folder = Handle(::open(DirName(target).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!made.folder) return step = Step(errno), false;
        made.madeUp = platform::NumbersMadeUp(made.folder.Get());
        made.since = Clock();
        for (int attempt = 0; attempt < (inPlace ? 1 : 100); ++attempt) {
            made.path = inPlace ? target : TempBeside(target);
            std::string why;
            made.record.Reset(platform::RecordUnfinishedFile(made.path, &why));
            if (made.record.Id().empty()) return step = Unrecorded(why), false;
            if ((step.err = make(made.folder.Get(), BaseName(made.path))) == 0) {
                if (platform::IdentifyUnfinishedFile(made.record.Id(), made.id, &why)) return true;
                // Not named in its record, the entry would stay hidden for good once filled. What
                // cannot be removed now is still empty and new: the sweep takes it.
                RemoveMade(made, std::string());
                step = Unrecorded(why);
                return false;
            }
            made.record.Forget();
            if (step.err != EEXIST) break;
        }
        return false;
    }

    // A whole copy of src made beside target, under a hidden recorded name (inPlace: at target);
    // with durable, on the disk. A move notes what it copied, as it was then (RemoveMovedSource).
    // What the disk refuses to hold below its top is left out and noted (SayLeftOut). False when it
    // failed (reported), with nothing of it left (RemoveMade).
    bool CopyBeside(const std::string& src, const struct stat& asked, const std::string& target, bool durable, MadeEntry& made,
                    bool inPlace = false) {
        const HeldMessages held(*this);
        struct stat st = asked;
        if (!Lstat(src, st)) return Fail(ErrorText("Cannot read", src, errno)), false;
        if (!Copyable(src, st)) return false;
        Handle top;
        Step step;
        const auto create = [&](int dir, const std::string& name) {
            made_.clear();
            int fd = -1;
            const int err = CreateCopy(src, st, dir, name, fd, made.id);
            top = Handle(fd);
            return err;
        };
        arrivals_.clear();
        leftOut_.clear();
        madeRels_ = {std::string()};
        if (!MakeBeside(target, create, made, step, inPlace)) return Refuse(step, src, "Cannot copy"), false;
        copied_.clear();
        copiedRoot_ = op_ == FileOp::Move ? src : std::string();
        sourceMadeUp_ = platform::NumbersMadeUp(DirName(src));
        copyMadeUp_ = made.madeUp;
        copySince_ = made.since;
        // A replacement, or a moved entry, must be on the disk before the old one goes: the disk
        // is synced once the copy is whole, or each entry as it is made where that syncs nothing.
        const bool wholeDisk = durable && SyncsWholeDisk(made.folder.Get());
        syncing_ = durable && !wholeDisk;
        folders_.clear();
        linked_.clear();
        copyTop_ = S_ISDIR(st.st_mode) ? top.Get() : -1;
        topId_ = &made.id;
        copying_ = src;
        // A file's handle is closed by its copy, which tells whether it was written whole.
        const bool ok = FillCopy(src, st, std::string(), S_ISDIR(st.st_mode) ? top.Get() : top.Release()) && FinishFolders(top.Get()) &&
                        (!wholeDisk || SyncDisk(made.folder.Get(), src));
        copyTop_ = -1;
        topId_ = nullptr;
        copying_.clear();
        linked_.clear();
        folders_.clear();
        syncing_ = false;
        copiedRoot_.clear();
        if (ok) {
            // Its record notes the copy whole, as the disk keeps it: where the disk makes its numbers
            // up, that is what knows it after the disk was plugged in again.
            if (platform::EntryId now; platform::IdentifyEntryAt(made.folder.Get(), BaseName(made.path), now) && Same(now, made.id, made.madeUp, made.since)) {
                platform::IdentifyUnfinishedFile(made.record.Id(), now);
                made.id = now;
            }
            return true;
        }
        RemoveMade(made, src);
        return false;
    }

    // Why the copy of the entry at path failed (err), its source unread when reading. Below the
    // top of a copy it says that the whole was not copied (or moved), naming the entry and the
    // disk's reason: that entry named alone would read as all but it having arrived.
    QString CopyError(const std::string& path, int err, bool reading = false) const {
        if (copying_.empty() || !Below(path, copying_)) return ErrorText(reading ? "Cannot read" : "Cannot copy", path, err);
        const std::string top = BaseName(copying_);
        return QString("“%1” was not %2: “%3” could not be %4: %5.")
            .arg(Text(top), op_ == FileOp::Move ? "moved" : "copied", Text(top + path.substr(copying_.size())),
                 reading ? "read" : "copied", QString::fromLocal8Bit(std::strerror(err)));
    }

    // Whether a sync of the whole disk that holds the folder open at fd puts on it what was
    // written there: not on a FUSE disk, whose program may not be asked to.
    static bool SyncsWholeDisk(int fd) {
        constexpr decltype(statfs::f_type) kFuse = 0x65735546;
        struct statfs st {};
        return ::fstatfs(fd, &st) == 0 && st.f_type != kFuse;
    }

    // Puts on the disk all that was written to the disk that holds the folder open at fd (a
    // handle of any kind), for a copy of src.
    bool SyncDisk(int fd, const std::string& src) {
        const Handle folder(::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folder || ::syncfs(folder.Get()) != 0) return Fail(ErrorText("Cannot copy", src, errno)), false;
        return true;
    }

    // Whether the hidden name of made still holds what the command made there.
    static bool StillMade(const MadeEntry& made) {
        platform::EntryId now;
        return platform::IdentifyEntryAt(made.folder.Get(), BaseName(made.path), now) && Same(now, made.id, made.madeUp, made.since);
    }

    // Removes an entry of ours made at a hidden name that is not to take its place, and only what
    // the command made in it, known by identity: another entry put at its name, or in it, is left
    // as it is, and the user is told (src: what it was made of, empty to say nothing). Its
    // folders may have their own modes by then (a read-only one among them): they are given their
    // rights back first. What cannot be removed keeps its record, so that the next start removes it.
    void RemoveMade(MadeEntry& made, const std::string& src) {
        platform::Removal removal;
        removal.own = platform::OwnFolders::MadeWritable;
        removal.accept = [&](const std::string& rel, const platform::MetEntry& met) {
            if (rel.empty()) return Same(met.id, made.id, made.madeUp, made.since);
            const auto it = made_.find({met.id.dev, met.id.ino});
            return (it != made_.end() && platform::SameEntry(it->second, met.id)) || (made.madeUp && madeRels_.count(rel));
        };
        const int err = platform::RemoveTreeAt(made.folder.Get(), BaseName(made.path), removal);
        if (err == 0) return made.record.Forget();
        made.record.Release();
        if (src.empty()) return;
        const QString hidden = Text(BaseName(made.path));
        if (removal.refused && removal.refused->empty())
            Lost(made, src);
        else if (removal.refused)
            Fail(QString("“%1” is left as it is: it holds entries that are not part of %2.").arg(hidden, MadeOf(src)));
        else if (removal.mounted)
            Fail(QString("“%1” is left as it is: it %2.").arg(hidden, Text(platform::MountedText(made.path, removal))));
    }

    // The hidden name of made holds another entry by now, or none: that is left as it is, and so
    // is the record, for the next start to pass over.
    void Lost(MadeEntry& made, const std::string& src) {
        made.record.Release();
        Fail(QString("“%1” no longer holds %2: what is there now is left as it is.").arg(Text(BaseName(made.path)), MadeOf(src)));
    }

    // What a command makes of src: "the copy of “NAME”", or the link.
    QString MadeOf(const std::string& src) const {
        return QString(op_ == FileOp::Link ? "the link to “%1”" : "the copy of “%1”").arg(Text(BaseName(src)));
    }

    // The clock file times are taken from, read before an entry is made by name: what is born
    // before it is not what was made.
    static timespec Clock() {
        timespec now {};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        return now;
    }

    // Whether the entry id was born no earlier than since, where its disk keeps birth times (as
    // coarsely as it keeps them).
    static bool BornSince(const platform::EntryId& id, const timespec& since) {
        return !id.born || platform::NoEarlierThan(id.bornSec, id.bornNsec, since);
    }

    // Notes the entry open at fd as made by the command, its identity in id: the handle it was
    // made through, or one opened at its name at once and checked by the caller. Never by its
    // owner: a disk mounted by root for everyone shows each entry as root's. 0 or the errno.
    int NoteMade(int fd, platform::EntryId& id) {
        struct stat st {};
        if (!platform::StatusAt(fd, std::string(), st, id)) return errno;
        made_[{id.dev, id.ino}] = id;
        return 0;
    }

    // Notes the link name in the folder open at dir, just made to lead to text after asked, as
    // made. EEXIST when the name holds another entry by now: where others may rename in dir, one
    // of theirs may stand there at once.
    int NoteLink(int dir, const std::string& name, const std::string& text, const timespec& asked, platform::EntryId& id) {
        struct stat st {};
        if (!platform::StatusAt(dir, name, st, id)) return errno == ENOENT ? EEXIST : errno;
        std::string now(text.size() + 1, '\0');
        const ssize_t n = ::readlinkat(dir, name.c_str(), now.data(), now.size());
        if (!S_ISLNK(st.st_mode) || !BornSince(id, asked) || n != static_cast<ssize_t>(text.size()) || now.compare(0, text.size(), text) != 0)
            return EEXIST;
        made_[{id.dev, id.ino}] = id;
        return 0;
    }

    // Notes that the entry at path was copied as it was (st) when it is below a moved source.
    void NoteCopied(const std::string& path, const struct stat& st) {
        if (copiedRoot_.empty() || path.compare(0, copiedRoot_.size(), copiedRoot_) != 0) return;
        if (path.size() == copiedRoot_.size() || path[copiedRoot_.size()] == '/') copied_[path.substr(copiedRoot_.size())] = st;
    }

    bool MayReplace(const std::string& target, FileOpResponder::Clash clash) {
        Remembered& all = remembered_[clash];
        if (all == Remembered::ReplaceAll) return true;
        if (all == Remembered::SkipAll) return (allDone_ = false);
        switch (r_.AskReplace(target, clash)) {
        case FileOpResponder::Replace: return true;
        case FileOpResponder::ReplaceAll: all = Remembered::ReplaceAll; return true;
        case FileOpResponder::SkipAll: all = Remembered::SkipAll; break;
        case FileOpResponder::Cancel: cancelled_ = true; break;
        case FileOpResponder::Skip: break;
        }
        allDone_ = false;
        return false;
    }

    void Advance(std::uint64_t bytes) {
        done_ += bytes;
        if (!r_.Continue(done_, total_)) cancelled_ = true, allDone_ = false;
    }

    bool Copyable(const std::string& src, const struct stat& st) {
        if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)) return true;
        Fail(QString("“%1” is a special file and was not copied.").arg(Text(BaseName(src))));
        return false;
    }

    // Makes the first entry of a copy of src (st) as name in the folder open at dir, exclusively,
    // and notes it as made (its identity in id): a folder or a file, left open in fd, or a link.
    // 0 or the errno, with nothing of its own left: EEXIST when the name was taken, or holds
    // another entry by the time it is looked at.
    int CreateCopy(const std::string& src, const struct stat& st, int dir, const std::string& name, int& fd, platform::EntryId& id) {
        fd = -1;
        const timespec asked = Clock();
        if (S_ISLNK(st.st_mode)) {
            std::string target(PATH_MAX, '\0');
            const ssize_t n = ::readlink(src.c_str(), target.data(), target.size());
            if (n < 0) return errno;
            target.resize(static_cast<std::size_t>(n));
            if (::symlinkat(target.c_str(), dir, name.c_str()) != 0) return errno;
            return NoteLink(dir, name, target, asked, id);
        }
        if (!S_ISDIR(st.st_mode)) {
            fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            return fd < 0 ? errno : NoteMade(fd, id);
        }
        if (::mkdirat(dir, name.c_str(), 0700) != 0) return errno;
        fd = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            const int err = errno;
            // Gone, or another entry in its place: not ours to remove.
            if (err == ENOENT || err == ENOTDIR || err == ELOOP) return EEXIST;
            ::unlinkat(dir, name.c_str(), AT_REMOVEDIR);
            return err;
        }
        // Where others may rename in dir, the name may hold another folder at once: only one born
        // since and still empty is filled.
        std::vector<std::string> names;
        int err = NoteMade(fd, id);
        if (err == 0 && (!BornSince(id, asked) || platform::FolderNames(fd, names) != 0 || !names.empty())) {
            made_.erase({id.dev, id.ino});
            err = EEXIST;
        }
        if (err != 0) {
            ::close(fd);
            fd = -1;
        }
        return err;
    }

    // How an entry below a copy's top came out: copied whole, left out because the disk refused to
    // hold it (noted, said at the end, and the rest copied, as cp copies it), or failed, which
    // fails the whole copy (said).
    enum class Copied { Whole, LeftOut, Failed };

    // Errors with which a disk refuses to hold one entry: a name FAT or NTFS forbids, a link on
    // FAT, a name that another differs from only in case on a disk that ignores case, a file too
    // big for it. Its own drivers say so in their own ways (fusefat EPERM, exfat-fuse ENOENT).
    static bool RefusedByDisk(int err) {
        switch (err) {
        case EINVAL: case EILSEQ: case ENAMETOOLONG: case EPERM: case ENOSYS: case EOPNOTSUPP: case EEXIST: case EFBIG:
        case ENOENT: return true;
        default: return false;
        }
    }

    // Copies a tree into the new entry name of the folder open at dir, rel below the copy's top.
    Copied CopyTree(const std::string& src, int dir, const std::string& name, const std::string& rel) {
        struct stat st {};
        if (!Lstat(src, st)) return Fail(CopyError(src, errno, true)), Copied::Failed;
        if (!Copyable(src, st)) return Copied::Failed;
        if (LinkCopied(src, st, dir, name, rel)) return Copied::Whole;
        int fd = -1;
        platform::EntryId id;
        if (const int err = CreateCopy(src, st, dir, name, fd, id); err != 0) {
            if (!RefusedByDisk(err)) return Fail(CopyError(src, err)), Copied::Failed;
            return LeaveOut(rel, err, dir, name);
        }
        madeRels_.insert(rel);
        if (S_ISREG(st.st_mode)) {
            const Copied copied = CopyFile(src, st, fd);
            if (copied == Copied::LeftOut) {
                ::unlinkat(dir, name.c_str(), 0);
                return LeaveOut(rel, copyError_, dir, std::string());
            }
            if (copied == Copied::Whole) {
                Arrived(rel, st);
                if (st.st_nlink > 1) linked_.emplace(std::make_pair(st.st_dev, st.st_ino), rel);
            }
            return copied;
        }
        const Handle folder(fd); // none for a link
        return FillCopy(src, st, rel, folder.Get()) ? Copied::Whole : Copied::Failed;
    }

    // Notes the entry rel as left out, the disk having refused it with err. An entry name in the
    // folder open at dir that the disk says exists (EEXIST) is, on a disk that ignores case, one of
    // the copy's own whose name differs only in case: that one is named.
    Copied LeaveOut(const std::string& rel, int err, int dir, const std::string& name) {
        LeftOut left{rel, err, std::string()};
        std::vector<std::string> names;
        if (err == EEXIST && !name.empty() && platform::FolderNames(dir, names) == 0)
            for (const std::string& n : names)
                if (platform::EntryId id; n != name && Folded(n) == Folded(name) && platform::IdentifyEntryAt(dir, n, id) &&
                                          made_.count({id.dev, id.ino}))
                    left.madeAs = rel.find('/') == std::string::npos ? n : JoinPath(DirName(rel), n);
        leftOut_.push_back(std::move(left));
        return Copied::LeftOut;
    }

    // A file with other links in the tree being copied is copied once, and linked as it is: the
    // copy holds one file under the same names. True when src (st) was linked as name in the
    // folder open at dir to the copy of another of its names (a disk without hard links takes a
    // copy of its own).
    bool LinkCopied(const std::string& src, const struct stat& st, int dir, const std::string& name, const std::string& rel) {
        if (!S_ISREG(st.st_mode) || st.st_nlink < 2 || copyTop_ < 0) return false;
        const auto it = linked_.find({st.st_dev, st.st_ino});
        if (it == linked_.end() || ::linkat(copyTop_, it->second.c_str(), dir, name.c_str(), 0) != 0) return false;
        madeRels_.insert(rel);
        NoteCopied(src, st);
        Arrived(rel, st);
        Advance(static_cast<std::uint64_t>(st.st_size));
        return true;
    }

    // Fills what CreateCopy made, open at fd: a folder's entries, a file's bytes (the file's
    // handle is closed here, a folder's stays the caller's); keeps modes and times.
    bool FillCopy(const std::string& src, const struct stat& st, const std::string& rel, int fd) {
        if (S_ISLNK(st.st_mode)) {
            NoteCopied(src, st);
            Arrived(rel, st);
            return true;
        }
        if (S_ISREG(st.st_mode)) {
            const Copied copied = CopyFile(src, st, fd, rel.empty() ? topId_ : nullptr);
            if (copied == Copied::LeftOut) Fail(ErrorText("Cannot copy", src, copyError_));
            if (copied != Copied::Whole) return false;
            Arrived(rel, st);
            return true;
        }
        // A copy without all the folder's entries would pass for a whole one.
        std::vector<std::string> children;
        if (const int err = Children(src, children); err != 0) return Fail(CopyError(src, err)), false;
        for (const std::string& child : children) {
            if (cancelled_) return false;
            if (CopyTree(JoinPath(src, child), fd, child, rel.empty() ? child : rel + "/" + child) == Copied::Failed) return false;
        }
        platform::EntryId id;
        struct stat made {};
        if (!platform::StatusAt(fd, std::string(), made, id)) return Fail(CopyError(src, errno)), false;
        folders_.push_back({src, rel, id, st});
        NoteCopied(src, st);
        Arrived(rel, st);
        return !cancelled_;
    }

    // Notes that the copy of rel (of src's status st) is made whole: to be found so at its place.
    void Arrived(const std::string& rel, const struct stat& st) {
        arrivals_.push_back({rel, static_cast<mode_t>(st.st_mode & S_IFMT), S_ISREG(st.st_mode) ? copiedSize_.value_or(st.st_size) : 0});
        copiedSize_.reset();
    }

    // Whether the copy just made is whole as name in the folder open at folder: each entry made is
    // there, of its kind, a file of the size written. A disk's driver may lose what it was given
    // (fusefat loses a renamed folder's content): what did not arrive is never taken for done.
    bool ArrivedWhole(int folder, const std::string& name) const {
        for (const Arrival& a : arrivals_) {
            struct stat st {};
            const std::string path = a.rel.empty() ? name : name + "/" + a.rel;
            if (::fstatat(folder, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || (st.st_mode & S_IFMT) != a.kind ||
                (S_ISREG(a.kind) && st.st_size != a.size))
                return false;
        }
        return true;
    }

    static QString NotKeptText(const QString& what, const std::string& path) {
        return QString("%1 “%2”: the disk did not keep all that was written.").arg(what, Text(BaseName(path)));
    }

    // Why the entry rel was left out of the copy of top, for the user.
    static QString LeftOutReason(const std::string& top, const LeftOut& left) {
        if (!left.madeAs.empty())
            return QString("it would replace “%1”, which this command has just made").arg(Text(JoinPath(BaseName(top), left.madeAs)));
        return QString::fromLocal8Bit(std::strerror(left.err));
    }

    // What the copy of src left out, each entry with its reason.
    QString LeftOutList(const std::string& src) const {
        std::vector<std::pair<QString, QString>> entries;
        for (const LeftOut& left : leftOut_) entries.emplace_back(Text(JoinPath(BaseName(src), left.rel)), LeftOutReason(src, left));
        return ByReason(entries);
    }

    // Entries with their reasons, those of one reason together, in the order first met:
    // "“t/a:b”, “t/q?” (Invalid argument); “t/link” (Operation not permitted)".
    static QString ByReason(const std::vector<std::pair<QString, QString>>& entries) {
        std::vector<std::pair<QString, QStringList>> byReason;
        for (const auto& [entry, reason] : entries) {
            auto it = std::find_if(byReason.begin(), byReason.end(), [&](const auto& r) { return r.first == reason; });
            if (it == byReason.end()) it = byReason.insert(byReason.end(), {reason, {}});
            it->second << "“" + entry + "”";
        }
        QStringList parts;
        for (const auto& [reason, names] : byReason) parts << names.join(", ") + " (" + reason + ")";
        return parts.join("; ");
    }

    // Says what the copy of src (done: "copied") left out, in one message: "“t” was copied, but
    // “t/a:b” was not: Invalid argument."
    void SayLeftOut(const std::string& src, const char* done) {
        if (leftOut_.empty()) return;
        const QString name = Text(BaseName(src));
        if (leftOut_.size() == 1)
            return Fail(QString("“%1” was %2, but “%3” was not: %4.")
                            .arg(name, done, Text(JoinPath(BaseName(src), leftOut_.front().rel)), LeftOutReason(src, leftOut_.front())));
        Fail(QString("“%1” was %2, but these entries were not: %3.").arg(name, done, LeftOutList(src)));
    }

    // The copy's top is given its source's times last: where the disk makes its numbers up, those
    // times are what knows it from then on (Same), read by the handle that holds it.
    static void Refresh(int fd, platform::EntryId& id) {
        if (platform::EntryId now; platform::IdentifyEntryAt(fd, std::string(), now)) id = now;
    }

    // Gives the folders of a whole copy (its top open at top) their modes and times, each after
    // those below it; until then they are ours to remove, however little their modes would let
    // us, and no one else's to reach into, so that each is found again by its path from the top.
    // With syncing_, each folder's entries are on the disk before it takes another's place.
    bool FinishFolders(int top) {
        for (const CopiedFolder& f : folders_) {
            const Handle fd(::openat(top, f.rel.empty() ? "." : f.rel.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            platform::EntryId now;
            if (!fd || !platform::IdentifyEntryAt(fd.Get(), std::string(), now) || !Same(now, f.id, copyMadeUp_, copySince_))
                return Fail(CopyError(f.src, fd ? ESTALE : errno)), false;
            ::fchmod(fd.Get(), f.st.st_mode & 07777);
            const timespec times[2] = {f.st.st_atim, f.st.st_mtim};
            ::futimens(fd.Get(), times);
            if (f.rel.empty() && topId_) Refresh(fd.Get(), *topId_);
            if (syncing_ && ::fsync(fd.Get()) != 0) return Fail(CopyError(f.src, errno)), false;
        }
        return true;
    }

    // Copies src's bytes into the file open at out, which it closes. Left out (copyError_ says
    // why) when the disk refuses a file that big. finished, when given, is the file's identity
    // once it has its times.
    Copied CopyFile(const std::string& src, const struct stat& st, int out, platform::EntryId* finished = nullptr) {
        const int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
        Copied result = in >= 0 ? Copied::Whole : Copied::Failed;
        if (in < 0) Fail(CopyError(src, errno, true));
        content_.Restart();
        std::uint64_t written = 0;
        while (result == Copied::Whole) {
            const ssize_t n = content_.Step(in, out);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EFBIG) {
                copyError_ = errno;
                result = Copied::LeftOut;
            } else if (n < 0) {
                Fail(CopyError(src, errno));
                result = Copied::Failed;
            }
            if (n <= 0) break;
            written += static_cast<std::uint64_t>(n);
            Advance(static_cast<std::uint64_t>(n));
            if (cancelled_) result = Copied::Failed;
        }
        copiedSize_ = static_cast<off_t>(written);
        // Copied as it was only if it did not change meanwhile.
        struct stat after {};
        if (result == Copied::Whole && ::fstat(in, &after) == 0 && after.st_size == st.st_size && after.st_mtim.tv_sec == st.st_mtim.tv_sec &&
            after.st_mtim.tv_nsec == st.st_mtim.tv_nsec)
            NoteCopied(src, st);
        if (in >= 0) ::close(in);
        ::fchmod(out, st.st_mode & 07777);
        const timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out, times);
        if (finished) Refresh(out, *finished);
        // A replacement, or a moved file, must be on the disk before the old one goes.
        bool synced = !syncing_ || ::fdatasync(out) == 0;
        int err = errno;
        if (::close(out) != 0 && synced) synced = false, err = errno;
        if (result == Copied::Whole && !synced) {
            Fail(CopyError(src, err));
            result = Copied::Failed;
        }
        // A part copied is removed with the rest of the copy.
        return result;
    }

    enum class Remembered { Ask, ReplaceAll, SkipAll };
    struct CopiedFolder {
        std::string src, rel; // rel: below the copy's top
        platform::EntryId id;
        struct stat st;
    };
    // An entry of the copy in the making as it must be found at its place (rel below its top).
    struct Arrival {
        std::string rel;
        mode_t kind;
        off_t size; // a file's
    };

    FileOp op_;
    FileOpResponder& r_;
    std::uint64_t total_ = 0, done_ = 0;
    std::array<Remembered, 3> remembered_{}; // per kind of clash
    bool cancelled_ = false, allDone_ = true, syncing_ = false;
    // What a move across disks copied of its current source, by path below it ("" for itself).
    std::string copiedRoot_;
    std::map<std::string, struct stat> copied_;
    std::string copying_; // the source of the copy being made
    int holding_ = 0;            // while messages are held (HeldMessages)
    std::vector<QString> held_;
    std::vector<CopiedFolder> folders_; // of the copy being made, deepest first
    std::vector<Arrival> arrivals_;     // what the copy being made holds
    std::set<std::string> madeRels_;    // where below its top it made what it holds
    bool sourceMadeUp_ = false, copyMadeUp_ = false; // whether their disks make their numbers up
    timespec copySince_{};
    platform::EntryId* topId_ = nullptr; // the identity of the copy's top, while it is filled
    std::vector<LeftOut> leftOut_;      // what the disk refused of it
    std::optional<off_t> copiedSize_;   // the bytes the last file's copy wrote
    int copyError_ = 0;                 // why the last file's copy was left out
    // The names of the entries this command put at their places, by folder and folded name.
    std::map<std::string, std::map<QString, std::string>> placed_;
    // The top of the folder being copied (open), and where in it the first copy of each file
    // with other links went, by the source's device and inode.
    int copyTop_ = -1;
    std::map<std::pair<dev_t, ino_t>, std::string> linked_;
    platform::ContentCopy content_; // one buffer for every copy between disks
    // What the entry in the making is made of, by device and inode: only these does its clean-up remove.
    std::map<std::pair<std::uint64_t, std::uint64_t>, platform::EntryId> made_;
};

class DialogResponder : public FileOpResponder {
public:
    explicit DialogResponder(QWidget* window) : window_(window) { clock_.start(); }

    Answer AskReplace(const std::string& target, Clash clash) override {
        const QString name = Text(BaseName(target));
        const QString text = clash == FileOverFolder ? QString("A folder named “%1” already exists in this folder. Replace the folder and everything in it with a file?").arg(name)
                           : clash == FolderOverFile ? QString("A file named “%1” already exists in this folder. Replace the file with a folder?").arg(name)
                                                     : QString("“%1” already exists in this folder. Replace it?").arg(name);
        return static_cast<Answer>(Ask(window_, text, {"&Replace", "&Skip", "Replace &All", "S&kip All", "Cancel"}, 1));
    }
    bool AskMerge(const std::string& folder) override {
        const QString text = QString("A folder named “%1” already exists. Merge the two folders?").arg(Text(BaseName(folder)));
        return Ask(window_, text, {"&Merge", "&Skip"}, 0) == 0;
    }
    void ReportError(const QString& text) override { ShowError(window_, text); }
    bool Continue(std::uint64_t done, std::uint64_t total) override {
        if (!dialog_ && clock_.elapsed() >= 500) {
            dialog_ = std::make_unique<QProgressDialog>("Copying files…", "Cancel", 0, 1000, window_);
            dialog_->setWindowModality(Qt::WindowModal);
            dialog_->setMinimumDuration(0);
        }
        if (!dialog_) return true;
        dialog_->setValue(total ? static_cast<int>(done * 1000 / total) : 0);
        QApplication::processEvents();
        return !dialog_->wasCanceled();
    }

private:
    QWidget* window_;
    QElapsedTimer clock_;
    std::unique_ptr<QProgressDialog> dialog_;
};

} // namespace

std::string CopyName(const std::string& folder, const std::string& name) {
    struct stat st {};
    const bool dir = ::stat(JoinPath(folder, name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    const auto dot = name.rfind('.');
    const bool split = !dir && dot != std::string::npos && dot > 0;
    const std::string stem = split ? name.substr(0, dot) : name, ext = split ? name.substr(dot) : std::string();
    std::string candidate = stem + " (copy)" + ext;
    for (int n = 2; Lstat(JoinPath(folder, candidate), st); ++n) candidate = stem + " (copy " + std::to_string(n) + ")" + ext;
    return candidate;
}

std::unique_ptr<FileOpResponder> NewDialogResponder(QWidget* window) { return std::make_unique<DialogResponder>(window); }

HResult RunFileOperation(FileOp op, const std::vector<std::string>& sources, const std::string& destFolder,
                         FileOpResponder& responder) {
    struct stat st {};
    if (::stat(destFolder.c_str(), &st) != 0) return FromErrno(errno);
    if (!S_ISDIR(st.st_mode)) return FromErrno(ENOTDIR);
    Engine engine(op, responder);
    engine.Run(sources, destFolder);
    return engine.AllDone() ? S_OK : S_FALSE;
}

} // namespace platform::shell
