/*
 * Runs one launcher dialog for eight reports, told apart by SourceReporte. The constructor builds
 * the same nine pages for each report; ShapeOption then brings up the ones the report uses and
 * shifts the layout around them. InicializarForma opens the tables, creates the lookups and both
 * filters and fills the lists, so handlers that need a lookup or filter test its pointer first.
 * PreChecks and RunsItself decide whether a report may run, and FillBlock hands over the controls'
 * state as gathered by Choices. FormClose saves the selections and releases what the set-up took,
 * once.
 */
#include "reports/select_comparativo_form.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QTabBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/data/data_modules.h"
#include "core/kelvo_library.h"
#include "core/menu_tables.h"
#include "core/money.h"
#include "core/pascal_format.h"
#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "core/qt_text.h"
#include "core/settings.h"
#include "core/shell/document_browser.h"
#include "core/shell/record_chooser.h"
#include "core/startup/user_options.h"
#include "core/system_messages.h"
#include "engine/dataset/nuxtor_table.h"
#include "documents/framework/info_operaciones_ventas_form.h"
#include "reports/filtro_operaciones_form.h"
#include "reports/inventory_filter_context.h"
#include "reports/report_lookups.h"
#include "reports/reportes_filter_inventario_form.h"
#include "reports/select_reportes_ventas_form.h"

namespace {

// The design's places; every move of the options starts from them.
constexpr int kLeft = 8;
constexpr int kTitleTop = 8;
constexpr int kGroupTop = 36;
constexpr int kGroupWidth = 420;
constexpr int kGroupHeight = 76;
// The tab bar sits 22 pixels above the page, so the groups must end before it: they end at 36 + 76
// = 112 and the tabs start at 140 - 22 = 118.
constexpr int kPageTop = 140;
constexpr int kPageWidth = 560;
constexpr int kPageHeight = 300;
// Eight pixels to the right of the currency group: 8 + 420 + 8 = 436. The orientation group below
// follows the same idea beside the page, 8 + 560 + 10 = 578.
constexpr int kPeriodLeft = 436;
constexpr int kPeriodWidth = 250;
constexpr int kRightLeft = 578;

// A menu item's name with its design caption; the two are handed together to LauncherMenuCaption.
struct TOptionEntry {
  const char* MenuItem;
  const char* Design;
};
// Indexed directly by SourceReporte, so the order is fixed. Choices also takes the orders' title
// from entry 4.
constexpr TOptionEntry kOptions[8] = {
    {"RepResumenes_0", "&Comparativo período actual"}, {"RepResumenes_1", "&Comparativo períodos anteriores"},
    {"RepResumenes_2", "Resumen de Ventas (Punto de Venta)"}, {"RepResumenes_3", "R&esumen de Operaciones"},
    {"RepResumenes_4", "&Ordenes de Pago"},           {"RepResumenes_5", "Resumen de Divisas"},
    {"RepResumenes_6", "Ve&ntas x Divisas"},          {"RepResumenes_7", "Co&mpras x Divisas"}};

// The fifteen operation kinds of the signs page, in kind-number order.
constexpr TOptionEntry kSignKinds[15] = {
    {"TransferenciasOption", "&Transferencias"}, {"CargosOption", "&Cargos"},
    {"DescargosOption", "&Descargos"},           {"AjustesOption", "&Ajustes"},
    {"Menu_OrdenesCompra", "&Ordenes de Compra"}, {"Menu_OrdenServicio", "Ordenes de &Servicio"},
    {"Menu_Compras", "&Compras"},                {"Menu_NotasProveedor", "&Notas de Entrega"},
    {"Menu_Devolucion_Compras", "&Devoluciones"}, {"Menu_Presupuestos", "&Presupuestos"},
    {"Menu_Pedidos", "&Pedidos"},                {"Menu_Facturas", "&Facturas"},
    {"Menu_Devoluciones", "&Devoluciones"},       {"Menu_NotasdeEntrega", "&Notas de Entrega"},
    {"Menu_Apartados", "&Apartados"}};

// A menu entry's caption without "&" and without the blank SinAmpersand adds.
std::string Caption(const char* item, const char* design) { return LauncherMenuCaption(item, design); }
// … and with it, as the captions built by appending text read.
std::string Spaced(const char* item, const char* design) { return Caption(item, design) + " "; }

// The tick is set before the caller can connect anything, so a box's starting state does not fire
// its handler. Code that wants the handler to run at the start has to tick the box after
// connecting.
QCheckBox* Box(const char* name, const QString& caption, bool ticked, QWidget* parent) {
  auto* box = new QCheckBox(caption, parent);
  box->setObjectName(QString::fromUtf8(name));
  box->setChecked(ticked);
  return box;
}

QLineEdit* Edit(const char* name, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromUtf8(name));
  return edit;
}

// The length is the one limit: ten characters hold a date such as 31/12/2024, but what is typed is
// not checked here and is passed on as text.
QLineEdit* DateEdit(const char* name, QWidget* parent) {
  QLineEdit* edit = Edit(name, parent);
  edit->setMaxLength(10);
  return edit;
}

// The pattern also accepts an empty field, so whoever reads the number must cope with empty text.
// The edit owns the validator.
void DigitsOnly(QLineEdit* edit) {
  edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
}

// The "<VACIO>" row is a real list item and can be the current row. The disabled state is what
// marks it as no entry, which is why the cut browser tests isEnabled before it trusts currentRow.
QListWidget* VacioList(const char* name, QWidget* parent) {
  auto* list = new QListWidget(parent);
  list->setObjectName(QString::fromUtf8(name));
  list->addItem(QStringLiteral("<VACIO>"));
  list->setEnabled(false);
  return list;
}

std::string Text(const QLineEdit* edit) { return edit->text().toStdString(); }
std::string Trimmed(const std::string& text) { return TrimI(text, false, '\0'); }

}  // namespace

TKelvoSelectComparativoForm::TKelvoSelectComparativoForm(TKelvoDataModules& modules, int option, QWidget* parent)
    : TKelvoReportLauncher(parent), modules_(modules) {
  setObjectName(QStringLiteral("KelvoSelectComparativoForm"));
  // A number outside 0 to 7 opens report 0, which keeps SourceReporte a valid index into kOptions.
  SourceReporte = option >= 0 && option <= 7 ? option : 0;
  Body->setFixedSize(kDesignWidth, kDesignHeight);
  // Comes before the pages because BuildResumenZ connects to DbComboArqueo, which is created here.
  BuildTop();
  MainPage = new QStackedWidget(Body);
  MainPage->setObjectName(QStringLiteral("MainPage"));
  MainPage->setGeometry(kLeft, kPageTop, kPageWidth, kPageHeight);
  // The order of these calls must match the values of TPage: kPeriodos, kFiltros and the others
  // are passed to setCurrentIndex as positions in this stack. A page inserted in between without
  // its enumerator would make reports open on the wrong page.
  MainPage->addWidget(BuildPeriodos());
  MainPage->addWidget(BuildFiltros());
  MainPage->addWidget(BuildSignos());
  MainPage->addWidget(BuildMesActual());
  MainPage->addWidget(BuildResumenZ());
  MainPage->addWidget(BuildResumen());
  MainPage->addWidget(BuildOrdenes());
  MainPage->addWidget(BuildMonedas());
  MainPage->addWidget(BuildDivisas());
  Tabs = new QTabBar(Body);
  Tabs->setObjectName(QStringLiteral("Tabs"));
  Tabs->setDrawBase(false);
  Tabs->hide();
  // Runs after the last page is built, because it touches controls on several of them, such as
  // EditFecha, ListaCajas and LabelProveedor.
  ShapeOption();
  SetExportName(QStringLiteral("ReporteVta"), 15);
  // The point-of-sale summary is never exported.
  disconnect(B_Exportar019, &QPushButton::clicked, nullptr, nullptr);
  // The disconnect above drops whatever was connected to this click, the base's handler included,
  // so the other reports get their export only through the ExportClick call here.
  connect(B_Exportar019, &QPushButton::clicked, this, [this] {
    if (SourceReporte == 2) {
      MessageDlg("Operación no disponible.", mtWarning, mbOK);
      return;
    }
    ExportClick();
  });
}

// Covers a dialog destroyed without passing through done(). After a normal close the closed_ flag
// makes this second call do nothing.
TKelvoSelectComparativoForm::~TKelvoSelectComparativoForm() { FormClose(); }

void TKelvoSelectComparativoForm::done(int result) {
  // The selections are saved and the filters and tables released before the base class finishes
  // the dialog.
  FormClose();
  TKelvoReportLauncher::done(result);
}

// --- Construction ---

