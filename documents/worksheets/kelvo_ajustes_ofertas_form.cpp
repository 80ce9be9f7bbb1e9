/*
 * Lets a clerk give many products one offer or presentation and later remove offers by
 * description. The kind chosen in the top panel, TipoAjuste, steers everything else: which column
 * can be typed, which inputs are enabled and the rules used to fill the rows. Rows enter the local
 * sheet table through the base form's fill or from a purchase, and their offer is then typed in
 * the grid or priced in a shared calculator. Totalizing gathers the controls into one
 * TOfferSheetData, hands it with the sheet to TOfferSheetApply, and clears the sheet only after
 * that succeeds. Loading from a purchase needs an empty sheet and totalizing needs a filled one,
 * so the row count is checked again after each change.
 */
#include "documents/worksheets/kelvo_ajustes_ofertas_form.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/cost_record.h"
#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/menu_tables.h"
#include "core/pascal_format.h"
#include "core/prompt_service.h"
#include "core/qt_text.h"
#include "core/settings.h"
#include "core/shell/app_exception.h"
#include "core/shell/document_browser.h"
#include "core/shell/window_factory.h"
#include "core/system_messages.h"
#include "core/widgets/interrupt_probe.h"
#include "core/widgets/kelvo_number_edit.h"
#include "engine/dataset/fields.h"
#include "inventory/pricing/windows/costos_form.h"
#include "documents/worksheets/offer_sheet_apply.h"
#include "documents/worksheets/offer_sheet_fill.h"
#include "documents/worksheets/worksheet_grid.h"
#include "documents/worksheets/worksheet_model.h"
#include "documents/worksheets/worksheet_row_calculator.h"

namespace {

const Currency kMaxOferta = Currency::Parse("9999999999999.99");

// Builds an amount box with two decimals and the common ceiling kMaxOferta. The box belongs to the
// parent, but the caller still has to place it in a layout.
TKelvoNumberEdit* Amount(QWidget* parent, const char* name) {
  auto* edit = new TKelvoNumberEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->KelvoNumberObject().SetDecimales(2);
  edit->KelvoNumberObject().SetMaxValor(kMaxOferta);
  edit->setMinimumWidth(110);
  return edit;
}

// Creates the button and appends it to the row at once, so the order of the calls is the order on
// screen. The caption is read as UTF-8 and may carry accents; the object name must stay Latin-1.
QPushButton* Button(QWidget* parent, QLayout* row, const char* name, const char* caption) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  button->setObjectName(QString::fromLatin1(name));
  row->addWidget(button);
  return button;
}

}  // namespace

TKelvoAjustesOfertasForm::TKelvoAjustesOfertasForm(TKelvoDataModules& modules, QWidget* parent)
    : TKelvoAjustesForm(modules, parent) {
  setObjectName(QStringLiteral("KelvoAjustesOfertasForm"));
  NoAllowSaveAjuste = true;
  const QString caption = QStringLiteral("Ofertas y Presentaciones ");
  setWindowTitle(caption);
  LabelTitulo->setText(caption);
  // The offer's name takes the warehouse's place: no warehouse here.
  Label_Deposito->hide();
  DepositoSource->hide();
  BuildOfferControls();
  KelvoWorkPrecios = new TKelvoCostosForm(this);
  KelvoWorkPrecios->setWindowTitle(caption);
  KelvoWorkPrecios->Model().FromAjustes = true;
  KelvoWorkPrecios->Model().FromAjustesPrecios = true;
  // "&Cancelar" closes the calculator as accepting does: told apart here.
  if (auto* cancel = KelvoWorkPrecios->findChild<QPushButton*>("B_Cancelar"))
    connect(cancel, &QPushButton::clicked, this, [this] { calculator_cancelled_ = true; });
  // Enter and a double click both lead to ActiveCostos, and only from column 2, the offer column
  // that GeneraFields places third. If that column moves, these two tests and FirstEditable must
  // move with it.
  KelvoGrid->OnCellReturn = [this](const QModelIndex& cell) {
    return cell.isValid() && cell.column() == 2 && ActiveCostos(cell.row());
  };
  connect(KelvoGrid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& cell) {
    if (cell.isValid() && cell.column() == 2) ActiveCostos(cell.row());
  });
  // Drops every connection already made to the button's clicked signal, including those from the
  // base constructor. Without this, one click could run the base's totalizing as well as
  // TotalizarOfertas.
  disconnect(B_Totalizar013, &QPushButton::clicked, nullptr, nullptr);
  connect(B_Totalizar013, &QPushButton::clicked, this, [this] { TotalizarOfertas(); });
  // Virtual calls made while the base constructor runs do not reach this class's overrides, so the
  // three-column layout has to be built here. It is skipped when the base could not prepare its
  // files.
  if (OkInitFiles) {
    GeneraFields();
    ResizeGrid();
  }
  B_Cargar011->setEnabled(DbLocalFile().Active() && DbLocalFile().RecordCount() == 0);
}

