/*
 * Answers Windows-style locale items for the calling thread. GetLocaleItem first looks for a
 * string override under kOverrideKey in the current user's registry, named by the item's entry in
 * kValueNames, and otherwise derives the value through FromLocale. FromLocale reads C library
 * locale data via Info, Byte and Text and reshapes it into Windows' encodings: grouping strings,
 * currency position codes, negative-currency form numbers, and date/time patterns rewritten by
 * ConvertTimePattern. SetLocaleItem stores an override and then announces the change as "intl".
 */
#include "platform/qt/LocaleInfo.h"

#include "platform/qt/Registry.h"
#include "platform/qt/SystemEvents.h"

#include <QLocale>

#include <climits>
#include <clocale>
#include <langinfo.h>
#include <locale.h>

namespace platform {

namespace {

// LocaleItemValueName indexes this array by the enum's integer value, so the names must stay in
// exactly the enum's order; the array is sized by kLocaleItemCount.
constexpr const char* kValueNames[kLocaleItemCount] = {
    "iCalendarType", "iCurrDigits", "iCurrency", "iDigits", "iFirstDayOfWeek", "iFirstWeekOfYear", "iLZero", "iMeasure",
    "iNegCurr", "iNegNumber", "iTime", "s1159", "s2359", "sCurrency", "sDate", "sDecimal", "sGrouping", "sList",
    "sLongDate", "sMonDecimalSep", "sMonGrouping", "sMonThousandSep", "sNegativeSign", "sPositiveSign", "sShortDate",
    "sThousand", "sTime", "sTimeFormat",
};

const QString kOverrideKey = QStringLiteral("\\Control Panel\\International");

// The thread's locale; a thread on the global locale reads through nl_langinfo, since
// nl_langinfo_l does not take LC_GLOBAL_LOCALE.
const char* Info(nl_item item) {
    // uselocale with a null argument only queries the thread's locale and leaves it unchanged.
    const locale_t current = ::uselocale(static_cast<locale_t>(nullptr));
    return current == LC_GLOBAL_LOCALE ? ::nl_langinfo(item) : ::nl_langinfo_l(item, current);
}

QString Text(nl_item item) { return QString::fromLocal8Bit(Info(item)); }

// An unsigned byte item; glibc marks "not given" as CHAR_MAX, and the C locales as "\377".
constexpr int kNone = -1;
// Example: a first byte of 3 gives 3, while CHAR_MAX or 255 gives kNone, which callers turn into a
// missing item.
int Byte(nl_item item) {
    const int b = static_cast<unsigned char>(*Info(item));
    return b == CHAR_MAX || b == 255 ? kNone : b;
}

// {3,3} "3;0", {3,2} "3;2;0", empty "0": sizes joined by ";", plus ";0" when the last repeats.
bool Grouping(nl_item item, QString& out) {
    const char* g = Info(item);
    QStringList sizes;
    bool repeats = true;
    // Each byte is one group size. A CHAR_MAX or 255 byte ends the grouping with no repetition, so
    // no trailing ";0" is added.
    for (; *g; ++g) {
        const int size = static_cast<unsigned char>(*g);
        if (size == CHAR_MAX || size == 255) {
            repeats = false;
            break;
        }
        sizes << QString::number(size);
    }
    // An empty grouping string means no grouping at all; this function never returns false.
    if (sizes.isEmpty()) {
        out = QStringLiteral("0");
        return true;
    }
    if (repeats) {
        // glibc repeats the last size itself; Windows says so with a final 0.
        while (sizes.size() > 1 && sizes.last() == sizes[sizes.size() - 2]) sizes.removeLast();
        sizes << QStringLiteral("0");
    }
    out = sizes.join(';');
    return true;
}

// Expands the composite conversions before looking for separators or converting.
QString ExpandPattern(QString p) {
    // Without this expansion, a %D or %T pattern would show no separator to FirstSeparator and no
    // known field letter to ConvertTimePattern.
    p.replace(QLatin1String("%D"), QLatin1String("%m/%d/%y"));
    p.replace(QLatin1String("%F"), QLatin1String("%Y-%m-%d"));
    p.replace(QLatin1String("%R"), QLatin1String("%H:%M"));
    p.replace(QLatin1String("%T"), QLatin1String("%H:%M:%S"));
    return p;
}

// The first literal text between two fields of a pattern.
bool FirstSeparator(const QString& pattern, QString& out) {
    const QString p = ExpandPattern(pattern);
    const int first = p.indexOf('%');
    // Example: "%d.%m.%Y" gives first 0, i 2 and next 3, so out is ".". E modifiers after the
    // first '%' are skipped before the separator starts.
    if (first < 0 || first + 2 > p.size()) return false;
    int i = first + 2;
    while (i < p.size() && p[i] == 'E') ++i;
    const int next = p.indexOf('%', i);
    // If there is no second field, or two fields sit back to back, no separator is found and the
    // item is reported missing.
    if (next <= i) return false;
    out = p.mid(i, next - i);
    return true;
}

bool CurrencyPosition(int precedes, int space, QString& out) {
    if (precedes == kNone || space == kNone) return false;
    // Trace: precedes 1 with space 1 gives 2, precedes 1 with space 0 gives 0, precedes 0 with
    // space 1 gives 3, and precedes 0 with space 0 gives 1.
    out = QString::number(precedes ? (space ? 2 : 0) : (space ? 3 : 1));
    return true;
}

// Windows' negative currency forms 0-15 by symbol position, space and sign position.
bool NegativeCurrency(QString& out) {
    // Uses the international negative-format flags, whereas the Currency item uses the local
    // positive ones.
    const int precedes = Byte(__INT_N_CS_PRECEDES), space = Byte(__INT_N_SEP_BY_SPACE), sign = Byte(__INT_N_SIGN_POSN);
    if (precedes == kNone || space == kNone || sign == kNone) return false;
    struct Form {
        int precedes, space, sign, windows;
    };
    static constexpr Form forms[] = {
        {1, 0, 0, 0}, {1, 0, 1, 1}, {1, 0, 4, 2}, {1, 0, 2, 3}, {0, 0, 0, 4}, {0, 0, 1, 5}, {0, 0, 3, 6}, {0, 0, 2, 7},
        {0, 1, 1, 8}, {1, 1, 1, 9}, {0, 1, 2, 10}, {1, 1, 2, 11}, {1, 1, 4, 12}, {0, 1, 3, 13}, {1, 1, 0, 14}, {0, 1, 0, 15},
    };
    // This is a linear match on all three values. An unlisted combination, such as precedes 1,
    // space 0 and sign 3, reports the item missing.
    for (const auto& f : forms) {
        if (f.precedes == precedes && f.space == space && f.sign == sign) {
            out = QString::number(f.windows);
            return true;
        }
    }
    return false;
}

// Returns false where the locale gives no usable value. CalendarType, LeadingZero and
// NegativeNumber are always "1", and Digits and ListSeparator are missing unless overridden.
bool FromLocale(LocaleItem item, QString& out) {
    switch (item) {
    case LocaleItem::CalendarType: out = QStringLiteral("1"); return true;
    case LocaleItem::CurrencyDigits: {
        const int d = Byte(__FRAC_DIGITS);
        if (d == kNone) return false;
        out = QString::number(d);
        return true;
    }
    case LocaleItem::Currency: return CurrencyPosition(Byte(__P_CS_PRECEDES), Byte(__P_SEP_BY_SPACE), out);
    case LocaleItem::Digits:
    case LocaleItem::ListSeparator: return false;
    case LocaleItem::FirstDayOfWeek: {
        // _NL_TIME_FIRST_WEEKDAY counts from the week's first day (1) as _NL_TIME_WEEK_1STDAY gives it.
        const long long day1 = reinterpret_cast<long long>(Info(_NL_TIME_WEEK_1STDAY));
        const int first = Byte(_NL_TIME_FIRST_WEEKDAY);
        // 19971130 is a Sunday: the first day of the week of the locale's count.
        const int sundayBased = (first - 1 + (day1 == 19971201 ? 1 : 0)) % 7; // 0 Sunday
        out = QString::number((sundayBased + 6) % 7);                         // 0 Monday … 6 Sunday
        return true;
    }
    case LocaleItem::FirstWeekOfYear: {
        // Minimal days in the first week map 1 to 0, 7 to 1 and 4 to 2. Any other count, kNone
        // included, reports the item missing.
        const int days = Byte(_NL_TIME_WEEK_1STWEEK);
        if (days == 1) out = QStringLiteral("0");
        else if (days == 7) out = QStringLiteral("1");
        else if (days == 4) out = QStringLiteral("2");
        else return false;
        return true;
    }
    case LocaleItem::LeadingZero: out = QStringLiteral("1"); return true;
    case LocaleItem::Measure: {
        const int m = Byte(_NL_MEASUREMENT_MEASUREMENT);
        // Measurement 1 becomes "0" and 2 becomes "1"; any other value, kNone included, is
        // missing.
        if (m != 1 && m != 2) return false;
        out = m == 1 ? QStringLiteral("0") : QStringLiteral("1");
        return true;
    }
    case LocaleItem::NegativeCurrency: return NegativeCurrency(out);
    case LocaleItem::NegativeNumber: out = QStringLiteral("1"); return true;
    case LocaleItem::Time: {
        const QString t = Text(T_FMT);
        // Any 24-hour field, written directly or through %R or %T, selects "1"; otherwise "0".
        out = t.contains(QLatin1String("%H")) || t.contains(QLatin1String("%k")) || t.contains(QLatin1String("%R")) ||
                      t.contains(QLatin1String("%T"))
                  ? QStringLiteral("1") : QStringLiteral("0");
        return true;
    }
    case LocaleItem::AmSymbol: out = Text(AM_STR); return true;
    case LocaleItem::PmSymbol: out = Text(PM_STR); return true;
    case LocaleItem::CurrencySymbol: out = Text(__CURRENCY_SYMBOL); return true;
    case LocaleItem::DateSeparator: return FirstSeparator(Text(D_FMT), out);
    case LocaleItem::TimeSeparator: return FirstSeparator(Text(T_FMT), out);
    case LocaleItem::DecimalSeparator: out = Text(RADIXCHAR); return true;
    case LocaleItem::Grouping: return Grouping(__GROUPING, out);
    case LocaleItem::MonetaryGrouping: return Grouping(__MON_GROUPING, out);
    case LocaleItem::LongDate: {
        // Taken from Qt's system locale rather than the C library, with Qt's AM/PM markers
        // rewritten as tt.
        QString f = QLocale::system().dateFormat(QLocale::LongFormat);
        f.replace(QLatin1String("AP"), QLatin1String("tt"));
        f.replace(QLatin1String("ap"), QLatin1String("tt"));
        out = f;
        return true;
    }
    case LocaleItem::MonetaryDecimal: out = Text(__MON_DECIMAL_POINT); return true;
    case LocaleItem::MonetaryThousand: out = Text(__MON_THOUSANDS_SEP); return true;
    case LocaleItem::NegativeSign: out = Text(__NEGATIVE_SIGN); if (out.isEmpty()) out = QStringLiteral("-"); return true;
    case LocaleItem::PositiveSign: out = Text(__POSITIVE_SIGN); return true;
    case LocaleItem::ShortDate: out = ConvertTimePattern(Text(D_FMT)); return true;
    case LocaleItem::Thousand: out = Text(THOUSEP); return true;
    case LocaleItem::TimeFormat: out = ConvertTimePattern(Text(T_FMT)); return true;
    }
    // Reached only for a value outside the enum's named items.
    return false;
}

} // namespace

// The item must be one of the named enumerators, since its integer value indexes kValueNames
// directly.
QString LocaleItemValueName(LocaleItem item) { return QString::fromLatin1(kValueNames[static_cast<int>(item)]); }

QString ConvertTimePattern(const QString& pattern) {
    // Both b and h map to MMM. Letters missing from this table, such as Z, are dropped with their
    // '%'.
    static const std::pair<QChar, const char*> fields[] = {
        {'d', "dd"}, {'e', "d"}, {'m', "MM"}, {'b', "MMM"}, {'h', "MMM"}, {'B', "MMMM"}, {'y', "yy"}, {'Y', "yyyy"},
        {'a', "ddd"}, {'A', "dddd"}, {'H', "HH"}, {'k', "H"}, {'I', "hh"}, {'l', "h"}, {'M', "mm"}, {'S', "ss"}, {'p', "tt"},
    };
    const QString p = ExpandPattern(pattern);
    QString out, literal;
    auto flush = [&] {
        if (literal.isEmpty()) return;
        // Letters would read as fields: quote the literal text.
        bool letters = false;
        for (QChar c : literal) letters |= c.isLetter();
        // Example: the literal "de" is emitted as "'de'", while "." or ", " is copied as it
        // stands.
        out += letters ? '\'' + literal + '\'' : literal;
        literal.clear();
    };
    for (int i = 0; i < p.size(); ++i) {
        // A lone '%' at the very end is kept as literal text.
        if (p[i] != '%' || i + 1 >= p.size()) {
            literal += p[i];
            continue;
        }
        int j = i + 1;
        while (j < p.size() && (p[j] == 'E' || p[j] == 'O' || p[j] == '-' || p[j] == '_' || p[j] == '0')) ++j;
        if (j >= p.size()) break;
        const QChar f = p[j];
        const char* form = nullptr;
        for (const auto& [c, w] : fields) {
            if (c == f) form = w;
        }
        // "%%" yields a literal '%'. Example: "%H:%M" flushes nothing between the fields and
        // yields "HH:mm".
        if (f == '%') literal += '%';
        else if (form) {
            flush();
            out += QLatin1String(form);
        }
        i = j;
    }
    // Emits any literal text that follows the last field.
    flush();
    return out;
}

// An override that exists wins over the locale, whatever string it holds. A missing key or value
// falls through to FromLocale.
bool GetLocaleItem(LocaleItem item, QString& value) {
    TRegistry reg(HKEY_CURRENT_USER);
    const QString name = LocaleItemValueName(item);
    try {
        if (reg.OpenKeyReadOnly(kOverrideKey) && reg.ValueExists(name)) {
            value = reg.ReadString(name);
            return true;
        }
    } catch (const Exception&) {
        // A value of another type is no override.
    }
    // The C locale has no monetary or grouping data: CHAR_MAX fields read as missing above.
    return FromLocale(item, value);
}

// If OpenKey fails, nothing is stored, but NotifySettingChange still runs.
void SetLocaleItem(LocaleItem item, const QString& value) {
    TRegistry reg(HKEY_CURRENT_USER);
    if (reg.OpenKey(kOverrideKey, true)) reg.WriteString(LocaleItemValueName(item), value);
    NotifySettingChange(QStringLiteral("intl"));
}

} // namespace platform
