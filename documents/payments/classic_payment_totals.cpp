// ClassicPaymentModel: the operation total and the bases of percentage
// lines, line values, the paid amount and the change, the payment currency,
// foreign-currency kinds, and the lines a caller hands in.
#include <set>

#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "documents/payments/classic_payment_model.h"

namespace {

// Cut to the amount decimals (with their rounding).
Currency Cut(Currency value) { return TruncDecimalAllow(true, value, 0, true); }

}  // namespace

// Mode 1 answers the withholding base as it stands, and a mode other than 0 or 1 gives zero. Mode
// 0 gives the document total in the payment currency: the MontoMonedaExt set only while
// EsImportada holds and GroupMoneda is 0, the MontoMonedaLocal set otherwise. The taxes subtracted
// for `retencion` come from the same set, so currencies never mix.
Currency ClassicPaymentModel::GetTotalOperacion(bool retencion, uint8_t mode) const {
  if (mode == 1) return IvaBaseRetencion;
  if (mode != 0) return Currency();
  const bool converted = EsImportada && GroupMoneda == 0;
  Currency total = converted ? MontoMonedaExt : MontoMonedaLocal;
  if (retencion) total -= converted ? Impuesto1Ext + Impuesto2Ext : Impuesto1Local + Impuesto2Local;
  return total;
}

// An EsNodoIVA line also has Tipo 4, but mode 1 returns before the taxes are looked at, so the
// tax-free total applies only to the other built-in Tipo 4 lines.
Currency ClassicPaymentModel::LineBase(const TRegMontoCancelado& line) const {
  const bool withholding = line.OrigenPago == 0 && line.Tipo == 4;
  return GetTotalOperacion(withholding, line.EsNodoIVA ? 1 : 0);
}

// With a total of 1160.00 including 160.00 of taxes, a 2 % line of Tipo 4 is worth 1000.00 * 2 /
// 100 = 20.00, while a 75 % EsNodoIVA line over a base of 160.00 is worth 120.00.
Currency ClassicPaymentModel::LineValue(const TRegMontoCancelado& line) const {
  if (!line.PorcentMonto) return line.Monto;
  return Cut(Currency::MulDiv(LineBase(line), line.Monto, Currency::FromInteger(100)));
}

// The sum is rebuilt from all lines instead of being adjusted, so it is right after an insert, an
// edit, a deletion or a new base alike.
void ClassicPaymentModel::UpdateStatusCancelado() {
  MontoCancelado = Currency();
  for (const auto& line : Lines) MontoCancelado += LineValue(*line);
  LabelCancelado = FormatMonto(MontoCancelado);
  // A negative rest is the change: total 100.00 and paid 120.00 give -20.00, told as 20.00. An
  // unpaid rest tells zero.
  const Currency rest = GetTotalOperacion(false, 0) - MontoCancelado;
  const Currency change = rest >= Currency() ? Currency() : -rest;
  LabelVuelto = "Vuelto : " + VueltoEnDivisas(change);
  // EstaLaRetencionActiva: nothing but the withholding line.
  const bool only_withholding = ActivarRetencionIVA && Lines.size() == 1 && Lines[0]->EsNodoIVA;
  GroupMonedaEnabled = !NoSwithMonedas && (Lines.empty() || only_withholding);
}

Currency ClassicPaymentModel::GetRest() const {
  Currency rest = GetTotalOperacion(false, 0);
  // A line being edited is left out, so its own amount counts as still open while it is retyped.
  // An overpaid document gives zero, not a negative rest.
  for (const auto& line : Lines)
    if (!line->IsModify) rest -= LineValue(*line);
  return rest > Currency() ? rest : Currency();
}

// Depends on LabelCancelado being current, so UpdateStatusCancelado must have run after the last
// change. A label that cannot be parsed counts as nothing paid.
Currency ClassicPaymentModel::GetMontoCancelado() const {
  Currency paid;
  if (!TryStrToCurr(Convert_Mask(LabelCancelado, 0), paid)) paid = Currency();
  // An imported document paid in its first currency is answered in the other one: 400.00 with a
  // SourceFactor of 40 gives 10.00.
  if (EsImportada && GroupMoneda == 0) paid = Cut(DivCero(paid, SourceFactor));
  return paid;
}

std::string ClassicPaymentModel::GetMonedaLocal() const {
  return EsImportada && GroupMoneda == 1 ? SimboloMonedaExt : SimboloMonedaLocal;
}

std::string ClassicPaymentModel::TotalText() const {
  return TotalLabel + " : " + GetMonedaLocal() + " " + FormatMonto(GetTotalOperacion(false, 0));
}

