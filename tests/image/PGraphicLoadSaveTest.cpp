// Loading (gamma on load) and saving (writer choice, colour-class fallback, warnings, atomic files).
#include "image/FileFormatReaderWriter.h"
#include "image/PGraphic.h"
#include "image/gif/GIFImage.h"
#include "platform/MessageBox.h"
#include "platform/Numbers.h"

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

namespace fs = std::filesystem;

// A writer with a chosen set of classes that records what it was given.
class RecordingWriter : public TFileFormatWriter {
public:
    // "Recording" is the name that error and warning texts put in place of %S1, and
    // "TRecordingWriter" is the prefix of the empty-resolutions message. The classes set decides
    // which colour classes are written directly and which go through a converted copy.
    explicit RecordingWriter(TPGColorResSet classes, bool fail = false)
        : TFileFormatWriter("TRecordingWriter", "rec", "Recording", true, classes), fail_(fail) {}
    // Records what it received before writing, and writes 11 bytes before the optional throw. A
    // failing save has therefore already put data on disk, which is what the atomic-file test
    // needs.
    void Write(platform::Stream& s, TPixelGraphic& g) override {
        format = g.GetPixelFormat();
        ident = g.GetPaletteIdent();
        writtenFrom = &g;
        s.WriteBuffer("NEW-CONTENT", 11);
        if (fail_) throw platform::EWriteError();
    }
    // 255 is not a format a save passes in, so it shows that Write was never called.
    TPGPixelFormat format = 255;
    TPaletteIdent ident = pNone;
    const TPixelGraphic* writtenFrom = nullptr;

private:
    bool fail_;
};

// Replaces the message box for its lifetime. Each shown text and caption is recorded along with
// the last button set, the fixed answer is returned, and the destructor puts back the previous
// hook. The lambda captures this, so an instance must stay where it was constructed.
struct HookAnswer {
    std::vector<std::pair<std::string, std::string>> shown;
    platform::MsgBoxButtons buttons{};
    platform::MessageBoxHook previous;
    explicit HookAnswer(platform::MsgBoxResult answer) {
        previous = platform::SetMessageBoxHook([this, answer](const std::string& text, const std::string& caption,
                                                              platform::MsgBoxButtons b) {
            shown.emplace_back(text, caption);
            buttons = b;
            return answer;
        });
    }
    ~HookAnswer() { platform::SetMessageBoxHook(previous); }
};

// A 4x3 image whose row 1 has four colours: (0,255,40), (80,175,40), (160,95,40) and (240,15,40).
// The palette ident is set only for palette formats, since a 24-bit graphic has no palette.
std::unique_ptr<TPixelGraphic> Image(TPGPixelFormat format, TPaletteIdent ident) {
    auto g = std::make_unique<TPixelGraphic>();
    g->SetFormat(4, 3, format);
    if (format != pf24Bit) g->SetPaletteIdent(ident);
    for (int x = 0; x < 4; ++x) g->SetPixelColor(x, 1, RGB(x * 80, 255 - x * 80, 40));
    return g;
}

// The 8-bit gray-256 class is in the writer's set, so the writer gets the original object itself,
// with no copy and no message box. The Cancel answer would stop the save if a box were shown.
TEST(PGraphicSave, DirectWriteWhenTheClassIsWritable) {
    auto g = Image(pf8Bit, pGray256);
    RecordingWriter jpegLike(TPGColorResSet{pgcr256Grays, pgcrTrueColor});
    HookAnswer hook(platform::MsgBoxResult::Cancel);
    platform::MemoryStream s;
    g->SaveWithWriter(jpegLike, false, "", &s);
    EXPECT_EQ(jpegLike.writtenFrom, g.get());
    EXPECT_TRUE(hook.shown.empty());
}

