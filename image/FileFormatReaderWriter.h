#pragma once
// The reader/writer framework: one reader object per readable format and one writer per
// writable format, kept in two lists that are filled and sorted once on first use and are
// read-only afterwards (worker threads read them). Also the library's global settings.
#include "image/PGraphic.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// ---- Colour classes a writer can store: bit c for class c ----

struct TPGColorResSet {
    std::uint8_t Bits = 0;

    constexpr TPGColorResSet() = default;
    constexpr explicit TPGColorResSet(std::uint8_t bits) : Bits(bits) {}
    constexpr TPGColorResSet(std::initializer_list<TPGColorRes> classes) {
        for (TPGColorRes c : classes) Bits = std::uint8_t(Bits | (1u << c));
    }
    constexpr bool Contains(TPGColorRes c) const { return (Bits >> c) & 1u; }
    constexpr bool Empty() const { return Bits == 0; }
    friend constexpr bool operator==(TPGColorResSet, TPGColorResSet) = default;
};

// The class a writer gets for an image of class Current: the first writable class of Current's
// fallback row; none when the writer can store none of them.
std::optional<TPGColorRes> ColorResFallback(TPGColorRes Current, TPGColorResSet Writable);

// ---- Base classes ----

class TFileFormatReaderWriter {
public:
    virtual ~TFileFormatReaderWriter() = default;

    // The format takes part in the dialogs' filter lists; no part in choosing a reader or writer.
    bool Listed() const { return listed_; }
    // Lower case, no dot.
    const std::string& Extension() const { return extension_; }
    // The format's name as shown to the user and used in messages.
    const std::string& Description() const { return description_; }
    // The class name (messages name it).
    const std::string& ClassName() const { return className_; }

protected:
    TFileFormatReaderWriter(std::string ClassName, std::string Extension, std::string Description, bool Listed)
        : listed_(Listed), extension_(std::move(Extension)), description_(std::move(Description)),
          className_(std::move(ClassName)) {}

private:
    bool listed_;
    std::string extension_;
    std::string description_;
    std::string className_;
};

// The first bytes of a stream handed to the signature tests; zero past the stream's end.
constexpr std::size_t PGSignatureBytes = 17;
using TPGSignatureHeader = std::array<std::uint8_t, PGSignatureBytes>;

class TFileFormatReader : public TFileFormatReaderWriter {
public:
    // A reader with a signature is chosen only by CheckSignature, one without only by extension.
    bool HasSignature() const { return hasSignature_; }

    virtual bool CheckSignature(const TPGSignatureHeader& Header);
    // Reads image Index from the stream's position into Graphic.
    virtual void Read(platform::Stream& Stream, TPixelGraphic& Graphic, int Index);
    // Describes image Index without reading its pixels. The base sets ImageCount 1 and
    // clears the rest; readers call it first and fill what they know.
    virtual void ReadInfo(platform::Stream& Stream, int Index, int& ImageCount, int& BitCount, std::string& Colors,
                          int& Height, int& Width, std::string& Remark, std::string& SubFormat);

protected:
    TFileFormatReader(std::string ClassName, std::string Extension, std::string Description, bool Listed,
                      bool HasSignature)
        : TFileFormatReaderWriter(std::move(ClassName), std::move(Extension), std::move(Description), Listed),
          hasSignature_(HasSignature) {}

private:
    bool hasSignature_;
};

class TFileFormatWriter : public TFileFormatReaderWriter {
public:
    TPGColorResSet CanWriteResolutions() const { return canWrite_; }

    // Writes Graphic at the stream's position.
    virtual void Write(platform::Stream& Stream, TPixelGraphic& Graphic);
    // Raises EPGInvalidSize for a graphic larger than the format can describe, before
    // anything is written: a size field that wraps would store another, cropped picture.
    // Write runs it first; saving runs it before any colour conversion. Any size by default.
    virtual void CheckSize(const TPixelGraphic& Graphic) const;
    // Steps a Write may call in this order.
    virtual void WriteHeader(platform::Stream& Stream);
    virtual void WriteImage(platform::Stream& Stream, TPixelGraphic& Graphic);
    virtual void WriteTrailer(platform::Stream& Stream);

