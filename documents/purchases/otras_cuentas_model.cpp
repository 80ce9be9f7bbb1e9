/*
 * Keeps the values of the entry panel and the list of records written from it. The window sets the
 * public fields and then calls the method for what the user did; EditMontoExit leads to
 * RecalcCostoOperacion, which works out taxes, withholding, total and balance from the amount and
 * its bases. B_Insertar009Click checks the panel and writes it into list_, while
 * ListTransaccionesClick brings a record back. Each tax is held as a flag (rate or amount), the
 * figure given and the resulting tax, and these have to change together.
 */
#include "documents/purchases/otras_cuentas_model.h"

#include <algorithm>
#include <cmath>

#include "core/kelvo_library.h"
#include "core/menu_tables.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "core/whole_number.h"

namespace {

// An empty text counts as blank too. The cast keeps bytes above 127, as in accented letters, from
// turning negative where char is signed and so passing for blanks.
bool Blank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) <= 32; });
}

// The width counts bytes; a shorter text comes back whole.
std::string Cut(const std::string& text, std::size_t width) { return text.substr(0, std::min(text.size(), width)); }

Currency Cut(Currency value) { return TruncDecimalAllow(true, value, Settings().DecimalAllowMto, false); }

// With DecimalAllowMto at 2 the pattern reads "%15.2N".
std::string Formatted(Currency value) {
  return TrimI(Format("%15." + std::to_string(Settings().DecimalAllowMto) + "N", {value}), false, '\0');
}

}  // namespace

OtrasCuentasModel::OtrasCuentasModel() {
  TDateTime today = 0;
  // If the system date does not parse, the three dates keep 0, which the date methods below take
  // as no date.
  if (TryStrToDate(Settings().FechaSistema, today)) FEmision = FVencimiento = FechaLibro = today;
  Impuesto1Visible = Settings().Impuesto1;
  Impuesto2Visible = Settings().Impuesto2;
  RetencionVisible = Settings().ContribuyenteEsp;
  ResetTaxes();
}

// With a rate the tax stays zero until RecalcCostoOperacion applies it to the base, so a caller
// that needs totals runs that next, as CleanTransaction does. Retencion is not reset.
void OtrasCuentasModel::ResetTaxes() {
  const TKelvoSettings& s = Settings();
  PorcImp1 = s.PorcentImpuesto1;
  MtoImp1 = s.MtoIva1;
  PorcImp2 = s.PorcentImpuesto2;
  MtoImp2 = s.MtoIva2;
  // A rate shows as its text until the first computation; an amount is the amount.
  Impuesto1 = PorcImp1 ? Currency() : MtoImp1;
  Impuesto2 = PorcImp2 ? Currency() : MtoImp2;
}

// With Monto and BaseImponible 100, tax 1 shown at 16%, tax 2 hidden and Retencion 75, Impuesto1
// becomes 16, TotalMonto 116, MtoRetencion 12 and Saldo 104. The withholding is a share of the
// taxes, not of the amount, and lowers the balance but not the total.
void OtrasCuentasModel::RecalcCostoOperacion() {
  MtoRetencion = Currency();
  // The bases themselves are lowered: with Monto 80 a base of 100 becomes 80, and it does not grow
  // back when Monto does.
  if (!AllowBaseMayor) {
    BaseImponible = std::min(BaseImponible, Monto);
    BaseImponible2 = std::min(BaseImponible2, Monto);
  }
  Currency total = Monto;
  if (Impuesto1Visible) {
    // Only a rate is worked out again; a tax given as an amount stays as typed, whatever the base.
    if (PorcImp1) Impuesto1 = Cut(Currency::MulDiv(BaseImponible, MtoImp1, kCien));
    total += Impuesto1;
  }
  if (Impuesto2Visible) {
    if (PorcImp2) Impuesto2 = Cut(Currency::MulDiv(BaseImponible2, MtoImp2, kCien));
    total += Impuesto2;
  }
  TotalMonto = total;
  if (RetencionVisible && Retencion > Currency()) {
    // A hidden tax may still hold a value. It was left out of the total, so it must not be
    // withheld on either.
    const Currency t1 = Impuesto1Visible ? Impuesto1 : Currency();
    const Currency t2 = Impuesto2Visible && (ModoIva == "1" || ModoIva == "2") ? Impuesto2 : Currency();
    MtoRetencion = Cut(Currency::MulDiv(t1 + t2, Retencion, kCien));
    LabelIVA = Formatted(MtoRetencion);
  }
  // A balance set before is replaced here and starts again at its maximum.
  SaldoMax = Saldo = total - MtoRetencion;
  EditDocumentoChange();
}

