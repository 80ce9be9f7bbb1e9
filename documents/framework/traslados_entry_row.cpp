// The item editor's entry row, tool buttons and item list: opening the row
// over a list row and closing it, the enabling of buttons and menus, the
// common click of the tool buttons, the drawing of the lines, the cost and
// item count, storing the document for later, item memos and the header's
// warehouse drop-downs.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolButton>

#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "core/shell/window_factory.h"
#include "core/widgets/kelvo_list.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/kelvo_prop.h"
#include "core/widgets/memo_kelvo.h"
#include "core/widgets/tcolor.h"
#include "documents/framework/item_editor_rules.h"
#include "documents/framework/kelvo_traslados_form.h"
#include "documents/framework/kelvo_totales_form.h"
#include "documents/framework/memo_detalle_form.h"
#include "documents/framework/product_info.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

// Memo lines a line keeps, and their length.
constexpr int kMemoLines = 21;
// GrabarMemoDetalle and GrabarMemoDetalleCampo cut longer text with substr, which counts the bytes
// of the std::string, so an accented letter in UTF-8 takes more than one of the 100.
constexpr int kMemoLineLength = 100;

// Draws the lines of the item list as the item editor shows them.
class TItemsDelegate : public QStyledItemDelegate {
 public:
  explicit TItemsDelegate(TKelvoTrasladosForm& form) : QStyledItemDelegate(&form), form_(form) {}

  // The text comes from form_.Lines and not from the list's model, so list row n must stand for
  // Lines.Entries[n]. An entry without an item, such as the placeholder, gets only its background
  // and the column lines.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int row = index.row();
    if (row < 0 || row >= form_.Lines.Count()) return;
    const RegItemsProducto* line = form_.Lines.Entries[row].Item.get();
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();
    QColor background = option.palette.color(QPalette::Base);
    // A line under edit keeps the plain base colour. For the others the selection colour wins over
    // the grey that marks serials.
    if (line != nullptr && !line->IsModify) {
      if (selected)
        background = TColorToQColor(Settings().ColorTitleMaster);
      else if (form_.ManageSeriales && (line->UsaSeriales || line->PartesUsanSeriales))
        background = QColor(0xC0, 0xC0, 0xC0);
    }
    painter->fillRect(option.rect, background);
    painter->setPen(option.palette.color(QPalette::Mid));
    int right = option.rect.left();
    std::vector<int> edges;
    // Collects the right edge of each column as a running sum. Widths 80, 200 and 60 from left 0
    // give edges 80, 280 and 340, with the separators drawn one pixel inside them, at 79, 279 and
    // 339.
    for (const TGridSection& section : form_.Sections) {
      right += section.Width;
      edges.push_back(right);
      painter->drawLine(right - 1, option.rect.top(), right - 1, option.rect.bottom());
    }
    // The selected line under edit is left without text because the entry row lies over it. A line
    // still marked IsModify but no longer selected is drawn as usual.
    if (line != nullptr && (!line->IsModify || !selected)) {
      painter->setPen(selected && !line->IsModify ? option.palette.color(QPalette::HighlightedText)
                                                  : option.palette.color(QPalette::Text));
      const int left = option.rect.left();
      // Column 0 starts at the row's left and the others at the edge before them, with 2 pixels of
      // margin on each side. With edges 80 and 280, cell(1) starts at 82 and is 196 wide.
      auto cell = [&](int column) {
        const int from = column == 0 ? left : edges[column - 1];
        return QRect(from + 2, option.rect.top(), edges[column] - from - 4, option.rect.height());
      };
      if (edges.size() >= 1)
        painter->drawText(cell(0), Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(line->Code.str()));
      if (edges.size() >= 2) {
        std::string text = TrimI(line->NombreOferta.str(), false, '\0') + line->DetalleDescr.str();
        if (line->VentaDetallada) text = "*" + text;
        painter->drawText(cell(1), Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(text));
      }
      // PrintCantidadPrecio starts one pixel after the right side of the rectangle it gets, so
      // that side is set to the end of the description column: with edges[1] at 280 it becomes 279
      // and the quantity starts at 280.
      if (edges.size() >= 3) {
        QRect rect = option.rect;
        rect.setRight(edges[1] - 1);
        // The last column ends where the list's rows do (the header also
        // spans the scroll bar).
        const int right = std::min(edges[2], form_.MasterItems->viewport()->width() - 1);
        form_.PrintCantidadPrecio(*painter, right, rect, *line);
      }
    }
    painter->restore();
  }

  // Every row spans the header's columns, whatever its text.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    int width = 0;
    for (const TGridSection& section : form_.Sections) width += section.Width;
    size.setWidth(std::max(size.width(), width));
    return size;
  }

 private:
  TKelvoTrasladosForm& form_;
};

}  // namespace

