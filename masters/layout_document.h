// TLayoutDocument: a master screen's layout file as read, before anything
// is built from it. The file is Windows-1252 text with CR LF or LF line
// ends, divided into sections by lines that begin with '['; sections are
// numbered by the order of those lines:
//   0  the shadow line (only the first line after the bracket is read)
//   1  the window's own properties (object lines only name the current object)
//   2, 3  containers and controls, each object followed by its properties
//   4  the user keys: one tool-bar button a line
//   5+ nothing
// Texts are UTF-8 once parsed. Numbers stay text here: the screen builder
// converts them and fails on the line that holds a bad one.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A property line: key (blanks removed), value (trimmed); a key starting
// with 'H' carries the list lines that follow it, up to ")".
struct TLayoutProperty {
  std::string Key;
  std::string Value;
  std::vector<std::string> Items;  // 'H' lists only
  int Line = 0;                    // 1-based line number in the file
};

// An object line of sections 2 and 3 with the property lines after it.
struct TLayoutObject {
  std::string Name;       // the name after "object"
  std::string ClassName;  // the class, as written
  bool Container = false;  // a TScrollBox, TPageControl or TTabSheet line without values
  // The nine values: left, top, width, height, list flag, item count,
  // parent, component name, field; a value the line does not end with a
  // comma is not read and stays empty.
  std::array<std::string, 9> Values;
  std::vector<TLayoutProperty> Properties;
  int Line = 0;

  const std::string& Parent() const { return Values[6]; }
  // The component name (position 8) wins over the name after "object".
  const std::string& ComponentName() const { return Values[7].empty() ? Name : Values[7]; }
  const std::string& FieldName() const { return Values[8]; }
  // The field, or empty for "None" in any case.
  std::string BoundField() const;
};

// A user-key line of section 4.
struct TUserKey {
  std::string Number;  // the text before '=', blanks removed
  char V = ' ';        // '1': shown; else the leaf decides
  char C = ' ';        // last character of the button's name; '1': usable while editing
  std::string Caption;
  int Line = 0;
};

struct TLayoutDocument {
  std::optional<TLayoutProperty> Shadow;         // section 0
  std::vector<TLayoutProperty> WindowProperties;  // section 1
  std::vector<TLayoutObject> Objects;             // sections 2 and 3, in file order
  std::vector<TLayoutProperty> Stray;             // property lines of 2 and 3 before any object
  std::vector<TUserKey> UserKeys;                 // section 4, in file order
  bool HasUserKeys = false;                       // the file has a section 4
};

// Parses a layout file's bytes. Never fails: a line of no kind is skipped.
TLayoutDocument ParseLayout(std::string_view bytes);
