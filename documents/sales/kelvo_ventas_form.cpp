// The sales entry window's controls, creation, opening, show and closing,
// and its customer, currency and price-level set-up.
#include "documents/sales/kelvo_ventas_form.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/menu_tables.h"
#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/shell/window_factory.h"
#include "core/under_construction.h"
#include "core/widgets/kelvo_list.h"
#include "core/widgets/memo_kelvo.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/kelvo_prop.h"
#include "documents/framework/item_editor_rules.h"
#include "documents/framework/memo_detalle_form.h"
#include "documents/framework/product_info.h"
#include "documents/sales/customer_context.h"
#include "documents/sales/line_discounts.h"
#include "documents/sales/panel_descuento.h"
#include "documents/sales/pole_display.h"
#include "documents/sales/price_validation.h"
#include "documents/sales/lookup_prices.h"
#include "documents/sales/offer_sources.h"
#include "documents/sales/price_engine.h"
#include "documents/sales/price_tables.h"
#include "documents/sales/sales_entry_rules.h"
#include "documents/sales/sale_composite_parts.h"
#include "documents/sales/sales_header_builder.h"
#include "engine/dataset/nuxtor_table.h"
#include "fiscal/serial_port.h"
#include "fiscal/station_record.h"

namespace {

// The button is named for lookup by object name and takes no keyboard focus, so clicking it leaves
// the cursor in the field being edited and does not fire that field's editingFinished.
QToolButton* SalesToolButton(QToolBar* bar, const char* name, const char* caption) {
  auto* button = new QToolButton(bar);
  button->setObjectName(name);
  button->setText(QString::fromUtf8(caption));
  button->setFocusPolicy(Qt::NoFocus);
  bar->addWidget(button);
  return button;
}

// Captions and amounts share this helper. The amount flag only sets the right alignment that lines
// the figures up under each other; a caption keeps the label's default alignment.
QLabel* TotalLabel(QWidget* parent, const char* name, const char* caption, bool amount) {
  auto* label = new QLabel(QString::fromUtf8(caption), parent);
  label->setObjectName(name);
  if (amount) label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return label;
}

// Draws an option row in its columns, each separated by a vertical line.
class TDetallePreciosDelegate : public QStyledItemDelegate {
 public:
  // The form is passed as the Qt parent, so it deletes the delegate and the reference held here
  // cannot outlive it.
  explicit TDetallePreciosDelegate(TKelvoVentasForm& form) : QStyledItemDelegate(&form), form_(form) {}

  // The row is drawn from the engine's DetallePrecios vector, not from the text of the list item,
  // so the list must hold its items in the vector's order. A row number past the vector's end
  // draws nothing, which covers a repaint while the two differ in length.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const std::vector<TRegDetallePrecios>& options = form_.Engine().DetallePrecios;
    const int row = index.row();
    if (row < 0 || row >= static_cast<int>(options.size())) return;
    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillRect(option.rect, option.palette.color(selected ? QPalette::Highlight : QPalette::Base));
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    // The stock column needs three things: the form's ShowExistencia switch, an option that
    // manages stock, and either a hidden SelectDescripcion or an option marked EsDetallada.
    const bool stock = form_.ShowExistencia && options[row].ManageExist &&
                       (form_.SelectDescripcion->isHidden() || options[row].EsDetallada);
    int left = option.rect.left();
    for (const TColumnaOpcion& column : ColumnasOpcion(options[row], form_.DisplayIVAGrid, stock)) {
      // Widths are whole pixels rounded down: in a row 205 wide, a 30 percent column gets 6150 /
      // 100 = 61. The text then sits 3 pixels in from each side, 55 wide, and the dividing line
      // falls on the column's last pixel.
      const int width = option.rect.width() * column.Percent / 100;
      const QRect cell(left + 3, option.rect.top(), width - 6, option.rect.height());
      // The percentage also picks the alignment: a column of exactly 30 percent is set to the
      // right and the others to the left. Changing a width in ColumnasOpcion can therefore change
      // how its text lines up.
      painter->drawText(cell, Qt::AlignVCenter | (column.Percent == 30 ? Qt::AlignRight : Qt::AlignLeft),
                        QString::fromStdString(column.Text));
      left += width;
      painter->drawLine(left - 1, option.rect.top(), left - 1, option.rect.bottom());
    }
    // Gives back the pen as it was on entry, so a selected row's highlight colour does not carry
    // over to whatever the view paints next.
    painter->restore();
  }

 private:
  TKelvoVentasForm& form_;
};

}  // namespace

std::string TKelvoVentasForm::CustomersCaption() { return CustomersCaptionText(); }

// The order of construction matters. The price context, the tables and the offer sources are
// handed by reference to the engine, the validation and the line discounts, so they are made
// first. BuildSalesControls needs the engine for the discount panel, and ConnectSalesControls uses
// the widgets that BuildSalesControls makes.
TKelvoVentasForm::TKelvoVentasForm(TKelvoDataModules& modules, TOpInventario kind, QWidget* parent)
    : TKelvoTrasladosForm(modules, kind, parent) {
  setObjectName("KelvoVentasForm");
  price_context_ = std::make_unique<TPriceContext>(*this);
  price_tables_ = std::make_unique<TPriceTables>(modules, Stock());
  offer_rows_ = std::make_unique<TOfferTables>(modules);
  // The offer tables reach the form's own FindFixedDetalle through this callback, by product code
  // and warehouse. The double it yields becomes Currency here, so the offer code works with
  // Currency amounts only.
  offer_rows_->DetalleStockOf = [this](const std::string& code, int32_t warehouse) {
    return Currency::FromDouble(FindFixedDetalle(code, warehouse));
  };
  offer_sources_ = std::make_unique<TOfferSources>(*offer_rows_);
  offer_sources_->MemoLinea1 = [this](const std::string& text) {
    // The option's name is line 1 of the entry row's memo.
    if (MemoDetalle == nullptr) return;
    // Splitting even an empty memo yields one empty string, so element 0 exists whatever the text.
    // Only that line is replaced; the lines the user wrote below it are joined back unchanged.
    QStringList memo = MemoDetalle->MemoKelvo1->toPlainText().split('\n');
    memo[0] = QString::fromStdString(text);
    MemoDetalle->MemoKelvo1->setPlainText(memo.join('\n'));
  };
  engine_ = std::make_unique<TPriceEngine>(*price_context_, *price_tables_, *offer_sources_);
  composite_parts_ = std::make_unique<TCompositePartsTables>(modules);
  validation_ = std::make_unique<TPriceValidation>(*price_context_, *composite_parts_);
  line_discounts_ = std::make_unique<TLineDiscounts>(*price_context_, *offer_sources_, *price_tables_);
  lookup_reader_ = std::make_unique<TLookupPriceTables>(modules);
  lookup_prices_ = std::make_unique<TLookupPrices>(*lookup_reader_);
  BuildSalesControls();
  BuildPanelVendedores();
  ConnectSalesControls();
}

