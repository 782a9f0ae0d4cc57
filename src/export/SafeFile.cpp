#include "export/SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "common/Errors.h"

namespace snapwick {

namespace {

#ifdef O_BINARY
constexpr int kBinary = O_BINARY;
#else
constexpr int kBinary = 0;
#endif
#ifdef O_CLOEXEC
constexpr int kCloseOnExec = O_CLOEXEC;
#else
constexpr int kCloseOnExec = 0;
#endif

constexpr mode_t kNewFileMode = 0666;
constexpr int kTempNameAttempts = 100;

// The file the bytes finally land in: through a symbolic link to the file it names, as writing into an
// existing file would, rather than over the link itself.
std::filesystem::path resolvedTarget(const std::string& path) {
    std::error_code error;
    if (std::filesystem::is_symlink(path, error)) {
        const std::filesystem::path target = std::filesystem::weakly_canonical(path, error);
        if (!error) {
            return target;
        }
    }
    return path;
}

int openOrThrow(const std::string& shownPath, const std::filesystem::path& file, int flags, mode_t mode = 0) {
    const int fd = ::open(file.string().c_str(), flags | kBinary | kCloseOnExec, mode);
    if (fd < 0) {
        ThrowCreateError(shownPath, errno);
    }
    return fd;
}

void writeAt(int fd, std::span<const std::uint8_t> bytes, off_t offset) {
    if (::lseek(fd, offset, SEEK_SET) != offset) {
        throw EWriteError();
    }
    WriteAll(fd, bytes);
}

// Puts the content into an open file in place of what it held. The part beyond the old length goes in first:
// when the disk is full or the file may not grow that far, the file is cut back to its old length and still
// holds its old content. Only then is the old content overwritten, which needs no more room.
void replaceContent(int fd, std::span<const std::uint8_t> content) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        throw EWriteError();
    }
    const off_t oldSize = info.st_size;
    const auto kept = std::min(content.size(), static_cast<std::size_t>(oldSize));
    if (content.size() > kept) {
        try {
            writeAt(fd, content.subspan(kept), oldSize);
        } catch (const EWriteError&) {
            [[maybe_unused]] const int restored = ::ftruncate(fd, oldSize);
            throw;
        }
    }
    writeAt(fd, content.first(kept), 0);
    if (content.size() < static_cast<std::size_t>(oldSize) &&
        ::ftruncate(fd, static_cast<off_t>(content.size())) != 0) {
        throw EWriteError();
    }
}

std::string tempNameIn(const std::filesystem::path& folder) {
    static std::atomic<unsigned> counter{0};
    char name[64];
    std::snprintf(name, sizeof name, ".snapwick-%ld-%u.tmp", static_cast<long>(::getpid()), counter++);
    return (folder / name).string();
}

}  // namespace

std::string TrimErrorDescription(std::string text) {
    while (!text.empty() &&
           (text.back() == ' ' || text.back() == '\r' || text.back() == '\n' || text.back() == '.')) {
        text.pop_back();
    }
    return text;
}

std::string SystemErrorText(int errorNumber) {
    return TrimErrorDescription(std::strerror(errorNumber));
}

void ThrowCreateError(const std::string& path, int errorNumber) {
    throw EFCreateError("Cannot create file \"" + path + "\". " + SystemErrorText(errorNumber));
}

SafeFile::SafeFile(std::string path) : path_(std::move(path)) {
    const std::filesystem::path target = resolvedTarget(path_);
    targetPath_ = target.string();
    struct stat info {};
    if (::stat(target.string().c_str(), &info) != 0) {
        if (errno != ENOENT) {
            ThrowCreateError(path_, errno);
        }
        if (const int error = createTemporary(target, std::nullopt)) {
            ThrowCreateError(path_, error);
        }
    } else if (S_ISDIR(info.st_mode)) {
        ThrowCreateError(path_, EISDIR);
    } else if (!S_ISREG(info.st_mode)) {
        // A device or a pipe is written into, never replaced.
        fd_ = openOrThrow(path_, target, O_WRONLY | O_TRUNC);
    } else {
        // Replacing must be no way around a file the user could not write into.
        const int existing = openOrThrow(path_, target, O_WRONLY);
        const int error = createTemporary(target, info.st_mode & 07777);
        if (error == EACCES || error == EPERM) {
            // A folder closed to new files still lets the user rewrite a file of their own in place.
            fd_ = existing;
            inPlace_ = true;
            return;
        }
        ::close(existing);
        if (error != 0) {
            ThrowCreateError(path_, error);
        }
    }
}

int SafeFile::createTemporary(const std::filesystem::path& target, std::optional<mode_t> existingMode) {
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    for (int attempt = 0; attempt < kTempNameAttempts && fd_ < 0; ++attempt) {
        std::string candidate = tempNameIn(folder);
        fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | kBinary | kCloseOnExec, kNewFileMode);
        if (fd_ >= 0) {
            tempPath_ = std::move(candidate);
        } else if (errno != EEXIST) {
            return errno;
        }
    }
    if (fd_ < 0) {
        return EEXIST;
    }
#ifdef _WIN32
    // Windows files carry no mode bits for the new file to take over.
    static_cast<void>(existingMode);
#else
    // A new file's mode passed through the umask; an existing file's permissions are kept exactly.
    if (existingMode && ::fchmod(fd_, *existingMode) != 0) {
        const int error = errno;
        discard();
        return error;
    }
#endif
    return 0;
}

SafeFile::~SafeFile() {
    discard();
}

void SafeFile::discard() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!tempPath_.empty()) {
        ::unlink(tempPath_.c_str());
        tempPath_.clear();
    }
}

void SafeFile::write(std::span<const std::uint8_t> bytes) {
    if (inPlace_) {
        content_.insert(content_.end(), bytes.begin(), bytes.end());
    } else {
        WriteAll(fd_, bytes);
    }
}

ByteSink SafeFile::sink() {
    return [this](std::span<const std::uint8_t> bytes) { write(bytes); };
}

void SafeFile::commit() {
    if (inPlace_) {
        replaceContent(fd_, content_);
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        throw EWriteError();
    }
    if (tempPath_.empty()) {
        return;
    }
    std::error_code error;
    std::filesystem::rename(tempPath_, targetPath_, error);
    if (error) {
        ThrowCreateError(path_, error.value());
    }
    tempPath_.clear();
}

void WriteAll(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            throw EWriteError();
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
}

ByteSink DescriptorSink(int fd) {
    return [fd](std::span<const std::uint8_t> bytes) { WriteAll(fd, bytes); };
}

}  // namespace snapwick
