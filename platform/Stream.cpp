#include "platform/Stream.h"

#include "platform/Exception.h"
#include "platform/Paths.h"
#include "platform/UnfinishedEntries.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
constexpr std::size_t kFileBuffer = 1 << 16;

std::int64_t ResolveSeek(std::int64_t pos, std::int64_t size, std::int64_t offset, SeekOrigin origin) {
    std::int64_t base = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? pos : size;
    std::int64_t target;
    if (__builtin_add_overflow(base, offset, &target) || target < 0) throw EStreamError("Stream seek error");
    return target;
}
} // namespace

std::int64_t Stream::Size() {
    const std::int64_t pos = Position();
    const std::int64_t size = Seek(0, SeekOrigin::End);
    Seek(pos, SeekOrigin::Begin);
    return size;
}

void Stream::SetSize(std::int64_t) { throw EStreamError("Stream size cannot be changed"); }

std::int64_t Stream::Remaining() {
    const std::int64_t rest = Size() - Position();
    return rest > 0 ? rest : 0;
}

void Stream::ReadBuffer(void* buffer, std::size_t count) {
    if (count != 0 && Read(buffer, count) != count) throw EReadError();
}

void Stream::WriteBuffer(const void* buffer, std::size_t count) {
    if (count != 0 && Write(buffer, count) != count) throw EWriteError();
}

std::int64_t Stream::CopyFrom(Stream& source, std::int64_t count) {
    if (count < 0) throw EReadError();
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    std::vector<char> buf(static_cast<std::size_t>(std::min<std::int64_t>(count, kFileBuffer)));
    std::int64_t left = count;
    while (left > 0) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(buf.size())));
        source.ReadBuffer(buf.data(), n);
        WriteBuffer(buf.data(), n);
        left -= static_cast<std::int64_t>(n);
    }
    return count;
}

// ---- FileStream

FileStream::FileStream(const std::filesystem::path& path, FileMode mode) {
    const char* m = mode == FileMode::OpenRead ? "rb" : mode == FileMode::Create ? "w+b" : "r+b";
    file_ = std::fopen(path.c_str(), m);
    if (!file_) {
        if (mode == FileMode::Create) throw EFCreateError("Cannot create file " + path.string(), errno);
        throw EFOpenError("Cannot open file " + path.string());
    }
    buffer_.reset(new char[kFileBuffer]);
    std::setvbuf(file_, buffer_.get(), _IOFBF, kFileBuffer);
}

FileStream::FileStream(std::FILE* file) : file_(file) {
    buffer_.reset(new char[kFileBuffer]);
    std::setvbuf(file_, buffer_.get(), _IOFBF, kFileBuffer);
}

FileStream::~FileStream() {
    if (file_) std::fclose(file_);
}

std::size_t FileStream::Read(void* buffer, std::size_t count) { return std::fread(buffer, 1, count, file_); }

std::size_t FileStream::Write(const void* buffer, std::size_t count) {
    const std::size_t n = std::fwrite(buffer, 1, count, file_);
    if (n != count) NoteWriteError(errno);
    return n;
}

void FileStream::NoteWriteError(int error) {
    if (writeError_ == 0) writeError_ = error != 0 ? error : EIO;
}

std::int64_t FileStream::Seek(std::int64_t offset, SeekOrigin origin) {
    if (origin == SeekOrigin::Current && offset == 0) {
        const off_t p = ftello(file_);
        if (p < 0) throw EStreamError("Stream seek error");
        return p;
    }
    const std::int64_t target = ResolveSeek(ftello(file_), origin == SeekOrigin::End ? Size() : 0, offset, origin);
    if (fseeko(file_, static_cast<off_t>(target), SEEK_SET) != 0) throw EStreamError("Stream seek error");
    return target;
}

std::int64_t FileStream::Size() {
    std::fflush(file_);
    struct stat st {};
    if (fstat(fileno(file_), &st) != 0) throw EStreamError("Stream size error");
    return st.st_size;
}

