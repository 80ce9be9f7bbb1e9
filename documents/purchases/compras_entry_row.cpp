// The entry row of supplier documents: the unit cost and line total beside
// the item editor's code, description and quantity, the Enter path through
// them, the cost field's filter, the buttons that follow the row, detailed
// units, and "Nuevo".
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QSpinBox>
#include <QToolButton>

#include "core/kelvo_library.h"
#include "core/data/data_modules.h"
#include "core/data/data_transaction.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/kelvo_prop.h"
#include "documents/framework/cost_key_filter.h"
#include "documents/framework/detailed_units.h"
#include "documents/framework/product_info.h"
#include "documents/framework/stock_lookup.h"
#include "core/data/table_state_guard.h"
#include "documents/purchases/kelvo_compras_form.h"
#include "documents/purchases/purchase_entry_row.h"
#include "inventory/editors/codigo_unico_form.h"

namespace {

// Unreadable text comes back as zero, so callers cannot tell it from a typed 0 and treat both as
// nothing entered.
Currency NumeroEscrito(const QString& text) {
  Currency value;
  if (!Currency::TryParse(Convert_Mask(text.trimmed().toStdString(), 2), value)) return Currency();
  return value;
}

// The lots (kind 1) or size/colour cells (kind 2) of a product, one unique
// code each.
std::vector<std::string> CodigoUnicoCeldas(TInventarioFiles& files, int kind, const std::string& code,
                                           const std::string& department) {
  std::vector<std::string> cells;
  if (kind == 2) return NombresMatriz(files.FD_CATEGORIAS, department);
  nuxtor::TNUXTORTable& lots = files.FL_INVLOTES;
  if (kind != 1 || !lots.Active()) return cells;
  // FL_INVLOTES belongs to the shared data module, and its index, range and cursor all change
  // below, so the guard is taken before the first of them.
  TTableStateGuard guard(lots);
  lots.SetIndexName("FL_KEYLOAD");
  // The same key at both ends of the range leaves just the rows whose leading index fields equal
  // it, so the loop sees one product's lots.
  const nuxtor::TKeyValues key{nuxtor::Variant(3), nuxtor::Variant(code)};
  lots.SetRange(key, key);
  for (lots.First(); !lots.Eof(); lots.Next()) cells.push_back(lots.FieldByName("FL_LOTE")->AsString());
  return cells;
}

}  // namespace

void TKelvoComprasForm::ConnectEntryCost() {
  InstallCostKeyFilter(SelectCostoPrecio->lineEdit());
  // After the item editor's own step (connected before this one), the total
  // follows the quantity the up/down left.
  connect(LIncrement, &QSpinBox::valueChanged, this, [this](int value) {
    if (value != 1) UpdateTotalItem();
  });
}

Currency TKelvoComprasForm::CantidadEscrita() const { return NumeroEscrito(EditCantidad->text()); }

Currency TKelvoComprasForm::CostoEscrito() const { return NumeroEscrito(SelectCostoPrecio->currentText()); }

// Tag 3 moves on to the cost, 6 to the total and 7 accepts the line; other tags go to the base
// form. At tag 3 a zero quantity leaves the focus where it is.
void TKelvoComprasForm::ProcessReturn(int tag, int& key, Qt::KeyboardModifiers shift) {
  switch (tag) {
    case 3:
      // The field is rewritten from its own value first, so that CantidadEscrita reads the settled
      // text.
      EditCantidad->SetInitText(EditCantidad->Value());
      if (CantidadEscrita() != Currency()) SetFocusHInt(SelectCostoPrecio);
      return;
    case 6:
      SetFocusHInt(EditTotal);
      return;
    case 7:
      AceptarLinea();
      return;
    default:
      TKelvoTrasladosForm::ProcessReturn(tag, key, shift);
  }
}

void TKelvoComprasForm::FocusOtros(int tag) {
  if (tag == 7) SetFocusHInt(SelectCostoPrecio);
}

// Settles cost and total before handing the line on, and the order matters. EditTotalExit may
// derive a new cost from a typed total, then SelectCostoPrecioExit recomputes the total from that
// cost. The other way round, the typed total would be overwritten before it was read.
void TKelvoComprasForm::AceptarLinea() {
  _Cant = CantidadEscrita();
  _Price = CostoEscrito();
  // _Cant and _Price are already set when a zero or unreadable quantity stops here; no line is
  // handed on.
  if (_Cant == Currency()) return;
  EditTotalExit();
  SelectCostoPrecioExit();
  ActiveItems(EditCantidad);
}

