// The sales entry row: its keys (Enter through code, quantity, price and
// total; Alt+Down for the option list), the prices from the price engine,
// the line total, the line's price at acceptance, the running totals, the
// header's enabling and the gates of "Totalizar", storing and deleting.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QKeyEvent>
#include <QListWidget>
#include <QScopedValueRollback>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/shell/window_factory.h"
#include "core/widgets/kelvo_list.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/kelvo_prop.h"
#include "documents/sales/kelvo_ventas_form.h"
#include "documents/sales/ventas_update_costos_form.h"
#include "core/environment.h"
#include "documents/sales/offer_sources.h"
#include "documents/sales/price_engine.h"
#include "documents/sales/sales_entry_rules.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

// Alt+Down in a number field of the row arrives as this key.
constexpr int kKeyOptionList = 1502;

// Qt has separate codes for the main Return key and the keypad's Enter; both must accept.
bool IsEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

}  // namespace

// The tests run in a fixed order: the open option list, price and total, quantity, then the key
// shortcuts. Returning true swallows the event; whatever is not answered here ends in the transfer
// form's filter.
bool TKelvoVentasForm::FormEventFilter(QObject* watched, QEvent* event) {
  if (watched == DetallePrecios && list_open_) {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (IsEnter(key)) {
        DetallePreciosClick();
        return true;
      }
      if (key == Qt::Key_Escape) {
        HideDetallePrecios();
        return true;
      }
    } else if (event->type() == QEvent::FocusOut) {
      HideDetallePrecios();
    }
  }
  if (watched == EditPrecio || watched == EditTotal) {
    if (event->type() == QEvent::FocusIn) {
      if (watched == EditTotal) EditTotalEnter();
      ActiveBotonesProductos();
    } else if (event->type() == QEvent::FocusOut) {
      // With the row already hidden the exits are skipped, so closing it does not recalculate
      // fields that are no longer being edited.
      if (ItemsPanel->isVisible()) {
        if (watched == EditPrecio)
          EditPrecioExit();
        else
          EditTotalExit();
      }
      // Leaving either switches the item buttons off, also when the row was
      // closed under it (a line accepted from the total): they would act on
      // the next, empty row.
      ActiveBotonesProductos();
    } else if (event->type() == QEvent::MouseButtonDblClick && watched == EditTotal) {
      // A double click on the total accepts the line just as Enter does there (tag 7). With a
      // quantity of zero nothing is accepted, but the event is still swallowed.
      _Cant = EditCantidad->Value();
      _Price = EditPrecio->Value();
      if (EditCantidad->Value() != Currency()) ActiveItems(EditCantidad);
      return true;
    }
  }
  if (watched == EditCantidad && event->type() == QEvent::FocusOut && ItemsPanel->isVisible()) {
    // The inherited handling of the quantity runs first, and the total is worked out afterwards
    // from what the field then holds. Its result is kept so that the caller still learns whether
    // the event was consumed.
    const bool handled = TKelvoTrasladosForm::FormEventFilter(watched, event);
    EditPrecioExit();  // leaving the quantity runs the price's exit too
    return handled;
  }
  // Qt offers an ignored key press to the parent widgets too. Asking for the focused widget makes
  // a press count once, at the field where it was typed.
  if (event->type() == QEvent::KeyPress && watched == QApplication::focusWidget()) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool number_field = watched == EditCantidad || watched == EditPrecio || watched == EditTotal;
    if (watched == EditCantidad && key->key() == Qt::Key_H && (key->modifiers() & Qt::ControlModifier)) {
      ActiveCapacity();
      return true;
    }
    if (number_field && key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier)) {
      // ProcessReturn takes the key by reference, so the constant needs a variable. This code is
      // tested before the tags, so the list opens the same way from quantity, price or total.
      int code = kKeyOptionList;
      ProcessReturn(ComponentTag(watched), code, key->modifiers());
      return true;
    }
  }
  return TKelvoTrasladosForm::FormEventFilter(watched, event);
}

