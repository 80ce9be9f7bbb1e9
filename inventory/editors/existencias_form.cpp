/*
 * Shows and edits one product's stock as a grid with a floating line editor, and hands limits and
 * totals back through a TStockFigures it only points to. The adapter at the end copies the product
 * screen's context into the window before running it; showing it then loads the figures, reads the
 * warehouses and has StockLines build the lines. An edit goes from the panel into the lines, from
 * which grid and totals are redrawn, so the lines and not the cells hold the data. Closing writes
 * the figures back and is refused while a line is open. The stock table is written separately, by
 * the adapter's SaveData.
 */
#include "inventory/editors/existencias_form.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/menu_tables.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "core/system_messages.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/shown_event_filter.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

constexpr int kColumns = 4;

// The "*" takes the decimals from the first argument and the value from the second; the padding of
// the 20 character width is trimmed off.
std::string Amount(Currency value, int decimals) { return TrimI(Format("%20.*N", {decimals, value}), false, '\0'); }

// The default range is read from the control, changed and set back. Only EditNumber asks for the
// negative minimum, so a line may hold negative stock while the other boxes keep the control's own
// minimum.
TKelvoNumberEdit* NumberEdit(QWidget* parent, const char* name, int decimals, bool negative = false) {
  auto* edit = new TKelvoNumberEdit(parent);
  edit->setObjectName(name);
  TKelvoNumberObject range = edit->KelvoNumberObject();
  if (negative) range.SetMinValor(Curr("-999999999"));
  range.SetMaxValor(Curr("999999999"));
  edit->SetKelvoNumberObject(range);
  edit->KelvoNumberObject().SetDecimales(decimals);
  return edit;
}

std::string StockName() { return SinPuntos(Settings().NameExistencia); }

}  // namespace

// With a minimum of 10, a maximum of 4 comes back as 10 and one of 25 stays 25. A maximum left at
// zero rises to the minimum too.
Currency LimitMaxima(Currency minima, Currency maxima) { return maxima < minima ? minima : maxima; }