// Answers the ClientesOpenFiles call in FormCreate. A derived destructor's body runs before the
// base's, so the customer files are closed while the base part of the form is still whole.
TKelvoVentasForm::~TKelvoVentasForm() {
  Modules().ClientesFiles.ClientesCloseFiles();
}

// Reworks the window the base class has already built: some of its widgets are moved to new places
// and the sales ones are added around them. It must run once only, since a second run would create
// every control again.
void TKelvoVentasForm::BuildSalesControls() {
  // ---- Header: the customer's button, the price level, the currency
  // (hidden) and the totals box.
  auto* grid = PanelEncabezado->findChild<QGridLayout*>();
  // removeWidget only takes the combo out of the layout; it stays a child of the panel. It has to
  // leave the grid before it joins the nested row, which then goes into row 1, column 1 with the
  // customer button beside it.
  grid->removeWidget(DepositoTarget);
  auto* customer = new QHBoxLayout;
  customer->setSpacing(0);
  customer->addWidget(DepositoTarget, 1);
  B_InfoClientes006 = new QToolButton(PanelEncabezado);
  B_InfoClientes006->setObjectName("B_InfoClientes006");
  B_InfoClientes006->setText("...");
  customer->addWidget(B_InfoClientes006);
  grid->addLayout(customer, 1, 1);
  grid->removeWidget(EtiquetaCosto);
  grid->removeWidget(Label_Costo);
  auto* prices_label = new QLabel("Precios :", PanelEncabezado);
  prices_label->setObjectName("LabelPrecios");
  MasterPrices = new QComboBox(PanelEncabezado);
  MasterPrices->setObjectName("MasterPrices");
  grid->addWidget(prices_label, 2, 0);
  grid->addWidget(MasterPrices, 2, 1);
  LabelMonedas = new QLabel("Moneda :", PanelEncabezado);
  LabelMonedas->setObjectName("LabelMonedas");
  ComboMonedas = new QComboBox(PanelEncabezado);
  ComboMonedas->setObjectName("ComboMonedas");
  // The order of the two entries is fixed: index 0 is the local currency and index 1 the
  // transaction's. ActiveGroupMonedas rewrites both texts by index, and SyncMoneda passes the
  // index on to the pricing objects.
  ComboMonedas->addItems({"Moneda Local", QString::fromUtf8("Moneda Transacción")});
  BotonConvert021 = new QPushButton("Convertir", PanelEncabezado);
  BotonConvert021->setObjectName("BotonConvert021");
  Edit_FactorCambio = new TKelvoNumberEdit(PanelEncabezado);
  Edit_FactorCambio->setObjectName("Edit_FactorCambio");
  Label_FactordeCambio = new QLabel(PanelEncabezado);
  Label_FactordeCambio->setObjectName("Label_FactordeCambio");
  // The currency rows appear under the price level only for a customer in
  // another currency: the header grows by them.
  auto* currency = new QHBoxLayout;
  currency->setSpacing(4);
  currency->addWidget(ComboMonedas, 1);
  currency->addWidget(BotonConvert021);
  grid->addWidget(LabelMonedas, 3, 0);
  grid->addLayout(currency, 3, 1);
  auto* factor = new QHBoxLayout;
  factor->setSpacing(4);
  factor->addWidget(Label_FactordeCambio);
  factor->addWidget(Edit_FactorCambio, 1);
  grid->addLayout(factor, 4, 0, 1, 2);
  // The explicit hide matters beyond looks: SyncMoneda reads the hidden flag of ComboMonedas to
  // tell the pricing objects whether the currency selector is in use.
  for (QWidget* w : std::initializer_list<QWidget*>{LabelMonedas, ComboMonedas, BotonConvert021, Edit_FactorCambio,
                                                   Label_FactordeCambio})
    w->hide();

  TotalesBox = new QWidget(PanelEncabezado);
  TotalesBox->setObjectName("TotalesBox");
  // The amounts grow with a currency symbol: the box takes the room they need.
  TotalesBox->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
  auto* totals = new QGridLayout(TotalesBox);
  totals->setContentsMargins(4, 2, 4, 2);
  totals->setVerticalSpacing(2);
  // The base class's cost caption and amount are moved into the box and serve as the sub-total
  // row, so the pointers the base holds still refer to the labels on screen.
  EtiquetaCosto->setParent(TotalesBox);
  EtiquetaCosto->setText("Sub-Total :");
  Label_Costo->setParent(TotalesBox);
  Label_Costo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Etiqueta_Impuesto1 = TotalLabel(TotalesBox, "Etiqueta_Impuesto1", "", false);
  Label_Impuesto1 = TotalLabel(TotalesBox, "Label_Impuesto1", "0.00", true);
  Etiqueta_Impuesto2 = TotalLabel(TotalesBox, "Etiqueta_Impuesto2", "", false);
  Label_Impuesto2 = TotalLabel(TotalesBox, "Label_Impuesto2", "0.00", true);
  Etiqueta_TotalOperacion = TotalLabel(TotalesBox, "Etiqueta_TotalOperacion", "Total :", false);
  Label_TotalOperacion = TotalLabel(TotalesBox, "Label_TotalOperacion", "0.00", true);
  Etiqueta_PesoItem = TotalLabel(TotalesBox, "Etiqueta_PesoItem", "Renglón Peso :", false);
  Label_PesoItem = TotalLabel(TotalesBox, "Label_PesoItem", "0.00", true);
  Etiqueta_PesoTotal = TotalLabel(TotalesBox, "Etiqueta_PesoTotal", "Total Peso :", false);
  Label_PesoTotal = TotalLabel(TotalesBox, "Label_PesoTotal", "0.00", true);
  // Each pair fills one grid row, and the row number goes up only after the amount is placed. The
  // six pairs take rows 0 to 5, which leaves row 6 for GroupDivisas across both columns.
  const std::pair<QLabel*, QLabel*> rows[] = {{EtiquetaCosto, Label_Costo},
                                              {Etiqueta_Impuesto1, Label_Impuesto1},
                                              {Etiqueta_Impuesto2, Label_Impuesto2},
                                              {Etiqueta_TotalOperacion, Label_TotalOperacion},
                                              {Etiqueta_PesoItem, Label_PesoItem},
                                              {Etiqueta_PesoTotal, Label_PesoTotal}};
  int row = 0;
  for (const auto& [caption, amount] : rows) {
    totals->addWidget(caption, row, 0);
    totals->addWidget(amount, row++, 1);
  }
  GroupDivisas = new QWidget(TotalesBox);
  GroupDivisas->setObjectName("GroupDivisas");
  auto* divisas = new QHBoxLayout(GroupDivisas);
  divisas->setContentsMargins(0, 0, 0, 0);
  LabelDivisasRe = TotalLabel(GroupDivisas, "LabelDivisasRe", "", false);
  LabelMontoRe = TotalLabel(GroupDivisas, "LabelMontoRe", "0.00", true);
  divisas->addWidget(LabelDivisasRe);
  divisas->addWidget(LabelMontoRe);
  totals->addWidget(GroupDivisas, row, 0, 1, 2);
  GroupDivisas->hide();
  // The box spans rows 0 to 4 of the header grid, so it stands beside the customer, the price
  // level and the two currency rows without pushing them down.
  grid->addWidget(TotalesBox, 0, 6, 5, 1);

  // ---- Entry row: price, the option-list button and the line total.
  auto* entry = static_cast<QHBoxLayout*>(ItemsPanel->layout());
  EditPrecio = new TKelvoNumberEdit(ItemsPanel);
  EditPrecio->setObjectName("EditPrecio");
  SetComponentTag(EditPrecio, 6);
  AttachList = new QToolButton(ItemsPanel);
  AttachList->setObjectName("AttachList");
  AttachList->setText("v");
  AttachList->setFocusPolicy(Qt::NoFocus);
  EditTotal = new TKelvoNumberEdit(ItemsPanel);
  EditTotal->setObjectName("EditTotal");
  SetComponentTag(EditTotal, 7);
  // Both fields take their decimals from DecimalAllowMto, the same setting SyncMoneda gives the
  // lookup's price column, so typed prices and listed prices show the same precision.
  for (TKelvoNumberEdit* edit : {EditPrecio, EditTotal}) edit->KelvoNumberObject().SetDecimales(Settings().DecimalAllowMto);
  entry->addWidget(EditPrecio);
  entry->addWidget(AttachList);
  entry->addWidget(EditTotal);
  for (QWidget* w : std::initializer_list<QWidget*>{EditPrecio, AttachList, EditTotal}) w->setEnabled(false);

  // ---- Tool bar and menus.
  B_Proveedores->setText("Clientes");
  B_DetalleItem = SalesToolButton(ToolBar1, "B_DetalleItem", "Detalle");
  B_Descuento = SalesToolButton(ToolBar1, "B_Descuento", "Descuento");
  B_Vendedores = SalesToolButton(ToolBar1, "B_Vendedores", "Vendedores");
  B_AbonoApartados = SalesToolButton(ToolBar1, "B_AbonoApartados", "Abonos");
  B_HistoricoPrecios = SalesToolButton(ToolBar1, "B_HistoricoPrecios", "H.Precios");
  B_Plantillas = SalesToolButton(ToolBar1, "B_Plantillas", "Plantillas");
  B_Ventas = SalesToolButton(ToolBar1, "B_Ventas", "Ventas");
  B_Cargos = SalesToolButton(ToolBar1, "B_Cargos", "Ca&rgos");
  // These start hidden because the switches that govern them are not known yet at construction.
  // FormShow decides on price history, templates, sales and charges once the policy is in place.
  for (QToolButton* b : {B_AbonoApartados, B_HistoricoPrecios, B_Plantillas, B_Ventas, B_Cargos})
    ShowToolButton(b, false);
  // The customers entry goes into the first menu of the bar. With an empty bar, or a first entry
  // that has no submenu, MenuClientes stays null, and that is why later code tests it before each
  // use.
  QMenu* archivos = MainMenu->actions().isEmpty() ? nullptr : MainMenu->actions().first()->menu();
  MenuClientes = archivos != nullptr ? archivos->addAction("Clientes") : nullptr;
  if (MenuClientes != nullptr) MenuClientes->setObjectName("MenuClientes");
  MenuDetalleItem = MenuOtros->addAction("Detalle del item");
  MenuDescuento = MenuOtros->addAction("Descuento");
  MenuVendedores = MenuOtros->addAction("Vendedores");
  MenuCostos = MenuOtros->addAction(QString::fromUtf8("Actualización de &Costos"));
  MenuCostos->setObjectName("MenuCostos");
  SetComponentTag(MenuCostos, 10);

  // ---- The discount panel and the option list (hidden until used).
  PanelDescuento = new TPanelDescuento(Engine().Panel, this);
  DetallePrecios = new QListWidget(this);
  DetallePrecios->setObjectName("DetallePrecios");
  DetallePrecios->setItemDelegate(new TDetallePreciosDelegate(*this));
  // Tells Qt that the rows are all the same height, so it measures one instead of each. An option
  // row of another height would be laid out wrongly.
  DetallePrecios->setUniformItemSizes(true);
  DetallePrecios->hide();
}

