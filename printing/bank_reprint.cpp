/*
 * Turns a stored bank transaction into the header and account lines the print engine takes, with
 * no display. RangoBancos picks the index and bounds a run walks, Leer copies the current row, and
 * OkOperacionBanco decides whether it prints. For a row that passes, LeerCuentasBanco collects the
 * account lines and FillRegistroImpresion builds the header and account list from both. The range
 * is only a first cut, so the row check has to follow it. The totals are added up in place, which
 * is why the header handed in must be a fresh one.
 */
#include "printing/bank_reprint.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/data/stored_document.h"
#include "core/pascal_format.h"
#include "engine/dataset/nuxtor_table.h"
#include "printing/amount_words.h"

namespace {

constexpr std::size_t kCorteLetras = 60;
constexpr const char* kConciliada = "X";

std::string TextoBanco(nuxtor::TNUXTORTable& t, const char* name) { return t.FieldByName(name)->AsString(); }

}  // namespace

// Choosing the same bank again returns early and keeps the document pair. The keys are emptied
// along with the numbers because RangoBancos tests the numbers but builds its bounds from the
// keys.
void TFiltrosBanco::CambioDeBanco(const std::string& banco) {
  if (banco == Banco) return;
  Banco = banco;
  Desde.clear();
  Hasta.clear();
  KeyDesde.clear();
  KeyHasta.clear();
}

// The payee goes too, since RangoBancos tries it before anything else and an old one would keep
// steering the range.
void TFiltrosBanco::CambioDeTipo(int32_t tipo) {
  if (tipo == Tipo) return;
  Tipo = tipo;
  Desde.clear();
  Hasta.clear();
  KeyDesde.clear();
  KeyHasta.clear();
  Beneficiario.clear();
}

std::string BancoNoSeleccionado(const TFiltrosBanco& filtros) {
  return filtros.Banco.empty() ? kSeleccioneBanco : std::string();
}

// The first filled filter wins: payee, then a complete document pair, then the starting date. With
// only one end of the pair filled, the pair is passed over here, and OkOperacionBanco still
// applies that end row by row.
TRangoBancos RangoBancos(const TFiltrosBanco& f) {
  TRangoBancos r;
  using nuxtor::Variant;
  if (!f.Beneficiario.empty()) {
    r.Rango = true;
    r.Index = "FTB_KEYREPORT";
    r.Desde = r.Hasta = {Variant(f.Beneficiario), Variant(f.Banco), Variant(f.Tipo)};
  } else if (!f.Desde.empty() && !f.Hasta.empty()) {
    r.Rango = true;
    r.Index = "FTB_KEYORDEN";
    // The bounds are record numbers, not document numbers: the key text "1520" becomes 1520, and
    // text without a number becomes 0. The type is not part of this range, so the row check drops
    // the other types.
    r.Desde = {Variant(f.Banco), Variant(static_cast<int32_t>(std::atoi(f.KeyDesde.c_str())))};
    r.Hasta = {Variant(f.Banco), Variant(static_cast<int32_t>(std::atoi(f.KeyHasta.c_str())))};
  } else if (f.FechaDesde != 0) {
    // The table has no key on bank, type and date: the bank's transactions
    // of the type, the row check keeping those of the dates.
    r.Rango = true;
    r.Index = "FTB_KEYLOTE";
    r.Desde = r.Hasta = {Variant(f.Banco), Variant(f.Tipo)};
  }
  // Rango is still false when, for example, only FechaHasta or a status was chosen. The whole
  // table is then walked and the row check does all the filtering.
  return r;
}

void TTransaccionBanco::Leer(nuxtor::TNUXTORTable& t) {
  AutoInc = t.FieldByName("BASE_AUTOINCREMENT")->AsInteger();
  Banco = TextoBanco(t, "FTB_BANCO");
  Documento = TextoBanco(t, "FTB_DOCUMENTO");
  Status = TextoBanco(t, "FTB_STATUS");
  Beneficiario = TextoBanco(t, "FTB_BENEFICIARIO");
  CodeBeneficiario = TextoBanco(t, "FTB_CODEBENEFICIARIO");
  NroComprobante = TextoBanco(t, "FTB_NROCOMPROBANTE");
  Memo = TextoBanco(t, "FTB_MEMODETALLE");
  Tipo = t.FieldByName("FTB_TIPO")->AsInteger();
  Usuario = t.FieldByName("FTB_USER")->AsInteger();
  Fecha = t.FieldByName("FTB_FECHA")->AsDateTime();
  FechaLiberacion = t.FieldByName("FTB_FECHALIBERACION")->AsDateTime();
  Hora = t.FieldByName("FTB_HORAOPERACION")->AsDateTime();
  Monto = t.FieldByName("FTB_MONTO")->AsCurrency();
  FactorOriginal = t.FieldByName("FTB_FACTORORIGINAL")->AsCurrency();
}

