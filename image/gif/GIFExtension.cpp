/*
 * Reads and writes GIF extension blocks. Each kind is written as the introducer and its label,
 * then its own data, and reading checks both before calling LoadData. Graphic control, text and
 * comment blocks parse fixed fields and text sub-blocks. Application blocks first read an
 * identifier and pass it to LoadAfterIdentifier, so ReadGIFExtension can pick the class by
 * identifier before the data is read. Two maps under one mutex, built on first use, hold the
 * factories by label and by identifier, and registering replaces an existing entry.
 */
#include "image/gif/GIFExtension.h"

#include "image/gif/GIFStreamUtils.h"
#include "image/gif/GIFSubImage.h"

#include <cstring>
#include <map>
#include <mutex>

// The item's image comes from the owning sub-image, or is null when there is none.
TGIFExtension::TGIFExtension(TGIFSubImage* SubImage)
    : TGIFItem(SubImage ? SubImage->Image() : nullptr), subImage_(SubImage) {}

void TGIFExtension::SaveToStream(platform::Stream& Stream) {
    WriteStreamByte(Stream, '!');
    WriteStreamByte(Stream, ExtensionType());
    SaveData(Stream);
}

void TGIFExtension::LoadFromStream(platform::Stream& Stream) {
    // A wrong introducer only warns; a label that differs from this class's type raises before any
    // data is read.
    if (ReadStreamByte(Stream) != '!') Warning(TGIFSeverity::gsWarning, "Invalid extension introducer");
    if (ReadStreamByte(Stream) != ExtensionType())
        RaiseGIFError("Internal error: Extension Instance does not match Extension Label");
    LoadData(Stream);
}

// ---- graphic control

void TGIFGraphicControlExtension::LoadData(platform::Stream& Stream) {
    const std::uint8_t size = ReadStreamByte(Stream);
    // The body is zeroed first, so a block shorter than 4 bytes leaves the missing fields at 0
    // after the warning. Any further sub-blocks up to the terminator are skipped.
    std::uint8_t body[255] = {};
    ReadExact(Stream, body, size);
    if (size < 4) Warning(TGIFSeverity::gsWarning, "Premature end of data");
    packed_ = body[0];
    // Little-endian: bytes 0x2C and 0x01 give a delay of 300.
    delay_ = static_cast<std::uint16_t>(body[1] | (body[2] << 8));
    transparentIndex_ = body[3];
    SkipDataBlocks(Stream);
}

void TGIFGraphicControlExtension::SaveData(platform::Stream& Stream) {
    // Always written as a 4-byte block followed by the 0 terminator.
    const std::uint8_t body[6] = {4, packed_, std::uint8_t(delay_), std::uint8_t(delay_ >> 8), transparentIndex_, 0};
    Stream.WriteBuffer(body, sizeof body);
}

std::unique_ptr<TGIFExtension> TGIFGraphicControlExtension::Clone(TGIFSubImage* Owner) const {
    auto e = std::make_unique<TGIFGraphicControlExtension>(Owner);
    e->packed_ = packed_;
    e->delay_ = delay_;
    e->transparentIndex_ = transparentIndex_;
    return e;
}

// ---- plain text

void TGIFTextExtension::LoadData(platform::Stream& Stream) {
    const std::uint8_t size = ReadStreamByte(Stream);
    std::uint8_t body[255] = {};
    ReadExact(Stream, body, size);
    // The body is zeroed, so a short block leaves the rest of Grid at 0.
    std::memcpy(Grid.data(), body, Grid.size());
    ReadTextBlocks(Stream, Text);
}

void TGIFTextExtension::SaveData(platform::Stream& Stream) {
    WriteStreamByte(Stream, 12);
    Stream.WriteBuffer(Grid.data(), Grid.size());
    WriteTextBlocks(Stream, Text);
}

std::unique_ptr<TGIFExtension> TGIFTextExtension::Clone(TGIFSubImage* Owner) const {
    auto e = std::make_unique<TGIFTextExtension>(Owner);
    e->Grid = Grid;
    e->Text = Text;
    return e;
}

// ---- comment

void TGIFCommentExtension::LoadData(platform::Stream& Stream) { ReadTextBlocks(Stream, Text); }

void TGIFCommentExtension::SaveData(platform::Stream& Stream) { WriteTextBlocks(Stream, Text); }

std::unique_ptr<TGIFExtension> TGIFCommentExtension::Clone(TGIFSubImage* Owner) const {
    auto e = std::make_unique<TGIFCommentExtension>(Owner);
    e->Text = Text;
    return e;
}

// ---- application

