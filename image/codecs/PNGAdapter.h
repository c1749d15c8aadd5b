#pragma once
// PNG files through libpng: reader and writer (png).
#include "image/FileFormatReaderWriter.h"

class TPNGFileFormatReader : public TFileFormatReader {
public:
    TPNGFileFormatReader()
        : TFileFormatReader("TPNGFileFormatReader", "png", "Portable Network Graphics", true, true) {}
    // 137 80 78 71 13 10 26 10.
    bool CheckSignature(const TPGSignatureHeader& Header) override;
    // Transparency is composed over a background; 16-bit samples become 8-bit.
    void Read(platform::Stream& Stream, TPixelGraphic& Graphic, int Index) override;
    void ReadInfo(platform::Stream& Stream, int Index, int& ImageCount, int& BitCount, std::string& Colors, int& Height,
                  int& Width, std::string& Remark, std::string& SubFormat) override;
};

class TPNGFileFormatWriter : public TFileFormatWriter {
public:
    TPNGFileFormatWriter()
        : TFileFormatWriter("TPNGFileFormatWriter", "png", "Portable Network Graphics", true, TPGColorResSet(0xFF)) {}
    // 24-bit images as RGB, 256-grey images as grey, other indexed images with their palette.
    void Write(platform::Stream& Stream, TPixelGraphic& Graphic) override;
};
