// TGIFImage: loading gifsicle-made files frame by frame against giftopnm, the load and save
// edge cases, frames from bitmaps, masks, the fixed palette and truncated files.
#include "GifTestUtil.h"

#include "image/gif/GIFImage.h"
#include "image/gif/GIFPalettes.h"
#include "image/gif/GIFStreamUtils.h"

#include "platform/Stream.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

void Tool(const std::vector<std::string>& argv) {
    const auto r = qvtest::Run(argv);
    ASSERT_EQ(r.exitCode, 0) << argv[0] << ": " << r.err;
}

// gifsicle-made animations covering comments, loop counts, delays, disposal, interlace,
// transparency and local colour tables.
std::vector<fs::path> MakeFixtures() {
    const fs::path d = qvtest::TestDir();
    auto p = [&](const char* n) { return (d / n).string(); };
    Tool({"/usr/bin/convert", "-size", "20x15", "xc:red", "-fill", "blue", "-draw", "rectangle 3,3 10,8", p("f1.gif")});
    Tool({"/usr/bin/convert", "-size", "8x6", "xc:lime", "-fill", "black", "-draw", "point 2,2", p("f2.gif")});
    Tool({"/usr/bin/convert", "-size", "30x20", "gradient:yellow-purple", "-colors", "64", p("f3.gif")});
    Tool({"/usr/bin/convert", "-size", "20x15", "xc:white", "-fill", "green", "-draw", "circle 10,7 14,7", "-transparent",
          "white", p("f4.gif")});
    Tool({"/usr/bin/convert", "-size", "40x30", "xc:", "-seed", "3", "-fx", "rand()", "-colors", "250", p("f5.gif")});
    Tool({"/usr/bin/convert", "-size", "40x30", "gradient:red-blue", "-seed", "4", "-attenuate", "2", "+noise", "Uniform",
          "-colors", "250", p("f6.gif")});
    Tool({"/usr/bin/gifsicle", "--comment", "hello", "--loopcount=2", "-d", "5", p("f1.gif"), "-d", "0",
          "--disposal=background", "--position", "4,5", p("f2.gif"), "-o", p("a.gif")});
    Tool({"/usr/bin/gifsicle", "--no-warnings", "--interlace", "--disposal=previous", "-d", "200", p("f1.gif"),
          "--disposal=none", p("f3.gif"), "--disposal=background", p("f4.gif"), "-o", p("b.gif")});
    Tool({"/usr/bin/gifsicle", "--no-warnings", "-d", "3", "--loopcount=forever", p("f5.gif"), p("f6.gif"), p("f4.gif"),
          "-o", p("c.gif")});
    return {d / "a.gif", d / "b.gif", d / "c.gif"};
}

std::vector<std::uint8_t> FrameRgb(TGIFSubImage& f) {
    const TGIFColorMap& map = f.ActiveColorMap();
    std::vector<std::uint8_t> rgb;
    for (std::uint8_t p : f.Data()) {
        const TGIFColor c = p < map.Count() ? map.Data()[p] : TGIFColor{};
        rgb.insert(rgb.end(), {c.Red, c.Green, c.Blue});
    }
    return rgb;
}

TEST(GifImage, EveryFrameOfGifsicleFilesMatchesGiftopnm) {
    for (const fs::path& file : MakeFixtures()) {
        TGIFImage gif;
        gif.LoadFromFile(file);
        ASSERT_FALSE(gif.GetEmpty()) << file;
        int n = 0;
        for (auto& f : gif.Images()) {
            if (f->Empty()) continue;
            EXPECT_EQ(FrameRgb(*f), giftest::DecodeWithGiftopnm(file, n)) << file.filename() << " frame " << n;
            ++n;
        }
        // Saved again (both encoders), every frame still matches.
        for (int compression : {0, 1}) {
            gif.SetCompression(compression);
            const fs::path out = file.string() + std::to_string(compression) + ".out.gif";
            gif.SaveToFile(out);
            int m = 0;
            for (auto& f : gif.Images())
                if (!f->Empty()) {
                    EXPECT_EQ(FrameRgb(*f), giftest::DecodeWithGiftopnm(out, m)) << out.filename() << " frame " << m;
                    ++m;
                }
        }
    }
}

