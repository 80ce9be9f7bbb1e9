/*
 * Spreads the amount of a note over the open documents of one customer or supplier.
 * ReadTransacciones filters the account ledger into a sorted list and totals the balances;
 * ListaTransaccionesClickCheck gives a marked document the smaller of its balance and what
 * GetAsignado leaves of SourceMonto, and PutStatus turns the sums into texts. OrigenFactor,
 * FactorAplicado and ActiveMonedaExt must be set before the read, SourceMonto before the first
 * mark. The marks live in the listed nodes, so another read discards them.
 */
#include "documents/payments/note_spreader.h"

#include <algorithm>
#include <utility>

#include "core/al_salir.h"
#include "core/data/data_modules.h"
#include "core/data/module_support.h"
#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

Currency Rounded(Currency value) { return TruncDecimalAllow(true, value, 0, true); }

}  // namespace

// The table belongs to the data modules, so whoever changes its index or range must put them back.
nuxtor::TNUXTORTable& AccountLedger(TKelvoDataModules& modules, bool payables) {
  nuxtor::TNUXTORTable& table = payables ? modules.ProveedoresFiles.FCP_PROVEEDORES : modules.ClientesFiles.FCC_CLIENTE;
  if (!table.Active()) {
    TSistemaFiles& sf = modules.SistemaFiles;
    sf.Openfiles(table, HistoryFile(payables ? "Scuentasxpagar" : "Scuentasxcobrar"), HistoryFolder(),
                 HistoryDatabase(sf.qzDataBaseIII), true);
  }
  return table;
}

NoteSpreader::NoteSpreader(TKelvoDataModules& modules, TOpInventario origen, std::string code,
                           std::string autorizado)
    : OrigenModule(origen), SourceCode(std::move(code)), SourceAutorizado(std::move(autorizado)), modules_(modules) {}

// Depends on SourcePrefix, which the read sets before its first lookup: with 'P', "NUMERO" becomes
// "FCP_NUMERO".
std::string NoteSpreader::Field(const char* name) const {
  return std::string("FC") + SourcePrefix + "_" + name;
}

void NoteSpreader::ReadTransacciones() {
  const bool supplier = OrigenModule == _DevCompras;
  SourcePrefix = supplier ? 'P' : 'C';
  ND_NC_Tipo = supplier ? 5 : 2;
  SaldoTotal = Currency();
  ListaTransacciones.clear();
  ListEnabled = false;
  Loaded = true;
  nuxtor::TNUXTORTable& table = AccountLedger(modules_, supplier);
  TTableStateGuard guard(table);
  TAlSalir meter_off([this] {
    if (Meter) Meter(-1);
  });
  table.Refresh();
  // The payables table keys its rows by number only: its supplier index
  // gives the range.
  table.SetIndexName(supplier ? "FCP_KEYAUTORIZADOS" : "FCC_KEYAUTORIZADOS");
  // The same key closes both ends of the range, leaving only this code's rows; on the customer
  // side a second value, when given, narrows them to one SourceAutorizado.
  nuxtor::TKeyValues key = {nuxtor::Variant(SourceCode)};
  if (!supplier && !SourceAutorizado.empty()) key.push_back(nuxtor::Variant(SourceAutorizado));
  table.SetRange(key, key);
  if (Meter) Meter(0);
  nuxtor::TField& tipo = *table.FieldByName(Field("TIPOTRANSACCION"));
  nuxtor::TField& saldo = *table.FieldByName(Field("SALDODOCUMENTO"));
  nuxtor::TField& monto_ext = *table.FieldByName(Field("MONTOMONEDAEXT"));
  nuxtor::TField& saldo_ext = *table.FieldByName(Field("SALDOMONEDAEXT"));
  nuxtor::TField& unico = *table.FieldByName(Field("CODIGOUNICO"));
  nuxtor::TField& emision = *table.FieldByName(Field("FECHAEMISION"));
  nuxtor::TField& vence = *table.FieldByName(Field("FECHAVENCIMIENTO"));
  nuxtor::TField& numero = *table.FieldByName(Field("NUMERO"));
  // Without the currency choice on its second currency and with no
  // conversion asked, every document counts in its own balance; otherwise
  // only documents issued in a foreign currency are listed.
  const bool foreign_only = ActiveMonedaExt || OrigenFactor == 0;
  for (table.First(); !table.Eof(); table.Next()) {
    const int32_t kind = tipo.AsInteger();
    // Invoices (1) and bills (3) count on both sides; the third kind is 5 for a supplier and 2 for
    // a customer.
    if (kind != 1 && kind != 3 && kind != ND_NC_Tipo) continue;
    if (Rounded(saldo.AsCurrency()) <= Currency()) continue;
    if (foreign_only && monto_ext.AsCurrency() <= Currency()) continue;
    TNodoAplicar node;
    node.TipoDoc = static_cast<uint8_t>(kind);
    node.NAuto = unico.AsInteger();
    node.Emision = emision.AsDateTime();
    node.Vencimiento = vence.AsDateTime();
    node.Numero = numero.AsString();
    node.FactorPago = OrigenFactor;
    // ActiveMonedaExt wins over OrigenFactor and takes the foreign balance unconverted. Only the
    // last branch converts: a foreign balance of 10 at factor 36.5 is listed as 365.
    if (ActiveMonedaExt) {
      node.Saldo = saldo_ext.AsCurrency();
      SaldoTotal += node.Saldo;
    } else if (OrigenFactor != 0) {
      node.Saldo = saldo.AsCurrency();
      SaldoTotal += node.Saldo;
    } else {
      node.Saldo = Rounded(saldo_ext.AsCurrency() * FactorAplicado);
      SaldoTotal = Rounded(SaldoTotal + node.Saldo);
    }
    ListaTransacciones.push_back(std::move(node));
  }
  if (Meter) Meter(100);
  // Callers mark documents by their position in this order, so it must not change while marks are
  // in use.
  std::stable_sort(ListaTransacciones.begin(), ListaTransacciones.end(),
                   [](const TNodoAplicar& a, const TNodoAplicar& b) {
                     if (a.Vencimiento != b.Vencimiento) return a.Vencimiento < b.Vencimiento;
                     return a.NAuto < b.NAuto;
                   });
  ListEnabled = !ListaTransacciones.empty();
}

