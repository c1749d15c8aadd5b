#pragma once
// TAssocDialog: offers, at start, to make the viewer the handler of the image types it reads, and
// carries the association routines the preferences' "Associate All" and "De-associate All" use.
// Its "Never display this message again" box is kept under HKEY_CURRENT_USER
// "SOFTWARE\Morlane\QvZip", value "ShowAssocDialog".
#include <QDialog>

#include <array>

class QCheckBox;
class QLabel;
class QPushButton;

class TAssocDialog : public QDialog {
    Q_OBJECT

public:
    explicit TAssocDialog(QWidget* parent = nullptr);
    // Stores the box.
    ~TAssocDialog() override;

    // The extensions the viewer associates, in the order they are checked.
    static constexpr std::array<const char*, 8> Extensions = {"bmp", "jpg", "gif", "png", "pcx", "dcx", "tga", "tif"};

    QLabel* PlusLabel1;
    QPushButton* Button1; // "&Yes"
    QPushButton* Button2; // "&No"
    QCheckBox* CheckBox1; // "Never display this message again"

    // Makes the association, or shows "Error: Program not found: " + the path when the program
    // file does not exist.
    static void MakeAssociation(const QString& Extension, const QString& ProgramPath);
    static void RemoveAssociation(const QString& Extension);
    static bool IsAssociated(const QString& Extension, const QString& ProgramPath);
    // The running program's full file name.
    static QString ProgramPath();

    // The start-up check: when one of the extensions is not associated and the box is unchecked,
    // shows the dialog modally. True when it was shown.
    bool OfferWhenMissing();

    void Button1Click();

    // The box as stored, and storing it (the persisted control state of the box).
    void Restore();
    void Store();
};
