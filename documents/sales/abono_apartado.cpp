/*
 * Takes deposits on a layaway: it reads the layaway, adds up earlier deposits, records a new one
 * and prepares its receipt header. LeerApartado and PagosDelAbono supply parts of the TAbono that
 * RegistrarAbono stores through its own set of tables, and the number it returns goes into
 * EncabezadoRecibo. AcumuladoCtasxCobrar recognises deposits by the same kind and origin constants
 * that RegistrarAbono writes, so the two must change together.
 */
#include "documents/sales/abono_apartado.h"

#include <algorithm>
#include <memory>

#include "core/data/data_modules.h"
#include "core/data/data_transaction.h"
#include "core/data/sistema_open.h"
#include "core/data/table_state_guard.h"
#include "core/document_kinds.h"
#include "core/numbering_service.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "core/whole_number.h"
#include "documents/payments/classic_payment_model.h"
#include "engine/dataset/nuxtor_table.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

namespace {

constexpr int32_t kAbonoCuentaApartado = 10;  // the layaway's own receivable
constexpr int32_t kAbonoTipo = 11;   // a deposit on it
constexpr int32_t kAbonoDesdeApartados = 1;   // FCC_VIENEDE: entered from the layaway window

std::string AbonoTrimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  // A text of blanks only must leave here, since substr with npos as its start would throw.
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string AbonoLeft(const std::string& text, std::size_t size) { return text.substr(0, std::min(size, text.size())); }

Currency AbonoOne() { return Currency::FromInteger(1); }

// The receivables, the payment references and the settings row, open on
// the data database from before the transaction until the deposit ends.
struct TAbonoApartadoTables {
  explicit TAbonoApartadoTables(TKelvoDataModules& modules, bool referencias) : sistema(modules.SistemaFiles) {
    const TKelvoSettings& s = Settings();
    TSistemaFiles& files = modules.SistemaFiles;
    files.Openfiles(cuentas, "Scuentasxcobrar" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH, &files.qzDataBaseI, true);
    files.Openfiles(headers, "SOperacionInv" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH, &files.qzDataBaseI, true);
    // Without references this table stays closed, which is why Written and the destructor test
    // Active first.
    if (referencias)
      files.Openfiles(flags, "SFormasPagoFlag" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH, &files.qzDataBaseI, true);
  }
  ~TAbonoApartadoTables() {
    for (TNUXTORTable* t : {&cuentas, &headers, &flags})
      if (t->Active()) t->Close();
  }
  TAbonoApartadoTables(const TAbonoApartadoTables&) = delete;
  TAbonoApartadoTables& operator=(const TAbonoApartadoTables&) = delete;
  // The tables the transaction covers. The headers table is left out because a deposit only reads
  // it.
  std::vector<TNUXTORTable*> Written() {
    std::vector<TNUXTORTable*> tables{&cuentas, &sistema.Table()};
    if (flags.Active()) tables.push_back(&flags);
    return tables;
  }

  TSistemaOpen sistema;
  TNUXTORTable cuentas, headers, flags;
};

}  // namespace

std::optional<TApartadoAbono> LeerApartado(TNUXTORTable& headers, int32_t key) {
  if (!headers.Active()) return std::nullopt;
  TTableStateGuard guard(headers);
  headers.SetIndexName("");
  if (!headers.FindKey({Variant(key)})) return std::nullopt;
  auto text = [&](const char* f) { return headers.FieldByName(f)->AsString(); };
  auto whole = [&](const char* f) { return headers.FieldByName(f)->AsInteger(); };
  auto amount = [&](const char* f) { return headers.FieldByName(f)->AsCurrency(); };
  TApartadoAbono a;
  a.Clave = key;
  a.Documento = text("FTI_DOCUMENTO");
  a.Responsable = text("FTI_RESPONSABLE");
  a.PersonaContacto = text("FTI_PERSONACONTACTO");
  a.RifCliente = text("FTI_RIFCLIENTE");
  a.Autorizados = whole("FTI_AUTORIZADOS");
  a.Moneda = whole("FTI_MONEDA");
  a.MonedaPago = whole("FTI_MONEDAPAGO");
  a.User = whole("FTI_USER");
  a.TotalNeto = amount("FTI_TOTALNETO");
  a.SaldoOperacion = amount("FTI_SALDOOPERACION");
  a.FactorCambio = amount("FTI_FACTORCAMBIO");
  // A missing rate counts as 1; a 0 would make RegistrarAbono store a local amount of 0, as it
  // multiplies by this factor.
  if (a.FactorCambio == Currency()) a.FactorCambio = AbonoOne();
  return a;
}

