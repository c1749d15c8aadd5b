// The child window's commands, offscreen: opening, saving, the close question, the recent list,
// cropping, copying and pasting, zooming and the working bitmap.
#include "ViewerTestSupport.h"

#include "../common/TestSupport.h"
#include "image/qt/PGClipboard.h"
#include "image/qt/PGDraw.h"
#include "imageui/PGImageLayout.h"
#include "viewer/ViewerSettings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace viewertest;

namespace {

// The folder from qvtest::TestDir() where these tests write their files.
fs::path Dir() { return qvtest::TestDir(); }

// Closes the child's window as its close box would; true when it went.
bool CloseChild(TEditForm& child) { return child.parentWidget()->close(); }

TEST(EditForm, OpensAFileAndReportsOnlyFilesThatFail) {
    WriteImage(Dir() / "good.png", Pattern(30, 20));
    // The BMP signature followed by three bytes, too short for any header, so reading it fails.
    qvtest::WriteFileBytes(Dir() / "bad.bmp", {'B', 'M', 1, 2, 3});
    Frame frame;
    ErrorBoxes errors;
    TEditForm& good = frame.Open(Dir() / "good.png");
    EXPECT_EQ(good.windowTitle().toStdString(), (Dir() / "good.png").string());
    EXPECT_EQ(good.Image1->GetImageWidth(), 30);
    EXPECT_FALSE(good.Modified());

    // A path that doesn't exist gives an untitled, empty child instead of an error.
    TEditForm& missing = frame.Open(Dir() / "none.png");
    EXPECT_TRUE(errors.Texts().empty()) << "a missing file opens empty without a message";
    EXPECT_EQ(missing.windowTitle(), "Untitled1");
    missing.Image2Click();
    EXPECT_FALSE(missing.Wallpaper1->isEnabled()) << "no image to put on the desktop";

    // A file that cannot be read leaves no window behind its error.
    EXPECT_EQ(frame->OpenInNewChild(QString::fromStdString((Dir() / "bad.bmp").string())), nullptr);
    // Only the bad file raised a box, and there are two children, good and missing: none was left
    // for bad.bmp.
    ASSERT_EQ(errors.Texts().size(), 1u);
    EXPECT_EQ(frame->Children().size(), 2);
}

TEST(EditForm, WorkingBitmapsDifferAndGoWithTheirWindow) {
    Frame frame;
    TEditForm* a = frame->CreateChild();
    TEditForm* b = frame->CreateChild();
    const QString ta = a->TempFileName(), tb = b->TempFileName();
    EXPECT_NE(ta, tb);
    // Names follow creation order, 1 and then 2.
    EXPECT_TRUE(ta.endsWith("/qvviewtmp1.bmp")) << ta.toStdString();
    EXPECT_TRUE(tb.endsWith("/qvviewtmp2.bmp")) << tb.toStdString();
    // Empty children have nothing to save: never modified, they close without the question. A
    // question that comes all the same is cancelled, so the close fails rather than waits.
    a->SetModified(true);
    // An empty child ignores SetModified(true).
    EXPECT_FALSE(a->Modified());
    // Single-shot after one second: if a question does appear, Cancel is clicked, so CloseChild
    // returns false instead of blocking the test.
    QTimer cancelQuestion;
    cancelQuestion.setSingleShot(true);
    QObject::connect(&cancelQuestion, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->button(QMessageBox::Cancel)->click();
    });
    cancelQuestion.start(1000);
    ASSERT_TRUE(CloseChild(*a));
    // Only the closed child's working bitmap is removed; the other stays on disk.
    EXPECT_FALSE(fs::exists(ta.toStdString()));
    EXPECT_TRUE(fs::exists(tb.toStdString()));
}