void FileStream::SetSize(std::int64_t size) {
    Flush();
    if (ftruncate(fileno(file_), static_cast<off_t>(size)) != 0) {
        NoteWriteError(errno);
        throw EWriteError(writeError_);
    }
}

void FileStream::Flush() {
    if (std::fflush(file_) != 0) NoteWriteError(errno);
    if (writeError_ != 0) throw EWriteError(writeError_);
}

int FileStream::Handle() const { return fileno(file_); }

// ---- MemoryStream

std::size_t MemoryStream::Read(void* buffer, std::size_t count) {
    // A read of nothing may come with no buffer at all (an empty vector's data()).
    if (count == 0 || pos_ >= data_.size()) return 0;
    const std::size_t n = std::min(count, data_.size() - pos_);
    std::memcpy(buffer, data_.data() + pos_, n);
    pos_ += n;
    return n;
}

std::size_t MemoryStream::Write(const void* buffer, std::size_t count) {
    if (count == 0) return 0;
    std::size_t end;
    if (__builtin_add_overflow(pos_, count, &end)) return 0;
    if (end > data_.size()) data_.resize(end);
    std::memcpy(data_.data() + pos_, buffer, count);
    pos_ += count;
    return count;
}

std::int64_t MemoryStream::Seek(std::int64_t offset, SeekOrigin origin) {
    pos_ = static_cast<std::size_t>(ResolveSeek(static_cast<std::int64_t>(pos_), Size(), offset, origin));
    return static_cast<std::int64_t>(pos_);
}

void MemoryStream::SetSize(std::int64_t size) {
    if (size < 0) throw EStreamError("Stream size error");
    data_.resize(static_cast<std::size_t>(size));
    pos_ = std::min(pos_, data_.size());
}

void MemoryStream::Clear() {
    data_.clear();
    pos_ = 0;
}

std::vector<std::uint8_t> MemoryStream::TakeData() {
    std::vector<std::uint8_t> taken;
    taken.swap(data_);
    pos_ = 0;
    return taken;
}

void MemoryStream::LoadFromFile(const std::filesystem::path& path) {
    FileStream f(path, FileMode::OpenRead);
    const std::int64_t size = f.Size();
    std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
    f.ReadBuffer(data.data(), data.size());
    data_ = std::move(data);
    pos_ = 0;
}

void MemoryStream::SaveToFile(const std::filesystem::path& path) {
    WriteFileAtomically(path, [&](Stream& s) { s.WriteBuffer(data_.data(), data_.size()); });
}

// ---- ByteViewStream

std::size_t ByteViewStream::Read(void* buffer, std::size_t count) {
    if (count == 0 || pos_ >= size_) return 0;
    const std::size_t n = std::min(count, size_ - pos_);
    std::memcpy(buffer, data_ + pos_, n);
    pos_ += n;
    return n;
}

std::size_t ByteViewStream::Write(const void*, std::size_t) { return 0; }

std::int64_t ByteViewStream::Seek(std::int64_t offset, SeekOrigin origin) {
    pos_ = static_cast<std::size_t>(ResolveSeek(static_cast<std::int64_t>(pos_), Size(), offset, origin));
    return static_cast<std::int64_t>(pos_);
}

// ---- AtomicFileWriter

namespace {
// Saving through a symbolic link replaces the file it points to, not the link.
std::filesystem::path FollowLinks(const std::filesystem::path& target) {
    std::error_code ec;
    if (std::filesystem::is_symlink(target, ec) && std::filesystem::exists(target, ec)) {
        const auto resolved = std::filesystem::canonical(target, ec);
        if (!ec) return resolved;
    }
    return target;
}

std::filesystem::path FolderOf(const std::filesystem::path& file) {
    return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

// Six random letters or digits, as mkstemp picks them.
std::string RandomSuffix() {
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::string suffix(6, ' ');
    for (char& c : suffix) c = kChars[random() % (sizeof(kChars) - 1)];
    return suffix;
}

// A new hidden file ".NAME.XXXXXX" for target in folder, recorded before it exists, so that a
// process killed at any moment leaves no file unlisted; the record names the file once it is
// surely ours. Its handle, or -1 with errno set; record is empty when none could be kept (why says
// why).
int MakeHidden(const std::filesystem::path& folder, const std::filesystem::path& target, std::filesystem::path& path,
               std::string& record, EntryId& made, std::string* why = nullptr) {
    const std::string prefix = (folder / TemporaryPrefix(target)).string();
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = prefix + RandomSuffix();
        record = RecordUnfinishedFile(path.string(), why);
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            struct stat st {};
            if (StatusAt(fd, std::string(), st, made)) IdentifyUnfinishedFile(record, made);
            return fd;
        }
        const int error = errno;
        ForgetUnfinishedFile(record);
        record.clear();
        errno = error;
        if (error != EEXIST) break;
    }
    return -1;
}

