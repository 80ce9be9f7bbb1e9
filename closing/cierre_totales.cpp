/*
 * Works out the opening stock and cost of a new period, rolls the statistics, and hides or deletes
 * agreements, offers, lots and idle products. ProcessFixed walks FX_FIXED row by row between
 * BeginFixed, which opens the shared tables, and EndFixed, which closes them and writes the sums
 * per department and deposit. Those sums collect in Departamentos and Depositos during the walk,
 * so they are whole only after its last row. The deletion of a product reuses the walk's tables
 * through Use, while ProcessLotes, ProcessConvenios and ProcessOfertas open their own.
 */
#include "closing/cierre_totales.h"

#include <functional>
#include <vector>

#include "closing/cierre_tables.h"
#include "core/cost_record.h"
#include "core/data/sistema_files.h"
#include "core/settings.h"
#include "core/statistics_record.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "engine/dataset/variant.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

namespace {

constexpr int kStockRowKind = 4;
constexpr int kNotaEntregaCliente = 13;
constexpr int kNotaEntregaProveedor = 8;
constexpr int kStatusAbierta = 4;

// A zero divisor gives zero, so a product without a capacity counts no detail units instead of
// failing.
Currency Per(Currency value, Currency per) { return per == Currency() ? Currency() : value / per; }

Currency Field(TNUXTORTable& table, const char* name) { return table.FieldByName(name)->AsCurrency(); }

TStatisticsRecord ReadStatistics(TNUXTORTable& fixed) {
  const std::vector<uint8_t> bytes = fixed.FieldByName("FX_ESTADISTICA")->AsBytes();
  return TStatisticsRecord::FromBlob(std::string(bytes.begin(), bytes.end()));
}

void WriteStatistics(TNUXTORTable& fixed, const TStatisticsRecord& record) {
  const std::string blob = record.ToBlob();
  fixed.FieldByName("FX_ESTADISTICA")->SetAsBytes(std::vector<uint8_t>(blob.begin(), blob.end()));
}

}  // namespace

// Sums what open, visible delivery notes still have pending, by product, deposit, lot and lot
// number, so that several lines of one lot add up. Sales notes add to the stock and purchase notes
// take from it. A sales line with 6 detail units pending, capacity 12 and FDI_UNDDESCARGA 1 gives
// +0.5; a purchase line with 5 pending gives -5.
std::map<TStockRowKey, Currency> TCierreTotales::NotasAbiertas(TNUXTORTable& ventas, TNUXTORTable& compras) {
  std::map<TStockRowKey, Currency> notas;
  for (auto [table, kind] : {std::pair{&ventas, kNotaEntregaCliente}, std::pair{&compras, kNotaEntregaProveedor}}) {
    table->SetIndexName("FDI_KEYFECHA");
    // Only the first field of the index is bound, so the range takes in the rows of this kind
    // whatever their other key fields.
    table->SetRange({Variant(kind)}, {Variant(kind)});
    for (table->First(); !table->Eof(); table->Next()) {
      if (table->FieldByName("FDI_STATUS")->AsInteger() != kStatusAbierta) continue;
      if (!table->FieldByName("FDI_VISIBLE")->AsBoolean()) continue;
      const Currency pending = Currency::FromDouble(table->FieldByName("FDI_CANTIDADPENDIENTE")->AsFloat());
      Currency change;
      if (kind == kNotaEntregaProveedor) {
        change = -pending;
      } else {
        const Currency q = table->FieldByName("FDI_UNDDETALLADA")->AsBoolean()
                               ? Per(pending, Field(*table, "FDI_UNDCAPACIDAD"))
                               : pending;
        change = Field(*table, "FDI_UNDDESCARGA") * q;
      }
      notas[{table->FieldByName("FDI_CODIGO")->AsString(), table->FieldByName("FDI_DEPOSITOSOURCE")->AsInteger(),
             table->FieldByName("FDI_LOTE")->AsString(), table->FieldByName("FDI_LOTERANDOM")->AsInteger()}] += change;
    }
    table->CancelRange();
  }
  return notas;
}

