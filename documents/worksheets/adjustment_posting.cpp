/*
 * Posts a counted sheet as one inventory adjustment. Run opens the tables it lacks, starts an
 * engine transaction and calls the steps in a fixed order: number, header, lines, then the header
 * again with its totals. For a changed sheet row, GoUpdateItems reads the cost, sets the warehouse
 * row to the count, recomputes the product's total, writes the document line and may settle the
 * serials. The steps pass values through members: CostoReal, CapacidadReal, OldExist and
 * OldExistDetallada describe the current row, while EncabezadoOperacion carries the number, the
 * header's AutoCode and the running totals. Because of this sharing the steps cannot be reordered
 * freely.
 */
#include "documents/worksheets/adjustment_posting.h"

#include <cmath>
#include <exception>
#include <optional>

#include "core/data/data_modules.h"
#include "core/data/data_transaction.h"
#include "core/data/stock_totals.h"
#include "core/date_time.h"
#include "core/environment.h"
#include "core/numbering_service.h"
#include "core/path_mapper.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "documents/posting/posting_support.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

using nuxtor::TNUXTORTable;
using nuxtor::Variant;
using posting::TCancelRange;
using posting::TIndexRestore;

std::string Text(TNUXTORTable& table, const char* field) { return table.FieldByName(field)->AsString(); }
int32_t Integer(TNUXTORTable& table, const char* field) { return table.FieldByName(field)->AsInteger(); }
bool Flag(TNUXTORTable& table, const char* field) { return table.FieldByName(field)->AsBoolean(); }
Currency Amount(TNUXTORTable& table, const char* field) { return table.FieldByName(field)->AsCurrency(); }

// The NUL keeps the two parts apart: without it product "A" with serial "BC" and product "AB" with
// serial "C" would give the same key.
std::string SerialKey(const std::string& product, const std::string& serial) { return product + '\0' + serial; }

TDateTime WorkingDate() {
  TDateTime date = 0;
  TryStrToDate(Settings().FechaSistema, date);
  return date;
}

}  // namespace

TAdjustmentPosting::TAdjustmentPosting(TKelvoDataModules& modules, TNUXTORTable& file_ajustes)
    : modules_(modules), file_(file_ajustes) {}

// The -1 is for the key of the stock row; the document line written by GoUpdateItems takes
// FA_DEPOSITOSOURCE as it stands.
int32_t TAdjustmentPosting::Warehouse() const {
  const int32_t warehouse = file_.FieldByName("FA_DEPOSITOSOURCE")->AsInteger();
  return warehouse == 0 ? -1 : warehouse;
}

// Detail units are written to stock only when both the caller and the row ask for them.
bool TAdjustmentPosting::DetailRow() const {
  return UpdateDetallado && file_.FieldByName("FA_MANAGEDETALLADO")->AsBoolean();
}

// The header takes one step and so does a walked sheet row, whether or not it has changes to post.
void TAdjustmentPosting::Advance() {
  ++position_;
  if (OnProgress) OnProgress(position_, maximum_);
}

