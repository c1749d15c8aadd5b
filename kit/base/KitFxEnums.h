#pragma once
// Enumerations of the kit's 3D text, labels and caption styler, with their value names known to
// Qt's meta-object system so that properties persist by name.
#include <QObject>

namespace kitfx {
Q_NAMESPACE
enum TKitDisabledStyle { dsAuto, dsStandard, ds3d, dsNone };
Q_ENUM_NS(TKitDisabledStyle)
enum TKitThreeDStyle { tdNone, tdSunken, tdRaised, tdSunkenShadow, tdRaisedShadow, tdPColorSunken, tdPColorRaised, tdShadow };
Q_ENUM_NS(TKitThreeDStyle)
// Where a text block sits in a rectangle, in the order 0 to 8.
enum TKitAlignment { agTopLeft, agTopCenter, agTopRight, agCenterLeft, agCenter, agCenterRight, agBottomLeft,
                     agBottomCenter, agBottomRight };
Q_ENUM_NS(TKitAlignment)
enum TKitJumpModes { jmInternet, jmApplication, jmNone, jmCustom };
Q_ENUM_NS(TKitJumpModes)
enum TKitLabelOption { loPathEllipsis = 1, loEndEllipsis = 2, loEditControl = 4 };
Q_DECLARE_FLAGS(TKitLabelOptions, TKitLabelOption)
Q_FLAG_NS(TKitLabelOptions)
enum TKitPaintMode { pcNone, pcControl, pcOwnerDraw };
Q_ENUM_NS(TKitPaintMode)
enum TKitFormStyleOption { fsAdjustRect = 1, fsUseDefaultFont = 2, fsUseFontColor = 4, fsInactiveGradient = 8,
                           fsDrawCaptionEvent = 16, fsUseFormCaption = 32, fsCheckSystemGradient = 64 };
Q_DECLARE_FLAGS(TKitFormStyleOptions, TKitFormStyleOption)
Q_FLAG_NS(TKitFormStyleOptions)
} // namespace kitfx
Q_DECLARE_OPERATORS_FOR_FLAGS(kitfx::TKitLabelOptions)
Q_DECLARE_OPERATORS_FOR_FLAGS(kitfx::TKitFormStyleOptions)

using kitfx::TKitAlignment;
using kitfx::TKitDisabledStyle;
using kitfx::TKitFormStyleOption;
using kitfx::TKitFormStyleOptions;
using kitfx::TKitJumpModes;
using kitfx::TKitLabelOption;
using kitfx::TKitLabelOptions;
using kitfx::TKitPaintMode;
using kitfx::TKitThreeDStyle;
using enum kitfx::TKitAlignment;
using enum kitfx::TKitDisabledStyle;
using enum kitfx::TKitFormStyleOption;
using enum kitfx::TKitJumpModes;
using enum kitfx::TKitLabelOption;
using enum kitfx::TKitPaintMode;
using enum kitfx::TKitThreeDStyle;
