#pragma once
// Base of the parts of a GIF's item tree; each knows its image and routes warnings there.
#include "image/gif/GIFException.h"

#include "platform/Stream.h"

#include <string>

class TGIFImage;

enum class TGIFVersion { gvUnknown = 0, gv87a = 1, gv89a = 2 };

class TGIFItem {
public:
    explicit TGIFItem(TGIFImage* Image) : image_(Image) {}
    virtual ~TGIFItem() = default;
    TGIFItem(const TGIFItem&) = delete;
    TGIFItem& operator=(const TGIFItem&) = delete;

    TGIFImage* Image() const { return image_; }
    virtual void Warning(TGIFSeverity Severity, const std::string& Text);
    virtual TGIFVersion GetVersion() const { return TGIFVersion::gv87a; }
    virtual void SaveToStream(platform::Stream& Stream) = 0;
    virtual void LoadFromStream(platform::Stream& Stream) = 0;

private:
    TGIFImage* image_;
};

// The ";" that ends a GIF.
class TGIFTrailer : public TGIFItem {
public:
    using TGIFItem::TGIFItem;
    void SaveToStream(platform::Stream& Stream) override;
    // A byte other than ";" warns "Invalid Image trailer".
    void LoadFromStream(platform::Stream& Stream) override;
};
