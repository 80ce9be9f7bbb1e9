/*
 * Builds a price sheet on top of the general adjustment window: the constructor adds the price
 * controls and takes over three inherited buttons. The controls reach the computation one way:
 * Inputs() copies the panel, PriceFill() hands that copy and the filters to the fill, and the fill
 * writes rows into DbLocalFile(). MakeFileAjuste() and B_Cargar011Click() both go through
 * PriceFill() first, so rows follow the controls as they stand at that moment. TotalizarPrecios()
 * then writes the rows to the products. TipoAjuste (the chosen kind) and NoChangeMade (no amounts
 * accepted yet) are shared by nearly every handler and decide which controls are enabled and which
 * questions are asked.
 */
#include "documents/worksheets/kelvo_ajustes_precios_form.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/data/data_modules.h"
#include "core/kelvo_library.h"
#include "core/price_rounding.h"
#include "core/prompt_service.h"
#include "core/qt_text.h"
#include "core/settings.h"
#include "core/shell/app_exception.h"
#include "core/shell/window_factory.h"
#include "core/system_messages.h"
#include "core/widgets/kelvo_number_edit.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "documents/worksheets/price_sheet_apply.h"
#include "documents/worksheets/qz_carga_excel_form.h"
#include "documents/worksheets/price_sheet_fill.h"
#include "documents/worksheets/reporte_ajuste_fisico_form.h"
#include "documents/worksheets/reporte_ajuste_precios_form.h"
#include "printing/report/text_measurer.h"
#include "documents/worksheets/worksheet_grid.h"
#include "documents/worksheets/worksheet_model.h"
#include "documents/worksheets/worksheet_row_calculator.h"
#include "inventory/pricing/windows/costos_form.h"

namespace {

// The position here is the value of TipoAjuste, and the tests against 1, 2 and 3 below depend on
// it. A new kind inserted in the middle would shift them; the optional kinds are appended after
// these four and keep their index in a member.
const char* const kKinds[] = {"Incremento de Precios", "Disminución de Precios", "Fijar Nuevos margenes de utilidad",
                              "Eliminar Céntimos (Sin Impuesto)"};

// A closed table counts as having no composites. Active() is tested first so that RecordCount() is
// asked of an open table only.
bool HasComposites(TKelvoDataModules& modules) {
  nuxtor::TNUXTORTable& parts = modules.InventarioFiles.FC_COMPUESTOS;
  return parts.Active() && parts.RecordCount() > 0;
}

}  // namespace

// The columns and button states are set up at the end of this constructor: while the base
// constructor runs, virtual calls do not reach the overrides of this class. BuildPriceControls()
// has to come before them, because InitTotalizar() works on a button it creates.
TKelvoAjustesPreciosForm::TKelvoAjustesPreciosForm(TKelvoDataModules& modules, QWidget* parent)
    : TKelvoAjustesForm(modules, parent) {
  setObjectName(QStringLiteral("KelvoAjustesPreciosForm"));
  NoAllowSaveAjuste = true;
  const QString caption = QStringLiteral("Ajuste de Precios");
  setWindowTitle(caption);
  LabelTitulo->setText(caption);
  Label_Deposito->hide();
  DepositoSource->hide();
  BuildPriceControls();
  // With null receiver and slot, disconnect() drops every handler of the click, the inherited one
  // included. Without it one click would run both the general action and the price action. The
  // same is done for the other two buttons.
  disconnect(B_Iniciar015, &QPushButton::clicked, nullptr, nullptr);
  connect(B_Iniciar015, &QPushButton::clicked, this, [this] { IniciarPrecios(); });
  disconnect(B_Totalizar013, &QPushButton::clicked, nullptr, nullptr);
  connect(B_Totalizar013, &QPushButton::clicked, this, [this] { TotalizarPrecios(); });
  // One calculator serves every row. It is a child of this window, which therefore deletes it, and
  // ActiveCostos() lends it out row by row.
  KelvoWorkPrecios = new TKelvoCostosForm(this);
  KelvoWorkPrecios->setWindowTitle(caption);
  KelvoWorkPrecios->Model().FromAjustes = true;
  KelvoWorkPrecios->Model().FromAjustesPrecios = true;
  // "&Cancelar" closes the calculator as accepting does: told apart here.
  if (auto* cancel = KelvoWorkPrecios->findChild<QPushButton*>("B_Cancelar"))
    connect(cancel, &QPushButton::clicked, this, [this] { calculator_cancelled_ = true; });
  // Column 2 is the price column made in GeneraFields(). Enter elsewhere gives false, and on the
  // price column the result says whether the calculator was really shown.
  KelvoGrid->OnCellReturn = [this](const QModelIndex& cell) {
    return cell.isValid() && cell.column() == 2 && ActiveCostos(cell.row());
  };
  connect(KelvoGrid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& cell) {
    if (cell.isValid() && cell.column() == 2) ActiveCostos(cell.row());
  });
  disconnect(B_Preliminar, &QPushButton::clicked, nullptr, nullptr);
  connect(B_Preliminar, &QPushButton::clicked, this, [this] { B_PreliminarPrecios(); });
  B_Preliminar->setVisible(true);
  if (OkInitFiles) {
    GeneraFields();
    ResizeGrid();
    InitTotalizar();
  }
}

