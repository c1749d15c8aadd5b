// The reader/writer registry, its look-ups and the library's global settings.
#include "image/FileFormatReaderWriter.h"

#include "image/codecs/BMPFileFormatReader.h"
#include "image/codecs/CLibSupport.h"
#include "image/codecs/JPEGAdapter.h"
#include "image/codecs/PNGAdapter.h"
#include "image/codecs/PCXReader.h"
#include "image/codecs/PxMCodec.h"
#include "image/codecs/TGACodec.h"
#include "image/codecs/TIFFCodec.h"
#include "image/gif/GIFReaderWriter.h"

#include <algorithm>
#include <cctype>

// ---- Global settings ----

long double DisplayGamma = 1.8L;
bool GammaCorrectionOnLoad = true;
bool ScaleBitFields16 = true;
int JPGReadDCTMethod = 0;
int JPGWriteDCTMethod = 2;
int JPGQuality = 80;
bool JPGProgressive = false;
bool PNGUseFileBackground = true;
bool PNGWriteGamma = true;
bool PxMWriteBinary = false;
bool TIFFScanAllIFDs = false;
int TIFFMaxIFDCount = 1000;
int TIFFCompression = 1;
bool TIFFWriteCMYK = false;
bool TIFFMinIsWhite = false;
bool TIFFMotorola = false;
int TIFFResolutionUnit = 1;
TTIFFRational TIFFXResolution = {300, 1};
TTIFFRational TIFFYResolution = {300, 1};

// Built once by an immediately invoked lambda: entry i holds i - 510 clamped to 0..255. For
// example, i = 0 gives -510, clamped to 0; i = 600 gives 90; i = 1020 gives 510, clamped to 255.
const std::array<int, 1021> ClampTable = [] {
    std::array<int, 1021> t{};
    for (int i = 0; i < 1021; ++i) t[std::size_t(i)] = std::clamp(i - ClampTableOffset, 0, 255);
    return t;
}();

// ---- Base classes ----

bool TFileFormatReader::CheckSignature(const TPGSignatureHeader&) { return false; }
// The base reads nothing and leaves Graphic as it was, so a reader that does not override Read
// loads no pixels.
void TFileFormatReader::Read(platform::Stream&, TPixelGraphic&, int) {}
// Index is ignored here; derived readers call this first and then fill in only the fields they
// know.
void TFileFormatReader::ReadInfo(platform::Stream&, int, int& ImageCount, int& BitCount, std::string& Colors,
                                 int& Height, int& Width, std::string& Remark, std::string& SubFormat) {
    ImageCount = 1;
    BitCount = 0;
    Height = 0;
    Width = 0;
    Colors.clear();
    Remark.clear();
    SubFormat.clear();
}

// Default no-ops: Write writes nothing, and CheckSize accepts a graphic of any size.
void TFileFormatWriter::Write(platform::Stream&, TPixelGraphic&) {}
void TFileFormatWriter::CheckSize(const TPixelGraphic&) const {}

// The test is strictly greater than, so a side equal to MaxSide passes. With MaxSide 65535, a
// width of 65535 is kept and 65536 is refused.
void TFileFormatWriter::CheckSides(const TPixelGraphic& Graphic, int MaxSide, const std::string& Prefix) {
    if (Graphic.GetWidth() > MaxSide || Graphic.GetHeight() > MaxSide) RefuseSize(Prefix);
}

// 0xFFFFFFFF itself still fits a 32-bit field; 2^32 bytes and above are refused.
void TFileFormatWriter::CheckFileBytes(std::uint64_t Bytes, const std::string& Prefix) {
    if (Bytes > 0xFFFFFFFFu) RefuseSize(Prefix);
}

// Message record 27, filled with the class name, is appended to Prefix to form the exception text.
void TFileFormatWriter::RefuseSize(const std::string& Prefix) {
    throw EPGInvalidSize(Prefix + PGTextFmt(27, "TPixelGraphic"));
}
void TFileFormatWriter::WriteHeader(platform::Stream&) {}
void TFileFormatWriter::WriteImage(platform::Stream&, TPixelGraphic&) {}
void TFileFormatWriter::WriteTrailer(platform::Stream&) {}

// ---- Registration ----

