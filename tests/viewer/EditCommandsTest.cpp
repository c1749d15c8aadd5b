// The child window's editing commands as wiring: each gives what the image library's own
// operation gives on the same picture, takes one undo step, and marks the child modified; and
// printing reaches the printer.
#include "ViewerTestSupport.h"

#include "../common/TestSupport.h"
#include "image/MessageTable.h"
#include "image/ops/ConvFilter.h"
#include "image/ops/PGFilter.h"
#include "image/qt/PGDraw.h"
#include "imageui/FilterDialogForm.h"
#include "imageui/FilterDialogs.h"
#include "kit/framed/FrEdit.h"
#include "kit/framed/FrSpinEdit.h"
#include "platform/qt/Printer.h"
#include "platform/qt/RadioGroup.h"
#include "viewer/Commands.h"
#include "viewer/EditCommands.h"
#include "viewer/RotateDialog.h"
#include "viewer/ResizeDialog.h"

#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <sstream>

namespace fs = std::filesystem;
using namespace viewertest;

namespace {

// The picture as the library sees it after op, from the same file.
QImage Expected(const fs::path& file, const std::function<std::unique_ptr<TPixelGraphic>(TPixelGraphic&)>& op) {
    // Loads a fresh TPixelGraphic from the same file the child opened, so the expectation shares
    // no state with the child. When op returns a new graphic, as rotate and convolution do by
    // writing into a separate target, that graphic is used; when it returns nullptr, g itself is
    // used. The result goes to RGB32 so the comparison sees pixels in one fixed format.
    TPixelGraphic g;
    g.LoadFromFile(file);
    auto result = op(g);
    return PGToQImage(result ? *result : g).convertToFormat(QImage::Format_RGB32);
}

// qobject_cast yields null for any widget that is not a Dialog, so the predicate picks out only
// that dialog type, and the static_cast in the action depends on that match.
template <class Dialog>
void OnNextDialog(std::function<void(Dialog&)> act) {
    OnNextModal([](QWidget& w) { return qobject_cast<Dialog*>(&w) != nullptr; },
                [act](QWidget& w) { act(static_cast<Dialog&>(w)); });
}

// Clicks OK when ok is true and Cancel otherwise on the next filter form, so it must be called
// before the command that opens the form.
void AcceptFilterForm(bool ok) {
    OnNextDialog<TFilterDialogForm>([ok](TFilterDialogForm& f) { (ok ? f.OKButton() : f.CancelButton())->click(); });
}

// Every test starts from a 13 x 7 pattern in pic.png, a frame and a child opened on it. The
// picture shown before any command is kept so undo and cancel can be compared against it.
struct Fixture {
    fs::path file = qvtest::TestDir() / "pic.png";
    Frame frame;
    TEditForm* child;
    QImage original;
    // Order matters: the file must exist before frame.Open, and original is read only once the
    // child shows it.
    Fixture() {
        WriteImage(file, Pattern(13, 7));
        child = &frame.Open(file);
        original = Shown(*child);
    }
};

TEST(TEditCommands, FlipAndMirrorMatchTheLibraryAndUndoOneStep) {
    Fixture f;
    f.child->Commands->Flip1Click();
    EXPECT_EQ(Shown(*f.child), Expected(f.file, [](TPixelGraphic& g) { g.Flip(); return nullptr; }));
    EXPECT_TRUE(f.child->Modified());
    EXPECT_TRUE(f.child->UndoAvailable());
    // Undo1 is checked without opening the Edit menu, because its enabled state must already be
    // right for the keyboard shortcut to act.
    EXPECT_TRUE(f.child->Undo1->isEnabled()) << "its shortcut works before the menu opens";
    const QImage flipped = Shown(*f.child);
    f.child->Commands->Mirror1Click();
    // Mirror applies on top of the flip, so the expectation replays both operations on a fresh
    // load.
    EXPECT_EQ(Shown(*f.child), Expected(f.file, [](TPixelGraphic& g) { g.Flip(); g.Mirror(); return nullptr; }));
    // One step: back to the flipped picture, and no further.
    f.child->Undo1Click();
    EXPECT_EQ(Shown(*f.child), flipped);
    EXPECT_FALSE(f.child->UndoAvailable());
    EXPECT_FALSE(f.child->Undo1->isEnabled());
    // Opening the Edit menu refreshes the item and it stays disabled; the Undo1Click after it
    // leaves the flipped picture in place.
    f.child->Edit1Click();
    EXPECT_FALSE(f.child->Undo1->isEnabled());
    f.child->Undo1Click();
    EXPECT_EQ(Shown(*f.child), flipped);
}

TEST(TEditCommands, RotateTurnsByTheDialogsAngleAndACancelKeepsThePicture) {
    Fixture f;
    OnNextDialog<TRotateFrm>([](TRotateFrm& d) {
        // With RadioButton4 checked the angle comes from Edit1, as the "ten" case below shows by
        // its integer error.
        d.RadioButton4->setChecked(true);
        d.Edit1->setText("30");
        d.RadioGroup1->SetItemIndex(1); // left: 330 degrees
        // done(1) is QDialog::Accepted; the later done(2) is another result code, which the second
        // case expects to leave the picture as it was.
        d.done(1);
    });
    f.child->Commands->Rotate1Click();
    EXPECT_EQ(Shown(*f.child), Expected(f.file, [](TPixelGraphic& g) {
                  // 330 = 360 - 30: a turn of 30 to the left, expressed as the library's angle,
                  // with interpolation mode 1.
                  auto r = std::make_unique<TPixelGraphic>();
                  r->SetRotateInterpolation(1);
                  r->Rotate(true, &g, 330);
                  return r;
              }));
    // The rotate was the only step, so undo returns to the original.
    f.child->Undo1Click();
    EXPECT_EQ(Shown(*f.child), f.original);

    OnNextDialog<TRotateFrm>([](TRotateFrm& d) { d.done(2); });
    f.child->Commands->Rotate1Click();
    EXPECT_EQ(Shown(*f.child), f.original);
    EXPECT_TRUE(f.child->UndoAvailable()); // taken before the dialog

    // Texts() lists the error boxes shown from here on.
    ErrorBoxes errors;
    OnNextDialog<TRotateFrm>([](TRotateFrm& d) {
        d.RadioButton4->setChecked(true);
        d.Edit1->setText("ten");
        d.done(1);
    });
    Guarded([&] { f.child->Commands->Rotate1Click(); }); // as the menu item runs it
    // One box with the conversion message and an unchanged picture: the bad number is refused
    // before any rotation.
    ASSERT_EQ(errors.Texts().size(), 1u);
    EXPECT_EQ(errors.Texts()[0], "'ten' is not a valid integer value.");
    EXPECT_EQ(Shown(*f.child), f.original);
}

TEST(TEditCommands, ColourFiltersApplyInPlaceAndUndoRestoresTheStateBeforeTheLast) {
    Fixture f;
    AcceptFilterForm(true);
    f.child->Commands->NegativeImage1Click();
    // The negative filter uses g as both source and target, so the work is in place and the lambda
    // returns nullptr.
    const QImage negative = Expected(f.file, [](TPixelGraphic& g) {
        TNegativeFilterDialog d;
        g.ApplyFilter(d.GetFilter(), &g);
        return nullptr;
    });
    EXPECT_EQ(Shown(*f.child), negative);
    AcceptFilterForm(true);
    f.child->Commands->Grayscale1Click();
    // Grayscale's exact output is not compared; it only has to differ, so that the undo after it
    // is seen to return to the negative.
    EXPECT_NE(Shown(*f.child), negative);
    f.child->Undo1Click();
    EXPECT_EQ(Shown(*f.child), negative);
    // Cancelled: nothing changes, but the child counts as modified.
    f.child->SetModified(false);
    AcceptFilterForm(false);
    f.child->Commands->HSV1Click();
    EXPECT_EQ(Shown(*f.child), negative);
    EXPECT_TRUE(f.child->Modified());
}

TEST(TEditCommands, ConvolutionsMakeA24BitPictureAsTheLibraryDoes) {
    Fixture f;
    AcceptFilterForm(true);
    f.child->Commands->Smooth1Click();
    // The parameters are read from the command's own dialog after the command runs, so the
    // expectation uses exactly the values it applied.
    TSmoothFilterDialog& d = *f.child->Commands->SmoothFilterDialog1;
    EXPECT_EQ(Shown(*f.child), Expected(f.file, [&](TPixelGraphic& g) {
                  auto r = std::make_unique<TPixelGraphic>();
                  // The target is preset to 24-bit at the source's size; the pixel-format check
                  // below expects the child to end in the same format.
                  r->SetFormat(g.GetWidth(), g.GetHeight(), pf24Bit);
                  TConvFilter filter;
                  filter.SetupSmooth(d.DistributionShape(), false, d.Percent(), d.StdDeviation());
                  r->ApplyFilter(&filter, &g);
                  return r;
              }));
    EXPECT_EQ(f.child->Image1->PeekPixelGraphic()->GetPixelFormat(), pf24Bit);
    f.child->Undo1Click();
    EXPECT_EQ(Shown(*f.child), f.original);
}

TEST(TEditCommands, ResizeMakesANewChildAndLeavesTheFirst) {
    Fixture f;
    OnNextDialog<TResizeForm>([](TResizeForm& d) {
        d.RadioButton2->click();
        d.SpinEdit3->SetValue(50);
        d.SpinEdit4->SetValue(50);
        d.done(1);
    });
    // Resize returns the new child rather than changing this one, and nullptr when its dialog is
    // cancelled.
    TEditForm* resized = f.child->Commands->Resize1Click();
    ASSERT_NE(resized, nullptr);
    // 13 x 7 at 50 percent gives 6.5 x 3.5; the expected 6 x 4 matches rounding halves to the even
    // neighbour.
    EXPECT_EQ(Shown(*resized).size(), QSize(6, 4)); // 6.5 -> 6, 3.5 -> 4
    EXPECT_EQ(Shown(*f.child), f.original);
    // The source's picture never changed, so it has nothing to undo.
    EXPECT_FALSE(f.child->UndoAvailable());
    OnNextDialog<TResizeForm>([](TResizeForm& d) { d.done(2); });
    EXPECT_EQ(f.child->Commands->Resize1Click(), nullptr);
}

// The pixel image's own size error, raised before the picture is written out or a window made.
TEST(TEditCommands, ASizeThePixelImageCannotHoldIsRefusedBeforeAnyWork) {
    Fixture f;
    OnNextDialog<TResizeForm>([](TResizeForm& d) {
        d.SpinEdit1->setText("999999999"); // 3 GB a row
        d.done(1);
    });
    // This call is not run through Guarded, so the size exception leaves Resize1Click itself
    // instead of becoming an error box.
    try {
        f.child->Commands->Resize1Click();
        ADD_FAILURE() << "not refused";
    } catch (const EPGInvalidSize& e) {
        EXPECT_EQ(e.Message(), "Invalid size of TPixelGraphic");
    }
    // The child's working bitmap is still zero bytes long, and there is still only one child: the
    // refusal came before the write and before any window.
    EXPECT_EQ(fs::file_size(f.child->TempFileName().toStdString()), 0u);
    EXPECT_EQ(f.frame->Children().size(), 1);
    EXPECT_EQ(Shown(*f.child), f.original);
}

TEST(TEditCommands, PrintSendsOnePageToThePrinter) {
    // pdfinfo reads back the page count; without it the output can't be checked.
    if (!qvtest::HaveTool("/usr/bin/pdfinfo")) GTEST_SKIP() << "poppler-utils missing";
    Fixture f;
    const fs::path pdf = qvtest::TestDir() / "printed.pdf";
    // The application-wide printer is sent to a PDF file, so Print1 writes there instead of to a
    // device.
    QPrinter& printer = platform::AppPrinter();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf.string()));
    f.child->Print1->trigger();
    // pdfinfo pads the field to a fixed column, so the search includes the spaces and the newline,
    // which also rules out counts such as 10.
    EXPECT_NE(qvtest::Run({"/usr/bin/pdfinfo", pdf.string()}).out.find("Pages:           1\n"), std::string::npos);
    // Reset so later users of the shared printer don't write into this file.
    printer.setOutputFileName(QString());
}

} // namespace