// Creates two rows of controls above the grid and the hidden parameter panel below them. Every
// control is created even where the settings make it useless; it is hidden instead, so the other
// methods can read it without null tests.
void TKelvoAjustesPreciosForm::BuildPriceControls() {
  const TKelvoSettings& s = Settings();
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QStringLiteral("Tipo de Ajuste :"), this));
  ListAjustesDisponibles = new QComboBox(this);
  ListAjustesDisponibles->setObjectName(QStringLiteral("ListAjustesDisponibles"));
  for (const char* kind : kKinds) ListAjustesDisponibles->addItem(Q(kind));
  // Each optional kind takes the current item count as its index before it is added. With
  // currencies and composites the indexes are 4, 5 and 6; with composites alone the national one
  // gets 4 and the other two stay at -1, which matches no listed kind.
  if (s.ManageMonedas) {
    IndexAjusteCambio = ListAjustesDisponibles->count();
    ListAjustesDisponibles->addItem(QStringLiteral("Actualizar por factor de cambio"));
  }
  if (HasComposites(Modules())) {
    IndexAjusteCompuestoBs = ListAjustesDisponibles->count();
    ListAjustesDisponibles->addItem(QStringLiteral("Precios de los compuestos en moneda nacional"));
    if (s.ManageMonedas) {
      IndexAjusteCompuestoDlr = ListAjustesDisponibles->count();
      ListAjustesDisponibles->addItem(QStringLiteral("Precios de los compuestos en moneda extranjera"));
    }
  }
  row->addWidget(ListAjustesDisponibles);
  B_Incrementos026 = new QPushButton(QStringLiteral("Fijar Ajustes"), this);
  B_Incrementos026->setObjectName(QStringLiteral("B_Incrementos026"));
  row->addWidget(B_Incrementos026);
  CheckImpuestos = new QCheckBox(QStringLiteral("Mostrar  precio con impuesto incluido"), this);
  CheckImpuestos->setObjectName(QStringLiteral("CheckImpuestos"));
  // Shown and ticked by the same condition, so an installation without taxes has the box hidden
  // and clear.
  CheckImpuestos->setVisible(s.Impuesto1 || s.Impuesto2);
  CheckImpuestos->setChecked(s.Impuesto1 || s.Impuesto2);
  row->addWidget(CheckImpuestos);
  row->addStretch();
  B_Cargar011 = new QPushButton(QStringLiteral("&Cargar"), this);
  B_Cargar011->setObjectName(QStringLiteral("B_Cargar011"));
  row->addWidget(B_Cargar011);
  connect(B_Cargar011, &QPushButton::clicked, this, [this] { B_Cargar011Click(); });
  B_Excel = new QPushButton(QStringLiteral("Importar Excel"), this);
  B_Excel->setObjectName(QStringLiteral("B_Excel"));
  row->addWidget(B_Excel);
  connect(B_Excel, &QPushButton::clicked, this, [this] { B_ExcelClick(); });
  auto* money = new QHBoxLayout;
  auto* money_label = new QLabel(QStringLiteral("Moneda :"), this);
  Combo_Moneda = new QComboBox(this);
  Combo_Moneda->setObjectName(QStringLiteral("Combo_Moneda"));
  auto* factor_label = new QLabel(QStringLiteral("Factor de Cambio :"), this);
  Edit_FactorCambio = new TKelvoNumberEdit(this);
  Edit_FactorCambio->setObjectName(QStringLiteral("Edit_FactorCambio"));
  Edit_FactorCambio->setEnabled(false);
  money->addWidget(money_label);
  money->addWidget(Combo_Moneda);
  money->addWidget(factor_label);
  money->addWidget(Edit_FactorCambio);
  money->addStretch();
  Combo_Presentaciones = new QComboBox(this);
  Combo_Presentaciones->setObjectName(QStringLiteral("Combo_Presentaciones"));
  // The order matters: PriceFill() passes the index on as a number, and 0, the first entry, is
  // also what it uses while the combo is hidden.
  Combo_Presentaciones->addItems(
      {QStringLiteral("Incluir Presentaciones"), QStringLiteral("No Incluir Presentaciones"),
       QStringLiteral("Solo las presentaciones")});
  auto* presentations_label = new QLabel(QStringLiteral("Presentaciones :"), this);
  money->addWidget(presentations_label);
  money->addWidget(Combo_Presentaciones);
  const bool offers = Modules().InventarioFiles.FII_OFERTAS.Active() &&
                      Modules().InventarioFiles.FII_OFERTAS.RecordCount() > 0;
  presentations_label->setVisible(offers);
  Combo_Presentaciones->setVisible(offers);
  auto* kinds_label = new QLabel(QStringLiteral("Tipo de Productos :"), this);
  ComboTipo = new QComboBox(this);
  ComboTipo->setObjectName(QStringLiteral("ComboTipo"));
  ComboTipo->addItems({QStringLiteral("Incremento Automático"), QStringLiteral("Incremento Manual"),
                       QStringLiteral("Todos los Productos")});
  // PriceFill() falls back on this same value when the combo is hidden, so a hidden combo filters
  // nothing.
  ComboTipo->setCurrentIndex(kTodosLosProductos);
  money->addWidget(kinds_label);
  money->addWidget(ComboTipo);
  const bool price_list = !ProductTitle("FI_PRECIOLISTA", 0).empty();
  kinds_label->setVisible(price_list);
  ComboTipo->setVisible(price_list);
  // The cast relies on the base window having installed a QVBoxLayout. The insert positions 1, 2
  // and, further down, 3 put the new rows and the panel right after the base's first item, so they
  // depend on being inserted in this order.
  auto* top = static_cast<QVBoxLayout*>(layout());
  top->insertLayout(1, row);
  top->insertLayout(2, money);
  // Without currencies the hidden combo is enough for the rest of the class: MonedaLocal() answers
  // true for it and PriceFill() passes an empty currency.
  if (s.ManageMonedas) {
    LoadMonedas();
  } else {
    for (QWidget* w : std::initializer_list<QWidget*>{money_label, Combo_Moneda, factor_label, Edit_FactorCambio})
      w->hide();
  }

  PanelAjuste = new QGroupBox(this);
  PanelAjuste->setObjectName(QStringLiteral("PanelAjuste"));
  auto* grid = new QGridLayout(PanelAjuste);
  QStringList levels;
  // Levels without a name stay in this list too, so that a combo's index is the level number that
  // Inputs() hands over as BaseLevel.
  for (int i = 0; i < kPriceLevels; ++i) levels << Q(SinPuntos(s.PreciosInv[i]));
  for (int i = 0; i < kPriceLevels; ++i) {
    LEdit_Precio[i] = new QLabel(Q(s.PreciosInv[i]), PanelAjuste);
    Edit_Precio[i] = new QLineEdit(QStringLiteral("%"), PanelAjuste);
    Edit_Precio[i]->setObjectName(QStringLiteral("Edit_Precio%1").arg(i + 1));
    ActivarPrecio[i] = new QCheckBox(i == 0 ? QStringLiteral("Activar") : QStringLiteral("\""), PanelAjuste);
    ActivarPrecio[i]->setObjectName(QStringLiteral("ActivarPrecio%1").arg(i + 1));
    ActivarPrecio[i]->setChecked(true);
    ComboPrecio[i] = new QComboBox(PanelAjuste);
    ComboPrecio[i]->addItems(levels);
    // Each level starts based on itself: level 2 is computed from level 2 until the user picks
    // another.
    ComboPrecio[i]->setCurrentIndex(i);
    grid->addWidget(LEdit_Precio[i], i, 0);
    grid->addWidget(Edit_Precio[i], i, 1);
    grid->addWidget(ActivarPrecio[i], i, 2);
    grid->addWidget(new QLabel(QStringLiteral("En Base a :"), PanelAjuste), i, 3);
    grid->addWidget(ComboPrecio[i], i, 4);
    // A level without a name is not adjusted.
    const bool named = !s.PreciosInv[i].empty();
    // All five cells of the row are hidden, the unnamed "En Base a :" label included, which is
    // reachable only through the grid. The widgets still exist, so loops over kPriceLevels stay
    // valid.
    for (int c = 0; c < 5; ++c)
      if (QLayoutItem* item = grid->itemAtPosition(i, c)) item->widget()->setVisible(named);
  }
  auto* base = new QGroupBox(QStringLiteral("Base calculo"), PanelAjuste);
  auto* bases = new QVBoxLayout(base);
  GroupCosto = new QButtonGroup(this);
  const char* const costs[] = {"Costo Promedio", "Costo Actual", "Costo de Referencia", "Mayor de los Anteriores"};
  for (int i = 0; i < 4; ++i) {
    auto* radio = new QRadioButton(Q(costs[i]), base);
    // The id given here is what checkedId() returns later, so BaseCosto runs from 0 to 3 in the
    // order of the captions.
    GroupCosto->addButton(radio, i);
    bases->addWidget(radio);
  }
  GroupCosto->button(0)->setChecked(true);
  auto* rounding = new QGroupBox(QStringLiteral("Redondeo :"), PanelAjuste);
  auto* roundings = new QHBoxLayout(rounding);
  CheckRedondeo = new QCheckBox(QStringLiteral("Aplicar redondeo :"), rounding);
  CheckRedondeo->setObjectName(QStringLiteral("CheckRedondeo"));
  Ajuste_TipoRedondeo = new QComboBox(rounding);
  Ajuste_TipoRedondeo->setObjectName(QStringLiteral("Ajuste_TipoRedondeo"));
  for (const char* kind : kRoundingCaptions) Ajuste_TipoRedondeo->addItem(Q(kind));
  roundings->addWidget(CheckRedondeo);
  roundings->addWidget(Ajuste_TipoRedondeo);
  // The levels occupy rows 0 to kPriceLevels - 1, so this is the first free row. The two boxes
  // span 2 and 3 columns and together cover the five columns of the levels.
  grid->addWidget(base, kPriceLevels, 0, 1, 2);
  grid->addWidget(rounding, kPriceLevels, 2, 1, 3);
  B_Aceptar = new QPushButton(QStringLiteral("&Aceptar"), PanelAjuste);
  B_Aceptar->setObjectName(QStringLiteral("B_AceptarAjuste"));
  B_Cancelar = new QPushButton(QStringLiteral("&Cancelar"), PanelAjuste);
  B_Cancelar->setObjectName(QStringLiteral("B_CancelarAjuste"));
  grid->addWidget(B_Aceptar, kPriceLevels + 1, 3);
  grid->addWidget(B_Cancelar, kPriceLevels + 1, 4);
  // The panel is part of the window and not a dialog of its own, so nothing blocks the rest while
  // it is open. That is why the controls are disabled around it and closing is refused.
  top->insertWidget(3, PanelAjuste);
  PanelAjuste->hide();

  connect(ListAjustesDisponibles, &QComboBox::currentIndexChanged, this,
          [this](int kind) { ListAjustesDisponiblesChange(kind); });
  connect(B_Incrementos026, &QPushButton::clicked, this, [this] { B_Incrementos026Click(); });
  connect(B_Aceptar, &QPushButton::clicked, this, [this] { PanelAjusteClose(true); });
  connect(B_Cancelar, &QPushButton::clicked, this, [this] { PanelAjusteClose(false); });
  // The activated signal comes only from a choice by the user. LoadMonedas() and
  // ListAjustesDisponiblesChange() set the index from code, and with currentIndexChanged that
  // would empty and refill the sheet.
  connect(Combo_Moneda, &QComboBox::activated, this, [this](int) { MonedaCloseUp(); });
  // Called by hand because the combo had selected its first item before the signal was connected,
  // so nothing else would set the initial state.
  ListAjustesDisponiblesChange(0);
}

