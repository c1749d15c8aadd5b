#pragma once
// The toolbar kit's enumerations, with their value names known to Qt's meta-object system so
// that properties persist by name.
#include <QObject>

namespace toolbarx {
Q_NAMESPACE
enum TDockPosition { dpTop, dpBottom, dpLeft, dpRight };
Q_ENUM_NS(TDockPosition)
enum TDockBoundLine { blTop = 1, blBottom = 2, blLeft = 4, blRight = 8 };
Q_DECLARE_FLAGS(TDockBoundLines, TDockBoundLine)
Q_FLAG_NS(TDockBoundLines)
enum TButtonDisplayMode { dmBoth, dmGlyphOnly, dmTextOnly };
Q_ENUM_NS(TButtonDisplayMode)
enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
Q_ENUM_NS(TButtonLayout)
// Drawing states of a toolbar button.
enum TButtonState { bsUp = 0, bsDisabled = 1, bsPushed = 2, bsDown = 3, bsHot = 4 };
} // namespace toolbarx
Q_DECLARE_OPERATORS_FOR_FLAGS(toolbarx::TDockBoundLines)

using toolbarx::TButtonDisplayMode;
using toolbarx::TButtonLayout;
using toolbarx::TButtonState;
using toolbarx::TDockBoundLine;
using toolbarx::TDockBoundLines;
using toolbarx::TDockPosition;
using enum toolbarx::TButtonDisplayMode;
using enum toolbarx::TButtonLayout;
using enum toolbarx::TButtonState;
using enum toolbarx::TDockBoundLine;
using enum toolbarx::TDockPosition;
