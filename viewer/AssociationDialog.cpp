/*
 * Offers to make this program the handler for the extensions in Extensions, and holds the static
 * routines that make, remove and test those associations through the platform layer. The
 * constructor builds the label, the Yes and No buttons and the never-again box, then Restore loads
 * the box from the current user's settings; the destructor writes it back with Store.
 * OfferWhenMissing runs the dialog modally only when an extension is unassociated and the box is
 * clear. Yes associates every extension and accepts; No only rejects.
 */
#include "viewer/AssociationDialog.h"

#include "platform/Paths.h"
#include "platform/qt/Application.h"
#include "platform/qt/Associations.h"
#include "platform/qt/Registry.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Restore and Store both use this key and value, so a value Store writes is the one Restore reads
// back.
constexpr char kBoxKey[] = "SOFTWARE\\Morlane\\QvZip";
constexpr char kBoxValue[] = "ShowAssocDialog";

} // namespace

TAssocDialog::TAssocDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle("QvViewer");
    PlusLabel1 = new QLabel(
        "For full access to QvViewer's shell interface, QvViewer must be properly associated with the "
        "files. However, QvViewer is not currently associated with BMP, JPG, GIF, PCX, DCX, TGA, PNG and "
        "TIFF files.\n\nAssociate QvViewer with these files now?",
        this);
    PlusLabel1->setWordWrap(true);
    PlusLabel1->setMinimumWidth(340);
    Button1 = new QPushButton("&Yes", this);
    Button2 = new QPushButton("&No", this);
    Button1->setDefault(true);
    CheckBox1 = new QCheckBox("Never display this message again", this);
    CheckBox1->setObjectName("CheckBox1");
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    // No associates nothing; the box's state is still written by the destructor, so "never again"
    // sticks either way.
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(CheckBox1);
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto* all = new QVBoxLayout(this);
    all->addWidget(PlusLabel1);
    all->addLayout(buttons);
    // Runs after CheckBox1 exists because it sets that box; with nothing stored, the box stays
    // unchecked.
    Restore();
}

TAssocDialog::~TAssocDialog() {
    try {
        Store();
    } catch (const std::exception&) {
        // The settings store may be gone at exit; the box keeps its last stored state.
    }
}

void TAssocDialog::Restore() {
    platform::TRegistry reg(platform::HKEY_CURRENT_USER);
    // Opening with false does not create the key, so a first run reads nothing and writes nothing
    // here.
    if (!reg.OpenKey(kBoxKey, false) || !reg.ValueExists(kBoxValue)) return;
    const QString text = reg.ReadString(kBoxValue);
    // Only the exact texts "1" and "0" change the box; any other stored text leaves it as built.
    if (text == "1" || text == "0") CheckBox1->setChecked(text == "1");
}

void TAssocDialog::Store() {
    platform::TRegistry reg(platform::HKEY_CURRENT_USER);
    // Opening with true creates the key when it is absent; if opening still fails, nothing is
    // written and no error comes from here.
    if (reg.OpenKey(kBoxKey, true)) reg.WriteString(kBoxValue, CheckBox1->isChecked() ? "1" : "0");
}

QString TAssocDialog::ProgramPath() { return QString::fromStdString(platform::ProgramFileName()); }

void TAssocDialog::MakeAssociation(const QString& Extension, const QString& ProgramPath) {
    if (!QFileInfo::exists(ProgramPath)) {
        // The class library's plain message: the application's title, no icon, OK.
        QMessageBox box(QMessageBox::NoIcon, platform::Application::Instance() ? platform::Application::Instance()->Title() : QString(),
                        "Error: Program not found: " + ProgramPath, QMessageBox::Ok);
        box.exec();
        return;
    }
    // The extension is lower-cased first, so "BMP" and "bmp" make the same association;
    // IsAssociated passes its extension through unchanged.
    platform::MakeAssociation(Extension.toLower(), ProgramPath);
}

void TAssocDialog::RemoveAssociation(const QString& Extension) { platform::RemoveAssociation(Extension.toLower()); }

bool TAssocDialog::IsAssociated(const QString& Extension, const QString& ProgramPath) {
    return platform::IsAssociated(Extension, ProgramPath);
}

bool TAssocDialog::OfferWhenMissing() {
    const QString program = ProgramPath();
    // With the box ticked, every extension is still tested before false is returned. The first
    // unassociated extension with the box clear shows the dialog and ends the loop.
    for (const char* ext : Extensions) {
        if (IsAssociated(ext, program)) continue;
        if (CheckBox1->isChecked()) continue;
        exec();
        return true;
    }
    return false;
}

void TAssocDialog::Button1Click() {
    const QString program = ProgramPath();
    // Each extension is tried in turn. When the program file is missing, its error box comes up
    // once per extension, and the dialog is still accepted.
    for (const char* ext : Extensions) MakeAssociation(ext, program);
    accept();
}