void TKelvoSelectComparativoForm::BuildTop() {
  LabelTitulo = new QLabel(QStringLiteral("Título :"), Body);
  LabelTitulo->setGeometry(kLeft, kTitleTop + 2, LabelTitulo->sizeHint().width(), 21);
  Edit_Titulo = Edit("Edit_Titulo", Body);
  Edit_Titulo->setMaxLength(80);
  // Controls in a row are placed from the right edge of the one before, so a wider user font
  // pushes them along instead of making them overlap.
  Edit_Titulo->setGeometry(LabelTitulo->geometry().right() + 6, kTitleTop, 300, 22);
  LabelGastos = new QLabel(QStringLiteral("Grupo de Gasto :"), Body);
  LabelGastos->setGeometry(kPeriodLeft - 40, kTitleTop + 2, LabelGastos->sizeHint().width(), 21);
  Edit_Gastos = Edit("Edit_Gastos", Body);
  // Read-only keeps the text in step with KeyGasto, the value that is sent and stored: both change
  // together in GastosClick, in showEvent and on Backspace, which FormEventFilter handles because
  // a read-only field would ignore it.
  Edit_Gastos->setReadOnly(true);
  Edit_Gastos->setText(QStringLiteral("6-GASTOS"));
  Edit_Gastos->setGeometry(LabelGastos->geometry().right() + 6, kTitleTop, 130, 22);
  Edit_Gastos->installEventFilter(this);
  B_InfoCtas006 = new QPushButton(QStringLiteral("..."), Body);
  B_InfoCtas006->setObjectName(QStringLiteral("B_InfoCtas006"));
  B_InfoCtas006->setGeometry(Edit_Gastos->geometry().right() + 4, kTitleTop, 24, 22);
  connect(B_InfoCtas006, &QPushButton::clicked, this, &TKelvoSelectComparativoForm::GastosClick);
  // The casts give the braced list a single element type; with three different pointer types the
  // loop would not compile. The controls stay hidden until showEvent finds that accounting data is
  // available.
  for (QWidget* w : {static_cast<QWidget*>(LabelGastos), static_cast<QWidget*>(Edit_Gastos),
                     static_cast<QWidget*>(B_InfoCtas006)})
    w->hide();

  GroupMonedas = new QGroupBox(QStringLiteral("Monedas"), Body);
  GroupMonedas->setObjectName(QStringLiteral("GroupMonedas"));
  GroupMonedas->setGeometry(kLeft, kGroupTop, kGroupWidth, kGroupHeight);
  LabelMoneda = new QLabel(QStringLiteral("Monedas :"), GroupMonedas);
  LabelMoneda->setObjectName(QStringLiteral("LabelMoneda"));
  // Labels as wide as their text at the user's font.
  LabelMoneda->setGeometry(8, 20, LabelMoneda->sizeHint().width(), 21);
  ComboMonedas = new QComboBox(GroupMonedas);
  ComboMonedas->setObjectName(QStringLiteral("ComboMonedas"));
  ComboMonedas->setGeometry(LabelMoneda->geometry().right() + 6, 18, 190, 22);
  CheckMoneda = Box("CheckMoneda", QStringLiteral("Activar Monedas"), false, GroupMonedas);
  CheckMoneda->setGeometry(ComboMonedas->geometry().right() + 8, 20, CheckMoneda->sizeHint().width(), 20);
  CheckExpresar = Box("CheckExpresar", QStringLiteral("Expresar todas las transacciones en moneda local"), true,
                      GroupMonedas);
  CheckExpresar->setGeometry(8, 46, 400, 20);
  // Ticked and disabled is the state that belongs to an unticked CheckMoneda, and CheckMonedaClick
  // keeps to it from here on. Report 3 has the reverse rule, so ShapeOption enables the box there.
  CheckExpresar->setEnabled(false);
  connect(CheckMoneda, &QCheckBox::toggled, this, &TKelvoSelectComparativoForm::CheckMonedaClick);

  GroupFechas = new QGroupBox(QStringLiteral("Período "), Body);
  GroupFechas->setObjectName(QStringLiteral("GroupFechas"));
  GroupFechas->setGeometry(kPeriodLeft, kGroupTop, kPeriodWidth, kGroupHeight);
  auto* fechas = new QGridLayout(GroupFechas);
  EditDesde = DateEdit("EditDesde", GroupFechas);
  EditHasta = DateEdit("EditHasta", GroupFechas);
  fechas->addWidget(new QLabel(QStringLiteral("Inicio :"), GroupFechas), 0, 0);
  fechas->addWidget(EditDesde, 0, 1);
  fechas->addWidget(new QLabel(QStringLiteral("Final :"), GroupFechas), 1, 0);
  fechas->addWidget(EditHasta, 1, 1);
  // Tall enough for both date fields at the user's font.
  GroupFechas->resize(kPeriodWidth, std::max(kGroupHeight, GroupFechas->sizeHint().height()));
  // ShapeOption shows the group again for reports 3, 5, 6 and 7; the others have their dates on a
  // page of their own or in the tabs.
  GroupFechas->hide();

  LabelArqueo = new QLabel(QStringLiteral("Tipo de Reporte :"), Body);
  LabelArqueo->setObjectName(QStringLiteral("LabelArqueo"));
  DbComboArqueo = new QComboBox(Body);
  DbComboArqueo->setObjectName(QStringLiteral("DbComboArqueo"));
  // The position is used as a number elsewhere: it selects the page of PageTipoCorte, and
  // RunsItself takes index 1 as the cash count.
  DbComboArqueo->addItems({QStringLiteral("Defecto"), QStringLiteral("Arqueo de Caja")});
  LabelArqueo->hide();
  DbComboArqueo->hide();

  GroupOrientacion = new QGroupBox(QStringLiteral("Orientación"), Body);
  GroupOrientacion->setObjectName(QStringLiteral("GroupOrientacion"));
  GroupOrientacion->setGeometry(kRightLeft, kPageTop, 114, 70);
  auto* orientacion = new QVBoxLayout(GroupOrientacion);
  Orientacion[0] = new QRadioButton(QStringLiteral("Vertical"), GroupOrientacion);
  Orientacion[1] = new QRadioButton(QStringLiteral("Horizontal"), GroupOrientacion);
  for (QRadioButton* r : Orientacion) orientacion->addWidget(r);
  Orientacion[0]->setChecked(true);
}

QWidget* TKelvoSelectComparativoForm::BuildPeriodos() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TabPeriodos"));
  auto* layout = new QVBoxLayout(page);
  // The tree is a view of periods_, row i showing entry i. SyncPeriodTicks copies the ticks back
  // by row number, so the rows must not be sorted or removed on their own.
  FileList = new QTreeWidget(page);
  FileList->setObjectName(QStringLiteral("FileList"));
  FileList->setHeaderLabels({QStringLiteral("Periodo"), QStringLiteral("Fechas del Periodo"),
                             QStringLiteral("Directorio Datos")});
  FileList->setRootIsDecorated(false);
  FileList->header()->setSectionResizeMode(QHeaderView::Fixed);
  FileList->header()->setStretchLastSection(false);
  FileList->setColumnWidth(0, 80);
  FileList->setColumnWidth(1, 160);
  FileList->setColumnWidth(2, 177);
  // Stays disabled until ShowPeriods has at least one period to list.
  FileList->setEnabled(false);
  FileList->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FileList, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    // The tags are those of MarcarPeriodos: 1 ticks, 0 unticks, 2 ticks by groups of the size
    // typed in EditGrupos.
    menu.addAction(QStringLiteral("Marcar Todos"), this, [this] { MarcarPeriodos(1); });
    menu.addAction(QStringLiteral("Desmarcar Todos"), this, [this] { MarcarPeriodos(0); });
    menu.addSeparator();
    menu.addAction(QStringLiteral("Marcar x Periodos"), this, [this] { MarcarPeriodos(2); });
    menu.exec(FileList->viewport()->mapToGlobal(at));
  });
  connect(FileList, &QTreeWidget::itemChanged, this, [this] { SyncPeriodTicks(); });
  layout->addWidget(FileList, 1);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QStringLiteral("Agrupar los períodos en grupos de :"), page));
  EditGrupos = Edit("EditGrupos", page);
  EditGrupos->setMaxLength(3);
  EditGrupos->setText(QStringLiteral("1"));
  DigitsOnly(EditGrupos);
  row->addWidget(EditGrupos);
  CheckActual = Box("CheckActual", QStringLiteral("Incluir período actual"), true, page);
  row->addWidget(CheckActual);
  layout->addLayout(row);
  return page;
}

QWidget* TKelvoSelectComparativoForm::BuildFiltros() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TabFiltros"));
  auto* layout = new QGridLayout(page);
  RadioAgrupar = new QGroupBox(QStringLiteral("Agrupado por"), page);
  RadioAgrupar->setObjectName(QStringLiteral("RadioAgrupar"));
  auto* agrupar = new QVBoxLayout(RadioAgrupar);
  // Item 0 gets its caption here. The others stay blank until InicializarForma fills them in from
  // the menu captions and the settings.
  for (std::size_t i = 0; i < Agrupar.size(); ++i) {
    Agrupar[i] = new QRadioButton(i == 0 ? QStringLiteral("Operación") : QString(), RadioAgrupar);
    agrupar->addWidget(Agrupar[i]);
    connect(Agrupar[i], &QRadioButton::toggled, this, [this] { DetalleChanged(); });
  }
  Agrupar[0]->setChecked(true);
  layout->addWidget(RadioAgrupar, 0, 0, 3, 1);
  RadioDetalle = new QGroupBox(QStringLiteral("Detallar las operaciones"), page);
  RadioDetalle->setObjectName(QStringLiteral("RadioDetalle"));
  auto* detalle = new QVBoxLayout(RadioDetalle);
  // The order is the number sent as Detalle, and DetalleChanged relies on the product totals being
  // item 0.
  const char* detalles[] = {"Acumulado por producto", "Detallar las Operaciones", "Sin Detalle"};
  for (std::size_t i = 0; i < Detalle.size(); ++i) {
    Detalle[i] = new QRadioButton(QString::fromUtf8(detalles[i]), RadioDetalle);
    detalle->addWidget(Detalle[i]);
    connect(Detalle[i], &QRadioButton::toggled, this, [this] { DetalleChanged(); });
  }
  Detalle[2]->setChecked(true);
  layout->addWidget(RadioDetalle, 0, 1);
  RadioExpress = new QGroupBox(QStringLiteral("Expresado en :"), page);
  RadioExpress->setObjectName(QStringLiteral("RadioExpress"));
  // The layout starts empty because its buttons depend on the user's rights and settings;
  // InicializarForma adds them through RadioExpress->layout().
  new QVBoxLayout(RadioExpress);
  layout->addWidget(RadioExpress, 1, 1);
  // Hidden and in no layout, yet Choices sends its index, which starts at 0 for "Normal".
  Estilo = new QComboBox(page);
  Estilo->setObjectName(QStringLiteral("Estilo"));
  Estilo->addItems({QStringLiteral("Normal"), QStringLiteral("Kardex")});
  Estilo->hide();
  auto* max = new QHBoxLayout;
  LabelMaxItems = new QLabel(QStringLiteral("Máximo de items a detallar :"), page);
  EditMaxItems = Edit("EditMaxItems", page);
  EditMaxItems->setMaxLength(5);
  EditMaxItems->setText(QStringLiteral("20"));
  DigitsOnly(EditMaxItems);
  max->addWidget(LabelMaxItems);
  max->addWidget(EditMaxItems);
  layout->addLayout(max, 2, 1);
  auto* buttons = new QHBoxLayout;
  // The click handler copies tag by value, as the helper's arguments no longer exist when the
  // button is pressed. The member pointer is filled through the reference out.
  const auto button = [&](QPushButton*& out, const char* name, const char* caption, int tag) {
    out = new QPushButton(QString::fromUtf8(caption), page);
    out->setObjectName(QString::fromUtf8(name));
    out->setProperty("Tag", tag);
    buttons->addWidget(out);
    connect(out, &QPushButton::clicked, this, [this, tag] { FiltrosClick(tag); });
  };
  button(B_Filtros023, "B_Filtros023", "&Operaciones", 0);
  button(B_Filtros007, "B_Filtros007", "&Filtros", 1);
  button(B_Signos, "B_Signos", "Si&gnos", 2);
  layout->addLayout(buttons, 3, 0, 1, 2);
  // The earlier calls, fired while the radio buttons were being ticked, returned at once because
  // EditMaxItems did not exist yet. This one sets the real starting state: with "Sin Detalle"
  // chosen, the field is disabled.
  DetalleChanged();
  return page;
}

