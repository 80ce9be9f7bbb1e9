/*
 * Extends the item editor by overriding its hooks and adding the item memo and detailed-unit
 * controls. ProductoElegido supplies the product table that the button states, the stock check and
 * the line's completion read. CheckExistenciaItems collects the product's figures and what the
 * list already holds into a TDetalladoStockInput and lets CheckDetallado decide. OkEditandoPrecios
 * completes a line only after the base accepted it. Derived windows switch parts off through
 * ChequeoDetallado and DivideCosto.
 */
#include "documents/inventory/inventory_document_form.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>

#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/widgets/kelvo_icons.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/memo_kelvo.h"
#include "documents/framework/detailed_units.h"
#include "documents/framework/item_editor_rules.h"
#include "documents/framework/memo_detalle_form.h"
#include "documents/inventory/detailed_stock.h"
#include "engine/dataset/nuxtor_table.h"

TKelvoInventarioDocumento::TKelvoInventarioDocumento(TKelvoDataModules& modules, TOpInventario kind, QWidget* parent)
    : TKelvoTrasladosForm(modules, kind, parent) {
  // The editor declares the item memo button; its leaves put it up.
  B_DetalleItem = new QToolButton(ToolBar1);
  B_DetalleItem->setObjectName("B_DetalleItem");
  B_DetalleItem->setText(QString::fromUtf8("Detalle de Item"));
  B_DetalleItem->setFocusPolicy(Qt::NoFocus);
  ToolBar1->addWidget(B_DetalleItem);
  MenuDetalleItem = MenuOtros->addAction(QString::fromUtf8("Detalle de &Item"));
  MenuDetalleItem->setObjectName("MenuDetalleItem");
  MenuDetallado = MenuOtros->addAction(QString::fromUtf8("De&tallado"));
  MenuDetallado->setObjectName("MenuDetallado");
  // A click would take the focus from the quantity, which disables the button.
  B_Detallado->setFocusPolicy(Qt::NoFocus);
  // The menu takes the focus from the quantity, which disables the button:
  // the entry itself asks for an open row with its product.
  connect(MenuDetallado, &QAction::triggered, this, [this] {
    if (!ToolButtonShown(B_Detallado) || !ItemsPanel->isVisible() || ProductoElegido() == nullptr) return;
    // Toggled first, as a click leaves it, then the editor's switch.
    B_Detallado->toggle();
    B_DetalladoClick();
  });
  connect(B_DetalleItem, &QToolButton::clicked, this, [this] { B_DetalleItemClick(); });
  connect(MenuDetalleItem, &QAction::triggered, this, [this] { B_DetalleItemClick(); });
}

void TKelvoInventarioDocumento::FormCreate() {
  TKelvoTrasladosForm::FormCreate();
  // The base part runs on every call; the flag keeps the rest to the first one.
  if (inventario_created_) return;
  inventario_created_ = true;
  // Both stay off until ActiveBotonesProductos finds a product and the focus in the quantity.
  B_DetalleItem->setEnabled(false);
  MenuDetalleItem->setEnabled(false);
  if (MemoDetalle != nullptr) MemoDetalle->ActivarCheckBoxes();
}

void TKelvoInventarioDocumento::LoadIconosFromResource() {
  TKelvoTrasladosForm::LoadIconosFromResource();
  IConosPos[9] = 40;
  const QIcon icon = ButtonGlyph(IConosPos[9]);
  // An empty icon leaves the button as it was.
  if (!icon.isNull()) B_DetalleItem->setIcon(icon);
}

void TKelvoInventarioDocumento::MostrarDetallado() {
  ShowToolButton(B_Detallado, AllowDetallados);
  B_Detallado->setEnabled(false);
  MenuDetallado->setVisible(AllowDetallados);
  // The menu is shown here but not hidden in the other case, because it holds other entries too.
  if (AllowDetallados) MenuOtros->menuAction()->setVisible(true);
}

void TKelvoInventarioDocumento::showEvent(QShowEvent* event) {
  TKelvoTrasladosForm::showEvent(event);
  // Qt sends a show event each time the window is shown again; FormShowInventario belongs to the
  // first only.
  if (inventario_shown_) return;
  inventario_shown_ = true;
  FormShowInventario();
}

