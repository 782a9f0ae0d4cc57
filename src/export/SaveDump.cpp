#include "export/SaveDump.h"

#include <unistd.h>

#include "common/Errors.h"

namespace snapwick {

namespace {

// The program's folder, or the pictures folder when the user could not save into the program's folder.
std::string startFolder(const std::string& executablePath, const std::string& picturesFolder) {
    std::string folder = ProgramFolder(executablePath);
    return ::access(folder.c_str(), W_OK) == 0 ? folder : picturesFolder;
}

}  // namespace

SavedKind SavedKindForFilterIndex(int filterIndex) {
    switch (filterIndex) {
        case 1:
            return SavedKind::Bmp;
        case 2:
            return SavedKind::Jpeg;
        case 3:
            return SavedKind::Png;
        default:
            throw SnapwickError("Unknown file type " + std::to_string(filterIndex));
    }
}

void SaveDumpClick(SaveDialog& SD, SaveView& view, const Bitmap& DumpBitmap,
                   const std::string& executablePath, const std::string& picturesFolder) {
    SD.FileName.clear();
    SD.InitialDir = startFolder(executablePath, picturesFolder);
    SD.Filter = kSaveFilter;
    if (!SD.Execute()) {
        return;
    }
    const SavedKind kind = SavedKindForFilterIndex(SD.FilterIndex);
    const std::string path = CompleteFileName(SD.FileName, SD.FilterIndex);
    view.showSavedPicture(DumpBitmap, kind);
    WritePictureFile(DumpBitmap, path, kind);
}

}  // namespace snapwick