// ran_ is set before anything can throw, so a call after a failed run answers false rather than
// trying the posting again.
bool TAdjustmentPosting::Run() {
  if (ran_) return OkUpdate;
  ran_ = true;
  TSistemaFiles& sistema = modules_.SistemaFiles;
  TDataModuleTrans& trans = modules_.DataModuleTrans;
  TInventarioFiles& inventario = modules_.InventarioFiles;
  // Tables that the caller already had open stay open. The guard below closes them only if this
  // run opened them, on the early training return and on exceptions too.
  const bool documents_closed = !trans.FTI_OPERACIONINV.Active();
  if (documents_closed) trans.TransaccionesDeInventarioOpenFiles(&sistema.qzDataBaseI, false);
  struct TCloseDocuments {
    TDataModuleTrans& trans;
    bool close;
    ~TCloseDocuments() {
      if (close) trans.TransaccionesDeInventarioCloseFiles();
    }
  } close_documents{trans, documents_closed};
  maximum_ = file_.RecordCount();
  position_ = 0;
  if (OnProgress) OnProgress(0, maximum_);
  if (Settings().InTraining) {
    OkUpdate = true;
    return OkUpdate;
  }
  // Opened ahead of the transaction because F_CONFIGINIT is in the list of tables the transaction
  // is built over.
  posting::TTableOpen config(sistema, sistema.F_CONFIGINIT, "SSistema");
  // The audit table takes its entry inside the transaction when present.
  const TKelvoSettings& s = Settings();
  const std::string data = s.DATABASEPATH + s.DATAPATH;
  const bool audit_opened = !sistema.FAuditoria.Active() && FileExists(data + "qzAuditDepositos" + s.EXTDATOS);
  if (audit_opened) sistema.Openfiles(sistema.FAuditoria, "qzAuditDepositos" + s.EXTDATOS, data, &sistema.qzDataBaseI, true);
  struct TCloseAudit {
    TNUXTORTable& table;
    bool close;
    ~TCloseAudit() {
      if (close && table.Active()) table.Close();
    }
  } close_audit{sistema.FAuditoria, audit_opened};
  // The list is used twice: it sets the tables the transaction covers, and after a failure it
  // tells which ones may hold a pending edit. A table newly written by a step has to be added
  // here.
  std::vector<TNUXTORTable*> tables{&sistema.F_CONFIGINIT, &trans.FTI_OPERACIONINV, &trans.FTI_ITEMINV,
                                    &inventario.FT_INVDEPO, &sistema.FX_FIXED};
  if (AjusteDeSeriales) tables.push_back(&inventario.FS_SERIALES);
  if (sistema.FAuditoria.Active()) tables.push_back(&sistema.FAuditoria);
  // Filled from the whole list and not per line, so a product spread over several sheet lines does
  // not have the serials of one line hidden while another is processed.
  counted_.clear();
  if (ListSerialesUpdate != nullptr) {
    for (const TNodosSeriales& node : *ListSerialesUpdate) counted_.insert(SerialKey(node.ProductoOrigen, node.Data.Code));
  }
  // The stock and totals as other stations left them, read once: inside the
  // transaction each row is edited under its record lock.
  inventario.FT_INVDEPO.Refresh();
  sistema.FX_FIXED.Refresh();
  costs_.clear();
  // Taken before InitEncabezadoOperacion, which zeroes the totals and overwrites the number, so
  // that a failure can hand the caller's header back.
  const RegEncOperacion original = EncabezadoOperacion;
  try {
    // Declared inside the try block, so it is already destroyed when the handler below starts to
    // run.
    TDataTransaction transaction(sistema.qzDataBaseI, tables);
    InitEncabezadoOperacion();
    GoUpdateEncabezado();
    GoUpdateItems();
    GoAndUpdateCostosEncabezados();
    transaction.Commit();
  } catch (...) {
    // Rolled back: nothing of the document exists, its number included.
    EncabezadoOperacion = original;
    EncabezadoOperacion.NumeroDocumento = "";
    EncabezadoOperacion.Total_NumeroDocumento = "";
    EncabezadoOperacion.AutoCode = 0;
    // An exception between Edit or Insert and Post leaves a table with an unposted row. Cancelling
    // matters because the tables belong to the modules and outlive this posting.
    for (TNUXTORTable* table : tables) {
      if (table->Active() && (table->State() == nuxtor::dsEdit || table->State() == nuxtor::dsInsert)) table->Cancel();
    }
    throw;
  }
  OkUpdate = true;
  return OkUpdate;
}

// Clears the totals that GoUpdateItems adds to, so figures left by the caller do not count. With
// an empty NameDocumento no number is drawn and the caller's own stays in the header.
void TAdjustmentPosting::InitEncabezadoOperacion() {
  RegEncOperacion& h = EncabezadoOperacion;
  h.TotalItems = 0;
  h.TotalCosto = Currency();
  h.TotalCostoReal = Currency();
  if (h.NameDocumento.empty()) return;
  NumberingService numbering(modules_.SistemaFiles);
  const std::string number = numbering.Draw(h.NameDocumento, "");
  // The same number is kept at two lengths, cut to 30 and to 40 characters; one of 35 would be
  // shortened in the first and whole in the second.
  h.NumeroDocumento = number.substr(0, 30);
  h.Total_NumeroDocumento = number.substr(0, 40);
}

