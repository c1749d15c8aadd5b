#pragma once
// TAcquire: the "Acquire Image" dialog: choose a source and the scan's settings, scan, look at the
// result and take it (OK) or leave it (Cancel).
#include "viewer/ScannerAcquisition.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QWidget;
class TFrDialogButtons;

class TAcquire : public QDialog {
    Q_OBJECT

public:
    explicit TAcquire(QWidget* parent);

    QPushButton* BitBtn1; // "Select source"
    QPushButton* BitBtn2; // "Acquire"
    QCheckBox* Interactive;
    QWidget* setup;
    QComboBox* PixelType;
    QComboBox* BDReduction;
    QComboBox* BitDepth;
    QComboBox* resolution;
    QLabel* image;
    TFrDialogButtons* FrDialogButtons1;
    TEnhTwain* scanner;

    // True after "OK" when an image arrived.
    bool Acquired() const { return acquired_; }
    TPixelGraphic& Picture() { return scanner->Picture; }

    void BitBtn1Click();
    void BitBtn2Click();
    void InteractiveClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void scannerCapture();
    bool acquired_ = false;
    bool pictureArrived_ = false;
    bool shown_ = false;
};

// The frame's answers to a failed and to a cancelled scan.
void ShowCaptureFailure(QWidget* owner);
void ShowCaptureCancel(QWidget* owner);
// The layout the dialog scans: the top third of the default frame, whole units at the right and
// bottom edges.
void ScannerLayout(twain::TW_IMAGELAYOUT& layout);