QWidget* TKelvoSelectComparativoForm::BuildSignos() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TabSigNos"));
  auto* layout = new QGridLayout(page);
  layout->addWidget(new QLabel(QStringLiteral("+   -"), page), 0, 0);
  layout->addWidget(new QLabel(QStringLiteral("+   -"), page), 0, 3);
  for (std::size_t i = 0; i < ON.size(); ++i) {
    // Two digits with a leading zero, counted from 1: i = 0 names the boxes ON01 and OFF01, i = 14
    // names ON15 and OFF15.
    const QString number = QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0'));
    // Purchase returns (09) and sales returns (13) start on minus.
    const bool plus = i != 8 && i != 12;
    ON[i] = Box(("ON" + number.toStdString()).c_str(), {}, plus, page);
    OFF[i] = Box(("OFF" + number.toStdString()).c_str(), {}, !plus, page);
    // The clerk works the plus box alone. The minus box is a display, but being disabled does not
    // stop its signals, so the pair stays linked both ways.
    OFF[i]->setEnabled(false);
    SignLabels[i] = new QLabel(Q(Caption(kSignKinds[i].MenuItem, kSignKinds[i].Design)), page);
    // Eight kinds go in the left half and the rest in the right: i = 7 lands in row 8 of column 0,
    // i = 8 in row 1 of column 3. Row 0 holds the "+   -" headings.
    const int row = static_cast<int>(i % 8) + 1;
    const int column = i < 8 ? 0 : 3;
    auto* pair = new QHBoxLayout;
    pair->addWidget(ON[i]);
    pair->addWidget(OFF[i]);
    layout->addLayout(pair, row, column);
    layout->addWidget(SignLabels[i], row, column + 1);
    // The partner shows the opposite, whichever box changed.
    connect(ON[i], &QCheckBox::toggled, OFF[i], [this, i](bool on) {
      // The test ends the exchange between the two handlers. When ON becomes ticked, OFF is
      // unticked; the signal of OFF then finds ON already opposite and changes nothing.
      if (OFF[i]->isChecked() == on) OFF[i]->setChecked(!on);
    });
    connect(OFF[i], &QCheckBox::toggled, ON[i], [this, i](bool on) {
      if (ON[i]->isChecked() == on) ON[i]->setChecked(!on);
    });
  }
  B_AceptarSignos = new QPushButton(QStringLiteral("&Aceptar"), page);
  B_AceptarSignos->setObjectName(QStringLiteral("B_AceptarSignos"));
  layout->addWidget(B_AceptarSignos, 9, 4);
  // Tag 3 falls into the default branch of FiltrosClick, which goes back to the filter page. The
  // signs need no saving, since Choices reads the boxes themselves.
  connect(B_AceptarSignos, &QPushButton::clicked, this, [this] { FiltrosClick(3); });
  return page;
}

QWidget* TKelvoSelectComparativoForm::BuildMesActual() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TabMesActual"));
  auto* layout = new QGridLayout(page);
  for (std::size_t i = 0; i < EditFecha.size(); ++i) {
    EditFecha[i] = DateEdit(("EditFecha" + std::to_string(i + 1)).c_str(), page);
    layout->addWidget(new QLabel(QStringLiteral("Inicio %1 :").arg(i + 1), page), static_cast<int>(i), 0);
    layout->addWidget(EditFecha[i], static_cast<int>(i), 1);
  }
  FechaFinal = DateEdit("FechaFinal", page);
  layout->addWidget(new QLabel(QStringLiteral("Final :"), page), 6, 0);
  layout->addWidget(FechaFinal, 6, 1);
  return page;
}

QWidget* TKelvoSelectComparativoForm::BuildResumenZ() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TabResumenZ"));
  auto* layout = new QVBoxLayout(page);
  auto* dates = new QHBoxLayout;
  FechaDesde = DateEdit("FechaDesde", page);
  FechaHasta = DateEdit("FechaHasta", page);
  dates->addWidget(new QLabel(QStringLiteral("Fecha Desde :"), page));
  dates->addWidget(FechaDesde);
  dates->addWidget(new QLabel(QStringLiteral("Fecha Hasta :"), page));
  dates->addWidget(FechaHasta);
  layout->addLayout(dates);
  PageTipoCorte = new QStackedWidget(page);
  PageTipoCorte->setObjectName(QStringLiteral("PageTipoCorte"));
  auto* basico = new QWidget;
  basico->setObjectName(QStringLiteral("TabBasico"));
  auto* b = new QHBoxLayout(basico);
  RadioGroup1 = new QGroupBox(QStringLiteral("Agrupado por"), basico);
  RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
  auto* g = new QVBoxLayout(RadioGroup1);
  // The order is the number sent as AgrupadoZ, so a new entry in the middle would change the
  // meaning of those after it.
  const char* grupos[] = {"Sin Agrupar", "Turnos", "Punto de Venta", "Usuario"};
  for (std::size_t i = 0; i < AgruparZ.size(); ++i) {
    AgruparZ[i] = new QRadioButton(QString::fromUtf8(grupos[i]), RadioGroup1);
    g->addWidget(AgruparZ[i]);
  }
  b->addWidget(RadioGroup1);
  auto* boxes = new QVBoxLayout;
  CheckMovimientosZ = Box("CheckMovimientosZ", QStringLiteral("Detallar Movimientos"), false, basico);
  CheckCortesX = Box("CheckCortesX", QStringLiteral("Detallar Cortes X"), false, basico);
  CheckFormasPagoZ = Box("CheckFormasPagoZ", QStringLiteral("Detallar formas pago"), false, basico);
  for (QCheckBox* c : {CheckMovimientosZ, CheckCortesX, CheckFormasPagoZ}) boxes->addWidget(c);
  b->addLayout(boxes);
  CheckMovimientosZ->hide();
  // "Sin Agrupar" details the movements and keeps that box as it is.
  connect(AgruparZ[0], &QRadioButton::toggled, this, [this](bool none) {
    // Leaving "Sin Agrupar" enables the box again but does not clear the tick that was set for it.
    CheckMovimientosZ->setEnabled(!none);
    if (none) CheckMovimientosZ->setChecked(true);
  });
  // Ticked after the connect, so the handler runs once at the start and ticks CheckMovimientosZ
  // too.
  AgruparZ[0]->setChecked(true);
  PageTipoCorte->addWidget(basico);
  auto* arqueo = new QWidget;
  arqueo->setObjectName(QStringLiteral("TabArqueo"));
  auto* a = new QGridLayout(arqueo);
  ListaCajas = VacioList("ListaCajas", arqueo);
  ListaCortes = VacioList("ListaCortes", arqueo);
  ListaDetalle = VacioList("ListaDetalle", arqueo);
  a->addWidget(new QLabel(QStringLiteral("Cajas Disponibles"), arqueo), 0, 0);
  a->addWidget(new QLabel(QStringLiteral("Períodos"), arqueo), 0, 1);
  a->addWidget(new QLabel(QStringLiteral("Cortes Disponibles"), arqueo), 0, 2);
  a->addWidget(ListaCajas, 1, 0);
  a->addWidget(ListaCortes, 1, 1);
  a->addWidget(ListaDetalle, 1, 2);
  PageTipoCorte->addWidget(arqueo);
  for (QListWidget* list : {ListaCajas, ListaCortes}) {
    const int tag = list == ListaCajas ? 0 : 1;
    // A single click only empties the lists that depend on this one; reading the archive waits for
    // the double click.
    connect(list, &QListWidget::itemClicked, this, [this, tag] { CutListClick(tag, false); });
    connect(list, &QListWidget::itemDoubleClicked, this, [this, tag] { CutListClick(tag, true); });
  }
  layout->addWidget(PageTipoCorte, 1);
  // Index 0 shows the basic page and 1 the cash count, the order in which the two pages were added
  // above.
  connect(DbComboArqueo, qOverload<int>(&QComboBox::currentIndexChanged), PageTipoCorte,
          &QStackedWidget::setCurrentIndex);
  return page;
}

QWidget* TKelvoSelectComparativoForm::BuildResumen() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TabResumen"));
  auto* layout = new QGridLayout(page);
  auto* costo = new QGroupBox(QStringLiteral("Expresar el Inventario "), page);
  costo->setObjectName(QStringLiteral("RadioCosto"));
  auto* c = new QVBoxLayout(costo);
  RadioCosto[0] = new QRadioButton(QStringLiteral("Costo Promedio"), costo);
  RadioCosto[1] = new QRadioButton(QStringLiteral("Costo Actual"), costo);
  for (QRadioButton* r : RadioCosto) c->addWidget(r);
  RadioCosto[0]->setChecked(true);
  layout->addWidget(costo, 0, 0, 3, 1);
  // Rows 0 to 2 share the grid with the costing group, which spans those three rows in column 0.
  const auto box = [&](QCheckBox*& out, const char* name, const char* caption, bool ticked, int row) {
    out = Box(name, QString::fromUtf8(caption), ticked, page);
    // Below the costing group a box has the page's whole width: the captions
    // that name menu entries grow long.
    if (row < 3) layout->addWidget(out, row, 1);
    else layout->addWidget(out, row, 0, 1, 2);
  };
  // The rows run in the same order as the array Choices reads into Resumen. Several captions are
  // rewritten later with the user's own names: CheckFletes in ShapeOption, and the departments,
  // commissions, layaways and transit boxes in showEvent.
  box(CheckApartados, "CheckApartados", "Detallar Apartados en tránsito.", false, 0);
  box(CheckDepartamento, "CheckDepartamento", "Detallar inventario por Departamentos", false, 1);
  box(CheckComisiones, "CheckComisiones", "Detallar Comisiones", true, 2);
  box(CheckDetalleGasto, "CheckDetalleGasto", "Detallar Gastos Período", false, 3);
  box(CheckBancos, "CheckBancos", "Detallar Disponibilidad Banco", true, 4);
  box(CheckFletes, "CheckFletes", "Incluir Flete", true, 5);
  box(CheckTransitoVentas, "CheckTransitoVentas", "Detallar Notas de Entrega en tránsito del período.", false, 6);
  box(CheckTransitoCompras, "CheckTransitoCompras", "Detallar Notas de Entrega y Ordenes en tránsito.", false, 7);
  box(CheckProductos, "CheckProductos", "Detallar ventas x productos y servicios", false, 8);
  return page;
}

QWidget* TKelvoSelectComparativoForm::BuildOrdenes() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TabOrdenes"));
  auto* layout = new QGridLayout(page);
  Edit_ODesde = DateEdit("Edit_ODesde", page);
  Edit_OHasta = DateEdit("Edit_OHasta", page);
  layout->addWidget(new QLabel(QStringLiteral("Desde :"), page), 0, 0);
  layout->addWidget(Edit_ODesde, 0, 1);
  layout->addWidget(new QLabel(QStringLiteral("Hasta :"), page), 0, 2);
  layout->addWidget(Edit_OHasta, 0, 3);
  layout->addWidget(new QLabel(Q(Caption("Menu_Proveedores", "&Proveedores") + " :"), page), 1, 0);
  EditProveedor = Edit("EditProveedor", page);
  // The filter catches the moment the field loses focus, when ProveedorExit looks up the
  // supplier's name.
  EditProveedor->installEventFilter(this);
  layout->addWidget(EditProveedor, 1, 1);
  B_Proveedor = new QPushButton(QStringLiteral("..."), page);
  B_Proveedor->setObjectName(QStringLiteral("B_Proveedor"));
  layout->addWidget(B_Proveedor, 1, 2);
  LabelProveedor = new QLabel(page);
  LabelProveedor->setObjectName(QStringLiteral("LabelProveedor"));
  layout->addWidget(LabelProveedor, 1, 3);
  connect(B_Proveedor, &QPushButton::clicked, this, &TKelvoSelectComparativoForm::ProveedorClick);
  // textEdited fires for typing but not for setText, so a typed change clears the old name at once
  // while a code placed by ProveedorClick keeps the name that goes with it.
  connect(EditProveedor, &QLineEdit::textEdited, LabelProveedor, &QLabel::clear);
  layout->addWidget(new QLabel(QStringLiteral("Orden No. :"), page), 2, 0);
  EditOrden = Edit("EditOrden", page);
  EditOrden->setMaxLength(10);
  layout->addWidget(EditOrden, 2, 1);
  CheckOTransito = Box("CheckOTransito", QStringLiteral("Tránsito"), true, page);
  CheckOProcesadas = Box("CheckOProcesadas", QStringLiteral("Procesadas"), false, page);
  CheckOAnuladas = Box("CheckOAnuladas", QStringLiteral("Anuladas"), false, page);
  CheckOMovimientos = Box("CheckOMovimientos", QStringLiteral("Detallar Movimientos"), false, page);
  CheckOCuentas = Box("CheckOCuentas", QStringLiteral("Detallar Cuentas"), false, page);
  CheckOCuentas->hide();
  int row = 3;
  for (QCheckBox* b : {CheckOTransito, CheckOProcesadas, CheckOAnuladas, CheckOMovimientos, CheckOCuentas})
    layout->addWidget(b, row++, 1);
  return page;
}

