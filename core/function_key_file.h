// The function-key file "TECLAS.qz" of the program folder's Metrics folder:
// one assignment per line, "<window tag>=<key>,<component name>", for example
// "3204=F5,B_Aceptar001". The key-assignment window writes it; every window
// reads the lines of its own tag when it is created.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TFunctionKeyAssignment {
  int32_t window_tag = 0;  // Tag of the window the line is for
  int key_number = 0;      // 2 … 12 (F2 … F12)
  std::string component;   // name of the component bound to the key (UTF-8)
};

// One line. Nothing for a line without both "=" and ",", a window tag that
// is not a number, or a key that is not F2 … F12 (F1 is never assignable).
std::optional<TFunctionKeyAssignment> ParseFunctionKeyLine(std::string_view line);

// EXECPATH + METRICSPATH + "TECLAS.qz" as stored.
std::string FunctionKeyFilePath();

// The assignments of the file for `window_tag`, in file order; none when the
// file is missing or unreadable. The file is Windows-1252 text.
std::vector<TFunctionKeyAssignment> LoadFunctionKeyAssignments(int32_t window_tag);
