/*
 * Runs the sales template window in two roles: on its own it creates, changes, deletes, prints and
 * recalculates templates; for the sales window it offers templates or due automatic charges to
 * tick. One row of buttons serves the four pages: ButtonClick decides by the page on show, and
 * ShowButtons sets which buttons are visible. The lines being edited live in lines_, and edits
 * made on a page are followed by RefreshLines or RefreshPricePage, which bring the totals up to
 * date. For charges, OkCargosAutomaticos must fill the due lists before ShowModalFor opens the
 * window; Marcados gives the ticked rows afterwards.
 */
#include "documents/batch/plantilla_ventas_form.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/data/data_modules.h"
#include "core/date_time.h"
#include "core/widgets/flow_layout.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/shell/window_factory.h"
#include "core/system_messages.h"
#include "core/widgets/interrupt_probe.h"
#include "documents/batch/batch_tables.h"
#include "documents/batch/templates_report.h"
#include "printing/report/text_measurer.h"
#include "documents/posting/posting_support.h"
#include "documents/sales/plantilla_ventas_seam.h"
#include "documents/sales/sales_policy.h"

namespace {

// The order is shared by three things: these captions, the TBoton values and the character
// positions in the ShowButtons patterns. A button added or moved in one has to be moved in all of
// them.
const char* const kButtonCaptions[14] = {"&Incluir",    "&Siguiente", "&Atrás",   "&Modificar", "&Eliminar",
                                         "&Cancelar",   "&Grabar",    "&Restablecer", "A&justar", "Im&primir",
                                         "A&ceptar",    "&Recalcular", "&Detalle", "&Salir"};
enum TBoton { bIncluir, bSiguiente, bAtras, bModificar, bEliminar, bCancelar, bGrabar, bRestablecer, bAjustar,
              bImprimir, bAceptar, bRecalcular, bDetalle, bSalir };

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

QString Amount(Currency value) { return Q(value.ToFixedString(Settings().DecimalAllowMto)); }

// Drops any percent sign, then tries the default decimal mark and after it a comma, so "10%" gives
// 10. Text that cannot be read gives 0, which callers cannot tell from a typed 0; AddLine, for
// one, turns it into a quantity of 1.
Currency ParseAmount(const QString& text) {
  Currency value;
  std::string plain = S(text.trimmed());
  plain.erase(std::remove(plain.begin(), plain.end(), '%'), plain.end());
  if (!Currency::TryParse(plain, value) && !Currency::TryParse(plain, value, ',')) return Currency();
  return value;
}

// Reads day/month/year. Text with fewer than three numbers, or a day that does not exist such as
// 31/02, gives 0, the value DateText shows as blank and MarcarVencidas takes as no end date.
TDateTime ParseDate(const QString& text) {
  int day = 0, month = 0, year = 0;
  TDateTime date = 0;
  if (std::sscanf(S(text).c_str(), "%d/%d/%d", &day, &month, &year) == 3 && TryEncodeDate(year, month, day, date))
    return date;
  return 0;
}

QString DateText(TDateTime date) {
  if (date == 0) return {};
  int year = 0, month = 0, day = 0;
  DecodeDate(date, year, month, day);
  return QString::asprintf("%02d/%02d/%04d", day, month, year);
}

QString Percent(Currency value) { return Q(value.ToFixedString(2)) + "%"; }

}  // namespace

// Makes the window known in two ways: by class name for the general window factory, and through a
// maker function for the sales window, which then works with the interface alone. The modules are
// captured by reference, so they must outlive any window created this way.
void RegisterPlantillaVentasForm(TKelvoDataModules& modules) {
  TWindowClass window_class;
  window_class.Subsystem = 19;
  window_class.Create = [&modules](const TWindowRequest& request) -> QDialog* {
    return new TqzPlantillaVentasForm(modules, request.Owner);
  };
  RegisterWindowClass("TqzPlantillaVentasForm", std::move(window_class));
  SetPlantillaVentasMaker(PlantillaVentasForSale);
}

// The price rules start with the item flag off; showEvent replaces them once the user's sales
// options are read.
TqzPlantillaVentasForm::TqzPlantillaVentasForm(TKelvoDataModules& modules, QWidget* parent)
    : TEForm(parent), modules_(modules), source_(modules), prices_(TTemplateTaxRules::FromSettings(false)) {
  setObjectName("qzPlantillaVentasForm");
  setWindowTitle("Plantilla de Ventas");
  BuildControls();
}

TqzPlantillaVentasForm::~TqzPlantillaVentasForm() = default;

