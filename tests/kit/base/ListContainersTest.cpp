// The kit's list containers: item records byte by byte, container streams (plain and indexed),
// the global list references, image strips, change links, and hostile streams.
#include "kit/base/ListContainers.h"

#include "kit/base/KitLZRW.h"
#include "kit/base/KitPayloads.h"
#include "tests/common/TestSupport.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// The image is drawn in RGB32 and then converted, so every format gets the same colours. Pixel (1,
// 2), for example, is (40, 120, 60).
QImage Pattern(int w, int h, QImage::Format format = QImage::Format_RGB32) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb((x * 40) % 256, (y * 60) % 256, ((x + y) * 20) % 256));
    return image.convertToFormat(format);
}

// Record serializes one item's record into a byte vector.
Bytes Record(const TKitListItem& item) {
    platform::MemoryStream out;
    item.WriteRecord(out);
    return out.Data();
}

// ReadBack requires the reader to consume the record exactly. A writer and reader that disagree on
// length therefore fail even when the fields match.
template <typename Item> std::unique_ptr<Item> ReadBack(const Bytes& record) {
    auto item = std::make_unique<Item>();
    platform::ByteViewStream in(record.data(), record.size());
    item->ReadRecord(in);
    EXPECT_EQ(in.Remaining(), 0);
    return item;
}

// Wave makes a 0.02 s mono 16-bit sine with sox. The tool's exit code is not checked here.
Bytes Wave() {
    const fs::path f = qvtest::TestDir() / "w.wav";
    qvtest::Run({"sox", "-n", "-r", "8000", "-c", "1", "-b", "16", f.string(), "synth", "0.02", "sine", "440"});
    return qvtest::ReadFileBytes(f);
}

// The first byte of every record is its flags. Each case pins the whole byte for one combination
// of settings on one item kind, so changing any flag's meaning or position shows up here.
TEST(KitContainer, FlagsOfItemRecords) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<TKitListItem>()> make;
        std::uint8_t flags;
    };
    const Case cases[] = {
        {"empty string item", [] { return std::make_unique<TKitStringListItem>(); }, 0x00},
        {"description and ident", [] {
             auto i = std::make_unique<TKitStringListItem>();
             i->SetDescription("d");
             i->SetIdent(7);
             return i;
         }, 0x06},
        {"compressed bitmap, 4 bit", [] {
             auto i = std::make_unique<TKitBitmapListItem>();
             i->SetBitmap(Pattern(3, 2));
             i->SetPixelFormat(spf4bit);
             i->SetCompressed(true);
             return i;
         }, 0x29},
        {"mono bitmap", [] {
             auto i = std::make_unique<TKitBitmapListItem>();
             i->SetBitmap(Pattern(3, 2));
             i->SetPixelFormat(spfMono);
             return i;
         }, 0x18},
        {"8-bit image item: payload bit plays no part", [] {
             auto i = std::make_unique<TKitImageListItem>();
             i->SetPixelFormat(spf8bit);
             return i;
         }, 0x40},
        {"string item with lines", [] {
             auto i = std::make_unique<TKitStringListItem>();
             i->SetItems({"a"});
             return i;
         }, 0x08},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Record(*c.make())[0], c.flags);
    }
}

// An empty string item writes a single zero flags byte. An empty image item still writes its fixed
// header, and reading it back gives no images with width 16.
TEST(KitContainer, AnEmptyItemWritesOnlyItsFlagsAndPayload) {
    TKitStringListItem strings;
    EXPECT_EQ(Record(strings), Bytes{0});
    TKitImageListItem images;
    // Height, width, AllocBy, not masked, no images.
    EXPECT_EQ(Record(images), (Bytes{0, 16, 0, 0, 0, 16, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0}));
    auto back = ReadBack<TKitImageListItem>(Record(images));
    EXPECT_EQ(back->Count(), 0);
    EXPECT_EQ(back->Width(), 16);
}

