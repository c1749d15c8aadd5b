// The file-operation engine.
#include "platform/shell/FileOperations.h"

#include "platform/shell/Ask.h"
#include "platform/shell/PathUtil.h"
#include "platform/shell/ShellFolder.h"
#include "platform/shell/Trash.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressDialog>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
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

std::string RealPath(const std::string& p) {
    std::unique_ptr<char, decltype(&std::free)> r(::realpath(p.c_str(), nullptr), &std::free);
    return r ? std::string(r.get()) : p;
}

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
        if (Lstat(target, existing)) {
            if (S_ISDIR(st.st_mode) && S_ISDIR(existing.st_mode) && op_ != FileOp::Link) {
                if (!(topLevel ? r_.AskMerge(target) : true)) {
                    allDone_ = false;
                    return;
                }
                for (const std::string& child : Children(src)) Place(JoinPath(src, child), JoinPath(target, child), false);
                if (op_ == FileOp::Move && allDone_) ::rmdir(src.c_str());
                return;
            }
            if (!MayReplace(target)) return;
            if (Failed(RemoveRecursively(target))) return Fail(ErrorText("Cannot replace", target, errno));
        }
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

    bool MayReplace(const std::string& target) {
        if (replaceAll_) return true;
        if (skipAll_) return (allDone_ = false);
        switch (r_.AskReplace(target)) {
        case FileOpResponder::Replace: return true;
        case FileOpResponder::ReplaceAll: return (replaceAll_ = true);
        case FileOpResponder::SkipAll: skipAll_ = true; break;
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
                if (n > 0 && ::write(out, buffer.data(), static_cast<std::size_t>(n)) != n) n = -1;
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
        if (::close(out) != 0) ok = false;
        if (!ok) ::unlink(dst.c_str());
        return ok;
    }

    FileOp op_;
    FileOpResponder& r_;
    std::uint64_t total_ = 0, done_ = 0;
    bool replaceAll_ = false, skipAll_ = false, cancelled_ = false, allDone_ = true;
};

class DialogResponder : public FileOpResponder {
public:
    explicit DialogResponder(QWidget* window) : window_(window) { clock_.start(); }

    Answer AskReplace(const std::string& target) override {
        const QString text = QString("“%1” already exists in this folder. Replace it?").arg(Text(BaseName(target)));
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
