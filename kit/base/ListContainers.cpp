/*
 * Implements the kit's item containers. Change links pass container changes on to listeners. List
 * items carry a description, an ident and a compression flag, plus one payload: a bitmap, an image
 * strip, a string list or a wave. Containers own their items and save them as records. An image
 * item keeps its images side by side in one 32-bit strip, with an optional mask strip of the same
 * layout and one entry per cell holding its x offset. Item changes reach the container's Change,
 * which calls its links unless it is updating. The global container owns one bitmap, image, string
 * and wave list, and references to its two image lists are written as short tags.
 */
#include "kit/base/ListContainers.h"

#include "kit/base/KitDraw.h"
#include "kit/base/KitLZRW.h"
#include "kit/base/KitPayloads.h"

#include <QPainter>

#include <algorithm>

namespace {

// White is returned for any pixel outside the image and by lookups that find no item.
constexpr TColor kOutOfRangeColor = RGB(255, 255, 255);
// Tags written for references to the global lists. KitReadGlobalListRef compares against them
// exactly.
constexpr std::string_view kTagBitmapList = "KitBML30";
constexpr std::string_view kTagImageList = "KitIML30";

// Bounds are checked here, so callers can pass coordinates such as height - 1 of an empty image.
TColor PixelColor(const QImage& image, int x, int y) {
    if (image.isNull() || x < 0 || y < 0 || x >= image.width() || y >= image.height()) return kOutOfRangeColor;
    const QRgb c = image.pixel(x, y);
    return RGB(qRed(c), qGreen(c), qBlue(c));
}

// Converting to RGB32 lets loaded strips be treated like strips this file creates.
QImage AsStrip(const QImage& image) { return image.convertToFormat(QImage::Format_RGB32); }

// Copies width × height pixels from (sx, 0) of source to (dx, 0) of target (both 32-bit).
void CopyCells(QImage& target, int dx, const QImage& source, int sx, int width) {
    QPainter p(&target);
    // Source mode replaces the target pixels instead of blending with them.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPoint(dx, 0), source, QRect(sx, 0, width, source.height()));
}

QRect ToQRect(const TRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }

// The clip of the drawing flags: the target moved by the offset's signed low (x) and high (y) words.
void ClipToTarget(QPainter& canvas, const TRect& target, int clipOffset, unsigned flags) {
    if (!(flags & kdClip)) return;
    // The low word is cast to int16, so 0xFFFF reads as -1. For example, offset 0x0002FFFE gives
    // dx -2 and dy 2.
    const int dx = static_cast<std::int16_t>(clipOffset & 0xFFFF);
    const int dy = static_cast<std::int16_t>((static_cast<unsigned>(clipOffset) >> 16) & 0xFFFF);
    // IntersectClip narrows any clip already on the canvas. The caller's save and restore undo it.
    canvas.setClipRect(ToQRect(target).translated(dx, dy), Qt::IntersectClip);
}

} // namespace

// ---- change links

TKitChangeLink::~TKitChangeLink() {
    // A link that is still attached unregisters itself, so the container never calls a destroyed
    // link.
    if (sender_) sender_->RemoveChangeLink(this);
}

TKitBaseContainer::~TKitBaseContainer() {
    // Links that outlive the container are detached, so their destructors don't call back into it.
    for (TKitChangeLink* link : links_) link->sender_ = nullptr;
}

void TKitBaseContainer::AddChangeLink(TKitChangeLink* link) {
    if (!link) return;
    // A link belongs to at most one container, so attaching it moves it. Re-adding a link to the
    // same container removes it first, which keeps links_ free of duplicates.
    if (link->sender_) link->sender_->RemoveChangeLink(link);
    link->sender_ = this;
    links_.push_back(link);
}

void TKitBaseContainer::RemoveChangeLink(TKitChangeLink* link) {
    if (!link) return;
    const auto it = std::find(links_.begin(), links_.end(), link);
    // Links this container does not hold are ignored and keep their sender_.
    if (it == links_.end()) return;
    links_.erase(it);
    link->sender_ = nullptr;
}

