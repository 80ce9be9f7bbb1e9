#include "documents/purchases/purchase_totals_calculator.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "core/tax_rates.h"

namespace {

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

Currency Parse(const std::string& text) {
  std::string digits;
  for (char c : text)
    if (c != ',' && c != ' ' && c != '%') digits += c;
  Currency value;
  return Currency::TryParse(digits, value) ? value : Currency();
}

}  // namespace

PurchaseTotalsCalculator::PurchaseTotalsCalculator() {
  const std::pair<TPurchaseEdit*, const char*> names[] = {
      {&Edit_Bruto, "Edit_Bruto"},         {&Edit_Descuento1, "Edit_Descuento1"},
      {&Edit_Descuento2, "Edit_Descuento2"}, {&Edit_Flete, "Edit_Flete"},
      {&Edit_BaseImponible, "Edit_BaseImponible"}, {&Edit_Impuesto1, "Edit_Impuesto1"},
      {&Edit_Impuesto2, "Edit_Impuesto2"}, {&Edit_TotalNeto, "Edit_TotalNeto"}};
  for (const auto& [edit, name] : names) {
    edit->Name = name;
    SetValue(*edit, Currency());
  }
  Edit_TotalNeto.ReadOnly = true;
}

TPurchaseEdit* PurchaseTotalsCalculator::EditNamed(const std::string& name) {
  for (TPurchaseEdit* e : {&Edit_Bruto, &Edit_Descuento1, &Edit_Descuento2, &Edit_Flete, &Edit_BaseImponible,
                           &Edit_Impuesto1, &Edit_Impuesto2, &Edit_TotalNeto})
    if (e->Name == name) return e;
  return nullptr;
}

// ---- Edits.

void PurchaseTotalsCalculator::Type(TPurchaseEdit& edit, const std::string& text) {
  edit.Text = text;
  edit.Value = Parse(text);
}

void PurchaseTotalsCalculator::SetValue(TPurchaseEdit& edit, Currency value) {
  edit.Value = value;
  edit.Text = value.ToFixedString(std::max(0, Settings().DecimalAllowMto));
}

void PurchaseTotalsCalculator::SetValorMax(TPurchaseEdit& edit, Currency max) {
  edit.MaxValor = max;
  if (edit.Value > max && !edit.IsPercent()) SetValue(edit, max);
}

void PurchaseTotalsCalculator::CheckValoresMaximos(TPurchaseEdit& edit, Currency max) {
  SetValorMax(edit, max >= kCien ? max : kCien);
}

std::string PurchaseTotalsCalculator::FormatMonto(Currency value) {
  return TrimI(Format("%20." + std::to_string(Settings().DecimalAllowMto) + "N", {value}), false, '\0');
}

Currency PurchaseTotalsCalculator::Round(Currency value) {
  return TruncDecimalAllow(true, value, Settings().DecimalAllowMto, true);
}

// ---- Amount-or-percentage edits.

Currency PurchaseTotalsCalculator::LabelValue(const TPurchaseEdit& edit) { return Parse(Convert_Mask(edit.Label, 2)); }

Currency PurchaseTotalsCalculator::GetMonto(const TPurchaseEdit& edit) const {
  if (!edit.Visible) return Currency();
  if (edit.IsPercent()) return LabelValue(edit);
  return edit.Value;
}

Currency PurchaseTotalsCalculator::CalcPorcent(Currency source_monto, TPurchaseEdit& edit, Currency tot_porcent) {
  if (!edit.Visible) return Currency();
  Currency amount;
  if (edit.IsPercent()) {
    amount = Round(Currency::MulDiv(edit.Value, tot_porcent, kCien));
    if (amount < Currency() || edit.Value > kCien) {
      amount = Currency();
      SetValue(edit, Currency());
    }
    edit.Label = FormatMonto(amount);
  } else {
    amount = edit.Value;
    // The configured rate is shown only when it is the rate the amount was
    // taxed at: lines at their own rate, or a tax typed by hand, show the
    // rate of the amount on the base, which the header stores.
    const bool preset = source_monto != Currency() &&
                        Round(Currency::MulDiv(source_monto, tot_porcent, kCien)) == amount;
    const Currency rate = preset ? source_monto
                                 : (tot_porcent == Currency() ? Currency()
                                                              : Round(Currency::MulDiv(amount, kCien, tot_porcent)));
    edit.Label = FormatMonto(rate) + "%";
  }
  edit.LabelVisible = true;
  return amount;
}