// Builds the controls once, with nothing in them that depends on the product: the column titles
// are set by ShowLines, and the decimals, visibility and read-only states by showEvent.
TKelvoExistenciasForm::TKelvoExistenciasForm(TKelvoDataModules& modules, QWidget* parent)
    : TEForm(parent), modules_(modules) {
  setObjectName("KelvoExistenciasForm");
  const std::string name = StockName();
  setWindowTitle(QString::fromStdString(name));
  auto* layout = new QVBoxLayout(this);
  ListProductos = new QTableWidget(0, kColumns, this);
  ListProductos->setObjectName("ListProductos");
  ListProductos->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListProductos->setSelectionMode(QAbstractItemView::SingleSelection);
  ListProductos->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListProductos->verticalHeader()->hide();
  ListProductos->horizontalHeader()->setStretchLastSection(true);
  for (int column = 0; column < kColumns; ++column) ListProductos->setColumnWidth(column, column == 0 ? 200 : 150);
  ListProductos->installEventFilter(this);
  layout->addWidget(ListProductos, 1);

  // The panel is a child of the viewport, so EnabledList can use the rectangle from visualItemRect
  // as its geometry without converting coordinates.
  PanelEdit = new QWidget(ListProductos->viewport());
  PanelEdit->setObjectName("PanelEdit");
  PanelEdit->setAutoFillBackground(true);
  auto* line = new QHBoxLayout(PanelEdit);
  line->setContentsMargins(0, 0, 0, 0);
  EditNumber = NumberEdit(PanelEdit, "EditNumber", Settings().DecimalAllowCtd, true);
  EditPuesto = new QLineEdit(PanelEdit);
  EditPuesto->setObjectName("EditPuesto");
  EditPuesto->setMaxLength(40);
  line->addWidget(EditNumber);
  line->addWidget(EditPuesto);
  EditNumber->installEventFilter(this);
  EditPuesto->installEventFilter(this);
  PanelEdit->hide();

  auto* panel = new QWidget(this);
  panel->setObjectName("Panel1");
  auto* grid = new QGridLayout(panel);
  auto labelled = [&](int row, int column, const std::string& caption, TKelvoNumberEdit* edit) {
    auto* label = new QLabel(QString::fromStdString(caption), panel);
    label->setBuddy(edit);
    grid->addWidget(label, row, column);
    grid->addWidget(edit, row, column + 1);
    return label;
  };
  const int ctd = Settings().DecimalAllowCtd;
  E_Minima = NumberEdit(panel, "E_Minima", ctd);
  E_Maxima = NumberEdit(panel, "E_Maxima", ctd);
  E_Detallado = NumberEdit(panel, "E_Detallado", ctd);
  labelled(0, 0, name + " Mínima :", E_Minima);
  labelled(1, 0, name + " Máxima :", E_Maxima);
  QLabel* detail = labelled(2, 0, name + " Detallada :", E_Detallado);
  E_Detallado->setReadOnly(true);
  // The box carries its caption label as a property, so that showEvent can show or hide the two
  // together without a member for the label.
  E_Detallado->setProperty("KelvoDetallado", QVariant::fromValue(static_cast<QObject*>(detail)));
  auto* inquiry = new QGroupBox("Sólo consulta", panel);
  auto* inquiry_grid = new QGridLayout(inquiry);
  int row = 0;
  // Each tuple holds the address of a member pointer, so the loop creates a box and stores it in
  // its member at once. The row advances only in the second addWidget, which keeps caption and box
  // on one line.
  for (auto [edit, object, caption] :
       {std::tuple{&E_Pedido, "E_Pedido", "Menu_OrdenesCompra"}, std::tuple{&E_Comprometido, "E_Comprometido", "Menu_Pedidos"},
        std::tuple{&E_Apartado, "E_Apartado", "Menu_Apartados"}}) {
    *edit = NumberEdit(inquiry, object, ctd);
    (*edit)->setReadOnly(true);
    inquiry_grid->addWidget(new QLabel(QString::fromStdString(SinAmpersand(MenuCaption(caption), false)) + ":", inquiry),
                            row, 0);
    inquiry_grid->addWidget(*edit, row++, 1);
  }
  grid->addWidget(inquiry, 0, 2, 3, 2);
  auto* replenish = new QGroupBox("Datos para la reposición", panel);
  auto* replenish_grid = new QGridLayout(replenish);
  Edit_DiasEntrega = NumberEdit(replenish, "Edit_DiasEntrega", 0);
  Edit_NoCompras = NumberEdit(replenish, "Edit_NoCompras", 0);
  replenish_grid->addWidget(new QLabel("Dias Entrega Mercancia :", replenish), 0, 0);
  replenish_grid->addWidget(Edit_DiasEntrega, 0, 1);
  replenish_grid->addWidget(new QLabel("Número de compras al año :", replenish), 1, 0);
  replenish_grid->addWidget(Edit_NoCompras, 1, 1);
  grid->addWidget(replenish, 3, 0, 2, 2);
  auto* totals = new QGroupBox(panel);
  auto* totals_grid = new QGridLayout(totals);
  totals_grid->addWidget(new QLabel(QString::fromStdString("Total " + Settings().NameExistencia), totals), 0, 0);
  LabelExistencia = new QLabel(totals);
  LabelExistencia->setObjectName("LabelExistencia");
  totals_grid->addWidget(LabelExistencia, 0, 1);
  auto* cost_caption = new QLabel("Total Costo  :", totals);
  cost_caption->setObjectName("LabelCostoExistencia");
  totals_grid->addWidget(cost_caption, 1, 0);
  LabelCosto = new QLabel(totals);
  LabelCosto->setObjectName("LabelCosto");
  totals_grid->addWidget(LabelCosto, 1, 1);
  LabelItems = new QLabel(totals);
  LabelItems->setObjectName("LabelItems");
  totals_grid->addWidget(LabelItems, 2, 0, 1, 2);
  grid->addWidget(totals, 3, 2, 2, 2);
  layout->addWidget(panel);
  auto* bottom = new QHBoxLayout;
  Warning_Existencia = new QLabel(
      QString::fromStdString(name + " sólo pueden ser modificadas a través de los módulos de transacciones."), this);
  Warning_Existencia->setObjectName("Warning_Existencia");
  Warning_Existencia->setStyleSheet("color: red");
  bottom->addWidget(Warning_Existencia, 1);
  B_Aceptar001 = new QPushButton("&Aceptar", this);
  B_Aceptar001->setObjectName("B_Aceptar001");
  bottom->addWidget(B_Aceptar001);
  layout->addLayout(bottom);
  connect(B_Aceptar001, &QPushButton::clicked, this, [this] { done(mrOk); });
  // Leaving a limit: the maximum never below the minimum.
  for (TKelvoNumberEdit* edit : {E_Minima, E_Maxima})
    connect(edit, &QLineEdit::editingFinished, this, [this] {
      // Runs on leaving either box, and it is the maximum that moves: raising the minimum to 12
      // over a maximum of 10 makes both 12.
      E_Maxima->SetInitText(LimitMaxima(E_Minima->Value(), E_Maxima->Value()));
    });
  resize(820, 520);
}

