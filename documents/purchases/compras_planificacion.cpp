// "Planifica" of the supplier document window: the planning window for the
// document's supplier, and its chosen quantities made document lines.
#include <limits>

#include <QProgressBar>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/prompt_service.h"
#include "core/qt_text.h"
#include "core/settings.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "documents/framework/line_builder.h"
#include "documents/framework/product_info.h"
#include "documents/purchases/kelvo_compras_form.h"
#include "documents/purchases/planning_lines.h"
#include "documents/purchases/purchase_line_costs.h"
#include "documents/purchases/qz_leer_compras_form.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

// The supplier has product links.
bool TieneProductos(TNUXTORTable& links, const std::string& supplier) {
  // An empty supplier or a closed table counts as having no links, so the caller shows its message
  // and does not open the planner.
  if (supplier.empty() || !links.Active()) return false;
  // Set before the index, range and position are touched: the table belongs to the data module and
  // other code uses it too.
  TTableStateGuard guard(links);
  links.Refresh();
  links.SetIndexName("FTP_KEYLOAD");
  // The same key at both ends leaves only this supplier's rows, so being at the end right after
  // First means there are none.
  links.SetRange({Variant(supplier)}, {Variant(supplier)});
  links.First();
  const bool any = !links.Eof();
  links.CancelRange();
  return any;
}

}  // namespace

void TKelvoComprasForm::ActiveEstimacionCompras() {
  TKelvoDataModules& modules = Modules();
  if (!TieneProductos(modules.InventarioFiles.FTP_PROVEEDOR, KeyProveedor)) {
    UsersMessage(9);
    return;
  }
  if (Settings().ActiveUser == "1") TEForm::MenuConfig();
  // New lines go in ahead of the last one: with 5 lines the first lands at index 4 and the next at
  // 5, as LoadItemsPlanificacion advances the position. An empty document starts at 0.
  int32_t position = std::max(Lines.Count() - 1, 0);
  TqzLeerComprasForm planner(modules, KeyProveedor, this);
  planner.setWindowTitle(Q("Productos de " + KeyProveedor + "-" + DepositoTarget->Text()));
  // Column titles come from the product window when there is one; a title it leaves empty keeps
  // the planner's own.
  if (IProductInfoWindow* info = InfoWindow()) {
    auto title = [info](const char* field, const std::string& fallback) {
      const std::string text = info->FindTitleInfo(field, 0);
      return text.empty() ? fallback : text;
    };
    planner.TitleCode = title("FI_CODIGO", planner.TitleCode);
    planner.TitleReferencia = title("FI_REFERENCIA", planner.TitleReferencia);
    planner.TitleDescripcion = title("FI_DESCRIPCION", planner.TitleDescripcion);
  }
  planner.exec();
  if (planner.LoadItems) {
    ForceHint(QString::fromUtf8("Actualizando Items..."));
    int dropped = 0;
    for (const TNodoCompraPtr& node : planner.Nodos) {
      // Products left at zero or below were not chosen and make no line.
      if (!(node->Cantidad > Currency())) continue;
      // A matrix product becomes one line per cell, each with the cell's name as key and its own
      // quantity, while the replacement cost is the product's. Other products make a single line
      // with an empty key.
      if (node->CodeMatriz) {
        for (const TNodoCompra* cell : planner.Propuestas.CeldasDe(node->Codigo))
          if (!LoadItemsPlanificacion(position, node->Codigo, cell->Nombre, cell->Cantidad, node->CostoReposi))
            ++dropped;
      } else if (!LoadItemsPlanificacion(position, node->Codigo, "", node->Cantidad, node->CostoReposi)) {
        ++dropped;
      }
    }
    ForceHint(QString());
    DisablePanel();
    RefreshLines();
    // Lines past the document's limit were dropped without a word before.
    if (dropped > 0) MessageDlg(MaximoItemsText(dropped), mtWarning, mbOK);
  }
  // Comes after the loop, which still reads the cells through CeldasDe, and runs as well when the
  // planner was closed without loading.
  planner.Propuestas.DisposeNodoMatrices();
  UpdateStatusCosto();
  // As after "Cargar": the imported lines can be totalled and saved at once
  // (the buttons stayed as they were before the import).
  if (planner.LoadItems) ShowLoadedLines();
}

