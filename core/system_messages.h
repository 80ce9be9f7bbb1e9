// The system messages: the table KelvoMessageString of 118 short texts that
// windows show by number, each beginning with its dialog kind ("0" warning,
// "1" error, "2" information, "3" confirmation), and UsersMessage, which
// shows one with an OK button through MessageDlg.
//
// The table is writable: the login rewrites entry 14 with the company's own
// wording. A few entries carry no kind digit (they are questions worded for
// other dialogs); asking UsersMessage for one of them, or for a number outside
// the table, raises DebugMessages naming the number instead of showing a
// garbled box.
#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

// The program's own debugging exception: a window caption, " : " and a
// number or detail.
class DebugMessages : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr int kKelvoMessageCount = 118;
// Message 9: the file has no information to show.
inline constexpr int kArchivoSinInformacion = 9;

// The message table (UTF-8, entries 0 to 117).
std::array<std::string, kKelvoMessageCount>& KelvoMessageString();
// Puts every entry back to the program's wording.
void ResetKelvoMessageString();

// Raises DebugMessages with `caption` + " : " + n.
[[noreturn]] void DisplayDebugMessage(std::string_view caption, int n);

// Shows entry n with the dialog kind of its first character and an OK
// button. Raises DebugMessages (`caption` + " : " + n) when n is outside the
// table or the entry does not begin with a kind digit.
void UsersMessage(int n, std::string_view caption = "KelvoMessageString");
