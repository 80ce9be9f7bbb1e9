/*
 * Works out an instalment plan: it turns the financing defaults into inputs, computes interest,
 * handling, tax and totals, and splits the amount into dated bills. LoadConfig lays out the inputs
 * from MtoInicial and SaldoFinanciar and ends in MakeCalculoInteres, so those amounts and
 * FactorLocal must be set before it. Tipo picks one of two calculations, and both leave their
 * results in the same Total and Edit fields. ListaEspeciales holds the extraordinary instalments,
 * which reach the totals through AceptarCuotasExtras; ListaGiros holds the bills, which share out
 * MontoGiros. Aceptar comes last and may rebuild the bills instead of accepting.
 */
#include "documents/payments/financing_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/environment.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/prompt_service.h"
#include "core/settings.h"

namespace {

// Equal to kFinancingChoices in financing_defaults.h but kept separately; it limits the default
// count when the inputs are laid out.
constexpr int32_t kMaxCuotas = 240;

void Warn(const std::string& text) { MessageDlg(text, mtWarning, mbOK); }

std::string Trimmed(const std::string& text) { return TrimI(text, false, '\0'); }

Currency Percent(Currency rate, Currency amount) { return Currency::MulDiv(rate, amount, Currency::FromInteger(100)); }

// The same day `months` months later, cut to the last day of that month.
TDateTime AddMonths(TDateTime date, int months) {
  int year = 0, month = 0, day = 0;
  DecodeDate(date, year, month, day);
  // Months are counted from zero so that the division carries the year: November 2023 plus 3 is
  // 2023 * 12 + 13 = 24289, which gives 2024 and remainder 1, February.
  const int total = year * 12 + (month - 1) + months;
  year = total / 12;
  month = total % 12 + 1;
  return EncodeDate(year, month, std::min(day, DaysInMonth(year, month)));
}

}  // namespace

FinancingPlan::FinancingPlan() {
  // The decimals are taken from the settings at construction, so these must be loaded before a
  // plan is created. FormatAmount trims the padding that the width of 18 adds.
  FormatNumeros = "%18." + std::to_string(Settings().DecimalAllowMto) + "N";
  ClearCuotasExtras();
}

Currency FinancingPlan::Rounded(Currency value) const { return TruncDecimalAllow(true, value, 0, true); }

std::string FinancingPlan::FormatAmount(Currency value) const {
  return Trimmed(Format(FormatNumeros, {Rounded(value)}));
}

Currency FinancingPlan::LabelAmount(const std::string& label) const {
  Currency value;
  // A label that does not parse counts as zero instead of raising an error.
  if (!Currency::TryParse(Convert_Mask(label, 0), value, FormatSettings().DecimalSeparator)) return Currency();
  return value;
}

bool FinancingPlan::ParseDate(const std::string& text, TDateTime& out) const {
  if (Trimmed(text).empty()) return false;
  return TryStrToDate(Trimmed(text), out);
}

// --- Loading and laying out ---

void FinancingPlan::LoadConfig() {
  // The built-in values stand in for a missing file only; one that exists but is short or damaged
  // raises EFinancingFileError from ReadConfigGiros.
  if (ConfigGirosExists()) {
    LoadConfig(ReadConfigGiros());
  } else {
    LoadConfig(InitValoresDefecto());
  }
}

void FinancingPlan::LoadConfig(const RegConfigGiros& record) {
  Page = TPage::Main;
  // The conversion below works on this copy, so loading the same record again starts from local
  // currency and does not divide twice. An extra of 100.00 with a factor of 40 becomes 2.50; a
  // factor of zero means no conversion.
  RegGiros = record;
  // The extra is kept in local currency; a plan in foreign currency shows it
  // converted.
  if (FactorLocal != Currency()) RegGiros.ExtraGiros = Rounded(RegGiros.ExtraGiros / FactorLocal);
  if (Trimmed(RegGiros.NameExtras).empty()) RegGiros.NameExtras = kGastosDeCobranza;
  if (RegGiros.Tipo == 0 || RegGiros.Tipo == 1) InitInteresSimple();
}

