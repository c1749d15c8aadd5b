/*
 * Builds three tab pages of controls, then binds six of them to the settings store through
 * TIniOut, which finds each control by its object name. The constructor restores the stored values
 * and only then syncs the hot-key group with the activation choice. OK stores and accepts, while
 * reject restores and syncs again, so the live controls drop abandoned edits. The association
 * buttons change the system at once, whether or not the dialog later ends with OK.
 */
#include "viewer/PreferencesDialog.h"

#include "kit/IniOut.h"
#include "platform/qt/RadioGroup.h"
#include "viewer/AssociationDialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The object name is what the store items refer to, so a control renamed here loses its stored
// value.
QCheckBox* MakeCheckBox(QWidget* page, const char* name, const QString& caption) {
    auto* c = new QCheckBox(caption, page);
    c->setObjectName(name);
    return c;
}

} // namespace

TPrefFrm::TPrefFrm(TAssocDialog& assocDialog, QWidget* parent) : QDialog(parent), assocDialog_(assocDialog) {
    setObjectName("PrefFrm");
    setWindowTitle("Preferences");
    PageControl1 = new QTabWidget(this);

    auto* viewing = new QWidget;
    CheckBox1 = MakeCheckBox(viewing, "CheckBox1", "Auto Fit To Window large images.");
    CheckBox2 = MakeCheckBox(viewing, "CheckBox2", "Convert image to gray scale in the background (the process will be slower).");
    CheckBox4 = MakeCheckBox(viewing, "CheckBox4", "Add viewed images to Recently Used Documents in the Start Menu");
    auto* v = new QVBoxLayout(viewing);
    v->addWidget(CheckBox1);
    v->addWidget(CheckBox2);
    v->addWidget(CheckBox4);
    v->addStretch();
    PageControl1->addTab(viewing, "Viewing");

    auto* capture = new QWidget;
    RadioGroup1 = new platform::TRadioGroup("Activate capture using:", capture);
    RadioGroup1->setObjectName("RadioGroup1");
    RadioGroup1->SetItems({"None (Immediately)", "Hot Key"});
    // These starting choices stand only until IniOut1->Restore below, which may replace them with
    // stored values.
    RadioGroup1->SetItemIndex(0);
    RadioGroup1->OnClick = [this](QObject*) { RadioGroup1Click(); };
    RadioGroup2 = new platform::TRadioGroup("Hot Key:", capture);
    RadioGroup2->setObjectName("RadioGroup2");
    RadioGroup2->SetColumns(2);
    RadioGroup2->SetItems({"F9", "F10", "F11", "F12"});
    RadioGroup2->SetItemIndex(3);
    CheckBox3 = MakeCheckBox(capture, "CheckBox3", "Minimize QvViewer main window during capture");
    CheckBox3->setChecked(true);
    auto* c = new QVBoxLayout(capture);
    c->addWidget(RadioGroup1);
    c->addWidget(RadioGroup2);
    c->addWidget(CheckBox3);
    c->addStretch();
    PageControl1->addTab(capture, "Screen Capture");

    auto* assoc = new QWidget;
    PlusLabel1 = new QLabel(
        "For full access to QvViewer's shell interface, QvViewer must be properly associated with all the BMP, "
        "JPG, GIF, PCX, DCX, TGA, PNG and TIFF files.<br><br><b>In this section of the configuration, you can "
        "choose to associate or de-associate all the supported extensions.</b>",
        assoc);
    PlusLabel1->setWordWrap(true);
    Button3 = new QPushButton("Associate All", assoc);
    Button4 = new QPushButton("De-associate All", assoc);
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button3);
    buttons->addWidget(Button4);
    buttons->addStretch();
    auto* a = new QVBoxLayout(assoc);
    a->addWidget(PlusLabel1);
    a->addLayout(buttons);
    a->addStretch();
    PageControl1->addTab(assoc, "Associations");

    // OK goes through RkOkButton1Click rather than straight to accept, so the values are stored
    // before the dialog closes.
    RkOkButton1 = new QPushButton("&OK", this);
    RkCancelButton1 = new QPushButton("&Cancel", this);
    RkOkButton1->setDefault(true);
    connect(RkOkButton1, &QPushButton::clicked, this, [this] { RkOkButton1Click(); });
    connect(RkCancelButton1, &QPushButton::clicked, this, [this] { RkCancelButton1Click(); });
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(RkOkButton1);
    bottom->addWidget(RkCancelButton1);
    auto* all = new QVBoxLayout(this);
    all->addWidget(PageControl1);
    all->addLayout(bottom);

    IniOut1 = new TIniOut(this);
    IniOut1->SetRegistryRoot(TIniOut::LOCAL_MACHINE);
    // Each item starts with a control's object name and the property bound, followed by the key
    // and value name under which it is kept.
    IniOut1->SetItems({
        "CheckBox1;Checked;False;SOFTWARE\\QvViewer;AutoSizeLI;1;0",
        "CheckBox2;Checked;False;SOFTWARE\\QvViewer;Update;1;0",
        "RadioGroup1;ItemIndex;;SOFTWARE\\QvViewer;ActivateUsing;1;0",
        "RadioGroup2;ItemIndex;;SOFTWARE\\QvViewer;HotKey;1;0",
        "CheckBox3;Checked;;SOFTWARE\\QvViewer;MinimizeOnCapture;1;0",
        "CheckBox4;Checked;True;SOFTWARE\\QvViewer;AddToMRUDocsSM;1;0",
    });
    // Restore runs once every bound control exists; RadioGroup1Click comes after it so
    // RadioGroup2's enabled state follows the restored activation choice, not the initial one.
    IniOut1->Restore();
    RadioGroup1Click();
}

// The controls are stored by OK only: edits abandoned with Esc or the close box must not come
// back at the next start.
TPrefFrm::~TPrefFrm() = default;

// Index 1 is "Hot Key"; with "None (Immediately)" the hot-key choice is greyed but keeps its
// value.
void TPrefFrm::RadioGroup1Click() { RadioGroup2->setEnabled(RadioGroup1->ItemIndex() == 1); }

void TPrefFrm::RkOkButton1Click() {
    IniOut1->Store();
    accept();
}

void TPrefFrm::RkCancelButton1Click() { reject(); }

// "&Cancel", Esc and the close box alike: the values as last stored come back.
void TPrefFrm::reject() {
    IniOut1->Restore();
    // Re-synced here so the hot-key group matches the activation choice just restored.
    RadioGroup1Click();
    QDialog::reject();
}

void TPrefFrm::Button3Click() {
    const QString program = TAssocDialog::ProgramPath();
    // An extension is associated only when it does not already point at this program; with the
    // start-up offer's "Never display" box ticked, none is changed.
    for (const char* ext : TAssocDialog::Extensions)
        if (!TAssocDialog::IsAssociated(ext, program) && !assocDialog_.CheckBox1->isChecked())
            TAssocDialog::MakeAssociation(ext, program);
}

void TPrefFrm::Button4Click() {
    // Removes every extension's association, without checking which program it points to or the
    // start-up offer's box.
    for (const char* ext : TAssocDialog::Extensions) TAssocDialog::RemoveAssociation(ext);
}
