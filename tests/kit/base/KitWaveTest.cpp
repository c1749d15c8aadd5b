// The wave sound object: header validation against files from sox and espeak-ng, loading and
// saving in its three forms, keeping the old sound on bad data, and a wave freed while it plays.
#include "kit/base/KitWave.h"

#include "kit/base/KitLZRW.h"
#include "platform/qt/Sound.h"
#include "tests/common/TestSupport.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <fstream>

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// MakeWithTool runs the command and reports a non-zero exit together with its stderr. It still
// returns the path, so the test carries on and fails later at the load.
fs::path MakeWithTool(const std::vector<std::string>& argv, const fs::path& out) {
    const qvtest::CommandResult r = qvtest::Run(argv);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return out;
}

// "-n" gives sox a null input, from which it synthesizes 0.05 s of a 440 Hz sine at the given
// rate, channel count and sample width. Calls that reuse a name overwrite the same file in the
// test folder.
fs::path Sox(const std::string& name, const std::string& rate, const std::string& channels, const std::string& bits) {
    const fs::path out = qvtest::TestDir() / name;
    return MakeWithTool({"sox", "-n", "-r", rate, "-c", channels, "-b", bits, out.string(), "synth", "0.05", "sine", "440"},
                        out);
}

// The vector is taken by value so the caller's copy stays whole. It is truncated to its first n
// bytes.
Bytes Cut(Bytes b, std::size_t n) {
    b.resize(n);
    return b;
}

// "WAVE" followed by a LIST chunk before "fmt ".
Bytes ListFirst(const Bytes& wave) {
    // The first 12 bytes are copied unchanged, then a 12-byte LIST chunk with a 4-byte "INFO" body
    // is inserted, then the rest of the original file follows.
    Bytes b(wave.begin(), wave.begin() + 12);
    const Bytes list = {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'I', 'N', 'F', 'O'};
    b.insert(b.end(), list.begin(), list.end());
    b.insert(b.end(), wave.begin() + 12, wave.end());
    return b;
}

// For each writer, LoadFromFile keeps the whole file, so Size equals the file size. GetWaveData
// parses the header and leaves the stream back at position 0. RiffSize equals the file size minus
// 8, the RIFF id and size field that precede it. The 24-bit, four-channel sox file uses the
// extensible format, so it reports kwcOther and PCM false.
TEST(KitWave, HeadersOfOtherWriters) {
    struct Case {
        const char* name;
        fs::path file;
        TKitWaveChannels channels;
        bool pcm;
        std::uint32_t rate;
    };
    const fs::path speech = qvtest::TestDir() / "speech.wav";
    MakeWithTool({"espeak-ng", "-w", speech.string(), "hello"}, speech);
    const Case cases[] = {
        {"sox 16-bit mono", Sox("m.wav", "8000", "1", "16"), kwcMono, true, 8000},
        {"sox 16-bit stereo", Sox("s.wav", "11025", "2", "16"), kwcStereo, true, 11025},
        {"sox 24-bit, 4 channels (extensible)", Sox("q.wav", "8000", "4", "24"), kwcOther, false, 8000},
        {"espeak-ng", speech, kwcMono, true, 22050},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TKitWave wave;
        wave.LoadFromFile(c.file);
        EXPECT_EQ(wave.Size(), static_cast<std::int64_t>(fs::file_size(c.file)));
        auto bytes = std::make_unique<platform::MemoryStream>(qvtest::ReadFileBytes(c.file));
        TKitWaveHeader header;
        ASSERT_TRUE(GetWaveData(bytes.get(), header));
        EXPECT_EQ(bytes->Position(), 0);
        EXPECT_EQ(header.Channels, c.channels);
        EXPECT_EQ(header.PCM, c.pcm);
        EXPECT_EQ(header.SampleRate, c.rate);
        EXPECT_EQ(header.RiffSize, fs::file_size(c.file) - 8);
    }
}

// Each case first loads a good sound and then a bad stream. Whichever exception is thrown, the
// wave must still hold the good bytes. Wrong chunk layout or a wrong id raises EInvalidWave. Data
// cut at byte 20 or byte 33 raises EErrorCheckingWave, whose message speaks of a file even though
// the input is a stream.
TEST(KitWave, BadDataKeepsTheOldSound) {
    const Bytes good = qvtest::ReadFileBytes(Sox("m.wav", "8000", "1", "16"));
    struct Case {
        const char* name;
        Bytes data;
        bool cutShort;
    };
    Bytes notRiff = good;
    notRiff[0] = 'X';
    const Case cases[] = {
        {"LIST before fmt", ListFirst(good), false},
        {"not RIFF", notRiff, false},
        {"cut at 20 bytes", Cut(good, 20), true},
        {"cut in the block alignment", Cut(good, 33), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TKitWave wave;
        platform::ByteViewStream in(good.data(), good.size());
        wave.LoadFromStream(in);
        platform::ByteViewStream bad(c.data.data(), c.data.size());
        try {
            wave.LoadFromStream(bad);
            // This line is reached only when nothing is thrown. An exception of another type
            // escapes the catches and fails the test.
            ADD_FAILURE() << "no exception";
        } catch (const EInvalidWave& e) {
            EXPECT_FALSE(c.cutShort);
            EXPECT_EQ(e.Message(), "TKitWave: Invalid wave data");
        } catch (const EErrorCheckingWave& e) {
            EXPECT_TRUE(c.cutShort);
            EXPECT_EQ(e.Message(), "GetWaveData: Cannot open file");
        }
        EXPECT_EQ(wave.Data()->Data(), good);
    }
}

// The back object is reused, so it is cleared and its change count is reset on each pass. Only one
// OnChange call may fire per load.
TEST(KitWave, SavedFormsRoundTrip) {
    const Bytes good = qvtest::ReadFileBytes(Sox("s.wav", "8000", "2", "16"));
    TKitWave wave;
    platform::ByteViewStream in(good.data(), good.size());
    wave.LoadFromStream(in);
    int changes = 0;
    TKitWave back;
    back.OnChange = [&](TKitObject*) { ++changes; };
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed);
        platform::MemoryStream out;
        // A leading byte means the wave's form has to begin at the stream's current position
        // instead of at 0.
        KitWriteByte(out, 0x55); // the wave's form starts wherever the stream is
        KitSaveWave(out, wave, compressed);
        if (!compressed) {
            // The uncompressed form is a 4-byte size followed by the raw wave: 1 + 4 + file
            // length.
            EXPECT_EQ(out.Size(), 1 + 4 + static_cast<std::int64_t>(good.size()));
        }
        out.SetPosition(1);
        back.Clear();
        changes = 0;
        KitLoadWave(out, back, compressed);
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(back.Data()->Data(), good);
        // Loading must consume exactly the saved form and leave the stream at its end.
        EXPECT_EQ(out.Position(), out.Size());
    }
}

