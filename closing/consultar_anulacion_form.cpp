/*
 * Shows one annulled document at a time: its labels, item lines, payments and reason. The first
 * show event redirects the history path to the annulment folder, reopens the transaction tables
 * and creates the TConsultaAnulacion that does the reading; the destructor undoes the redirection.
 * A document arrives either as a typed number, through EditDocumentoExit, or from the browser
 * button, and both ways end in Display. Typing or switching the kind clears the form through
 * CleanForma, and LastCode keeps the number on display from being loaded twice.
 */
#include "closing/consultar_anulacion_form.h"

#include <algorithm>

#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "closing/consulta_anulacion.h"
#include "core/data/data_modules.h"
#include "core/document_kinds.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "core/shell/document_browser.h"
#include "core/shell/window_factory.h"
#include "core/startup/user_options.h"
#include "core/widgets/kelvo_radio_group.h"

// The lambda keeps a reference to modules, so that object must outlive the registration.
// SourceTipo is set before the window is shown, because the first show event fixes it; without the
// property it is 1, sales.
void RegisterConsultarAnulacionForm(TKelvoDataModules& modules) {
  TWindowClass window_class;
  window_class.Subsystem = 20;
  window_class.Create = [&modules](const TWindowRequest& request) -> QDialog* {
    auto* window = new TKelvoConsultarAnulacionForm(modules, request.Owner);
    window->SourceTipo = request.Properties.value("SourceTipo", 1).toInt();
    // Column 3 is the price column; the constructor has already built ItemList, so its title can
    // be replaced here.
    if (request.Properties.contains("Encabezado4"))
      window->ItemList->headerItem()->setText(3, request.Properties.value("Encabezado4").toString());
    return window;
  };
  RegisterWindowClass("TKelvoConsultarAnulacionForm", std::move(window_class));
}

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// "%18.0N" for 0, else "%18.2N", trimmed.
QString Numero(double value) {
  // A zero is shown as "0" and not "0.00"; other values get two decimals, so a quantity of 3 reads
  // "3.00".
  return Q(Format(value == 0 ? "%18.0N" : "%18.2N", {value})).trimmed();
}

// Shares of the list's width, one for each column in the order of the header labels. A column
// added to a list needs an entry here and a new count in FitColumns.
constexpr double kItemFractions[] = {0.1718, 0.3437, 0.1117, 0.1718, 0.1753};
constexpr double kPagoFractions[] = {0.2577, 0.1718, 0.2577, 0.3127};

}  // namespace

// The controls are built before the resize because resizeEvent goes on to FitColumns, which uses
// both lists.
TKelvoConsultarAnulacionForm::TKelvoConsultarAnulacionForm(TKelvoDataModules& modules, QWidget* parent)
    : TEForm(parent), modules_(modules) {
  setObjectName("KelvoConsultarAnulacionForm");
  setWindowTitle("Consultar Anulaciones");
  BuildControls();
  // 95 % of the screen.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QSize size = screen->availableGeometry().size();
    resize(static_cast<int>(size.width() * 0.95), static_cast<int>(size.height() * 0.95));
  }
}

// consulta_ goes first, before the transaction tables are closed. An exception must not leave a
// destructor, and the path below has to be put back even when closing fails, so errors are
// swallowed. The path gets DATAPATH itself, not a remembered earlier value, and only when the
// first show had changed it.
TKelvoConsultarAnulacionForm::~TKelvoConsultarAnulacionForm() {
  consulta_.reset();
  try {
    modules_.DataModuleTrans.TransaccionesDeInventarioCloseFiles();
  } catch (...) {
  }
  // The documents point back at the company's folder whoever closes the
  // viewer: the next window must not open its tables in the annulment folder.
  if (shown_) Settings().HISTORIADATAPATH = Settings().DATAPATH;
}

