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

// The file as the key-assignment dialog sees it for one window: that
// window's usable lines become its bindings, every other line (other
// windows, and lines that cannot be read, kept byte for byte) stays in order
// to be written back before the window's own.
struct TFunctionKeyFileContents {
  std::vector<std::string> other_lines;  // as stored, without the line end
  std::vector<TFunctionKeyAssignment> bindings;  // the window's, in file order
};

// Reads the file at `path` (a file-system path); empty contents when it is
// missing. A malformed line does not end the reading.
TFunctionKeyFileContents ReadFunctionKeyFile(const std::string& path, int32_t window_tag);

// The bytes to store: `other_lines`, then one line per bound key of
// `window_tag` in key order F2 … F12, each ended by CR LF, Windows-1252.
// `components_by_key[k]` names the component of F<k>; an empty name leaves
// the key out, as do indexes outside 2 … 12.
std::string FunctionKeyFileText(const std::vector<std::string>& other_lines, int32_t window_tag,
                                const std::vector<std::string>& components_by_key);

// Replaces the file at `path` with those bytes through a temporary file and
// a rename. Returns an empty text, else the system's description of the
// failure (the old file is then unchanged).
std::string SaveFunctionKeyFile(const std::string& path, const std::vector<std::string>& other_lines,
                                int32_t window_tag, const std::vector<std::string>& components_by_key);