bool TKelvoAjustesOfertasForm::ActiveCostos(int row) {
  // A discount is typed in the cell; every other kind is priced here.
  if (TipoAjuste == TOfferSheetKind::Descuento) return false;
  TRowCalculator editor{*KelvoWorkPrecios, Model(), DbLocalFile(), calculator_cancelled_, false, {}};
  const bool shown = editor.Edit(row);
  // Focus goes back to the grid only if the calculator was shown; otherwise the false result tells
  // the caller that nothing was opened.
  if (shown) KelvoGrid->setFocus();
  return shown;
}

// Creates the controls first and connects their signals last, so filling the lists and setting
// defaults does not call handlers while other controls are still null.
void TKelvoAjustesOfertasForm::BuildOfferControls() {
  auto* top = new QHBoxLayout;
  QHBoxLayout* row = top;
  row->addWidget(new QLabel(QStringLiteral("Tipo Oferta :"), this));
  ListAjustesDisponibles = new QComboBox(this);
  ListAjustesDisponibles->setObjectName(QStringLiteral("ListAjustesDisponibles"));
  // The order of the entries is a contract: ListAjustesDisponiblesChange casts the index straight
  // to TOfferSheetKind. A new kind must take the same position here and in the enumeration.
  ListAjustesDisponibles->addItems({QStringLiteral("Oferta de Precios"), QStringLiteral("Oferta de Descuento"),
                                    QStringLiteral("Presentación "), QStringLiteral("Presentación Detallada")});
  row->addWidget(ListAjustesDisponibles);
  row->addWidget(new QLabel(QStringLiteral("Descripción"), this));
  Edit_OfertaName = new QLineEdit(this);
  Edit_OfertaName->setObjectName(QStringLiteral("Edit_OfertaName"));
  Edit_OfertaName->setMaxLength(80);
  Edit_OfertaName->setMinimumWidth(180);
  row->addWidget(Edit_OfertaName, 1);
  CheckExclusiva = new QCheckBox(QStringLiteral("Exclusiva :"), this);
  CheckExclusiva->setObjectName(QStringLiteral("CheckExclusiva"));
  row->addWidget(CheckExclusiva);
  row->addStretch();
  // The amounts and the panel's buttons on a second line.
  auto* amounts = new QHBoxLayout;
  row = amounts;
  row->addWidget(new QLabel(QStringLiteral("Monto Comisión :"), this));
  Edit_Comision = Amount(this, "Edit_Comision");
  // With Ambos the box takes a plain amount or a percentage; Datos later tells them apart by
  // looking for '%' in the text.
  Edit_Comision->SetPorcent(Ambos);
  row->addWidget(Edit_Comision);
  row->addWidget(new QLabel(QStringLiteral("Unidades Descarga :"), this));
  Edit_Descarga = Amount(this, "Edit_Descarga");
  Edit_Descarga->SetInitText(kUno);
  row->addWidget(Edit_Descarga);
  row->addWidget(new QLabel(QStringLiteral("Monto Oferta :"), this));
  Edit_MontoOferta = Amount(this, "Edit_MontoOferta");
  row->addWidget(Edit_MontoOferta);
  B_Incrementos025 = Button(this, row, "B_Incrementos025", "&Avanzado");
  B_Cargar011 = Button(this, row, "B_Cargar011", "&Cargar");
  B_Eliminar018 = Button(this, row, "B_Eliminar018", "&Eliminar");
  row->addStretch();
  // The base form's layout must be a QVBoxLayout, since the cast is unchecked. Positions 1 and 2
  // hold these two lines, and PanelAvanzado goes in at 3, right below them, so the three
  // insertions depend on one another.
  static_cast<QVBoxLayout*>(layout())->insertLayout(1, top);
  static_cast<QVBoxLayout*>(layout())->insertLayout(2, amounts);

  PanelAvanzado = new QWidget(this);
  PanelAvanzado->setObjectName(QStringLiteral("PanelAvanzado"));
  PanelAvanzado->setAutoFillBackground(true);
  auto* panel = new QVBoxLayout(PanelAvanzado);
  PageAvanzado = new QStackedWidget(PanelAvanzado);
  panel->addWidget(PageAvanzado);

  auto* advanced = new QWidget(PageAvanzado);
  auto* grid = new QGridLayout(advanced);
  FechaInicio = new QLineEdit(advanced);
  FechaInicio->setObjectName(QStringLiteral("FechaInicio"));
  FechaFinal = new QLineEdit(advanced);
  FechaFinal->setObjectName(QStringLiteral("FechaFinal"));
  HoraInicio = new QLineEdit(advanced);
  HoraInicio->setObjectName(QStringLiteral("HoraInicio"));
  HoraFinal = new QLineEdit(advanced);
  HoraFinal->setObjectName(QStringLiteral("HoraFinal"));
  const QString separator(QChar(FormatSettings().TimeSeparator));
  for (QLineEdit* hour : {HoraInicio, HoraFinal}) {
    // With ':' as the time separator the mask becomes "99:99;_": two digits on each side, with '_'
    // shown in the places still blank. When editing finishes, the text is replaced by what
    // HourExit returns for it.
    hour->setInputMask("99" + separator + "99;_");
    connect(hour, &QLineEdit::editingFinished, this,
            [hour] { hour->setText(QString::fromStdString(HourExit(hour->text().toStdString()))); });
  }
  BoxAM = new QComboBox(advanced);
  BoxAM->setObjectName(QStringLiteral("BoxAM"));
  BoxPM = new QComboBox(advanced);
  BoxPM->setObjectName(QStringLiteral("BoxPM"));
  for (QComboBox* half : {BoxAM, BoxPM}) half->addItems({QStringLiteral("A.M."), QStringLiteral("P.M.")});
  // The range starts as A.M. to P.M.; Datos treats index 1 of either box as P.M., so the order of
  // the two entries matters.
  BoxPM->setCurrentIndex(1);
  EditLimitada = new TKelvoNumberEdit(advanced);
  EditLimitada->setObjectName(QStringLiteral("EditLimitada"));
  EditLimitada->KelvoNumberObject().TipoDato = Entero;
  EditLimitada->KelvoNumberObject().SetMaxValor(Currency::FromInteger(99999999));
  CheckListBox1 = new QListWidget(advanced);
  CheckListBox1->setObjectName(QStringLiteral("CheckListBox1"));
  B_AceptarAvanzado001 = new QPushButton(QStringLiteral("&Aceptar"), advanced);
  B_AceptarAvanzado001->setObjectName(QStringLiteral("B_AceptarAvanzado001"));
  grid->addWidget(new QLabel(QStringLiteral("Fecha Inicio :"), advanced), 0, 0);
  grid->addWidget(FechaInicio, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Fecha Final :"), advanced), 1, 0);
  grid->addWidget(FechaFinal, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("Hora Inicio :"), advanced), 2, 0);
  grid->addWidget(HoraInicio, 2, 1);
  grid->addWidget(BoxAM, 2, 2);
  grid->addWidget(new QLabel(QStringLiteral("Hora Final :"), advanced), 3, 0);
  grid->addWidget(HoraFinal, 3, 1);
  grid->addWidget(BoxPM, 3, 2);
  grid->addWidget(new QLabel(QStringLiteral("Cantidad Limitada :"), advanced), 4, 0);
  grid->addWidget(EditLimitada, 4, 1);
  grid->addWidget(new QLabel(QStringLiteral("Día de la Semana"), advanced), 0, 3);
  grid->addWidget(CheckListBox1, 1, 3, 4, 1);
  grid->addWidget(B_AceptarAvanzado001, 5, 3);
  PageAvanzado->addWidget(advanced);

  auto* removal = new QWidget(PageAvanzado);
  auto* rows = new QGridLayout(removal);
  rows->addWidget(new QLabel(QStringLiteral("Eliminando Oferta o Presentación"), removal), 0, 0, 1, 3);
  rows->addWidget(new QLabel(QStringLiteral("Seleccione la Oferta o Presentación :"), removal), 1, 0);
  EditOferta = new QLineEdit(removal);
  EditOferta->setObjectName(QStringLiteral("EditOferta"));
  EditOferta->setToolTip(QStringLiteral("Seleccione una oferta en particular"));
  EditOferta->setReadOnly(true);
  B_Ofertas = new QPushButton(QStringLiteral("..."), removal);
  B_Ofertas->setObjectName(QStringLiteral("B_Ofertas"));
  LComboOfertas = new QComboBox(removal);
  LComboOfertas->setObjectName(QStringLiteral("LComboOfertas"));
  LComboOfertas->hide();
  rows->addWidget(EditOferta, 2, 0);
  // Shares its grid cell with EditOferta. Only one of them is visible at a time: the combo stays
  // hidden until B_OfertasClick has read the descriptions and swaps them.
  rows->addWidget(LComboOfertas, 2, 0);
  rows->addWidget(B_Ofertas, 2, 1);
  MeterOferta = new QProgressBar(removal);
  MeterOferta->setObjectName(QStringLiteral("MeterOferta"));
  MeterOferta->hide();
  rows->addWidget(MeterOferta, 3, 0, 1, 2);
  auto* buttons = new QHBoxLayout;
  B_Elim001 = Button(removal, buttons, "B_Elim001", "&Aceptar");
  B_Cancel002 = Button(removal, buttons, "B_Cancel002", "&Cancelar");
  rows->addLayout(buttons, 4, 0, 1, 2);
  PageAvanzado->addWidget(removal);
  static_cast<QVBoxLayout*>(layout())->insertWidget(3, PanelAvanzado);
  PanelAvanzado->hide();
  ShowWeekdays();

  connect(ListAjustesDisponibles, &QComboBox::activated, this, [this](int index) { ListAjustesDisponiblesChange(index); });
  connect(B_Incrementos025, &QPushButton::clicked, this, [this] { B_Incrementos025Click(0); });
  connect(B_Eliminar018, &QPushButton::clicked, this, [this] { B_Incrementos025Click(1); });
  connect(B_Cargar011, &QPushButton::clicked, this, [this] { B_Cargar011Click(); });
  connect(B_AceptarAvanzado001, &QPushButton::clicked, this, [this] { CerrarAvanzado(); });
  connect(B_Ofertas, &QPushButton::clicked, this, [this] { B_OfertasClick(); });
  connect(B_Elim001, &QPushButton::clicked, this, [this] { B_Elim001Click(); });
  connect(B_Cancel002, &QPushButton::clicked, this, [this] { CerrarAvanzado(); });
  // Keeps the delete button in step with the combo. Clearing the list or removing its last entry
  // leaves an empty text and disables the button; choosing a description enables it.
  connect(LComboOfertas, &QComboBox::currentTextChanged, this,
          [this](const QString& text) { B_Elim001->setEnabled(!text.isEmpty()); });
  connect(CheckListBox1, &QListWidget::itemChanged, this,
          [this](QListWidgetItem* item) { CheckListBox1Click(CheckListBox1->row(item)); });
}