// Values the visible stock rows of one product, adds each value to its deposit's sum, and returns
// the total with the quantity in `units`. With stock 10, detail stock 6, capacity 12 and cost 4, a
// row is worth 4 * 10 + 4 * 0.5 = 42. An open sales note of 2 raises e to 12 and the value to 50:
// the plain opening fields then get 12.5 and 50, while the two ending in CIERRE get 10.5 and 42.
Currency TCierreTotales::GetTotalDepositos(TNUXTORTable& stock, TNUXTORTable* lotes, bool lot_managed,
                                           const std::string& code, Currency& units, Currency capacidad,
                                           Currency cost) {
  Currency total;
  units = Currency();
  stock.SetRange({Variant(kStockRowKind), Variant(code)}, {Variant(kStockRowKind), Variant(code)});
  for (stock.First(); !stock.Eof(); stock.Next()) {
    if (!stock.FieldByName("FT_VISIBLE")->AsBoolean()) continue;
    Currency e = Field(stock, "FT_EXISTENCIA");
    // Kept before the notes change e, because the fields ending in CIERRE take the stock without
    // them.
    const Currency c = e;
    const Currency d = Per(Field(stock, "FT_EXISTENCIADETALLADA"), capacidad);
    const int32_t deposito = stock.FieldByName("FT_CODIGODEPOSITO")->AsInteger();
    const std::string lote = stock.FieldByName("FT_LOTE")->AsString();
    const int32_t lote_key = stock.FieldByName("FT_LOTEAUTOINCREMENT")->AsInteger();
    if (Options.AjustarNotasEntrega) {
      auto it = notas_.find({code, deposito, lote, lote_key});
      if (it != notas_.end()) e += it->second;
    }
    // A lot-managed product is valued lot by lot at each lot's own cost; the caller's cost stays
    // in force when the lot's row is not found.
    Currency row_cost = cost;
    if (lot_managed && lotes != nullptr &&
        lotes->FindKey({Variant(code), Variant(lote), Variant(lote_key)})) {
      row_cost = Field(*lotes, "FL_COSTO");
    }
    const Currency value = row_cost * e + row_cost * d;
    Depositos[std::to_string(deposito)] += value;
    // Without this option the stock rows stay as they are, and the sums are still built.
    if (Options.EscribirDepositos) {
      stock.Edit();
      stock.FieldByName("FT_INVENTARIOINICIALUND")->SetAsCurrency(e + d);
      stock.FieldByName("FT_INVENTARIOINICIALCIERRE")->SetAsCurrency(c + d);
      stock.FieldByName("FT_INVENTARIOINICIALBS")->SetAsCurrency(value);
      stock.FieldByName("FT_INVENTARIOINICIALBSCIERRE")->SetAsCurrency(row_cost * c + row_cost * d);
      stock.Post();
    }
    total += value;
    units += e + d;
  }
  stock.CancelRange();
  return total;
}

struct TCierreTotales::TOpen {
  TNUXTORTable productos, stock, lotes, ventas, compras;
};

TCierreTotales::TCierreTotales(TSistemaFiles& sistema) : sistema_(sistema) {}

TCierreTotales::~TCierreTotales() = default;

