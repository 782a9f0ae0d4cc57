#pragma once

#ifndef _WIN32
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef _WIN32
#include <process.h>
#endif

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace snapwick::testing {

// A fresh folder of its own, removed with everything in it at the end.
class TempDir {
  public:
    TempDir() {
#ifdef _WIN32
        // Windows has no mkdtemp; creating a folder fails when the name is taken, so the next number is
        // tried.
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        static int made = 0;
        for (int attempt = 0; attempt < 1000 && path_.empty(); ++attempt) {
            const std::filesystem::path candidate =
                base / ("snapwick-export-" + std::to_string(::_getpid()) + "-" + std::to_string(made++));
            if (std::filesystem::create_directory(candidate)) {
                path_ = candidate;
            }
        }
        if (path_.empty()) {
            throw std::runtime_error("cannot create a temporary folder");
        }
#else
        std::string pattern = (std::filesystem::temp_directory_path() / "snapwick-export-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a temporary folder");
        }
        path_ = pattern;
#endif
        // Open to every user, so that a test running as another user reaches the folders inside.
        std::filesystem::permissions(path_, std::filesystem::perms::all &
                                                ~std::filesystem::perms::others_write &
                                                ~std::filesystem::perms::group_write);
    }
    ~TempDir() {
        // Folders that a test closed to writing are opened again, or their files could not be removed.
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        for (std::filesystem::recursive_directory_iterator it(path_, ignored), end; !ignored && it != end;
             it.increment(ignored)) {
            if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ignored);
            }
        }
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const {
        return path_;
    }
    std::string file(const std::string& name) const {
        return (path_ / name).string();
    }

  private:
    std::filesystem::path path_;
};

inline std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string readText(const std::filesystem::path& path) {
    const std::vector<std::uint8_t> bytes = readFile(path);
    return {bytes.begin(), bytes.end()};
}

// The names in a folder, to see that nothing but the expected files is left.
inline std::set<std::string> namesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

#ifndef _WIN32
// Mounts, users and resource limits of the POSIX tests; the tests that need them do not run on Windows.

// A small tmpfs mounted over a folder for the life of the object (needs root).
class TmpfsMount {
  public:
    TmpfsMount(const std::filesystem::path& folder, const std::string& options, unsigned long flags = 0)
        : folder_(folder) {
        mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", flags, options.c_str()) == 0;
    }
    ~TmpfsMount() {
        if (mounted_) {
            ::umount2(folder_.c_str(), MNT_DETACH);
        }
    }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool mounted() const { return mounted_; }

  private:
    std::filesystem::path folder_;
    bool mounted_ = false;
};

// Runs the rest of a scope as the unprivileged user "nobody" when the tests run as root, so that file
// permissions apply; the saved user id brings root back at the end of the scope.
class AsUnprivilegedUser {
  public:
    static constexpr uid_t kNobody = 65534;

    AsUnprivilegedUser() : wasRoot_(::geteuid() == 0) {
        if (wasRoot_ && ::setresuid(kNobody, kNobody, 0) != 0) {
            throw std::runtime_error("cannot switch to user nobody");
        }
    }
    ~AsUnprivilegedUser() {
        if (wasRoot_) {
            [[maybe_unused]] const int restored = ::setresuid(0, 0, 0);
            ::prctl(PR_SET_DUMPABLE, 1);
        }
    }
    AsUnprivilegedUser(const AsUnprivilegedUser&) = delete;
    AsUnprivilegedUser& operator=(const AsUnprivilegedUser&) = delete;

  private:
    bool wasRoot_;
};

// For the life of the object no file may grow beyond the given size, as on a disk with only that much room
// left: a write past it fails (with EFBIG, SIGXFSZ being ignored meanwhile). The limit binds root too.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) : previousHandler_(std::signal(SIGXFSZ, SIG_IGN)) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        if (::setrlimit(RLIMIT_FSIZE, &limited) != 0) {
            throw std::runtime_error("cannot limit the file size");
        }
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit saved_{};
    void (*previousHandler_)(int);
};
#endif

}  // namespace snapwick::testing
