#include "viewer/EditCommands.h"

#include "image/PGraphic.h"
#include "image/ops/ConvFilter.h"
#include "imageui/FilterDialogs.h"
#include "platform/qt/Printer.h"
#include "viewer/ImageChildForm.h"
#include "viewer/ViewerFrame.h"
#include "viewer/PrintBitmap.h"
#include "viewer/RotateDialog.h"
#include "viewer/ResizeDialog.h"

#include <QGuiApplication>
#include <QProgressDialog>

namespace {

// The hourglass for the scope, restored however the scope ends.
struct THourglass {
    THourglass() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~THourglass() { QGuiApplication::restoreOverrideCursor(); }
};

// A graphic's progress in a box with Cancel while the scope lasts; Cancel aborts the operation.
// The box comes up only for work that goes on for a while, and keeps the windows painted.
class TProgressBox {
public:
    TProgressBox(QWidget* owner, TPixelGraphic& graphic, const QString& caption, const QString& text)
        : graphic_(graphic), box_(text, "Cancel", 0, 100, owner) {
        box_.setWindowTitle(caption);
        box_.setWindowModality(Qt::ApplicationModal);
        box_.setMinimumDuration(500);
        box_.setAutoReset(false);
        box_.setAutoClose(false);
        graphic_.OnProgress = [this](TPixelGraphic*, int step, int max, bool& abort) {
            const int percent = max > 0 ? int(std::int64_t(step) * 100 / max) : 100;
            // Only a new percent reaches the box: each update of a shown box runs the event loop.
            if (percent != box_.value()) box_.setValue(percent);
            abort = box_.wasCanceled();
        };
    }
    ~TProgressBox() { graphic_.OnProgress = nullptr; }
    TProgressBox(const TProgressBox&) = delete;
    TProgressBox& operator=(const TProgressBox&) = delete;

private:
    TPixelGraphic& graphic_;
    QProgressDialog box_;
};

} // namespace

TEditCommands::TEditCommands(TEditForm& form) : QObject(&form), form_(form) {
    NegativeFilterDialog1 = new TNegativeFilterDialog(this);
    NegativeFilterDialog1->SetPalette8BitSys24BitGraphic(pSpecial252);
    NegativeFilterDialog1->SetPalette8BitSys8BitGraphic(pSpecial252);
    GrayScaleFilterDialog1 = new TGrayScaleFilterDialog(this);
    BCGFilterDialog1 = new TBCGFilterDialog(this);
    BCGFilterDialog1->SetContrast(1.0);
    BCGFilterDialog1->SetGamma(1.0);
    RGBFilterDialog1 = new TRGBFilterDialog(this);
    CMYFilterDialog1 = new TCMYFilterDialog(this);
    HLSFilterDialog1 = new THLSFilterDialog(this);
    HSVFilterDialog1 = new THSVFilterDialog(this);
    SharpenFilterDialog1 = new TSharpenFilterDialog(this);
    SharpenFilterDialog1->SetStdDeviation(0.75);
    DetailFilterDialog1 = new TDetailFilterDialog(this);
    DetailFilterDialog1->SetStdDeviation(0.75);
    SmoothFilterDialog1 = new TSmoothFilterDialog(this);
    SmoothFilterDialog1->SetStdDeviation(1.3);
    BlurFilterDialog1 = new TBlurFilterDialog(this);
    BlurFilterDialog1->SetRadius(2.5);
    ContourFilterDialog1 = new TContourFilterDialog(this);
    ContourFilterDialog1->SetStdDeviation(1.0);
}

// Colour filters change the shown picture in place. A cancelled dialog still counts as a change,
// as it always has.
void TEditCommands::ColourFilter(TPreviewFilterDialog& dialog) {
    form_.SaveUndo();
    if (dialog.ExecuteOn(form_.Image1->GetPixelGraphic())) {
        form_.repaint();
        TPixelGraphic* shown = form_.Image1->GetPixelGraphic();
        shown->ApplyFilter(dialog.GetFilter(), shown);
    }
    form_.SetModified(true);
}

void TEditCommands::NegativeImage1Click() { ColourFilter(*NegativeFilterDialog1); }
void TEditCommands::Grayscale1Click() { ColourFilter(*GrayScaleFilterDialog1); }
void TEditCommands::AdjustBrightnessContratsSaturation1Click() { ColourFilter(*BCGFilterDialog1); }
void TEditCommands::RedGreenBlue1Click() { ColourFilter(*RGBFilterDialog1); }
void TEditCommands::CMY1Click() { ColourFilter(*CMYFilterDialog1); }
void TEditCommands::HueSaturationLightness1Click() { ColourFilter(*HLSFilterDialog1); }
void TEditCommands::HSV1Click() { ColourFilter(*HSVFilterDialog1); }