// Builds the four pages and the shared buttons and wires the signals before any data is loaded.
// Handlers can therefore run while the lists are empty or half filled, and must cope with that.
void TqzPlantillaVentasForm::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  MainPage = new QStackedWidget(this);
  layout->addWidget(MainPage, 1);

  TabBasico = new QWidget;
  auto* basico = new QFormLayout(TabBasico);
  EditCode = new QLineEdit;
  EditCode->setObjectName("EditCode");
  EditCode->setMaxLength(30);
  EditDescripcion = new QLineEdit;
  EditDescripcion->setObjectName("EditDescripcion");
  EditDescripcion->setMaxLength(60);
  MemoDetallada = new QPlainTextEdit;
  CheckActivo = new QCheckBox;
  CheckActivo->setChecked(true);
  EditFechaDesde = new QLineEdit;
  EditFechaHasta = new QLineEdit;
  EditComision = new QLineEdit;
  DbCalcPrecios = new QComboBox;
  DbCalcPrecios->setObjectName("DbCalcPrecios");
  // The position in this choice is stored as the template's TipoUpdate: 0 for automatic prices, 1
  // for manual ones. Changing the order would change the meaning of stored templates.
  DbCalcPrecios->addItems({"Cálculo automático de Precios", "Ajuste Manual de Precios"});
  basico->addRow("Código :", EditCode);
  basico->addRow("Descripción :", EditDescripcion);
  basico->addRow("Descripción detallada :", MemoDetallada);
  basico->addRow("Activo  :", CheckActivo);
  basico->addRow("Vigente desde :", EditFechaDesde);
  basico->addRow("Vigente Hasta :", EditFechaHasta);
  basico->addRow("Comisión  :", EditComision);
  basico->addRow("Precios :", DbCalcPrecios);
  MainPage->addWidget(TabBasico);

  TabProductos = new QWidget;
  auto* productos = new QVBoxLayout(TabProductos);
  auto* entry = new QHBoxLayout;
  EditDesde = new QLineEdit;
  EditDesde->setObjectName("EditDesde");
  LabelProducto = new QLabel("Seleccione :");
  ComboPresentacion = new QComboBox;
  ComboPresentacion->setObjectName("ComboPresentacion");
  // The entry for no presentation takes position 0, so a real presentation at position n is
  // element n - 1 of combo_presentations_. Lots are listed without this entry and match
  // combo_lots_ directly.
  ComboPresentacion->addItem("<Ninguna>");
  ComboPresentacion->setEnabled(false);
  EditCantidad = new QLineEdit("1");
  EditCantidad->setObjectName("EditCantidad");
  entry->addWidget(new QLabel("Item :"));
  entry->addWidget(EditDesde);
  entry->addWidget(LabelProducto, 1);
  entry->addWidget(ComboPresentacion);
  entry->addWidget(new QLabel("Cantidad :"));
  entry->addWidget(EditCantidad);
  productos->addLayout(entry);
  ListaPartes = new QTreeWidget;
  ListaPartes->setObjectName("ListaPartes");
  ListaPartes->setRootIsDecorated(false);
  ListaPartes->setHeaderLabels({"Item", "Descripción", "Cantidad", "Precio "});
  ListaPartes->installEventFilter(this);
  productos->addWidget(ListaPartes, 1);
  auto* totals = new QFormLayout;
  // Owned by the page also when the company does not use that tax.
  TotalPrecio = new QLabel(TabProductos);
  TotalImpuesto1 = new QLabel(TabProductos);
  TotalImpuesto2 = new QLabel(TabProductos);
  TotalConImpuesto = new QLabel(TabProductos);
  for (QLabel* l : {TotalPrecio, TotalImpuesto1, TotalImpuesto2, TotalConImpuesto})
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  const TKelvoSettings& s = Settings();
  totals->addRow("Precio :", TotalPrecio);
  if (s.Impuesto1)
    totals->addRow(Q(s.TituloImpuesto1) + " :", TotalImpuesto1);
  else
    TotalImpuesto1->hide();
  if (s.Impuesto2)
    totals->addRow(Q(s.TituloImpuesto2) + " :", TotalImpuesto2);
  else
    TotalImpuesto2->hide();
  totals->addRow("Precio con Impuesto :", TotalConImpuesto);
  productos->addLayout(totals);
  MainPage->addWidget(TabProductos);
  connect(EditDesde, &QLineEdit::editingFinished, this, [this] { ProductoLeave(); });
  // As soon as the clerk types another code, the product read for the old one is dropped together
  // with its choices. Otherwise AddLine could add the earlier product under the new text.
  connect(EditDesde, &QLineEdit::textEdited, this, [this] {
    LabelProducto->setText("Seleccione :");
    ComboPresentacion->clear();
    ComboPresentacion->addItem("<Ninguna>");
    ComboPresentacion->setEnabled(false);
    product_.reset();
  });
  // Forgets the keys gathered so far, so that digits typed for one line do not carry on into the
  // quantity of the line just clicked.
  connect(ListaPartes, &QTreeWidget::itemClicked, this, [this] { keys_.Clear(); });
  ListaPartes->header()->setSectionsClickable(true);
  connect(ListaPartes->header(), &QHeaderView::sectionClicked, this, [this](int column) {
    // Clicking the price heading moves on to the next level that has a name. Charge details are
    // left out because each of their lines is shown at a level of its own.
    if (column != 3 || FromCargosAut) return;
    ActivePrice = NextNamedLevel(ActivePrice);
    RefreshLines();
  });

  TabPrecios = new QWidget;
  auto* precios = new QVBoxLayout(TabPrecios);
  ListaPrecios = new QTreeWidget;
  ListaPrecios->setObjectName("ListaPrecios");
  ListaPrecios->setRootIsDecorated(false);
  precios->addWidget(ListaPrecios, 1);
  TabPrecio = new QTabBar;
  TabPrecio->setObjectName("TabPrecio");
  precios->addWidget(TabPrecio);
  auto* fields = new QFormLayout;
  EditSinImpuesto = new QLineEdit;
  EditImpuesto1 = new QLineEdit;
  EditImpuesto2 = new QLineEdit;
  EditTotal = new QLineEdit;
  for (QLineEdit* e : {EditSinImpuesto, EditImpuesto1, EditImpuesto2, EditTotal}) e->setReadOnly(true);
  fields->addRow("Sin Impuesto :", EditSinImpuesto);
  fields->addRow(Q(s.TituloImpuesto1) + " :", EditImpuesto1);
  fields->addRow(Q(s.TituloImpuesto2) + " :", EditImpuesto2);
  fields->addRow("Total :", EditTotal);
  precios->addLayout(fields);
  // The adjustment panel sits on the price page and stays hidden until OpenAdjust shows it.
  PanelPrecio = new QFrame(TabPrecios);
  PanelPrecio->setObjectName("PanelPrecio");
  PanelPrecio->setFrameShape(QFrame::Box);
  auto* panel = new QFormLayout(PanelPrecio);
  LabelPrecioActual = new QLabel;
  LabelCostoPromedio = new QLabel;
  EditPrecioAjustado = new QLineEdit;
  EditPrecioAjustado->setObjectName("EditPrecioAjustado");
  LabelMargen = new QLabel;
  LabelDiferencia = new QLabel;
  panel->addRow("Precio sin Impuesto :", LabelPrecioActual);
  panel->addRow("Costo Promedio :", LabelCostoPromedio);
  panel->addRow("Precio Ajustado (sin impuesto) :", EditPrecioAjustado);
  panel->addRow("Margen :", LabelMargen);
  panel->addRow("Diferencia de Precio :", LabelDiferencia);
  auto* panel_buttons = new QHBoxLayout;
  auto* aceptar = new QPushButton("&Aceptar");
  aceptar->setObjectName("AjusteAceptar");
  auto* cancelar = new QPushButton("&Cancelar");
  panel_buttons->addWidget(aceptar);
  panel_buttons->addWidget(cancelar);
  panel->addRow(panel_buttons);
  precios->addWidget(PanelPrecio);
  PanelPrecio->hide();
  connect(aceptar, &QPushButton::clicked, this, [this] { AcceptAdjust(); });
  connect(cancelar, &QPushButton::clicked, this, [this] {
    PanelPrecio->hide();
    MainPage->setEnabled(true);
  });
  // A preview only: the lines keep their prices until AcceptAdjust runs. Going from 80 to 100
  // shows a change of 100 / 80 × 100 - 100 = 25%, and with a cost of 60 the margin is 100 - 60 /
  // 100 × 100 = 40%. A zero divisor shows 0% instead.
  connect(EditPrecioAjustado, &QLineEdit::editingFinished, this, [this] {
    const Currency current = LocalPrecios[SelectedLevel()].SinImpuesto;
    const Currency target = ParseAmount(EditPrecioAjustado->text());
    const Currency cost = prices_.CostoPromedio(lines_);
    const Currency change = current == Currency() ? Currency() : target / current * kCien - kCien;
    const Currency margin = target == Currency() ? Currency() : kCien - cost / target * kCien;
    LabelDiferencia->setText(Amount(target - current) + "   " + Percent(change));
    LabelMargen->setText(Percent(margin));
  });
  connect(TabPrecio, &QTabBar::currentChanged, this, [this] { RefreshPricePage(); });
  ListaPrecios->header()->setSectionsClickable(true);
  connect(ListaPrecios->header(), &QHeaderView::sectionClicked, this, [this](int column) {
    // Column 0 holds the product, so price column n belongs to tab n - 1.
    if (column >= 1 && column - 1 < TabPrecio->count()) TabPrecio->setCurrentIndex(column - 1);
  });
  MainPage->addWidget(TabPrecios);

  TabSeleccion = new QWidget;
  auto* seleccion = new QVBoxLayout(TabSeleccion);
  ListaSeleccion = new QTreeWidget;
  ListaSeleccion->setObjectName("ListaSeleccion");
  ListaSeleccion->setRootIsDecorated(false);
  ListaSeleccion->setHeaderLabels({"Código", "Descripción", "Status", "F.Desde", "F.Hasta"});
  ListaSeleccion->setSortingEnabled(true);
  ListaSeleccion->setContextMenuPolicy(Qt::CustomContextMenu);
  seleccion->addWidget(ListaSeleccion, 1);
  LabelItems = new QLabel;
  LabelItems->setObjectName("LabelItems");
  LabelItems->hide();
  seleccion->addWidget(LabelItems);
  auto* print_options = new QHBoxLayout;
  CheckDetalle = new QCheckBox("Incluir detalle de productos");
  CheckDetalle->setObjectName("CheckDetalle");
  CheckPagina = new QCheckBox("Imprimir una por página");
  CheckPagina->setObjectName("CheckPagina");
  print_options->addWidget(CheckDetalle);
  print_options->addWidget(CheckPagina);
  print_options->addStretch(1);
  seleccion->addLayout(print_options);
  CheckDetalle->hide();
  CheckPagina->hide();
  // One per page only makes sense with the lines.
  connect(CheckDetalle, &QCheckBox::toggled, this, [this](bool on) {
    CheckPagina->setVisible(on && mode_ == ModoImprimir);
    if (!on) CheckPagina->setChecked(false);
  });
  // Reacts to ticks, which live in column 0; changes to other columns are ignored. The page test
  // keeps a tick set while another page is on show from loading a template.
  connect(ListaSeleccion, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
    if (column != 0) return;
    RefreshItemsLabel();
    // Modify mode has no "A&ceptar": ticking a template loads it.
    if (mode_ == ModoModificar && MainPage->currentWidget() == TabSeleccion && item->checkState(0) == Qt::Checked)
      LoadTemplate(S(item->text(0)));
  });
  connect(ListaSeleccion, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // There is no marking menu in modify mode, because a tick there loads a template, and marking
    // several rows would load one after another.
    if (mode_ == ModoModificar) return;
    QMenu menu;
    // Applies a rule to every row and sets the tick either way, so a marking replaces the earlier
    // ticks instead of adding to them.
    auto mark = [this](auto rule) {
      for (int i = 0; i < ListaSeleccion->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = ListaSeleccion->topLevelItem(i);
        item->setCheckState(0, rule(item) ? Qt::Checked : Qt::Unchecked);
      }
    };
    menu.addAction("Marcar Todas", [mark] { mark([](QTreeWidgetItem*) { return true; }); });
    menu.addAction("Desmarcar Todas", [mark] { mark([](QTreeWidgetItem*) { return false; }); });
    menu.addAction("Invertir Selección", [mark] { mark([](QTreeWidgetItem* i) { return i->checkState(0) != Qt::Checked; }); });
    // These three look at template data, which the list of charge periods does not have.
    if (mode_ < ModoSeleccion) {
      menu.addAction("Marcar Vencidas", [this] { MarcarVencidas(); });
      menu.addAction("Marcar Activas", [this] { MarcarActivas(); });
      menu.addAction("Buscar x Item", [this] {
        std::string code;
        if (InputQuery("Búsqueda x Item", "Item :", code)) BuscarPorItem(code);
      });
    }
    menu.exec(ListaSeleccion->viewport()->mapToGlobal(at));
    RefreshItemsLabel();
  });
  MainPage->addWidget(TabSeleccion);

  // The buttons wrap to a second row on a narrow screen.
  auto* botones = new QWidget;
  botones->setObjectName("PanelBotones");
  auto* bottom = new TFlowLayout(botones, 6);
  bottom->setContentsMargins(0, 0, 0, 0);
  // The loop index becomes the tag that ButtonClick compares with the TBoton values.
  for (int i = 0; i < 14; ++i) {
    Botones[i] = new QPushButton(kButtonCaptions[i]);
    Botones[i]->setObjectName(QString("Boton%1").arg(i));
    // Return in a field ends the field; it never presses a button.
    Botones[i]->setAutoDefault(false);
    bottom->addWidget(Botones[i]);
    connect(Botones[i], &QPushButton::clicked, this, [this, i] { ButtonClick(i); });
  }
  StatusBar = new QLabel;
  layout->addWidget(botones);
  layout->addWidget(StatusBar);
  resize(760, 520);
}