// Fills the currency combo from a table opened for this moment only. Each item carries its code as
// the normal data and its factor as text under UserRole + 1, so later lookups need no table.
void TKelvoAjustesPreciosForm::LoadMonedas() {
  const TKelvoSettings& s = Settings();
  nuxtor::TNUXTORTable table;
  Modules().SistemaFiles.Openfiles(table, "Smoneda" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                   &Modules().SistemaFiles.qzDataBaseI, true);
  for (table.First(); !table.Eof(); table.Next()) {
    const QString code = Q(TrimI(table.FieldByName("FM_CODE")->AsString(), false, '\0'));
    Combo_Moneda->addItem(Q(table.FieldByName("FM_DESCRIPCION")->AsString()), code);
    Combo_Moneda->setItemData(Combo_Moneda->count() - 1, Q(table.FieldByName("FM_FACTOR")->AsCurrency().ToPlainString()),
                              Qt::UserRole + 1);
  }
  table.Close();
  // findData() gives -1 when the local code is not in the table; the combo then stays on its first
  // item. The factor is loaded explicitly afterwards, since selecting from code does not trigger
  // MonedaCloseUp().
  const int local = Combo_Moneda->findData(Q(s.CodigoMonedaLocal));
  if (local >= 0) Combo_Moneda->setCurrentIndex(local);
  if (Combo_Moneda->count() > 0)
    Edit_FactorCambio->SetInitText(Currency::Parse(Combo_Moneda->currentData(Qt::UserRole + 1).toString().toStdString()));
}

