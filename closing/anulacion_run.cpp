/*
 * Takes one document from lookup to reversal, with the side in lado_ choosing between the sales
 * and the purchase tables. CheckDocumento stores the header's key in ubicado_, and FindHeader goes
 * back to that row whenever the run needs it again. The checks read the header cursor where it
 * stands, so FindHeader must have succeeded before they are called. Changing the side or the
 * series clears ubicado_, which forces a new lookup. AnularTransaccion ties the parts together,
 * and its account step must come first because it creates the object the withholding and header
 * steps work on.
 */
#include "closing/anulacion_run.h"

#include <algorithm>
#include <cmath>

#include "closing/anulacion_copia.h"
#include "closing/anulacion_cuentas.h"
#include "closing/anulacion_detalle.h"
#include "closing/anulacion_tablas.h"
#include "core/data/data_modules.h"
#include "core/data/data_transaction.h"
#include "core/data/module_support.h"
#include "core/data/table_paths.h"
#include "core/path_mapper.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "documents/posting/posting_support.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

namespace {

constexpr int kStatusFinal = 1;

}  // namespace

// The order matters here: the settings row and the statistics need the open tables, and
// Regularizar calls back into EsAnuladoEnVivo, which searches the header table. Statistics stay on
// when the settings table is empty or has no NO_USEESTADISTICAS field.
TAnulacionRun::TAnulacionRun(TKelvoDataModules& modules)
    : modules_(modules), tables_(std::make_unique<TAnulacionTablas>(modules)) {
  bool use = true;
  TNUXTORTable& sistema = tables_->sistema;
  sistema.First();
  if (!sistema.Eof())
    if (const nuxtor::TField* f = sistema.FindField("NO_USEESTADISTICAS")) use = !f->AsBoolean();
  estadisticas_ = std::make_unique<TAnulacionEstadisticas>(tables_->fixed, tables_->cards, use);
  LoadSeries();
  copia_ = std::make_unique<TAnulacionCopia>(modules_);
  copia_->Regularizar([this](const TNUXTORTable& copy) { return EsAnuladoEnVivo(copy); });
}

TAnulacionRun::~TAnulacionRun() = default;

TAnulacionCopia& TAnulacionRun::Copia() { return *copia_; }

// The first settings row is skipped and each later one adds its DUMMYKEY. Three rows therefore
// give "<Ninguna>" plus two names, while one row leaves a single entry and UsaSeries false.
void TAnulacionRun::LoadSeries() {
  series_ = {kSerieNinguna};
  TNUXTORTable& sistema = tables_->sistema;
  sistema.Refresh();
  sistema.First();
  if (sistema.Eof()) return;
  for (sistema.Next(); !sistema.Eof(); sistema.Next()) series_.push_back(sistema.FieldByName("DUMMYKEY")->AsString());
}

// Side 0 and any value outside 1 to 3 fall to the default and count as sales.
TOpInventario TAnulacionRun::GetTipo(int lado) {
  switch (lado) {
    case 1:
      return _DevVentas;
    case 2:
      return _Compras;
    case 3:
      return _DevCompras;
    default:
      return _Ventas;
  }
}

// The prefix is joined to field and index names, so the same check can run on either accounts
// table: "FCC_" + "KEYTIPO" for side 1, "FCP_" + "KEYTIPO" for side 3.
std::string TAnulacionRun::PrefixFile(int lado) { return lado < 2 ? "FCC_" : "FCP_"; }

void TAnulacionRun::SetLado(int lado) {
  lado_ = std::clamp(lado, 0, 3);
  ubicado_.reset();
}

void TAnulacionRun::SetSerie(const std::string& serie) {
  serie_ = serie.empty() ? std::string(kSerieNinguna) : serie;
  ubicado_.reset();
}

TNUXTORTable& TAnulacionRun::Header() { return tables_->header; }
TNUXTORTable& TAnulacionRun::Items() { return LadoVentas() ? tables_->items_venta : tables_->items_compra; }
TNUXTORTable& TAnulacionRun::Cuentas() { return LadoVentas() ? tables_->cxc : tables_->cxp; }
TNUXTORTable& TAnulacionRun::Retenciones() { return LadoVentas() ? tables_->ret_cli : tables_->ret_prov; }

// With len 8, "123" becomes "00000123" and "123456789" becomes "23456789". A length of zero or
// less leaves the number unchanged.
std::string TAnulacionRun::FillCeros(int lado, const std::string& number, int len) {
  if (lado > 1 || len <= 0) return number;
  std::string text = number;
  if (static_cast<int>(text.size()) < len) text.insert(0, static_cast<std::size_t>(len) - text.size(), '0');
  return text.substr(text.size() - static_cast<std::size_t>(len));
}