void TKelvoConsultarAnulacionForm::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  layout->addLayout(top);
  top->addWidget(new QLabel("Documento :", this));
  EditDocumento = new QLineEdit(this);
  EditDocumento->setObjectName("EditDocumento");
  top->addWidget(EditDocumento);
  DetalleOperaciones006 = new QToolButton(this);
  DetalleOperaciones006->setText("...");
  // Without focus, a click on the button does not take it from the edit, so editingFinished does
  // not start a lookup just before the browser opens.
  DetalleOperaciones006->setFocusPolicy(Qt::NoFocus);
  top->addWidget(DetalleOperaciones006);
  top->addStretch(1);
  RadioTipo = new TKelvoRadioGroup(this);
  RadioTipo->setTitle("Tipo de Documento");
  // Placeholder texts; the first show event replaces them with the ones for sales or purchases.
  RadioTipo->SetItems({"Factura", QString::fromUtf8("Devolución")});
  RadioTipo->SetItemIndex(0);
  RadioTipo->setFixedWidth(325);
  top->addWidget(RadioTipo);
  auto* datos = new QGroupBox(this);
  datos->setObjectName("GroupDatos");
  auto* grid = new QGridLayout(datos);
  for (int i = 0; i < 14; ++i) {
    Labels[static_cast<std::size_t>(i)] = new QLabel(datos);
    Labels[static_cast<std::size_t>(i)]->setObjectName(QString("Label%1").arg(i + 1));
    // Fills downwards: labels 1 to 7 go in the left column and 8 to 14 in the right, matching the
    // halves of TConsultaAnulacion::Labels. For i = 9 the cell is row 2, column 1.
    grid->addWidget(Labels[static_cast<std::size_t>(i)], i % 7, i / 7);
  }
  layout->addWidget(datos);
  PageControl1 = new QTabWidget(this);
  ItemList = new QTreeWidget(PageControl1);
  ItemList->setRootIsDecorated(false);
  ItemList->setHeaderLabels({QString::fromUtf8("Código"), QString::fromUtf8("Descripción"), "Cantidad",
                             "Precio C/Impuesto", "Total"});
  PageControl1->addTab(ItemList, "Items Documento");
  auto* pagos_page = new QWidget(PageControl1);
  auto* pagos_layout = new QVBoxLayout(pagos_page);
  ListaPagos = new QTreeWidget(pagos_page);
  ListaPagos->setRootIsDecorated(false);
  ListaPagos->setHeaderLabels({"Tipo", "Banco", "Detalle", "Monto"});
  MemoDetalle = new QPlainTextEdit(pagos_page);
  MemoDetalle->setReadOnly(true);
  pagos_layout->addWidget(ListaPagos, 1);
  pagos_layout->addWidget(MemoDetalle);
  PageControl1->addTab(pagos_page, "Forma de Pago");
  layout->addWidget(PageControl1, 1);
  auto* bottom = new QHBoxLayout;
  LabelTotal = new QLabel(this);
  bottom->addWidget(LabelTotal);
  bottom->addStretch(1);
  B_Salir016 = new QPushButton("&Salir", this);
  bottom->addWidget(B_Salir016);
  layout->addLayout(bottom);

  // textEdited fires for the user's typing but not for setText, so the number written back by
  // EditDocumentoExit or by the browser does not clear the form. The connections come last because
  // adding the first tab already changes the current page, and that handler needs LabelTotal.
  connect(EditDocumento, &QLineEdit::textEdited, this, [this] { CleanForma(); });
  connect(EditDocumento, &QLineEdit::editingFinished, this, [this] { EditDocumentoExit(); });
  connect(RadioTipo, &TKelvoRadioGroup::Clicked, this, [this] { CleanForma(); });
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int page) {
    // The total belongs to the payments page, index 1, and stays hidden while there is no text for
    // it.
    LabelTotal->setVisible(page == 1 && !LabelTotal->text().isEmpty());
    FitColumns();
  });
  connect(DetalleOperaciones006, &QToolButton::clicked, this, [this] { DetalleOperaciones006Click(); });
  connect(B_Salir016, &QPushButton::clicked, this, [this] { close(); });
}

