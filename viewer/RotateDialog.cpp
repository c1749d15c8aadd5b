/*
 * Builds the rotate dialog's controls and turns its choice into a clockwise angle. The three fixed
 * buttons and the direction group combine by table, and the free entry is read as text only when
 * none of the fixed buttons is checked.
 */
#include "viewer/RotateDialog.h"

#include "kit/framed/FrEdit.h"
#include "platform/StrConvert.h"
#include "platform/qt/RadioGroup.h"
#include "viewer/ModalButtons.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

TRotateFrm::TRotateFrm(QWidget* owner) : QDialog(owner) {
    setWindowTitle("Rotate");
    auto* degrees = new QGroupBox("Degrees:", this);
    auto* grid = new QGridLayout(degrees);
    RadioButton1 = new QRadioButton("&90", degrees);
    RadioButton2 = new QRadioButton("&180", degrees);
    RadioButton3 = new QRadioButton("&270", degrees);
    RadioButton4 = new QRadioButton("Free:", degrees);
    RadioButton1->setChecked(true);
    Edit1 = new TFrCustomEdit(degrees);
    Edit1->setObjectName("Edit1");
    grid->addWidget(RadioButton1, 0, 0);
    grid->addWidget(RadioButton2, 1, 0);
    grid->addWidget(RadioButton3, 2, 0);
    grid->addWidget(RadioButton4, 3, 0);
    grid->addWidget(Edit1, 3, 1);
    grid->addWidget(new QLabel("(1-359)", degrees), 3, 2);

    RadioGroup1 = new platform::TRadioGroup("Direction:", this);
    RadioGroup1->setObjectName("RadioGroup1");
    RadioGroup1->SetItems({"Right", "Left"});
    RadioGroup1->SetItemIndex(0);

    auto* left = new QVBoxLayout;
    left->addWidget(degrees);
    left->addWidget(RadioGroup1);
    auto* all = new QHBoxLayout(this);
    all->addLayout(left);
    all->addLayout(OkCancelColumn(*this));
}

// Left turns are mirrored to their clockwise equivalent. For example, 90 with Left gives 270, and
// a free 30 with Left gives 330. A free value is not range-checked, so Left with 0 gives 360.
long double TRotateFrm::Angle() const {
    const bool right = RadioGroup1->ItemIndex() == 0;
    if (RadioButton1->isChecked()) return right ? 90 : 270;
    if (RadioButton2->isChecked()) return 180;
    if (RadioButton3->isChecked()) return right ? 270 : 90;
    const int free = platform::StrToInt(Edit1->text().toStdString());
    return right ? free : 360 - free;
}
