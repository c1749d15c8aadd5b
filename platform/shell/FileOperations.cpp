// The file-operation engine.
#include "platform/shell/FileOperations.h"

#include "platform/Paths.h"
#include "platform/shell/Ask.h"
#include "platform/shell/PathUtil.h"
#include "platform/shell/ShellFolder.h"
#include "platform/shell/Trash.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressDialog>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <random>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::shell {

namespace {

constexpr std::size_t kStep = 1 << 20;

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

std::vector<std::string> Children(const std::string& path) {
    std::vector<std::string> out;
    std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(path.c_str()), ::closedir);
    while (d) {
        const dirent* e = ::readdir(d.get());
        if (!e) break;
        const std::string n = e->d_name;
        if (n != "." && n != "..") out.push_back(n);
    }
    return out;
}

// Where an entry itself is: its folder's real path and its own name (a link is not followed).
std::string EntryLocation(const std::string& path) { return JoinPath(RealPath(DirName(path)), BaseName(path)); }

// Whether two paths name one entry (a hard link or a bind mount included).
bool SameEntry(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return Lstat(a, sa) && Lstat(b, sb) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Whether the entry at folder holds the entry at path, at any depth.
bool Holds(const std::string& folder, const std::string& path) {
    const std::string where = EntryLocation(folder), what = EntryLocation(path);
    return what.compare(0, where.size() + 1, where + "/") == 0;
}

// A free hidden name beside path for an entry in the making, in the form of the atomic saves'
// temporary files (".NAME.XXXXXX"), whose leftovers the next start sweeps away after a crash.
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

// Puts the complete entry at temp in the place of the entry at target. Returns 0 and where the old
// entry is now (empty when it was replaced outright), or the errno with both left as they were.
int SwapIn(const std::string& temp, const std::string& target, std::string& old) {
    old.clear();
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
        old = temp;
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // Without an exchange: a file over a file is replaced by the rename alone; otherwise the old
    // entry steps aside first and comes back if the new one cannot take its place.
    struct stat a {}, b {};
    if (Lstat(temp, a) && Lstat(target, b) && !S_ISDIR(a.st_mode) && !S_ISDIR(b.st_mode))
        return ::rename(temp.c_str(), target.c_str()) == 0 ? 0 : errno;
    const std::string aside = TempBeside(target);
    if (::rename(target.c_str(), aside.c_str()) != 0) return errno;
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        ::rename(aside.c_str(), target.c_str());
        return err;
    }
    old = aside;
    return 0;
}

