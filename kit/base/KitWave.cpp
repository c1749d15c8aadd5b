/*
 * Validates RIFF WAVE bytes and holds them for TKitWave. Every load goes through
 * LoadFromStreamWithSize, which copies n bytes into a new memory stream and checks its header with
 * GetWaveData. Only then does it hand the stream to SetData, so invalid input leaves the previous
 * wave in place. SetData stops the system sound before it swaps the data, then signals Change. The
 * sized and compressed forms use the kit's payload writer and reader, and Assign copies another
 * wave's bytes.
 */
#include "kit/base/KitWave.h"

#include "kit/base/KitLZRW.h"
#include "platform/qt/Sound.h"

#include <cstring>
#include <vector>

namespace {

// Reads exactly count header bytes; a header cut short is its own error.
void ReadHeader(platform::Stream& stream, void* buffer, std::size_t count) {
    if (stream.Read(buffer, count) != count) throw EErrorCheckingWave("GetWaveData: Cannot open file");
}

// Compares four raw bytes with a tag such as "RIFF". A short read throws instead of returning
// false.
bool ReadTag(platform::Stream& stream, const char* tag) {
    char got[4];
    ReadHeader(stream, got, 4);
    return std::memcmp(got, tag, 4) == 0;
}

// Assembles the bytes little-endian. When fewer than 4 bytes are read, the high bytes stay zero,
// so the 2 bytes 0x01 0x00 give 1.
std::uint32_t ReadLe(platform::Stream& stream, int bytes) {
    std::uint8_t b[4] = {};
    ReadHeader(stream, b, static_cast<std::size_t>(bytes));
    return std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) | (std::uint32_t{b[3]} << 24);
}

// Reads the fields in RIFF file order. A tag mismatch returns false at once and can leave header
// partly filled. The chunk size, byte rate and block alignment are read only to advance the
// stream.
bool ReadWaveHeader(platform::Stream& stream, TKitWaveHeader& header) {
    if (!ReadTag(stream, "RIFF")) return false;
    header.RiffSize = ReadLe(stream, 4);
    if (!ReadTag(stream, "WAVE") || !ReadTag(stream, "fmt ")) return false;
    ReadLe(stream, 4); // chunk size
    // Format code 1 means PCM. Any other code still passes validation, with PCM set to false.
    header.PCM = ReadLe(stream, 2) == 1;
    const std::uint32_t channels = ReadLe(stream, 2);
    // Channel counts other than 1 and 2 map to kwcOther.
    header.Channels = channels == 1 ? kwcMono : channels == 2 ? kwcStereo : kwcOther;
    header.SampleRate = ReadLe(stream, 4);
    ReadLe(stream, 4); // average bytes per second
    ReadLe(stream, 2); // block alignment
    return true;
}

std::unique_ptr<platform::MemoryStream> CopyOf(const std::vector<std::uint8_t>& bytes) {
    return std::make_unique<platform::MemoryStream>(bytes);
}

} // namespace

// Null and empty streams are rejected before any read, so a zero-length wave never raises
// EErrorCheckingWave.
bool GetWaveData(platform::MemoryStream* stream, TKitWaveHeader& header) {
    if (!stream || stream->Size() == 0) return false;
    stream->SetPosition(0);
    // The guard rewinds the stream on every exit, including when ReadHeader throws.
    struct Rewind {
        platform::MemoryStream* s;
        ~Rewind() { s->SetPosition(0); }
    } rewind{stream};
    return ReadWaveHeader(*stream, header);
}

TKitWave::TKitWave(const std::filesystem::path& fileName) { LoadFromFile(fileName); }

TKitWave::~TKitWave() {
    // Stops the sound only when this wave holds data.
    if (data_) platform::StopSound();
}

void TKitWave::SetData(std::unique_ptr<platform::MemoryStream> data) {
    // The sound is stopped before data_ is replaced, because the assignment destroys the previous
    // stream.
    platform::StopSound();
    data_ = std::move(data);
    if (data_) data_->SetPosition(0);
    Change();
}

