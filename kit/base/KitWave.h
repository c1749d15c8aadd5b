#pragma once
// TKitWave: one wave sound held as the bytes of a RIFF WAVE file in memory, validated when it is
// loaded, and saved plainly, with a length prefix or compressed. It stops the sound that plays
// through the system's sound call before its data is replaced or freed.
#include "kit/base/KitComponent.h"
#include "platform/Stream.h"

#include <cstdint>
#include <filesystem>
#include <memory>

// Data that is not a RIFF WAVE file with a leading "fmt " chunk ("TKitWave: Invalid wave data").
class EInvalidWave : public platform::Exception {
public:
    using Exception::Exception;
};
// A wave header cut short ("GetWaveData: Cannot open file").
class EErrorCheckingWave : public platform::Exception {
public:
    using Exception::Exception;
};

enum TKitWaveChannels : int { kwcOther = 0, kwcMono = 1, kwcStereo = 2 };

// What validating a wave header finds.
struct TKitWaveHeader {
    std::uint32_t RiffSize = 0;
    TKitWaveChannels Channels = kwcOther;
    bool PCM = false;
    std::uint32_t SampleRate = 0;
};

// Checks "RIFF", "WAVE" and a leading "fmt " chunk and fills header; false for a null or empty
// stream or a mismatch; EErrorCheckingWave when the header is cut short. Rewinds the stream.
bool GetWaveData(platform::MemoryStream* stream, TKitWaveHeader& header);

class TKitWave : public TKitObject {
public:
    TKitWave() = default;
    explicit TKitWave(const std::filesystem::path& fileName);
    ~TKitWave() override;
    TKitWave(const TKitWave&) = delete;
    TKitWave& operator=(const TKitWave&) = delete;

    bool Empty() const { return !data_ || data_->Size() == 0; }
    std::int64_t Size() const { return data_ ? data_->Size() : 0; }
    // The RIFF file bytes (null when none).
    const platform::MemoryStream* Data() const { return data_.get(); }
    // Stops the playing sound, takes data (rewound) or holds none, then Change.
    void SetData(std::unique_ptr<platform::MemoryStream> data);
    void Clear() { SetData(nullptr); }

    // Reads n bytes of stream as the new wave. An empty stream or n = 0 clears; invalid data
    // raises EInvalidWave and keeps the previous data; n beyond the stream raises EReadError.
    void LoadFromStreamWithSize(std::int64_t n, platform::Stream& stream);
    void LoadFromFile(const std::filesystem::path& fileName);
    // From the stream's position to its end.
    void LoadFromStream(platform::Stream& stream);
    void SaveToFile(const std::filesystem::path& fileName) const;
    // The bytes without a length (nothing when empty).
    void SaveToStream(platform::Stream& stream) const;
    // int32 length, then the bytes.
    void SaveWithSize(platform::Stream& stream) const;
    void LoadWithSize(platform::Stream& stream);
    // The bytes as a compressed stream.
    void SaveCompressed(platform::Stream& stream) const;
    void LoadCompressed(platform::Stream& stream);

    // From another wave: a copy of its bytes (its position is reset to 0); from null: Clear.
    void Assign(const platform::TPersistent* source) override;
    QString ClassName() const override { return QStringLiteral("TKitWave"); }

private:
    std::unique_ptr<platform::MemoryStream> data_;
};

// The wave payload of the list containers: compressed, or with its size.
void KitSaveWave(platform::Stream& stream, const TKitWave& wave, bool compressed);
void KitLoadWave(platform::Stream& stream, TKitWave& wave, bool compressed);