TKelvoExistenciasForm::~TKelvoExistenciasForm() = default;

// Shows no decimals when the product takes none, otherwise those set for quantities. Only the text
// is affected; the line keeps its full value.
std::string TKelvoExistenciasForm::Quantity(Currency value) const {
  return Amount(value, SinDecimales ? 0 : Settings().DecimalAllowCtd);
}

// Both lists are emptied before the first return, so a product without warehouses gets two empty
// lists and not those of the product shown before.
void TKelvoExistenciasForm::ReadWarehouses() {
  Source.Warehouses.clear();
  Source.Forbidden.clear();
  if (!Source.OkDepositos) return;
  nuxtor::TNUXTORTable& warehouses = modules_.InventarioFiles.FDP_DEPOSITO;
  nuxtor::TNUXTORTable& flags = modules_.SistemaFiles.FUsersFlag;
  TTableStateGuard guard(warehouses);
  warehouses.Refresh();
  warehouses.SetIndexName("FDP_KEYDESCRIPCION");
  for (warehouses.First(); !warehouses.Eof(); warehouses.Next()) {
    TWarehouse warehouse;
    warehouse.Codigo = warehouses.FieldByName("FDP_CODIGO")->AsInteger();
    warehouse.Descripcion = warehouses.FieldByName("FDP_DESCRIPCION")->AsString();
    warehouse.Status = warehouses.FieldByName("FDP_STATUS")->AsBoolean();
    Source.Warehouses.push_back(warehouse);
  }
  // OkNodoDeposito: once per warehouse, not per line.
  if (!flags.Active()) return;
  TTableStateGuard flags_guard(flags);
  flags.SetIndexName("");
  // The key is the user, the text "2" and the warehouse code as text. Finding the row is enough to
  // mark the warehouse as forbidden; its contents are not read.
  for (const TWarehouse& warehouse : Source.Warehouses)
    if (flags.FindKey({nuxtor::Variant(Settings().ActiveUser), nuxtor::Variant("2"),
                       nuxtor::Variant(std::to_string(warehouse.Codigo))}))
      Source.Forbidden.insert(warehouse.Codigo);
}

// The warehouses are read again on each call, before the build that uses them, and a closed stock
// table is passed as null. The grid is redrawn before the result is looked at, so it agrees with
// the lines even when the build fails and a message follows.
bool TKelvoExistenciasForm::ActiveBodegas(bool keep) {
  ReadWarehouses();
  nuxtor::TNUXTORTable& stock = modules_.InventarioFiles.FT_INVDEPO;
  const StockLines::TBuild built = Lines.ActiveBodegas(keep, Source, stock.Active() ? &stock : nullptr);
  ShowLines();
  if (built == StockLines::TBuild::SinLotes) {
    ::UsersMessage(22);
  } else if (built == StockLines::TBuild::SinMatriz) {
    MessageDlg("La matriz del inventario no ha sido configurada. Seleccione la opción de " +
                   SinAmpersand(MenuCaption("Menu_Categorias"), false),
               mtWarning, mbOK);
  }
  return built == StockLines::TBuild::Built;
}

