/*
 * Reads and writes a container stream: an int32 count, an optional table of int32 record offsets,
 * then the records. Each record starts with a flags byte naming which optional parts follow: a
 * short-string description, an int32 ident, and either a payload or, for an image list, an image
 * block holding dimensions, mask flag, count and the strip and mask payloads. Three flag bits
 * carry the pixel format. The readers check counts and sizes against the stream before reading the
 * data they imply.
 */
#include "kit/base/KitContainerStream.h"

#include "kit/base/KitLZRW.h"

#include <climits>

namespace {

// Bits of the flags byte that opens each record; the compressed bit applies to every payload in
// that record.
enum : std::uint8_t {
    kFlagCompressed = 0x01,
    kFlagDescription = 0x02,
    kFlagIdent = 0x04,
    kFlagPayload = 0x08,
    kFlagMono = 0x10,
    kFlag4Bit = 0x20,
    kFlag8Bit = 0x40,
};

// spfDefault, like any unlisted format, sets no bit.
std::uint8_t PixelFormatFlags(TKitSavePixelFormat format) {
    switch (format) {
    case spfMono: return kFlagMono;
    case spf4bit: return kFlag4Bit;
    case spf8bit: return kFlag8Bit;
    default: return 0;
    }
}

// More than one format bit is set only in damaged records: the lowest wins.
TKitSavePixelFormat PixelFormatOfFlags(std::uint8_t flags) {
    if (flags & kFlagMono) return spfMono;
    if (flags & kFlag4Bit) return spf4bit;
    if (flags & kFlag8Bit) return spf8bit;
    return spfDefault;
}

void WriteImages(platform::Stream& stream, const TKitImageRecord& images, bool compressed) {
    // Field order is height, width, allocation step, mask byte, then count; a count of 0 ends the
    // block with no strip or mask payload.
    KitWriteInteger(stream, images.Height);
    KitWriteInteger(stream, images.Width);
    KitWriteInteger(stream, images.AllocBy);
    KitWriteByte(stream, images.Masked ? 1 : 0);
    KitWriteInteger(stream, images.Count);
    if (images.Count == 0) return;
    KitWritePayload(stream, images.Strip, compressed);
    if (images.Masked) KitWritePayload(stream, images.Mask, compressed);
}

TKitImageRecord ReadImages(platform::Stream& stream, bool compressed) {
    TKitImageRecord images;
    images.Height = KitReadInteger(stream);
    images.Width = KitReadInteger(stream);
    images.AllocBy = KitReadInteger(stream);
    images.Masked = KitReadByte(stream) != 0;
    images.Count = KitReadInteger(stream);
    // Valid lists never pass the strip limit, since merging is the only way images are added.
    if (images.Height <= 0 || images.Width <= 0 || images.Count < 0 ||
        std::int64_t{images.Count} * images.Width > KitMaxImageStripWidth)
        throw platform::EReadError();
    if (images.AllocBy < 1) images.AllocBy = 1; // only a growth hint
    if (images.Count == 0) return images;
    images.Strip = KitReadPayload(stream, compressed).TakeData();
    if (images.Masked) images.Mask = KitReadPayload(stream, compressed).TakeData();
    return images;
}

} // namespace

// Number of colours for each format; -1 stands for the default format.
int KitPixelFormatCode(TKitSavePixelFormat format) {
    switch (format) {
    case spfMono: return 2;
    case spf4bit: return 16;
    case spf8bit: return 256;
    default: return -1;
    }
}

void KitWriteItemRecord(platform::Stream& stream, int kind, const TKitItemRecord& record) {
    const bool images = kind == kitKindImageList;
    std::uint8_t flags = PixelFormatFlags(record.PixelFormat);
    if (record.Compressed) flags |= kFlagCompressed;
    // Optional parts are written only when set: an empty description and an ident of 0 cost
    // nothing beyond the flags byte.
    if (!record.Description.empty()) flags |= kFlagDescription;
    if (record.Ident != 0) flags |= kFlagIdent;
    // an image item's payload is always there and has no flag
    if (!images && !record.Payload.empty()) flags |= kFlagPayload;
    KitWriteByte(stream, flags);
    if (flags & kFlagDescription) KitWriteShortString(stream, record.Description);
    if (flags & kFlagIdent) KitWriteInteger(stream, record.Ident);
    if (images)
        WriteImages(stream, record.Images, record.Compressed);
    else if (flags & kFlagPayload)
        KitWritePayload(stream, record.Payload, record.Compressed);
}

TKitItemRecord KitReadItemRecord(platform::Stream& stream, int kind) {
    TKitItemRecord record;
    const std::uint8_t flags = KitReadByte(stream);
    record.Compressed = flags & kFlagCompressed;
    if (flags & kFlagDescription) record.Description = KitReadShortString(stream);
    // the ident is an int32 on disk holding a 16-bit word
    if (flags & kFlagIdent) record.Ident = static_cast<std::uint16_t>(KitReadInteger(stream));
    record.PixelFormat = PixelFormatOfFlags(flags);
    if (kind == kitKindImageList)
        record.Images = ReadImages(stream, record.Compressed);
    else if (flags & kFlagPayload)
        record.Payload = KitReadPayload(stream, record.Compressed).TakeData();
    return record;
}

void KitWriteContainerStream(platform::Stream& stream, int kind, const std::vector<TKitItemRecord>& records,
                             bool indexed) {
    if (records.size() > INT32_MAX) throw platform::EWriteError();
    const auto count = static_cast<std::int32_t>(records.size());
    KitWriteInteger(stream, count);
    if (!indexed || count == 0) {
        for (const TKitItemRecord& record : records) KitWriteItemRecord(stream, kind, record);
        return;
    }
    // The table is first filled with zeros and patched afterwards, since a record's position is
    // known only once the records before it are written; each entry is the record's absolute
    // stream position.
    const std::int64_t table = stream.Position();
    for (std::int32_t i = 0; i < count; ++i) KitWriteInteger(stream, 0);
    std::vector<std::int64_t> starts;
    for (const TKitItemRecord& record : records) {
        starts.push_back(stream.Position());
        KitWriteItemRecord(stream, kind, record);
    }
    const std::int64_t end = stream.Position();
    stream.SetPosition(table);
    for (const std::int64_t start : starts) {
        // Positions past the int32 range cannot be stored in the table, so the write fails.
        if (start > INT32_MAX) throw platform::EWriteError();
        KitWriteInteger(stream, static_cast<std::int32_t>(start));
    }
    // Leaves the stream after the last record rather than after the table.
    stream.SetPosition(end);
}

std::vector<TKitItemRecord> KitReadContainerStream(platform::Stream& stream, int kind, bool indexed) {
    const std::int32_t count = KitReadInteger(stream);
    // Every record holds at least its flags byte (and an index entry of 4 when indexed).
    const std::int64_t least = std::int64_t{count} * (indexed ? 5 : 1);
    if (count < 0 || least > stream.Remaining()) throw platform::EReadError();
    // The offset table is skipped; records are read in order, so the stored offsets go unused
    // here.
    if (indexed && count > 0) stream.Seek(std::int64_t{count} * 4, platform::SeekOrigin::Current);
    std::vector<TKitItemRecord> records;
    for (std::int32_t i = 0; i < count; ++i) records.push_back(KitReadItemRecord(stream, kind));
    return records;
}
