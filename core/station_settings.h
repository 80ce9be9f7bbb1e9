// This computer's own settings: the file "Estacion.cfg" in the program
// folder, read once at start-up, beside "Puertos.cfg" (com_ports.h):
//
//   ; the key the database server was started with
//   ClaveConexion=KWQT58470392
//
// "ClaveConexion" is the connection key the data connection and the
// company window's server pages encipher with; it must equal the
// server's EncryptionPassword. Without the file, or without the line, the
// program's built-in key stays (ENCRIPTPASSWORD, core/settings.h). Keys
// are matched without regard to case; blanks around either side, lines
// starting with ";" or "#", blank lines and unknown keys are ignored.
#pragma once

#include <string>
#include <utility>
#include <vector>

inline constexpr const char* kStationSettingsFile = "Estacion.cfg";

// The "key=value" lines of a settings file of this computer, trimmed, in
// file order (comments, blank lines and lines without "=" left out; empty
// for a missing file).
std::vector<std::pair<std::string, std::string>> ReadSettingLines(const std::string& path);

// Applies the file's settings to Settings(); answers how many it applied.
int LoadStationSettingsFile(const std::string& path);
