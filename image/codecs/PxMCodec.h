#pragma once
// Portable bitmap, graymap and pixmap (PBM, PGM, PPM; magic P1 to P6) reader and writer.
#include "image/FileFormatReaderWriter.h"
#include "image/codecs/CodecIO.h"

// Reads all six kinds; the registered subclasses differ in extension, description and
// signature only.
class TPxMFileFormatReader : public TFileFormatReader {
public:
    TPxMFileFormatReader() : TPxMFileFormatReader("TPxMFileFormatReader", "", "", "123456") {}
    bool CheckSignature(const TPGSignatureHeader& Header) override;
    void Read(platform::Stream& Stream, TPixelGraphic& Graphic, int Index) override;
    void ReadInfo(platform::Stream& Stream, int Index, int& ImageCount, int& BitCount, std::string& Colors,
                  int& Height, int& Width, std::string& Remark, std::string& SubFormat) override;

protected:
    // Kinds: the magic digits this class's signature test accepts.
    TPxMFileFormatReader(std::string ClassName, std::string Extension, std::string Description, std::string Kinds)
        : TFileFormatReader(std::move(ClassName), std::move(Extension), std::move(Description), true, true),
          kinds_(std::move(Kinds)) {}

private:
    std::string kinds_;
};

class TPBMFileFormatReader : public TPxMFileFormatReader {
public:
    TPBMFileFormatReader() : TPxMFileFormatReader("TPBMFileFormatReader", "pbm", "Portable Bitmap", "14") {}
};

class TPGMFileFormatReader : public TPxMFileFormatReader {
public:
    TPGMFileFormatReader() : TPxMFileFormatReader("TPGMFileFormatReader", "pgm", "Portable Graymap", "25") {}
};

class TPPMFileFormatReader : public TPxMFileFormatReader {
public:
    TPPMFileFormatReader() : TPxMFileFormatReader("TPPMFileFormatReader", "ppm", "Portable Pixelmap", "36") {}
};

// Writes the kind its extension names, plain text or binary after PxMWriteBinary.
class TPXMFileFormatWriter : public TFileFormatWriter {
public:
    void Write(platform::Stream& Stream, TPixelGraphic& Graphic) override;

protected:
    TPXMFileFormatWriter(std::string ClassName, std::string Extension, std::string Description, TPGColorResSet CanWrite)
        : TFileFormatWriter(std::move(ClassName), std::move(Extension), std::move(Description), true, CanWrite) {}
};

class TPBMFileFormatWriter : public TPXMFileFormatWriter {
public:
    TPBMFileFormatWriter() : TPXMFileFormatWriter("TPBMFileFormatWriter", "pbm", "Portable Bitmap", {pgcrBlackWhite}) {}
};

class TPGMFileFormatWriter : public TPXMFileFormatWriter {
public:
    TPGMFileFormatWriter() : TPXMFileFormatWriter("TPGMFileFormatWriter", "pgm", "Portable Graymap", {pgcr256Grays}) {}
};

class TPPMFileFormatWriter : public TPXMFileFormatWriter {
public:
    TPPMFileFormatWriter()
        : TPXMFileFormatWriter("TPPMFileFormatWriter", "ppm", "Portable Pixelmap", {pgcrTrueColor}) {}
};

// Reads the header numbers and plain-text pixel values: "#" starts a comment that runs to
// the line feed. Numbers saturate instead of overflowing.
class TPxMTokenizer {
public:
    static constexpr std::uint64_t kMaxNumber = std::uint64_t(1) << 56;

    explicit TPxMTokenizer(TBufferedReader& in) : in_(in) {}
    // Skips to the next digit, reads the digits and consumes the one character after them.
    std::uint64_t Number();
    // The next digit character as a value 0..9 (plain PBM: one digit is one pixel).
    int Digit();

private:
    std::uint8_t SkipToDigit();
    void SkipComment();

    TBufferedReader& in_;
};