// The close question and each answer's outcome on disk.
TEST(EditForm, CloseQuestionAnswers) {
    // None leaves the file untouched, Written expects it saved and read back, and Fails expects
    // the save to raise one error box.
    enum class Save { None, Written, Cancelled, Fails };
    // Each case is a name, whether the child has changes, the answer given to the question
    // (NoButton when none is expected), the outcome on disk, and whether the window closes.
    const struct {
        const char* name;
        bool modified;
        QMessageBox::StandardButton answer;
        Save save;
        bool closes;
    } cases[] = {
        {"unmodified", false, QMessageBox::NoButton, Save::None, true},
        {"no", true, QMessageBox::No, Save::None, true},
        {"cancel", true, QMessageBox::Cancel, Save::None, false},
        {"yes", true, QMessageBox::Yes, Save::Written, true},
        {"yes-but-write-fails", true, QMessageBox::Yes, Save::Fails, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A BMP under a name no writer knows: it opens by its signature, and saving it in place fails.
        const fs::path file = Dir() / (std::string(c.name) + (c.save == Save::Fails ? ".xyz" : ".bmp"));
        // The source is rewritten and copied fresh each round, so every case starts from identical
        // bytes under its own name.
        WriteImage(Dir() / "src.bmp", Pattern(8, 6));
        fs::copy_file(Dir() / "src.bmp", file, fs::copy_options::overwrite_existing);
        const auto before = qvtest::ReadFileBytes(file);
        Frame frame;
        ErrorBoxes errors;
        TEditForm& child = frame.Open(file);
        if (c.modified) {
            // The pixels really change, so a saved file differs from before; the expectation after
            // saving is the pattern as QImage::mirrored(true, false) gives it.
            child.Image1->GetPixelGraphic()->Flip();
            child.SetModified(true);
        }
        std::shared_ptr<BoxSeen> box;
        // An answer is queued only for cases that expect the question; the unmodified case must
        // close without one.
        if (c.answer != QMessageBox::NoButton) box = AnswerNextBox(c.answer);
        EXPECT_EQ(CloseChild(child), c.closes);
        if (box) {
            EXPECT_TRUE(box->shown);
            EXPECT_EQ(box->text.toStdString(), "Save Changes to '" + file.string() + "'?");
            EXPECT_EQ(box->title, "QvViewer");
        }
        const auto after = qvtest::ReadFileBytes(file);
        EXPECT_EQ(after == before, c.save != Save::Written) << "the file changes exactly when it was saved";
        if (c.save == Save::Written) {
            EXPECT_EQ(ReadBack(file), Pattern(8, 6).mirrored(true, false));
        }
        // Only the .xyz case, whose save fails, shows an error box.
        EXPECT_EQ(errors.Texts().size(), c.save == Save::Fails ? 1u : 0u);
        if (!c.closes) {
            // A close that didn't go through keeps the unsaved changes marked.
            EXPECT_TRUE(child.Modified());
        }
        // Whatever the answer, the file heads the recent list.
        EXPECT_EQ(ReadRecentFiles()[0].toStdString(), file.string());
    }
}

TEST(EditForm, UntitledChildrenSaveThroughTheSaveDialog) {
    Frame frame;
    TEditForm* child = frame->CreateChild();
    TPixelGraphic picture;
    picture.SetFormat(5, 4, pf24Bit);
    // A 5 x 4 picture in an untitled child gives the close something to save.
    child->ShowBitmap(picture);
    child->SetModified(true);
    // Cancelled: the child stays, and LastDir is written from the dialog's empty name.
    AnswerNextBox(QMessageBox::Yes);
    AnswerSaveDialog({});
    EXPECT_FALSE(CloseChild(*child));
    EXPECT_TRUE(child->Modified());
    EXPECT_TRUE(OpenViewerKey().ValueExists("LastDir"));
    EXPECT_EQ(ReadLastDir(), "");
    // Saved: the file exists, LastDir is its folder, the untitled caption never enters the list.
    const fs::path out = Dir() / "pasted.png";
    AnswerNextBox(QMessageBox::Yes);
    AnswerSaveDialog(out);
    EXPECT_TRUE(CloseChild(*child));
    EXPECT_EQ(ReadBack(out).size(), QSize(5, 4));
    // The folder is stored with a trailing separator.
    EXPECT_EQ(ReadLastDir().toStdString(), Dir().string() + "/");
    EXPECT_EQ(ReadRecentFiles()[0].toStdString(), out.string()) << "the caption is the saved name by then";
}

TEST(EditForm, SaveGoesThroughSaveAsForGifsAndUnchangedImages) {
    WriteImage(Dir() / "a.gif", Pattern(4, 4));
    WriteImage(Dir() / "b.png", Pattern(4, 4));
    Frame frame;
    TEditForm& gif = frame.Open(Dir() / "a.gif");
    gif.SetModified(true);
    // For a GIF, Save1 asks for a name through the save dialog, and the child takes the new name
    // as its caption.
    AnswerSaveDialog(Dir() / "a2.png");
    EXPECT_TRUE(gif.Save1Click());
    EXPECT_TRUE(fs::exists(Dir() / "a2.png"));
    EXPECT_EQ(gif.windowTitle().toStdString(), (Dir() / "a2.png").string());

    TEditForm& png = frame.Open(Dir() / "b.png");
    // An empty answer to the dialog makes Save1Click return false.
    AnswerSaveDialog({});
    EXPECT_FALSE(png.Save1Click()) << "an unmodified image asks for a name";
    png.SetModified(true);
    // Once it is modified, the PNG is saved in place with no dialog answer queued, and the mark
    // clears.
    EXPECT_TRUE(png.Save1Click());
    EXPECT_FALSE(png.Modified());
}

TEST(EditForm, CropKeepsThePartOfTheSelectionOnTheImage) {
    WriteImage(Dir() / "p.png", Pattern(40, 30));
    const struct {
        // selection is a TRect of left, top, right and bottom, while kept is a QRect of x, y,
        // width and height. For example, {5, 6, 15, 10} keeps 10 x 4 at (5, 6), and {-4, 25, 8,
        // 40} is clipped to x 0..8 and y 25..30, giving 8 x 5 at (0, 25).
        TRect selection;
        QRect kept; // empty: the image stays as it was
    } cases[] = {
        {{5, 6, 15, 10}, {5, 6, 10, 4}},
        {{-4, 25, 8, 40}, {0, 25, 8, 5}},
        {{50, 50, 60, 60}, {}},
    };
    for (const auto& c : cases) {
        Frame frame;
        TEditForm& child = frame.Open(Dir() / "p.png");
        // The crop is only armed here, yet the child is already marked modified and has an undo
        // step before any selection is made.
        child.Crop1Click();
        EXPECT_TRUE(child.Modified());
        EXPECT_TRUE(child.UndoAvailable());
        child.Image1->SetSelectionBounds(c.selection.Left, c.selection.Top, c.selection.Width(), c.selection.Height());
        child.Image1->SetSelection(true);
        // The selection handler is called directly, as a finished drag would call it, and that
        // performs the pending crop.
        child.Image1->OnSelectionMade(child.Image1);
        EXPECT_FALSE(child.CropPending());
        EXPECT_FALSE(child.Image1->Selection());
        // After the crop, the selection is off and the tool goes back to moving the image.
        EXPECT_EQ(child.Image1->ActionMode(), amMoveImage);
        const QImage shown = Shown(child);
        EXPECT_EQ(shown, c.kept.isEmpty() ? Pattern(40, 30) : Pattern(40, 30).copy(c.kept));
        child.Undo1Click();
        EXPECT_EQ(Shown(child), Pattern(40, 30));
    }
}

TEST(EditForm, CopyAndPasteThroughTheClipboard) {
    WriteImage(Dir() / "p.png", Pattern(20, 10));
    Frame frame;
    TEditForm& child = frame.Open(Dir() / "p.png");
    child.Copy1Click();
    // With no selection, the whole 20 x 10 picture is copied.
    EXPECT_EQ(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), Pattern(20, 10));

    // With a selection only its part on the image.
    child.SelectArea1Click();
    EXPECT_TRUE(child.Selecting());
    // On the 20 x 10 picture only x 15..19 and y 5..9 of this 10 x 10 selection lie on the image,
    // which gives the 5 x 5 copy checked below.
    child.Image1->SetSelectionBounds(15, 5, 10, 10);
    child.Image1->SetSelection(true);
    child.Copy1Click();
    EXPECT_EQ(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), Pattern(20, 10).copy(15, 5, 5, 5));

    // Paste as a new image: an untitled, modified child.
    frame->Paste1Click();
    // The frame's paste makes a new child from the clipboard and appends it as the last child.
    TEditForm* pasted = frame->Children().back();
    ASSERT_NE(pasted, &child);
    EXPECT_TRUE(pasted->Modified());
    EXPECT_EQ(pasted->windowTitle(), "Untitled1");
    EXPECT_EQ(Shown(*pasted),
              Pattern(20, 10).copy(15, 5, 5, 5));
}

