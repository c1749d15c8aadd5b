// TToolbarButtonX: states, groups, repeat, drop-down menus, hot tracking and painting; the
// shared glyph image lists.
#include "kit/toolbarx/ToolbarButtonX.h"

#include "kit/toolbarx/ToolWindowX.h"
#include "kit/toolbarx/ToolbarX.h"
#include "platform/Exception.h"
#include "platform/qt/GdiDraw.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>

#include <algorithm>

namespace {

// Module-wide state shared by all buttons.
struct Shared {
    // Glyph lists shared by every TButtonGlyph. StateImage creates the cache on first use, and the
    // last glyph's destructor drops it, but only once every list in it is empty.
    std::unique_ptr<TGlyphCache> cache;
    // Count of live TButtonGlyph objects. The shared cache is reset only when this count reaches
    // zero and the cache reports Empty.
    int glyphs = 0;
    // One poll timer for all buttons, owned by qApp. Each tick calls MouseLeft on the tracked
    // button once the widget under the cursor is no longer that button, and the timer stops itself
    // when nothing is tracked.
    QPointer<QTimer> hoverTimer;
    // The single hot button at any moment. As a QPointer it reads null once that button is
    // deleted, so the timer and hooks never reach a dead button.
    QPointer<TToolbarButtonX> tracked;
    // The cached checkerboard, kept with the two colours it was built from so that DownPattern
    // rebuilds it after the system colours change.
    QPixmap pattern;
    QRgb patternFace = 0;
    QRgb patternHighlight = 0;
    // Count of live buttons. The first constructor creates the hover timer, and the last
    // destructor deletes it and frees the pattern.
    int buttons = 0;
};
// Function-local static, so the shared state is built on first use by whichever button or glyph
// asks first.
Shared& S() {
    static Shared s;
    return s;
}

// Reduces a TColor, system colours included, to plain RGB so it can be compared with image pixels.
QRgb SysRgb(TColor c) { return platform::ToQColor(c).rgb(); }

// Button face with highlight pixels where row and column parity agree.
const QPixmap& DownPattern() {
    Shared& s = S();
    const QRgb face = SysRgb(clBtnFace);
    const QRgb light = SysRgb(clBtnHighlight);
    // The pattern is rebuilt when it is missing or when the face or highlight colour differs from
    // the pair it was made with, so a palette change takes effect on the next paint.
    if (s.pattern.isNull() || s.patternFace != face || s.patternHighlight != light) {
        QImage img(8, 8, QImage::Format_RGB32);
        // Pixels where x and y share parity get the highlight: (0,0) and (1,1) are light, (1,0)
        // and (0,1) are face. The size of 8 is even, so tiling continues the checkerboard without
        // a seam.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) img.setPixel(x, y, (x % 2) == (y % 2) ? light : face);
        s.pattern = QPixmap::fromImage(img);
        s.patternFace = face;
        s.patternHighlight = light;
    }
    return s.pattern;
}

// Starts fully transparent, so any pixel the generators never set stays invisible when drawn.
QImage Blank(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    return img;
}

bool IsWhiteOrSilver(QRgb c) {
    // Alpha is dropped, so a white or silver pixel matches whatever its opacity.
    const QRgb rgb = c & 0xFFFFFF;
    return rgb == 0xFFFFFF || rgb == 0xC0C0C0;
}

// The colour of img nearest to target: exact for direct colours, the nearest table entry for indexed ones.
QRgb NearestColour(const QImage& img, QRgb target) {
    // A direct-colour image has no table, so the target is returned unchanged and later
    // comparisons are exact.
    if (img.colorTable().isEmpty()) return target;
    QRgb best = target;
    // Squared RGB distance, where the first of several equal entries wins. For a black target,
    // (0,0,128) scores 16384 and (64,64,64) scores 12288, so the grey entry is chosen.
    int bestDistance = INT_MAX;
    for (QRgb c : img.colorTable()) {
        const int dr = qRed(c) - qRed(target), dg = qGreen(c) - qGreen(target), db = qBlue(c) - qBlue(target);
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = c;
        }
    }
    return best;
}

bool Opaque(const QImage& mask, QRgb transparent, const QImage& cell, int x, int y) {
    // With a mask, a pixel counts as opaque when its mask pixel is non-transparent and black.
    // Without a mask, it must differ in RGB from the transparent colour and have non-zero alpha.
    if (!mask.isNull()) return qAlpha(mask.pixel(x, y)) != 0 && (mask.pixel(x, y) & 0xFFFFFF) == 0;
    return (cell.pixel(x, y) & 0xFFFFFF) != (transparent & 0xFFFFFF) && qAlpha(cell.pixel(x, y)) != 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Image lists

TCustomImageList::TCustomImageList(int width, int height, QObject* owner) : QObject(owner), width_(width), height_(height) {}

int TCustomImageList::Add(const QImage& image) {
    // Every image is converted to ARGB32 and scaled to the list's size, aspect ratio ignored.
    // Changed is emitted and OnChange called, and the index of the new last entry is returned.
    images_.push_back(image.convertToFormat(QImage::Format_ARGB32).scaled(width_, height_));
    emit Changed();
    if (OnChange) OnChange();
    return Count() - 1;
}

QImage TCustomImageList::Image(int index) const {
    // An index out of range gives a null image rather than an error.
    return index >= 0 && index < Count() ? images_[index] : QImage();
}

int TGlyphList::Add(const QImage& image) {
    // An image smaller than the list size throws. A larger one is cropped to its top-left width_
    // by height_ area below.
    if (image.width() < width_ || image.height() < height_) throw platform::EInvalidOperation("Invalid image size");
    // The first freed slot is reused, so indexes other glyphs hold stay valid. With used_ of
    // {true, false, true}, the new image goes to index 1.
    const auto freeSlot = std::find(used_.begin(), used_.end(), false);
    const int index = static_cast<int>(freeSlot - used_.begin());
    const QImage copy = image.copy(0, 0, width_, height_).convertToFormat(QImage::Format_ARGB32);
    if (copy.isNull()) throw platform::EInvalidOperation("Unable to Replace Image");
    // No free slot, so the list grows by one and the index equals the old size.
    if (freeSlot == used_.end()) {
        used_.push_back(true);
        images_.push_back(copy);
    } else {
        *freeSlot = true;
        images_[index] = copy;
    }
    // count_ counts occupied slots, not vector length. It returns to zero once every image is
    // deleted, which lets ReturnList remove the list.
    ++count_;
    return index;
}

// Pixels whose RGB equals the transparent colour become fully transparent zero pixels before Add,
// which may still throw for a size below the list's.
int TGlyphList::AddMasked(const QImage& bitmap, QRgb transparent) {
    QImage img = bitmap.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) == (transparent & 0xFFFFFF)) img.setPixel(x, y, 0);
    return Add(img);
}