// The tag tells which field the key came from: 0 to 2 go to the transfer form, 3 is the quantity,
// 6 moves on to the total, and 7 accepts the line. Other tags do nothing.
void TKelvoVentasForm::ProcessReturn(int tag, int& key, Qt::KeyboardModifiers shift) {
  if (key == kKeyOptionList) {
    if (ItemsPanel->isVisible() && EditPrecio->isEnabled()) ShowDetallePrecios();
    return;
  }
  switch (tag) {
    case 0:
    case 1:
    case 2: TKelvoTrasladosForm::ProcessReturn(tag, key, shift); return;
    case 3:
      // Writes the field's own value back as its text. A quantity of zero then stops here, so the
      // row cannot go on to price or acceptance without one.
      EditCantidad->SetInitText(EditCantidad->Value());
      if (EditCantidad->Value() != Currency()) SelectRealNext(true);
      return;
    case 6: SetFocusHInt(EditTotal); return;
    case 7:
      _Cant = EditCantidad->Value();
      _Price = EditPrecio->Value();
      if (EditCantidad->Value() != Currency()) ActiveItems(EditCantidad);
      return;
    default: return;
  }
}

void TKelvoVentasForm::SelectRealNext(bool flag) {
  // With the flag set, AcelerarEntrada alone is enough to accept the line at once; without it the
  // quantity must also be closed to changes. With AcelerarEntrada and AllowModCantidad both on,
  // true accepts the line, while false puts the focus in the quantity.
  const bool accelerated = flag ? AcelerarEntrada : AcelerarEntrada && !AllowModCantidad;
  if (!accelerated) {
    SetFocusHInt(flag ? static_cast<QWidget*>(EditPrecio) : EditCantidad);
    return;
  }
  // The composite-parts dialog is not built: nothing holds the row open.
  UpdateTotalItem();
  // Both values are stored right before ActiveItems, as in the other two places that accept a
  // line; keep the three alike.
  _Cant = EditCantidad->Value();
  _Price = EditPrecio->Value();
  ActiveItems(EditCantidad);
}

void TKelvoVentasForm::FocusOtros(int tag) {
  if (tag == 7) SetFocusHInt(EditPrecio);
}

void TKelvoVentasForm::EnabledOtros(bool, Currency, bool recalculate) {
  ActualCodeDescuento.clear();
  Engine().Panel.InitPanelDescuentoParcial(true);
  // Either text is enough to count as a product, so a row found by description works with an empty
  // code.
  const bool product = !EditCode->text().isEmpty() || !EditDescripcion->text().isEmpty();
  for (QWidget* w : std::initializer_list<QWidget*>{EditPrecio, AttachList, EditTotal}) w->setEnabled(product);
  // Read-only and not disabled: the fields can still take the focus, so Enter and Alt+Down work
  // there even when prices may not be typed.
  EditPrecio->setReadOnly(!PreciosAManopla);
  EditTotal->setReadOnly(!PreciosAManopla);
  if (recalculate && product) {
    GetThePrices();
    return;
  }
  // Reached without a product, but also with one when no recalculation was asked for: the old
  // prices are then dropped, not kept.
  ClearPrices();
}

// The engine's options and the visible list are emptied together, because a row of the list is
// used as an index into the engine's options.
void TKelvoVentasForm::ClearPrices() {
  Engine().DetallePrecios.clear();
  Engine().ItemIndex = -1;
  DetallePrecios->clear();
  EditPrecio->SetInitText(Currency());
  EditTotal->SetInitText(Currency());
}

void TKelvoVentasForm::CleanOtrosMontos() {
  TKelvoTrasladosForm::CleanOtrosMontos();
  ClearPrices();
}

void TKelvoVentasForm::ActiveOtros() {
  // A column that does not exist counts as 60 pixels. The price also gives up the list button's
  // width: a section of 90 with a button of 20 leaves 68. Neither field gets narrower than 10.
  auto section = [this](int i) { return i < static_cast<int>(Sections.size()) ? Sections[i].Width : 60; };
  EditPrecio->setFixedWidth(std::max(10, section(3) - AttachList->sizeHint().width() - 2));
  EditTotal->setFixedWidth(std::max(10, section(4) - 2));
  for (QWidget* w : std::initializer_list<QWidget*>{EditPrecio, EditTotal}) w->setFocusPolicy(Qt::StrongFocus);
}

