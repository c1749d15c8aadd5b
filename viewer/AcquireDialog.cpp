/*
 * Builds the scanner dialog: a preview area on the left; Select source, Acquire, Interactive and
 * four option lists on the right; and an OK/Cancel/Help panel along the bottom. Acquire copies the
 * list choices into the TEnhTwain object through tables indexed by list position, then starts a
 * scan. When a picture arrives, the capture callback shows it in the preview and marks it arrived.
 * OK reports an acquisition only after a picture has arrived, Cancel never. Checking Interactive
 * hides the option lists.
 */
#include "viewer/AcquireDialog.h"

#include "image/qt/PGDraw.h"
#include "kit/framed/FrDialogButtons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Each table follows the items of its list in the same order, so a list index picks its value
// directly.
constexpr TEtwPixelType kPixelTypes[] = {ptDefault, ptBW, ptGray, ptRGB, ptPalette};
constexpr TBDReduction kReductions[] = {bdrDefault, bdrThreshold, bdrHalftone, bdrDiffusion};
constexpr TBitDepth kBitDepths[] = {bdDefault, bd1, bd2, bd4, bd8, bd10, bd12};
// Each item requests the resolution it names; 0 leaves the source's own.
constexpr int kResolutions[] = {0, 25, 50, 75, 100, 150, 200, 250, 300, 400, 600};

QComboBox* MakeList(QWidget* parent, const QStringList& items) {
    auto* c = new QComboBox(parent);
    c->addItems(items);
    return c;
}

// The box runs its own modal loop and returns once it is dismissed.
void ErrorBox(QWidget* owner, const QString& text) {
    QMessageBox box(QMessageBox::Warning, "Error", text, QMessageBox::Ok, owner);
    box.exec();
}

} // namespace

void ShowCaptureFailure(QWidget* owner) { ErrorBox(owner, "TWAIN error"); }
void ShowCaptureCancel(QWidget* owner) { ErrorBox(owner, "Scanning canceled"); }

// The frame's right edge and bottom lose their fractions, and the bottom's whole part is cut to a
// third by integer division, so a bottom of 11 becomes 3.
void ScannerLayout(twain::TW_IMAGELAYOUT& layout) {
    layout.Frame.Right.Frac = 0;
    layout.Frame.Bottom.Whole = twain::TW_INT16(layout.Frame.Bottom.Whole / 3);
    layout.Frame.Bottom.Frac = 0;
}

