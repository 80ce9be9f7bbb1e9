/*
 * Shows the rows of a spreadsheet import in two tables and lets the clerk write the found prices
 * or print either list. SetLists takes the rows into rows_, which the tables, the price update and
 * the printing read afterwards. Titles and hidden columns are worked out while filling, so
 * NameCodigo and ActiveLote have to be set before it. Updating and printing share one progress
 * meter, shown at the start and hidden by a guard object on the way out.
 */
#include "documents/worksheets/qz_item_excel_form.h"

#include <QActionGroup>
#include <QHeaderView>
#include <QLocale>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/al_salir.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/shell/app_exception.h"
#include "documents/worksheets/report_excel_form.h"
#include "documents/worksheets/spreadsheet_price_apply.h"
#include "printing/report/preview_seam.h"
#include "printing/report/printer_catalogue.h"
#include "printing/report/text_measurer.h"

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

QTableWidget* List(QWidget* parent, const char* name) {
  auto* list = new QTableWidget(parent);
  list->setObjectName(QString::fromLatin1(name));
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->verticalHeader()->hide();
  return list;
}

// Decimals come from the settings and separators from the Venezuelan locale: 12345.5 with two
// decimals reads 12.345,50.
QString Amount(Currency value) {
  const int decimals = Settings().DecimalAllowMto;
  return QLocale(QLocale::Spanish, QLocale::Venezuela).toString(value.ToDouble(), 'f', decimals);
}

}  // namespace

TqzItemExcelForm::TqzItemExcelForm(TKelvoDataModules& modules, QWidget* parent) : TEForm(parent), modules_(modules) {
  setObjectName(QStringLiteral("qzItemExcelForm"));
  setWindowTitle(QStringLiteral("Importar de Excel"));
  auto* top = new QVBoxLayout(this);
  auto* bar = new QMenuBar(this);
  QMenu* operations = bar->addMenu(QStringLiteral("Operaciones"));
  ActualizarPreciosAction = operations->addAction(QStringLiteral("Actualizar Precios"));
  connect(ActualizarPreciosAction, &QAction::triggered, this, [this] { ActualizarPrecios(); });
  connect(operations->addAction(QStringLiteral("Salir")), &QAction::triggered, this, [this] { accept(); });
  QMenu* printing = bar->addMenu(QStringLiteral("Impresión"));
  const char* const lists[] = {"Lista de productos y precios existentes", "Lista de productos y precios no existentes",
                               "Ambas listas"};
  // The position in the array is the list number ImprimirLista takes, so the captions cannot be
  // reordered on their own. The index is captured by value because the loop variable is gone when
  // the action fires.
  for (int i = 0; i < 3; ++i)
    connect(printing->addAction(QString::fromUtf8(lists[i])), &QAction::triggered, this, [this, i] { ImprimirLista(i); });
  printing->addSeparator();
  // An action group is exclusive by default, so marking one output unmarks the other and
  // ImprimirLista needs to look at Impresora alone.
  auto* outputs = new QActionGroup(this);
  Pantalla = printing->addAction(QStringLiteral("Pantalla"));
  Impresora = printing->addAction(QStringLiteral("Impresora"));
  for (QAction* a : {Pantalla, Impresora}) {
    a->setCheckable(true);
    outputs->addAction(a);
  }
  Pantalla->setChecked(true);
  Impresora->setEnabled(Settings().AllowPrinter);
  top->setMenuBar(bar);
  top->addWidget(new QLabel(QStringLiteral("Lista de productos y precios encontrados"), this));
  List_PEncontrados = List(this, "List_PEncontrados");
  top->addWidget(List_PEncontrados);
  LRegistrosEncontrados = new QLabel(this);
  top->addWidget(LRegistrosEncontrados);
  top->addWidget(new QLabel(QStringLiteral("Lista de productos y precios no existentes"), this));
  List_PNEncontrados = List(this, "List_PNEncontrados");
  top->addWidget(List_PNEncontrados);
  LRegistrosNoEncontrados = new QLabel(this);
  top->addWidget(LRegistrosNoEncontrados);
  auto* salir = new QPushButton(QStringLiteral("&Salir"), this);
  salir->setObjectName(QStringLiteral("B_Salir"));
  connect(salir, &QPushButton::clicked, this, [this] { accept(); });
  top->addWidget(salir, 0, Qt::AlignRight);
  auto* status = new QStatusBar(this);
  Meter = new QProgressBar(status);
  Meter->setObjectName(QStringLiteral("Meter"));
  Meter->setRange(0, 100);
  Meter->setValue(0);
  Meter->hide();
  status->addWidget(Meter, 1);
  top->addWidget(status);
  resize(820, 560);
}

// Replaces rows_ as a whole, so pointers given out earlier by ItemsOf are no longer valid after
// this call.
void TqzItemExcelForm::SetLists(SpreadsheetRows rows) {
  rows_ = std::move(rows);
  FillList(List_PEncontrados, LRegistrosEncontrados, rows_.Encontrados);
  FillList(List_PNEncontrados, LRegistrosNoEncontrados, rows_.NoEncontrados);
  ActualizarPreciosAction->setEnabled(!rows_.Encontrados.empty());
}

