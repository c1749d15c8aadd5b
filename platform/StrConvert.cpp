/*
 * Converts between text and int or floating values with std::from_chars and std::to_chars, after
 * trimming blanks; any text not consumed whole raises EConvertError.
 */
#include "platform/StrConvert.h"

#include <charconv>
#include <string_view>

namespace platform {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Returns a view into text itself, so text must outlive it; only spaces and tabs are stripped.
std::string_view Trimmed(const std::string& text) {
    std::string_view v(text);
    while (!v.empty() && IsBlank(v.front())) v.remove_prefix(1);
    while (!v.empty() && IsBlank(v.back())) v.remove_suffix(1);
    return v;
}

} // namespace

int StrToInt(const std::string& text) {
    std::string_view v = Trimmed(text);
    // from_chars takes no '+' sign, so it is dropped first: "  +42\t" reads as "42", giving 42.
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
    int value = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
    // A value out of int range sets ec; trailing text such as "12abc" stops end at 'a', so both
    // cases throw.
    if (v.empty() || ec != std::errc() || end != v.data() + v.size())
        throw EConvertError("'" + text + "' is not a valid integer value");
    return value;
}

long double StrToFloat(const std::string& text) {
    std::string_view v = Trimmed(text);
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
    // from_chars reads the C locale's form whatever the process locale is.
    double value = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
    if (v.empty() || ec != std::errc() || end != v.data() + v.size())
        throw EConvertError("'" + text + "' is not a valid floating point value");
    return value;
}

std::string FloatToStr(long double value) {
    char buf[64];
    // Fifteen significant digits in general form; 64 bytes hold any such result.
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, double(value), std::chars_format::general, 15);
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

} // namespace platform
