/*
 * Connects libjpeg and libpng to platform::Stream and to the image library's exceptions. The
 * callbacks installed here (error exit, warnings, source and destination managers, read and write
 * functions) record the first failure of a session in its LibStatus and longjmp back to the setjmp
 * armed by Guarded(). Any C++ work they need runs in noexcept helpers that store a thrown
 * exception as pending instead of letting it cross a C frame. After Guarded() returns false, Raise
 * turns the status into a thrown exception. The version checks build and destroy throwaway
 * structures, and PngChunkTracker watches the bytes passing to libpng.
 */
#include "image/codecs/CLibSupport.h"

#include "image/MessageTable.h"
#include "platform/MessageBox.h"
#include "platform/Stream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include <jerror.h>

namespace clib {

namespace {

// Callbacks below run inside library frames: they may longjmp but never throw, and the
// C++ work they need (streams, message boxes) is done in separate noexcept functions so
// that no object with a destructor is alive when they jump.

void Record(LibStatus& status, Failure failure, const char* text) {
    // Only the first failure is kept. For example, a stream exception followed by PngRead's "Read
    // Error" still ends as Failure::Exception with its pending exception.
    if (status.failure != Failure::None) return;
    status.failure = failure;
    // The "%s" format copies the text, truncating it to the buffer and always terminating it.
    std::snprintf(status.text, sizeof status.text, "%s", text);
}

// Called only from catch handlers, so current_exception() captures the exception being handled. It
// returns Exception even when an earlier failure is kept, so the caller always sees a failure.
Failure CatchPending(LibStatus& status) noexcept {
    if (status.failure == Failure::None) {
        status.failure = Failure::Exception;
        status.pending = std::current_exception();
    }
    return Failure::Exception;
}

// The verdict on a warning under the session's action; Failure::None continues.
Failure JudgeWarning(LibStatus& status, const char* text) noexcept {
    // pgwaIgnore continues and pgwaRaise ends the session as Warning. The box actions continue
    // unless an OK/Cancel box is answered with Cancel. An exception thrown while showing the box
    // becomes pending.
    switch (status.warnings) {
    case pgwaIgnore:
        return Failure::None;
    case pgwaRaise:
        return Failure::Warning;
    case pgwaOKBox:
    case pgwaOKCancelBox:
        try {
            const bool cancellable = status.warnings == pgwaOKCancelBox;
            const auto answer = platform::ShowMessageBox(
                text, std::string(status.format) + " " + PGText(28),
                cancellable ? platform::MsgBoxButtons::OKCancel : platform::MsgBoxButtons::OK);
            return cancellable && answer == platform::MsgBoxResult::Cancel ? Failure::Cancelled : Failure::None;
        } catch (...) {
            return CatchPending(status);
        }
    }
    // Any action not listed above continues.
    return Failure::None;
}

// A throwing stream reads as 0 bytes with the exception pending; callers check status.failure to
// tell this from the end of the stream.
std::size_t ReadSome(LibStatus& status, platform::Stream& stream, void* buffer, std::size_t count) noexcept {
    try {
        return stream.Read(buffer, count);
    } catch (...) {
        CatchPending(status);
        return 0;
    }
}

// A short write fails just as a thrown exception does.
bool WriteAll(LibStatus& status, platform::Stream& stream, const void* buffer, std::size_t count) noexcept {
    try {
        return stream.Write(buffer, count) == count;
    } catch (...) {
        CatchPending(status);
        return false;
    }
}

// ---- libjpeg callbacks ----

LibStatus& JpegStatus(j_common_ptr cinfo) { return *static_cast<LibStatus*>(cinfo->client_data); }

// Two codes mark a header/library disagreement, which Raise reports as "Invalid library version".
// Every other error keeps libjpeg's formatted message in status.text, which is sized
// JMSG_LENGTH_MAX for this.
void JpegErrorExit(j_common_ptr cinfo) {
    LibStatus& status = JpegStatus(cinfo);
    if (status.failure == Failure::None) {
        const int code = cinfo->err->msg_code;
        status.failure = code == JERR_BAD_LIB_VERSION || code == JERR_BAD_STRUCT_SIZE ? Failure::VersionMismatch
                                                                                      : Failure::Error;
        (*cinfo->err->format_message)(cinfo, status.text);
    }
    // Jumps even when an earlier failure is already recorded, because error_exit must not return
    // into libjpeg.
    std::longjmp(status.jump, 1);
}

// A plain char array has no destructor, so the longjmp below leaves nothing alive that needs one.
void JpegOutputMessage(j_common_ptr cinfo) {
    LibStatus& status = JpegStatus(cinfo);
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    const Failure verdict = JudgeWarning(status, text);
    if (verdict == Failure::None) return;
    Record(status, verdict, text);
    std::longjmp(status.jump, 1);
}

// mgr is the first member of a standard-layout struct, so the manager pointer libjpeg holds is
// also the address of the whole struct; SourceOf and DestinationOf rely on this.
static_assert(std::is_standard_layout_v<JpegSource> && std::is_standard_layout_v<JpegDestination>);

JpegSource& SourceOf(j_decompress_ptr cinfo) { return *reinterpret_cast<JpegSource*>(cinfo->src); }
JpegDestination& DestinationOf(j_compress_ptr cinfo) { return *reinterpret_cast<JpegDestination*>(cinfo->dest); }

// The flag lets FillInputBuffer tell an empty stream (an error) from a truncated one (a warning).
void InitSource(j_decompress_ptr cinfo) { SourceOf(cinfo).startOfFile = true; }

boolean FillInputBuffer(j_decompress_ptr cinfo) {
    JpegSource& source = SourceOf(cinfo);
    LibStatus& status = JpegStatus(reinterpret_cast<j_common_ptr>(cinfo));
    std::size_t count = ReadSome(status, *source.stream, source.buffer, sizeof source.buffer);
    // The stream's exception is already pending, so JpegErrorExit keeps it and only jumps.
    if (status.failure == Failure::Exception) ERREXIT(cinfo, JERR_FILE_READ);
    if (count == 0) {
        // No data at all is fatal. A later end gives libjpeg's warning (which may itself jump
        // under pgwaRaise) and then a two-byte EOI marker, so decoding ends the image.
        if (source.startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        source.buffer[0] = 0xFF;
        source.buffer[1] = JPEG_EOI;
        count = 2;
    }
    source.mgr.next_input_byte = source.buffer;
    source.mgr.bytes_in_buffer = count;
    source.startOfFile = false;
    return TRUE;
}

// Consumes whole buffers and refills until the rest fits. For example, count 20000 with 5000
// buffered leaves 15000; after one 16384-byte refill it advances 15000, leaving 1384 bytes.
void SkipInputData(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    jpeg_source_mgr& mgr = SourceOf(cinfo).mgr;
    auto remaining = static_cast<std::size_t>(count);
    while (remaining > mgr.bytes_in_buffer) {
        remaining -= mgr.bytes_in_buffer;
        FillInputBuffer(cinfo);
    }
    mgr.next_input_byte += remaining;
    mgr.bytes_in_buffer -= remaining;
}

void TermSource(j_decompress_ptr) {}

// Also resets the pointers after each flush.
void InitDestination(j_compress_ptr cinfo) {
    JpegDestination& destination = DestinationOf(cinfo);
    destination.mgr.next_output_byte = destination.buffer;
    destination.mgr.free_in_buffer = sizeof destination.buffer;
}

// Turns a failed or throwing write into JERR_FILE_WRITE; a pending exception survives it because
// only the first failure is kept.
void FlushDestination(j_compress_ptr cinfo, std::size_t count) {
    JpegDestination& destination = DestinationOf(cinfo);
    if (count > 0 &&
        !WriteAll(JpegStatus(reinterpret_cast<j_common_ptr>(cinfo)), *destination.stream, destination.buffer, count))
        ERREXIT(cinfo, JERR_FILE_WRITE);
}

// libjpeg calls this only when the buffer is full, so the whole buffer is written before the
// pointers are reset.
boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
    FlushDestination(cinfo, JpegStreamBufferSize);
    InitDestination(cinfo);
    return TRUE;
}

// Writes only the filled part. For example, 384 bytes free means 16000 bytes are written.
void TermDestination(j_compress_ptr cinfo) {
    FlushDestination(cinfo, JpegStreamBufferSize - DestinationOf(cinfo).mgr.free_in_buffer);
}

// ---- libpng callbacks ----

PngIo& IoOfError(png_structp png) { return *static_cast<PngIo*>(png_get_error_ptr(png)); }

// libpng's error function must not return, so it always jumps.
[[noreturn]] void PngError(png_structp png, png_const_charp text) {
    LibStatus& status = IoOfError(png).status;
    Record(status, Failure::Error, text);
    std::longjmp(status.jump, 1);
}

void PngWarning(png_structp png, png_const_charp text) {
    LibStatus& status = IoOfError(png).status;
    const Failure verdict = JudgeWarning(status, text);
    if (verdict == Failure::None) return;
    Record(status, verdict, text);
    std::longjmp(status.jump, 1);
}

// io serves as both the io pointer and the error pointer. The tracker sees exactly the bytes read
// before a short read becomes png_error.
void PngRead(png_structp png, png_bytep data, std::size_t length) {
    PngIo& io = *static_cast<PngIo*>(png_get_io_ptr(png));
    const std::size_t count = ReadSome(io.status, *io.stream, data, length);
    io.chunks.Consume(data, count);
    if (count != length) png_error(png, "Read Error");
}

void PngWrite(png_structp png, png_bytep data, std::size_t length) {
    PngIo& io = *static_cast<PngIo*>(png_get_io_ptr(png));
    if (!WriteAll(io.status, *io.stream, data, length)) png_error(png, "Write Error");
}

void PngFlush(png_structp) {}

// The format names the library in warning box captions and in Raise's prefix.
void PreparePngIo(PngIo& io, platform::Stream& stream, TPGWarningAction warnings) {
    io.stream = &stream;
    io.status.warnings = warnings;
    io.status.format = "PNG";
}

} // namespace

template <class Exc>
void Raise(const LibStatus& status) {
    // An exception raised by a callback's C++ code takes precedence over the failure kind.
    if (status.pending) std::rethrow_exception(status.pending);
    const std::string prefix = std::string(status.format) + ": ";
    switch (status.failure) {
    case Failure::VersionMismatch:
        throw Exc(prefix + "Invalid library version");
    case Failure::Cancelled:
        throw Exc(prefix + PGText(29));
    default:
        throw Exc(prefix + status.text);
    }
}
// Explicit instantiations, because the template's body lives only in this file.
template void Raise<EPGJPGFileFormatReaderWriter>(const LibStatus&);
template void Raise<EPGPNGFileFormatReaderWriter>(const LibStatus&);

// jpeg_std_error fills every handler first; only error_exit and output_message are replaced
// afterwards.
void InitJpegError(JpegError& error, TPGWarningAction warnings) {
    jpeg_std_error(&error.mgr);
    error.mgr.error_exit = JpegErrorExit;
    error.mgr.output_message = JpegOutputMessage;
    error.status.warnings = warnings;
    error.status.format = "JPG";
}

// client_data lets each callback find the session status through JpegStatus. Returns false when
// creation jumped out.
bool CreateJpegDecompress(jpeg_decompress_struct& cinfo, JpegError& error) {
    cinfo.err = &error.mgr;
    cinfo.client_data = &error.status;
    return Guarded(error.status, [&] { jpeg_create_decompress(&cinfo); });
}

bool CreateJpegCompress(jpeg_compress_struct& cinfo, JpegError& error) {
    cinfo.err = &error.mgr;
    cinfo.client_data = &error.status;
    return Guarded(error.status, [&] { jpeg_create_compress(&cinfo); });
}

// Empty buffer pointers make libjpeg call FillInputBuffer for the first byte.
void AttachJpegSource(jpeg_decompress_struct& cinfo, JpegSource& source, platform::Stream& stream) {
    source.stream = &stream;
    source.mgr.next_input_byte = nullptr;
    source.mgr.bytes_in_buffer = 0;
    source.mgr.init_source = InitSource;
    source.mgr.fill_input_buffer = FillInputBuffer;
    source.mgr.skip_input_data = SkipInputData;
    source.mgr.resync_to_restart = jpeg_resync_to_restart;
    source.mgr.term_source = TermSource;
    cinfo.src = &source.mgr;
}

void AttachJpegDestination(jpeg_compress_struct& cinfo, JpegDestination& destination, platform::Stream& stream) {
    destination.stream = &stream;
    destination.mgr.init_destination = InitDestination;
    destination.mgr.empty_output_buffer = EmptyOutputBuffer;
    destination.mgr.term_destination = TermDestination;
    cinfo.dest = &destination.mgr;
}

// Under pgwaRaise with a fresh status, the create calls record their failure. Each structure is
// destroyed whether or not its creation succeeded.
bool JpegVersionAgrees(int version, std::size_t decompressSize, std::size_t compressSize) {
    JpegError error;
    InitJpegError(error, pgwaRaise);
    jpeg_decompress_struct decompress{};
    decompress.err = &error.mgr;
    decompress.client_data = &error.status;
    Guarded(error.status, [&] { jpeg_CreateDecompress(&decompress, version, decompressSize); });
    jpeg_destroy_decompress(&decompress);
    jpeg_compress_struct compress{};
    compress.err = &error.mgr;
    compress.client_data = &error.status;
    Guarded(error.status, [&] { jpeg_CreateCompress(&compress, version, compressSize); });
    jpeg_destroy_compress(&compress);
    return error.status.failure != Failure::VersionMismatch;
}

// skip_ starts at 8 to pass the signature. Each chunk's 8-byte header (a big-endian length and a
// type) is collected even when it is split across calls, then length + 4 bytes are skipped. For
// example, IHDR with length 13 skips 17 bytes.
void PngChunkTracker::Consume(const std::uint8_t* data, std::size_t count) {
    while (count > 0) {
        if (skip_ > 0) {
            const auto step = static_cast<std::size_t>(std::min<std::uint64_t>(skip_, count));
            skip_ -= step;
            data += step;
            count -= step;
            continue;
        }
        header_[headerBytes_++] = *data++;
        --count;
        if (headerBytes_ < 8) continue;
        const std::uint32_t length = (std::uint32_t{header_[0]} << 24) | (std::uint32_t{header_[1]} << 16) |
                                     (std::uint32_t{header_[2]} << 8) | header_[3];
        if (std::memcmp(header_ + 4, "gAMA", 4) == 0) sawGamma_ = true;
        if (std::memcmp(header_ + 4, "cHRM", 4) == 0) sawChroma_ = true;
        // Kept 64-bit so that a length near 2^32 plus the CRC cannot wrap.
        skip_ = std::uint64_t{length} + 4; // data and CRC
        headerBytes_ = 0;
    }
}

// libpng allocates a chunk's declared length (text, sPLT, eXIf...) before it finds out that the
// file is far shorter; refusing huge blocks turns that into its out-of-memory error.
namespace {
// Returning nullptr makes libpng report out of memory instead of attempting a huge allocation.
png_voidp PngMalloc(png_structp, png_alloc_size_t size) {
    return size > PngMaxBlock ? nullptr : std::malloc(size);
}

void PngFree(png_structp, png_voidp block) { std::free(block); }
} // namespace

png_structp CreatePngRead(PngIo& io, platform::Stream& stream, TPGWarningAction warnings) {
    PreparePngIo(io, stream, warnings);
    png_structp png = nullptr;
    if (!Guarded(io.status,
                 [&] {
                     png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &io, PngError, PngWarning, nullptr,
                                                    PngMalloc, PngFree);
                 }) ||
        png == nullptr)
        return nullptr;
    png_set_read_fn(png, &io, PngRead);
    // Profiles that merely claim to be sRGB are common and harmless.
    png_set_option(png, PNG_SKIP_sRGB_CHECK_PROFILE, PNG_OPTION_ON);
    // Raises libpng's default width and height limits to the format's maximum.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    return png;
}

