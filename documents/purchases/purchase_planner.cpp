/*
 * Gathers, for one supplier, the figures a purchase proposal needs: stock, limits, cost, open
 * orders and units sold per period slot. LoadConfiguracion decides which slots of ListaPeriodos
 * hold a period, InitArchivosDeMovimiento then opens one sales table per filled slot, and only
 * after that does LoadProductos find sales or orders to add up. For each linked code
 * OkParametrosProducto places the shared product table on its row and IncludeProducto reads that
 * row, so the two work as a pair. The sales and order readers add either to one product node or,
 * by lot label, to a list of cells. A table that could not be opened stays inactive, and the
 * readers then answer zero or nothing.
 */
#include "documents/purchases/purchase_planner.h"

#include <fstream>
#include <set>
#include <sstream>

#include "core/atomic_file.h"
#include "core/cost_record.h"
#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/matrix_cells.h"
#include "core/past_periods.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

std::string Text(TNUXTORTable& t, const char* field) { return t.FieldByName(field)->AsString(); }
bool Flag(TNUXTORTable& t, const char* field) { return t.FieldByName(field)->AsBoolean(); }
int32_t Integer(TNUXTORTable& t, const char* field) { return t.FieldByName(field)->AsInteger(); }
Currency Amount(TNUXTORTable& t, const char* field) { return t.FieldByName(field)->AsCurrency(); }