TEST(EditForm, PasteIntoSelectionFillsItsPartOnTheImage) {
    WriteImage(Dir() / "p.png", Pattern(20, 10));
    Frame frame;
    TEditForm& child = frame.Open(Dir() / "p.png");
    QImage red(2, 2, QImage::Format_RGB32);
    red.fill(Qt::red);
    QGuiApplication::clipboard()->setImage(red);
    child.SelectArea1Click();
    // The selection spans x 16..23 and y 2..5. Only columns 16..19 lie on the 20-wide picture, so
    // exactly 4 x 4 pixels must turn red, whatever the clipboard image's 2 x 2 size.
    child.Image1->SetSelectionBounds(16, 2, 8, 4); // half of it beyond the right edge
    child.Image1->SetSelection(true);
    child.IntoSelection1Click();
    QImage expected = Pattern(20, 10);
    for (int y = 2; y < 6; ++y)
        for (int x = 16; x < 20; ++x) expected.setPixel(x, y, qRgb(255, 0, 0));
    EXPECT_EQ(Shown(child), expected);
    EXPECT_TRUE(child.Modified());
    child.Undo1Click();
    EXPECT_EQ(Shown(child), Pattern(20, 10));
}

TEST(EditForm, PastedTransparencyBecomesWhite) {
    QImage image(3, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(255, 0, 0, 0));   // transparent red
    image.setPixel(1, 0, qRgba(0, 0, 0, 128));   // half black
    image.setPixel(2, 0, qRgba(0, 0, 255, 255)); // opaque blue
    QGuiApplication::clipboard()->setImage(image);
    TPixelGraphic pasted;
    // The library's paste is called directly, with no child involved.
    PasteFromClipboard(pasted);
    const QImage got = PGToQImage(pasted).convertToFormat(QImage::Format_RGB32);
    // Fully transparent gives white whatever the colour channels hold: the result matches
    // compositing over white.
    EXPECT_EQ(got.pixel(0, 0), qRgb(255, 255, 255));
    // Alpha 128 over white gives about 255 x (1 - 128/255) = 127 in every channel; the tolerance
    // of 1 allows for rounding.
    EXPECT_NEAR(qRed(got.pixel(1, 0)), 127, 1);
    EXPECT_EQ(got.pixel(2, 0), qRgb(0, 0, 255));
}

