// ClassicPaymentModel: the lines that do not come from the entry row:
// advances chosen from the ledger, the note of a return, the other-tax
// withholding vouchers and the financing of the remaining balance.
#include <algorithm>

#include "core/al_salir.h"
#include "core/data/data_modules.h"
#include "core/data/stored_document.h"
#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/system_messages.h"
#include "documents/payments/classic_payment_model.h"
#include "engine/dataset/fields.h"

namespace {

constexpr int kMaximoTransacciones = 46;

std::string AmountText(Currency value) {
  return value.ToFixedString(Settings().DecimalAllowMto, FormatSettings().DecimalSeparator);
}

// A withholding of another tax than the value-added tax: from a voucher
// (locked) or taken back from a stored document.
bool IsOtherTaxWithholding(const TRegMontoCancelado& line) {
  return line.OrigenPago == 0 && line.Tipo == 4 && !line.EsNodoIVA;
}

// The lines the voucher dialog made, replaced as a group.
bool IsVoucherLine(const TRegMontoCancelado& line) { return IsOtherTaxWithholding(line) && line.NoAlterar; }

}  // namespace

// ---- Advances.

bool ClassicPaymentModel::HasAdelanto() const {
  // The same pair of values that IncluirAdelantos gives its line; one such line is enough to block
  // a second offer of advances.
  return std::any_of(Lines.begin(), Lines.end(),
                     [](const auto& line) { return line->OrigenPago == 0 && line->Tipo == 6; });
}

bool ClassicPaymentModel::B_AdelantosClick() {
  if (HasAdelanto()) {
    MessageDlg("Ya existen adelantos aplicados. Para cambiarlos borre el renglón", mtWarning, mbOK);
    return false;
  }
  // Reads all the customer's or supplier's ledger rows that fit the authorised person, and leaves
  // the total in SaldoAdelantos for the panel.
  if (ReadAdelantos(false) <= Currency()) {
    UsersMessage(kArchivoSinInformacion);
    return false;
  }
  ShowPanelAdelantos();
  return true;
}

// Makes the same offer as the button but unasked, so it stays silent when there is nothing to
// offer. It reads by type, and the result tells whether the panel was opened.
bool ClassicPaymentModel::TimerLoadTimer() {
  if (!WarningAdelantos || HasAdelanto()) return false;
  if (ReadAdelantos(true) <= Currency()) return false;
  ShowPanelAdelantos();
  return true;
}

// Adds up the open advances in the currency group being paid, from payables or receivables.
// by_kind chooses the index: customer and type, or customer and authorised person. Each index
// narrows just part of the condition, and the loop tests the rest.
Currency ClassicPaymentModel::ReadAdelantos(bool by_kind) {
  const bool payables = FromCompras || OrigenModulo == 1;
  const std::string p = payables ? "FCP" : "FCC";
  SaldoAdelantos = Currency();
  nuxtor::TNUXTORTable& table = AccountLedger(modules_, payables);
  TTableStateGuard guard(table);
  // Gives the meter its closing -1 on every way out, an exception included.
  TAlSalir meter_off([this] {
    if (Meter) Meter(-1);
  });
  if (by_kind) {
    table.SetIndexName(p + "_KEYTIPO");
    table.SetRange({nuxtor::Variant(ClienteOrigen), nuxtor::Variant(int32_t{6})},
                   {nuxtor::Variant(ClienteOrigen), nuxtor::Variant(int32_t{6})});
  } else {
    table.SetIndexName(payables ? "FCP_KEYAUTORIZADOS" : "FCC_KEYAUTORIZADOS");
    nuxtor::TKeyValues key = {nuxtor::Variant(ClienteOrigen)};
    // With no authorised person the key stays at the customer alone, and the range covers all of
    // that customer's rows.
    if (!payables && !AutorizadoOrigen.empty()) key.push_back(nuxtor::Variant(AutorizadoOrigen));
    table.SetRange(key, key);
  }
  if (Meter) Meter(0);
  nuxtor::TField& tipo = *table.FieldByName(p + "_TIPOTRANSACCION");
  nuxtor::TField& monto_ext = *table.FieldByName(p + "_MONTOMONEDAEXT");
  nuxtor::TField& saldo_ext = *table.FieldByName(p + "_SALDOMONEDAEXT");
  nuxtor::TField& saldo = *table.FieldByName(p + "_SALDODOCUMENTO");
  nuxtor::TField& numero = *table.FieldByName(p + "_NUMERO");
  nuxtor::TField* autorizado = payables ? nullptr : table.FieldByName("FCC_CODAUTORIZADO");
  // True when the payment is being made in the second currency group of an imported document.
  const bool second = EsImportada && GroupMoneda == 1;
  for (table.First(); !table.Eof(); table.Next()) {
    if (!by_kind && tipo.AsInteger() != 6) continue;
    if (by_kind && autorizado != nullptr && !AutorizadoOrigen.empty() && autorizado->AsString() != AutorizadoOrigen)
      continue;
    // A row counts as foreign only if both its foreign amount and foreign balance are above zero.
    // One with foreign amount 100 and balance 40 adds 40 when the second group is paid, and is
    // passed over otherwise.
    const bool foreign = monto_ext.AsCurrency() > Currency() && saldo_ext.AsCurrency() > Currency();
    if (foreign != second) continue;
    SaldoAdelantos += foreign ? saldo_ext.AsCurrency() : saldo.AsCurrency();
    DocumentoAdelantos = numero.AsString();
  }
  if (Meter) Meter(100);
  return SaldoAdelantos;
}

