// TColor, the colour value stored in settings and layout files: a 32-bit
// number holding blue, green and red bytes (0x00BBGGRR), or, with the high
// byte 0xFF, the number of a system colour (0xFF000002: the active caption).
#pragma once

#include <cstdint>

#include <QColor>

// The colour `color` names; system colours come from the application's
// palette.
QColor TColorToQColor(int32_t color);