void TGlyphList::Delete(int index) {
    // Out-of-range or already-free indexes are ignored, so deleting the same index twice cannot
    // push count_ below the real number of images.
    if (index < 0 || index >= static_cast<int>(used_.size()) || !used_[index]) return;
    used_[index] = false;
    // The slot keeps its place for reuse by Add, and only the image data is released.
    images_[index] = QImage();
    --count_;
}

TGlyphList& TGlyphCache::GetList(int width, int height) {
    // Linear search on exact size, where a first request for a size creates the list. Entries hold
    // the list through unique_ptr, so a returned reference stays valid when the vector grows.
    for (Entry& e : lists_)
        if (e.Width == width && e.Height == height) return *e.List;
    lists_.push_back({width, height, std::make_unique<TGlyphList>(width, height)});
    return *lists_.back().List;
}

void TGlyphCache::ReturnList(int width, int height) {
    // Only a list of this size that holds no images is removed. A list still used by other glyphs
    // stays.
    lists_.erase(std::remove_if(lists_.begin(), lists_.end(),
                                [&](const Entry& e) { return e.Width == width && e.Height == height && e.List->Count() == 0; }),
                 lists_.end());
}

// ---------------------------------------------------------------------------------------------
// Glyph images

namespace toolbarx {

int NumGlyphsFor(int width, int height) {
    // A strip is read as square cells side by side. A width that is a multiple of the height with
    // a ratio below 6 gives that many cells: 64x16 gives 4, while 96x16 (ratio 6) and 40x16 (not a
    // multiple) give 1.
    if (height <= 0 || width <= 0 || width % height != 0) return 1;
    const int ratio = width / height;
    return ratio < 6 ? ratio : 1;
}

// Builds an embossed silhouette one pixel wider and taller than the cell. Shape pixels are drawn
// in the highlight colour offset by (1,1), then in the shadow colour at their own place.
QImage DisabledImage(const QImage& cellIn, const QImage& mask, QRgb transparent, bool oldStyle, QRgb highlight,
                     QRgb shadow) {
    const QImage cell = cellIn.convertToFormat(QImage::Format_ARGB32);
    // For an indexed image, "black" is the nearest entry in its colour table, so a palette without
    // pure black still yields a shape.
    const QRgb black = NearestColour(cellIn, qRgb(0, 0, 0)) & 0xFFFFFF;
    QImage out = Blank(cell.width() + 1, cell.height() + 1);
    const auto shape = [&](int x, int y) {
        const QRgb c = cell.pixel(x, y);
        // The old style takes only black opaque pixels as the shape. The other style takes every
        // opaque pixel that is not white or silver.
        if (oldStyle) return (c & 0xFFFFFF) == black && Opaque(mask, transparent, cell, x, y);
        return !IsWhiteOrSilver(c) && Opaque(mask, transparent, cell, x, y);
    };
    for (int y = 0; y < cell.height(); ++y)
        for (int x = 0; x < cell.width(); ++x)
            if (shape(x, y)) out.setPixel(x + 1, y + 1, highlight | 0xFF000000);
    // The shadow pass runs second so it overwrites the highlight wherever the two overlap, leaving
    // highlight visible only along the lower-right edge.
    for (int y = 0; y < cell.height(); ++y)
        for (int x = 0; x < cell.width(); ++x)
            if (shape(x, y)) out.setPixel(x, y, shadow | 0xFF000000);
    return out;
}

// Used for a strip that has its own disabled cell. White pixels become the highlight colour, grey
// pixels the shadow, and other opaque colours are kept. The output is one pixel larger, with the
// extra row and column left transparent.
QImage RecolouredDisabledImage(const QImage& cellIn, const QImage& mask, QRgb transparent, QRgb highlight, QRgb shadow) {
    const QImage cell = cellIn.convertToFormat(QImage::Format_ARGB32);
    const QRgb white = NearestColour(cellIn, qRgb(255, 255, 255)) & 0xFFFFFF;
    const QRgb grey = NearestColour(cellIn, qRgb(128, 128, 128)) & 0xFFFFFF;
    QImage out = Blank(cell.width() + 1, cell.height() + 1);
    for (int y = 0; y < cell.height(); ++y)
        for (int x = 0; x < cell.width(); ++x) {
            if (!Opaque(mask, transparent, cell, x, y)) continue;
            const QRgb c = cell.pixel(x, y) & 0xFFFFFF;
            out.setPixel(x, y, (c == white ? highlight : c == grey ? shadow : c) | 0xFF000000);
        }
    return out;
}

ButtonLayoutResult CalcButtonLayout(const QRect& content, QSize glyph, QSize text, bool arrow, TButtonLayout layout,
                                    int margin, int spacing) {
    // The width reserved for the drop-down triangle is taken from the area used to place glyph and
    // caption.
    const int arrowWidth = arrow ? 9 : 0;
    const QSize area(content.width() - arrowWidth, content.height());
    const bool sideways = layout == blGlyphLeft || layout == blGlyphRight;
    // Spacing lies only between two parts, so with one part missing it is zero, and the missing
    // part counts as 0x0.
    if (glyph.isEmpty() || text.isEmpty()) spacing = 0;
    if (glyph.isEmpty()) glyph = QSize(0, 0);
    if (text.isEmpty()) text = QSize(0, 0);
    QPoint g, t;
    // centred across
    if (sideways) {
        // Centring across the layout axis, where +1 rounds an odd leftover toward the far side. A
        // height of 22 with a 16-high glyph gives (22-16+1)/2 = 3.
        g.setY((area.height() - glyph.height() + 1) / 2);
        t.setY((area.height() - text.height() + 1) / 2);
    } else {
        g.setX((area.width() - glyph.width() + 1) / 2);
        t.setX((area.width() - text.width() + 1) / 2);
    }
    const int extent = sideways ? area.width() : area.height();
    const int glyphAlong = sideways ? glyph.width() : glyph.height();
    const int textAlong = sideways ? text.width() : text.height();
    // A value of -1 means automatic. When both are automatic, the free space is split into three
    // equal parts: extent 60, glyph 16 and text 20 give margin = spacing = 8.
    if (margin == -1 && spacing == -1) {
        margin = (extent - glyphAlong - textAlong) / 3;
        spacing = margin;
    } else if (margin == -1) {
        // Automatic margin centres the whole block. With extent 60, glyph 16, spacing 4 and text
        // 20, the margin is (60-40+1)/2 = 10.
        margin = (extent - (glyphAlong + spacing + textAlong) + 1) / 2;
    } else if (spacing == -1) {
        // Automatic spacing takes half of what remains after the margin. With extent 60, margin 4,
        // glyph 16 and text 20, it is 20/2 = 10.
        spacing = (extent - margin - glyphAlong - textAlong) / 2;
    }
    int glyphPos = 0, textPos = 0;
    switch (layout) {
    case blGlyphLeft:
    case blGlyphTop:
        glyphPos = margin;
        textPos = glyphPos + glyphAlong + spacing;
        break;
    // Right and bottom layouts measure from the far edge. Extent 60, margin 10 and glyph 16 put
    // the glyph at 34, and the text ends spacing pixels before it.
    case blGlyphRight:
    case blGlyphBottom:
        glyphPos = extent - margin - glyphAlong;
        textPos = glyphPos - spacing - textAlong;
        break;
    }
    if (sideways) {
        g.setX(glyphPos);
        t.setX(textPos);
    } else {
        g.setY(glyphPos);
        t.setY(textPos);
    }
    ButtonLayoutResult r;
    r.Glyph = content.topLeft() + g;
    r.Text = QRect(content.topLeft() + t, text);
    // the arrow follows the glyph and caption, centred across
    const int blockRight = std::max(glyph.isEmpty() ? 0 : g.x() + glyph.width(), text.isEmpty() ? 0 : t.x() + text.width());
    // The arrow sits after the block, but never left of the spot that would centre its 9-pixel
    // width. It is centred vertically for a 3-row triangle.
    r.Arrow = content.topLeft() + QPoint(arrow ? std::max(blockRight, (area.width() - 9) / 2) : 0, (area.height() - 3) / 2);
    return r;
}

} // namespace toolbarx

