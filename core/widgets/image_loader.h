// The window side of pictures stored in BLOB fields: the data module hands
// the bytes (TSistemaFiles::LoadImagen), this shows them. The bytes are
// decoded in memory; no temporary file is written.
#pragma once

#include <cstdint>
#include <vector>

class QLabel;

// Hides `control`, then tries the formats JPG, BMP, ICO, GIF and PNG in
// turn on `bytes`; at the first that reads them the picture goes into the
// control and the control is shown. Returns the attempt that read them (1
// to 5), or 0 when none did (empty or damaged bytes: the control stays
// hidden).
int LoadImagen(QLabel& control, const std::vector<uint8_t>& bytes);
