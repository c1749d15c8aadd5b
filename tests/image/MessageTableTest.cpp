/*
 * Checks the language message table through the global PGLanguage column, using the fetch forms
 * PGLangStr and PGText and the substitution forms PGLangStrFmt, Fmt2 and Fmt3 with their PGTextFmt
 * counterparts. It covers how %S1 to %S3 are replaced, what happens with an out-of-range language
 * or record, the exact stored texts and the table's numbering check. A fixture sets English before
 * each test and restores the language found at construction afterwards, so tests that change
 * PGLanguage do not leak into one another. Compile-time checks pin the error-class hierarchy.
 */
#include "image/MessageTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <type_traits>

namespace {

// These values are assigned to PGLanguage, and the cases rely on English through User being 0 to 7
// in this order; 8 is the first language value out of range.
enum Language : std::uint8_t { English, German, French, Dutch, Spanish, Danish, Italian, User };

// Every test starts in English and leaves the global column as it found it.
class PGLangStrTest : public ::testing::Test {
protected:
    void SetUp() override { PGLanguage = English; }
    void TearDown() override { PGLanguage = saved_; }

private:
    // Initialised when the fixture is constructed, which comes before SetUp overwrites PGLanguage,
    // so TearDown restores the value from before the test.
    std::uint8_t saved_ = PGLanguage;
};

// Output starts as "previous" so that each case shows the formatter replaces the text instead of
// appending to it. Record 2 has no placeholder, so all three arguments are dropped. An empty
// argument for record 27 leaves the trailing space. Record 18 with "a%S2b" as %S1 becomes
// "a%S2b..." and then "aXb...", because %S2 is replaced after %S1.
TEST_F(PGLangStrTest, Substitution) {
    const struct {
        std::uint8_t language;
        int index;
        int args;
        const char *s1, *s2, *s3;
        const char* want;
    } cases[] = {
        {English, 19, 1, "xyz", "", "", "Unknown file extension \"xyz\""},
        {English, 7, 1, "Index", "", "", "Index invalid"},
        {German, 16, 1, "PixelGraphic", "", "", "PixelGraphic ist leer"},
        // The Dutch text has no placeholder, so the extension is not shown.
        {Dutch, 19, 1, "xyz", "", "", "Onbekende bestand extensie"},
        {English, 2, 3, "a", "b", "c", "No palette"},
        // Only the first occurrence is replaced, and an inserted placeholder is not expanded again.
        {English, 7, 1, "%S1", "", "", "%S1 invalid"},
        // An argument holding a later placeholder is replaced in turn; an earlier one is not.
        {English, 18, 2, "a%S2b", "X", "",
         "The graphic cannot be saved with to a aXb file with the current color resolution (%S2)"},
        {English, 18, 2, "PNG", "%S1", "",
         "The graphic cannot be saved with to a PNG file with the current color resolution (%S1)"},
        {English, 17, 3, "PCX", "16.7 million colors", "256 colors",
         "The graphic cannot be saved to a PCX file with the current color resolution (16.7 million colors)."
         "\r\rThe graphic will be saved with a different color resolution (256 colors)."},
        // German puts %S2 before %S1.
        {German, 18, 2, "TGA", "16 Farben", "",
         "Die Grafik kann nicht mit der augenblicklichen Farbaufl\xC3\xB6sung (16 Farben) in eine TGA Datei "
         "gespeichert werden"},
        {English, 27, 1, "", "", "", "Invalid size of "},
    };
    for (const auto& c : cases) {
        PGLanguage = c.language;
        std::string text = "previous";
        // The arity selects the formatter; any other count falls to the three-argument form.
        switch (c.args) {
        case 1: PGLangStrFmt(c.index, c.s1, text); break;
        case 2: PGLangStrFmt2(c.index, c.s1, c.s2, text); break;
        default: PGLangStrFmt3(c.index, c.s1, c.s2, c.s3, text); break;
        }
        EXPECT_EQ(text, c.want) << "language " << int(c.language) << " record " << c.index;
    }
}

// The returning forms must give exactly what the out-parameter forms give for the same record and
// arguments.
TEST_F(PGLangStrTest, ConvenienceFormsMatch) {
    std::string text;
    PGLangStrFmt3(17, "a", "b", "c", text);
    EXPECT_EQ(PGTextFmt3(17, "a", "b", "c"), text);
    EXPECT_EQ(PGTextFmt2(18, "a", "b"), "The graphic cannot be saved with to a a file with the current color resolution (b)");
    EXPECT_EQ(PGTextFmt(34, "BMP"), "Not a BMP file");
    EXPECT_EQ(PGText(28), "Warning");
}

// Language 8 is one past User and 255 is the top of the uint8 range. For both, as for records -1,
// PGLangStrCount and 1000, the call leaves the caller's text as it was instead of clearing it.
TEST_F(PGLangStrTest, OutOfRangeLeavesTextUnchanged) {
    for (const std::uint8_t language : {std::uint8_t{8}, std::uint8_t{255}}) {
        PGLanguage = language;
        std::string text = "kept";
        PGLangStr(1, text);
        EXPECT_EQ(text, "kept");
        PGLangStrFmt(7, "Index", text);
        EXPECT_EQ(text, "kept");
    }
    PGLanguage = English;
    for (const int index : {-1, PGLangStrCount, 1000}) {
        std::string text = "kept";
        PGLangStr(index, text);
        EXPECT_EQ(text, "kept") << index;
    }
}

// In every column from English to Italian, record 17 marks its paragraph break with two adjacent
// carriage returns and no line feed, so a display has to handle "\r\r" itself. Records 0 and 84
// are empty in every column, User included. The User column holds text only for record 25.
TEST_F(PGLangStrTest, CarriageReturnsAndEmptyRecords) {
    for (std::uint8_t language = English; language <= Italian; ++language) {
        PGLanguage = language;
        const std::string warning = PGText(17);
        EXPECT_EQ(std::count(warning.begin(), warning.end(), '\r'), 2) << int(language);
        EXPECT_NE(warning.find("\r\r"), std::string::npos) << int(language);
        EXPECT_EQ(warning.find('\n'), std::string::npos);
    }
    for (std::uint8_t language = English; language <= User; ++language) {
        PGLanguage = language;
        EXPECT_EQ(PGText(0), "") << int(language);
        EXPECT_EQ(PGText(84), "") << int(language);
    }
    PGLanguage = User;
    for (int i = 0; i < PGLangStrCount; ++i) EXPECT_EQ(PGText(i), i == 25 ? "Image files" : "") << i;
}

// Compared byte for byte, so any edit to these texts breaks the test, including spellings or
// mixed-language wording that look unusual. Non-ASCII letters are written as UTF-8 escapes, so the
// table has to be stored as UTF-8.
TEST_F(PGLangStrTest, TextsKeptToTheLetter) {
    const struct {
        std::uint8_t language;
        int index;
        const char* want;
    } cases[] = {
        {English, 8, "black and white"},
        {German, 8, "schwarz-wei\xC3\x9F"},
        {German, 21, "Nagative H\xC3\xB6he"},
        {German, 37, "Nicht unterst\xC3\xBCtzer Feld-Typ %S1"},
        {German, 40, "S\xC3\xA4ttigung=0 and Farbton definiert"},
        {Dutch, 39, "Unsupported Compression"},
        {French, 19, "Extension de fichier inconnue \"%S1\"."},
        {French, 46, "V"},
        {Danish, 29, "Opgaven afbrudt af bruger "},
        {Danish, 30, "Ikke-underst\xC3\xB8ttet subformat "},
        {Danish, 75, "Detalj\xC3\xA8r"},
        {Danish, 23, "Dette filter kan ikke bruges n\xC3\xA5r kilde og m\xC3\xA5l er de samme"},
        {Spanish, 72, "Desviaci\xC3\xB3n Est."},
        {Italian, 34, "Non \xC3\xA8 un file %S1"},
        {English, 82, "\xC2\xB1"},
        {Italian, 83, "\xC2\xB0"},
    };
    for (const auto& c : cases) {
        PGLanguage = c.language;
        EXPECT_EQ(PGText(c.index), c.want) << "language " << int(c.language) << " record " << c.index;
    }
}

// Called with no argument it checks the built-in table and must not throw. With the 7-entry table
// given here, positions 5 and 6 hold 6 and 5. The first mismatch is at position 5, holding 6, so
// the message reads "5 and 6" and the swapped entry at position 6 is never reported.
TEST(PGLangStrOrder, ReportsFirstMisnumberedRecord) {
    EXPECT_NO_THROW(PGLangStrCheckOrder());

    TPGLangStrEntry table[7] = {};
    for (std::uint8_t i = 0; i < 7; ++i) table[i].Number = i;
    table[5].Number = 6;
    table[6].Number = 5;
    try {
        PGLangStrCheckOrder(table);
        FAIL() << "no exception";
    } catch (const EPixelGraphic& e) {
        EXPECT_STREQ(e.what(), "PGLangStrEntries order wrong 5 and 6 are not identical");
    }
}

// A fold over the listed types. Giving any error class here a different base stops the build
// instead of failing at run time, and the second assert ties EPixelGraphic to platform::Exception,
// so a catch of that base catches all of them.
template <typename... E>
constexpr bool AllPixelGraphicErrors = (std::is_base_of_v<EPixelGraphic, E> && ...);
static_assert(std::is_base_of_v<platform::Exception, EPixelGraphic>);
static_assert(AllPixelGraphicErrors<EPGXYIndexOutOfRange, EPGNoPalette, EPGInvalidPaletteIndex, EPGEmpty,
                                    EPGCanWriteResolutionsEmpty, EPGCannotWriteColorRes, EPGFileFormatWritersEmpty,
                                    EPGUnknownExtension, EPGUnknownFileFormat, EPGUnknownClipboardFormat,
                                    EPGBMPFileFormatReader, EPGJPGFileFormatReaderWriter, EPGPNGFileFormatReaderWriter,
                                    EPGPCXFileFormatReader, EPGPxMFileFormatReader, EPGPxMFileFormatWriter,
                                    EPGTGAFileFormatReader, EPGTIFFileFormatReader, EPGTIFFileFormatWriter,
                                    EPGInvalidBitCountNum, EPGInvalidSize, EPGFilter, EPGSaturationHue,
                                    EPGConvFilter>);

} // namespace
