// The stored colours of the settings and layouts (a Windows TColor: 0x00BBGGRR
// for a plain colour, 0xFF0000nn for system colour nn) as Qt colours. System
// colours take the classic desktop's fixed values, so a window looks the
// same whatever the Qt style.
#pragma once

#include <cstdint>

#include <QColor>

QColor ColorToQColor(int32_t color);