// Null means either that no valid row is selected or that the entry has no item, as with the
// placeholder. The pointer is borrowed from the entry, so it must not be used after that line is
// removed.
RegItemsProducto* TKelvoTrasladosForm::SelectedLine() {
  const int row = MasterItems->currentRow();
  if (row < 0 || row >= Lines.Count()) return nullptr;
  return Lines.Entries[row].Item.get();
}

// To be called once: the connections are to lambdas, so a second call would add them again and
// every click would run its handler twice.
void TKelvoTrasladosForm::ConnectEntryRow() {
  MasterItems->setItemDelegate(new TItemsDelegate(*this));
  connect(MasterItems, &QListWidget::currentRowChanged, this, [this] { MasterItemsSelected(); });
  // A click on the list closes the row; the selected placeholder opens it
  // again where it is.
  connect(MasterItems, &QListWidget::itemClicked, this, [this] {
    // The row must be closed first: CheckStatusBotones reads whether it is visible, and
    // MasterItemsSelected returns at once while it is.
    DisablePanel();
    CheckStatusBotones(true, false);
    MasterItemsSelected();
  });
  // One handler serves all these buttons and the menu actions below. It picks the action from the
  // sender's component tag, so a button and its menu entry must carry the same tag.
  for (QPushButton* button : {B_Detalle008, B_Insertar009, B_Borrar010, B_Cargar011, B_Guardar012, B_CancelOp002,
                              B_Salir016})
    connect(button, &QPushButton::clicked, this, [this, button] { B_Salir016Click(button); });
  for (QAction* action :
       {Menu_Cargar, Menu_Guardar, InventarioMenu, Salir1, MenuDetalle, MenuInsertar, MenuBorrar})
    connect(action, &QAction::triggered, this, [this, action] { B_Salir016Click(action); });
  for (TKelvoLookupCombo* combo : {DepositoSource, DepositoTarget, EditCode, EditDescripcion,
                                   DepositoParticularOrigen, DepositoParticularDestino}) {
    connect(combo, &TKelvoLookupCombo::DropDown, this, [this, combo] { DepositoSourceDropDown(combo); });
  }
  for (TKelvoLookupCombo* combo : {DepositoSource, DepositoTarget})
    connect(combo, &TKelvoLookupCombo::CloseUp, this,
            [this, combo](bool selected) { DepositoSourceCloseUp(combo, selected); });
  // While a list is open, picking_ makes EditCodeChange ignore that combo, so InternalCode or
  // InternalName keeps the value from before the drop-down. EditCodeCloseUp compares against it to
  // see whether another product was chosen. That is why picking_ is cleared after EditCodeCloseUp
  // and before the EditCodeChange that stores the new value.
  for (TKelvoLookupCombo* combo : {EditCode, EditDescripcion}) {
    connect(combo, &TKelvoLookupCombo::DropDown, this, [this, combo] { picking_ = combo; });
    connect(combo, &TKelvoLookupCombo::CloseUp, this, [this, combo](bool selected) {
      EditCodeCloseUp(combo, selected);
      if (picking_ == combo) picking_ = nullptr;
      EditCodeChange(combo);
    });
    // textChanged also fires when code sets the text, while textEdited fires only for the user's
    // typing. Only typing may drop the choice made earlier and judge again whether the quantity
    // can be enabled.
    connect(combo, &QLineEdit::textChanged, this, [this, combo] { EditCodeChange(combo); });
    connect(combo, &QLineEdit::textEdited, this, [this, combo] {
      combo->ForgetChoice();
      EditCodeChange(combo);
      EditDescripcionChange();
    });
    connect(combo, &TKelvoLookupCombo::NotInList, this,
            [this, combo](const QString&, bool& accept) {
              accept = false;
              EditCodeNotInList(combo);
            });
  }
  connect(SelectDescripcion, &QComboBox::activated, this, [this] { SelectDescripcionCloseUp(true); });
  // The box rests at 1, so a step up arrives as 2 and a step down as 0. The value is put back with
  // signals blocked so the handler isn't entered again; the parameter still holds the 2 or 0 that
  // gives the direction.
  connect(LIncrement, &QSpinBox::valueChanged, this, [this](int value) {
    if (value == 1) return;
    {
      const QSignalBlocker block(LIncrement);
      LIncrement->setValue(1);  // the up/down is only its two buttons
    }
    LIncrementClick(value > 1);
  });
  LIncrement->setRange(0, 2);
  connect(MasterItems, &QListWidget::itemDoubleClicked, this, [this] { MasterItemsDblClick(); });
  connect(B_Seriales, &QToolButton::clicked, this, [this] { B_SerialesClick(); });
  connect(MenuSeriales, &QAction::triggered, this, [this] { B_SerialesClick(); });
  Random = [] { return RandomAllow(-1, 2147483647); };
  // From the header's last field the clerk goes on to the item list.
  setTabOrder(DepositoSource, DepositoTarget);
  setTabOrder(DepositoTarget, MasterItems);
}