// The group of the file replaced (a team's) and, as root, its owner too. Where the process may
// not set them, or the disk keeps its own (one that shows every file as root's), the new file has
// what it got.
void KeepOwner(int fd, const struct stat& old) {
    struct stat now {};
    if (::fstat(fd, &now) != 0) return;
    const uid_t owner = ::geteuid() == 0 ? old.st_uid : static_cast<uid_t>(-1);
    if ((owner == static_cast<uid_t>(-1) || owner == now.st_uid) && old.st_gid == now.st_gid) return;
    if (::fchown(fd, owner, old.st_gid) != 0 && owner != static_cast<uid_t>(-1)) (void)::fchown(fd, -1, old.st_gid);
}
} // namespace

AtomicFileWriter::AtomicFileWriter(const std::filesystem::path& target) : target_(FollowLinks(target)) {
    struct stat old {};
    const bool replacing = ::stat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    // A file marked read-only is kept, as cp and the desktop's editors keep it.
    if (replacing && ::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0)
        throw EFCreateError("Cannot create file " + target.string(), errno);
    // Every link of the file sees the new content only when it is written into the file itself.
    if (replacing && old.st_nlink > 1) {
        OpenInPlace(target);
        return;
    }
    const int fd = MakeHidden(FolderOf(target_), target_, temp_, record_, made_);
    if (fd < 0) {
        const int error = errno;
        // A folder that takes no new file, where the file itself may be written, as cp writes it.
        if (replacing && (error == EACCES || error == EPERM)) {
            OpenInPlace(target);
            return;
        }
        throw EFCreateError("Cannot create file " + target.string(), error);
    }
    std::FILE* f = fdopen(fd, "w+b");
    if (!f) {
        const int error = errno;
        ::close(fd);
        Forget();
        throw EFCreateError("Cannot create file " + target.string(), error);
    }
    stream_.reset(new FileStream(f));
}

