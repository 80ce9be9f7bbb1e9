/*
 * Turns the designed controls, two bit masks and the window's current measures into tops,
 * visibility and scroll sizes. A first pass places the fields in tab order and adds up the heights
 * shown and hidden. Those sums then decide whether the window scrolls or shrinks, and so where the
 * divider and the buttons go. Companions and focus targets come last, since both look up places
 * the first pass stored under the field, "L" and "S" names.
 */
#include "documents/purchases/purchase_totals_layout.h"

#include <algorithm>
#include <cctype>

namespace {

bool IsField(int tag) { return tag == kTagCampo || tag == kTagAnexo || tag == kTagCentroCosto; }

// The size test comes first because std::equal reads b for the whole length of a. The unsigned
// char cast keeps toupper defined for bytes above 127.
bool SameName(const std::string& a, const char* b) {
  const std::string other(b);
  return a.size() == other.size() && std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

}  // namespace

TPurchaseLayoutResult PurchaseTotalsLayout::VisibleComponent(const TPurchaseLayoutInput& in) {
  TPurchaseLayoutResult out;
  auto& places = out.Places;
  const TMaskPair shown_mask{in.RealConfig, 0}, read_only_mask{in.RealReadOnly, 0};

  int count = 0;
  for (const TPurchaseLayoutControl& c : in.Controls)
    if (IsField(c.Tag)) ++count;

  int next_top = kStart, height_form = kColumnHeight, height_reduce = 0;
  // With a first column field 21 high at top 8, the label lands at 11 and the shadow at 13, and
  // the next column field starts at 8 + 21 + 10 = 39.
  auto relocate = [&](const std::string& name, bool visible, int top) {
    places["L" + name] = {visible, true, top + 3};
    places["S" + name] = {visible && in.ShowShadow, true, top + 5};
  };
  for (int tab = 0; tab <= count; ++tab) {
    for (const TPurchaseLayoutControl& c : in.Controls) {
      if (!IsField(c.Tag) || c.TabOrder % 32 != tab) continue;
      TPurchaseLayoutPlace& p = places[c.Name];
      p.Top = c.Top;
      if (SameName(c.Name, "Edit_CentroDeCosto")) {
        p.Visible = in.ActiveCentroCosto;
      } else {
        p.Visible = TotalsMasks::HasBit(shown_mask, tab);
        p.Enabled = !TotalsMasks::HasBit(read_only_mask, tab) && c.HelpContext == 0;
      }
      if (p.Visible) {
        p.Top = next_top;
        if (c.Left == kFixLeft) {
          next_top += c.Height + kGap;
          height_form += c.Height + kGap;
        }
      } else if (c.Left == kFixLeft) {
        // Only a column field frees a row: a hidden field beside one frees
        // nothing (counting it cut the range short of the fields shown).
        height_reduce += c.Height + kGap;
      }
      relocate(c.Name, p.Visible, p.Top);
    }
  }

  // Shrink to the fields, or scroll.
  out.ScrollRange = in.ScrollRange - height_reduce;
  out.ScrollHeight = in.ScrollHeight;
  out.ClientHeight = in.ClientHeight;
  // height_form starts at 5, so two shown column fields 21 high give 5 + 31 + 31 = 67: a scrolling
  // window gets a range of 77, a shrunk one 67. When neither test holds, just the range changes,
  // by the hidden heights.
  if (out.ScrollRange >= in.ScrollHeight) {
    out.ScrollRange = height_form + kGap;
  } else if (in.ClientHeight > in.ButtonHeight + height_form + in.StatusBarHeight + 30) {
    out.ScrollHeight = out.ScrollRange = height_form;
    out.ClientHeight = out.ScrollHeight + in.ButtonHeight + 30 + in.StatusBarHeight;
    out.Shrunk = true;
    out.DividerVisible = false;
  }
  out.DividerTop = in.ScrollTop + out.ScrollHeight + 1;
  out.ButtonsTop = out.DividerTop + 10;

  // Companions.
  auto place = [&places](const std::string& name) {
    // Looks up without inserting, so an absent field yields a hidden place at top 0 instead of a
    // new map entry.
    const auto it = places.find(name);
    return it != places.end() ? it->second : TPurchaseLayoutPlace{};
  };
  const TPurchaseLayoutPlace due = place("Edit_FVencimiento");
  places["Edit_DiasVencimiento"] = due;
  places["Shape_DVencimiento"] = {due.Visible && in.ShowShadow, true, place("SEdit_FVencimiento").Top};
  places["Label_DiasVencimiento"] = {due.Visible, true, place("LEdit_FVencimiento").Top};
  for (const char* name : {"Descuento1", "Descuento2", "Flete"})
    places[std::string("Detalle") + name].Top = place(std::string("LEdit_") + name).Top;
  places["DetalleImp1"].Top = place("LEdit_Impuesto1").Top;
  places["DetalleImp2"].Top = place("LEdit_Impuesto2").Top;
  const TPurchaseLayoutPlace centre = place("Edit_CentroDeCosto");
  places["BInfoCentro_006"] = {centre.Visible, true, centre.Top};

  // Focus targets among the shown, enabled fields tagged 4500 or 4600.
  int first_tab = 0, last_tab = 0;
  for (const TPurchaseLayoutControl& c : in.Controls) {
    if (c.Tag != kTagCampo && c.Tag != kTagAnexo) continue;
    const TPurchaseLayoutPlace p = place(c.Name);
    if (!p.Visible || !p.Enabled) continue;
    const int tab = c.TabOrder % 32;
    // On equal tab positions the strict comparisons keep the field met first in Controls. TabStop
    // counts for the last control but not for the first.
    if (out.FirstControl.empty() || tab < first_tab) {
      out.FirstControl = c.Name;
      first_tab = tab;
    }
    if (c.TabStop && (out.LastControl.empty() || tab > last_tab)) {
      out.LastControl = c.Name;
      last_tab = tab;
    }
  }
  return out;
}