// An empty wave saves as four zero bytes in both forms, a zero size with no body. Loading that
// into a wave that holds sound empties it. Loading from an empty stream gives an empty wave
// without an exception.
TEST(KitWave, EmptyWaves) {
    TKitWave empty;
    EXPECT_TRUE(empty.Empty());
    EXPECT_EQ(empty.Size(), 0);
    for (bool compressed : {false, true}) {
        platform::MemoryStream out;
        KitSaveWave(out, empty, compressed);
        EXPECT_EQ(out.Data(), (Bytes{0, 0, 0, 0}));
        // An empty wave saved with its size reads back empty, and clears what was there.
        TKitWave back;
        const Bytes good = qvtest::ReadFileBytes(Sox("m.wav", "8000", "1", "16"));
        platform::ByteViewStream in(good.data(), good.size());
        back.LoadFromStream(in);
        out.SetPosition(0);
        KitLoadWave(out, back, compressed);
        EXPECT_TRUE(back.Empty());
    }
    platform::MemoryStream nothing;
    TKitWave wave;
    wave.LoadFromStream(nothing);
    EXPECT_TRUE(wave.Empty());
}

TEST(KitWave, SizesBeyondTheStreamRaise) {
    // In each stream the size prefix claims more bytes than follow it. LoadWithSize raises
    // EReadError and leaves the wave empty instead of keeping a partial buffer.
    for (const Bytes& bad : {Bytes{0xFF, 0xFF, 0xFF, 0xFF, 'R'}, Bytes{100, 0, 0, 0, 'R', 'I', 'F', 'F'}}) {
        TKitWave wave;
        platform::ByteViewStream in(bad.data(), bad.size());
        EXPECT_THROW(wave.LoadWithSize(in), platform::EReadError);
        EXPECT_TRUE(wave.Empty());
    }
}

TEST(KitWave, AssignCopiesAndRewindsTheSource) {
    const fs::path file = Sox("m.wav", "8000", "1", "16");
    TKitWave source(file);
    // The const_cast lets the test move the source stream's position, which shows that Assign
    // rewinds it to 0.
    auto* sourceData = const_cast<platform::MemoryStream*>(source.Data());
    sourceData->SetPosition(10);
    TKitWave copy;
    copy.Assign(&source);
    EXPECT_EQ(copy.Data()->Data(), source.Data()->Data());
    // The copy gets its own stream with equal bytes, not a shared pointer.
    EXPECT_NE(copy.Data(), source.Data());
    EXPECT_EQ(sourceData->Position(), 0);
    // Assigning nullptr empties the target.
    copy.Assign(nullptr);
    EXPECT_TRUE(copy.Empty());
    const fs::path saved = qvtest::TestDir() / "saved.wav";
    // SaveToFile writes back exactly the bytes that were loaded from the file.
    source.SaveToFile(saved);
    EXPECT_EQ(qvtest::ReadFileBytes(saved), qvtest::ReadFileBytes(file));
}

// The ALSA user config is written under XDG_CONFIG_HOME so that the default PCM is the null
// device, and playback needs no hardware. snd_config_update_free_global drops ALSA's cached global
// config so the new file is read.
TEST(KitWave, FreedWhilePlaying) {
    const fs::path dir = fs::path(std::getenv("XDG_CONFIG_HOME")) / "alsa";
    fs::create_directories(dir);
    std::ofstream(dir / "asoundrc") << "pcm.!default { type null }\n";
    snd_config_update_free_global();
    const fs::path file = Sox("long.wav", "44100", "2", "16");
    auto wave = std::make_unique<TKitWave>(file);
    ASSERT_TRUE(platform::PlaySoundMemory(std::make_shared<const Bytes>(wave->Data()->Data()), true));
    // The wave's destructor stops playback of its sound, so SoundPlaying is false as soon as reset
    // returns.
    wave.reset(); // stops the sound
    EXPECT_FALSE(platform::SoundPlaying());
}

} // namespace
