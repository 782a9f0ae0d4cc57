#pragma once

#include <string>
#include <string_view>

namespace snapwick {

// How a platform spells paths: the characters that end a folder name, the first of which is the folder
// delimiter. A ":" among them is a drive separator (C:\ is a drive root, not a folder to cut).
struct PathRules {
    std::string_view separators;
    char delimiter() const { return separators.front(); }
    bool hasDrives() const { return separators.find(':') != std::string_view::npos; }
};

inline constexpr PathRules kWindowsPaths{"\\:/"};
inline constexpr PathRules kPosixPaths{"/"};
#ifdef _WIN32
inline constexpr PathRules kNativePaths = kWindowsPaths;
#else
inline constexpr PathRules kNativePaths = kPosixPaths;
#endif

// CompleteFileName and ProgramFolder under the given rules, so that each platform's rules can be checked on
// any platform.
std::string CompleteFileName(const std::string& path, int filterIndex, PathRules rules);
std::string ProgramFolder(const std::string& executablePath, PathRules rules);

}  // namespace snapwick