void TKelvoVentasForm::ConnectSalesControls() {
  connect(AttachList, &QToolButton::clicked, this, [this] { ShowDetallePrecios(); });
  connect(DetallePrecios, &QListWidget::itemClicked, this, [this] { DetallePreciosClick(); });
  // Carries the chosen level to everything that prices by it. Levels count from 1 and ActualPrices
  // from 0, so level 3 gives ActualPrices 2. With index -1, an emptied selector, ActualPrices
  // keeps its value and the lookup level is held at 1 or more. currentIndexChanged fires for
  // changes made by code too, so code that refills the selector has to block signals.
  connect(MasterPrices, &QComboBox::currentIndexChanged, this, [this](int index) {
    Prices().MasterPrices.ItemIndex = index;
    if (index >= 0) ActualPrices = Prices().MasterPrices.Level() - 1;
    LookupPrices().Level = std::max(1, Prices().MasterPrices.Level());
  });
  connect(B_Proveedores, &QToolButton::clicked, this, [this] { B_ClientesClick(); });
  if (MenuClientes != nullptr) connect(MenuClientes, &QAction::triggered, this, [this] { B_ClientesClick(); });
  connect(B_InfoClientes006, &QToolButton::clicked, this, [this] { B_InfoClientes006Click(); });
  // A customer's code typed in place of the name chooses it as the list
  // does; a text naming no customer is said and the one shown stays whole.
  DepositoTarget->CodeField = "FC_CODIGO";
  // A typed code takes the same path as a pick from the list, with selected set to true, so it
  // gets the same card check, balance check and price set-up.
  connect(DepositoTarget, &TKelvoLookupCombo::ChosenByText, this, [this] { DepositoSourceCloseUp(DepositoTarget, true); });
  connect(DepositoTarget, &TKelvoLookupCombo::NotInList, this, [this](const QString& text, bool&) {
    MessageDlg("\"" + text.trimmed().toStdString() + "\" no es el código ni el nombre de ningún registro de " +
                   TrimI(CustomersCaption(), false, '\0') + ".",
               mtInformation, mbOK);
  });
  // The activated signal comes only from the user's choice, unlike currentIndexChanged.
  // ActiveGroupMonedas can therefore set the index itself without starting this conversion path.
  connect(ComboMonedas, &QComboBox::activated, this, [this] {
    ComboMonedasCloseUp();
    GroupMonedaClick();
  });
  connect(Edit_FactorCambio, &QLineEdit::editingFinished, this, [this] { Edit_FactorCambioExit(); });
  connect(BotonConvert021, &QPushButton::clicked, this, [this] { ConvierteMontosTransaccion(); });
  connect(B_Ventas, &QToolButton::clicked, this, [this] { OpenWindow("TqzEstadVentasForm", 16); });
  // The template window comes with batch invoicing.
  connect(B_Plantillas, &QToolButton::clicked, this, [this] { TemplateLines(false); });
  connect(B_HistoricoPrecios, &QToolButton::clicked, this, [this] { B_HistoricoPreciosClick(); });
  connect(B_Cargos, &QToolButton::clicked, this, [this] { TemplateLines(true); });
  for (QToolButton* b : {B_DetalleItem, B_AbonoApartados})
    connect(b, &QToolButton::clicked, this, [] { OpcionEnConstruccion(6); });
  connect(B_Vendedores, &QToolButton::clicked, this, [this] { B_VendedoresClick(); });
  connect(MenuVendedores, &QAction::triggered, this, [this] { B_VendedoresClick(); });
  connect(MenuCostos, &QAction::triggered, this, [this] { B_Salir016Click(MenuCostos); });
  connect(B_Descuento, &QToolButton::clicked, this, [this] { B_DescuentoClick(); });
  connect(MenuDescuento, &QAction::triggered, this, [this] { B_DescuentoClick(); });
  // The panel learns from the returned value whether the discount was taken: the click handler
  // hides the panel when it is done, so a panel still visible means false and stays open for
  // correction.
  PanelDescuento->OnAceptar = [this] {
    B_AceptarDescuento001Click();
    return !PanelDescuento->isVisible();
  };
  PanelDescuento->OnCancelar = [this] { B_CancelarDescuento002Click(); };
}

