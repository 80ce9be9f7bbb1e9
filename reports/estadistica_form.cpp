/*
 * Shows the options of the general statistics report and runs it to the preview, a printer or a
 * file. The choices cascade: a new statistic type rebuilds the values, which rebuilds the years,
 * which rebuilds the periods. Each end of the code range is a visible text with an optional hidden
 * key, and the key wins when the selection is built. RunsItself gathers the selection, has
 * TStatisticsData select, filter and read the records, lays out the pages and sends them to the
 * chosen output. The two filter dialogs are created on first use and kept, and their fields are
 * read at each run.
 */
#include "reports/estadistica_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <map>

#include "core/data/data_modules.h"
#include "core/kelvo_library.h"
#include "core/live_menu.h"
#include "core/pascal_format.h"
#include "core/prompt_service.h"
#include "core/qt_text.h"
#include "core/settings.h"
#include "core/shell/window_factory.h"
#include "printing/windows/statistics_model.h"
#include "printing/export.h"
#include "printing/report/preview_seam.h"
#include "printing/report/printer_catalogue.h"
#include "printing/report/text_measurer.h"
#include "reports/estadistica_data.h"
#include "reports/filtro_clientes_form.h"
#include "reports/inventory_filter_context.h"
#include "reports/report_lookups.h"
#include "reports/reportes_filter_inventario_form.h"
#include "reports/reporte_estadistica.h"
#include "reports/runner/report_library_runner.h"

namespace {

// The menu entry of each statistic type, with its designed caption.
const struct {
  // The row position is the statistic type, and the same index goes to StatisticsTitles,
  // StatisticsNumericCode and the data queries. Reordering rows here would pair a caption with
  // another type's data.
  const char* item;
  const char* design;
  // The picker that GetCodeEstadistica opens for this type.
  TLookupKind kind;
} kTypeMenu[kStatisticsTypes] = {
    {"Menu_Categorias", "De&partamentos", TLookupKind::Departamentos},
    {"Menu_Depositos", "&Depositos", TLookupKind::Depositos},
    {"Menu_Inventario", "&Inventario", TLookupKind::Productos},
    {"Menu_Zonas", "&Zonas", TLookupKind::Zonas},
    {"Menu_Clientes", "C&lientes", TLookupKind::Clientes},
    {"Menu_Vendedores", "&Vendedores", TLookupKind::Vendedores},
    {"Menu_Tarjetas", "&Tarjetas de crédito", TLookupKind::Tarjetas},
    {"Menu_Monedas", "&Monedas", TLookupKind::Monedas},
    {"Menu_Proveedores", "&Proveedores", TLookupKind::Proveedores},
    {"Menu_Bancos", "&Bancos", TLookupKind::Bancos},
    {"Menu_Conceptos", "C&onceptos", TLookupKind::Conceptos},
    {"Menu_Beneficiarios", "B&eneficiarios", TLookupKind::Beneficiarios}};

// The caption of the live menu wins, so the list shows the same wording as the menu; a missing
// item or an empty caption falls back to the designed text. Trailing spaces are cut after the
// ampersand step.
std::string MenuCaption(int type) {
  const std::optional<TLiveMenuItem> live = LiveMenuItem(kTypeMenu[type].item);
  std::string caption = live && !live->Caption.empty() ? live->Caption : std::string(kTypeMenu[type].design);
  caption = SinAmpersand(caption, false);
  while (!caption.empty() && caption.back() == ' ') caption.pop_back();
  return caption;
}

std::string Trimmed(const std::string& text) { return TrimI(text, false, '\0'); }

QPushButton* Button(const char* name, const char* caption, QWidget* parent) {
  auto* b = new QPushButton(QString::fromUtf8(caption), parent);
  b->setObjectName(QString::fromUtf8(name));
  return b;
}

}  // namespace