// Prepares the window on its first showing, when the caller's mode flags are already set. The
// charges mode leaves early since its data was read beforehand; the template selection reuses the
// store if there is one; the window on its own opens the tables itself.
void TqzPlantillaVentasForm::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  // A window can be shown more than once, for example after being hidden. A second pass would add
  // the price tabs again and throw away the state of the work.
  if (shown_) return;
  shown_ = true;
  // Kept as the base title: the list modes add their own suffix to it and Idle puts it back.
  actual_caption_ = windowTitle();
  OkLoad = false;
  // The invoice's item flag, as the sales window copies it.
  ImpuestoSBaseImponible = TSalesPolicy::FromUserOptions(_Ventas).ImpuestoSBaseImponible;
  // Has to come before any line is priced, since the tax rules depend on the flag just read.
  prices_ = TTemplatePrices(TTemplateTaxRules::FromSettings(ImpuestoSBaseImponible));
  if (FromCargosAut) return PrepareCharges();
  // On its own the window starts at the first level; for a sale it keeps the level ShowModalFor
  // was given.
  if (!SelectPlantilla) ActivePrice = 0;
  ListaPartes->headerItem()->setText(3, Q(PriceLevelName(ActivePrice)));
  QStringList columns{"Descripción"};
  for (int level : NamedPriceLevels()) {
    TabPrecio->addTab(Q(PriceLevelName(level)));
    // The tab stores the level it stands for, because levels without a name get no tab and
    // positions and levels drift apart.
    TabPrecio->setTabData(TabPrecio->count() - 1, level);
    columns << Q(PriceLevelName(level));
  }
  ListaPrecios->setHeaderLabels(columns);
  if (SelectPlantilla) {
    // The sales window keeps its data areas open; the tables came with
    // OkPlantillasDeVenta.
    if (!store_) store_ = std::make_unique<TTemplateStore>(modules_);
    Idle();
    // With nothing to offer there is no list to show, so the window closes at once and OkLoad
    // stays false.
    if (!SeleccionarPlantilla(false, ModoSeleccion, actual_caption_ + " -  Selección")) reject();
    return;
  }
  // The data areas are opened before the store is created, and Idle comes last because it asks the
  // store for its row count.
  modules_.SistemaFiles.SistemaOpenFiles();
  modules_.InventarioFiles.InventarioOpenFiles();
  store_ = std::make_unique<TTemplateStore>(modules_);
  Idle();
}

// Translates the current tab into a price level counted from 0. If only levels 0 and 2 are named,
// the second tab gives 2. Without a tab the answer is 0, and also while the first tab is being
// added, when the tab bar reports a change before its data is set.
int TqzPlantillaVentasForm::SelectedLevel() const {
  const QVariant level = TabPrecio->tabData(TabPrecio->currentIndex());
  return level.isValid() ? level.toInt() : 0;
}

// Shows button i when character i of the pattern is '1'; positions past the end of a short pattern
// are hidden. All buttons are enabled again as well, so a caller that wants one disabled must do
// so after this call, as Idle does.
void TqzPlantillaVentasForm::ShowButtons(const std::string& pattern) {
  for (int i = 0; i < 14; ++i) {
    Botones[i]->setVisible(i < static_cast<int>(pattern.size()) && pattern[i] == '1');
    Botones[i]->setEnabled(true);
  }
}

std::string TqzPlantillaVentasForm::ButtonPattern() const {
  std::string pattern;
  // Asks for visibility relative to this window, so the answer is right even while the window
  // itself is not on screen.
  for (QPushButton* b : Botones) pattern += b->isVisibleTo(this) ? '1' : '0';
  return pattern;
}

int TqzPlantillaVentasForm::PageIndex() const { return MainPage->currentIndex(); }

// Returns to the resting state: the first page, locked, with include, modify, delete, print,
// recalculate and exit on offer. The fields are not emptied here; callers that end an edit call
// ClearTemplate first.
void TqzPlantillaVentasForm::Idle() {
  ActiveOp = 0;
  CheckDetalle->hide();
  CheckPagina->hide();
  setWindowTitle(actual_caption_);
  MainPage->setCurrentWidget(TabBasico);
  TabBasico->setEnabled(false);
  ShowButtons("10011000010101");
  // With no stored template, or before the store exists, the four actions that need one are
  // disabled.
  const bool rows = store_ && store_->Count() > 0;
  for (int b : {bModificar, bEliminar, bImprimir, bRecalcular}) Botones[b]->setEnabled(rows);
  StatusBar->clear();
}

// Empties the editor for a new template. It also unlocks the code field and marks the template as
// new, so LoadTemplate has to call it before it fills in a stored one.
void TqzPlantillaVentasForm::ClearTemplate() {
  for (QLineEdit* e : {EditCode, EditDescripcion, EditFechaDesde, EditFechaHasta, EditComision, EditDesde}) e->clear();
  MemoDetallada->clear();
  CheckActivo->setChecked(true);
  DbCalcPrecios->setCurrentIndex(0);
  EditCode->setEnabled(true);
  lines_.clear();
  LocalPrecios = {};
  editing_existing_ = false;
  RefreshLines();
}

