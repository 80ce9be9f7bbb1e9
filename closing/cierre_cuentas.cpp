/*
 * Closes the payables and receivables statements by copying each table to history, emptying the
 * live one and reading the history copy back through a filter. Row picks the side and decides
 * between refilling and only copying. In a refill, ProcessCuentas notes the old and new number of
 * each carried entry in Identidades, and RepointByMap applies that map after the loop. The copy to
 * history has to come before any emptying, because from then on it is the only source of the rows.
 */
#include "closing/cierre_cuentas.h"

#include <optional>
#include <utility>

#include "closing/field_copy.h"
#include "closing/cierre_tables.h"
#include "core/data/sistema_files.h"
#include "core/kelvo_library.h"
#include "core/settings.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "engine/dataset/variant.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

namespace {

// Copies the current row of the copy's source as a new row of `to`, its
// target (auto-increment fields are the table's own, BLOBs whole); the
// caller posts it.
void Carry(TFieldCopy& copy, TNUXTORTable& to) {
  to.Append();
  copy.Copy();
}

int32_t Int(TNUXTORTable& t, const std::string& name) { return t.FieldByName(name)->AsInteger(); }

}  // namespace

// Cutting comes first, so a remainder below the allowed decimals counts as paid: with 2 decimals
// 0.004 becomes 0.00 and fails, while 0.01 passes. Negative balances fail too.
bool TCierreCuentas::CheckSaldo(Currency saldo, Currency saldo_ext) {
  const int decimals = Settings().DecimalAllowMto;
  return TruncDecimalAllow(true, saldo, decimals, false) > Currency() ||
         TruncDecimalAllow(true, saldo_ext, decimals, false) > Currency();
}

// Kind 2 differs by side: for payables only a book date in the new period keeps it, an open
// balance alone does not, while receivables look at the balance. Kind 5 is kept for payables only,
// and kinds not listed are dropped.
bool TCierreCuentas::OkTransaccionCuenta(bool proveedores, int32_t kind, bool saldo, bool libro) {
  switch (kind) {
    case 1:
    case 8:
      return saldo || (proveedores && libro);
    case 3:
    case 6:
    case 7:
    case 10:
    case 11:
      return saldo;
    case 2:
      return proveedores ? libro : saldo;
    case 5:
      return proveedores && (saldo || libro);
    default:
      return false;
  }
}

std::vector<std::string> TCierreCuentas::Tables() {
  return {"Scuentasxpagar", "Scuentasxcobrar", "SRetencionProveedor", "SRetencioncliente", "SAdmCuentas",
          "SIGTF",          "SPlanillaCobroDetalle", "SOrdenPagoDetalle"};
}

void TCierreCuentas::RepointByMap(TNUXTORTable& table, const char* field, const std::map<int32_t, int32_t>& map) {
  if (map.empty()) return;
  table.SetIndexName("");
  std::vector<std::pair<nuxtor::TBookmark, int32_t>> moves;
  for (table.First(); !table.Eof(); table.Next()) {
    auto it = map.find(table.FieldByName(field)->AsInteger());
    if (it != map.end() && it->first != it->second) moves.emplace_back(table.GetBookmark(), it->second);
  }
  // Through negative values first, so two rows swapping numbers never
  // meet on a unique key.
  for (int pass = 0; pass < 2; ++pass) {
    // With 5 → 1 and 1 → 2, the first pass writes −2 and −3 and the second 1 and 2. The extra −1
    // keeps a new number of 0 negative as well.
    for (const auto& [bookmark, value] : moves) {
      table.GotoBookmark(bookmark);
      table.Edit();
      table.FieldByName(field)->SetAsInteger(pass == 0 ? -value - 1 : value);
      table.Post();
    }
  }
}

void TCierreCuentas::Row(int index, TCierreContext& context) {
  if (index == 2) {
    CloseArchivosRetencion(0, context);
    if (context.Options.Check_EstadosCuentasxPagar && context.NoPeriodoExtendido) {
      ProcesarTransaccionesFinancieras(context);
      ProcessCuentas(true, context);
    } else {
      for (const char* t : {"Scuentasxpagar", "SAdmCuentas", "SIGTF"}) context.CopyToHistory(t);
    }
  } else if (index == 3) {
    CloseArchivosRetencion(1, context);
    if (context.Options.Check_EstadosCuentasxCobrar && context.NoPeriodoExtendido)
      ProcessCuentas(false, context);
    else
      context.CopyToHistory("Scuentasxcobrar");
  }
}

void TCierreCuentas::CloseArchivosRetencion(int side, TCierreContext& context) {
  const std::string name = side == 0 ? "SRetencionProveedor" : "SRetencioncliente";
  context.CopyToHistory(name);
  // The history copy above is made either way; without the option the live withholding rows simply
  // stay.
  if (!(side == 0 ? context.Options.CheckRetencionProveedores : context.Options.CheckRetencionClientes)) return;
  TNUXTORTable table;
  OpenCierreData(sistema_, table, name);
  table.EmptyTable();
  table.Close();
}

