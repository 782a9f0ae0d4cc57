#pragma once

#include <QFont>
#include <QIcon>

namespace snapwick {

// Makes the Tahoma faces shipped with the program's fonts known to the application; without them the
// nearest sans-serif face stands in.
void LoadTahoma();

// Tahoma with the given character height in pixels.
QFont Tahoma(int pixelSize, bool bold = false);

// The program's icon, with its 16 x 16 and 32 x 32 pictures.
QIcon ProgramIcon();

}  // namespace snapwick
