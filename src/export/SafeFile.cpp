#include "export/SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <utility>

#include "common/Errors.h"
#include "common/OpenFlags.h"

namespace snapwick {

namespace {

constexpr mode_t kNewFileMode = 0666;
constexpr int kTempNameAttempts = 100;

constexpr int kMostLinksFollowed = 40;

// The temporary file of the save in progress, where a signal handler can find it: a fixed buffer and a flag,
// as a handler may neither allocate nor lock. The programs make one save at a time.
char unfinishedFile[4096];
volatile std::sig_atomic_t unfinishedFileKnown = 0;

void noteUnfinishedFile(const std::string& path) noexcept {
    if (path.size() < sizeof unfinishedFile) {
        unfinishedFileKnown = 0;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        std::memcpy(unfinishedFile, path.c_str(), path.size() + 1);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        unfinishedFileKnown = 1;
    }
}

// Called once the file is gone, renamed or not made, so that a signal in between removes at most a name that
// is no longer there, or the leftover of an earlier process that had the same process number.
void forgetUnfinishedFile(const std::string& path) noexcept {
    if (unfinishedFileKnown && path == unfinishedFile) {
        unfinishedFileKnown = 0;
    }
}

#ifdef _WIN32
// Windows has no pwrite: the write goes to the offset and the position where the next write appends comes
// back afterwards.
ssize_t writeAt(int fd, const std::uint8_t* bytes, std::size_t count, std::uint64_t offset) {
    const __int64 position = ::_lseeki64(fd, 0, SEEK_CUR);
    if (position < 0 || ::_lseeki64(fd, static_cast<__int64>(offset), SEEK_SET) < 0) {
        return -1;
    }
    const ssize_t written = ::write(fd, bytes, static_cast<unsigned>(count));
    return ::_lseeki64(fd, position, SEEK_SET) == position ? written : -1;
}

// A Windows file takes the folder's permissions whichever way it is made.
bool losesNothingByRename(int, const struct stat&) {
    return true;
}

int takeGroupAndMode(int, const struct stat&) {
    return 0;
}
#else
// pwrite leaves the position where the next write appends as it was.
ssize_t writeAt(int fd, const std::uint8_t* bytes, std::size_t count, std::uint64_t offset) {
    return ::pwrite(fd, bytes, count, static_cast<off_t>(offset));
}

bool hasExtendedAttributes(int fd) {
#ifdef __linux__
    const ssize_t listSize = ::flistxattr(fd, nullptr, 0);
    return listSize > 0 || (listSize < 0 && errno != ENOTSUP);
#else
    static_cast<void>(fd);
    return false;
#endif
}

// Whether a new file renamed over the existing one is the same file to the user: one of the user's own, with
// no other name and no extended attributes (ACLs among them) that a new file would lack. Otherwise the file
// is rewritten in place, as careful editors do, and keeps its owner, its links and its attributes.
bool losesNothingByRename(int fd, const struct stat& info) {
    return info.st_uid == ::geteuid() && info.st_nlink == 1 && !hasExtendedAttributes(fd);
}

// The new file takes the existing file's group and permissions; the error number when it cannot.
int takeGroupAndMode(int fd, const struct stat& existing) {
    struct stat made {};
    if (::fstat(fd, &made) != 0) {
        return errno;
    }
    if (made.st_gid != existing.st_gid && ::fchown(fd, static_cast<uid_t>(-1), existing.st_gid) != 0) {
        return errno;
    }
    // A new file's mode passed through the umask; an existing file's permissions are kept exactly.
    return ::fchmod(fd, existing.st_mode & 07777) == 0 ? 0 : errno;
}
#endif

// Reads back what a file holds from its start, keeping the position where the next write appends.
bool readBack(int fd, std::uint8_t* into, std::size_t count) {
#ifdef _WIN32
    const __int64 position = ::_lseeki64(fd, 0, SEEK_CUR);
    if (position < 0 || ::_lseeki64(fd, 0, SEEK_SET) != 0) {
        return false;
    }
    std::size_t done = 0;
    while (done < count) {
        const int got = ::read(fd, into + done, static_cast<unsigned>(count - done));
        if (got <= 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return ::_lseeki64(fd, position, SEEK_SET) == position && done == count;
#else
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd, into + done, count - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
#endif
}

bool isFullDisk(int error) {
#ifdef EDQUOT
    return error == ENOSPC || error == EDQUOT;
#else
    return error == ENOSPC;
#endif
}

// Every byte at offset; the error number when not every byte can be written.
int writeEveryByteAt(int fd, std::span<const std::uint8_t> bytes, std::uint64_t offset) {
    while (!bytes.empty()) {
        const ssize_t written = writeAt(fd, bytes.data(), bytes.size(), offset);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return written < 0 ? errno : ENOSPC;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
        offset += static_cast<std::uint64_t>(written);
    }
    return 0;
}

// Every byte where the file's position is; the error number when not every byte can be written.
int appendAll(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), static_cast<unsigned>(bytes.size()));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            // A write that takes nothing without an error met the end of the room.
            return written < 0 ? errno : ENOSPC;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return 0;
}

// Puts the content into an open file in place of what it held; the error number when it cannot. The part
// beyond the old length goes in first: when the disk is full or the file may not grow that far, the file is
// cut back to its old length and still holds its old content. Only then is the old content overwritten, which
// needs no more room.
int replaceContent(int fd, std::span<const std::uint8_t> content) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return errno;
    }
    const auto oldSize = static_cast<std::uint64_t>(info.st_size);
    const auto kept = static_cast<std::size_t>(std::min<std::uint64_t>(content.size(), oldSize));
    if (const int error = writeEveryByteAt(fd, content.subspan(kept), oldSize)) {
        [[maybe_unused]] const int restored = ::ftruncate(fd, static_cast<off_t>(oldSize));
        return error;
    }
    if (const int error = writeEveryByteAt(fd, content.first(kept), 0)) {
        return error;
    }
    if (content.size() < oldSize && ::ftruncate(fd, static_cast<off_t>(content.size())) != 0) {
        return errno;
    }
    return 0;
}