// Writes the header before any line, since the lines and serials need its AutoCode. The totals are
// still zero at this point; GoAndUpdateCostosEncabezados fills them in later.
void TAdjustmentPosting::GoUpdateEncabezado() {
  RegEncOperacion& h = EncabezadoOperacion;
  const TKelvoSettings& s = Settings();
  TNUXTORTable& header = modules_.DataModuleTrans.FTI_OPERACIONINV;
  header.Insert();
  posting::TRowWriter w{header};
  w.I("FTI_TIPO", TipoOperacion);
  w.S("FTI_DOCUMENTO", h.NumeroDocumento.str());
  w.I("FTI_STATUS", h.StatusOp);
  w.B("FTI_VISIBLE", true);
  const TDateTime now = Now();
  // A date given by the caller wins. Otherwise the working date gets the clock's time of day: with
  // working date 45000 and now 45010.25 the fraction is .25, and the result 45000.25 is 06:00 on
  // the working date.
  w.D("FTI_FECHAEMISION", h.TotalF_Emision > 0 ? h.TotalF_Emision : WorkingDate() + (now - std::floor(now)));
  // The hour of the posting, which its reprint prints.
  w.D("FTI_HORA", TimeOf(now));
  w.I("FTI_DEPOSITOSOURCE", h.Dep_Source);
  w.I("FTI_TOTALITEMS", h.TotalItems);
  w.I("FTI_TOTALITEMSINICIAL", h.TotalItems);
  w.C("FTI_TOTALCOSTO", h.TotalCosto);
  w.C("FTI_TOTALCOSTOREAL", h.TotalCostoReal);
  w.I("FTI_CLASIFICACION", h.Clasificacion);
  w.S("FTI_DESCRIPCLASIFY", h.DescripClasify);
  w.S("FTI_RESPONSABLE", h.Responsable);
  w.S("FTI_AUTORIZADOPOR", h.AutorizadoPor);
  w.S("FTI_PROPOSITO", h.Proposito);
  w.S("FTI_DETALLE", "");
  int32_t user = 0;
  // std::stoi reads the leading digits, so "12A" gives 12. It throws when there are none or when
  // the number does not fit an int.
  try {
    user = std::stoi(s.ActiveUser);
  } catch (const std::exception&) {
    user = 0;  // a user without a number keeps 0
  }
  w.I("FTI_USER", user);
  w.B("FTI_TIENELOTES", h.TieneLotes);
  w.B("FTI_UPDATEITEMS", true);
  w.I("FTI_MONEDA", h.MonedaOp);
  w.C("FTI_FACTORCAMBIO", h.Total_FactorCambio);
  w.C("FTI_TOTALBRUTO", h.TotalCosto);
  std::string comment;
  // The last line ends in a line break as well; no comment lines give an empty text.
  for (const auto& line : h.Total_DetalleComentario) comment += line.str() + "\r\n";
  w.S("FTI_DETALLECOMENTARIO", comment);
  const std::string machine = GetComputerName();
  if (!machine.empty()) w.S("FTI_MACHINENAME", machine.substr(0, 15));
  header.Post();
  // Read after Post, from the row just stored. The lines, the serials and the final search for the
  // header all use this value.
  h.AutoCode = Integer(header, "FTI_AUTOINCREMENT");
  Advance();
}