// Clears what the row remembers of a product, not its widgets. ActivePanel and DisablePanel both
// call it, so nothing of the previous product reaches the next. The weight goes back to 1, not 0.
void TKelvoTrasladosForm::ResetEntryState() {
  InternalCode.clear();
  InternalName.clear();
  InternalExist = InternalExistDet = Currency();
  PesoAfectaCosto = false;
  PesoProducto = Currency::FromInteger(1);
  CostoPromedio = CostoActualNacional = CostoActualDolares = Currency();
}

// Selecting a line opens the entry row only for the placeholder, which is the last entry, or for a
// line marked IsModify. With three entries, row 2 opens as a new line (1) and row 0 only if
// marked, as an existing one (0). A row already open is left alone, so what was typed in it stays.
void TKelvoTrasladosForm::MasterItemsSelected() {
  RefreshStatus();
  const int row = MasterItems->currentRow();
  if (row < 0 || row >= Lines.Count() || ItemsPanel->isVisible()) return;
  const RegItemsProducto* line = Lines.Entries[row].Item.get();
  const bool placeholder = row == Lines.Count() - 1;
  if (!placeholder && (line == nullptr || !line->IsModify)) return;
  ActivePanel(MasterItems->visualItemRect(MasterItems->item(row)), true, placeholder ? 1 : 0, row);
}