QWidget* TKelvoSelectComparativoForm::BuildMonedas() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TabMonedas"));
  auto* layout = new QGridLayout(page);
  ListaMonedas = new QListWidget(page);
  ListaMonedas->setObjectName(QStringLiteral("ListaMonedas"));
  layout->addWidget(ListaMonedas, 0, 0, 6, 1);
  const char* names[] = {"CheckVentas", "CheckCxC", "CheckCompras", "CheckCxP", "CheckFormasPago"};
  const char* captions[] = {"Ventas ", "Cuentas x Cobrar", "Compras", "Cuentas x Pagar", "Detallar formas de Pago"};
  // The sales box (0) and the payment-forms box (4) start ticked, the three between them unticked.
  for (std::size_t i = 0; i < MonedasOpciones.size(); ++i) {
    MonedasOpciones[i] = Box(names[i], QString::fromUtf8(captions[i]), i == 0 || i == 4, page);
    layout->addWidget(MonedasOpciones[i], static_cast<int>(i), 1);
  }
  ComboSeriesMoneda = new QComboBox(page);
  ComboSeriesMoneda->setObjectName(QStringLiteral("ComboSeriesMoneda"));
  // Row 0 stands for no choice of series: Choices sends a series name only for a row above 0.
  ComboSeriesMoneda->addItem(QStringLiteral("<Todas Las Series>"));
  ComboSeriesMoneda->setEnabled(false);
  layout->addWidget(ComboSeriesMoneda, 5, 1);
  return page;
}

QWidget* TKelvoSelectComparativoForm::BuildDivisas() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TabDivisas"));
  auto* layout = new QGridLayout(page);
  layout->addWidget(new QLabel(QStringLiteral("Documento :"), page), 0, 0);
  EditDocumento = Edit("EditDocumento", page);
  // The document can only come from the browser, because the report needs its internal number as
  // well, and DocumentoClick stores that in the tooltip of this field.
  EditDocumento->setReadOnly(true);
  layout->addWidget(EditDocumento, 0, 1);
  B_Documento = new QPushButton(QStringLiteral("..."), page);
  B_Documento->setObjectName(QStringLiteral("B_Documento"));
  layout->addWidget(B_Documento, 0, 2);
  LabelCliente = new QLabel(page);
  LabelCliente->setObjectName(QStringLiteral("LabelCliente"));
  layout->addWidget(LabelCliente, 1, 0);
  EditTercero = Edit("EditTercero", page);
  EditTercero->setMaxLength(30);
  layout->addWidget(EditTercero, 1, 1);
  B_Tercero = new QPushButton(QStringLiteral("..."), page);
  B_Tercero->setObjectName(QStringLiteral("B_Tercero"));
  layout->addWidget(B_Tercero, 1, 2);
  LabelTercero = new QLabel(page);
  LabelTercero->setObjectName(QStringLiteral("LabelTercero"));
  layout->addWidget(LabelTercero, 1, 3);
  connect(EditTercero, &QLineEdit::textEdited, LabelTercero, &QLabel::clear);
  EditTercero->installEventFilter(this);
  connect(B_Tercero, &QPushButton::clicked, this, &TKelvoSelectComparativoForm::TerceroClick);
  connect(B_Documento, &QPushButton::clicked, this, &TKelvoSelectComparativoForm::DocumentoClick);
  ChekListaPagos = new QListWidget(page);
  ChekListaPagos->setObjectName(QStringLiteral("ChekListaPagos"));
  // Rows can be dragged into another order. The list then differs from pagos_ until SyncPagos
  // carries the new order and ticks back.
  ChekListaPagos->setDragDropMode(QAbstractItemView::InternalMove);
  ChekListaPagos->setDefaultDropAction(Qt::MoveAction);
  ChekListaPagos->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ChekListaPagos, &QListWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    const char* captions[3] = {"Marcar Todos", "Desmarcar Todos", "Invertir Selección"};
    for (int tag = 0; tag < 3; ++tag)
      menu.addAction(QString::fromUtf8(captions[tag]), this, [this, tag] {
        // The order matters: Marcar works on pagos_ and ShowPagos rebuilds the list from it, so
        // without the sync first, rows dragged or ticked by hand since the last redraw would be
        // lost.
        SyncPagos();
        pagos_.Marcar(tag);
        ShowPagos();
      });
    menu.exec(ChekListaPagos->viewport()->mapToGlobal(at));
  });
  layout->addWidget(ChekListaPagos, 2, 0, 4, 2);
  CheckAgruparMoneda = Box("CheckAgruparMoneda", QStringLiteral("Agrupar x Moneda"), false, page);
  CheckDescripcion = Box("CheckDescripcion", QStringLiteral("Incluir descripción"), true, page);
  layout->addWidget(CheckAgruparMoneda, 2, 2, 1, 2);
  layout->addWidget(CheckDescripcion, 3, 2, 1, 2);
  LabelSerieDivisas = new QLabel(QStringLiteral("Seleccione Serie :"), page);
  ComboSerieDivisas = new QComboBox(page);
  ComboSerieDivisas->setObjectName(QStringLiteral("ComboSerieDivisas"));
  ComboSerieDivisas->addItem(QStringLiteral("<Todas Las Series>"));
  ComboSerieDivisas->setEnabled(false);
  layout->addWidget(LabelSerieDivisas, 4, 2);
  layout->addWidget(ComboSerieDivisas, 4, 3);
  return page;
}

void TKelvoSelectComparativoForm::MovePage(int top) {
  // Page and tabs move together, keeping the 22 pixels the tab bar needs above the page.
  MainPage->move(kLeft, top);
  Tabs->move(kLeft, top - 22);
}

void TKelvoSelectComparativoForm::Resize(int delta) {
  body_height_ += delta;
  Body->setFixedSize(kDesignWidth, body_height_);
  // The page grows with the body but never shrinks with it. Resize(150) makes a 300-pixel page 450
  // high, while Resize(-35) takes 35 from the body and leaves the page at 300.
  MainPage->resize(MainPage->width(), MainPage->height() + (delta > 0 ? delta : 0));
}

void TKelvoSelectComparativoForm::ShowTabs(const std::vector<std::pair<TPage, const char*>>& pages) {
  // Each tab carries its page number as data, because tab positions and stack positions differ:
  // the tabs 0 and 1 of report 0 stand for kFiltros and kMesActual. The list must not be empty,
  // since its first entry is read below.
  for (const auto& [page, caption] : pages) Tabs->setTabData(Tabs->addTab(QString::fromUtf8(caption)), page);
  Tabs->setGeometry(kLeft, MainPage->y() - 22, kPageWidth, 22);
  Tabs->show();
  MainPage->setCurrentIndex(pages.front().first);
  // Connected after the tabs are added, so the change of current tab that comes with the first one
  // switches no page; the first page is chosen explicitly above.
  connect(Tabs, &QTabBar::currentChanged, this,
          [this](int index) { MainPage->setCurrentIndex(Tabs->tabData(index).toInt()); });
}

void TKelvoSelectComparativoForm::ShapeOption() {
  const int option = SourceReporte;
  const TOptionEntry& entry = kOptions[option];
  // showEvent later copies this window title into Edit_Titulo as the report's first title.
  setWindowTitle(Q(Caption(entry.MenuItem, entry.Design)));
  const TKelvoSettings& s = Settings();
  switch (option) {
    case 0:
      ShowTabs({{kFiltros, "Agrupar por"}, {kMesActual, "Fechas "}});
      {
        TDateTime start = 0, end = 0;
        // Both settings must read as dates, or the seven fields stay empty for the clerk to fill
        // in.
        if (TryStrToDate(s.FechaInitPeriodo, start) && TryStrToDate(s.FechaFinPeriodo, end)) {
          // Seven dates come back: the first six fill the start fields and the last one the
          // closing date.
          const std::array<TDateTime, 7> dates = InitFechasComparacion(start, end);
          for (std::size_t i = 0; i < 6; ++i) EditFecha[i]->setText(Q(DateToStr(dates[i])));
          FechaFinal->setText(Q(DateToStr(dates[6])));
        }
      }
      break;
    case 1:
      ShowTabs({{kPeriodos, "Períodos"}, {kFiltros, "Agrupar por"}});
      break;
    case 2:
      MainPage->setCurrentIndex(kResumenZ);
      GroupOrientacion->hide();
      // The orientation group is hidden here, but Choices still reads it, so horizontal has to be
      // ticked by program.
      Orientacion[1]->setChecked(true);
      // After the title's field, not over it.
      LabelArqueo->setGeometry(Edit_Titulo->geometry().right() + 12, kTitleTop + 2, LabelArqueo->sizeHint().width(),
                               21);
      DbComboArqueo->setGeometry(LabelArqueo->geometry().right() + 6, kTitleTop, 140, 22);
      DbComboArqueo->show();
      LabelArqueo->show();
      Resize(150);
      PageTipoCorte->resize(PageTipoCorte->width(), PageTipoCorte->height() + 150);
      LoadListaEstaciones();
      break;
    case 3:
      MainPage->setCurrentIndex(kResumen);
      GroupOrientacion->hide();
      GroupMonedas->setTitle(QStringLiteral("Expresarlo en la moneda indicada"));
      // 279 pixels as designed, wider where the re-expression box needs it.
      CheckExpresar->setText(QStringLiteral("Reexpresar las cuentas x Cobrar y Pagar al cambio actual"));
      // CheckMoneda starts unticked, and for this report that is when the re-expression box is
      // open. CheckMonedaClick holds the matching rule.
      CheckExpresar->setEnabled(true);
      CheckExpresar->resize(CheckExpresar->sizeHint().width(), CheckExpresar->height());
      ComboMonedas->resize(140, ComboMonedas->height());
      CheckMoneda->move(ComboMonedas->geometry().right() + 8, CheckMoneda->y());
      // Must follow the resizing of the controls inside it, as it measures their right edges. A
      // box 360 wide placed at 8 ends at 367, and with 10 of margin the group becomes 377 instead
      // of 279.
      GroupMonedas->resize(std::max({279, CheckExpresar->geometry().right() + 10, CheckMoneda->geometry().right() + 10}),
                           GroupMonedas->height());
      // Placed from the width just computed, so a wide currency group pushes the period to the
      // right instead of running under it.
      GroupFechas->move(kLeft + GroupMonedas->width() + 8, kGroupTop);
      GroupFechas->show();
      // With one name for both kinds of freight the caption names it once, as in "Incluir Flete";
      // with two different names it joins them with " y ".
      CheckFletes->setText(Q(s.NameFleteVenta == s.NameFleteCompra
                                 ? "Incluir " + s.NameFleteVenta
                                 : "Incluir " + SinPuntos(s.NameFleteVenta) + " y " + s.NameFleteCompra));
      break;
    case 4:
      MainPage->setCurrentIndex(kOrdenes);
      LabelProveedor->clear();
      Edit_Titulo->setEnabled(false);
      Edit_Titulo->hide();
      LabelTitulo->hide();
      GroupOrientacion->hide();
      // The currency group takes the hidden title's place.
      GroupMonedas->move(kLeft, kTitleTop);
      // With the group now at 8 and 76 high, the page starts at 8 + 76 + 10 = 94 instead of 140.
      MovePage(kTitleTop + GroupMonedas->height() + 10);
      Resize(-35);
      break;
    case 5:
      MainPage->setCurrentIndex(kMonedas);
      GroupOrientacion->hide();
      GroupFechas->show();
      break;
    default:  // 6, 7
      MainPage->setCurrentIndex(kDivisas);
      GroupFechas->show();
      Orientacion[1]->setChecked(true);
      // Report 6 deals with customers and report 7 with suppliers; TerceroClick and TerceroExit
      // choose their lookup by the same test.
      LabelCliente->setText(
          Q((option == 6 ? Spaced("Menu_Clientes", "C&lientes") : Spaced("Menu_Proveedores", "&Proveedores")) + " :"));
      LabelTercero->clear();
      Resize(150);
      // Report 7 has no series choice: InicializarForma does not fill this combo for it and
      // Choices leaves Serie empty.
      if (option == 7) {
        LabelSerieDivisas->hide();
        ComboSerieDivisas->hide();
      }
      break;
  }
  // The two filters and the signs apply to the comparisons alone, reports 0 and 1, the ones whose
  // tabs lead to this page.
  for (QPushButton* b : {B_Filtros023, B_Filtros007, B_Signos}) QZVisible(b, option == 0 || option == 1);
}