// The 16-colour image cannot be written by a writer that only takes 256 grays and true colour, so
// the save falls back to true colour. pgwaIgnore writes silently and pgwaOKBox informs and then
// writes. pgwaOKCancelBox writes only on OK. pgwaRaise throws with record 18 and shows no box.
TEST(PGraphicSave, WarningActions) {
    const std::string want17 = PGTextFmt3(17, "Recording", ColorResText(pgcr16Colors), ColorResText(pgcrTrueColor));
    const std::string want18 = PGTextFmt2(18, "Recording", ColorResText(pgcr16Colors));
    const struct {
        TPGWarningAction action;
        platform::MsgBoxResult answer;
        bool boxShown;
        bool written;
    } cases[] = {
        {pgwaIgnore, platform::MsgBoxResult::Cancel, false, true},
        {pgwaOKBox, platform::MsgBoxResult::Cancel, true, true}, // an OK box only informs
        {pgwaOKCancelBox, platform::MsgBoxResult::OK, true, true},
        {pgwaOKCancelBox, platform::MsgBoxResult::Cancel, true, false},
        {pgwaRaise, platform::MsgBoxResult::OK, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(EnumName(c.action));
        auto g = Image(pf4Bit, pUnknown);
        g->SetPaletteEntries({RGB(1, 2, 3), RGB(4, 5, 6)}); // class 16 colours
        g->SetSaveColorResWarningAction(c.action);
        RecordingWriter writer(TPGColorResSet{pgcr256Grays, pgcrTrueColor});
        HookAnswer hook(c.answer);
        // The case's index in the table (0 to 4) makes each case's file distinct.
        const fs::path file = qvtest::TestDir() / ("out" + std::to_string(&c - cases) + ".rec");
        try {
            g->SaveWithWriter(writer, true, file, nullptr);
            EXPECT_TRUE(c.written);
        } catch (const EPGCannotWriteColorRes& e) {
            EXPECT_FALSE(c.written);
            EXPECT_EQ(e.Message(), want18);
        }
        ASSERT_EQ(hook.shown.size(), c.boxShown ? 1u : 0u);
        if (c.boxShown) {
            EXPECT_EQ(hook.shown[0].first, want17);
            EXPECT_EQ(hook.shown[0].second, PGText(28));
            EXPECT_EQ(hook.buttons, c.action == pgwaOKBox ? platform::MsgBoxButtons::OK : platform::MsgBoxButtons::OKCancel);
        }
        // A refused save creates no file, and a written one comes from a 24-bit copy, never from
        // the original.
        EXPECT_EQ(fs::exists(file), c.written); // a refused save creates no file
        if (c.written) {
            EXPECT_EQ(writer.format, pf24Bit);
            EXPECT_NE(writer.writtenFrom, g.get());
        }
    }
}

TEST(PGraphicSave, MessageTextsWhenTheTableIsPresent) {
    // A message table with an empty record 17 gives empty texts, so checking the wording would be
    // meaningless there.
    if (PGText(17).empty()) GTEST_SKIP() << "message table not present";
    EXPECT_EQ(PGTextFmt3(17, "Recording", ColorResText(pgcr16Colors), ColorResText(pgcrTrueColor)),
              "The graphic cannot be saved to a Recording file with the current color resolution (16 colors).\r\rThe "
              "graphic will be saved with a different color resolution (16.7 million colors).");
    EXPECT_EQ(PGTextFmt2(18, "Recording", ColorResText(pgcr16Colors)),
              "The graphic cannot be saved with to a Recording file with the current color resolution (16 colors)");
    EXPECT_EQ(PGTextFmt(19, "xyz"), "Unknown file extension \"xyz\"");
    EXPECT_EQ(PGTextFmt(16, "TRecordingWriter.CanWriteResolutions"), "TRecordingWriter.CanWriteResolutions is empty");
}

// Each writer accepts only one fixed-palette class, so the true-colour image is converted to that
// class's format and ident. The writer receives the copy and the original stays 24-bit.
TEST(PGraphicSave, ConvertedCopiesForFixedPaletteClasses) {
    const struct {
        TPGColorResSet writable;
        TPGPixelFormat format;
        TPaletteIdent ident;
    } cases[] = {
        {TPGColorResSet{pgcrBlackWhite}, pf1Bit, pBlackWhite},
        {TPGColorResSet{pgcr256Grays}, pf8Bit, pGray256},
        {TPGColorResSet{pgcr16Grays}, pf4Bit, pGray16},
        {TPGColorResSet{pgcr16SysColors}, pf4Bit, pSys16},
    };
    for (const auto& c : cases) {
        auto g = Image(pf24Bit, pTrueColor);
        g->SetSaveColorResWarningAction(pgwaIgnore);
        int starts = 0;
        g->OnProgressStart = [&](TPixelGraphic*) { ++starts; };
        RecordingWriter writer(c.writable);
        platform::MemoryStream s;
        g->SaveWithWriter(writer, false, "", &s);
        EXPECT_EQ(writer.format, c.format);
        EXPECT_EQ(writer.ident, c.ident);
        EXPECT_EQ(g->GetPixelFormat(), pf24Bit); // the original is untouched
    }
}

// The extension is lowercased before lookup, so "x.XyZ" reports "xyz", and no file is created. A
// writer with an empty class set throws before writing. ".BMP" with its dot and capitals finds the
// bmp writer: 54 header bytes plus one 3-byte row padded to 4 gives 58.
TEST(PGraphicSave, WriterChoiceErrors) {
    TPixelGraphic g;
    g.SetFormat(1, 1, pf24Bit);
    try {
        g.SaveToFile(qvtest::TestDir() / "x.XyZ");
        FAIL();
    } catch (const EPGUnknownExtension& e) {
        EXPECT_EQ(e.Message(), PGTextFmt(19, "xyz"));
    }
    EXPECT_FALSE(fs::exists(qvtest::TestDir() / "x.XyZ"));
    RecordingWriter none{TPGColorResSet()};
    platform::MemoryStream s;
    try {
        g.SaveWithWriter(none, false, "", &s);
        FAIL();
    } catch (const EPGCanWriteResolutionsEmpty& e) {
        EXPECT_EQ(e.Message(), PGTextFmt(16, "TRecordingWriter.CanWriteResolutions"));
    }
    // ".BMP" finds the bmp writer.
    platform::MemoryStream bmp;
    g.SaveToFileStream(bmp, ".BMP");
    EXPECT_EQ(bmp.Size(), 58);
}

// The failing writer has already written 11 bytes when it throws, yet old.rec keeps its bytes and
// fresh.rec never appears. A directory count of 1 (old.rec alone) shows no temporary file is left
// behind. A later successful save replaces old.rec with the writer's 11 bytes.
TEST(PGraphicSave, FailingSaveKeepsTheOldFileAndLeavesNoNewOne) {
    const fs::path old = qvtest::TestDir() / "old.rec";
    const std::vector<std::uint8_t> before = {'O', 'L', 'D', 0, 1, 2};
    qvtest::WriteFileBytes(old, before);
    auto g = Image(pf24Bit, pTrueColor);
    RecordingWriter failing(TPGColorResSet(0xFF), true);
    EXPECT_THROW(g->SaveWithWriter(failing, true, old, nullptr), platform::EWriteError);
    EXPECT_EQ(qvtest::ReadFileBytes(old), before);
    const fs::path fresh = qvtest::TestDir() / "fresh.rec";
    EXPECT_THROW(g->SaveWithWriter(failing, true, fresh, nullptr), platform::EWriteError);
    EXPECT_FALSE(fs::exists(fresh));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(qvtest::TestDir())) ++entries;
    EXPECT_EQ(entries, 1u); // no temporary file left behind
    // A successful save replaces the file.
    RecordingWriter ok(TPGColorResSet(0xFF));
    g->SaveWithWriter(ok, true, old, nullptr);
    EXPECT_EQ(qvtest::ReadFileBytes(old).size(), 11u);
}