void TKitAction::SetImageIndex(int index) {
    // The signal fires only on a real change, so buttons that follow the action through
    // ActionChange are not repainted for nothing.
    if (index == imageIndex_) return;
    imageIndex_ = index;
    emit changed();
}

// Counted so the destructor can tell when the last glyph goes and the shared cache may be dropped.
TButtonGlyph::TButtonGlyph() { ++S().glyphs; }

TButtonGlyph::~TButtonGlyph() {
    // Disconnecting first stops the image list's Changed signal from reaching a glyph that is
    // being destroyed. Invalidate then returns its cached cells.
    QObject::disconnect(imagesLink_);
    Invalidate();
    Shared& s = S();
    if (--s.glyphs == 0 && s.cache && s.cache->Empty()) s.cache.reset();
}

void TButtonGlyph::SetGlyph(const QImage& glyph) {
    // Invalidate runs before the replacement so the cached cells are released from the lists of
    // the old size. The cell count is then taken from the new strip's shape.
    Invalidate();
    glyph_ = glyph;
    numGlyphs_ = toolbarx::NumGlyphsFor(glyph.width(), glyph.height());
    if (OnChange) OnChange();
}

void TButtonGlyph::SetGlyphMask(const QImage& mask) {
    Invalidate();
    mask_ = mask;
    if (OnChange) OnChange();
}

void TButtonGlyph::SetNumGlyphs(int n) {
    // Limited to 1..5, matching NumGlyphsFor: 7 becomes 5, and 0 becomes 1.
    n = std::clamp(n, 1, 5);
    if (n == numGlyphs_) return;
    Invalidate();
    numGlyphs_ = n;
    if (OnChange) OnChange();
}

void TButtonGlyph::SetImages(TCustomImageList* images) {
    Invalidate();
    QObject::disconnect(imagesLink_);
    images_ = images;
    // In image-list mode each index is one cell, so the count drops to 1. Re-linking to the new
    // list's Changed signal makes edits to the list rebuild the cached images.
    numGlyphs_ = 1;
    if (images) imagesLink_ = QObject::connect(images, &TCustomImageList::Changed, [this] {
            Invalidate();
            if (OnChange) OnChange();
        });
    if (OnChange) OnChange();
}

void TButtonGlyph::SetImageIndex(int index) {
    imageIndex_ = index;
    // Only image-list mode uses the index to pick the picture. A strip ignores it, so its cached
    // cells stay.
    if (images_) Invalidate();
    if (OnChange) OnChange();
}

void TButtonGlyph::SetOldDisabledStyle(bool on) {
    oldDisabledStyle_ = on;
    Invalidate();
    if (OnChange) OnChange();
}

QSize TButtonGlyph::Size() const {
    if (images_) return QSize(images_->Width(), images_->Height());
    if (glyph_.isNull()) return QSize();
    // One cell of the strip: a 64x16 strip with 4 glyphs gives 16x16. A null glyph gives an empty
    // size.
    return QSize(glyph_.width() / numGlyphs_, glyph_.height());
}

bool TButtonGlyph::Empty() const {
    // In image-list mode, emptiness means the index falls outside the list. Index -1 is how no
    // image is chosen.
    if (images_) return imageIndex_ < 0 || imageIndex_ >= images_->Count();
    return glyph_.isNull() || Size().isEmpty();
}

QImage TButtonGlyph::Cell(int index) const {
    // In image-list mode the state index is ignored, and every state starts from the chosen list
    // image.
    if (images_) return images_->Image(imageIndex_);
    const QSize s = Size();
    return glyph_.copy(index * s.width(), 0, s.width(), s.height());
}

QImage TButtonGlyph::CellMask(int index) const {
    if (images_) {
        // the image list's alpha is the mask: opaque pixels black
        QImage m = Blank(images_->Width(), images_->Height());
        const QImage img = images_->Image(imageIndex_);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qAlpha(img.pixel(x, y))) m.setPixel(x, y, 0xFF000000);
        return m;
    }
    if (mask_.isNull()) return QImage();
    const QSize s = Size();
    // The mask strip is cut into cells the same way as the glyph strip.
    return mask_.copy(index * s.width(), 0, s.width(), s.height()).convertToFormat(QImage::Format_ARGB32);
}