// Opens a window by its registered class name rather than by its type, so this form needs no
// header of the other window. The form is set as owner, and the factory's result is passed back to
// the caller.
bool TKelvoVentasForm::OpenWindow(const char* class_name, int subsystem) {
  TWindowRequest request;
  request.ClassName = class_name;
  request.Subsystem = subsystem;
  request.Owner = this;
  return ShowRegisteredWindow(request);
}

// May run several times, so it has two halves. What the base resets is put right on each run; what
// must happen once, such as opening the customer files and disabling the buttons, stands after the
// sales_created_ test. A new statement belongs above or below that test accordingly.
void TKelvoVentasForm::FormCreate() {
  TKelvoTrasladosForm::FormCreate();
  // The base's creation runs again from NoShowModule and puts back its own
  // kinds: a sale sells every sellable kind, services included.
  SetProductosAllow = {0, 1, 2, 3};
  // The exchange factor keeps four decimals, whatever the amounts keep.
  Edit_FactorCambio->KelvoNumberObject().SetDecimales(4);
  // Setting the decimals comes first; the current value is then written back so that the text on
  // display is made again with four decimals.
  Edit_FactorCambio->SetInitText(Edit_FactorCambio->Value());
  if (sales_created_) return;
  sales_created_ = true;
  AllowEntradaAcelerada = false;
  Modules().ClientesFiles.ClientesOpenFiles(false);
  // Measured on the first run, while the currency rows are still hidden, so it records the
  // header's height without them.
  StandardHeight = PanelEncabezado->height();
  for (QToolButton* b : {B_Seriales, B_DetalleItem, B_Descuento, B_Vendedores}) b->setEnabled(false);
  for (QAction* a : {MenuSeriales, MenuDetalleItem, MenuDescuento, MenuVendedores}) a->setEnabled(false);
  UtilizaCostosImportados = true;
  // Stored as a QObject pointer, so code reading the property has to ask for that type and cast it
  // to the combo afterwards.
  setProperty("ExitControl", QVariant::fromValue<QObject*>(DepositoTarget));
  TaxLabels();
}

// The switches are copied in one assignment of the shared TSalesSwitches part, then ApplyTo passes
// the policy to the form. The narrowing below must come after both, or the copy would turn a
// switch back on. Prices() is given its switches last and does not follow later changes to the
// form's own.
void TKelvoVentasForm::ApplyPolicy(const TSalesPolicy& policy) {
  static_cast<TSalesSwitches&>(*this) = policy;
  policy.ApplyTo(*this);
  ModificarSerialesNota = policy.ModificarSerialesNota;
  // The test can only take a permission away: a policy that forbids cost centres stays that way
  // whatever is installed.
  AllowCentrosCosto = AllowCentrosCosto && ExisteContabInstalada();
  const TKelvoSettings& s = Settings();
  // Changing composites also needs the parts table on disk. The file is looked for only when the
  // policy allows the change, since a false left side ends the test.
  AllowChangeCompuestos =
      AllowChangeCompuestos && FileExists(s.DATABASEPATH + s.DATAPATH + "SDetallePartes" + s.EXTDATOS);
  Prices().ModifyPrecio = ModifyPrecio;
  Prices().SelectPrices = SelectPrices;
}

// The titles come from the settings even for a tax that is switched off; visibility is set apart.
// The same two switches reach the lookup's price column through SyncMoneda, so the labels and the
// listed prices follow the same taxes.
void TKelvoVentasForm::TaxLabels() {
  const TKelvoSettings& s = Settings();
  Etiqueta_Impuesto1->setText(QString::fromStdString(s.TituloImpuesto1 + " :"));
  Etiqueta_Impuesto2->setText(QString::fromStdString(s.TituloImpuesto2 + " :"));
  // A hidden tax row gives its place to the rows below; the grid closes up.
  Etiqueta_Impuesto1->setVisible(s.Impuesto1);
  Label_Impuesto1->setVisible(s.Impuesto1);
  Etiqueta_Impuesto2->setVisible(s.Impuesto2);
  Label_Impuesto2->setVisible(s.Impuesto2);
}