// Created on first use with the SourceTipo of that moment; a later change of SourceTipo does not
// reach it.
TConsultaAnulacion& TKelvoConsultarAnulacionForm::Consulta() {
  if (!consulta_) consulta_ = std::make_unique<TConsultaAnulacion>(modules_, SourceTipo);
  return *consulta_;
}

void TKelvoConsultarAnulacionForm::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  // A window can be shown more than once, and consulta_ marks that the setup is done. For that
  // reason Consulta() must not be called before the first show: the path and the tables would then
  // be left as they were.
  if (consulta_) return;
  // A dynamic property set on the widget takes precedence over the member.
  const QVariant source = property("SourceTipo");
  if (source.isValid()) SourceTipo = source.toInt();
  // The documents point at the annulment folder while the viewer is open
  // (put back when it goes).
  TKelvoSettings& s = Settings();
  // The path is changed before the tables are closed and opened again, so that they do not stay
  // open on the earlier folder.
  s.HISTORIADATAPATH = s.DATAPATH + s.ANULARPATH;
  shown_ = true;
  TDataModuleTrans& trans = modules_.DataModuleTrans;
  trans.TransaccionesDeInventarioCloseFiles();
  trans.TransaccionesDeInventarioOpenFiles(s.DB_TIPOSERVIDOR ? &modules_.SistemaFiles.qzDataBaseIV : nullptr, false);
  Consulta();
  RadioTipo->SetItems(SourceTipo == 1 ? QStringList{"Facturas", "Devoluciones"}
                                      : QStringList{"Compra de Mercancia", QString::fromUtf8("Devolución en compras")});
  RadioTipo->SetItemIndex(0);
  CleanForma();
  FitColumns();
}

void TKelvoConsultarAnulacionForm::resizeEvent(QResizeEvent* event) {
  TEForm::resizeEvent(event);
  FitColumns();
}

// On a list 1000 pixels wide the item columns get 171, 343, 111, 171 and 175; on a narrow one the
// title's width wins and the columns may need scrolling.
void TKelvoConsultarAnulacionForm::FitColumns() {
  auto fit = [](QTreeWidget* list, const double* fractions, int count) {
    // Never narrower than the column's title.
    const int width = list->viewport()->width();
    QHeaderView* header = list->header();
    for (int i = 0; i < count; ++i)
      header->resizeSection(i, std::max(static_cast<int>(width * fractions[i]), header->sectionSizeHint(i)));
  };
  fit(ItemList, kItemFractions, 5);
  fit(ListaPagos, kPagoFractions, 4);
}

// Leaves the typed number and the chosen kind alone. LastCode has to be emptied, or the same
// number could not be looked up again after a change of kind.
void TKelvoConsultarAnulacionForm::CleanForma() {
  LastCode.clear();
  for (QLabel* label : Labels) label->clear();
  PageControl1->setCurrentIndex(0);
  LabelTotal->clear();
  LabelTotal->hide();
  MemoDetalle->clear();
  ItemList->clear();
  ListaPagos->clear();
  ItemList->setEnabled(false);
  ListaPagos->setEnabled(false);
}

// The number is compared with LastCode twice, as typed and as completed by FillCeros, since a
// short form matches only after padding. When nothing is found LastCode stays as it was, so
// leaving the field again repeats the search.
void TKelvoConsultarAnulacionForm::EditDocumentoExit() {
  const std::string typed = EditDocumento->text().trimmed().toStdString();
  if (typed.empty() || typed == LastCode) return;
  const std::string number = Consulta().FillCeros(typed);
  EditDocumento->setText(Q(number));
  if (number == LastCode) return;
  // ItemIndex can be negative when nothing is selected; that counts as the first kind.
  const std::optional<int32_t> key = Consulta().Buscar(std::max(0, RadioTipo->ItemIndex()), number);
  if (!key) return;  // no message
  Display(*key);
}

