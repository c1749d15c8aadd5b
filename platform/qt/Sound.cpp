/*
 * Plays an in-memory RIFF WAVE through ALSA, with one background thread per sound. Play parses the
 * header into a WaveLayout, opens the default device with that format and hands device, bytes and
 * layout to a worker thread that writes the samples in pieces. One process-wide Player stands
 * behind the three exported functions. control_ lets one Play or Stop run at a time, and each Play
 * first stops and joins the previous worker, so at most one worker exists. The worker clears
 * playing_ under doneMutex_ and signals doneSignal_, which a synchronous Play waits on.
 */
#include "platform/qt/Sound.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

namespace platform {

namespace {

// dataOffset and dataSize are byte positions in the whole file vector; frameBytes is one sample
// for every channel, which ReadFormat requires to equal the header's block align.
struct WaveLayout {
    snd_pcm_format_t format = SND_PCM_FORMAT_UNKNOWN;
    unsigned channels = 0;
    unsigned rate = 0;
    std::size_t frameBytes = 0;
    std::size_t dataOffset = 0;
    std::size_t dataSize = 0;
};

constexpr std::uint16_t kTagPcm = 1;
constexpr std::uint16_t kTagFloat = 3;
constexpr std::uint16_t kTagALaw = 6;
constexpr std::uint16_t kTagMuLaw = 7;
constexpr std::uint16_t kTagExtensible = 0xFFFE;

// RIFF stores its numbers little-endian; p needs four readable bytes (Le16 needs two).
std::uint32_t Le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

bool IsTag(const std::uint8_t* p, std::string_view tag) { return std::memcmp(p, tag.data(), 4) == 0; }

// 8-bit PCM maps to unsigned, wider PCM to signed, and 24 bits to samples packed in three bytes;
// every other tag and width gives UNKNOWN, which ReadFormat rejects.
snd_pcm_format_t SampleFormat(std::uint16_t tag, unsigned bits) {
    switch (tag) {
    case kTagPcm:
        switch (bits) {
        case 8: return SND_PCM_FORMAT_U8;
        case 16: return SND_PCM_FORMAT_S16_LE;
        case 24: return SND_PCM_FORMAT_S24_3LE;
        case 32: return SND_PCM_FORMAT_S32_LE;
        }
        break;
    case kTagFloat:
        if (bits == 32) return SND_PCM_FORMAT_FLOAT_LE;
        if (bits == 64) return SND_PCM_FORMAT_FLOAT64_LE;
        break;
    case kTagALaw: if (bits == 8) return SND_PCM_FORMAT_A_LAW; break;
    case kTagMuLaw: if (bits == 8) return SND_PCM_FORMAT_MU_LAW; break;
    }
    return SND_PCM_FORMAT_UNKNOWN;
}

// Reads the "fmt " chunk; extensible formats carry the real tag in their sub-format.
bool ReadFormat(const std::uint8_t* fmt, std::size_t size, WaveLayout& layout) {
    if (size < 16) return false;
    std::uint16_t tag = Le16(fmt);
    layout.channels = Le16(fmt + 2);
    layout.rate = Le32(fmt + 4);
    const unsigned blockAlign = Le16(fmt + 12);
    const unsigned bits = Le16(fmt + 14);
    if (tag == kTagExtensible) {
        // An extensible header is at least 40 bytes, and the first two bytes of its sub-format
        // GUID, at offset 24, hold the ordinary format tag.
        if (size < 40) return false;
        tag = Le16(fmt + 24);
    }
    layout.format = SampleFormat(tag, bits);
    // Stereo 16-bit gives 4 bytes per frame and mono 24-bit gives 3. A stereo 24-bit file padded
    // to 4-byte containers has block align 8 against 6 here, so it is refused.
    layout.frameBytes = std::size_t{layout.channels} * bits / 8;
    return layout.format != SND_PCM_FORMAT_UNKNOWN && layout.channels > 0 && layout.rate > 0 &&
           blockAlign == layout.frameBytes;
}

// Walks the chunks after "WAVE" to the format and the samples; the data chunk is cut to the
// bytes that are there.
std::optional<WaveLayout> ParseWave(const std::vector<std::uint8_t>& w) {
    if (w.size() < 12 || !IsTag(w.data(), "RIFF") || !IsTag(w.data() + 8, "WAVE")) return std::nullopt;
    WaveLayout layout;
    bool haveFormat = false;
    // The break below keeps pos at or under w.size(), so this subtraction cannot wrap; the loop
    // goes on while a full 8-byte chunk header remains.
    for (std::size_t pos = 12; w.size() - pos >= 8;) {
        const std::uint8_t* chunk = w.data() + pos;
        // The declared size is capped by the bytes present: a data chunk claiming 1,000,000 bytes
        // with 5,000 left after its header is read as 5,000.
        const std::size_t size = std::min<std::size_t>(Le32(chunk + 4), w.size() - pos - 8);
        if (IsTag(chunk, "fmt ")) {
            if (!ReadFormat(chunk + 8, size, layout)) return std::nullopt;
            haveFormat = true;
        } else if (IsTag(chunk, "data")) {
            // A data chunk before any fmt chunk has no layout to play by, so the file is refused.
            if (!haveFormat) return std::nullopt;
            layout.dataOffset = pos + 8;
            // The data is trimmed to whole frames: 5,001 bytes with 4-byte frames keeps 5,000.
            layout.dataSize = size - size % layout.frameBytes;
            return layout;
        }
        // Chunks are padded to even length, so a 9-byte chunk advances 8 + 9 + 1 = 18 bytes.
        pos += 8 + size + (size & 1);
        if (pos > w.size()) break;
    }
    return std::nullopt;
}

// A no-op error handler, installed once through call_once in OpenDevice, so that ALSA prints
// nothing of its own on stderr.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

snd_pcm_t* OpenDevice(const WaveLayout& layout) {
    static std::once_flag quiet;
    std::call_once(quiet, [] { snd_lib_error_set_handler(QuietAlsa); });
    snd_pcm_t* pcm = nullptr;
    // Opened without blocking, so that a busy device refuses instead of waiting.
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return nullptr;
    constexpr unsigned kLatencyMicroseconds = 100000;
    // The device goes back to blocking mode after opening, so that snd_pcm_writei waits for room.
    // It is then set to interleaved access, ALSA's software resampling allowed and about 100 ms of
    // latency.
    if (snd_pcm_nonblock(pcm, 0) < 0 ||
        snd_pcm_set_params(pcm, layout.format, SND_PCM_ACCESS_RW_INTERLEAVED, layout.channels, layout.rate, 1,
                           kLatencyMicroseconds) < 0) {
        snd_pcm_close(pcm);
        return nullptr;
    }
    return pcm;
}

class Player {
public:
    ~Player() { Stop(); }