QImage TButtonGlyph::BuildImage(TButtonState state) const {
    // The transparent colour of a strip is its bottom-left pixel. In image-list mode there is no
    // strip, and alpha alone decides.
    const QRgb transparent = glyph_.isNull() ? 0 : glyph_.pixel(0, glyph_.height() - 1);
    const QRgb highlight = SysRgb(clBtnHighlight);
    const QRgb shadow = SysRgb(clBtnShadow);
    if (state == bsDisabled) {
        // A strip of two or more cells supplies its own disabled cell, which is recoloured.
        // Otherwise a silhouette is generated from the first cell.
        if (NumGlyphs() >= 2)
            return toolbarx::RecolouredDisabledImage(Cell(bsDisabled), CellMask(bsDisabled), transparent, highlight, shadow);
        return toolbarx::DisabledImage(Cell(0), CellMask(0), transparent, oldDisabledStyle_, highlight, shadow);
    }
    QImage cell = Cell(state).convertToFormat(QImage::Format_ARGB32);
    // Images from a list were converted to ARGB32 on Add and keep their alpha, so no masking is
    // applied.
    if (images_) return cell;
    const QImage mask = CellMask(state);
    for (int y = 0; y < cell.height(); ++y)
        for (int x = 0; x < cell.width(); ++x)
            if (!Opaque(mask, transparent, cell, x, y)) cell.setPixel(x, y, 0);
    return cell;
}

QImage TButtonGlyph::StateImage(TButtonState state) {
    if (Empty()) return QImage();
    // states without their own cell show the first one; disabled is generated
    if (state != bsDisabled && state >= NumGlyphs()) state = bsUp;
    Shared& s = S();
    if (!s.cache) s.cache = std::make_unique<TGlyphCache>();
    const QSize size = Size();
    // The size is recorded so Invalidate later releases cells from the lists of exactly this size.
    listSize_ = size;
    const bool disabled = state == bsDisabled;
    auto& slot = disabled ? disabledIndexes_[state] : indexes_[state];
    // Disabled images are one pixel wider and taller than the cell, as DisabledImage and
    // RecolouredDisabledImage build them, so they live in a list of that size.
    TGlyphList& list = disabled ? s.cache->GetList(size.width() + 1, size.height() + 1)
                                : s.cache->GetList(size.width(), size.height());
    // A slot of -1 means not yet built. The image is built once and then read from the cache until
    // Invalidate resets the slot.
    if (slot < 0) slot = list.Add(BuildImage(state));
    return list.Image(slot);
}

void TButtonGlyph::Invalidate() {
    Shared& s = S();
    // Nothing was ever cached when the cache is absent or no size has been recorded, so there is
    // nothing to release.
    if (!s.cache || listSize_.isEmpty()) return;
    // Every held cell is deleted and its slot reset to -1. The list is then offered back and
    // removed if no other glyph still uses it.
    const auto release = [&](std::array<int, 5>& cells, int w, int h) {
        for (int& i : cells)
            if (i >= 0) {
                s.cache->GetList(w, h).Delete(i);
                i = -1;
            }
        s.cache->ReturnList(w, h);
    };
    release(indexes_, listSize_.width(), listSize_.height());
    release(disabledIndexes_, listSize_.width() + 1, listSize_.height() + 1);
}

// ---------------------------------------------------------------------------------------------
// The button

TToolbarButtonX::TToolbarButtonX(QWidget* parent) : QWidget(toolbarx::ControlParent(parent)), drag_(*this) {
    // Default size 23x22. SetDropdownCombo adds or removes its part from this width.
    resize(23, 22);
    setMouseTracking(true);
    // The opaque-paint flag matches the case where paintEvent fills the whole rectangle: an opaque
    // or a non-flat button.
    setAttribute(Qt::WA_OpaquePaintEvent, opaque_ || !flat_);
    // Any glyph change, including an image list edit, repaints the button.
    glyph_.OnChange = [this] { update(); };
    Shared& s = S();
    // A timer is created for the first button, or again if the shared one has been deleted since,
    // which the QPointer shows as null.
    if (s.buttons++ == 0 || !s.hoverTimer) {
        s.hoverTimer = new QTimer(qApp);
        s.hoverTimer->setObjectName(QStringLiteral("HoverTimer"));
        s.hoverTimer->setInterval(125);
        QObject::connect(s.hoverTimer, &QTimer::timeout, [] {
            Shared& sh = S();
            if (!sh.tracked) {
                sh.hoverTimer->stop();
                return;
            }
            // The tick compares the widget under the cursor with the tracked button and drops hot
            // tracking once the cursor has moved off it.
            if (QApplication::widgetAt(QCursor::pos()) != sh.tracked) sh.tracked->MouseLeft();
        });
    }
    // Application activation and mouse moves arrive through HookProc, so the hot button can be
    // cleared when the app loses focus or the mouse moves over another window.
    toolbarx::InstallThreadHooks(HookProc, toolbarx::HookKind(toolbarx::hkActivateApp) |
                                               toolbarx::HookKind(toolbarx::hkMouseMove));
    if (parentWidget()) show(); // visible by default, also on a parent already shown
}

TToolbarButtonX::~TToolbarButtonX() {
    // Set first so that MouseLeft, which may run during teardown, skips the OnMouseExit callback.
    destroying_ = true;
    Shared& s = S();
    if (s.tracked == this) s.tracked = nullptr;
    toolbarx::RemoveThreadHooks(HookProc);
    // The last button frees the timer and the cached pattern. The next button constructed creates
    // both again.
    if (--s.buttons == 0) {
        s.pattern = QPixmap();
        delete s.hoverTimer;
    }
}

TToolbarButtonX* TToolbarButtonX::TrackedButton() { return S().tracked; }

void TToolbarButtonX::HookProc(toolbarx::THookKind kind, QWidget* window, std::intptr_t wParam) {
    TToolbarButtonX* tracked = S().tracked;
    if (!tracked) return;
    // A wParam of 0 on activation is treated as the app being deactivated. The hot button is
    // cleared then unless it keeps its border while inactive.
    if (kind == toolbarx::hkActivateApp && wParam == 0 && !tracked->showBorderWhenInactive_) tracked->MouseLeft();
    // A mouse move over any other window ends hot tracking.
    if (kind == toolbarx::hkMouseMove && window != tracked) tracked->MouseLeft();
}