// Lays out the inputs for both plan kinds, not just simple interest; MakeCalculoInteres at the end
// picks the calculation.
void FinancingPlan::InitInteresSimple() {
  const RegConfigGiros& r = RegGiros;
  EditInicial = Rounded(MtoInicial);
  EditSaldo = Rounded(SaldoFinanciar);
  // A row appears when it has a value or the value may be changed, so a fixed rate of zero stays
  // hidden.
  RowIntereses = {r.ModifTasa || r.TasaInteres > Currency(), r.ModifTasa};
  EditIntereses = Rounded(r.TasaInteres);
  RowManejo = {r.ModifManejo || r.TasaManejo > Currency(), r.ModifManejo};
  EditManejo = Rounded(r.TasaManejo);
  RowCuotas = {true, r.ModifCuotas};
  EditCuotas = std::clamp(r.NoCuotas, 0, kMaxCuotas);
  RowExtra = {r.ModifExtra || r.ExtraGiros > Currency(), r.ModifExtra};
  EditExtra = Rounded(r.ExtraGiros);
  RowExtraOrdinaria = {r.Tipo == 1 && r.NoCuotasExtras > 0, true};
  NameExtras = r.NameExtras;
  IvaVisible = r.ActivarIVA;
  TDateTime today = 0;
  EditFirstCuota.clear();
  // The first due date is counted in days even when DiasGiros is 30: 31 January 2023 gives 2
  // March. If the system date does not parse, the field stays empty and the bills are refused
  // until a date is entered.
  if (TryStrToDate(Settings().FechaSistema, today)) EditFirstCuota = DateToStr(today + r.DiasGiros);
  // Filled only while empty, so loading again keeps the choices and the selected one. Position i -
  // 1 stands for i instalments: "0101" offers 2 and 4. With no choice the index is -1 and
  // GetRealCuotas falls back to EditCuotas.
  if (r.ActivarFijo && Periodos.empty()) {
    for (int32_t i = 1; i <= static_cast<int32_t>(r.StringGiros.size()); ++i) {
      if (r.StringGiros[static_cast<size_t>(i - 1)] == '1') Periodos.push_back(i);
    }
    PeriodoIndex = Periodos.empty() ? -1 : 0;
    ComboVisible = true;
  }
  MakeCalculoInteres();
}

void FinancingPlan::EditChangeRecalc() {
  // Holds back the recalculation that follows an edit; InitInteresSimple and AceptarCuotasExtras
  // call MakeCalculoInteres directly and are not held back.
  if (ActivarManual) return;
  MakeCalculoInteres();
}

void FinancingPlan::MakeCalculoInteres() {
  if (RegGiros.Tipo == 0) {
    CalcularInteresSimple();
  } else if (RegGiros.Tipo == 1) {
    CalcularValorFuturo();
  }
}

int32_t FinancingPlan::GetRealCuotas() const {
  if (ComboVisible && PeriodoIndex >= 0 && PeriodoIndex < static_cast<int32_t>(Periodos.size())) {
    return Periodos[static_cast<size_t>(PeriodoIndex)];
  }
  // A stored plan whose count is not among the fixed choices keeps its own.
  return EditCuotas;
}

// --- The two plan kinds ---

void FinancingPlan::ShowLabels(int32_t n) {
  // Reads the Total fields, so both calculations call it after setting them. LabelExtra shows the
  // extra for the whole plan, not for one instalment.
  LabelInteres = FormatAmount(TotalInteres);
  LabelManejo = FormatAmount(TotalManejo);
  LabelCuota = FormatAmount(TotalCuota);
  LabelExtra = FormatAmount(EditExtra * n);
  LabelMtoIntIVA = FormatAmount(TotalIVA);
}

void FinancingPlan::CalcularInteresSimple() {
  const int32_t n = GetRealCuotas();
  const TKelvoSettings& s = Settings();
  TotalIVA = Currency();
  // 1200 is 12 months times 100 percent. At 24 percent, 1,000.00 costs 20.00 a month and 240.00
  // over 12 instalments; with 2 percent handling (20.00) and an extra of 5.00 each (60.00),
  // 1,320.00 is financed at 110.00 an instalment.
  TotalInteres = Currency::MulDiv(EditIntereses, EditSaldo, Currency::FromInteger(1200)) * n;
  // Tax needs the record's flag, the company setting and a taxable base in the source document;
  // here it falls on the interest alone.
  if (RegGiros.ActivarIVA && s.PorcentImpuesto1 && SourceBaseImponible > Currency()) {
    TotalIVA = std::max(Currency(), Percent(s.MtoIva1, TotalInteres));
  }
  TotalManejo = Percent(EditManejo, EditSaldo);
  const Currency extras = EditExtra * n;
  const Currency financed = EditSaldo + TotalIVA + TotalInteres + TotalManejo + extras;
  // A count of zero gives a zero instalment instead of a division by zero.
  TotalCuota = n == 0 ? Currency() : Rounded(financed / Currency::FromInteger(n));
  ShowLabels(n);
  const Currency extraordinary = RowExtraOrdinaria.Visible ? EditIntExtras : Currency();
  EditSubTotal = Rounded(financed);
  EditTotal = Rounded(extraordinary + EditSaldo + EditInicial + TotalInteres + TotalManejo + TotalIVA + extras);
  TotalFinanciamiento = extras + TotalInteres + TotalManejo + TotalIVA;
}