// --- The cut browser ---

void TKelvoSelectComparativoForm::ResetList(QListWidget* list) {
  list->clear();
  list->addItem(QStringLiteral("<VACIO>"));
  list->setEnabled(false);
}

void TKelvoSelectComparativoForm::LoadListaEstaciones() {
  // Row i of ListaCajas is stations_[i], and the same holds for months_ and cuts_ with their
  // lists. Without stations the list keeps its disabled "<VACIO>" row.
  stations_ = archive_.Stations();
  if (stations_.empty()) return;
  ListaCajas->clear();
  ListaCajas->setEnabled(true);
  for (const auto& station : stations_) ListaCajas->addItem(Q(station.Text));
  ListaCajas->setCurrentRow(0);
}

void TKelvoSelectComparativoForm::CutListClick(int tag, bool fill) {
  // Each list depends on the ones before it. A click on a till clears the periods and the cuts, a
  // click on a period just the cuts, and the vectors are emptied with their lists so that row
  // numbers remain valid indexes.
  if (tag == 0) {
    ResetList(ListaCortes);
    months_.clear();
  }
  ResetList(ListaDetalle);
  cuts_.clear();
  if (!fill) return;
  const int station = ListaCajas->isEnabled() ? ListaCajas->currentRow() : -1;
  if (station < 0 || station >= static_cast<int>(stations_.size())) return;
  if (tag == 0) {
    // The two dates go along as typed to limit the periods. With till row 2 double-clicked, the
    // months of stations_[2] are read; a double click on period row 0 then reads the cuts of that
    // till for months_[0].
    months_ = archive_.Months(stations_[static_cast<std::size_t>(station)], Text(FechaDesde), Text(FechaHasta));
    if (months_.empty()) return;
    ListaCortes->clear();
    ListaCortes->setEnabled(true);
    for (const auto& month : months_) ListaCortes->addItem(Q(month.Text));
    return;
  }
  const int month = ListaCortes->isEnabled() ? ListaCortes->currentRow() : -1;
  if (month < 0 || month >= static_cast<int>(months_.size())) return;
  cuts_ = archive_.Cuts(stations_[static_cast<std::size_t>(station)], months_[static_cast<std::size_t>(month)]);
  if (cuts_.empty()) return;
  ListaDetalle->clear();
  ListaDetalle->setEnabled(true);
  for (const auto& cut : cuts_) ListaDetalle->addItem(Q(cut.Text));
  // The first cut is selected at once, so GetFileArqueo has a file without a further click.
  ListaDetalle->setCurrentRow(0);
}

std::string TKelvoSelectComparativoForm::GetFileArqueo() const {
  const int station = ListaCajas->currentRow();
  const int month = ListaCortes->currentRow();
  const int cut = ListaDetalle->currentRow();
  // Returns an empty path unless a till, a period and a cut are chosen. The rows of the first two
  // lists are checked by size alone: while they show "<VACIO>" their vectors are empty, so row 0
  // already fails.
  if (!ListaDetalle->isEnabled() || cut < 0 || cut >= static_cast<int>(cuts_.size()) || month < 0 ||
      month >= static_cast<int>(months_.size()) || station < 0 || station >= static_cast<int>(stations_.size()))
    return {};
  return TPosCutArchive::CutPath(stations_[static_cast<std::size_t>(station)],
                                 months_[static_cast<std::size_t>(month)], cuts_[static_cast<std::size_t>(cut)]);
}

// --- Set-up ---

bool TKelvoSelectComparativoForm::ActivePeriodos() {
  // A warning does not stop the display: the list shows what periods_ holds after the load, and
  // the result tells the caller whether Load succeeded.
  const bool found = periods_.Load();
  if (!periods_.Warning().empty()) MessageDlg(periods_.Warning(), mtWarning, mbOK);
  ShowPeriods();
  return found;
}

void TKelvoSelectComparativoForm::ShowPeriods() {
  // Filling the tree changes its items, and each change would run SyncPeriodTicks. The first
  // setText on a new row, made while its box is not yet ticked, would write "unticked" back into
  // periods_ and lose the tick before it was shown.
  const QSignalBlocker block(FileList);
  FileList->clear();
  const auto& entries = periods_.Entries();
  FileList->setEnabled(!entries.empty());
  for (const TComparativePeriods::TEntry& e : entries) {
    auto* item = new QTreeWidgetItem(FileList);
    item->setText(0, Q(e.Node.Name));
    item->setText(1, Q("Del : " + DateToStr(e.Node.FechaI) + " Al " + DateToStr(e.Node.FechaF)));
    item->setText(2, Q(Settings().DATABASEPATH + e.Node.DataPathL));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, e.Ticked ? Qt::Checked : Qt::Unchecked);
  }
  // A negative Current() means there is no period to highlight.
  if (periods_.Current() >= 0) FileList->setCurrentItem(FileList->topLevelItem(periods_.Current()));
}

void TKelvoSelectComparativoForm::SyncPeriodTicks() {
  for (int i = 0; i < FileList->topLevelItemCount(); ++i)
    periods_.SetTicked(static_cast<std::size_t>(i), FileList->topLevelItem(i)->checkState(0) == Qt::Checked);
}

void TKelvoSelectComparativoForm::MarcarPeriodos(int tag) {
  // Takes over the ticks on screen before periods_ is changed, as ShowPeriods redraws the tree
  // from it afterwards.
  SyncPeriodTicks();
  // Ticking or unticking the whole list also resets the group size to the number these calls
  // return. Tag 2 goes the other way and ticks according to the size already typed.
  if (tag == 0) EditGrupos->setText(QString::number(periods_.DesmarcarTodos()));
  if (tag == 1) EditGrupos->setText(QString::number(periods_.MarcarTodos()));
  if (tag == 2) periods_.MarcarXPeriodos(TComparativePeriods::GroupSize(Text(EditGrupos)), CheckActual->isChecked());
  ShowPeriods();
}

void TKelvoSelectComparativoForm::InicializarForma() {
  if (initialised_) return;
  // Set before the work starts, so a second call does nothing, and FormClose, which skips a dialog
  // never initialised, still cleans up if a later step throws.
  initialised_ = true;
  const TKelvoSettings& s = Settings();
  const int option = SourceReporte;
  TSistemaFiles& sistema = modules_.SistemaFiles;
  TInventarioFiles& inv = modules_.InventarioFiles;
  // Each call passes whether the tables are active now, together with the way to open and to close
  // them. FormClose ends them together through CloseAll.
  tables_.Use(sistema.F_USUARIOS.Active(), [&sistema] { sistema.SistemaOpenFiles(); },
              [&sistema] { sistema.SistemaCloseFiles(); });
  tables_.Use(inv.FI_INVENTARIOS.Active(), [&inv] { inv.InventarioOpenFiles(); }, [&inv] { inv.InventarioCloseFiles(); });
  TBancosFiles& bancos = modules_.BancosFiles;
  tables_.Use(bancos.FM_MONEDAS.Active(), [&bancos] { bancos.BancosOpenFiles(); },
              [&bancos] { bancos.BancosCloseFiles(); });
  tables_.Use(modules_.ProveedoresFiles.FP_PROVEEDOR.Active(),
              [this] { modules_.ProveedoresFiles.ProveedoresOpenFiles(false); },
              [this] { modules_.ProveedoresFiles.ProveedoresCloseFiles(); });
  tables_.Use(modules_.ClientesFiles.FC_CLIENTE.Active(), [this] { modules_.ClientesFiles.ClientesOpenFiles(false); },
              [this] { modules_.ClientesFiles.ClientesCloseFiles(); });
  TDataModuleTrans& trans = modules_.DataModuleTrans;
  tables_.Use(trans.FTI_OPERACIONINV.Active(),
              [&trans, &sistema] { trans.TransaccionesDeInventarioOpenFiles(&sistema.qzDataBaseI, false); },
              [&trans] { trans.TransaccionesDeInventarioCloseFiles(); });
  // Created before the two filters, which are given the lookups by reference or call them.
  // FormClose therefore destroys the filters first.
  lookups_ = std::make_unique<TReportLookups>(modules_);

  // Both results are kept because ReleaseInfoWindows wants them back when the dialog closes.
  const TInfoPreload preload = AcquireInfoWindows(modules_);
  preload_categoria_ = preload.Categoria;
  preload_inventario_ = preload.Inventario;

  // Both filters, with this dialog's settings.
  filter_ = std::make_unique<TKelvoReportesFilterInventarioForm>(
      MakeInventoryFilterContext(modules_, *lookups_),
      [this](TLookupKind kind) { return lookups_->Choose(kind, filter_.get()); }, this);
  for (const int hidden : {0, 1, 2, 4, 9}) filter_->HideFilterEsp[static_cast<std::size_t>(hidden)] = false;
  filter_->ActivarClientes = false;
  filter_->ActiveIndexFilter = 4;
  operaciones_ = MakeOperationsFilter(
      modules_, [this](TLookupKind kind) { return lookups_->Choose(kind, operaciones_.get()); }, this);
  operaciones_->CheckImpuestos->setText(QStringLiteral("Expresar las operaciones con el impuesto incluido"));

  // "Expresado en :".
  const bool costs = KelvoInfoInventarioHelp() && KelvoInfoInventarioHelp()->SearchInDetalle(9);
  // Choices sends the position in this list. With costs the weight entry is number 3, without them
  // number 2, which is why the CostTool flag travels in the same choices.
  std::vector<std::string> express{"Unidades", "Monto Neto"};
  if (costs) express.push_back("Utilidad");
  std::string peso;
  try {
    // FindField is tested for null, so a settings table without this field offers no weight entry
    // instead of failing.
    if (nuxtor::TField* f = sistema.F_CONFIGINIT.FindField("NAMEPESO")) peso = Trimmed(f->AsString());
  } catch (const std::exception&) {
  }
  if (UserOptions().FacturaItemSpecial[27] && !peso.empty()) express.push_back(peso);
  for (const std::string& text : express) {
    auto* r = new QRadioButton(Q(text), RadioExpress);
    RadioExpress->layout()->addWidget(r);
    Express.push_back(r);
  }
  // "Monto Neto" starts chosen; the index is valid because the first two entries are added for
  // each user.
  Express[1]->setChecked(true);

  // "Agrupado por" items 1 to 8.
  const TOptionEntry groups[8] = {{"Menu_Inventario", "&Inventario"},   {"Menu_Categorias", "De&partamentos"},
                                  {"Menu_Clientes", "C&lientes"},       {"Menu_Proveedores", "&Proveedores"},
                                  {"Menu_Zonas", "&Zonas"},             {"Menu_Vendedores", "&Vendedores"},
                                  {nullptr, nullptr},                   {"Menu_Depositos", "&Depósitos"}};
  // Shifted by one, since Agrupar[0] is already "Operación": groups[0] names item 1 and groups[7]
  // item 8. The entry with a null menu name takes its caption from the settings.
  for (std::size_t i = 0; i < 8; ++i)
    Agrupar[i + 1]->setText(Q(groups[i].MenuItem ? Caption(groups[i].MenuItem, groups[i].Design) : s.NameAutorizados));

  // The currency group.
  const bool offered = option == 0 || option == 1 || option == 3 || option == 4;
  // For the other reports the && skips the filling, and an unfilled combo has current index -1, so
  // HasMonedas comes out false in Choices. The group is hidden as well when there is nothing to
  // choose from.
  PlaceCurrencyGroup(offered && FillCurrencyCombo(modules_, ComboMonedas) && ComboMonedas->isEnabled());

  // Dates.
  FechaDesde->setText(Q(s.FechaInitPeriodo));
  FechaHasta->setText(Q(s.FechaFinPeriodo));
  EditDesde->setText(Q(s.FechaInitPeriodo));
  EditHasta->setText(Q(s.FechaFinPeriodo));
  Edit_ODesde->setText(Q(s.FechaInitPeriodo));
  Edit_OHasta->setText(Q(s.FechaFinPeriodo));

  // The currency reports' lists.
  if (option == 5) {
    LoadDetalleDivisas();
    ActivarSerie(ComboSeriesMoneda);
  }
  if (option == 6 || option == 7) {
    LoadVentasxDivisas();
    if (option == 6) ActivarSerie(ComboSerieDivisas);
  }
}