Currency PurchaseTotalsCalculator::ReturnPorcentDescuento(bool compara_monto, Currency source_monto,
                                                          Currency source_operacion, const TPurchaseEdit& edit,
                                                          bool es_flete) const {
  if (!edit.Visible) return Currency();
  if (edit.IsPercent()) return Round(Currency::MulDiv(source_monto, edit.Value, kCien));
  if (es_flete) return Round(edit.Value);
  if (compara_monto) return edit.Value;
  // The amount's share of this base: its percentage of the whole, kept to
  // four decimals, applied to the base.
  const Currency p =
      source_operacion == Currency() ? Currency() : Currency::MulDiv(edit.Value, kCien, source_operacion);
  return Round(Currency::MulDiv(source_monto, p, kCien));
}

// ---- The VAT reduction.

Currency PurchaseTotalsCalculator::GetAlicuotaRealIVA(Currency default_alicuota) const {
  if (!CheckDescuento) return default_alicuota;
  Currency points;
  if (!CheckDescuentoHint.empty())
    points = Parse(CheckDescuentoHint);
  else if (EscalaIVA)
    points = EscalaIVA(Edit_BaseImponible.Value, Fechas.FEmision);
  return Settings().MtoIva1 - points;
}

Currency PurchaseTotalsCalculator::GetIVASobreBase(int tipo) const {
  if (tipo == 1) return GetAlicuotaRealIVA(Settings().MtoIva1);
  if (tipo == 2) return Settings().MtoIva2;
  return Currency();
}

bool PurchaseTotalsCalculator::OkFechaDescuentoIVA() {
  const Currency points = EscalaIVA ? EscalaIVA(Edit_BaseImponible.Value, Fechas.FEmision) : Currency();
  if (points <= Currency()) return false;
  CheckDescuentoHint = points.ToPlainString();
  return true;
}

void PurchaseTotalsCalculator::RecalcularIVAOperacion() {
  const TKelvoSettings& s = Settings();
  if (s.PorcentImpuesto1)
    SetValue(Edit_Impuesto1, Round(Currency::MulDiv(Edit_BaseImponible.Value, GetAlicuotaRealIVA(s.MtoIva1), kCien)));
  else
    SetValue(Edit_Impuesto1, GetAlicuotaRealIVA(s.MtoIva1));
}

Currency PurchaseTotalsCalculator::ImpuestoSFlete(int tipo, Currency mto_flete) const {
  const TKelvoSettings& s = Settings();
  if (tipo == 0) {
    if (!s.Impuesto1 || s.MtoIva1 <= Currency()) return Currency();
    return Round(Currency::MulDiv(GetAlicuotaRealIVA(s.MtoIva1), mto_flete, kCien));
  }
  if (!s.Impuesto2 || s.MtoIva2 <= Currency()) return Currency();
  return Round(Currency::MulDiv(mto_flete, s.MtoIva2, kCien));
}

// ---- The computation.

int PurchaseTotalsCalculator::FindRecalcControl(const std::string& name) {
  const std::string n = Upper(name);
  if (n == "EDIT_BASEIMPONIBLE") return 0;
  if (n == "EDIT_IMPUESTO1") return 1;
  if (n == "EDIT_IMPUESTO2") return 2;
  if (n == "EDIT_DESCUENTO1" || n == "EDIT_DESCUENTO2" || n == "EDIT_FLETE")
    BaseHasChanged = Iva1HasChanged = Iva2HasChanged = false;
  return -1;
}

void PurchaseTotalsCalculator::ResetOutOfRange() {
  for (TPurchaseEdit* e : {&Edit_Descuento1, &Edit_Descuento2, &Edit_Flete})
    if (e->IsPercent() && (e->Value > kCien || e->Value < Currency())) SetValue(*e, Currency());
}