// Redraws the list from weekdays_, which holds the real state; the check boxes are only a picture
// of it. Signals stay blocked for the whole method because setting flags or check states emits
// itemChanged, which would call CheckListBox1Click and come back here without end.
void TKelvoAjustesOfertasForm::ShowWeekdays() {
  const QSignalBlocker block(CheckListBox1);
  CheckListBox1->clear();
  for (std::size_t i = 0; i < weekdays_.Items().size(); ++i) {
    auto* item = new QListWidgetItem(Q(weekdays_.Items()[i]), CheckListBox1);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(weekdays_.Checked(static_cast<int>(i)) ? Qt::Checked : Qt::Unchecked);
  }
}

// Qt has already flipped the box when this runs, so the state passed to weekdays_ is the new one.
// The redraw then makes the list show whatever weekdays_ decided. A negative index means the item
// is not in the list and is ignored.
void TKelvoAjustesOfertasForm::CheckListBox1Click(int item) {
  if (item < 0) return;
  weekdays_.ClickCheck(item, CheckListBox1->item(item)->checkState() == Qt::Checked);
  ShowWeekdays();
}

bool TKelvoAjustesOfertasForm::NoShowModule(bool) { return OkInitFiles; }

// Runs at construction and again on each change of kind, because the offer column can be typed
// only for a discount. The base builds its full set of columns first; this method keeps the first
// two and adds the offer.
void TKelvoAjustesOfertasForm::GeneraFields() {
  TitElementos = 3;
  TKelvoAjustesForm::GeneraFields();
  // Copies columns 0 and 1 before SetColumns replaces the set, so the base must have supplied at
  // least two. The offer pushed after them gets index 2, the value given to FirstEditable below.
  std::vector<TWorksheetColumn> columns(Model().Columns().begin(), Model().Columns().begin() + 2);
  columns[1].Width = 190;
  // Typed for a discount; a price offer's amount comes from the top panel.
  columns.push_back({"FA_EXISTENCIAMINIMA", QStringLiteral("Oferta..."), 60,
                     TipoAjuste == TOfferSheetKind::Descuento, TipoAjuste == TOfferSheetKind::Descuento});
  HeaderTitle.resize(2);
  HeaderTitle.push_back(QStringLiteral("00060Oferta..."));
  Model().SetColumns(std::move(columns));
  Model().Reload();
  KelvoGrid->FirstEditable = 2;
  KelvoGrid->TagDetallado = 0;
  // The entry may already be gone on a later run; findText then gives -1 and nothing is removed.
  const int location = LabelClasificacion->findText(QStringLiteral("Puesto"));
  if (location >= 0) LabelClasificacion->removeItem(location);
}

