/*
 * Records serials in two passes over the same nodes: Escribir first looks up every target key and
 * returns before writing if one belongs elsewhere, then has GoUpdateSeriales edit or insert the
 * rows inside one transaction. The serial and product tables are opened with the object and shared
 * by the lookups, which use the index Escribir selects at its start. The static functions turn a
 * document's kind into rules and touch no table.
 */
#include "documents/inventory/serial_assignment.h"

#include <map>

#include "core/data/data_modules.h"
#include "core/data/data_transaction.h"
#include "core/data/module_support.h"
#include "core/document_kinds.h"
#include "core/environment.h"
#include "core/settings.h"
#include "core/startup/user_options.h"
#include "engine/dataset/nuxtor_table.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

namespace {

// These values are stored in FS_TIPO and form the first part of the serial key, so changing one
// would leave existing rows unfound.
constexpr int kSerialDisponible = 2;
constexpr int kSerialEmitido = 9;
constexpr int kSerialEnOrden = 15;

}  // namespace

// Keeps both tables open for the life of the assignment object; the destructor closes just those
// that are active.
struct TSerialAssignment::TTables {
  TNUXTORTable serials, products;
  explicit TTables(TKelvoDataModules& modules) {
    const TKelvoSettings& s = Settings();
    TSistemaFiles& files = modules.SistemaFiles;
    files.Openfiles(serials, "Sseriales" + s.PREFIJOINV + s.EXTDATOS, DataFolder(), &files.qzDataBaseI, true);
    files.Openfiles(products, "Sinventario" + s.PREFIJOINV + s.EXTDATOS, DataFolder(), &files.qzDataBaseI, true);
  }
  ~TTables() {
    for (TNUXTORTable* table : {&serials, &products})
      if (table->Active()) table->Close();
  }
};

TSerialAssignment::TSerialAssignment(TKelvoDataModules& modules)
    : modules_(modules), tables_(std::make_unique<TTables>(modules)) {}

TSerialAssignment::~TSerialAssignment() = default;

TNUXTORTable& TSerialAssignment::Serials() { return tables_->serials; }

// The result is the option reversed: with FacturaItem[10] on, _Ventas gives false and new serials
// are allowed. Kinds without an option here also give false.
bool TSerialAssignment::GetPoliticaSeriales(int kind, const TUserOptions& o) {
  constexpr int kNuevos = 10;  // the kind's option: new serials allowed
  switch (kind) {
    case _Descargos: return !o.DescargosItem[kNuevos];
    case _Presupuestos: return !o.PresupuestoItem[kNuevos];
    case _Pedidos: return !o.PedidosItem[kNuevos];
    case _Ventas: return !o.FacturaItem[kNuevos];
    case _DevVentas: return !o.DevolucionItem[kNuevos];
    case _NEntregaClientes: return !o.NEntregaItem[kNuevos];
    case _Apartados: return !o.ApartadosItem[kNuevos];
    default: return false;
  }
}

// True makes GoUpdateSeriales write two rows for each serial, the document's own and an available
// copy, so Written rises by 2.
bool TSerialAssignment::RepitSeriales(int kind) {
  switch (kind) {
    case _Cargos:
    case _Compras:
    case _NEntregaCompras:
    case _Presupuestos:
    case _Pedidos:
    case _DevVentas:
    case _Apartados: return true;
    default: return false;
  }
}

int TSerialAssignment::TipoDestino(int kind) { return kind == _OrdenCompra ? kSerialEnOrden : kSerialEmitido; }

std::string TSerialAssignment::OtroDocumentoText(const std::string& product, const std::string& serial) {
  return "El serial " + serial + " de " + product + " pertenece a otro documento; no se grabó ningún serial.";
}

bool TSerialAssignment::DeOtroDocumento(int kind, const std::string& product, const std::string& serial,
                                        const TSerialDocumento& document) {
  TNUXTORTable& serials = tables_->serials;
  // The kind here is the target kind of the serial row, not the document's kind.
  if (!serials.FindKey({Variant(kind), Variant(product), Variant(serial)})) return false;
  // Both the code and the kind must agree for the row to count as the document's own, since a code
  // alone could match a document of another kind.
  return serials.FieldByName("FS_OPERACIONAUTOINCREMENT")->AsInteger() != document.AutoCode ||
         serials.FieldByName("FS_TIPOOPERACION")->AsInteger() != document.Kind;
}

int32_t TSerialAssignment::FindTiempoGarantia(const std::string& product) {
  TNUXTORTable& products = tables_->products;
  // An unknown product, like an absent warranty field, gives 0 instead of stopping the run.
  if (!products.FindKey({Variant(product)})) return 0;
  nuxtor::TField* field = products.FindField("FI_GARANTIA");
  return field != nullptr ? field->AsInteger() : 0;
}

