/*
 * Implements the glyph and text placement setters, each storing through SetChanged, and Assign,
 * which copies another layout's values at once and notifies a single time.
 */
#include "browser/kit/GlyphTextLayout.h"

void TKitGlyphTextLayout::SetAlignment(TKitAlignment alignment) { SetChanged(alignment_, alignment); }

void TKitGlyphTextLayout::SetAlignText2Glyph(TKitTextArrange arrange) { SetChanged(arrange_, arrange); }

// Index 0 sets the X offset; any other index sets Y.
void TKitGlyphTextLayout::SetOffset(int index, int value) { SetChanged(offsets_[index == 0 ? 0 : 1], value); }

void TKitGlyphTextLayout::SetSpacing(int spacing) { SetChanged(spacing_, spacing); }

void TKitGlyphTextLayout::Assign(const platform::TPersistent* source) {
    const auto* other = dynamic_cast<const TKitGlyphTextLayout*>(source);
    if (!other) return TKitObject::Assign(source);
    alignment_ = other->alignment_;
    arrange_ = other->arrange_;
    offsets_[0] = other->offsets_[0];
    offsets_[1] = other->offsets_[1];
    spacing_ = other->spacing_;
    Change();
}
