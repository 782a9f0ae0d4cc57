#pragma once

#include <QFont>
#include <QIcon>
#include <QProxyStyle>

namespace snapwick {

// Makes the Tahoma face shipped with the system's fonts for Windows programs known to the application;
// without it the nearest sans-serif face stands in.
void LoadTahoma();

// Under Windows, the text of the windows that take the system's fonts (popup menus, message boxes,
// tooltips) drawn from outlines too, as Tahoma() is.
void SmoothSystemFonts();

// Tahoma with the given character height in pixels.
QFont Tahoma(int pixelSize, bool bold = false);

// The program's icon, with its 16 x 16 and 32 x 32 pictures.
QIcon ProgramIcon();

// The platform's style, with group boxes drawn as Windows draws them, for whose boxes the windows were laid
// out: the frame an etched line at half the caption's height, the caption sitting on the line, which breaks
// behind it. The controls in a box keep their places.
class WindowsGroupBoxStyle : public QProxyStyle {
  public:
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
};

}  // namespace snapwick