void PurchaseTotalsCalculator::CalcularTotalForma(int source_recalc, bool make_recalc) {
  const TKelvoSettings& s = Settings();
  const bool typed_control = source_recalc >= 0 && source_recalc <= 2;
  const bool any_editable = (Edit_BaseImponible.Visible && !Edit_BaseImponible.ReadOnly) ||
                            (Edit_Impuesto1.Visible && !Edit_Impuesto1.ReadOnly) ||
                            (Edit_Impuesto2.Visible && !Edit_Impuesto2.ReadOnly);
  const bool no_recalc = typed_control && any_editable;
  ResetOutOfRange();

  if (make_recalc) {
    const Currency total_g = Edit_Bruto.Value;
    const Currency total_b = Reg.T_BaseImponible;
    const Currency total_b2 = Reg.T_BaseImponible2;
    const Currency m1 = GetMonto(Edit_Descuento1);
    const Currency dcto1 = ReturnPorcentDescuento(total_b == total_g, total_b, total_g, Edit_Descuento1, false);
    // Discount 2 comes off base 1 whole only when base 1 is the gross (the
    // test is on base 1, where its share is meant).
    const Currency dcto2 =
        ReturnPorcentDescuento(total_b == total_g, total_b - dcto1, total_g - m1, Edit_Descuento2, false);
    const Currency dcto1_iva2 = ReturnPorcentDescuento(false, total_b2, total_g, Edit_Descuento1, false);
    const Currency dcto2_iva2 =
        ReturnPorcentDescuento(false, total_b2 - dcto1_iva2, total_g - m1, Edit_Descuento2, false);
    const Currency flete1 = s.FleteScompras1 ? ReturnPorcentDescuento(false, total_g, total_g, Edit_Flete, true)
                                             : Currency();
    const Currency flete2 = s.FleteSCompras2 ? ReturnPorcentDescuento(false, total_g, total_g, Edit_Flete, true)
                                             : Currency();

    // Base 1.
    if (total_b > Currency() || (s.FleteScompras1 && Edit_Flete.Value != LocalFleteImponible)) {
      if ((no_recalc && source_recalc == 0) || BaseHasChanged) {
        if (source_recalc == 0 && total_b != Edit_BaseImponible.Value) BaseHasChanged = true;
        SetValorMax(Edit_Impuesto1, Edit_BaseImponible.Value);
        SetValorMax(Edit_Impuesto2, BaseImponible2);
        if (source_recalc == 0 && BaseHasChanged && Edit_Impuesto1.Visible) {
          Iva1HasChanged = true;
          SetValue(Edit_Impuesto1,
                   s.PorcentImpuesto1
                       ? Round(Currency::MulDiv(Edit_BaseImponible.Value, GetAlicuotaRealIVA(s.MtoIva1), kCien))
                       : s.MtoIva1);
        }
      } else {
        const Currency base = Round(total_b - dcto1 - dcto2 + flete1);
        Edit_BaseImponible.MaxValor = base;
        SetValue(Edit_BaseImponible, base);
        SetValorMax(Edit_Impuesto1, base);
        SetValorMax(Edit_Impuesto2, BaseImponible2);
      }
    }
    // Base 2.
    BaseImponible2 = total_b2 > Currency() ? Round(total_b2 - dcto1_iva2 - dcto2_iva2 + flete2) : Currency();
    // Tax 1.
    const Currency base1 = Edit_BaseImponible.Value;
    if (Edit_Impuesto1.Visible) {
      if ((no_recalc && source_recalc == 1) || Iva1HasChanged) {
        if (source_recalc == 1 && Edit_Impuesto1.Value != InitIva1) Iva1HasChanged = true;
      } else if (!s.PorcentImpuesto1) {
        SetValue(Edit_Impuesto1, Reg.T_Impuesto1);
      } else if (Reg.PorcentImpuesto1 == s.MtoIva1 && s.Impuesto1) {
        SetValue(Edit_Impuesto1, Round(Currency::MulDiv(GetAlicuotaRealIVA(Reg.PorcentImpuesto1), base1, kCien)));
      } else {
        // The lines keep their own rate; the freight pays the configured one.
        SetValue(Edit_Impuesto1,
                 Round(Currency::MulDiv(GetAlicuotaRealIVA(Reg.PorcentImpuesto1), base1 - flete1, kCien)) +
                     ImpuestoSFlete(0, flete1));
      }
    }
    // Tax 2.
    if (Edit_Impuesto2.Visible) {
      if ((no_recalc && source_recalc == 2) || Iva2HasChanged) {
        if (source_recalc == 2 && Edit_Impuesto2.Value != InitIva2) Iva2HasChanged = true;
      } else if (BaseImponible2 == Reg.T_BaseImponible2 || !s.PorcentImpuesto2) {
        SetValue(Edit_Impuesto2, Reg.T_Impuesto2);
      } else if (Reg.PorcentImpuesto2 == s.MtoIva2 && s.Impuesto2) {
        SetValue(Edit_Impuesto2, Round(Currency::MulDiv(BaseImponible2, Reg.PorcentImpuesto2, kCien)));
      } else {
        SetValue(Edit_Impuesto2, Round(Currency::MulDiv(BaseImponible2 - flete2, Reg.PorcentImpuesto2, kCien)) +
                                     ImpuestoSFlete(1, flete2));
      }
    }
  }

  ValidarImpuesto();
  SetValue(Edit_Bruto, Reg.T_Neto);
  const Currency gross = Edit_Bruto.Value;
  const Currency d1 = CalcPorcent(Currency(), Edit_Descuento1, gross);
  const Currency d2 = CalcPorcent(Currency(), Edit_Descuento2, gross - GetMonto(Edit_Descuento1));
  const Currency f = CalcPorcent(Currency(), Edit_Flete, gross);
  const Currency t1 = CalcPorcent(GetIVASobreBase(1), Edit_Impuesto1, Edit_BaseImponible.Value);
  const Currency t2 = CalcPorcent(GetIVASobreBase(2), Edit_Impuesto2, BaseImponible2);
  SetValue(Edit_TotalNeto, gross - d1 - d2 + f + t1 + t2);
  LocalFleteImponible = Edit_Flete.Value;
}