// A hidden combo, no selection or an empty local code all count as local. isVisibleTo() tells
// whether the combo would show within this window, so the answer is right even before the window
// itself is on screen.
bool TKelvoAjustesPreciosForm::MonedaLocal() const {
  if (!Combo_Moneda->isVisibleTo(const_cast<TKelvoAjustesPreciosForm*>(this)) || Combo_Moneda->currentIndex() < 0)
    return true;
  const std::string& local = Settings().CodigoMonedaLocal;
  return local.empty() || Combo_Moneda->currentData().toString().toStdString() == local;
}

// Takes a snapshot: later changes in the panel do not reach a copy already handed out. Amounts go
// as the typed text, percent sign included, because the same field accepts a plain amount or a
// percentage.
TPriceAdjustInputs TKelvoAjustesPreciosForm::Inputs() const {
  const TKelvoSettings& s = Settings();
  TPriceAdjustInputs in;
  for (int i = 0; i < kPriceLevels; ++i) {
    in.Amounts[i] = Edit_Precio[i]->text().toStdString();
    // The box of an unnamed level is hidden but still ticked, so the name has to be tested here to
    // leave that level out.
    in.Checked[i] = ActivarPrecio[i]->isChecked() && !s.PreciosInv[i].empty();
    in.BaseLevel[i] = ComboPrecio[i]->currentIndex();
  }
  in.BaseCosto = GroupCosto->checkedId();
  in.Redondeo = CheckRedondeo->isChecked();
  in.TipoRedondeo = Ajuste_TipoRedondeo->currentIndex();
  in.FactorCambio = Edit_FactorCambio->Value();
  in.TipoAjuste = TipoAjuste;
  in.IndexAjusteCambio = IndexAjusteCambio;
  in.IndexAjusteCompuestoBs = IndexAjusteCompuestoBs;
  in.IndexAjusteCompuestoDlr = IndexAjusteCompuestoDlr;
  in.NoChangeMade = NoChangeMade;
  in.FijarAjustesEnabled = B_Incrementos026->isEnabled();
  // True only for a foreign currency with a kind that is neither the exchange factor nor a
  // composite one. For example, kind 0 with a foreign currency gives true, and the same kind with
  // the local currency gives false.
  in.ApplyImportada = s.ManageMonedas && !MonedaLocal() && TipoAjuste != IndexAjusteCambio && !CompositeKind();
  int named = 0;
  for (const std::string& name : s.PreciosInv) named += name.empty() ? 0 : 1;
  in.ActivePrices = named;
  return in;
}