// Prepares the entry row over the given rectangle. The mode is kept in the panel's tag: 1 for a
// new line, 0 for an existing line, 2 for one marked IsInsert, whose fields are not filled from
// it. EditCodeKeyDown reads the tag on Esc. Nothing happens while NoActivePanel is set, or for a
// new line when AllowNewCode is off.
void TKelvoTrasladosForm::ActivePanel(const QRect& rect, bool show, int new_line, int) {
  if (NoActivePanel || (new_line == 1 && !AllowNewCode)) return;
  // Must be set before LayItemsPanel, which subtracts it from the panel's and the quantity's
  // width.
  LengthThumb = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  ResetEntryState();
  SetComponentTag(ItemsPanel, new_line);
  LayItemsPanel(rect);
  const int item_height = std::max(1, rect.height());
  // indexAt gives row -1 when no item lies at that point, hence the floor of 0.
  const int top = std::max(0, MasterItems->indexAt(QPoint(1, 1)).row());
  const int visible = MasterItems->height() / item_height;
  const int taken = new_line == 1 ? Lines.Count() : MasterItems->currentRow();
  // Estimates how many rows a drop-down has below the entry row, counting the tool panel's height
  // as rows too. With top 0, a 40 pixel tool panel, rows of 20, 10 visible and 3 taken, it is 0 +
  // 2 + 10 - 3 - 1 = 8. The result can be small or negative near the bottom, so the setting
  // MinDropCountItem is the floor.
  const int rows = top + PanelTools->height() / item_height + visible - taken - 1;
  const int drop = std::max(rows, Settings().MinDropCountItem);
  EditCode->DropDownCount = EditDescripcion->DropDownCount = drop;
  SelectDescripcion->setMaxVisibleItems(std::max(1, drop));
  for (QWidget* field : std::initializer_list<QWidget*>{EditDescripcion, SelectDescripcion, EditCantidad, LIncrement})
    field->setFocusPolicy(show ? Qt::StrongFocus : Qt::NoFocus);
  EditCode->setFocusPolicy(show ? Qt::StrongFocus : Qt::TabFocus);
  TKelvoNumberObject& range = EditCantidad->KelvoNumberObject();
  range.SetMinValor(AllowNegativeNumber ? Currency::FromInteger(-99999999) : Currency());
  EditCantidad->SetInitText(CantidadPorDefecto);
  // The quantity starts closed and opens only once there is a product: below for an existing line,
  // otherwise through EnableCantidad.
  EditCantidad->setEnabled(false);
  EditCantidad->setReadOnly(!AllowModCantidad);
  LIncrement->setEnabled(false);
  LIncrement->setValue(1);
  SelectDescripcion->hide();
  EditDescripcion->show();
  if (new_line == 0) {
    RegItemsProducto* line = SelectedLine();
    if (line != nullptr && line->IsInsert) {
      SetComponentTag(ItemsPanel, 2);
    } else if (line != nullptr) {
      line->SameNodo = true;
      InternalCode = line->Code.str();
      // The code look-up goes to the line's product: the row is prepared,
      // and the line rebuilt, from that record.
      FromCodeSelected = SearchLookup(EditCode, InternalCode);
      if (EditCode->Value().empty()) {
        EditCode->setText(QString::fromStdString(line->Code.str()));
        // This has to follow setText, which runs EditCodeChange and overwrites InternalCode with
        // the combo's value. With the text and InternalCode equal, ProcessReturn takes the code as
        // already resolved and doesn't look it up again.
        InternalCode = line->Code.str();  // the line's code, also without its product
      }
      range.SetDecimales(line->_Decimal ? Settings().DecimalAllowCtd : 0);
      EditCantidad->SetInitText(line->Cantidad);
      EditCantidad->setEnabled(true);
      EnabledOtros(true, line->CostoPrecio, true);
      LIncrement->setEnabled(!EditCantidad->isReadOnly());
      // A line with no source item shows its description, and the texts are worked out from the
      // code if the look-up found it, otherwise from the description. A line with a source item
      // has its list rebuilt and its entry chosen in it.
      if (line->_SourceItem == 0) {
        EditDescripcion->SetValue(line->Descripcion.str());
        if (EditDescripcion->Value().empty()) EditDescripcion->setText(QString::fromStdString(line->Descripcion.str()));
        ElaborarDescripciones(FromCodeSelected ? EditCode : EditDescripcion);
      } else {
        LoadingCombo = true;
        ElaborarDescripciones(EditCode);
        LoadingCombo = false;
        // The stored index is used only if the rebuilt list still reaches that far; the line's own
        // text is set afterwards in either case.
        if (line->DetalleItem >= 0 && line->DetalleItem < SelectDescripcion->count())
          SelectDescripcion->setCurrentIndex(line->DetalleItem);
        SelectDescripcion->setCurrentText(QString::fromStdString(line->DetalleDescr.str()));
      }
    }
  }
  ActiveOtros();
  if (show) {
    ItemsPanel->show();
    ItemsPanel->raise();
    SetFocusHInt(EditCode);
  }
  ActiveEmulation(true);
  // Comes after the panel is shown, because the state of the buttons depends on the row being
  // visible and on its code.
  CheckStatusBotones(false, false);
}

// The rectangle is in the viewport's coordinates and is moved by the viewport's origin. Each field
// follows its column, with 60 for a missing section and never less than 10. A third section of
// 100, with LIncrement 16 wide and LengthThumb 17, leaves 100 - 16 - 17 - 1 = 66 for the quantity.
// The height never falls below what EditCode asks for.
void TKelvoTrasladosForm::LayItemsPanel(const QRect& rect) {
  const QPoint origin = MasterItems->viewport()->geometry().topLeft();
  const int height = std::max(rect.height(), EditCode->sizeHint().height());
  ItemsPanel->setGeometry(origin.x() + rect.left(), origin.y() + rect.top(), MasterItems->width() - LengthThumb,
                          height);
  auto section = [this](int i) { return i < static_cast<int>(Sections.size()) ? Sections[i].Width : 60; };
  EditCode->setFixedWidth(std::max(10, section(0) - 2));
  EditDescripcion->setFixedWidth(std::max(10, section(1) - 2));
  SelectDescripcion->setFixedWidth(EditDescripcion->width());
  EditCantidad->setFixedWidth(std::max(10, section(2) - LIncrement->width() - LengthThumb - 1));
}

// The first resize event has an invalid old size and is skipped, as are those that arrive while
// the window is hidden.
void TKelvoTrasladosForm::resizeEvent(QResizeEvent* event) {
  TKelvoMainTransacciones::resizeEvent(event);
  if (isVisible() && event->oldSize().isValid() && event->oldSize() != event->size()) FormResize();
}