void ClassicPaymentModel::ShowPanelAdelantos() {
  const std::string format = "%15." + std::to_string(Settings().DecimalAllowMto) + "N";
  PanelAdelantos.Saldo = GetMonedaLocal() + " " + Format(format, {SaldoAdelantos});
  const Currency rest = GetRest();
  // Proposes the smaller of the two amounts: with advances of 50, a rest of 80 proposes 50 and a
  // rest of 30 proposes 30.
  PanelAdelantos.Monto = rest > SaldoAdelantos ? SaldoAdelantos : rest;
  PanelAdelantos.Maximo = SaldoAdelantos;
  PanelAdelantos.Visible = true;
  // The list starts empty and disabled; IncluirAdelantos refuses to work until TimerAdelantosTimer
  // has filled it.
  AdelantosFilled = false;
  DisplayAdelantos.clear();
  DisplayAdelantosEnabled = false;
  MontoAsignado.clear();
}

// An amount above the maximum is lowered, not refused. Zero or less, or a list already holding ten
// lines, closes the panel and returns false.
bool ClassicPaymentModel::PanelAdelantosAceptar(Currency amount) {
  if (amount > PanelAdelantos.Maximo) amount = PanelAdelantos.Maximo;
  PanelAdelantos.Monto = amount;
  if (amount > Currency() && ItemCount() <= 9) return true;
  CancelarBotonAdelantos();
  return false;
}

void ClassicPaymentModel::CancelarBotonAdelantos() {
  PanelAdelantos.Visible = false;
  AdelantosFilled = false;
}

// Fills the check list with the single advances behind the total. The inner block ends the table
// guard and the meter before the list is enabled.
void ClassicPaymentModel::TimerAdelantosTimer() {
  const bool payables = FromCompras || OrigenModulo == 1;
  const std::string p = payables ? "FCP" : "FCC";
  DisplayAdelantos.clear();
  DisplayAdelantosEnabled = false;
  MontoAsignado.clear();
  nuxtor::TNUXTORTable& table = AccountLedger(modules_, payables);
  {
    TTableStateGuard guard(table);
    TAlSalir meter_off([this] {
      if (Meter) Meter(-1);
    });
    table.SetIndexName(p + "_KEYTIPO");
    table.SetRange({nuxtor::Variant(ClienteOrigen), nuxtor::Variant(int32_t{6})},
                   {nuxtor::Variant(ClienteOrigen), nuxtor::Variant(int32_t{6})});
    if (Meter) Meter(0);
    nuxtor::TField& saldo = *table.FieldByName(p + "_SALDODOCUMENTO");
    nuxtor::TField& saldo_ext = *table.FieldByName(p + "_SALDOMONEDAEXT");
    nuxtor::TField& moneda = *table.FieldByName(p + "_MONEDA");
    nuxtor::TField& numero = *table.FieldByName(p + "_NUMERO");
    nuxtor::TField& fecha = *table.FieldByName(p + "_FECHAEMISION");
    nuxtor::TField& memo = *table.FieldByName(p + "_DESCRIPCIONMOV");
    nuxtor::TField& autoinc = *table.FieldByName("BASE_AUTOINCREMENT");
    nuxtor::TField* autorizado = payables ? nullptr : table.FieldByName("FCC_CODAUTORIZADO");
    const bool second = EsImportada && GroupMoneda == 1;
    const std::string local = Settings().CodigoMonedaLocal;
    for (table.First(); !table.Eof(); table.Next()) {
      if (saldo.AsCurrency() <= Currency()) continue;
      // Skips a local-currency row when the second group is paid and a foreign one when it is not,
      // so the list holds balances that can be added together.
      if ((moneda.AsString() == local) == second) continue;
      if (autorizado != nullptr && !AutorizadoOrigen.empty() && autorizado->AsString() != AutorizadoOrigen) continue;
      TNodoAplicarAdelanto node;
      node.NDocumento = numero.AsString();
      node.NFecha = fecha.AsDateTime();
      node.NAutoInc = autoinc.AsInteger();
      node.NSaldo = second ? saldo_ext.AsCurrency() : saldo.AsCurrency();
      node.AdelantoMoneda = moneda.AsString();
      ArrayDetalle lines{};
      SplitMemoLines(memo.AsString(), lines);
      // Just the first line of the description is shown.
      node.NDetalle = lines[0].str();
      DisplayAdelantos.push_back(std::move(node));
    }
    if (Meter) Meter(100);
  }
  DisplayAdelantosEnabled = !DisplayAdelantos.empty();
  // Set even when no advance was found: it says that the reading is done, not that there are rows.
  AdelantosFilled = true;
}

