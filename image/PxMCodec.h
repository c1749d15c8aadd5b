#pragma once
// Portable bitmap, graymap and pixmap (PBM, PGM, PPM; magic P1 to P6) reader and writer.
#include "image/CodecIO.h"
#include "image/FileFormatReaderWriter.h"

// Reads all six kinds; the registered subclasses differ in extension, description and
// signature only.
class TPxMFileFormatReader : public TFileFormatReader {
public:
    TPxMFileFormatReader();
    bool CheckSignature(const std::uint8_t* Header) override;
    void Read(platform::Stream& Stream, TPixelGraphic& Graphic, int Index) override;
    void ReadInfo(platform::Stream& Stream, int Index, int& ImageCount, int& BitCount, std::string& Colors,
                  int& Height, int& Width, std::string& Remark, std::string& SubFormat) override;

protected:
    // True when the signature's kind digit is one of this class's.
    virtual bool AcceptsKind(char kind) const;
};

class TPBMFileFormatReader : public TPxMFileFormatReader {
public:
    TPBMFileFormatReader();

protected:
    bool AcceptsKind(char kind) const override { return kind == '1' || kind == '4'; }
};

class TPGMFileFormatReader : public TPxMFileFormatReader {
public:
    TPGMFileFormatReader();

protected:
    bool AcceptsKind(char kind) const override { return kind == '2' || kind == '5'; }
};

class TPPMFileFormatReader : public TPxMFileFormatReader {
public:
    TPPMFileFormatReader();

protected:
    bool AcceptsKind(char kind) const override { return kind == '3' || kind == '6'; }
};

// Writes the kind its extension names, plain text or binary after PxMWriteBinary.
class TPXMFileFormatWriter : public TFileFormatWriter {
public:
    void Write(platform::Stream& Stream, TPixelGraphic& Graphic) override;
};

class TPBMFileFormatWriter : public TPXMFileFormatWriter {
public:
    TPBMFileFormatWriter();
};

class TPGMFileFormatWriter : public TPXMFileFormatWriter {
public:
    TPGMFileFormatWriter();
};

class TPPMFileFormatWriter : public TPXMFileFormatWriter {
public:
    TPPMFileFormatWriter();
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