void TKitWave::LoadFromStreamWithSize(std::int64_t n, platform::Stream& stream) {
    // An empty wave saved with its size reads back as n = 0: that clears too.
    if (stream.Size() == 0 || n == 0) {
        Clear();
        return;
    }
    // A negative n, or one past the remaining bytes, throws EReadError before anything is
    // allocated or read.
    if (n < 0 || n > stream.Remaining()) throw platform::EReadError();
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n));
    stream.ReadBuffer(bytes.data(), bytes.size());
    auto data = std::make_unique<platform::MemoryStream>(std::move(bytes));
    TKitWaveHeader header;
    // The check runs on the new copy. On failure data_ is untouched, but the source stream has
    // already advanced by n bytes.
    if (!GetWaveData(data.get(), header))
        throw EInvalidWave(ClassName().toStdString() + ": Invalid wave data");
    SetData(std::move(data));
}

void TKitWave::LoadFromFile(const std::filesystem::path& fileName) {
    // The whole file is taken as the wave, so an empty file clears it.
    platform::FileStream file(fileName, platform::FileMode::OpenRead);
    LoadFromStreamWithSize(file.Size(), file);
}

void TKitWave::LoadFromStream(platform::Stream& stream) { LoadFromStreamWithSize(stream.Remaining(), stream); }

void TKitWave::SaveToFile(const std::filesystem::path& fileName) const {
    // Bytes go to the writer's stream and are committed only after SaveToStream returns. If it
    // throws, Commit is skipped.
    platform::AtomicFileWriter file(fileName);
    SaveToStream(file.GetStream());
    file.Commit();
}

void TKitWave::SaveToStream(platform::Stream& stream) const {
    if (data_) stream.WriteBuffer(data_->Memory(), data_->Data().size());
}

void TKitWave::SaveWithSize(platform::Stream& stream) const {
    // The false flag selects the uncompressed, length-prefixed form that LoadWithSize reads back.
    KitWritePayload(stream, data_ ? data_->Data() : std::vector<std::uint8_t>{}, false);
}

void TKitWave::LoadWithSize(platform::Stream& stream) {
    // The stored int32 count goes through the same range checks as any n. A negative or oversized
    // count raises EReadError.
    const std::int32_t n = KitReadInteger(stream);
    LoadFromStreamWithSize(n, stream);
}

void TKitWave::SaveCompressed(platform::Stream& stream) const {
    KitWritePayload(stream, data_ ? data_->Data() : std::vector<std::uint8_t>{}, true);
}

void TKitWave::LoadCompressed(platform::Stream& stream) {
    // The decompressed bytes form their own memory stream, which is read whole as the wave.
    platform::MemoryStream bytes = KitReadPayload(stream, true);
    LoadFromStream(bytes);
}

void TKitWave::Assign(const platform::TPersistent* source) {
    if (!source) {
        Clear();
        return;
    }
    // Sources that are not waves go to the base class's Assign.
    const auto* other = dynamic_cast<const TKitWave*>(source);
    if (!other) {
        TKitObject::Assign(source);
        return;
    }
    // Assigning a wave to itself returns without stopping the sound or signalling Change.
    if (other == this) return;
    // A source without data clears this wave.
    SetData(other->data_ ? CopyOf(other->data_->Data()) : nullptr);
    if (other->data_) other->data_->SetPosition(0);
}

// The flag chooses the format, so KitLoadWave must be called with the same flag to read it back.
void KitSaveWave(platform::Stream& stream, const TKitWave& wave, bool compressed) {
    if (compressed)
        wave.SaveCompressed(stream);
    else
        wave.SaveWithSize(stream);
}

void KitLoadWave(platform::Stream& stream, TKitWave& wave, bool compressed) {
    if (compressed)
        wave.LoadCompressed(stream);
    else
        wave.LoadWithSize(stream);
}