void TKelvoSelectComparativoForm::LoadDetalleDivisas() {
  ListaMonedas->clear();
  try {
    nuxtor::TNUXTORTable& monedas = modules_.BancosFiles.FM_MONEDAS;
    if (monedas.Active()) {
      for (monedas.First(); !monedas.Eof(); monedas.Next()) {
        // Choices sends the ticked currencies by this text, so a change to its format also changes
        // what the report receives.
        auto* item = new QListWidgetItem(
            Q(MonedaEntryText(monedas.FieldByName("FM_CODE")->AsInteger(),
                              Trimmed(monedas.FieldByName("FM_DESCRIPCION")->AsString()))),
            ListaMonedas);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
      }
    }
  } catch (const std::exception&) {
    // No currency table: the list stays empty.
  }
  ListaMonedas->setEnabled(ListaMonedas->count() > 0);
}

void TKelvoSelectComparativoForm::ActivarSerie(QComboBox* combo) {
  combo->clear();
  combo->addItem(QStringLiteral("<Todas Las Series>"));
  combo->setEnabled(false);
  try {
    nuxtor::TNUXTORTable& sistema = modules_.SistemaFiles.F_CONFIGINIT;
    if (sistema.Active()) {
      sistema.First();
      // Starts at the second record, because the first holds the general settings and not a
      // series. Three records give two series after "<Todas Las Series>".
      for (sistema.Next(); !sistema.Eof(); sistema.Next())
        combo->addItem(Q(Trimmed(sistema.FieldByName("DUMMYKEY")->AsString())));
      // Back to the first record, as other code reads the general settings, such as NO_GRUPOGASTO,
      // from wherever the table stands.
      sistema.First();
    }
  } catch (const std::exception&) {
    // No settings rows: every series.
  }
  // With the first row alone there is no series to choose, so the combo stays disabled.
  combo->setEnabled(combo->count() > 1);
  combo->setCurrentIndex(0);
}

void TKelvoSelectComparativoForm::LoadVentasxDivisas() {
  std::vector<std::pair<std::string, std::string>> table;
  try {
    nuxtor::TNUXTORTable& formas = modules_.SistemaFiles.F_FormasPago;
    if (formas.Active()) {
      formas.Refresh();
      for (formas.First(); !formas.Eof(); formas.Next())
        table.emplace_back(Trimmed(formas.FieldByName("PG_CODE")->AsString()),
                           Trimmed(formas.FieldByName("PG_DESCRIPCION")->AsString()));
    }
  } catch (const std::exception&) {
    // No payment-forms table: the built-in forms alone.
  }
  pagos_.Load(SourceReporte, Settings().ActiveUser, table, Caption("Menu_Apartados", "&Apartados"));
  ShowPagos();
}

void TKelvoSelectComparativoForm::ShowPagos() {
  ChekListaPagos->clear();
  for (std::size_t i = 0; i < pagos_.Entries().size(); ++i) {
    const TPaymentForm& f = pagos_.Entries()[i];
    auto* item = new QListWidgetItem(Q(f.Name), ChekListaPagos);
    // Rows can be dragged but nothing can be dropped onto them. A dragged form then lands between
    // two rows and cannot overwrite the one under the pointer.
    item->setFlags((item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled) & ~Qt::ItemIsDropEnabled);
    item->setCheckState(f.Ticked ? Qt::Checked : Qt::Unchecked);
    // Remembers which entry of pagos_ the row shows, so SyncPagos can still find it after a drag.
    item->setData(Qt::UserRole, static_cast<int>(i));
  }
}

void TKelvoSelectComparativoForm::SyncPagos() {
  // The list's order and ticks, a drag having moved entries.
  std::vector<TPaymentForm> ordered;
  // Walks the rows from top to bottom and follows their stored indexes. With entries A, B, C and C
  // dragged to the top, the rows hold 2, 0, 1 and the new order is C, A, B.
  for (int row = 0; row < ChekListaPagos->count(); ++row) {
    const QListWidgetItem* item = ChekListaPagos->item(row);
    const int index = item->data(Qt::UserRole).toInt();
    if (index < 0 || index >= static_cast<int>(pagos_.Entries().size())) continue;
    TPaymentForm f = pagos_.Entries()[static_cast<std::size_t>(index)];
    f.Ticked = item->checkState() == Qt::Checked;
    ordered.push_back(std::move(f));
  }
  // If the rows do not account for the same number of entries, pagos_ is left as it was, so that
  // no payment form is dropped.
  if (ordered.size() != pagos_.Entries().size()) return;
  pagos_.Entries() = std::move(ordered);
  // Redrawn to renumber the rows for the new order. With the old indexes left in place, the next
  // sync would apply the same move a second time.
  ShowPagos();
}

bool TKelvoSelectComparativoForm::FormaPagoMarcada() {
  // The other reports have no list of payment forms, so for them the condition holds by itself.
  if (SourceReporte != 6 && SourceReporte != 7) return true;
  SyncPagos();
  return pagos_.AnyTicked();
}

void TKelvoSelectComparativoForm::SaveFormasPago() {
  // Called before a run and again on closing. A failed save is reported but stops neither of them.
  if (SourceReporte != 6 && SourceReporte != 7) return;
  SyncPagos();
  const std::string error = pagos_.Save();
  if (!error.empty()) MessageDlg("No se pudo guardar la selección de formas de pago: " + error, mtError, mbOK);
}

void TKelvoSelectComparativoForm::TerceroClick() {
  if (!lookups_) return;
  const TLookupKind kind = SourceReporte == 6 ? TLookupKind::Clientes : TLookupKind::Proveedores;
  const TLookupChoice chosen = lookups_->Choose(kind, this);
  if (!chosen.Chosen()) return;
  EditTercero->setText(Q(chosen.Code));
  // setText raises neither textEdited nor a focus change, so without this call the name of the
  // previous party would stay beside the new code.
  TerceroExit();
}

void TKelvoSelectComparativoForm::TerceroExit() {
  const std::string code = Trimmed(Text(EditTercero));
  const TLookupKind kind = SourceReporte == 6 ? TLookupKind::Clientes : TLookupKind::Proveedores;
  // An empty code clears the name, and so does a dialog whose lookups do not exist yet or are
  // already released.
  LabelTercero->setText(lookups_ && !code.empty() ? Q(lookups_->Description(kind, code)) : QString());
}

void TKelvoSelectComparativoForm::DocumentoClick() {
  TDocumentBrowserResult result;
  if (SourceReporte == 6) {
    TDocumentBrowserRequest request;
    request.SourceName = "Información de Ventas";
    request.ActualOperacion = static_cast<TOpInventario>(11);
    // Kinds 11 and 12 can be listed, and 11 alone starts ticked. The purchase request below does
    // the same with 6 and 7.
    request.EnabledOpt = {11, 12};
    request.CheckedOpt = {11};
    request.EnabledStatus = request.CheckedStatus = {2};
    request.GotoEnd = true;
    request.AllowShareDocument = true;
    request.AllowDelete = false;
    request.EnabledAll = false;
    request.PrivateDocument = false;
    // An installed browser function has precedence; otherwise the form is opened here directly.
    // HideAnuladas and ForceActiveTransito are set after Apply, on the form itself.
    if (SalesDocumentBrowser()) {
      result = SalesDocumentBrowser()(this, request);
    } else {
      TKelvoInfoOperacionesVentasForm browser(modules_, this);
      browser.Apply(request);
      browser.HideAnuladas = true;
      browser.ForceActiveTransito = false;
      browser.ShowModule(nullptr, true, "", "");
      if (const RegUnicoOperacion* chosen = browser.Chosen()) result.Chosen = *chosen;
    }
  } else {
    TPurchaseBrowserRequest request;
    request.SourceName = "Información de " + Spaced("Menu_Compras", "&Compras");
    request.ActualOperacion = static_cast<TOpInventario>(6);
    request.EnabledOpt = {6, 7};
    request.CheckedOpt = {6};
    request.EnabledStatus = request.CheckedStatus = {2};
    request.GotoEnd = true;
    request.HideAnuladas = true;
    request.AllowShareDocument = true;
    request.AllowDelete = false;
    request.EnabledAll = false;
    result = ChoosePurchaseDocument(this, request);
  }
  // A cancelled browser leaves the document chosen before as it is.
  if (!result.Chosen) return;
  EditDocumento->setText(Q(result.Chosen->U_Code));
  // The field shows the document's code, while the tooltip carries the internal number that
  // Choices sends as DocumentoInterno.
  EditDocumento->setToolTip(QString::number(result.Chosen->NAutoInc));
}

