#include "platform/qt/Printer.h"

#include <QPrintDialog>

#include <memory>

namespace platform {

QPrinter& AppPrinter() {
    // Device pixels are the printer's own dots: callers that ask for a number of device pixels
    // per image pixel get the same size on paper as the printer's resolution says.
    static std::unique_ptr<QPrinter> printer = [] {
        auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
        p->setFullPage(false);
        return p;
    }();
    return *printer;
}

bool PrinterSetup(QWidget* parent) {
    QPrintDialog dialog(&AppPrinter(), parent);
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace platform