void TCierreCuentas::ProcesarTransaccionesFinancieras(TCierreContext& context) {
  context.CopyToHistory("SIGTF");
  TNUXTORTable current, history;
  OpenCierreData(sistema_, current, "SIGTF");
  current.EmptyTable();
  OpenCierreHistory(history, context.HistoryFolder, "SIGTF");
  if (context.Mensaje) context.Mensaje("Actualizando transacciones IGTFSIGTF");
  TFieldCopy copy(history, current, true);
  for (history.First(); !history.Eof(); history.Next()) {
    // Records declared before the new start remain in history only; one dated exactly on it is
    // carried.
    if (history.FieldByName("FITF_FECHADECLARACION")->AsDateTime() < context.NuevoInicio) continue;
    Carry(copy, current);
    current.Post();
  }
}

void TCierreCuentas::ProcessCuentas(bool proveedores, TCierreContext& context) {
  const std::string name = proveedores ? "Scuentasxpagar" : "Scuentasxcobrar";
  const std::string p = proveedores ? "FCP_" : "FCC_";
  context.CopyToHistory(name);
  TNUXTORTable current, history, adm, adm_history, lines;
  if (proveedores) {
    context.CopyToHistory("SAdmCuentas");
    OpenCierreData(sistema_, adm, "SAdmCuentas");
    adm.EmptyTable();
    OpenCierreHistory(adm_history, context.HistoryFolder, "SAdmCuentas");
    adm_history.SetIndexName("FEP_KEYDELETE");
  }
  OpenCierreData(sistema_, current, name);
  current.EmptyTable();
  OpenCierreHistory(history, context.HistoryFolder, name);
  if (context.Mensaje) context.Mensaje("Actualizando transacciones periodo actual " + name);
  // Both statements number their entries from 1, so leftovers of the other side would send lines
  // to the wrong entry.
  Identidades.clear();
  history.SetIndexName("");
  TCierreBatch batch(sistema_.qzDataBaseI, {&current, proveedores ? &adm : nullptr});
  TFieldCopy copy(history, current, true);
  std::optional<TFieldCopy> adm_copy;
  if (proveedores) adm_copy.emplace(adm_history, adm, true);
  // Done sits in the loop's step so that the continue below still pairs it with Begin.
  for (history.First(); !history.Eof(); history.Next(), batch.Done()) {
    batch.Begin();
    const int32_t kind = Int(history, p + "TIPOTRANSACCION");
    const bool saldo = CheckSaldo(history.FieldByName(p + "SALDODOCUMENTO")->AsCurrency(),
                                  history.FieldByName(p + "SALDOMONEDAEXT")->AsCurrency());
    bool libro = false;
    if (proveedores) {
      const TDateTime fecha = history.FieldByName("FCP_FECHALIBRO")->AsDateTime();
      // The test on 0 refuses an entry without a book date. A fully paid kind 1 entry booked on or
      // after the new start has saldo false and libro true, and is still carried.
      libro = history.FieldByName("FCP_AFECTALIBROCOMPRAS")->AsBoolean() && fecha > 0 &&
              (kind == 1 || kind == 2 || kind == 5 || kind == 8) && fecha >= context.NuevoInicio;
    }
    if (!OkTransaccionCuenta(proveedores, kind, saldo, libro)) continue;
    const int32_t old_identity = Int(history, p + "CODIGOUNICO");
    Carry(copy, current);
    // An entry of 1,000.00 with 250.00 left starts the new period as one of 250.00; the full
    // amount stays in the history row.
    current.FieldByName(p + "MONTODOCUMENTO")->SetAsCurrency(history.FieldByName(p + "SALDODOCUMENTO")->AsCurrency());
    current.FieldByName(p + "MONTOMONEDAEXT")->SetAsCurrency(history.FieldByName(p + "SALDOMONEDAEXT")->AsCurrency());
    current.Post();
    // The new number exists only after Post, so it is read back from the current row here.
    Identidades[old_identity] = Int(current, p + "CODIGOUNICO");
    // The accounting distribution of a purchase carried.
    if (proveedores && kind == 1 && Int(history, "FCP_VIENEDE") == 7) {
      const Variant numero(history.FieldByName("FCP_NUMERO")->AsString());
      const Variant codigo(history.FieldByName("FCP_CODIGO")->AsString());
      // The distribution is found by code and number, not by the entry's identity, so its rows
      // need no repointing. The three values follow the FEP_KEYDELETE index chosen above.
      adm_history.SetRange({Variant(0), codigo, numero}, {Variant(0), codigo, numero});
      for (adm_history.First(); !adm_history.Eof(); adm_history.Next()) {
        Carry(*adm_copy, adm);
        adm.Post();
      }
      adm_history.CancelRange();
    }
  }
  batch.Finish();
  OpenCierreData(sistema_, lines, proveedores ? "SOrdenPagoDetalle" : "SPlanillaCobroDetalle");
  RepointByMap(lines, proveedores ? "FDO_OPERACIONAUTO" : "FPC_DETALLEAUTO", Identidades);
}