    // The current sound is stopped even when the new wave then fails to parse or open, so a failed
    // Play also ends what was playing.
    bool Play(SoundBytes wave, bool asynchronous) {
        std::unique_lock control(control_);
        StopLocked();
        if (!wave) return false;
        const std::optional<WaveLayout> layout = ParseWave(*wave);
        if (!layout) return false;
        snd_pcm_t* pcm = OpenDevice(*layout);
        if (!pcm) return false;
        stop_ = false;
        playing_ = true;
        // The lambda takes its own shared_ptr to the bytes, so they outlive the caller's reference
        // until the worker ends.
        worker_ = std::thread([this, pcm, wave = std::move(wave), layout = *layout] { Run(pcm, *wave, layout); });
        // The lock is released before a synchronous wait, so that Stop from another thread can end
        // the sound and so release the waiter.
        control.unlock();
        if (!asynchronous) {
            std::unique_lock done(doneMutex_);
            // The predicate covers a worker that finished before the wait began, as well as
            // spurious wakeups.
            doneSignal_.wait(done, [this] { return !playing_; });
        }
        return true;
    }

    void Stop() {
        std::lock_guard control(control_);
        StopLocked();
    }

    bool Playing() const { return playing_; }

private:
    // Runs with control_ held. Once the join returns, the worker has closed the device.
    void StopLocked() {
        if (!worker_.joinable()) return;
        stop_ = true;
        worker_.join();
    }

    // Writes pieces of at most 50 ms, so that a stop takes effect within one piece.
    void Run(snd_pcm_t* pcm, const std::vector<std::uint8_t>& wave, const WaveLayout& layout) {
        const std::uint8_t* data = wave.data() + layout.dataOffset;
        const std::size_t totalFrames = layout.dataSize / layout.frameBytes;
        // Each piece is a twentieth of a second: 44,100 Hz gives 2,205 frames, and rates under 20
        // Hz still give one frame.
        const std::size_t piece = std::max(1u, layout.rate / 20);
        std::size_t frame = 0;
        while (frame < totalFrames && !stop_) {
            const std::size_t count = std::min(piece, totalFrames - frame);
            snd_pcm_sframes_t written = snd_pcm_writei(pcm, data + frame * layout.frameBytes, count);
            if (written < 0) {
                // snd_pcm_recover handles an underrun or suspend and the loop retries the same
                // frames; if recovery fails, playback ends early.
                if (snd_pcm_recover(pcm, static_cast<int>(written), 1) < 0) break;
                continue;
            }
            frame += static_cast<std::size_t>(written);
        }
        // A stop discards the audio already queued; a natural end plays it out before the device
        // closes.
        if (stop_)
            snd_pcm_drop(pcm);
        else
            snd_pcm_drain(pcm);
        snd_pcm_close(pcm);
        {
            std::lock_guard done(doneMutex_);
            playing_ = false;
        }
        doneSignal_.notify_all();
    }

    std::mutex control_; // one play or stop at a time
    std::thread worker_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> playing_{false};
    std::mutex doneMutex_;
    std::condition_variable doneSignal_;
};

// A function-local static whose destructor stops the sound at program exit.
Player& ThePlayer() {
    static Player player;
    return player;
}

} // namespace

bool PlaySoundMemory(SoundBytes wave, bool asynchronous) { return ThePlayer().Play(std::move(wave), asynchronous); }

void StopSound() { ThePlayer().Stop(); }

bool SoundPlaying() { return ThePlayer().Playing(); }

} // namespace platform
