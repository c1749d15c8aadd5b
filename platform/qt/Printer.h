#pragma once
// The program's printer, standing in for the class library's printer object: one per process,
// made on first use (which asks CUPS for the default printer), at the printer's own resolution,
// drawing inside the printable area. Its setup dialog changes it for every later print.
#include <QPrinter>

class QWidget;

namespace platform {

QPrinter& AppPrinter();
// The printer setup dialog on AppPrinter (printer, page size, or printing to a file). Prints
// nothing; returns whether the choice was accepted.
bool PrinterSetup(QWidget* parent);

} // namespace platform