std::string ClassicPaymentModel::VueltoEnDivisas(Currency change) const {
  const std::string text = FormatMonto(change);
  const Currency total = GetTotalOperacion(false, 0);
  // The program's factor serves only as a gate: a total that converts to nothing gets the plain
  // text. The figure is replaced below by one made with the factor of the line itself.
  const Currency program_factor = Currency::FromDouble(Settings().FactorAplicar);
  Currency rest_foreign = Cut(DivCero(total, program_factor));
  if (rest_foreign <= Currency()) return text;
  // UnaSolaMonedaExtranjera: the change is told in a foreign currency only
  // when the currency lines use one currency.
  std::set<std::string> codes;
  Currency factor;
  uint8_t op = 0;
  Currency sum;
  for (const auto& line : Lines) {
    if (line->OrigenPago != 1 || line->MontoBaseRet <= Currency()) continue;
    // The factor and the operator come from the first line of the first currency met. A second
    // code makes the set larger than one, and the plain local text is returned.
    if (codes.insert(line->CodeBanco.str()).second && codes.size() == 1) {
      factor = line->MontoBaseRet;
      op = line->RetenXServicio;
    }
    sum += line->MontoBsViejos;
  }
  if (codes.size() != 1) return text;
  rest_foreign = op == 0 ? Cut(DivCero(total, factor)) : Cut(total * factor);
  // The set holds one code here, so this lets through only a payment made of a single line; two
  // lines in the same currency also get the plain text.
  if (codes.size() != Lines.size()) return text;
  // A total of 4000.00 at factor 40 with operator 0 is 100.00 foreign. If 120.00 was handed over,
  // the local change of 800.00 is told together with 20.00.
  if (rest_foreign < sum) {
    // The local figure is the change itself: converting the foreign change
    // back would drift by a cent.
    return FormatMonto(change) + " o " + FormatMonto(sum - rest_foreign);
  }
  // The foreign money handed over does not exceed the converted total, so no change is told, even
  // if the local figures differ by rounding.
  return FormatMonto(Currency());
}

Currency ClassicPaymentModel::VerificarFactor(const TNodoTipoPago& kind) const {
  return EsImportada && GroupMoneda == 1 ? Currency::FromInteger(1) : kind.MonedaFactor;
}

// ToKindCurrency is the inverse, and both cut their result, so a round trip can lose a cent: with
// two decimals and factor 3, 100.00 becomes 33.33 and comes back as 99.99.
Currency ClassicPaymentModel::ConvertKind(const TNodoTipoPago& kind, Currency amount, Currency factor) const {
  return kind.OperadorMoneda == 0 ? Cut(amount * factor) : Cut(DivCero(amount, factor));
}

Currency ClassicPaymentModel::ToKindCurrency(const TNodoTipoPago& kind, Currency amount, Currency factor) const {
  return kind.OperadorMoneda == 0 ? Cut(DivCero(amount, factor)) : Cut(amount * factor);
}

Currency ClassicPaymentModel::RealMontoEfectivo(int32_t index, Currency typed) const {
  if (!IsCurrencyKind(index)) return typed;
  const TNodoTipoPago& kind = Kinds[static_cast<std::size_t>(index)];
  Currency amount = ConvertKind(kind, typed, VerificarFactor(kind));
  // NoMayorTransaccion: the exact foreign equivalent settles the total.
  const Currency total = GetTotalOperacion(false, 0);
  // Typing the 33.33 that stands for a total of 100.00 must settle it in full; without this test
  // the line would be worth 99.99 and leave a cent open.
  if (CompareNumber(ToKindCurrency(kind, total, kind.MonedaFactor), typed, 0)) amount = total;
  return amount;
}

bool ClassicPaymentModel::EditTipoCloseUp(int32_t index) {
  const int decimals = Settings().DecimalAllowMto;
  const char separator = FormatSettings().DecimalSeparator;
  if (IsCurrencyKind(index)) {
    const TNodoTipoPago& kind = Kinds[static_cast<std::size_t>(index)];
    Row.MontoText = ToKindCurrency(kind, GetRest(), VerificarFactor(kind)).ToFixedString(decimals, separator);
    return true;
  }
  // Without currency kinds the typed amount is kept. With them, an earlier choice may have left a
  // foreign figure in the field, so the rest is written again.
  if (!ExistenDivisas()) return false;
  Row.MontoText = GetRest().ToFixedString(decimals, separator);
  return true;
}

void ClassicPaymentModel::GroupMonedaClick(int32_t position) {
  GroupMoneda = position;
  Notas.reset();  // its balances were in the other currency
  // The flag is used up by one call. The new position and the dropped notes stand, but the texts,
  // the entry row and the sums are left alone.
  if (InsideCombo) {
    InsideCombo = false;
    return;
  }
  LabelTotal = TotalText();
  Row.MontoText =
      GetTotalOperacion(false, 0).ToFixedString(Settings().DecimalAllowMto, FormatSettings().DecimalSeparator);
  Row.KindIndex = Kinds.empty() ? -1 : 0;
  EditTipoChange(Row.KindIndex);
  // The base must follow the new currency before the lines are summed. This call returns early
  // when the withholding is off, so the sums are refreshed once more below.
  UpdateFactorRetencion();
  UpdateStatusCancelado();
}