void AtomicFileWriter::OpenInPlace(const std::filesystem::path& shown) {
    std::string why; // when a record could not be kept
    // Raises the failure to set up (the system's error, else why), with nothing changed.
    const auto fail = [&](int error) {
        stream_.reset();
        if (backupFd_ >= 0) ::close(backupFd_);
        if (targetFd_ >= 0) ::close(targetFd_);
        backupFd_ = targetFd_ = -1;
        Forget();
        const std::string text = "Cannot create file " + shown.string();
        throw error != 0 || why.empty() ? EFCreateError(text, error) : EFCreateError(text + ": " + why);
    };
    targetFd_ = ::open(target_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    struct stat st {};
    if (targetFd_ < 0 || !StatusAt(targetFd_, std::string(), st, targetId_)) fail(errno);
    // The copy goes where the next start finds it whatever is renamed meanwhile, our records folder;
    // beside the file when that has no room. A full records disk says so where the folder refuses.
    const std::string records = UnfinishedEntriesFolder(&why);
    const int inRecords = records.empty() ? 0 : KeepOldContent(records, why) ? -1 : errno;
    if (inRecords >= 0 && !KeepOldContent(FolderOf(target_).string(), why))
        fail(errno == EACCES || errno == EPERM || errno == EROFS ? inRecords : errno);
    // The new content is written whole beside the copy; only Commit touches the file itself.
    const int fd = MakeHidden(FolderOf(temp_), target_, newPath_, newRecord_, newMade_, &why);
    if (fd < 0) fail(errno);
    std::FILE* f = fdopen(fd, "w+b");
    if (!f) {
        const int error = errno;
        ::close(fd);
        fail(error);
    }
    stream_.reset(new FileStream(f));
    // A kill from here on must find the whole old content and the record that puts it back.
    if (!LinkTarget(records, why)) fail(0);
    ForgetUnfinishedFile(newRecord_); // the copy's record names it now
    newRecord_.clear();
}

bool AtomicFileWriter::KeepOldContent(const std::string& folder, std::string& why) {
    backupFd_ = MakeHidden(folder, target_, temp_, record_, made_, &why);
    if (backupFd_ < 0) return false;
    // Without its record a kill would leave the copy for good, and the file torn.
    int err = record_.empty() ? 0 : CopyContent(targetFd_, backupFd_);
    // With the file's permissions, for the day it is put beside the file.
    struct stat st {};
    if (err == 0 && ::fstat(targetFd_, &st) == 0) (void)::fchmod(backupFd_, st.st_mode & 0777);
    if (err == 0 && !record_.empty()) {
        if (::fdatasync(backupFd_) == 0) {
            SyncFolder(folder); // a disk that cannot is no reason not to save
            return true;
        }
        err = errno;
    }
    ::close(backupFd_);
    backupFd_ = -1;
    if (StillMade()) ::unlink(temp_.c_str());
    ForgetUnfinishedFile(record_);
    temp_.clear();
    record_.clear();
    errno = err;
    return false;
}

namespace {
// Gives the file open at fd (at path, of identity id) the new name at: through the process's own
// handle, so that the name is that file's whatever stands at path by now; without /proc, by path
// while it still holds that file. 0 or the errno.
int LinkOpenFile(int fd, const std::string& path, const EntryId& id, const std::string& at) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, at.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    const int err = errno;
    if (err != ENOENT || ::access("/proc/self/fd", F_OK) == 0) return err;
    if (::link(path.c_str(), at.c_str()) != 0) return errno;
    EntryId linked;
    if (IdentifyEntry(at, linked) && SameEntry(linked, id)) return 0;
    ::unlink(at.c_str());
    return ESTALE;
}

bool Holds(const std::filesystem::path& path, const EntryId& id) {
    EntryId now;
    return !path.empty() && IdentifyEntry(path.string(), now) && SameEntry(now, id);
}
} // namespace

bool AtomicFileWriter::LinkTarget(const std::string& records, std::string& why) {
    // In the records folder where it is on the file's disk (the sweep finds it there whatever is
    // renamed), else beside the file; none where neither takes it (another disk and a read-only
    // folder, a disk without hard links).
    std::vector<std::string> folders;
    struct stat st {};
    if (!records.empty() && ::stat(records.c_str(), &st) == 0 && st.st_dev == targetId_.dev) folders.push_back(records);
    folders.push_back(FolderOf(target_).string());
    for (const std::string& folder : folders) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::filesystem::path link = std::filesystem::path(folder) / (TemporaryPrefix(target_) + RandomSuffix());
            // Recorded before it is made, as every hidden entry of ours.
            if (!RecordBackup(record_, targetId_, target_.string(), newPath_.string(), newMade_, link.string(), &why)) return false;
            const int err = LinkOpenFile(targetFd_, target_.string(), targetId_, link.string());
            if (err == 0) {
                link_ = link;
                return true;
            }
            if (err != EEXIST) break;
        }
    }
    return true; // the record names a link that is not there, or not ours
}

AtomicFileWriter::~AtomicFileWriter() { Discard(); }

int AtomicFileWriter::Error() const { return error_ != 0 ? error_ : stream_ ? stream_->WriteError() : 0; }

