// PurchaseTotalsLayout: where the supplier documents' totals window puts
// its fields, with no widget (VisibleComponent of the window).
//
// Every control tagged 4500, 4600 or 4888 is a field; its tab position
// (modulo 32) is its bit in the user's masks. Fields are taken in tab
// order: a shown field gets the next top (the first at 8); a field of the
// main column (left 146) then moves the next top down by its height + 10,
// so a field outside the column sits on the row of the next column field.
// A field is enabled when its bit is clear in the read-only mask and its
// help context is 0. The cost centre shows by the company's option, not by
// the masks. A hidden column field frees its height + 10 of the scroll range.
//
// The sales totals window stacks its own way (totals_layout.h); only the
// tags and mask helpers are shared.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "documents/framework/totals_masks.h"

struct TPurchaseLayoutControl {
  std::string Name;
  int TabOrder = 0;
  int Tag = kTagCampo;
  int Left = 146;
  int Top = 0;  // as designed (a hidden control keeps it)
  int Height = 21;
  int HelpContext = 0;
  bool TabStop = true;
};

struct TPurchaseLayoutPlace {
  bool Visible = false, Enabled = true;
  int Top = 0;
};

struct TPurchaseLayoutInput {
  std::vector<TPurchaseLayoutControl> Controls;
  int32_t RealConfig = 0, RealReadOnly = 0;
  bool ActiveCentroCosto = false, ShowShadow = true;
  // Geometry of the window as it is now.
  int ScrollTop = 0, ScrollHeight = 0, ScrollRange = 0;
  int ClientHeight = 0, ButtonHeight = 0, StatusBarHeight = 0;
};

struct TPurchaseLayoutResult {
  // Fields, their labels ("L" + name), shadows ("S" + name) and companions, by name.
  std::map<std::string, TPurchaseLayoutPlace> Places;
  int ScrollRange = 0, ScrollHeight = 0, ClientHeight = 0;
  bool Shrunk = false;  // the window shrank to its fields
  bool DividerVisible = true;
  int DividerTop = 0, ButtonsTop = 0;
  std::string FirstControl, LastControl;  // "" when none
};

class PurchaseTotalsLayout {
 public:
  static constexpr int kStart = 8, kColumnHeight = 5, kGap = 10, kFixLeft = 146;

  static TPurchaseLayoutResult VisibleComponent(const TPurchaseLayoutInput& in);
};