// The two actions exclude each other: with rows present the sheet can be totalized but not loaded,
// and with none it is the other way round. Call it after anything that adds or clears rows.
void TKelvoAjustesOfertasForm::InitTotalizar() {
  const bool rows = DbLocalFile().RecordCount() > 0;
  EnableTotalizar(rows);
  B_Cargar011->setEnabled(!rows);
}

// Takes a snapshot of the panel for filling rows. Later edits to the amount or the discharge units
// do not reach the fill until MakeFileAjuste or B_Cargar011Click asks for the rules again.
TOfferSheetRules TKelvoAjustesOfertasForm::Rules() const {
  TOfferSheetRules rules;
  rules.Kind = TipoAjuste;
  rules.Monto = Edit_MontoOferta->Value().RoundTo(4);
  rules.Descarga = Edit_Descarga->Value();
  rules.Impuesto1 = Settings().Impuesto1;
  rules.Impuesto2 = Settings().Impuesto2;
  return rules;
}

std::unique_ptr<TWorksheetFill> TKelvoAjustesOfertasForm::CreateFill() {
  return std::make_unique<TOfferSheetFill>(Modules(), DbLocalFile());
}

// The cast holds because CreateFill makes a TOfferSheetFill. The rules must be set before the base
// method runs, since it does the filling.
void TKelvoAjustesOfertasForm::MakeFileAjuste() {
  static_cast<TOfferSheetFill&>(Fill()).Rules = Rules();
  TKelvoAjustesForm::MakeFileAjuste();
}