// Has to run after a change of Documento or TotalMonto, since InsertarEnabled is set nowhere else.
// A document of spaces alone still enables the button and is stopped later by OkTransaction.
void OtrasCuentasModel::EditDocumentoChange() {
  InsertarEnabled = !Documento.empty() && TotalMonto > Currency();
}

// On arrival the tax field holds what was typed, which may be a rate. It is saved as the rate
// before the tax is overwritten: 16 typed with "%" on a base of 200 leaves MtoImp1 at 16 and
// Impuesto1 at 32.
void OtrasCuentasModel::EditMontoExit(int tag, bool percent) {
  if (tag == 2 || tag == 3) {
    const bool first = tag == 2;
    bool& porc = first ? PorcImp1 : PorcImp2;
    Currency& rate = first ? MtoImp1 : MtoImp2;
    Currency& tax = first ? Impuesto1 : Impuesto2;
    porc = percent;
    rate = tax;
    if (percent) tax = Cut(Currency::MulDiv(first ? BaseImponible : BaseImponible2, rate, kCien));
  } else if (tag != 0 && tag != 6) {
    return;  // a base computes nothing
  }
  RecalcCostoOperacion();
}

// The "%" has to be in the text, because `percent` in EditMontoExit rests on it: without the sign
// a rate of 16 would come back as an amount of 16.
std::string OtrasCuentasModel::TaxEnterText(int tax) const {
  const bool porc = tax == 1 ? PorcImp1 : PorcImp2;
  const Currency value = tax == 1 ? (porc ? MtoImp1 : Impuesto1) : (porc ? MtoImp2 : Impuesto2);
  const std::string text = value.ToFixedString(std::max(0, Settings().DecimalAllowMto));
  return porc ? text + "%" : text;
}

Currency OtrasCuentasModel::MaximoAlEntrar(int tag) const {
  if (tag == 1) return AllowBaseMayor ? Currency::Parse("9999999999999.99") : Monto;
  if (tag == 5) return TotalMonto - MtoRetencion;
  return Currency::Parse("9999999999999.99");
}

// The first failed test ends the check. A zero total refuses without a message.
bool OtrasCuentasModel::OkTransaction() {
  if (!Proveedor.Activo) {
    if (Message)
      Message("La selección de " + MenuCaption("Menu_Proveedores") +
              "se encuentra inactivo. La transacción no puede ser incluida");
    return false;
  }
  if (Blank(Documento)) {
    if (SystemMessage) SystemMessage(67);
    return false;
  }
  return TotalMonto != Currency();
}

// The issue date may equal the book date or the period's end but not pass either. If the period's
// end does not parse, only the book date is compared.
bool OtrasCuentasModel::OkFechaLibro() {
  TDateTime end = 0;
  const bool has_end = TryStrToDate(Settings().FechaFinPeriodo, end);
  if (FEmision > FechaLibro || (has_end && FEmision > end)) {
    if (Message) Message("Fecha de inclusión en el libro de compras no es válida para el período en curso.");
    return false;
  }
  return true;
}