// The order of construction matters. The range fields must exist before an order button is
// checked, because that handler clears them, and the filter button and check boxes must exist
// before TipoEstadisticaChange runs at the end.
TqzEstadisticaForm::TqzEstadisticaForm(TKelvoDataModules& modules, QWidget* parent)
    : TKelvoReportLauncher(parent), modules_(modules) {
  setObjectName(QStringLiteral("qzEstadisticaForm"));
  setWindowTitle(QStringLiteral("Reporte General de Estadística"));
  resize(565, 476);
  SetExportName(QStringLiteral("RepEstad"), 15);
  lookups_ = std::make_unique<TReportLookups>(modules_);

  auto* grid = new QGridLayout(Body);
  const auto combo = [this, grid](const char* name, const char* caption, int row) {
    auto* box = new QComboBox(Body);
    box->setObjectName(QString::fromUtf8(name));
    grid->addWidget(new QLabel(QString::fromUtf8(caption), Body), row, 0);
    grid->addWidget(box, row, 1, 1, 3);
    return box;
  };
  TipoEstadistica = combo("TipoEstadistica", "Estadística :", 0);
  ValorImprimir = combo("ValorImprimir", "Valor :", 1);
  SeleccionAno = combo("SeleccionAno", "Año :", 2);
  PeriodoDesde = combo("PeriodoDesde", "Período Desde :", 3);
  PeriodoHasta = combo("PeriodoHasta", "Período Hasta :", 4);
  // Builds one end of the range, where which is 0 for the start and 1 for the end. The button goes
  // out through the reference parameter and the edit is the return value.
  const auto range = [this, grid](const char* name, const char* caption, int row, QPushButton*& button, int which) {
    auto* edit = new QLineEdit(Body);
    edit->setObjectName(QString::fromUtf8(name));
    grid->addWidget(new QLabel(QString::fromUtf8(caption), Body), row, 0);
    grid->addWidget(edit, row, 1, 1, 2);
    button = Button(which == 0 ? "BuscarDesde" : "BuscarHasta", "...", Body);
    grid->addWidget(button, row, 3);
    // Errors are caught inside the slot because Qt does not support exceptions passing through its
    // signal delivery.
    connect(button, &QPushButton::clicked, this, [this, which] {
      try {
        GetCodeEstadistica(which);
      } catch (const std::exception& e) {
        MessageDlg(e.what(), mtError, mbOK);
      }
    });
    // textEdited fires for typing but not for setText, so filling the field from a lookup does not
    // touch the key. Emptying the field by hand drops the key, otherwise GetRealCode would still
    // return it.
    connect(edit, &QLineEdit::textEdited, this, [this, which](const QString& text) {
      if (text.isEmpty()) (which == 0 ? KeyDesde : KeyHasta).clear();
    });
    return edit;
  };
  ReporteDesde = range("ReporteDesde", "Desde :", 5, BuscarDesde, 0);
  ReporteHasta = range("ReporteHasta", "Hasta :", 6, BuscarHasta, 1);

  auto* orden = new QGroupBox(QStringLiteral("Orden"), Body);
  auto* orden_layout = new QVBoxLayout(orden);
  const char* const orders[2] = {"Código", "Descripción"};
  for (std::size_t i = 0; i < ROrdenReporte.size(); ++i) {
    ROrdenReporte[i] = new QRadioButton(QString::fromUtf8(orders[i]), orden);
    ROrdenReporte[i]->setObjectName(QStringLiteral("ROrdenReporte%1").arg(i));
    orden_layout->addWidget(ROrdenReporte[i]);
    // Both buttons signal on a switch, and the one going off is ignored. The range is cleared
    // because its bounds are codes in one order and descriptions in the other, so old bounds would
    // be compared with the wrong column.
    connect(ROrdenReporte[i], &QRadioButton::toggled, this, [this](bool on) {
      if (!on) return;
      ReporteDesde->clear();
      ReporteHasta->clear();
      KeyDesde.clear();
      KeyHasta.clear();
    });
  }
  ROrdenReporte[0]->setChecked(true);
  grid->addWidget(orden, 7, 0);
  auto* activos = new QGroupBox(QStringLiteral("Activos"), Body);
  auto* activos_layout = new QVBoxLayout(activos);
  const char* const states[3] = {"Si", "No", "Todos"};
  // The positions matter to Selection: 0 becomes status 1, 1 becomes status 0, and 2 becomes
  // status 2, which is the initial choice.
  for (std::size_t i = 0; i < Activo.size(); ++i) {
    Activo[i] = new QRadioButton(QString::fromUtf8(states[i]), activos);
    Activo[i]->setObjectName(QStringLiteral("Activo%1").arg(i));
    activos_layout->addWidget(Activo[i]);
  }
  Activo[2]->setChecked(true);
  grid->addWidget(activos, 7, 1);
  auto* incluir = new QGroupBox(QStringLiteral("Incluir en reporte"), Body);
  auto* incluir_layout = new QVBoxLayout(incluir);
  const auto box = [incluir, incluir_layout](const char* name, const char* caption) {
    auto* b = new QCheckBox(QString::fromUtf8(caption), incluir);
    b->setObjectName(QString::fromUtf8(name));
    b->setChecked(true);
    incluir_layout->addWidget(b);
    return b;
  };
  CheckCodigo = box("CheckCodigo", "Código  ");
  CheckPromedio = box("CheckPromedio", "Promedio");
  CheckActual = box("CheckActual", "Período Actual");
  grid->addWidget(incluir, 7, 2, 1, 2);
  B_Filtrar = Button("B_Filtrar", "&Filtrar", Body);
  grid->addWidget(B_Filtrar, 8, 0);
  connect(B_Filtrar, &QPushButton::clicked, this, &TqzEstadisticaForm::FiltrarClick);

  // The list is filled before its signal is connected, because the first addItem already makes
  // index 0 current and would start the cascade early.
  for (int t = 0; t < kStatisticsTypes; ++t) TipoEstadistica->addItem(Q(MenuCaption(t)));
  connect(TipoEstadistica, &QComboBox::currentIndexChanged, this, &TqzEstadisticaForm::TipoEstadisticaChange);
  connect(ValorImprimir, &QComboBox::currentIndexChanged, this, &TqzEstadisticaForm::ValorImprimirChange);
  connect(SeleccionAno, &QComboBox::currentIndexChanged, this, [this](int year) { LeerPeriodo(year); });
  TipoEstadistica->setCurrentIndex(0);
  // Index 0 is already current, so setCurrentIndex(0) emits nothing and the first cascade has to
  // be started by hand.
  TipoEstadisticaChange(0);
}