// Reshapes the sheet for the new kind. A discount accepts a percentage and has its discharge units
// put back to one and locked; both presentations disable the advanced button. TipoAjuste must be
// set first because GeneraFields and Rules read it.
void TKelvoAjustesOfertasForm::ListAjustesDisponiblesChange(int index) {
  TipoAjuste = static_cast<TOfferSheetKind>(index);
  const bool discount = TipoAjuste == TOfferSheetKind::Descuento;
  const bool presentation = TipoAjuste == TOfferSheetKind::Presentacion || TipoAjuste == TOfferSheetKind::Detallada;
  Edit_MontoOferta->SetPorcent(discount ? Ambos : Numero);
  Edit_Descarga->setEnabled(!discount);
  if (discount) Edit_Descarga->SetInitText(kUno);
  B_Incrementos025->setEnabled(!presentation);
  GeneraFields();
  ResizeGrid();
  // An empty sheet needs only its new columns. Otherwise the rows were made under the former
  // kind's rules, so they are emptied and filled again, and the buttons are then refreshed from
  // the new count.
  if (DbLocalFile().RecordCount() == 0) return;
  EmptyFileAjuste();
  MakeFileAjuste();
  InitTotalizar();
}

TOfferSheetData TKelvoAjustesOfertasForm::Datos() const {
  TOfferSheetData d;
  d.Kind = TipoAjuste;
  d.Nombre = Edit_OfertaName->text().trimmed().toStdString();
  // A blank name, or one made only of spaces, becomes "Oferta al " followed by at most the first
  // 20 characters of the system date text.
  if (d.Nombre.empty()) d.Nombre = "Oferta al " + Settings().FechaSistema.substr(0, 20);
  d.Monto = Edit_MontoOferta->Value();
  // Whether the amount is a percentage is known only from the text: "10%" sets the flag, "10" does
  // not. The value is passed beside it, and the commission works the same way.
  d.MontoPorcentaje = Edit_MontoOferta->text().contains('%');
  d.Descarga = Edit_Descarga->Value();
  d.Comision = Edit_Comision->Value();
  d.ComisionPorcentaje = Edit_Comision->text().contains('%');
  d.Exclusiva = CheckExclusiva->isChecked();
  d.Limitada = EditLimitada->Value();
  d.FechaInicio = FechaInicio->text().toStdString();
  d.FechaFinal = FechaFinal->text().toStdString();
  d.HoraInicio = HoraInicio->text().toStdString();
  d.HoraFinal = HoraFinal->text().toStdString();
  d.InicioPM = BoxAM->currentIndex() == 1;
  d.FinalPM = BoxPM->currentIndex() == 1;
  d.DiasSemana = weekdays_.Bits();
  return d;
}