// Walks the sheet once and writes one document line per changed row, adding its cost to the
// header's totals in memory.
void TAdjustmentPosting::GoUpdateItems() {
  RegEncOperacion& h = EncabezadoOperacion;
  TNUXTORTable& lines = modules_.DataModuleTrans.FTI_ITEMINV;
  const TKelvoSettings& s = Settings();
  int32_t user = 0;
  try {
    user = std::stoi(s.ActiveUser);
  } catch (const std::exception&) {
    user = 0;
  }
  int32_t line = 0;
  for (file_.First(); !file_.Eof(); file_.Next()) {
    Advance();
    if (!Flag(file_, "FA_HASUPDATE")) continue;
    Currency detail_cost;
    // The order matters: IncrementaDeposito leaves the old stock in OldExist and
    // OldExistDetallada, which the differences below need, and UpdateProductos sums the stock rows
    // only once the new count is in them.
    GetCostos();
    IncrementaDeposito();
    UpdateProductos();
    const Currency count = Amount(file_, "FA_EXISTENCIAFISICA");
    const Currency detail_count = Amount(file_, "FA_EXISTENCIAFISICADETALLADA");
    const bool managed = Flag(file_, "FA_MANAGEDETALLADO");
    // Detail units are fractions of a whole unit of CapacidadReal, so their difference is priced
    // pro rata. With a cost of 24, a capacity of 12, 2 detail units on record and 5 counted, this
    // gives 3 * 24 / 12 = 6.
    if (managed && CapacidadReal > Currency()) {
      detail_cost = Currency::MulDiv(detail_count - OldExistDetallada, CostoReal, CapacidadReal);
    }
    // Signed: 10 on record, 7 counted and a cost of 2.50 give -3 * 2.50 = -7.50, so a shortage
    // lowers the document's total.
    const Currency cost = (count - OldExist) * CostoReal + detail_cost;
    // FA_EXISTENCIAMAXIMA is a mark here, not a stock limit: InsertarFilaAjuste sets it for a line
    // that uses serials.
    const bool serials = AjusteDeSeriales && Amount(file_, "FA_EXISTENCIAMAXIMA") > Currency();
    const int32_t warehouse = Integer(file_, "FA_DEPOSITOSOURCE");
    const std::string lot = Text(file_, "FA_LOTE");
    // Never reset inside the loop, so one row with a lot is enough to mark the whole document.
    if (!lot.empty()) TieneLotes = true;
    lines.Insert();
    posting::TRowWriter w{lines};
    w.I("FDI_TIPOOPERACION", TipoOperacion);
    w.S("FDI_CODIGO", Text(file_, "FA_CODIGO"));
    w.I("FDI_USER", user);
    w.D("FDI_FECHAOPERACION", h.TotalF_Emision > 0 ? h.TotalF_Emision : WorkingDate());
    w.I("FDI_LINEA", line);
    w.S("FDI_DOCUMENTO", h.NumeroDocumento.str());
    w.I("FDI_STATUS", h.StatusOp);
    w.B("FDI_VISIBLE", true);
    if (managed) w.F("FDI_CANTIDADPENDIENTE", (detail_count - OldExistDetallada).ToDouble());
    w.C("FDI_COSTO", cost);
    w.C("FDI_COSTOOPERACION", cost);
    w.F("FDI_CANTIDAD", (count - OldExist).ToDouble());
    w.C("FDI_UNDDESCARGA", Currency::FromInteger(1));
    w.S("FDI_LOTE", lot);
    w.I("FDI_LOTERANDOM", Integer(file_, "FA_LOTERANDOM"));
    w.B("FDI_NEWLOTE", false);
    w.I("FDI_DEPOSITOSOURCE", warehouse);
    w.I("FDI_OPERACION_AUTOINCREMENT", h.AutoCode);
    w.B("FDI_DECIMALES", Flag(file_, "FA_EXISTENCIADECIMAL"));
    w.B("FDI_DECIMALESPEN", Flag(file_, "FA_EXISTENCIADECIMAL"));
    w.B("FDI_USASERIALES", serials);
    w.B("FDI_USADEPOSITOS", warehouse > 0);
    // FA_EXISTENCIAMINIMA carries the line's RandomPosTran as an amount. Dividing the scaled value
    // by the scale gives the integer back: 37 is held as 37 * kScale and returns as 37.
    if (serials) w.I("FDI_SERIALNUMBER", static_cast<int32_t>(Amount(file_, "FA_EXISTENCIAMINIMA").Scaled() / Currency::kScale));
    w.I("FDI_MONEDA", h.MonedaOp);
    w.C("FDI_FACTORCAMBIO", h.Total_FactorCambio);
    w.B("FDI_EXISTEDETALLEIMPORTACION", false);
    w.B("FDI_EXISTEDETALLEDECOSTOS", false);
    // This column and the next take sheet figures as they stand, whatever their names say about
    // costs.
    w.C("FDI_COSTOACTUALNACIONAL", Amount(file_, "FA_EXISTENCIATEORICA"));
    w.C("FDI_COSTOACTUALEXT", Amount(file_, "FA_EXISTENCIADETALLADA"));
    w.S("FDI_CTOCOSTOSTR", Text(file_, "FA_PUESTO"));
    // The two discount columns keep the counts themselves, while FDI_CANTIDAD keeps the
    // difference: with 10 on record and 7 counted, FDI_CANTIDAD is -3 and this column is 7.
    w.C("FDI_PORCENTDESCUENTO1", count);
    w.C("FDI_PORCENTDESCUENTO2", detail_count);
    lines.Post();
    h.TotalCosto += cost;
    h.TotalItems += 1;
    // Called inside the loop because it reads its product and line identifier from the sheet's
    // current row.
    if (AjusteDeSeriales && ListSerialesUpdate != nullptr) GoUpdateSeriales();
    ++line;
  }
}

