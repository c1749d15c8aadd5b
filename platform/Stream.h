#pragma once
// Streams standing in for the class library's TStream family.
#include "platform/Entries.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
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
    // Pushes buffered writes to the file; raises EWriteError on failure.
    void Flush();
    int Handle() const;

private:
    friend class AtomicFileWriter;
    FileStream(std::FILE* file);
    std::FILE* file_ = nullptr;
    std::unique_ptr<char[]> buffer_; // not zero-filled: every file open pays for it otherwise
    bool writeFailed_ = false;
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
// which Commit renames over the target (keeping an existing file's permissions).
// Without Commit the temporary file is removed and the target stays as it was. The temporary
// file is recorded while it exists, so that the next start sweeps it away after a crash.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(const std::filesystem::path& target);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    Stream& GetStream() { return *stream_; }
    void Commit();
    void Discard();
    const std::filesystem::path& TempPath() const { return temp_; }

private:
    // Removes the temporary file and its record; a file put at its name by someone else stays.
    void Forget();
    // Whether the temporary name still holds the file this writer made.
    bool StillMade() const;
    std::filesystem::path target_;
    std::filesystem::path temp_;
    std::string record_;
    EntryId made_;
    std::unique_ptr<FileStream> stream_;
    bool done_ = false;
};

} // namespace platform