// A disk that refuses the rest of a file: every format's save says why after its own words, and the
// old file stays as it was.
TEST(PGraphicSave, ADiskThatRefusesTheWriteIsNamedForEveryFormat) {
    // Pixels vary across the 400x300 image so that every format's output goes past 64 bytes. The
    // GIF is saved and reloaded into TGIFImage so that the "gif alone" case saves through that
    // class directly.
    TPixelGraphic g;
    g.SetFormat(400, 300, pf24Bit);
    g.SetSaveColorResWarningAction(pgwaIgnore);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) g.SetPixelColor(x, y, RGB(x * 7 + y, x * y, y * 13));
    const fs::path gifFile = qvtest::TestDir() / "whole.gif";
    g.SaveToFile(gifFile);
    TGIFImage gif;
    gif.LoadFromFile(gifFile);
    const std::vector<std::uint8_t> before = {'O', 'L', 'D'};
    // With SIGXFSZ ignored, going past the file size limit makes the write fail with "File too
    // large" instead of ending the test process. The old handler is restored after the loop.
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    for (const char* ext : {"png", "bmp", "jpg", "tif", "tga", "ppm", "gif", "gif alone"}) {
        SCOPED_TRACE(ext);
        const fs::path file = qvtest::TestDir() / (std::string("p.") + ext);
        qvtest::WriteFileBytes(file, before);
        std::string said;
        try {
            // Scoped to the try block, so the limit no longer applies when the old content is
            // written or read back.
            qvtest::FileSizeLimit limit(64);
            if (std::string(ext) == "gif alone") gif.SaveToFile(file);
            else g.SaveToFile(file);
        } catch (const platform::Exception& e) {
            said = e.Message();
        }
        const std::string reason = ": File too large";
        // The reason must end the message and appear only once, so a nested handler that appends
        // it again is caught.
        EXPECT_TRUE(said.size() > reason.size() && said.compare(said.size() - reason.size(), reason.size(), reason) == 0) << said;
        EXPECT_EQ(said.find(reason), said.size() - reason.size()) << "said once: " << said;
        EXPECT_EQ(qvtest::ReadFileBytes(file), before);
    }
    std::signal(SIGXFSZ, previous);
}