// Checks, asks, applies and then clears, in that order. A blank name is first filled in the box
// with the default from Datos, so it is visible while the question is open. Discharge units of
// zero or less end the method before the question, and any answer but Yes leaves the sheet as it
// was.
void TKelvoAjustesOfertasForm::TotalizarOfertas() {
  if (Edit_OfertaName->text().trimmed().isEmpty()) Edit_OfertaName->setText(Q(Datos().Nombre));
  if (Edit_Descarga->Value() <= Currency()) return;
  if (MessageDlg("La nueva " + windowTitle().toStdString() +
                     " será incluida para los items seleccionados. Desea continuar, confirme su selección.",
                 mtConfirmation, mbYes | mbNo | mbCancel) != mrYes)
    return;
  nuxtor::TNUXTORTable& sheet = DbLocalFile();
  TOfferSheetApply apply(Modules(), sheet);
  apply.Data = Datos();
  apply.Impuesto1 = Settings().Impuesto1;
  apply.Impuesto2 = Settings().Impuesto2;
  // RunSheetApply supplies the progress step, which must be in place before Run starts. A false
  // result returns before CleanTransaccion, so this method does not clear the rows after a failed
  // run.
  if (!RunSheetApply([&](std::function<void()> step) {
        apply.OnProgress = std::move(step);
        apply.Run();
      }))
    return;
  CleanTransaccion();
  // Must follow CleanTransaccion, as it sets the buttons from the number of rows left.
  InitTotalizar();
  UsersMessage(86);
}

