/*
 * Annuls one purchase document in transit by walking its lines, taking each line's pending
 * quantity back out of the product and warehouse rows, and marking the lines and then the header
 * with status 5. AnularTransaccion drives the walk; the helpers below it take no line argument but
 * read the row the lines cursor stands on, so they must not move that cursor. For delivery notes
 * the serials follow the stock. The tables are private cursors held in TTables, and the same list
 * of them feeds the transaction.
 */
#include "inquiry/documents/purchase_void.h"

#include <algorithm>

#include "core/data/data_modules.h"
#include "core/data/data_transaction.h"
#include "core/data/module_support.h"
#include "core/data/stock_totals.h"
#include "core/document_kinds.h"
#include "core/settings.h"
#include "documents/posting/posting_support.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

namespace {

constexpr int kStatusTransito = 4;
constexpr int kStatusAnulada = 5;
constexpr int kSerialEnExistencia = 2;  // FS_TIPO of a serial in stock
constexpr int kSerialMovido = 9;        // FS_TIPO of the row a document moved
constexpr int kSerialReservado = 15;    // FS_TIPO of a serial on order

Currency CurrencyField(const TNUXTORTable& table, const char* field) { return table.FieldByName(field)->AsCurrency(); }

}  // namespace

// The annulment's own cursors, so that the browser's and the windows'
// shared tables keep their index, range and position.
struct TPurchaseVoid::TTables {
  TNUXTORTable header, lines, fixed, stock, serials;

  // Header, lines and warehouse stock are opened from the history folder, while the product
  // figures and the serials come from the data folder.
  explicit TTables(TKelvoDataModules& modules) {
    const TKelvoSettings& s = Settings();
    TSistemaFiles& files = modules.SistemaFiles;
    nuxtor::TNUXTORDatabase* history = HistoryDatabase(files.qzDataBaseI);
    files.Openfiles(header, HistoryFile("SOperacionInv"), HistoryFolder(), history, true);
    files.Openfiles(lines, HistoryFile("SDetalleCompra"), HistoryFolder(), history, true);
    files.Openfiles(stock, HistoryFile("SinvDep" + s.PREFIJOINV), HistoryFolder(), history, true);
    files.Openfiles(fixed, "SFixed" + s.PREFIJOINV + s.EXTDATOS, DataFolder(), &files.qzDataBaseI, true);
    files.Openfiles(serials, "Sseriales" + s.PREFIJOINV + s.EXTDATOS, DataFolder(), &files.qzDataBaseI, true);
  }
  // Tables are tested one by one because a constructor caller may end with some of them not
  // active.
  ~TTables() {
    for (TNUXTORTable* table : Written())
      if (table->Active()) table->Close();
  }
  // One list serves the transaction, the destructor and WrittenTables, so a table added to the
  // struct has to be added here as well.
  std::vector<TNUXTORTable*> Written() { return {&header, &lines, &fixed, &stock, &serials}; }
};

TPurchaseVoid::TPurchaseVoid(TKelvoDataModules& modules, TPurchaseVoidProgress progress)
    : modules_(modules), progress_(std::move(progress)), tables_(std::make_unique<TTables>(modules)) {}

TPurchaseVoid::~TPurchaseVoid() = default;

std::vector<TNUXTORTable*> TPurchaseVoid::WrittenTables() { return tables_->Written(); }