// Serves CostoReal and CapacidadReal from costs_ when the key is known. The lot is part of the key
// because ReadCostos may take the cost from the lot's own row, so two lots of one product can
// differ.
void TAdjustmentPosting::GetCostos() {
  const std::string code = Text(file_, "FA_CODIGO");
  // A product's cost is read once per posting: nothing here changes it.
  const std::string key = code + '\0' + Text(file_, "FA_LOTE") + '\0' + Text(file_, "FA_LOTERANDOM");
  if (const auto known = costs_.find(key); known != costs_.end()) {
    CostoReal = known->second.first;
    CapacidadReal = known->second.second;
    return;
  }
  ReadCostos(code);
  costs_.emplace(key, std::make_pair(CostoReal, CapacidadReal));
}

// Starts from cost 0 and capacity 1, which remain when the product lacks a row in either table. A
// capacity replaces the 1 only when larger, so the division in GoUpdateItems does not meet a zero.
void TAdjustmentPosting::ReadCostos(const std::string& code) {
  CostoReal = Currency();
  CapacidadReal = Currency::FromInteger(1);
  TNUXTORTable& products = modules_.InventarioFiles.FI_INVENTARIOS;
  TNUXTORTable& fixed = modules_.SistemaFiles.FX_FIXED;
  TIndexRestore restore_products(products);
  TIndexRestore restore_fixed(fixed);
  products.SetIndexName("");
  fixed.SetIndexName("");
  if (!products.FindKey({Variant(code)}) || !fixed.FindKey({Variant("B"), Variant(code)})) return;
  if (Amount(products, "FI_CAPACIDAD") > Currency::FromInteger(1)) CapacidadReal = Amount(products, "FI_CAPACIDAD");
  // Products with this handling are priced by lot. If the lot is not found the cost stays 0; the
  // product's average is not used instead.
  if (Integer(products, "FI_MANEJOINVENTARIO") == 1) {
    TNUXTORTable& lots = modules_.InventarioFiles.FL_INVLOTES;
    TIndexRestore restore_lots(lots);
    lots.SetIndexName("");
    if (lots.FindKey({Variant(code), Variant(Text(file_, "FA_LOTE")), Variant(Integer(file_, "FA_LOTERANDOM"))})) {
      CostoReal = Amount(lots, "FL_COSTO");
    }
    return;
  }
  // A null field is passed on as an empty image, so a product without stored costs takes the same
  // path as the others.
  nuxtor::TField& field = *fixed.FieldByName("FX_COSTOS");
  RegCostos costs = CostosFromImage(field.IsNull() ? std::vector<uint8_t>() : field.AsBytes());
  ReadFixedCostos(costs);
  CostoReal = costs.CostoPromedioBs;
}