void ClassicPaymentModel::CheckAdelanto(std::size_t index, bool checked) {
  if (index >= DisplayAdelantos.size()) return;
  DisplayAdelantos[index].Marcado = checked;
  // The sum is rebuilt from all marked nodes, so checking the same one twice cannot count it
  // twice.
  Currency sum;
  for (const TNodoAplicarAdelanto& node : DisplayAdelantos)
    if (node.Marcado) sum += node.NSaldo;
  MontoAsignado = "Monto Asignado : " + CurrToStr(sum);
}

bool ClassicPaymentModel::IncluirAdelantos() {
  if (!AdelantosFilled) return false;
  Currency sum;
  for (const TNodoAplicarAdelanto& node : DisplayAdelantos)
    if (node.Marcado) sum += node.NSaldo;
  // The line never takes more than the marked advances hold: 50 accepted with 20 and 15 marked
  // becomes 35.
  if (PanelAdelantos.Monto > sum) PanelAdelantos.Monto = sum;
  bool added = false;
  // With nothing marked no line is made, yet the panel is still closed and the result is false.
  if (sum > Currency()) {
    auto line = std::make_shared<TRegMontoCancelado>();
    line->OrigenPago = 0;
    line->Tipo = 6;
    line->NamePago = "Adelantos";
    line->Monto = line->MontoBsViejos = PanelAdelantos.Monto;
    line->CodeDetalle = DocumentoAdelantos;
    line->MontoPorcent = GetTotalOperacion(false, 0);
    line->NoAlterar = true;
    InsertTop(line);
    ActiveVisor(*line);
    added = true;
  }
  DisablePanel();
  Row.MontoText = AmountText(GetRest());
  UpdateStatusCancelado();
  CheckStatusBotones();
  CancelarBotonAdelantos();
  return added;
}

// ---- Notes of returns.

NoteSpreader* ClassicPaymentModel::AplicarNotasDeCreditoDebito() {
  // An earlier loading that left the list disabled means there is nothing to apply, so the user is
  // told and gets no spreader.
  if (Notas && Notas->Loaded && !Notas->ListEnabled) {
    UsersMessage(kArchivoSinInformacion);
    return nullptr;
  }
  // Created once and kept, so the marks survive reopening. The amounts and factors below are set
  // again on each call because the rest may have changed meanwhile. The model owns the spreader;
  // the returned pointer is only lent.
  if (!Notas) Notas = std::make_unique<NoteSpreader>(modules_, SourceDocument, ClienteOrigen, AutorizadoOrigen);
  Notas->OrigenFactor = EsImportada && GroupMoneda == 0 ? 0 : 1;
  Notas->FactorAplicado = SourceFactor;
  Notas->SourceMonto = GetRest();
  Notas->ActiveMonedaExt = EsImportada && GroupMoneda == 1;
  return Notas.get();
}

void ClassicPaymentModel::NotasAplicadas() {
  Currency rest = GetRest() - NotaAsignada();
  // A note larger than the rest proposes zero: rest 100 with 130 assigned gives 0, not -30.
  if (rest < Currency()) rest = Currency();
  Row.MontoText = AmountText(rest);
}

// ---- Other-tax withholdings.

bool ClassicPaymentModel::HasRetencionesCreadas() const {
  return std::any_of(Lines.begin(), Lines.end(), [](const auto& line) { return IsOtherTaxWithholding(*line); });
}

