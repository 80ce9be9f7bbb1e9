/*
 * Finds the movements of one serial number and turns them into display texts. FindHistorico opens
 * each period's copy in FHist and passes it to FindLocales, which also serves the current table;
 * there OkSeriales filters the rows and BuildNodoSeriales makes a record of each. Product,
 * customer and supplier names are looked up in the tables of the data modules, for history rows
 * too. TextosSerial formats a finished record later without touching a table.
 */
#include "documents/framework/serial_trace.h"

#include <utility>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/document_kinds.h"
#include "core/menu_tables.h"
#include "core/pascal_format.h"
#include "core/path_mapper.h"
#include "core/settings.h"

namespace {

// The main-menu entry of each document kind the serials record.
const char* MenuEntryOf(int kind) {
  switch (kind) {
    case 1: return "TransferenciasOption";
    case 2: return "CargosOption";
    case 3: return "DescargosOption";
    case 5: return "Menu_OrdenesCompra";
    case 6: return "Menu_Compras";
    case 7: return "Menu_Devolucion_Compras";
    case 8: return "Menu_NotasProveedor";
    case 9: return "Menu_Presupuestos";
    case 10: return "Menu_Pedidos";
    case 11: return "Menu_Facturas";
    case 12: return "Menu_Devoluciones";
    case 13: return "Menu_NotasdeEntrega";
    case 14: return "Menu_Apartados";
    default: return nullptr;
  }
}

std::string Text(nuxtor::TDataSet& row, const char* name) {
  nuxtor::TField* field = row.FindField(name);
  return field != nullptr ? field->AsString() : std::string();
}

// A missing field and a null one both give 0, which DateText shows as empty.
TDateTime DateValue(nuxtor::TDataSet& row, const char* name) {
  nuxtor::TField* field = row.FindField(name);
  return field != nullptr && !field->IsNull() ? field->AsDateTime() : 0;
}

// Tables of old periods may lack the amount fields: 0 then.
Currency Amount(nuxtor::TDataSet& row, const char* name) {
  nuxtor::TField* field = row.FindField(name);
  return field != nullptr && !field->IsNull() ? field->AsCurrency() : Currency();
}

std::string DateText(TDateTime value) { return value > 0 ? DateToStr(value) : std::string(); }

// Closes a history copy on every way out.
class THistClose {
 public:
  explicit THistClose(nuxtor::TNUXTORTable& table) : table_(table) {}
  ~THistClose() { table_.Close(); }
  THistClose(const THistClose&) = delete;
  THistClose& operator=(const THistClose&) = delete;

 private:
  nuxtor::TNUXTORTable& table_;
};

}  // namespace

std::string ResultOperacion(int kind) {
  const char* entry = MenuEntryOf(kind);
  return entry != nullptr ? MenuCaption(entry) : std::string("DISPONIBLE");
}

bool OkSeriales(nuxtor::TDataSet& row, uint8_t& kind) {
  const int32_t tipo = row.FieldByName("FS_TIPO")->AsInteger();
  const int32_t operacion = row.FieldByName("FS_TIPOOPERACION")->AsInteger();
  // A row in state 2 reports kind 0 whatever operation it records, while the test below still uses
  // the recorded one. An invisible row with operation 8 and state 9 is therefore listed, as kind
  // 8.
  kind = tipo == 2 ? 0 : static_cast<uint8_t>(operacion);
  return row.FieldByName("FS_VISIBLE")->AsBoolean() || (operacion == 8 && (tipo == 9 || tipo == 15));
}

std::string ResultFind(nuxtor::TNUXTORTable& table, const std::string& key, const char* field_a,
                       const char* field_b) {
  if (!table.Active() || key.empty()) return {};
  // A browser or document window may have left the table on a description
  // index; the key is only meaningful on the primary one.
  TTableStateGuard guard(table);
  table.SetIndexName("");
  if (!table.FindKey({nuxtor::Variant(key)})) return {};
  // The text is built before the guard's destructor runs, so both fields are read from the row
  // just found and not after the table is put back.
  return table.FieldByName(field_a)->AsString() + ", " + table.FieldByName(field_b)->AsString();
}