void FinancingPlan::CalcularValorFuturo() {
  const int32_t n = GetRealCuotas();
  const TKelvoSettings& s = Settings();
  const Currency extras = EditExtra * n;
  // The extraordinary instalments pay off part of the balance, counted at present value, so the
  // annuity runs on what remains.
  const Currency capital = EditSaldo - GetCapitalMontoExtras();
  const Currency rates = EditIntereses + EditManejo;
  const Currency total = Rounded(ValorFuturo(capital, rates, n) + extras);
  TotalInteres = Currency();
  TotalManejo = Currency();
  // Both rates form one annuity, and its cost is then shared in proportion. With two decimals,
  // 1,000.00 at 18 plus 6 percent over 12 instalments totals 1,134.72; the cost of 134.72 splits
  // into 101.04 interest and 33.68 handling. Rates adding up to zero would divide by zero.
  if (rates != Currency()) {
    const Currency cost = total - extras - capital;
    // With no instalments ValorFuturo returns zero and the cost is negative, hence the floor at
    // zero.
    TotalInteres = std::max(Currency(), Rounded(Currency::MulDiv(EditIntereses, cost, rates)));
    TotalManejo = std::max(Currency(), Rounded(Currency::MulDiv(EditManejo, cost, rates)));
  }
  const Currency extraordinary = RowExtraOrdinaria.Visible ? EditIntExtras : Currency();
  TotalIVA = Currency();
  if (RegGiros.ActivarIVA && s.PorcentImpuesto1 && SourceBaseImponible > Currency()) {
    // Unlike simple interest, the interest inside the extraordinary instalments is taxed too.
    TotalIVA = std::max(Currency(), Percent(s.MtoIva1, extraordinary + TotalInteres));
  }
  TotalCuota = n == 0 ? Currency() : Rounded((total + TotalIVA) / Currency::FromInteger(n));
  ShowLabels(n);
  EditSubTotal = Rounded(EditSaldo + TotalInteres + TotalManejo + TotalIVA + extras);
  EditTotal = Rounded(extraordinary + EditSaldo + EditInicial + TotalInteres + TotalManejo + TotalIVA + extras);
  TotalFinanciamiento = extras + extraordinary + TotalInteres + TotalManejo + TotalIVA;
}

Currency FinancingPlan::ValorFuturo(Currency capital, Currency rate, int32_t periods) {
  // Returns the sum of all payments, not one of them. A zero rate leaves the formula as zero over
  // zero, so the capital comes back unchanged.
  if (rate == Currency()) return capital;
  // The powers are the one step in binary floating point; the result enters
  // Currency once.
  const long double r = static_cast<long double>(rate.ToDouble()) / 12.0L / 100.0L;
  // This is (1 + r) to the power of minus periods: 24 percent over 12 periods gives about 0.7885.
  const long double d = 1.0L / std::exp(static_cast<long double>(periods) * std::log(1.0L + r));
  // Zero periods make d exactly 1, and the division below would be by zero.
  if (d == 1.0L) return Currency();
  const long double result = static_cast<long double>(periods) * static_cast<long double>(capital.ToDouble()) * r / (1.0L - d);
  return Currency::FromDouble(static_cast<double>(result));
}

Currency FinancingPlan::ValorPresente(Currency amount, TDateTime due) const {
  // Months are days over 30 and may be fractional. At 24 percent, 1,020.00 due 30 days after
  // FechaActual is worth 1,000.00; the handling rate plays no part.
  const long double months = static_cast<long double>(due - FechaActual) / 30.0L;
  const long double base = 1.0L + static_cast<long double>(EditIntereses.ToDouble()) / 12.0L / 100.0L;
  const long double value = static_cast<long double>(amount.ToDouble()) / std::pow(base, months);
  return Rounded(Currency::FromDouble(static_cast<double>(value)));
}