// Handles the whole button row. Several buttons change their meaning with the page: include adds a
// line on the products page but starts a template elsewhere, and delete removes a line there but
// opens the deletion list elsewhere.
void TqzPlantillaVentasForm::ButtonClick(int tag) {
  QWidget* page = MainPage->currentWidget();
  switch (tag) {
    case bIncluir:
      if (page == TabProductos) return AddLine();
      ClearTemplate();
      ActiveOp = 1;
      TabBasico->setEnabled(true);
      ShowButtons("01000100000000");
      EditCode->setFocus();
      return;
    case bSiguiente:
      if (page == TabBasico) {
        // Both code and description are needed before the products page opens; blanks alone count
        // as empty.
        if (EditCode->text().trimmed().isEmpty() || EditDescripcion->text().trimmed().isEmpty()) {
          MessageDlg(EditCode->text().trimmed().isEmpty() ? "Indique código para la plantilla."
                                                          : "Indique descripción para la plantilla.",
                     mtInformation, mbOK);
          EditCode->setFocus();
          return;
        }
        MainPage->setCurrentWidget(TabProductos);
        ShowButtons("11101100000000");
        RefreshLines();
        EditDesde->setFocus();
        return;
      }
      if (page == TabProductos) {
        // A template needs at least one line to go further. With automatic prices it is saved from
        // here; with manual prices the price page comes first and saving is done there.
        if (lines_.empty()) return;
        if (DbCalcPrecios->currentIndex() == 0) return Save();
        return ShowPricePage();
      }
      return;
    case bAtras:
      // The detail view borrows the products page, so this test must come before the page tests;
      // otherwise going back would lead to the editor's first page instead of the list.
      if (detail_) return BackFromDetail();
      if (page == TabProductos) {
        MainPage->setCurrentWidget(TabBasico);
        ShowButtons("01000100000000");
      } else if (page == TabPrecios) {
        MainPage->setCurrentWidget(TabProductos);
        ShowButtons("11101100000000");
      } else {
        Idle();
      }
      return;
    case bModificar:
      SeleccionarPlantilla(false, ModoModificar, actual_caption_ + " -  Modificar");
      return;
    case bEliminar:
      if (page == TabProductos) {
        QTreeWidgetItem* item = ListaPartes->currentItem();
        if (item == nullptr) return;
        // The line list is not sorted, so a row's position is also the index into lines_.
        const int row = ListaPartes->indexOfTopLevelItem(item);
        if (MessageDlg("Eliminar <" + lines_[row].Descripcion + ">. Confirme su selección ?", mtConfirmation,
                       mbYes | mbNo) != mrYes)
          return;
        lines_.erase(lines_.begin() + row);
        RefreshLines();
        return;
      }
      SeleccionarPlantilla(false, ModoEliminar, actual_caption_ + " -  Eliminar");
      return;
    case bCancelar:
      // On the products page cancel empties the lines and stays there; on the first page it gives
      // up the whole template.
      if (page == TabProductos) {
        lines_.clear();
        RefreshLines();
        return;
      }
      ClearTemplate();
      Idle();
      return;
    case bGrabar:
      return Save();
    case bRestablecer:
      if (MessageDlg("Restablecer los precios a sus valores actuales, confirme su selección ?", mtConfirmation,
                     mbYes | mbNo) != mrYes)
        return;
      prices_.RestablecerPrecios(lines_);
      LocalPrecios = prices_.UpgradePrecioPlantilla(lines_);
      RefreshPricePage();
      return;
    case bAjustar:
      return OpenAdjust();
    case bImprimir:
      SeleccionarPlantilla(false, ModoImprimir, actual_caption_ + " -  Impresión");
      return;
    case bAceptar:
      return AcceptList();
    case bRecalcular:
      SeleccionarPlantilla(true, ModoRecalcular, actual_caption_ + " -  Recalcular");
      return;
    case bDetalle:
      return ShowDetail();
    case bSalir:
      reject();
      return;
    default:
      return;
  }
}

// Reads the typed product and offers its variants: lots for Manejo 1, presentations for Manejo 0.
// An unknown code empties the field and leaves product_ unset, which makes AddLine do nothing. The
// choice is enabled only when there is something to choose.
void TqzPlantillaVentasForm::ProductoLeave() {
  const std::string code = S(EditDesde->text().trimmed());
  if (code.empty()) return;
  product_ = source_.Product(code);
  ComboPresentacion->clear();
  combo_presentations_.clear();
  combo_lots_.clear();
  if (!product_) {
    EditDesde->clear();
    LabelProducto->setText("Seleccione :");
    ComboPresentacion->addItem("<Ninguna>");
    ComboPresentacion->setEnabled(false);
    return;
  }
  LabelProducto->setText(Q(product_->Descripcion));
  if (product_->Manejo == 1) {
    combo_lots_ = source_.Lots(code);
    // No empty entry is added before the lots, so a product handled by lot starts out with its
    // first lot selected.
    for (const TTemplateLot& lot : combo_lots_) ComboPresentacion->addItem(Q("Lote : " + lot.Lote));
    ComboPresentacion->setEnabled(!combo_lots_.empty());
    return;
  }
  ComboPresentacion->addItem("<Ninguna>");
  if (product_->Manejo == 0) {
    combo_presentations_ = source_.Presentations(*product_);
    for (const TTemplatePresentation& p : combo_presentations_) ComboPresentacion->addItem(Q(p.Descripcion));
  }
  ComboPresentacion->setEnabled(ComboPresentacion->count() > 1);
}

// Adds the chosen product as a new line. It reads the product itself when the field has not been
// left yet, and it stops without adding when there is no product.
void TqzPlantillaVentasForm::AddLine() {
  if (!product_) ProductoLeave();
  if (!product_) return;
  Currency quantity = ParseAmount(EditCantidad->text());
  // A quantity that is empty, unreadable or 0 becomes 1.
  if (quantity == Currency()) quantity = kUno;
  TTemplateLine line = prices_.NewLine(*product_, quantity);
  const int variant = ComboPresentacion->currentIndex();
  if (product_->Manejo == 1) {
    // A product handled by lot cannot be added without one; when it has no lots, the click has no
    // effect and the typed code stays.
    if (variant < 0 || variant >= static_cast<int>(combo_lots_.size())) return;
    prices_.SetLot(line, combo_lots_[variant], false);
  } else if (product_->Manejo == 0 && variant > 0 && variant <= static_cast<int>(combo_presentations_.size())) {
    prices_.SetPresentation(line, combo_presentations_[variant - 1], false);
  } else if (product_->Manejo == 2 && variant > 0) {
    line.CodePresenta = S(ComboPresentacion->currentText());
  }
  lines_.push_back(line);
  EditDesde->clear();
  // Clearing the field from code does not count as typing, so the handler that forgets the product
  // does not run and it has to be reset here.
  product_.reset();
  LabelProducto->setText("Seleccione :");
  ComboPresentacion->clear();
  ComboPresentacion->addItem("<Ninguna>");
  ComboPresentacion->setEnabled(false);
  RefreshLines();
  ListaPartes->setCurrentItem(ListaPartes->topLevelItem(ListaPartes->topLevelItemCount() - 1));
  EditDesde->setFocus();
}