void TCierreTotales::BeginFixed() {
  const std::string& prefijo = Settings().PREFIJOINV;
  tables_ = std::make_unique<TOpen>();
  OpenCierreData(sistema_, tables_->productos, "Sinventario" + prefijo);
  OpenCierreData(sistema_, tables_->stock, "SinvDep" + prefijo);
  OpenCierreData(sistema_, tables_->lotes, "Sinvlote" + prefijo);
  // Lets Use hand out these instances during the walk instead of opening the same tables a second
  // time.
  open_ = {{"Sinventario" + prefijo, &tables_->productos},
           {"SinvDep" + prefijo, &tables_->stock},
           {"Sinvlote" + prefijo, &tables_->lotes}};
  notas_.clear();
  if (Options.AjustarNotasEntrega) {
    OpenCierreData(sistema_, tables_->ventas, "SDetalleVenta");
    OpenCierreData(sistema_, tables_->compras, "SDetalleCompra");
    // Read once for all products before the walk; GetTotalDepositos then only looks up its own
    // keys.
    notas_ = NotasAbiertas(tables_->ventas, tables_->compras);
    open_["SDetalleVenta"] = &tables_->ventas;
    open_["SDetalleCompra"] = &tables_->compras;
  }
}

bool TCierreTotales::FixedRow(TNUXTORTable& fixed) {
  fixed.Edit();
  try {
    return EditedFixedRow(fixed);
  } catch (...) {
    // A row left in edit would carry its changed buffer into the next
    // attempt, which would rotate it a second time.
    if (fixed.State() == nuxtor::dsEdit || fixed.State() == nuxtor::dsInsert) fixed.Cancel();
    throw;
  }
}

// Expects `fixed` in edit state and leaves it posted or, when the product was removed, deleted
// (true). Only rows of type "B" are valued, but rows of other types have their statistics rotated
// as well when that option is ticked.
bool TCierreTotales::EditedFixedRow(TNUXTORTable& fixed) {
  TNUXTORTable& productos = tables_->productos;
  const bool producto = fixed.FieldByName("FX_TIPO")->AsString() == "B";
  if (producto) {
    const std::string code = fixed.FieldByName("FX_CODIGO")->AsString();
    bool lot_managed = false, valued = true;
    Currency cost, capacidad;
    std::string departamento;
    // A row whose product is missing is valued at cost 0 with no package.
    if (productos.FindKey({Variant(code)})) {
      lot_managed = productos.FieldByName("FI_MANEJOINVENTARIO")->AsInteger() == 1;
      const int32_t clase = productos.FieldByName("FI_CLASIFICACION")->AsInteger();
      // Products of the other classes keep their stored opening figures and add nothing to the
      // sums.
      valued = clase == 0 || clase == 3;
      departamento = productos.FieldByName("FI_CATEGORIA")->AsString();
      capacidad = Field(productos, "FI_CAPACIDAD");
      // The cost stays 0 for a lot-managed product, since GetTotalDepositos looks for it in the
      // lots.
      if (!lot_managed && valued) {
        RegCostos costos = CostosFromImage(fixed.FieldByName("FX_COSTOS")->AsBytes());
        ReadFixedCostos(costos);
        cost = costos.CostoPromedioBs;
      }
    }
    if (valued) {
      Currency units;
      const Currency value =
          GetTotalDepositos(tables_->stock, &tables_->lotes, lot_managed, code, units, capacidad, cost);
      fixed.FieldByName("FX_COSTOINICIALINV")->SetAsCurrency(value);
      fixed.FieldByName("FX_EXISTENCIAINICIAL")->SetAsCurrency(units);
      Departamentos[departamento] += value;
    }
  }
  if (Options.CheckEstadisticas) {
    TStatisticsRecord record = ReadStatistics(fixed);
    record.RotatePeriod();
    // Set after the rotation, which would otherwise move the opening value along with the old
    // figures. It is read back from the edit buffer: the value computed above, or the stored one
    // when the product's class is not valued.
    if (producto) record.Set(0, 16, 0, Field(fixed, "FX_COSTOINICIALINV").ToDouble());
    WriteStatistics(fixed, record);
  }
  if (DeleteRecordInvenario(fixed)) {
    // The pending changes are dropped first, as the row they belong to is about to go.
    fixed.Cancel();
    fixed.Delete();
    return true;
  }
  fixed.Post();
  return false;
}