namespace {
// Reads the identifier block after its size byte: at least 10 bytes, surplus beyond 11 skipped.
TGIFApplicationIdentifier ReadIdentifier(platform::Stream& Stream, std::uint8_t size) {
    // Fewer than 10 bytes cannot hold an identifier. A 10-byte identifier leaves the eleventh byte
    // at 0, and bytes past 11 are read and then dropped.
    if (size < 10) RaiseGIFError("Unsupported Application Extension block size");
    std::uint8_t body[255];
    ReadExact(Stream, body, size);
    TGIFApplicationIdentifier id{};
    std::memcpy(id.data(), body, size < 11 ? size : 11);
    return id;
}
} // namespace

void TGIFApplicationExtension::LoadData(platform::Stream& Stream) {
    const std::uint8_t size = ReadStreamByte(Stream);
    LoadAfterIdentifier(Stream, ReadIdentifier(Stream, size));
}

void TGIFApplicationExtension::LoadAfterIdentifier(platform::Stream& Stream, const TGIFApplicationIdentifier& Identifier) {
    identifier_ = Identifier;
    LoadApplicationData(Stream);
}

void TGIFApplicationExtension::SaveData(platform::Stream& Stream) {
    WriteStreamByte(Stream, 11);
    // Always written with block size 11, whatever size the block was read with.
    const TGIFApplicationIdentifier id = SavedIdentifier();
    Stream.WriteBuffer(id.data(), id.size());
    SaveApplicationData(Stream);
}

// The base keeps only its identifier: its data sub-blocks are skipped on load, and on save only
// the 0 terminator is written.
void TGIFApplicationExtension::LoadApplicationData(platform::Stream& Stream) { SkipDataBlocks(Stream); }

void TGIFApplicationExtension::SaveApplicationData(platform::Stream& Stream) { WriteStreamByte(Stream, 0); }

std::unique_ptr<TGIFExtension> TGIFApplicationExtension::Clone(TGIFSubImage* Owner) const {
    auto e = std::make_unique<TGIFApplicationExtension>(Owner);
    e->identifier_ = identifier_;
    return e;
}

void TGIFUnknownAppExtension::LoadApplicationData(platform::Stream& Stream) {
    Blocks.clear();
    std::uint8_t len;
    // Each length byte is followed by that many bytes; a zero length ends the data and is
    // consumed.
    while ((len = ReadStreamByte(Stream)) != 0) {
        TGIFBlock b;
        b.Data.resize(len);
        ReadExact(Stream, b.Data.data(), len);
        Blocks.push_back(std::move(b));
    }
}

void TGIFUnknownAppExtension::SaveApplicationData(platform::Stream& Stream) {
    for (const TGIFBlock& b : Blocks) {
        // A zero length would be read back as the terminator, so empty blocks are left out.
        if (b.Data.empty()) continue;
        WriteStreamByte(Stream, static_cast<std::uint8_t>(b.Data.size()));
        Stream.WriteBuffer(b.Data.data(), b.Data.size());
    }
    WriteStreamByte(Stream, 0);
}

std::unique_ptr<TGIFExtension> TGIFUnknownAppExtension::Clone(TGIFSubImage* Owner) const {
    auto e = std::make_unique<TGIFUnknownAppExtension>(Owner);
    e->identifier_ = identifier_;
    e->Blocks = Blocks;
    return e;
}

TGIFAppExtNSLoop::TGIFAppExtNSLoop(TGIFSubImage* SubImage) : TGIFApplicationExtension(SubImage) {
    // Set at construction, so a new loop extension carries its identifier before anything is
    // loaded.
    identifier_ = MakeApplicationIdentifier("NETSCAPE2.0");
}

void TGIFAppExtNSLoop::LoadApplicationData(platform::Stream& Stream) {
    std::uint8_t sub[4];
    ReadExact(Stream, sub, 4);
    // Only the loop sub-block is accepted: length 3, id 1, then the loop count little-endian, then
    // the terminator; anything else raises.
    if (sub[0] != 3 || sub[1] != 1) RaiseGIFError("Invalid GIF data");
    loops_ = static_cast<std::uint16_t>(sub[2] | (sub[3] << 8));
    if (ReadStreamByte(Stream) != 0) RaiseGIFError("Invalid GIF data");
}

void TGIFAppExtNSLoop::SaveApplicationData(platform::Stream& Stream) {
    const std::uint8_t sub[5] = {3, 1, std::uint8_t(loops_), std::uint8_t(loops_ >> 8), 0};
    Stream.WriteBuffer(sub, sizeof sub);
}

