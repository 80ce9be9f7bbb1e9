/*
 * Turns the bytes of a layout file into a TLayoutDocument in one forward pass. ParseLayout has
 * SplitLines cut and decode the text, counts the bracket lines to know which section it is in, and
 * gives each line to the reader for that section. Objects and properties are tied together by
 * order alone: a property belongs to the object pushed last, so lines must be handled in file
 * order. Numbers and names are not checked here; they go on as text with their line number.
 */
#include "masters/layout_document.h"

#include <algorithm>
#include <cctype>

#include "core/text_codec.h"

namespace {

// The casts to unsigned char matter: UTF-8 bytes above 127 can be negative as char, which isspace
// does not accept. A text of blanks only gives an empty string, because the second loop stops at
// first.
std::string Trim(std::string_view text) {
  size_t first = 0;
  while (first < text.size() && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
  size_t last = text.size();
  while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
  return std::string(text.substr(first, last - first));
}

// Inner blanks go too, not only those at the ends: "object Edit1" becomes "objectEdit1", which
// ReadObject relies on.
std::string WithoutBlanks(std::string_view text) {
  std::string out;
  for (char ch : text)
    if (ch != ' ' && ch != '\t') out += ch;
  return out;
}

// Blank lines are kept, because ParseLayout takes index + 1 as the line number in the file. A line
// end at the very end of the bytes adds no extra line: "a\r\nb\n" gives "a" and "b".
std::vector<std::string> SplitLines(std::string_view bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(Win1252ToUtf8(line));
    start = end + 1;
  }
  return lines;
}

// '=' at position 2 or later (1-based) makes a property line.
bool IsPropertyLine(const std::string& line) {
  const size_t equal = line.find('=');
  return equal != std::string::npos && equal >= 1;
}

// ParseLayout asks this only after IsPropertyLine has said no, so a line with '=' past its first
// character is a property even when it also holds a colon.
bool IsObjectLine(const std::string& line) {
  const size_t colon = line.find(':');
  return colon != std::string::npos && colon >= 1;
}

TLayoutProperty ReadProperty(const std::string& line, int number) {
  // Only the first '=' divides the line: "Caption=a=b" gives the key "Caption" and the value
  // "a=b".
  const size_t equal = line.find('=');
  TLayoutProperty property;
  property.Key = WithoutBlanks(line.substr(0, equal));
  property.Value = Trim(line.substr(equal + 1));
  property.Line = number;
  return property;
}

TLayoutObject ReadObject(const std::string& line, int number) {
  TLayoutObject object;
  object.Line = number;
  const size_t colon = line.find(':');
  const std::string head = WithoutBlanks(line.substr(0, colon));
  // The first six characters, the length of "object", are dropped without being compared; a head
  // of six or fewer leaves the name empty.
  object.Name = head.size() > 6 ? head.substr(6) : std::string();
  const std::string rest = line.substr(colon + 1);
  const size_t comma = rest.find(',');
  object.ClassName = Trim(rest.substr(0, comma));
  static const char* const kContainers[] = {"TScrollBox", "TPageControl", "TTabSheet"};
  const bool container_class =
      std::any_of(std::begin(kContainers), std::end(kContainers), [&](const char* c) { return object.ClassName == c; });
  // The whole rest must equal the class name, so a single comma after "TScrollBox" already makes
  // Container false.
  object.Container = container_class && Trim(rest) == object.ClassName;
  if (comma == std::string::npos) return object;
  // Each value ends with a comma; what follows the last comma is not read.
  size_t position = comma + 1;
  // Values go by position: " TEdit,10,,80,21" sets Values[0] to "10", leaves Values[1] empty and
  // sets Values[2] to "80"; "21" has no comma after it and is dropped.
  for (size_t v = 0; v < object.Values.size(); ++v) {
    const size_t next = rest.find(',', position);
    if (next == std::string::npos) break;
    object.Values[v] = Trim(rest.substr(position, next - position));
    position = next + 1;
  }
  return object;
}

// What follows '=' is read by fixed position and not trimmed: "12=1 1Print" gives Number "12", V
// '1', C '1' and Caption "Print", and the character between V and C is ignored. Without '=' the
// whole line becomes Number, and V and C stay blank.
TUserKey ReadUserKey(const std::string& line, int number) {
  TUserKey key;
  key.Line = number;
  const size_t equal = line.find('=');
  key.Number = WithoutBlanks(line.substr(0, equal));
  const std::string after = equal == std::string::npos ? std::string() : line.substr(equal + 1);
  if (!after.empty()) key.V = after[0];
  if (after.size() > 2) key.C = after[2];
  if (after.size() > 3) key.Caption = after.substr(3);
  return key;
}

}  // namespace

// The capitals serve only the comparison with "NONE"; any other field comes back in the spelling
// of the file.
std::string TLayoutObject::BoundField() const {
  std::string upper = FieldName();
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  return upper == "NONE" ? std::string() : FieldName();
}

TLayoutDocument ParseLayout(std::string_view bytes) {
  TLayoutDocument document;
  const std::vector<std::string> lines = SplitLines(bytes);
  // Starts at -1 so that the first bracket line opens section 0; lines before it reach the default
  // case and are dropped.
  int section = -1;
  bool first_of_section = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const int number = static_cast<int>(i) + 1;
    if (!line.empty() && line[0] == '[') {
      ++section;
      first_of_section = true;
      if (section == 4) document.HasUserKeys = true;
      continue;
    }
    // Whatever line follows the bracket uses up the flag, even a blank one, so a shadow line
    // further down is not read.
    const bool first = first_of_section;
    first_of_section = false;
    switch (section) {
      case 0:
        if (first && IsPropertyLine(line)) document.Shadow = ReadProperty(line, number);
        break;
      case 1:
        if (IsPropertyLine(line)) document.WindowProperties.push_back(ReadProperty(line, number));
        break;
      case 2:
      case 3: {
        if (IsPropertyLine(line)) {
          TLayoutProperty property = ReadProperty(line, number);
          if (!property.Key.empty() && property.Key[0] == 'H') {
            // The list runs to a line that is exactly ")"; its lines are
            // never properties, whoever fills the list.
            while (i + 1 < lines.size() && Trim(lines[i + 1]) != ")" && !(lines[i + 1].rfind('[', 0) == 0)) {
              // Blank lines inside the list are kept as empty items. Moving i here keeps the outer
              // loop from reading the items again, while property.Line still names the key's own
              // line.
              property.Items.push_back(Trim(lines[++i]));
            }
            // A list left open ends at the next bracket line or at the end of the file. The
            // bracket line is not consumed, so the outer loop still counts its section.
            if (i + 1 < lines.size() && Trim(lines[i + 1]) == ")") ++i;
          }
          // Objects is shared by sections 2 and 3: a property at the top of section 3 joins the
          // last object of section 2, and is stray only if there is none.
          if (document.Objects.empty()) {
            document.Stray.push_back(std::move(property));
          } else {
            document.Objects.back().Properties.push_back(std::move(property));
          }
        } else if (IsObjectLine(line)) {
          document.Objects.push_back(ReadObject(line, number));
        }
        break;
      }
      case 4:
        // A blank line would shift every image after it: skipped.
        if (!Trim(line).empty()) document.UserKeys.push_back(ReadUserKey(line, number));
        break;
      default:
        break;
    }
  }
  return document;
}