void TKitBaseContainer::Change() {
    // Changes made while updating are not passed on to the links here.
    if (IsUpdating()) return;
    // A handler may add or remove links: walk a copy, skipping links that have gone.
    const std::vector<TKitChangeLink*> links = links_;
    for (TKitChangeLink* link : links)
        if (std::find(links_.begin(), links_.end(), link) != links_.end() && link->OnChange) link->OnChange(this);
    // The base component's change runs after every link has been called.
    TKitComponent::Change();
}

// ---- items

TKitListItem::~TKitListItem() {
    // A deleted item removes itself from its container's list.
    if (container_) container_->ItemGone(this);
}

void TKitListItem::SetDescription(const QString& value) {
    if (value == description_) return;
    description_ = value;
    Change();
}

void TKitListItem::SetIdent(int value) {
    // The ident is stored in 16 bits, so 65537 becomes 1. A value that truncates to the current
    // ident changes nothing.
    const auto ident = static_cast<std::uint16_t>(value);
    if (ident == ident_) return;
    ident_ = ident;
    Change();
}

void TKitListItem::SetCompressed(bool value) {
    if (value == compressed_) return;
    compressed_ = value;
    Change();
}

void TKitListItem::Change() {
    TKitComponent::Change();
    // Each item change also fires its container's Change, and so reaches the container's links.
    if (container_) container_->Change();
}

void TKitListItem::Assign(const platform::TPersistent* source) {
    const auto* item = dynamic_cast<const TKitListItem*>(source);
    // Fields are copied only between items of exactly the same class. Other sources go to the base
    // Assign.
    if (!item || item->metaObject() != metaObject()) {
        TKitComponent::Assign(source);
        return;
    }
    if (item == this) return;
    // If the item was already updating, this call leaves ending the update to the outer caller.
    const bool wasUpdating = IsUpdating();
    BeginUpdate();
    description_ = item->description_;
    ident_ = item->ident_;
    compressed_ = item->compressed_;
    SetSavePixelFormat(item->SavePixelFormat());
    // AssignPayload may cast source to its own type, because the metaObject check above guarantees
    // the classes match.
    AssignPayload(*item);
    if (!wasUpdating) EndUpdate(true);
}

TKitItemRecord TKitListItem::Record() const {
    TKitItemRecord record;
    record.Compressed = compressed_;
    record.Description = description_.toStdString();
    record.Ident = ident_;
    record.PixelFormat = SavePixelFormat();
    // The subclass adds its payload after the common fields.
    PayloadToRecord(record);
    return record;
}

void TKitListItem::SetRecord(const TKitItemRecord& record) {
    compressed_ = record.Compressed;
    description_ = QString::fromStdString(record.Description);
    ident_ = record.Ident;
    SetSavePixelFormat(record.PixelFormat);
    // Unlike the setters, this sets the fields directly and fires Change once at the end.
    PayloadFromRecord(record);
    Change();
}

// Kind() selects the record layout for both writing and reading.
void TKitListItem::WriteRecord(platform::Stream& stream) const { KitWriteItemRecord(stream, Kind(), Record()); }

void TKitListItem::ReadRecord(platform::Stream& stream) { SetRecord(KitReadItemRecord(stream, Kind())); }

void TKitBitmapListItem::SetBitmap(const QImage& value) {
    // Signals Change even when the image is equal to the current one.
    bitmap_ = value;
    Change();
}

void TKitBitmapListItem::SetPixelFormat(TKitSavePixelFormat value) {
    if (value == pixelFormat_) return;
    pixelFormat_ = value;
    Change();
}

void TKitBitmapListItem::PayloadToRecord(TKitItemRecord& record) const {
    // The item's compression flag and pixel format code go into the payload.
    record.Payload = KitBitmapPayload(bitmap_, Compressed(), KitPixelFormatCode(pixelFormat_));
}

void TKitBitmapListItem::PayloadFromRecord(const TKitItemRecord& record) { bitmap_ = KitBitmapOfPayload(record.Payload); }

void TKitBitmapListItem::AssignPayload(const TKitListItem& source) {
    bitmap_ = static_cast<const TKitBitmapListItem&>(source).bitmap_;
}

// ---- image items

