// The sales window's composites: the parts flow of an accepted composite
// line (TSaleCompositeParts) over the window's tables, stock and prompts,
// the parts dialog, the serial window of a part, and the framework's
// composite and serial hooks.
#include <QComboBox>
#include <QListWidget>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/settings.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/kelvo_prop.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "documents/framework/serial_lists.h"
#include "documents/framework/trans_seriales_form.h"
#include "documents/sales/kelvo_ventas_form.h"
#include "documents/sales/partes_compuesto_form.h"
#include "documents/sales/price_validation.h"
#include "documents/sales/sale_composite_parts.h"
#include "engine/dataset/nuxtor_table.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

namespace {

// The composite's parts, the parts' data and stock from the window's tables.
class TSaleCompositeTables final : public ISaleCompositeSource {
 public:
  explicit TSaleCompositeTables(TKelvoVentasForm& form) : form_(form), parts_(form.Modules()) {}

  // Takes codes and quantities from the composite's definition and the rest from each part's
  // product record. A part without a product record is left out, so the result can be shorter than
  // the definition.
  std::vector<RegParteVenta> PartesNormal(const std::string& code) override {
    std::vector<RegParteVenta> rows;
    for (const TParteCosto& part : parts_.PartesNormal(code)) {
      std::optional<RegParteVenta> row = Parte(part.Code);
      if (!row) continue;
      // Replaces the quantity of 1 that Parte gives a part looked up by itself.
      row->_Cantidad = part.Cantidad;
      rows.push_back(std::move(*row));
    }
    return rows;
  }
  std::optional<RegParteVenta> Parte(const std::string& code) override {
    TNUXTORTable& products = form_.Modules().InventarioFiles.FI_INVENTARIOS;
    if (!products.Active()) return std::nullopt;
    TTableStateGuard guard(products);
    products.SetIndexName("");
    if (!products.FindKey({Variant(code)})) return std::nullopt;
    RegParteVenta row;
    row._Code = code;
    row._Cantidad = Currency::FromInteger(1);
    row.Descripcion = products.FieldByName("FI_DESCRIPCION")->AsString();
    row.UsaSeriales = products.FieldByName("FI_SERIALES")->AsBoolean();
    const int32_t manejo = products.FieldByName("FI_MANEJOINVENTARIO")->AsInteger();
    // One field decides both flags, so a part can use lots or sizes but not both; values other
    // than 1 and 2 mean neither.
    row.UsaLotes = manejo == 1;
    row.UsaTallas = manejo == 2;
    row.Clasificacion = products.FieldByName("FI_CLASIFICACION")->AsInteger();
    row.SinDecimales = !products.FieldByName("FI_EXISTDECIMAL")->AsBoolean();
    // A part without costs keeps the default ones and is still returned.
    if (std::optional<RegCostos> costs = parts_.CostosParte(code)) row._RegCCosto = *costs;
    return row;
  }
  // No value means the product could not be read, which differs from a product whose stock is not
  // looked up.
  std::optional<TParteStock> StockParte(const std::string& code, int32_t warehouse) override {
    TNUXTORTable& products = form_.Modules().InventarioFiles.FI_INVENTARIOS;
    if (!products.Active()) return std::nullopt;
    TParteStock stock;
    {
      // The guard ends before the stock functions run, so they find the products table as it was.
      TTableStateGuard guard(products);
      products.SetIndexName("");
      if (!products.FindKey({Variant(code)})) return std::nullopt;
      stock.Kind = products.FieldByName("FI_CLASIFICACION")->AsInteger();
      stock.Descripcion = products.FieldByName("FI_DESCRIPCION")->AsString();
      stock.Capacity = Currency::FromDouble(products.FieldByName("FI_CAPACIDAD")->AsFloat());
    }
    // Only kinds 0 and 3 have their stock read. Others return with the kind, description and
    // capacity, and both stock amounts as initialised.
    if (stock.Kind != 0 && stock.Kind != 3) return stock;
    Currency detailed;
    stock.Available = form_.Stock().FindExistencia(detailed, false, true, warehouse, code, "", 0);
    stock.LooseStock = Currency::FromDouble(form_.FindFixedDetalle(code, warehouse));
    return stock;
  }
  // Costs that cannot be found come back as a default RegCostos, so the caller gets no sign of the
  // difference.
  RegCostos CostosCompuesto(const std::string& code) override {
    return parts_.CostosParte(code).value_or(RegCostos{});
  }