// Rebuilds the visible list from lines_, then the totals. It must follow any change to lines_,
// because clicks and keys use the row number as an index into that vector.
void TqzPlantillaVentasForm::RefreshLines() {
  // Taken before the list is cleared, so that the clerk's row is current again afterwards and
  // several keys in a row go to the same line. If the last row was removed, the old position is
  // out of range and is not restored.
  const int current = ListaPartes->currentIndex().row();
  ListaPartes->clear();
  ListaPartes->headerItem()->setText(3, Q(PriceLevelName(ActivePrice)));
  for (const TTemplateLine& line : lines_) {
    auto* item = new QTreeWidgetItem(ListaPartes);
    item->setText(0, Q(line.Codigo));
    item->setText(1, Q(line.Descripcion + (line.CodePresenta.empty() ? "" : " (" + line.CodePresenta + ")")));
    item->setText(2, Q(line.Cantidad.ToFixedString(Settings().DecimalAllowCtd)));
    const size_t at = static_cast<size_t>(ListaPartes->indexOfTopLevelItem(item));
    // A charge line shows the price of its own level from line_levels_; a template line shows the
    // level of the heading.
    const int level = FromCargosAut && at < line_levels_.size() ? line_levels_[at] : ActivePrice;
    item->setText(3, Amount(line.CostoProducto.Precios[level].SinImpuesto));
    item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
  }
  if (current >= 0 && current < ListaPartes->topLevelItemCount())
    ListaPartes->setCurrentItem(ListaPartes->topLevelItem(current));
  ListaPartes->setEnabled(!lines_.empty());
  // Charge lines do not share one level, so their sum is left to DisplayTotales.
  if (!FromCargosAut) LocalPrecios = prices_.UpgradePrecioPlantilla(lines_);
  DisplayTotales();
}

// Shows the totals at the active level. For charges it first adds up the lines, each at its own
// level, and places the sum where the active level is read: 2 at 10 and 3 at 5 give 35.
void TqzPlantillaVentasForm::DisplayTotales() {
  if (FromCargosAut) {
    // Each charge line at its own level.
    RegUnPrecio sum;
    // Both bounds are checked because the two vectors are filled separately and RefreshLines can
    // run when one is empty.
    for (size_t i = 0; i < lines_.size() && i < line_levels_.size(); ++i) {
      const RegUnPrecio& own = lines_[i].CostoProducto.Precios[line_levels_[i]];
      sum.SinImpuesto += lines_[i].Cantidad * own.SinImpuesto;
      sum.MtoImpuesto1 += lines_[i].Cantidad * own.MtoImpuesto1;
      sum.MtoImpuesto2 += lines_[i].Cantidad * own.MtoImpuesto2;
    }
    LocalPrecios[ActivePrice] = sum;
  }
  const RegUnPrecio& level = LocalPrecios[ActivePrice];
  TotalPrecio->setText(Amount(level.SinImpuesto));
  TotalImpuesto1->setText(Amount(level.MtoImpuesto1));
  TotalImpuesto2->setText(Amount(level.MtoImpuesto2));
  TotalConImpuesto->setText(Amount(level.SinImpuesto + level.MtoImpuesto1 + level.MtoImpuesto2));
}

// Lets the clerk change the current line's quantity from the keyboard: digits, plus, minus and
// backspace go to keys_, which returns the new quantity. The detail view is excluded since it only
// shows lines. Other keys go on to the base form.
bool TqzPlantillaVentasForm::FormEventFilter(QObject* watched, QEvent* event) {
  if (watched == ListaPartes && event->type() == QEvent::KeyPress && !detail_) {
    auto* key = static_cast<QKeyEvent*>(event);
    const int row = ListaPartes->currentIndex().row();
    if (row < 0 || row >= static_cast<int>(lines_.size())) return TEForm::FormEventFilter(watched, event);
    const QString text = key->text();
    std::optional<TQuantityKeys::TKey> k;
    char digit = 0;
    if (key->key() == Qt::Key_Backspace) {
      k = TQuantityKeys::TKey::Backspace;
    } else if (text == "+") {
      k = TQuantityKeys::TKey::Plus;
    } else if (text == "-") {
      k = TQuantityKeys::TKey::Minus;
    } else if (text.size() == 1 && text[0].isDigit()) {
      k = TQuantityKeys::TKey::Digit;
      digit = text[0].toLatin1();
    } else if (text == "." || text == ",") {
      // Decimal marks are swallowed: they change no quantity and do not reach the list either.
      return true;
    }
    if (!k) return TEForm::FormEventFilter(watched, event);
    lines_[row].Cantidad = keys_.Press(*k, digit, lines_[row].Cantidad);
    RefreshLines();
    return true;
  }
  return TEForm::FormEventFilter(watched, event);
}

// Opens the price page with back, save, restore and adjust.
void TqzPlantillaVentasForm::ShowPricePage() {
  MainPage->setCurrentWidget(TabPrecios);
  ShowButtons("00100011100000");
  TabPrecio->setCurrentIndex(0);
  // Needed even after the tab is set: when the first tab was current already, no change is
  // signalled and the page would keep old figures.
  RefreshPricePage();
}

// Rebuilds the price table and recomputes the totals for every level, then shows those of the
// selected tab. It also runs on each change of tab.
void TqzPlantillaVentasForm::RefreshPricePage() {
  ListaPrecios->clear();
  const std::vector<int> levels = NamedPriceLevels();
  for (const TTemplateLine& line : lines_) {
    auto* item = new QTreeWidgetItem(ListaPrecios);
    item->setText(0, Q(line.Codigo + "-" + line.Descripcion));
    for (size_t i = 0; i < levels.size(); ++i)
      item->setText(static_cast<int>(i) + 1, Amount(line.Cantidad * line.CostoProducto.Precios[levels[i]].SinImpuesto));
  }
  LocalPrecios = prices_.UpgradePrecioPlantilla(lines_);
  const RegUnPrecio& level = LocalPrecios[SelectedLevel()];
  EditSinImpuesto->setText(Amount(level.SinImpuesto));
  EditImpuesto1->setText(Amount(level.MtoImpuesto1));
  EditImpuesto2->setText(Amount(level.MtoImpuesto2));
  EditTotal->setText(Amount(level.SinImpuesto + level.MtoImpuesto1 + level.MtoImpuesto2));
}

// Fills the panel from the selected level, starting with the present price as the proposal and a
// difference of 0. With a cost of 60 and a price of 80 the margin is 100 - 60 / 80 × 100 = 25%; a
// price of 0 shows 0%.
void TqzPlantillaVentasForm::OpenAdjust() {
  const Currency current = LocalPrecios[SelectedLevel()].SinImpuesto;
  LabelPrecioActual->setText(Amount(current));
  const Currency cost = prices_.CostoPromedio(lines_);
  LabelCostoPromedio->setText(Amount(cost));
  EditPrecioAjustado->setText(Amount(current));
  LabelMargen->setText(Percent(current == Currency() ? Currency() : kCien - cost / current * kCien));
  LabelDiferencia->setText(Amount(Currency()) + "   0.00%");
  PanelPrecio->setWindowTitle("Ajuste de Precios - " + TabPrecio->tabText(TabPrecio->currentIndex()));
  PanelPrecio->show();
  EditPrecioAjustado->setFocus();
  EditPrecioAjustado->selectAll();
}

// Spreads the new price over the lines at the selected level. If the result says the price is
// zero, a message appears and the panel stays open; otherwise the page is redrawn from the changed
// lines.
void TqzPlantillaVentasForm::AcceptAdjust() {
  const Currency target = ParseAmount(EditPrecioAjustado->text());
  if (prices_.RecalcularPrecioPlantilla(lines_, SelectedLevel(), target) == TTemplatePrices::TAjuste::PrecioEnCero) {
    MessageDlg(kMsgAjusteEnCero, mtInformation, mbOK);
    return;
  }
  PanelPrecio->hide();
  RefreshPricePage();
}