// ---- Lines from the caller.

void ClassicPaymentModel::InsertaApartadosOperacion(const std::string& caption, uint8_t kind, Currency amount) {
  // Only the first line can come in this way; with a line already in the list the amount is
  // ignored.
  if (amount <= Currency() || !Lines.empty()) return;
  const Currency total = GetTotalOperacion(false, 0);
  auto line = std::make_shared<TRegMontoCancelado>();
  line->OrigenPago = 0;
  line->Tipo = kind;
  line->NamePago = caption;
  // Capped so that a deposit never produces change: 150.00 on a total of 100.00 enters as 100.00.
  line->Monto = amount > total ? total : amount;
  line->MontoBsViejos = line->Monto;
  line->MontoPorcent = total;
  line->NoAlterar = line->NoBorrar = true;
  InsertTop(line);
  ActiveVisor(*line);
  DisablePanel();
  Row.MontoText = GetRest().ToFixedString(Settings().DecimalAllowMto, FormatSettings().DecimalSeparator);
  UpdateStatusCancelado();
}

void ClassicPaymentModel::DisableRetencionIva() {
  if (ActivarRetencionIVA) UpdateStatusCancelado();
}

TRegMontoCancelado* ClassicPaymentModel::NodoRetencionIVA() const {
  for (const auto& line : Lines)
    if (line->EsNodoIVA) return line.get();
  return nullptr;
}

// A configured mode other than 0 starts the percentage at zero, except for returns. The line is
// inserted all the same, worth nothing until its percentage changes.
void ClassicPaymentModel::InsertNodoRetenciones() {
  if (IvaBaseRetencion <= Currency()) return;
  Currency percentage;
  if (FromCompras) {
    percentage = SettingInteger("MODORETENCIONCOMPRA") != 0 && SourceDocument != _DevCompras ? Currency()
                                                                                               : PorRetencionIVA;
  } else {
    percentage = SettingInteger("MODORETENCIONVENTA") != 0 && SourceDocument != _DevVentas
                     ? Currency()
                     : SettingCurrency("PORCENT_ESPECIAL");
  }
  auto line = std::make_shared<TRegMontoCancelado>();
  line->OrigenPago = 0;
  line->Tipo = 4;
  line->NamePago = "Retenciones";
  line->IndexComboPago = GetRealIndex(4);
  line->PorcentMonto = true;
  line->Monto = percentage;
  line->MontoBsViejos = percentage;
  line->EsNodoIVA = true;
  // These two are the line's own copies of the base; its value is worked out by LineValue from
  // IvaBaseRetencion, so both have to change together.
  line->MontoBaseRet = IvaBaseRetencion;
  line->MontoPorcent = IvaBaseRetencion;
  AsignarClasificacion(*line);
  InsertTop(line);
  UpdateStatusCancelado();
}

// Code and name are set together or not at all: with no code configured, or one whose row has no
// name, the line keeps its fields.
void ClassicPaymentModel::AsignarClasificacion(TRegMontoCancelado& line) {
  const int32_t code = SettingInteger(FromCompras ? "CLASIFICACION_RETENCION" : "CLASIFICACION_RETENCION_CLIENT");
  if (code == 0) return;
  const std::string name = Clasificaciones.FieldOf(std::to_string(code), "FCL_NOMBRE");
  if (name.empty()) return;
  line.CodeBanco = std::to_string(code);
  line.DescripBanco = name;
}

void ClassicPaymentModel::UpdateMontoRetencion() {
  IvaBaseRetencion = IvaBaseOriginal;
  if (TRegMontoCancelado* line = NodoRetencionIVA()) line->MontoBaseRet = line->MontoPorcent = IvaBaseRetencion;
}

void ClassicPaymentModel::UpdateFactorRetencion() {
  if (!ActivarRetencionIVA) return;
  // Each switch starts from IvaBaseBolivares, not from the previous result, so going back and
  // forth adds no rounding. A base of 10.00 with factor 40 is 400.00 in the first currency and
  // 10.00 in the second.
  IvaBaseOriginal = GroupMoneda == 0 ? IvaBaseBolivares * SourceFactor : IvaBaseBolivares;
  IvaBaseRetencion = IvaBaseOriginal;
  if (TRegMontoCancelado* line = NodoRetencionIVA()) line->MontoBaseRet = line->MontoPorcent = IvaBaseRetencion;
  UpdateStatusCancelado();
}