 private:
  TKelvoVentasForm& form_;
  TCompositePartsTables parts_;
};

// The window's answers to the flow.
class TSaleCompositeAnswers final : public ISaleCompositeWindow {
 public:
  explicit TSaleCompositeAnswers(TKelvoVentasForm& form) : form_(form) {}
  Currency InsideTheList(const std::string& code, int mode) override {
    // Only mode 1 turns the last argument on. The warehouse is the window's current source, not
    // one given by the caller.
    return form_.InsideTheList(code, -1, form_.DepParticularOrigen, mode == 1);
  }
  Currency InsideCompuesto(const std::string& code) override {
    return Currency::FromInteger(form_.InsideCompuesto(code, form_.DepParticularOrigen));
  }
  void Message(const std::string& text, TMsgDlgType type) override { MessageDlg(text, type, mbOK); }
  void UsersMessage(int number) override { form_.UsersMessage(number); }
  bool Supervisor() override { return form_.MasterPassWordTransaction("", false); }
  void ReviewPrecioDeVenta(RegItemsProducto& line, Currency current_cost, Currency average_cost,
                           const RegCostos& source) override {
    Currency price, total;
    form_.Validation().ReviewPrecioDeVenta(line, current_cost, average_cost, source,
                                           form_.MasterPrices->currentIndex() + 1, price, total);
    form_.EditPrecio->SetInitText(price);
    form_.EditTotal->SetInitText(total);
  }

 private:
  TKelvoVentasForm& form_;
};

}  // namespace

// Builds the flow on first use and copies the window's options into it on every call. Callers
// should come through here instead of using sale_parts_ directly, which may still be null or hold
// old options. The object itself lasts, so its Rows and Line carry over between calls.
TSaleCompositeParts& TKelvoVentasForm::CompositeParts() {
  if (!sale_parts_) {
    // The source and the window answers come first, because the flow is constructed on both.
    composite_source_ = std::make_unique<TSaleCompositeTables>(*this);
    composite_window_ = std::make_unique<TSaleCompositeAnswers>(*this);
    sale_parts_ = std::make_unique<TSaleCompositeParts>(*this, *composite_source_, *composite_window_);
  }
  TCompositeSettings& s = sale_parts_->Settings;
  s.ManageSeriales = ManageSeriales;
  s.AllowChangeCompuestos = AllowChangeCompuestos;
  s.AllowNegative = AllowNegative;
  s.ForceSeriales = ForceSeriales;
  s.WarmingExist = WarmingExist;
  s.ShowExistencia = ShowExistencia;
  s.AllowPassWord = AllowPassWord;
  s.DisplayIVAGrid = DisplayIVAGrid;
  s.NameExistencia = Settings().NameExistencia;
  s.DepositoNombre = DepositoSource->Text();
  s.Deposito = DepParticularOrigen;
  s.EsEnDolares = !ComboMonedas->isHidden() && ComboMonedas->currentIndex() == 1;
  // A rate of 36 gives 36 for a foreign document; a local one, or a rate not above zero, gives 1,
  // so the factor is always positive.
  s.FactorLocal = s.EsEnDolares && Edit_FactorCambio->Value() > Currency() ? Edit_FactorCambio->Value()
                                                                            : Currency::FromInteger(1);
  // A combo without a selection answers -1, which becomes the first price.
  s.SenderPrice = std::max(0, MasterPrices->currentIndex());
  s.WindowKind = SourceOperacion;
  s.AmountDecimals = Settings().DecimalAllowMto;
  return *sale_parts_;
}

bool TKelvoVentasForm::SerialesyPartesDelCompuesto(RegItemsProducto& line, int32_t previous_key) {
  TSaleCompositeParts& parts = CompositeParts();
  parts.Settings.SourceKind = line.OrigenTrans;
  parts.Settings.SourceStatus = line.OrigenStatus;
  // Overrides the window's warehouse that CompositeParts has just set, so these lines must follow
  // that call. The next call sets the window's warehouse again but leaves SourceKind and
  // SourceStatus as they are here.
  parts.Settings.Deposito = line.DepositoUpdateS;
  const bool modify = line.SameNodo;
  // A dialog supplied in PartesDialog takes the place of the window's own.
  if (PartesDialog) return parts.SerialesyPartesDelCompuesto(line, line.RandomPosTran, previous_key, modify, *PartesDialog);
  TKelvoPartesCompuestoForm dialog(*this, this);
  return parts.SerialesyPartesDelCompuesto(line, line.RandomPosTran, previous_key, modify, dialog);
}