// Fills the list for one of the template modes and shows it. Manual-only keeps templates with
// TipoUpdate 1, and the selection mode keeps those offered today. When nothing is left it shows a
// message and returns false without changing page, title or mode.
bool TqzPlantillaVentasForm::SeleccionarPlantilla(bool manual_only, int mode, const QString& caption) {
  listed_.clear();
  ListaSeleccion->clear();
  // Sorting is off during the fill, so rows do not move while their columns are being set.
  ListaSeleccion->setSortingEnabled(false);
  const TDateTime today = posting::FechaSistemaDate();
  for (const TTemplateHeader& h : store_->List()) {
    if (manual_only && h.TipoUpdate != 1) continue;
    if (mode == ModoSeleccion && !OfferedOn(h, today)) continue;
    listed_.push_back(h);
    auto* item = new QTreeWidgetItem(ListaSeleccion);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
    item->setText(0, Q(h.Codigo));
    item->setText(1, Q(h.Descripcion));
    item->setText(2, h.Status ? "Activa" : "Inactiva");
    item->setText(3, DateText(h.FechaInicio));
    item->setText(4, DateText(h.FechaFinal));
    // The index into listed_ travels with the row, because sorting by a heading changes the row's
    // position but not the order of listed_.
    item->setData(0, Qt::UserRole, static_cast<int>(listed_.size()) - 1);
  }
  ListaSeleccion->setSortingEnabled(true);
  ListaSeleccion->sortByColumn(0, Qt::AscendingOrder);
  if (listed_.empty()) {
    UsersMessage(9);
    return false;
  }
  setWindowTitle(caption);
  // Set before the buttons and check boxes below, which are chosen by this mode.
  mode_ = mode;
  MainPage->setCurrentWidget(TabSeleccion);
  ActiveOp = mode == ModoModificar ? 2 : 0;
  ShowListButtons();
  CheckDetalle->setVisible(mode_ == ModoImprimir);
  CheckPagina->setVisible(mode_ == ModoImprimir && CheckDetalle->isChecked());
  StatusBar->setText(QString::number(listed_.size()) + " Registro(s)");
  return true;
}

// Takes the codes from the first column in the order shown. In the charges mode that column holds
// a period text, so AcceptList does not use the result there.
std::vector<std::string> TqzPlantillaVentasForm::Ticked() const {
  std::vector<std::string> codes;
  for (int i = 0; i < ListaSeleccion->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = ListaSeleccion->topLevelItem(i);
    if (item->checkState(0) == Qt::Checked) codes.push_back(S(item->text(0)));
  }
  return codes;
}

// Carries out the action of the current list mode on the ticked rows. Except for charges, nothing
// happens while no row is ticked. Finished actions go back to Idle; the two sales modes close the
// window with OkLoad set, which is what releases the result in Marcados.
void TqzPlantillaVentasForm::AcceptList() {
  const std::vector<std::string> codes = Ticked();
  switch (mode_) {
    case ModoEliminar:
      if (codes.empty()) return;
      if (MessageDlg("Eliminar las plantillas marcadas.\nConfirme su selección ?", mtConfirmation, mbYes | mbNo) !=
          mrYes)
        return;
      // An error while deleting is shown and the list is left all the same; printing and
      // recalculating stay on the list after an error so the clerk can try again with the same
      // ticks.
      try {
        store_->Delete(codes);
      } catch (const std::exception& error) {
        MessageDlg(error.what(), mtError, mbOK);
      }
      Idle();
      return;
    case ModoImprimir: {
      if (codes.empty()) return;
      FontTextMeasurer measurer;
      TqzPlantillaVentasReportForm report(measurer);
      report.ReportTitle = S(windowTitle());
      report.CheckDetalle = CheckDetalle->isChecked();
      // The page option counts only together with the lines, even if its box was left ticked.
      report.CheckPagina = report.CheckDetalle && CheckPagina->isChecked();
      try {
        report.Entries = TemplateReportEntries(*store_, codes, prices_, source_);
        PreviewTemplatesReport(report);
      } catch (const std::exception& error) {
        MessageDlg(error.what(), mtError, mbOK);
        return;
      }
      Idle();
      return;
    }
    case ModoSeleccion:
      if (codes.empty()) return;
      OkLoad = true;
      accept();
      return;
    case ModoCargos:
      // An order of ticks that is refused keeps the window open, so the clerk can correct it.
      if (!OkCargosMarcados()) return;
      OkLoad = true;
      accept();
      return;
    case ModoRecalcular:
      if (codes.empty()) return;
      if (MessageDlg("Seguro de querrer recalcular las " + S(actual_caption_) + "\nConfirme su selección ?",
                     mtConfirmation, mbYes | mbNo) != mrYes)
        return;
      try {
        store_->Recalculate(codes, prices_, source_);
      } catch (const std::exception& error) {
        MessageDlg(error.what(), mtError, mbOK);
        return;
      }
      MessageDlg(kMsgProcesoConcluido, mtInformation, mbOK);
      Idle();
      return;
    default:
      return;
  }
}

// Puts a stored template into the editor. If its header can no longer be read, the list simply
// stays on show.
void TqzPlantillaVentasForm::LoadTemplate(const std::string& code) {
  const auto header = store_->Header(code);
  if (!header) return;
  ClearTemplate();
  EditCode->setText(Q(header->Codigo));
  // The code identifies the stored template, so it is locked while that template is changed.
  EditCode->setEnabled(false);
  EditDescripcion->setText(Q(header->Descripcion));
  MemoDetallada->setPlainText(Q(header->DescripcionDetallada));
  CheckActivo->setChecked(header->Status);
  EditFechaDesde->setText(DateText(header->FechaInicio));
  EditFechaHasta->setText(DateText(header->FechaFinal));
  EditComision->setText(Q(header->Comision.ToFixedString(2)) + (header->ComisionPorcent ? "%" : ""));
  DbCalcPrecios->setCurrentIndex(header->TipoUpdate == 1 ? 1 : 0);
  const bool manual = header->TipoUpdate == 1;
  LoadLines(code, manual);
  // Comes after ClearTemplate, which resets the mark. Save uses it to tell the store whether the
  // template is new.
  editing_existing_ = true;
  // A manual template starts with the totals stored in its header; an automatic one gets them from
  // the current lines.
  LocalPrecios = manual ? header->Costos : prices_.UpgradePrecioPlantilla(lines_);
  ActiveOp = 2;
  MainPage->setCurrentWidget(TabBasico);
  TabBasico->setEnabled(true);
  ShowButtons("01000100000000");
  EditDescripcion->setFocus();
}

// Turns stored rows into editable lines by reading each product again. A row whose product is not
// found is left out, so lines_ can be shorter than the stored list.
void TqzPlantillaVentasForm::LoadLines(const std::string& code, bool manual) {
  lines_.clear();
  for (const TStoredTemplateLine& row : store_->Lines(code)) {
    const auto product = source_.Product(row.Producto);
    if (!product) continue;
    std::optional<TTemplatePresentation> presentation;
    std::optional<TTemplateLot> lot;
    // CodePresenta names a presentation for Manejo 0 and a lot for Manejo 1, where OrigenAuto is
    // needed too. What is not found is passed on as a null pointer.
    if (product->Manejo == 0 && !row.CodePresenta.empty()) presentation = source_.Presentation(row.Producto, row.CodePresenta);
    if (product->Manejo == 1) lot = source_.Lot(row.Producto, row.CodePresenta, row.OrigenAuto);
    lines_.push_back(prices_.ReloadLine(*product, row, presentation ? &*presentation : nullptr, lot ? &*lot : nullptr,
                                        manual));
  }
}

// Collects the fields and hands header and lines to the store. A returned error text and a thrown
// exception end in the same message, and the editor keeps its contents so that nothing typed is
// lost. The editor is emptied only after success.
void TqzPlantillaVentasForm::Save() {
  TTemplateHeader header;
  header.Codigo = S(EditCode->text().trimmed());
  header.Descripcion = S(EditDescripcion->text().trimmed());
  header.DescripcionDetallada = S(MemoDetallada->toPlainText());
  header.Status = CheckActivo->isChecked();
  header.FechaInicio = ParseDate(EditFechaDesde->text());
  header.FechaFinal = ParseDate(EditFechaHasta->text());
  header.Comision = ParseAmount(EditComision->text());
  // The kind of commission is read from the text itself: "5%" is stored as 5 with the percentage
  // mark, "5" as an amount.
  header.ComisionPorcent = EditComision->text().contains('%');
  header.TipoUpdate = DbCalcPrecios->currentIndex();
  // Computed again from the lines, so the header's totals agree with the lines saved beside it.
  header.Costos = prices_.UpgradePrecioPlantilla(lines_);
  std::string error;
  try {
    error = store_->Save(header, lines_, !editing_existing_);
  } catch (const std::exception& failure) {
    error = failure.what();
  }
  if (!error.empty()) {
    MessageDlg(error, mtError, mbOK);
    return;
  }
  ClearTemplate();
  Idle();
}