// Redraws headings, cells and totals from the lines. Kind 1 is lots and kind 2 a matrix: with
// warehouses the description leads and the lot or cell goes last, without them the two swap
// places. Only the plain kind has a Status column.
void TKelvoExistenciasForm::ShowLines() {
  const int lot = Source.IncludeLote;
  const bool warehouses = Source.OkDepositos;
  const std::string matrix = DescripMatriz;
  std::array<std::string, kColumns> titles{"Descripción", StockName(), "Puesto", "Status"};
  if (lot == 1) titles = {warehouses ? "Descripción" : "Lote", StockName(), "Precio", warehouses ? "Lote" : "Descripción"};
  if (lot == 2) titles = {warehouses ? "Descripción" : matrix, StockName(), "Puesto", warehouses ? matrix : "Descripción"};
  for (int column = 0; column < kColumns; ++column)
    ListProductos->setHorizontalHeaderItem(column, new QTableWidgetItem(QString::fromStdString(titles[static_cast<size_t>(column)])));
  const std::vector<TExistencia>& lines = Lines.Lines();
  ListProductos->setRowCount(static_cast<int>(lines.size()));
  for (size_t i = 0; i < lines.size(); ++i) {
    const TExistencia& l = lines[i];
    const std::string text = l.Texto.substr(0, 60);
    const std::string price = Amount(l.PrecioE, Settings().DecimalAllowMto);
    std::array<std::string, kColumns> cells{text, Quantity(l.Existencia), l.Puesto, l.Activo ? "Activo" : "Inactivo"};
    // The braces build a new array before it is assigned, so cells[1], the formatted stock, can
    // still be read from the old one.
    if (lot == 1) cells = {warehouses ? text : l.LoteE, cells[1], price, warehouses ? l.LoteE : text};
    if (lot == 2) cells = {warehouses ? text : l.LoteE, cells[1], l.Puesto, warehouses ? l.LoteE : text};
    for (int column = 0; column < kColumns; ++column) {
      auto* item = new QTableWidgetItem(QString::fromStdString(cells[static_cast<size_t>(column)]));
      if (column == 1 || (lot == 1 && column == 2)) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      ListProductos->setItem(static_cast<int>(i), column, item);
    }
  }
  ListProductos->setEnabled(!lines.empty());
  if (!lines.empty()) {
    // Keeps the selection within the lines: among 3 lines, row 5 would become 2, and no selection
    // (-1) becomes 0. The check for lines comes first because clamp needs an upper bound that is
    // not below the lower one.
    ListProductos->setCurrentCell(std::clamp(ListProductos->currentRow(), 0, static_cast<int>(lines.size()) - 1), 0);
  }
  TotalizarExistencias();
}

// The cost shown adds the CostoDetallado part, which depends on the capacity, to the cost of the
// lines; WriteFigures hands back only the latter. The item count is read from the grid and hidden
// for zero or one row.
void TKelvoExistenciasForm::TotalizarExistencias() {
  LabelExistencia->setText(QString::fromStdString(Quantity(Lines.TotExistencia())));
  E_Detallado->SetInitText(Lines.TotDetallada());
  LabelCosto->setText(QString::fromStdString(
      Amount(Lines.TotalCostoInv() + Lines.CostoDetallado(SourceCapacity), Settings().DecimalAllowMto)));
  const int count = ListProductos->rowCount();
  LabelItems->setText(QString("Items : %1").arg(count));
  LabelItems->setVisible(count > 1);
}

