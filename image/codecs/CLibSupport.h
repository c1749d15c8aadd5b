#pragma once
// Glue between the C image libraries (libjpeg, libpng) and the image library: stream
// managers over platform::Stream, error trampolines and version agreement.
//
// A library error never reaches exit() and no C++ exception crosses a C frame: the
// library's error hook records what happened and longjmps back into Guarded(), a small
// function that holds no C++ objects; the caller throws after Guarded() has returned.
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio> // jpeglib.h needs FILE
#include <exception>

#include "image/PGraphic.h" // TPGWarningAction

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

namespace clib {

enum class Failure {
    None,
    Error,           // the library's own error; text holds its message
    Warning,         // a warning raised under pgwaRaise; text holds it
    Cancelled,       // the user cancelled a warning box
    VersionMismatch, // the linked library does not match the headers
    Exception,       // C++ code called from a callback (stream, message box) raised;
                     // pending holds its exception
};

// State shared by a library session and the callbacks it installs. Only the first
// failure of a session is kept.
struct LibStatus {
    std::jmp_buf jump;
    Failure failure = Failure::None;
    char text[JMSG_LENGTH_MAX] = {};
    std::exception_ptr pending;
    TPGWarningAction warnings = pgwaRaise;
    const char* format = ""; // "JPG" or "PNG": caption of warning boxes
};

// Runs fn with status.jump armed. Returns false when a library callback jumped out; the
// session then holds the reason. fn must create no objects with destructors. Every
// library call that can report an error or a warning runs inside Guarded(): the
// callbacks jump to the last armed buffer.
template <class Fn>
[[gnu::noinline]] bool Guarded(LibStatus& status, Fn fn) {
    if (setjmp(status.jump) != 0) return false;
    fn();
    return true;
}

// Throws the exception for a failed session: the exception raised by a callback's C++
// code, or Exc with "<format>: " and the library's text, the cancel message or
// "Invalid library version".
template <class Exc>
[[noreturn]] void Raise(const LibStatus& status);

// ---- libjpeg -------------------------------------------------------------------------

struct JpegError {
    jpeg_error_mgr mgr;
    LibStatus status;
};
// jpeg_std_error with error_exit and output_message routed into status. Only the first
// warning of a session reaches output_message (libjpeg's emit_message is kept).
void InitJpegError(JpegError& error, TPGWarningAction warnings);

// jpeg_create_* with this header's version and structure sizes: the library refuses a
// mismatch, which ends as Failure::VersionMismatch. False on any failure.
bool CreateJpegDecompress(jpeg_decompress_struct& cinfo, JpegError& error);
bool CreateJpegCompress(jpeg_compress_struct& cinfo, JpegError& error);

constexpr std::size_t JpegStreamBufferSize = 16384;

struct JpegSource {
    jpeg_source_mgr mgr; // first
    platform::Stream* stream = nullptr;
    bool startOfFile = true;
    JOCTET buffer[JpegStreamBufferSize];
};
// Reads from the stream's position; a premature end gives libjpeg's warning and a fake EOI.
void AttachJpegSource(jpeg_decompress_struct& cinfo, JpegSource& source, platform::Stream& stream);

struct JpegDestination {
    jpeg_destination_mgr mgr; // first
    platform::Stream* stream = nullptr;
    JOCTET buffer[JpegStreamBufferSize];
};
void AttachJpegDestination(jpeg_compress_struct& cinfo, JpegDestination& destination, platform::Stream& stream);

// True when the linked libjpeg accepts structures built from these headers. The
// arguments exist so tests can present a wrong version.
bool JpegVersionAgrees(int version = JPEG_LIB_VERSION,
                       std::size_t decompressSize = sizeof(jpeg_decompress_struct),
                       std::size_t compressSize = sizeof(jpeg_compress_struct));

// ---- libpng --------------------------------------------------------------------------

// Notes which of the chunks libpng reports but may also invent (gAMA and cHRM are
// synthesised from sRGB) really are in the file, by following the chunk layout of the
// bytes as they pass to libpng.
class PngChunkTracker {
public:
    void Consume(const std::uint8_t* data, std::size_t count);
    bool SawGamma() const { return sawGamma_; }
    bool SawChroma() const { return sawChroma_; }

private:
    std::uint64_t skip_ = 8; // the signature
    std::uint8_t header_[8] = {};
    int headerBytes_ = 0;
    bool sawGamma_ = false;
    bool sawChroma_ = false;
};

struct PngIo {
    LibStatus status;
    platform::Stream* stream = nullptr;
    PngChunkTracker chunks;
};

// Creates the structures with error and warning functions over io and the stream
// functions installed; nullptr when libpng refuses (the caller reports which call failed).
// Reading also skips the sRGB profile check; both take every size the format holds.
png_structp CreatePngRead(PngIo& io, platform::Stream& stream, TPGWarningAction warnings);
png_structp CreatePngWrite(PngIo& io, platform::Stream& stream, TPGWarningAction warnings);
png_infop CreatePngInfo(png_structp png);

// Largest single block libpng may allocate while reading: a row buffer of several million pixels,
// or any sane metadata chunk. With the pixel image's own size check this bounds what a file's
// header can make us allocate, so reading takes every size the format holds, as writing does.
constexpr png_alloc_size_t PngMaxBlock = png_alloc_size_t{64} << 20;

// The library start-up's check: raises "JPG: Invalid library version" or
// "PNG: Invalid library version" when a linked library disagrees with its headers.
void CheckLibraryVersions();

// True when the linked libpng has the header's major and minor release and the linked
// zlib the header's major release.
bool PngVersionAgrees(png_uint_32 pngHeaderVersion = PNG_LIBPNG_VER, const char* zlibHeaderVersion = ZLIB_VERSION);

} // namespace clib
