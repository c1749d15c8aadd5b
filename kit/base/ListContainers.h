#pragma once
// The kit's list containers: bitmaps, image strips, string lists and wave sounds kept in lists
// that other kit components name by list and index; change links through which a container
// tells its clients that it changed; the item records and container streams they are stored in;
// and the one global container with the references by which a component names its lists.
#include "kit/base/KitComponent.h"
#include "kit/base/KitContainerStream.h"
#include "kit/base/KitWave.h"
#include "platform/Stream.h"
#include "platform/Types.h"

#include <QImage>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QPainter;
class TKitBaseContainer;
class TKitCustomContainer;

// An image operation the list cannot do ("Invalid image size", "Too many images").
class EInvalidGraphicOperation : public platform::Exception {
public:
    using Exception::Exception;
};

// What a client registers with a container to hear of its changes.
class TKitChangeLink {
public:
    TKitChangeLink() = default;
    ~TKitChangeLink(); // leaves its container
    TKitChangeLink(const TKitChangeLink&) = delete;
    TKitChangeLink& operator=(const TKitChangeLink&) = delete;
    TKitBaseContainer* Sender() const { return sender_; }
    std::function<void(QObject* Sender)> OnChange;

private:
    friend class TKitBaseContainer;
    TKitBaseContainer* sender_ = nullptr;
};

class TKitBaseContainer : public TKitComponent {
    Q_OBJECT
public:
    explicit TKitBaseContainer(QObject* owner = nullptr) : TKitComponent(owner) {}
    ~TKitBaseContainer() override; // drops its links
    void AddChangeLink(TKitChangeLink* link);
    void RemoveChangeLink(TKitChangeLink* link);
    // Every link's event (Sender: this container), then the container's own; nothing under the lock.
    void Change() override;

private:
    std::vector<TKitChangeLink*> links_;
};

// One item of a container; a change of it changes its container.
class TKitListItem : public TKitComponent {
    Q_OBJECT
    Q_PROPERTY(QString Description READ Description WRITE SetDescription)
    Q_PROPERTY(int Ident READ Ident WRITE SetIdent)
public:
    QString Description() const { return description_; }
    void SetDescription(const QString& value);
    int Ident() const { return ident_; }
    void SetIdent(int value); // kept as a 16-bit word
    bool Compressed() const { return compressed_; }
    void SetCompressed(bool value);
    TKitCustomContainer* Container() const { return container_; }
    void Change() override;
    // Description, ident, compressed flag and payload of another item of the same class.
    void Assign(const platform::TPersistent* source) override;

    // The item record: flags, description, ident, payload (see KitContainerStream.h).
    void WriteRecord(platform::Stream& stream) const;
    void ReadRecord(platform::Stream& stream);
    TKitItemRecord Record() const;
    // Takes the fields and payload of a record read from a stream.
    void SetRecord(const TKitItemRecord& record);

    ~TKitListItem() override; // leaves its container

protected:
    explicit TKitListItem(QObject* owner) : TKitComponent(owner) {}
    // The kind of list the item belongs in, which decides its payload.
    virtual int Kind() const = 0;
    // Bits 4 to 6 of the flags: the pixel format (bitmap and image items).
    virtual TKitSavePixelFormat SavePixelFormat() const { return spfDefault; }
    virtual void SetSavePixelFormat(TKitSavePixelFormat) {}
    // The payload in its stored form, and back (an empty payload clears the item's).
    virtual void PayloadToRecord(TKitItemRecord& record) const = 0;
    virtual void PayloadFromRecord(const TKitItemRecord& record) = 0;
    virtual void AssignPayload(const TKitListItem& source) = 0;

private:
    friend class TKitCustomContainer;
    TKitCustomContainer* container_ = nullptr;
    QString description_;
    std::uint16_t ident_ = 0;
    bool compressed_ = false;
};

class TKitBitmapListItem : public TKitListItem {
    Q_OBJECT
public:
    explicit TKitBitmapListItem(QObject* owner = nullptr) : TKitListItem(owner) {}
    const QImage& Bitmap() const { return bitmap_; }
    void SetBitmap(const QImage& value);
    TKitSavePixelFormat PixelFormat() const { return pixelFormat_; }
    void SetPixelFormat(TKitSavePixelFormat value);

protected:
    int Kind() const override { return kitKindBitmapList; }
    TKitSavePixelFormat SavePixelFormat() const override { return pixelFormat_; }
    void SetSavePixelFormat(TKitSavePixelFormat format) override { pixelFormat_ = format; }
    void PayloadToRecord(TKitItemRecord& record) const override;
    void PayloadFromRecord(const TKitItemRecord& record) override;
    void AssignPayload(const TKitListItem& source) override;

private:
    QImage bitmap_;
    TKitSavePixelFormat pixelFormat_ = spfDefault;
};