void TKelvoTrasladosForm::FormResize() {
  ResizeGrid();
  // Before the window is ready, or while a document loads, only the
  // columns follow the size.
  if (NoActivePanel || ItemsPanel->isHidden()) return;
  // The open row takes the list's new columns where it stands, keeping
  // what the clerk typed: the window also changes size by itself when a
  // field needs more room, and closing the row then would lose the entry.
  const int row = MasterItems->currentRow() >= 0 ? MasterItems->currentRow() : MasterItems->count() - 1;
  // With no row selected the last entry is used. An empty list gives a null item, and the panel
  // then stays where it is.
  if (QListWidgetItem* item = MasterItems->item(row)) LayItemsPanel(MasterItems->visualItemRect(item));
  ActiveOtros();
  RefreshStatus();
}

// Closes the row and drops everything typed in it. On a row already closed it returns at once and
// resets nothing, so callers may call it without checking. Callers that want to keep marks or
// warehouses of a line must set them after this call, as the insert button does.
void TKelvoTrasladosForm::DisablePanel() {
  if (!ItemsPanel->isVisible()) return;
  ItemsPanel->hide();
  ResetEntryState();
  PorcentFlete = Currency();
  for (TKelvoLookupCombo* combo : {EditCode, EditDescripcion}) {
    combo->Clear();
    if (nuxtor::TNUXTORTable* table = combo->LookupTable(); table != nullptr && table->Active()) table->First();
  }
  EditCantidad->SetInitText(Currency());
  EnabledOtros(true, Currency(), false);
  SelectDescripcion->clear();
  MasterItems->setFocus();
  // The marks are cleared on every line and not just the selected one, because the selection may
  // already have moved: on a click, currentRowChanged arrives before itemClicked.
  for (TDocumentEntry& entry : Lines.Entries) {
    if (!entry.Item) continue;
    entry.Item->IsModify = entry.Item->SameNodo = entry.Item->IsInsert = false;
  }
  SetComponentTag(ItemsPanel, 1);
  CleanSeriales(true);
  CleanOtrosMontos();
  PanelDeposito->hide();
  B_Aceptar001->setEnabled(false);
  B_Cancelar002->setEnabled(false);
  B_Detallado->setChecked(false);
  // The row's own warehouses fall back to those of the header. The target is reset only for
  // _Traslados.
  DepParticularOrigen = DepSource;
  VendedorParticular.clear();
  CtoCostoOrigen.clear();
  DepositoParticularOrigen->setText(DepositoSource->text());
  if (SourceOperacion == _Traslados) {
    DepParticularDestino = DepTarget;
    DepositoParticularDestino->setText(DepositoTarget->text());
  }
  MasterItems->viewport()->update();
}

void TKelvoTrasladosForm::InitBotonesMenu() {
  ShowToolButton(B_Reimpresion, true);
  MenuReimpresion->setVisible(true);
  B_Cargar011->setVisible(LoadTransaccion);
  B_Guardar012->setVisible(SaveTransaccion);
  B_Borrar010->setVisible(NoBlockItem);
  B_Insertar009->setVisible(AllowNewCode);
  ShowToolButton(B_CodeUnico, Settings().ActiveCodigoUnico);
  Menu_Cargar->setVisible(LoadTransaccion);
  Menu_Guardar->setVisible(SaveTransaccion);
  MenuBorrar->setVisible(NoBlockItem);
  MenuInsertar->setVisible(AllowNewCode);
  // The visible buttons side by side from the panel's left + 8, 4 apart.
  int left = 8;
  for (QPushButton* button : {B_Detalle008, B_Insertar009, B_Borrar010, B_Cargar011, B_Guardar012, B_Totalizar013,
                              B_CancelOp002, B_Salir016}) {
    // isHidden tells whether the button itself was hidden, also before the window is shown, when
    // isVisible would be false for all of them. A hidden button takes no room: with two buttons 80
    // wide and a hidden one between them, the places are 8 and 92.
    if (button->isHidden()) continue;
    button->move(left, button->y());
    left += button->width() + 4;
  }
  CheckStatusBotones(true, true);
}

// Gathers the form's state, lets BotonesState decide, and applies the answer to each button
// together with its menu entry. It keeps no state of its own, so it must be called again after the
// lines, the row's visibility or its code change. Pass refresh_cost when the lines' totals may
// have changed.
void TKelvoTrasladosForm::CheckStatusBotones(bool enable_edits, bool refresh_cost) {
  TBotonesInput in;
  in.Count = Lines.Count();
  in.RowVisible = ItemsPanel->isVisible();
  in.RowHasCode = !EditCode->text().isEmpty();
  in.DropDownCode = DropDownCode;
  in.EnableEdits = enable_edits;
  in.NoBlockItem = NoBlockItem;
  in.AllowNewCode = AllowNewCode;
  in.AllowNegative = AllowNegative;
  const TBotonesState state = BotonesState(in);
  B_Borrar010->setEnabled(state.Borrar);
  MenuBorrar->setEnabled(state.Borrar);
  B_Insertar009->setEnabled(state.Insertar);
  MenuInsertar->setEnabled(state.Insertar);
  B_Totalizar013->setEnabled(state.Totalizar);
  MenuTotalizar->setEnabled(state.Totalizar);
  B_Guardar012->setEnabled(state.Guardar);
  Menu_Guardar->setEnabled(state.Guardar);
  B_Consolidar->setEnabled(state.Consolidar);
  B_Detalle008->setEnabled(state.Detalle);
  MenuDetalle->setEnabled(state.Detalle);
  if (refresh_cost) UpdateStatusCosto();
  // The rule may give no answer for the source warehouse, and the field then stays as it is.
  if (state.DepositoSource) DepositoSource->setEnabled(*state.DepositoSource);
}