// The edit must already hold the document's number, because LastCode is taken from it. Nothing
// needs clearing beforehand: all 14 labels are overwritten, empty ones included, and both lists
// are emptied before they are filled.
void TKelvoConsultarAnulacionForm::Display(int32_t key) {
  KeyDocumento = key;
  LastCode = EditDocumento->text().toStdString();
  TConsultaAnulacion& c = Consulta();
  const auto labels = c.Labels(key);
  for (std::size_t i = 0; i < labels.size(); ++i) Labels[i]->setText(Q(labels[i]));
  MemoDetalle->setPlainText(Q(c.Motivo(key)));
  std::string total;
  ListaPagos->clear();
  // Pagos runs once, before the first pass of the loop, and fills total on the way; the label
  // below depends on that.
  for (const TNodoConsultaPagos& p : c.Pagos(key, total)) {
    auto* row = new QTreeWidgetItem(ListaPagos, {Q(p.NamePago), Q(p.NameBanco), Q(p.Detalle),
                                                 Q(Format("%20.2N", {p.MontoPago})).trimmed()});
    row->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
  }
  ListaPagos->setEnabled(ListaPagos->topLevelItemCount() > 0);
  LabelTotal->setText(Q(total));
  LabelTotal->setVisible(PageControl1->currentIndex() == 1);
  ItemList->clear();
  for (const TNodoConsultaFactura& item : c.Items(key)) {
    // The line total is worked out here and not stored: 3 units at 11.60 show 34.80.
    auto* row = new QTreeWidgetItem(ItemList, {Q(item.Codigo), Q(item.Descripcion), Numero(item.Cantidad),
                                               Numero(item.PrecioUnitario), Numero(item.Cantidad * item.PrecioUnitario)});
    for (int column : {2, 3, 4}) row->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
  }
  ItemList->setEnabled(ItemList->topLevelItemCount() > 0);
  FitColumns();
}

// The current kind is only preselected in the browser; both the document and its return are
// offered, so the user may come back with the other one.
void TKelvoConsultarAnulacionForm::DetalleOperaciones006Click() {
  const int radio = std::max(0, RadioTipo->ItemIndex());
  TDocumentBrowserResult result;
  if (SourceTipo == 1) {
    TDocumentBrowserRequest request;
    request.GotoEnd = true;
    request.SourceName = "Información de Ventas";
    request.ActualOperacion = _Ventas;
    request.EnabledAll = false;
    request.AllowShareDocument = true;
    request.EnabledOpt = {static_cast<int>(_Ventas), static_cast<int>(_DevVentas)};
    request.CheckedOpt = {static_cast<int>(radio == 0 ? _Ventas : _DevVentas)};
    request.EnabledStatus = {2};
    request.CheckedStatus = {2};
    result = ChooseStoredDocument(this, request);
  } else {
    TPurchaseBrowserRequest request;
    request.SourceName = "Información de Compras";
    request.ActualOperacion = _Compras;
    request.EnabledAll = false;
    request.EnabledOpt = {static_cast<int>(_Compras), static_cast<int>(_DevCompras)};
    request.CheckedOpt = {static_cast<int>(radio == 0 ? _Compras : _DevCompras)};
    request.EnabledStatus = {2};
    request.CheckedStatus = {2};
    request.AllowShareDocument = UserOptions().ComprasItem[15];
    // The two flags are kept opposite: a user without the sharing option gets the private list.
    request.PrivateDocument = !request.AllowShareDocument;
    result = ChoosePurchaseDocument(this, request);
  }
  // Leaving the browser without a choice keeps the document on display.
  if (!result.Chosen) return;
  EditDocumento->setText(Q(result.Chosen->U_Code));
  // The radio follows the kind actually chosen, which can differ from the one preselected.
  const bool devolucion = result.Chosen->Tipo_Document == _DevVentas || result.Chosen->Tipo_Document == _DevCompras;
  RadioTipo->SetItemIndex(devolucion ? 1 : 0);
  // The chosen record's number is used directly as the header key, without a search through
  // Buscar; if no visible copy has that key, the labels and lists come out empty.
  Display(result.Chosen->NAutoInc);
}
