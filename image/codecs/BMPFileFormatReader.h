#pragma once
// Windows and OS/2 bitmaps: the reader (bmp, dib, rle) and the writer (bmp, dib).
// The DIB parser itself is TPixelGraphic::ReadDIB (shared with the clipboard).
#include "image/FileFormatReaderWriter.h"

class TBMPFileFormatReader : public TFileFormatReader {
public:
    TBMPFileFormatReader() : TBMPFileFormatReader("TBMPFileFormatReader", "bmp") {}
    bool CheckSignature(const TPGSignatureHeader& Header) override;
    void Read(platform::Stream& Stream, TPixelGraphic& Graphic, int Index) override;
    void ReadInfo(platform::Stream& Stream, int Index, int& ImageCount, int& BitCount, std::string& Colors, int& Height,
                  int& Width, std::string& Remark, std::string& SubFormat) override;

protected:
    TBMPFileFormatReader(std::string ClassName, std::string Extension)
        : TFileFormatReader(std::move(ClassName), std::move(Extension), "Bitmap", true, true) {}
};

class TDIBFileFormatReader : public TBMPFileFormatReader {
public:
    TDIBFileFormatReader() : TBMPFileFormatReader("TDIBFileFormatReader", "dib") {}
};

class TRLEFileFormatReader : public TBMPFileFormatReader {
public:
    TRLEFileFormatReader() : TBMPFileFormatReader("TRLEFileFormatReader", "rle") {}
};

class TBMPFileFormatWriter : public TFileFormatWriter {
public:
    TBMPFileFormatWriter() : TBMPFileFormatWriter("TBMPFileFormatWriter", "bmp", true) {}
    // File header, then the packed DIB in the graphic's own format, uncompressed.
    void Write(platform::Stream& Stream, TPixelGraphic& Graphic) override;
    void CheckSize(const TPixelGraphic& Graphic) const override;

protected:
    TBMPFileFormatWriter(std::string ClassName, std::string Extension, bool Listed)
        : TFileFormatWriter(std::move(ClassName), std::move(Extension), "Bitmap", Listed, TPGColorResSet(0xFF)) {}
};

class TDIBFileFormatWriter : public TBMPFileFormatWriter {
public:
    TDIBFileFormatWriter() : TBMPFileFormatWriter("TDIBFileFormatWriter", "dib", false) {}
};
