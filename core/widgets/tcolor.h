// Stored colours are TColor values: 0x00BBGGRR for a plain colour, or a
// system colour with the high byte 0xFF and its index in the low byte
// (clWindow is 0xFF000005, stored as the signed -16777211).
#pragma once

#include <cstdint>

#include <QColor>

// The colour a stored TColor stands for; system colours come from the
// application's palette.
QColor TColorToQColor(int32_t color);
// The TColor of a plain colour.
int32_t QColorToTColor(const QColor& color);