// The old location is dropped first, so a failed lookup leaves no document selected. On success
// the header cursor stays on the row found and ubicado_ holds a snapshot of its values.
bool TAnulacionRun::CheckDocumento(const std::string& number, int32_t key) {
  ubicado_.reset();
  TNUXTORTable& h = tables_->header;
  h.Refresh();
  bool found = false;
  if (key < 1) {
    h.SetIndexName("FTI_KEYDOCUMENTO");
    const nuxtor::TKeyValues values{Variant(static_cast<int32_t>(GetTipo(lado_))), Variant(kStatusFinal),
                                    Variant(number)};
    if (SerieActiva()) {
      // A document without series has an empty FTI_SERIE, so "<Ninguna>" is turned into an empty
      // string before comparing.
      const std::string wanted = serie_ == kSerieNinguna ? std::string() : serie_;
      // The index key has no series in it, so several documents can share kind, status and number.
      // The range holds them all and the loop stops at the first with the wanted series.
      h.SetRange(values, values);
      for (h.First(); !h.Eof(); h.Next()) {
        if (h.FieldByName("FTI_SERIE")->AsString() == wanted) {
          found = true;
          break;
        }
      }
      if (found) {
        // The key is saved while the cursor is still on the match. The range is then dropped and
        // the row found again through the default index, so later searches are not confined to
        // this number.
        const int32_t row = h.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
        h.CancelRange();
        h.SetIndexName("");
        found = h.FindKey({Variant(row)});
      } else {
        h.CancelRange();
      }
    } else {
      found = h.FindKey(values);
    }
  } else {
    h.SetIndexName("");
    found = h.FindKey({Variant(key)});
  }
  if (!found) return false;
  TDocumentoUbicado d;
  d.Key = h.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
  d.Deposito = h.FieldByName("FTI_DEPOSITOSOURCE")->AsInteger();
  d.Numero = h.FieldByName("FTI_DOCUMENTO")->AsString();
  d.Serie = h.FieldByName("FTI_SERIE")->AsString();
  d.Fecha = h.FieldByName("FTI_FECHAEMISION")->AsDateTime();
  d.Cliente = h.FieldByName("FTI_RESPONSABLE")->AsString() + "-" + h.FieldByName("FTI_PERSONACONTACTO")->AsString();
  d.Monto = (h.FieldByName("FTI_TOTALNETO")->AsCurrency() * h.FieldByName("FTI_FACTORCAMBIO")->AsCurrency()).RoundTo(4);
  ubicado_ = d;
  return true;
}

// Selects the default index before searching, because CheckDocumento can leave the header on
// FTI_KEYDOCUMENTO, where a lone key value would not identify the row.
bool TAnulacionRun::FindHeader() {
  if (!ubicado_) return false;
  TNUXTORTable& h = tables_->header;
  h.SetIndexName("");
  h.Refresh();
  return h.FindKey({Variant(ubicado_->Key)});
}

// ---- Checks.

bool TAnulacionRun::VerifyConsolidacion() {
  if (!vouchers_) vouchers_ = LeerComprobantes(NativeDirectory(Settings().DATABASEPATH + Settings().DATAPATH));
  return FueraDeComprobantes(*vouchers_, lado_, tables_->header.FieldByName("FTI_FECHAEMISION")->AsDateTime());
}

// A document counts as live while at least one line is found under its key in FDI_KEYDELETE. One
// with no lines there is treated as already annulled.
bool TAnulacionRun::NoEstaAnulado() {
  TNUXTORTable& items = Items();
  posting::TIndexRestore restore(items);
  items.Refresh();
  items.SetIndexName("FDI_KEYDELETE");
  items.SetRange({Variant(ubicado_->Key)}, {Variant(ubicado_->Key)});
  // Declared after the index restore, so it is destroyed before it: the range is cancelled while
  // its own index is still selected. The other range checks follow the same order.
  TRangeScope range{items};
  items.First();
  return !items.Eof();
}