// Images of one size side by side in a strip, with a monochrome mask strip while Masked.
class TKitImageListItem : public TKitListItem {
    Q_OBJECT
    Q_PROPERTY(int AllocBy READ AllocBy WRITE SetAllocBy)
    Q_PROPERTY(bool Masked READ Masked WRITE SetMasked)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
public:
    // The widest strip: images × Width may not pass it.
    static constexpr int MaxStripWidth = KitMaxImageStripWidth;
    struct TImageEntry {
        std::uint16_t Offset = 0; // x in the strip
        bool Masked = false;
    };

    explicit TKitImageListItem(QObject* owner = nullptr) : TKitListItem(owner) {}
    int AllocBy() const { return allocBy_; }
    void SetAllocBy(int value) { allocBy_ = value; }
    bool Masked() const { return masked_; }
    void SetMasked(bool value);
    int Height() const { return height_; }
    void SetHeight(int value); // values <= 0 or unchanged are ignored; a change clears the images
    int Width() const { return width_; }
    void SetWidth(int value);
    TKitSavePixelFormat PixelFormat() const { return pixelFormat_; }
    void SetPixelFormat(TKitSavePixelFormat value);

    int Count() const { return static_cast<int>(entries_.size()); }
    const std::vector<TImageEntry>& Entries() const { return entries_; }
    // The strips as 32-bit images; the mask is black where an image is opaque, white elsewhere.
    const QImage& Strip() const { return strip_; }
    const QImage& MaskStrip() const { return mask_; }
    // The cell of image index in the strip (empty out of range).
    TRect CellRect(int index) const;
    void Clear();
    // Appends other's images (same Width and Height, else "Invalid image size"; at most
    // MaxStripWidth pixels of strip, else "Too many images").
    void AddImages(const TKitImageListItem& other);

protected:
    int Kind() const override { return kitKindImageList; }
    TKitSavePixelFormat SavePixelFormat() const override { return pixelFormat_; }
    void SetSavePixelFormat(TKitSavePixelFormat format) override { pixelFormat_ = format; }
    void PayloadToRecord(TKitItemRecord& record) const override;
    void PayloadFromRecord(const TKitItemRecord& record) override;
    void AssignPayload(const TKitListItem& source) override;

private:
    void RebuildEntries(int count);
    QImage NewMask(int width) const;
    int allocBy_ = 4;
    bool masked_ = false;
    int height_ = 16;
    int width_ = 16;
    TKitSavePixelFormat pixelFormat_ = spfDefault;
    QImage strip_;
    QImage mask_;
    std::vector<TImageEntry> entries_;
};

class TKitStringListItem : public TKitListItem {
    Q_OBJECT
public:
    explicit TKitStringListItem(QObject* owner = nullptr) : TKitListItem(owner) {}
    const QStringList& Items() const { return items_; }
    void SetItems(const QStringList& value);

protected:
    int Kind() const override { return kitKindStringList; }
    void PayloadToRecord(TKitItemRecord& record) const override;
    void PayloadFromRecord(const TKitItemRecord& record) override;
    void AssignPayload(const TKitListItem& source) override;

private:
    QStringList items_;
};

class TKitWaveListItem : public TKitListItem {
    Q_OBJECT
public:
    explicit TKitWaveListItem(QObject* owner = nullptr);
    TKitWave& Wave() { return wave_; }
    const TKitWave& Wave() const { return wave_; }
    void SetWave(const TKitWave& value) { wave_.Assign(&value); }

protected:
    int Kind() const override { return kitKindWaveList; }
    void PayloadToRecord(TKitItemRecord& record) const override;
    void PayloadFromRecord(const TKitItemRecord& record) override;
    void AssignPayload(const TKitListItem& source) override;

private:
    TKitWave wave_;
};

