#pragma once
// The full-screen form: one image on a black screen, closed by a click or Esc.
#include "imageui/PGImage.h"

#include <QDialog>

class TAllScrFrm : public QDialog {
    Q_OBJECT
public:
    explicit TAllScrFrm(QWidget* owner = nullptr);

    TPGImage* Image1;

    // Both close the form; a release that ends a pan which moved the image is no click.
    void FormClick(QObject* Sender);
    void ImageClick(QObject* Sender);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool clickPending_ = false;
};
