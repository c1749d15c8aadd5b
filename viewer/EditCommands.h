#pragma once
// The commands of a child window that change its picture (the filters, flip, mirror, rotation,
// resizing) and print it, with the filter dialogs the child keeps. Every change first takes the
// child's one undo step.
#include <QObject>

class TEditForm;
class TPreviewFilterDialog;
class TConvFilterDialog;
class TNegativeFilterDialog;
class TGrayScaleFilterDialog;
class TBCGFilterDialog;
class TRGBFilterDialog;
class TCMYFilterDialog;
class THLSFilterDialog;
class THSVFilterDialog;
class TSharpenFilterDialog;
class TDetailFilterDialog;
class TSmoothFilterDialog;
class TBlurFilterDialog;
class TContourFilterDialog;

class TEditCommands : public QObject {
    Q_OBJECT

public:
    explicit TEditCommands(TEditForm& form);

    TNegativeFilterDialog* NegativeFilterDialog1;
    TGrayScaleFilterDialog* GrayScaleFilterDialog1;
    TBCGFilterDialog* BCGFilterDialog1;
    TRGBFilterDialog* RGBFilterDialog1;
    TCMYFilterDialog* CMYFilterDialog1;
    THLSFilterDialog* HLSFilterDialog1;
    THSVFilterDialog* HSVFilterDialog1;
    TSharpenFilterDialog* SharpenFilterDialog1;
    TDetailFilterDialog* DetailFilterDialog1;
    TSmoothFilterDialog* SmoothFilterDialog1;
    TBlurFilterDialog* BlurFilterDialog1;
    TContourFilterDialog* ContourFilterDialog1;

    void NegativeImage1Click();
    void Grayscale1Click();
    void AdjustBrightnessContratsSaturation1Click();
    void RedGreenBlue1Click();
    void CMY1Click();
    void HueSaturationLightness1Click();
    void HSV1Click();
    void Smooth1Click();
    void GaussianBlur1Click();
    void Sharpen1Click();
    void Detail1Click();
    void Contour1Click();
    void Flip1Click();
    void Mirror1Click();
    void Rotate1Click();
    // The resized copy goes to a new child; returns it (null when cancelled).
    TEditForm* Resize1Click();
    void Print1Click();
    void PrintSetup1Click();

private:
    void ColourFilter(TPreviewFilterDialog& dialog);
    template <class Setup>
    void Convolution(TConvFilterDialog& dialog, Setup setup);

    TEditForm& form_;
};