Currency AcumuladoCtasxCobrar(TNUXTORTable& receivables, const std::string& customer, const std::string& document) {
  if (!receivables.Active()) return Currency();
  TTableStateGuard guard(receivables);
  receivables.SetIndexName("FCC_KEYAPARTADOS");
  const nuxtor::TKeyValues key{Variant(customer), Variant(document), Variant(kAbonoTipo)};
  // The same key at both ends narrows the table to this customer's kind-11 rows for this document.
  // The origin is not part of the key, so the loop tests it row by row.
  receivables.SetRange(key, key);
  Currency total;
  for (receivables.First(); !receivables.Eof(); receivables.Next()) {
    if (receivables.FieldByName("FCC_VIENEDE")->AsInteger() != kAbonoDesdeApartados) continue;
    const Currency foreign = receivables.FieldByName("FCC_MONTOMONEDAEXT")->AsCurrency();
    // A row with 20 foreign and 700 local adds 20; one with 0 foreign and 50 local adds 50.
    // RegistrarAbono stores 0 as the foreign amount when the factor is 1, so its rows add up in
    // the layaway's own currency.
    total += foreign > Currency() ? foreign : receivables.FieldByName("FCC_MONTODOCUMENTO")->AsCurrency();
  }
  return total;
}

AFormadePago PagosDelAbono(const ClassicPaymentModel& pagos) {
  AFormadePago out{};
  // Lines past the array's size are not copied, and entries past the last line keep their empty
  // values.
  const std::size_t n = std::min(out.size(), pagos.Lines.size());
  for (std::size_t i = 0; i < n; ++i) {
    const TRegMontoCancelado& line = *pagos.Lines[i];
    RegFormadePago& p = out[i];
    p.OrigenPago = line.OrigenPago;
    p.TipoPago = line.Tipo;
    p.BancoTarjeta = line.CodeBanco.str();
    p.Detalle = line.CodeDetalle.str();
    // The operation's share for a percentage line, else the amount.
    p.MontoPago = pagos.LineValue(line);
  }
  return out;
}

std::string PreguntaAbonoText(Currency amount) {
  return "Aplicar un abono por el monto de :" + AbonoTrimmed(Format("%20.2N", {amount}));
}

std::string SinCuentaApartadoText(const std::string& document) {
  return "No existe la cuenta por cobrar del apartado " + document + ". El abono no fue registrado.";
}

std::string DescripcionAbono(const TAbono& abono) {
  return "Abono a " + abono.Descripcion + " Documento : " + abono.Apartado.Documento + "\r\n" +
         abono.Apartado.PersonaContacto;
}

