/*
 * Collects what the inventory filter window has to know from the tables and the settings, and
 * registers the factory that builds that window. The factory creates the look-ups first, makes a
 * context from them, passes it to the form and then gives the form its chooser. Flags, names and
 * currencies are copied once, so later table changes do not reach them. The callbacks and the
 * product data still point at the modules and look-ups, which must outlive the context.
 */
#include "reports/inventory_filter_context.h"

#include <QLineEdit>
#include <cstdlib>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/settings.h"
#include "core/shell/window_factory.h"
#include "engine/dataset/nuxtor_table.h"
#include "reports/filter_inventario_form.h"
#include "reports/report_lookups.h"

bool TableHasRows(nuxtor::TNUXTORTable& table) {
  try {
    return table.Active() && table.RecordCount() > 0;
  } catch (const std::exception&) {
    return false;
  }
}

std::string ProductTitle(TReportLookups& lookups, const std::string& field) {
  const std::string title = lookups.Title(TLookupKind::Productos, field);
  // A dictionary row keeps the field's name until someone titles it.
  return title == field ? std::string() : title;
}

TInventoryFilterContext MakeInventoryFilterContext(TKelvoDataModules& modules, TReportLookups& lookups) {
  const TKelvoSettings& s = Settings();
  TInventarioFiles& inv = modules.InventarioFiles;
  TInventoryFilterContext c;
  c.Title = [&lookups](const std::string& field) { return ProductTitle(lookups, field); };
  // Falls back to the code itself when the table is closed, the product is not found or the field
  // does not exist, so callers get no error to handle.
  c.ProductField = [&modules](const std::string& code, const std::string& field) -> std::string {
    nuxtor::TNUXTORTable& t = modules.InventarioFiles.FI_INVENTARIOS;
    if (!t.Active()) return code;
    // Taken before the index is changed and the cursor moved, so the guard sees the table as the
    // caller left it.
    const TTableStateGuard guard(t);
    t.SetIndexName("");
    if (!t.FindKey({nuxtor::Variant(code)})) return code;
    nuxtor::TField* f = t.FindField(field);
    return f ? f->AsString() : code;
  };
  c.HasCategorias = TableHasRows(inv.FD_CATEGORIAS);
  c.HasProveedores = TableHasRows(modules.ProveedoresFiles.FP_PROVEEDOR);
  c.HasVendedores = TableHasRows(modules.ClientesFiles.FV_VENDEDORE);
  c.ManageMonedas = s.ManageMonedas;
  nuxtor::TNUXTORTable& monedas = modules.BancosFiles.FM_MONEDAS;
  if (monedas.Active()) {
    const TTableStateGuard guard(monedas);
    for (monedas.First(); !monedas.Eof(); monedas.Next())
      c.Monedas.emplace_back(monedas.FieldByName("FM_CODE")->AsInteger(), monedas.FieldByName("FM_DESCRIPCION")->AsString());
  }
  // atol reads leading digits and gives 0 for empty or non-numeric text: "002" becomes 2.
  c.MonedaLocal = static_cast<int32_t>(std::atol(s.CodigoMonedaLocal.c_str()));
  c.Data = std::make_shared<TTableProductFilterData>(&inv.FTP_PROVEEDOR, &inv.FT_INVDEPO);
  c.HasDepositos = TableHasRows(inv.FDP_DEPOSITO);
  c.HasStockRows = TableHasRows(inv.FT_INVDEPO);
  c.HasSeriales = TableHasRows(inv.FS_SERIALES);
  c.HasCompuestos = TableHasRows(inv.FC_COMPUESTOS);
  c.HasLotes = TableHasRows(inv.FL_INVLOTES);
  c.HasOfertas = TableHasRows(inv.FII_OFERTAS);
  c.Impuesto1 = s.Impuesto1;
  c.Impuesto2 = s.Impuesto2;
  c.NameExistencia = s.NameExistencia;
  c.NameExento = s.NameExento;
  c.NameMatrices = s.NameMatrices;
  c.FechaSistema = s.FechaSistema;
  return c;
}

void RegisterFilterInventario(TKelvoDataModules& modules) {
  TWindowClass window_class;
  window_class.Subsystem = 17;
  window_class.Create = [&modules](const TWindowRequest& request) -> QDialog* {
    // The worksheet keeps the window for its life; the lookups live with it.
    auto lookups = std::make_shared<TReportLookups>(modules);
    auto* form = new TKelvoFilterInventario(MakeInventoryFilterContext(modules, *lookups), {}, request.Owner);
    // The captured shared pointer keeps the look-ups alive while the chooser exists; the context's
    // Title callback holds only a plain reference to the same object. The form has to exist first
    // because it owns the look-up's dialog.
    TKelvoFilterInventario::TChooser chooser = [lookups, form](TLookupKind kind) { return lookups->Choose(kind, form); };
    form->SetChooser(std::move(chooser));
    return form;
  };
  RegisterWindowClass("TKelvoFilterInventario", std::move(window_class));
}

void ChooseProductBound(TReportLookups& lookups, QWidget* owner, int order, const TInventoryFilterContext& context,
                        bool desde, QLineEdit& from, QLineEdit& to) {
  const TLookupChoice chosen = lookups.Choose(TLookupKind::Productos, owner);
  if (!chosen.Chosen() || order == 4) return;
  std::string text = chosen.Code;
  if (order == 1) text = chosen.Description;
  // Order 3 without a ProductField callback keeps the code, as orders 0 and 2 do.
  if (order == 3 && context.ProductField) text = context.ProductField(chosen.Code, "FI_REFERENCIA");
  QLineEdit& edit = desde ? from : to;
  edit.setText(QString::fromStdString(text));
  if (desde && to.text().isEmpty()) to.setText(QString::fromStdString(text));
}
