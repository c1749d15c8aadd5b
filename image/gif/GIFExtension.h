#pragma once
// GIF extensions ("!" label ...) and the registries that map labels and application
// identifiers to their classes.
#include "image/gif/GIFItem.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TGIFSubImage;

class TGIFExtension : public TGIFItem {
public:
    explicit TGIFExtension(TGIFSubImage* SubImage);
    TGIFSubImage* SubImage() const { return subImage_; }
    virtual std::uint8_t ExtensionType() const = 0;
    TGIFVersion GetVersion() const override { return TGIFVersion::gv89a; }
    // "!", the label, then the body.
    void SaveToStream(platform::Stream& Stream) override;
    // Reads "!" and the label, checks it against the class, then the body.
    void LoadFromStream(platform::Stream& Stream) override;
    // The body after the label.
    virtual void LoadData(platform::Stream& Stream) = 0;
    virtual void SaveData(platform::Stream& Stream) = 0;
    virtual std::unique_ptr<TGIFExtension> Clone(TGIFSubImage* Owner) const = 0;

private:
    TGIFSubImage* subImage_;
};

class TGIFGraphicControlExtension : public TGIFExtension {
public:
    using TGIFExtension::TGIFExtension;
    static constexpr std::uint8_t Label = 249;
    std::uint8_t ExtensionType() const override { return Label; }
    void LoadData(platform::Stream& Stream) override;
    void SaveData(platform::Stream& Stream) override;
    std::unique_ptr<TGIFExtension> Clone(TGIFSubImage* Owner) const override;

    int Disposal() const { return (packed_ >> 2) & 7; }
    void SetDisposal(int Value) { packed_ = std::uint8_t((packed_ & ~0x1C) | ((Value & 7) << 2)); }
    bool UserInput() const { return packed_ & 2; }
    bool Transparent() const { return packed_ & 1; }
    void SetTransparent(bool Value) { packed_ = std::uint8_t(Value ? packed_ | 1 : packed_ & ~1); }
    int Delay() const { return delay_; }
    void SetDelay(int Value) { delay_ = static_cast<std::uint16_t>(Value); }
    std::uint8_t TransparentColorIndex() const { return transparentIndex_; }
    void SetTransparentColorIndex(std::uint8_t Value) { transparentIndex_ = Value; }

private:
    std::uint8_t packed_ = 0;
    std::uint16_t delay_ = 0;
    std::uint8_t transparentIndex_ = 0;
};

class TGIFTextExtension : public TGIFExtension {
public:
    using TGIFExtension::TGIFExtension;
    static constexpr std::uint8_t Label = 1;
    std::uint8_t ExtensionType() const override { return Label; }
    void LoadData(platform::Stream& Stream) override;
    void SaveData(platform::Stream& Stream) override;
    std::unique_ptr<TGIFExtension> Clone(TGIFSubImage* Owner) const override;

    std::array<std::uint8_t, 12> Grid{}; // left, top, width, height (16 bits each), cell size, colours
    std::vector<std::string> Text;
};

class TGIFCommentExtension : public TGIFExtension {
public:
    using TGIFExtension::TGIFExtension;
    static constexpr std::uint8_t Label = 254;
    std::uint8_t ExtensionType() const override { return Label; }
    void LoadData(platform::Stream& Stream) override;
    void SaveData(platform::Stream& Stream) override;
    std::unique_ptr<TGIFExtension> Clone(TGIFSubImage* Owner) const override;

    std::vector<std::string> Text;
};

// Identifier (8 bytes) plus authentication code (3 bytes).
using TGIFApplicationIdentifier = std::array<char, 11>;

class TGIFApplicationExtension : public TGIFExtension {
public:
    using TGIFExtension::TGIFExtension;
    static constexpr std::uint8_t Label = 255;
    std::uint8_t ExtensionType() const override { return Label; }
    // Block size, identifier (a block above 11 bytes has its surplus skipped), application data.
    void LoadData(platform::Stream& Stream) override;
    void SaveData(platform::Stream& Stream) override;
    std::unique_ptr<TGIFExtension> Clone(TGIFSubImage* Owner) const override;

    const TGIFApplicationIdentifier& Identifier() const { return identifier_; }
    void SetIdentifier(const TGIFApplicationIdentifier& Value) { identifier_ = Value; }
    // The application data after the identifier block; this base skips it and writes none.
    virtual void LoadApplicationData(platform::Stream& Stream);
    virtual void SaveApplicationData(platform::Stream& Stream);
    // The identifier written on save.
    virtual TGIFApplicationIdentifier SavedIdentifier() const { return identifier_; }
    // Loading after the caller has read the block size and identifier already.
    void LoadAfterIdentifier(platform::Stream& Stream, const TGIFApplicationIdentifier& Identifier);

protected:
    TGIFApplicationIdentifier identifier_{};
};

// One data sub-block of an unknown application extension.
struct TGIFBlock {
    std::vector<std::uint8_t> Data;
};

class TGIFUnknownAppExtension : public TGIFApplicationExtension {
public:
    using TGIFApplicationExtension::TGIFApplicationExtension;
    void LoadApplicationData(platform::Stream& Stream) override;
    void SaveApplicationData(platform::Stream& Stream) override;
    std::unique_ptr<TGIFExtension> Clone(TGIFSubImage* Owner) const override;
    std::vector<TGIFBlock> Blocks;
};

// The loop count of "NETSCAPE2.0" (also read from "ANIMEXTS1.0"); always saved as "NETSCAPE2.0".
class TGIFAppExtNSLoop : public TGIFApplicationExtension {
public:
    explicit TGIFAppExtNSLoop(TGIFSubImage* SubImage);
    void LoadApplicationData(platform::Stream& Stream) override;
    void SaveApplicationData(platform::Stream& Stream) override;
    std::unique_ptr<TGIFExtension> Clone(TGIFSubImage* Owner) const override;
    TGIFApplicationIdentifier SavedIdentifier() const override;
    int Loops() const { return loops_; }
    void SetLoops(int Value) { loops_ = static_cast<std::uint16_t>(Value); }

private:
    std::uint16_t loops_ = 0;
};

using TGIFExtensionFactory = std::function<std::unique_ptr<TGIFExtension>(TGIFSubImage*)>;

// Label -> class (1, 249, 254, 255 are built in); nullptr when unknown.
TGIFExtensionFactory FindExtensionClass(std::uint8_t Label);
void RegisterExtensionClass(std::uint8_t Label, TGIFExtensionFactory Factory);
// Application identifier -> class ("NETSCAPE2.0" and "ANIMEXTS1.0" are built in).
TGIFExtensionFactory FindApplicationExtensionClass(const TGIFApplicationIdentifier& Identifier);
void RegisterApplicationExtensionClass(const TGIFApplicationIdentifier& Identifier, TGIFExtensionFactory Factory);

TGIFApplicationIdentifier MakeApplicationIdentifier(const char* Text11);

// Reads one extension after its "!" (label onward) and returns it; used by the frame reader.
std::unique_ptr<TGIFExtension> ReadGIFExtension(platform::Stream& Stream, TGIFSubImage* SubImage);