TButtonState TToolbarButtonX::RestingState() const {
    if (!isEnabled()) return bsDisabled;
    // Down counts only inside a group, since a button with group index 0 is never down.
    return down_ && groupIndex_ != 0 ? bsDown : bsUp;
}

void TToolbarButtonX::SetState(TButtonState state) {
    if (state_ == state) return;
    state_ = state;
    update();
}

void TToolbarButtonX::SetDown(bool down) {
    // Buttons outside a group are forced up. Raising a down button needs allowAllUp_, so with it
    // off, SetDown(false) on the down button of a group changes nothing.
    if (groupIndex_ == 0) down = false;
    if (down != down_ && (down || allowAllUp_)) {
        down_ = down;
        // Disabled takes precedence, so a button disabled while down keeps down_ but paints as
        // disabled.
        state_ = !isEnabled() ? bsDisabled : down_ ? bsDown : bsUp;
        update();
        // Lowering the other members only when this button goes down keeps at most one button down
        // per group.
        if (down_) ApplyGroup();
    }
    // a refused change puts the action back in step too
    SyncActionChecked();
}

void TToolbarButtonX::SyncActionChecked() {
    // The action is written only when it is checkable and differs. The toggled signal from
    // setChecked reaches ActionChange, whose SetDown with the same value changes nothing, so the
    // exchange stops.
    if (action_ && groupIndex_ != 0 && action_->isCheckable() && action_->isChecked() != down_)
        action_->setChecked(down_);
}

void TToolbarButtonX::ApplyGroup() {
    // Siblings are direct children of the same parent with the same group index. When this button
    // is down they are raised and their actions unchecked, and every member takes over this
    // button's allowAllUp_.
    if (groupIndex_ == 0 || !parentWidget()) return;
    for (TToolbarButtonX* b : parentWidget()->findChildren<TToolbarButtonX*>(Qt::FindDirectChildrenOnly)) {
        if (b == this || b->groupIndex_ != groupIndex_) continue;
        if (down_ && b->down_) {
            b->down_ = false;
            b->state_ = b->isEnabled() ? bsUp : bsDisabled;
            b->update();
            b->SyncActionChecked();
        }
        b->allowAllUp_ = allowAllUp_;
    }
}

void TToolbarButtonX::SetGroupIndex(int index) {
    if (groupIndex_ == index) return;
    groupIndex_ = index;
    // Leaving all groups while down raises the button, since a button outside a group cannot stay
    // down.
    if (groupIndex_ == 0 && down_) {
        down_ = false;
        state_ = RestingState();
        update();
    }
    // Joining a group makes the action checkable so its checked state can carry the down state.
    if (action_ && groupIndex_ != 0) action_->setCheckable(true);
    ApplyGroup();
    SyncActionChecked();
}

void TToolbarButtonX::SetAllowAllUp(bool on) { allowAllUp_ = on; }

void TToolbarButtonX::SetAction(QAction* action) {
    // Every connection from the old action to this button is dropped before the new one is taken.
    if (action_) disconnect(action_, nullptr, this, nullptr);
    action_ = action;
    if (!action) return;
    // Checked can carry Down only on a checkable action.
    if (groupIndex_ != 0) action->setCheckable(true);
    // Pulls the action's current checked state and image index at once, before any later signal
    // arrives.
    ActionChange();
    connect(action, &QAction::toggled, this, &TToolbarButtonX::ActionChange);
    connect(action, &QAction::changed, this, &TToolbarButtonX::ActionChange);
}

// The action's Checked drives Down, and its ImageIndex the button's.
void TToolbarButtonX::ActionChange() {
    if (!action_) return;
    // A checked action puts its group button down, and an unchecked one raises it within SetDown's
    // rules.
    if (groupIndex_ != 0 && action_->isCheckable()) SetDown(action_->isChecked());
    // Only a TKitAction carries an image index, and it is copied only when it differs from the
    // button's own.
    if (auto* kit = qobject_cast<TKitAction*>(action_.data()); kit && kit->ImageIndex() != ImageIndex())
        SetImageIndex(kit->ImageIndex());
}

void TToolbarButtonX::AssignTo(QAction* action) const {
    if (action) action->setChecked(down_);
}

void TToolbarButtonX::SetAlignment(Qt::Alignment a) {
    alignment_ = a;
    update();
}

void TToolbarButtonX::SetCaption(const QString& caption) {
    caption_ = caption;
    UpdateShortcut();
    update();
}

void TToolbarButtonX::UpdateShortcut() {
    // The mnemonic comes from the caption's ampersand marker. A caption without one removes the
    // shortcut altogether.
    const QKeySequence key = QKeySequence::mnemonic(caption_);
    if (key.isEmpty()) {
        delete shortcut_;
        shortcut_ = nullptr;
        return;
    }
    if (!shortcut_) {
        shortcut_ = new QShortcut(this);
        shortcut_->setContext(Qt::WindowShortcut);
        connect(shortcut_, &QShortcut::activated, this, [this] {
            // The shortcut acts window-wide, but only for an enabled, visible button that shows
            // its caption. A glyph-only button ignores its mnemonic.
            if (isEnabled() && isVisible() && displayMode_ != dmGlyphOnly) Click();
        });
    }
    shortcut_->setKey(key);
}

void TToolbarButtonX::SetColor(TColor color) {
    color_ = color;
    update();
}

void TToolbarButtonX::SetDisplayMode(TButtonDisplayMode mode) {
    displayMode_ = mode;
    update();
}

void TToolbarButtonX::SetDropdownArrow(bool on) {
    dropdownArrow_ = on;
    update();
}

void TToolbarButtonX::SetDropdownCombo(bool on) {
    if (dropdownCombo_ == on) return;
    dropdownCombo_ = on;
    // The combo part is 11 pixels wide, so the width grows or shrinks by that much: 23 becomes 34
    // and back. A width under 12 shrinks to 1 so it stays positive.
    if (on)
        resize(width() + 11, height());
    else
        resize(width() < 12 ? 1 : width() - 11, height());
    update();
}

void TToolbarButtonX::SetDropdownMenu(QMenu* menu) {
    dropdownMenu_ = menu;
    update();
}

void TToolbarButtonX::SetEnabled(bool on) { setEnabled(on); }

void TToolbarButtonX::SetFlat(bool on) {
    flat_ = on;
    // The opaque attribute is recomputed whenever flat or opaque changes, because it must match
    // what paintEvent fills.
    setAttribute(Qt::WA_OpaquePaintEvent, opaque_ || !flat_);
    update();
}

