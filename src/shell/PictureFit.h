#pragma once

namespace snapwick {

struct PictureRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const PictureRect&, const PictureRect&) = default;
};

// Where a picture of width x height pixels is drawn in an image area: enlarged or reduced to touch the area's
// edges with its aspect ratio kept, and centred. The aspect ratio is held as a double and the products and
// quotients with it are taken in extended precision before they are cut toward zero, so a 128 x 160 picture
// in a 240 x 320 area is drawn 240 x 299, not 240 x 300. An empty picture gives an empty rectangle.
PictureRect FitPicture(int width, int height, int areaWidth, int areaHeight);

}  // namespace snapwick
