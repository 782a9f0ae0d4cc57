#pragma once

#include <string>

#include "capture/Bitmap.h"
#include "export/ByteSink.h"
#include "export/FileKind.h"

namespace snapwick {

// Writes the picture as a file of the kind, replacing an older file whole or not at all (SafeFile). Throws
// CreateFileError, WriteError, JpegError, or SnapwickError for a picture the kind cannot hold.
void WritePictureFile(const Bitmap& picture, const std::string& path, SavedKind kind);

// The bytes of a picture file of the given kind, handed to the sink exactly as WritePictureFile writes them
// (for standard output, say). Nothing reaches the sink when the picture cannot be encoded.
void WritePicture(const Bitmap& picture, SavedKind kind, const ByteSink& sink);

// The same for the picture enlarged factor times (EnlargeBitmap). A BMP file's rows are enlarged as they are
// written, so the enlarged picture never exists whole; JPEG and PNG encode the whole enlarged picture.
void WritePictureFile(const Bitmap& picture, int factor, const std::string& path, SavedKind kind);
void WritePicture(const Bitmap& picture, int factor, SavedKind kind, const ByteSink& sink);

}  // namespace snapwick