// Opens the serial window for one part, starting from the serials it already has, and hands the
// resulting list back to the flow. Nothing opens when the part needs none.
void TKelvoVentasForm::CheckSerialesCompuestosClick(int row) {
  TSaleCompositeParts& parts = CompositeParts();
  const int32_t needed = parts.SerialesNecesarios(row);
  if (needed == 0) return;
  const RegParteVenta& part = parts.Rows[row];
  TNUXTORTable& serials = Modules().InventarioFiles.FS_SERIALES;
  bool in_stock = false;
  if (serials.Active()) {
    // Brings in current records before the check whether this part has a serial at all.
    serials.Refresh();
    TTableStateGuard guard(serials);
    serials.SetIndexName("");
    const nuxtor::TKeyValues key{Variant(2), Variant(part._Code)};
    serials.SetRange(key, key);
    serials.First();
    in_stock = !serials.Eof();
  }
  TKelvoTransSerialesForm dialog(serials, this);
  // With no serial in stock and new ones not allowed, there would be nothing to choose. The dialog
  // is built before this test because it shows the message.
  if (!in_stock && !NewSeriales) {
    dialog.UsersMessage(9);
    return;
  }
  dialog.SourceList = &ItemsSeriales;
  dialog.InsideEditSeriales = true;
  dialog.LoadSeriales = true;
  dialog.Producto = part._Code;
  dialog.ActualCode = part._Code;
  dialog.setWindowTitle(QString::fromStdString(part.Text));
  // Serials of every part share one list, so those of other parts are skipped. The data and the
  // visible list are filled together and must stay in the same order.
  for (const TNodosSeriales& node : ItemsSerialesCompuesto) {
    if (node.ProductoOrigen != part._Code) continue;
    dialog.Asignados.push_back(node.Data);
    dialog.ListAsignados->addItem(QString::fromStdString(node.Data.Code));
  }
  dialog.AllowDeleteSeriales = ModificarSerialesNota;
  dialog._Operation = 1;
  dialog.MainOperacion = SourceOperacion;
  dialog._ReadOnly = false;
  dialog.SourceFilterDeposito = Settings().AllowSerialesXDeposito ? std::to_string(DepParticularOrigen) : "";
  dialog._NoAllowNewSerial = !NewSeriales;
  // The largest 32-bit integer leaves the general limit open; the number needed goes into
  // MaxNewAllow instead.
  dialog.MaxSerialesAllow = 2147483647;
  dialog.MaxNewAllow = needed;
  AsignarCodigoCliente(dialog.ActualCliente);
  dialog.exec();
  // The entry row adding (1) or changing (2) a line has no source line yet.
  const int mode = ComponentTag(ItemsPanel);
  const int32_t sequence = mode == 1 || mode == 2 || parts.Line == nullptr ? 0 : parts.Line->AutoIncOrigen;
  // Asignados holds the earlier serials as well as those just added, so the flow gets the row's
  // full list and not only the additions.
  parts.AsignarSeriales(row, dialog.Asignados, sequence);
}

bool TKelvoVentasForm::CompuestosModificados() { return CompositeParts().CompuestosModificados(Lines.Entries); }

bool TKelvoVentasForm::LoadSerialesValidos(int source_status, int source_kind) {
  return TSaleCompositeParts::LoadSerialesValidos(SourceOperacion, source_status, source_kind);
}

// Going through CompositeParts also works before the first composite line, when the flow has not
// been built yet.
void TKelvoVentasForm::DeleteCompuestos(int32_t line_key) { CompositeParts().DeleteCompuestos(line_key); }

void TKelvoVentasForm::CleanSeriales(bool clear_memo) {
  TKelvoTrasladosForm::CleanSeriales(clear_memo);
  // The parts' serials are kept apart from the lines' own and have to be cleared here as well, or
  // they would carry over into the next document.
  ItemsSerialesCompuesto.clear();
}