// Opens the line editor over the current row. It stays closed on consultation and without a valid
// row. It also stays closed for a lot line of a moved product, because the stock is locked there
// and the second box shows a price that cannot be typed here.
void TKelvoExistenciasForm::EnabledList() {
  const int row = ListProductos->currentRow();
  if (Source.InInfoShow || row < 0 || row >= static_cast<int>(Lines.Lines().size())) return;
  const bool moved = Source.Operation == 2 && NoModify;
  if (moved && Source.IncludeLote == 1) return;
  const TExistencia& line = Lines.Lines()[static_cast<size_t>(row)];
  ActualNodo = row;
  ModList = true;
  const QRect rect = ListProductos->visualItemRect(ListProductos->item(row, 1));
  // The panel starts at the stock column. Its 298 pixels span the stock and location columns at
  // their initial 150 each; a lot line gets 150, the stock column alone.
  PanelEdit->setGeometry(rect.left(), rect.top(), Source.IncludeLote == 1 ? 150 : 298, rect.height() + 4);
  EditNumber->setReadOnly(moved);
  EditNumber->SetInitText(line.Existencia);
  EditPuesto->setEnabled(Source.IncludeLote != 1);
  EditPuesto->setText(QString::fromStdString(
      Source.IncludeLote == 1 ? Amount(line.PrecioE, Settings().DecimalAllowMto) : line.Puesto));
  PanelEdit->show();
  PanelEdit->raise();
  if (moved) {
    EditPuesto->setFocus();
  } else {
    EditNumber->setFocus();
    EditNumber->selectAll();
  }
}

// Closes the editor and keeps what was typed whichever key closed it, Esc included. The values go
// to ActualNodo, the line noted on opening, not to whatever row is current now. The current row is
// remembered because ShowLines replaces the cells and may move the selection.
void TKelvoExistenciasForm::DisableList() {
  if (PanelEdit->isVisible() && ActualNodo >= 0 && ActualNodo < static_cast<int>(Lines.Lines().size())) {
    TExistencia& line = Lines.Lines()[static_cast<size_t>(ActualNodo)];
    // A read-only box means the stock is locked, so the line keeps its own figure. Otherwise the
    // typed value is kept to four decimals.
    if (!EditNumber->isReadOnly()) line.Existencia = EditNumber->Value().RoundTo(4);
    if (Source.IncludeLote != 1) line.Puesto = EditPuesto->text().toStdString();
  }
  PanelEdit->hide();
  ModList = false;
  const int row = ListProductos->currentRow();
  ShowLines();
  if (row >= 0) ListProductos->setCurrentCell(row, 0);
  ListProductos->setFocus();
}

// Does nothing without Figures. Limits and replenishment data are written in any case, but stock,
// detail and cost only when there are lines, so an empty list leaves the caller's earlier totals
// as they were.
void TKelvoExistenciasForm::WriteFigures() {
  if (Figures == nullptr) return;
  E_Maxima->SetInitText(LimitMaxima(E_Minima->Value(), E_Maxima->Value()));
  Figures->Minima = E_Minima->Value();
  Figures->Maxima = E_Maxima->Value();
  // Scaled() counts ten-thousandths: 15 days are held as 150000 and come out as 15. The integer
  // division drops any fraction.
  Figures->DiasEntrega = static_cast<int32_t>(Edit_DiasEntrega->Value().Scaled() / 10000);
  Figures->ComprasAno = static_cast<int32_t>(Edit_NoCompras->Value().Scaled() / 10000);
  if (Lines.Empty()) return;
  Figures->Existencia = Lines.TotExistencia();
  Figures->Detallada = Lines.TotDetallada();
  Figures->TotalCostoInv = Lines.TotalCostoInv();
}

// Also lifts the NoModify lock, which the adapter's Show sets again from the next product's
// figures.
void TKelvoExistenciasForm::CleanForm() {
  Lines.Clear();
  ListProductos->setRowCount(0);
  ListProductos->setEnabled(false);
  for (TKelvoNumberEdit* edit :
       {E_Minima, E_Maxima, E_Detallado, E_Pedido, E_Comprometido, E_Apartado, Edit_DiasEntrega, Edit_NoCompras})
    edit->SetInitText(Currency());
  NoModify = false;
  HasShow = false;
}