void TToolbarButtonX::SetOpaque(bool on) {
    opaque_ = on;
    setAttribute(Qt::WA_OpaquePaintEvent, opaque_ || !flat_);
    update();
}

void TToolbarButtonX::SetGlyph(const QImage& glyph) { glyph_.SetGlyph(glyph); }
void TToolbarButtonX::SetGlyphMask(const QImage& mask) { glyph_.SetGlyphMask(mask); }
void TToolbarButtonX::SetImageIndex(int index) { glyph_.SetImageIndex(index); }
void TToolbarButtonX::SetImages(TCustomImageList* images) { glyph_.SetImages(images); }
void TToolbarButtonX::SetNumGlyphs(int n) { glyph_.SetNumGlyphs(n); }
void TToolbarButtonX::SetOldDisabledStyle(bool on) { glyph_.SetOldDisabledStyle(on); }

void TToolbarButtonX::SetLayout(TButtonLayout layout) {
    layout_ = layout;
    update();
}

void TToolbarButtonX::SetMargin(int margin) {
    // The value -1 means automatic in CalcButtonLayout. Anything below it is ignored and the old
    // margin stays.
    if (margin < -1) return;
    margin_ = margin;
    update();
}

void TToolbarButtonX::SetNoBorder(bool on) {
    noBorder_ = on;
    update();
}

void TToolbarButtonX::SetShowBorderWhenInactive(bool on) {
    showBorderWhenInactive_ = on;
    update();
}

void TToolbarButtonX::SetSpacing(int spacing) {
    spacing_ = spacing;
    update();
}

void TToolbarButtonX::SetWordWrap(bool on) {
    wordWrap_ = on;
    update();
}

// ---- mouse

void TToolbarButtonX::MouseEntered() {
    // Disabled buttons never turn hot, and a repeated enter is ignored. Only an up button becomes
    // hot, so a down or pushed one keeps its look.
    if (!isEnabled() || mouseIn_) return;
    mouseIn_ = true;
    if (state_ == bsUp) state_ = bsHot;
    // A repaint is needed when a flat button's border appears, or when the strip has a fifth cell
    // to show.
    if (flat_ || NumGlyphs() > 4) update();
    if (OnMouseEnter) OnMouseEnter(this);
}

void TToolbarButtonX::MouseLeft() {
    Shared& s = S();
    // Global tracking is cleared whenever this button held it, even if the early return below
    // follows.
    if (s.tracked == this) {
        s.tracked = nullptr;
        if (s.hoverTimer) s.hoverTimer->stop();
    }
    // A held button stays in its pressed state until release or CancelMode, even with the cursor
    // outside.
    if (!isEnabled() || !mouseIn_ || held_) return;
    mouseIn_ = false;
    // A pushed button returns to rest only outside Click, which resets the state itself once the
    // click ends.
    if (state_ == bsHot || (state_ == bsPushed && !inClick_)) state_ = RestingState();
    if (flat_ || NumGlyphs() > 4) update();
    if (OnMouseExit && !destroying_) OnMouseExit(this);
}

void TToolbarButtonX::UpdateTracking() {
    Shared& s = S();
    // Only one button is hot at a time: entering a new one makes the previous one leave first. An
    // inactive application tracks nothing unless the button keeps its border while inactive.
    if (s.tracked == this) return;
    if (s.tracked) s.tracked->MouseLeft();
    if (!showBorderWhenInactive_ && !toolbarx::AppActive()) return;
    s.tracked = this;
    if (s.hoverTimer) s.hoverTimer->start();
    MouseEntered();
}

bool TToolbarButtonX::OverButton(const QPoint& p) const {
    // The combo's arrow part does not count as the button, so a press or release there never
    // triggers the main click.
    return rect().contains(p) && !InArrowPart(p.x());
}

void TToolbarButtonX::enterEvent(QEnterEvent*) {
    if (!held_) UpdateTracking();
}

void TToolbarButtonX::leaveEvent(QEvent*) {
    if (!held_) MouseLeft();
}

void TToolbarButtonX::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // A non-left press or a press on a disabled button only updates hot tracking and reports the
    // press.
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        UpdateTracking();
        if (OnMouseDown) OnMouseDown(this, event->button(), event->modifiers(), at.x(), at.y());
        return;
    }
    // The drag helper may take the press, and then no click, menu or repeat starts.
    if (drag_.AutoDragPress(*event)) return;
    if (!mouseIn_) UpdateTracking();
    // A plain button with a menu drops it from anywhere, while a combo drops it only when the
    // press lands in its arrow part.
    menuDropping_ = dropdownMenu_ && (!dropdownCombo_ || InArrowPart(at.x()));
    if (!down_)
        SetState(bsPushed);
    else if (allowAllUp_)
        update();
    // A press that drops a menu is not held, since the menu takes the mouse for as long as it is
    // open.
    if (!menuDropping_) held_ = true;
    // OnMouseDown or the click may delete the button, so every later step first checks the guard.
    QPointer<TToolbarButtonX> self(this);
    if (OnMouseDown) OnMouseDown(this, event->button(), event->modifiers(), at.x(), at.y());
    if (!self) return;
    if (menuDropping_) {
        Click();
    } else if (repeating_) {
        // A repeating button clicks at once on press. The timer's first tick comes after
        // repeatDelay_, then RepeatTick switches it to repeatInterval_.
        Click();
        if (!self) return;
        if (!repeatTimer_) {
            repeatTimer_ = new QTimer(this);
            repeatTimer_->setObjectName(QStringLiteral("RepeatTimer"));
            connect(repeatTimer_, &QTimer::timeout, this, &TToolbarButtonX::RepeatTick);
        }
        repeatTimer_->start(repeatDelay_);
    }
    // Cleared after the press-time Click has used it, so a later click from the shortcut or a
    // release never drops a combo's menu.
    if (self) menuDropping_ = false;
}

void TToolbarButtonX::RepeatTick() {
    // The first tick waits repeatDelay_, and every later one waits repeatInterval_.
    repeatTimer_->setInterval(repeatInterval_);
    const bool over = OverButton(mapFromGlobal(QCursor::pos()));
    // Repeating continues only while the button is held and the cursor is over it. Otherwise the
    // timer stops, and mouseMoveEvent restarts it on return.
    if (repeating_ && held_ && over) {
        Click();
        return;
    }
    repeatTimer_->stop();
}