// Writes all of data (a full disk writes part of it first); false with errno set on failure.
bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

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
            const bool sameFolder = ::stat(DirName(src).c_str(), &parent) == 0 && parent.st_dev == destSt.st_dev &&
                                    parent.st_ino == destSt.st_ino;
            if (op_ != FileOp::Link && S_ISDIR(st.st_mode)) {
                const std::string real = RealPath(src), into = RealPath(dest);
                if (into == real || into.compare(0, real.size() + 1, real + "/") == 0) {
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
    static std::string Numbered(int n) { return " (" + std::to_string(n) + ")"; }

    void Fail(const QString& text) {
        allDone_ = false;
        r_.ReportError(text);
    }

    // Puts src at target, asking about a clash first.
    void Place(const std::string& src, const std::string& target, bool topLevel) {
        if (cancelled_) return;
        struct stat st {}, existing {};
        if (!Lstat(src, st)) return Fail(ErrorText("Cannot read", src, errno));
        if (!Lstat(target, existing)) return PlaceNew(src, target);
        // Replacing the source, or a folder that holds it, would destroy what is being placed.
        if (SameEntry(target, src)) return Fail(QString("“%1” cannot replace itself.").arg(Text(BaseName(src))));
        if (Holds(target, src)) return Fail(QString("“%1” is not replaced: it holds “%2”.").arg(Text(BaseName(target)), Text(src)));
        const bool newFolder = S_ISDIR(st.st_mode) && op_ != FileOp::Link, oldFolder = S_ISDIR(existing.st_mode);
        if (newFolder && oldFolder) {
            if (!(topLevel ? r_.AskMerge(target) : true)) {
                allDone_ = false;
                return;
            }
            for (const std::string& child : Children(src)) Place(JoinPath(src, child), JoinPath(target, child), false);
            if (op_ == FileOp::Move && allDone_) ::rmdir(src.c_str());
            return;
        }
        const auto clash = newFolder ? FileOpResponder::FolderOverFile
                                     : oldFolder ? FileOpResponder::FileOverFolder : FileOpResponder::FileOverFile;
        if (MayReplace(target, clash)) ReplaceWith(src, target);
    }

    // Puts src at target, where nothing is.
    void PlaceNew(const std::string& src, const std::string& target) {
        if (op_ == FileOp::Link) {
            if (::symlink(src.c_str(), target.c_str()) != 0) Fail(ErrorText("Cannot link", src, errno));
            return;
        }
        if (op_ == FileOp::Move) {
            const int err = RenameNoReplace(src, target);
            if (err == 0) return Advance(TreeBytes(target));
            if (err != EXDEV) return Fail(ErrorText("Cannot move", src, err));
            if (CopyTree(src, target)) RemoveRecursively(src);
            return;
        }
        CopyTree(src, target);
    }

    // Replaces the entry at target with src. The new entry is made whole under a temporary name
    // beside the old one and swapped in, and only then is the old one removed: a failure or a
    // cancel on the way leaves the old entry as it was and no temporary entry behind.
    void ReplaceWith(const std::string& src, const std::string& target) {
        const std::string temp = TempBeside(target);
        bool moved = false; // the source itself was renamed to temp
        bool made = false;
        std::string record;
        int err = 0;
        if (op_ == FileOp::Move && (err = RenameNoReplace(src, temp)) != EXDEV) {
            // Not recorded: the entry at temp is the user's source, never a leftover to sweep.
            made = moved = err == 0;
            if (!made) Fail(ErrorText("Cannot move", src, err));
        } else {
            record = platform::RecordUnfinishedFile(temp);
            if (op_ == FileOp::Link) {
                made = ::symlink(src.c_str(), temp.c_str()) == 0;
                if (!made) Fail(ErrorText("Cannot link", src, errno));
            } else {
                syncing_ = true;
                made = CopyTree(src, temp);
                syncing_ = false;
            }
        }
        std::string old;
        if (made && (err = SwapIn(temp, target, old)) != 0) {
            Fail(ErrorText("Cannot replace", target, err));
            made = false;
        }
        if (!made) {
            if (!moved) RemoveRecursively(temp);
            else if (::rename(temp.c_str(), src.c_str()) != 0)
                Fail(QString("“%1” could not be put back and is now “%2”.").arg(Text(src), Text(temp)));
        } else {
            if (!old.empty()) {
                // the replaced entry is a leftover now: a kill during its removal leaves it to the next start's sweep
                const std::string oldRecord = old == temp && !record.empty() ? std::string() : platform::RecordUnfinishedFile(old);
                if (const HResult hr = RemoveRecursively(old); Failed(hr))
                    Fail(QString("The old “%1” could not be removed entirely: %2.").arg(Text(BaseName(target)), QString::fromStdString(HResultText(hr))));
                platform::ForgetUnfinishedFile(oldRecord);
            }
            if (op_ == FileOp::Move) {
                if (moved) Advance(TreeBytes(target));
                else RemoveRecursively(src);
            }
        }
        platform::ForgetUnfinishedFile(record);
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

    // Copies a tree; true when all of it was copied.
    bool CopyTree(const std::string& src, const std::string& dst) {
        struct stat st {};
        if (!Lstat(src, st)) return Fail(ErrorText("Cannot read", src, errno)), false;
        if (S_ISLNK(st.st_mode)) {
            std::string target(PATH_MAX, '\0');
            const ssize_t n = ::readlink(src.c_str(), target.data(), target.size());
            if (n < 0 || ::symlink(target.substr(0, static_cast<std::size_t>(n)).c_str(), dst.c_str()) != 0)
                return Fail(ErrorText("Cannot copy", src, errno)), false;
            return true;
        }
        if (S_ISDIR(st.st_mode)) {
            if (::mkdir(dst.c_str(), 0700) != 0 && errno != EEXIST) return Fail(ErrorText("Cannot copy", src, errno)), false;
            bool ok = true;
            for (const std::string& child : Children(src)) {
                if (cancelled_) return false;
                struct stat cs {};
                const std::string childTarget = JoinPath(dst, child);
                ok = (Lstat(childTarget, cs) ? (Place(JoinPath(src, child), childTarget, false), allDone_) : CopyTree(JoinPath(src, child), childTarget)) && ok;
            }
            ::chmod(dst.c_str(), st.st_mode & 07777);
            const timespec times[2] = {st.st_atim, st.st_mtim};
            ::utimensat(AT_FDCWD, dst.c_str(), times, 0);
            return ok && !cancelled_;
        }
        if (!S_ISREG(st.st_mode)) return Fail(QString("“%1” is a special file and was not copied.").arg(Text(BaseName(src)))), false;
        return CopyFile(src, dst, st);
    }

    bool CopyFile(const std::string& src, const std::string& dst, const struct stat& st) {
        const int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0) return Fail(ErrorText("Cannot read", src, errno)), false;
        const int out = ::open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (out < 0) {
            const int err = errno;
            ::close(in);
            return Fail(ErrorText("Cannot copy", src, err)), false;
        }
        bool ok = true;
        std::vector<char> buffer;
        for (;;) {
            ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, kStep, 0);
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                buffer.resize(kStep);
                n = ::read(in, buffer.data(), kStep);
                if (n > 0 && !WriteAll(out, buffer.data(), static_cast<std::size_t>(n))) n = -1;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                Fail(ErrorText("Cannot copy", src, errno));
                ok = false;
                break;
            }
            if (n == 0) break;
            Advance(static_cast<std::uint64_t>(n));
            if (cancelled_) {
                ok = false;
                break;
            }
        }
        ::fchmod(out, st.st_mode & 07777);
        const timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out, times);
        ::close(in);
        // A replacement must be on the disk before it takes the old file's place.
        bool written = !syncing_ || ::fdatasync(out) == 0;
        int err = errno;
        if (::close(out) != 0 && written) written = false, err = errno;
        if (ok && !written) {
            Fail(ErrorText("Cannot copy", src, err));
            ok = false;
        }
        if (!ok) ::unlink(dst.c_str());
        return ok;
    }

    enum class Remembered { Ask, ReplaceAll, SkipAll };

    FileOp op_;
    FileOpResponder& r_;
    std::uint64_t total_ = 0, done_ = 0;
    std::array<Remembered, 3> remembered_{}; // per kind of clash
    bool cancelled_ = false, allDone_ = true, syncing_ = false;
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
