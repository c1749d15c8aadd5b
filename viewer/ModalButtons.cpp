/*
 * Builds the button column: both buttons are owned by the dialog, each ends its modal run through
 * done(), and the closing stretch keeps them together at the top.
 */
#include "viewer/ModalButtons.h"

#include <QDialog>
#include <QPushButton>
#include <QVBoxLayout>

QVBoxLayout* OkCancelColumn(QDialog& dialog) {
    auto* ok = new QPushButton("&OK", &dialog);
    auto* cancel = new QPushButton("&Cancel", &dialog);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dialog, [&dialog] { dialog.done(1); });
    QObject::connect(cancel, &QPushButton::clicked, &dialog, [&dialog] { dialog.done(2); });
    auto* column = new QVBoxLayout;
    column->addWidget(ok);
    column->addWidget(cancel);
    column->addStretch();
    return column;
}
