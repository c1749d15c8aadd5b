#pragma once
// The GIF reader and writer of the reader/writer framework: the pixel image opens a GIF's
// composed first frame and saves itself as a one-frame GIF. Both stay out of the dialogs'
// filter lists.
#include "image/FileFormatReaderWriter.h"

class TGIFFileFormatReader : public TFileFormatReader {
public:
    TGIFFileFormatReader() : TFileFormatReader("TGIFFileFormatReader", "gif", "GIF-Format", false, true) {}
    // The first three bytes add up to 214, as "GIF" does.
    bool CheckSignature(const TPGSignatureHeader& Header) override;
    // Indexes 0 and 1 both give the composed first frame; above 1 raises "Index > 1".
    void Read(platform::Stream& Stream, TPixelGraphic& Graphic, int Index) override;
    void ReadInfo(platform::Stream& Stream, int Index, int& ImageCount, int& BitCount, std::string& Colors, int& Height,
                  int& Width, std::string& Remark, std::string& SubFormat) override;
};

class TGIFFileFormatWriter : public TFileFormatWriter {
public:
    TGIFFileFormatWriter() : TFileFormatWriter("TGIFFileFormatWriter", "gif", "GIF-Format", false, {pgcr256Colors}) {}
    void Write(platform::Stream& Stream, TPixelGraphic& Graphic) override;
    void CheckSize(const TPixelGraphic& Graphic) const override;
};