void TKitImageListItem::SetMasked(bool value) {
    if (value == masked_) return;
    masked_ = value;
    // Turning masking on creates an all-black, opaque mask as wide as the strip. Turning it off
    // drops the mask.
    mask_ = value ? NewMask(strip_.width()) : QImage();
    // Rebuilding the entries gives each of them the new masked flag.
    RebuildEntries(Count());
    Change();
}

void TKitImageListItem::SetHeight(int value) {
    // Non-positive sizes are ignored. A real change clears every image, because the strip layout
    // depends on the cell size.
    if (value <= 0 || value == height_) return;
    height_ = value;
    Clear();
}

void TKitImageListItem::SetWidth(int value) {
    if (value <= 0 || value == width_) return;
    width_ = value;
    Clear();
}

void TKitImageListItem::SetPixelFormat(TKitSavePixelFormat value) {
    if (value == pixelFormat_) return;
    pixelFormat_ = value;
    Change();
}

TRect TKitImageListItem::CellRect(int index) const {
    if (index < 0 || index >= Count()) return {};
    // The cell's x offset comes from its entry. For example, with width 16, image 3 starts at 48.
    const int x = entries_[static_cast<std::size_t>(index)].Offset;
    return Rect(x, 0, x + width_, height_);
}

void TKitImageListItem::Clear() {
    strip_ = QImage();
    mask_ = QImage();
    entries_.clear();
    Change();
}

// Opaque (black) everywhere; null for an empty strip.
QImage TKitImageListItem::NewMask(int width) const {
    if (width <= 0) return QImage();
    QImage mask(width, height_, QImage::Format_RGB32);
    mask.fill(Qt::black);
    return mask;
}

void TKitImageListItem::RebuildEntries(int count) {
    // Each offset is i × width_, truncated to 16 bits.
    entries_.assign(static_cast<std::size_t>(count), {});
    for (int i = 0; i < count; ++i)
        entries_[static_cast<std::size_t>(i)] = {static_cast<std::uint16_t>(i * width_), masked_};
}

void TKitImageListItem::AddImages(const TKitImageListItem& other) {
    // Cells are copied pixel for pixel, so both items must have the same cell size.
    if (other.width_ != width_ || other.height_ != height_) throw EInvalidGraphicOperation("Invalid image size");
    const int added = other.Count();
    if (added == 0) return;
    // The width is computed in 64 bits, so the product cannot overflow int before it is compared.
    const std::int64_t newWidth = std::int64_t{Count() + added} * width_;
    if (newWidth > MaxStripWidth) throw EInvalidGraphicOperation("Too many images");
    const int oldWidth = Count() * width_;
    // A new strip is built and swapped in only after every copy, so the throws above leave the
    // item unchanged.
    QImage strip(static_cast<int>(newWidth), height_, QImage::Format_RGB32);
    strip.fill(Qt::black);
    if (oldWidth > 0) CopyCells(strip, 0, strip_, 0, oldWidth);
    // Appends added × width_ pixels taken from the start of the other strip.
    CopyCells(strip, oldWidth, other.strip_, 0, added * width_);
    if (masked_) {
        // The new mask starts opaque, so images from an unmasked source stay fully visible.
        QImage mask = NewMask(static_cast<int>(newWidth));
        if (oldWidth > 0) CopyCells(mask, 0, mask_, 0, oldWidth);
        if (other.masked_) CopyCells(mask, oldWidth, other.mask_, 0, added * width_);
        mask_ = std::move(mask);
    }
    strip_ = std::move(strip);
    // The new entries take this item's masked flag, not the other item's.
    for (int i = 0; i < added; ++i) entries_.push_back({static_cast<std::uint16_t>(oldWidth + i * width_), masked_});
    Change();
}

void TKitImageListItem::PayloadToRecord(TKitItemRecord& record) const {
    TKitImageRecord& images = record.Images;
    const int count = Count();
    images.Height = height_;
    images.Width = width_;
    images.AllocBy = allocBy_;
    images.Masked = masked_;
    images.Count = count;
    if (count == 0) return;
    // the strips are trimmed to the images they hold
    images.Strip = KitBitmapPayload(strip_.copy(0, 0, count * width_, height_), Compressed(), KitPixelFormatCode(pixelFormat_));
    // The mask strip is always saved with pixel format code 2, whatever pixelFormat_ is.
    if (masked_) images.Mask = KitBitmapPayload(mask_.copy(0, 0, count * width_, height_), Compressed(), 2);
}