TqzEstadisticaForm::~TqzEstadisticaForm() = default;

// Starts the cascade for a new type. An index outside the table leaves the value and year lists
// empty.
void TqzEstadisticaForm::TipoEstadisticaChange(int index) {
  {
    const QSignalBlocker values(ValorImprimir), years(SeleccionAno);
    ValorImprimir->clear();
    SeleccionAno->clear();
  }
  if (index < 0 || index >= kStatisticsTypes) return;
  const std::vector<std::string> titles = StatisticsTitles(index);
  {
    const QSignalBlocker values(ValorImprimir);
    for (const std::string& title : titles) ValorImprimir->addItem(Q(StatisticsTitleWithoutMarker(title)));
  }
  KeyDesde.clear();
  KeyHasta.clear();
  ReporteDesde->clear();
  ReporteHasta->clear();
  // With signals blocked, addItem has already made the first value current, so setting 0 alone
  // would be no change and emit nothing. Going through -1 first makes the step to 0 a real change,
  // which runs ValorImprimirChange and fills the years and periods.
  ValorImprimir->setCurrentIndex(-1);
  ValorImprimir->setCurrentIndex(0);
  B_Filtrar->setEnabled(index == kStatisticsProducts || index == kStatisticsCustomers);
  // For types with a numeric code the code column is switched off and locked. For the others it is
  // ticked again at each change of type, so an earlier choice by the user does not carry over.
  const bool numeric = StatisticsNumericCode(index);
  CheckCodigo->setEnabled(!numeric);
  CheckCodigo->setChecked(!numeric);
}

// Rebuilds the years for the chosen value, which also puts the year and the periods back to their
// defaults. The year signal stays blocked throughout, so LeerPeriodo runs once, from the explicit
// call at the end.
void TqzEstadisticaForm::ValorImprimirChange(int index) {
  const QSignalBlocker years(SeleccionAno);
  SeleccionAno->clear();
  if (index < 0) return;
  const TKelvoSettings& s = Settings();
  // The position in this list is the year number passed on to StatisticsPeriodLabels and the
  // report; the captions are for display, so the order must stay.
  for (const std::string* caption : {&s.StdAno2000, &s.StdAno1999, &s.StdAno1998}) SeleccionAno->addItem(Q(*caption));
  SeleccionAno->setCurrentIndex(0);
  LeerPeriodo(0);
}