// An empty text or zero date means that filter is off, and both ends of a span are included. The
// payee is not tested here; it applies only through the range of RangoBancos.
bool OkOperacionBanco(const TTransaccionBanco& t, const TFiltrosBanco& f) {
  if (t.Tipo != f.Tipo) return false;
  const bool conciliada = t.Status == kConciliada;
  if (f.Status == TStatusBanco::Transito && conciliada) return false;
  if (f.Status == TStatusBanco::Conciliadas && !conciliada) return false;
  // Document numbers compare as text, character by character, so "0099" comes before "0100".
  if (!f.Desde.empty() && t.Documento < f.Desde) return false;
  if (!f.Hasta.empty() && t.Documento > f.Hasta) return false;
  if (!f.Banco.empty() && t.Banco != f.Banco) return false;
  if (f.FechaDesde != 0 && t.Fecha < f.FechaDesde) return false;
  if (f.FechaHasta != 0 && t.Fecha > f.FechaHasta) return false;
  if (f.PorUsuario && t.Usuario != f.Usuario) return false;
  return true;
}

// Equal bounds on FE_KEYLOAD leave just the lines of one transaction. The caller's index is put
// back at the end, but the cursor does not return to its earlier row.
std::vector<TLineaCuentaBanco> LeerCuentasBanco(nuxtor::TNUXTORTable& t, int32_t autoinc) {
  std::vector<TLineaCuentaBanco> lineas;
  const std::string index = t.IndexName();
  t.SetIndexName("FE_KEYLOAD");
  t.SetRange({nuxtor::Variant(autoinc)}, {nuxtor::Variant(autoinc)});
  for (t.First(); !t.Eof(); t.Next()) {
    TLineaCuentaBanco l;
    l.TipoTransaccion = t.FieldByName("FE_TIPOTRANSACCION")->AsInteger();
    l.TipoOperacion = t.FieldByName("FE_TIPOOPERACION")->AsInteger();
    l.Visible = t.FieldByName("FE_VISIBLE")->AsBoolean();
    l.Monto = t.FieldByName("FE_MONTO")->AsCurrency();
    l.CodeCuenta = TextoBanco(t, "FE_CODECUENTA");
    l.Auxiliar = TextoBanco(t, "FE_AUXILIAR");
    l.CtoCosto = TextoBanco(t, "FE_CTOCOSTO");
    l.DescripcionComprobante = TextoBanco(t, "FE_DESCRIPCIONCOMPROBANTE");
    l.MtoBase = t.FieldByName("FE_MTOBASE")->AsCurrency();
    l.MtoEfectivo = t.FieldByName("FE_MTOEFECTIVO")->AsCurrency();
    lineas.push_back(l);
  }
  // The range was set under FE_KEYLOAD, so it is lifted before the index changes.
  t.CancelRange();
  t.SetIndexName(index);
  return lineas;
}

void SumarCuentasDeposito(const std::vector<TLineaCuentaBanco>& lineas, RegEncOperacion& h) {
  // The position is the operation type: two lines of type 1 with 40 and 60 add 100 to Total_Neto.
  // The sums add to what the header holds, so it must be zeroed beforehand.
  Currency* totales[] = {&h.Total_DescuentoCuadre, &h.Total_Neto, &h.Total_SaldoOperacion, &h.Total_OtrosCostos};
  for (const TLineaCuentaBanco& l : lineas) {
    if (l.TipoTransaccion != 1 || !l.Visible) continue;
    if (l.TipoOperacion >= 0 && l.TipoOperacion < 4) *totales[l.TipoOperacion] += l.Monto;
  }
}