void TToolbarButtonX::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (held_) {
        const bool over = OverButton(at);
        // While held, the button looks pushed over itself and up outside, but a down button keeps
        // its down look.
        SetState(down_ ? bsDown : over ? bsPushed : bsUp);
        // Moving back over the button restarts a stopped repeat at the interval rather than at the
        // first delay.
        if (over && repeatTimer_ && !repeatTimer_->isActive() && repeating_) repeatTimer_->start(repeatInterval_);
    } else if (!mouseIn_) {
        UpdateTracking();
    }
    if (OnMouseMove) OnMouseMove(this, event->modifiers(), at.x(), at.y());
}

void TToolbarButtonX::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // Every release ends repeating, whichever button was released.
    delete repeatTimer_;
    repeatTimer_ = nullptr;
    QPointer<TToolbarButtonX> self(this);
    if (event->button() == Qt::RightButton && isEnabled()) {
        held_ = false;
        MouseLeft();
    } else if (event->button() == Qt::LeftButton && held_) {
        held_ = false;
        // A release outside the button gives no click. A repeating button already clicked on press
        // and on each tick, so its release adds none.
        if (!OverButton(at) || repeating_) {
            if (state_ == bsPushed) SetState(RestingState());
            // Hot tracking ends only when the release lands fully outside. A release on the combo
            // part keeps the button hot.
            if (!rect().contains(at)) MouseLeft();
        } else {
            Click();
        }
    }
    if (self && OnMouseUp) OnMouseUp(this, event->button(), event->modifiers(), at.x(), at.y());
}

void TToolbarButtonX::mouseDoubleClickEvent(QMouseEvent* event) {
    QPointer<TToolbarButtonX> self(this);
    // A double-click is handled as a second press. OnDblClick fires only when the button is down
    // afterwards.
    mousePressEvent(event);
    if (self && event->button() == Qt::LeftButton && down_ && OnDblClick) OnDblClick(this);
}

void TToolbarButtonX::CancelMode() {
    delete repeatTimer_;
    repeatTimer_ = nullptr;
    // Repeating and capture are stopped, and the hold is dropped so MouseLeft is no longer blocked
    // by it.
    if (QWidget::mouseGrabber() == this) releaseMouse();
    held_ = false;
    MouseLeft();
}

void TToolbarButtonX::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        if (!isEnabled()) {
            // Cleared here because MouseLeft returns early for a disabled button and would leave
            // the flag set.
            mouseIn_ = false;
            CancelMode();
            state_ = bsDisabled;
        } else {
            state_ = RestingState();
        }
        update();
    } else if (event->type() == QEvent::PaletteChange) {
        // The disabled images are built from the system highlight and shadow colours, so a palette
        // change rebuilds them.
        glyph_.Invalidate();
        update();
    }
    QWidget::changeEvent(event);
}

// ---- click and menu

void TToolbarButtonX::Click() {
    QPointer<TToolbarButtonX> self(this);
    inClick_ = true;
    // A group button toggles. SetDown may refuse to raise it, and it moves the action's checked
    // state along.
    if (groupIndex_ != 0) SetDown(!down_);
    if (state_ == bsUp || state_ == bsHot) {
        state_ = bsPushed;
        // An immediate repaint so the pushed look shows before the handler or menu runs.
        repaint();
    }
    // Hot tracking is dropped for the click and re-evaluated at its end.
    if (S().tracked == this) MouseLeft();
    // A combo drops its menu only when the press hit its arrow part, while a plain button with a
    // menu always drops it.
    const bool menu = dropdownMenu_ && (!dropdownCombo_ || menuDropping_);
    // A combo's arrow part only drops the menu. Every other click runs the modal result, action or
    // OnClick before any menu.
    if (!menu || !dropdownCombo_) {
        // A non-zero modal result closes the modal dialog that holds the button.
        if (modalResult_ != 0)
            if (auto* dialog = qobject_cast<QDialog*>(window()); dialog && dialog->isModal()) dialog->done(modalResult_);
        if (action_ && groupIndex_ != 0 && action_->isCheckable()) {
            // Down and Checked changed together above: running the action must not toggle it again
            if (action_->isEnabled()) emit action_->triggered(action_->isChecked());
        } else if (action_) {
            action_->trigger();
        } else if (OnClick) {
            OnClick(this);
        }
    }
    // The handler may delete the button, so the menu drops only if it still exists.
    if (self && menu) DropMenu();
    if (!self) return;
    inClick_ = false;
    // Pushed was only for the duration of the click, and the button now rests as up, down or
    // disabled.
    if (state_ == bsPushed) state_ = RestingState();
    update();
    // The handler or menu may have moved the cursor, so the hot state is taken from where the
    // cursor is now.
    if (rect().contains(mapFromGlobal(QCursor::pos())))
        UpdateTracking();
    else
        MouseLeft();
}

void TToolbarButtonX::DropMenu() {
    // The menu opens below the button, right of it on a left dock, and left of it on a right dock.
    // It is placed with its own size hint width.
    QMenu* menu = dropdownMenu_;
    // The hold and mouse capture end first so the menu's modal loop receives the mouse.
    held_ = false;
    if (QWidget::mouseGrabber() == this) releaseMouse();
    QPoint at = mapToGlobal(QPoint(0, height()));
    TCustomToolWindowX* tool = nullptr;
    for (QWidget* w = parentWidget(); w && !tool; w = w->parentWidget()) tool = qobject_cast<TCustomToolWindowX*>(w);
    if (tool && tool->Docked() && tool->DockedTo()) {
        if (tool->DockedTo()->Position() == dpLeft) at = mapToGlobal(QPoint(width(), 0));
        if (tool->DockedTo()->Position() == dpRight) at = mapToGlobal(QPoint(0, 0)) - QPoint(menu->sizeHint().width(), 0);
    }
    // a press on this button only closes the menu; Qt replays every other press
    menu->installEventFilter(this);
    // Replay is turned on before each run because the filter may have turned it off during an
    // earlier one.
    menu->setAttribute(Qt::WA_NoMouseReplay, false);
    QPointer<TToolbarButtonX> self(this);
    QPointer<QMenu> guard(menu);
    menu->exec(at);
    // The filter is removed only while the menu still exists, and exec may have deleted the button
    // as well.
    if (guard) guard->removeEventFilter(self ? static_cast<QObject*>(self.data()) : nullptr);
}

