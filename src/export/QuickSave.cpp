#include "export/QuickSave.h"

#include <filesystem>

#include "export/AutoName.h"
#include "export/PictureFile.h"

namespace snapwick {

void QuickSaveTarget::rememberSave(const std::string& path, SavedKind kind) {
    folder_ = std::filesystem::absolute(path).parent_path().string();
    kind_ = kind;
}

// In the system's own form: the file's path, built on it, is what the error boxes and the notice show.
std::string QuickSaveTarget::folder(const std::string& picturesFolder) const {
    const std::string folder = folder_.empty() ? PicturesOrHomeFolder(picturesFolder) : folder_;
    return std::filesystem::path(folder).make_preferred().string();
}

std::string QuickSave(const Bitmap& picture, int factor, const std::string& folder, SavedKind kind,
                      std::time_t moment) {
    std::string path = FreeAutoOutputName(folder, moment, ExtensionFor(kind));
    WritePictureFile(picture, factor, path, kind);
    return path;
}

}  // namespace snapwick