class TKitCustomContainer : public TKitBaseContainer {
    Q_OBJECT
    Q_PROPERTY(QString About READ About WRITE SetAbout)
public:
    ~TKitCustomContainer() override;
    QString About() const { return about_; }
    void SetAbout(const QString& value) { about_ = value; }
    int Kind() const { return kind_; }
    bool DefaultCompressed() const { return defaultCompressed_; }
    void SetDefaultCompressed(bool value) { defaultCompressed_ = value; }

    int Count() const { return static_cast<int>(items_.size()); }
    TKitListItem* Item(int index) const;
    // Frees every item; change.
    void Clear();
    // Appends item (taking it over), or a new item of the list's class when null; change; its index.
    int Add(TKitListItem* item = nullptr);
    // From a container of the same class, under the update lock: clear, the defaults, a copy of each item.
    void Assign(const platform::TPersistent* source) override;

    // int32 count, then the item records; the indexed form puts each record's stream position
    // after the count.
    void SaveToStream(platform::Stream& stream, bool indexed) const;
    // Replaces the items with those of a stream; on failure the container is left empty.
    void LoadFromStream(platform::Stream& stream, bool indexed);

protected:
    TKitCustomContainer(QObject* owner, int kind) : TKitBaseContainer(owner), kind_(kind) {}
    virtual TKitListItem* CreateItem() = 0;
    virtual void AssignDefaults(const TKitCustomContainer& source) { defaultCompressed_ = source.defaultCompressed_; }

private:
    friend class TKitListItem;
    void ItemGone(TKitListItem* item);
    QString about_;
    int kind_;
    bool defaultCompressed_ = false;
    std::vector<TKitListItem*> items_;
};

// A container of images that components draw from by list index (and image index).
class TKitCustomImageList : public TKitCustomContainer {
    Q_OBJECT
    Q_PROPERTY(bool DefaultCompressed READ DefaultCompressed WRITE SetDefaultCompressed)
public:
    TKitSavePixelFormat DefaultPixelFormat() const { return defaultPixelFormat_; }
    void SetDefaultPixelFormat(TKitSavePixelFormat value) { defaultPixelFormat_ = value; }

    // (1) the image the item draws from (null out of range).
    virtual const QImage* ImageCanvas(int listIndex) const = 0;
    // (2) where the image lies in it.
    virtual TRect ImageRect(int listIndex, int imageIndex) const = 0;
    // (3) selector 0 width, 1 height; 0 out of range or for another selector.
    virtual int ImageExtent(int listIndex, int selector) const = 0;
    // (4) how many images an item holds.
    virtual int ImageCount(int listIndex) const = 0;
    // (5)
    virtual bool IsValidImage(int listIndex, int imageIndex) const = 0;
    // (6) bitmap := a copy of the image.
    virtual void CopyImage(int listIndex, int imageIndex, QImage& bitmap) const = 0;
    // (7)
    virtual bool ImageMasked(int listIndex) const = 0;
    // (8) the image's colour table (empty out of range).
    virtual QList<QRgb> ImagePalette(int listIndex) const = 0;
    // (9) white (0xFFFFFF) out of range.
    virtual TColor ImageTransparentColor(int listIndex, int imageIndex) const = 0;
    // (10) the pixel at p of the image; white out of range.
    virtual TColor ImagePixel(int listIndex, int imageIndex, const TPoint& p) const = 0;
    // (11) at (x, y), the image's own size.
    void DrawImage(int listIndex, int imageIndex, QPainter& canvas, int x, int y) const;
    // (12) into target with the drawing flags of KitDrawCanvasArea.
    void DrawImageRect(int listIndex, int imageIndex, QPainter& canvas, const TRect& target, unsigned flags) const;
    // (13) as (12), with the colour for the transparency flags and the offset of the clip (kdClip).
    virtual void DrawImageEx(int listIndex, int imageIndex, QPainter& canvas, const TRect& target, TColor color,
                             int clipOffset, unsigned flags) const = 0;

protected:
    using TKitCustomContainer::TKitCustomContainer;
    void AssignDefaults(const TKitCustomContainer& source) override;

private:
    TKitSavePixelFormat defaultPixelFormat_ = spfDefault;
};