void TCierreTotales::EndFixed() {
  // The map holds pointers into tables_, so it is emptied before the tables are destroyed.
  open_.clear();
  tables_.reset();
  if (Options.CheckEstadisticas) {
    // The department and deposit rows are written only now. The walk rotates their statistics too,
    // so a value set earlier could be rotated away, and the sums were not complete until its last
    // row.
    UpdateInventarioInicial("1", Departamentos);
    UpdateInventarioInicial("3", Depositos);
  }
}

void TCierreTotales::ProcessFixed() {
  // A repeated attempt must start from zero, or the sums of the failed one would be counted twice.
  Departamentos.clear();
  Depositos.clear();
  BeginFixed();
  // Closes the shared tables when a row throws. It does not write the sums as EndFixed does, since
  // they cover only part of the rows at that point.
  struct TEnd {
    TCierreTotales& self;
    bool done = false;
    ~TEnd() {
      if (!done) {
        self.open_.clear();
        self.tables_.reset();
      }
    }
  } end{*this};
  TNUXTORTable& fixed = sistema_.FX_FIXED;
  fixed.Refresh();
  fixed.First();
  while (!fixed.Eof()) {
    // A deletion has already brought the following row under the cursor; another Next would skip
    // it.
    if (!FixedRow(fixed)) fixed.Next();
  }
  end.done = true;
  EndFixed();
}

void TCierreTotales::UpdateInventarioInicial(const char* tipo, const std::map<std::string, Currency>& sums) {
  TNUXTORTable& fixed = sistema_.FX_FIXED;
  // Found by kind and code: the primary index, whatever the module set.
  const std::string index = fixed.IndexName();
  fixed.SetIndexName("");
  for (const auto& [code, value] : sums) {
    // A department or deposit without a row of its own is passed over, not created.
    if (!fixed.FindKey({Variant(std::string(tipo)), Variant(code)})) continue;
    fixed.Edit();
    TStatisticsRecord record = ReadStatistics(fixed);
    record.Set(0, 16, 0, value.ToDouble());
    WriteStatistics(fixed, record);
    fixed.Post();
  }
  fixed.SetIndexName(index);
}

// Has two modes and returns how many agreements it hid. Without a product, it hides those whose
// end date is set and earlier than `start`: one ending the day before goes, one ending on `start`
// stays, and one without an end date stays. With a product, it hides the visible ones of that
// product whatever their dates, which is what DeleteRecordInvenario needs.
int TCierreTotales::ProcessConvenios(TDateTime start, const std::string& producto) {
  TNUXTORTable convenios;
  OpenCierreData(sistema_, convenios, "Sconvenios");
  if (!producto.empty()) {
    convenios.SetIndexName("FCV_KEYPRODUCTO");
    convenios.SetRange({Variant(1), Variant(producto)}, {Variant(1), Variant(producto)});
  }
  int hidden = 0;
  for (convenios.First(); !convenios.Eof(); convenios.Next()) {
    const TDateTime fin = convenios.FieldByName("FCV_FECHAFIN")->AsDateTime();
    if (!convenios.FieldByName("FCV_VISIBLE")->AsBoolean()) continue;
    if (producto.empty() && (!(fin > 0) || !(fin < start))) continue;
    convenios.Edit();
    convenios.FieldByName("FCV_VISIBLE")->SetAsBoolean(false);
    convenios.Post();
    ++hidden;
  }
  return hidden;
}

