#pragma once
// TResizeForm: the dialog that asks for an image's new size, in pixels or in percent of the
// original, optionally keeping the aspect ratio; and the bilinear stretch that makes the copy.
#include <QDialog>

#include <memory>

class QCheckBox;
class QRadioButton;
class TFrCustomEdit;
class TFrSpinEdit;
class TPixelGraphic;

class TResizeForm : public QDialog {
    Q_OBJECT

public:
    explicit TResizeForm(QWidget* owner);

    QRadioButton* RadioButton1; // "Pixel Size"
    TFrSpinEdit* SpinEdit1;     // width
    TFrSpinEdit* SpinEdit2;     // height
    QRadioButton* RadioButton2; // "Percent of Original"
    TFrSpinEdit* SpinEdit3;     // width percent
    TFrSpinEdit* SpinEdit4;     // height percent
    QCheckBox* CheckBox1;       // "Maintain aspect ratio of"
    TFrCustomEdit* Edit1;       // height per width

    void RadioButton1Click();
    void RadioButton2Click();
    void SpinEdit1Change();
    void SpinEdit2Change();
    void SpinEdit3Change();
    void SpinEdit4Change();
    void CheckBox1Click();

    // Fills the dialog for an image of the given size: its size in pixels, 100 percent, and the
    // ratio height / width.
    void SetOriginal(int width, int height);
    // The size the dialog's choice gives an image of the given size; each side at least 1.
    QSize NewSize(int width, int height);

private:
    long double Ratio() const;
};

// Stretches the source rectangle (sx1, sy1)-(sx2, sy2) onto the destination rectangle
// (x1, y1)-(x2, y2), both corners included and inside their images, by bilinear interpolation of
// the four neighbours. The destination is 24-bit; a source one pixel wide or high uses that
// column or row. Reports the destination's progress row by row; false when its handler aborted
// (the rows done so far are kept).
bool BilinearStretch(TPixelGraphic& Source, TPixelGraphic& Dest, int y2, int x2, int y1, int x1,
                     int sy2, int sx2, int sy1, int sx1);
// The 24-bit image a resize fills: a size the pixel image cannot hold raises its size error here,
// before any pixel is read.
std::unique_ptr<TPixelGraphic> ResizeTarget(int width, int height);
// BilinearStretch of the whole source onto the whole destination.
bool StretchWhole(TPixelGraphic& Source, TPixelGraphic& Dest);