void TKelvoVentasForm::ActiveBotonesProductos() {
  TKelvoTrasladosForm::ActiveBotonesProductos();
  // On while the entry row's quantity, price or total has the focus.
  const QWidget* focus = QApplication::focusWidget();
  const bool on = ItemsPanel->isVisible() && (focus == EditCantidad || focus == EditPrecio || focus == EditTotal);
  for (QToolButton* b : {B_DetalleItem, B_Descuento, B_Vendedores}) b->setEnabled(on);
  for (QAction* a : {MenuDetalleItem, MenuDescuento, MenuVendedores}) a->setEnabled(on);
}

// ---- Prices.

void TKelvoVentasForm::SyncPriceContext() {
  // Copies into the price context and the offer sources what the engine needs from the window and
  // the settings. GetThePrices calls this before each calculation, so a change in the window
  // reaches the prices only through here.
  SyncMoneda();
  TOfferSources& offers = Offers();
  offers.KeyCliente = KeyCliente;
  offers.AllowConvenioDolares = AllowConvenioDolares;
  TDateTime working = 0;
  // If the working date in the settings cannot be read as a date, today's date stands in for it.
  offers.FechaSistema = TryStrToDate(Settings().FechaSistema, working) ? working : Date();
  TPriceContext& c = Prices();
  const TKelvoSettings& s = Settings();
  for (int i = 0; i < kNiveles; ++i) c.PreciosInv[i] = TrimI(SinPuntos(s.PreciosInv[i]), false, '\0');
  c.ModifyPrecio = ModifyPrecio;
  c.SelectPrices = SelectPrices;
  c.Impuesto1 = s.Impuesto1;
  c.Impuesto2 = s.Impuesto2;
  c.DepSource = c.DepPresentacion = DepSource;
  // isHidden() asks about the widget itself; isVisible() would also be false whenever a parent is
  // not on screen.
  c.SelectDescripcion.Visible = !SelectDescripcion->isHidden();
  c.SelectDescripcion.Items = SelectItems;
  c.SelectDescripcion.ItemIndex = SelectDescripcion->currentIndex();
  // Cleared first, so a line from an earlier calculation cannot linger. It is set again only when
  // the current row holds an item that is being modified; the row may be -1 or an entry without an
  // item.
  c.LineaActual.reset();
  const int row = MasterItems->currentRow();
  if (row >= 0 && row < Lines.Count() && Lines.Entries[row].Item && Lines.Entries[row].Item->IsModify)
    c.LineaActual = Lines.Entries[row].Item;
}

void TKelvoVentasForm::GetThePrices() {
  SyncPriceContext();
  if (Loading() && NodosProducto) {
    // An expired document's line priced again from the product as it is now.
    const nuxtor::TNUXTORTable& products = Modules().InventarioFiles.FI_INVENTARIOS;
    // While loading, the engine works on the product node alone, and the entry row's fields are
    // left as they are.
    Engine().GetThePricesInLoading(ReadPriceProduct(products, PrimaryKey), *NodosProducto);
    return;
  }
  // The row keeps pointers to these two, so they must live until the engine has returned. A
  // pointer stays unset when its lookup table is closed or empty.
  TPriceProduct by_code, by_name;
  TPriceEntryRow row;
  row.CodeText = EditCode->Text();
  row.DescriptionText = EditDescripcion->Text();
  if (nuxtor::TNUXTORTable* t = EditCode->LookupTable(); t != nullptr && t->Active() && !t->IsEmpty()) {
    by_code = ReadPriceProduct(*t, PrimaryKey);
    row.CodeProduct = &by_code;
  }
  if (nuxtor::TNUXTORTable* t = EditDescripcion->LookupTable(); t != nullptr && t->Active() && !t->IsEmpty()) {
    by_name = ReadPriceProduct(*t, PrimaryKey);
    row.DescriptionProduct = &by_name;
  }
  // The engine has its own copy of the quantity, which must be set before it calculates.
  Engine().EditCantidad = EditCantidad->Value();
  Engine().GetThePricesNormal(row);
  ActualCodeDescuento = Engine().Panel.ActualCodeDescuento;
  ShowEnginePrices();
}

