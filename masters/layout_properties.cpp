/*
 * Decides whether a name found in a layout may be set on a given kind of object. Resolve searches
 * a fixed table and answers with the table's own spelling, or with an empty string for a refusal;
 * Require adds the error message to that answer. Nothing is stored between calls.
 */
#include "masters/layout_properties.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>

#include "core/system_messages.h"
#include "core/widgets/new_control.h"

namespace {

// An initializer_list does not own its numbers. The rows of kAllowed live as long as the program
// and so do their lists; a TAllowed made elsewhere must not outlive the list it was given.
struct TAllowed {
  const char* name;
  std::initializer_list<int> kinds;  // empty: every kind
};


// The whitelist: (name, kinds). Kinds are TNewControl kinds plus the window
// (0) and containers.
const TAllowed kAllowed[] = {
    {"Color", {}},
    {"MaxLength", {kControlText, kControlItems, kControlLookup, kControlMemo}},
    {"HelpContext", {kLayoutWindow, kControlText, kControlNumber, kControlDate, kControlItems, kControlRadio,
                     kControlMemo, kControlPanel, kControlGroup, kControlCheck, kControlLookup, kLayoutContainer}},
    {"TabOrder", {kControlText, kControlNumber, kControlDate, kControlItems, kControlRadio, kControlMemo,
                  kControlPanel, kControlGroup, kControlCheck, kControlLookup, kLayoutContainer}},
    {"TabStop", {kControlText, kControlNumber, kControlDate, kControlItems, kControlRadio, kControlMemo,
                 kControlPanel, kControlGroup, kControlCheck, kControlLookup, kLayoutContainer}},
    {"Visible", {}},
    {"Enabled", {}},
    {"ReadOnly", {kControlText, kControlNumber, kControlDate, kControlMemo}},
    {"Text", {kControlText, kControlNumber, kControlDate, kControlItems, kControlLookup}},
    {"Caption", {kLayoutWindow, kControlRadio, kControlPanel, kControlRotatedLabel, kControlGroup, kControlCheck,
                 kLayoutContainer}},
    {"Hint", {}},
    {"ItemIndex", {kControlItems, kControlRadio}},
    {"Columns", {kControlRadio}},
    {"CharCase", {kControlText, kControlItems, kControlLookup, kControlMemo}},
    {"Alignment", {kControlText, kControlNumber, kControlMemo, kControlRotatedLabel, kControlCheck}},
    {"AutoSize", {kControlText, kControlNumber, kControlDate, kControlRotatedLabel}},
    {"Angle", {kControlRotatedLabel}},
    {"Left", {}},
    {"Top", {}},
    {"Width", {}},
    {"Height", {}},
    {"Style", {kControlItems, kControlLookup, kLayoutContainer}},
};

// The sizes are compared first because std::equal is given no end for b and would otherwise read
// past a shorter one.
bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

// The first row with the name settles the answer, so all kinds of a property must stand in one
// row; a second row for the same name would not be reached. For example "columns" gives "Columns"
// for kControlRadio and an empty string for kControlText.
std::string TLayoutProperties::Resolve(int kind, std::string_view name) {
  for (const TAllowed& allowed : kAllowed) {
    if (!SameText(allowed.name, name)) continue;
    // Must come before the search below, which finds nothing in an empty list and would refuse the
    // properties open to every kind.
    if (allowed.kinds.size() == 0) return allowed.name;
    if (std::find(allowed.kinds.begin(), allowed.kinds.end(), kind) != allowed.kinds.end()) return allowed.name;
    return {};
  }
  return {};
}

std::string TLayoutProperties::Require(std::string_view caption, int kind, std::string_view name) {
  std::string resolved = Resolve(kind, name);
  // An unknown name and a kind that lacks the property both arrive here as an empty string, so
  // they give the same message.
  if (resolved.empty()) DisplayDebugMessage(caption, 2);
  return resolved;
}