void TqzItemExcelForm::FillList(QTableWidget* list, QLabel* count, const std::vector<TImportExcel>& rows) {
  const TKelvoSettings& s = Settings();
  QStringList titles{NameCodigo, QStringLiteral("Descripción"), QStringLiteral("Lote")};
  for (int i = 0; i < kImportPriceLevels; ++i) titles << Q(s.PreciosInv[size_t(i)]);
  list->setColumnCount(int(titles.size()));
  list->setHorizontalHeaderLabels(titles);
  // Columns are hidden, not left out, so price level i is at column 3 + i whatever the settings
  // show.
  list->setColumnHidden(2, !ActiveLote);
  for (int i = 0; i < kImportPriceLevels; ++i) list->setColumnHidden(3 + i, s.PreciosInv[size_t(i)].empty());
  list->setRowCount(int(rows.size()));
  for (int r = 0; r < int(rows.size()); ++r) {
    const TImportExcel& row = rows[size_t(r)];
    list->setItem(r, 0, new QTableWidgetItem(row.CodeProd));
    list->setItem(r, 1, new QTableWidgetItem(row.DescProd));
    list->setItem(r, 2, new QTableWidgetItem(row.LoteCode));
    for (int i = 0; i < kImportPriceLevels; ++i) {
      auto* item = new QTableWidgetItem(Amount(row.Precio[size_t(i)]));
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      list->setItem(r, 3 + i, item);
    }
  }
  list->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  list->setEnabled(!rows.empty());
  count->setText(QStringLiteral("Registros : %1").arg(rows.size()));
}

void TqzItemExcelForm::ActualizarPrecios() {
  if (rows_.Encontrados.empty()) return;
  if (MessageDlg("Actualizar precios de los Items, Confirme su selección ?", mtConfirmation, mbYes | mbNo) != mrYes)
    return;
  // A failure is shown and ends the method here, so the closing message appears only after
  // UpdatePreciosVenta has returned normally.
  try {
    UpdatePreciosVenta();
  } catch (...) {
    AppOnException(std::current_exception());
    return;
  }
  MessageDlg("Proceso concluido con éxito.", mtConfirmation, mbOK);
}

void TqzItemExcelForm::MostrarMedidor(bool visible) {
  Meter->setValue(0);
  Meter->setVisible(visible);
}

void TqzItemExcelForm::UpdatePreciosVenta() {
  MostrarMedidor(true);
  // Declared before the run so that the meter is also hidden when Run raises; the exception itself
  // goes on to the caller.
  TAlSalir hide([this] { MostrarMedidor(false); });
  TSpreadsheetPriceApply apply(modules_);
  apply.UpdateDolares = UpdateDolares;
  // The index counts from zero: with four rows, index 0 gives 25 and index 3 gives 100. A count of
  // zero gives 0 instead of dividing by it.
  apply.OnProgress = [this](int index, int count) {
    Meter->setValue(count > 0 ? (index + 1) * 100 / count : 0);
  };
  apply.Run(rows_.Encontrados);
}

// Each test leaves out one list, so 2 passes both and yields the two together. The pointers refer
// to elements of rows_ and hold until the next SetLists.
std::vector<const TImportExcel*> TqzItemExcelForm::ItemsOf(int list) const {
  std::vector<const TImportExcel*> items;
  if (list != 1)
    for (const TImportExcel& row : rows_.Encontrados) items.push_back(&row);
  if (list != 0)
    for (const TImportExcel& row : rows_.NoEncontrados) items.push_back(&row);
  return items;
}

void TqzItemExcelForm::ImprimirLista(int list) {
  MostrarMedidor(true);
  TAlSalir hide([this] { MostrarMedidor(false); });
  FontTextMeasurer measurer;
  TKelvoReportExcelForm report(measurer);
  const std::vector<const TImportExcel*> items = ItemsOf(list);
  for (std::size_t i = 0; i < items.size(); ++i) {
    report.Items.push_back(items[i]);
    // Measures the handing over of rows, not the page layout: four rows give 0, 25, 50 and 75.
    // With no rows the loop body does not run, so nothing is divided by zero.
    Meter->setValue(static_cast<int>(i * 100 / items.size()));
  }
  report.NameCodigo = NameCodigo;
  report.RFilterLote = ActiveLote;
  const QString title = windowTitle();
  try {
    const PreparedPages pages = report.Prepare();
    // Holds the local report by reference, so it must not be called once this method has returned.
    // It prepares the pages anew at each call rather than reusing the ones on show.
    auto print = [&report, title] { TPrinterCatalogue::Shared().PrintPages(report.Prepare(), QString(), title, 1, 0, 0); };
    if (!Impresora->isChecked()) {
      ShowPreview(pages, title, true, print);
      return;
    }
    TPrinterCatalogue::Shared().PrintPages(pages, QString(), title, 1, 0, 0);
    if (Settings().ForcePreview) ShowPreview(pages, title, true, print);
  } catch (...) {
    AppOnException(std::current_exception());
  }
}
