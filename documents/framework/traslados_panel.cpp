// The item editor's per-line panel PanelDeposito: the line's own
// warehouses, cost centre or associated code, chosen in a small panel
// centred over the window while the rest of it is disabled; and the line's
// detail buttons.
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/system_messages.h"
#include "core/widgets/kelvo_edit.h"
#include "core/widgets/kelvo_list.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/kelvo_prop.h"
#include "documents/framework/cost_centre_choice.h"
#include "documents/framework/kelvo_traslados_form.h"
#include "engine/dataset/nuxtor_table.h"
#include "core/qt_text.h"

namespace {

// Half of `value` rounded toward negative infinity.
int FloorHalf(int value) { return value >= 0 ? value / 2 : -((1 - value) / 2); }

bool SalesKind(int kind) { return TransaccionesDeVentas.Contains(kind); }

}  // namespace

void TKelvoTrasladosForm::ConnectPanelDeposito() {
  connect(B_Depositos, &QToolButton::clicked, this, [this] { B_DepositosClick(1); });
  connect(MenuDepositos, &QAction::triggered, this, [this] { B_DepositosClick(1); });
  connect(B_CentroCosto, &QToolButton::clicked, this, [this] { B_DepositosClick(2); });
  connect(B_CodeUnico, &QToolButton::clicked, this, [this] { B_DepositosClick(3); });
  // Tag 0 accepts the panel and tag 1 cancels it; both share one method so that the window is
  // restored in one place.
  connect(B_Aceptar001, &QPushButton::clicked, this, [this] { B_Aceptar001Click(0); });
  connect(B_Cancelar002, &QPushButton::clicked, this, [this] { B_Aceptar001Click(1); });
  connect(BInfoCentro_006, &QPushButton::clicked, this, [this] { BInfoCentro_006Click(); });
  connect(Edit_CentroDeCosto, &QLineEdit::editingFinished, this, [this] { Edit_CentroDeCostoExit(); });
  for (TKelvoLookupCombo* combo : {DepositoParticularOrigen, DepositoParticularDestino})
    connect(combo, &TKelvoLookupCombo::CloseUp, this, [this](bool selected) {
      // A list closed without a choice is ignored, so it does not mark the warehouses as modified.
      if (selected) DepositoParticularOrigenCloseUp();
    });
}

// Opens the panel in one of its modes: 1 for warehouses, 2 for the cost centre, 3 for an
// associated code, 9 for the quantity to dispatch. The mode is kept as the panel's tag, where
// B_Aceptar001Click and PanelKey read it. Modes 2 and 3 share Edit_CentroDeCosto, so both set its
// read-only state, length and text afresh.
void TKelvoTrasladosForm::ActivarDepositosParticulares(int mode) {
  const bool transfer = SourceOperacion == _Traslados;
  Label_Origen->setVisible(mode == 1);
  DepositoParticularOrigen->setVisible(mode == 1);
  const bool centre = mode == 2 || mode == 3;
  Label_CentroCosto->setVisible(centre);
  Edit_CentroDeCosto->setVisible(centre);
  BInfoCentro_006->setVisible(mode == 2);
  Label_DescAsociado->hide();
  SetComponentTag(PanelDeposito, mode);
  B_Aceptar001->show();
  B_Cancelar002->show();
  B_IncluirUnico009->hide();
  QWidget* focus = B_Aceptar001;
  switch (mode) {
    case 1:
      Title_Particular->setText(Q("Cambio " + MenuEntryCaption("Menu_Depositos")));
      UpdateLookUpTableDeposito(DepParticularOrigen, DepositoParticularOrigen);
      if (transfer) UpdateLookUpTableDeposito(DepParticularDestino, DepositoParticularDestino);
      focus = DepositoParticularOrigen;
      break;
    case 2:
      Title_Particular->setText("Asignación de centros de costos particular");
      Label_CentroCosto->setText("Centro de Costo :");
      // Read-only because the text comes from BInfoCentro_006; PanelKey still lets Backspace clear
      // it.
      Edit_CentroDeCosto->setReadOnly(true);
      Edit_CentroDeCosto->setMaxLength(60);
      Edit_CentroDeCosto->setText(Q(CtoCostoOrigen));
      SetComponentTag(BInfoCentro_006, 0);
      focus = BInfoCentro_006;
      break;
    case 3: {
      Title_Particular->setText("Código Unico asociado");
      Label_CentroCosto->setText("Código Asociado:");
      Edit_CentroDeCosto->setReadOnly(false);
      Edit_CentroDeCosto->setMaxLength(30);
      Edit_CentroDeCosto->clear();
      Label_DescAsociado->clear();
      Label_DescAsociado->show();
      const bool purchases = TransaccionesdeCompras.Contains(SourceOperacion);
      B_IncluirUnico009->setVisible(purchases);
      B_IncluirUnico009->setEnabled(purchases && DetalleItemActivado());
      focus = Edit_CentroDeCosto;
      break;
    }
    case 9:
      Title_Particular->setText("Cantidad a Despachar");
      // Cleared first so that a control left from an earlier opening cannot take the focus; if
      // none is set, B_Aceptar001 gets it.
      FocoParticular = nullptr;
      ActiveCantidadDespacho();
      if (FocoParticular != nullptr) focus = FocoParticular;
      break;
    default:
      break;
  }
  // Must be read before the widgets below are disabled, since Qt takes the focus away from a
  // disabled widget and B_Aceptar001Click returns the focus to the one noted here.
  ActiveParticular = QApplication::focusWidget();
  for (QMenu* menu : {MenuArchivos, MenuEditar, MenuOtros}) menu->menuAction()->setEnabled(false);
  for (QWidget* widget : {static_cast<QWidget*>(ToolBar1), static_cast<QWidget*>(MasterItems), PanelTools,
                          PanelEncabezado})
    widget->setEnabled(false);
  const bool target = transfer && mode == 1;
  Label_Destino->setVisible(target);
  // B_Aceptar001Click takes the visibility of this combo as the sign of a transfer, so it is set
  // on every opening.
  DepositoParticularDestino->setVisible(target);
  PanelDeposito->adjustSize();
  // The size is final only after adjustSize. In a window 800 wide, a panel of 301 goes to 249, and
  // one of 901 goes to -51, so it overhangs both sides about equally.
  PanelDeposito->move(FloorHalf(width() - PanelDeposito->width()), FloorHalf(height() - PanelDeposito->height()));
  PanelDeposito->raise();
  PanelDeposito->show();
  B_Aceptar001->setEnabled(true);
  B_Cancelar002->setEnabled(true);
  // Reset just before the user gets control, so a stock rebuild follows only from a choice made in
  // this opening.
  HasModifyParticular = false;
  focus->setFocus();
}

