#pragma once
// TRotateFrm: the dialog that asks how far to turn the image: a quarter, half or three-quarter
// turn, or a free number of degrees, to the right or to the left.
#include <QDialog>

class QRadioButton;
class TFrCustomEdit;
namespace platform {
class TRadioGroup;
}

class TRotateFrm : public QDialog {
    Q_OBJECT

public:
    explicit TRotateFrm(QWidget* owner);

    QRadioButton* RadioButton1; // "&90"
    QRadioButton* RadioButton2; // "&180"
    QRadioButton* RadioButton3; // "&270"
    QRadioButton* RadioButton4; // "Free:"
    TFrCustomEdit* Edit1;
    platform::TRadioGroup* RadioGroup1; // "Direction:" 0 Right, 1 Left

    // The clockwise angle in degrees the dialog's choice asks for; a "Free:" text that is not an
    // integer raises the conversion error.
    long double Angle() const;
};
