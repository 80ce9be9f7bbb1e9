/*
 * Turns the lines' totals held in Reg into the figures of a sales totals form: discounts, freight,
 * two taxable bases, two taxes, net and balance. Reg must be filled before InitFields copies it
 * into the edits and runs the first computation; after that, leaving an edit or clicking a box
 * runs CalcularTotalForma again, which starts from Reg and not from the previous result. Whether
 * an edit is a percentage depends only on the "%" in its Text, so writing an amount with SetValue
 * also ends its being a percentage. BaseHasChanged, Iva1HasChanged and Iva2HasChanged carry typed
 * figures from one pass to the next. Customer data, balances and company settings come from
 * tables.
 */
#include "documents/sales/total_ventas_calculator.h"

#include <algorithm>
#include <cmath>

#include "core/data/data_modules.h"
#include "core/data/sistema_open.h"
#include "core/environment.h"
#include "core/pascal_format.h"
#include "core/kelvo_library.h"
#include "core/tax_of_base.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "core/tax_rates.h"
#include "documents/payments/classic_payment_model.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

// The lambda takes unsigned char because std::toupper is undefined for the negative values that
// accented letters give where char is signed.
std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

}  // namespace

TTotalVentasCalculator::TTotalVentasCalculator() {
  // EditNamed compares these names exactly, FindActiveControl and FindRecalcControl without regard
  // to case. A name changed only here would make EditExit treat the edit as one with no
  // recalculation rule.
  const std::vector<std::pair<TAmountEdit*, const char*>> names = {
      {&Edit_Bruto, "Edit_Bruto"},
      {&Edit_Descuento1, "Edit_Descuento1"},
      {&Edit_Descuento2, "Edit_Descuento2"},
      {&Edit_Flete, "Edit_Flete"},
      {&Edit_BaseImponible, "Edit_BaseImponible"},
      {&Edit_Impuesto1, "Edit_Impuesto1"},
      {&Edit_Impuesto2, "Edit_Impuesto2"},
      {&Edit_DescuentoCuadre, "Edit_DescuentoCuadre"},
      {&Edit_TotalNeto, "Edit_TotalNeto"},
      {&Edit_TotalCancelado, "Edit_TotalCancelado"},
      {&Edit_Vuelto, "Edit_Vuelto"},
      {&Edit_Saldo, "Edit_Saldo"}};
  for (const auto& [edit, name] : names) {
    edit->Name = name;
    SetValue(*edit, Currency());
  }
  for (TAmountEdit* e : {&Edit_Descuento1, &Edit_Descuento2, &Edit_Flete, &Edit_Impuesto1, &Edit_Impuesto2})
    e->HasLabel = true;
  // ReadOnly only makes Editable() answer false; SetValue and Type still write to these edits.
  for (TAmountEdit* e : {&Edit_DescuentoCuadre, &Edit_TotalNeto, &Edit_TotalCancelado, &Edit_Vuelto, &Edit_Saldo})
    e->ReadOnly = true;
}

// The pointers aim at members of this object, so they last only as long as it does, and a copied
// calculator needs its own list.
std::vector<TAmountEdit*> TTotalVentasCalculator::Edits() {
  return {&Edit_Bruto,     &Edit_Descuento1,      &Edit_Descuento2, &Edit_Flete,
          &Edit_BaseImponible, &Edit_Impuesto1,   &Edit_Impuesto2,  &Edit_DescuentoCuadre,
          &Edit_TotalNeto, &Edit_TotalCancelado,  &Edit_Vuelto,     &Edit_Saldo};
}

TAmountEdit* TTotalVentasCalculator::EditNamed(const std::string& name) {
  for (TAmountEdit* e : Edits())
    if (e->Name == name) return e;
  return nullptr;
}

int TTotalVentasCalculator::Decimals() const { return Settings().DecimalAllowMto; }

Currency TTotalVentasCalculator::Round(Currency value) const {
  return TruncDecimalAllow(true, value, Decimals(), true);
}

std::string TTotalVentasCalculator::FormatMonto(Currency value) { return ClassicPaymentModel::FormatMonto(value); }

// Text keeps what was typed while Value gets the number without commas, blanks and "%". "1,250.50"
// gives 1250.50 and "12 %" gives 12 as a percentage. A comma is never a decimal mark, and text
// that cannot be parsed gives 0.
void TTotalVentasCalculator::Type(TAmountEdit& edit, const std::string& text) {
  edit.Text = text;
  std::string digits;
  for (char c : text)
    if (c != ',' && c != ' ' && c != '%') digits += c;
  Currency value;
  edit.Value = Currency::TryParse(digits, value) ? value : Currency();
}