// Lets the base build its columns, keeps the first two and adds the price as the third. The base
// must therefore supply at least two columns, or the range copied here would run past the end.
void TKelvoAjustesPreciosForm::GeneraFields() {
  TitElementos = 3;
  TKelvoAjustesForm::GeneraFields();
  std::vector<TWorksheetColumn> columns(Model().Columns().begin(), Model().Columns().begin() + 2);
  columns[1].Width = 190;
  const QString title = Q(SinPuntos(Settings().PreciosInv[0])) + QStringLiteral("...");
  // On this sheet FA_EXISTENCIAMINIMA is the field behind the price column, titled with the first
  // price level, whatever its name suggests.
  columns.push_back({"FA_EXISTENCIAMINIMA", title, 60, false, false});
  HeaderTitle.resize(2);
  HeaderTitle.push_back(QStringLiteral("00060") + title);
  Model().SetColumns(std::move(columns));
  Model().Reload();
  KelvoGrid->FirstEditable = 0;
  KelvoGrid->TagDetallado = 0;
  // The entry is looked up by its text and removed only if found, so running this method again
  // does no harm. It matches ActivarPuestoDeInventario(), which is false for this sheet.
  const int location = LabelClasificacion->findText(QStringLiteral("Puesto"));
  if (location >= 0) LabelClasificacion->removeItem(location);
}

// Resets amounts, cost base and rounding. The ticks of the levels, their base levels and the
// chosen kind are left alone, so they carry over to the next sheet.
void TKelvoAjustesPreciosForm::CleanTransaccion() {
  TKelvoAjustesForm::CleanTransaccion();
  for (QLineEdit* edit : Edit_Precio) edit->setText(QStringLiteral("0%"));
  GroupCosto->button(0)->setChecked(true);
  CheckRedondeo->setChecked(false);
  Ajuste_TipoRedondeo->setCurrentIndex(0);
}

// Has to run after anything that changes the number of rows, as the fill, load, currency and start
// handlers here do. Totalling and loading are opposites: one needs rows, the other needs none.
void TKelvoAjustesPreciosForm::InitTotalizar() {
  const bool rows = DbLocalFile().Active() && DbLocalFile().RecordCount() > 0;
  EnableTotalizar(rows);
  // "&Cargar" fills an empty sheet only.
  if (B_Cargar011 != nullptr) B_Cargar011->setEnabled(!rows);
}

