/*
 * Closes the documents of a period: headers and lines are copied to history, the live tables
 * emptied, and the documents that go on are appended again under new numbers. ProcessOperaciones
 * opens the tables in one TTables and sends the history headers through CopyDataRegistro, where
 * OkParameters decides, AddItems and AddPartes carry the lines, and DeleteTransito releases what
 * an expired order still held. Documentos and ItemsVenta collect old and new numbers, applied to
 * serials and dispatch guides only after the last document. Cash closings are filtered by start
 * date, and AfterRows deletes payment orders and dispatch guides by age.
 */
#include "closing/cierre_documentos.h"

#include <filesystem>
#include <map>
#include <utility>
#include <vector>

#include "closing/anulacion_copia.h"
#include "closing/cierre_tables.h"
#include "closing/cierre_cuentas.h"
#include "closing/field_copy.h"
#include "core/data/sistema_files.h"
#include "core/document_kinds.h"
#include "core/environment.h"
#include "core/menu_tables.h"
#include "core/money.h"
#include "core/pascal_format.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_defs.h"
#include "engine/dataset/nuxtor_table.h"
#include "engine/dataset/variant.h"

namespace fs = std::filesystem;
using nuxtor::TNUXTORTable;
using nuxtor::Variant;

namespace {

constexpr int kStatusFinal = 1;
constexpr int kStatusEnEspera = 2;
constexpr int kStatusAbierta = 4;
constexpr int kStatusAnulada = 5;
constexpr int kStockRowKind = 4;
constexpr TDateTime kFinDeRango = 401768;  // 31 December 3000

const char* const kDocumentTables[] = {"SOperacionInv", "SDetalleInv", "SDetalleVenta", "SDetalleCompra"};

// SCierresCaja and SDetallePartes may be absent from a data folder; their steps are then skipped
// instead of failing on open.
bool Exists(const TCierreContext& context, const std::string& name) {
  return fs::is_regular_file(ResolvePath(context.DataFolder + "/" + name + Settings().EXTDATOS));
}

int32_t Int(TNUXTORTable& t, const char* name) { return t.FieldByName(name)->AsInteger(); }
TDateTime DateField(TNUXTORTable& t, const char* name) { return t.FieldByName(name)->AsDateTime(); }

// A factor of 0 counts as one unit, so a pending 3 releases 3 instead of nothing.
Currency RealDescarga(Currency x) { return x == Currency() ? Currency::FromInteger(1) : x; }

}  // namespace

// The copies are keyed by table addresses, so this struct must stay where it was built:
// ProcessOperaciones makes it once and passes it by reference. The map is declared after the
// tables and is therefore destroyed before them.
struct TCierreDocumentos::TTables {
  TNUXTORTable header, inv, venta, compra, partes;                       // current
  TNUXTORTable h_header, h_inv, h_venta, h_compra, h_partes;             // history copies
  TNUXTORTable stock;
  bool has_partes = false;
  TCierreLimites limites;
  // The copy from a history table into its current one, its fields
  // matched once for the pass (BLOBs and memos whole).
  std::map<std::pair<const TNUXTORTable*, TNUXTORTable*>, TFieldCopy> copies;
  void Copy(const TNUXTORTable& from, TNUXTORTable& to) {
    auto found = copies.find({&from, &to});
    if (found == copies.end()) found = copies.emplace(std::pair{&from, &to}, TFieldCopy(from, to, true)).first;
    found->second.Copy();
  }
  // The item table of a kind, current or its history copy.
  TNUXTORTable& Items(bool history, int32_t kind) {
    if (TransaccionesDeInvent.Contains(kind)) return history ? h_inv : inv;
    if (TransaccionesdeCompras.Contains(kind)) return history ? h_compra : compra;
    return history ? h_venta : venta;
  }
};

std::vector<std::string> TCierreDocumentos::Tables() {
  return {"SOperacionInv",          "SDetalleInv",         "SDetalleVenta",       "SDetalleCompra",
          "SDetallePartes",         "SCierresCaja",        "Sseriales" + Settings().PREFIJOINV,
          "SinvDep" + Settings().PREFIJOINV, "SGuiaDespacho", "SGuiaDespachoDetalle", "SGuiaDespachoProductos",
          "SOrdenesPago",           "SOrdenPagoDetalle",   "SOrdenPagoCuentas",   "SOrdenPagoRetencion"};
}

