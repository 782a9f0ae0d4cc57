#include "export/PictureFile.h"

#include "export/BmpWriter.h"
#include "export/Enlarge.h"
#include "export/JpegWriter.h"
#include "export/PngWriter.h"
#include "export/SafeFile.h"

namespace snapwick {

void WritePicture(const Bitmap& picture, SavedKind kind, const ByteSink& sink) {
    switch (kind) {
        case SavedKind::Bmp:
            WriteBmp(picture, sink);
            return;
        case SavedKind::Jpeg: {
            const std::vector<std::uint8_t> file = EncodeJpeg(picture);
            if (!file.empty()) {
                sink(file);
            }
            return;
        }
        case SavedKind::Png:
            WritePng(picture, sink);
            return;
    }
}

void WritePictureFile(const Bitmap& picture, const std::string& path, SavedKind kind) {
    // A PNG file cannot hold a picture without pixels: refuse before any file exists.
    if (kind == SavedKind::Png) {
        CheckPngSize(picture);
    }
    SafeFile file(path);
    WritePicture(picture, kind, file.sink());
    file.commit();
}

void WritePicture(const Bitmap& picture, int factor, SavedKind kind, const ByteSink& sink) {
    if (kind == SavedKind::Bmp) {
        WriteBmp(picture, factor, sink);
        return;
    }
    WithEnlargement(picture, factor, [&](const Bitmap& enlarged) { WritePicture(enlarged, kind, sink); });
}

void WritePictureFile(const Bitmap& picture, int factor, const std::string& path, SavedKind kind) {
    if (kind != SavedKind::Bmp) {
        WithEnlargement(picture, factor,
                        [&](const Bitmap& enlarged) { WritePictureFile(enlarged, path, kind); });
        return;
    }
    SafeFile file(path);
    WriteBmp(picture, factor, file.sink());
    file.commit();
}

}  // namespace snapwick