// Loads the window from Source, Figures and the flags, so they must be set before it is shown.
// Spontaneous events, such as a restore by the window system, stop early: loading again would
// overwrite limits typed but not yet written back.
void TKelvoExistenciasForm::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  if (event->spontaneous()) return;
  // SinDecimales can change from one product to the next, so the decimals are set at each showing
  // and not just in the constructor.
  const int decimals = SinDecimales ? 0 : Settings().DecimalAllowCtd;
  for (TKelvoNumberEdit* edit : {E_Pedido, E_Comprometido, E_Apartado, E_Minima, E_Maxima, E_Detallado, EditNumber})
    edit->KelvoNumberObject().SetDecimales(decimals);
  if (Figures != nullptr) {
    E_Minima->SetInitText(Figures->Minima);
    E_Maxima->SetInitText(Figures->Maxima);
    E_Pedido->SetInitText(Figures->OrdenCompra);
    E_Comprometido->SetInitText(Figures->Pedido);
    E_Apartado->SetInitText(Figures->Apartado);
    Edit_DiasEntrega->SetInitText(Currency::FromInteger(Figures->DiasEntrega));
    Edit_NoCompras->SetInitText(Currency::FromInteger(Figures->ComprasAno));
  }
  for (TKelvoNumberEdit* edit : {E_Minima, E_Maxima, Edit_DiasEntrega, Edit_NoCompras})
    edit->setReadOnly(Source.InInfoShow);
  E_Detallado->setVisible(OkDetallado);
  if (auto* label = qobject_cast<QLabel*>(E_Detallado->property("KelvoDetallado").value<QObject*>()))
    label->setVisible(OkDetallado);
  Warning_Existencia->setVisible(NoModify);
  LabelCosto->setVisible(CostoVisible);
  findChild<QLabel*>("LabelCostoExistencia")->setVisible(CostoVisible);
  // Lines left from an earlier showing are refreshed with their typed values kept; only an empty
  // list is built from scratch.
  ActiveBodegas(!Lines.Empty());
  if (ListProductos->isEnabled()) {
    ListProductos->setFocus();
  } else {
    E_Minima->setFocus();
  }
}

// Returning true swallows the key, false leaves it to the control. Enter on the list opens the
// editor or, if a line is open, closes it.
bool TKelvoExistenciasForm::FormEventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return TEForm::FormEventFilter(watched, event);
  const int key = static_cast<QKeyEvent*>(event)->key();
  const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
  const bool leave = key == Qt::Key_Escape || key == Qt::Key_Up || key == Qt::Key_Down;
  if (watched == ListProductos) {
    if (enter) {
      if (ModList) {
        DisableList();
      } else {
        EnabledList();
      }
      return true;
    }
    if (ModList && leave) {
      DisableList();
      // Up and Down close the editor and still reach the list, which moves the selection. Esc
      // stops here, so it closes the line and not the window.
      return key == Qt::Key_Escape;
    }
    if (key == Qt::Key_Escape) return TEForm::FormEventFilter(watched, event);
    return false;  // the list's own keys move the selection
  }
  if (watched == EditNumber || watched == EditPuesto) {
    // Enter goes from stock to location, except on a lot line: its second box is disabled, so
    // Enter closes the editor at once.
    if (enter && watched == EditNumber && Source.IncludeLote != 1) {
      EditPuesto->setFocus();
      EditPuesto->selectAll();
      return true;
    }
    if (enter || leave) {
      DisableList();
      return true;
    }
    return false;
  }
  return TEForm::FormEventFilter(watched, event);
}

// The figures are written whatever the result is, not just for mrOk.
void TKelvoExistenciasForm::done(int result) {
  if (ModList) return;  // FormCloseQuery: not while a line is open
  WriteFigures();
  TEForm::done(result);
}