// Only the leading fields are compared, so further ones after them are accepted. An index of that
// name over other fields gives false, and the caller then walks the whole table instead of ranges.
bool TCierreDocumentos::ExistIndexCierre(TNUXTORTable& header) {
  header.UpdateIndexDefs();
  nuxtor::TNUXTORIndexDefs& defs = header.IndexDefs();
  for (int32_t i = 0; i < defs.Count(); ++i) {
    nuxtor::TNUXTORIndexDef* def = defs.Items(i);
    if (AnsiUpperCase(def->Name()) != "FTI_KEYCIERRE") continue;
    const std::string fields = AnsiUpperCase(def->Fields());
    return fields.rfind("FTI_STATUS;FTI_FECHAEMISION", 0) == 0;
  }
  return false;
}

void TCierreDocumentos::Row(TCierreContext& context) {
  // Repair comes before any copy, because the rows are later read back from the history copies.
  for (const char* name : kDocumentTables)
    if (context.RepairTable) context.RepairTable(name);
  ProcessCierreCaja(context);
  ProcessOperaciones(context);
}

void TCierreDocumentos::ProcessCierreCaja(TCierreContext& context) {
  if (!Exists(context, "SCierresCaja")) return;
  context.CopyToHistory("SCierresCaja");
  TNUXTORTable current, history;
  OpenCierreData(sistema_, current, "SCierresCaja");
  current.EmptyTable();
  OpenCierreHistory(history, context.HistoryFolder, "SCierresCaja");
  if (context.Mensaje) context.Mensaje("Actualizando Cierres de caja del periodo actual SCierresCaja");
  TFieldCopy copy(history, current, true);  // FP_DETALLEMONEDAS whole
  for (history.First(); !history.Eof(); history.Next()) {
    if (DateField(history, "FP_FECHAINICIO") < context.NuevoInicio) continue;
    current.Append();
    copy.Copy();
    current.Post();
  }
}