// Works in the same two modes as ProcessConvenios, except that the pass by date touches only
// offers whose FO_TIPOPRECIO is 0. The bar codes of a hidden offer are deleted with it, matched by
// product and by FBARRA_TIPO equal to the offer's FO_CODE.
int TCierreTotales::ProcessOfertas(TDateTime start, const std::string& producto) {
  TNUXTORTable ofertas, codigos;
  OpenCierreData(sistema_, ofertas, "SInvOferta");
  OpenCierreData(sistema_, codigos, "SCodeBar");
  codigos.SetIndexName("KEY_PRODUCTO");
  if (!producto.empty()) {
    ofertas.SetIndexName("FO_KEYLOAD");
    ofertas.SetRange({Variant(producto)}, {Variant(producto)});
  }
  int hidden = 0;
  for (ofertas.First(); !ofertas.Eof(); ofertas.Next()) {
    const TDateTime fin = ofertas.FieldByName("FO_FECHAFINAL")->AsDateTime();
    if (!ofertas.FieldByName("FO_VISIBLE")->AsBoolean()) continue;
    if (producto.empty() &&
        (ofertas.FieldByName("FO_TIPOPRECIO")->AsInteger() != 0 || !(fin > 0) || !(fin < start))) {
      continue;
    }
    ofertas.Edit();
    ofertas.FieldByName("FO_VISIBLE")->SetAsBoolean(false);
    ofertas.Post();
    ++hidden;
    // The offer's own product, which in the pass by date changes from row to row; inside the loop
    // it takes the place of the parameter of the same name.
    const std::string producto = ofertas.FieldByName("FO_PRODUCTO")->AsString();
    const int32_t kind = ofertas.FieldByName("FO_CODE")->AsInteger();
    codigos.SetRange({Variant(producto)}, {Variant(producto)});
    for (codigos.First(); !codigos.Eof();) {
      if (codigos.FieldByName("FBARRA_TIPO")->AsInteger() == kind) {
        codigos.Delete();
      } else {
        codigos.Next();
      }
    }
    codigos.CancelRange();
  }
  return hidden;
}

namespace {

// Whether `table` (on `index`) holds no row in the range of `key`.
bool NoRows(TNUXTORTable& table, const char* index, const nuxtor::TKeyValues& key) {
  table.SetIndexName(index);
  table.SetRange(key, key);
  table.First();
  const bool none = table.Eof();
  table.CancelRange();
  return none;
}

// Every row of `table` in the range of `key` on `index` that `wanted`
// accepts: hidden through `visible_field`, or deleted when it is empty.
void EachRow(TNUXTORTable& table, const char* index, const nuxtor::TKeyValues& key, const char* visible_field,
             const std::function<bool(TNUXTORTable&)>& wanted) {
  table.SetIndexName(index);
  table.SetRange(key, key);
  // The loop has no step of its own: a deletion brings the next row under the cursor, and the
  // other two branches call Next.
  for (table.First(); !table.Eof();) {
    if (!wanted(table)) {
      table.Next();
    } else if (visible_field == nullptr) {
      table.Delete();
    } else {
      table.Edit();
      table.FieldByName(visible_field)->SetAsBoolean(false);
      table.Post();
      table.Next();
    }
  }
  table.CancelRange();
}

bool Visible(TNUXTORTable& t, const char* field) { return t.FieldByName(field)->AsBoolean(); }

}  // namespace

// The result may refer to `own`, which must therefore live as long as it is used. A table of the
// walk comes back with the index and range it was last left with, so the caller sets what it
// needs.
TNUXTORTable& TCierreTotales::Use(const std::string& name, TNUXTORTable& own) {
  auto it = open_.find(name);
  if (it != open_.end()) return *it->second;
  OpenCierreData(sistema_, own, name);
  return own;
}

