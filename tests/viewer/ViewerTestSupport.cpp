/*
 * Implements the test helpers. Fixture images are written and read back through the image library.
 * A Frame owns an application object and a shown 800 x 600 frame. Modal answers poll the active
 * modal widget every 10 ms, so an answer must be queued before the command that raises the modal;
 * the poll then runs inside that modal's own event loop. ErrorBoxes swaps the application's
 * error-box hook for a collector, and swaps in a failing hook when it ends.
 */
#include "ViewerTestSupport.h"

#include "image/qt/PGDraw.h"
#include "imageui/PreviewFileDialog.h"
#include "platform/qt/Application.h"
#include "platform/qt/Registry.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace viewertest {

void WriteImage(const std::filesystem::path& path, const QImage& image) {
    TPixelGraphic graphic;
    LoadFromBitmap(graphic, image);
    graphic.SaveToFile(path);
}

QImage Pattern(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb(x * 7 % 256, y * 11 % 256, (x + y) * 3 % 256));
    return image;
}

QImage ReadBack(const std::filesystem::path& path) {
    TPixelGraphic graphic;
    graphic.LoadFromFile(path);
    // The result is converted to RGB32 so it compares directly with Pattern.
    return PGToQImage(graphic).convertToFormat(QImage::Format_RGB32);
}

QImage Shown(TEditForm& child) {
    TPixelGraphic* shown = child.Image1->GetPixelGraphic();
    // A child with no graphic yields a null QImage.
    return shown ? PGToQImage(*shown).convertToFormat(QImage::Format_RGB32) : QImage();
}

void NoAssociationOffer() {
    platform::TRegistry reg(platform::HKEY_CURRENT_USER);
    // The value is written only when absent, so a test that stored its own answer keeps it.
    if (reg.OpenKey("SOFTWARE\\Morlane\\QvZip", true) && !reg.ValueExists("ShowAssocDialog"))
        reg.WriteString("ShowAssocDialog", "1");
}

Frame::Frame()
    : kitApplication_(std::make_unique<TKitApplication>()),
      frame_((NoAssociationOffer(), std::make_unique<TFrameForm>())) {
    frame_->resize(800, 600);
    frame_->show();
}

// The frame goes first, while the application object it was made under still exists.
Frame::~Frame() { frame_.reset(); }

TEditForm& Frame::Open(const std::filesystem::path& path) {
    return *frame_->OpenInNewChild(QString::fromStdString(path.string()));
}

void OnNextModal(std::function<bool(QWidget&)> wanted, std::function<void(QWidget&)> act) {
    // Polled, not waited for: several answers may be queued, each for its own window.
    auto* timer = new QTimer;
    auto* clock = new QElapsedTimer;
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [timer, clock, wanted = std::move(wanted), act = std::move(act)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible() && wanted(*modal)) {
            timer->stop();
            act(*modal);
        } else if (clock->elapsed() > 10000) {
            timer->stop();
            ADD_FAILURE() << "the expected modal window did not come up";
        } else {
            // Nothing matched yet; polling continues on the next tick.
            return;
        }
        // deleteLater is used because this code runs inside the timer's own timeout.
        timer->deleteLater();
        delete clock;
    });
    timer->start(10);
}

std::shared_ptr<BoxSeen> AnswerNextBox(QMessageBox::StandardButton button) {
    auto seen = std::make_shared<BoxSeen>();
    OnNextModal([](QWidget& w) { return qobject_cast<QMessageBox*>(&w) != nullptr; }, [seen, button](QWidget& w) {
        auto* box = qobject_cast<QMessageBox*>(&w);
        // Text and title are copied before the click, which closes the box.
        seen->text = box->text();
        seen->title = box->windowTitle();
        seen->shown = true;
        // The button must be one the box shows; a missing button would give a null pointer here.
        box->button(button)->click();
    });
    return seen;
}

void AnswerSaveDialog(const std::filesystem::path& path) {
    OnNextModal([](QWidget& w) { return qobject_cast<TPreviewFileDialog*>(&w) != nullptr; }, [path](QWidget& w) {
        auto* dialog = qobject_cast<TPreviewFileDialog*>(&w);
        // An empty path rejects the dialog, which serves as the cancel answer.
        if (path.empty()) {
            dialog->reject();
            return;
        }
        dialog->SetFileNameText(path.string());
        // The inner file dialog is accepted through the meta-object call, after the name text has
        // been set on the outer dialog.
        QMetaObject::invokeMethod(dialog->FileDialog(), "accept");
    });
}

ErrorBoxes::ErrorBoxes() : texts_(std::make_shared<std::vector<std::string>>()) {
    platform::Application::SetErrorBoxHook(
        [texts = texts_](const QString& text, const QString&) { texts->push_back(text.toStdString()); });
}

ErrorBoxes::~ErrorBoxes() {
    // From here on, an exception that reaches the event loop fails the running test.
    platform::Application::SetErrorBoxHook([](const QString& text, const QString&) {
        ADD_FAILURE() << "exception reached the event loop: " << text.toStdString();
    });
}

} // namespace viewertest