// Common click of the tool buttons and menus, chosen by the sender's component tag. A tag without
// a case, such as 8, does nothing.
void TKelvoTrasladosForm::B_Salir016Click(QObject* sender) {
  switch (ComponentTag(sender)) {
    case 0: {
      std::string code;
      // With the row closed the code comes from the selected line. With the row open, or no line
      // selected, GetRealCode supplies it.
      if (const RegItemsProducto* line = SelectedLine(); line != nullptr && !ItemsPanel->isVisible())
        code = line->RealCode.str();
      else
        code = GetRealCode();
      if (code.empty()) return;
      try {
        if (PrepareInfoWindow()) InfoWindow()->ShowDetalleItem(code);
      } catch (const std::exception&) {
        // The detail is a look only: a failure shows nothing.
      }
      return;
    }
    // The order matters: DisablePanel clears the marks of all lines and resets the particular
    // warehouses, salesman and cost centre, so the line's values and marks are set after it.
    // MasterItemsSelected comes last and opens the row, as it is closed by then and the line is
    // marked.
    case 1: {
      RegItemsProducto* line = SelectedLine();
      if (line == nullptr) return;
      DisablePanel();
      DepParticularOrigen = line->DepositoUpdateS;
      DepParticularDestino = line->DepositoUpdateD;
      VendedorParticular = line->VendedorAsignado.str();
      CtoCostoOrigen = line->CentroDeCosto.str();
      line->IsModify = line->IsInsert = true;
      line->SameNodo = false;
      ModifyRegistro(MasterItems->currentRow());
      MasterItems->viewport()->update();
      MasterItemsSelected();
      return;
    }
    case 2: {
      if (!CanDeleteItems()) return;
      const int row = MasterItems->currentRow();
      if (row >= 0 && row < Lines.Count() && Lines.Entries[row].Item) {
        // The key is read before the line goes, since its serials and components are found by it
        // and the item can't be read after RemoveLine.
        const int32_t key = Lines.Entries[row].Item->RandomPosTran;
        DeleteSeriales(key, false);
        DeleteCompuestos(key);
        DisablePanel();
        Lines.RemoveLine(row);
        RefreshLines();
        // Selects the line above the deleted one: deleting row 3 selects row 2, and deleting row 0
        // stays at 0.
        MasterItems->setCurrentRow(std::max(0, row - 1));
      } else {
        DeleteSelection();
      }
      CheckStatusBotones(true, true);
      // A count of 1 means that only the placeholder is left.
      if (Lines.Count() <= 1) ActiveItemsVisor(true, -1);
      MasterItemsSelected();
      return;
    }
    case 3:
      if (!LoadOperacionVentasFromTraslados()) LoadItems(true);
      return;
    case 4: SaveItems(); return;
    case 5: ActiveInventario(true, false); return;
    case 6: CloseWindow(); return;
    case 7: LoadItems(false); return;
    case 9: CleanTransaccion(); return;
    case 10: ActivarCostosOperacion(); return;
    default: return;
  }
}

// Each check returns before anything is posted. The document is cleared only when PostConsumiendo
// succeeds; on failure the lines stay, and message 41 is shown only if consumo_fallido_ is not
// set.
void TKelvoTrasladosForm::SaveItems() {
  if (!EnabledGuardar_Cargar() || !AllowSaveTransaction()) return;
  if (CompuestosModificados()) return;
  // The sources are consumed inside the parking's own transaction.
  if (PostConsumiendo(2, true)) {
    CleanTransaccion();
  } else if (!consumo_fallido_) {
    UsersMessage(41);
  }
}