// Refills both period lists for year 0, 1 or 2 and selects the full span, positions 0 to 11. Any
// other year leaves them empty. The label array has 17 entries, of which the first 12 are offered
// as periods.
void TqzEstadisticaForm::LeerPeriodo(int year) {
  const QSignalBlocker from(PeriodoDesde), to(PeriodoHasta);
  PeriodoDesde->clear();
  PeriodoHasta->clear();
  if (year < 0 || year > 2) return;
  const std::array<std::string, 17> labels = StatisticsPeriodLabels(year);
  for (int p = 0; p < 12; ++p) {
    PeriodoDesde->addItem(Q(labels[static_cast<std::size_t>(p)]));
    PeriodoHasta->addItem(Q(labels[static_cast<std::size_t>(p)]));
  }
  PeriodoDesde->setCurrentIndex(0);
  PeriodoHasta->setCurrentIndex(11);
}

// Gives the value to compare with in the query. The hidden key comes first because the field may
// show a description while the range runs on codes: a field showing "Centro" with key "3" gives
// "3". Without a key the trimmed text itself is the bound.
std::string TqzEstadisticaForm::GetRealCode(int which) const {
  const std::string& key = which == 0 ? KeyDesde : KeyHasta;
  if (!key.empty()) return key;
  return Trimmed((which == 0 ? ReporteDesde : ReporteHasta)->text().toStdString());
}

void TqzEstadisticaForm::GetCodeEstadistica(int which) {
  const int type = TipoEstadistica->currentIndex();
  if (type < 0) return;
  const TLookupChoice choice = lookups_->Choose(kTypeMenu[type].kind, this);
  if (!choice.Chosen()) return;
  const bool by_description = ROrdenReporte[1]->isChecked();
  std::string text, key;
  // A numeric type shows the description and keeps the bound in the key, which is the code or the
  // description according to the order. Other types show the bound itself and leave the key empty,
  // so GetRealCode reads the text.
  if (StatisticsNumericCode(type)) {
    text = choice.Description;
    key = by_description ? choice.Description : choice.Code;
  } else {
    text = by_description ? choice.Description : choice.Code;
  }
  QLineEdit* field = which == 0 ? ReporteDesde : ReporteHasta;
  field->setText(Q(text));
  (which == 0 ? KeyDesde : KeyHasta) = key;
  // Choosing a start while the end is empty copies it there, giving a range of a single record. An
  // end already filled in is kept.
  if (which == 0 && ReporteHasta->text().isEmpty()) {
    ReporteHasta->setText(Q(text));
    KeyHasta = key;
  }
}

// Takes the options from the controls as they stand. A filter dialog counts only if it has been
// opened and its type is the current one. The product tax, location and warehouse conditions are
// not included, because RunsItself applies them to the selected rows afterwards.
TStatisticsSelection TqzEstadisticaForm::Selection() const {
  TStatisticsSelection selection;
  selection.Type = TipoEstadistica->currentIndex();
  selection.Desde = GetRealCode(0);
  selection.Hasta = GetRealCode(1);
  selection.Status = Activo[0]->isChecked() ? 1 : Activo[1]->isChecked() ? 0 : 2;
  selection.Orden = ROrdenReporte[1]->isChecked() ? 1 : 0;
  if (selection.Type == kStatisticsProducts && filter_) {
    TStatisticsProductFilter& f = selection.Productos;
    f.Categoria = Trimmed(filter_->Edit_Categorias->text().toStdString());
    f.SubCategoria = Trimmed(filter_->Edit_SubCategoria->text().toStdString());
    f.Modelo = Trimmed(filter_->Edit_Modelo->text().toStdString());
    f.Marca = Trimmed(filter_->Edit_Marca->text().toStdString());
    f.Unidad = Trimmed(filter_->Edit_Unidad->text().toStdString());
    f.Vendedor = Trimmed(filter_->Edit_Vendedor->text().toStdString());
  }
  if (selection.Type == kStatisticsCustomers && customer_filter_) {
    TStatisticsCustomerFilter& f = selection.Clientes;
    f.Vendedor = Trimmed(customer_filter_->EditVendedor->text().toStdString());
    f.Cobrador = Trimmed(customer_filter_->EditCobrador->text().toStdString());
    f.Zona = Trimmed(customer_filter_->EditZonas->text().toStdString());
    TDateTime date = 0;
    const std::string text = Trimmed(customer_filter_->EditFecha->text().toStdString());
    // An empty or unreadable date leaves Fecha at its default value.
    if (!text.empty() && TryStrToDate(text, date)) f.Fecha = date;
  }
  return selection;
}

