/*
 * Shows a borderless, black, full-screen dialog holding one image control that fills it. A left
 * click on the form or on the image closes it, unless that click ended a pan that moved the image.
 * The dialog's own presses and releases are paired through clickPending_, so a release counts only
 * after a left press that ended inside the dialog.
 */
#include "imageui/FullScreenForm.h"

#include <QMouseEvent>

TAllScrFrm::TAllScrFrm(QWidget* owner) : QDialog(owner) {
    setObjectName("AllScrFrm");
    setWindowTitle("AllScrFrm");
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setWindowState(Qt::WindowFullScreen);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);
    QFont f("MS Sans Serif");
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(11);
    setFont(f);
    setGeometry(200, 108, 536, 348);

    Image1 = new TPGImage(this);
    Image1->setObjectName("Image1");
    Image1->SetAlign(alClient);
    Image1->SetPicBoxColor(clBlack);
    Image1->SetPicBoxCursor(QCursor());
    Image1->SetPicBoxDragCursor(QCursor(Qt::DragMoveCursor));
    Image1->SetPicBoxDragMode(dmManual);
    Image1->SetPicBoxParentColor(true);
    Image1->SetPicBoxParentShowHint(true);
    Image1->SetPicBoxShowHint(false);
    Image1->SetPicBoxTag(0);
    Image1->SetZoomFactor(1.0L);
    Image1->OnClick = [this](QObject* sender) { FormClick(sender); };
    // The control's own click and its picture box click both go to FormClick, so a click anywhere
    // on the image is checked for a pan first.
    Image1->PicBoxOnClick() = [this](QObject* sender) { FormClick(sender); };
}

void TAllScrFrm::FormClick(QObject*) {
    if (Image1->PanMoved()) return;
    close();
}

void TAllScrFrm::ImageClick(QObject*) { close(); }

void TAllScrFrm::mousePressEvent(QMouseEvent* event) {
    clickPending_ = event->button() == Qt::LeftButton;
    QDialog::mousePressEvent(event);
}

void TAllScrFrm::mouseReleaseEvent(QMouseEvent* event) {
    // A click needs a left press and a left release, with the release inside the dialog; any other
    // release just clears the pending press.
    const bool click = clickPending_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    clickPending_ = false;
    QDialog::mouseReleaseEvent(event);
    if (click) FormClick(this);
}
