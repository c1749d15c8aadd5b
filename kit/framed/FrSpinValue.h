#pragma once
// The numbers of a spin edit: range clamping, fixed-point text and reading text back, in the
// user's locale (what the user sees and types).
#include <QChar>
#include <QLocale>
#include <QString>

#include <optional>

// Below Min gives Min and above Max gives Max, when Max differs from Min or checkRange is set.
long double ClampSpinValue(long double value, long double min, long double max, bool checkRange);
// Fixed point with decimals digits after the separator, at most 18 significant digits.
QString FormatSpinValue(long double value, int decimals, const QLocale& locale = QLocale());
// The number a text holds (blanks around it allowed); none for anything else, infinities and
// NaN included.
std::optional<long double> ParseSpinValue(const QString& text, const QLocale& locale = QLocale());
// A printable character the spin edit lets the user type: "+", "-", digits and, when
// integersOnly is off, the decimal separator.
bool SpinEditCharAllowed(QChar c, bool integersOnly, const QLocale& locale = QLocale());