// Compares the header's outstanding balance with that of its account entry; a difference means the
// entry has moved since posting. A document without an entry of its own fails the check.
bool TAnulacionRun::BalanceOk(bool lock) {
  TNUXTORTable& h = tables_->header;
  TNUXTORTable& cuentas = Cuentas();
  const std::string p = PrefixFile(lado_);
  const std::string code = h.FieldByName("FTI_RESPONSABLE")->AsString();
  const std::string number = h.FieldByName("FTI_DOCUMENTO")->AsString();
  const std::string own = std::to_string(h.FieldByName("FTI_AUTOINCREMENT")->AsInteger());
  posting::TIndexRestore restore(cuentas);
  cuentas.Refresh();
  cuentas.SetIndexName(p + "KEYPAGOSFACT");
  // The document's entries by its number; its own is the first, or with
  // series the one whose NUMERO2 is the header's key.
  cuentas.SetRange({Variant(code), Variant(number)}, {Variant(code), Variant(number)});
  TRangeScope range{cuentas};
  bool found = false;
  for (cuentas.First(); !cuentas.Eof() && !found; cuentas.Next()) {
    found = !SerieActiva() || cuentas.FieldByName(p + "NUMERO2")->AsString() == own;
    if (found) break;
  }
  if (!found) return false;
  if (lock) cuentas.Edit();  // locks the entry and reads it again
  const Currency saldo = h.FieldByName("FTI_SALDOOPERACION")->AsCurrency();
  const Currency ext = cuentas.FieldByName(p + "SALDOMONEDAEXT")->AsCurrency();
  const Currency local = cuentas.FieldByName(p + "SALDODOCUMENTO")->AsCurrency();
  // SALDOMONEDAEXT is used when it is above zero, otherwise SALDODOCUMENTO. With a header balance
  // of 100, an entry holding 100 and 3650 is compared on the 100; one holding 0 and 100 is
  // compared on the local 100.
  const bool ok = ext > Currency() ? CompareNumber(saldo, ext, 0) : CompareNumber(saldo, local, 0);
  // The edit served only to lock and reread the entry, so it is cancelled and nothing is written.
  if (lock) cuentas.Cancel();
  return ok;
}

// Both ends are included and times are cut off, so a document issued at 18:00 on the last day
// still belongs to the period. If either setting cannot be read as a date the answer is false and
// no document passes.
bool TAnulacionRun::EnPeriodo(TDateTime fecha) const {
  const TKelvoSettings& s = Settings();
  TDateTime from = 0, to = 0;
  if (!TryStrToDate(s.FechaInitPeriodo, from) || !TryStrToDate(s.FechaFinPeriodo, to)) return false;
  const TDateTime day = std::floor(fecha);
  return day >= std::floor(from) && day <= std::floor(to);
}

// Invoices and purchases with a balance must agree with their account entry. A sale with no
// balance but a financed amount has its instalments checked instead, and one with neither passes
// on to the period test, which applies to all sides.
bool TAnulacionRun::PuedeAnularOperacion() {
  TNUXTORTable& h = tables_->header;
  const Currency saldo = h.FieldByName("FTI_SALDOOPERACION")->AsCurrency();
  bool allowed = true;
  if (lado_ == 0 || lado_ == 2) {
    if (saldo > Currency()) {
      allowed = BalanceOk(false);
    } else if (lado_ == 0 && h.FieldByName("FTI_SALDOFINANCIAR")->AsCurrency() > Currency()) {
      allowed = VerificarFinanciamiento();
    }
  } else {
    TNUXTORTable& cuentas = Cuentas();
    const std::string p = PrefixFile(lado_);
    const std::string code = h.FieldByName("FTI_RESPONSABLE")->AsString();
    const std::string number = h.FieldByName("FTI_DOCUMENTO")->AsString();
    // A return is judged by the entry it gave rise to, type 7 for sales and 8 for purchases, tied
    // to it through DOCUMENTOORIGEN. Amount 500 with balance 500 passes; balance 200 means part
    // has been used and refuses. When no entry matches, allowed stays true.
    const int32_t type = lado_ == 1 ? 7 : 8;
    posting::TIndexRestore restore(cuentas);
    cuentas.Refresh();
    cuentas.SetIndexName(p + "KEYTIPO");
    cuentas.SetRange({Variant(code), Variant(type)}, {Variant(code), Variant(type)});
    TRangeScope range{cuentas};
    for (cuentas.First(); !cuentas.Eof(); cuentas.Next()) {
      if (cuentas.FieldByName(p + "DOCUMENTOORIGEN")->AsString() != number) continue;
      allowed = CompareNumber(cuentas.FieldByName(p + "MONTODOCUMENTO")->AsCurrency(),
                              cuentas.FieldByName(p + "SALDODOCUMENTO")->AsCurrency(), 0);
      break;
    }
  }
  return allowed && EnPeriodo(h.FieldByName("FTI_FECHAEMISION")->AsDateTime());
}