// PriceFill() casts the fill to this type without a check, so any replacement must still derive
// from TPriceSheetFill.
std::unique_ptr<TWorksheetFill> TKelvoAjustesPreciosForm::CreateFill() {
  return std::make_unique<TPriceSheetFill>(Modules(), DbLocalFile());
}

// The fill holds copies of the choices and does not follow the controls, so this must be called
// again before every fill. Hidden combos are replaced by neutral values, whatever index they still
// hold.
TPriceSheetFill& TKelvoAjustesPreciosForm::PriceFill() {
  auto& fill = static_cast<TPriceSheetFill&>(Fill());
  fill.Inputs = Inputs();
  fill.ConImpuesto = CheckImpuestos->isVisible() && CheckImpuestos->isChecked();
  fill.Presentaciones = Combo_Presentaciones->isVisibleTo(this) ? Combo_Presentaciones->currentIndex() : 0;
  fill.TipoProductos = ComboTipo->isVisibleTo(this) ? ComboTipo->currentIndex() : kTodosLosProductos;
  fill.MonedaLocal = MonedaLocal();
  fill.Moneda = Combo_Moneda->isVisibleTo(this) && Combo_Moneda->currentIndex() >= 0
                    ? Combo_Moneda->currentData().toString().toStdString()
                    : std::string();
  return fill;
}

// The base does the filling; refreshing the settings first keeps it from computing with those of
// an earlier run.
void TKelvoAjustesPreciosForm::MakeFileAjuste() {
  PriceFill();
  TKelvoAjustesForm::MakeFileAjuste();
}

// Loads the items of a purchase. The first lambda is the check made before loading, the second
// handles one item and expects FI_INVENTARIOS to stand on that item's product. Each item goes in
// by its lot, as one size/colour product or as a plain product, followed by its presentations.
void TKelvoAjustesPreciosForm::B_Cargar011Click() {
  TPriceSheetFill& fill = PriceFill();
  nuxtor::TNUXTORTable& products = Modules().InventarioFiles.FI_INVENTARIOS;
  const bool loaded = CargarDesdeCompra([this] { return ProcessSinAlterar() && OkFactordeCambio(); },
                                        [&](nuxtor::TNUXTORTable& items) {
    if (!fill.OkParameters()) return false;
    // Cleared for each item, so a lot cost found for one product does not carry over to the next.
    fill.MayorCostoLote = Currency();
    const std::string code = products.FieldByName("FI_CODIGO")->AsString();
    const bool decimals = products.FieldByName("FI_EXISTDECIMAL")->AsBoolean();
    const int32_t handling = products.FieldByName("FI_MANEJOINVENTARIO")->AsInteger();
    if (handling == 1) {
      // The purchased lot only.
      fill.BuildNodosLote(items.FieldByName("FDI_LOTE")->AsString(), items.FieldByName("FDI_LOTERANDOM")->AsInteger());
    } else {
      // A size/colour product is listed once, whatever its cells bought.
      nuxtor::TNUXTORTable& sheet = DbLocalFile();
      // The scan runs only when handling is 2 and stops at the first match. If a product was
      // bought in three cells, the first item adds it and the next two find it listed. For other
      // products the loop ends at once and listed stays false.
      bool listed = false;
      for (sheet.First(); handling == 2 && !sheet.Eof() && !listed; sheet.Next())
        listed = sheet.FieldByName("FA_CODIGO")->AsString() == code;
      if (!listed) fill.BuildNodoLocal(handling == 2, fill.OkComboPresentacion(), "", "", 0, decimals, false, false, false);
    }
    fill.IncluirPresentacionesDelProducto(code, decimals, handling == 1);
    return true;
  });
  if (!loaded) return;
  DisplayCurrentBack(DbLocalFile().RecordCount(), true);
  InitTotalizar();
}

// The question comes up only for kinds 0 to 2 with no accepted amounts. Kind 3 and the composites
// have "Fijar Ajustes" disabled, and the exchange kind works from its factor, so they pass without
// asking.
bool TKelvoAjustesPreciosForm::ProcessSinAlterar() {
  if (!B_Incrementos026->isEnabled() || !NoChangeMade || TipoAjuste == IndexAjusteCambio || CompositeKind())
    return true;
  return MessageDlg("No se han fijado los ajustes para los cambios de precios. Desea proseguir de todas formas. ",
                    mtInformation, mbYes | mbNo) == mrYes;
}

// Refuses a single combination, the exchange kind with the local currency, and says so with
// message 91. Kind 0 with the local currency passes, and so does everything when currencies are
// not managed.
bool TKelvoAjustesPreciosForm::OkFactordeCambio() {
  if (!Settings().ManageMonedas || !Combo_Moneda->isVisibleTo(this)) return true;
  if (TipoAjuste != IndexAjusteCambio || !MonedaLocal()) return true;
  UsersMessage(91);
  return false;
}