void TTotalVentasCalculator::Put(TAmountEdit& edit, Currency value, bool percent) {
  // SetValue rewrites Text, so the "%" has to be added after it; with two decimals, 5 as a
  // percentage shows "5.00%".
  SetValue(edit, value);
  if (percent) edit.Text += "%";
}

// Value keeps the amount as given and only Text is cut to the decimals. The new Text has no "%",
// so an edit that held a percentage holds an amount from here on.
void TTotalVentasCalculator::SetValue(TAmountEdit& edit, Currency value) {
  edit.Value = value;
  edit.Text = value.ToFixedString(std::max(0, Settings().DecimalAllowMto));
}

// ---- Amount-or-percentage edits.

Currency TTotalVentasCalculator::GetMonto(const TAmountEdit& edit) const {
  // A hidden edit counts as zero whatever it holds. For a percentage the amount is the one
  // CalcPorcent last left in LabelValue, so it is only as fresh as that call.
  if (!edit.Visible) return Currency();
  return edit.IsPercent() ? edit.LabelValue : edit.Value;
}

// Answers the edit's amount and puts the other form in its label. An amount of 50 on a base of 200
// answers 50 with 25 as the label's rate; "10%" on 200 answers 20 and the label shows that 20.
Currency TTotalVentasCalculator::CalcPorcent(TAmountEdit& edit, Currency base, Currency preset) {
  if (!edit.Visible) return Currency();
  Currency amount;
  if (!edit.IsPercent()) {
    amount = edit.Value;
    // A preset other than zero is shown instead of the rate worked out from the amount. A zero
    // base is replaced as divisor to avoid dividing by zero, and the next line then shows 0 unless
    // there is a preset.
    const Currency rate =
        preset != Currency() ? preset : Round(Currency::MulDiv(amount, kCien, base == Currency() ? kCien : base));
    edit.LabelValue = base == Currency() && preset == Currency() ? Currency() : rate;
    edit.Label = FormatMonto(edit.LabelValue) + "%";
  } else {
    amount = Round(Currency::MulDiv(edit.Value, base, kCien));
    // Clears the edit as well as the result, so the label, the text and the returned amount agree.
    if (amount < Currency() || edit.Value > kCien) {
      amount = Currency();
      SetValue(edit, Currency());
    }
    edit.LabelValue = amount;
    edit.Label = FormatMonto(amount);
  }
  edit.LabelVisible = true;
  return amount;
}

// Finds the part of a discount or freight that falls on one base. With a gross of 1000 and a base
// of 600, a discount of 100 is a ratio of 10 and takes 60 from the base, while "5%" takes 30. With
// `fixed` an amount is not shared out but counts in full.
Currency TTotalVentasCalculator::ReturnPorcentDescuento(bool whole_if_equal, const TAmountEdit& edit, bool fixed,
                                                        Currency gross, Currency base) const {
  if (!edit.Visible) return Currency();
  if (edit.IsPercent()) return Round(Currency::MulDiv(base, edit.Value, kCien));
  if (fixed) return Round(edit.Value);
  if (whole_if_equal) return edit.Value;
  const Currency ratio = gross == Currency() ? Currency() : Currency::MulDiv(edit.Value, kCien, gross);
  return Round(Currency::MulDiv(base, ratio, kCien));
}

// Works on scaled integers, in 128 bits because the product of two amounts can exceed 64. With two
// decimals, a lines' tax of 16 on 100 and a new base of 50, unit is 100, units comes to 800 and
// the answer is 8.00. Two or three decimals round; other settings truncate. A zero lines' base
// answers 0 instead of dividing.
Currency TTotalVentasCalculator::ExactTax(Currency lines_tax, Currency base, Currency lines_base) const {
  if (lines_base == Currency()) return Currency();
  const int d = std::clamp(Decimals(), 0, 4);
  __int128 unit = 1;
  for (int i = d; i < 4; ++i) unit *= 10;
  const __int128 numerator = static_cast<__int128>(lines_tax.Scaled()) * base.Scaled();
  const __int128 denominator = static_cast<__int128>(lines_base.Scaled()) * unit;
  const __int128 units = (d == 2 || d == 3) ? money_detail::DivideRounded(numerator, denominator)
                                            : numerator / denominator;
  return Currency::FromScaled(static_cast<int64_t>(units * unit));
}

void TTotalVentasCalculator::ResetOutOfRangeValues() {
  // A percentage cleared here also loses its "%", so the second loop meets it as an amount of 0
  // and leaves it alone.
  for (TAmountEdit* e : {&Edit_Descuento1, &Edit_Descuento2, &Edit_Flete, &Edit_Impuesto1, &Edit_Impuesto2})
    if (e->IsPercent() && (e->Value > kCien || e->Value < Currency())) SetValue(*e, Currency());
  // A negative discount would charge more than the lines, a negative freight
  // would discount; the edits take a minus for the negative totals they show.
  for (TAmountEdit* e : {&Edit_Descuento1, &Edit_Descuento2, &Edit_Flete})
    if (!e->IsPercent() && e->Value < Currency()) SetValue(*e, Currency());
}