// One instalment whose balance differs from its amount is enough to refuse: of three for 100, a
// single one down to 60 does it. No instalments at all gives true.
bool TAnulacionRun::VerificarFinanciamiento() {
  TNUXTORTable& h = tables_->header;
  TNUXTORTable& cuentas = tables_->cxc;
  const std::string code = h.FieldByName("FTI_RESPONSABLE")->AsString();
  const std::string number = h.FieldByName("FTI_DOCUMENTO")->AsString();
  posting::TIndexRestore restore(cuentas);
  cuentas.Refresh();
  // The instalments of a document by its number (code, number, type).
  cuentas.SetIndexName("FCC_KEYPAGOSFACT");
  const nuxtor::TKeyValues key{Variant(code), Variant(number), Variant(3)};
  cuentas.SetRange(key, key);
  TRangeScope range{cuentas};
  for (cuentas.First(); !cuentas.Eof(); cuentas.Next()) {
    if (!CompareNumber(cuentas.FieldByName("FCC_SALDODOCUMENTO")->AsCurrency(),
                       cuentas.FieldByName("FCC_MONTODOCUMENTO")->AsCurrency(), 0))
      return false;
  }
  return true;
}

bool TAnulacionRun::OkDevolucionVenta(std::string& reason) {
  if (lado_ != 1) return true;
  if (tables_->header.FieldByName("FTI_TIPOOPERACIONORIGEN")->AsInteger() != 1) return true;
  // The text starts with a carriage return because AnularTransaccion appends it directly to
  // kNoAnulable, which puts it on a line of its own.
  reason = "\rTiene " + Settings().NameNCClientes + " Aplicadas.";
  return false;
}

// Refuses a sale when a line came from a delivery note with origin status 4 and its item has
// FI_CLASIFICACION 2. A line whose item is not in the inventory table does not refuse.
bool TAnulacionRun::RevisarStatusCompuesto() {
  if (lado_ != 0) return true;
  TNUXTORTable& items = Items();
  TNUXTORTable& inventario = tables_->inventario;
  posting::TIndexRestore restore(items);
  items.Refresh();
  items.SetIndexName("FDI_KEYDELETE");
  items.SetRange({Variant(ubicado_->Key)}, {Variant(ubicado_->Key)});
  TRangeScope range{items};
  inventario.SetIndexName("");
  for (items.First(); !items.Eof(); items.Next()) {
    if (items.FieldByName("FDI_TIPODOCUMENTOORIGEN")->AsInteger() != _NEntregaClientes ||
        items.FieldByName("FDI_STATUSDOCUMENTOORIGEN")->AsInteger() != 4)
      continue;
    inventario.Refresh();
    if (inventario.FindKey({Variant(items.FieldByName("FDI_CODIGO")->AsString())}) &&
        inventario.FieldByName("FI_CLASIFICACION")->AsInteger() == 2)
      return false;
  }
  return true;
}

// ---- The reversal steps.


void TAnulacionRun::AnularCuentaXCobrarPagar() {
  cuentas_ = std::make_unique<TAnulacionCuentas>(*this);
  cuentas_->AnularCuentaXCobrarPagar();
}

void TAnulacionRun::AnularRetencionesEmitidas() { cuentas_->AnularRetencionesEmitidas(); }

bool TAnulacionRun::AnularEncabezado() { return cuentas_->AnularEncabezado(); }

void TAnulacionRun::AnularDetalleOperacion() { TAnulacionDetalle(*this).AnularDetalleOperacion(); }

std::vector<TNUXTORTable*> TAnulacionRun::WrittenTables() {
  TAnulacionTablas& t = *tables_;
  std::vector<TNUXTORTable*> tables = {&t.header, &t.header_local, &t.items_venta, &t.items_compra, &t.items_inv,
                                       &t.parts, &t.stock, &t.serials, &t.serials_local, &t.cxc, &t.cxp,
                                       &t.ret_cli, &t.ret_prov, &t.fixed, &t.pagos_flag};
  // The warehouse audit, when installed, is written inside the transaction.
  TSistemaFiles& files = modules_.SistemaFiles;
  const std::string folder = Settings().DATABASEPATH + Settings().DATAPATH;
  // The list is built as an argument of the transaction's constructor, so the audit table is
  // opened before the transaction begins. Once open it is left open, and later runs find it
  // active.
  if (!files.FAuditoria.Active() && FileExists(WithPathDelimiter(folder) + "qzAuditDepositos.Dat"))
    files.Openfiles(files.FAuditoria, "qzAuditDepositos.Dat", folder, &files.qzDataBaseI, true);
  if (files.FAuditoria.Active()) tables.push_back(&files.FAuditoria);
  return tables;
}