// Options are added in the engine's order, so row n of the list is option n; sorting or filtering
// the list would break the choice made by click. An index of -1 selects nothing.
void TKelvoVentasForm::ShowEnginePrices() {
  DetallePrecios->clear();
  for (const TRegDetallePrecios& option : Engine().DetallePrecios)
    DetallePrecios->addItem(QString::fromStdString(MontoText(option.Precio)));
  DetallePrecios->setCurrentRow(Engine().ItemIndex);
  EditPrecio->SetInitText(Engine().EditPrecio);
  EditTotal->SetInitText(Engine().EditTotal);
}

// Ignores its argument and also stores the price in _Price, so calling it is more than a read.
Currency TKelvoVentasForm::ComboPrecioFunction(double) {
  _Price = EditPrecio->Value();
  return _Price;
}

Currency TKelvoVentasForm::InitCostoProducto() { return Engine().InitCostoProducto(); }

void TKelvoVentasForm::UpdateTotalItem() { EditTotal->SetInitText(TotalLinea(EditPrecio->Value(), EditCantidad->Value())); }

void TKelvoVentasForm::EditTotalEnter() { UpdateTotalItem(); }

// Keeps the total in step when the price or the quantity is left: 1.25 at a quantity of 3 gives
// 3.75.
void TKelvoVentasForm::EditPrecioExit() {
  EditTotal->SetInitText((EditPrecio->Value() * EditCantidad->Value()).RoundTo(4));
}

// The opposite direction: the price is worked back from the total. It needs ModifyPrecio, and a
// total of zero leaves the price alone instead of wiping it.
void TKelvoVentasForm::EditTotalExit() {
  const Currency total = EditTotal->Value();
  if (ModifyPrecio && total != Currency()) EditPrecio->SetInitText(PrecioDesdeTotal(total, EditCantidad->Value()));
}

// ---- The option list.

void TKelvoVentasForm::DesactiveControles(bool on, bool with_list) {
  // The parameter is the enabled state to set: despite the method's name, true gives the controls
  // back.
  MainMenu->setEnabled(on);
  ToolBar1->setEnabled(on);
  PanelTools->setEnabled(on);
  PanelEncabezado->setEnabled(on);
  if (with_list) MasterItems->setEnabled(on);
}

void TKelvoVentasForm::ShowDetallePrecios() {
  if (DetallePrecios->count() == 0 || list_open_) return;
  // The list floats over the item list: disabling the list would disable
  // the entry row inside it, so only the rest of the window is disabled.
  DesactiveControles(false, false);
  // The list starts under the description and ends at the right edge of the list button. All
  // points are mapped to this window because the geometry is set in its coordinates.
  const QPoint below = EditDescripcion->mapTo(this, QPoint(0, EditDescripcion->height()));
  const QPoint right = AttachList->mapTo(this, QPoint(AttachList->width(), 0));
  const int width = EditDescripcion->width() + EditCantidad->width() + EditPrecio->width() + AttachList->width();
  const int row = std::max(DetallePrecios->sizeHintForRow(0), DetallePrecios->fontMetrics().height() + 4);
  const int bottom = MasterItems->mapTo(this, QPoint(0, MasterItems->height())).y();
  // Asks for one row more than there are options, limited by the space down to the item list's end
  // but with at least two rows granted. Three options at 20 pixels ask for 80; with 50 left the
  // height is 50, with 30 left it is 40.
  const int height = std::min((DetallePrecios->count() + 1) * row, std::max(row * 2, bottom - below.y()));
  DetallePrecios->setGeometry(right.x() - width, below.y(), width, height);
  if (DetallePrecios->currentRow() < 0) DetallePrecios->setCurrentRow(0);
  // Set before the list is shown and focused, since the event filter treats keys and focus loss as
  // the list's only while this is on.
  list_open_ = true;
  DetallePrecios->show();
  DetallePrecios->raise();
  DetallePrecios->setFocus();
}

