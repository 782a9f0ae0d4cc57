#include "export/PngWriter.h"

#include <string>

#include "common/Errors.h"

namespace snapwick {

void CheckPngSize(const Bitmap& picture) {
    if (picture.empty()) {
        throw SnapwickError("A picture of " + std::to_string(picture.width()) + " x " +
                            std::to_string(picture.height()) + " pixels cannot be saved as PNG");
    }
}

void WritePng(const Bitmap& picture, const ByteSink& sink) {
    CheckPngSize(picture);
    PngImageData imageData;
    PngChunk chunk(kPngIdatSize);
    WritePngSignature(sink);
    WritePngHeader(picture.width(), picture.height(), sink);
    imageData.encode(picture, chunk, 0, [&](std::size_t pieceSize) { chunk.emit("IDAT", pieceSize, sink); });
    PngChunk end(0);
    end.emit("IEND", 0, sink);
}

}  // namespace snapwick