void TCierreDocumentos::ProcessOperaciones(TCierreContext& context) {
  TTables t;
  t.has_partes = Exists(context, "SDetallePartes");
  TNUXTORTable& c = sistema_.F_CONFIGINIT;
  c.Refresh();
  t.limites.MesesOrdenesCompra = c.FieldByName("MESES_ORDENESCOMPRA")->AsInteger();
  t.limites.MesesPresupuestos = c.FieldByName("MESES_PRESUPUESTOS")->AsInteger();
  t.limites.MesesPedidos = c.FieldByName("MESES_PEDIDOS")->AsInteger();

  OpenCierreData(sistema_, t.header, "SOperacionInv");
  const bool acelerado = ExistIndexCierre(t.header);
  t.header.Close();
  for (const char* name : kDocumentTables) context.CopyToHistory(name);
  if (t.has_partes) context.CopyToHistory("SDetallePartes");

  OpenCierreData(sistema_, t.header, "SOperacionInv");
  OpenCierreData(sistema_, t.inv, "SDetalleInv");
  OpenCierreData(sistema_, t.venta, "SDetalleVenta");
  OpenCierreData(sistema_, t.compra, "SDetalleCompra");
  // Nothing is emptied until every table has been copied, since the history copies are the only
  // source from here on.
  for (TNUXTORTable* table : {&t.header, &t.inv, &t.venta, &t.compra}) table->EmptyTable();
  if (t.has_partes) {
    OpenCierreData(sistema_, t.partes, "SDetallePartes");
    t.partes.EmptyTable();
    OpenCierreHistory(t.h_partes, context.HistoryFolder, "SDetallePartes");
  }
  OpenCierreHistory(t.h_header, context.HistoryFolder, "SOperacionInv");
  OpenCierreHistory(t.h_inv, context.HistoryFolder, "SDetalleInv");
  OpenCierreHistory(t.h_venta, context.HistoryFolder, "SDetalleVenta");
  OpenCierreHistory(t.h_compra, context.HistoryFolder, "SDetalleCompra");
  // AddItems, OkParameters and DeleteTransito all set ranges by document number on these three, so
  // their index must not change during the pass.
  for (TNUXTORTable* items : {&t.h_inv, &t.h_venta, &t.h_compra}) items->SetIndexName("FDI_KEYINFO");
  OpenCierreData(sistema_, t.stock, "SinvDep" + Settings().PREFIJOINV);

  Documentos.clear();
  ItemsVenta.clear();
  if (context.Mensaje) context.Mensaje("Actualizando transacciones periodo actual SOperacionInv");
  if (acelerado) {
    t.h_header.SetIndexName("FTI_KEYCIERRE");
    // Final documents before the new start can stay only as purchases
    // booked in the new period or invoices with an unpaid commission: the
    // last range takes them too, so both ways carry the same documents.
    const std::vector<std::pair<std::vector<Variant>, std::vector<Variant>>> ranges = {
        {{Variant(kStatusAbierta)}, {Variant(kStatusAbierta)}},
        {{Variant(kStatusEnEspera)}, {Variant(kStatusEnEspera)}},
        {{Variant(kStatusAnulada), Variant(context.NuevoInicio)}, {Variant(kStatusAnulada), Variant(kFinDeRango)}},
        {{Variant(kStatusFinal), Variant(context.NuevoInicio)}, {Variant(kStatusFinal), Variant(kFinDeRango)}},
        {{Variant(kStatusFinal), Variant(TDateTime(0))}, {Variant(kStatusFinal), Variant(context.NuevoInicio - 1)}},
    };
    // With a new start on day 45292, final documents are read from 45292 to 401768 and then from 0
    // to 45291. The ranges must not overlap: a document met twice would be appended twice, and an
    // expired order would release its quantities twice.
    for (const auto& [from, to] : ranges) {
      t.h_header.SetRange(from, to);
      CopyDataRegistro(t, context);
      t.h_header.CancelRange();
    }
  } else {
    t.h_header.SetIndexName("");
    CopyDataRegistro(t, context);
  }

  // Everything that points to an old number is moved once by the maps.
  TNUXTORTable seriales, guias, productos;
  OpenCierreData(sistema_, seriales, "Sseriales" + Settings().PREFIJOINV);
  // Repointing waits for the end of the pass: if old 812 became 1 and old 1 became 40, moving rows
  // document by document could send the serials of 812 on to 40.
  TCierreCuentas::RepointByMap(seriales, "FS_OPERACIONAUTOINCREMENT", Documentos);
  OpenCierreData(sistema_, guias, "SGuiaDespachoDetalle");
  TCierreCuentas::RepointByMap(guias, "FGD_AUTOOPERACION", Documentos);
  OpenCierreData(sistema_, productos, "SGuiaDespachoProductos");
  // Guide products point at sales lines, not at documents, hence the second map.
  TCierreCuentas::RepointByMap(productos, "FGP_PRODUCTOAUTO", ItemsVenta);
}

void TCierreDocumentos::CopyDataRegistro(TTables& t, TCierreContext& context) {
  TNUXTORTable& fixed = sistema_.FX_FIXED;  // what expired orders release
  // FX_FIXED and the stock table take part because OkParameters changes them when an order has
  // expired.
  TCierreBatch batch(sistema_.qzDataBaseI, {&t.header, &t.inv, &t.venta, &t.compra, &t.stock,
                                            t.has_partes ? &t.partes : nullptr, fixed.Active() ? &fixed : nullptr});
  for (t.h_header.First(); !t.h_header.Eof(); t.h_header.Next(), batch.Done()) {
    batch.Begin();
    int32_t survival = 0;
    const int32_t old_number = Int(t.h_header, "FTI_AUTOINCREMENT");
    if (!OkParameters(t, context, t.limites, survival)) continue;
    t.header.Append();
    t.Copy(t.h_header, t.header);
    if (!t.h_header.FieldByName("FTI_EXISTEPLANILLAIMPORTACION")->AsBoolean())
      t.header.FieldByName("FTI_PLANILLAIMPORTACION")->Clear();
    // Goes up by 1 at each closing that an open document with a month limit survives, so a stored
    // 2 becomes 3; other documents keep their count. NoEstaVencido reads this count at the next
    // closing.
    t.header.FieldByName("FTI_TIMESAVED")->SetAsInteger(Int(t.h_header, "FTI_TIMESAVED") + survival);
    // What was paid in the period joins the earlier payments: 300.00 before and 200.00 in the
    // period become 500.00, and the period amount restarts at 0.
    t.header.FieldByName("FTI_MONTOPAGADO")
        ->SetAsCurrency(t.h_header.FieldByName("FTI_MONTOPAGADO")->AsCurrency() +
                        t.h_header.FieldByName("FTI_MONTOPERIODO")->AsCurrency());
    t.header.FieldByName("FTI_MONTOPERIODO")->SetAsCurrency(Currency());
    t.header.FieldByName("FTI_PORCENTPERIODO")->SetAsCurrency(Currency());
    t.header.Post();
    const int32_t new_number = Int(t.header, "FTI_AUTOINCREMENT");
    Documentos[old_number] = new_number;
    AddItems(t, Int(t.h_header, "FTI_TIPO"), new_number, old_number);
    if (t.has_partes) AddPartes(t, new_number, old_number);
  }
  batch.Finish();
}