void TKelvoVentasForm::HideDetallePrecios() {
  if (!list_open_) return;
  // Cleared before hiding: hiding the focused list sends it a focus-out, which leads back here and
  // must find the flag already off.
  list_open_ = false;
  DetallePrecios->hide();
  DesactiveControles(true, false);
  // The focus returns to the price after the controls are enabled again, so the user goes on from
  // the row.
  SetFocusHInt(EditPrecio);
  ItemsPanel->update();
}

// Used for both a click and Enter in the list. The partial discount is worked out for the chosen
// option, so the price shown can differ from the one listed, and the total follows from it.
// Without a valid row no price changes, but the list still closes.
void TKelvoVentasForm::DetallePreciosClick() {
  const int chosen = DetallePrecios->currentRow();
  if (chosen >= 0 && chosen < static_cast<int>(Engine().DetallePrecios.size())) {
    Engine().ItemIndex = chosen;
    const Currency price = Engine().Panel.GenDescuentoParcial(EditCode->Text(), Engine().DetallePrecios[chosen]);
    ActualCodeDescuento = Engine().Panel.ActualCodeDescuento;
    EditPrecio->SetInitText(price);
    UpdateTotalItem();
  }
  HideDetallePrecios();
}

// ---- Grid and totals.

void TKelvoVentasForm::PrintCantidadPrecio(QPainter& canvas, int right, QRect rect, const RegItemsProducto& line) {
  TKelvoTrasladosForm::PrintCantidadPrecio(canvas, right, rect, line);
  if (Sections.size() < 5) return;
  const int decimals = Settings().DecimalAllowMto;
  auto draw = [&](int from, int to, Currency value) {
    // The format pads to 15 characters; the padding is trimmed because the drawing does the right
    // alignment itself.
    const QString text = QString::fromStdString(TrimI(Format("%15.*N", {decimals, value}), false, '\0'));
    canvas.drawText(QRect(from, rect.top() + 2, to - from - 4, rect.height() - 2), Qt::AlignRight | Qt::AlignTop, text);
  };
  // `rect` ends with the description; the quantity's column follows it.
  const int price_left = rect.right() + 1 + Sections[2].Width;
  const int price_right = price_left + Sections[3].Width;
  // Keeps the last column inside the view. If the description ends at 199 and the columns are 60,
  // 80 and 90 wide, the price runs from 260 to 340 and the total would end at 430; a view of 400
  // cuts that to 399.
  const int total_right = std::min(price_right + Sections[4].Width, MasterItems->viewport()->width() - 1);
  draw(price_left, price_right, line.CostoPrecio);
  // The line total is calculated at each painting and not read from the line, so a changed price
  // or quantity shows at the next repaint.
  draw(price_right, total_right, TruncDecimalAllow(true, line.CostoPrecio * line.Cantidad, decimals, true));
}

void TKelvoVentasForm::UpdateStatusCosto() {
  TSalesTotalsSwitches switches;
  switches.ExcentoImpuestos = ExcentoImpuestos;
  switches.ImpuestoSBaseImponible = ImpuestoSBaseImponible;
  switches.Moneda = Prices().Moneda;
  // The selector's state is read from the combo now, replacing what the price context held from
  // its last synchronisation.
  switches.Moneda.SelectorVisible = !ComboMonedas->isHidden();
  switches.Moneda.SelectorIndex = ComboMonedas->currentIndex();
  switches.SimboloMonedaCurso = SimboloMonedaCurso;
  Totals.UpdateStatusCosto(Lines.Entries, switches, *this);
  Label_Costo->setText(QString::fromStdString(Totals.LabelCostoText()));
  Label_Impuesto1->setText(QString::fromStdString(MontoText(Totals.LabelImpuesto1)));
  Label_Impuesto2->setText(QString::fromStdString(MontoText(Totals.LabelImpuesto2)));
  Label_TotalOperacion->setText(QString::fromStdString(MontoText(Totals.LabelTotalOperacion)));
  Label_PesoItem->setText(QString::fromStdString(MontoText(Totals.PesoItem)));
  Label_PesoTotal->setText(QString::fromStdString(MontoText(Totals.PesoTotal)));
  LabelItems->setText(QString::fromStdString(Totals.LabelItemsText()));
  GroupDivisas->setVisible(Totals.GroupDivisasVisible);
  LabelDivisasRe->setText(QString::fromStdString(Totals.LabelDivisasRe));
  LabelMontoRe->setText(QString::fromStdString(MontoText(Totals.MontoRe)));
}