// The weight's name comes from the configuration table's NAMEPESO: a stored "Kilos" gives "Renglón
// Kilos :" and "Total Kilos :". With a closed or empty table, no such field or a blank name, the
// captions already on the labels stay. The rows are shown or hidden in every case.
void TKelvoVentasForm::DisplayPesoTransaccion() {
  std::string name;
  nuxtor::TNUXTORTable& sistema = Modules().SistemaFiles.F_CONFIGINIT;
  if (sistema.Active() && !sistema.IsEmpty())
    if (nuxtor::TField* field = sistema.FindField("NAMEPESO")) name = TrimI(field->AsString(), false, '\0');
  if (!name.empty()) {
    Etiqueta_PesoItem->setText(QString::fromStdString("Renglón " + SinPuntos(name) + " :"));
    Etiqueta_PesoTotal->setText(QString::fromStdString("Total " + SinPuntos(name) + " :"));
  }
  for (QWidget* w : std::initializer_list<QWidget*>{Etiqueta_PesoItem, Label_PesoItem, Etiqueta_PesoTotal, Label_PesoTotal})
    w->setVisible(ShowPesoTransaccion);
}

// Returns true, after telling the user, only when the local currency's row exists and its
// FM_STATUS is false. If the table does not open or has no row for that code, the answer is false
// and the window goes on opening. The table is a local one, opened and closed here, so no shared
// cursor moves.
bool TKelvoVentasForm::NoMonedasActivas() {
  const TKelvoSettings& s = Settings();
  nuxtor::TNUXTORTable monedas;
  Modules().SistemaFiles.Openfiles(monedas, "Smoneda" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                   &Modules().SistemaFiles.qzDataBaseI, true);
  bool inactive = false;
  if (monedas.Active()) {
    monedas.Refresh();
    for (monedas.First(); !monedas.Eof(); monedas.Next()) {
      // Codes are compared as text, so the setting and the table must write the code the same way.
      // The first matching row settles the answer.
      if (monedas.FieldByName("FM_CODE")->AsString() != s.CodigoMonedaLocal) continue;
      inactive = !monedas.FieldByName("FM_STATUS")->AsBoolean();
      break;
    }
    monedas.Close();
  }
  if (inactive) UsersMessage(54);
  return inactive;
}

// More than a question: when creation is allowed it also records that there are no customers and
// disables the field. It should be called only once the customer list is known to be empty.
bool TKelvoVentasForm::AllowCreateClientes(TKelvoLookupCombo* customer_field) {
  if (!NewClientes) return false;
  NoExistenClientes = true;
  customer_field->setEnabled(false);
  return true;
}

// Prepares everything the window needs and returns true when it must not be shown. The order
// counts: warehouses and customers are loaded first, the product filter depends on the number of
// warehouses, and the price levels come after the customer's currency is known. The argument is
// not used.
bool TKelvoVentasForm::NoShowModule(bool) {
  FormCreate();
  if (NoMonedasActivas()) return true;
  const TKelvoSettings& s = Settings();
  FilterString = FiltroDepositos(StatusD);
  InitLookUpS(DepositoSource, false, false, "Sdepositos", "FDP_DESCRIPCION", "FDP_KEYDESCRIPCION", FilterString,
              {"FDP_DESCRIPCION", "FDP_PUESTO", "FDP_EXISTENCIA"}, true, false, true);
  // Gives the combo's table only when it is open and has rows, so a null result stands for both
  // "not open" and "nothing to choose".
  auto current = [](TKelvoLookupCombo* combo) -> nuxtor::TNUXTORTable* {
    nuxtor::TNUXTORTable* table = combo->LookupTable();
    return table != nullptr && table->Active() && !table->IsEmpty() ? table : nullptr;
  };
  DepSource = current(DepositoSource) != nullptr ? current(DepositoSource)->FieldByName("FDP_CODIGO")->AsInteger() : 0;
  InitLookUpS(DepositoTarget, false, false, "Sclientes", "FC_DESCRIPCION", "FC_KEYDESCRIPCION", "",
              {"FC_DESCRIPCION", "FC_CODIGO"}, true, false, false);
  // Reads the current row of the customer table, so it has to follow the InitLookUpS call that
  // fills that table. False skips the card check.
  InitDatosDelCliente(false);
  VendedorParticular.clear();
  int warehouses = 0;
  if (nuxtor::TNUXTORTable* table = current(DepositoSource)) {
    // The count walks the very table behind the warehouse combo, so a state guard is held for the
    // length of the walk.
    TTableStateGuard guard(*table);
    for (table->First(); !table->Eof(); table->Next()) ++warehouses;
  }
  SubFilter.clear();
  // With warehouses present, only products kept in warehouses are listed, unless
  // ProductosSinDeposito is set, in which case no condition is added and both kinds appear. With
  // none, only products outside warehouses match.
  if (warehouses > 0 && !ProductosSinDeposito) SubFilter += " AND FI_DEPOSITOS = True";
  if (warehouses == 0) SubFilter += " AND FI_DEPOSITOS = False";
  FilterString = FiltroProductosVentas(StatusP, SubFilter);
  const std::string inventario = "Sinventario" + s.PREFIJOINV;
  // The two lookups show the same columns with the first two swapped, so that each list leads with
  // the field it searches by. FI_EXISTDEP is added under the same switch that MapaColumnas
  // receives below, so the columns and their map must be changed together.
  std::vector<std::string> by_code = {PrimaryKey, "FI_DESCRIPCION", "FI_MARCA", "FI_MODELO"};
  std::vector<std::string> by_name = {"FI_DESCRIPCION", PrimaryKey, "FI_MARCA", "FI_MODELO"};
  if (ShowExistencia) {
    by_code.push_back("FI_EXISTDEP");
    by_name.push_back("FI_EXISTDEP");
  }
  by_code.push_back("FI_PRECIOCLIE");
  by_name.push_back("FI_PRECIOCLIE");
  InitLookUpGrid(TNCode, EditCode, inventario, PrimaryKey, GetIndicePrimario(PrimaryKey), FilterString, by_code,
                 !ShowEmpty, LookUpFill, MapaColumnas(true, ShowExistencia), 0);
  InitLookUpGrid(TNDescripcion, EditDescripcion, inventario, "FI_DESCRIPCION", "FI_KEYDESCRIPCION", FilterString,
                 by_name, !ShowEmpty, LookUpFill, MapaColumnas(false, ShowExistencia), 0);
  // The price column: the level's price in the document's currency.
  auto price_text = [this](nuxtor::TDataSet& table) {
    TLookupProduct product;
    product.Codigo = table.FieldByName("FI_CODIGO")->AsString();
    product.ManejoInventario = table.FieldByName("FI_MANEJOINVENTARIO")->AsInteger();
    product.Moneda = CodigoNumerico(table.FieldByName("FI_MONEDA")->AsString());
    return TrimI(LookupPrices().Text(product), false, '\0');
  };
  EditCode->SetColumnText("FI_PRECIOCLIE", price_text);
  EditDescripcion->SetColumnText("FI_PRECIOCLIE", price_text);
  // The stock columns, filled as in every item window (left empty otherwise).
  InstallStockColumns();
  // The test runs on the filtered lookup table, so it asks whether any product can be sold under
  // the current filter, not whether the inventory is empty.
  bool products = false;
  {
    TTableStateGuard guard(TNCode);
    TNCode.First();
    products = !TNCode.Eof();
  }
  const bool customers = current(DepositoTarget) != nullptr;
  // The creation calls stand behind the empty-list tests because AllowCreateClientes changes the
  // form as it answers. An empty product or customer list is accepted when new ones may be
  // created; having no warehouse is refused whatever the permissions.
  if ((!products && !AllowCreateProductos()) || (!customers && !AllowCreateClientes(DepositoTarget)) ||
      warehouses == 0) {
    UsersMessage(9);
    CloseLocalFile();
    return true;
  }
  if (FechaPeriodoNoOk(false, "", true)) return true;
  if (NoExistenCargosFijos()) return true;
  DepParticularOrigen = DepSource;
  ActiveGroupMonedas();
  // The customer the window opens on is checked as a chosen one is: an
  // overdue one blocks "Totalizar" from the first document on.
  ActivarSaldosCliente(false, KeyCliente);
  // The context is brought up to date before the engine sets up its prices, and the selector below
  // is filled afterwards from the result.
  SyncPriceContext();
  Engine().InitPrices();
  {
    // Without the blocker, clear() would report index -1 and the first addItem index 0, and the
    // handler would write both into Prices().MasterPrices.ItemIndex. The level chosen by
    // InitPrices would be lost before it is read a few lines down.
    const QSignalBlocker block(MasterPrices);
    MasterPrices->clear();
    for (const std::string& name : Prices().MasterPrices.Items) MasterPrices->addItem(QString::fromStdString(name));
    MasterPrices->setCurrentIndex(Prices().MasterPrices.ItemIndex);
    MasterPrices->setEnabled(Prices().MasterPrices.Enabled);
  }
  DepositoTarget->setToolTip(QString::fromStdString("Seleccione " + SinPuntos(Label2->text().toStdString())));
  return false;
}