// Convolutions filter the shown picture into a new 24-bit one that takes its place.
template <class Setup>
void TEditCommands::Convolution(TConvFilterDialog& dialog, Setup setup) {
    form_.SaveUndo();
    if (dialog.Execute()) {
        TPixelGraphic* shown = form_.Image1->PeekPixelGraphic();
        auto result = std::make_unique<TPixelGraphic>();
        result->SetFormat(shown->GetWidth(), shown->GetHeight(), pf24Bit);
        TConvFilter filter;
        setup(filter);
        result->ApplyFilter(&filter, shown);
        form_.Image1->SetPixelGraphic(std::move(result));
    }
    form_.SetModified(true);
}

void TEditCommands::Smooth1Click() {
    TSmoothFilterDialog& d = *SmoothFilterDialog1;
    Convolution(d, [&](TConvFilter& f) { f.SetupSmooth(d.DistributionShape(), false, d.Percent(), d.StdDeviation()); });
}

void TEditCommands::GaussianBlur1Click() {
    TBlurFilterDialog& d = *BlurFilterDialog1;
    Convolution(d, [&](TConvFilter& f) { f.SetupBlur(d.Percent(), d.Radius()); });
}

void TEditCommands::Sharpen1Click() {
    TSharpenFilterDialog& d = *SharpenFilterDialog1;
    Convolution(d, [&](TConvFilter& f) { f.SetupSharpen(d.DistributionShape(), false, d.Percent(), d.StdDeviation()); });
}

void TEditCommands::Detail1Click() {
    TDetailFilterDialog& d = *DetailFilterDialog1;
    Convolution(d, [&](TConvFilter& f) { f.SetupDetail(d.DistributionShape(), false, d.Percent(), d.StdDeviation()); });
}

void TEditCommands::Contour1Click() {
    TContourFilterDialog& d = *ContourFilterDialog1;
    Convolution(d, [&](TConvFilter& f) {
        f.SetupContour(d.DistributionShape(), false, !d.BlackBk(), d.Percent(), d.StdDeviation());
    });
}

// Flip and mirror change the picture in place; a close must not lose them in silence.
void TEditCommands::Flip1Click() {
    form_.SaveUndo();
    form_.Image1->GetPixelGraphic()->Flip();
    form_.SetModified(true);
}

void TEditCommands::Mirror1Click() {
    form_.SaveUndo();
    form_.Image1->GetPixelGraphic()->Mirror();
    form_.SetModified(true);
}

void TEditCommands::Rotate1Click() {
    TRotateFrm dialog(&form_);
    // The undo step comes before the dialog, so a cancelled rotation has one too.
    form_.SaveUndo();
    if (dialog.exec() != 1) return;
    const long double angle = dialog.Angle();
    THourglass hourglass;
    auto rotated = std::make_unique<TPixelGraphic>();
    rotated->SetRotateInterpolation(1);
    rotated->Rotate(true, form_.Image1->GetPixelGraphic(), angle);
    form_.Image1->SetPixelGraphic(std::move(rotated));
    form_.SetModified(true);
}

TEditForm* TEditCommands::Resize1Click() {
    TResizeForm dialog(&form_);
    TPixelGraphic* shown = form_.Image1->PeekPixelGraphic();
    const int width = shown ? shown->GetWidth() : 0, height = shown ? shown->GetHeight() : 0;
    if (width <= 0 || height <= 0) return nullptr;
    dialog.SetOriginal(width, height);
    if (dialog.exec() != 1) return nullptr;
    const QSize size = dialog.NewSize(width, height);
    THourglass hourglass;
    // A size the pixel image cannot hold is refused here, before the picture is touched.
    const auto resized = ResizeTarget(size.width(), size.height());
    form_.Image1->SaveToFile(form_.TempFileName());
    TPixelGraphic source;
    source.LoadFromFile(form_.TempFileName().toStdString());
    {
        TProgressBox progress(&form_, *resized, "Resize", "Resizing...");
        if (!StretchWhole(source, *resized)) return nullptr; // cancelled
    }
    return form_.Frame().ChildShowing([&](TEditForm& child) { child.ShowBitmap(*resized); });
}

void TEditCommands::Print1Click() {
    // The picture passes through the working bitmap first, so a failure there prints nothing.
    std::unique_ptr<TPixelGraphic> bitmap;
    {
        THourglass hourglass;
        form_.Image1->SaveToFile(form_.TempFileName());
        bitmap = std::make_unique<TPixelGraphic>();
        bitmap->LoadFromFile(form_.TempFileName().toStdString());
    }
    PrintPicture(platform::AppPrinter(), *bitmap);
}

void TEditCommands::PrintSetup1Click() { platform::PrinterSetup(&form_); }