// Empties the document and leaves the entry row ready. NoActivePanel is held on meanwhile because
// setCurrentRow can run MasterItemsSelected, which would open the row over a list still being
// emptied. It must be off again before the last MasterItemsSelected, or the row would not open.
void TKelvoTrasladosForm::CleanTransaccion() {
  TKelvoMainTransacciones::CleanTransaccion();
  NoActivePanel = true;
  DeleteSelection();
  DisablePanel();
  Lines.Clear();
  RefreshLines();
  MasterItems->setCurrentRow(0);
  NoActivePanel = false;
  PaginasDocumento = 0;
  if (KelvoTotales != nullptr) {
    KelvoTotales->ClearBasico();
    KelvoTotales->ClearTransformacion();
  }
  UpdateStatusCosto();
  // The empty list's entry row opens again, so the clerk types the next
  // document's first code at once and keys never land on a hidden field.
  MasterItemsSelected();
  EditCode->setFocus();
}

// Draws the quantity right-aligned in the column that starts just after rect and ends at right.
// The number is formatted to a width of 15 and its padding trimmed, so the alignment comes from
// drawText. A line without _Decimal shows no decimals.
void TKelvoTrasladosForm::PrintCantidadPrecio(QPainter& canvas, int right, QRect rect, const RegItemsProducto& line) {
  rect.setLeft(rect.right() + 1);
  rect.setRight(right);
  const int decimals = line._Decimal ? Settings().DecimalAllowCtd : 0;
  const QString text = QString::fromStdString(TrimI(Format("%15.*N", {decimals, line.Cantidad}), false, '\0'));
  const QRect area(rect.left(), rect.top() + 2, rect.width() - 4, rect.height() - 2);
  canvas.drawText(area, Qt::AlignRight | Qt::AlignTop, text);
}

// Variant for lists with a cost column. With rect ending at 279 and sections of 60 and 70, the
// quantity runs from 280 to 340 and the cost from 340 to 410, or to the viewport's end if that
// comes first. _Decimal affects only the quantity; the cost uses DecimalAllowMto.
void TKelvoTrasladosForm::PrintCantidadYCosto(QPainter& canvas, QRect rect, const RegItemsProducto& line) {
  auto draw = [&](int from, int to, const std::string& text) {
    canvas.drawText(QRect(from, rect.top() + 2, to - from - 4, rect.height() - 2), Qt::AlignRight | Qt::AlignTop,
                    QString::fromStdString(TrimI(text, false, '\0')));
  };
  const int quantity_left = rect.right() + 1;
  const int quantity_right = quantity_left + (Sections.size() > 2 ? Sections[2].Width : 60);
  const int cost_right =
      std::min(quantity_right + (Sections.size() > 3 ? Sections[3].Width : 60), MasterItems->viewport()->width() - 1);
  const int decimals = line._Decimal ? Settings().DecimalAllowCtd : 0;
  draw(quantity_left, quantity_right, Format("%15.*N", {decimals, line.Cantidad}));
  draw(quantity_right, cost_right, Format("%15.*N", {Settings().DecimalAllowMto, line.CostoPrecio}));
}

// Adds an editable value field and a separator at the end of the entry row, which owns both; the
// separator is handed back through the parameter. The panel's layout must be a QHBoxLayout, as the
// cast doesn't check it.
QComboBox* TKelvoTrasladosForm::AddCampoValor(QWidget*& separator) {
  auto* row = static_cast<QHBoxLayout*>(ItemsPanel->layout());
  auto* line = new QFrame(ItemsPanel);
  line->setObjectName("Separator3");
  line->setFrameShape(QFrame::VLine);
  separator = line;
  auto* field = new QComboBox(ItemsPanel);
  field->setObjectName("SelectCostoPrecio");
  field->setEditable(true);
  // A field to type in: no list to drop.
  field->setStyleSheet("QComboBox::drop-down { width: 0px; border: 0px; }");
  // The combo and its inner line edit both carry tag 6, so a key reports the same field from
  // either. ProcessUpKey takes 6 back to the quantity.
  SetComponentTag(field, 6);
  SetComponentTag(field->lineEdit(), 6);
  row->addWidget(line);
  row->addWidget(field);
  return field;
}

// To be called after LayItemsPanel, whose quantity width it replaces. The added field is now the
// last one, so it gives up the scroll bar's width instead of the quantity: sections of 100 and 90,
// with LIncrement 16 wide and LengthThumb 17, give 83 and 73.
void TKelvoTrasladosForm::AjustarCampoValor(QComboBox* field) {
  auto section = [this](int i) { return i < static_cast<int>(Sections.size()) ? Sections[i].Width : 60; };
  EditCantidad->setFixedWidth(std::max(10, section(2) - LIncrement->width() - 1));
  field->setFixedWidth(std::max(10, section(3) - LengthThumb));
  field->setFixedHeight(EditCode->height());
  field->setEnabled(EditCantidad->isEnabled());
}

