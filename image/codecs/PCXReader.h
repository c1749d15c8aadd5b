#pragma once
// Paintbrush (PCX) reader: 1-bit, 4-plane 16-colour, 8-bit palette or grey and 24-bit images.
#include "image/FileFormatReaderWriter.h"
#include "image/codecs/CodecIO.h"

class TPCXFileFormatReader : public TFileFormatReader {
public:
    TPCXFileFormatReader() : TFileFormatReader("TPCXFileFormatReader", "pcx", "Paintbrush", true, true) {}
    bool CheckSignature(const TPGSignatureHeader& Header) override;
    void Read(platform::Stream& Stream, TPixelGraphic& Graphic, int Index) override;
    void ReadInfo(platform::Stream& Stream, int Index, int& ImageCount, int& BitCount, std::string& Colors,
                  int& Height, int& Width, std::string& Remark, std::string& SubFormat) override;
};

// Decodes one run-length scan line of Size bytes. A run that reaches past the line end is cut
// there; the next line starts with a fresh packet.
void PCXDecodeLine(TBufferedReader& In, std::uint8_t* Line, std::size_t Size);