// Kinds 0 to 2 and the exchange kind can open the panel and choose a currency; only the exchange
// kind can edit the factor. For example, kind 3 turns all three controls off.
void TKelvoAjustesPreciosForm::ListAjustesDisponiblesChange(int kind) {
  TipoAjuste = kind;
  const bool exchange = kind == IndexAjusteCambio;
  Edit_FactorCambio->setEnabled(exchange);
  B_Incrementos026->setEnabled(kind <= 2 || exchange);
  if (exchange) {
    // The exchange kind starts from the local currency, which OkFactordeCambio() refuses, so the
    // user has to pick the foreign one on purpose.
    const int local = Combo_Moneda->findData(Q(Settings().CodigoMonedaLocal));
    if (local >= 0) Combo_Moneda->setCurrentIndex(local);
  }
  // Rounding off the cents and the composite kinds take no currency.
  Combo_Moneda->setEnabled(kind <= 2 || exchange);
}

// The factor is set before anything else, because refilling reads it through Inputs(). With an
// empty sheet nothing more is done.
void TKelvoAjustesPreciosForm::MonedaCloseUp() {
  Edit_FactorCambio->SetInitText(Currency::Parse(Combo_Moneda->currentData(Qt::UserRole + 1).toString().toStdString()));
  // The rows were computed for the currency before: they go.
  if (DbLocalFile().RecordCount() == 0 || !OkFactordeCambio()) return;
  EmptyFileAjuste();
  MakeFileAjuste();
  InitTotalizar();
}

// Kinds above 1 ask for a profit margin and the others for a variation of the price, so labels and
// hints are rewritten at each opening.
void TKelvoAjustesPreciosForm::B_Incrementos026Click() {
  const TKelvoSettings& s = Settings();
  PanelAjuste->setTitle(ListAjustesDisponibles->currentText());
  for (int i = 0; i < kPriceLevels; ++i) {
    const std::string name = s.PreciosInv[i];
    if (TipoAjuste > 1) {
      // The label is cut at 29 characters: "Utilidad " takes 9 of them, which leaves 20 for the
      // name of the level.
      LEdit_Precio[i]->setText(Q(("Utilidad " + name).substr(0, 29)));
      Edit_Precio[i]->setToolTip(Q("Indique Monto o Porcentaje (%) para la utilidad a calcular sobre " + name));
    } else {
      LEdit_Precio[i]->setText(Q(name));
      Edit_Precio[i]->setToolTip(Q("Indique Monto o Porcentaje (%) para la variación de " + name));
    }
    // Another base level can be chosen only for an increase, and a cost base only for new margins.
    // Disabled controls keep their value and Inputs() still reads it.
    ComboPrecio[i]->setEnabled(TipoAjuste == 0);
    Edit_Precio[i]->setEnabled(!CompositeKind());
  }
  GroupCosto->button(0)->parentWidget()->setEnabled(TipoAjuste == 2);
  // While the panel is open the kind must not change and no fill may start. PanelAjusteClose()
  // enables the same four widgets, so the two lists must be kept equal.
  for (QWidget* w : std::initializer_list<QWidget*>{ListAjustesDisponibles, B_Incrementos026, B_Iniciar015, KelvoGrid})
    w->setEnabled(false);
  PanelAjuste->show();
  Edit_Precio[0]->setFocus();
}

// Closing by the window frame arrives here, while Esc and the dialog's own accept or reject go
// straight to done(); both need the guard.
void TKelvoAjustesPreciosForm::closeEvent(QCloseEvent* event) {
  if (PanelAjuste != nullptr && PanelAjuste->isVisible()) {
    event->ignore();
    return;
  }
  TKelvoAjustesForm::closeEvent(event);
}

void TKelvoAjustesPreciosForm::done(int result) {
  if (PanelAjuste != nullptr && PanelAjuste->isVisible()) return;
  TKelvoAjustesForm::done(result);
}

// Cancelling sets NoChangeMade again even if amounts were accepted earlier, so the next run asks
// once more. The typed values are not put back.
void TKelvoAjustesPreciosForm::PanelAjusteClose(bool accept) {
  NoChangeMade = !accept;
  PanelAjuste->hide();
  for (QWidget* w : std::initializer_list<QWidget*>{ListAjustesDisponibles, B_Incrementos026, B_Iniciar015, KelvoGrid})
    w->setEnabled(true);
  // Comes after the general enabling above, since it decides again, by kind, whether "Fijar
  // Ajustes" may stay enabled.
  ListAjustesDisponiblesChange(TipoAjuste);
  B_Iniciar015->setFocus();
}