// Takes a line only when all of it is one whole number, apart from spaces around it and a trailing
// carriage return: " 12 \r" gives 12, while "1x", "-" and a blank line fail. On failure `value` is
// left untouched.
bool ParseInteger(const std::string& line, int64_t& value) {
  std::string text = line;
  while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.pop_back();
  std::size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) return false;
  text = text.substr(start);
  std::size_t at = 0;
  if (text[0] == '-' || text[0] == '+') at = 1;
  if (at == text.size()) return false;
  // std::stoll stops quietly at the first character that is not a digit, so "12x" would pass as 12
  // without this check.
  for (std::size_t i = at; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  try {
    // Digits alone can still exceed 64 bits; stoll then throws and the line counts as not a
    // number.
    value = std::stoll(text);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// Opens `name` of the stored folder `folder` on `table` when the file is
// there; a slot without its table contributes nothing.
void OpenIfExists(TKelvoDataModules& modules, TNUXTORTable& table, const std::string& folder, const std::string& name) {
  // Returning here leaves the table closed, which is why the readers test Active() before they set
  // an index or a range.
  if (!FileExists(folder + name)) return;
  modules.SistemaFiles.Openfiles(table, name, folder, &modules.SistemaFiles.qzDataBaseI, true);
}

}  // namespace

// The second percentage applies to what the first one left. With cost 10, tax 1.60, quantity 5, d1
// = 10 and d2 = 5: the base is 58, the first discount 5.80, the second 5% of 52.20 = 2.61, and the
// result 8.41.
Currency DescuentosOrden(Currency cost, Currency tax, Currency quantity, Currency d1, Currency d2) {
  const Currency base = (cost + tax) * quantity;
  const Currency first = base * d1 / kCien;
  const Currency second = (base - first) * d2 / kCien;
  return first + second;
}

// Uses the whole ordered quantity, not CtdPendiente, so the total does not depend on how much is
// still pending.
Currency TNodoOrden::Total() const { return (Costo + Impuesto) * Cantidad - Descuentos; }

std::vector<std::string> MatrixLabels(int nx, const std::string& stored_x, int ny, const std::string& stored_y) {
  auto axis = [](int count, const std::string& stored) {
    // A count of zero or less switches the axis off, even when labels are stored for it.
    if (count <= 0) return std::vector<std::string>();
    std::vector<std::string> values = DecodeAxis(stored);
    // Stored labels beyond the count are cut off: a count of 3 with five stored labels keeps the
    // first three.
    if (static_cast<int>(values.size()) > count) values.resize(static_cast<std::size_t>(count));
    return values;
  };
  return MatrixCellTitles(axis(nx, stored_x), axis(ny, stored_y));
}

std::string PlanningSettingsFile(const std::string& user) {
  const TKelvoSettings& s = Settings();
  // The path is in stored form: it must go through ResolvePath before a standard stream can open
  // it, as LoadConfiguracion does.
  return s.EXECPATH + s.METRICSPATH + "ConfigCompras" + user + ".qz";
}

// Writes straight into `settings`, so a failure leaves a mix. For the lines "1", "0", "x" the
// first two flags become true and false, the other two members keep their earlier values, and the
// answer is false. Lines after the fourth are ignored.
bool ParsePlanningSettings(const std::string& text, TPlanningSettings& settings) {
  std::istringstream input(text);
  std::string line;
  for (int n = 0; n < 4; ++n) {
    int64_t value = 0;
    if (!std::getline(input, line) || !ParseInteger(line, value)) return false;
    // The line order must match the one PlanningSettingsText writes. For the three flags any
    // number other than 0 means on.
    switch (n) {
      case 0: settings.IncludeHistoria = value != 0; break;
      case 1: settings.IncludeNotas = value != 0; break;
      case 2: settings.IncludeActual = value != 0; break;
      default: settings.EvaluaMinima = value; break;
    }
  }
  return true;
}

std::string PlanningSettingsText(const TPlanningSettings& settings) {
  auto flag = [](bool on) { return std::string(on ? "1" : "0"); };
  // Lines end in CR LF; reading splits at the LF and ParseInteger drops the CR that remains.
  return flag(settings.IncludeHistoria) + "\r\n" + flag(settings.IncludeNotas) + "\r\n" +
         flag(settings.IncludeActual) + "\r\n" + std::to_string(settings.EvaluaMinima) + "\r\n";
}

PurchasePlanner::PurchasePlanner(TKelvoDataModules& modules, std::string supplier)
    : modules_(modules), supplier_(std::move(supplier)) {
  // The table objects exist from here on but are not open, so the other methods can ask Active()
  // without testing for a null pointer.
  for (auto& table : lista_files_) table = std::make_unique<TNUXTORTable>();
  file_orden_ = std::make_unique<TNUXTORTable>();
  file_operacion_ = std::make_unique<TNUXTORTable>();
  file_ult_compra_ = std::make_unique<TNUXTORTable>();
}

PurchasePlanner::~PurchasePlanner() {
  try {
    for (auto& table : lista_files_) table->Close();
    file_orden_->Close();
    file_operacion_->Close();
    file_ult_compra_->Close();
  } catch (const std::exception&) {
    // Nothing can be reported from a destructor; the engine closes the rest.
  }
}

void PurchasePlanner::LoadConfiguracion() {
  const TKelvoSettings& s = Settings();
  // Emptying the slots first keeps a second call from mixing periods of an earlier reading with
  // the new ones.
  ListaPeriodos = {};
  const std::string file = PlanningSettingsFile(s.ActiveUser);
  if (!FileExists(file)) {
    // The current period carries no dates, because OkHistorico accepts every row of slot 1 without
    // looking at them. Config keeps the values it had.
    ListaPeriodos[0] = {s.NamePeriodo, 0, 0, s.DATABASEPATH + s.DATAPATH};
    return;
  }
  std::ifstream input(ResolvePath(file), std::ios::binary);
  std::stringstream text;
  text << input.rdbuf();
  // A file that exists but cannot be opened ends here with all three slots empty.
  if (!input.good() && !input.eof()) return;
  // When a line is bad no slot is filled, although Config keeps the lines read before it.
  if (!ParsePlanningSettings(text.str(), Config)) return;
  if (Config.IncludeActual) ListaPeriodos[0] = {s.NamePeriodo, 0, 0, s.DATABASEPATH + s.DATAPATH};
  if (Config.IncludeHistoria) {
    try {
      LoadPeriodosDeHistoria();
    } catch (const std::exception&) {
      // A damaged summary ends the reading: what was read stays.
    }
  }
}

std::string PurchasePlanner::GrabarConfiguracion() const {
  const std::string text = PlanningSettingsText(Config);
  // The braces pass a pointer into `text` and its length, so the string has to live until the
  // write returns.
  return WriteFileReplacing(ResolvePath(PlanningSettingsFile(Settings().ActiveUser)),
                            {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

// Collects all qualifying periods first and fills the slots last, so an exception while listing
// leaves the slots as they were. It counts on ListPeriodos giving the periods from oldest to
// latest, since it takes them from the end.
void PurchasePlanner::LoadPeriodosDeHistoria() {
  const TKelvoSettings& s = Settings();
  std::vector<TNodoHistorico> found;
  std::set<std::string> keys;
  for (TNodoHistorico& node : ListPeriodos()) {
    // Only folders whose own name holds "PERIODO" (exact case); a repeated
    // key keeps the first folder.
    std::string folder = node.DataPathL;
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    // The trailing separators are already gone, so this finds the start of the folder's own name;
    // a parent folder holding "PERIODO" does not make its children qualify.
    const std::size_t slash = folder.find_last_of("\\/");
    if (folder.substr(slash == std::string::npos ? 0 : slash + 1).find("PERIODO") == std::string::npos) continue;
    // The key is recorded only after the name test, so a folder rejected above cannot block a
    // later one with the same key.
    if (!keys.insert(ExtractPeriodo(node.DataPathL)).second) continue;
    found.push_back(std::move(node));
  }
  // Counts every qualifying period, before the limit of two slots below.
  VariosPeriodos = found.size() > 1;
  // `slot` is the array index here, so 1 and 2 are the second and third slots. With five periods
  // found they receive found[4] and found[3]. The cast to int lets the difference go below zero:
  // with one period the second pass gives -1 and stops, where an unsigned value would wrap round.
  for (int slot = 1; slot <= 2 && static_cast<int>(found.size()) - slot >= 0; ++slot) {
    const TNodoHistorico& node = found[found.size() - static_cast<std::size_t>(slot)];
    ListaPeriodos[static_cast<std::size_t>(slot)] = {node.Name, node.FechaI, node.FechaF,
                                                     s.DATABASEPATH + node.DataPathL};
  }
}

void PurchasePlanner::InitArchivosDeMovimiento() {
  const TKelvoSettings& s = Settings();
  for (std::size_t k = 0; k < 3; ++k) {
    const TRegPeriodo& slot = ListaPeriodos[k];
    // The table of an unused slot stays closed, and the sales reader skips it.
    if (slot.Name.empty() || slot.RealPath.empty()) continue;
    TNUXTORTable& table = *lista_files_[k];
    // Closed periods keep their sales under the same file name with "HIST_" in front; only the
    // first slot uses the plain name.
    OpenIfExists(modules_, table, slot.RealPath, (k == 0 ? "" : "HIST_") + std::string("SDetalleVenta") + s.EXTDATOS);
    // ReadVentasDelProducto sets its range by kind and product without choosing an index, so it
    // depends on this one being active. The order table below needs the same.
    if (table.Active()) table.SetIndexName("FDI_KEYFECHA");
  }
  const std::string data = s.DATABASEPATH + s.DATAPATH;
  OpenIfExists(modules_, *file_orden_, data, "SDetalleCompra" + s.EXTDATOS);
  if (file_orden_->Active()) file_orden_->SetIndexName("FDI_KEYFECHA");
  // No index is chosen for this table or the next: OrdenesAbiertas and GetUltimaCompra select
  // theirs before searching.
  OpenIfExists(modules_, *file_operacion_, data, "SOperacionInv" + s.EXTDATOS);
  OpenIfExists(modules_, *file_ult_compra_, data, "Sprovinvent" + s.EXTDATOS);
}

std::vector<TNodoCompra> PurchasePlanner::LoadProductos() {
  std::vector<TNodoCompra> nodes;
  TNUXTORTable& links = modules_.InventarioFiles.FTP_PROVEEDOR;
  if (!links.Active()) return nodes;
  TTableStateGuard guard(links);
  links.Refresh();
  links.SetIndexName("FTP_KEYLOAD");
  // Equal lower and upper bounds keep just the links of this supplier.
  links.SetRange({Variant(supplier_)}, {Variant(supplier_)});
  std::vector<std::string> codes;
  // The codes are copied out before any product is examined, which frees the links table early and
  // gives Meter its total.
  for (links.First(); !links.Eof(); links.Next()) codes.push_back(Text(links, "FTP_CODEPRODUCTO"));
  links.CancelRange();
  TNUXTORTable& products = modules_.InventarioFiles.FI_INVENTARIOS;
  // Covers the whole loop, because OkParametrosProducto changes the index and moves the row of
  // this shared table for every code.
  TTableStateGuard products_guard(products);
  const int total = static_cast<int>(codes.size());
  for (int i = 0; i < total; ++i) {
    // Called before the product is worked on: three codes report 0, 1 and 2 of 3, so the last call
    // does not reach the total.
    if (Meter) Meter(i, total);
    TNodoCompra node;
    // The order matters: the first call places the product table on the code's row, and the second
    // reads that row without searching. The short circuit keeps IncludeProducto from reading a
    // wrong row when the code is not found.
    if (OkParametrosProducto(codes[static_cast<std::size_t>(i)]) && IncludeProducto(codes[static_cast<std::size_t>(i)], node))
      nodes.push_back(std::move(node));
  }
  return nodes;
}

bool PurchasePlanner::OkParametrosProducto(const std::string& code) {
  TNUXTORTable& products = modules_.InventarioFiles.FI_INVENTARIOS;
  // The search by code needs the unnamed index; it is set only when another one is active.
  if (!products.IndexName().empty()) products.SetIndexName("");
  if (!products.FindKey({Variant(code)})) return false;
  const int32_t kind = Integer(products, "FI_CLASIFICACION");
  return Flag(products, "FI_STATUS") && (kind == 0 || kind == 3);
}

bool PurchasePlanner::IncludeProducto(const std::string& code, TNodoCompra& node) {
  TNUXTORTable& products = modules_.InventarioFiles.FI_INVENTARIOS;
  // Starts from an empty node because the readers below add to its totals and GetExistenciaMaxima
  // may leave its outputs unset.
  node = TNodoCompra();
  node.Codigo = code;
  node.Referencia = Text(products, "FI_REFERENCIA");
  node.CodeMatriz = Integer(products, "FI_MANEJOINVENTARIO") == 2;
  node.Nombre = Text(products, "FI_DESCRIPCION");
  node.ManageDecimal = Flag(products, "FI_EXISTDECIMAL");
  const Currency capacity = Amount(products, "FI_CAPACIDAD");
  node.UltCompra = GetUltimaCompra(code);
  // The empty lot asks for the stock of the whole product.
  node.Existencia = GetExistenciaProducto(code, "", capacity);
  node.ExistMax = GetExistenciaMaxima(code, node.ExistMin, node.CostoOrgReposi, node.CostoReposi);
  const Currency minimum = Currency::FromInteger(Config.EvaluaMinima);
  // Drops products whose stock plus the margin exceeds the minimum. With a margin of 5 and a
  // minimum of 10, a stock of 8 gives 13 and is dropped, while a stock of 5 gives exactly 10 and
  // stays. A setting of 0 or less turns the filter off. It runs ahead of the sales and order
  // scans, so dropped products don't pay for them.
  if (Config.EvaluaMinima > 0 && minimum + node.Existencia > node.ExistMin) return false;
  ReadVentasDelProducto(+1, nullptr, code, 1, 11, &node);
  // Kind 12 is taken off what kind 11 added to the same slots: 20 units of kind 11 and 3 of kind
  // 12 leave 17. The kind 13 rows below add to that when IncludeNotas is on.
  ReadVentasDelProducto(-1, nullptr, code, 1, 12, &node);
  ReadOrdenesDeCompra(code, nullptr, &node);
  if (Config.IncludeNotas) ReadVentasDelProducto(+1, nullptr, code, 4, 13, &node);
  return true;
}

Currency PurchasePlanner::GetUltimaCompra(const std::string& code) {
  TNUXTORTable& links = *file_ult_compra_;
  if (!links.Active()) return {};
  links.Refresh();
  // The table keeps its rows by number: the product-supplier index finds one.
  if (links.IndexName() != "FTP_KEYPRODUCTO") links.SetIndexName("FTP_KEYPRODUCTO");
  // The key is product first, then supplier. A product without such a link counts as a last
  // purchase of zero.
  if (!links.FindKey({Variant(code), Variant(supplier_)})) return {};
  return Amount(links, "FTP_ULTCANTIDAD");
}

Currency PurchasePlanner::GetExistenciaProducto(const std::string& code, const std::string& lot, Currency capacity) {
  TNUXTORTable& stock = modules_.InventarioFiles.FT_INVDEPO;
  if (!stock.Active()) return {};
  TTableStateGuard guard(stock);
  // A lot needs an index that has the lot as its third key field; without one, the range on the
  // first two fields covers every lot of the product.
  if (!lot.empty()) {
    stock.SetIndexName("FT_KEYCODIGOLOTE");
    stock.SetRange({Variant(int32_t{4}), Variant(code), Variant(lot)}, {Variant(int32_t{4}), Variant(code), Variant(lot)});
  } else {
    if (!stock.IndexName().empty()) stock.SetIndexName("");
    stock.SetRange({Variant(int32_t{4}), Variant(code)}, {Variant(int32_t{4}), Variant(code)});
  }
  Currency total;
  for (stock.First(); !stock.Eof(); stock.Next()) {
    if (!Flag(stock, "FT_VISIBLE")) continue;
    total += Amount(stock, "FT_EXISTENCIA");
    const Currency detailed = Amount(stock, "FT_EXISTENCIADETALLADA");
    // Turns detailed units into a fraction of a whole one: 6 with a capacity of 12 adds 0.5. A
    // capacity of zero would divide by zero, so the detailed part is then left out, as are
    // detailed amounts of zero or below.
    if (detailed > Currency() && capacity != Currency()) total += detailed / capacity;
  }
  stock.CancelRange();
  return total;
}

Currency PurchasePlanner::GetExistenciaMaxima(const std::string& code, Currency& minimum, Currency& cost_loaded,
                                              Currency& cost) {
  TNUXTORTable& fixed = modules_.SistemaFiles.FX_FIXED;
  if (!fixed.Active()) return {};
  TTableStateGuard guard(fixed);
  if (!fixed.IndexName().empty()) fixed.SetIndexName("");
  // Leaving here, or above, does not touch the three output arguments, so the caller must have set
  // them beforehand.
  if (!fixed.FindKey({Variant("B"), Variant(code)})) return {};
  minimum = Amount(fixed, "FX_EXISTENCIAMINIMA");
  const Currency maximum = Amount(fixed, "FX_EXISTENCIAMAXIMA");
  nuxtor::TField& field = *fixed.FieldByName("FX_COSTOS");
  RegCostos record = CostosFromImage(field.IsNull() ? std::vector<uint8_t>() : field.AsBytes());
  ReadFixedCostos(record);
  Currency reference;
  try {
    reference = Currency::FromDouble(record.CostoReferencia);
  } catch (const std::exception&) {
    reference = Currency();  // a stored value that is not a number counts as none
  }
  // A reference cost above zero wins; otherwise the current cost of the record is used. Both
  // outputs start out equal, so CostoOrgReposi still holds the loaded value if CostoReposi is
  // changed later.
  cost = reference > Currency() ? reference : record.CostoActualBs;
  cost_loaded = cost;
  return maximum;
}

bool PurchasePlanner::OkHistorico(int slot, TDateTime date) const {
  if (slot == 1) return true;
  // `slot` counts from 1 and the array from 0. Both end dates belong to the period.
  const TRegPeriodo& period = ListaPeriodos[static_cast<std::size_t>(slot - 1)];
  return period.FechaI <= date && date <= period.FechaF;
}

// Adds to what the nodes already hold and resets nothing, so calls for several kinds build one net
// figure. When `cells` is given, `node` is ignored.
void PurchasePlanner::ReadVentasDelProducto(int sign, std::vector<std::shared_ptr<TNodoCompra>>* cells,
                                            const std::string& code, int32_t status, int32_t kind,
                                            TNodoCompra* node) {
  // Cells by label, first one of a label only: a map instead of a scan per row.
  std::map<std::string, TNodoCompra*> by_label;
  if (cells != nullptr)
    for (auto& cell : *cells) by_label.emplace(cell->Nombre, cell.get());
  for (int k = 1; k <= 3; ++k) {
    TNUXTORTable& rows = *lista_files_[static_cast<std::size_t>(k - 1)];
    if (!rows.Active()) continue;
    rows.SetRange({Variant(kind), Variant(code)}, {Variant(kind), Variant(code)});
    try {
      for (rows.First(); !rows.Eof(); rows.Next()) {
        if (!Flag(rows, "FDI_VISIBLE") || Integer(rows, "FDI_STATUS") != status) continue;
        if (!OkHistorico(k, rows.FieldByName("FDI_FECHAOPERACION")->AsDateTime())) continue;
        const Currency quantity = Amount(rows, "FDI_CANTIDAD");
        const Currency unit = Amount(rows, "FDI_UNDDESCARGA");
        Currency q;
        if (Flag(rows, "FDI_UNDDETALLADA")) {
          const Currency capacity = Amount(rows, "FDI_UNDCAPACIDAD");
          // Detailed rows are brought to whole units: quantity 3 × unit 4 ÷ capacity 12 = 1, where
          // a row that is not detailed would count 12. A capacity of zero makes the row count as
          // nothing instead of dividing by it.
          q = capacity == Currency() ? Currency() : Currency::MulDiv(quantity, unit, capacity);
        } else {
          q = quantity * unit;
        }
        if (sign < 0) q = -q;
        if (cells == nullptr) {
          if (node != nullptr) node->ArrayVtas[static_cast<std::size_t>(k - 1)] += q;
        } else {
          auto at = by_label.find(Text(rows, "FDI_LOTE"));
          // A row whose lot matches no cell label is left out of the cells' totals.
          if (at != by_label.end()) at->second->ArrayVtas[static_cast<std::size_t>(k - 1)] += q;
        }
      }
    } catch (...) {
      // These tables stay open for the planner's whole life and no guard restores them here, so
      // the range must be lifted on failure too, or it would limit the next reader.
      rows.CancelRange();
      throw;
    }
    rows.CancelRange();
  }
}

void PurchasePlanner::ReadOrdenesDeCompra(const std::string& code, std::vector<std::shared_ptr<TNodoCompra>>* cells,
                                          TNodoCompra* node) {
  TNUXTORTable& rows = *file_orden_;
  if (!rows.Active()) return;
  std::map<std::string, TNodoCompra*> by_label;
  if (cells != nullptr)
    for (auto& cell : *cells) by_label.emplace(cell->Nombre, cell.get());
  rows.Refresh();
  // The range names only kind 5 and the product, so orders placed with other suppliers count as
  // well.
  rows.SetRange({Variant(int32_t{5}), Variant(code)}, {Variant(int32_t{5}), Variant(code)});
  try {
    for (rows.First(); !rows.Eof(); rows.Next()) {
      if (!Flag(rows, "FDI_VISIBLE") || Integer(rows, "FDI_STATUS") != 4) continue;
      const Currency pending = Amount(rows, "FDI_CANTIDADPENDIENTE");
      if (cells == nullptr) {
        if (node != nullptr) node->OrdenCompra += pending;
      } else {
        auto at = by_label.find(Text(rows, "FDI_LOTE"));
        if (at != by_label.end()) at->second->OrdenCompra += pending;
      }
    }
  } catch (...) {
    rows.CancelRange();
    throw;
  }
  rows.CancelRange();
}

TListaNodos PurchasePlanner::CeldasDelProducto(const std::string& code, Currency cost,
                                               const std::function<Currency(const std::string& label)>& chosen) {
  TListaNodos cells;
  TNUXTORTable& products = modules_.InventarioFiles.FI_INVENTARIOS;
  TNUXTORTable& categories = modules_.InventarioFiles.FD_CATEGORIAS;
  std::vector<std::string> labels;
  bool decimals = false;
  Currency capacity;
  {
    // The inner block makes both guards give their tables back before the codes and the stock are
    // read; the values needed later are copied into variables declared outside it.
    TTableStateGuard products_guard(products);
    if (!products.IndexName().empty()) products.SetIndexName("");
    if (!products.FindKey({Variant(code)})) return cells;
    decimals = Flag(products, "FI_EXISTDECIMAL");
    capacity = Amount(products, "FI_CAPACIDAD");
    TTableStateGuard guard(categories);
    if (!categories.IndexName().empty()) categories.SetIndexName("");
    // The category comes from the product row found just above, so that search has to come first.
    if (!categories.FindKey({Variant(Text(products, "FI_CATEGORIA"))})) return cells;
    labels = MatrixLabels(Integer(categories, "FD_TALLAS_EJEX"), Text(categories, "FD_DETALLE_EJEX"),
                          Integer(categories, "FD_TALLAS_EJEY"), Text(categories, "FD_DETALLE_EJEY"));
  }
  // The product's unique codes by cell label, read once (the first of a label).
  std::map<std::string, std::string> unique_codes;
  TNUXTORTable& codes = modules_.InventarioFiles.FDB_CODEBAR;
  if (codes.Active()) {
    TTableStateGuard guard(codes);
    codes.SetIndexName("KEY_PRODUCTO");
    codes.SetRange({Variant(code)}, {Variant(code)});
    for (codes.First(); !codes.Eof(); codes.Next())
      unique_codes.emplace(Text(codes, "FBARRA_LOTETALLA"), Text(codes, "FBARRA_CODE"));
    codes.CancelRange();
  }
  for (const std::string& label : labels) {
    auto cell = std::make_shared<TNodoCompra>();
    cell->OrigenCode = code;
    // The label is also the key by which the sales and order readers find the cell. ArrayVtas and
    // OrdenCompra stay zero until the list is passed to them.
    cell->Nombre = label;
    auto at = unique_codes.find(label);
    if (at != unique_codes.end()) cell->Codigo = at->second;
    // An empty `chosen` is allowed and gives every cell a quantity of zero.
    cell->Cantidad = chosen ? chosen(label) : Currency();
    cell->ManageDecimal = decimals;
    // The label serves as the lot, so each cell costs its own range scan of the stock table.
    cell->Existencia = GetExistenciaProducto(code, label, capacity);
    cell->CostoReposi = cost;
    cells.push_back(std::move(cell));
  }
  return cells;
}

std::vector<TNodoOrden> PurchasePlanner::OrdenesAbiertas(const std::string& code) {
  std::vector<TNodoOrden> orders;
  TNUXTORTable& rows = *file_orden_;
  if (!rows.Active()) return orders;
  TNUXTORTable& headers = *file_operacion_;
  if (headers.Active()) {
    headers.Refresh();
    // The search by operation number below needs the unnamed index; it is set once, before the
    // rows are walked.
    if (!headers.IndexName().empty()) headers.SetIndexName("");
  }
  rows.Refresh();
  rows.SetRange({Variant(int32_t{5}), Variant(code)}, {Variant(int32_t{5}), Variant(code)});
  try {
    for (rows.First(); !rows.Eof(); rows.Next()) {
      if (!Flag(rows, "FDI_VISIBLE") || Integer(rows, "FDI_STATUS") != 4) continue;
      TNodoOrden order;
      const Currency factor = Amount(rows, "FDI_FACTORCAMBIO");
      order.Fecha = rows.FieldByName("FDI_FECHAOPERACION")->AsDateTime();
      order.Documento = Text(rows, "FDI_DOCUMENTO");
      order.CtdPendiente = Amount(rows, "FDI_CANTIDADPENDIENTE");
      order.Cantidad = Amount(rows, "FDI_CANTIDAD");
      // Cost and both taxes are multiplied by the row's exchange factor: a cost of 10 with a
      // factor of 36 becomes 360. The discounts need no such step, being percentages of these
      // converted amounts.
      order.Costo = Amount(rows, "FDI_COSTOOPERACION") * factor;
      order.Impuesto = (Amount(rows, "FDI_MONTOIMPUESTO1") + Amount(rows, "FDI_MONTOIMPUESTO2")) * factor;
      std::string contact;
      Currency d1, d2;
      // A line without its header is still listed, with no contact and with both discounts at
      // zero.
      if (headers.Active() && headers.FindKey({Variant(Integer(rows, "FDI_OPERACION_AUTOINCREMENT"))})) {
        contact = "-" + Text(headers, "FTI_PERSONACONTACTO");
        d1 = Amount(headers, "FTI_DESCUENTO1PORCENT");
        d2 = Amount(headers, "FTI_DESCUENTO2PORCENT");
      }
      order.Proveedor = Text(rows, "FDI_CLIENTEPROVEEDOR") + contact;
      // Must follow the assignments of Costo, Impuesto and Cantidad, which it reads from the node.
      order.Descuentos = DescuentosOrden(order.Costo, order.Impuesto, order.Cantidad, d1, d2);
      orders.push_back(std::move(order));
    }
  } catch (...) {
    rows.CancelRange();
    throw;
  }
  rows.CancelRange();
  return orders;
}