png_structp CreatePngWrite(PngIo& io, platform::Stream& stream, TPGWarningAction warnings) {
    PreparePngIo(io, stream, warnings);
    png_structp png = nullptr;
    if (!Guarded(io.status,
                 [&] { png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &io, PngError, PngWarning); }) ||
        png == nullptr)
        return nullptr;
    png_set_write_fn(png, &io, PngWrite, PngFlush);
    // Every size the format holds (2^31 - 1 each way), not libpng's reading default.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    return png;
}

png_infop CreatePngInfo(png_structp png) { return png_create_info_struct(png); }

// Dividing by 100 drops the release number, so 10640 and 10643 agree as 106. For zlib, only the
// first character of the version string is compared.
bool PngVersionAgrees(png_uint_32 pngHeaderVersion, const char* zlibHeaderVersion) {
    return png_access_version_number() / 100 == pngHeaderVersion / 100 && zlibHeaderVersion != nullptr &&
           zlibVersion()[0] == zlibHeaderVersion[0];
}

// The JPEG check runs first, so only one mismatch is reported at a time.
void CheckLibraryVersions() {
    if (!JpegVersionAgrees()) throw EPGJPGFileFormatReaderWriter("JPG: Invalid library version");
    if (!PngVersionAgrees()) throw EPGPNGFileFormatReaderWriter("PNG: Invalid library version");
}

} // namespace clib