TAnulacion TPurchaseVoid::AnularTransaccion(int32_t row) {
  TNUXTORTable& header = tables_->header;
  TNUXTORTable& lines = tables_->lines;
  TDataTransaction transaction(modules_.SistemaFiles.qzDataBaseI, tables_->Written());
  // Finding by `row` relies on the default index, and Refresh drops what the cursor had read
  // before the transaction began.
  header.SetIndexName("");
  header.Refresh();
  if (!header.FindKey({Variant(row)})) return TAnulacion::NoEncontrada;
  header.Edit();  // locks the row and reads it again
  // Checked after Edit, because the row may have changed between the search and the lock.
  if (!header.FieldByName("FTI_VISIBLE")->AsBoolean() ||
      header.FieldByName("FTI_STATUS")->AsInteger() != kStatusTransito) {
    // Gives the lock back before returning; nothing has been written at this point.
    header.Cancel();
    return TAnulacion::Cambiada;
  }
  // The header stays in edit (locked) while its lines are annulled, and
  // is written last.
  try {
    lines.SetIndexName("FDI_KEYDELETE");
    lines.Refresh();
    // The same key at both ends limits the walk to this document's lines.
    lines.SetRange({Variant(row)}, {Variant(row)});
    const int count = lines.RecordCount();
    if (progress_.Start) progress_.Start(count);
    int position = 0;
    for (lines.First(); !lines.Eof(); lines.Next()) {
      AnularLinea();
      // Positions count from 1, so the last step equals the number given to Start.
      if (progress_.Step) progress_.Step(++position);
    }
    lines.CancelRange();
    header.FieldByName("FTI_STATUS")->SetAsInteger(kStatusAnulada);
    header.Post();
  } catch (...) {
    // The state is tested because the failure may come after Post has already ended the edit.
    // Rethrowing leaves the function without reaching Commit.
    if (header.State() == nuxtor::dsEdit) header.Cancel();
    throw;
  }
  transaction.Commit();
  return TAnulacion::Anulada;
}

// Works on the current line. Kinds other than purchase orders and delivery notes touch no stock
// and just get the new status.
void TPurchaseVoid::AnularLinea() {
  TNUXTORTable& lines = tables_->lines;
  switch (lines.FieldByName("FDI_TIPOOPERACION")->AsInteger()) {
    case _OrdenCompra:
      // On-order figures are kept in regular units, so a line in detailed units is converted
      // first.
      UpdateProducto("FX_EXISTENCIAORDENCOMPRA", "FT_EXISTENCIAORDENCOMPRA", true);
      break;
    case _NEntregaCompras:
      // No conversion here: the unit of the line picks the field instead, and the quantity is
      // subtracted as it stands.
      if (lines.FieldByName("FDI_UNDDETALLADA")->AsBoolean()) {
        UpdateProducto("FX_EXISTENCIADETALLADA", "FT_EXISTENCIADETALLADA", false);
      } else {
        UpdateProducto("FX_EXISTENCIA", "FT_EXISTENCIA", false);
      }
      if (lines.FieldByName("FDI_USASERIALES")->AsBoolean()) DeleteSerialesAsociados();
      break;
    default:
      break;
  }
  // Marked after its quantities are reversed, when the helpers no longer need the line.
  posting::WriteRow(lines, true, [&] { lines.FieldByName("FDI_STATUS")->SetAsInteger(kStatusAnulada); });
}

// A pending quantity of 24 detailed units with a capacity of 12 gives 2 when `convert` is set and
// 24 otherwise. A capacity of 0 gives 0 rather than a division by zero, so such a line takes
// nothing off.
Currency TPurchaseVoid::Cantidad(bool convert) {
  TNUXTORTable& lines = tables_->lines;
  const Currency pending = CurrencyField(lines, "FDI_CANTIDADPENDIENTE");
  if (!convert || !lines.FieldByName("FDI_UNDDETALLADA")->AsBoolean()) return pending;
  const Currency capacity = CurrencyField(lines, "FDI_UNDCAPACIDAD");
  return capacity == Currency() ? Currency() : pending / capacity;
}

// Two routes: stock fields change the warehouse row and have the product total stored anew,
// on-order fields are lowered separately in the product row and the warehouse row.
void TPurchaseVoid::UpdateProducto(const std::string& fixed_field, const std::string& stock_field, bool convert) {
  TNUXTORTable& fixed = tables_->fixed;
  const Currency q = Cantidad(convert);
  const std::string code = tables_->lines.FieldByName("FDI_CODIGO")->AsString();
  if (stock_field == "FT_EXISTENCIA" || stock_field == "FT_EXISTENCIADETALLADA") {
    // The product's total stock is the sum of its warehouse rows, never a
    // figure of its own clipped at 0.
    DecreaseDepositos(stock_field, q);
    // Has to follow the decrease, since the total is taken from the warehouse rows as they now
    // are.
    StoreStockTotals(tables_->stock, fixed, code);
    return;
  }
  if (fixed.FindKey({Variant("B"), Variant(code)})) {
    posting::WriteRow(fixed, true, [&] {
      nuxtor::TField* field = fixed.FieldByName(fixed_field);
      // With 5 on order and a quantity of 8 the result is 0, not -3.
      field->SetAsCurrency(std::max(Currency(), field->AsCurrency() - q));
    });
  }
  DecreaseDepositos(stock_field, q);
}