// The record's header is checked where it is read; here the strips must hold every image.
void TKitImageListItem::PayloadFromRecord(const TKitItemRecord& record) {
    const TKitImageRecord& images = record.Images;
    strip_ = QImage();
    mask_ = QImage();
    entries_.clear();
    height_ = images.Height;
    width_ = images.Width;
    allocBy_ = images.AllocBy;
    masked_ = images.Masked;
    // An empty record sets the geometry and leaves no strips.
    if (images.Count == 0) return;
    const int stripWidth = images.Count * width_;
    const auto strip = [&](const std::vector<std::uint8_t>& payload) {
        const QImage image = KitBitmapOfPayload(payload);
        // A decoded strip narrower or shorter than the stated images raises EReadError, and a
        // larger one is cropped. For example, 3 images of width 16 need at least 48 columns.
        if (image.width() < stripWidth || image.height() < height_) throw platform::EReadError();
        return AsStrip(image.copy(0, 0, stripWidth, height_));
    };
    strip_ = strip(images.Strip);
    if (masked_) mask_ = strip(images.Mask);
    // The entries are regenerated from the count, with offsets of i × width.
    RebuildEntries(images.Count);
}

void TKitImageListItem::AssignPayload(const TKitListItem& source) {
    const auto& other = static_cast<const TKitImageListItem&>(source);
    // An item without images takes the other's geometry first, so that assigning into a fresh
    // item of another size copies instead of failing.
    if (Count() == 0) {
        width_ = other.width_;
        height_ = other.height_;
        allocBy_ = other.allocBy_;
        masked_ = other.masked_;
        strip_ = QImage();
        mask_ = QImage();
    }
    // An item that already holds images appends the other's, and AddImages throws if the sizes
    // differ.
    AddImages(other);
}

// ---- string and wave items

void TKitStringListItem::SetItems(const QStringList& value) {
    items_ = value;
    Change();
}

void TKitStringListItem::PayloadToRecord(TKitItemRecord& record) const {
    // An empty list leaves the record's Payload untouched.
    if (!items_.isEmpty()) record.Payload = KitStringListPayload(items_);
}

void TKitStringListItem::PayloadFromRecord(const TKitItemRecord& record) { items_ = KitStringListOfPayload(record.Payload); }

void TKitStringListItem::AssignPayload(const TKitListItem& source) {
    items_ = static_cast<const TKitStringListItem&>(source).items_;
}

TKitWaveListItem::TKitWaveListItem(QObject* owner) : TKitListItem(owner) {
    // Changes to the embedded wave become the item's own Change, which reaches the container.
    wave_.OnChange = [this](TKitObject*) { Change(); };
}

void TKitWaveListItem::PayloadToRecord(TKitItemRecord& record) const {
    if (const platform::MemoryStream* data = wave_.Data()) record.Payload = data->Data();
}

// The wave validates its bytes; none clears it.
void TKitWaveListItem::PayloadFromRecord(const TKitItemRecord& record) {
    // An empty payload reads as an empty stream, which clears the wave.
    platform::ByteViewStream bytes(record.Payload.data(), record.Payload.size());
    wave_.LoadFromStream(bytes);
}

void TKitWaveListItem::AssignPayload(const TKitListItem& source) {
    // The wave's Assign copies the source's bytes and signals the change.
    wave_.Assign(&static_cast<const TKitWaveListItem&>(source).wave_);
}

// ---- containers

TKitCustomContainer::~TKitCustomContainer() {
    for (TKitListItem* item : items_) {
        // container_ is cleared first, so the item's destructor does not call ItemGone on a
        // container that is being destroyed.
        item->container_ = nullptr;
        delete item;
    }
}

TKitListItem* TKitCustomContainer::Item(int index) const {
    return index >= 0 && index < Count() ? items_[static_cast<std::size_t>(index)] : nullptr;
}

