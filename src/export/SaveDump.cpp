#include "export/SaveDump.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "export/FileName.h"
#include "export/PictureFile.h"

namespace snapwick {

namespace {

std::string homeFolder() {
#ifdef _WIN32
    const char* home = std::getenv("USERPROFILE");
#else
    const char* home = std::getenv("HOME");
#endif
    return home != nullptr ? home : "";
}

bool isFolder(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

// The program's folder; where the user could not save into it, the pictures folder, or the home folder when
// there is no pictures folder (a dialog given a missing folder would open in the working folder).
std::string startFolder(const std::string& executablePath, const std::string& picturesFolder) {
    std::string folder = ProgramFolder(executablePath);
    if (::access(folder.c_str(), W_OK) == 0) {
        return folder;
    }
    return PicturesOrHomeFolder(picturesFolder);
}

}  // namespace

std::string PicturesOrHomeFolder(const std::string& picturesFolder) {
    if (isFolder(picturesFolder)) {
        return picturesFolder;
    }
    const std::string home = homeFolder();
    return isFolder(home) ? home : picturesFolder;
}

std::optional<std::string> SaveDumpAs(SaveDialog& dialog, SaveView& view, const Bitmap& picture,
                                      const std::string& executablePath, const std::string& picturesFolder,
                                      int enlargement) {
    dialog.fileName.clear();
    dialog.initialDir = startFolder(executablePath, picturesFolder);
    dialog.filter = SaveFilter();
    if (!dialog.execute()) {
        return std::nullopt;
    }
    const SavedKind kind = SavedKindForFilterIndex(dialog.filterIndex);
    const std::string path = CompleteFileName(dialog.fileName, dialog.filterIndex);
    view.showSavedPicture(picture, kind);
    WritePictureFile(picture, enlargement, path, kind);
    return path;
}

}  // namespace snapwick
