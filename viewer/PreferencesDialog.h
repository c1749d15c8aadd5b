#pragma once
// TPrefFrm: the viewer's preferences. Its controls are the live values the frame and the child
// windows read; they are kept in the settings store under HKEY_LOCAL_MACHINE "SOFTWARE\QvViewer"
// (restored at creation and by Cancel, Esc or the close box; stored by OK). Its third page makes
// or removes the file associations of all eight image types.
#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QTabWidget;
class TAssocDialog;
class TIniOut;
namespace platform {
class TRadioGroup;
}

class TPrefFrm : public QDialog {
    Q_OBJECT

public:
    // assocDialog: the start-up offer, whose "Never display this message again" box also holds
    // back "Associate All".
    TPrefFrm(TAssocDialog& assocDialog, QWidget* parent = nullptr);
    ~TPrefFrm() override;

    QTabWidget* PageControl1;
    QCheckBox* CheckBox1; // "Auto Fit To Window large images."
    QCheckBox* CheckBox2; // "Convert image to gray scale in the background ..."
    QCheckBox* CheckBox4; // "Add viewed images to Recently Used Documents in the Start Menu"
    platform::TRadioGroup* RadioGroup1; // "Activate capture using:"
    platform::TRadioGroup* RadioGroup2; // "Hot Key:"
    QCheckBox* CheckBox3; // "Minimize QvViewer main window during capture"
    QLabel* PlusLabel1;
    QPushButton* Button3; // "Associate All"
    QPushButton* Button4; // "De-associate All"
    QPushButton* RkOkButton1;
    QPushButton* RkCancelButton1;
    TIniOut* IniOut1;

    void RadioGroup1Click();
    void RkOkButton1Click();
    void RkCancelButton1Click();
    void Button3Click();
    void Button4Click();
    // "&Cancel", Esc and the close box.
    void reject() override;

private:
    TAssocDialog& assocDialog_;
};
