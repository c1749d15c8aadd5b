#pragma once
// The class library's text-to-number conversions, with its error texts. Numbers are read in the
// C locale: settings and dialog texts the program writes itself must read back the same anywhere.
#include "platform/Exception.h"

#include <string>

namespace platform {

// Optional blanks, an optional sign and decimal digits that fit in 32 bits; anything else raises
// EConvertError "'<text>' is not a valid integer value".
int StrToInt(const std::string& text);
// A decimal number ("0.5", "-3", "1e3"), blanks allowed around it; anything else raises
// EConvertError "'<text>' is not a valid floating point value".
long double StrToFloat(const std::string& text);
// The shortest text that reads back as the same double ("%.15g"), in the C locale.
std::string FloatToStr(long double value);

} // namespace platform