TEST(GifImage, ReadsStructureOfGifsicleFiles) {
    const auto files = MakeFixtures();
    TGIFImage a;
    a.LoadFromFile(files[0]);
    ASSERT_EQ(a.Images().size(), 2u);
    EXPECT_EQ(a.GetWidth(), 20);
    auto& f0 = *a.Images()[0];
    auto* comment = dynamic_cast<TGIFCommentExtension*>(f0.Extensions().back().get());
    bool sawComment = false, sawLoop = false;
    for (auto& e : f0.Extensions()) {
        if (auto* c = dynamic_cast<TGIFCommentExtension*>(e.get())) sawComment = c->Text == std::vector<std::string>{"hello"};
        if (auto* l = dynamic_cast<TGIFAppExtNSLoop*>(e.get())) sawLoop = l->Loops() == 2;
    }
    (void)comment;
    EXPECT_TRUE(sawComment);
    EXPECT_TRUE(sawLoop);
    ASSERT_TRUE(f0.GraphicControlExtension());
    EXPECT_EQ(f0.GraphicControlExtension()->Delay(), 5);
    auto& f1 = *a.Images()[1];
    EXPECT_EQ(f1.Left(), 4);
    EXPECT_EQ(f1.Top(), 5);
    EXPECT_EQ(f1.GraphicControlExtension()->Disposal(), 2);
    TGIFImage b;
    b.LoadFromFile(files[1]);
    EXPECT_TRUE(b.Images()[0]->Interlaced());
    EXPECT_EQ(b.Images()[0]->GraphicControlExtension()->Disposal(), 3);
    EXPECT_TRUE(b.Images()[2]->Transparent());
    TGIFImage c;
    c.LoadFromFile(files[2]);
    EXPECT_GT(c.Images()[1]->ColorMap().Count(), 0); // local table
}

// ---- hand-made streams