// Not a pure test: for an expired order it also takes the pending quantities off the stock
// counters, so it must run once per document. It writes survival only for an open document still
// within its month limit; the caller sets it to 0 beforehand.
bool TCierreDocumentos::OkParameters(TTables& t, const TCierreContext& context, const TCierreLimites& limites,
                                     int32_t& survival) {
  TNUXTORTable& h = t.h_header;
  if (!h.FieldByName("FTI_VISIBLE")->AsBoolean()) return false;
  const int32_t kind = Int(h, "FTI_TIPO");
  const int32_t number = Int(h, "FTI_AUTOINCREMENT");
  const bool nuevo = DateField(h, "FTI_FECHAEMISION") >= context.NuevoInicio;
  switch (Int(h, "FTI_STATUS")) {
    case kStatusFinal: {
      // A kind 6 or 7 document issued on 28 December but booked on 3 January stays when the new
      // period starts on 1 January.
      if ((kind == 6 || kind == 7) && DateField(h, "FTI_FECHALIBRO") >= context.NuevoInicio) return true;
      if (kind == 11 && !context.Options.CheckCerrarComisiones &&
          !h.FieldByName("FTI_VENDEDORASIGNADO")->AsString().empty()) {
        t.h_venta.SetRange({Variant(number)}, {Variant(number)});
        bool pendiente = false;
        // One line with its commission unpaid is enough to keep the whole document, so the scan
        // stops there. The range is cancelled before AddItems sets its own on the same table.
        for (t.h_venta.First(); !t.h_venta.Eof() && !pendiente; t.h_venta.Next())
          pendiente = !t.h_venta.FieldByName("FDI_COMISIONYAPAGADA")->AsBoolean();
        t.h_venta.CancelRange();
        if (pendiente) return true;
      }
      return nuevo;
    }
    case kStatusAbierta: {
      // −1 means no month limit, and such open documents are carried whatever their age. A limit
      // configured as 0 is still a limit and goes to NoEstaVencido.
      int32_t limit = -1;
      if (kind == 5 || kind == 23) limit = limites.MesesOrdenesCompra;
      else if (kind == 9) limit = limites.MesesPresupuestos;
      else if (kind == 10) limit = limites.MesesPedidos;
      if (limit < 0) return true;
      if (NoEstaVencido(limit, Int(h, "FTI_TIMESAVED"))) {
        survival = 1;
        return true;
      }
      // An expired order stops counting as on order.
      if (kind == 10 || kind == 5 || kind == 23) DeleteTransito(t, kind, number);
      return false;
    }
    case kStatusAnulada:
      return nuevo;
    // Documents on hold land here and are carried whatever their date.
    default:
      return true;
  }
}