// A name in the folder that no one can tell beforehand, so that no one can take it first.
std::filesystem::path unguessableNameIn(const std::filesystem::path& folder) {
    static std::random_device random;
    const std::uint64_t number = (static_cast<std::uint64_t>(random()) << 32) ^ random();
    char name[64];
    std::snprintf(name, sizeof name, ".snapwick-%016llx.tmp", static_cast<unsigned long long>(number));
    return folder / name;
}

std::filesystem::path folderOf(const std::filesystem::path& file) {
    return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

#ifndef _WIN32
// A folder every user may write into in which only owners may delete, such as /tmp.
bool isSharedStickyFolder(const std::filesystem::path& folder) {
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && (info.st_mode & S_ISVTX) != 0 &&
           (info.st_mode & S_IWOTH) != 0;
}

// Whether the link is followed as the system follows links in shared sticky folders: only a link of the
// user's own or of the folder's owner, so that one user cannot lead another's writes onto a file of theirs.
bool mayFollow(const std::filesystem::path& link, const struct stat& linkInfo) {
    const std::filesystem::path folder = folderOf(link);
    if (!isSharedStickyFolder(folder)) {
        return true;
    }
    struct stat folderInfo {};
    return ::stat(folder.c_str(), &folderInfo) == 0 &&
           (linkInfo.st_uid == ::geteuid() || linkInfo.st_uid == folderInfo.st_uid);
}
#endif

// The file the bytes finally land in: through symbolic links to the file they name, as writing into an
// existing file would, rather than over a link itself; also when that file does not exist yet, so that a
// dangling link gets its file, except in a shared sticky folder. A loop of links is left for the system to
// report. CreateFileError, as the system says it, for a link that is not to be followed.
std::filesystem::path finalTarget(const std::string& shownPath) {
    std::filesystem::path path = shownPath;
    bool throughSharedFolder = false;
    for (int followed = 0; followed < kMostLinksFollowed; ++followed) {
        std::error_code error;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) {
            break;
        }
#ifndef _WIN32
        struct stat linkInfo {};
        if (::lstat(path.c_str(), &linkInfo) == 0 && !mayFollow(path, linkInfo)) {
            ThrowCreateError(shownPath, EACCES);
        }
        throughSharedFolder = throughSharedFolder || isSharedStickyFolder(folderOf(path));
#endif
        const std::filesystem::path named = std::filesystem::read_symlink(path, error);
        if (error) {
            break;
        }
        path = named.is_absolute() ? named : folderOf(path) / named;
    }
    std::error_code error;
    if (throughSharedFolder && !std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
        ThrowCreateError(shownPath, EACCES);
    }
    return path;
}