// Every mix of compression and naming is tried on all three item kinds. The label helper sets the
// same settings on each kind. The non-ASCII description checks that text survives the round trip
// as UTF-8.
TEST(KitContainer, ItemsRoundTrip) {
    const Bytes waveBytes = Wave();
    for (bool compressed : {false, true}) {
        for (bool named : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "compressed " << compressed << ", named " << named);
            auto label = [&](TKitListItem& item) {
                item.SetCompressed(compressed);
                if (named) {
                    item.SetDescription(QString::fromUtf8("Ünïcode"));
                    item.SetIdent(0xBEEF);
                }
            };
            TKitStringListItem strings;
            label(strings);
            strings.SetItems({"one", "", "three"});
            auto s = ReadBack<TKitStringListItem>(Record(strings));
            EXPECT_EQ(s->Items(), strings.Items());
            EXPECT_EQ(s->Description(), strings.Description());
            EXPECT_EQ(s->Ident(), strings.Ident());
            EXPECT_EQ(s->Compressed(), compressed);

            TKitBitmapListItem bitmap;
            label(bitmap);
            bitmap.SetBitmap(Pattern(5, 3));
            auto b = ReadBack<TKitBitmapListItem>(Record(bitmap));
            // The bitmap read back is converted to RGB32 before comparing, so only the pixel
            // values have to match.
            EXPECT_EQ(b->Bitmap().convertToFormat(QImage::Format_RGB32), Pattern(5, 3));

            TKitWaveListItem wave;
            label(wave);
            platform::ByteViewStream in(waveBytes.data(), waveBytes.size());
            wave.Wave().LoadFromStream(in);
            auto w = ReadBack<TKitWaveListItem>(Record(wave));
            EXPECT_EQ(w->Wave().Data()->Data(), waveBytes);
        }
    }
}

// An image item with n images of w × h from a strip, read from a hand-made record.
std::unique_ptr<TKitImageListItem> ImageItem(int n, int w, int h, bool masked) {
    platform::MemoryStream out;
    KitWriteByte(out, 0);
    for (int v : {h, w, 4}) KitWriteInteger(out, v);
    KitWriteByte(out, masked ? 1 : 0);
    KitWriteInteger(out, n);
    KitSaveBitmap(out, Pattern(n * w, h), false, -1);
    if (masked) {
        QImage mask(n * w, h, QImage::Format_RGB32);
        mask.fill(Qt::black);
        mask.setPixel(0, 0, qRgb(255, 255, 255)); // the first pixel of each strip is transparent
        KitSaveBitmap(out, mask, false, 2);
    }
    return ReadBack<TKitImageListItem>(out.Data());
}

TEST(KitContainer, ImageItems) {
    auto item = ImageItem(3, 4, 2, true);
    ASSERT_EQ(item->Count(), 3);
    // An entry's Offset is its x position in the strip. Image 2 of width 4 starts at 2 × 4 = 8.
    EXPECT_EQ(item->Entries()[2].Offset, 8);
    EXPECT_TRUE(item->Entries()[2].Masked);
    auto back = ReadBack<TKitImageListItem>(Record(*item));
    EXPECT_EQ(back->Strip(), item->Strip());
    EXPECT_EQ(back->MaskStrip(), item->MaskStrip());

    // Merging: same size appends, another size or too wide a strip fails.
    auto other = ImageItem(2, 4, 2, false);
    // The two new 4×2 images follow the existing three, so their pixels start at x = 3 × 4 = 12.
    // Because they had no mask, their mask cells are black, which means opaque.
    item->AddImages(*other);
    EXPECT_EQ(item->Count(), 5);
    EXPECT_EQ(item->Strip().copy(12, 0, 8, 2), Pattern(8, 2));
    EXPECT_EQ(item->MaskStrip().pixel(12, 0), qRgb(0, 0, 0)); // unmasked images come in opaque
    // A width of 5 does not match the item's width of 4, so the merge is refused.
    auto wrongSize = ImageItem(1, 5, 2, false);
    try {
        item->AddImages(*wrongSize);
        ADD_FAILURE();
    } catch (const EInvalidGraphicOperation& e) {
        EXPECT_EQ(e.Message(), "Invalid image size");
    }
    auto wide = ImageItem(1, 16384, 1, false);
    auto wide2 = ImageItem(1, 16384, 1, false);
    // 16384 + 16384 = 32768 pixels of strip is the most allowed. The same source added once more
    // would make 49152 and throws.
    wide->AddImages(*wide2); // exactly 32768 is allowed
    try {
        wide->AddImages(*wide2);
        ADD_FAILURE();
    } catch (const EInvalidGraphicOperation& e) {
        EXPECT_EQ(e.Message(), "Too many images");
    }
    // Assigning into a fresh item of another size copies.
    TKitImageListItem fresh;
    fresh.Assign(other.get());
    EXPECT_EQ(fresh.Count(), 2);
    EXPECT_EQ(fresh.Width(), 4);
}

