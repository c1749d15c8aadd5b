/*
 * Converts spin-edit numbers between long double and locale text. Formatting rounds to a digit
 * count that keeps at most 18 significant digits, writes the text with std::to_chars and only then
 * swaps in the locale's decimal point and minus sign. Parsing maps the locale's signs back to
 * ASCII, filters the characters and reads the number with std::from_chars, so neither direction
 * depends on the C locale.
 */
#include "kit/framed/FrSpinValue.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace {

constexpr int kSignificantDigits = 18;

// Digits after the point that keep the value within the significant digits.
int FractionDigitsAllowed(long double value) {
    if (value == 0) return kSignificantDigits;
    // E.g. 123.4 gives floor(2.09) + 1 = 3 integer digits, leaving 15; 0.05 gives -1, which max
    // turns into 0, leaving all 18.
    const int intDigits = static_cast<int>(std::floor(std::log10(std::fabs(value)))) + 1;
    return intDigits >= kSignificantDigits ? 0 : kSignificantDigits - std::max(intDigits, 0);
}

} // namespace

long double ClampSpinValue(long double value, long double min, long double max, bool checkRange) {
    // Equal bounds with checkRange off mean no range at all: min = max = 0 lets any value through.
    if (max == min && !checkRange) return value;
    if (value < min) return min;
    if (value > max) return max;
    return value;
}

QString FormatSpinValue(long double value, int decimals, const QLocale& locale) {
    decimals = std::clamp(decimals, 0, kSignificantDigits);
    const int shown = std::min(decimals, FractionDigitsAllowed(value));
    // Halves round away from zero, as the class library's number text does.
    const long double scale = std::pow(10.0L, shown);
    value = std::round(value * scale) / scale;
    // to_chars and from_chars ignore the C locale, which Qt sets from the environment.
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, shown);
    std::string s = ec == std::errc() ? std::string(buf, end) : std::string("0");
    // A tiny negative such as -0.001 at two decimals prints "-0.00", which becomes "0.00".
    if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1); // no "-0"
    // Digits cut by the 18-digit limit come back as zeros: 2e17 with decimals 2 has shown 0 and
    // gives "200000000000000000.00".
    if (shown < decimals) {
        if (shown == 0) s += '.';
        s.append(static_cast<size_t>(decimals - shown), '0');
    }
    QString text = QString::fromLatin1(s);
    text.replace(QLatin1Char('.'), locale.decimalPoint());
    text.replace(QLatin1Char('-'), locale.negativeSign());
    return text;
}

std::optional<long double> ParseSpinValue(const QString& text, const QLocale& locale) {
    QString t = text.trimmed();
    const QString point = locale.decimalPoint();
    const QString minus = locale.negativeSign();
    const QString plus = locale.positiveSign();
    // This check runs before the point is mapped to '.', so with a ',' locale "1.5" is rejected
    // rather than read as 1.5.
    if (point != QLatin1String(".") && t.contains(QLatin1Char('.'))) return std::nullopt;
    t.replace(point, QLatin1String("."));
    if (minus != QLatin1String("-")) t.replace(minus, QLatin1String("-"));
    if (plus != QLatin1String("+")) t.replace(plus, QLatin1String("+"));
    if (t.isEmpty()) return std::nullopt;
    // Plain decimal notation with an optional exponent: no hex, no "inf", no "nan".
    for (const QChar c : t)
        if (!(c.isDigit() && c.unicode() < 128) && !QStringLiteral("+-.eE").contains(c)) return std::nullopt;
    std::string s = t.toStdString();
    // std::from_chars takes no leading '+', so a single one is dropped; "+-1" and a lone "+" keep
    // it and fail below.
    if (s[0] == '+' && s.size() > 1 && s[1] != '-' && s[1] != '+') s.erase(0, 1);
    long double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

bool SpinEditCharAllowed(QChar c, bool integersOnly, const QLocale& locale) {
    if (c == QLatin1Char('+') || c == QLatin1Char('-')) return true;
    if (c.unicode() >= '0' && c.unicode() <= '9') return true;
    const QString point = locale.decimalPoint();
    return !integersOnly && point.size() == 1 && c == point.at(0);
}