// Copies the current customer's terms into the form. With no customer selected it returns at once,
// and the values of the previous one remain. Fields are looked up leniently: a table lacking a
// column gives an empty text, zero or false instead of an error.
void TKelvoVentasForm::InitDatosDelCliente(bool check_card) {
  nuxtor::TNUXTORTable* table = DepositoTarget->LookupTable();
  if (table == nullptr || !table->Active() || table->IsEmpty() || DepositoTarget->Value().empty()) return;
  auto text = [&](const char* name) {
    nuxtor::TField* field = table->FindField(name);
    return field != nullptr ? field->AsString() : std::string();
  };
  auto integer = [&](const char* name) {
    nuxtor::TField* field = table->FindField(name);
    return field != nullptr ? field->AsInteger() : 0;
  };
  DiasTolerancia = integer("FC_TOLERANCIA");
  KeyCliente = text("FC_CODIGO");
  KeyZona = text("FC_ZONA");
  DiasCrCliente = integer("FC_DIASCREDITO");
  KeyVendedor = text("FC_VENDEDOR");
  KeyCobrador = text("FC_COBRADOR");
  nuxtor::TField* exento = table->FindField("FC_EXENTO");
  ExcentoImpuestos = exento != nullptr && exento->AsBoolean();
  nuxtor::TField* maximo = table->FindField("FC_MAXIMODESCUENTO");
  InitDescuentosMaximos(maximo != nullptr ? maximo->AsCurrency() : Currency());
  // The field is compared as text, so only exactly "1" turns this on; an empty value or an absent
  // column leaves it off.
  AllowConvenioDolares = text("FC_MONEDACONVENIO") == "1";
  nuxtor::TField* historico = table->FindField("FC_HISTORICO");
  ActivarHistoricoPrecio = historico != nullptr && historico->AsBoolean();
  // Last on purpose of order: the customer's key and terms are already in the members when the
  // check runs.
  if (check_card) VerificarVencimiento();
}

// Sets the form to the customer's currency. TCustomerContext decides, from the settings, the
// customer's FC_MONEDA and the code and factor in force until now, and this method applies the
// answer to the members and controls. With no customer the currency passed is an empty text.
void TKelvoVentasForm::ActiveGroupMonedas() {
  const int32_t previous_code = CodeMonedaCurso;
  const Currency previous_factor = FactorMonedaCurso;
  std::string customer_currency;
  nuxtor::TNUXTORTable* customers = DepositoTarget->LookupTable();
  if (customers != nullptr && customers->Active() && !customers->IsEmpty() && !DepositoTarget->Value().empty())
    if (nuxtor::TField* field = customers->FindField("FC_MONEDA")) customer_currency = field->AsString();
  const TKelvoSettings& s = Settings();
  const TCurrencySetup setup = TCustomerContext::ActiveGroupMonedas(
      s.ManageMonedas, s.CodigoMonedaLocal, customer_currency,
      [this](int32_t code) { return TCustomerContext::FindMoneda(Modules(), code); }, previous_code, previous_factor);
  {
    const QSignalBlocker block(ComboMonedas);
    ComboMonedas->setItemText(0, QString::fromStdString(setup.Local));
    ComboMonedas->setItemText(1, QString::fromStdString(setup.Transaccion));
    // A visible selector starts on the transaction's currency, index 1; a hidden one rests on the
    // local currency, index 0.
    ComboMonedas->setCurrentIndex(setup.Visible ? 1 : 0);
  }
  CodeMonedaCurso = setup.CodeMonedaCurso;
  SimboloMonedaCurso = setup.SimboloMonedaCurso;
  FactorMonedaCurso = setup.Factor;
  Edit_FactorCambio->SetInitText(FactorMonedaCurso);
  MonedaOperacion = setup.MonedaOperacion;
  for (QWidget* w : std::initializer_list<QWidget*>{ComboMonedas, BotonConvert021, LabelMonedas})
    w->setVisible(setup.Visible);
  Label_FactordeCambio->setText(QString::fromStdString(setup.LabelFactor()));
  if (setup.Visible)
    GroupMonedaClick();
  else
    for (QWidget* w : std::initializer_list<QWidget*>{Label_FactordeCambio, Edit_FactorCambio}) w->hide();
  // Must come after the factor is written and the controls are shown or hidden, because SyncMoneda
  // reads the factor from the edit field and the selector's state from the widget.
  SyncMoneda();
  // A customer of another currency changes the symbol and the reference
  // amount of the header's totals.
  UpdateStatusCosto();
}