void TqzPlantillaVentasForm::MarcarVencidas() {
  const TDateTime today = posting::FechaSistemaDate();
  for (int i = 0; i < ListaSeleccion->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = ListaSeleccion->topLevelItem(i);
    const TTemplateHeader& h = listed_.at(item->data(0, Qt::UserRole).toInt());
    // A template that ends today is not expired yet, and one without an end date does not expire.
    item->setCheckState(0, h.FechaFinal != 0 && h.FechaFinal < today ? Qt::Checked : Qt::Unchecked);
  }
}

void TqzPlantillaVentasForm::MarcarActivas() {
  for (int i = 0; i < ListaSeleccion->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = ListaSeleccion->topLevelItem(i);
    const TTemplateHeader& h = listed_.at(item->data(0, Qt::UserRole).toInt());
    item->setCheckState(0, h.Status ? Qt::Checked : Qt::Unchecked);
  }
}

// Ticks the templates that contain a product and unticks the rest.
void TqzPlantillaVentasForm::BuscarPorItem(const std::string& product) {
  // Esc or a click while the lines are read asks whether to stop; the
  // window does not close meanwhile.
  TInterruptProbe probe(this);
  searching_ = true;
  // The callback returns true to go on reading. An interruption that is neither a click nor Esc is
  // ignored, and a "no" to the question also continues.
  const std::vector<std::string> found = store_->WithProduct(product, [&] {
    if (!probe.Interrupted()) return true;
    const bool asked = probe.MsgMouse || probe.MsgChar == Qt::Key_Escape;
    // Reset before asking, so that the same key or click is not reported again at the next check.
    probe.Reset();
    return !asked || MessageDlg("Cancelar operación ? ", mtConfirmation, mbYes | mbNo) != mrYes;
  });
  searching_ = false;
  const std::set<std::string> codes(found.begin(), found.end());
  for (int i = 0; i < ListaSeleccion->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = ListaSeleccion->topLevelItem(i);
    item->setCheckState(0, codes.contains(S(item->text(0))) ? Qt::Checked : Qt::Unchecked);
  }
}

void TqzPlantillaVentasForm::reject() {
  // Closing is refused while the search runs, because its loop still uses this window and its
  // list.
  if (searching_) return;
  TEForm::reject();
}

// ---- The sales window's two modes.

bool TqzPlantillaVentasForm::OkPlantillasDeVenta() {
  if (!store_) store_ = std::make_unique<TTemplateStore>(modules_);
  return store_->AnyOfferedOn(posting::FechaSistemaDate());
}

// Works out the customer's due charges and keeps them for the window. False means that a table did
// not open, the customer was not found or no period is due.
bool TqzPlantillaVentasForm::OkCargosAutomaticos(const std::string& customer) {
  // Handles of its own on the company's tables: the sales window's cursors
  // stay where they are.
  const TKelvoSettings& s = Settings();
  const std::string folder = s.DATABASEPATH + s.DATAPATH;
  TSistemaFiles& sf = modules_.SistemaFiles;
  nuxtor::TNUXTORTable fixed, charges, products, customers;
  sf.Openfiles(fixed, "SFixed" + s.PREFIJOINV + s.EXTDATOS, folder, &sf.qzDataBaseI, true);
  sf.Openfiles(charges, "Scargosfijos" + s.EXTDATOS, folder, &sf.qzDataBaseI, true);
  sf.Openfiles(products, "Sinventario" + s.PREFIJOINV + s.EXTDATOS, folder, &sf.qzDataBaseI, true);
  sf.Openfiles(customers, "Sclientes" + s.EXTDATOS, folder, &sf.qzDataBaseI, true);
  // Emptied before anything can fail, so the periods of an earlier customer are not offered to
  // this one.
  due_periods_.clear();
  due_lines_.clear();
  bool offered = false;
  if (fixed.Active() && charges.Active() && products.Active() && customers.Active()) {
    customers.SetIndexName("");
    if (customers.FindKey({nuxtor::Variant(customer)})) {
      TBatchTables::TTables t;
      t.Fixed = &fixed;
      t.Charges = &charges;
      t.Products = &products;
      TBatchTables tables(t);
      TDueCharges due(tables, posting::FechaSistemaDate());
      offered = due.Build(customer, BatchCustomerOf(customers).Frecuencia);
      // Copied because the calculation object ends with this block. The cost records stay alive
      // through the shared pointers in the lines.
      due_periods_ = due.Periods();
      due_lines_ = due.Lines();
    }
  }
  for (nuxtor::TNUXTORTable* t : {&customers, &products, &charges, &fixed})
    if (t->Active()) t->Close();
  return offered;
}

// Opens the window for a sale and waits for it to close. The sale counts levels from 1 and the
// window from 0: level 3 becomes 2, and anything below 1 becomes 0.
bool TqzPlantillaVentasForm::ShowModalFor(int32_t active_price, bool select, bool charges) {
  ActivePrice = std::clamp(active_price, 1, static_cast<int32_t>(kPriceLevels)) - 1;
  SelectPlantilla = select;
  FromCargosAut = charges;
  // The flags above must be set by now, since showEvent picks the mode from them as the window
  // opens.
  exec();
  return OkLoad;
}

// Hands over the ticked rows, or nothing when the window was not accepted. OrigenAutoInc depends
// on the mode: the period number for charges, the TipoUpdate for templates.
std::vector<TNodoPartePlantilla> TqzPlantillaVentasForm::Marcados() const {
  std::vector<TNodoPartePlantilla> out;
  if (!OkLoad) return out;
  for (int i = 0; i < ListaSeleccion->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = ListaSeleccion->topLevelItem(i);
    if (item->checkState(0) != Qt::Checked) continue;
    const size_t at = static_cast<size_t>(item->data(0, Qt::UserRole).toInt());
    TNodoPartePlantilla node;
    if (FromCargosAut) {
      const TDuePeriod& p = due_periods_.at(at);
      node.Texto = p.Descripcion;
      node.Cantidad = p.Monto;
      node.OrigenAutoInc = p.Numero;
    } else {
      const TTemplateHeader& h = listed_.at(at);
      node.Codigo = h.Codigo;
      node.Texto = h.Descripcion;
      node.OrigenAutoInc = h.TipoUpdate;
      // The sign carries the kind of commission: 5% is passed as 5, a fixed amount of 5 as -5.
      node.ComisionVTA = h.ComisionPorcent ? h.Comision : -h.Comision;
    }
    out.push_back(std::move(node));
  }
  return out;
}

// Returns the lines of all offered periods, ticked or not. OrigenAutoInc holds the period number,
// which matches the same field in the nodes from Marcados, and OldNodo holds the price level
// counted from 1.
std::vector<TNodoPartePlantilla> TqzPlantillaVentasForm::CargosDebidos() const {
  std::vector<TNodoPartePlantilla> out;
  for (const TDueLine& line : due_lines_) {
    TNodoPartePlantilla node;
    node.Codigo = line.Codigo;
    node.Texto = line.Descripcion;
    node.Cantidad = line.Cantidad;
    node.OrigenAutoInc = line.Periodo;
    node.OldNodo = line.Nivel;
    node.FechaCorte = line.ProximaFecha;
    node.CostoProducto = *line.Costos;
    out.push_back(std::move(node));
  }
  return out;
}