// Sets the warehouse and lot row to the counted figure instead of adding to it, and keeps the
// earlier figures for the line's difference and cost.
void TAdjustmentPosting::IncrementaDeposito() {
  OldExist = Currency();
  OldExistDetallada = Currency();
  const std::string code = Text(file_, "FA_CODIGO");
  const std::string lot = Text(file_, "FA_LOTE");
  const int32_t lot_number = Integer(file_, "FA_LOTERANDOM");
  const int32_t warehouse = Warehouse();
  const Currency count = Amount(file_, "FA_EXISTENCIAFISICA");
  const Currency detail_count = Amount(file_, "FA_EXISTENCIAFISICADETALLADA");
  const bool detail = DetailRow();
  TNUXTORTable& rows = modules_.InventarioFiles.FT_INVDEPO;
  TIndexRestore restore(rows);
  rows.SetIndexName("");
  const nuxtor::TKeyValues key{Variant(int32_t{4}), Variant(code), Variant(warehouse), Variant(lot), Variant(lot_number)};
  // With visible detail stock of 5 on the counted row and 3 and 2 on two others, OldExistDetallada
  // becomes 10, the others drop to 0, and the counted row receives the whole detail count below.
  if (detail && warehouse > 0) {
    // The detail units of the warehouse are counted on this one row: the
    // stock they are compared with is the sum of its visible rows, and the
    // other visible rows give theirs up to it.
    rows.SetRange({Variant(int32_t{4}), Variant(code), Variant(warehouse)},
                  {Variant(int32_t{4}), Variant(code), Variant(warehouse)});
    // Lifts the range at the end of this block, before FindKey searches for the full key.
    TCancelRange cancel{rows};
    for (rows.First(); !rows.Eof(); rows.Next()) {
      if (!Flag(rows, "FT_VISIBLE")) continue;
      OldExistDetallada += Amount(rows, "FT_EXISTENCIADETALLADA");
      const bool counted = Text(rows, "FT_LOTE") == lot && Integer(rows, "FT_LOTEAUTOINCREMENT") == lot_number;
      // The counted row is left for the write below, and rows already at zero are spared a
      // needless one.
      if (counted || Amount(rows, "FT_EXISTENCIADETALLADA") == Currency()) continue;
      rows.Edit();
      rows.FieldByName("FT_EXISTENCIADETALLADA")->SetAsCurrency(Currency());
      rows.Post();
    }
  }
  if (rows.FindKey(key)) {
    OldExist = Amount(rows, "FT_EXISTENCIA");
    // After the detail branch the old figure is already the sum over the warehouse, and this one
    // row's share must not replace it.
    if (!(detail && warehouse > 0)) OldExistDetallada = Amount(rows, "FT_EXISTENCIADETALLADA");
    rows.Edit();
  } else {
    // With no row on record the old stock stays 0, so the full count becomes the difference: a
    // count of 7 is posted as 7.
    modules_.SistemaFiles.InsertAuditoria("KelvoUnitUpdateAjustesForm.IncrementaDeposito", 280, warehouse, 0, 4);
    rows.Insert();
    posting::TRowWriter w{rows};
    w.B("FT_VISIBLE", true);
    w.I("FT_TIPO", 4);
    w.S("FT_CODIGOPRODUCTO", code);
    w.I("FT_CODIGODEPOSITO", warehouse);
    w.S("FT_LOTE", lot);
    w.I("FT_LOTEAUTOINCREMENT", lot_number);
  }
  rows.FieldByName("FT_EXISTENCIA")->SetAsCurrency(count);
  // Without detail counting, the detail stock already on the row is left as it was.
  if (detail) rows.FieldByName("FT_EXISTENCIADETALLADA")->SetAsCurrency(detail_count);
  rows.Post();
}

// Needs the row written by IncrementaDeposito to be posted already. A product missing from either
// table gets no new total, though its document line is still written.
void TAdjustmentPosting::UpdateProductos() {
  const std::string code = Text(file_, "FA_CODIGO");
  TNUXTORTable& products = modules_.InventarioFiles.FI_INVENTARIOS;
  TNUXTORTable& fixed = modules_.SistemaFiles.FX_FIXED;
  TIndexRestore restore_products(products);
  TIndexRestore restore_fixed(fixed);
  products.SetIndexName("");
  fixed.SetIndexName("");
  if (!products.FindKey({Variant(code)}) || !fixed.FindKey({Variant("B"), Variant(code)})) return;
  // The total is the sum of the product's warehouse rows as the count left
  // them (the difference added to a total already wrong would keep it wrong).
  const TStockSums sums = SumStockRows(modules_.InventarioFiles.FT_INVDEPO, code);
  fixed.Edit();
  fixed.FieldByName("FX_EXISTENCIA")->SetAsCurrency(sums.Existencia);
  fixed.FieldByName("FX_EXISTENCIADETALLADA")->SetAsCurrency(sums.Detallada);
  fixed.FieldByName("FX_HASOPERATION")->SetAsBoolean(true);
  fixed.Post();
}

