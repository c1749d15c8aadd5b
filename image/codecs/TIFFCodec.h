#pragma once
// Baseline TIFF reader and writer: uncompressed and PackBits strips, one image per directory.
#include "image/FileFormatReaderWriter.h"
#include "image/codecs/CodecIO.h"

#include <vector>

class TTIFFileFormatReader : public TFileFormatReader {
public:
    TTIFFileFormatReader() : TTIFFileFormatReader("TTIFFileFormatReader", "tif") {}
    bool CheckSignature(const TPGSignatureHeader& Header) override;
    void Read(platform::Stream& Stream, TPixelGraphic& Graphic, int Index) override;
    void ReadInfo(platform::Stream& Stream, int Index, int& ImageCount, int& BitCount, std::string& Colors,
                  int& Height, int& Width, std::string& Remark, std::string& SubFormat) override;

protected:
    TTIFFileFormatReader(std::string ClassName, std::string Extension)
        : TFileFormatReader(std::move(ClassName), std::move(Extension), "Tagged Image File Format", true, true) {}
};

class TTIFFFileFormatReader : public TTIFFileFormatReader {
public:
    TTIFFFileFormatReader() : TTIFFileFormatReader("TTIFFFileFormatReader", "tiff") {}
};

class TTIFFileFormatWriter : public TFileFormatWriter {
public:
    TTIFFileFormatWriter() : TTIFFileFormatWriter("TTIFFileFormatWriter", "tif", true) {}
    void Write(platform::Stream& Stream, TPixelGraphic& Graphic) override;
    void WriteHeader(platform::Stream& Stream) override;
    void WriteImage(platform::Stream& Stream, TPixelGraphic& Graphic) override;
    void WriteTrailer(platform::Stream& Stream) override;
    void CheckSize(const TPixelGraphic& Graphic) const override;

protected:
    TTIFFileFormatWriter(std::string ClassName, std::string Extension, bool Listed)
        : TFileFormatWriter(std::move(ClassName), std::move(Extension), "Tagged Image File Format", Listed,
                            {pgcrBlackWhite, pgcr16Grays, pgcr16SysColors, pgcr16Colors, pgcr256Grays, pgcr256Colors,
                             pgcrTrueColor}) {}

private:
    std::int64_t start_ = 0; // offsets in the file count from here
};

// The "tiff" writer is kept out of the dialogs' lists.
class TTIFFFileFormatWriter : public TTIFFileFormatWriter {
public:
    TTIFFFileFormatWriter() : TTIFFileFormatWriter("TTIFFFileFormatWriter", "tiff", false) {}
};

// The fields of one image file directory that the reader uses, with the baseline defaults
// for absent Compression, SamplesPerPixel, BitsPerSample and PlanarConfiguration.
struct TTIFFDirectory {
    bool Motorola = false;
    std::uint32_t ImageWidth = 0;
    std::uint32_t ImageLength = 0;
    std::vector<std::uint32_t> BitsPerSample;
    std::uint32_t Compression = 1;
    std::uint32_t Photometric = 0;
    std::vector<std::uint32_t> StripOffsets;
    std::uint32_t SamplesPerPixel = 1;
    std::uint64_t RowsPerStrip = 0;
    std::vector<std::uint32_t> StripByteCounts;
    std::vector<std::uint32_t> ColorMap;
    std::uint32_t PlanarConfiguration = 1;
    int ImageCount = 1;
};

// Parses directory Index of the TIFF that starts at the stream's position, with every check
// the reader needs before it decodes; counts and offsets are checked against the stream
// before anything is allocated.
TTIFFDirectory TIFFReadDirectory(platform::Stream& Stream, int Index);

// Decodes PackBits packets until Size bytes are filled; false when a packet would overflow
// the row.
bool PackBitsDecodeRow(TBufferedReader& In, std::uint8_t* Row, std::size_t Size);
// Appends the PackBits packets of one row.
void PackBitsEncodeRow(const std::uint8_t* Row, std::size_t Size, std::vector<std::uint8_t>& Out);