std::vector<TKelvoRegCuentas> ListaCuentasBanco(const std::vector<TLineaCuentaBanco>& lineas,
                                                const TDescripcionCuenta& descripcion, Currency& debitos,
                                                Currency& creditos) {
  std::vector<TKelvoRegCuentas> cuentas;
  for (const TLineaCuentaBanco& l : lineas) {
    if (l.TipoTransaccion != 0 || !l.Visible) continue;
    TKelvoRegCuentas c;
    // The sign moves into SigNo and the amount is kept positive: -25.50 gives SigNo -1, Monto
    // 25.50 and 25.50 more in creditos. Zero counts as a debit. Neither sum is reset here.
    if (l.Monto >= Currency()) {
      c.SigNo = 1;
      c.Monto = l.Monto;
      debitos += l.Monto;
    } else {
      c.SigNo = -1;
      c.Monto = Currency() - l.Monto;
      creditos += c.Monto;
    }
    c.Code = l.CodeCuenta;
    // Calling an empty std::function would throw, so without one the description stays blank.
    c.Descr = descripcion ? descripcion(l.CodeCuenta) : std::string();
    c.CtoCosto = l.CtoCosto;
    c.Tercero = l.Auxiliar;
    SplitMemoLines(l.DescripcionComprobante, c.DescrContab);
    c.MtoBaseCta = l.MtoBase;
    c.MtoEfectivo = l.MtoEfectivo;
    cuentas.push_back(c);
  }
  return cuentas;
}

void AlignMontoLetras(Currency amount, RegEncOperacion& h) {
  const std::string words = Letters(true, amount);
  std::size_t p = std::min(kCorteLetras, words.size());
  // If the 60th character is a blank, the cut falls right there. Otherwise it moves past the next
  // blank so no word is split: a blank at index 64 puts 65 characters in the first field. With no
  // further blank, all the words stay in the first field.
  if (words.size() > kCorteLetras && words[kCorteLetras - 1] != ' ') {
    const std::size_t blank = words.find(' ', kCorteLetras);
    p = blank == std::string::npos ? words.size() : blank + 1;
  }
  h.Total_Autorizado = words.substr(0, p);
  if (p < words.size()) h.Total_TelefonoContacto = words.substr(p);
}

void FillRegistroImpresion(const TTransaccionBanco& t, const std::vector<TLineaCuentaBanco>& lineas,
                           const TDescripcionCuenta& descripcion, RegEncOperacion& h,
                           std::vector<TKelvoRegCuentas>& cuentas) {
  h.Responsable = t.Banco;
  h.AutorizadoPor = t.CodeBeneficiario;
  h.NumeroDocumento = t.Documento;
  h.TotalF_Emision = t.Fecha;
  Currency debitos, creditos;
  if (t.Tipo == kBancoDepositos) {
    h.Total_DescuentoCuadre = h.Total_Neto = h.Total_SaldoOperacion = h.Total_OtrosCostos = Currency();
    h.TotalF_Vencimiento = t.Fecha;
    h.TotalCosto = t.Monto;
    SumarCuentasDeposito(lineas, h);
  } else {
    h.TotalF_Vencimiento = t.FechaLiberacion;
    // The fraction is dropped toward zero: 2.75 gives 2 and -0.5 gives 0.
    h.Total_DiasVcto = static_cast<int32_t>(std::trunc(t.FechaLiberacion - t.Fecha));
    h.Total_Imp1Moneda = h.TotalCosto = t.Monto;
    h.Dep_SourceName = t.Beneficiario;
    AlignMontoLetras(h.TotalCosto, h);
  }
  // Runs for deposits as well. It takes lines of TipoTransaccion 0 while SumarCuentasDeposito
  // takes those of 1, so no line is counted in both.
  cuentas = ListaCuentasBanco(lineas, descripcion, debitos, creditos);
  SplitMemoLines(t.Memo, h.Total_DetalleComentario);
  h.Total_OrdenCompra = t.NroComprobante;
  // A zero hour prints as blank, not as midnight.
  h.Total_HoraEmision = t.Hora != 0 ? TimeToStr(t.Hora) : std::string();
  h.Total_Dcto1Moneda = debitos;
  h.Total_Dcto2Moneda = creditos;
  h.Total_FactorCambio = t.FactorOriginal;
}