// Each dialog is built once and kept, so its fields hold their contents between openings and can
// be read later by Selection. The unique_ptr members are destroyed before the QWidget base deletes
// its children, so having this form as parent as well does not delete a dialog twice.
void TqzEstadisticaForm::FiltrarClick() {
  if (TipoEstadistica->currentIndex() == kStatisticsCustomers) {
    if (!customer_filter_) {
      TCustomerFilterContext context;
      context.Mode = 0;
      customer_filter_ = std::make_unique<TKelvoFiltroClientesForm>(
          std::move(context),
          [this](TLookupKind kind, const std::string& customer) {
            // The member is read when the lookup is called, not when the lambda is made, so by
            // then it points to the finished dialog and can serve as the picker's parent.
            return lookups_->Choose(kind, customer_filter_.get(), customer);
          },
          [] { return std::vector<std::pair<std::string, std::string>>(); }, this);
      customer_filter_->CheckMeses->hide();
    }
    customer_filter_->exec();
    return;
  }
  if (TipoEstadistica->currentIndex() != kStatisticsProducts) return;
  if (!filter_) {
    filter_ = std::make_unique<TKelvoReportesFilterInventarioForm>(
        MakeInventoryFilterContext(modules_, *lookups_),
        [this](TLookupKind kind) { return lookups_->Choose(kind, filter_.get()); }, this);
    filter_->ActiveIndexFilter = 4;  // the dialog holds the range
    filter_->CheckExistencias->setText(QStringLiteral("Solo productos sin existencia"));
  }
  filter_->exec();
}

