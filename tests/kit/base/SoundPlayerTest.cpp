// The sound call on ALSA, without a sound card: each test points the default device at ALSA's
// file plugin over the null device through the test's own configuration folder, and reads what
// was played from the file (or, where playback must take time, from a FIFO read slowly).
#include "platform/qt/Sound.h"

#include "tests/common/TestSupport.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <atomic>
#include <fcntl.h>
#include <poll.h>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

void PutLe(Bytes& b, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

struct WaveSpec {
    std::uint16_t tag;
    unsigned channels;
    unsigned rate;
    unsigned bits;
    bool extensible;
};

// A RIFF WAVE file with a "fmt " chunk (plain or extensible) and a "data" chunk.
Bytes MakeWave(const WaveSpec& w, const Bytes& samples) {
    Bytes fmt;
    const unsigned align = w.channels * w.bits / 8;
    PutLe(fmt, w.extensible ? 0xFFFE : w.tag, 2);
    PutLe(fmt, w.channels, 2);
    PutLe(fmt, w.rate, 4);
    PutLe(fmt, w.rate * align, 4);
    PutLe(fmt, align, 2);
    PutLe(fmt, w.bits, 2);
    if (w.extensible) {
        PutLe(fmt, 22, 2);
        PutLe(fmt, w.bits, 2);
        PutLe(fmt, 0, 4);
        PutLe(fmt, w.tag, 2); // the sub-format GUID starts with the tag
        const std::uint8_t guidRest[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        fmt.insert(fmt.end(), guidRest, guidRest + 14);
    }
    Bytes wave = {'R', 'I', 'F', 'F'};
    PutLe(wave, static_cast<std::uint32_t>(4 + 8 + fmt.size() + 8 + samples.size()), 4);
    wave.insert(wave.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLe(wave, static_cast<std::uint32_t>(fmt.size()), 4);
    wave.insert(wave.end(), fmt.begin(), fmt.end());
    wave.insert(wave.end(), {'d', 'a', 't', 'a'});
    PutLe(wave, static_cast<std::uint32_t>(samples.size()), 4);
    wave.insert(wave.end(), samples.begin(), samples.end());
    return wave;
}

Bytes Pattern(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return b;
}

platform::SoundBytes Share(Bytes b) { return std::make_shared<const Bytes>(std::move(b)); }

class SoundPlayer : public ::testing::Test {
protected:
    void TearDown() override { platform::StopSound(); }

    // The default device for this test; alsa-lib keeps its configuration per process, so it is
    // dropped to take the new file.
    static void UseDevice(const std::string& definition) {
        const fs::path dir = fs::path(std::getenv("XDG_CONFIG_HOME")) / "alsa";
        fs::create_directories(dir);
        std::ofstream(dir / "asoundrc") << "pcm.!default { " << definition << " }\n";
        snd_config_update_free_global();
    }
    static fs::path CaptureTo(const char* name) {
        const fs::path out = qvtest::TestDir() / name;
        UseDevice("type file; slave.pcm \"null\"; file \"" + out.string() + "\"; format \"raw\"");
        return out;
    }
};

TEST_F(SoundPlayer, PlaysEveryFormatUnchanged) {
    const WaveSpec specs[] = {
        {1, 1, 8000, 8, false},   {1, 2, 8000, 16, false}, {1, 4, 22050, 24, true}, {1, 1, 11025, 32, false},
        {3, 2, 8000, 32, false},  {3, 1, 8000, 64, true},  {6, 1, 8000, 8, false},  {7, 2, 8000, 8, false},
    };
    for (const WaveSpec& spec : specs) {
        SCOPED_TRACE(::testing::Message() << "tag " << spec.tag << ", " << spec.bits << " bits, " << spec.channels
                                          << " channels");
        const fs::path out = CaptureTo("out.raw");
        const Bytes samples = Pattern(spec.channels * spec.bits / 8 * 1000);
        ASSERT_TRUE(platform::PlaySoundMemory(Share(MakeWave(spec, samples)), false));
        EXPECT_FALSE(platform::SoundPlaying());
        EXPECT_EQ(qvtest::ReadFileBytes(out), samples);
    }
}

TEST_F(SoundPlayer, WalksToTheDataChunkAndCutsItToWholeFramesThatExist) {
    const fs::path out = CaptureTo("out.raw");
    const Bytes samples = Pattern(4000);
    Bytes wave = MakeWave({1, 2, 8000, 16, false}, samples);
    // A "LIST" chunk of odd length (padded) between the format and the samples, and a data size
    // that claims more than the file holds: a trailing half frame is not played.
    const Bytes list = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    const auto dataAt = wave.end() - static_cast<long>(samples.size()) - 8;
    wave.insert(dataAt, list.begin(), list.end());
    const std::size_t sizeAt = wave.size() - samples.size() - 4;
    wave[sizeAt + 2] = 0x7F;
    wave.push_back(0xEE);
    ASSERT_TRUE(platform::PlaySoundMemory(Share(wave), false));
    EXPECT_EQ(qvtest::ReadFileBytes(out), samples);
}

TEST_F(SoundPlayer, RefusesWhatItCannotPlay) {
    CaptureTo("out.raw");
    const Bytes samples = Pattern(400);
    const Bytes adpcm = MakeWave({2, 1, 8000, 4, false}, samples);
    Bytes badAlign = MakeWave({1, 2, 8000, 16, false}, samples);
    badAlign[32] = 3;
    Bytes noDataChunk = MakeWave({1, 1, 8000, 16, false}, samples);
    noDataChunk.resize(40);
    const Bytes cases[] = {
        {},
        {'R', 'I', 'F', 'F'},
        adpcm,
        badAlign,
        MakeWave({1, 0, 8000, 16, false}, samples),
        MakeWave({1, 1, 0, 16, false}, samples),
        noDataChunk,
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_FALSE(platform::PlaySoundMemory(Share(cases[i]), true)) << "case " << i;
    EXPECT_FALSE(platform::PlaySoundMemory(nullptr, true));
    EXPECT_FALSE(platform::SoundPlaying());
}

TEST_F(SoundPlayer, MissingDeviceIsReportedAtOnce) {
    UseDevice("type hw; card 99");
    EXPECT_FALSE(platform::PlaySoundMemory(Share(MakeWave({1, 1, 8000, 16, false}, Pattern(1600))), false));
    EXPECT_FALSE(platform::SoundPlaying());
}

// A device that takes its data only as fast as a reader empties a FIFO, so playback takes time.
// The reader holds the FIFO open for writing too: players may open and close it in turn.
class SlowDevice {
public:
    explicit SlowDevice(const fs::path& fifo) {
        ::mkfifo(fifo.c_str(), 0600);
        fd_ = ::open(fifo.c_str(), O_RDWR);
        reader_ = std::thread([this] { Drain(); });
    }
    ~SlowDevice() {
        if (reader_.joinable()) Finish();
        ::close(fd_);
    }
    // Call once no player writes any more: reads what is left, then stops.
    Bytes Finish() {
        done_ = true;
        reader_.join();
        return received_;
    }

private:
    void Drain() {
        std::uint8_t buf[1024];
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) {
                if (done_) return;
                continue;
            }
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0) return;
            received_.insert(received_.end(), buf, buf + n);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    int fd_ = -1;
    std::atomic<bool> done_{false};
    std::thread reader_;
    Bytes received_;
};

TEST_F(SoundPlayer, StopEndsALongSoundEarly) {
    const fs::path fifo = qvtest::TestDir() / "out.fifo";
    SlowDevice device(fifo);
    UseDevice("type file; slave.pcm \"null\"; file \"" + fifo.string() + "\"; format \"raw\"");
    const Bytes samples = Pattern(44100 * 4 * 10); // 10 s of 16-bit stereo
    ASSERT_TRUE(platform::PlaySoundMemory(Share(MakeWave({1, 2, 44100, 16, false}, samples)), true));
    EXPECT_TRUE(platform::SoundPlaying());
    const auto start = std::chrono::steady_clock::now();
    platform::StopSound();
    // A generous bound that only a hang passes.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(platform::SoundPlaying());
    const Bytes received = device.Finish();
    EXPECT_LT(received.size(), samples.size());
    EXPECT_TRUE(std::equal(received.begin(), received.end(), samples.begin()));
}

TEST_F(SoundPlayer, ASecondSoundStopsTheFirst) {
    const fs::path fifo = qvtest::TestDir() / "out.fifo";
    SlowDevice device(fifo);
    UseDevice("type file; slave.pcm \"null\"; file \"" + fifo.string() + "\"; format \"raw\"");
    const Bytes first = Bytes(44100 * 4 * 10, 0x11);
    const Bytes second = Pattern(4000);
    ASSERT_TRUE(platform::PlaySoundMemory(Share(MakeWave({1, 2, 44100, 16, false}, first)), true));
    // The first player closes the FIFO when it stops; the second opens it again.
    ASSERT_TRUE(platform::PlaySoundMemory(Share(MakeWave({1, 2, 44100, 16, false}, second)), false));
    const Bytes received = device.Finish();
    ASSERT_GE(received.size(), second.size());
    EXPECT_LT(received.size(), first.size());
    EXPECT_TRUE(std::equal(second.begin(), second.end(), received.end() - static_cast<long>(second.size())));
}

} // namespace