Currency NoteSpreader::GetAsignado() const {
  Currency sum;
  if (!ListEnabled) return sum;
  for (const TNodoAplicar& node : ListaTransacciones)
    if (node.Marcado) sum += node.Monto;
  return sum;
}

bool NoteSpreader::ListaTransaccionesClickCheck(std::size_t index, bool marked) {
  if (index >= ListaTransacciones.size()) return false;
  TNodoAplicar& node = ListaTransacciones[index];
  if (!marked) {
    node.Marcado = false;
    node.Monto = Currency();
    return true;
  }
  // The document's own earlier amount is cleared first, or GetAsignado would count it against
  // itself when it is marked again. With a note of 100 and balances of 70, 50 and 20 marked in
  // turn, the amounts are 70, 30 and 0, and the third stays unmarked. Unmarking the first later
  // frees its 70 but leaves the second at 30.
  node.Marcado = false;
  node.Monto = Currency();
  const Currency rest = SourceMonto - GetAsignado();
  // A remainder that rounds to zero counts as used up.
  if (Rounded(rest) <= Currency()) node.Monto = Currency();
  else node.Monto = node.Saldo > rest ? rest : node.Saldo;
  node.Marcado = node.Monto > Currency();
  return node.Marcado;
}

NoteSpreader::TStatus NoteSpreader::PutStatus() const {
  TStatus status;
  status.PorAsignar = FormatMonto(SourceMonto - GetAsignado());
  status.Aplicado = FormatMonto(GetAsignado());
  status.TotalSaldo = FormatMonto(SaldoTotal);
  status.TotalDocumentos = std::to_string(ListEnabled ? ListaTransacciones.size() : 0);
  return status;
}

std::string NoteSpreader::TipoNombre(uint8_t tipo) {
  switch (tipo) {
    case 1: return "FACTURA";
    case 2: return "N/DEBITO";
    case 3: return "GIRO";
    case 5: return "N/CREDITO";
    default: return {};
  }
}

// The width of 18 only pads on the left, and the trim removes that padding again.
std::string NoteSpreader::FormatMonto(Currency value) {
  // Money in the amount decimals (the quantity decimals may be 3 or 4).
  const std::string format = "%18." + std::to_string(Settings().DecimalAllowMto) + "N";
  return TrimI(Format(format, {value}), false, '\0');
}
