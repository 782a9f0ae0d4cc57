#include "export/FileName.h"

#include <algorithm>

#include "export/SaveDump.h"

namespace snapwick {

namespace {

std::string upperAscii(std::string_view text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return upper;
}

// The file's own extension, dot included; empty when the last dot belongs to a folder name or is missing.
std::string_view extensionOf(std::string_view path, PathRules rules) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos ||
        path.find_first_of(rules.separators, dot) != std::string_view::npos) {
        return {};
    }
    return path.substr(dot);
}

bool namesKnownType(std::string_view extension) {
    const std::string upper = upperAscii(extension);
    return std::any_of(SaveExtensions.begin(), SaveExtensions.end(), [&](std::string_view known) {
        return upper.find(upperAscii(known)) != std::string::npos;
    });
}

}  // namespace

std::string CompleteFileName(const std::string& path, int filterIndex, PathRules rules) {
    if (namesKnownType(extensionOf(path, rules))) {
        return path;
    }
    SavedKindForFilterIndex(filterIndex);  // raises for an index that names no type
    return path + "." + std::string(SaveExtensions[static_cast<std::size_t>(filterIndex - 1)]);
}

std::string CompleteFileName(const std::string& path, int filterIndex) {
    return CompleteFileName(path, filterIndex, kNativePaths);
}

std::string ProgramFolder(const std::string& executablePath, PathRules rules) {
    const auto isDelimiter = [&](char c) {
        return c != ':' && rules.separators.find(c) != std::string_view::npos;
    };
    const auto followsDrive = [&](const std::string& folder) {
        return rules.hasDrives() && folder[folder.size() - 2] == ':';
    };
    // Keep the path up to its last separator, then drop a final delimiter unless it stands for a root: the
    // first character, one after a drive, or one after another delimiter.
    const std::size_t cut = executablePath.find_last_of(rules.separators);
    std::string folder = cut == std::string::npos ? std::string() : executablePath.substr(0, cut + 1);
    if (folder.size() > 1 && isDelimiter(folder.back()) && !followsDrive(folder) &&
        !isDelimiter(folder[folder.size() - 2])) {
        folder.pop_back();
    }
    // The dialog's folder setting takes the folder with a delimiter appended and drops one trailing
    // delimiter again unless a drive comes before it: a drive root keeps its delimiter.
    folder += rules.delimiter();
    if (folder.size() > 1 && !followsDrive(folder)) {
        folder.pop_back();
    }
    return folder;
}

std::string ProgramFolder(const std::string& executablePath) {
    return ProgramFolder(executablePath, kNativePaths);
}

}  // namespace snapwick