// Passes the currency, tax and level state from the controls to the sale's pricing and to the
// lookup's price column. Neither reads the widgets here by itself, so a change to any of these
// values has to be followed by a call to this method.
void TKelvoVentasForm::SyncMoneda() {
  TSaleCurrency& moneda = Prices().Moneda;
  // isHidden is used because isVisible is false for every child while the window itself is not yet
  // shown, and this already runs from NoShowModule, before that.
  moneda.SelectorVisible = !ComboMonedas->isHidden();
  // An empty combo reports -1, which is raised to 0 so the pricing gets a valid index.
  moneda.SelectorIndex = std::max(0, ComboMonedas->currentIndex());
  moneda.CodeMonedaCurso = CodeMonedaCurso;
  moneda.FactorCambio = Edit_FactorCambio->Value();
  TLookupPrices& column = LookupPrices();
  column.Moneda = moneda;
  column.DisplayIVAGrid = DisplayIVAGrid;
  column.Impuesto1 = Settings().Impuesto1;
  column.Impuesto2 = Settings().Impuesto2;
  column.FactorAplicar = Currency::FromDouble(Settings().FactorAplicar);
  column.Decimales = Settings().DecimalAllowMto;
  column.Level = std::max(1, Prices().MasterPrices.Level());
}

// Converts only when the sale counts as being in another currency; otherwise the amount comes back
// as it was. For example, 12.50 at a factor of 36.5000 gives 456.25, kept to four decimals.
Currency TKelvoVentasForm::MontoEnMonedaNacionalVentas(Currency amount) {
  if (!Prices().LaVentaEsImportada()) return amount;
  return (amount * Edit_FactorCambio->Value()).RoundTo(4);
}

// The balance check uses KeyCliente, which InitDatosDelCliente sets, so it cannot come earlier.
// The price policies go last and pick the level from the chosen customer's row.
void TKelvoVentasForm::CustomerChosen(bool check_card) {
  ActiveGroupMonedas();
  InitDatosDelCliente(check_card);
  ActivarSaldosCliente(true, KeyCliente);
  InitPoliticasDePrecios();
}

// Serves both combos and tells them apart by tag: 1 is the customer's, anything else is handled as
// the source warehouse. A list closed without a choice changes no data.
void TKelvoVentasForm::DepositoSourceCloseUp(TKelvoLookupCombo* combo, bool selected) {
  _DropDown = false;
  nuxtor::TNUXTORTable* table = combo->LookupTable();
  if (selected && table != nullptr && table->Active() && !table->IsEmpty()) {
    if (ComponentTag(combo) == 1) {
      CustomerChosen(true);
    } else {
      DepSource = DepParticularOrigen = table->FieldByName("FDP_CODIGO")->AsInteger();
      UpdateDepositosDestinos(0);
    }
  }
  // Done whichever list has closed and whether or not something was chosen, so a filter on the
  // customer table does not outlast the list.
  if (nuxtor::TNUXTORTable* customers = DepositoTarget->LookupTable(); customers != nullptr && customers->Active())
    customers->SetFiltered(false);
}

// Runs when the window is first shown and again after each choice of customer. Anything added here
// must therefore stand being repeated in the middle of a session.
void TKelvoVentasForm::InitPoliticasDePrecios() {
  ShowToolButton(B_Descuento, AllowDescuentosParcial);
  MenuDescuento->setVisible(AllowDescuentosParcial);
  ShowToolButton(B_Vendedores, AllowVendedorParticular);
  MenuVendedores->setVisible(AllowVendedorParticular);
  MenuVendedores->setText(QString::fromStdString(MenuEntryCaption("Menu_Vendedores")));
  // Default warehouse, applied once when the user may change it.
  nuxtor::TNUXTORTable* warehouses = DepositoSource->LookupTable();
  bool found = false;
  // Locate also moves the table to the row it finds, so the code read below is that of the default
  // warehouse.
  if (!DepositoDefecto.empty() && warehouses != nullptr && warehouses->Active() &&
      warehouses->Locate("FDP_DESCRIPCION", nuxtor::Variant(DepositoDefecto))) {
    found = true;
    DepositoSource->SetValue(DepositoDefecto);
    DepSource = DepParticularOrigen = warehouses->FieldByName("FDP_CODIGO")->AsInteger();
    DepositoSource->setEnabled(AllowChangeDeposito);
    // A default the user may not change is kept instead, so it is applied again on each call and
    // the combo stays disabled.
    if (AllowChangeDeposito) DepositoDefecto.clear();
  }
  // A missing or unknown default must not leave the user locked on whatever warehouse happens to
  // be selected, so the change is allowed.
  if (!found) AllowChangeDeposito = true;
  // Default customer.
  nuxtor::TNUXTORTable* customers = DepositoTarget->LookupTable();
  found = false;
  if (!ClienteDefecto.empty() && customers != nullptr && customers->Active() &&
      customers->Locate("FC_CODIGO", nuxtor::Variant(ClienteDefecto))) {
    found = true;
    ActiveClienteOp = ClienteDefecto;
    DepositoTarget->SetValue(customers->FieldByName("FC_DESCRIPCION")->AsString());
    const bool change = AllowChangeCliente && !customers->IsEmpty();
    DepositoTarget->setEnabled(change);
    B_InfoClientes006->setEnabled(change);
    if (AllowChangeCliente) ClienteDefecto.clear();
    // The combo has just been given another customer, so the terms, the currency and the balance
    // are read again for that one, in the order that sets KeyCliente before the balance needs it.
    InitDatosDelCliente(false);
    ActiveGroupMonedas();
    ActivarSaldosCliente(false, KeyCliente);
  }
  if (!found) AllowChangeCliente = true;
  // Price level of the customer, else the selector's.
  nuxtor::TField* level = customers != nullptr && customers->Active() && !customers->IsEmpty() &&
                                  !DepositoTarget->Value().empty()
                              ? customers->FindField("FC_PRECIODEFECTO")
                              : nullptr;
  // FC_PRECIODEFECTO counts from 0, like the selector. With three levels, 0 to 2 are accepted; 3,
  // or the -1 used when there is no customer or no such field, falls back to the selector, where
  // level 2 gives ActualPrices 1.
  const int32_t wanted = level != nullptr ? level->AsInteger() : -1;
  const int32_t count = static_cast<int32_t>(Prices().MasterPrices.Items.size());
  if (wanted < 0 || wanted > count - 1) {
    ActualPrices = std::max(0, Prices().MasterPrices.Level() - 1);
  } else {
    ActualPrices = wanted;
    // Signals are not blocked here: if the index changes, the selector's handler carries the new
    // level on to Prices() and to the lookup's price column.
    MasterPrices->setCurrentIndex(wanted);
  }
  MasterPrices->setEnabled(SelectPrices && MasterPrices->count() >= 2);
}