nuxtor::TNUXTORTable* TKelvoInventarioDocumento::ProductoElegido() {
  // The code field and the description field each have their own look-up table, so the one the
  // user chose from must be asked. A closed or empty table counts as no product.
  nuxtor::TNUXTORTable* product = (FromCodeSelected ? EditCode : EditDescripcion)->LookupTable();
  if (product == nullptr || !product->Active() || product->IsEmpty()) return nullptr;
  return product;
}

void TKelvoInventarioDocumento::ActiveBotonesProductos() {
  TKelvoTrasladosForm::ActiveBotonesProductos();
  // The quantity itself must hold the focus, which is why the item memo button is set to take
  // none.
  const bool on = ItemsPanel->isVisible() && ProductoElegido() != nullptr && QApplication::focusWidget() == EditCantidad;
  B_DetalleItem->setEnabled(on);
  MenuDetalleItem->setEnabled(on);
}

Currency TKelvoInventarioDocumento::InsideTheList(const std::string& code, int32_t detail, int32_t warehouse,
                                                  bool flag) {
  if (!ChequeoDetallado()) return TKelvoTrasladosForm::InsideTheList(code, detail, warehouse, flag);
  return InsideTheListDetallado(Lines, code, detail, warehouse, flag);
}

void TKelvoInventarioDocumento::CheckExistenciaItems(Currency quantity, bool& ok) {
  if (!ChequeoDetallado()) return TKelvoTrasladosForm::CheckExistenciaItems(quantity, ok);
  nuxtor::TNUXTORTable* product = ProductoElegido();
  // Leaves ok untouched, so the caller's value stands.
  if (product == nullptr) return;
  TDetalladoStockInput in;
  in.Capacity = product->FieldByName("FI_CAPACIDAD")->AsCurrency();
  in.Clasificacion = product->FieldByName("FI_CLASIFICACION")->AsInteger();
  const std::string code = product->FieldByName("FI_CODIGO")->AsString();
  const int chosen = SelectDescripcion->isVisible() ? SelectDescripcion->currentIndex() : -1;
  // A lot chosen in the visible combo brings its own package stock; without one, or when its entry
  // has no node, InternalExist is used. The loose units come from InternalExistDet in both cases.
  if (chosen >= 0 && chosen < SelectItems.Count() && SelectItems.Entries()[chosen].Node)
    in.Existencia = SelectItems.Entries()[chosen].Node->Existencia;
  else
    in.Existencia = InternalExist;
  in.ExistenciaDetallada = InternalExistDet;
  const TEnLista en_lista = InsideTheListAmbas(Lines, code, chosen, DepParticularOrigen);
  in.Paquetes = en_lista.Paquetes;
  in.Unidades = en_lista.Unidades;
  in.Detallado = B_Detallado->isChecked();
  in.Cantidad = quantity;
  // For a product that carries stock, with capacity 12, 5 packages and 3 loose units in stock, and
  // 1 package and 4 units in the list, the detailed check gives 63 - 16 = 47: asking 47 passes,
  // asking 48 does not.
  const TDetalladoStock stock = CheckDetallado(in);
  if (stock.Pasa) {
    ok = true;
    return;
  }
  // AllowNegative counts only after the warning was shown; with WarmingExist off, ok stays as it
  // came in.
  if (!WarmingExist) return;
  std::string warehouse;
  DepositoOrigenTransaccion(warehouse);
  MessageDlg(AvisoExistenciaText(Settings().NameExistencia, ShowExistencia, warehouse, stock.Disponible), mtWarning,
             mbOK);
  if (AllowNegative) ok = true;
}

int TKelvoInventarioDocumento::OkEditandoPrecios(Currency& price, RegItemsProducto& line, int32_t previous_random) {
  // A negative answer refuses the line, so nothing of it may be completed before this call.
  if (TKelvoTrasladosForm::OkEditandoPrecios(price, line, previous_random) < 0) return -1;
  nuxtor::TNUXTORTable* product = ProductoElegido();
  const Currency capacity = product != nullptr ? product->FieldByName("FI_CAPACIDAD")->AsCurrency() : Currency();
  if (DivideCosto()) {
    // The extra argument carries the cost to be divided; a window whose field already shows the
    // unit's cost leaves it out.
    Currency cost = line.CostoPrecio;
    CompletarLineaDetallada(line, B_Detallado->isChecked(), capacity, cost);
  } else {
    CompletarLineaDetallada(line, B_Detallado->isChecked(), capacity);
  }
  // Read back after the completion, so that the caller's price agrees with the cost now in the
  // line.
  price = line.CostoPrecio;
  return 0;
}