// In the indexed form, a count is followed by one int32 absolute stream position per item and then
// the records. With one byte already written, the first record sits at 1 + 4 + 3 × 4 = 17. Seeking
// to each offset must land on a readable record.
TEST(KitContainer, IndexedStreamPointsAtEachRecord) {
    TKitStringList list;
    for (const char* text : {"a", "bb", "ccc"}) {
        auto* item = list.Items(list.Add());
        item->SetItems({text});
    }
    platform::MemoryStream out;
    KitWriteByte(out, 0xAA); // positions are the stream's own
    list.SaveToStream(out, true);
    out.SetPosition(1);
    EXPECT_EQ(KitReadInteger(out), 3);
    std::vector<std::int32_t> offsets;
    for (int i = 0; i < 3; ++i) offsets.push_back(KitReadInteger(out));
    EXPECT_EQ(offsets[0], 1 + 4 + 12);
    for (int i = 0; i < 3; ++i) {
        out.SetPosition(offsets[i]);
        auto item = std::make_unique<TKitStringListItem>();
        item->ReadRecord(out);
        EXPECT_EQ(item->Items(), list.Items(i)->Items());
    }
    // The plain and indexed forms both round trip, but only when they are read with the same
    // setting used for the save.
    for (bool indexed : {false, true}) {
        platform::MemoryStream s;
        list.SaveToStream(s, indexed);
        s.SetPosition(0);
        TKitStringList back;
        back.LoadFromStream(s, indexed);
        ASSERT_EQ(back.Count(), 3);
        EXPECT_EQ(back.Items(2)->Items(), QStringList{"ccc"});
    }
}

// Only the global bitmap and image lists are written as a reference: a length byte of 8 followed
// by the name. Any other list, including nullptr, writes nothing and is not global.
TEST(KitContainer, GlobalListReferences) {
    struct Case {
        const TKitCustomImageList* list;
        Bytes bytes;
    };
    TKitBitmapList own;
    const Bytes bml = {8, 'K', 'i', 't', 'B', 'M', 'L', '3', '0'};
    const Bytes iml = {8, 'K', 'i', 't', 'I', 'M', 'L', '3', '0'};
    const Case cases[] = {
        {KitGlobalContainer().BitmapList(), bml}, {KitGlobalContainer().ImageList(), iml}, {&own, {}}, {nullptr, {}}};
    for (const Case& c : cases) {
        platform::MemoryStream out;
        KitWriteGlobalListRef(out, c.list);
        EXPECT_EQ(out.Data(), c.bytes);
        EXPECT_EQ(KitIsGlobalList(c.list), !c.bytes.empty());
        if (c.bytes.empty()) continue;
        out.SetPosition(0);
        EXPECT_EQ(KitReadGlobalListRef(out), c.list);
    }
    // Names that are not one of those two read back as nullptr.
    for (const char* other : {"KitRTL30", "KitWVL30", "KitSLL30", "Nonsense"}) {
        platform::MemoryStream out;
        KitWriteShortString(out, other);
        out.SetPosition(0);
        EXPECT_EQ(KitReadGlobalListRef(out), nullptr);
    }
}

// Links are called in the order they were added, and the list's own OnChange comes last. Between
// BeginUpdate and EndUpdate(true), every change is held, including an item's change, which passes
// up to its list. The end then fires one round of calls.
TEST(KitContainer, ChangeLinksFireFirstAndWaitForTheLock) {
    TKitStringList list;
    std::vector<std::string> calls;
    TKitChangeLink a, b;
    a.OnChange = [&](QObject* sender) {
        EXPECT_EQ(sender, &list);
        calls.push_back("a");
    };
    b.OnChange = [&](QObject*) { calls.push_back("b"); };
    list.OnChange = [&](QObject*) { calls.push_back("list"); };
    list.AddChangeLink(&a);
    list.AddChangeLink(&b);
    list.Add();
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "list"}));
    calls.clear();
    list.BeginUpdate();
    list.Add();
    list.Items(0)->SetItems({"x"}); // an item's change changes its list
    EXPECT_TRUE(calls.empty());
    list.EndUpdate(true);
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "list"}));
    {
        // The link is destroyed while it is still registered, so the list must drop it and never
        // call it.
        TKitChangeLink gone;
        list.AddChangeLink(&gone);
    }
    calls.clear();
    list.Clear();
    // Three calls means a, b and the list, with nothing for the destroyed link.
    EXPECT_EQ(calls.size(), 3u);
    auto owned = std::make_unique<TKitStringList>();
    TKitChangeLink left;
    owned->AddChangeLink(&left);
    owned.reset();
    // Destroying a list clears the Sender of each link still attached to it.
    EXPECT_EQ(left.Sender(), nullptr);
}

