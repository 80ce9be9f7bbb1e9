// The options of the product information window: a string of 21 digits,
// positions counted from 1. For price level i (1-6) position 2i-1 says
// whether the level is shown and 2i which margin goes with it ("0" none,
// "1" on the average cost, "2" on the current cost); 13 prices with tax,
// 14 the stock, 15 layaways and 16 orders in transit deducted, 17 always in
// local currency, 18 the previous, 19 the current and 20 the average cost,
// 21 the setting applies to all users.
//
// Stored as one line in the per-user window settings folder (EXECPATH +
// METRICSPATH, beside TECLAS.qz): "INFOVENTA" + user code + ".qz" for one
// user, "INFOVENTAGENERAL.qz" for all. A user's own file goes before the
// general one. Files are replaced whole (temporary file and rename).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr std::size_t kInfoOptionsLength = 21;

// The position of a level's check (kind 0: 2*level - 1) or margin (kind 1:
// 2*level); 0 for any other kind or level.
int GetIndex(int kind, int level);

// A stored string made whole: cut or padded with "0" to 21 characters, a
// check position that is not "1" reads "0", a margin not "0"-"2" reads "0".
std::string NormalizeInfoOptions(const std::string& stored);

// File names and their folder (stored form).
std::string InfoOptionsFolder();
std::string InfoOptionsUserFile(int32_t user_code);  // "INFOVENTA7.qz"
inline constexpr const char* kInfoOptionsGeneralFile = "INFOVENTAGENERAL.qz";

// The first line of the user's own file, else of the general file, else
// empty (as stored; NormalizeInfoOptions makes it whole).
std::string ReadInfoOptions(const std::string& active_user);
// ReadInfoOptions into ActiveInfoString, once per run; later calls do
// nothing. `ResetInfoOptionsRead` lets a test read again.
void LoadActiveInfoString();
void ResetInfoOptionsRead();

// Saves `options` for all users: every "INFOVENTA*.qz" of the folder
// (matched without case) is deleted (one that cannot be is skipped), then
// the general file is written. Returns the failure's text, empty on success.
std::string SaveInfoOptionsForAll(const std::string& options);
// Saves `options` as the user's own file; the failure's text or empty.
std::string SaveInfoOptionsForUser(int32_t user_code, const std::string& options);

// An entry of the user list: the user's code, "Nombre-Descripcion" and
// the group in upper case.
struct TInfoUser {
  int32_t Code = 0;
  std::string Text;
  std::string Group;
  bool Checked = false;
};

// The groups of `users` in the order first found, without repeats or blanks.
std::vector<std::string> InfoUserGroups(const std::vector<TInfoUser>& users);
// Checks every user of `group`; the others keep their marks.
void MarkInfoGroup(std::vector<TInfoUser>& users, const std::string& group);
