#pragma once
// The records in which the list containers keep their items, and the container streams made of
// them, as plain data. Qt-free, so that the fuzz build takes it alone: a record's payload stays
// in its stored form (a bitmap file, UTF-8 lines, a RIFF file), which the containers turn into
// their own types.
//
// Streams are untrusted: every count and size is checked against what the stream holds before
// anything is allocated, and anything that does not describe a valid record raises EReadError.
#include "platform/Exception.h"
#include "platform/Stream.h"

#include <cstdint>
#include <string>
#include <vector>

enum TKitSavePixelFormat { spfDefault, spfMono, spf4bit, spf8bit };
// The colour code a pixel format saves with: -1, 2, 16 or 256.
int KitPixelFormatCode(TKitSavePixelFormat format);

// Kinds of container, and of the items they hold.
enum : int { kitKindImageList = 0, kitKindBitmapList = 1, kitKindWaveList = 2, kitKindStringList = 3, kitKindRichTextList = 4 };

// The widest strip of an image item: images × Width may not pass it.
inline constexpr int KitMaxImageStripWidth = 32768;

// The payload of an image item: its header and, when it holds images, the strip (and the mask
// strip while Masked) as bitmap files.
struct TKitImageRecord {
    std::int32_t Height = 16;
    std::int32_t Width = 16;
    std::int32_t AllocBy = 4;
    bool Masked = false;
    std::int32_t Count = 0;
    std::vector<std::uint8_t> Strip;
    std::vector<std::uint8_t> Mask;
};

struct TKitItemRecord {
    bool Compressed = false;
    std::string Description; // UTF-8, at most 255 bytes stored
    std::uint16_t Ident = 0;
    TKitSavePixelFormat PixelFormat = spfDefault;
    // Bitmap, string and wave items: the stored payload; empty when the item has none.
    std::vector<std::uint8_t> Payload;
    // Image items.
    TKitImageRecord Images;
};

// One item record: flags byte, description, ident, then the payload of an item of that kind.
void KitWriteItemRecord(platform::Stream& stream, int kind, const TKitItemRecord& record);
TKitItemRecord KitReadItemRecord(platform::Stream& stream, int kind);

// A container stream: int32 count, then the records; the indexed form puts the stream position
// of each record after the count.
void KitWriteContainerStream(platform::Stream& stream, int kind, const std::vector<TKitItemRecord>& records,
                             bool indexed);
std::vector<TKitItemRecord> KitReadContainerStream(platform::Stream& stream, int kind, bool indexed);