// --- Extraordinary instalments ---

void FinancingPlan::ShowCuotasExtras() {
  Page = TPage::Extras;
  PlaceExtrasButtons();
}

void FinancingPlan::PlaceExtrasButtons() {
  // The flags follow from the size of the list, so adding and deleting an entry both end here.
  const auto count = static_cast<int32_t>(ListaEspeciales.size());
  IncluirExtraEnabled = count == 0 || count < RegGiros.NoCuotasExtras;
  BorrarExtraEnabled = count > 0;
}

void FinancingPlan::ClearCuotasExtras() {
  EVencimiento.clear();
  EMonto = Currency();
  // Numbered from the list, so callers change the list first: after two entries the proposal is
  // CUOTA 3.
  EDocumento = "CUOTA " + std::to_string(ListaEspeciales.size() + 1);
  EDetalle = "CUOTA ESPECIAL";
}

// With a balance of 1,000.00 and entries worth 300.00 at present value, 700.00 is still accepted
// and 700.01 is not.
bool FinancingPlan::CheckCapital(Currency amount) const { return amount <= EditSaldo - GetCapitalMontoExtras(); }

bool FinancingPlan::CheckDueDate(const std::string& text, TDateTime& out) {
  if (!ParseDate(text, out)) {
    Warn("Indique una fecha de vencimiento.");
    return false;
  }
  // The issue date itself passes; only earlier dates are refused.
  if (out < FechaActual) {
    Warn("Indique una fecha posterior a la emisión del documento " + DateToStr(FechaActual));
    return false;
  }
  return true;
}

// The checks come before any change, so a refusal leaves the list and the typed values as they
// were.
bool FinancingPlan::IncluirCuotaExtra() {
  TDateTime due = 0;
  if (!CheckDueDate(EVencimiento, due)) return false;
  // Rounded before the test, so an amount that rounds to zero is refused.
  const Currency amount = Rounded(EMonto);
  if (amount == Currency()) {
    Warn("Indique un monto para la cuota.");
    return false;
  }
  if (!CheckCapital(amount)) {
    Warn("El monto de la cuota supera el monto a financiar");
    return false;
  }
  if (Trimmed(EDocumento).empty()) {
    Warn("Indique una referencia para el documento.");
    return false;
  }
  if (Trimmed(EDetalle).empty()) {
    Warn("Indique una descripción para el documento.");
    return false;
  }
  TDataExtra node;
  node.TipoCuota = 1;
  node.Vencimiento = due;
  node.MontoCuota = amount;
  node.MontoPresente = ValorPresente(amount, due);
  // Taken as a difference so that both parts add up to the amount exactly.
  node.MontoIntereses = amount - node.MontoPresente;
  node.Documento = EDocumento;
  node.Detalle = EDetalle;
  // Kept in date order, as the list sorts its items by the date's digits.
  const auto at = std::upper_bound(ListaEspeciales.begin(), ListaEspeciales.end(), due,
                                   [](TDateTime d, const TDataExtra& e) { return d < e.Vencimiento; });
  // An entry goes behind those with the same date, which keeps equal dates in the order they were
  // entered.
  ListaEspeciales.insert(at, node);
  ClearCuotasExtras();
  PlaceExtrasButtons();
  return true;
}

void FinancingPlan::DeleteCuotaExtra(int index) {
  // An index outside the list deletes nothing, but the entry fields are still reset.
  if (index >= 0 && index < static_cast<int>(ListaEspeciales.size())) {
    ListaEspeciales.erase(ListaEspeciales.begin() + index);
  }
  ClearCuotasExtras();
  PlaceExtrasButtons();
}

void FinancingPlan::AceptarCuotasExtras() {
  Page = TPage::Main;
  ClearCuotasExtras();
  // Both sums must be set before the recalculation: it reads EditIntExtras, and MontoGiros later
  // subtracts EditExtraOrdinaria.
  EditExtraOrdinaria = Rounded(GetMontoCuotasExtras(0));
  EditIntExtras = Rounded(GetMontoCuotasExtras(1));
  MakeCalculoInteres();
}