bool TToolbarButtonX::eventFilter(QObject* watched, QEvent* event) {
    if (watched == dropdownMenu_ &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        auto* menu = static_cast<QMenu*>(watched);
        // A press outside the menu that falls on this button closes the menu without being
        // replayed, so it does not immediately reopen it.
        if (!menu->geometry().contains(global) && rect().contains(mapFromGlobal(global)))
            menu->setAttribute(Qt::WA_NoMouseReplay);
    }
    return QWidget::eventFilter(watched, event);
}

// ---- painting

void TToolbarButtonX::PaintArrow(QPainter& p, int x, int y, bool disabled) {
    const auto triangle = [&](int dx, int dy, const QColor& c) {
        // rows of 5, 3 and 1 pixels
        p.fillRect(x + dx + 4, y + dy, 5, 1, c);
        p.fillRect(x + dx + 5, y + dy + 1, 3, 1, c);
        p.fillRect(x + dx + 6, y + dy + 2, 1, 1, c);
    };
    if (disabled) {
        // A disabled arrow is embossed: the highlight one pixel down-right, then the shadow on top
        // of it.
        triangle(1, 1, platform::ToQColor(clBtnHighlight, this));
        triangle(0, 0, platform::ToQColor(clBtnShadow, this));
    } else {
        triangle(0, 0, palette().color(QPalette::ButtonText));
    }
}

void TToolbarButtonX::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (opaque_ || !flat_) p.fillRect(rect(), platform::ToQColor(color_, this));
    const bool comboDropping = dropdownCombo_ && menuDropping_;
    const bool sunken = state_ == bsPushed || state_ == bsDown;
    const bool disabled = state_ == bsDisabled;
    const int comboWidth = dropdownCombo_ ? 11 : 0;
    // A border is drawn when the button is sunken or not flat, or when it is hot and enabled.
    // noBorder_ removes it in every state.
    if (!noBorder_ && (sunken || !flat_ || (mouseIn_ && !disabled))) {
        const unsigned raised = flat_ ? platform::BDR_RAISEDINNER : platform::EDGE_RAISED;
        const unsigned lowered = flat_ ? platform::BDR_SUNKENOUTER : platform::EDGE_SUNKEN;
        const unsigned flags = flat_ ? platform::BF_RECT : platform::BF_RECT | platform::BF_MIDDLE | platform::BF_SOFT;
        TRect main = Rect(0, 0, width() - comboWidth, height());
        // While a combo's menu is dropped, the main part stays raised and only the arrow part is
        // drawn sunken.
        platform::DrawEdge(p, main, sunken && !comboDropping ? lowered : raised, flags, this);
        if (dropdownCombo_) {
            TRect arrowPart = Rect(width() - comboWidth, 0, width(), height());
            platform::DrawEdge(p, arrowPart, comboDropping ? lowered : raised, flags, this);
        }
    }
    QRect content = rect().adjusted(0, 0, -comboWidth, 0);
    if (!noBorder_) {
        // Flat edges are one pixel thick and raised edges two, so the content is inset by that
        // much.
        const int inset = flat_ ? 1 : 2;
        content.adjust(inset, inset, -inset, -inset);
    }
    // A sunken button's contents shift by one pixel down and right.
    if (sunken && !comboDropping) content.translate(1, 1);
    // A down button shows the dithered pattern. A hovered flat button shows its plain face
    // instead.
    if (state_ == bsDown && (!flat_ || !mouseIn_)) p.drawTiledPixmap(content, DownPattern());

    const QImage image = displayMode_ == dmTextOnly ? QImage() : glyph_.StateImage(state_);
    const QString text = displayMode_ == dmGlyphOnly ? QString() : caption_;
    const bool arrow = dropdownArrow_ && !dropdownCombo_ && dropdownMenu_;
    p.setFont(font());
    const QFontMetrics fm(font());
    QSize glyphSize = glyph_.Empty() || displayMode_ == dmTextOnly ? QSize() : glyph_.Size();
    QSize textSize;
    if (!text.isEmpty()) {
        // The caption is measured in the width left after the glyph and arrow, never less than 1,
        // so a word-wrapped caption gets its real height.
        TRect calc = Rect(0, 0, std::max(1, content.width() - glyphSize.width() - (arrow ? 9 : 0)), 0);
        platform::DrawText(p, text, calc, platform::DT_CALCRECT | (wordWrap_ ? platform::DT_WORDBREAK : platform::DT_SINGLELINE));
        textSize = QSize(calc.Width(), calc.Height());
    }
    const auto at = toolbarx::CalcButtonLayout(content, glyphSize, textSize, arrow, layout_, margin_, spacing_);
    if (!image.isNull()) p.drawImage(at.Glyph, image);
    if (!text.isEmpty()) {
        unsigned flags = wordWrap_ ? platform::DT_WORDBREAK : platform::DT_SINGLELINE | platform::DT_VCENTER;
        if (alignment_ & Qt::AlignRight) flags |= platform::DT_RIGHT;
        else if (alignment_ & Qt::AlignHCenter) flags |= platform::DT_CENTER;
        // TRect takes an exclusive right and bottom, while QRect's are inclusive, hence the +1.
        TRect r = Rect(at.Text.left(), at.Text.top(), at.Text.right() + 1, at.Text.bottom() + 1);
        if (disabled) {
            // Disabled text is embossed: a highlight copy one pixel down-right, then the shadow
            // copy drawn on top.
            TRect shifted = Rect(r.Left + 1, r.Top + 1, r.Right + 1, r.Bottom + 1);
            p.setPen(platform::ToQColor(clBtnHighlight, this));
            platform::DrawText(p, text, shifted, flags);
            p.setPen(platform::ToQColor(clBtnShadow, this));
        } else {
            p.setPen(palette().color(QPalette::ButtonText));
        }
        platform::DrawText(p, text, r, flags);
    }
    // The triangle is drawn four pixels right of the x it is given, so -4 puts it at the position
    // CalcButtonLayout chose.
    if (arrow) PaintArrow(p, at.Arrow.x() - 4, at.Arrow.y(), disabled);
    // With the same four-pixel offset, the arrow starts nine pixels from the right, inside the
    // 11-pixel combo part.
    if (dropdownCombo_) PaintArrow(p, width() - 13, height() / 2 - 1, disabled);
}

// Compiled here rather than with every other moc output of the kit, so that the colour type's
// meta-type declaration comes first.
#include "moc_ToolbarButtonX.cpp"
