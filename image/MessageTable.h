#pragma once
// The image library's message table (85 records in seven languages and a user column)
// and its exception family.
#include "platform/Exception.h"

#include <cstdint>
#include <span>
#include <string>

constexpr int PGLangStrCount = 85;
constexpr int PGLangColumns = 8; // English, German, French, Dutch, Spanish, Danish, Italian, user

// The column in use (0 English ... 7 user); the start-up sets it to 0.
extern std::uint8_t PGLanguage;

// Text of record Index in column PGLanguage; a language outside 0..7 leaves Text unchanged.
void PGLangStr(int Index, std::string& Text);
// The text with the first "%S1" (then "%S2", "%S3") replaced by the arguments, in that order.
void PGLangStrFmt(int Index, const std::string& S1, std::string& Text);
void PGLangStrFmt2(int Index, const std::string& S1, const std::string& S2, std::string& Text);
void PGLangStrFmt3(int Index, const std::string& S1, const std::string& S2, const std::string& S3,
                   std::string& Text);

// Convenience forms returning the text (English start-up column).
std::string PGText(int Index);
std::string PGTextFmt(int Index, const std::string& S1);
std::string PGTextFmt2(int Index, const std::string& S1, const std::string& S2);
std::string PGTextFmt3(int Index, const std::string& S1, const std::string& S2, const std::string& S3);

// One record of the table: its own number and its text in each column.
struct TPGLangStrEntry {
    std::uint8_t Number;
    const char* Texts[PGLangColumns];
};

// Start-up check that record i carries number i; raises EPixelGraphic otherwise.
void PGLangStrCheckOrder();
// The same check on any table.
void PGLangStrCheckOrder(std::span<const TPGLangStrEntry> Entries);

class EPixelGraphic : public platform::Exception {
public:
    using platform::Exception::Exception;
};

#define QV_DECLARE_PG_EXCEPTION(Name)                   \
    class Name : public EPixelGraphic {                 \
    public:                                             \
        using EPixelGraphic::EPixelGraphic;             \
    }

QV_DECLARE_PG_EXCEPTION(EPGXYIndexOutOfRange);
QV_DECLARE_PG_EXCEPTION(EPGNoPalette);
QV_DECLARE_PG_EXCEPTION(EPGInvalidPaletteIndex);
QV_DECLARE_PG_EXCEPTION(EPGEmpty);
QV_DECLARE_PG_EXCEPTION(EPGCanWriteResolutionsEmpty);
QV_DECLARE_PG_EXCEPTION(EPGCannotWriteColorRes);
QV_DECLARE_PG_EXCEPTION(EPGFileFormatWritersEmpty);
QV_DECLARE_PG_EXCEPTION(EPGUnknownExtension);
QV_DECLARE_PG_EXCEPTION(EPGUnknownFileFormat);
QV_DECLARE_PG_EXCEPTION(EPGUnknownClipboardFormat);
QV_DECLARE_PG_EXCEPTION(EPGBMPFileFormatReader);
QV_DECLARE_PG_EXCEPTION(EPGJPGFileFormatReaderWriter);
QV_DECLARE_PG_EXCEPTION(EPGPNGFileFormatReaderWriter);
QV_DECLARE_PG_EXCEPTION(EPGPCXFileFormatReader);
QV_DECLARE_PG_EXCEPTION(EPGPxMFileFormatReader);
QV_DECLARE_PG_EXCEPTION(EPGPxMFileFormatWriter);
QV_DECLARE_PG_EXCEPTION(EPGTGAFileFormatReader);
QV_DECLARE_PG_EXCEPTION(EPGTIFFileFormatReader);
QV_DECLARE_PG_EXCEPTION(EPGTIFFileFormatWriter);
QV_DECLARE_PG_EXCEPTION(EPGInvalidBitCountNum);
QV_DECLARE_PG_EXCEPTION(EPGInvalidSize);
QV_DECLARE_PG_EXCEPTION(EPGFilter);
QV_DECLARE_PG_EXCEPTION(EPGSaturationHue);
QV_DECLARE_PG_EXCEPTION(EPGConvFilter);

#undef QV_DECLARE_PG_EXCEPTION
