#pragma once

#include <QImage>
#include <QSize>

#include "virtualphone/VirtualPhoneOptions.h"

namespace snapwick {

// Reads the virtual phone's picture through Qt's image readers (PNG, JPEG, BMP and whatever plugins add).
std::optional<RgbPicture> LoadPictureWithQt(const PictureRequest& request, std::string& error);

// The picture shrunk or enlarged to fit the display size with its aspect ratio kept, centred on black.
QImage FitPictureToDisplay(const QImage& picture, const QSize& display);

// A picture as the virtual phone holds it: 8-bit red, green and blue, the top row first.
RgbPicture ToRgbPicture(const QImage& image);

}  // namespace snapwick
