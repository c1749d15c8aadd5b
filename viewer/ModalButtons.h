#pragma once
// The "&OK" (modal result 1, default) and "&Cancel" (modal result 2) column of the viewer's
// small dialogs.
class QDialog;
class QVBoxLayout;

QVBoxLayout* OkCancelColumn(QDialog& dialog);