// Only builds the two paths, one for a file that carries the active user's name and one that does
// not, and leaves the decision to HistoricoActivadoEn.
bool TKelvoVentasForm::HistoricoActivado() {
  const TKelvoSettings& s = Settings();
  const std::string folder = s.DATABASEPATH + s.SYSTEMPATH;
  return HistoricoActivadoEn(folder + "SCUSER" + "04" + s.ActiveUser + s.EXTSYSTEM,
                             folder + "FMASTER" + "04" + s.EXTSYSTEM);
}

void TKelvoVentasForm::FormShow() {
  const TKelvoSettings& s = Settings();
  // Taken before InitPoliticasDePrecios, which may select another warehouse or disable this combo;
  // the label and the combo follow the state found here.
  const bool warehouses = !DepositoSource->text().isEmpty() && DepositoSource->isEnabled();
  Label_Deposito->setVisible(warehouses);
  DepositoSource->setVisible(warehouses);
  MenuOtros->menuAction()->setVisible(true);
  InitPoliticasDePrecios();
  // The fifth section's width decides on the totals: at 2 or less the box is hidden. With fewer
  // than five sections there is nothing to go by and it is shown.
  TotalesBox->setVisible(Sections.size() < 5 || Sections[4].Width > 2);
  ShowToolButton(B_HistoricoPrecios, HistoricoActivado());
  ShowToolButton(B_Plantillas, AllowActivarPlantillas);
  ShowToolButton(B_Ventas, AllowEstadisticasVenta);
  ShowToolButton(B_Cargos, AllowCargosAutomaticos);
  ShowToolButton(B_Proveedores, MenuEntryVisible("Menu_Clientes"));
  (void)s;
  UpdateStatusCosto();
  // Focus is placed last, once the controls that could receive it have been shown, hidden or
  // disabled.
  ActivarFocoControl();
}

// Qt sends this event each time the window is shown again, so the flag keeps the set-up to the
// first time. The base handles the event before the sales part runs.
void TKelvoVentasForm::showEvent(QShowEvent* event) {
  TKelvoTrasladosForm::showEvent(event);
  if (!sales_shown_) {
    sales_shown_ = true;
    FormShow();
    InitVisor();
  }
}

// An open discount or sellers panel refuses the close without a message; it must be accepted or
// cancelled first. PanelVendedores is tested for null because it may not have been created.
bool TKelvoVentasForm::FormCloseQuery() {
  if (PanelDescuento->isVisible() || (PanelVendedores != nullptr && PanelVendedores->isVisible())) return false;
  // Then the document windows' own questions (lines not saved).
  return TKelvoTrasladosForm::FormCloseQuery();
}

void TKelvoVentasForm::closeEvent(QCloseEvent* event) {
  TKelvoTrasladosForm::closeEvent(event);
  // The base decides whether the close goes through. If the user stays, the event is not accepted
  // and the display opened by InitVisor remains in use.
  if (event->isAccepted()) CloseVisor();
}

void TKelvoVentasForm::ActiveBotones() {
  TKelvoTrasladosForm::ActiveBotones();
  Label_Descripcion->setText(QString::fromStdString(MenuCaption("Menu_Facturas")));
  const std::string customers = CustomersCaption();
  Label2->setText(QString::fromStdString(customers + " :"));
  B_Proveedores->setText(QString::fromStdString(MenuEntryCaption("Menu_Clientes")));
  ShowToolButton(B_Proveedores, MenuEntryVisible("Menu_Clientes"));
  // The menu entry copies its text and visibility from the button, so it has to come after both
  // have been set there.
  if (MenuClientes != nullptr) {
    MenuClientes->setText(B_Proveedores->text());
    MenuClientes->setVisible(ToolButtonShown(B_Proveedores));
  }
}

void TKelvoVentasForm::LoadIconosFromResource() {
  // Clearing first leaves zero in any slot beyond the sixteen copied here. The array must have
  // room for at least those sixteen, and their order is their position in it.
  IConosPos = {};
  const int positions[] = {11, 35, 24, 22, 19, 48, 40, 10, 36, 18, 49, 50, 20, 33, 18, 26};
  std::copy(std::begin(positions), std::end(positions), IConosPos.begin());
}

void TKelvoVentasForm::InitParametrosInfo(IProductInfoWindow& window) {
  window.SetDepositoActivoInfo(std::to_string(DepSource));
}

// When creation is asked for and allowed, the inventory window opens in place of the base's
// behaviour, and keep plays no part. In every other case the base handles the request with both
// arguments.
void TKelvoVentasForm::ActiveInventario(bool create, bool keep) {
  if (create && NewProductos) {
    OpenWindow("TInventarioFile", 13);
    return;
  }
  TKelvoTrasladosForm::ActiveInventario(create, keep);
}

// Index 0 answers with the set-aside switch and 1 with the orders switch; any other index gives
// false. AfectaTransito below uses the same two switches the other way round, so the two methods
// have to be read and changed together.
bool TKelvoVentasForm::PedidosApartadosRebajanDisponible(int which) {
  return which == 0 ? IncluirExistApartada : which == 1 ? IncluirExistPedidos : false;
}

bool TKelvoVentasForm::AfectaTransito(int which) {
  return which == 0 ? IncluirExistPedidos : which == 1 ? IncluirExistApartada : false;
}

// Gathers the form's present state into the caller's structure for the given document kind,
// without changing the form. Values come partly from members and partly straight from the
// controls, so it has to be called after the customer, currency and price level are settled.
void TKelvoVentasForm::FillHeaderWindow(TSalesHeaderWindow& w, TOpInventario kind) {
  w.Kind = kind;
  w.PrxDocumento = PrxDocumento;
  w.DepSource = DepSource;
  w.DepTarget = DepTarget;
  w.DepSourceName = DepositoSource->Text();
  w.DepTargetName = DepositoTarget->Text();
  w.MonedaOperacion = MonedaOperacion;
  w.KeyCliente = KeyCliente;
  w.KeyZona = KeyZona;
  w.KeyCobrador = KeyCobrador;
  // This is the selector's position, counted from 0, not the level number; it is -1 when the
  // selector is empty.
  w.IndexPrice = MasterPrices->currentIndex();
  w.MonedasVisible = ComboMonedas->isVisible();
  w.MonedasIndex = ComboMonedas->currentIndex();
  w.FactorMonedaCurso = FactorMonedaCurso;
  w.ExcentoImpuestos = ExcentoImpuestos;
  w.CostoOperacion = CostoOperacion;
  w.CodeMonedaCurso = CodeMonedaCurso;
  w.ActiveSerieVentas = Settings().ActiveSerieVentas;
  w.ActivarHistoricoPrecio = ActivarHistoricoPrecio;
  w.OkUsandoFiscal = OkUsandoFiscal;
  w.NumeroComprobanteImpreso = NumeroComprobanteImpreso;
}
