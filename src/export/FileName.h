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

// The save dialog's name with the extension of its type added, unless the name's own extension already
// names one of the file kinds.
std::string CompleteFileName(const std::string& path, int filterIndex);
// The program's folder as the dialog gets it (the name-cutting rules of the save steps).
std::string ProgramFolder(const std::string& executablePath);

// The extension of the last name in a path, without its dot; empty when that name has no dot.
std::string_view PathExtension(std::string_view path, PathRules rules = kNativePaths);

// CompleteFileName and ProgramFolder under the given rules, so that each platform's rules can be checked on
// any platform.
std::string CompleteFileName(const std::string& path, int filterIndex, PathRules rules);
std::string ProgramFolder(const std::string& executablePath, PathRules rules);

}  // namespace snapwick
