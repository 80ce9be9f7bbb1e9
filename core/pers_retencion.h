// The withholding-person types a company lists in its fiscal folder
// (DATAPATH + "FISCAL\SPersRetencion.TXT"): one type per line, its fields
// separated by "#", the second field the text offered. The supplier
// screen's list, the module loader and the fiscal configuration all read it
// through here.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The text a "#"-separated line offers: between the first and the second
// separator; the rest of the line after a lone one; the whole line without
// any.
std::string PosCaracter(std::string_view line, char separator = '#');

// The file's items in order (read as UTF-8 when the whole file is valid
// UTF-8, else as Windows-1252; each line's
// PosCaracter; a final line end adds no item), or nothing when the file is
// absent.
std::optional<std::vector<std::string>> LoadPersRetencion();