TTextosSerial TextosSerial(const TRegConsulta& row, int decimals) {
  TTextosSerial t;
  t.Operacion = ResultOperacion(row.TipoOp);
  // State 15 has two readings: kinds 8 and 13 show as annulled, the other kinds as pending.
  if (row.Tipo == 15) t.Estado = row.TipoOp == 8 || row.TipoOp == 13 ? "***ANULADA***" : "***PENDIENTE***";
  t.Numero = row.Numero;
  t.Producto = row.Producto;
  Currency amount;
  if (TransaccionesDeVentas.Contains(row.TipoOp)) {
    t.Fecha = DateText(row.FechaVenta);
    t.Tercero = row.Cliente;
    amount = row.PrecioVenta;
  } else if (TransaccionesdeCompras.Contains(row.TipoOp)) {
    t.Fecha = DateText(row.FechaCompra);
    t.Tercero = row.Proveedor;
    amount = row.CostoCompra;
  } else if (row.TipoOp != 0) {
    // A kind in neither set shows the purchase date alone; its amount stays 0, so Monto stays
    // empty.
    t.Fecha = DateText(row.FechaCompra);
  }
  // With 2 decimals the format is "%18.2N": 18 characters wide, padded on the left, with thousands
  // separators.
  if (amount > Currency()) t.Monto = Format("%18." + std::to_string(decimals) + "N", {amount});
  return t;
}

std::string FechaEntrada(const TRegConsulta& row) {
  return DateText(row.FechaCompra > 0 ? row.FechaCompra : row.FechaVenta);
}

TSerialTrace::TSerialTrace(TKelvoDataModules& modules) : modules_(modules) {}

TRegConsulta TSerialTrace::BuildNodoSeriales(nuxtor::TDataSet& row, uint8_t kind) {
  TRegConsulta r;
  r.Serial = Text(row, "FS_SERIAL");
  r.Tipo = static_cast<uint8_t>(row.FieldByName("FS_TIPO")->AsInteger());
  r.TipoOp = kind;
  // A row in stock gets no number, even when FS_DOCUMENTO holds one.
  if (kind != 0) r.Numero = Text(row, "FS_DOCUMENTO");
  r.FechaCompra = DateValue(row, "FS_FECHACOMPRA");
  r.FechaVenta = DateValue(row, "FS_FECHAVENTA");
  r.Producto = ResultFind(modules_.InventarioFiles.FI_INVENTARIOS, Text(row, "FS_CODIGOP"), "FI_CODIGO",
                          "FI_DESCRIPCION");
  r.Cliente = ResultFind(modules_.ClientesFiles.FC_CLIENTE, Text(row, "FS_CLIENTE"), "FC_CODIGO", "FC_DESCRIPCION");
  r.Proveedor =
      ResultFind(modules_.ProveedoresFiles.FP_PROVEEDOR, Text(row, "FS_PROVEEDOR"), "FP_CODIGO", "FP_DESCRIPCION");
  r.CostoCompra = Amount(row, "FS_COSTOCOMPRA");
  r.PrecioVenta = Amount(row, "FS_PRECIOVENTA");
  return r;
}

void TSerialTrace::FindLocales(nuxtor::TNUXTORTable& table, const std::string& serial,
                               std::vector<TRegConsulta>& rows) {
  if (!table.Active()) return;
  table.Refresh();
  TTableStateGuard guard(table);
  table.SetIndexName("FS_KEYSERIAL");
  // Only the serial bounds the range, so rows of different products that share the number are all
  // visited.
  table.SetRange({nuxtor::Variant(serial)}, {nuxtor::Variant(serial)});
  for (table.First(); !table.Eof(); table.Next()) {
    uint8_t kind = 0;
    if (OkSeriales(table, kind)) rows.push_back(BuildNodoSeriales(table, kind));
  }
  table.CancelRange();
}

std::string TSerialTrace::CarpetaHistorico() {
  const TKelvoSettings& s = Settings();
  // The parts are joined with no separator added between them, so both path settings are expected
  // to end in one.
  return s.DATABASEPATH + s.HISTORICOPATH + "SERIALES\\";
}

void TSerialTrace::FindHistorico(const std::string& serial, std::vector<TRegConsulta>& rows,
                                 const std::function<void(int)>& meter) {
  const TKelvoSettings& s = Settings();
  const std::string root = CarpetaHistorico();
  const std::string file = "Sseriales" + s.EXTDATOS;
  int position = 0;
  if (meter) meter(position);
  for (const std::string& entry : FindFiles(root, "*", true)) {
    position += 10;
    // Ten entries make a full turn: the ninth reports 90, the tenth reaches 100 and reports 0.
    // Entries that are skipped below count too.
    if (position >= 100) position = 0;
    if (meter) meter(position);
    if (entry.find("SERIALES_") == std::string::npos) continue;
    const std::string folder = root + entry + "\\";
    if (!FileExists(folder + file)) continue;  // found without regard to case
    // Declared before the open, so FHist is closed even if opening or searching throws, and is
    // closed again before the next folder reuses it.
    THistClose close(FHist);
    modules_.SistemaFiles.Openfiles(FHist, file, folder, nullptr, true);
    FindLocales(FHist, serial, rows);
  }
}