// Removes a product and the rows that hang from it when it has been idle for more than EditDias
// days and has no visible stock, no movement lines and no visible serials. The checks come before
// the first write, and the product is the first row to go, so a false result comes before the
// related tables are changed. The row of `fixed` is left to the caller. With 90 days, a last
// movement 90 days before the new start keeps the product and one 91 days before lets it go on to
// the other checks.
bool TCierreTotales::DeleteRecordInvenario(TNUXTORTable& fixed) {
  if (!Options.CheckDias || fixed.FieldByName("FX_TIPO")->AsString() != "B") return false;
  const TDateTime corte = fixed.FieldByName("FX_ULTIMOCORTE")->AsDateTime();
  // Only a product whose last movement is more than N days old qualifies.
  if (!(corte > 0) || !(Options.NuevoInicio - corte > Options.EditDias)) return false;
  const std::string code = fixed.FieldByName("FX_CODIGO")->AsString();
  const std::string& prefijo = Settings().PREFIJOINV;
  const Variant product(code);

  TNUXTORTable own_stock;
  TNUXTORTable& stock = Use("SinvDep" + prefijo, own_stock);
  // The primary index, which the final deletion of the stock rows also uses.
  stock.SetIndexName("");
  stock.SetRange({Variant(kStockRowKind), product}, {Variant(kStockRowKind), product});
  for (stock.First(); !stock.Eof(); stock.Next()) {
    if (Visible(stock, "FT_VISIBLE") &&
        (Field(stock, "FT_EXISTENCIA") != Currency() || Field(stock, "FT_EXISTENCIADETALLADA") != Currency())) {
      return false;
    }
  }
  stock.CancelRange();
  for (const char* items : {"SDetalleInv", "SDetalleVenta", "SDetalleCompra"}) {
    TNUXTORTable own;
    TNUXTORTable& table = Use(items, own);
    // The walk may share this table, so its index is put back before the outcome is acted on, also
    // when the product stays.
    const std::string index = table.IndexName();
    const bool none = NoRows(table, "FDI_KEYREPMOV", {product});
    table.SetIndexName(index);
    if (!none) return false;
  }
  {
    TNUXTORTable seriales;
    OpenCierreData(sistema_, seriales, "Sseriales" + prefijo);
    seriales.SetRange({Variant(2), product}, {Variant(2), product});
    for (seriales.First(); !seriales.Eof(); seriales.Next())
      if (Visible(seriales, "FS_VISIBLE")) return false;
  }
  TNUXTORTable own_productos;
  TNUXTORTable& productos = Use("Sinventario" + prefijo, own_productos);
  if (!productos.FindKey({product})) return false;
  // When the engine refuses the deletion the product stays, and its row in `fixed` is posted like
  // that of one still in use.
  try {
    productos.Delete();
  } catch (const std::exception&) {
    return false;
  }
  {
    TNUXTORTable proveedores;
    OpenCierreData(sistema_, proveedores, "Sprovinvent");
    // Supplier rows with another FTP_TIPO under the same key are left in place.
    EachRow(proveedores, "FTP_KEYPRODUCTO", {product}, nullptr,
            [](TNUXTORTable& t) { return t.FieldByName("FTP_TIPO")->AsInteger() == 0; });
  }
  ProcessConvenios(Options.NuevoInicio, code);
  ProcessOfertas(Options.NuevoInicio, code);
  {
    TNUXTORTable cargos;
    OpenCierreData(sistema_, cargos, "Scargosfijos");
    EachRow(cargos, "FCF_KEYPRODUCTO", {Variant(0), product}, "FCF_VISIBLE",
            [](TNUXTORTable& t) { return Visible(t, "FCF_VISIBLE"); });
    TNUXTORTable compuestos;
    OpenCierreData(sistema_, compuestos, "Scompuesto");
    EachRow(compuestos, "FI_KEYCOSTOS", {product}, "FC_VISIBLE",
            [](TNUXTORTable& t) { return Visible(t, "FC_VISIBLE"); });
  }
  // Hidden rows are deleted too; the check above has shown that the visible ones hold nothing.
  EachRow(stock, "", {Variant(kStockRowKind), product}, nullptr, [](TNUXTORTable&) { return true; });
  {
    TNUXTORTable own_lotes;
    TNUXTORTable& lotes = Use("Sinvlote" + prefijo, own_lotes);
    EachRow(lotes, "", {product}, nullptr, [](TNUXTORTable&) { return true; });
    TNUXTORTable codigos;
    OpenCierreData(sistema_, codigos, "SCodeBar");
    EachRow(codigos, "KEY_PRODUCTO", {product}, nullptr,
            [](TNUXTORTable& t) { return t.FieldByName("FBARRA_LOTETALLA")->AsString().empty(); });
  }
  return true;
}

