#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace snapwick {

// Every error that ends a command and reaches the application's error box. The message is shown as it
// stands (the box adds the closing full stop), so it must be exactly the text the user is to read.
class SnapwickError : public std::runtime_error {
  public:
    explicit SnapwickError(const std::string& message) : std::runtime_error(message) {}
    // cause: the same failure said in full, with the file or device and the system's reason, where the
    // message the window shows is fixed and says less.
    SnapwickError(const std::string& message, std::string cause)
        : std::runtime_error(message), cause_(std::move(cause)) {}

    // What the command line reports: the cause where there is one, else the message.
    std::string cause() const { return cause_.empty() ? std::string(what()) : cause_; }

  private:
    std::string cause_;
};

// Registry values that cannot be read as text.
class RegistryValueError : public SnapwickError {
  public:
    using SnapwickError::SnapwickError;
};

// A malformed wildcard mask.
class MaskSyntaxError : public SnapwickError {
  public:
    using SnapwickError::SnapwickError;
};

// A block that could not be appended to or written into a stream.
class WriteError : public SnapwickError {
  public:
    explicit WriteError(std::string cause = {}) : SnapwickError("Stream write error", std::move(cause)) {}
};

// A block that could not be read in full from a stream.
class ReadError : public SnapwickError {
  public:
    explicit ReadError(std::string cause = {}) : SnapwickError("Stream read error", std::move(cause)) {}
};

// A file that could not be created.
class CreateFileError : public SnapwickError {
  public:
    using SnapwickError::SnapwickError;
};

// An error of the JPEG library, by its message number.
class JpegError : public SnapwickError {
  public:
    explicit JpegError(int messageNumber);
};

// A phone reply the dump cannot work with (too short, an unknown pixel format, an impossible size).
class PhoneReplyError : public SnapwickError {
  public:
    using SnapwickError::SnapwickError;
};

// A phone picked by the user that could not be opened.
class PhoneOpenError : public SnapwickError {
  public:
    using SnapwickError::SnapwickError;
};

// The text shown in the error box: the message, with a full stop added when its last character sorts
// after ".".
std::string errorBoxText(const std::string& message);

}  // namespace snapwick