// Both registered identifiers map to this class, so a block read as ANIMEXTS1.0 is saved under
// NETSCAPE2.0.
TGIFApplicationIdentifier TGIFAppExtNSLoop::SavedIdentifier() const { return MakeApplicationIdentifier("NETSCAPE2.0"); }

std::unique_ptr<TGIFExtension> TGIFAppExtNSLoop::Clone(TGIFSubImage* Owner) const {
    auto e = std::make_unique<TGIFAppExtNSLoop>(Owner);
    e->loops_ = loops_;
    return e;
}

// ---- registries

TGIFApplicationIdentifier MakeApplicationIdentifier(const char* Text11) {
    TGIFApplicationIdentifier id{};
    // Copies at most 11 characters; any unused bytes stay 0.
    std::memcpy(id.data(), Text11, std::min<std::size_t>(11, std::strlen(Text11)));
    return id;
}

namespace {
template <typename F>
std::unique_ptr<TGIFExtension> Make(TGIFSubImage* s) {
    return std::make_unique<F>(s);
}

struct Registries {
    std::mutex lock;
    std::map<std::uint8_t, TGIFExtensionFactory> labels{
        {TGIFTextExtension::Label, Make<TGIFTextExtension>},
        {TGIFGraphicControlExtension::Label, Make<TGIFGraphicControlExtension>},
        {TGIFCommentExtension::Label, Make<TGIFCommentExtension>},
        {TGIFApplicationExtension::Label, Make<TGIFApplicationExtension>},
    };
    std::map<TGIFApplicationIdentifier, TGIFExtensionFactory> applications{
        {MakeApplicationIdentifier("NETSCAPE2.0"), Make<TGIFAppExtNSLoop>},
        {MakeApplicationIdentifier("ANIMEXTS1.0"), Make<TGIFAppExtNSLoop>},
    };
};

Registries& Reg() {
    // A function-local static, so it is built once even when the first calls run concurrently.
    static Registries r; // built on first use
    return r;
}
} // namespace

TGIFExtensionFactory FindExtensionClass(std::uint8_t Label) {
    std::lock_guard g(Reg().lock);
    const auto it = Reg().labels.find(Label);
    // The factory is returned by copy, so it can be called after the lock is released.
    return it == Reg().labels.end() ? nullptr : it->second;
}

void RegisterExtensionClass(std::uint8_t Label, TGIFExtensionFactory Factory) {
    std::lock_guard g(Reg().lock);
    Reg().labels[Label] = std::move(Factory);
}

TGIFExtensionFactory FindApplicationExtensionClass(const TGIFApplicationIdentifier& Identifier) {
    std::lock_guard g(Reg().lock);
    const auto it = Reg().applications.find(Identifier);
    return it == Reg().applications.end() ? nullptr : it->second;
}

void RegisterApplicationExtensionClass(const TGIFApplicationIdentifier& Identifier, TGIFExtensionFactory Factory) {
    std::lock_guard g(Reg().lock);
    Reg().applications[Identifier] = std::move(Factory);
}

std::unique_ptr<TGIFExtension> ReadGIFExtension(platform::Stream& Stream, TGIFSubImage* SubImage) {
    const std::uint8_t label = ReadStreamByte(Stream);
    const TGIFExtensionFactory factory = FindExtensionClass(label);
    if (!factory) RaiseGIFError("Unknown extension type");
    if (label != TGIFApplicationExtension::Label) {
        auto ext = factory(SubImage);
        // Guards against a registered factory that builds a different kind than its label.
        if (ext->ExtensionType() != label) RaiseGIFError("Internal error: Extension Instance does not match Extension Label");
        ext->LoadData(Stream);
        return ext;
    }
    // Application extensions are chosen by their identifier: a registered one at block size
    // 11, the unknown kind for an unregistered one or block size 10, the base otherwise.
    const std::uint8_t size = ReadStreamByte(Stream);
    const TGIFApplicationIdentifier id = ReadIdentifier(Stream, size);
    std::unique_ptr<TGIFExtension> ext;
    const TGIFExtensionFactory app = size == 11 ? FindApplicationExtensionClass(id) : nullptr;
    if (app)
        ext = app(SubImage);
    else if (size <= 11)
        ext = std::make_unique<TGIFUnknownAppExtension>(SubImage);
    else
        ext = factory(SubImage);
    // Whatever the factory builds must be an application extension, because the identifier has
    // already been consumed and only LoadAfterIdentifier can continue from here.
    auto* appExt = dynamic_cast<TGIFApplicationExtension*>(ext.get());
    if (!appExt) RaiseGIFError("Internal error: Extension Instance does not match Extension Label");
    appExt->LoadAfterIdentifier(Stream, id);
    return ext;
}
