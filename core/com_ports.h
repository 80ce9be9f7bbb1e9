// The serial ports of this computer: the per-computer file "Puertos.cfg" in
// the program folder, read once at start-up, points the COM numbers the
// program uses (fiscal printer, pole display, cash drawer) at devices:
//
//   ; the pole display on a USB adapter
//   COM1=/dev/ttyUSB0
//   COM2=/dev/ttyS1
//
// One "COMn=device" per line (n from 1, "COM" in any case, blanks around
// either side ignored); lines starting with ";" or "#", blank lines and
// any other line are ignored. A port the file does not name opens
// /dev/ttyS<n-1> (ComDevicePath, core/settings.h).
#pragma once

#include <string>

inline constexpr const char* kComPortsFile = "Puertos.cfg";

// Adds the file's ports to Settings().ComDevicePaths; answers how many it
// mapped (0 for a missing file).
int LoadComPortsFile(const std::string& path);