// Fills the sheet from a purchase, with the callback handling one item at a time. The rules are
// set once beforehand, so all the rows of a load share the same amount and discharge units.
void TKelvoAjustesOfertasForm::B_Cargar011Click() {
  auto& fill = static_cast<TOfferSheetFill&>(Fill());
  fill.Rules = Rules();
  nuxtor::TNUXTORTable& products = Modules().InventarioFiles.FI_INVENTARIOS;
  const bool loaded = CargarDesdeCompra({}, [&](nuxtor::TNUXTORTable& items) {
    if (!fill.OkParameters()) return false;
    // One row per product: a product twice in the purchase is listed once.
    const std::string code = items.FieldByName("FDI_CODIGO")->AsString();
    nuxtor::TNUXTORTable& sheet = DbLocalFile();
    bool listed_already = false;
    // Walks the sheet from its first row for each item and moves its cursor. For items A, B, A the
    // third finds A already listed and adds nothing, yet the callback still returns true, as it
    // does for an added row.
    for (sheet.First(); !sheet.Eof() && !listed_already; sheet.Next())
      listed_already = sheet.FieldByName("FA_CODIGO")->AsString() == code;
    if (!listed_already) {
      // The decimal-stock flag comes from the current record of the inventory table, so that table
      // must already stand on this item's product.
      fill.BuildNodoLocal(false, true, "", "", 0, products.FieldByName("FI_EXISTDECIMAL")->AsBoolean(), false, false,
                          false);
    }
    return true;
  });
  if (!loaded) return;
  const int rows = DbLocalFile().RecordCount();
  DisplayCurrentBack(rows, true);
  InitTotalizar();
}

void TKelvoAjustesOfertasForm::B_Incrementos025Click(int page) {
  // The page is chosen and the panel shown before the focus is decided, because isVisible is true
  // only when the widget's parents are visible too. Asked earlier, it would be false even for a
  // combo already filled, and the focus would go to the hidden B_Ofertas.
  PageAvanzado->setCurrentIndex(page);
  PanelAvanzado->show();
  B_AceptarAvanzado001->setEnabled(page == 0);
  B_Elim001->setEnabled(page == 1 && !LComboOfertas->currentText().isEmpty());
  if (page == 0)
    FechaInicio->setFocus();
  else if (LComboOfertas->isVisible())
    LComboOfertas->setFocus();
  else
    B_Ofertas->setFocus();
}

// Only hides the panel. The dates, hours, limit and weekdays stay in their controls, and Datos
// reads them when the sheet is totalized.
void TKelvoAjustesOfertasForm::CerrarAvanzado() {
  PanelAvanzado->hide();
  KelvoGrid->setFocus();
}