// 30 bytes of 0x33 with an unknown "dat" extension match no reader and throw EPGUnknownFileFormat,
// whose text is record 6.
TEST(PGraphicLoad, UnknownFormat) {
    platform::MemoryStream s(std::vector<std::uint8_t>(30, 0x33));
    TPixelGraphic g;
    try {
        g.LoadFromStreamWithExt(s, "dat");
        FAIL();
    } catch (const EPGUnknownFileFormat& e) {
        EXPECT_EQ(e.Message(), PGText(6));
    }
}

// A reader that reports a file gamma (here through the progress start of the BMP reader).
TEST(PGraphicLoad, GammaCorrectionThreshold) {
    // The gamma is set from OnProgressStart during the load. A gamma of 1.89 is left as it is,
    // while 1.9 and 1.0 are corrected: red becomes round(255 * (x/255)^(gamma / DisplayGamma)),
    // and the stored gamma becomes DisplayGamma afterwards.
    for (long double fileGamma : {1.89L, 1.9L, 1.0L}) {
        TPixelGraphic src;
        src.SetFormat(256, 1, pf24Bit);
        for (int x = 0; x < 256; ++x) src.SetPixel(x, 0, ColorValue(RGB(x, x, 255 - x)));
        platform::MemoryStream s;
        src.SaveToStream(s);
        // SaveToStream leaves the position at the end, so it is rewound before loading.
        s.SetPosition(0);
        TPixelGraphic g;
        g.OnProgressStart = [&](TPixelGraphic* sender) { sender->SetFileGamma(fileGamma); };
        g.LoadFromStream(s);
        const long double exponent = fileGamma / DisplayGamma;
        const bool corrected = fileGamma != 1.89L;
        for (int x = 0; x < 256; ++x) {
            const int want = corrected ? int(platform::Round(255.0L * Power(x / 255.0L, exponent))) : x;
            ASSERT_EQ(GetRValue(g.GetPixelColor(x, 0)), want) << double(fileGamma) << " at " << x;
        }
        EXPECT_EQ(g.FileGamma(), corrected ? DisplayGamma : fileGamma);
    }
}

} // namespace
