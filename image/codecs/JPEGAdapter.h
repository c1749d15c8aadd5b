/*
 * Declares the JPEG reader and writer classes, all sharing one Read, ReadInfo, Write and
 * CheckSize. The jpeg and jif classes differ from jpg only in the class name and extension that
 * they pass to the protected constructors. The writers also pass a Listed flag, which is true only
 * for jpg. Every writer offers the same two colour choices: 256 greys and true colour.
 */
#pragma once
// JPEG (JFIF) files through libjpeg: readers jpg, jpeg, jif and the writer jpg with its
// unlisted aliases jpeg and jif.
#include "image/FileFormatReaderWriter.h"

class TJPGFileFormatReader : public TFileFormatReader {
public:
    TJPGFileFormatReader() : TJPGFileFormatReader("TJPGFileFormatReader", "jpg") {}
    // FF D8.
    bool CheckSignature(const TPGSignatureHeader& Header) override;
    void Read(platform::Stream& Stream, TPixelGraphic& Graphic, int Index) override;
    void ReadInfo(platform::Stream& Stream, int Index, int& ImageCount, int& BitCount, std::string& Colors, int& Height,
                  int& Width, std::string& Remark, std::string& SubFormat) override;

protected:
    // Lets the jpeg and jif readers reuse the jpg reader with their own names; the description and
    // both true flags are fixed here.
    TJPGFileFormatReader(std::string ClassName, std::string Extension)
        : TFileFormatReader(std::move(ClassName), std::move(Extension), "JPEG (JFIF compliant)", true, true) {}
};

class TJPEGFileFormatReader : public TJPGFileFormatReader {
public:
    TJPEGFileFormatReader() : TJPGFileFormatReader("TJPEGFileFormatReader", "jpeg") {}
};

class TJIFFileFormatReader : public TJPGFileFormatReader {
public:
    TJIFFileFormatReader() : TJPGFileFormatReader("TJIFFileFormatReader", "jif") {}
};

class TJPGFileFormatWriter : public TFileFormatWriter {
public:
    TJPGFileFormatWriter() : TJPGFileFormatWriter("TJPGFileFormatWriter", "jpg", true) {}
    // 24-bit images, or 8-bit images with the 256-grey palette.
    void Write(platform::Stream& Stream, TPixelGraphic& Graphic) override;
    void CheckSize(const TPixelGraphic& Graphic) const override;

protected:
    // The colour choices given to the base match the formats Write accepts.
    TJPGFileFormatWriter(std::string ClassName, std::string Extension, bool Listed)
        : TFileFormatWriter(std::move(ClassName), std::move(Extension), "JPEG (JFIF compliant)", Listed,
                            {pgcr256Grays, pgcrTrueColor}) {}
};

class TJPEGFileFormatWriter : public TJPGFileFormatWriter {
public:
    TJPEGFileFormatWriter() : TJPGFileFormatWriter("TJPEGFileFormatWriter", "jpeg", false) {}
};

class TJIFFileFormatWriter : public TJPGFileFormatWriter {
public:
    TJIFFileFormatWriter() : TJPGFileFormatWriter("TJIFFileFormatWriter", "jif", false) {}
};
