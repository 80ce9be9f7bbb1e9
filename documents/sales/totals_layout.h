// TotalsLayout: where the sales totals window puts its configurable
// fields, with no widget. Every field has a fixed tab order, which is also
// its bit in the layout masks; the user's masks say which fields are shown
// and which may not be modified. Shown fields are stacked in tab order in
// one column: the first at 13 pixels, each next one 10 pixels below the
// previous one's bottom; a control that is not in the field column (146)
// sits beside the column field placed before it. Labels go 3 pixels, and
// shadows 5 pixels, below their field's top.
//
// Tags, masks and their bit helpers: documents/framework/totals_masks.h.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "documents/framework/totals_masks.h"

struct TLayoutControl {
  std::string Name;
  int TabOrder = 0;
  int Tag = kTagCampo;
  int Height = 21;
  int Left = 146;
  bool NotModifiable = false;
  // The control can take the focus at all (a combo without entries cannot).
  bool CanFocus = true;
};

struct TLayoutFlags {
  bool ActiveCentroCosto = false;
  bool UsandoPrinterFiscal = false;
  bool ManageCentimos = false;
  bool AllowAssignSeries = false;
  bool ShowShadow = false;
};

struct TLayoutPlace {
  bool Visible = false, Enabled = false;
  int Top = 0, LabelTop = 0, ShadowTop = 0;
  bool ShadowVisible = false;
};

struct TLayoutResult {
  std::map<std::string, TLayoutPlace> Places;  // by control name
  int HiddenTotal = 0;
  int ScrollRange = 0;
  // The content fits: the scroll area takes the content's height, the
  // window's client height follows and the divider line is hidden.
  bool Fits = false;
  int ScrollHeight = 0, ClientHeight = 0;
  bool DividerVisible = true;
  std::string First, Last;  // first and last focus controls ("" when none)
};

class TotalsLayout : public TotalsMasks {
 public:
  static constexpr int kStart = 13, kGap = 10, kFieldColumn = 146, kLabelOffset = 3, kShadowOffset = 5;
  static constexpr int kBottomMargin = 30;

  // Window geometry the result depends on.
  struct TGeometry {
    int ScrollAreaHeight = 0;  // the designed scroll area
    int ButtonsHeight = 0, StatusBarHeight = 0;
    int MaxClientHeight = 0;  // what the screen allows
  };

  static TLayoutResult Compute(const std::vector<TLayoutControl>& controls, const TMaskPair& real_config,
                               const TMaskPair& real_read_only, const TLayoutFlags& flags, const TGeometry& geometry);
};