// Gives the stored lines of one template whether it is ticked or not; without a store the result
// is empty.
std::vector<TDetallePlantilla> TqzPlantillaVentasForm::Detalle(const std::string& template_code) {
  std::vector<TDetallePlantilla> out;
  if (!store_) return out;
  for (const TStoredTemplateLine& row : store_->Lines(template_code))
    out.push_back({row.Producto, row.Cantidad, row.OrigenAuto, row.CodePresenta, PriceSetImage(row.Costos)});
  return out;
}

// Collects the ticks in the order the periods were offered and applies the rule that older ones
// come first.
bool TqzPlantillaVentasForm::OkCargosMarcados() {
  std::vector<bool> ticked(due_periods_.size(), false);
  for (int i = 0; i < ListaSeleccion->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = ListaSeleccion->topLevelItem(i);
    const size_t at = static_cast<size_t>(item->data(0, Qt::UserRole).toInt());
    if (at < ticked.size()) ticked[at] = item->checkState(0) == Qt::Checked;
  }
  // The leading colons call the free function of the same name; without them the name would mean
  // this method.
  if (::OkCargosMarcados(ticked)) return true;
  MessageDlg(kMsgCargosCronologicos, mtConfirmation, mbOK);
  return false;
}

// Sets up the list for charges from the periods OkCargosAutomaticos left in due_periods_; no table
// is opened here.
void TqzPlantillaVentasForm::PrepareCharges() {
  setWindowTitle("Cargos Automáticos");
  mode_ = ModoCargos;
  ListaSeleccion->clear();
  // Sorting stays off in this mode, so the periods remain in date order, the order in which they
  // have to be ticked.
  ListaSeleccion->setSortingEnabled(false);
  ListaSeleccion->setColumnCount(2);
  ListaSeleccion->setHeaderLabels({"Descripción", "Monto"});
  // Keeps the handler for changed rows quiet during the fill; the label is computed once below
  // instead of for each row.
  ListaSeleccion->blockSignals(true);
  for (size_t i = 0; i < due_periods_.size(); ++i) {
    auto* item = new QTreeWidgetItem(ListaSeleccion);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
    item->setText(0, Q(due_periods_[i].Descripcion));
    item->setText(1, Amount(due_periods_[i].Monto));
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    item->setData(0, Qt::UserRole, static_cast<int>(i));
  }
  ListaSeleccion->blockSignals(false);
  ListaSeleccion->resizeColumnToContents(0);
  for (QWidget* w : {static_cast<QWidget*>(EditDesde), static_cast<QWidget*>(LabelProducto),
                     static_cast<QWidget*>(ComboPresentacion), static_cast<QWidget*>(EditCantidad)})
    w->hide();
  LabelItems->show();
  RefreshItemsLabel();
  MainPage->setCurrentWidget(TabSeleccion);
  ShowListButtons();
  CheckDetalle->setVisible(mode_ == ModoImprimir);
  CheckPagina->setVisible(mode_ == ModoImprimir && CheckDetalle->isChecked());
  StatusBar->setText(QString::number(due_periods_.size()) + " Registro(s)");
}

// Shows how many periods are ticked and their total. It returns at once in the template modes,
// where the rows do not point into due_periods_.
void TqzPlantillaVentasForm::RefreshItemsLabel() {
  if (mode_ != ModoCargos || LabelItems == nullptr) return;
  int count = 0;
  Currency sum;
  for (int i = 0; i < ListaSeleccion->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = ListaSeleccion->topLevelItem(i);
    if (item->checkState(0) != Qt::Checked) continue;
    ++count;
    sum += due_periods_.at(static_cast<size_t>(item->data(0, Qt::UserRole).toInt())).Monto;
  }
  LabelItems->setText("Items: " + QString::number(count) + " Monto :" + Amount(sum));
}

// Modes from ModoSeleccion up get accept, detail and exit. The others get back and accept, without
// accept in modify mode, so this comparison depends on the numbering of the modes.
void TqzPlantillaVentasForm::ShowListButtons() {
  if (mode_ >= ModoSeleccion) return ShowButtons("00000000001011");
  ShowButtons(std::string("0010000000") + (mode_ == ModoModificar ? "0" : "1") + "000");
}

// Shows the lines behind the current row on the products page, which serves here as a view with a
// back button only. Charge lines are picked by period number, template lines are loaded from the
// store.
void TqzPlantillaVentasForm::ShowDetail() {
  QTreeWidgetItem* item = ListaSeleccion->currentItem();
  if (item == nullptr) return;
  const size_t at = static_cast<size_t>(item->data(0, Qt::UserRole).toInt());
  lines_.clear();
  line_levels_.clear();
  if (FromCargosAut) {
    const int32_t number = due_periods_.at(at).Numero;
    for (const TDueLine& due : due_lines_) {
      if (due.Periodo != number) continue;
      TTemplateLine line;
      line.Codigo = due.Codigo;
      line.Descripcion = due.Descripcion;
      line.Cantidad = due.Cantidad;
      line.CostoProducto = line.CostoOrigen = *due.Costos;
      lines_.push_back(std::move(line));
      // The due line counts levels from 1 and the price array from 0. Each push here pairs with
      // the one to lines_, so equal positions belong together.
      line_levels_.push_back(due.Nivel - 1);
    }
    setWindowTitle(Q(due_periods_.at(at).Descripcion));
  } else {
    const TTemplateHeader& h = listed_.at(at);
    LoadLines(h.Codigo, h.TipoUpdate == 1);
    setWindowTitle(Q(h.Codigo + "-" + h.Descripcion));
  }
  detail_ = true;
  // The entry fields are hidden and not shown again, as the detail button is on offer only in the
  // sales modes, where no line is entered.
  for (QWidget* w : {static_cast<QWidget*>(EditDesde), static_cast<QWidget*>(LabelProducto),
                     static_cast<QWidget*>(ComboPresentacion), static_cast<QWidget*>(EditCantidad)})
    w->hide();
  MainPage->setCurrentWidget(TabProductos);
  RefreshLines();
  ShowButtons("00100000000000");
}

// Empties the borrowed line list and returns to the selection, where the ticks are as they were
// because the list itself was not rebuilt.
void TqzPlantillaVentasForm::BackFromDetail() {
  detail_ = false;
  lines_.clear();
  line_levels_.clear();
  RefreshLines();
  setWindowTitle(actual_caption_ + " -  Selección");
  MainPage->setCurrentWidget(TabSeleccion);
  ShowListButtons();
}

namespace {

// The window behind the sales window's interface; it owns the window.
class TPlantillaVentasForSale final : public IPlantillaVentasForm {
 public:
  TPlantillaVentasForSale(TKelvoDataModules& modules, QWidget* owner)
      : form_(std::make_unique<TqzPlantillaVentasForm>(modules, owner)) {}
  bool OkPlantillasDeVenta() override { return form_->OkPlantillasDeVenta(); }
  bool OkCargosAutomaticos(const std::string& customer) override { return form_->OkCargosAutomaticos(customer); }
  bool ShowModal(int32_t active_price, bool select, bool charges) override {
    return form_->ShowModalFor(active_price, select, charges);
  }
  std::vector<TNodoPartePlantilla> ListaSeleccion() override { return form_->Marcados(); }
  // Despite its name, this passes on the lines of the due charges, while ListaSeleccion passes on
  // the ticked rows.
  std::vector<TNodoPartePlantilla> ListaPrecios() override { return form_->CargosDebidos(); }
  std::vector<TDetallePlantilla> Detalle(const std::string& code) override { return form_->Detalle(code); }

 private:
  std::unique_ptr<TqzPlantillaVentasForm> form_;
};

}  // namespace

// The caller owns the returned object, and the window is destroyed with it.
std::unique_ptr<IPlantillaVentasForm> PlantillaVentasForSale(TKelvoDataModules& modules, QWidget* owner) {
  return std::make_unique<TPlantillaVentasForSale>(modules, owner);
}