TAcquire::TAcquire(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Acquire Image");
    scanner = new TEnhTwain(this);
    scanner->SetManufacturer("QvViewer");
    scanner->SetProductFamily("QvViewer");
    scanner->SetProductName("QvViewer");
    scanner->SetPixelType(ptRGB);
    // These settings hold only until Acquire copies the list choices over them.
    scanner->SetXRes(25);
    scanner->SetYRes(25);
    scanner->OnCapture = [this](QObject*) { scannerCapture(); };
    scanner->OnLayout = [](QObject*, twain::TW_IMAGELAYOUT* layout) { ScannerLayout(*layout); };
    // Without these a cancelled or failed scan would pass in silence.
    scanner->OnCaptureCancel = [this](QObject*) { ShowCaptureCancel(parentWidget()); };
    scanner->OnCaptureFailure = [this](QObject*) { ShowCaptureFailure(parentWidget()); };

    BitBtn1 = new QPushButton("Select source", this);
    BitBtn2 = new QPushButton("Acquire", this);
    Interactive = new QCheckBox("Interactive", this);
    setup = new QWidget(this);
    PixelType = MakeList(setup, {"Default", "Black&white", "Gray", "RGB", "Palette"});
    BDReduction = MakeList(setup, {"Default", "Threshold", "Halftone", "Diffusion"});
    BitDepth = MakeList(setup, {"Default", "1 bit", "2 bits", "4 bits", "8 bits", "10 bits", "12 bits"});
    resolution = MakeList(setup, {"Default", "25 DPI", "50 DPI", "75 DPI", "100 DPI", "150 DPI", "200 DPI", "250 DPI",
                                  "300 DPI", "400 DPI", "600 DPI"});
    // Index 2 preselects "50 DPI".
    resolution->setCurrentIndex(2);
    auto* form = new QFormLayout(setup);
    form->setContentsMargins(0, 0, 0, 0);
    form->addRow("Pixel type", PixelType);
    form->addRow("Bit depth reduction", BDReduction);
    form->addRow("Bit depth", BitDepth);
    form->addRow("Resolution", resolution);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(Interactive, &QCheckBox::clicked, this, [this] { InteractiveClick(); });

    image = new QLabel(this);
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(image);
    scroll->setMinimumSize(320, 240);

    FrDialogButtons1 = new TFrDialogButtons(this);
    FrDialogButtons1->SetCaptionOk("OK");
    FrDialogButtons1->SetCaptionCancel("Cancel");
    FrDialogButtons1->SetCaptionHelp("Help");
    FrDialogButtons1->SetShowHelpButton(true);
    FrDialogButtons1->SetShowDivider(true);
    FrDialogButtons1->OnClickOk = [this](QObject*) {
        // OK reports acquired only if a capture has arrived since the dialog was built.
        acquired_ = pictureArrived_;
        accept();
    };
    FrDialogButtons1->OnClickCancel = [this](QObject*) {
        acquired_ = false;
        reject();
    };
    FrDialogButtons1->Loaded();

    auto* right = new QVBoxLayout;
    right->addWidget(BitBtn1);
    right->addWidget(BitBtn2);
    right->addWidget(Interactive);
    right->addWidget(setup);
    right->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(scroll, 1);
    top->addLayout(right);
    // The button panel places itself along the bottom edge; the rest keeps clear of it.
    auto* all = new QVBoxLayout(this);
    // The bottom margin reserves the panel's height plus 6 pixels, so the layout does not run
    // under the panel.
    all->setContentsMargins(6, 6, 6, FrDialogButtons1->height() + 6);
    all->addLayout(top, 1);
}

void TAcquire::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Later shows skip the setup below, so focus and enabling are set only on the first show.
    if (shown_) return;
    shown_ = true;
    // As on the dialog's home system, the first control of the tab order starts with the focus.
    BitBtn1->setFocus();
    // A list whose setting the source reports as not supported is disabled.
    BitDepth->setEnabled(scanner->BitDepth() != bdNotSupported);
    BDReduction->setEnabled(scanner->BDReduction() != bdrNotSupported);
    PixelType->setEnabled(scanner->PixelType() != ptNotSupported);
}

void TAcquire::BitBtn1Click() { scanner->SelectSource(); }

void TAcquire::BitBtn2Click() {
    // currentIndex is -1 when a list has no selection; max clamps it to 0, the default entry.
    scanner->SetPixelType(kPixelTypes[std::max(0, PixelType->currentIndex())]);
    scanner->SetBDReduction(kReductions[std::max(0, BDReduction->currentIndex())]);
    scanner->SetBitDepth(kBitDepths[std::max(0, BitDepth->currentIndex())]);
    // The default entry maps to 0, which leaves the source's own resolution.
    const int dpi = kResolutions[std::max(0, resolution->currentIndex())];
    scanner->SetXRes(dpi);
    scanner->SetYRes(dpi);
    scanner->Acquire(Interactive->isChecked());
}

// The option lists are visible only while Interactive is unchecked.
void TAcquire::InteractiveClick() { setup->setVisible(!Interactive->isChecked()); }

void TAcquire::scannerCapture() {
    // adjustSize sizes the label to the new picture, so the scroll area can show all of it.
    image->setPixmap(QPixmap::fromImage(PGToQImage(scanner->Picture)));
    image->adjustSize();
    pictureArrived_ = true;
}