// Removes every occurrence of the item without deleting it.
void TKitCustomContainer::ItemGone(TKitListItem* item) { std::erase(items_, item); }

void TKitCustomContainer::Clear() {
    std::vector<TKitListItem*> items;
    // Items are detached and deleted from a local copy, so items_ is already empty while their
    // destructors run.
    items.swap(items_);
    for (TKitListItem* item : items) {
        item->container_ = nullptr;
        delete item;
    }
    Change();
}

int TKitCustomContainer::Add(TKitListItem* item) {
    if (!item) {
        // A null argument makes a new item with the container's default compression. Image lists
        // also give it their default pixel format.
        item = CreateItem();
        item->compressed_ = defaultCompressed_;
        if (const auto* images = dynamic_cast<const TKitCustomImageList*>(this))
            item->SetSavePixelFormat(images->DefaultPixelFormat());
    } else if (item->container_) {
        // An item that belongs to a container leaves it first. An item already in this container
        // is moved to the end.
        item->container_->ItemGone(item);
    }
    // The container becomes the item's Qt parent.
    item->setParent(this);
    item->container_ = this;
    items_.push_back(item);
    Change();
    // Returns the new item's index, which is the last position.
    return Count() - 1;
}

void TKitCustomContainer::Assign(const platform::TPersistent* source) {
    const auto* other = dynamic_cast<const TKitCustomContainer*>(source);
    // Only containers of exactly the same class are copied item by item.
    if (!other || other->metaObject() != metaObject()) {
        TKitBaseContainer::Assign(source);
        return;
    }
    if (other == this) return;
    BeginUpdate();
    try {
        Clear();
        AssignDefaults(*other);
        // Each source item is copied into a fresh item created by Add(), which gets the defaults
        // just copied.
        for (const TKitListItem* item : other->items_) Item(Add())->Assign(item);
    } catch (...) {
        EndUpdate(true);
        throw;
    }
    EndUpdate(true);
}

void TKitCustomContainer::SaveToStream(platform::Stream& stream, bool indexed) const {
    std::vector<TKitItemRecord> records;
    records.reserve(items_.size());
    for (const TKitListItem* item : items_) records.push_back(item->Record());
    // The indexed flag is passed on to choose the stream layout.
    KitWriteContainerStream(stream, kind_, records, indexed);
}

void TKitCustomContainer::LoadFromStream(platform::Stream& stream, bool indexed) {
    BeginUpdate();
    try {
        Clear();
        // The whole stream is read and checked before the first item is made.
        for (const TKitItemRecord& record : KitReadContainerStream(stream, kind_, indexed)) Item(Add())->SetRecord(record);
    } catch (...) {
        // On failure the partly loaded items are cleared, so the container is left empty.
        Clear();
        EndUpdate(true);
        throw;
    }
    EndUpdate(true);
}

void TKitCustomImageList::AssignDefaults(const TKitCustomContainer& source) {
    TKitCustomContainer::AssignDefaults(source);
    // The source is cast without a check, because Assign calls this only for containers of the
    // same class.
    defaultPixelFormat_ = static_cast<const TKitCustomImageList&>(source).defaultPixelFormat_;
}

void TKitCustomImageList::DrawImage(int listIndex, int imageIndex, QPainter& canvas, int x, int y) const {
    const TRect cell = ImageRect(listIndex, imageIndex);
    // The target takes the cell's size, so the image is drawn unscaled at (x, y).
    DrawImageRect(listIndex, imageIndex, canvas, Rect(x, y, x + cell.Width(), y + cell.Height()), 0);
}

void TKitCustomImageList::DrawImageRect(int listIndex, int imageIndex, QPainter& canvas, const TRect& target,
                                        unsigned flags) const {
    // Plain drawing uses the image's own transparent colour and no clip offset.
    DrawImageEx(listIndex, imageIndex, canvas, target, ImageTransparentColor(listIndex, imageIndex), 0, flags);
}

// ---- bitmap list

const QImage* TKitBitmapList::BitmapAt(int listIndex) const {
    const TKitBitmapListItem* item = Items(listIndex);
    // Returns null for an index outside the list.
    return item ? &item->Bitmap() : nullptr;
}