// ---- The run.

bool TAnulacionRun::EsAnuladoEnVivo(const TNUXTORTable& copy) {
  TNUXTORTable& h = tables_->header;
  posting::TIndexRestore restore(h);
  h.Refresh();
  h.SetIndexName("FTI_KEYDOCUMENTO");
  const nuxtor::TKeyValues key{Variant(copy.FieldByName("FTI_TIPO")->AsInteger()), Variant(kStatusFinal),
                               Variant(copy.FieldByName("FTI_DOCUMENTO")->AsString())};
  const std::string serie = copy.FieldByName("FTI_SERIE")->AsString();
  h.SetRange(key, key);
  TRangeScope range{h};
  for (h.First(); !h.Eof(); h.Next()) {
    if (h.FieldByName("FTI_SERIE")->AsString() != serie) continue;
    return h.FieldByName("FTI_PERSONACONTACTO")->AsString() == kContactoAnulado;
  }
  return false;
}

TAnulacionResultado TAnulacionRun::AnularTransaccion(const std::string& motivo) {
  TAnulacionResultado refused{TAnulacionFin::Rechazado, kNoAnulable};
  if (!FindHeader()) {
    ubicado_.reset();
    return refused;
  }
  // 1. Posted to accounting.
  if (!VerifyConsolidacion())
    return {TAnulacionFin::Contabilizado, "Este documento ya fue contabilizado, no puede ser anulado."};
  // 2. The other checks; only the sales-return check gives a reason.
  const std::string p = PrefixFile(lado_);
  // Missing indexes are reported here, before BalanceOk or the reversal selects them, so the user
  // gets a maintenance message and nothing has been written.
  for (const std::string& index : {p + "KEYPAGOSFACT", p + "KEYCIERRE"}) {
    const std::vector<std::string> names = Cuentas().GetIndexNames();
    if (std::find(names.begin(), names.end(), index) == names.end())
      return {TAnulacionFin::Rechazado, "Falta el índice " + index + "; ejecute el Mantenimiento de Archivos."};
  }
  std::string reason;
  // Evaluation stops at the first refusal, so reason stays empty unless OkDevolucionVenta is the
  // one that refuses.
  if (!NoEstaAnulado() || !PuedeAnularOperacion() || !OkDevolucionVenta(reason) || !RevisarStatusCompuesto())
    return {TAnulacionFin::Rechazado, kNoAnulable + reason};

  // 3. The copy, invisible until the reversal commits.
  motivo_ = motivo;
  if (!FindHeader()) return refused;
  const int32_t copy_key =
      copia_->Respaldar(tables_->header, Items(), tables_->serials, tables_->parts, motivo, Settings().FechaSistema);

  // 4. The reversal, in one transaction.
  bool done = false;
  try {
    // The transaction lives only inside the try block. Leaving it without Commit, by an exception
    // or by a false step, ends it before the copy is deleted below.
    TDataTransaction transaction(modules_.SistemaFiles.qzDataBaseI, WrittenTables());
    TNUXTORTable& h = tables_->header;
    bool same = FindHeader();
    if (same) {
      h.Edit();  // locks the header and reads it again
      // Another station may have annulled or paid the document since the first checks, so they are
      // repeated while the header is locked.
      same = h.FieldByName("FTI_PERSONACONTACTO")->AsString() != kContactoAnulado && NoEstaAnulado() &&
             PuedeAnularOperacion();
      if (same && (lado_ == 0 || lado_ == 2) && h.FieldByName("FTI_SALDOOPERACION")->AsCurrency() > Currency())
        same = BalanceOk(true);
      // Ends the edit that held the lock, leaving the header in browse state for the steps that
      // follow.
      h.Cancel();
    }
    if (same) {
      AnularCuentaXCobrarPagar();
      AnularRetencionesEmitidas();
      if (AnularEncabezado()) {
        // Runs after the header step because it depends on AutoOperacion and MasterDeposito, which
        // that step fills.
        AnularDetalleOperacion();
        transaction.Commit();
        done = true;
      }
    }
  } catch (...) {
    copia_->Eliminar(copy_key);
    throw;
  }
  if (!done) {
    copia_->Eliminar(copy_key);
    return refused;
  }
  // If the program stops between the commit and this call, the copy stays invisible and the next
  // TAnulacionRun settles it through EsAnuladoEnVivo.
  copia_->HacerVisible(copy_key);
  ubicado_.reset();
  return {TAnulacionFin::Anulado, "Proceso concluido con éxito."};
}
