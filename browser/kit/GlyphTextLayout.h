#pragma once
// How a glyph and a text are placed together in a box: where the pair sits, on which side of the
// glyph the text goes, the offsets and the gap between them.
#include "kit/base/KitComponent.h"
#include "kit/base/KitFxEnums.h"

#include <QObject>

namespace KitGraph {
Q_NAMESPACE
// On which side of the glyph the text goes, and how it lines up with it.
enum TKitTextArrange { taLeft, taLeftTop, taRight, taRightTop, taTop, taTopLeft, taBottom, taBottomLeft };
Q_ENUM_NS(TKitTextArrange)
} // namespace KitGraph
using KitGraph::TKitTextArrange;
using enum KitGraph::TKitTextArrange;

// Every setter stores a changed value and tells its owner through OnChange.
class TKitGlyphTextLayout : public TKitObject {
public:
    TKitAlignment Alignment() const { return alignment_; }
    void SetAlignment(TKitAlignment alignment);
    TKitTextArrange AlignText2Glyph() const { return arrange_; }
    void SetAlignText2Glyph(TKitTextArrange arrange);
    // OffsetX and OffsetY share one setter by index (0, 1).
    int OffsetX() const { return offsets_[0]; }
    void SetOffsetX(int value) { SetOffset(0, value); }
    int OffsetY() const { return offsets_[1]; }
    void SetOffsetY(int value) { SetOffset(1, value); }
    void SetOffset(int index, int value);
    int Spacing() const { return spacing_; }
    void SetSpacing(int spacing);
    // Copies all five values and notifies once.
    void Assign(const platform::TPersistent* source) override;

private:
    TKitAlignment alignment_ = agTopLeft;
    TKitTextArrange arrange_ = taRight;
    int offsets_[2] = {0, 0};
    int spacing_ = 2;
};