#ifdef O_TMPFILE
// An unnamed file is given a name through its entry in /proc, which must be there to be used.
bool canNameUnnamedFiles() {
    static const bool procMounted = ::access("/proc/self/fd", F_OK) == 0;
    return procMounted;
}

std::string procEntryOf(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}
#endif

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
    throw CreateFileError("Cannot create file \"" + path + "\". " + SystemErrorText(errorNumber));
}

SafeFile::SafeFile(std::string path) : path_(std::move(path)) {
    // The system follows the links here, with its own guards: a device or pipe of any name (/dev/stdout),
    // and an existing file the user may not write into, are told apart as the system sees them.
    struct stat info {};
    if (::stat(path_.c_str(), &info) != 0) {
        if (errno != ENOENT) {
            ThrowCreateError(path_, errno);
        }
        target_ = finalTarget(path_);
        if (const int error = createUnpublished(nullptr)) {
            ThrowCreateError(path_, error);
        }
    } else if (S_ISDIR(info.st_mode)) {
        ThrowCreateError(path_, EISDIR);
    } else if (!S_ISREG(info.st_mode)) {
        fd_ = ::open(path_.c_str(), O_WRONLY | O_TRUNC | kBinary | kCloseOnExec);
        if (fd_ < 0) {
            ThrowCreateError(path_, errno);
        }
        mode_ = Mode::Stream;
    } else {
        target_ = finalTarget(path_);
        openExisting(info);
    }
}

void SafeFile::openExisting(const struct stat& info) {
    // Replacing must be no way around a file the user could not write into. Opened by the name given, with
    // O_CREAT, so that the system's guards for files in shared folders apply as to any program's save.
    existingFd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | kBinary | kCloseOnExec, kNewFileMode);
    if (existingFd_ < 0) {
        ThrowCreateError(path_, errno);
    }
    struct stat opened {};
    const struct stat& existing = ::fstat(existingFd_, &opened) == 0 ? opened : info;
    if (losesNothingByRename(existingFd_, existing) && createUnpublished(&existing) == 0) {
        return;
    }
    // Also where the folder takes no new file: writing into the file is still allowed.
    fd_ = std::exchange(existingFd_, -1);
    mode_ = Mode::Gathered;
}

// Opened for reading too, so that what it holds can be read back when the disk fills up.
int SafeFile::createUnpublished(const struct stat* existing) {
#ifdef O_TMPFILE
    if (canNameUnnamedFiles()) {
        fd_ = ::open(folderOf(target_).c_str(), O_TMPFILE | O_RDWR | kCloseOnExec, kNewFileMode);
        // A file system without unnamed files says so in one of these ways; the others are the folder's.
        if (fd_ < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            return errno;
        }
    }
#endif
    if (fd_ < 0) {
        if (const int error = createNamedTemporary()) {
            return error;
        }
    }
    if (existing != nullptr) {
        if (const int error = takeGroupAndMode(fd_, *existing)) {
            discard();
            return error;
        }
    }
    return 0;
}

