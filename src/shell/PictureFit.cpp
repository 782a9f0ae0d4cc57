#include "shell/PictureFit.h"

namespace snapwick {

namespace {

int truncated(long double value) {
    return static_cast<int>(value);
}

}  // namespace

PictureRect FitPicture(int width, int height, int areaWidth, int areaHeight) {
    if (width <= 0 || height <= 0) {
        return {};
    }
    const long double aspect = static_cast<double>(width) / static_cast<double>(height);
    int w = 0;
    int h = 0;
    if (width > height) {
        w = areaWidth;
        h = truncated(areaWidth / aspect);
        if (h > areaHeight) {
            h = areaHeight;
            w = truncated(areaHeight * aspect);
        }
    } else {
        h = areaHeight;
        w = truncated(areaHeight * aspect);
        if (w > areaWidth) {
            w = areaWidth;
            h = truncated(areaWidth / aspect);
        }
    }
    return {(areaWidth - w) / 2, (areaHeight - h) / 2, w, h};
}

}  // namespace snapwick