bool TKelvoVentasForm::ActivacionDeCostos() {
  // The list includes the entry row, so a count of 1 means that there are no lines yet. The master
  // password is asked for only when AllowModifyByCostos does not already give permission.
  if (Lines.Count() < 2) return false;
  if (AllowModifyByCostos) return true;
  return MasterPassWordTransaction("", false);
}

void TKelvoVentasForm::ActivarCostosOperacion() {
  if (!ActivacionDeCostos()) return;
  TKelvoVentasUpdateCostosForm dialog(Modules(), this);
  dialog.SourceTipoOperacion = Label_Descripcion->text().toStdString();
  const QAbstractItemModel* titles = TitulosHeader->model();
  if (titles != nullptr && titles->columnCount() >= 2)
    dialog.SetTitulos(titles->headerData(0, Qt::Horizontal).toString(), titles->headerData(1, Qt::Horizontal).toString());
  dialog.Ajuste.UpdateCIVA = DisplayIVAGrid;
  // The dialog receives pointers to the lines' own items, not copies, so nothing has to be copied
  // back; the list must keep these items while the dialog is open.
  for (const TDocumentEntry& entry : Lines.Entries)
    if (entry.Item) dialog.SourceItems.push_back(entry.Item.get());
  // The first currency in the selector is the local one here: the adjustment counts as foreign
  // only with the selector shown and a later entry chosen.
  dialog.Ajuste.EsExtranjera = !ComboMonedas->isHidden() && ComboMonedas->currentIndex() > 0;
  dialog.Ajuste.MonedaExt = MonedaOperacion;
  dialog.Ajuste.SourceFactor = FactorMonedaCurso;
  dialog.exec();
  if (!dialog.UpdateDone()) return;
  UpdateStatusCosto();
  MasterItems->viewport()->update();
}

// ---- Enabling and gates.

void TKelvoVentasForm::CheckStatusBotones(bool enable_edits, bool refresh_cost) {
  // The transfer form sets its states first and the sales rules then adjust them. The rules work
  // only from the values gathered in the input, so a new condition has to be added there.
  TKelvoTrasladosForm::CheckStatusBotones(enable_edits, refresh_cost);
  TVentasHeaderInput in;
  in.HasItems = Lines.Count() > 1;
  // A hidden entry row counts as having no code, whatever text is left in the field.
  in.CodeEmpty = !ItemsPanel->isVisible() || EditCode->text().isEmpty();
  in.DroppedDown = DropDownCode;
  in.ComboVisible = !ComboMonedas->isHidden();
  in.ComboIndex = ComboMonedas->currentIndex();
  in.ConvertTagZero = ComponentTag(BotonConvert021) == 0;
  nuxtor::TNUXTORTable* customers = DepositoTarget->LookupTable();
  in.CustomersHaveRows = customers != nullptr && customers->Active() && !customers->IsEmpty();
  in.NoExistenClientes = NoExistenClientes;
  in.EntryState = !NoActivePanel;
  in.SelectPrices = SelectPrices;
  in.ChangeFactor = ChangeFactor;
  in.AllowChangeDeposito = AllowChangeDeposito;
  in.AllowChangeCliente = AllowChangeCliente;
  const TVentasHeaderState state = VentasHeaderState(in);
  ComboMonedas->setEnabled(state.ComboMonedas);
  // A price selector with fewer than two entries offers no choice and stays off even if the rules
  // allow it.
  MasterPrices->setEnabled(state.MasterPrices && MasterPrices->count() >= 2);
  BotonConvert021->setEnabled(state.BotonConvert);
  Edit_FactorCambio->setEnabled(state.FactorCambio);
  DepositoTarget->setEnabled(state.Cliente);
  B_InfoClientes006->setEnabled(state.InfoClientes);
  // Can only switch the source deposit off; otherwise the state set by the transfer form stands.
  if (!state.DepositoKeepsState) DepositoSource->setEnabled(false);
}