void OtrasCuentasModel::CheckMonedas() {
  const TKelvoSettings& s = Settings();
  if (!s.ManageMonedas || s.CodigoMonedaLocal.empty()) return;
  bool offered = false;
  if (!Proveedor.Moneda.empty() && Proveedor.Moneda != s.CodigoMonedaLocal && BuscarMoneda) {
    if (const std::optional<TOtrasMoneda> m = BuscarMoneda(Proveedor.Moneda)) {
      MonedaNombres = {s.MonedaLocal, m->Descripcion};
      FactorCambio = m->Factor;
      Moneda2 = m->Code;
      offered = true;
    }
  }
  // The choice falls back to the local currency, so a caller restoring a record applies its
  // currency after this method.
  MonedaIndex = 0;
  FactorEnabled = false;
  MonedaVisible = offered;
}

void OtrasCuentasModel::Edit_MonedaChange(int index) {
  MonedaIndex = index == 1 ? 1 : 0;
  FactorEnabled = MonedaIndex == 1;
}

void OtrasCuentasModel::B_Insertar009Click(int tag) {
  GrabarEnabled = false;
  if (!OkTransaction()) return;
  if (PeriodoNoOk && PeriodoNoOk(FormatDateTime("dd/mm/yyyy", FEmision))) return;
  if (!OkFechaLibro()) return;
  // Insertar fills this local record, which joins the list only at the end. Grabar writes straight
  // into the selected record, so the fields skipped below, such as a tax switched off, keep their
  // stored values.
  TRegOtrasTransacciones fresh;
  TRegOtrasTransacciones* r = &fresh;
  if (tag == 1) {
    if (Selected < 0 || Selected >= static_cast<int>(list_.size())) return;
    r = &list_[Selected];
  }
  const TKelvoSettings& s = Settings();
  r->FactorCambio = kUno;
  r->CodeP = Cut(Proveedor.Codigo, 20);
  r->CodeN = Cut(Proveedor.Nombre, 60);
  r->Documento = Cut(Documento, 30);
  r->NoControl = Cut(Control, 20);
  // Every line in its place: a blank one is stored empty.
  for (std::size_t i = 0; i < r->Memo.size(); ++i) r->Memo[i] = Blank(Memo[i]) ? std::string() : Cut(Memo[i], 80);
  r->FEmision = FEmision;
  r->FVence = FVencimiento;
  r->FLibro = FechaLibro;
  r->ItemOp = static_cast<uint8_t>(MonedaIndex);
  const int32_t local = WholeNumber<int32_t>(s.CodigoMonedaLocal).value_or(0);
  if (MonedaVisible && MonedaIndex == 1) {
    r->MonedaOperacion = Moneda2;
    r->FactorCambio = FactorCambio;
  } else {
    r->MonedaOperacion = local;
  }
  r->Monto = Monto;
  r->BaseImponible = BaseImponible;
  r->BaseImponible2 = BaseImponible2;
  if (s.Impuesto1) {
    // A zero rate marks a tax given as an amount; ListTransaccionesClick reads it back that way.
    r->PImpuesto1 = PorcImp1 ? MtoImp1 : Currency();
    r->MImpuesto1 = Impuesto1;
  }
  if (s.Impuesto2) {
    r->PImpuesto2 = PorcImp2 ? MtoImp2 : Currency();
    r->MImpuesto2 = Impuesto2;
  }
  r->PorcRetencionIva = Retencion;
  r->MontoRetencionIVA = MtoRetencion;
  r->TotalOperacion = TotalMonto;
  r->SaldoOperacion = Saldo;
  r->AfectaCostoOp = CheckBoxCostos;
  r->AfectaLibrosOp = CheckBoxLibros;
  r->NDias = Dias;
  if (ClasificacionEnabled) r->CodeClasificacion = CodeClasificacion;
  if (tag == 0) list_.push_back(fresh);
  BorrarEnabled = true;
  CleanTransaction(false);
}