// Runs the whole report: output 0 is the preview, 1 the printer and the rest a file, with 8
// writing data lines. Each path returns true, including a cancel or an error already shown to the
// user. Those early exits leave LastResult alone, and it becomes kReportDone only at the end.
bool TqzEstadisticaForm::RunsItself(int output) {
  const TKelvoSettings& s = Settings();
  QString printer;
  int copies = 1, from = 0, to = 0;
  // The printer is asked for before any data is read, so a cancel costs no query.
  if (output == 1 && !ReportRunnerUi().SelectPrinter(printer, copies, from, to)) return true;
  // Equal positions are accepted and give a report of one period.
  if (PeriodoHasta->currentIndex() < PeriodoDesde->currentIndex()) {
    MessageDlg(kStatisticsPeriodsReversed, mtError, mbOK);
    return true;
  }
  const TStatisticsSelection selection = Selection();
  if (selection.Type < 0) return true;
  TStatisticsData data(modules_);
  std::vector<TStatisticsMaster> rows;
  try {
    rows = data.Select(TStatisticsQuery(selection));
  } catch (const std::exception& e) {
    // Nothing is printed after a failed selection, on paper either.
    MessageDlg(e.what(), mtError, mbOK);
    return true;
  }
  if (selection.Type == kStatisticsProducts && filter_) {
    TStatisticsProductPass pass;
    // The button positions match the tax option of TStatisticsProductPass: 0 exempt, 1 taxable, 2
    // both.
    for (std::size_t i = 0; i < filter_->Impuestos.size(); ++i)
      if (filter_->Impuestos[i]->isChecked()) pass.Impuestos = static_cast<int>(i);
    pass.Puesto = filter_->Edit_Puesto->text().toStdString();
    // The visible field decides whether the warehouse condition applies, while the code comes from
    // Filter_Deposito. Emptying the field therefore turns the condition off even if a code is
    // still stored.
    if (!filter_->Edit_Depositos->text().trimmed().isEmpty()) pass.Deposito = filter_->Filter_Deposito;
    rows = data.FilterProducts(rows, pass);
    // Select has already refused an empty result, but the product conditions can still remove the
    // last rows, so the test is made again.
    if (rows.empty()) {
      MessageDlg(kStatisticsNoRows, mtError, mbOK);
      return true;
    }
  }
  std::map<std::string, TStatisticsRecord> records = data.Records(selection.Type, rows);

  FontTextMeasurer measurer;
  TqzReporteEstadisticaForm report(measurer);
  TStatisticsReportOptions& o = report.Options;
  o.Year = SeleccionAno->currentIndex() < 0 ? 0 : SeleccionAno->currentIndex();
  o.Value = ValorImprimir->currentIndex() < 0 ? 0 : ValorImprimir->currentIndex();
  o.Desde = PeriodoDesde->currentIndex();
  o.Hasta = PeriodoHasta->currentIndex();
  o.Codigo = CheckCodigo->isChecked();
  o.Promedio = CheckPromedio->isChecked();
  o.Actual = CheckActual->isChecked();
  o.Estadistica = TipoEstadistica->currentText().toStdString();
  o.Valor = ValorImprimir->currentText().toStdString();
  o.Ano = SeleccionAno->currentText().toStdString();
  o.Activo = selection.Status == 1 ? "Si" : selection.Status == 0 ? "No" : "Todos";
  // The report gets the texts as the user sees them, while the query used GetRealCode; for numeric
  // codes these can be a description and its code.
  o.CodeDesde = ReporteDesde->text().toStdString();
  o.CodeHasta = ReporteHasta->text().toStdString();
  const std::array<std::string, 17> labels = StatisticsPeriodLabels(o.Year);
  for (std::size_t p = 0; p < 12; ++p) o.PeriodNames[p] = labels[p];
  // Set before Prepare, since output 8 writes report.DataLines afterwards instead of the pages.
  report.ActiveFileTexto = output == 8;
  PreparedPages pages;
  {
    // The block ends the progress display before any preview or message opens. report.Progress is
    // reset first, so the report is not left with a pointer to a destroyed object.
    std::unique_ptr<TReportProgress> progress = ReportRunnerUi().StartProgress("Espere procesando ....");
    report.Progress = progress.get();
    // Records made an entry for each of these rows, so the lookup by code finds one and adds
    // nothing to the map.
    pages = report.Prepare(rows, [&records](const TStatisticsMaster& m) { return records[m.Codigo]; });
    report.Progress = nullptr;
  }
  const QString title = windowTitle();
  try {
    if (output == 0) {
      // Lets the preview print the same pages again. It refers to local variables, so it must not
      // be called after this function has returned.
      const auto again = [&pages, &title] { TPrinterCatalogue::Shared().PrintPages(pages, {}, title); };
      if (!ShowPreview(pages, title, true, again)) MessageDlg("Vista preliminar no disponible.", mtError, mbOK);
    } else if (output == 1) {
      TPrinterCatalogue::Shared().PrintPages(pages, printer, title, copies, from, to);
    } else {
      const QString path = ReportExportPath(s.DATABASEPATH, s.REPORTPATH, EditName->text().trimmed().toStdString(), output);
      const QByteArray bytes = output == 8 ? report.DataLines : ExportBytes(pages, output);
      // No bytes to write and a failed write are reported with the same message, and neither
      // reaches kReportDone.
      if (bytes.isEmpty() || !WriteFileReplacing(path, bytes)) {
        MessageDlg("El archivo " + path.toStdString() + " esta siendo usado en este momento.", mtError, mbOK);
        return true;
      }
    }
  } catch (const std::exception& e) {
    MessageDlg(e.what(), mtError, mbOK);
    return true;
  }
  LastResult = kReportDone;
  return true;
}

void RegisterEstadisticaForm(TKelvoDataModules& modules) {
  TWindowClass window;
  window.Subsystem = 18;
  // The factory keeps a reference to modules, which must outlive the registration. Each call
  // creates a new form with the requesting window as its parent.
  window.Create = [&modules](const TWindowRequest& request) -> QDialog* {
    return new TqzEstadisticaForm(modules, request.Owner);
  };
  RegisterWindowClass("TqzEstadisticaForm", std::move(window));
}
