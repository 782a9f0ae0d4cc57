#include "export/FileName.h"

#include <algorithm>

#include "common/Ascii.h"
#include "export/FileKind.h"

namespace snapwick {

namespace {

// The dialog's rule: an extension that holds the extension of a file kind anywhere in it names that kind.
bool namesKnownType(std::string_view extension) {
    const std::string upper = UpperAscii(extension);
    return std::any_of(kFileKinds.begin(), kFileKinds.end(), [&](const FileKind& known) {
        return upper.find(UpperAscii(known.extension)) != std::string::npos;
    });
}

}  // namespace

std::string_view PathExtension(std::string_view path, PathRules rules) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos ||
        path.find_first_of(rules.separators, dot) != std::string_view::npos) {
        return {};
    }
    return path.substr(dot + 1);
}

std::string CompleteFileName(const std::string& path, int filterIndex, PathRules rules) {
    if (namesKnownType(PathExtension(path, rules))) {
        return path;
    }
    return path + "." + std::string(ExtensionFor(SavedKindForFilterIndex(filterIndex)));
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