void ClassicPaymentModel::DeleteRetencionesCreadas() {
  // Removes just the locked lines; a withholding taken back from a stored document stays, although
  // HasRetencionesCreadas counts it too.
  std::erase_if(Lines, [](const auto& line) { return IsVoucherLine(*line); });
}

void ClassicPaymentModel::InsertObjectRetenciones(
    const std::array<RegistroRetencion, WithholdingVoucherSet::kEntries>& entries) {
  DeleteRetencionesCreadas();
  // Must follow the deletion and precede the reading of MontoCancelado, so that the replaced
  // vouchers are not counted as paid.
  UpdateStatusCancelado();
  Currency paid = MontoCancelado;
  const Currency total = GetTotalOperacion(false, 0);
  bool skipped = false;
  // Runs backwards because each line goes in through InsertTop, which makes slot 0 the last one
  // inserted. When room is short, the higher slots are therefore served first.
  for (int slot = WithholdingVoucherSet::kEntries - 1; slot >= 0; --slot) {
    const RegistroRetencion& entry = entries[static_cast<std::size_t>(slot)];
    if (entry.RRetencion <= Currency()) continue;
    // Without change allowed, a voucher may not exceed the total: with 100 due and 90 paid, a net
    // of 15 is skipped, but a following one of 8 still fits.
    if (!AllowVuelto && total < paid + entry.Neto()) {
      skipped = true;
      continue;
    }
    if (ItemCount() >= 10) {
      UsersMessage(kMaximoTransacciones);
      // Vouchers inserted before the limit was reached stay in the list.
      break;
    }
    auto line = std::make_shared<TRegMontoCancelado>();
    line->OrigenPago = 0;
    line->Tipo = 4;
    line->NamePago = "Retenciones";
    line->IndexComboPago = GetRealIndex(4);
    line->Monto = line->MontoBsViejos = entry.Neto();
    line->MontoPorcent = entry.RRetencionMontoPorc;
    line->MontoBaseRet = entry.RRetencionBase;
    // The subtrahend rides in the release date's place, as stored payments
    // carry it to posting.
    line->Liberacion = entry.RRetencionSustraendo.ToDouble();
    line->CodeBanco = std::to_string(entry.RCodClasReten);
    line->DescripBanco = entry.RDescripClasReten;
    line->CodeDetalle = entry.RDetReten[0];
    line->RandomPosTran = entry.RAutoIncRetencion;
    line->NoAlterar = true;
    InsertTop(line);
    paid += line->Monto;
  }
  if (skipped)
    MessageDlg("Las retenciones no pudieron ser incluidas porque superan el monto de la operación,", mtWarning, mbOK);
  DisablePanel();
  // Selects the last line but one, and never goes below 0: five items give 3, one item gives 0.
  ItemIndex = std::max(0, ItemCount() - 2);
  Row.MontoText = AmountText(GetRest());
  UpdateStatusCancelado();
  CheckStatusBotones();
}

// ---- Financing.

bool ClassicPaymentModel::SaldoFinanciar(Currency& inicial, Currency& saldo, Currency& factor) {
  factor = Currency::FromInteger(1);
  inicial = GetMontoCancelado();
  // The amount paid is converted for group 0 (20 at a factor of 36 gives 720), while group 1 keeps
  // its amount and hands the factor to the caller. All three outputs are filled even when the
  // result is false.
  if (EsImportada && GroupMoneda == 0) inicial = inicial * SourceFactor;
  if (EsImportada && GroupMoneda == 1) factor = SourceFactor;
  saldo = GetRest();
  if (saldo > Currency()) return true;
  MessageDlg("No existe saldo a financiar.", mtInformation, mbOK);
  return false;
}

bool ClassicPaymentModel::InsertFinanciamiento(Currency amount, Currency total_financiamiento) {
  // The label is set before the line limit is tested, so it changes even when the financing is
  // refused.
  LabelInteres = TrimI(Format("%20." + std::to_string(Settings().DecimalAllowMto) + "N", {total_financiamiento}),
                       false, '\0');
  if (ItemCount() >= 10) {
    UsersMessage(kMaximoTransacciones);
    return false;
  }
  auto line = std::make_shared<TRegMontoCancelado>();
  line->OrigenPago = 0;
  line->Tipo = 5;
  line->NamePago = "Financiamiento";
  // The amount is taken as given, without a comparison with the rest, so the caller must have
  // settled it beforehand.
  line->Monto = line->MontoBsViejos = amount;
  line->NoAlterar = true;
  InsertTop(line);
  ActiveVisor(*line);
  DisablePanel();
  UpdateStatusCancelado();
  CheckStatusBotones();
  return true;
}