class TKitBitmapList : public TKitCustomImageList {
    Q_OBJECT
public:
    explicit TKitBitmapList(QObject* owner = nullptr) : TKitCustomImageList(owner, kitKindBitmapList) {}
    TKitBitmapListItem* Items(int index) const { return static_cast<TKitBitmapListItem*>(Item(index)); }
    const QImage* ImageCanvas(int listIndex) const override;
    TRect ImageRect(int listIndex, int imageIndex) const override;
    int ImageExtent(int listIndex, int selector) const override;
    int ImageCount(int listIndex) const override;
    bool IsValidImage(int listIndex, int imageIndex) const override;
    void CopyImage(int listIndex, int imageIndex, QImage& bitmap) const override;
    bool ImageMasked(int) const override { return false; }
    QList<QRgb> ImagePalette(int listIndex) const override;
    TColor ImageTransparentColor(int listIndex, int imageIndex) const override;
    TColor ImagePixel(int listIndex, int imageIndex, const TPoint& p) const override;
    void DrawImageEx(int listIndex, int imageIndex, QPainter& canvas, const TRect& target, TColor color,
                     int clipOffset, unsigned flags) const override;

protected:
    TKitListItem* CreateItem() override { return new TKitBitmapListItem(this); }

private:
    const QImage* BitmapAt(int listIndex) const;
};

class TKitImageList : public TKitCustomImageList {
    Q_OBJECT
public:
    explicit TKitImageList(QObject* owner = nullptr) : TKitCustomImageList(owner, kitKindImageList) {}
    TKitImageListItem* Items(int index) const { return static_cast<TKitImageListItem*>(Item(index)); }
    const QImage* ImageCanvas(int listIndex) const override;
    TRect ImageRect(int listIndex, int imageIndex) const override;
    int ImageExtent(int listIndex, int selector) const override;
    int ImageCount(int listIndex) const override;
    bool IsValidImage(int listIndex, int imageIndex) const override;
    void CopyImage(int listIndex, int imageIndex, QImage& bitmap) const override;
    bool ImageMasked(int listIndex) const override;
    QList<QRgb> ImagePalette(int listIndex) const override;
    TColor ImageTransparentColor(int listIndex, int imageIndex) const override;
    TColor ImagePixel(int listIndex, int imageIndex, const TPoint& p) const override;
    void DrawImageEx(int listIndex, int imageIndex, QPainter& canvas, const TRect& target, TColor color,
                     int clipOffset, unsigned flags) const override;

protected:
    TKitListItem* CreateItem() override { return new TKitImageListItem(this); }

private:
    const TKitImageListItem* ValidItem(int listIndex, int imageIndex) const;
};

class TKitStringList : public TKitCustomContainer {
    Q_OBJECT
    Q_PROPERTY(bool DefaultCompressed READ DefaultCompressed WRITE SetDefaultCompressed)
public:
    explicit TKitStringList(QObject* owner = nullptr) : TKitCustomContainer(owner, kitKindStringList) {}
    TKitStringListItem* Items(int index) const { return static_cast<TKitStringListItem*>(Item(index)); }

protected:
    TKitListItem* CreateItem() override { return new TKitStringListItem(this); }
};

class TKitWaveList : public TKitCustomContainer {
    Q_OBJECT
    Q_PROPERTY(bool DefaultCompressed READ DefaultCompressed WRITE SetDefaultCompressed)
public:
    explicit TKitWaveList(QObject* owner = nullptr) : TKitCustomContainer(owner, kitKindWaveList) {}
    TKitWaveListItem* Items(int index) const { return static_cast<TKitWaveListItem*>(Item(index)); }

protected:
    TKitListItem* CreateItem() override { return new TKitWaveListItem(this); }
};

// One list of each kind, made with the container.
class TKitContainer : public TKitBaseContainer {
    Q_OBJECT
public:
    explicit TKitContainer(QObject* owner = nullptr);
    TKitBitmapList* BitmapList() const { return bitmapList_; }
    TKitImageList* ImageList() const { return imageList_; }
    TKitStringList* StringList() const { return stringList_; }
    TKitWaveList* WaveList() const { return waveList_; }

private:
    TKitBitmapList* bitmapList_;
    TKitImageList* imageList_;
    TKitStringList* stringList_;
    TKitWaveList* waveList_;
};

// The global container, made on first use and freed at exit.
TKitContainer& KitGlobalContainer();
// Writes "KitBML30" or "KitIML30" when list is the global bitmap or image list, nothing otherwise.
void KitWriteGlobalListRef(platform::Stream& stream, const TKitCustomImageList* list);
// The global list a tag names; null for any other tag.
TKitCustomImageList* KitReadGlobalListRef(platform::Stream& stream);
bool KitIsGlobalList(const TKitCustomImageList* list);
