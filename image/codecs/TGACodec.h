/*
 * Declares the Targa reader and writer as subclasses of the generic file-format reader and writer.
 * Each passes its class name, the "tga" extension and a description to its base constructor. The
 * reader fills in full reads and info queries by image index; the writer adds a size check
 * alongside Write.
 */
#pragma once
// Truevision Targa reader and writer. The reader has no signature: it is chosen by extension.
#include "image/FileFormatReaderWriter.h"
#include "image/codecs/CodecIO.h"

class TTGAFileFormatReader : public TFileFormatReader {
public:
    TTGAFileFormatReader() : TFileFormatReader("TTGAFileFormatReader", "tga", "Truevision Targa", true, false) {}
    void Read(platform::Stream& Stream, TPixelGraphic& Graphic, int Index) override;
    void ReadInfo(platform::Stream& Stream, int Index, int& ImageCount, int& BitCount, std::string& Colors,
                  int& Height, int& Width, std::string& Remark, std::string& SubFormat) override;
};

class TTGAFileFormatWriter : public TFileFormatWriter {
public:
    TTGAFileFormatWriter()
        : TFileFormatWriter("TTGAFileFormatWriter", "tga", "Truevision Targa", true, {pgcr256Colors, pgcrTrueColor}) {}
    void Write(platform::Stream& Stream, TPixelGraphic& Graphic) override;
    void CheckSize(const TPixelGraphic& Graphic) const override;
};
