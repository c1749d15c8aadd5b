#pragma once
// Helpers of the viewer's tests: a frame on the offscreen platform, fixture images, and answers
// to the modal boxes and dialogs the commands raise.
#include "kit/base/KitApplication.h"
#include "viewer/ImageChildForm.h"
#include "viewer/ViewerFrame.h"

#include <QImage>
#include <QMessageBox>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace viewertest {

// A QImage written to path by the image library, in the format its extension names.
void WriteImage(const std::filesystem::path& path, const QImage& image);
// A w x h image, each pixel a colour of its own (so crops and copies show where they came from).
QImage Pattern(int w, int h);
// The image a file holds, as the image library reads it (upright RGB32).
QImage ReadBack(const std::filesystem::path& path);

// The image a child shows, upright RGB32.
QImage Shown(TEditForm& child);

// Stores "Never display this message again" for the association offer, unless a test stored a
// value already: frames of tests show no offer at their first show.
void NoAssociationOffer();

// A shown frame, closed at the end without questions.
class Frame {
public:
    Frame();
    ~Frame();
    TFrameForm& operator*() { return *frame_; }
    TFrameForm* operator->() { return frame_.get(); }
    // Opens path in a new child and waits until its image is shown.
    TEditForm& Open(const std::filesystem::path& path);

private:
    std::unique_ptr<TKitApplication> kitApplication_;
    std::unique_ptr<TFrameForm> frame_;
};

// Runs act on the next modal window that wanted accepts, once it is up (a message box, a file
// dialog). Modal loops started by the code under test return when act ends them.
void OnNextModal(std::function<bool(QWidget&)> wanted, std::function<void(QWidget&)> act);
// Answers the next message box with button, keeping its text and title.
struct BoxSeen {
    QString text;
    QString title;
    bool shown = false;
};
std::shared_ptr<BoxSeen> AnswerNextBox(QMessageBox::StandardButton button);
// Accepts the next save dialog with the full path; an empty path cancels it.
void AnswerSaveDialog(const std::filesystem::path& path);

// Collects the error boxes of exceptions that reach the application's display.
class ErrorBoxes {
public:
    ErrorBoxes();
    ~ErrorBoxes();
    const std::vector<std::string>& Texts() const { return *texts_; }

private:
    std::shared_ptr<std::vector<std::string>> texts_;
};

} // namespace viewertest