const QImage* TKitBitmapList::ImageCanvas(int listIndex) const { return BitmapAt(listIndex); }

TRect TKitBitmapList::ImageRect(int listIndex, int) const {
    const QImage* bitmap = BitmapAt(listIndex);
    return bitmap ? Rect(0, 0, bitmap->width(), bitmap->height()) : TRect{};
}

int TKitBitmapList::ImageExtent(int listIndex, int selector) const {
    const QImage* bitmap = BitmapAt(listIndex);
    if (!bitmap) return 0;
    // Selector 0 gives the width, 1 the height, and anything else 0.
    return selector == 0 ? bitmap->width() : selector == 1 ? bitmap->height() : 0;
}

int TKitBitmapList::ImageCount(int listIndex) const {
    const QImage* bitmap = BitmapAt(listIndex);
    // A bitmap list item holds either one image or none.
    return bitmap && !bitmap->isNull() ? 1 : 0;
}

bool TKitBitmapList::IsValidImage(int listIndex, int) const { return ImageCount(listIndex) == 1; }

void TKitBitmapList::CopyImage(int listIndex, int, QImage& bitmap) const {
    if (const QImage* source = BitmapAt(listIndex)) bitmap = *source;
}

QList<QRgb> TKitBitmapList::ImagePalette(int listIndex) const {
    const QImage* bitmap = BitmapAt(listIndex);
    return bitmap ? bitmap->colorTable() : QList<QRgb>{};
}

// A bitmap's own transparent colour is its bottom-left pixel.
TColor TKitBitmapList::ImageTransparentColor(int listIndex, int) const {
    const QImage* bitmap = BitmapAt(listIndex);
    // For an empty bitmap, the pixel lookup falls out of range and returns white.
    return bitmap ? PixelColor(*bitmap, 0, bitmap->height() - 1) : kOutOfRangeColor;
}

TColor TKitBitmapList::ImagePixel(int listIndex, int, const TPoint& p) const {
    const QImage* bitmap = BitmapAt(listIndex);
    return bitmap ? PixelColor(*bitmap, p.X, p.Y) : kOutOfRangeColor;
}

void TKitBitmapList::DrawImageEx(int listIndex, int, QPainter& canvas, const TRect& target, TColor color,
                                 int clipOffset, unsigned flags) const {
    // Only valid bitmaps are drawn, and imageIndex is ignored.
    if (!IsValidImage(listIndex, 0)) return;
    KitDrawBitmapArea(canvas, target, *BitmapAt(listIndex), color, clipOffset, flags);
}

// ---- image list

const TKitImageListItem* TKitImageList::ValidItem(int listIndex, int imageIndex) const {
    const TKitImageListItem* item = Items(listIndex);
    // Returns the item only when imageIndex names one of its cells.
    return item && imageIndex >= 0 && imageIndex < item->Count() ? item : nullptr;
}

const QImage* TKitImageList::ImageCanvas(int listIndex) const {
    const TKitImageListItem* item = Items(listIndex);
    return item ? &item->Strip() : nullptr;
}

TRect TKitImageList::ImageRect(int listIndex, int imageIndex) const {
    const TKitImageListItem* item = ValidItem(listIndex, imageIndex);
    return item ? item->CellRect(imageIndex) : TRect{};
}

int TKitImageList::ImageExtent(int listIndex, int selector) const {
    const TKitImageListItem* item = Items(listIndex);
    if (!item) return 0;
    return selector == 0 ? item->Width() : selector == 1 ? item->Height() : 0;
}

int TKitImageList::ImageCount(int listIndex) const {
    const TKitImageListItem* item = Items(listIndex);
    // A missing item gives -1, where the bitmap list gives 0.
    return item ? item->Count() : -1;
}

bool TKitImageList::IsValidImage(int listIndex, int imageIndex) const { return ValidItem(listIndex, imageIndex); }

void TKitImageList::CopyImage(int listIndex, int imageIndex, QImage& bitmap) const {
    const TKitImageListItem* item = ValidItem(listIndex, imageIndex);
    if (!item) return;
    // Copies one cell's rectangle out of the strip.
    bitmap = item->Strip().copy(ToQRect(item->CellRect(imageIndex)));
}