void TCierreDocumentos::AddItems(TTables& t, int32_t kind, int32_t new_number, int32_t old_number) {
  TNUXTORTable& source = t.Items(true, kind);
  TNUXTORTable& target = t.Items(false, kind);
  source.SetRange({Variant(old_number)}, {Variant(old_number)});
  for (source.First(); !source.Eof(); source.Next()) {
    if (!source.FieldByName("FDI_VISIBLE")->AsBoolean()) continue;
    target.Append();
    t.Copy(source, target);
    if (!source.FieldByName("FDI_EXISTEDETALLEDECOSTOS")->AsBoolean())
      target.FieldByName("FDI_DETALLECOSTOSIMPORTACION")->Clear();
    if (!source.FieldByName("FDI_EXISTEDETALLEIMPORTACION")->AsBoolean())
      target.FieldByName("FDI_DETALLEPLANILLAIMPORTACION")->Clear();
    target.FieldByName("FDI_OPERACION_AUTOINCREMENT")->SetAsInteger(new_number);
    const int32_t item_kind = Int(source, "FDI_TIPOOPERACION");
    // Carried lines are marked, except that kinds 8 and 13 keep the value copied from history.
    if (item_kind != 8 && item_kind != 13) target.FieldByName("FDI_MARKPERIODO")->SetAsBoolean(true);
    target.Post();
    // The new line number is known only after Post. Sales lines of kind 11 are the only ones
    // recorded, so guide products are repointed for these alone.
    if (&target == &t.venta && item_kind == 11)
      ItemsVenta[Int(source, "FDI_AUTOINCREMENT")] = Int(target, "FDI_AUTOINCREMENT");
  }
  source.CancelRange();
}

void TCierreDocumentos::AddPartes(TTables& t, int32_t new_number, int32_t old_number) {
  t.h_partes.SetIndexName("");
  t.h_partes.SetRange({Variant(old_number)}, {Variant(old_number)});
  for (t.h_partes.First(); !t.h_partes.Eof(); t.h_partes.Next()) {
    t.partes.Append();
    t.Copy(t.h_partes, t.partes);
    t.partes.FieldByName("FDC_AUTOINCOPERACION")->SetAsInteger(new_number);
    t.partes.Post();
  }
  t.h_partes.CancelRange();
}

void TCierreDocumentos::DeleteTransito(TTables& t, int32_t kind, int32_t old_number) {
  const bool pedido = kind == 10;
  const char* fixed_field = pedido ? "FX_EXISTENCIAPEDIDO" : "FX_EXISTENCIAORDENCOMPRA";
  const char* stock_field = pedido ? "FT_EXISTENCIAPEDIDO" : "FT_EXISTENCIAORDENCOMPRA";
  TNUXTORTable& items = t.Items(true, kind);
  TNUXTORTable& fixed = sistema_.FX_FIXED;
  // FX_FIXED belongs to sistema_ and is used beyond this method, so its index is put back at the
  // end. The row it stood on is not.
  const std::string index = fixed.IndexName();
  fixed.SetIndexName("");
  items.SetRange({Variant(old_number)}, {Variant(old_number)});
  for (items.First(); !items.Eof(); items.Next()) {
    const Currency pending = Currency::FromDouble(items.FieldByName("FDI_CANTIDADPENDIENTE")->AsFloat());
    if (!items.FieldByName("FDI_VISIBLE")->AsBoolean() || pending <= Currency() ||
        items.FieldByName("FDI_UNDDETALLADA")->AsBoolean())
      continue;
    const std::string code = items.FieldByName("FDI_CODIGO")->AsString();
    // An item without its "B" row is passed over whole, so its stock row is left alone as well.
    if (!fixed.FindKey({Variant(std::string("B")), Variant(code)})) continue;
    const Currency quantity = RealDescarga(items.FieldByName("FDI_UNDDESCARGA")->AsCurrency()) * pending;
    // With a factor of 12 and 3 pending, 36 are taken off: a counter at 50 goes to 14, and one at
    // 30 stops at 0.
    Currency left = fixed.FieldByName(fixed_field)->AsCurrency() - quantity;
    if (left < Currency()) left = Currency();
    fixed.Edit();
    fixed.FieldByName(fixed_field)->SetAsCurrency(left);
    fixed.Post();
    // The stock row of the item's warehouse (and lot), else of warehouse −1.
    const std::string lote = items.FieldByName("FDI_LOTE")->AsString();
    bool found = false;
    // The first warehouse with a matching row takes the whole quantity and ends the search, so it
    // is not deducted twice. If neither has one, only FX_FIXED changes.
    for (int32_t deposito : {Int(items, "FDI_DEPOSITOSOURCE"), -1}) {
      std::vector<Variant> key = {Variant(kStockRowKind), Variant(code), Variant(deposito)};
      // A lot lengthens the key from three values to five; without one, the first row found for
      // the item in that warehouse is used.
      if (!lote.empty()) {
        key.push_back(Variant(lote));
        key.push_back(Variant(Int(items, "FDI_LOTERANDOM")));
      }
      t.stock.SetRange(key, key);
      t.stock.First();
      found = !t.stock.Eof();
      if (found) {
        t.stock.Edit();
        t.stock.FieldByName(stock_field)->SetAsCurrency(t.stock.FieldByName(stock_field)->AsCurrency() - quantity);
        t.stock.Post();
      }
      t.stock.CancelRange();
      if (found) break;
    }
  }
  items.CancelRange();
  fixed.SetIndexName(index);
}