TSerialRun TSerialAssignment::Escribir(const TSerialDocumento& document, const std::vector<TSerialLinea>& lines,
                                       const std::vector<TNodosSeriales>& nodes, TDateTime working,
                                       const std::function<void(int)>& progress) {
  TSerialRun run;
  TNUXTORTable& serials = tables_->serials;
  serials.SetIndexName("");
  // Refreshing comes before the checks so that they judge current rows.
  serials.Refresh();
  tables_->products.SetIndexName("");
  const int target = TipoDestino(document.Kind);
  // The map points into the caller's lines, and RandomPosTran must be unique among them: a
  // repeated key would keep just the last line here.
  std::map<int32_t, const TSerialLinea*> by_key;
  for (const TSerialLinea& line : lines) by_key[line.RandomPosTran] = &line;
  for (const TNodosSeriales& node : nodes) {
    // The write pass below filters nodes by the same two conditions, so each node it writes has
    // been checked here. Keep the two filters in step.
    if (node.Data.NoDelete || !by_key.contains(node.RandomTrans)) continue;
    const std::string& product = by_key[node.RandomTrans]->Producto;
    // A node's own ProductoOrigen takes precedence over the line's product. GoUpdateSeriales makes
    // the same choice, otherwise the key checked would differ from the key written.
    if (DeOtroDocumento(target, node.ProductoOrigen.empty() ? product : node.ProductoOrigen, node.Data.Code,
                        document)) {
      run.Refusal = OtroDocumentoText(node.ProductoOrigen.empty() ? product : node.ProductoOrigen, node.Data.Code);
      return run;
    }
  }
  // Without a document date the working date gets the present time of day: Now() - Date() is the
  // fraction of the day, 0.75 at 18:00.
  const TDateTime fecha = document.Fecha > 0 ? document.Fecha : working + (Now() - Date());
  // Starts after the checks, so a refusal never opens a transaction.
  TDataTransaction transaction(modules_.SistemaFiles.qzDataBaseI, {&serials});
  int position = 0;
  for (const TSerialLinea& line : lines) {
    for (const TNodosSeriales& node : nodes)
      if (node.RandomTrans == line.RandomPosTran && !node.Data.NoDelete)
        GoUpdateSeriales(document, line, node, fecha, run);
    // Called after each line with a count from 1, also for a line without nodes. The transaction
    // is still open, so a slow callback prolongs it.
    if (progress) progress(++position);
  }
  transaction.Commit();
  run.Ok = true;
  return run;
}

void TSerialAssignment::GoUpdateSeriales(const TSerialDocumento& document, const TSerialLinea& line,
                                         const TNodosSeriales& node, TDateTime fecha, TSerialRun& run) {
  TNUXTORTable& serials = tables_->serials;
  const std::string product = node.ProductoOrigen.empty() ? line.Producto : node.ProductoOrigen;
  const std::string& serial = node.Data.Code;
  // When the available row exists it is edited into the target kind, so it stops being available;
  // otherwise the serial is new and gets a fresh row.
  const bool found = serials.FindKey({Variant(kSerialDisponible), Variant(product), Variant(serial)});
  // A field the table lacks is skipped, so the same value list serves tables with fewer columns.
  auto set = [&](const char* field, const Variant& value) {
    if (nuxtor::TField* f = serials.FindField(field)) f->SetValue(value);
  };
  // The values of the row, also kept for the copy.
  std::vector<std::pair<const char*, Variant>> values = {
      {"FS_CODIGOP", Variant(product)},
      {"FS_SERIAL", Variant(serial)},
      {"FS_VISIBLE", Variant(true)},
      {"FS_STATUS", Variant(document.StatusOp)},
      {"FS_OPERACIONAUTOINCREMENT", Variant(document.AutoCode)},
      {"FS_RANDOMITEM", Variant(node.RandomTrans)},
      {"FS_CODIGOPARTE", Variant(node.SubProducto)},
      {"FS_TIPO", Variant(TipoDestino(document.Kind))},
      {"FS_DEPOSITO", Variant(document.DepSource)},
      {"FS_LOTE", Variant(line.Lote)},
      {"FS_DOCUMENTO", Variant(document.Numero)},
      {"FS_TIPOOPERACION", Variant(document.Kind)},
  };
  if (document.Kind == _Ventas || document.Kind == _NEntregaClientes) {
    values.push_back({"FS_CLIENTE", Variant(document.Responsable)});
    values.push_back({"FS_DOCUMENTOVENTA", Variant(document.Numero)});
    values.push_back({"FS_FECHAVENTA", Variant::Date(fecha)});
  }
  try {
    if (found)
      serials.Edit();
    else
      serials.Insert();
    for (const auto& [field, value] : values) set(field, value);
    serials.Post();
    ++run.Written;
    // For the kinds that take the serial out, the single row is enough.
    if (!RepitSeriales(document.Kind)) return;
    // The serial stays available for those kinds: a copy in the line's warehouse.
    serials.Insert();
    // The copy starts from the same values, and the settings after this loop must stay after it:
    // they make the row available, put it in the line's warehouse and detach it from the document
    // and its line.
    for (const auto& [field, value] : values) set(field, value);
    set("FS_TIPO", Variant(kSerialDisponible));
    set("FS_DEPOSITO", Variant(line.Deposito));
    set("FS_RANDOMITEM", Variant(0));
    set("FS_OPERACIONAUTOINCREMENT", Variant(0));
    // Supplier, purchase and warranty data go on the available copy, not on the document's row.
    // The warranty lookup moves the products table, so the pending insert in serials is
    // undisturbed.
    if (document.Kind == _Compras || document.Kind == _NEntregaCompras) {
      set("FS_PROVEEDOR", Variant(document.Responsable));
      set("FS_DOCUMENTOCOMPRA", Variant(document.Numero));
      set("FS_FECHACOMPRA", Variant::Date(fecha));
      set("FS_GARANTIA", Variant(FindTiempoGarantia(product)));
    }
    serials.Post();
    ++run.Written;
  } catch (...) {
    // Drops the half-filled row so the table is not left in edit or insert state; rethrowing then
    // leaves Escribir before its Commit.
    if (serials.State() == nuxtor::dsEdit || serials.State() == nuxtor::dsInsert) serials.Cancel();
    throw;
  }
}