void FinancingPlan::BuildCuotaExtra(Currency amount) {
  // Returns before the clear, so a zero or negative amount keeps the existing list.
  if (amount <= Currency()) return;
  ListaEspeciales.clear();
  TDataExtra node;
  node.TipoCuota = 1;
  node.Vencimiento = Date();
  node.MontoCuota = amount;
  node.MontoPresente = amount;
  node.MontoIntereses = amount;
  ListaEspeciales.push_back(node);
}

Currency FinancingPlan::GetCapitalMontoExtras() const {
  Currency sum;
  for (const TDataExtra& node : ListaEspeciales) sum += node.MontoPresente;
  return sum;
}

Currency FinancingPlan::GetMontoCuotasExtras(int which) const {
  Currency sum;
  // Zero selects the face amounts; any other value selects the interest.
  for (const TDataExtra& node : ListaEspeciales) sum += which == 0 ? node.MontoCuota : node.MontoIntereses;
  return sum;
}

void FinancingPlan::DisposeFinanciamiento() {
  ListaEspeciales.clear();
  ListaGiros.clear();
  ClearCuotasExtras();
  EditExtraOrdinaria = Currency();
  LoadDevolucion = false;
}

// --- Bills ---

Currency FinancingPlan::MontoGiros() const { return EditTotal - EditInicial - EditExtraOrdinaria; }

Currency FinancingPlan::SumaGiros() const {
  Currency sum;
  for (const TDataExtra& node : ListaGiros) sum += node.MontoCuota;
  return sum;
}

TDateTime FinancingPlan::VencimientoGiro(int k) const {
  TDateTime first = 0;
  // Zero stands for an unreadable first date; CleanPageGiros shows it as empty text.
  if (!ParseDate(EditFirstCuota, first)) return 0;
  if (k <= 1) return first;
  // Dates are counted from the first bill, not the previous one: every 15 days puts bill 3 at 30
  // days. By month, a first bill on 31 January is followed by the last day of February and then 31
  // March.
  if (RegGiros.DiasGiros != 30) return first + static_cast<double>(k - 1) * RegGiros.DiasGiros;
  return AddMonths(first, k - 1);
}

Currency FinancingPlan::GetMontoCuota() const {
  const int k = static_cast<int>(ListaGiros.size()) + 1;
  const Currency rest = MontoGiros() - SumaGiros();
  // The last bill takes whatever is left, so the bills add up exactly: 100.00 in three gives
  // 33.33, 33.33 and 33.34.
  if (k == GetRealCuotas()) return rest;
  return rest >= TotalCuota ? TotalCuota : rest;
}

void FinancingPlan::CleanPageGiros(bool prefill) {
  // Without prefill the entry fields stay and just the two amounts are refreshed. Label7 is more
  // than display: LetrasDiferentes reads it back.
  if (prefill) {
    const int k = static_cast<int>(ListaGiros.size()) + 1;
    char document[32];
    std::snprintf(document, sizeof document, "%03d/%03d", k, GetRealCuotas());
    EDocumentoGiro = document;
    const TDateTime due = VencimientoGiro(k);
    EVenceGiros = due == 0 ? std::string() : DateToStr(due);
    EMontoGiros = GetMontoCuota();
    EDetalleGiro = LastDetalle;
  }
  Label7 = FormatAmount(MontoGiros());
  Label9 = FormatAmount(MontoGiros() - SumaGiros());
}

bool FinancingPlan::IncluirGiro() {
  const Currency rest = MontoGiros() - SumaGiros();
  // Capped before the checks, so once nothing is left to bill the amount becomes zero and is
  // refused below.
  if (EMontoGiros > rest) EMontoGiros = rest;
  TDateTime due = 0;
  if (!CheckDueDate(EVenceGiros, due)) return false;
  if (EMontoGiros == Currency()) {
    Warn("Indique un monto para la cuota.");
    return false;
  }
  if (Trimmed(EDocumentoGiro).empty()) {
    Warn("Indique una referencia para el documento.");
    return false;
  }
  if (EMontoGiros < Currency()) return false;
  // Kept as the proposed detail of the next bill.
  LastDetalle = EDetalleGiro;
  TDataExtra node;
  node.TipoCuota = 0;
  node.Vencimiento = due;
  node.MontoCuota = Rounded(EMontoGiros);
  node.Documento = EDocumentoGiro;
  node.Detalle = EDetalleGiro;
  ListaGiros.push_back(node);
  BorrarGiroEnabled = true;
  const bool more = GetRealCuotas() > static_cast<int32_t>(ListaGiros.size());
  IncluirGiroEnabled = more;
  IncluirTodasEnabled = more;
  CleanPageGiros(more);
  return true;
}