// --- The product screen's interface ---

namespace {

class TExistenciasEditor : public TStockEditor {
 public:
  TExistenciasEditor(TKelvoDataModules& modules, const TProductEditors& editors)
      : modules_(modules), editors_(editors), form_(std::make_unique<TKelvoExistenciasForm>(modules)) {
    new TShownEventFilter(*form_);
  }

  // Fills the window first and runs it last, because showEvent reads these values as soon as exec
  // shows it. Average cost and lots are taken anew on each call, as zero and an empty list when
  // the screen has no such editor. The answer is true however the window was closed.
  bool Show(QWidget* owner, const TEditorContext& context) override {
    TKelvoExistenciasForm& f = *form_;
    TStockSource& s = f.Source;
    s.IncludeLote = context.CostKind;
    s.OkDepositos = context.Depositos;
    s.InInfoShow = context.ReadOnly;
    s.Operation = context.Operation;
    s.KeyProducto = context.Code;
    s.NameProduct = QString::fromStdString(context.Name).toUpper().toStdString();
    s.ProductActive = context.Active;
    s.CostoPromedio = editors_.Costos ? editors_.Costos->CostoPromedio() : Currency();
    s.Lots = editors_.Lotes ? editors_.Lotes->LotLines() : std::vector<TLotLine>();
    s.LotsEnabled = !s.Lots.empty();
    s.EjeX = static_cast<int>(MatrizEjeX.size());
    s.EjeY = static_cast<int>(MatrizEjeY.size());
    s.TallasX = CellTitles;
    f.DescripMatriz = DescripMatriz;
    f.Figures = Figures;
    f.NoModify = Figures != nullptr && Figures->NoModify;
    f.SourceCapacity = context.Capacidad;
    f.CostoVisible = !context.HideCostos;
    f.SinDecimales = context.SinDecimales;
    const Currency whole = context.Capacidad.TruncTo(0);
    // Detail applies to whole capacities above one: 12 qualifies, 2.5 fails the comparison with
    // its truncated value, and 1 is not greater than 1.
    f.OkDetallado = whole == context.Capacidad && whole > Curr("1");
    // Passing the flags keeps the form a window of its own; setParent with the owner alone would
    // turn it into a child widget inside the owner.
    if (owner != nullptr) f.setParent(owner, f.windowFlags());
    f.setWindowTitle(QString::fromStdString(context.Caption));
    f.exec();
    shown_ = true;
    return true;
  }
  bool Shown() const override { return shown_; }
  void CleanForm() override {
    form_->CleanForm();
    shown_ = false;
  }
  bool ListEnabled() const override { return !form_->Lines.Empty(); }
  // Writes nothing unless the window was shown since the last CleanForm and has lines, so a
  // product whose stock was never opened keeps its rows. The callback adds one audit entry for
  // each warehouse that StockLines reports.
  void SaveData(nuxtor::TNUXTORTable& stock, const std::string& code, bool, int) override {
    if (!shown_ || form_->Lines.Empty()) return;
    form_->Lines.SaveData(stock, code, [this](int32_t warehouse) {
      modules_.SistemaFiles.InsertAuditoria("KelvoExistenciasForm.SaveData", 853, warehouse, 0, 0);
    });
  }
  void CleanLote() override {
    form_->Lines.Clear();
    form_->TotalizarExistencias();
  }
  const StockLines* Lines() const override { return &form_->Lines; }
  TKelvoExistenciasForm& Form() { return *form_; }

 private:
  TKelvoDataModules& modules_;
  const TProductEditors& editors_;
  std::unique_ptr<TKelvoExistenciasForm> form_;
  bool shown_ = false;
};

}  // namespace

std::unique_ptr<TStockEditor> ExistenciasStockEditor(TKelvoDataModules& modules, const TProductEditors& editors) {
  return std::make_unique<TExistenciasEditor>(modules, editors);
}
