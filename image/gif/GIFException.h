#pragma once
// Errors of the GIF module. GIFException carries the module's fixed English texts; the two
// class-library stand-ins keep the texts of the bitmap plumbing.
#include "platform/Exception.h"

#include <string>

class GIFException : public platform::Exception {
public:
    using platform::Exception::Exception;
};

// A bitmap's pixel store could not be had.
class GIFOutOfMemory : public platform::Exception {
public:
    GIFOutOfMemory() : platform::Exception("Failed to allocate memory for GIF DIB") {}
};

// A bitmap operation outside the bitmap (a scan line index out of range).
class GIFInvalidGraphicOperation : public platform::Exception {
public:
    using platform::Exception::Exception;
};

[[noreturn]] void RaiseGIFError(const std::string& Text);

// How serious a reported problem is; warnings go to the image's warning handler.
enum class TGIFSeverity { gsInfo, gsWarning, gsError };