void FinancingPlan::IncludeTodas() {
  while (static_cast<int32_t>(ListaGiros.size()) + 1 <= GetRealCuotas()) {
    // Each bill added prefills the next one, so the loop needs no input. It must stop at a
    // refusal, because the list would not grow and the loop would not end.
    if (!IncluirGiro()) break;
  }
  IncluirGiroEnabled = false;
  IncluirTodasEnabled = false;
}

void FinancingPlan::CancelarGiros() {
  // Cleared before CleanPageGiros, which takes the next number and the remaining amount from the
  // list.
  ListaGiros.clear();
  BorrarGiroEnabled = false;
  CleanPageGiros(true);
  IncluirGiroEnabled = true;
  IncluirTodasEnabled = true;
}

void FinancingPlan::EliminarFinanciamiento() {
  if (MessageDlg("Eliminar emisión de Cuotas ?", mtConfirmation, mbYes | mbNo) == mrYes) CancelarGiros();
}

bool FinancingPlan::LetrasDiferentes() const {
  // True means the bills no longer fit the plan: none exist, or the first date, the count or the
  // amount to bill has changed. Label7 serves as the memory of the amount last laid out.
  if (ListaGiros.empty()) return true;
  TDateTime first = 0;
  if (!ParseDate(EditFirstCuota, first) || ListaGiros.front().Vencimiento != first) return true;
  if (static_cast<int32_t>(ListaGiros.size()) != GetRealCuotas()) return true;
  // Any difference of a ten-thousandth is more than 0.00001.
  return MontoGiros() != LabelAmount(Label7);
}

bool FinancingPlan::InicializarCalculoGiros() {
  TDateTime first = 0;
  if (!ParseDate(EditFirstCuota, first) || first < FechaActual) {
    Warn("Indique una fecha válida de vencimiento para la primera cuota.");
    return false;
  }
  Page = TPage::Bills;
  // Compared before CleanPageGiros runs below, because that overwrites Label7 with the current
  // amount and would hide the change.
  if (LetrasDiferentes()) {
    CancelarGiros();
    IncludeTodas();
  }
  const bool more = GetRealCuotas() > static_cast<int32_t>(ListaGiros.size());
  CleanPageGiros(more);
  return true;
}

void FinancingPlan::SalirGiros() { Page = TPage::Main; }

// --- Accepting ---

bool FinancingPlan::OkMontoGiros() {
  TDateTime first = 0;
  if (!ParseDate(EditFirstCuota, first) || first < FechaActual) {
    Warn("Indique una fecha válida para el vencimiento de la primera cuota");
    return false;
  }
  if (LetrasDiferentes()) {
    // Rebuilding opens the bills page and still returns false, so the new bills are seen first;
    // accepting again succeeds once they match the plan.
    InicializarCalculoGiros();
    return false;
  }
  return true;
}

bool FinancingPlan::Aceptar() {
  // A plan marked by LoadDevolucion is accepted as it stands, without the checks below.
  if (LoadDevolucion) {
    OkFinanciamiento = true;
    return true;
  }
  const Currency minimum_percent = RegGiros.MtoInicial;
  if (minimum_percent > Currency()) {
    // The percentage applies to down payment plus balance: 20 percent with 150.00 down and 850.00
    // financed requires 200.00, so it is refused.
    const Currency minimum = Rounded(Percent(minimum_percent, EditInicial + EditSaldo));
    if (EditInicial < minimum) {
      MessageDlg("La inicial mínima permitida es de " + FormatAmount(minimum) + " (" + FormatAmount(minimum_percent) +
                     "%)",
                 mtInformation, mbOK);
      OkFinanciamiento = false;
      return false;
    }
  }
  // Checked before the bills, which could not be laid out without a count.
  if (GetRealCuotas() <= 0) {
    Warn("Indique el número de cuotas.");
    OkFinanciamiento = false;
    return false;
  }
  OkFinanciamiento = OkMontoGiros();
  return OkFinanciamiento;
}