// Works the totals out again from Lines, so CostoOperacion and the two labels agree after each
// call.
void TKelvoTrasladosForm::UpdateStatusCosto() {
  const TCostoStatus status = CostoStatus(Lines.Costo(), Lines.Cantidad(), Settings().DecimalAllowMto);
  CostoOperacion = status.Costo;
  Label_Costo->setText(QString::fromStdString(status.LabelCosto));
  LabelItems->setText(QString::fromStdString(status.LabelItems));
}

// NodosProducto, when set, takes the memo before the selected line does. Blank lines are dropped
// and the rest moved up: "a", "", "b" fills slots 0 and 1. The limit counts the lines read, blanks
// included, so text after the 21st is not kept.
void TKelvoTrasladosForm::GrabarMemoDetalle(const std::vector<std::string>& memo_lines) {
  RegItemsProducto* line = NodosProducto ? NodosProducto.get() : SelectedLine();
  if (line == nullptr) return;
  line->DetalleMemo = {};
  int n = 0;
  for (int i = 0; i < kMemoLines && i < static_cast<int>(memo_lines.size()); ++i) {
    if (memo_lines[i].empty()) continue;
    line->DetalleMemo[n++] = memo_lines[i].substr(0, kMemoLineLength);
  }
}

// Unlike the overload above, this one stops at the first blank line: "a", "", "b" keeps only "a".
// A description that starts with "?" also takes the first memo line as its text. The memo box is
// emptied even when there is no line to store into.
void TKelvoTrasladosForm::GrabarMemoDetalleCampo(const std::string& field_text) {
  if (MemoDetalle == nullptr) return;
  RegItemsProducto* line = NodosProducto ? NodosProducto.get() : SelectedLine();
  const std::vector<std::string> memo = DetalleLines(field_text);
  if (line != nullptr) {
    if (line->DetalleDescr.str().starts_with("?") && !memo.empty() && !memo[0].empty())
      line->DetalleDescr = "?" + memo[0];
    line->DetalleMemo = {};
    for (int i = 0; i < kMemoLines && i < static_cast<int>(memo.size()) && !memo[i].empty(); ++i)
      line->DetalleMemo[i] = memo[i].substr(0, kMemoLineLength);
  }
  MemoDetalle->MemoKelvo1->clear();
}

// Goes the other way from its namesake: it fills the memo box from the line, leaving out empty
// slots.
void TKelvoTrasladosForm::GrabarMemoDetalle(const RegItemsProducto& line) {
  if (MemoDetalle == nullptr) return;
  QStringList lines;
  for (const auto& text : line.DetalleMemo)
    if (!text.str().empty()) lines << QString::fromStdString(text.str());
  MemoDetalle->MemoKelvo1->setPlainText(lines.join('\n'));
}

// While _DropDown is set, Enter and Up in the code and description fields do nothing in
// ProcessReturn and ProcessUpKey, as the open list has the keys. The refresh makes the list show
// the table's current records.
void TKelvoTrasladosForm::DepositoSourceDropDown(TKelvoLookupCombo* combo) {
  _DropDown = true;
  EnabledDisablesEx(combo->objectName().toStdString(), 0);
  if (nuxtor::TNUXTORTable* table = combo->LookupTable(); table != nullptr && table->Active()) table->Refresh();
  DropDownCode = combo == EditCode;
}

// _DropDown is cleared before any check, so closing the list without a choice also gives the keys
// back to the row.
void TKelvoTrasladosForm::DepositoSourceCloseUp(TKelvoLookupCombo* combo, bool selected) {
  _DropDown = false;
  nuxtor::TNUXTORTable* table = combo->LookupTable();
  if (!selected || table == nullptr || !table->Active() || table->IsEmpty()) return;
  const int32_t code = table->FieldByName("FDP_CODIGO")->AsInteger();
  // Tag 0 is the source warehouse, anything else the target. A choice also replaces the row's
  // particular warehouse. The dependent list is updated from the target for _Traslados and from
  // the source for other operations.
  if (ComponentTag(combo) == 0) {
    DepSource = DepParticularOrigen = code;
    if (SourceOperacion != _Traslados) UpdateDepositosDestinos(0);
  } else {
    DepTarget = DepParticularDestino = code;
    if (SourceOperacion == _Traslados) UpdateDepositosDestinos(1);
  }
}