int SafeFile::createNamedTemporary() {
    for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
        std::string candidate = unguessableNameIn(folderOf(target_)).string();
        // Noted before it exists, so that no signal can come between its making and its noting.
        noteUnfinishedFile(candidate);
        fd_ = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | kBinary | kCloseOnExec, kNewFileMode);
        if (fd_ >= 0) {
            tempPath_ = std::move(candidate);
            return 0;
        }
        const int error = errno;
        forgetUnfinishedFile(candidate);
        if (error != EEXIST) {
            return error;
        }
    }
    return EEXIST;
}

SafeFile::~SafeFile() {
    discard();
}

void SafeFile::discard() noexcept {
    for (int* fd : {&fd_, &existingFd_}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
    if (!tempPath_.empty()) {
        ::unlink(tempPath_.c_str());
        forgetUnfinishedFile(tempPath_);
        tempPath_.clear();
    }
}

void SafeFile::throwWriteError(int error) const {
    throw WriteError("cannot write \"" + path_ + "\": " + SystemErrorText(error));
}

bool SafeFile::gatherInsteadAfter(int error) {
    if (mode_ != Mode::Unpublished || existingFd_ < 0 || !isFullDisk(error)) {
        return false;
    }
    std::vector<std::uint8_t> written(static_cast<std::size_t>(size_));
    if (!readBack(fd_, written.data(), written.size())) {
        return false;
    }
    // The file of its own goes first, and with it the room it took.
    ::close(fd_);
    if (!tempPath_.empty()) {
        ::unlink(tempPath_.c_str());
        forgetUnfinishedFile(tempPath_);
        tempPath_.clear();
    }
    fd_ = std::exchange(existingFd_, -1);
    content_ = std::move(written);
    mode_ = Mode::Gathered;
    return true;
}

void SafeFile::write(std::span<const std::uint8_t> bytes) {
    writeAllAt(size_, bytes);
}

void SafeFile::writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    if (mode_ == Mode::Stream) {
        throw WriteError("cannot go back in \"" + path_ + "\", a device or a pipe");
    }
    writeAllAt(offset, bytes);
}

void SafeFile::writeAllAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    if (mode_ != Mode::Gathered) {
        const int error =
            mode_ == Mode::Stream ? appendAll(fd_, bytes) : writeEveryByteAt(fd_, bytes, offset);
        if (error != 0 && !gatherInsteadAfter(error)) {
            throwWriteError(error);
        }
    }
    // Also the bytes that found no room in a file of its own, once the existing file is to be rewritten.
    if (mode_ == Mode::Gathered) {
        if (offset + bytes.size() > content_.size()) {
            content_.resize(static_cast<std::size_t>(offset + bytes.size()));
        }
        std::copy(bytes.begin(), bytes.end(), content_.begin() + static_cast<std::ptrdiff_t>(offset));
    }
    size_ = std::max<std::uint64_t>(size_, offset + bytes.size());
}

void SafeFile::cutTo(std::uint64_t size) {
    if (mode_ == Mode::Gathered) {
        content_.resize(std::min<std::size_t>(content_.size(), static_cast<std::size_t>(size)));
    } else if (mode_ == Mode::Stream || ::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
        throwWriteError(mode_ == Mode::Stream ? ESPIPE : errno);
    }
    size_ = std::min(size_, size);
}

std::size_t SafeFile::readAt(std::uint64_t offset, std::span<std::uint8_t> into) const {
    const std::size_t count =
        offset < size_ ? static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), size_ - offset)) : 0;
    if (mode_ == Mode::Gathered) {
        std::copy_n(content_.begin() + static_cast<std::ptrdiff_t>(offset), count, into.begin());
        return count;
    }
    if (mode_ == Mode::Stream) {
        throw ReadError("cannot read back \"" + path_ + "\", a device or a pipe");
    }
    std::size_t done = 0;
    while (done < count) {
#ifdef _WIN32
        const __int64 position = ::_lseeki64(fd_, 0, SEEK_CUR);
        const bool placed =
            position >= 0 && ::_lseeki64(fd_, static_cast<__int64>(offset + done), SEEK_SET) >= 0;
        const int got = placed ? ::read(fd_, into.data() + done, static_cast<unsigned>(count - done)) : -1;
        if (placed && ::_lseeki64(fd_, position, SEEK_SET) != position) {
            throw ReadError("cannot read back \"" + path_ + "\": " + SystemErrorText(errno));
        }
#else
        const ssize_t got = ::pread(fd_, into.data() + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
#endif
        if (got <= 0) {
            throw ReadError("cannot read back \"" + path_ + "\": " + SystemErrorText(got < 0 ? errno : EIO));
        }
        done += static_cast<std::size_t>(got);
    }
    return count;
}