// Deletes the visible lots that have no stock left and no open document line, together with their
// bar codes, and returns how many went. A lot is known by product, lot name and number together,
// so two lots of the same name are judged apart by their stock and lines. Hidden lots are passed
// over.
int TCierreTotales::ProcessLotes() {
  const std::string& prefijo = Settings().PREFIJOINV;
  TNUXTORTable lotes, stock, ventas, compras, codigos;
  OpenCierreData(sistema_, lotes, "Sinvlote" + prefijo);
  OpenCierreData(sistema_, stock, "SinvDep" + prefijo);
  OpenCierreData(sistema_, ventas, "SDetalleVenta");
  OpenCierreData(sistema_, compras, "SDetalleCompra");
  OpenCierreData(sistema_, codigos, "SCodeBar");
  stock.SetIndexName("FT_KEYCODIGOLOTE");
  ventas.SetIndexName("FDI_KEYFECHA");
  compras.SetIndexName("FDI_KEYFECHA");
  codigos.SetIndexName("KEY_PRODUCTO");
  int deleted = 0;
  for (lotes.First(); !lotes.Eof();) {
    if (!Visible(lotes, "FL_VISIBLE")) {
      lotes.Next();
      continue;
    }
    const std::string producto = lotes.FieldByName("FL_CODIGO")->AsString();
    const std::string lote = lotes.FieldByName("FL_LOTE")->AsString();
    const int32_t key = lotes.FieldByName("FL_RANDOM")->AsInteger();
    const nuxtor::TKeyValues rows = {Variant(kStockRowKind), Variant(producto), Variant(lote), Variant(key)};
    bool sin_existencia = true;
    stock.SetRange(rows, rows);
    // Stops at the first visible row that holds stock. Hidden rows do not count, and a lot without
    // stock rows is taken as empty.
    for (stock.First(); !stock.Eof() && sin_existencia; stock.Next()) {
      sin_existencia = !Visible(stock, "FT_VISIBLE") || (Field(stock, "FT_EXISTENCIA") == Currency() &&
                                                          Field(stock, "FT_EXISTENCIADETALLADA") == Currency());
    }
    if (sin_existencia) {
      // EachRow sets the range again from its first row, so the position the loop above left does
      // not matter.
      EachRow(stock, "FT_KEYCODIGOLOTE", rows, "FT_VISIBLE", [](TNUXTORTable& t) { return Visible(t, "FT_VISIBLE"); });
    }
    stock.CancelRange();
    bool en_transito = false;
    for (auto [table, kinds] : {std::pair{&ventas, std::vector<int>{14, 9, 10, 13}},
                                std::pair{&compras, std::vector<int>{5, 8, 23}}}) {
      for (int kind : kinds) {
        // One open line is enough to keep the lot, so the remaining kinds are not searched.
        if (en_transito) break;
        table->SetRange({Variant(kind), Variant(producto)}, {Variant(kind), Variant(producto)});
        for (table->First(); !table->Eof() && !en_transito; table->Next()) {
          // The range binds only kind and product, so lot, number, visibility and status are
          // tested row by row. A closed or hidden line does not hold the lot.
          en_transito = table->FieldByName("FDI_LOTE")->AsString() == lote &&
                        table->FieldByName("FDI_LOTERANDOM")->AsInteger() == key && Visible(*table, "FDI_VISIBLE") &&
                        table->FieldByName("FDI_STATUS")->AsInteger() == kStatusAbierta;
        }
        table->CancelRange();
      }
    }
    if (!sin_existencia || en_transito) {
      lotes.Next();
      continue;
    }
    EachRow(codigos, "KEY_PRODUCTO", {Variant(producto)}, nullptr,
            [&lote](TNUXTORTable& t) { return t.FieldByName("FBARRA_LOTETALLA")->AsString() == lote; });
    lotes.Delete();  // the cursor is then on the next lot
    ++deleted;
  }
  return deleted;
}
