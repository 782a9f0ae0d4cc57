#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "export/ByteSink.h"

namespace snapwick {

// A file that is replaced whole or not at all, and stays the user's file.
//
// A new file, or an existing one that a new file can stand in for without loss (the user's own, with one
// name and no extended attributes), is written to a file of its own in the target's folder: on Linux an
// unnamed one, which nothing can leave behind, elsewhere one with an unguessable hidden name. It takes the
// target's place only when published; a SafeFile dropped before that leaves an older file of the same name as
// it was and nothing else behind. Any other existing file is rewritten in place, and so is one in a folder
// where no new file can be made, or on a disk without room for a second copy: its new content is gathered in
// memory and goes into the file only when published, after the room for all of it has been taken, so that a
// failed save still leaves the older file as it was. A target that is a device or a pipe (standard output
// named as /dev/stdout among them) is written into directly.
//
// Symbolic links lead to the file they name, as the system follows them: in a folder that every user may
// write into and that only owners may delete from (/tmp), only a link of the user's own or of the folder's
// owner is followed, and never one that names no file yet, so that no other user's link can turn a save
// onto a file of the user's.
//
// Every WriteError carries as its cause the file's name and the system's reason.
class SafeFile {
  public:
    // Throws CreateFileError when the target cannot be created or replaced.
    explicit SafeFile(std::string path);
    ~SafeFile();
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;

    // Appends; WriteError when not every byte reaches the file.
    void write(std::span<const std::uint8_t> bytes);
    ByteSink sink();
    // Whether bytes can be written anywhere and the file cut: not in a device or a pipe.
    bool rewritable() const { return mode_ != Mode::Stream; }
    // Writes the bytes at offset, over what is there and on past the end; WriteError when it cannot.
    void writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    // Cuts the file to its first size bytes; WriteError when it cannot.
    void cutTo(std::uint64_t size);
    // Reads what was written from offset into `into`: as many bytes as there are up to its end. ReadError
    // when the file cannot be read: a device or a pipe, or the existing file once published in place (it is
    // open for writing only).
    std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> into) const;
    // Puts the file under the target's name now, with what it holds, and keeps it open: whatever comes after
    // goes straight into the named file. Throws WriteError or CreateFileError as commit() does.
    void publish();
    // Whether a published file still has a name: false once it, or its folder, was deleted.
    bool stillNamed() const;
    // Completes the file under the target's name. Throws WriteError when the file cannot be completed and
    // CreateFileError when it cannot take the target's place.
    void commit();

  private:
    enum class Mode {
        Unpublished,  // a file of its own, not yet under the target's name
        Gathered,     // the existing file, its new content held in memory until published
        Direct,       // the named file itself, written as the bytes come
        Stream,       // a device or a pipe: appended to only
    };

    void openExisting(const struct stat& info);
    // Opens the file of its own beside the target, with the group and permissions of the existing file when
    // there is one; the error number when it cannot.
    int createUnpublished(const struct stat* existing);
    int createNamedTemporary();
    // Gives the file of its own the target's name.
    void linkIntoPlace();
    // On a disk that has no room for the file of its own beside the existing one: the existing file is to
    // be rewritten in place instead. Whether it can be.
    bool gatherInsteadAfter(int error);
    [[noreturn]] void throwWriteError(int error) const;
    void writeAllAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    void discard() noexcept;

    std::string path_;              // as the caller named it, for messages
    std::filesystem::path target_;  // the file that is replaced, links followed
    std::string tempPath_;          // the name of an unpublished file, when it has one
    int fd_ = -1;                   // where the bytes go
    int existingFd_ = -1;           // the existing file, open for writing, while unpublished
    Mode mode_ = Mode::Unpublished;
    std::uint64_t size_ = 0;             // the length of what was written, also while gathered
    std::vector<std::uint8_t> content_;  // what a gathered file is to hold
};

// Removes the temporary file of the save in progress, if it has a name. Async-signal-safe: a program ended by
// a signal calls it from its handler, so that the save leaves nothing behind.
void RemoveUnfinishedFile() noexcept;

// Writes every byte to an open file descriptor; WriteError naming `name` (such as "standard output") with
// the system's reason when it cannot.
void WriteAll(int fd, std::span<const std::uint8_t> bytes, const std::string& name);

// A system's error description as the create error quotes it: without trailing spaces, line breaks and full
// stops.
std::string TrimErrorDescription(std::string text);
std::string SystemErrorText(int errorNumber);
// "Cannot create file "path". <description>"
[[noreturn]] void ThrowCreateError(const std::string& path, int errorNumber);

}  // namespace snapwick