ByteSink SafeFile::sink() {
    return [this](std::span<const std::uint8_t> bytes) { write(bytes); };
}

void SafeFile::linkIntoPlace() {
    // The existing file is let go first: Windows replaces no file that is open.
    if (existingFd_ >= 0) {
        ::close(std::exchange(existingFd_, -1));
    }
#ifdef O_TMPFILE
    if (tempPath_.empty()) {
        // Straight to the target's name where it is free; else under a name of its own first, which then
        // takes the target's place in one step.
        const std::string entry = procEntryOf(fd_);
        if (::linkat(AT_FDCWD, entry.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            return;
        }
        if (errno != EEXIST) {
            ThrowCreateError(path_, errno);
        }
        for (int attempt = 0; attempt < kTempNameAttempts && tempPath_.empty(); ++attempt) {
            std::string candidate = unguessableNameIn(folderOf(target_)).string();
            noteUnfinishedFile(candidate);
            if (::linkat(AT_FDCWD, entry.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                tempPath_ = std::move(candidate);
            } else {
                const int error = errno;
                forgetUnfinishedFile(candidate);
                if (error != EEXIST) {
                    ThrowCreateError(path_, error);
                }
            }
        }
        if (tempPath_.empty()) {
            ThrowCreateError(path_, EEXIST);
        }
    }
#endif
    std::error_code error;
    std::filesystem::rename(tempPath_, target_, error);
    if (error) {
        ThrowCreateError(path_, error.value());
    }
    forgetUnfinishedFile(tempPath_);
    tempPath_.clear();
}

void SafeFile::publish() {
    switch (mode_) {
        case Mode::Unpublished:
#ifdef _WIN32
            // Windows renames no file that is open: it is closed, renamed and opened again.
            if (::close(std::exchange(fd_, -1)) != 0) {
                throwWriteError(errno);
            }
            linkIntoPlace();
            fd_ = ::open(target_.string().c_str(), O_WRONLY | kBinary);
            if (fd_ < 0) {
                ThrowCreateError(path_, errno);
            }
#else
            linkIntoPlace();
#endif
            break;
        case Mode::Gathered:
            if (const int error = replaceContent(fd_, content_)) {
                throwWriteError(error);
            }
            content_ = {};
            break;
        case Mode::Direct:
        case Mode::Stream:
            return;
    }
    mode_ = Mode::Direct;
}

bool SafeFile::stillNamed() const {
    struct stat info {};
    return mode_ != Mode::Direct || (::fstat(fd_, &info) == 0 && info.st_nlink > 0);
}

void SafeFile::commit() {
    // A file with a name of its own is completed before it takes the target's place, so that a failure to
    // complete it (a network file system reports some only now) leaves the older file.
    if (mode_ == Mode::Unpublished && !tempPath_.empty()) {
        if (::close(std::exchange(fd_, -1)) != 0) {
            throwWriteError(errno);
        }
        linkIntoPlace();
        mode_ = Mode::Direct;
    } else {
        publish();
    }
    if (fd_ >= 0 && ::close(std::exchange(fd_, -1)) != 0) {
        throwWriteError(errno);
    }
}

void RemoveUnfinishedFile() noexcept {
    if (unfinishedFileKnown) {
        ::unlink(unfinishedFile);
    }
}

void WriteAll(int fd, std::span<const std::uint8_t> bytes, const std::string& name) {
    if (const int error = appendAll(fd, bytes)) {
        throw WriteError("cannot write to " + name + ": " + SystemErrorText(error));
    }
}

}  // namespace snapwick