void TKelvoComprasForm::SelectCostoPrecioExit() {
  EditTotal->SetInitText(purchase_entry_row::LineTotal(CostoEscrito(), CantidadEscrita()));
  ActiveBotonesProductos(false);
}

void TKelvoComprasForm::EditTotalExit() {
  const Currency total = EditTotal->Value();
  // With ModifyCosto off, or a total of zero, the cost stays as typed and only the buttons are
  // switched off.
  if (ModifyCosto && total != Currency()) {
    const Currency cost =
        purchase_entry_row::CostFromTotal(total, CantidadEscrita(), Settings().DecimalAllowMto);
    SelectCostoPrecio->setEditText(QString::fromStdString(cost.ToPlainString()));
    _Price = cost;
  }
  ActiveBotonesProductos(false);
}

// Refreshes the total before selecting it, so the selection covers the new text and the next key
// replaces it. The buttons enabled here go off again in EditTotalExit.
void TKelvoComprasForm::EditTotalEnter() {
  UpdateTotalItem();
  EditTotal->selectAll();
  ActiveBotonesProductos(true);
}

void TKelvoComprasForm::UpdateTotalItem() {
  EditTotal->SetInitText(purchase_entry_row::LineTotal(CostoEscrito(), CantidadEscrita()));
}

void TKelvoComprasForm::ActiveBotonesProductos() {
  TKelvoTrasladosForm::ActiveBotonesProductos();
  // Runs after the base step, so this condition has the last word on these five controls: the row
  // must be showing and the focus in the quantity.
  ActiveBotonesProductos(ItemsPanel->isVisible() && QApplication::focusWidget() == EditCantidad);
}

void TKelvoComprasForm::ActiveBotonesProductos(bool flag) {
  B_DetalleItem->setEnabled(flag);
  MenuDetalleItem->setEnabled(flag);
  B_Flete->setEnabled(flag);
  MenuFlete->setEnabled(flag);
  B_Descuento->setEnabled(flag);
}

void TKelvoComprasForm::CheckStatusBotones(bool enable_edits, bool refresh_cost) {
  TKelvoTrasladosForm::CheckStatusBotones(enable_edits, refresh_cost);
  // The currency can change only while there is at most one line and no code typed. The states
  // below build on this one, so it is set first.
  ComboMonedas->setEnabled(Lines.Count() <= 1 && EditCode->Text().empty());
  Edit_FactorCambio->setEnabled(ChangeFactor && ComboMonedas->isEnabled() && Moneda.ItemIndex == 1);
  // Here DepositoTarget holds the supplier. It locks together with the currency, but when the
  // currency combo is hidden the supplier stays open even with lines entered.
  DepositoTarget->setEnabled((ComboMonedas->isEnabled() || ComboMonedas->isHidden()) && !NoExistenProveedores);
  B_InfoProveedor006->setEnabled(DepositoTarget->isEnabled());
}

void TKelvoComprasForm::PrintCantidadPrecio(QPainter& canvas, int right, QRect rect, const RegItemsProducto& line) {
  const std::array<std::string, 3> cells =
      purchase_entry_row::CellTexts(line, Settings().DecimalAllowCtd, Settings().DecimalAllowMto);
  int left = rect.right() + 2;
  // The item editor hands the end of the quantity's column; the total runs
  // to the end of its own, within the list's rows.
  (void)right;
  const int row_right = MasterItems->viewport()->width() - 1;
  for (int section = 2; section <= 4; ++section) {
    const int width = section < static_cast<int>(Sections.size()) ? Sections[static_cast<std::size_t>(section)].Width : 0;
    // Columns 2 and 3 stop 2 pixels short of their width, and the next one starts 2 further on.
    // With left 100 and width 80 the cell ends at 178 and the next begins at 180. Column 4 is
    // clipped to the viewport instead.
    const int cell_right = section == 4 ? std::min(left + width, row_right) : left + width - 2;
    const QRect area(left, rect.top() + 2, cell_right - left - 4, rect.height() - 2);
    canvas.drawText(area, Qt::AlignRight | Qt::AlignTop, QString::fromStdString(cells[static_cast<std::size_t>(section - 2)]));
    left = cell_right + 2;
  }
}