std::string RegistrarAbono(TKelvoDataModules& modules, const TAbono& abono,
                           const std::function<void(TNUXTORTable&)>& before_post) {
  const TApartadoAbono& a = abono.Apartado;
  TAbonoApartadoTables tables(modules, !abono.Referencias.empty());
  TNUXTORTable& cuentas = tables.cuentas;
  // Declared after the tables, so it is destroyed before them: when an exception leaves this
  // function, the transaction ends while its tables are still open.
  TDataTransaction transaction(modules.SistemaFiles.qzDataBaseI, tables.Written());

  // The layaway as it stands now, under the transaction: the pending amount
  // the clerk was shown may have gone with another station's void, invoice
  // or deposit.
  {
    TNUXTORTable& headers = tables.headers;
    headers.SetIndexName("");
    // FindKey has to stay first in this chain, because the field reads after it need the found
    // row.
    if (!headers.FindKey({Variant(a.Clave)}) || !headers.FieldByName("FTI_VISIBLE")->AsBoolean() ||
        headers.FieldByName("FTI_STATUS")->AsInteger() != StatusTransito ||
        headers.FieldByName("FTI_TIPO")->AsInteger() != _Apartados)
      throw EAbonoCambiado();
    // Deposits never lower the header's balance here; they exist only as receivable rows, so they
    // are subtracted on each check. With a balance of 100 and deposits of 30 and 20, 50 is owed: a
    // new deposit of 50 passes and one of 50.01 is refused.
    const Currency owed = headers.FieldByName("FTI_SALDOOPERACION")->AsCurrency() -
                          AcumuladoCtasxCobrar(cuentas, a.Responsable, a.Documento);
    if (abono.Monto > owed) throw EAbonoCambiado();
  }

  // The layaway's own row first: without it nothing is drawn.
  cuentas.SetIndexName("FCC_KEYAPARTADOS");
  if (!cuentas.FindKey({Variant(a.Responsable), Variant(a.Documento), Variant(kAbonoCuentaApartado)}))
    throw EAbonoSinCuenta(SinCuentaApartadoText(a.Documento));
  // Both values are read before Insert moves the cursor to the new row; they link the deposit to
  // the layaway's own receivable.
  const int32_t codigo = cuentas.FieldByName("FCC_CODIGOUNICO")->AsInteger();
  const std::string numero = cuentas.FieldByName("FCC_NUMERO")->AsString();

  // References go before the draw, so one that is already taken stops the deposit before a receipt
  // number is used.
  if (!abono.Referencias.empty()) RegisterReferences(tables.flags, abono.Referencias);
  const std::string recibo = NumberingService(modules.SistemaFiles).Draw("NO_RECIBOCAJA", "");

  const Currency factor = a.FactorCambio;
  // A deposit of 20 at factor 35 is stored as 700 local and 20 foreign; at factor 1 it is 20 local
  // and 0 foreign.
  const Currency local = abono.Monto * factor;
  const Currency foreign = factor != AbonoOne() ? abono.Monto : Currency();
  int32_t user = a.User;
  if (const auto code = WholeNumber(abono.ActiveUser)) user = *code;

  cuentas.Insert();
  try {
    auto text = [&](const char* f, const std::string& v, std::size_t n) { cuentas.FieldByName(f)->SetAsString(AbonoLeft(v, n)); };
    auto amount = [&](const char* f, Currency v) { cuentas.FieldByName(f)->SetAsCurrency(v); };
    auto whole = [&](const char* f, int32_t v) { cuentas.FieldByName(f)->SetAsInteger(v); };
    text("FCC_CODIGO", a.Responsable, 30);
    for (const char* f : {"FCC_FECHAEMISION", "FCC_FECHARECEPCION", "FCC_FECHAVENCIMIENTO"})
      cuentas.FieldByName(f)->SetAsDateTime(abono.Fecha);
    // A layaway with no authorised person leaves this field unset instead of storing "0".
    if (a.Autorizados > 0) text("FCC_CODAUTORIZADO", std::to_string(a.Autorizados), 10);
    text("FCC_DOCUMENTOAPARTADO", a.Documento, 30);
    text("FCC_NUMERO", recibo, 30);
    whole("FCC_CODIGOUNICO2", codigo);
    text("FCC_NUMERO2", numero, 30);
    text("FCC_DOCUMENTOORIGEN", numero, 30);
    // This kind, together with FCC_VIENEDE below, is what makes later calls of
    // AcumuladoCtasxCobrar count the row. If either differed, the deposit would be missed and the
    // same balance could be paid again.
    whole("FCC_TIPOTRANSACCION", kAbonoTipo);
    text("FCC_TIPOOPERACION", "0", 10);
    cuentas.FieldByName("FCC_DESCRIPCIONMOV")->SetAsString(DescripcionAbono(abono));
    // A new deposit has nothing applied yet, so its document, original and balance amounts start
    // out equal, here in local money and below in foreign.
    for (const char* f : {"FCC_MONTODOCUMENTO", "FCC_MONTOORIGINAL", "FCC_SALDODOCUMENTO"}) amount(f, local);
    amount("FCC_FACTORREFERENCIA", abono.FactorReferencia);
    for (const char* f : {"FCC_MONTOMONEDAEXT", "FCC_MONTOORIGINALEXT", "FCC_SALDOMONEDAEXT"}) amount(f, foreign);
    cuentas.FieldByName("FCC_AFECTAVENTASMES")->SetAsBoolean(true);
    amount("FCC_FACTORCAMBIO", factor);
    whole("FCC_VIENEDE", kAbonoDesdeApartados);
    cuentas.FieldByName("FCC_FORMAPAGO")->SetAsBytes(EncodeFormasdePago(abono.Pagos));
    whole("FCC_USUARIO", user);
    whole("FCC_MONEDA", a.Moneda);
    if (!abono.MachineName.empty()) text("FCC_MACHINENAME", abono.MachineName, 16);
    // The hook runs inside the try, after the fields are set, so an exception from it takes the
    // same way out as a failed Post.
    if (before_post) before_post(cuentas);
    cuentas.Post();
  } catch (...) {
    // Cancel applies only while the row is still being inserted; the state is tested because the
    // failure may come after the table has left that mode. The rethrow then skips Commit.
    if (cuentas.State() == nuxtor::dsInsert) cuentas.Cancel();
    throw;
  }
  // The number is handed back only after the commit, so a caller that receives one has a stored
  // deposit behind it.
  transaction.Commit();
  return recibo;
}

RegEncOperacion EncabezadoRecibo(const TAbono& abono, const std::string& numero, Currency remaining) {
  const TApartadoAbono& a = abono.Apartado;
  RegEncOperacion h;
  h.Responsable = a.Responsable;
  // The receipt names the layaway's customer as the layaway does.
  h.Total_PersonaContacto = a.PersonaContacto;
  h.Total_RifCliente = a.RifCliente;
  h.Total_Autorizado = std::to_string(a.Autorizados);
  h.NumeroDocumento = AbonoLeft(numero, 30);
  h.Total_CentroCosto = a.Documento;
  h.TotalF_Emision = h.TotalF_Vencimiento = abono.Fecha;
  // The deposit fills both the cost and the net total, while the sale price field carries what is
  // still owed. That figure comes from the caller and is not computed or checked here.
  h.TotalCosto = h.Total_Neto = abono.Monto;
  h.Total_PrecioVenta = remaining;
  h.Total_FactorCambio = a.FactorCambio;
  h.MonedaOp = h.Total_MonedaPago = a.Moneda;
  // The same wording as DescripcionAbono, but its two parts go to separate comment lines of at
  // most 100 each instead of being joined by a line break. A change of wording belongs in both
  // places.
  h.Total_DetalleComentario[0] = AbonoLeft("Abono a " + abono.Descripcion + " Documento : " + a.Documento, 100);
  h.Total_DetalleComentario[1] = AbonoLeft(a.PersonaContacto, 100);
  h.Total_RegistroCancelado = abono.Pagos;
  return h;
}