bool TKitImageList::ImageMasked(int listIndex) const {
    const TKitImageListItem* item = Items(listIndex);
    return item && item->Masked();
}

QList<QRgb> TKitImageList::ImagePalette(int listIndex) const {
    const TKitImageListItem* item = Items(listIndex);
    return item ? item->Strip().colorTable() : QList<QRgb>{};
}

// The strip pixel at the cell's bottom-left.
TColor TKitImageList::ImageTransparentColor(int listIndex, int imageIndex) const {
    const TKitImageListItem* item = ValidItem(listIndex, imageIndex);
    if (!item) return kOutOfRangeColor;
    const TRect cell = item->CellRect(imageIndex);
    // cell.Bottom - 1 is the cell's last row, so with height 16 this reads row 15 at x =
    // cell.Left.
    return PixelColor(item->Strip(), cell.Left, cell.Bottom - 1);
}

TColor TKitImageList::ImagePixel(int listIndex, int imageIndex, const TPoint& p) const {
    const TKitImageListItem* item = ValidItem(listIndex, imageIndex);
    // Only x is checked against the cell. y is left to PixelColor's bounds check on the whole
    // strip.
    if (!item || p.X < 0 || p.X >= item->Width()) return kOutOfRangeColor;
    return PixelColor(item->Strip(), item->CellRect(imageIndex).Left + p.X, p.Y);
}

// Masked images go through their mask cell (white = transparent); others are copied.
void TKitImageList::DrawImageEx(int listIndex, int imageIndex, QPainter& canvas, const TRect& target, TColor color,
                                int clipOffset, unsigned flags) const {
    const TKitImageListItem* item = ValidItem(listIndex, imageIndex);
    if (!item) return;
    canvas.save();
    ClipToTarget(canvas, target, clipOffset, flags);
    TRect drawn;
    // An entry marked masked is still drawn plainly when the item has no mask strip.
    const bool masked = item->Entries()[static_cast<std::size_t>(imageIndex)].Masked && !item->MaskStrip().isNull();
    // Clipping has already been applied here and the palette flag is dropped, so neither is passed
    // to KitDrawCanvasArea.
    unsigned drawFlags = flags & ~(kdClip | kdPalette);
    // The mask takes the place of transparent-colour and brush-copy drawing.
    if (masked) drawFlags = (drawFlags & ~(kdTransparentColor | kdBrushCopy)) | kdMask;
    KitDrawCanvasArea(canvas, target, item->Strip(), drawn, masked ? &item->MaskStrip() : nullptr, color, drawFlags,
                      item->CellRect(imageIndex));
    // Restoring the canvas removes the clip set by ClipToTarget.
    canvas.restore();
}

// ---- the global container

TKitContainer::TKitContainer(QObject* owner)
    : TKitBaseContainer(owner), bitmapList_(new TKitBitmapList(this)), imageList_(new TKitImageList(this)),
      stringList_(new TKitStringList(this)), waveList_(new TKitWaveList(this)) {}

TKitContainer& KitGlobalContainer() {
    // Created on first use and shared for the rest of the run.
    static TKitContainer container;
    return container;
}

bool KitIsGlobalList(const TKitCustomImageList* list) {
    if (!list) return false;
    const TKitContainer& global = KitGlobalContainer();
    // Only the global container's bitmap list and image list count.
    return list == global.BitmapList() || list == global.ImageList();
}

void KitWriteGlobalListRef(platform::Stream& stream, const TKitCustomImageList* list) {
    const TKitContainer& global = KitGlobalContainer();
    // A list other than the two global ones writes no tag.
    if (list && list == global.BitmapList()) KitWriteShortString(stream, std::string(kTagBitmapList));
    if (list && list == global.ImageList()) KitWriteShortString(stream, std::string(kTagImageList));
}

TKitCustomImageList* KitReadGlobalListRef(platform::Stream& stream) {
    const std::string tag = KitReadShortString(stream);
    if (tag == kTagBitmapList) return KitGlobalContainer().BitmapList();
    if (tag == kTagImageList) return KitGlobalContainer().ImageList();
    // Any unknown tag gives null.
    return nullptr;
}