TEST(EditForm, ZoomStepsAndFitting) {
    WriteImage(Dir() / "p.png", Pattern(200, 100));
    Frame frame;
    TEditForm& child = frame.Open(Dir() / "p.png");
    // From 100 percent, one step in doubles to 200.
    child.ZoomStepIn();
    EXPECT_EQ(child.CurrentZoom(), 200);
    EXPECT_EQ(double(child.Image1->ZoomFactor()), 2.0);
    // 13 percent is near 1:8, and one step in from there lands on 14.
    child.ZoomPercent(13); // "1:8"
    child.ZoomStepIn();
    EXPECT_EQ(child.CurrentZoom(), 14);
    child.FittoWindow1Click();
    EXPECT_TRUE(child.FittoWindow1->isChecked());
    // Fitting takes the zoom from the view's size and the 200 x 100 picture, but CurrentZoom keeps
    // the stepped value.
    EXPECT_EQ(child.Image1->ZoomFactor(), FitZoomFactor(child.Image1->width(), child.Image1->height(), 200, 100));
    EXPECT_EQ(child.CurrentZoom(), 14) << "fitting keeps the stepped value";
    child.FittoWindow1Click();
    // Unchecking returns to the stepped 14 percent, as a factor of 0.14.
    EXPECT_NEAR(double(child.Image1->ZoomFactor()), 0.14, 1e-9);
    // An empty child only toggles the check.
    TEditForm* empty = frame->CreateChild();
    empty->FittoWindow1Click();
    EXPECT_TRUE(empty->FittoWindow1->isChecked());
}

TEST(EditForm, LargeImagesFitOnOpeningWhenThePreferenceSaysSo) {
    const struct {
        int w, h;
        bool fitted;
    } cases[] = {{2500, 100, true}, {100, 2500, true}, {2000, 2000, false}};
    for (const auto& c : cases) {
        QImage image(c.w, c.h, QImage::Format_RGB32);
        image.fill(Qt::gray);
        WriteImage(Dir() / "big.bmp", image);
        Frame frame;
        TViewerPreferences prefs;
        prefs.AutoFitLargeImages = true;
        // The preferences reach the frame before the file is opened, so the child sees them when
        // it loads.
        frame->SetPreferences(prefs);
        TEditForm& child = frame.Open(Dir() / "big.bmp");
        EXPECT_EQ(child.FittoWindow1->isChecked(), c.fitted) << c.w << "x" << c.h;
    }
}

TEST(EditForm, DeleteRemovesTheFileAndClosesTheWindow) {
    WriteImage(Dir() / "gone.png", Pattern(4, 4));
    Frame frame;
    TEditForm& child = frame.Open(Dir() / "gone.png");
    // A QPointer turns null once the subwindow is destroyed, and qWaitFor processes events until
    // then, since the window may go later than Delete1Click returns.
    QPointer<QMdiSubWindow> window = qobject_cast<QMdiSubWindow*>(child.parentWidget());
    const auto box = AnswerNextBox(QMessageBox::Yes);
    child.Delete1Click();
    EXPECT_EQ(box->text.toStdString(), "Delete file " + (Dir() / "gone.png").string() + " from drive?");
    EXPECT_FALSE(fs::exists(Dir() / "gone.png"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }));
}

} // namespace