TEST(KitContainer, ImageOperations) {
    TKitImageList images;
    // release hands the item to the list through Add.
    auto* item = ImageItem(2, 4, 3, false).release();
    images.Add(item);
    // An image list reports -1 for an item index it does not have. A bitmap list reports 0
    // instead, for a missing index and for an item with no bitmap alike.
    EXPECT_EQ(images.ImageCount(0), 2);
    EXPECT_EQ(images.ImageCount(1), -1);
    // Selector 0 gives the image width, 1 gives the height and any other value gives 0.
    EXPECT_EQ(images.ImageExtent(0, 0), 4);
    EXPECT_EQ(images.ImageExtent(0, 1), 3);
    EXPECT_EQ(images.ImageExtent(0, 2), 0);
    EXPECT_TRUE(images.IsValidImage(0, 1));
    EXPECT_FALSE(images.IsValidImage(0, 2));
    // Image 1's rectangle runs from x 4 to 8 within the 8 × 3 strip.
    EXPECT_EQ(images.ImageRect(0, 1), Rect(4, 0, 8, 3));
    const QRgb bottomLeft = Pattern(8, 3).pixel(4, 2);
    // The transparent colour is the bottom-left pixel of the image's cell, here (4, 2) in the
    // strip. An unknown list index, or an unknown image index in ImagePixel, gives white.
    EXPECT_EQ(images.ImageTransparentColor(0, 1), RGB(qRed(bottomLeft), qGreen(bottomLeft), qBlue(bottomLeft)));
    EXPECT_EQ(images.ImageTransparentColor(3, 0), RGB(255, 255, 255));
    EXPECT_EQ(images.ImagePixel(0, 9, {0, 0}), RGB(255, 255, 255));
    QImage copy;
    images.CopyImage(0, 1, copy);
    EXPECT_EQ(copy, Pattern(8, 3).copy(4, 0, 4, 3));

    TKitBitmapList bitmaps;
    auto* b = bitmaps.Items(bitmaps.Add());
    EXPECT_EQ(bitmaps.ImageCount(0), 0);
    b->SetBitmap(Pattern(6, 5));
    EXPECT_EQ(bitmaps.ImageCount(0), 1);
    EXPECT_EQ(bitmaps.ImageCount(4), 0);
    EXPECT_FALSE(bitmaps.ImageMasked(0));

    // Drawing an image copies its cell; a masked one keeps the target where the mask is white.
    QImage target(4, 3, QImage::Format_RGB32);
    target.fill(Qt::green);
    {
        QPainter p(&target);
        images.DrawImage(0, 1, p, 0, 0);
    }
    EXPECT_EQ(target, copy);
    TKitImageList masked;
    masked.Add(ImageItem(1, 4, 3, true).release());
    target.fill(Qt::green);
    {
        QPainter p(&target);
        masked.DrawImage(0, 0, p, 0, 0);
    }
    EXPECT_EQ(target.pixel(0, 0), qRgb(0, 255, 0));
    EXPECT_EQ(target.pixel(1, 0), Pattern(4, 3).pixel(1, 0));
}

// Assign copies the items and the list's defaults and fires OnChange once. The item was added
// after the defaults were set, and it picks up spf8bit from them.
TEST(KitContainer, AssignCopiesItemsAndDefaults) {
    TKitBitmapList source;
    source.SetDefaultCompressed(true);
    source.SetDefaultPixelFormat(spf8bit);
    source.Items(source.Add())->SetBitmap(Pattern(2, 2));
    int changes = 0;
    TKitBitmapList copy;
    copy.OnChange = [&](QObject*) { ++changes; };
    copy.Assign(&source);
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(copy.Count(), 1);
    EXPECT_TRUE(copy.DefaultCompressed());
    EXPECT_EQ(copy.DefaultPixelFormat(), spf8bit);
    EXPECT_EQ(copy.Items(0)->Bitmap(), source.Items(0)->Bitmap());
    EXPECT_EQ(copy.Items(0)->PixelFormat(), spf8bit);
}