namespace {

// Checks that the C image libraries linked are the ones compiled against.
void CheckCodecLibraries() {
    // ---- JPEG/PNG library checks: added by the JPEG/PNG module ----
    clib::CheckLibraryVersions();
}

// Every reader and writer, in the registry's table order. Each codec module adds its lines in
// its own slot; the lists are sorted once after this returns.
void RegisterFileFormats(TFileFormatReaderList& readers, TFileFormatWriterList& writers) {
    // ---- BMP ----
    readers.push_back(std::make_unique<TBMPFileFormatReader>());
    readers.push_back(std::make_unique<TDIBFileFormatReader>());
    readers.push_back(std::make_unique<TRLEFileFormatReader>());
    // ---- JPEG readers (TJPG..., TJPEG..., TJIF...): JPEG/PNG module ----
    readers.push_back(std::make_unique<TJPGFileFormatReader>());
    readers.push_back(std::make_unique<TJPEGFileFormatReader>());
    readers.push_back(std::make_unique<TJIFFileFormatReader>());
    // ---- PNG reader: JPEG/PNG module ----
    readers.push_back(std::make_unique<TPNGFileFormatReader>());
    // ---- PCX reader: codecs module ----
    readers.push_back(std::make_unique<TPCXFileFormatReader>());
    // ---- PBM, PGM, PPM readers: codecs module ----
    readers.push_back(std::make_unique<TPBMFileFormatReader>());
    readers.push_back(std::make_unique<TPGMFileFormatReader>());
    readers.push_back(std::make_unique<TPPMFileFormatReader>());
    // ---- TGA reader: codecs module ----
    readers.push_back(std::make_unique<TTGAFileFormatReader>());
    // ---- TIF, TIFF readers: codecs module ----
    readers.push_back(std::make_unique<TTIFFileFormatReader>());
    readers.push_back(std::make_unique<TTIFFFileFormatReader>());

    // The writer list has no entries for RLE or PCX, so those extensions can be read but
    // FindFileFormatWriter finds no writer for them.
    writers.push_back(std::make_unique<TBMPFileFormatWriter>());
    writers.push_back(std::make_unique<TDIBFileFormatWriter>());
    // ---- JPEG writers (TJPG..., TJPEG..., TJIF...): JPEG/PNG module ----
    writers.push_back(std::make_unique<TJPGFileFormatWriter>());
    writers.push_back(std::make_unique<TJPEGFileFormatWriter>());
    writers.push_back(std::make_unique<TJIFFileFormatWriter>());
    // ---- PNG writer: JPEG/PNG module ----
    writers.push_back(std::make_unique<TPNGFileFormatWriter>());
    // ---- PBM, PGM, PPM writers: codecs module ----
    writers.push_back(std::make_unique<TPBMFileFormatWriter>());
    writers.push_back(std::make_unique<TPGMFileFormatWriter>());
    writers.push_back(std::make_unique<TPPMFileFormatWriter>());
    // ---- TGA writer: codecs module ----
    writers.push_back(std::make_unique<TTGAFileFormatWriter>());
    // ---- TIF, TIFF writers: codecs module ----
    writers.push_back(std::make_unique<TTIFFileFormatWriter>());
    writers.push_back(std::make_unique<TTIFFFileFormatWriter>());

    // ---- GIF reader and writer, appended after the table: GIF adapter ----
    readers.push_back(std::make_unique<TGIFFileFormatReader>());
    writers.push_back(std::make_unique<TGIFFileFormatWriter>());
}

// Owns every reader and writer object; the lists hand out raw pointers that stay valid for the
// life of the program.
struct Registry {
    TFileFormatReaderList readers;
    TFileFormatWriterList writers;
    std::unique_ptr<TFileFormatWriter> bmpWriter;

    Registry() {
        // The message table is checked first, so a misordered table raises before anything is
        // built. If this constructor throws, the static in TheRegistry is not marked as built, and
        // the next call tries again.
        PGLangStrCheckOrder();
        // Kept out of the writer list, so sorting and look-ups never return this instance.
        bmpWriter = std::make_unique<TBMPFileFormatWriter>();
        RegisterFileFormats(readers, writers);
        CheckCodecLibraries();
        // Sorted once here; read-only from now on, so worker threads may search them.
        auto less = [](const auto& a, const auto& b) { return CompareFileFormats(*a, *b) < 0; };
        // stable_sort keeps registration order among entries whose extensions compare equal, so
        // the earlier-registered entry is the one the look-ups find first.
        std::stable_sort(readers.begin(), readers.end(), less);
        std::stable_sort(writers.begin(), writers.end(), less);
    }
};

// Built on first use; C++ guarantees one thread builds it while others wait.
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

} // namespace

const TFileFormatReaderList& FileFormatReaders() { return TheRegistry().readers; }
const TFileFormatWriterList& FileFormatWriters() { return TheRegistry().writers; }
TFileFormatWriter& StandAloneBMPWriter() { return *TheRegistry().bmpWriter; }

// Calling TheRegistry only forces the one-time construction, which has already sorted both lists.
void SortFileFormatReaders() { TheRegistry(); }
void SortFileFormatWriters() { TheRegistry(); }

// ---- Look-ups ----

