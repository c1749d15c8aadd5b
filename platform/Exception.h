#pragma once
// Base of every exception in the system, standing in for the class library's Exception.
#include <exception>
#include <string>

namespace platform {

class Exception : public std::exception {
public:
    // Out of line, so that it can note the code address of the code that constructs it.
    explicit Exception(std::string message);
    const std::string& Message() const noexcept { return message_; }
    void SetMessage(std::string message) { message_ = std::move(message); }
    const char* what() const noexcept override { return message_.c_str(); }
    // Where the exception was made (the class library's ExceptAddr), for logs.
    const void* Address() const noexcept { return address_; }

private:
    std::string message_;
    const void* address_;
};

// text followed by the system's reason for errno error, as a failed save tells it: "Cannot create
// file X: Permission denied"; text alone when error is 0.
std::string WithReason(const std::string& text, int error);

// The class library's silent exception: it ends an operation, and the application shows nothing.
class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
};

// Stream failures, with the class library's texts.
class EStreamError : public Exception {
public:
    // With the system's reason for error after the text, when there is one (0: none).
    explicit EStreamError(std::string message, int error = 0) : Exception(WithReason(message, error)), error_(error) {}
    // The errno the failure came with; 0 when none.
    int Error() const noexcept { return error_; }

private:
    int error_ = 0;
};
class EReadError : public EStreamError {
public:
    EReadError() : EStreamError("Stream read error") {}
};
class EWriteError : public EStreamError {
public:
    EWriteError() : EStreamError("Stream write error") {}
    explicit EWriteError(int error) : EStreamError("Stream write error", error) {}
};
class EFOpenError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EFCreateError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

// A control placed or used where it cannot work, with the class library's texts.
class EInvalidOperation : public Exception {
public:
    using Exception::Exception;
};

// Arithmetic that has no valid result (a float too large for an integer, NaN).
class EInvalidOp : public Exception {
public:
    EInvalidOp() : Exception("Invalid floating point operation") {}
};

// A conversion the class library refuses: text that is no number, or Assign between unrelated
// classes.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

} // namespace platform