// An uncompressed bitmap record is a flags byte, an int32 size and then a whole BMP file, so
// skipping 5 bytes yields a file that identify can read. Byte 28 is the bit-count field: 14 bytes
// of file header plus 14 bytes into the info header. The default 32-bit image is saved at 24 bits.
TEST(KitContainer, UncompressedBitmapsAreBitmapFiles) {
    if (!qvtest::HaveTool("/usr/bin/identify")) GTEST_SKIP() << "ImageMagick is not installed";
    struct Case {
        TKitSavePixelFormat format;
        int bits;
    };
    for (const Case& c : {Case{spfMono, 1}, Case{spf4bit, 4}, Case{spf8bit, 8}, Case{spfDefault, 32}}) {
        TKitBitmapListItem item;
        item.SetBitmap(Pattern(9, 4));
        item.SetPixelFormat(c.format);
        const Bytes record = Record(item);
        // flags, int32 size, then the file.
        const fs::path file = qvtest::TestDir() / "item.bmp";
        qvtest::WriteFileBytes(file, Bytes(record.begin() + 5, record.end()));
        const qvtest::CommandResult r = qvtest::Run({"/usr/bin/identify", "-format", "%w %h", file.string()});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "9 4");
        const Bytes bmp = qvtest::ReadFileBytes(file);
        ASSERT_GT(bmp.size(), 30u);
        EXPECT_EQ(bmp[28], c.bits == 32 ? 24 : c.bits) << "bits per pixel in the info header";
    }
}

// The list is reused across cases and holds "keep" before the first one. Each hostile stream must
// raise EReadError and leave the list with no items, so a failed load also discards what was
// there. The truncated case drops the last two bytes of a valid single-item stream.
TEST(KitContainer, HostileStreamsRaiseAndLeaveTheListEmpty) {
    TKitStringList list;
    list.Items(list.Add())->SetItems({"keep"});
    platform::MemoryStream good;
    list.SaveToStream(good, false);
    const Bytes valid = good.Data();
    struct Case {
        const char* name;
        Bytes bytes;
        bool indexed;
    };
    Bytes truncated(valid.begin(), valid.end() - 2);
    Bytes hugeImage = {1, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0x10, 0, 0, 4, 0, 0, 0, 0, 1, 0, 0, 0};
    Bytes negativeWidth = {1, 0, 0, 0, 0, 16, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 4, 0, 0, 0, 0, 0, 0, 0, 0};
    const Case cases[] = {
        {"negative count", {0xFF, 0xFF, 0xFF, 0xFF}, false},
        {"more items than bytes", {100, 0, 0, 0, 0}, false},
        {"index table past the end", {2, 0, 0, 0, 0, 0, 0, 0, 0}, true},
        {"record cut short", truncated, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ByteViewStream in(c.bytes.data(), c.bytes.size());
        EXPECT_THROW(list.LoadFromStream(in, c.indexed), platform::EReadError);
        EXPECT_EQ(list.Count(), 0);
    }
    // Two hand-built image-list streams must likewise raise EReadError and leave no items.
    for (const Bytes& bad : {hugeImage, negativeWidth}) {
        TKitImageList images;
        platform::ByteViewStream in(bad.data(), bad.size());
        EXPECT_THROW(images.LoadFromStream(in, false), platform::EReadError);
        EXPECT_EQ(images.Count(), 0);
    }
}

// The container fuzz target's corpus through the whole LoadFromStream, with the payloads that
// the fuzz build leaves out (bitmap files through Qt, wave files through the wave object):
// each input loads or raises one of the library's errors, and a failed load leaves no items.
TEST(KitContainer, FuzzCorpusLoadsOrRaises) {
    const fs::path corpus = qvtest::SourceDir() / "fuzz" / "corpus" / "container_stream";
    int inputs = 0, loaded = 0;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        const Bytes bytes = qvtest::ReadFileBytes(entry.path());
        // An empty file has no selector byte, so it is skipped and not counted.
        if (bytes.empty()) continue;
        ++inputs;
        std::unique_ptr<TKitCustomContainer> list;
        // The low two bits of the first byte choose the list kind, and bit 2 asks for the indexed
        // form. A first byte of 0x05, for example, selects kind value 1, indexed. The stream
        // starts after that byte.
        switch (bytes[0] & 3) {
        case kitKindImageList: list = std::make_unique<TKitImageList>(); break;
        case kitKindBitmapList: list = std::make_unique<TKitBitmapList>(); break;
        case kitKindWaveList: list = std::make_unique<TKitWaveList>(); break;
        default: list = std::make_unique<TKitStringList>(); break;
        }
        platform::ByteViewStream in(bytes.data() + 1, bytes.size() - 1);
        try {
            list->LoadFromStream(in, (bytes[0] & 4) != 0);
            ++loaded;
        } catch (const platform::Exception&) {
            EXPECT_EQ(list->Count(), 0) << entry.path().filename();
        }
    }
    // At least 11 non-empty inputs must be present, and at least one must load.
    EXPECT_GT(inputs, 10);
    EXPECT_GT(loaded, 0);
}

} // namespace