// Tag 0 applies what the mode asked for; other tags go straight to closing. A return inside the
// switch leaves the panel open and the rest of the window disabled, so the user can correct equal
// warehouses or an unknown code.
void TKelvoTrasladosForm::B_Aceptar001Click(int tag) {
  const int mode = ComponentTag(PanelDeposito);
  if (tag == 0) {
    switch (mode) {
      case 1: {
        const bool target = DepositoParticularDestino->isVisible();
        nuxtor::TNUXTORTable* source = DepositoParticularOrigen->LookupTable();
        nuxtor::TNUXTORTable* destination = DepositoParticularDestino->LookupTable();
        // The look-up rests on the row chosen or shown; a table moved since
        // is searched for the description.
        auto code_of = [](TKelvoLookupCombo* combo, nuxtor::TNUXTORTable* table, int32_t fallback) {
          // With nothing to read, the line keeps the warehouse it has; a description found in no
          // row ends the same way.
          if (table == nullptr || !table->Active() || combo->Value().empty() || table->IsEmpty()) return fallback;
          if (table->FieldByName("FDP_DESCRIPCION")->AsString() == combo->Value())
            return table->FieldByName("FDP_CODIGO")->AsInteger();
          for (table->First(); !table->Eof(); table->Next())
            if (table->FieldByName("FDP_DESCRIPCION")->AsString() == combo->Value())
              return table->FieldByName("FDP_CODIGO")->AsInteger();
          return fallback;
        };
        const int32_t new_source = code_of(DepositoParticularOrigen, source, DepParticularOrigen);
        const int32_t new_target = target ? code_of(DepositoParticularDestino, destination, DepParticularDestino)
                                          : DepParticularDestino;
        // Compared before either member is assigned, so a refusal leaves both of the line's
        // warehouses as they were.
        if (target && new_source == new_target) {
          UsersMessage(70);
          return;
        }
        DepParticularOrigen = new_source;
        DepParticularDestino = new_target;
        // Comes after the assignments, because RebuildExistenciasEnCurso counts the stock in
        // DepParticularOrigen.
        if (HasModifyParticular) {
          TKelvoLookupCombo* chosen = FromCodeSelected ? EditCode : EditDescripcion;
          nuxtor::TNUXTORTable* products = chosen->LookupTable();
          if (products != nullptr && products->Active() && !products->IsEmpty())
            RebuildExistenciasEnCurso(products->FieldByName("FI_CODIGO")->AsString());
        }
        break;
      }
      case 2:
        CtoCostoOrigen = Edit_CentroDeCosto->text().toStdString();
        break;
      case 3:
        // Trimmed so that blanks count as no code, which NoExisteCodigoUnico lets pass.
        Edit_CentroDeCosto->setText(Edit_CentroDeCosto->text().trimmed());
        Label_DescAsociado->clear();
        if (NoExisteCodigoUnico(true)) return;
        break;
      case 9:
        UpdateCantidadDespacho();
        break;
      default:
        break;
    }
  }
  // Painting is held back until the end, so the window changes in one go and not widget by widget.
  setUpdatesEnabled(false);
  Edit_CentroDeCosto->clear();
  // Enabled again before the focus goes back, as a disabled widget cannot take it.
  for (QMenu* menu : {MenuArchivos, MenuEditar, MenuOtros}) menu->menuAction()->setEnabled(true);
  for (QWidget* widget : {static_cast<QWidget*>(ToolBar1), static_cast<QWidget*>(MasterItems), PanelTools,
                          PanelEncabezado})
    widget->setEnabled(true);
  PanelDeposito->hide();
  B_Aceptar001->setEnabled(false);
  B_Cancelar002->setEnabled(false);
  if (ActiveParticular != nullptr && ActiveParticular->isVisible()) ActiveParticular->setFocus();
  setUpdatesEnabled(true);
}