    // Refuses a width or height above MaxSide (the format's 16-bit or similar fields).
    static void CheckSides(const TPixelGraphic& Graphic, int MaxSide, const std::string& Prefix);
    // Refuses a file whose size (or an offset into it) passes a 32-bit field.
    static void CheckFileBytes(std::uint64_t Bytes, const std::string& Prefix);
    // Raises EPGInvalidSize: Prefix and "Invalid size of TPixelGraphic".
    [[noreturn]] static void RefuseSize(const std::string& Prefix);

protected:
    TFileFormatWriter(std::string ClassName, std::string Extension, std::string Description, bool Listed,
                      TPGColorResSet CanWrite)
        : TFileFormatReaderWriter(std::move(ClassName), std::move(Extension), std::move(Description), Listed),
          canWrite_(CanWrite) {}

private:
    TPGColorResSet canWrite_;
};

// ---- The registry ----

using TFileFormatReaderList = std::vector<std::unique_ptr<TFileFormatReader>>;
using TFileFormatWriterList = std::vector<std::unique_ptr<TFileFormatWriter>>;

// Both lists, filled in registration order and sorted by extension on first use (thread-safe).
const TFileFormatReaderList& FileFormatReaders();
const TFileFormatWriterList& FileFormatWriters();
// The BMP writer kept apart from the lists (SaveToStream, WriteData).
TFileFormatWriter& StandAloneBMPWriter();

// The file name's extension in lower case without its dot ("" when there is none).
std::string ExtractFileExtNoDot(const std::filesystem::path& FileName);
std::string LowerCase(std::string Text);
// -1, 0, 1 by lower-case extension.
int CompareFileFormats(const TFileFormatReaderWriter& A, const TFileFormatReaderWriter& B);
// The lists are sorted when registration ends; these only confirm the order.
void SortFileFormatReaders();
void SortFileFormatWriters();

// The reader for a stream: the first (by extension order) whose signature test accepts the
// first 17 bytes; else the first reader without a signature whose extension equals Extension.
// nil when none matches or anything raises. The stream position is kept.
TFileFormatReader* FindFileFormatReader(platform::Stream& Stream, const std::string& Extension);
// The same over a given (sorted) list.
TFileFormatReader* FindFileFormatReaderIn(const TFileFormatReaderList& Readers, platform::Stream& Stream,
                                          const std::string& Extension);
// The first writer (listed or not) whose extension equals Extension (case-insensitive); nil when none.
TFileFormatWriter* FindFileFormatWriter(const std::string& Extension);

// Image information without reading the pixels; never raises (False on any failure).
bool GetGraphicStreamInfo(platform::Stream& Stream, const std::string& Extension, int Index, std::string& Description,
                          int& ImageCount, int& BitCount, std::string& Colors, int& Height, int& Width,
                          std::string& Remark, std::string& SubFormat);
bool GetGraphicFileInfo(const std::filesystem::path& FileName, int Index, std::string& Description, int& ImageCount,
                        int& BitCount, std::string& Colors, int& Height, int& Width, std::string& Remark,
                        std::string& SubFormat);

// ---- Global settings with their start-up defaults ----

extern long double DisplayGamma;      // 1.8
extern bool GammaCorrectionOnLoad;    // True
extern bool ScaleBitFields16;         // True
extern int JPGReadDCTMethod;          // 0: libjpeg's slow integer method (FastJPGRead: fast integer)
extern int JPGWriteDCTMethod;         // 2: libjpeg's floating-point method
extern int JPGQuality;                // 80
extern bool JPGProgressive;           // False
extern bool PNGUseFileBackground;     // True
extern bool PNGWriteGamma;            // True
extern bool PxMWriteBinary;           // False: plain P1, P2, P3
extern bool TIFFScanAllIFDs;          // False
extern int TIFFMaxIFDCount;           // 1000
extern int TIFFCompression;           // 1 (none); 32773 PackBits
extern bool TIFFWriteCMYK;            // False
extern bool TIFFMinIsWhite;           // False
extern bool TIFFMotorola;             // False: byte order "II"
extern int TIFFResolutionUnit;        // 1
struct TTIFFRational {
    std::uint32_t Numerator;
    std::uint32_t Denominator;
};
extern TTIFFRational TIFFXResolution; // 300/1
extern TTIFFRational TIFFYResolution; // 300/1

// 1021 entries: entry i is i - 510 clamped to 0..255. Index it as ClampTable[v + ClampTableOffset]
// for v in -510..510, or through ClampTableAt.
constexpr int ClampTableOffset = 510;
extern const std::array<int, 1021> ClampTable;
inline int ClampTableAt(int v) { return ClampTable[v + ClampTableOffset]; }
