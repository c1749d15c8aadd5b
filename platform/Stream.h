#pragma once
// Streams standing in for the class library's TStream family.
#include "platform/Entries.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

enum class SeekOrigin { Begin, Current, End };

class Stream {
public:
    virtual ~Stream() = default;
    // Reads up to count bytes; fewer only at the end of the stream.
    virtual std::size_t Read(void* buffer, std::size_t count) = 0;
    virtual std::size_t Write(const void* buffer, std::size_t count) = 0;
    // Returns the new position; raises EStreamError when the position would be negative.
    virtual std::int64_t Seek(std::int64_t offset, SeekOrigin origin) = 0;
    virtual std::int64_t Size();
    virtual void SetSize(std::int64_t size);

    std::int64_t Position() { return Seek(0, SeekOrigin::Current); }
    void SetPosition(std::int64_t pos) { Seek(pos, SeekOrigin::Begin); }
    // Bytes from the position to the end (0 when past it).
    std::int64_t Remaining();

    // Exact transfers: raise EReadError / EWriteError when fewer bytes move.
    void ReadBuffer(void* buffer, std::size_t count);
    void WriteBuffer(const void* buffer, std::size_t count);
    // Copies count bytes from source (the whole source from its start when count is 0).
    std::int64_t CopyFrom(Stream& source, std::int64_t count);
};

enum class FileMode { OpenRead, Create, OpenReadWrite };

class FileStream : public Stream {
public:
    // Raises EFOpenError ("Cannot open file ...") or EFCreateError ("Cannot create file ...").
    FileStream(const std::filesystem::path& path, FileMode mode);
    ~FileStream() override;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
    std::int64_t Size() override;
    void SetSize(std::int64_t size) override;
    // Pushes buffered writes to the file; raises EWriteError, with the system's reason, on failure.
    void Flush();
    int Handle() const;
    // The errno of the first write that failed; 0 while none has.
    int WriteError() const { return writeError_; }

private:
    friend class AtomicFileWriter;
    FileStream(std::FILE* file);
    void NoteWriteError(int error);
    std::FILE* file_ = nullptr;
    std::unique_ptr<char[]> buffer_; // not zero-filled: every file open pays for it otherwise
    int writeError_ = 0;
};

class MemoryStream : public Stream {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<std::uint8_t> data) : data_(std::move(data)) {}
    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
    std::int64_t Size() override { return static_cast<std::int64_t>(data_.size()); }
    void SetSize(std::int64_t size) override;
    void Clear();
    const std::uint8_t* Memory() const { return data_.data(); }
    std::uint8_t* Memory() { return data_.data(); }
    const std::vector<std::uint8_t>& Data() const { return data_; }
    std::vector<std::uint8_t> TakeData();
    void LoadFromFile(const std::filesystem::path& path);
    void SaveToFile(const std::filesystem::path& path);

private:
    std::vector<std::uint8_t> data_;
    std::size_t pos_ = 0;
};

// A read-only stream over bytes owned elsewhere (fuzz inputs, clipboard blocks).
class ByteViewStream : public Stream {
public:
    ByteViewStream(const void* data, std::size_t size)
        : data_(static_cast<const std::uint8_t*>(data)), size_(size) {}
    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
    std::int64_t Size() override { return static_cast<std::int64_t>(size_); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Replaces a file atomically: writes go to a temporary file in the target's folder,
// which Commit renames over the target (keeping an existing file's permissions, and its group, or
// as root its owner, where they can be set). Without Commit the temporary file is removed and the
// target stays as it was. The temporary file is recorded while it exists, so that the next start
// sweeps it away after a crash.
//
// A file that other links share, or whose folder takes no temporary file, is written in place, so
// that every link sees the new content. A whole copy of the old content is kept first (in the
// records folder, where the next start finds it whatever is renamed; beside the file when that has
// no room), with a hidden link to the file (in the records folder on the file's disk, else beside
// it, else none), so that the next start reaches the file whatever becomes of its names. The new
// content is written whole into a hidden file of its own and synced; only Commit copies it into
// the file. A kill can so leave the file with its old content, the new one, or a part of the new
// one from its start, which the next start tells from what someone wrote since (see
// RecordBackup). A failed copy into the file is undone at once.
//
// A file the process may not write (marked read-only) is refused, as cp refuses it. Each failure
// says the system's reason: "Cannot create file X: Read-only file system".
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(const std::filesystem::path& target);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    Stream& GetStream() { return *stream_; }
    void Commit();
    void Discard();
    // The temporary file; in place, the copy of the old content.
    const std::filesystem::path& TempPath() const { return temp_; }
    // In place: the hidden link to the target (empty: none could be made).
    const std::filesystem::path& LinkPath() const { return link_; }
    bool InPlace() const { return targetFd_ >= 0; }
    // The errno of the first failure of the disk (a write, a sync, a rename); 0 while none.
    int Error() const;

private:
    // Sets up the write into the target itself (see above); raises EFCreateError when it cannot.
    void OpenInPlace(const std::filesystem::path& shown);
    // Keeps the copy of the old content in folder; false with errno set (nothing made is left).
    bool KeepOldContent(const std::string& folder, std::string& why);
    // Records the copy, the new content's file and the hidden link to the target, then makes the
    // link (none where no folder takes it); false when the record could not be kept.
    bool LinkTarget(const std::string& records, std::string& why);
    // Copies the new content into the target; 0 or the errno.
    int CopyIntoTarget();
    // Puts the old content back into the target; false when it could not (the copy and its record
    // stay for the next start).
    bool WriteBack();
    // Removes the temporary file (in place: the copy, the new content's file and the link) and its
    // record; a file put at its name by someone else stays.
    void Forget();
    // Whether the temporary name still holds the file this writer made.
    bool StillMade() const;
    std::filesystem::path target_;
    std::filesystem::path temp_;
    std::string record_;
    EntryId made_;
    std::unique_ptr<FileStream> stream_;
    int targetFd_ = -1; // in place: the target, open for writing
    int backupFd_ = -1; // in place: the copy of its old content
    EntryId targetId_;  // in place: the target
    std::filesystem::path newPath_, link_; // in place: the new content's file, the link to the target
    std::string newRecord_; // the new content's file's own record, until the copy's names it
    EntryId newMade_;
    bool touched_ = false; // in place: the copy into the target has begun
    int error_ = 0;
    bool done_ = false;
};

// Writes target through an AtomicFileWriter with write, then commits. A failure the disk caused
// ends with the system's reason, whoever told it: "PNG: Write Error: No space left on device".
void WriteFileAtomically(const std::filesystem::path& target, const std::function<void(Stream&)>& write);

// The start of the hidden names an AtomicFileWriter gives its temporary files for target:
// ".NAME.", followed by six characters.
std::string TemporaryPrefix(const std::filesystem::path& target);

} // namespace platform