// True means that a code was typed and not found; an empty code gives false. While FDB_CODEBAR is
// closed nothing is found, so a typed code is refused. With fill, as on accept, a found code may
// also be put into EditCode; without it, EditCode is left alone.
bool TKelvoTrasladosForm::NoExisteCodigoUnico(bool fill) {
  // Cleared up front, so an empty or failed look-up leaves no lot or offer from the code before.
  CodeLoteTallaUnico.clear();
  CodeOfertaUnico = 0;
  const std::string code = Edit_CentroDeCosto->text().toStdString();
  if (code.empty()) return false;
  TInventarioFiles& inventario = Modules().InventarioFiles;
  nuxtor::TNUXTORTable& codes = inventario.FDB_CODEBAR;
  bool found = false;
  if (codes.Active()) {
    TTableStateGuard guard(codes);
    codes.Refresh();
    codes.SetIndexName("");
    found = codes.FindKey({nuxtor::Variant(code)});
    if (found) {
      const std::string product = codes.FieldByName("FBARRA_PRODUCTO")->AsString();
      const int32_t offer = codes.FieldByName("FBARRA_TIPO")->AsInteger();
      const std::string lot = codes.FieldByName("FBARRA_LOTETALLA")->AsString();
      nuxtor::TNUXTORTable& products = inventario.FI_INVENTARIOS;
      if (products.Active()) {
        TTableStateGuard products_guard(products);
        products.SetIndexName(GetIndicePrimario("FI_CODIGO"));
        if (products.FindKey({nuxtor::Variant(product)})) {
          nuxtor::TField* key = products.FindField(PrimaryKey);
          Label_DescAsociado->setText(Q((key != nullptr ? key->AsString() : product) + " " +
                                        products.FieldByName("FI_DESCRIPCION")->AsString()));
          // A product already typed in EditCode is kept, and the lot and offer then stay cleared,
          // as they belong to the associated code's product.
          if (EditCode->isVisible() && fill && EditCode->text().isEmpty()) {
            EditCode->setText(Q(product));
            if (offer > 0) CodeOfertaUnico = offer;
            CodeLoteTallaUnico = lot;
          }
        }
      }
    }
  }
  if (found) return false;
  Edit_CentroDeCosto->setFocus();
  Label_DescAsociado->setText("Código no existe");
  return true;
}

void TKelvoTrasladosForm::Edit_CentroDeCostoExit() {
  // Qt emits editingFinished on Return and also when the focus leaves. In the second case the
  // field no longer has the focus, so the look-up runs for Return and does not pull the user back
  // from Cancel. The label is shown in mode 3 alone, which keeps cost centres out.
  if (PanelDeposito->isVisible() && Label_DescAsociado->isVisible() && Edit_CentroDeCosto->hasFocus())
    NoExisteCodigoUnico(false);
}

// Leaving the chooser without a code keeps the text. CtoCostoOrigen does not change until the
// panel is accepted.
void TKelvoTrasladosForm::BInfoCentro_006Click() {
  const std::optional<std::string> code = ChooseCentroDeCosto(this, Modules(), [this](int n) { UsersMessage(n); });
  if (code) Edit_CentroDeCosto->setText(Q(*code));
  B_Aceptar001->setFocus();
}

void TKelvoTrasladosForm::DepositoParticularOrigenCloseUp() {
  DropDownCode = false;
  HasModifyParticular = true;
  const int kind = SourceOperacion;
  // With AllowSerialesXDeposito on, serials depend on the warehouse, so a new choice calls
  // CleanSeriales for the kinds listed here.
  if ((kind == _Traslados || kind == _Descargos || SalesKind(kind)) && Settings().AllowSerialesXDeposito)
    CleanSeriales(true);
}