void AtomicFileWriter::Commit() {
    if (done_) throw EWriteError();
    stream_->Flush();
    const int fd = stream_->Handle();
    if (InPlace()) {
        // The new content whole on the disk before the file itself is touched.
        int err = ::fdatasync(fd) == 0 ? 0 : errno;
        if (err == 0) err = CopyIntoTarget();
        if (err != 0) {
            error_ = err;
            Discard();
            throw EWriteError(error_);
        }
        stream_.reset();
        ::close(targetFd_);
        ::close(backupFd_);
        targetFd_ = backupFd_ = -1;
        Forget();
        return;
    }
    // Keep the permissions of the file being replaced; a new file gets the usual 0666 less umask.
    struct stat st {};
    mode_t mode;
    if (::stat(target_.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
        KeepOwner(fd, st);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    // A disk that shows every file as another's, or keeps no modes (a FUSE driver may have no way to
    // set one), gives the new file its own.
    if ((::fchmod(fd, mode) != 0 && errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) || ::fdatasync(fd) != 0) {
        error_ = errno;
        Discard();
        throw EWriteError(error_);
    }
    stream_.reset();
    // Where others may rename in the folder, another file may have been put at the temporary name.
    if (!StillMade()) {
        Forget();
        throw EWriteError();
    }
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        error_ = errno;
        Forget();
        throw EWriteError(error_);
    }
    ForgetUnfinishedFile(record_);
    done_ = true;
}

void AtomicFileWriter::Discard() {
    if (done_) return;
    stream_.reset();
    if (InPlace() && touched_) {
        WriteBack();
        return;
    }
    if (InPlace()) {
        ::close(targetFd_);
        ::close(backupFd_);
        targetFd_ = backupFd_ = -1;
    }
    Forget();
}

int AtomicFileWriter::CopyIntoTarget() {
    touched_ = true;
    int err = CopyContent(stream_->Handle(), targetFd_);
    if (err == 0 && ::fdatasync(targetFd_) != 0) err = errno;
    return err;
}

bool AtomicFileWriter::WriteBack() {
    // After the stream has gone: it may have had writes in its buffer.
    stream_.reset();
    int err = CopyContent(backupFd_, targetFd_);
    if (err == 0 && ::fdatasync(targetFd_) != 0) err = errno;
    ::close(targetFd_);
    ::close(backupFd_);
    targetFd_ = backupFd_ = -1;
    done_ = true;
    if (err != 0) return false;
    Forget();
    return true;
}

bool AtomicFileWriter::StillMade() const { return Holds(temp_, made_); }

void AtomicFileWriter::Forget() {
    done_ = true;
    // The copy of the old content goes first: a kill later in the clean-up then leaves the sweep
    // only hidden files to remove, never an old content to judge the file by.
    const bool ours = StillMade();
    if (ours) ::unlink(temp_.c_str());
    if (Holds(newPath_, newMade_)) ::unlink(newPath_.c_str());
    ForgetUnfinishedFile(newRecord_);
    newRecord_.clear();
    if (Holds(link_, targetId_)) ::unlink(link_.c_str());
    // Not ours: left as it is, and so is its record, for the next start to pass over.
    if (ours) ForgetUnfinishedFile(record_);
}

void WriteFileAtomically(const std::filesystem::path& target, const std::function<void(Stream&)>& write) {
    AtomicFileWriter file(target);
    try {
        write(file.GetStream());
        file.Commit();
    } catch (Exception& e) {
        // A format's own words for a write the disk refused ("PNG: Write Error") say nothing of why.
        const int error = file.Error();
        const std::string reason = error != 0 ? std::strerror(error) : "";
        const std::string& text = e.Message();
        if (error != 0 && (text.size() < reason.size() || text.compare(text.size() - reason.size(), reason.size(), reason) != 0))
            e.SetMessage(WithReason(text, error));
        throw;
    }
}

std::string TemporaryPrefix(const std::filesystem::path& target) {
    // Appended piece by piece: GCC 12 takes "." + name + "." for an overlapping copy (-Wrestrict).
    std::string prefix(1, '.');
    prefix += target.filename().string();
    prefix += '.';
    return prefix;
}

} // namespace platform