void TKelvoSelectComparativoForm::PlaceCurrencyGroup(bool visible) {
  GroupMonedas->setVisible(visible);
  // ShapeOption has already laid the dialog out with the group in place; the rest closes the gap
  // when it is hidden.
  if (visible) return;
  const int height = GroupMonedas->height();
  if (SourceReporte == 4) {
    // No group: the page sits where the title was.
    MovePage(kTitleTop);
    // Gives back the group's 76 pixels and the 10 of space below it, 86 in total. The page itself
    // keeps its height.
    Resize(-(height + 10));
    return;
  }
  // isVisibleTo asks whether the group would be seen once the dialog is open; isVisible would be
  // false for a dialog not yet on screen.
  if (GroupFechas->isVisibleTo(this)) {
    GroupFechas->move(GroupMonedas->pos());
    // The period group takes the free place at 36. If it is 76 high, the page moves to 36 + 76 + 5
    // = 117; a larger font makes the group taller and the page follows.
    MovePage(GroupFechas->y() + GroupFechas->height() + 5);
    return;
  }
  // Reports 0, 1 and 2 get here. The page rises by the group's height, from 140 to 64, the
  // orientation group rises with it and the body becomes 76 shorter.
  MovePage(MainPage->y() - height);
  GroupOrientacion->move(GroupOrientacion->x(), GroupOrientacion->y() - height);
  Resize(-height);
}

// --- Show ---

void TKelvoSelectComparativoForm::showEvent(QShowEvent* event) {
  // Read before the base handler runs: nothing here sets HasShow, and the code below the test must
  // run for the first show only, or it would overwrite a title the clerk has typed.
  const bool first = !HasShow;
  TKelvoReportLauncher::showEvent(event);
  if (!first) return;
  const TKelvoSettings& s = Settings();
  // Report 4 has its title field hidden and disabled, so it is left empty.
  if (SourceReporte != 4) Edit_Titulo->setText(windowTitle());
  QZVisible(B_Impresora004, s.AllowPrinter);
  QZVisible(B_Exportar019, s.AllowPrinter);
  QZEnabled(B_Impresora004, !s.ForcePreview);
  CheckDepartamento->setText(Q("Detallar inventario por " + Spaced("Menu_Categorias", "De&partamentos")));
  CheckComisiones->setText(Q("Detallar " + s.NameComision));
  CheckApartados->setText(Q("Detallar " + Spaced("Menu_Apartados", "&Apartados") + " en tránsito."));
  CheckTransitoVentas->setText(
      Q("Detallar " + Spaced("Menu_NotasdeEntrega", "&Notas de Entrega") + " en tránsito del período."));
  CheckTransitoCompras->setText(
      Q("Detallar " + Spaced("Menu_NotasProveedor", "&Notas de Entrega") + " y Ordenes en tránsito."));
  const bool accounting_off = UserOptions().CuentasBancoItem[28];
  // The expense group needs report 3, accounting not switched off for the user, and a chart of
  // accounts on disk. FormClose and Choices later go by whether the field is shown.
  OkIntegracion = SourceReporte == 3 && !accounting_off &&
                  FileExists(s.CONTABILIDADPATH + s.CONTABILIDADEMPRESAPATH + "DATA\\" +
                             std::string(FC_CUENTASCONTABLES) + s.EXTDATOS);
  for (QWidget* w : {static_cast<QWidget*>(LabelGastos), static_cast<QWidget*>(Edit_Gastos),
                     static_cast<QWidget*>(B_InfoCtas006)})
    w->setVisible(OkIntegracion);
  if (OkIntegracion) {
    try {
      if (nuxtor::TField* f = modules_.SistemaFiles.F_CONFIGINIT.FindField("NO_GRUPOGASTO")) {
        // Kept to compare on closing, so the setting is written back only when the clerk has
        // changed it. An empty stored value leaves the field's default text.
        stored_gasto_ = Trimmed(f->AsString());
        if (!stored_gasto_.empty()) {
          Edit_Gastos->setText(Q(stored_gasto_));
          KeyGasto = stored_gasto_;
        }
      }
    } catch (const std::exception&) {
    }
  }
}

// --- Controls ---

void TKelvoSelectComparativoForm::DetalleChanged() {
  // The radio buttons fire this while BuildFiltros is still creating controls, before the field
  // exists.
  if (!EditMaxItems) return;
  // The limit applies to totals by product, and not when the report is already grouped by item 1,
  // the inventory. With grouping 3 and detail 0 the field is open; with grouping 1 it is closed.
  const bool on = Detalle[0]->isChecked() && !Agrupar[1]->isChecked();
  EditMaxItems->setEnabled(on);
  LabelMaxItems->setEnabled(on);
}

void TKelvoSelectComparativoForm::CheckMonedaClick() {
  const bool activar = CheckMoneda->isChecked();
  // Here the box re-expresses the balances and excludes the currency choice. Activating a currency
  // unticks and disables it; deactivating enables it again but leaves it unticked.
  if (SourceReporte == 3) {
    const bool was = CheckExpresar->isChecked();
    CheckExpresar->setEnabled(!activar);
    CheckExpresar->setChecked(was && !activar);
  } else {
    const bool was = CheckExpresar->isChecked();
    CheckExpresar->setEnabled(activar);
    // Relies on the enabled state set just above. With a currency active the clerk may untick the
    // box; switching the currency off disables it and forces the tick back, so the local currency
    // applies again.
    CheckExpresar->setChecked(was || !CheckExpresar->isEnabled());
  }
}

void TKelvoSelectComparativoForm::FiltrosClick(int tag) {
  switch (tag) {
    case 0:
      if (!operaciones_ || !filter_) return;
      // The operations filter is adjusted to the inventory filter each time it opens: a
      // destination counts only if a depot is entered there, and currencies only if they are
      // managed and enabled there.
      operaciones_->Model().ActivarDestino = !filter_->Edit_Depositos->text().isEmpty();
      operaciones_->Model().ActivarMonedas = Settings().ManageMonedas && filter_->EnabledMoneda->isChecked();
      operaciones_->exec();
      break;
    case 1:
      if (!filter_) return;
      filter_->B_Avanzado025->hide();
      filter_->exec();
      break;
    case 2:
      MainPage->setCurrentIndex(kSigNos);
      break;
    // Tag 3, the accept button of the signs page.
    default:
      MainPage->setCurrentIndex(kFiltros);
      break;
  }
}

void TKelvoSelectComparativoForm::GastosClick() {
  const TKelvoSettings& s = Settings();
  nuxtor::TNUXTORTable& chart = modules_.BancosFiles.DbCuentasContab;
  // Closes the chart on each way out of the function: an empty table, a cancelled choice, an
  // exception or the normal end.
  struct TCloseChart {
    nuxtor::TNUXTORTable& chart;
    ~TCloseChart() { chart.Close(); }
  } close_chart{chart};
  modules_.SistemaFiles.GetTheMascara();
  modules_.SistemaFiles.Openfiles(chart, std::string(FC_CUENTASCONTABLES) + s.EXTDATOS,
                                  s.CONTABILIDADPATH + s.CONTABILIDADEMPRESAPATH + "DATA\\",
                                  &modules_.SistemaFiles.qzDataBaseI, true);
  chart.First();
  if (chart.Eof()) {
    UsersMessage(9);
    return;
  }
  TRecordChoice choice;
  choice.SourceName = QStringLiteral("INFORMACION");
  choice.Table = &chart;
  choice.MinWidth = 100;
  const std::string key = ChooseRecord(this, choice);
  // FindKey does more than check the key: it moves the chart to the chosen record, from which the
  // description is read below. Cancelling leaves the former group in place.
  if (key.empty() || !chart.FindKey({nuxtor::Variant(key)})) return;
  KeyGasto = key;
  Edit_Gastos->setText(Q(key + "-" + chart.FieldByName("DESCRIPCION")->AsString()));
}

void TKelvoSelectComparativoForm::ProveedorClick() {
  if (!lookups_) return;
  const TLookupChoice chosen = lookups_->Choose(TLookupKind::Proveedores, this);
  if (!chosen.Chosen()) return;
  EditProveedor->setText(Q(chosen.Code));
  ProveedorExit();
}

void TKelvoSelectComparativoForm::ProveedorExit() {
  const std::string code = Trimmed(Text(EditProveedor));
  LabelProveedor->setText(lookups_ && !code.empty() ? Q(lookups_->Description(TLookupKind::Proveedores, code))
                                                    : QString());
}

bool TKelvoSelectComparativoForm::FormEventFilter(QObject* watched, QEvent* event) {
  if (watched == Edit_Gastos && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Backspace) {
    Edit_Gastos->clear();
    KeyGasto.clear();
    // Returning true ends the event here. With both the text and KeyGasto empty, the report gets
    // no group, and FormClose stores the empty value if another was stored before.
    return true;
  }
  // The name is looked up on leaving the field and not at each key. The event still goes on to the
  // base filter, so the normal focus handling is kept.
  if (watched == EditProveedor && event->type() == QEvent::FocusOut) ProveedorExit();
  if (watched == EditTercero && event->type() == QEvent::FocusOut) TerceroExit();
  return TKelvoReportLauncher::FormEventFilter(watched, event);
}

// --- Run ---

bool TKelvoSelectComparativoForm::PreChecks() {
  SyncPeriodTicks();
  const int groups = TComparativePeriods::GroupSize(Text(EditGrupos));
  // Puts the number that will really be used into the field when the typed text differs from it,
  // an empty field for example.
  if (Text(EditGrupos) != std::to_string(groups)) EditGrupos->setText(QString::number(groups));
  // Including the current period is a choice of report 1 alone; for the others it counts as
  // included.
  const bool actual = SourceReporte != 1 || CheckActual->isChecked();
  // An empty answer means the grouping is accepted; otherwise it is the text explaining the
  // refusal.
  const std::string refused = periods_.OkAgrupa(groups, actual);
  if (!refused.empty()) {
    MessageDlg(refused, mtInformation, mbOK);
    return false;
  }
  // Without a payment form ticked there is nothing to report.
  if (!FormaPagoMarcada()) return false;
  SaveFormasPago();
  return true;
}

