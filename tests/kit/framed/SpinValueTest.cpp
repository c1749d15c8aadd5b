// Spin edit numbers: clamping, fixed-point text and reading text back, in the user's locale.
#include "kit/framed/FrSpinValue.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// ClampSpinValue clamps when Min is below Max or when checkRange is set; with Min equal to Max and
// no check any value passes, as 1e9 and -7 show, while with the check 1e9 becomes 0 and -7 becomes
// 5.
TEST(SpinValue, ClampsOnlyWhenTheRangeIsSetOrChecked) {
    struct Case {
        long double value, min, max;
        bool checkRange;
        long double expected;
    } cases[] = {
        {250, 0, 100, false, 100}, {-3, 0, 100, false, 0}, {42, 0, 100, false, 42},
        {1e9L, 0, 0, false, 1e9L},  // Min = Max and no check: anything goes
        {-7, 0, 0, false, -7},      {1e9L, 0, 0, true, 0},   {-7, 5, 5, true, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClampSpinValue(c.value, c.min, c.max, c.checkRange), c.expected)
            << double(c.value) << " in " << double(c.min) << ".." << double(c.max);
}

// With no decimals 2.5 rounds up to "3", and 0.125 becomes "0.13"; -0.001 shows as "0.00" with no
// minus; German uses a comma and no group separators; an 18-digit whole number stays exact and is
// padded to three decimals.
TEST(SpinValue, FormatsFixedPointInTheLocale) {
    const QLocale c = QLocale::c();
    const QLocale de(QLocale::German, QLocale::Germany);
    struct Case {
        long double value;
        int decimals;
        // The locales are held by reference to c and de, which outlive the table.
        const QLocale& locale;
        const char* text;
    } cases[] = {
        {1.5L, 2, c, "1.50"},        {1.5L, 2, de, "1,50"},      {100, 0, c, "100"},
        {2.5L, 0, c, "3"},          {0.125L, 2, c, "0.13"},           {-0.001L, 2, c, "0.00"},    {-12.345L, 1, c, "-12.3"},
        {1234567.0L, 0, de, "1234567"}, // no group separators
        {123456789012345678.0L, 3, c, "123456789012345678.000"}, // 18 digits, padded
        {0, 3, c, "0.000"},
    };
    for (const Case& x : cases)
        EXPECT_EQ(FormatSpinValue(x.value, x.decimals, x.locale).toStdString(), x.text) << double(x.value);
}

// ParseSpinValue trims spaces and takes one leading sign, the locale's own separator and an
// exponent; it refuses empty text, overflow such as 1e5000, inf, nan, hex, doubled or trailing
// signs, inner spaces and non-ASCII digits.
TEST(SpinValue, ParsesNumbersAndRefusesEverythingElse) {
    const QLocale c = QLocale::c();
    const QLocale de(QLocale::German, QLocale::Germany);
    struct Case {
        const char* text;
        const QLocale& locale;
        std::optional<long double> value;
    } cases[] = {
        {"42", c, 42},       {" 42 ", c, 42},         {"+5", c, 5},        {"-5", c, -5},
        {"1.5", c, 1.5L},    {"1,5", de, 1.5L},       {"1.5", de, {}},     {"1e3", c, 1000},
        {"", c, {}},         {"abc", c, {}},          {"1e5000", c, {}},    {"inf", c, {}},
        {"nan", c, {}},      {"0x10", c, {}},         {"+-5", c, {}},      {"5-", c, {}},
        {"1 000", c, {}},    {"٣", c, {}}, // non-ASCII digits are no number here
    };
    for (const Case& x : cases)
        EXPECT_EQ(ParseSpinValue(QString::fromUtf8(x.text), x.locale), x.value) << x.text;
}

// Digits and both signs are allowed; with the flag true the '.' separator is refused, as for
// integer edits; letters, 'e', '/', space and a comma foreign to the C locale are refused even
// with the flag false, while a German locale allows its comma.
TEST(SpinValue, TypedCharacters) {
    const QLocale c = QLocale::c();
    for (QChar ch : QStringLiteral("0123456789+-")) EXPECT_TRUE(SpinEditCharAllowed(ch, true, c)) << int(ch.unicode());
    for (QChar ch : QStringLiteral("a e,/ ")) EXPECT_FALSE(SpinEditCharAllowed(ch, false, c)) << int(ch.unicode());
    EXPECT_FALSE(SpinEditCharAllowed(QLatin1Char('.'), true, c));
    EXPECT_TRUE(SpinEditCharAllowed(QLatin1Char('.'), false, c));
    EXPECT_TRUE(SpinEditCharAllowed(QLatin1Char(','), false, QLocale(QLocale::German)));
}

} // namespace