bool TKelvoVentasForm::EnabledGuardar_Cargar() {
  if (!NoExistenClientes) return true;
  MessageDlg(NoExistenClientesText(), mtWarning, mbOK);
  return false;
}

// The rule returns the text of a refusal, or nothing when the lines may be stored.
bool TKelvoVentasForm::AllowSaveTransaction() {
  const std::optional<std::string> refusal = SaveRefusal(Lines.Entries);
  if (!refusal) return true;
  MessageDlg(*refusal, mtWarning, mbOK);
  return false;
}

bool TKelvoVentasForm::CanDeleteItems() {
  const RegItemsProducto* line = SelectedLine();
  // Charge lines may not be deleted. Without a selected line the answer is true, so this check
  // alone does not prove that there is something to delete.
  if (line == nullptr || !LineaDeCargo(*line)) return true;
  MessageDlg(kCargosNoEliminables, mtInformation, mbOK);
  return false;
}

// First tries to reopen a loaded document with its stored totals. Otherwise it checks the
// customer: one that passes goes straight to totalling, a blocked one brings a warning that the
// master password can override.
void TKelvoVentasForm::B_Totalizar013Click() {
  if (!ActiveTotalesDelaTransaccion && !reabriendo_ && carga_) {
    // The loaded document's lines as they came: its stored totals again.
    if (carga_->Huella == Lines.Huella()) {
      // Copied because the next line destroys the original, while the window still needs its
      // number and AutoInc.
      const TCargaTotalizable carga = *carga_;
      carga_.reset();  // taken again when its header is still there
      // Stops a nested call from taking this branch again, and gets its old value back even if the
      // window throws.
      const QScopedValueRollback<bool> reabriendo(reabriendo_, true);
      PutVentanaDeTotalizacion(true, carga.AutoInc, carga.Numero);
      return;
    }
    carga_.reset();  // lines changed: the stored totals no longer apply
  }
  bool warned = false;
  if (NoExistenClientes || InactiveClientes) {
    // No customer record is consulted on this side, so DisableActivo alone decides between
    // totalling and the warning.
    if (!DisableActivo) {
      TotalizaLaTransaccion();
      return;
    }
    MessageDlg(ClienteBloqueadoText(true), mtWarning, mbOK);
    warned = true;
  } else {
    nuxtor::TNUXTORTable& customers = Modules().ClientesFiles.FC_CLIENTE;
    if (!customers.Active()) Modules().ClientesFiles.ClientesOpenFiles(false);
    bool found = false;
    bool active = false;
    {
      // The guard and the index change are confined to this block, so they are over before a
      // message or the totalling runs.
      TTableStateGuard guard(customers);
      customers.SetIndexName("");
      found = customers.FindKey({nuxtor::Variant(KeyCliente)});
      if (found) active = customers.FieldByName("FC_STATUS")->AsBoolean();
    }
    // An unknown customer ends it here without a message and without the password offer.
    if (!found) return;
    // Both are needed: an active customer is still stopped when DisableActivo is on, and with it
    // off a false FC_STATUS leads to the warning.
    if (!DisableActivo && active) {
      TotalizaLaTransaccion();
      return;
    }
    MessageDlg(ClienteBloqueadoText(DisableActivo), mtWarning, mbOK);
    warned = true;
  }
  // The password is asked for only after a warning and where AllowPassWord permits it; if it is
  // refused, nothing is totalled.
  if (warned && AllowPassWord && MasterPassWordTransaction("", false)) TotalizaLaTransaccion();
}