// The supplier comes first because CheckMonedas looks at its currency, and the record's currency
// choice comes after CheckMonedas, which resets it. The figures are taken as stored, without
// recalculating, so a balance changed by hand survives.
void OtrasCuentasModel::ListTransaccionesClick(int index) {
  if (index < 0 || index >= static_cast<int>(list_.size())) return;
  CleanTransaction(true);
  const TRegOtrasTransacciones& r = list_[index];
  if (ElegirProveedor) Proveedor = ElegirProveedor(r.CodeP, r.CodeN);
  CheckMonedas();
  Documento = r.Documento;
  Control = r.NoControl;
  Memo = r.Memo;
  if (r.FEmision > 0) FEmision = r.FEmision;
  if (r.FVence > 0) FVencimiento = r.FVence;
  if (r.FLibro > 0) FechaLibro = r.FLibro;
  Dias = static_cast<int32_t>(std::lround(r.NDias));
  if (MonedaVisible) {
    Edit_MonedaChange(r.ItemOp);
    FactorCambio = r.FactorCambio;
  }
  Monto = r.Monto;
  BaseImponible = r.BaseImponible;
  BaseImponible2 = r.BaseImponible2;
  const TKelvoSettings& s = Settings();
  if (s.Impuesto1) {
    PorcImp1 = r.PImpuesto1 > Currency();
    if (PorcImp1) MtoImp1 = r.PImpuesto1;
    Impuesto1 = r.MImpuesto1;
  }
  if (s.Impuesto2) {
    PorcImp2 = r.PImpuesto2 > Currency();
    if (PorcImp2) MtoImp2 = r.PImpuesto2;
    Impuesto2 = r.MImpuesto2;
  }
  TotalMonto = r.TotalOperacion;
  Retencion = r.PorcRetencionIva;
  MtoRetencion = r.MontoRetencionIVA;
  SaldoMax = Saldo = r.SaldoOperacion;
  CheckBoxCostos = r.AfectaCostoOp;
  CheckBoxLibros = r.AfectaLibrosOp;
  LabelIVA = Formatted(MtoRetencion);
  if (ClasificacionEnabled && !r.CodeClasificacion.empty()) CodeClasificacion = r.CodeClasificacion;
  Selected = index;
  GrabarEnabled = BorrarEnabled = true;
  EditDocumentoChange();
}

void OtrasCuentasModel::B_Borrar010Click() {
  GrabarEnabled = BorrarEnabled = false;
  if (Selected < 0 || Selected >= static_cast<int>(list_.size())) return;
  list_.erase(list_.begin() + Selected);
  // The records after the erased one move down a place, so the old index would now mean another
  // record.
  Selected = -1;
}

void OtrasCuentasModel::CleanTransaction(bool clear_dates) {
  Memo = {};
  Documento.clear();
  Control.clear();
  MonedaIndex = 0;
  FactorEnabled = false;
  Monto = BaseImponible = BaseImponible2 = TotalMonto = Saldo = Currency();
  LabelIVA = "0.00";
  ResetTaxes();
  RecalcCostoOperacion();
  if (clear_dates) {
    FEmision = FVencimiento = FechaLibro = 0;
    Dias = 0;
  }
}

// ---- Dates.

void OtrasCuentasModel::Edit_FEmisionExit() {
  InsideFecha = true;
  // The due date gives way here: issued on 10 March and due on 5 March, it moves to 10 March with
  // 0 days; due on 25 March gives 15 days.
  if (FEmision != 0 && FVencimiento != 0) {
    Dias = 0;
    if (FVencimiento < FEmision)
      FVencimiento = FEmision;
    else
      Dias = static_cast<int32_t>(std::lround(FVencimiento - FEmision));
  }
  InsideFecha = false;
}

// Here the issue date gives way instead: an edited date earlier than it pulls it back and leaves
// Dias at 0.
void OtrasCuentasModel::Edit_FVencimientoExit(bool libro) {
  InsideFecha = true;
  const TDateTime edited = libro ? FechaLibro : FVencimiento;
  if (edited != 0 && FEmision != 0) {
    Dias = 0;
    if (FEmision > edited)
      FEmision = edited;
    else
      Dias = static_cast<int32_t>(std::lround(edited - FEmision));
  }
  InsideFecha = false;
}

void OtrasCuentasModel::Edit_DiasVencimientoChange(int32_t days) {
  Dias = days;
  // Without an issue date only the day count is kept, as there is nothing to count from.
  if (InsideFecha || FEmision == 0) return;
  FVencimiento = FEmision + days;
}