// Reads the descriptions once: HasRead turns away further clicks, including any that arrive during
// the read. Only a cancelled read clears it so that the clerk can start again.
void TKelvoAjustesOfertasForm::B_OfertasClick() {
  if (HasRead) return;
  HasRead = true;
  MeterOferta->setValue(0);
  MeterOferta->show();
  TInterruptProbe& probe = Probe();
  probe.Reset();
  bool cancelled = false;
  const std::set<std::string> descriptions = OfferDescriptions(
      Modules(),
      [&](int percent) {
        MeterOferta->setValue(percent);
        // Returning true stops the read. After an interruption the probe is reset before the
        // question, so answering No lets the read go on without asking again until a new
        // interruption.
        if (!probe.Interrupted()) return false;
        probe.Reset();
        return MessageDlg("Cancelar operación. Confirme su selección ?", mtConfirmation, mbYes | mbNo) == mrYes;
      },
      cancelled);
  MeterOferta->hide();
  if (cancelled) {
    HasRead = false;
    return;
  }
  // With no descriptions HasRead stays set and the button is disabled, so this form does not
  // search again.
  if (descriptions.empty()) {
    MessageDlg("Archivo sin información.", mtConfirmation, mbOK);
    B_Ofertas->setEnabled(false);
    return;
  }
  LComboOfertas->clear();
  // The set gives each description once and in sorted order. The first one added becomes the
  // current entry, which enables the delete button through the combo's signal.
  for (const std::string& description : descriptions) LComboOfertas->addItem(Q(description));
  EditOferta->hide();
  B_Ofertas->hide();
  LComboOfertas->show();
  LComboOfertas->setFocus();
}

// Deletes every offer with the chosen description after a Yes. Declining leaves the panel open,
// while success, refusal and an exception all end by closing it.
void TKelvoAjustesOfertasForm::B_Elim001Click() {
  const std::string description = LComboOfertas->currentText().toStdString();
  if (description.empty()) return;
  if (MessageDlg("Eliminar <" + description + ">. Confirme su selección ?", mtConfirmation, mbYes | mbNo) != mrYes)
    return;
  try {
    // Ensamblada means templates are tied to the presentation: the clerk is warned and the entry
    // stays in the combo. Any other result counts as done, and the entry is removed.
    if (DeleteOffersByDescription(Modules(), description) == TOfferDeletion::Ensamblada) {
      std::string templates = MenuCaption("Menu_Plantillas");
      // The menu caption is reused inside a sentence, so its '&' shortcut marks and trailing
      // spaces are stripped: "&Plantillas " would read "Plantillas".
      std::erase(templates, '&');
      while (!templates.empty() && templates.back() == ' ') templates.pop_back();
      MessageDlg("Existen " + templates + " asociadas a esta presentación.", mtWarning, mbOK);
    } else {
      MessageDlg("Proceso concluido con éxito.", mtConfirmation, mbOK);
      LComboOfertas->removeItem(LComboOfertas->currentIndex());
    }
  } catch (...) {
    // The exception is reported here and goes no further; the entry stays in the combo unless it
    // was already removed.
    AppOnException(std::current_exception());
    UsersMessage(36);
  }
  CerrarAvanzado();
}

// Refuses to close while PanelAvanzado is open, whichever page it shows; the base's own close
// handling runs only once the panel is hidden.
void TKelvoAjustesOfertasForm::closeEvent(QCloseEvent* event) {
  // The advanced panel is closed by its own buttons first.
  if (PanelAvanzado->isVisible()) {
    event->ignore();
    return;
  }
  TKelvoAjustesForm::closeEvent(event);
}

void RegisterAjustesOfertasForm(TKelvoDataModules& modules) {
  TWindowClass window_class;
  window_class.Subsystem = 15;
  window_class.InitTipoOperacion = [](char letter) { TKelvoAjustesForm::InitTipoOperacion(letter); };
  // The factory keeps a reference to modules, not a copy, and uses it each time a window is
  // requested. The new form gets the request's owner as its parent.
  window_class.Create = [&modules](const TWindowRequest& request) -> QDialog* {
    return new TKelvoAjustesOfertasForm(modules, request.Owner);
  };
  RegisterWindowClass("TKelvoAjustesOfertasForm", std::move(window_class));
}
