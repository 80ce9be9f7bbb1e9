/*
 * Filters and orders the controls, then walks them once, carrying the next free position, the row
 * of the last shown column field and the focus candidates. Each control gets a place under its
 * name, hidden ones included. The sums of that walk then decide whether the window shrinks to its
 * content or keeps the designed scroll area. The result depends on the arguments alone, so it must
 * be computed again whenever a mask, flag or size changes.
 */
#include "documents/sales/totals_layout.h"

#include <algorithm>

TLayoutResult TotalsLayout::Compute(const std::vector<TLayoutControl>& controls, const TMaskPair& real_config,
                                    const TMaskPair& real_read_only, const TLayoutFlags& flags,
                                    const TGeometry& geometry) {
  TLayoutResult out;
  auto laid_out = [](const TLayoutControl& c) {
    return c.Tag == kTagCampo || c.Tag == kTagAnexo || c.Tag == kTagCentroCosto;
  };
  // Top to bottom within one tab order: the order the controls were given.
  std::vector<const TLayoutControl*> order;
  for (const TLayoutControl& c : controls)
    if (laid_out(c)) order.push_back(&c);
  std::stable_sort(order.begin(), order.end(),
                   [](const TLayoutControl* a, const TLayoutControl* b) { return a->TabOrder < b->TabOrder; });

  int top = kStart, designed = kStart, row_top = kStart;
  int first_tab = 0, last_tab = 0;
  for (const TLayoutControl* c : order) {
    const bool in_column = c->Left == kFieldColumn;
    bool shown = HasBit(real_config, c->TabOrder);
    bool enabled = !HasBit(real_read_only, c->TabOrder) && !c->NotModifiable;
    // The flag replaces the mask's answer on visibility, while the read-only mask still decides
    // whether the field is enabled.
    if (c->Name == "Edit_CentroDeCosto") shown = flags.ActiveCentroCosto;
    if (c->Name == "Edit_Descuento2" && flags.UsandoPrinterFiscal) shown = false;
    if (c->Name == "Edit_DescuentoCuadre") shown = enabled = !flags.ManageCentimos;
    if (c->Name == "Combo_NameSerie") {
      shown = shown && flags.AllowAssignSeries;
      enabled = enabled && shown;
    }
    TLayoutPlace& place = out.Places[c->Name];
    place.Visible = shown;
    place.Enabled = enabled;
    // Hidden column fields count here too. With two fields of height 21 and the second hidden,
    // designed reaches 75, HiddenTotal 31 and the range 44.
    if (in_column) designed += c->Height + kGap;
    if (shown) {
      // A control beside the column sits on the row of the field before it.
      place.Top = in_column ? top : row_top;
      if (in_column) {
        row_top = top;
        top += c->Height + kGap;
      }
      place.LabelTop = place.Top + kLabelOffset;
      place.ShadowTop = place.Top + kShadowOffset;
      place.ShadowVisible = flags.ShowShadow;
      if (enabled && c->CanFocus && (c->Tag == kTagCampo || c->Tag == kTagAnexo)) {
        if (out.First.empty() || c->TabOrder < first_tab) {
          out.First = c->Name;
          first_tab = c->TabOrder;
        }
        if (out.Last.empty() || c->TabOrder >= last_tab) {
          out.Last = c->Name;
          last_tab = c->TabOrder;
        }
      }
    } else if (in_column) {
      // Only a column field frees a row; a hidden control beside it frees none.
      out.HiddenTotal += c->Height + kGap;
    }
  }
  out.ScrollRange = designed - out.HiddenTotal;
  const int under = geometry.ButtonsHeight + geometry.StatusBarHeight + kBottomMargin;
  // The content must be strictly lower than the scroll area, but the window may be exactly as high
  // as the screen allows.
  out.Fits = out.ScrollRange < geometry.ScrollAreaHeight && out.ScrollRange + under <= geometry.MaxClientHeight;
  if (out.Fits) {
    out.ScrollHeight = out.ScrollRange;
    out.ClientHeight = out.ScrollRange + under;
    out.DividerVisible = false;
  } else {
    out.ScrollRange += kGap;
    out.ScrollHeight = geometry.ScrollAreaHeight;
    out.ClientHeight = geometry.ScrollAreaHeight + under;
  }
  return out;
}
