#pragma once
// Raised, sunken and shadowed text, optionally rotated: the property objects TKit3DCaption and
// TKitFxCaption that describe the look, the routine that paints text in two or three offset
// layers, and the routines that measure and place the space the effect needs.
#include "kit/base/KitComponent.h"
#include "kit/base/KitFxEnums.h"
#include "platform/Types.h"
#include "platform/qt/SysColors.h"

#include <QFont>
#include <QString>

class QPainter;


class TKit3DCaption : public TKitObject {
public:
    TKitDisabledStyle DisabledStyle() const { return disabledStyle_; }
    void SetDisabledStyle(TKitDisabledStyle value);
    int LightDepth() const { return lightDepth_; }
    void SetLightDepth(int value); // a byte
    int ShadowDepth() const { return shadowDepth_; }
    void SetShadowDepth(int value);
    TColor LightColor() const { return lightColor_; }
    void SetLightColor(TColor value);
    TColor ShadowColor() const { return shadowColor_; }
    void SetShadowColor(TColor value);
    TKitThreeDStyle Style() const { return style_; }
    void SetStyle(TKitThreeDStyle value);
    int Tracing() const { return tracing_; } // extra pixels between characters
    void SetTracing(int value);

    // How far the effect reaches right and down.
    int Depth() const;
    // Every property of another caption (a TKit3DCaption or a descendant), then Change.
    void Assign(const platform::TPersistent* source) override;
    QString ClassName() const override { return QStringLiteral("TKit3DCaption"); }

protected:
    template <typename T> void Set(T& field, T value) {
        if (field == value) return;
        field = value;
        Change();
    }
    void CopyFrom(const TKit3DCaption& other);

private:
    TKitDisabledStyle disabledStyle_ = dsAuto;
    int lightDepth_ = 1;
    int shadowDepth_ = 1;
    TColor lightColor_ = clBtnHighlight;
    TColor shadowColor_ = clBtnShadow;
    TKitThreeDStyle style_ = tdNone;
    int tracing_ = 0;
};

// The angled variant: Angle in degrees (360 stores 0) and the text origin inside the rectangle.
class TKitFxCaption : public TKit3DCaption {
public:
    int Angle() const { return angle_; }
    void SetAngle(int value);
    int PosX() const { return posX_; }
    void SetPosX(int value);
    int PosY() const { return posY_; }
    void SetPosY(int value);
    // Both at once, without OnChange.
    void SetPosition(int x, int y);
    // From a TKitFxCaption every property; from a plain TKit3DCaption its own, leaving Angle,
    // PosX and PosY; then Change.
    void Assign(const platform::TPersistent* source) override;
    QString ClassName() const override { return QStringLiteral("TKitFxCaption"); }

private:
    int angle_ = 0;
    int posX_ = 0;
    int posY_ = 0;
};

// States of KitDrawText3D.
enum : unsigned { kdsEnabled = 2, kdsDisabledSunken = 4, kdsClip = 8 };

// Draws text into rect with the painter's font; the text colour is the pen's (the brush's for
// the tdPColor styles). Without a caption it is plain DrawText.
void KitDrawText3D(QPainter& canvas, const QString& text, const TKit3DCaption* caption, const TRect* clip,
                   unsigned state, unsigned format, const TRect& rect);
// Measures the rectangle the text and its effect need (rect's right and bottom set); for a
// rotated caption it also sets the caption's PosX and PosY.
void KitMeasureText3D(const QString& text, TKit3DCaption* caption, unsigned format, int border, bool showAccel,
                      bool multiLine, const QFont& font, TRect& rect);
// Places the measured text block in target by alignment (0 to 8, TKitAlignment's order).
void KitAlignText3D(int alignment, const QString& text, TKit3DCaption* caption, TRect& out, unsigned format,
                    bool showAccel, bool multiLine, const QFont& font, const TRect& target);
// The bounding box of rect rotated by angle degrees about its centre, moved to (0, 0).
TRect KitRotateRect(const TRect& rect, int angle);