void PurchaseTotalsCalculator::InitFields() {
  SetValue(Edit_Bruto, Reg.T_Neto);
  Edit_Bruto.MaxValor = Reg.T_Neto;
  CheckValoresMaximos(Edit_Descuento1, Reg.T_Neto);
  CheckValoresMaximos(Edit_Descuento2, Reg.T_Neto);
  if (Edit_Impuesto1.Visible) SetValue(Edit_Impuesto1, Reg.T_Impuesto1);
  if (Edit_Impuesto2.Visible) SetValue(Edit_Impuesto2, Reg.T_Impuesto2);
  if (Edit_BaseImponible.Visible) {
    SetValue(Edit_BaseImponible, Reg.T_BaseImponible);
    Edit_BaseImponible.MaxValor = Reg.T_Neto;
  }
  BaseImponible2 = Reg.T_BaseImponible2;
  Reg.PorcentImpuesto1 = DocumentTaxRate(Reg.T_TasaImpuesto1, Reg.T_Impuesto1, Reg.T_BaseImponible);
  Reg.PorcentImpuesto2 = DocumentTaxRate(Reg.T_TasaImpuesto2, Reg.T_Impuesto2, Reg.T_BaseImponible2);
}

void PurchaseTotalsCalculator::FirstCompute() {
  CalcularTotalForma(-1, true);
  InitIva1 = Edit_Impuesto1.Value;
  InitIva2 = Edit_Impuesto2.Value;
}

void PurchaseTotalsCalculator::EditExit(const std::string& name) {
  TPurchaseEdit* edit = EditNamed(name);
  if (edit == nullptr) return;
  AnularHintDescuento(*edit);
  if (edit == &Edit_Bruto && Edit_Bruto.Value < Reg.T_Neto) {
    const Currency typed = Edit_Bruto.Value;
    if (typed == Currency()) {
      SetValue(Edit_Bruto, Reg.T_Neto);
    } else if (Edit_Descuento1.Visible || Edit_Descuento2.Visible) {
      SetValue(Edit_Descuento1.Visible ? Edit_Descuento1 : Edit_Descuento2, Reg.T_Neto - typed);
      // The discount is taken off the lines' gross, not off the typed one.
      SetValue(Edit_Bruto, Reg.T_Neto);
    } else {
      SetValue(Edit_Bruto, Reg.T_Neto);
    }
  }
  CalcularTotalForma(FindRecalcControl(name), true);
}

void PurchaseTotalsCalculator::CheckDescuentoClick() {
  RecalcularIVAOperacion();
  EditExit("Edit_Bruto");
}

// ---- Dates.

void PurchaseTotalsCalculator::FEmisionExit() {
  Fechas.InsideFecha = true;
  TPurchaseDates& d = Fechas;
  if (d.FEmision != 0) d.Libro = d.FEmision;
  if (d.FEmision != 0 && d.FVencimiento != 0) {
    d.Dias = 0;
    if (d.FVencimiento > 0 && d.FVencimiento < d.FEmision)
      d.FVencimiento = d.FEmision;
    else
      d.Dias = static_cast<int32_t>(std::lround(d.FVencimiento - d.FEmision));
  }
  Fechas.InsideFecha = false;
}

void PurchaseTotalsCalculator::FVencimientoExit(bool libro) {
  Fechas.InsideFecha = true;
  TPurchaseDates& d = Fechas;
  const TDateTime edited = libro ? d.Libro : d.FVencimiento;
  if (edited != 0 && d.FEmision != 0) {
    d.Dias = 0;
    if (edited > 0 && d.FEmision > edited)
      d.FEmision = edited;
    else
      d.Dias = static_cast<int32_t>(std::lround(edited - d.FEmision));
  }
  Fechas.InsideFecha = false;
}

void PurchaseTotalsCalculator::DiasVencimientoChange(int32_t days) {
  Fechas.Dias = days;
  if (Fechas.InsideFecha) return;
  if (Fechas.FEmision != 0) Fechas.FVencimiento = Fechas.FEmision + days;
}