// True means the key is used up. Return on a closed warehouse list moves on to the quantity if
// that is visible, else to B_Aceptar001; while the list is open, Return is left to it.
bool TKelvoTrasladosForm::PanelKey(QWidget* control, QKeyEvent* event) {
  const int key = event->key();
  const int mode = ComponentTag(PanelDeposito);
  if (control == DepositoParticularOrigen || control == DepositoParticularDestino) {
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !static_cast<TKelvoLookupCombo*>(control)->PopupShown()) {
      if (EditCantidad->isVisible()) EditCantidad->setFocus();
      else B_Aceptar001->setFocus();
      return true;
    }
    return false;
  }
  if (control == Edit_CentroDeCosto) {
    // A read-only QLineEdit does not act on Backspace, so the cost centre is cleared here.
    if (key == Qt::Key_Backspace && Edit_CentroDeCosto->isReadOnly()) {
      Edit_CentroDeCosto->clear();
      return true;
    }
    if (key == Qt::Key_Escape && mode == 3) {
      B_Aceptar001Click(1);
      return true;
    }
  }
  return false;
}

// When no row has the code, the combo keeps its text and the table ends past its last row; accept
// then has to search by description.
void TKelvoTrasladosForm::UpdateLookUpTableDeposito(int32_t code, TKelvoLookupCombo* combo) {
  nuxtor::TNUXTORTable* table = combo->LookupTable();
  if (table == nullptr || !table->Active()) return;
  // The table is left on the warehouse shown (accept reads it there).
  for (table->First(); !table->Eof(); table->Next()) {
    if (table->FieldByName("FDP_CODIGO")->AsInteger() != code) continue;
    combo->SetValue(table->FieldByName("FDP_DESCRIPCION")->AsString());
    return;
  }
}

// Counts the stock again for the line's source warehouse. With the lot list visible, entries that
// have a Node get their own Existencia; otherwise one figure stands for the whole product.
void TKelvoTrasladosForm::RebuildExistenciasEnCurso(const std::string& code) {
  const bool sales = SalesKind(SourceOperacion);
  if (SelectDescripcion->isVisible()) {
    for (int i = 0; i < SelectItems.Count(); ++i) {
      TPickerEntry& entry = SelectItems.Entry(i);
      if (!entry.Node) continue;
      Currency detailed;
      const bool lot = entry.Node->_Source == 1;
      entry.Node->Existencia = Stock().FindExistencia(detailed, false, true, DepParticularOrigen, code,
                                                      entry.Node->NLote, lot ? entry.Node->NRandomLote : 0);
    }
    if (sales) {
      // In sales the entries already hold the stock per lot, so InternalExist is set to zero and
      // just the detail figure is taken before RebuildExistenciaVentas runs.
      InternalExistDet = Currency::FromDouble(FindFixedDetalle(code, DepParticularOrigen));
      InternalExist = Currency();
      RebuildExistenciaVentas();
    }
    return;
  }
  // Fills both members at once, the stock as the result and the detail through the first argument,
  // before RebuildExistenciaVentas runs.
  InternalExist = Stock().FindExistencia(InternalExistDet, false, true, DepParticularOrigen, code, "", 0);
  RebuildExistenciaVentas();
}

// The buttons follow the focus: unless it is on EditCantidad with ItemsPanel visible, they are
// disabled. Serials and warehouses also need the product's own flag, and a missing field counts as
// false; cost centre and detail need only be shown on the toolbar.
void TKelvoTrasladosForm::ActiveBotonesProductos() {
  const bool flag = ItemsPanel->isVisible() && QApplication::focusWidget() == EditCantidad;
  bool serials = false;
  bool warehouses = false;
  TKelvoLookupCombo* chosen = FromCodeSelected ? EditCode : EditDescripcion;
  if (nuxtor::TNUXTORTable* products = chosen->LookupTable();
      flag && products != nullptr && products->Active() && !products->IsEmpty()) {
    nuxtor::TField* field = products->FindField("FI_SERIALES");
    serials = field != nullptr && field->AsBoolean();
    field = products->FindField("FI_DEPOSITOS");
    warehouses = field != nullptr && field->AsBoolean();
  }
  B_Seriales->setEnabled(serials);
  B_Depositos->setEnabled(warehouses);
  MenuSeriales->setEnabled(serials);
  MenuDepositos->setEnabled(warehouses);
  B_CentroCosto->setEnabled(flag && ToolButtonShown(B_CentroCosto));
  B_Detallado->setEnabled(flag && ToolButtonShown(B_Detallado));
  const RegItemsProducto* line = SelectedLine();
  // The check mark is copied only from a line under modification; otherwise the button keeps the
  // state it has.
  if (line != nullptr && line->IsModify && B_Detallado->isEnabled() && ToolButtonShown(B_Detallado))
    B_Detallado->setChecked(line->VentaDetallada);
}
