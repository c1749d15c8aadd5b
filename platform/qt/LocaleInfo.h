#pragma once
// Windows locale items (GetLocaleInfo/SetLocaleInfo) answered from the C library's process locale
// (nl_langinfo_l of the current locale) in Windows' formats. Items the locale lacks are missing.
// Overrides written by SetLocaleItem live under HKEY_CURRENT_USER "Control Panel\International"
// with Windows' value names and win over the locale; glibc locales cannot change item by item, so
// only our programs see them.
#include <QString>

namespace platform {

// The items in the order of the kit's locale properties.
enum class LocaleItem {
    CalendarType, CurrencyDigits, Currency, Digits, FirstDayOfWeek, FirstWeekOfYear, LeadingZero, Measure,
    NegativeCurrency, NegativeNumber, Time, AmSymbol, PmSymbol, CurrencySymbol, DateSeparator, DecimalSeparator,
    Grouping, ListSeparator, LongDate, MonetaryDecimal, MonetaryGrouping, MonetaryThousand, NegativeSign,
    PositiveSign, ShortDate, Thousand, TimeSeparator, TimeFormat,
};
constexpr int kLocaleItemCount = 28;

// Windows' value name of an item ("iCalendarType", "sDecimal", …).
QString LocaleItemValueName(LocaleItem item);
// The item's text; false when the locale lacks it.
bool GetLocaleItem(LocaleItem item, QString& value);
// Stores an override, then tells the programs' windows ("intl").
void SetLocaleItem(LocaleItem item, const QString& value);
// A C library date/time pattern in Windows' form ("%d.%m.%Y" -> "dd.MM.yyyy").
QString ConvertTimePattern(const QString& pattern);

} // namespace platform