// Brings the serials of the current line in line with the list in two passes: listed ones are
// shown, moved or inserted here, then ReviewAndDeleteSeriales hides those that were not counted.
void TAdjustmentPosting::GoUpdateSeriales() {
  const RegEncOperacion& h = EncabezadoOperacion;
  const int32_t line_id = static_cast<int32_t>(Amount(file_, "FA_EXISTENCIAMINIMA").Scaled() / Currency::kScale);
  const bool per_warehouse = Settings().AllowSerialesXDeposito;
  TNUXTORTable& serials = modules_.InventarioFiles.FS_SERIALES;
  TIndexRestore restore(serials);
  serials.SetIndexName("");
  serials.Refresh();
  for (const TNodosSeriales& node : *ListSerialesUpdate) {
    // The list holds the serials of all lines; RandomTrans ties a node to its sheet row.
    if (node.RandomTrans != line_id) continue;
    if (serials.FindKey({Variant(int32_t{2}), Variant(node.ProductoOrigen), Variant(node.Data.Code)})) {
      // A counted serial stays in stock: shown again when hidden, and moved
      // to the counted warehouse when serials are kept per warehouse.
      const bool hidden = !Flag(serials, "FS_VISIBLE");
      const bool moved = per_warehouse && Integer(serials, "FS_DEPOSITO") != h.Dep_Source;
      // A serial already visible and in the right place keeps the reference to its earlier
      // document.
      if (!hidden && !moved) continue;
      serials.Edit();
      posting::TRowWriter w{serials};
      w.B("FS_VISIBLE", true);
      if (per_warehouse) w.I("FS_DEPOSITO", h.Dep_Source);
      w.I("FS_OPERACIONAUTOINCREMENT", h.AutoCode);
      w.I("FS_RANDOMITEM", node.RandomTrans);
      serials.Post();
      continue;
    }
    serials.Insert();
    posting::TRowWriter w{serials};
    w.I("FS_TIPO", 2);
    w.S("FS_CODIGOP", node.ProductoOrigen);
    w.S("FS_SERIAL", node.Data.Code);
    w.B("FS_VISIBLE", true);
    w.I("FS_OPERACIONAUTOINCREMENT", h.AutoCode);
    w.I("FS_RANDOMITEM", node.RandomTrans);
    if (per_warehouse) w.I("FS_DEPOSITO", h.Dep_Source);
    serials.Post();
  }
  ReviewAndDeleteSeriales();
}

// Hides uncounted serials instead of deleting them: the row remains, stamped with this document
// and line, and GoUpdateSeriales can show it again in a later count.
void TAdjustmentPosting::ReviewAndDeleteSeriales() {
  const RegEncOperacion& h = EncabezadoOperacion;
  const std::string code = Text(file_, "FA_CODIGO");
  const int32_t line_id = static_cast<int32_t>(Amount(file_, "FA_EXISTENCIAMINIMA").Scaled() / Currency::kScale);
  TNUXTORTable& serials = modules_.InventarioFiles.FS_SERIALES;
  TIndexRestore restore(serials);
  serials.SetIndexName("");
  serials.SetRange({Variant(int32_t{2}), Variant(code)}, {Variant(int32_t{2}), Variant(code)});
  TCancelRange cancel{serials};
  for (serials.First(); !serials.Eof(); serials.Next()) {
    if (!Flag(serials, "FS_VISIBLE")) continue;
    const int32_t warehouse = Integer(serials, "FS_DEPOSITO");
    // Serials without a warehouse are treated as part of this count. With Dep_Source 3, those at 0
    // and 3 are checked and one at 5 is left alone.
    if (warehouse != 0 && warehouse != h.Dep_Source) continue;
    if (counted_.contains(SerialKey(code, Text(serials, "FS_SERIAL")))) continue;
    serials.Edit();
    posting::TRowWriter w{serials};
    w.I("FS_OPERACIONAUTOINCREMENT", h.AutoCode);
    w.I("FS_RANDOMITEM", line_id);
    w.B("FS_VISIBLE", false);
    w.I("FS_TIPOOPERACION", TipoOperacion);
    serials.Post();
  }
}

// Second write of the header, possible only after the lines because their costs and number are
// known by then. It finds the row by the AutoCode that GoUpdateEncabezado read back.
void TAdjustmentPosting::GoAndUpdateCostosEncabezados() {
  const RegEncOperacion& h = EncabezadoOperacion;
  TNUXTORTable& header = modules_.DataModuleTrans.FTI_OPERACIONINV;
  TIndexRestore restore(header);
  header.SetIndexName("");
  header.Refresh();
  if (!header.FindKey({Variant(h.AutoCode)})) return;
  header.Edit();
  posting::TRowWriter w{header};
  w.C("FTI_TOTALBRUTO", h.TotalCosto);
  w.C("FTI_TOTALCOSTO", h.TotalCosto);
  w.C("FTI_TOTALCOSTOREAL", h.TotalCosto);
  w.I("FTI_TOTALITEMS", h.TotalItems);
  w.I("FTI_TOTALITEMSINICIAL", h.TotalItems);
  // Written only to set the mark; a header that the caller already marked as having lots keeps it.
  if (TieneLotes) w.B("FTI_TIENELOTES", true);
  header.Post();
  EncabezadoOperacion.TieneLotes = EncabezadoOperacion.TieneLotes || TieneLotes;
}