// The currency is checked first, so nobody answers the question for a run that is refused anyway.
// Kind 3 works on prices without tax, so the tax box is cleared before the fill reads it.
void TKelvoAjustesPreciosForm::IniciarPrecios() {
  if (!OkFactordeCambio() || !ProcessSinAlterar()) return;
  if (TipoAjuste == 3) CheckImpuestos->setChecked(false);
  B_Iniciar015Click();
  InitTotalizar();
}

// Anything but "yes" leaves the sheet untouched, closing the question included.
void TKelvoAjustesPreciosForm::TotalizarPrecios() {
  if (!ProcessSinAlterar()) return;
  if (MessageDlg("Los items serán actualizados con los nuevos precios. Desea continuar, confirme su selección.",
                 mtConfirmation, mbYes | mbNo | mbCancel) != mrYes)
    return;
  nuxtor::TNUXTORTable& sheet = DbLocalFile();
  const TPriceAdjustInputs in = Inputs();
  TPriceSheetApply apply(Modules(), sheet);
  // Every level is passed here, not the count of named ones that Inputs() puts in its own
  // ActivePrices.
  apply.ActivePrices = kPriceLevels;
  apply.ApplyImportada = in.ApplyImportada;
  apply.Compuesto = CompositeKind();
  apply.EliminarCentimos = TipoAjuste == 3;
  // RunSheetApply() supplies the progress step, which must be attached before Run() starts. When
  // it returns false, the rows and the panel's amounts stay as they are.
  if (!RunSheetApply([&](std::function<void()> step) {
        apply.OnProgress = std::move(step);
        apply.Run();
      }))
    return;
  // The accepted amounts belonged to the sheet just applied; the next one has to fix its own or
  // confirm going on without them.
  NoChangeMade = true;
  CleanTransaccion();
  UsersMessage(86);
}

// Opens the shared calculator on one row. The Shown function picks which figure of the first price
// goes back to the sheet, with or without tax, so the column keeps matching the tax box. The focus
// returns to the grid only if the calculator was shown.
bool TKelvoAjustesPreciosForm::ActiveCostos(int row) {
  TRowCalculator editor{*KelvoWorkPrecios, Model(), DbLocalFile(), calculator_cancelled_, false, {}};
  editor.HideImpuestos = Inputs().ApplyImportada;
  const bool con_impuesto = CheckImpuestos->isVisible() && CheckImpuestos->isChecked();
  editor.Shown = [con_impuesto](const RegCostos& r) {
    return con_impuesto ? r.Precios[0].TotalPrecio : r.Precios[0].SinImpuesto;
  };
  const bool shown = editor.Edit(row);
  if (shown) KelvoGrid->setFocus();
  return shown;
}

// The window is disabled while the report walks the sheet's table, since both use the same cursor.
// Everything is caught, so that the final setEnabled(true) is reached after an error too.
void TKelvoAjustesPreciosForm::B_PreliminarPrecios() {
  FontTextMeasurer measurer;
  TKelvoReporteAjustePreciosForm report(measurer);
  setEnabled(false);
  try {
    report.ImpConImpuesto = CheckImpuestos->isVisible() && CheckImpuestos->isChecked();
    // The report takes its three titles from the grid's headers, so the price column prints under
    // the name it has on screen.
    for (int i = 0; i < 3; ++i) {
      std::string& title = i == 0 ? report.Title0 : i == 1 ? report.Title1 : report.Title2;
      title = Model().headerData(i, Qt::Horizontal, Qt::DisplayRole).toString().toStdString();
    }
    report.IndexSort = LabelClasificacion->currentIndex();
    report.HReferencia = HideReferencia;
    report.ReportTitle = windowTitle().toStdString();
    report.DataSet = &DbLocalFile();
    DbLocalFile().First();
    PreviewWithProgress(this, report.AfterScroll, DbLocalFile().RecordCount(), report.ReportTitle,
                        [&report] { return report.Prepare(); });
  } catch (...) {
    AppOnException(std::current_exception());
  }
  setEnabled(true);
}

void TKelvoAjustesPreciosForm::B_ExcelClick() {
  TqzCargaExcelForm form(Modules(), this);
  form.InitMonedas();
  form.exec();
}

// The letter is set through InitTipoOperacion before Create builds the window, because the
// constructor counts on it. The new window is handed its owner as parent.
void RegisterAjustesPreciosForm(TKelvoDataModules& modules) {
  TWindowClass window_class;
  window_class.Subsystem = 15;
  window_class.InitTipoOperacion = [](char letter) { TKelvoAjustesForm::InitTipoOperacion(letter); };
  window_class.Create = [&modules](const TWindowRequest& request) -> QDialog* {
    return new TKelvoAjustesPreciosForm(modules, request.Owner);
  };
  RegisterWindowClass("TKelvoAjustesPreciosForm", std::move(window_class));
}
