// The list containers' LoadFromStream, up to the payloads' own formats (the bitmaps and waves
// that Qt and the wave object decode): the container stream and its item records. The first
// byte picks the kind of list (low two bits) and the indexed form (bit 2). Whatever reads
// must write back and read again as the same records.
#include "kit/base/KitContainerStream.h"
#include "platform/Exception.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

bool Same(const TKitItemRecord& a, const TKitItemRecord& b) {
    const TKitImageRecord& x = a.Images;
    const TKitImageRecord& y = b.Images;
    return a.Compressed == b.Compressed && a.Description == b.Description && a.Ident == b.Ident &&
           a.PixelFormat == b.PixelFormat && a.Payload == b.Payload && x.Height == y.Height && x.Width == y.Width &&
           x.AllocBy == y.AllocBy && x.Masked == y.Masked && x.Count == y.Count && x.Strip == y.Strip &&
           x.Mask == y.Mask;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    if (Size < 1) return 0;
    const int kind = Data[0] & 3;
    const bool indexed = (Data[0] & 4) != 0;
    std::vector<TKitItemRecord> records;
    try {
        platform::ByteViewStream in(Data + 1, Size - 1);
        records = KitReadContainerStream(in, kind, indexed);
    } catch (const platform::EReadError&) {
        return 0;
    }
    platform::MemoryStream out;
    KitWriteContainerStream(out, kind, records, indexed);
    out.SetPosition(0);
    const std::vector<TKitItemRecord> back = KitReadContainerStream(out, kind, indexed);
    if (back.size() != records.size() || out.Remaining() != 0) std::abort();
    for (std::size_t i = 0; i < records.size(); ++i)
        if (!Same(records[i], back[i])) std::abort();
    return 0;
}