std::string LowerCase(std::string Text) {
    // Converting to unsigned char first keeps std::tolower defined for bytes above 127, which a
    // plain char may hold as negative values.
    for (char& c : Text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return Text;
}

// "photo.JPG" gives ".JPG" and then "jpg"; "README" gives "". std::filesystem treats ".bashrc" as
// a name with no extension, so it also gives "".
std::string ExtractFileExtNoDot(const std::filesystem::path& FileName) {
    std::string ext = FileName.extension().string();
    if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    return LowerCase(ext);
}

int CompareFileFormats(const TFileFormatReaderWriter& A, const TFileFormatReaderWriter& B) {
    const int c = LowerCase(A.Extension()).compare(LowerCase(B.Extension()));
    // std::string::compare may return any negative or positive number; this maps the result to -1,
    // 0 or 1.
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

TFileFormatReader* FindFileFormatReaderIn(const TFileFormatReaderList& Readers, platform::Stream& Stream,
                                          const std::string& Extension) {
    // Any exception in the reads, the seeks or a signature test ends in nullptr instead of
    // propagating.
    try {
        std::string ext = LowerCase(Extension);
        // The extension is lowered first, then a single leading dot is removed, so ".TIF" becomes
        // "tif".
        if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
        // Zero-initialised, so bytes a short stream cannot supply stay 0 for the signature tests.
        TPGSignatureHeader header{};
        const std::int64_t pos = Stream.Position();
        std::size_t got = 0;
        // Read may return fewer bytes than asked for, so reads repeat until the header is full or
        // a read returns 0 at end of stream.
        while (got < header.size()) {
            const std::size_t n = Stream.Read(header.data() + got, header.size() - got);
            if (n == 0) break;
            got += n;
        }
        // The position is restored before any reader runs, so the chosen reader starts from the
        // caller's original position.
        Stream.SetPosition(pos);
        // Every signature reader is tried before any extension match, so file content takes
        // precedence over a misleading extension.
        for (const auto& r : Readers)
            if (r->HasSignature() && r->CheckSignature(header)) return r.get();
        // With an empty extension, readers without a signature are never chosen.
        if (!ext.empty())
            for (const auto& r : Readers)
                if (!r->HasSignature() && LowerCase(r->Extension()) == ext) return r.get();
    } catch (...) {
    }
    return nullptr;
}

TFileFormatReader* FindFileFormatReader(platform::Stream& Stream, const std::string& Extension) {
    return FindFileFormatReaderIn(FileFormatReaders(), Stream, Extension);
}

TFileFormatWriter* FindFileFormatWriter(const std::string& Extension) {
    // Only case is normalised here; no dot is stripped, so ".bmp" matches no writer.
    const std::string ext = LowerCase(Extension);
    for (const auto& w : FileFormatWriters())
        if (LowerCase(w->Extension()) == ext) return w.get();
    return nullptr;
}

bool GetGraphicStreamInfo(platform::Stream& Stream, const std::string& Extension, int Index, std::string& Description,
                          int& ImageCount, int& BitCount, std::string& Colors, int& Height, int& Width,
                          std::string& Remark, std::string& SubFormat) {
    // Outputs are cleared first, so every false return leaves them empty or zero, except where
    // ReadInfo had already filled some before it failed.
    Description.clear();
    Colors.clear();
    Remark.clear();
    SubFormat.clear();
    ImageCount = BitCount = Height = Width = 0;
    try {
        TFileFormatReader* reader = FindFileFormatReader(Stream, Extension);
        if (!reader) return false;
        Description = reader->Description();
        // FindFileFormatReader has already restored the position, so this is the caller's original
        // position.
        const std::int64_t pos = Stream.Position();
        try {
            reader->ReadInfo(Stream, Index, ImageCount, BitCount, Colors, Height, Width, Remark, SubFormat);
        } catch (...) {
            // The position is restored even when ReadInfo fails; the rethrow reaches the outer
            // catch, which returns false.
            Stream.SetPosition(pos);
            throw;
        }
        Stream.SetPosition(pos);
        return true;
    } catch (...) {
        return false;
    }
}

bool GetGraphicFileInfo(const std::filesystem::path& FileName, int Index, std::string& Description, int& ImageCount,
                        int& BitCount, std::string& Colors, int& Height, int& Width, std::string& Remark,
                        std::string& SubFormat) {
    try {
        std::error_code ec;
        // A path ending in a separator has no filename. The error_code overload of is_regular_file
        // does not throw, so a missing path or a directory simply gives false.
        if (!FileName.has_filename() || !std::filesystem::is_regular_file(FileName, ec)) return false;
        // A failure to open raises here and is turned into false by the catch below.
        platform::FileStream stream(FileName, platform::FileMode::OpenRead);
        return GetGraphicStreamInfo(stream, ExtractFileExtNoDot(FileName), Index, Description, ImageCount, BitCount,
                                    Colors, Height, Width, Remark, SubFormat);
    } catch (...) {
        return false;
    }
}
