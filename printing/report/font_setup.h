// Fonts of printed layouts: the program and its tools point fontconfig at
// "kelvo-fonts.conf" beside their executable (the system configuration plus
// the layout aliases), unless FONTCONFIG_FILE is already set; the folder
// goes first on FONTCONFIG_PATH so the file finds the aliases beside it.
#pragma once

// REQUIRES: called before the QGuiApplication is created. `argv0` is the
// program's argv[0]; the executable's real folder is used when it can be
// read.
void UseKelvoFonts(const char* argv0);
