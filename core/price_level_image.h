// One price level (RegUnPrecio) as a 320-byte image and back: the layout
// each level has inside the cost record's image, also kept alone (the six
// levels a sales template fixes).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "core/cost_record.h"

std::array<uint8_t, kRegUnPrecioSize> PrecioImage(const RegUnPrecio& level);
// A shorter image reads as if padded with zeros.
RegUnPrecio PrecioFromImage(std::span<const uint8_t> image);