void TCierreDocumentos::AfterRows(TCierreContext& context) {
  // Today comes from Hoy, then from the system date in the settings, and from the clock only if
  // that does not parse.
  TDateTime hoy = Hoy;
  if (hoy <= 0 && !TryStrToDate(Settings().FechaSistema, hoy)) hoy = Date();
  const TCierreOptions& o = context.Options;
  if (o.CheckOrdenesPago) {
    TNUXTORTable ordenes, detalle, cuentas, retencion;
    OpenCierreData(sistema_, ordenes, "SOrdenesPago");
    OpenCierreData(sistema_, detalle, "SOrdenPagoDetalle");
    OpenCierreData(sistema_, cuentas, "SOrdenPagoCuentas");
    OpenCierreData(sistema_, retencion, "SOrdenPagoRetencion");
    detalle.SetIndexName("");
    retencion.SetIndexName("");
    cuentas.SetIndexName("FE_KEYDELETE");
    ordenes.SetIndexName("FOP_INDEXSTATUS");
    if (context.Mensaje) context.Mensaje("Borrando Ordenes de Pago...");
    // There is no Next here: Delete leaves the table on the following row, so stepping as well
    // would skip one.
    auto remove = [](TNUXTORTable& table, const std::vector<Variant>& key) {
      table.SetRange(key, key);
      for (table.First(); !table.Eof();) table.Delete();
      table.CancelRange();
    };
    for (int status : {1, 5}) {
      ordenes.SetRange({Variant(status)}, {Variant(status)});
      for (ordenes.First(); !ordenes.Eof();) {
        // Relies on FOP_INDEXSTATUS giving the oldest first within a status. With a limit of 90
        // days, an order 90 days old is deleted and one of 89 ends the loop.
        if (hoy - DateField(ordenes, "FOP_FECHA") < o.EditOrdenesPago) break;  // the first younger one ends the pass
        const Variant documento(ordenes.FieldByName("FOP_DOCUMENTO")->AsString());
        // Dependent rows go before their order, so after an interruption the order is still there
        // to lead a later pass to the rest.
        remove(detalle, {documento});
        remove(cuentas, {Variant(0), Variant(Int(ordenes, "BASE_AUTOINCREMENT"))});
        remove(retencion, {documento});
        ordenes.Delete();
      }
      ordenes.CancelRange();
    }
  }
  if (o.CheckGuiasDespacho) {
    TNUXTORTable guias, detalle, productos;
    OpenCierreData(sistema_, guias, "SGuiaDespacho");
    OpenCierreData(sistema_, detalle, "SGuiaDespachoDetalle");
    OpenCierreData(sistema_, productos, "SGuiaDespachoProductos");
    detalle.SetIndexName("");
    productos.SetIndexName("");
    // The loop below stops at the first guide that is too young, which is right only while this
    // index lists each status by date.
    guias.SetIndexName("FCG_INDEXSTATUS");
    if (context.Mensaje) context.Mensaje("Borrando " + MenuCaption("Menu_GuiaDespacho") + " ...");
    auto remove = [](TNUXTORTable& table, const std::vector<Variant>& key) {
      table.SetRange(key, key);
      for (table.First(); !table.Eof();) table.Delete();
      table.CancelRange();
    };
    for (int status : {1, 5}) {
      guias.SetRange({Variant(status)}, {Variant(status)});
      for (guias.First(); !guias.Eof();) {
        if (hoy - DateField(guias, "FCG_EMISION") < o.EditGuiasDespacho) break;
        const Variant documento(guias.FieldByName("FCG_DOCUMENTO")->AsString());
        // The detail key starts with 0 or 1, so clearing a guide takes both ranges.
        remove(detalle, {Variant(0), documento});
        remove(detalle, {Variant(1), documento});
        remove(productos, {documento});
        guias.Delete();
      }
      guias.CancelRange();
    }
  }
}