void TPurchaseVoid::DecreaseDepositos(const std::string& field, Currency q) {
  TNUXTORTable& lines = tables_->lines;
  TNUXTORTable& stock = tables_->stock;
  const std::string code = lines.FieldByName("FDI_CODIGO")->AsString();
  const int32_t warehouse = lines.FieldByName("FDI_DEPOSITOSOURCE")->AsInteger();
  const std::string lot = lines.FieldByName("FDI_LOTE")->AsString();
  const int32_t lot_random = lines.FieldByName("FDI_LOTERANDOM")->AsInteger();
  // A line with a lot needs the longer key; without one, the search stops at product and
  // warehouse.
  auto find = [&](int32_t w) {
    if (!lot.empty()) return stock.FindKey({Variant(4), Variant(code), Variant(w), Variant(lot), Variant(lot_random)});
    return stock.FindKey({Variant(4), Variant(code), Variant(w)});
  };
  // Warehouse -1 is the second try when the line's own warehouse has no row. If both fail the
  // cursor is on no usable row, so nothing is written.
  if (!find(warehouse) && !find(-1)) return;
  posting::WriteRow(stock, true, [&] {
    // Taking 5 from 3 leaves -2 in FT_EXISTENCIA but 0 in the other fields.
    nuxtor::TField* f = stock.FieldByName(field);
    const Currency value = f->AsCurrency() - q;
    // The units counted in may already have left: stock may go negative.
    f->SetAsCurrency(field == "FT_EXISTENCIA" ? value : std::max(Currency(), value));
  });
}

// Hides the line's visible serial rows and collects their codes, then lets
// AnularSerialesDisponibles undo the stock side.
void TPurchaseVoid::DeleteSerialesAsociados() {
  TNUXTORTable& lines = tables_->lines;
  TNUXTORTable& serials = tables_->serials;
  serials.SetIndexName("FS_KEYLOAD");
  const nuxtor::TKeyValues key{Variant(lines.FieldByName("FDI_SERIALNUMBER")->AsInteger()),
                               Variant(lines.FieldByName("FDI_OPERACION_AUTOINCREMENT")->AsInteger())};
  serials.SetRange(key, key);
  // Collected first because the second pass searches by another index, which would break off this
  // walk.
  std::vector<std::pair<std::string, std::string>> taken;
  // FS_VISIBLE is no part of this index: hiding a row keeps the walk's order.
  for (serials.First(); !serials.Eof(); serials.Next()) {
    // Rows already hidden are passed over, so their serials are not released a second time.
    if (!serials.FieldByName("FS_VISIBLE")->AsBoolean()) continue;
    taken.emplace_back(serials.FieldByName("FS_CODIGOP")->AsString(), serials.FieldByName("FS_SERIAL")->AsString());
    posting::WriteRow(serials, true, [&] { serials.FieldByName("FS_VISIBLE")->SetAsBoolean(false); });
  }
  serials.CancelRange();
  // The searches that follow use kind, product and serial, the key of the default index.
  serials.SetIndexName("");
  AnularSerialesDisponibles(taken);
}

void TPurchaseVoid::AnularSerialesDisponibles(const std::vector<std::pair<std::string, std::string>>& serials_taken) {
  TNUXTORTable& serials = tables_->serials;
  for (const auto& [code, serial] : serials_taken) {
    // The stock row goes before the moved row is brought back, so the serial does not stand in
    // both states. Either row may be missing without stopping the other step.
    if (serials.FindKey({Variant(kSerialEnExistencia), Variant(code), Variant(serial)})) serials.Delete();
    if (serials.FindKey({Variant(kSerialMovido), Variant(code), Variant(serial)})) {
      posting::WriteRow(serials, true, [&] {
        serials.FieldByName("FS_VISIBLE")->SetAsBoolean(true);
        serials.FieldByName("FS_TIPO")->SetAsInteger(kSerialReservado);
      });
    }
  }
}