// ---- The computation.

void TTotalVentasCalculator::CheckValoresMaximos(TAmountEdit& edit, Currency value) {
  // The limit never drops below 100, so a percentage up to 100 fits even on a small gross: a gross
  // of 40 gives 100, a gross of 250 gives 250.
  edit.MaxValor = value >= kCien ? value : kCien;
}

void TTotalVentasCalculator::InitFields() {
  const TKelvoSettings& s = Settings();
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
  SetValue(Edit_TotalCancelado, Currency());
  SetValue(Edit_Saldo, Edit_TotalNeto.Value);
  // These effective rates must be set before the computation below, which compares them with the
  // configured rates to decide how freight is taxed.
  Reg.PorcentImpuesto1 = DocumentTaxRate(Reg.T_TasaImpuesto1, Reg.T_Impuesto1, Reg.T_BaseImponible);
  Reg.PorcentImpuesto2 = DocumentTaxRate(Reg.T_TasaImpuesto2, Reg.T_Impuesto2, Reg.T_BaseImponible2);
  // The other fields.
  Edit_Contacto = Reg.T_NameCliente;
  Edit_Fiscal2 = Reg.T_RifCliente;
  Edit_Fiscal1 = Reg.T_NitCliente;
  Edit_Telefono = Reg.T_TelefonoCliente;
  TDateTime today = 0;
  // When the configured date cannot be read, the machine's date is used.
  if (!TryStrToDate(s.FechaSistema, today)) today = DateOf(Now());
  Edit_FEmision = today;
  Edit_FVencimiento = today + Reg.T_DiasVencimiento;
  Edit_DiasVencimiento = Reg.T_DiasVencimiento;
  Memo_Despacho.clear();
  if (!Reg.T_DireccionDespacho.empty()) {
    std::string line;
    // The added line break closes the last line, so it needs no handling after the loop, and
    // dropping "\r" accepts both line endings. Lines beyond MaxLineasDespacho are discarded: with
    // a limit of 2, "A\r\nB\nC" leaves "A" and "B".
    for (char c : Reg.T_DireccionDespacho + "\n") {
      if (c == '\r') continue;
      if (c == '\n') {
        if (static_cast<int32_t>(Memo_Despacho.size()) < MaxLineasDespacho) Memo_Despacho.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
  }
  // The default freight is a percentage, hence the "%", and it must be in the edit before the
  // first computation.
  if (s.MontoFleteDefecto > Currency() && Edit_Flete.Visible) Type(Edit_Flete, s.MontoFleteDefecto.ToPlainString() + "%");
  CalcularTotalForma(kNinguno, kNinguno, true);
  // Taken after the first computation, these are the marks against which a later exit from a tax
  // edit counts as a change.
  InitIva1 = Edit_Impuesto1.Value;
  InitIva2 = Edit_Impuesto2.Value;
}

Currency TTotalVentasCalculator::ImpuestoSFlete(int tax, Currency share) {
  const TKelvoSettings& s = Settings();
  const bool on = tax == 1 ? s.Impuesto1 : s.Impuesto2;
  const Currency rate = tax == 1 ? GetAlicuotaRealIVA(s.MtoIva1) : s.MtoIva2;
  if (!on || rate <= Currency()) return Currency();
  // The leading :: selects the free function; without it the member TaxOfBase would be found,
  // which applies the lines' rate instead of the configured one.
  return ::TaxOfBase(share, rate);
}

// `recalc` tells which edit was left: 0 the base, 1 the first tax, 2 the second, kNinguno none of
// them. Without `recalc_flag` bases and taxes stay as they are and only the tax boxes, net and
// balance are worked out. `display` is just handed on to DisplayVisor.
void TTotalVentasCalculator::CalcularTotalForma(uint8_t display, uint8_t recalc, bool recalc_flag) {
  const TKelvoSettings& s = Settings();
  ResetOutOfRangeValues();
  const bool base_editable = recalc <= 2 && (Edit_BaseImponible.Editable() || Edit_Impuesto1.Editable() ||
                                             Edit_Impuesto2.Editable());
  if (recalc_flag) {
    const Currency base1 = Reg.T_BaseImponible, base2 = Reg.T_BaseImponible2, gross = Edit_Bruto.Value;
    const bool whole = gross == base1;
    const Currency d1b1 = ReturnPorcentDescuento(whole, Edit_Descuento1, false, gross, base1);
    // The second discount applies to what the first one leaves, both in the gross and in the base.
    const Currency d2b1 =
        ReturnPorcentDescuento(whole, Edit_Descuento2, false, gross - GetMonto(Edit_Descuento1), base1 - d1b1);
    const Currency d1b2 = ReturnPorcentDescuento(false, Edit_Descuento1, false, gross, base2);
    const Currency d2b2 =
        ReturnPorcentDescuento(false, Edit_Descuento2, false, gross - GetMonto(Edit_Descuento1), base2 - d1b2);
    // Freight is not shared between the bases: it enters in full each base whose setting is on,
    // and a percentage of it is taken from the gross.
    const Currency f1 = s.FleteSVentas1 ? ReturnPorcentDescuento(false, Edit_Flete, true, gross, gross) : Currency();
    const Currency f2 = s.FleteSVentas2 ? ReturnPorcentDescuento(false, Edit_Flete, true, gross, gross) : Currency();
    // With no taxable lines the base is recomputed only if freight is taxable and differs from
    // that of the previous pass.
    if (base1 > Currency() || (s.FleteSVentas1 && Edit_Flete.Value != LocalFleteImponible)) {
      if ((base_editable && recalc == 0) || BaseHasChanged) {
        // Once set, the flag keeps the typed base through later passes; FindRecalcControl clears
        // it when a discount or the freight is left.
        BaseHasChanged = BaseHasChanged || (recalc == 0 && Edit_BaseImponible.Value != base1);
        Edit_Impuesto1.MaxValor = Edit_BaseImponible.Value;
        Edit_Impuesto2.MaxValor = BaseImponible2;
        if (recalc == 0 && BaseHasChanged && Edit_Impuesto1.Visible) {
          // Marks the tax computed here as one to keep, or the tax step further down would replace
          // it with the lines' own rate.
          Iva1HasChanged = true;
          const Currency rate = GetAlicuotaRealIVA(s.MtoIva1);
          SetValue(Edit_Impuesto1,
                   s.PorcentImpuesto1 ? Round(Currency::MulDiv(Edit_BaseImponible.Value, rate, kCien)) : rate);
        }
      } else {
        // For example, a gross of 1000 with a base of 600, a first discount of 100, a second of
        // "5%" and taxable freight of 20: 600 - 60 - 27 + 20 = 533.
        const Currency newbase1 = Round(base1 - d1b1 - d2b1 + f1);
        Edit_BaseImponible.MaxValor = newbase1;
        Edit_Impuesto1.MaxValor = newbase1;
        Edit_Impuesto2.MaxValor = BaseImponible2;
        SetValue(Edit_BaseImponible, newbase1);
      }
    }
    // The second base has no edit, so it is derived on every recalculation; when the lines have
    // none it stays 0 and takes no freight either.
    BaseImponible2 = base2 > Currency() ? Round(base2 - d1b2 - d2b2 + f2) : Currency();
    if (Edit_Impuesto1.Visible) {
      const Currency base = Edit_BaseImponible.Value;
      if ((base_editable && recalc == 1) || Iva1HasChanged) {
        Iva1HasChanged = Iva1HasChanged || (recalc == 1 && Edit_Impuesto1.Value != InitIva1);
        SetValue(Edit_Impuesto1, Edit_Impuesto1.Value);
      } else if (base == Reg.T_BaseImponible || !s.PorcentImpuesto1) {
        // Must come before the tax is set, since it may tick CheckDescuento, which both the choice
        // below and GetAlicuotaRealIVA depend on.
        VerifyContribuyenteDctoIVA();
        SetValue(Edit_Impuesto1, CheckDescuento && s.PorcentImpuesto1
                                     ? Round(Currency::MulDiv(GetAlicuotaRealIVA(Reg.PorcentImpuesto1), base, kCien))
                                 : s.PorcentImpuesto1 ? TaxOfBase(1, base)
                                                      : Round(Currency::MulDiv(GetAlicuotaRealIVA(Reg.PorcentImpuesto1),
                                                                               base, kCien)));
      } else if (GetAlicuotaRealIVA(s.MtoIva1) == Reg.PorcentImpuesto1 && s.Impuesto1) {
        // The lines' rate is the configured one, so freight inside the base carries the same rate
        // and the base is taxed in one piece.
        SetValue(Edit_Impuesto1, CheckDescuento ? Round(Currency::MulDiv(base, GetAlicuotaRealIVA(s.MtoIva1), kCien))
                                                : TaxOfBase(1, base));
      } else {
        // The lines' rate differs from the configured one, so freight is taken out of the base and
        // taxed apart. Lines of 100 at 8% with freight of 20 and a configured 16% give 8.00 + 3.20
        // = 11.20.
        const Currency part = CheckDescuento
                                  ? Round(Currency::MulDiv(GetAlicuotaRealIVA(Reg.PorcentImpuesto1), base - f1, kCien))
                                  : TaxOfBase(1, base - f1);
        SetValue(Edit_Impuesto1, ImpuestoSFlete(1, f1) + part);
      }
    }
    if (Edit_Impuesto2.Visible) {
      if ((base_editable && recalc == 2) || Iva2HasChanged) {
        Iva2HasChanged = Iva2HasChanged || (recalc == 2 && Edit_Impuesto2.Value != InitIva2);
        SetValue(Edit_Impuesto2, Edit_Impuesto2.Value);
      } else if (Reg.T_BaseImponible2 == BaseImponible2 || !s.PorcentImpuesto2) {
        // An unchanged base gives back the lines' own tax with no new rounding.
        SetValue(Edit_Impuesto2, Reg.T_Impuesto2);
      } else if (s.MtoIva2 == Reg.PorcentImpuesto2 && s.Impuesto2) {
        SetValue(Edit_Impuesto2, TaxOfBase(2, BaseImponible2));
      } else {
        const Currency part = TaxOfBase(2, BaseImponible2 - f2);
        SetValue(Edit_Impuesto2, ImpuestoSFlete(2, f2) + part);
      }
    }
  }
  // Has to run after the taxes are set and before they are added, so that a tax switched off or
  // rounded enters the net that way.
  ValidarImpuesto();
  SetValue(Edit_Bruto, Reg.T_Neto);
  // The first discount must be computed first: for a percentage, GetMonto below reads the amount
  // this call leaves in the label. On 1000, "10%" takes 100, then "5%" takes 45 of the remaining
  // 900, leaving 855.
  const Currency d1 = CalcPorcent(Edit_Descuento1, Edit_Bruto.Value, Currency());
  Currency net = Edit_Bruto.Value - d1;
  net -= CalcPorcent(Edit_Descuento2, Edit_Bruto.Value - GetMonto(Edit_Descuento1), Currency());
  net += CalcPorcent(Edit_Flete, Edit_Bruto.Value, Currency());
  // The preset makes the tax label show the known rate instead of one worked back from a rounded
  // tax.
  net += CalcPorcent(Edit_Impuesto1, Edit_BaseImponible.Value, GetIVASobreBase(1));
  net += CalcPorcent(Edit_Impuesto2, BaseImponible2, GetIVASobreBase(2));
  SetValue(Edit_DescuentoCuadre, Currency());
  const Currency rounded = Round(net);
  // With the rounding discount visible, a net of 1234.56 becomes 1234 and the 0.56 goes to
  // Edit_DescuentoCuadre.
  const Currency whole = rounded.TruncTo(0);
  if (Edit_DescuentoCuadre.Visible && rounded - whole > Currency()) {
    SetValue(Edit_DescuentoCuadre, rounded - whole);
    SetValue(Edit_TotalNeto, whole);
  } else {
    SetValue(Edit_TotalNeto, net);
  }
  // The balance is net less paid plus change: 100 - 120 + 20 = 0. Where neither a paid amount nor
  // credit applies, the sale counts as paid in full.
  if (Edit_TotalCancelado.Visible || MonedasReg._AllowCredito) {
    SetValue(Edit_Saldo, Edit_TotalNeto.Value - Edit_TotalCancelado.Value + Edit_Vuelto.Value);
  } else {
    SetValue(Edit_Saldo, Currency());
    SetValue(Edit_TotalCancelado, Edit_TotalNeto.Value);
  }
  if (DisplayVisor) DisplayVisor(display);
  // Stored last because the next pass compares the freight with it to notice a change.
  LocalFleteImponible = Edit_Flete.Value;
}

uint8_t TTotalVentasCalculator::FindActiveControl(const std::string& name) const {
  const std::string n = Upper(name);
  if (n == "EDIT_DESCUENTO1") return 0;
  if (n == "EDIT_DESCUENTO2") return 1;
  if (n == "EDIT_FLETE") return 2;
  if (n == "EDIT_IMPUESTO1") return 3;
  if (n == "EDIT_IMPUESTO2") return 4;
  return kNinguno;
}

// Besides finding the index, it drops the typed base and taxes when a discount or the freight is
// left, so the computation that follows derives them again.
uint8_t TTotalVentasCalculator::FindRecalcControl(const std::string& name) {
  const std::string n = Upper(name);
  if (n == "EDIT_BASEIMPONIBLE") return 0;
  if (n == "EDIT_IMPUESTO1") return 1;
  if (n == "EDIT_IMPUESTO2") return 2;
  if (n == "EDIT_DESCUENTO1" || n == "EDIT_DESCUENTO2" || n == "EDIT_FLETE")
    BaseHasChanged = Iva1HasChanged = Iva2HasChanged = false;
  return kNinguno;
}

void TTotalVentasCalculator::ValidarImpuesto() {
  const int mode = Settings().ModoAjusteIVAVTA;
  if (mode == 0 && !ActivarImpuesto1) SetValue(Edit_Impuesto1, Currency());
  if (mode == 1) {
    if (!ActivarImpuesto1) {
      SetValue(Edit_Impuesto1, Currency());
    } else {
      const Currency v = Edit_Impuesto1.Value;
      const Currency whole = v.TruncTo(0);
      SetValue(Edit_Impuesto1, v - whole >= Curr("0.5") ? whole + Currency::FromInteger(1) : whole);
    }
  }
  if (!ActivarImpuesto2) SetValue(Edit_Impuesto2, Currency());
}

Currency TTotalVentasCalculator::TaxOfBase(int tax, Currency base) const {
  const Currency rate = tax == 1 ? Reg.T_TasaImpuesto1 : Reg.T_TasaImpuesto2;
  // A rate of 0 means mixed lines. With 100 taxed at 16% and 100 at 8%, the tax is 24 on 200, so a
  // base of 150 gives 18.
  if (rate > Currency()) return ::TaxOfBase(base, rate);
  return tax == 1 ? ExactTax(Reg.T_Impuesto1, base, Reg.T_BaseImponible)
                  : ExactTax(Reg.T_Impuesto2, base, Reg.T_BaseImponible2);
}

Currency TTotalVentasCalculator::GetIVASobreBase(int tax) {
  // Answering 0 leaves CalcPorcent to work the rate out from the amount, which is what a typed tax
  // needs.
  if (!TIvaCalculoSobreBase) {
    // The lines' one rate, unless the clerk typed the tax.
    if (tax == 1 && !Iva1HasChanged) return Reg.T_TasaImpuesto1;
    if (tax == 2 && !Iva2HasChanged) return Reg.T_TasaImpuesto2;
    return Currency();
  }
  return tax == 1 ? GetAlicuotaRealIVA(Settings().MtoIva1) : Settings().MtoIva2;
}

Currency TTotalVentasCalculator::GetMontoIVA() const {
  Currency vat = Edit_Impuesto1.Visible ? Edit_Impuesto1.Value : Currency();
  if (Edit_Impuesto2.Visible && (Sistema.ModoIva == 1 || Sistema.ModoIva == 2)) vat += Edit_Impuesto2.Value;
  return vat;
}

// Freight and taxes stay out. Percentage discounts are read from their labels, so the totals must
// have been computed first.
Currency TTotalVentasCalculator::GetBaseRetencion() const {
  return Edit_Bruto.Value - GetTot(Edit_Descuento1) - GetTot(Edit_Descuento2);
}

void TTotalVentasCalculator::GetOtrosMontos() {
  // Holds only what is added to or taken from the gross, not the gross itself, so it is negative
  // when the discounts outweigh freight and taxes.
  _NetoNacional = GetTot(Edit_Flete) + GetTot(Edit_Impuesto1) + GetTot(Edit_Impuesto2) - GetTot(Edit_Descuento1) -
                  GetTot(Edit_Descuento2) - GetTot(Edit_DescuentoCuadre);
}

// ---- VAT reduction.

Currency TTotalVentasCalculator::Escala(Currency base) {
  return EscalaIVA ? EscalaIVA(Reg.T_ConsumidorFinal, base, Edit_FEmision) : Currency();
}

Currency TTotalVentasCalculator::GetAlicuotaRealIVA(Currency rate) {
  // With the box clear, the rate passed comes back unchanged; with it ticked, the argument is
  // ignored and the configured rate is reduced. Cached points go before the scale: 16 with a hint
  // of "2" gives 14, even if the base has since moved to another step.
  if (!CheckDescuento) return rate;
  Currency points;
  if (!CheckDescuentoHint.empty() && Currency::TryParse(CheckDescuentoHint, points))
    return Settings().MtoIva1 - points;
  return Settings().MtoIva1 - Escala(Edit_BaseImponible.Value);
}

// Caches the points for GetAlicuotaRealIVA and makes the tax labels show the configured rate. When
// no step applies it changes nothing.
bool TTotalVentasCalculator::OkFechaDescuentoIVA() {
  const Currency points = Escala(Edit_BaseImponible.Value);
  if (points <= Currency()) return false;
  CheckDescuentoHint = points.ToPlainString();
  TIvaCalculoSobreBase = true;
  return true;
}

void TTotalVentasCalculator::VerifyContribuyenteDctoIVA() {
  // DisplayIVA lets the box be ticked automatically only on the first call, so a clerk who clears
  // it later does not find it ticked again.
  if (!DisplayIVA && Escala(Edit_BaseImponible.Value) > Currency()) CheckDescuento = true;
  CheckDescuentoEnabled = Edit_BaseImponible.Value > Currency();
  DisplayIVA = true;
}

void TTotalVentasCalculator::RecalcularIVAOperacion() {
  const TKelvoSettings& s = Settings();
  const Currency rate = GetAlicuotaRealIVA(s.MtoIva1);
  // This amount lasts only if Iva1HasChanged is set; otherwise the computation started by EditExit
  // derives the tax again with the box's new state.
  SetValue(Edit_Impuesto1, s.PorcentImpuesto1 ? Round(Currency::MulDiv(Edit_BaseImponible.Value, rate, kCien)) : rate);
  EditExit(Edit_Bruto);
}

// Compares numbers, not texts, so "10" and "10.00" count as equal. It relies on EditEnter having
// stored the earlier text in Hint. A changed discount or freight moves the base, so the cached
// points are dropped and the scale is asked again.
void TTotalVentasCalculator::AnularHintDescuento(TAmountEdit& edit) {
  if (&edit != &Edit_Descuento1 && &edit != &Edit_Descuento2 && &edit != &Edit_Flete) return;
  TAmountEdit before;
  Type(before, edit.Hint);
  if (before.Value != edit.Value) CheckDescuentoHint.clear();
}

void TTotalVentasCalculator::CheckDescuentoClick() { RecalcularIVAOperacion(); }

// ---- Edit handlers.

void TTotalVentasCalculator::EditEnter(TAmountEdit& edit) { edit.Hint = edit.Text; }

void TTotalVentasCalculator::EditExit(TAmountEdit& edit) {
  AnularHintDescuento(edit);
  if (&edit == &Edit_Bruto && Edit_Bruto.Value < Reg.T_Neto) {
    if (Edit_Bruto.Value == Currency()) {
      SetValue(Edit_Bruto, Reg.T_Neto);
    } else {
      // A gross typed below the lines' gross is taken as a discount: 950 typed over 1000 puts 50
      // in the first visible discount edit, replacing what it held.
      const Currency difference = Reg.T_Neto - Edit_Bruto.Value;
      if (Edit_Descuento1.Visible)
        SetValue(Edit_Descuento1, difference);
      else if (Edit_Descuento2.Visible)
        SetValue(Edit_Descuento2, difference);
      // The shares of the bases are taken from the lines' gross, which the
      // gross shows again once the difference is a discount.
      SetValue(Edit_Bruto, Reg.T_Neto);
    }
  }
  const uint8_t display = FindActiveControl(edit.Name);
  CalcularTotalForma(display, FindRecalcControl(edit.Name), true);
}

void TTotalVentasCalculator::ActivarImpuestoClick() {
  // Cleared first so that taxes typed earlier are not kept. The 0 then runs the computation as if
  // the base edit had been left.
  Iva1HasChanged = Iva2HasChanged = false;
  CalcularTotalForma(kNinguno, 0, true);
}

void TTotalVentasCalculator::FVencimientoExit() {
  // The date just left wins: an earlier due date pulls the issue date back, while FEmisionExit
  // pushes the due date forward. Either way the days do not go below 0.
  if (Edit_FVencimiento < Edit_FEmision) Edit_FEmision = Edit_FVencimiento;
  Edit_DiasVencimiento = static_cast<int32_t>(std::lround(Edit_FVencimiento - Edit_FEmision));
}

void TTotalVentasCalculator::FEmisionExit() {
  if (Edit_FEmision > Edit_FVencimiento) Edit_FVencimiento = Edit_FEmision;
  Edit_DiasVencimiento = static_cast<int32_t>(std::lround(Edit_FVencimiento - Edit_FEmision));
}

void TTotalVentasCalculator::DiasVencimientoChange(int32_t days) {
  Edit_DiasVencimiento = days;
  Edit_FVencimiento = Edit_FEmision + days;
}

// ---- Customer and balance.

bool TTotalVentasCalculator::InitDetalleTotales(TKelvoDataModules& modules, const std::string& code,
                                                Currency& limit) {
  const TKelvoSettings& s = Settings();
  nuxtor::TNUXTORTable t;
  modules.SistemaFiles.Openfiles(t, "Sclientes" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                 &modules.SistemaFiles.qzDataBaseI, true);
  bool found = false;
  // Scans for an exact code and stops at the first match. When there is none, Reg and `limit` keep
  // their values, so the caller must check the answer. T_NameCliente is not filled here.
  for (t.First(); !t.Eof(); t.Next()) {
    if (t.FieldByName("FC_CODIGO")->AsString() != code) continue;
    found = true;
    // Optional columns are looked up with FindField, so a table without one gives an empty text or
    // false.
    auto text = [&t](const char* f) {
      nuxtor::TField* field = t.FindField(f);
      return field == nullptr ? std::string() : field->AsString();
    };
    auto flag = [&t](const char* f) {
      nuxtor::TField* field = t.FindField(f);
      return field != nullptr && field->AsBoolean();
    };
    nuxtor::TField* lim = t.FindField("FC_LIMITECREDITO");
    limit = lim == nullptr ? Currency() : lim->AsCurrency();
    Reg.T_ClienteEspecial = flag("FC_ESPECIAL");
    Reg.T_KeyCliente = code;
    Reg.T_RifCliente = text("FC_RIF");
    Reg.T_NitCliente = text("FC_NIT");
    Reg.T_TelefonoCliente = text("FC_TELEFONO");
    Reg.T_DireccionDespacho = text("FC_DIRECCION2");
    Reg.T_ConsumidorFinal = text("FC_CLASIFICACION") == "1";
    Reg.T_LimiteCredito = limit;
    Reg.T_RecordCuenta = flag("FC_RECORDCONTADO");
    Reg.T_ZonaActiva = text("FC_ZONA");
    Reg.T_PhoneMensajes = modules.SistemaFiles.ConstruirTelefonos(t, "C", "CLIENTES");
    Reg.T_CodeRetencion = text("FC_CODERETENCION");
    Reg.T_MonedaCliente = text("FC_MONEDA");
    break;
  }
  t.Close();
  return found;
}

void TTotalVentasCalculator::CalcularSaldosCliente(TKelvoDataModules& modules, const std::string& code) {
  const TKelvoSettings& s = Settings();
  // Starts from zero so that repeated calls do not add up.
  ParamSaldoCliente = Currency();
  nuxtor::TNUXTORTable t;
  modules.SistemaFiles.Openfiles(t, "Scuentasxcobrar" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                 &modules.SistemaFiles.qzDataBaseI, true);
  for (t.First(); !t.Eof(); t.Next()) {
    if (t.FieldByName("FCC_CODIGO")->AsString() != code) continue;
    const int32_t kind = t.FieldByName("FCC_TIPOTRANSACCION")->AsInteger();
    if (kind >= 1 && kind <= 3) ParamSaldoCliente += t.FieldByName("FCC_SALDODOCUMENTO")->AsCurrency();
  }
  t.Close();
}

Currency TTotalVentasCalculator::GetSaldoCliente(TKelvoDataModules* modules) {
  if (MonedasReg._CheckLimiteCredito) return Currency();
  // Zero also stands for "not computed yet", so a zero balance is read again each time. Any other
  // balance is reused without looking at the customer, so after changing customer call
  // CalcularSaldosCliente first.
  if (ParamSaldoCliente == Currency() && modules != nullptr) CalcularSaldosCliente(*modules, Reg.T_KeyCliente);
  return ParamSaldoCliente;
}

void TSistemaTotales::Load(TKelvoDataModules& modules) {
  TSistemaOpen open(modules.SistemaFiles);
  nuxtor::TNUXTORTable& t = open.Table();
  if (!t.Active()) return;
  t.First();
  if (t.Eof()) return;
  auto field = [&t](const char* f) { return t.FindField(f); };
  // Each column is optional, and an absent one leaves its member as it was.
  if (auto* f = field("MODO_IVA")) ModoIva = f->AsInteger();
  if (auto* f = field("PORCENT_ESPECIAL")) PorcentEspecial = f->AsCurrency();
  if (auto* f = field("MODORETENCIONVENTA")) ModoRetencionVenta = f->AsInteger();
  if (auto* f = field("UTILIZA_FACTOR")) UtilizaFactor = f->AsString();
  if (auto* f = field("UTILIZA_FACTOR2")) UtilizaFactor2 = f->AsString();
  if (auto* f = field("CLASIFICACION_RETENCION_CLIENT")) ClasificacionRetencionClient = f->AsInteger();
}

// ---- Cash split.

void TTotalVentasCalculator::UpdateTotalesBolivaresFuertes(const ClassicPaymentModel* classic) {
  const TKelvoSettings& s = Settings();
  // Reset before the early return, so a sale to which the split does not apply leaves both at
  // zero.
  TBolivaresFuertes = TBolivaresNormales = Currency();
  const bool marker = FileExists(s.DATABASEPATH + s.DATAPATH + "qzConversion.Dat") || s.SimulandoBsF;
  if (!marker || classic == nullptr || classic->GroupMonedaVisible()) return;
  for (const auto& line : classic->Lines) {
    if (line->OrigenPago != 0 || line->Tipo != 0 || line->Monto <= Currency()) continue;
    // The two totals take different fields: a line with 5 in both amounts adds 5 to the first,
    // while one with Monto 5 and MontoBsViejos 5000 adds 5000 to the second.
    if (line->Monto == line->MontoBsViejos)
      TBolivaresFuertes += line->Monto;
    else
      TBolivaresNormales += line->MontoBsViejos;
  }
}