void TKelvoComprasForm::InitParametrosInfo(IProductInfoWindow& window) {
  TKelvoTrasladosForm::InitParametrosInfo(window);
  const bool imported = Moneda.ComboVisible && Moneda.ItemIndex == 1;
  window.SetMonedaImportada(imported, imported ? Edit_FactorCambio->Value() : Currency(),
                            imported ? std::to_string(CodeMonedaCurso) : std::string());
}

void TKelvoComprasForm::DetalladoCambiado(bool down) {
  const Currency proposed = InitCostoProducto();
  Currency cost = proposed;
  if (down) {
    Currency capacity;
    // Called for the capacity it fills in; its return value is not used. The proposed cost is then
    // converted with that capacity.
    NoManejaDetallados(capacity);
    cost = CostoDetallado(proposed, capacity);
  }
  EnabledOtros(true, cost, SelectCostoPrecio->isEnabled());
  // The selected line takes the new flag only while the panel's tag is 0; with no line selected
  // nothing is marked.
  if (ComponentTag(ItemsPanel) == 0) {
    if (RegItemsProducto* line = SelectedLine()) line->VentaDetallada = down;
  }
}

void TKelvoComprasForm::B_IncluirClick() {
  TWindowRequest request = Solicitud("TInventarioFile", 13);
  request.Kind = TWindowKind::Master;
  NotifyWindowFactorySpy(request);
  const TWindowClass* master = FindWindowClass(request.ClassName);
  if (master == nullptr || !master->Create) {
    ShowRegisteredWindow(request);  // says the option is not there yet
    return;
  }
  // Read before the product window opens, since afterwards it is compared with ExistenProductos to
  // notice the first product being created.
  const bool had_products = EditCode->isEnabled();
  std::string code;
  {
    std::unique_ptr<QDialog> window(master->Create(request));
    if (!window) return;
    window->setProperty("InsideComprasVenta", true);
    window->setProperty("RealCodeCompra", QString::fromStdString(PrimaryKey));
    window->exec();
    // The code is copied out as a string because the window is destroyed at the end of this block.
    code = window->property("NewCodeCompra").toString().toStdString();
  }
  if (!had_products && ExistenProductos()) {
    // The window had opened without products: its look-ups come to life.
    for (TKelvoLookupCombo* combo : {EditCode, EditDescripcion}) {
      combo->RefreshLookup();
      combo->setEnabled(true);
      combo->Clear();
    }
    if (EditCode->isVisible()) SetFocusHInt(EditCode);
  }
  if (ItemsPanel->isVisible() && EditCode->isEnabled() && !code.empty()) {
    EditCode->setText(QString::fromStdString(code));
    SetFocusHInt(EditCode);
  }
}

void TKelvoComprasForm::B_IncluirUnico009Click() {
  // The product is the current row of the look-up it was chosen through, by code or by
  // description.
  nuxtor::TNUXTORTable* product = (FromCodeSelected ? EditCode : EditDescripcion)->LookupTable();
  if (product == nullptr || !product->Active() || product->IsEmpty()) return;
  nuxtor::TNUXTORTable& codes = Modules().InventarioFiles.FDB_CODEBAR;
  TKelvoCodigoUnicoForm form(codes, this);
  UniqueCodesModel& model = form.Model();
  model.SourceCode = product->FieldByName("FI_CODIGO")->AsString();
  model.SourceReferencia = product->FieldByName("FI_REFERENCIA")->AsString();
  model.TipoInventario = static_cast<uint8_t>(product->FieldByName("FI_MANEJOINVENTARIO")->AsInteger());
  model.OwnerOf = [&codes](const std::string& code) { return UniqueCodesModel::OwnerIn(codes, code); };
  // A lot product gets a code per lot, a size/colour product one per cell.
  const std::string department = product->FieldByName("FI_CATEGORIA")->AsString();
  // The cells are worked out when the form asks for them, reading the model's kind and code at
  // that moment; the department is a copy.
  form.Cells = [this, &model, department] {
    return CodigoUnicoCeldas(Modules().InventarioFiles, model.TipoInventario, model.SourceCode, department);
  };
  form.exec();
  // The product's codes are replaced as one change.
  TDataTransaction transaction(Modules().SistemaFiles.qzDataBaseI, {&codes});
  model.ReloadData(codes);
  transaction.Commit();
}
