#pragma once
// The display control's mouse rules: what a press may start in each action mode, the eight
// handles, how each drag changes the selection, and the animated frame's stripes.
// Everything here is in plain integers so the rules can be checked as tables.
#include "platform/Types.h"

#include <cstdint>

enum TActionMode : std::uint8_t {
    amMoveImage,
    amMoveResizeCreateSelection,
    amMoveSelection,
    amMoveSelectionMoveImage,
    amCreateSelection,
    amNone
};

// Handles in hit-test order.
enum class TPGDragState : std::uint8_t {
    None,
    Pan,
    MoveSelection,
    Create,
    TopLeft,
    TopCenter,
    TopRight,
    MiddleLeft,
    MiddleRight,
    BottomLeft,
    BottomCenter,
    BottomRight
};

bool ActionModeMayPan(TActionMode mode);
bool ActionModeMayCreate(TActionMode mode);
bool ActionModeMayMoveSelection(TActionMode mode);
bool ActionModeMayResize(TActionMode mode);

bool IsHandle(TPGDragState state);

// The 5 x 5 box of a handle round the selection s (picture-box coordinates, right and bottom
// exclusive).
TRect HandleBox(const TRect& s, TPGDragState handle);
// The first handle whose box holds p, or None.
TPGDragState HandleAt(const TRect& s, TPoint p);

// What a left press starts. mayPan: the picture box is larger than the client area on an axis
// whose bar is visible. handle: the handle under the press (None when none).
TPGDragState PressDragState(TActionMode mode, bool selection, bool inSelection, bool mayPan, TPGDragState handle);

struct TPGSelectionBounds {
    int Left = 0;
    int Top = 0;
    int Width = 1;
    int Height = 1;
    friend bool operator==(const TPGSelectionBounds&, const TPGSelectionBounds&) = default;
};

// A selection spanning the anchor and p, both corners included.
TPGSelectionBounds CreateSelection(TPoint anchor, TPoint p);
// The selection after the mouse moved to image point p during a move or handle drag; grab is
// the offset taken at the press.
TPGSelectionBounds DragSelection(TPGDragState state, const TPGSelectionBounds& s, TPoint p, TPoint grab,
                                 int imageWidth, int imageHeight);
// The grab offset for a press at image point p.
TPoint GrabOffset(TPGDragState state, const TPGSelectionBounds& s, TPoint p);

// Picture box <-> image coordinates, cutting toward zero; 0 when the divisor is not positive.
int PicBoxToImage(int v, int imageSize, int boxSize);
int ImageToPicBox(int v, int imageSize, int boxSize);

// Stripe phase of the frame brush for a selection at (left, top), in 0..7.
int FramePhase(int phase, int left, int top);
// Whether pixel (x, y) of the 8 x 8 brush of phase i takes the second selection colour.
bool FramePixelIsColor2(int x, int y, int i);