bool TKelvoSelectComparativoForm::RunsItself(int output) {
  // Returning false leaves the run to the normal path, and true means the click has been dealt
  // with here.
  if (SourceReporte != 2) return false;
  if (DbComboArqueo->currentIndex() == 1) {
    if (output == 0) {
      // The station and the file may each be absent: without a choice OpenCashCountOfCut gets a
      // null pointer and an empty path. The pointer refers to an element of stations_, so it is
      // valid only while that vector stays unchanged.
      const int station = ListaCajas->isEnabled() ? ListaCajas->currentRow() : -1;
      const TPosCutArchive::TStation* chosen =
          station >= 0 && station < static_cast<int>(stations_.size()) ? &stations_[static_cast<std::size_t>(station)]
                                                                       : nullptr;
      OpenCashCountOfCut(chosen, GetFileArqueo());
    } else {
      MessageDlg("Opción no disponible para <" + DbComboArqueo->currentText().toStdString() + ">", mtInformation,
                 mbOK);
    }
    return true;
  }
  // The summary of the cuts is shown, never printed or exported.
  if (output != 0) {
    MessageDlg("Operación no disponible.", mtWarning, mbOK);
    return true;
  }
  return false;
}

TComparativoChoices TKelvoSelectComparativoForm::Choices() const {
  const TKelvoSettings& s = Settings();
  // Collects the controls of the pages into one value whatever the report is, with Option telling
  // which parts count. Nothing is stored back, so it can be called again at will.
  TComparativoChoices c;
  c.Option = SourceReporte;
  c.Title = Text(Edit_Titulo);
  c.TitleDeposito = Spaced("Menu_Depositos", "&Depósitos");
  // These titles need the lookups, which exist only between InicializarForma and FormClose.
  if (lookups_) {
    c.TitleActivo = SinAmpersand(ProductTitle(*lookups_, "FI_STATUS"), false);
    c.TitleClasifica = SinAmpersand(lookups_->Title(TLookupKind::Departamentos, "FD_CLASIFICACION"), false);
  }
  c.CostTool = KelvoInfoInventarioHelp() && KelvoInfoInventarioHelp()->SearchInDetalle(9);
  c.StockTool = KelvoInfoInventarioHelp() && KelvoInfoInventarioHelp()->SearchInDetalle(10);
  c.MonedasShown = GroupMonedas->isVisibleTo(this);
  c.ActivarMonedas = CheckMoneda->isChecked();
  // An enabled combo is not enough: with no rows its index is -1, and the code and name read below
  // would mean nothing.
  c.HasMonedas = ComboMonedas->isEnabled() && ComboMonedas->currentIndex() >= 0;
  c.MonedaCode = ComboMonedas->currentData().toInt();
  c.MonedaName = ComboMonedas->currentText().toStdString();
  c.ComboMonedasText = c.MonedaName;
  c.LabelMoneda = LabelMoneda->text().toStdString();
  if (c.Option == 3 && c.HasMonedas) c.MonedaFactor = MonedaFactor(c.MonedaCode);
  c.Expresar = CheckExpresar->isChecked();
  if (SourceReporte == 1) c.Precios = periods_.Agrupar(TComparativePeriods::GroupSize(Text(EditGrupos)));
  // True stands for plus. The minus boxes need no reading, as they show the opposite.
  for (std::size_t i = 0; i < 15; ++i) c.Signos[i] = ON[i]->isChecked();
  // Gives the position of the ticked button, or 0 when none is ticked, which also covers Express
  // before its buttons are created.
  const auto chosen = [](const auto& buttons) {
    for (std::size_t i = 0; i < buttons.size(); ++i)
      if (buttons[i]->isChecked()) return static_cast<int>(i);
    return 0;
  };
  c.Agrupado = chosen(Agrupar);
  c.AgrupadoCaption = Agrupar[static_cast<std::size_t>(c.Agrupado)]->text().toStdString();
  c.Expresado = chosen(Express);
  c.Detalle = chosen(Detalle);
  c.Estilo = Estilo->currentIndex();
  c.Orientacion = chosen(Orientacion);
  c.Actual = SourceReporte != 1 || CheckActual->isChecked();
  c.Grupos = TComparativePeriods::GroupSize(Text(EditGrupos));
  c.MaxItems = Text(EditMaxItems);
  for (std::size_t i = 0; i < 6; ++i) c.Fechas[i] = Text(EditFecha[i]);
  c.Fechas[6] = Text(FechaFinal);
  c.FechaDesde = Text(FechaDesde);
  c.FechaHasta = Text(FechaHasta);
  c.AgrupadoZ = chosen(AgruparZ);
  c.MovimientosZ = CheckMovimientosZ->isChecked();
  c.CortesX = CheckCortesX->isChecked();
  c.FormasPagoZ = CheckFormasPagoZ->isChecked();
  c.TituloApartados = Caption("Menu_Apartados", "&Apartados");
  c.Costo = chosen(RadioCosto);
  // The positions matter, not the names: this must stay the order in which the receiver of Resumen
  // expects the boxes.
  const QCheckBox* resumen[9] = {CheckApartados, CheckDepartamento,   CheckComisiones,      CheckDetalleGasto, CheckBancos,
                                 CheckFletes,    CheckTransitoVentas, CheckTransitoCompras, CheckProductos};
  for (std::size_t i = 0; i < 9; ++i) c.Resumen[i] = resumen[i]->isChecked();
  c.GastosShown = Edit_Gastos->isVisibleTo(this);
  // KeyGasto may hold a value while the field is hidden or shows nothing, so the key goes out only
  // when the clerk can see it.
  c.KeyGasto = c.GastosShown && !Edit_Gastos->text().isEmpty() ? KeyGasto : std::string();
  c.EditDesde = Text(EditDesde);
  c.EditHasta = Text(EditHasta);
  c.ResumenTitles = {Caption("Menu_Apartados", "&Apartados"),         Caption("Menu_Clientes", "C&lientes"),
                     Caption("Menu_Proveedores", "&Proveedores"),     Caption("Menu_Categorias", "De&partamentos"),
                     Caption("Menu_NotasdeEntrega", "&Notas de Entrega"), Caption("Menu_OrdenesCompra", "&Ordenes de Compra"),
                     Caption("Menu_OrdenServicio", "Ordenes de &Servicio"), Caption("Menu_NotasProveedor", "&Notas de Entrega")};
  c.NotasNames = {s.NameNDClientes, s.NameNCClientes, s.NameNDProveedores, s.NameNCProveedores};
  c.TipoCalculoUtilidad = s.TipoCalculoUtilidad;
  c.ODesde = Text(Edit_ODesde);
  c.OHasta = Text(Edit_OHasta);
  c.Proveedor = Trimmed(Text(EditProveedor));
  c.ProveedorName = LabelProveedor->text().toStdString();
  c.Orden = Trimmed(Text(EditOrden));
  c.TitleProveedores = Caption("Menu_Proveedores", "&Proveedores");
  c.TitleOrdenes = Caption(kOptions[4].MenuItem, kOptions[4].Design);
  const QCheckBox* ordenes[5] = {CheckOTransito, CheckOProcesadas, CheckOAnuladas, CheckOMovimientos, CheckOCuentas};
  for (std::size_t i = 0; i < 5; ++i) c.Ordenes[i] = ordenes[i]->isChecked();
  c.AbreNC = s.AbreNCProveedores;
  c.AbreND = s.AbreNDProveedores;
  for (std::size_t i = 0; i < MonedasOpciones.size(); ++i) c.Monedas[i] = MonedasOpciones[i]->isChecked();
  for (int row = 0; row < ListaMonedas->count(); ++row)
    if (ListaMonedas->item(row)->checkState() == Qt::Checked)
      c.MonedasMarcadas.push_back(ListaMonedas->item(row)->text().toStdString());
  const QComboBox* series = SourceReporte == 5 ? ComboSeriesMoneda : ComboSerieDivisas;
  // Leaves Serie empty for report 7, for a combo without series and for row 0, "<Todas Las
  // Series>".
  if (SourceReporte != 7 && series->isEnabled() && series->currentIndex() > 0) c.Serie = series->currentText().toStdString();
  c.AgruparMoneda = CheckAgruparMoneda->isChecked();
  c.Descripcion = CheckDescripcion->isChecked();
  c.Tercero = Trimmed(Text(EditTercero));
  c.DocumentoInterno = EditDocumento->text().isEmpty() ? std::string() : EditDocumento->toolTip().toStdString();
  return c;
}

std::string TKelvoSelectComparativoForm::MonedaFactor(int32_t code) const {
  try {
    nuxtor::TNUXTORTable& monedas = modules_.BancosFiles.FM_MONEDAS;
    if (!monedas.Active()) return {};
    // Searches from the first record and stops at the match, so the shared currency table is left
    // on another record than before.
    for (monedas.First(); !monedas.Eof(); monedas.Next()) {
      if (monedas.FieldByName("FM_CODE")->AsInteger() != code) continue;
      const Currency factor = monedas.FieldByName("FM_FACTOR")->AsCurrency();
      // A factor of one changes no amount, so it is sent as empty text. A closed table, an unknown
      // code and a read error give the same result, and the receiver has one case to handle: no
      // factor.
      return factor == kUno ? std::string() : CurrToStr(factor);
    }
  } catch (const std::exception&) {
    // Errors reading the currency are ignored: no factor sent.
  }
  return {};
}

void TKelvoSelectComparativoForm::FillBlock(TReportBlock& block) {
  TComparativoChoices c = Choices();
  // Taken from the block itself, so the export name already placed there is kept when the choices
  // are written into it.
  c.ExportName = block.Text(dll_block::Dll_FileNameExport);
  // Without the filters, default states are sent, so a block can also be filled before the set-up
  // or after the close.
  const TInventoryFilterState filter = filter_ ? filter_->State() : TInventoryFilterState{};
  const TOperationKindReadOut operations = operaciones_ ? operaciones_->ReadOut() : TOperationKindReadOut{};
  FillComparativoBlock(block, Settings(), c, filter, operations);
}

// --- Close ---

void TKelvoSelectComparativoForm::FormClose() {
  // Nothing is undone for a dialog never initialised, nor a second time when the destructor
  // follows done().
  if (closed_ || !initialised_) return;
  closed_ = true;
  SaveFormasPago();
  // Writes only if the field was offered and the key changed: with "6" stored and "6" still
  // chosen, the settings record is not touched.
  if (Edit_Gastos->isVisibleTo(this) && KeyGasto != stored_gasto_) {
    try {
      nuxtor::TNUXTORTable& sistema = modules_.SistemaFiles.F_CONFIGINIT;
      // The general settings are in the first record, so the table is placed there before the
      // edit; a later record belongs to a series.
      sistema.First();
      sistema.Edit();
      sistema.FieldByName("NO_GRUPOGASTO")->SetAsString(KeyGasto);
      sistema.Post();
    } catch (const std::exception& e) {
      MessageDlg(e.what(), mtError, mbOK);
    }
  }
  ReleaseInfoWindows({preload_categoria_, preload_inventario_});
  // Released in the reverse order of their creation: the filters use the lookups, and the tables
  // opened for the dialog are closed last.
  operaciones_.reset();
  filter_.reset();
  lookups_.reset();
  tables_.CloseAll();
}

void RegisterSelectComparativoForm(TKelvoDataModules& modules) {
  // modules is captured by reference, so it must outlive the registration. The number received
  // becomes SourceReporte, and the owner becomes the dialog's parent widget.
  RegisterReportLauncher("TKelvoSelectComparativoForm", [&modules](QWidget* owner, int option) {
    return new TKelvoSelectComparativoForm(modules, option, owner);
  });
}