struct Bytes {
    std::vector<std::uint8_t> b;
    Bytes& operator<<(std::initializer_list<int> v) {
        for (int x : v) b.push_back(std::uint8_t(x));
        return *this;
    }
    Bytes& Str(const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
};

// Header 4x2 with a 2-entry global table (black, white).
Bytes Head(const char* version = "GIF89a") {
    Bytes x;
    x.Str(version) << std::initializer_list<int>{4, 0, 2, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
    return x;
}
// A 4x2 frame at 0,0 (or the given size) whose pixels are all 1: code size 2, clear, 1 x8, end.
Bytes& Frame(Bytes& x, int w = 4, int h = 2) {
    x << std::initializer_list<int>{',', 0, 0, 0, 0, w, 0, h, 0, 0};
    // codes (3 bits): 4 1 6 7 8... simpler: clear, then w*h literal 1s would grow the code size;
    // use clear + literal + runs via KwKwK: 4, 1, 6, 7, 5 gives 1 + 2 + 3 = 6 pixels; add 1, 1.
    x << std::initializer_list<int>{2, 3, 0x8C, 0x7D, 0x51, 0};
    return x;
}

struct LoadResult {
    std::string error;
    std::vector<std::string> warnings;
    std::unique_ptr<TGIFImage> gif;
};

LoadResult Load(const std::vector<std::uint8_t>& data) {
    LoadResult r;
    r.gif = std::make_unique<TGIFImage>();
    r.gif->OnWarning = [&](TGIFImage&, TGIFSeverity, const std::string& t) { r.warnings.push_back(t); };
    platform::ByteViewStream s(data.data(), data.size());
    try {
        r.gif->LoadFromStream(s);
    } catch (const platform::Exception& e) {
        r.error = e.Message();
    }
    return r;
}

bool Has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

TEST(GifImage, LoadEdgeCases) {
    {   // A 4-byte prefix before "GIF" loads; lower case "gif" passes too.
        Bytes x;
        x << std::initializer_list<int>{1, 2, 3, 4};
        Bytes h = Head("gif87a");
        x.b.insert(x.b.end(), h.b.begin(), h.b.end());
        Frame(x) << std::initializer_list<int>{';'};
        const auto r = Load(x.b);
        EXPECT_EQ(r.error, "");
        EXPECT_EQ(r.gif->Images().size(), 1u);
    }
    {   // No signature at either place.
        Bytes x;
        x.Str("GIX89a1234567890");
        EXPECT_EQ(Load(x.b).error, "Invalid GIF signature");
    }
    {   // A frame of width 0 takes the screen size, with a warning.
        Bytes x = Head();
        Frame(x, 0, 7) << std::initializer_list<int>{';'};
        const auto r = Load(x.b);
        ASSERT_EQ(r.gif->Images().size(), 1u);
        EXPECT_EQ(r.gif->Images()[0]->Width(), 4);
        EXPECT_EQ(r.gif->Images()[0]->Height(), 2);
        EXPECT_TRUE(Has(r.warnings, "Image exceeds Logical Screen size"));
    }
    {   // An unknown block: warning, end of the list (never read as a descriptor).
        Bytes x = Head();
        Frame(x) << std::initializer_list<int>{'X', ',', 0, 0};
        const auto r = Load(x.b);
        EXPECT_EQ(r.error, "");
        EXPECT_EQ(r.gif->Images().size(), 1u);
        EXPECT_TRUE(Has(r.warnings, "Unknown GIF block type"));
    }
    {   // An unexpected byte after extensions: warning, the extensions stay a frame of their own.
        Bytes x = Head();
        x << std::initializer_list<int>{'!', 254, 2, 'h', 'i', 0, 'Q', ';'};
        const auto r = Load(x.b);
        EXPECT_TRUE(Has(r.warnings, "Invalid extension introducer"));
        ASSERT_EQ(r.gif->Images().size(), 1u);
        EXPECT_TRUE(r.gif->Images()[0]->Empty());
    }
    {   // An unknown extension label fails.
        Bytes x = Head();
        x << std::initializer_list<int>{'!', 77, 0, ';'};
        EXPECT_EQ(Load(x.b).error, "Unknown extension type");
    }
    {   // Application block size 9 fails; 12 has its surplus skipped (unknown identifier).
        Bytes x = Head();
        x << std::initializer_list<int>{'!', 255, 9};
        x.Str("NETSCAPE2") << std::initializer_list<int>{0, ';'};
        EXPECT_EQ(Load(x.b).error, "Unsupported Application Extension block size");
        Bytes y = Head();
        y << std::initializer_list<int>{'!', 255, 12};
        y.Str("XMP DataXMPZ") << std::initializer_list<int>{2, 7, 7, 0};
        Frame(y) << std::initializer_list<int>{';'};
        const auto r = Load(y.b);
        EXPECT_EQ(r.error, "");
        EXPECT_EQ(r.gif->Images().size(), 1u);
        // Block size 10 gives the unknown kind, which keeps its data blocks.
        Bytes z = Head();
        z << std::initializer_list<int>{'!', 255, 10};
        z.Str("ABCDEFGH12") << std::initializer_list<int>{2, 7, 8, 0};
        Frame(z) << std::initializer_list<int>{';'};
        const auto rz = Load(z.b);
        ASSERT_EQ(rz.error, "");
        auto* u = dynamic_cast<TGIFUnknownAppExtension*>(rz.gif->Images()[0]->Extensions()[0].get());
        ASSERT_TRUE(u);
        ASSERT_EQ(u->Blocks.size(), 1u);
        EXPECT_EQ(u->Blocks[0].Data, (std::vector<std::uint8_t>{7, 8}));
    }
    {   // A bad loop sub-block fails.
        Bytes x = Head();
        x << std::initializer_list<int>{'!', 255, 11};
        x.Str("NETSCAPE2.0") << std::initializer_list<int>{3, 2, 0, 0, 0, ';'};
        EXPECT_EQ(Load(x.b).error, "Invalid GIF data");
    }
    {   // A short graphic control extension warns.
        Bytes x = Head();
        x << std::initializer_list<int>{'!', 249, 2, 1, 1, 0};
        Frame(x) << std::initializer_list<int>{';'};
        EXPECT_TRUE(Has(Load(x.b).warnings, "Premature end of data"));
    }
    {   // A missing trailer warns; a cut header fails.
        Bytes x = Head();
        Frame(x) << std::initializer_list<int>{'Z'};
        const auto r = Load(x.b);
        EXPECT_TRUE(Has(r.warnings, "Invalid Image trailer"));
        EXPECT_EQ(Load(std::vector<std::uint8_t>(x.b.begin(), x.b.begin() + 9)).error, "Premature end of data");
    }
    {   // A transparent frame whose data stops early keeps the transparent index.
        Bytes x = Head();
        x << std::initializer_list<int>{'!', 249, 4, 1, 0, 0, 1, 0};
        x << std::initializer_list<int>{',', 0, 0, 0, 0, 4, 0, 2, 0, 0, 2, 1, 0x04, 0, ';'};
        const auto r = Load(x.b);
        ASSERT_EQ(r.gif->Images().size(), 1u);
        std::vector<std::uint8_t> want(8, 1);
        want[0] = 0; // the one code the data holds
        EXPECT_EQ(r.gif->Images()[0]->Data(), want);
    }
}

TEST(GifImage, HugeFramesAreRefused) {
    // A few bytes claiming 65535 x 65535 pixels, and frames of 5120 x 5120 adding up past the budget.
    Bytes x = Head();
    x << std::initializer_list<int>{',', 0, 0, 0, 0, 255, 255, 255, 255, 0, 2, 0, ';'};
    EXPECT_NE(Load(x.b).error, "");
    Bytes y = Head();
    for (int i = 0; i < 200; ++i) y << std::initializer_list<int>{',', 0, 0, 0, 0, 0, 20, 0, 20, 0, 2, 0};
    y << std::initializer_list<int>{';'};
    const auto saved = TGIFImage::PixelBudget;
    TGIFImage::PixelBudget = 100 << 20;
    EXPECT_NE(Load(y.b).error, "");
    TGIFImage::PixelBudget = saved;
}

std::vector<std::uint8_t> Save(TGIFImage& g) {
    platform::MemoryStream s;
    g.SaveToStream(s);
    return s.TakeData();
}

TEST(GifImage, SaveEdgeCases) {
    TGIFImage g;
    EXPECT_THROW(Save(g), GIFException); // no frames
    TGIFBitmap bmp(3, 2, TGIFPixelFormat::pf8bit);
    bmp.SetPalette({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {13, 14, 15}});
    bmp.ScanLine(1)[2] = 4;
    g.Assign(bmp);
    // The frame's table moves to the global table: 5 colours written as 8 entries, size 2.
    g.GlobalColorMap().Assign(g.Images()[0]->ColorMap());
    g.Images()[0]->ColorMap().Clear();
    auto data = Save(g);
    EXPECT_EQ(std::string(data.begin(), data.begin() + 6), "GIF87a");
    EXPECT_EQ(data[10] & 0x87, 0x82);
    EXPECT_EQ(data[13 + 24], ','); // 8 entries
    // A comment makes it 89a.
    auto c = std::make_unique<TGIFCommentExtension>(g.Images()[0].get());
    c->Text = {"hi", ""};
    g.Images()[0]->AddExtension(std::move(c));
    data = Save(g);
    EXPECT_EQ(std::string(data.begin(), data.begin() + 6), "GIF89a");
    const auto back = Load(data);
    ASSERT_EQ(back.error, "");
    EXPECT_EQ(back.gif->Images()[0]->Data(), g.Images()[0]->Data());
    // "ANIMEXTS1.0" is read as a loop and written back as "NETSCAPE2.0".
    Bytes x = Head();
    x << std::initializer_list<int>{'!', 255, 11};
    x.Str("ANIMEXTS1.0") << std::initializer_list<int>{3, 1, 5, 0, 0};
    Frame(x) << std::initializer_list<int>{';'};
    auto r = Load(x.b);
    ASSERT_EQ(r.error, "");
    auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(r.gif->Images()[0]->Extensions()[0].get());
    ASSERT_TRUE(loop);
    EXPECT_EQ(loop->Loops(), 5);
    const auto saved = Save(*r.gif);
    const std::string s(saved.begin(), saved.end());
    EXPECT_NE(s.find("NETSCAPE2.0"), std::string::npos);
    EXPECT_EQ(s.find("ANIMEXTS"), std::string::npos);
}

TEST(GifImage, FramesFromBitmaps) {
    // Indexed bitmaps: palette and indexes copied; "Converting..." every 32 rows.
    for (TGIFPixelFormat pf : {TGIFPixelFormat::pf1bit, TGIFPixelFormat::pf4bit, TGIFPixelFormat::pf8bit}) {
        TGIFBitmap bmp(5, 70, pf);
        bmp.SetPalette({{0, 0, 0}, {255, 0, 0}});
        bmp.SetPixelIndex(4, 69, 1);
        TGIFImage g;
        std::vector<int> percents;
        g.OnProgress = [&](TGIFImage&, TGIFProgressStage st, int p, const std::string& m) {
            if (st == TGIFProgressStage::psRunning && m == "Converting...") percents.push_back(p);
        };
        g.Assign(bmp);
        auto& f = *g.Images()[0];
        EXPECT_EQ(f.ColorMap().Count(), 2);
        EXPECT_EQ(f.Data()[5 * 69 + 4], 1);
        EXPECT_EQ(percents, (std::vector<int>{0, 32 * 100 / 70, 64 * 100 / 70}));
        EXPECT_EQ(g.GetWidth(), 5);
    }
    // A device-dependent bitmap maps colours as met; the 257th colour overflows.
    TGIFBitmap dev(300, 1, TGIFPixelFormat::pfDevice);
    for (int x = 0; x < 256; ++x) dev.SetPixelColor(x, 0, {std::uint8_t(x), 0, 0});
    for (int x = 256; x < 300; ++x) dev.SetPixelColor(x, 0, {7, 0, 0});
    TGIFImage g;
    g.Assign(dev);
    EXPECT_EQ(g.Images()[0]->ColorMap().Count(), 256);
    EXPECT_EQ(g.Images()[0]->Data()[299], 7);
    dev.SetPixelColor(299, 0, {1, 1, 1});
    try {
        g.Assign(dev);
        ADD_FAILURE();
    } catch (const GIFException& e) {
        EXPECT_EQ(e.Message(), "Color table overflow");
    }
    // True colour goes through the reduction (216-colour cube by default).
    TGIFBitmap tc(4, 4, TGIFPixelFormat::pf24bit);
    tc.SetPixelColor(1, 1, {255, 255, 255});
    g.Assign(tc);
    EXPECT_EQ(g.Images()[0]->ColorMap().Count(), 216);
    EXPECT_EQ(g.Images()[0]->Data()[5], 215);
}

TEST(GifImage, CopiedFramesKeepTheirColours) {
    TGIFImage a;
    TGIFBitmap bmp(2, 1, TGIFPixelFormat::pf8bit);
    bmp.SetPalette({{1, 2, 3}, {4, 5, 6}});
    bmp.ScanLine(0)[1] = 1;
    a.Assign(bmp);
    a.GlobalColorMap().Assign(a.Images()[0]->ColorMap());
    a.Images()[0]->ColorMap().Clear();
    TGIFImage b;
    b.GlobalColorMap().ImportPalette({{9, 9, 9}});
    auto& f = b.Add(*a.Images()[0]);
    EXPECT_EQ(f.ActiveColorMap().Color(1), (TGIFColor{4, 5, 6}));
    TGIFImage c;
    c.Assign(a);
    EXPECT_EQ(c.Images()[0]->ColorMap().Count(), 0); // a whole copy keeps the global table
    EXPECT_EQ(c.Images()[0]->ActiveColorMap().Color(1), (TGIFColor{4, 5, 6}));
}

TEST(GifImage, ScreenGrowsForFramesAndSizeChecks) {
    TGIFImage g;
    std::vector<std::string> warnings;
    g.OnWarning = [&](TGIFImage&, TGIFSeverity, const std::string& t) { warnings.push_back(t); };
    TGIFBitmap small(3, 3, TGIFPixelFormat::pf8bit);
    small.SetPalette({{0, 0, 0}});
    g.Add(small);
    EXPECT_EQ(warnings, (std::vector<std::string>{"Image width too small for contained frames",
                                                  "Image height too small for contained frames",
                                                  "Image exceeds Logical Screen size"}));
    try {
        g.SetWidth(2);
        ADD_FAILURE();
    } catch (const GIFException& e) {
        EXPECT_EQ(e.Message(), "Image width too small for contained frames");
    }
    EXPECT_THROW(g.SetHeight(1), GIFException);
    g.SetWidth(10);
    EXPECT_EQ(g.GetWidth(), 10);
}

TEST(GifImage, MaskAndComposedFirstFrame) {
    // 17 x 2 frame, index 2 transparent at x = 0 and x = 16: mask rows are 4 bytes (16-bit padding).
    TGIFImage g;
    TGIFBitmap bmp(17, 2, TGIFPixelFormat::pf8bit);
    bmp.SetPalette({{10, 20, 30}, {40, 50, 60}, {70, 80, 90}});
    bmp.ScanLine(0)[0] = 2;
    bmp.ScanLine(0)[16] = 2;
    bmp.ScanLine(1)[3] = 1;
    g.Assign(bmp);
    auto& f = *g.Images()[0];
    EXPECT_EQ(f.Mask(), nullptr); // not transparent yet
    auto gce = std::make_unique<TGIFGraphicControlExtension>(&f);
    gce->SetTransparent(true);
    gce->SetTransparentColorIndex(2);
    f.AddExtension(std::move(gce));
    f.FreeBitmap();
    const auto* mask = f.Mask();
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(f.MaskRowBytes(), 4);
    EXPECT_EQ((*mask)[0], 0x80);
    EXPECT_EQ((*mask)[2], 0x80);
    EXPECT_EQ((*mask)[4], 0);
    // Composed: 24 bits at the screen size over the explicit background; the frame sits at 1,1.
    g.SetWidth(20);
    g.SetHeight(4);
    f.SetLeft(1);
    f.SetTop(1);
    g.SetBackgroundColor(RGB(200, 0, 0));
    TGIFBitmap out;
    g.AssignTo(out);
    EXPECT_EQ(out.PixelFormat(), TGIFPixelFormat::pf24bit);
    EXPECT_EQ(out.Width(), 20);
    EXPECT_EQ(out.PixelColor(0, 0), (TGIFColor{200, 0, 0}));
    EXPECT_EQ(out.PixelColor(1, 1), (TGIFColor{200, 0, 0})); // transparent
    EXPECT_EQ(out.PixelColor(2, 1), (TGIFColor{10, 20, 30}));
    EXPECT_EQ(out.PixelColor(4, 2), (TGIFColor{40, 50, 60}));
    // Without an explicit colour: the global table's background entry, else the window colour.
    g.SetBackgroundColor(std::nullopt);
    g.AssignTo(out);
    EXPECT_EQ(out.PixelColor(0, 0), (TGIFColor{255, 255, 255}));
    g.GlobalColorMap().ImportPalette({{1, 1, 1}, {9, 9, 9}});
    g.Header().SetBackgroundColorIndex(1);
    g.AssignTo(out);
    EXPECT_EQ(out.PixelColor(0, 0), (TGIFColor{9, 9, 9}));
}

TEST(GifImage, FixedPaletteAndGetPalette) {
    TGIFImage g;
    TGIFBitmap bmp(8, 8, TGIFPixelFormat::pf8bit);
    bmp.SetPalette({{128, 128, 128}, {255, 0, 0}});
    bmp.ScanLine(0)[0] = 1;
    g.Assign(bmp);
    EXPECT_FALSE(g.UsesFixedPalette()); // bits 9 and 10 with a true-colour screen
    EXPECT_EQ(g.GetPalette().size(), 2u);
    TGIFImage::ScreenIs8Bit = true;
    TGIFImage h;
    h.Assign(bmp);
    EXPECT_TRUE(h.UsesFixedPalette());
    EXPECT_EQ(h.GetPalette(), CreateCubePalette216());
    const TGIFBitmap& r = h.Images()[0]->Bitmap();
    EXPECT_EQ(r.PixelIndex(0, 0), 5u * 36); // pure red
    std::set<unsigned> greys;
    for (int x = 1; x < 8; ++x) greys.insert(r.PixelIndex(x, 3));
    EXPECT_GT(greys.size(), 1u); // 128 lies between two cube levels: diffused
    TGIFImage::ScreenIs8Bit = false;
}

TEST(GifImage, OptimizeSortsStablyByUse) {
    TGIFImage g;
    TGIFBitmap bmp(6, 1, TGIFPixelFormat::pf8bit);
    bmp.SetPalette({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}});
    const std::uint8_t px[6] = {2, 2, 1, 3, 1, 2};
    std::copy_n(px, 6, bmp.ScanLine(0));
    g.Assign(bmp);
    auto& f = *g.Images()[0];
    f.Optimize(true);
    EXPECT_EQ(f.ColorMap().Count(), 3); // entry 0 unused and cut
    EXPECT_TRUE(f.ColorMap().Optimized());
    EXPECT_EQ(f.ColorMap().Data()[0], (TGIFColor{2, 2, 2}));
    EXPECT_EQ(f.ColorMap().Data()[1], (TGIFColor{1, 1, 1}));
    EXPECT_EQ(f.ColorMap().Data()[2], (TGIFColor{3, 3, 3}));
    EXPECT_EQ(f.Data(), (std::vector<std::uint8_t>{0, 0, 1, 2, 1, 0}));
    EXPECT_EQ(g.GetVersion(), TGIFVersion::gv89a);
}

// Every prefix of each fixture is an error or a (partial) image; never a crash or a hang.
TEST(GifImage, EveryPrefixLoadsOrFails) {
    for (const fs::path& file : MakeFixtures()) {
        const auto data = qvtest::ReadFileBytes(file);
        for (std::size_t n = 0; n < data.size(); ++n) {
            const std::vector<std::uint8_t> prefix(data.begin(), data.begin() + std::ptrdiff_t(n));
            const auto r = Load(prefix);
            if (r.error.empty()) {
                EXPECT_FALSE(r.gif->GetEmpty()) << n;
            }
        }
    }
}

} // namespace