// False means only that the document is full, and the caller counts those as dropped. A product no
// longer in the table answers true and is not counted. The position moves on only when a line
// really went in, so a refused one leaves no gap.
bool TKelvoComprasForm::LoadItemsPlanificacion(int32_t& position, const std::string& code, const std::string& key,
                                               Currency quantity, Currency replacement) {
  TKelvoDataModules& modules = Modules();
  TNUXTORTable& products = modules.InventarioFiles.FI_INVENTARIOS;
  TProductoPlan product;
  {
    // Everything needed from the product is copied inside this block, so the later steps do not
    // depend on where the table stands once the guard is gone.
    TTableStateGuard guard(products);
    // FindKey searches the current index, and the lookup is by product code, so a named index is
    // dropped first.
    if (!products.IndexName().empty()) products.SetIndexName("");
    if (!products.FindKey({Variant(code)})) return true;  // gone meanwhile: skipped
    auto text = [&products](const char* field) { return products.FieldByName(field)->AsString(); };
    product.Codigo = text("FI_CODIGO");
    product.Clave = products.FindField(PrimaryKey) != nullptr ? text(PrimaryKey.c_str()) : product.Codigo;
    product.Descripcion = text("FI_DESCRIPCION");
    product.Decimal = products.FieldByName("FI_EXISTDECIMAL")->AsBoolean();
    product.Clasificacion = products.FieldByName("FI_CLASIFICACION")->AsInteger();
    product.Manejo = products.FieldByName("FI_MANEJOINVENTARIO")->AsInteger();
    product.Seriales = products.FieldByName("FI_SERIALES")->AsBoolean();
    product.Depositos = products.FieldByName("FI_DEPOSITOS")->AsBoolean();
    product.Moneda = text("FI_MONEDA");
    product.Peso = products.FieldByName("FI_PESOPRODUCTO")->AsCurrency();
    product.Categoria = text("FI_CATEGORIA");
    product.Capacidad = products.FieldByName("FI_CAPACIDAD")->AsCurrency();
  }
  const TKelvoSettings& s = Settings();
  TDocumentoPlan doc;
  doc.EnMonedaProveedor = Moneda.EnMonedaDelProveedor();
  doc.MonedaOperacion = std::to_string(Moneda.MonedaOperacion);
  doc.MonedaLocal = s.CodigoMonedaLocal;
  doc.Factor = Moneda.FactorMonedaCurso;
  doc.Decimales = s.DecimalAllowMto;
  doc.Impuesto1 = s.Impuesto1;
  doc.Impuesto2 = s.Impuesto2;
  doc.DepOrigen = DepSource;
  doc.DepDestino = DepTarget;
  std::vector<RegItemCombo> entries;
  // A Manejo of 1 lists lots and 2 lists matrix cells. For other values the entries stay empty and
  // the line is built without them.
  if (product.Manejo == 1 || product.Manejo == 2) {
    // Every lot or cell, with stock or without: the first with stock is
    // taken, else the last.
    const bool all_lots = AllLotes, all_cells = AllTallas;
    // These flags belong to the form and steer its own listings too, so they are put back on both
    // ways out, including when loading throws.
    AllLotes = AllTallas = true;
    TItemPicker picker;
    picker.SetSorted(true);
    try {
      if (product.Manejo == 1)
        Stock().AddLotes(DepSource, picker, product.Categoria, product.Codigo, product.Descripcion, product.Decimal,
                         Moneda.MonedaOperacion);
      else
        Stock().LoadMatricesInventario(DepSource, picker, product.Categoria, product.Codigo, product.Descripcion,
                                       product.Decimal, Moneda.MonedaOperacion);
    } catch (...) {
      AllLotes = all_lots, AllTallas = all_cells;
      throw;
    }
    AllLotes = all_lots, AllTallas = all_cells;
    // The nodes are copied by value because the picker ends with this block. Entries without a
    // node have nothing to copy.
    for (const TPickerEntry& entry : picker.Entries())
      if (entry.Node) entries.push_back(*entry.Node);
  }
  TPurchaseCostTables tables(modules);
  // The form's own Random is used when it is set, else a number from 1 up to one below the largest
  // int32. The second function reports keys the document's lines already hold, so that two lines
  // do not share one.
  const int32_t random = NuevaClaveLinea(
      [this] { return Random ? Random() : RandomAllow(1, std::numeric_limits<int32_t>::max() - 1); },
      [this](int32_t k) { return Lines.HoldsKey(k); });
  auto line = std::make_shared<RegItemsProducto>(
      LineaPlanificada(product, tables.Costos(code), entries, key, quantity, replacement, doc, random));
  // A limit of 0 means none. With a limit of 20, a document of 19 lines takes one more and one of
  // 20 refuses.
  if (MaxNumeroItems > 0 && Lines.Count() >= MaxNumeroItems) return false;
  Lines.InsertLine(position, line->DetalleDescr.str(), line);
  ++position;
  return true;
}
