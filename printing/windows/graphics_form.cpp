/*
 * Lays out the chart window and redraws its chart whenever the data, the options or the extra
 * lines change. A control's change reaches OptionsChanged, which copies the controls into Options
 * through read_options_; the chart menus alter Options, data_ or lines_ themselves. Both ways end
 * in Rebuild, which makes spec_ and a new QChart from it. loading_ silences the controls while
 * code sets them. Print and SaveTo draw from spec_, so they show what the last Rebuild produced.
 */
#include "printing/windows/graphics_form.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <functional>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>

#include "core/company_folder.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "core/system_messages.h"
#include "core/shell/app_exception.h"
#include "printing/windows/chart_builder.h"
#include "printing/windows/select_printer.h"
#include "printing/report/printer_catalogue.h"

namespace {

// The position in this array is the chart type: BuildMenu hands the index to SetChartType.
// kPageCaptions must keep the same order, as AssignParent opens the page whose index equals the
// type.
const char* const kTypeCaptions[] = {"&Barra", "B&arras Horizontales", "A&rea", "&Torta", "&Linea", "&Puntos"};
const char* const kPageCaptions[] = {"Barra", "Barra Horizontal", "Area", "Pie", "Linea", "Puntos"};

QComboBox* Combo(QWidget* parent, const QStringList& items, int current) {
  auto* combo = new QComboBox(parent);
  combo->addItems(items);
  combo->setCurrentIndex(current);
  return combo;
}

// "Agrupar % (Otro):" and "%3D :": 0 (1) to 100, else the fallback; an
// unreadable text counts as 0.
int Percentage(const QString& text, int low, int fallback) {
  // A number out of range gives the fallback; it is not clamped to the nearest limit. With low 0
  // and fallback 15, "120" gives 15 and "abc" gives 0; with low 1, "abc" reads as 0, falls below
  // the limit and gives 15.
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  const int read = ok ? value : 0;
  return read < low || read > 100 ? fallback : read;
}

}  // namespace

// Builds the chart twice, because the number of series, known only after a first Rebuild, decides
// the colours, the pie and the bar distribution. With one series the pie is offered and
// Distribucion disabled; with two or more it is the reverse. The controls are not read here: apart
// from Type and ColourEach, the first chart uses the initial values of TChartOptions.
TKelvoGraphics::TKelvoGraphics(TChartData data, QString scale_text, QWidget* parent)
    : TEForm(parent), data_(std::move(data)), scale_text_(std::move(scale_text)) {
  setObjectName(QStringLiteral("KelvoGraphics"));
  setWindowTitle(QString::fromStdString(data_.Caption));
  auto* layout = new QVBoxLayout(this);
  MainMenu = new QMenuBar(this);
  layout->setMenuBar(MainMenu);
  ChartSource = new QChartView(this);
  ChartSource->setObjectName(QStringLiteral("ChartSource"));
  ChartSource->setRenderHint(QPainter::Antialiasing);
  ChartSource->setMinimumSize(640, 420);
  auto* row = new QHBoxLayout;
  row->addWidget(ChartSource, 1);
  BuildNotebook();
  row->addWidget(Herramientas_Panel);
  layout->addLayout(row, 1);
  BuildMenu();
  Herramientas_Panel->setVisible(false);
  data_.Abrevia = true;
  Options.Type = kChartBar;
  Rebuild();
  // One series: a colour per point, and only then is the pie offered.
  loading_ = true;
  // OptionsChanged does nothing while loading_ is set, so ColourEach is set by hand here and the
  // Rebuild below applies it.
  Options.ColourEach = spec_.Series.size() == 1;
  Colores->setChecked(Options.ColourEach);
  Distribucion->setEnabled(spec_.Series.size() > 1);
  TipoGrafico[kChartPie]->setVisible(Options.ColourEach);
  loading_ = false;
  Rebuild();
}

TKelvoGraphics::~TKelvoGraphics() = default;

// Rebuild deletes the chart it replaces, so a pointer from here is good only until the next one.
QChart* TKelvoGraphics::Chart() const { return ChartSource->chart(); }

void TKelvoGraphics::BuildMenu() {
  QMenu* tipo = MainMenu->addMenu(QStringLiteral("&Tipo de Gráfico"));
  for (int type = 0; type < 6; ++type) {
    QAction* action = tipo->addAction(QString::fromUtf8(kTypeCaptions[type]));
    action->setData(type);
    connect(action, &QAction::triggered, this, [this, type] { SetChartType(type); });
    TipoGrafico[static_cast<std::size_t>(type)] = action;
  }
  QMenu* opciones = MainMenu->addMenu(QStringLiteral("&Opciones"));
  IncluirPromedio = opciones->addAction(QStringLiteral("&Incluir promedio"));
  IncluirMaximo = opciones->addAction(QStringLiteral("I&ncluir máximo"));
  IncluirMinimo = opciones->addAction(QStringLiteral("In&cluir mínimo"));
  connect(IncluirPromedio, &QAction::triggered, this, [this] { AddPromedio(TChartLine::Average); });
  connect(IncluirMaximo, &QAction::triggered, this, [this] { AddPromedio(TChartLine::Maximum); });
  connect(IncluirMinimo, &QAction::triggered, this, [this] { AddPromedio(TChartLine::Minimum); });
  opciones->addSeparator();
  AbreviarTitulos = opciones->addAction(QStringLiteral("&Abreviar titulos"));
  AbreviarTitulos->setCheckable(true);
  AbreviarTitulos->setChecked(true);
  connect(AbreviarTitulos, &QAction::toggled, this, [this](bool on) { SetAbrevia(on); });
  TituloVisible = opciones->addAction(QStringLiteral("&Titulo visible"));
  PieDePagina = opciones->addAction(QStringLiteral("&Pie de página"));
  for (QAction* action : {TituloVisible, PieDePagina}) {
    action->setCheckable(true);
    action->setChecked(true);
  }
  connect(TituloVisible, &QAction::toggled, this, [this](bool on) {
    Options.TitleVisible = on;
    Rebuild();
  });
  connect(PieDePagina, &QAction::toggled, this, [this](bool on) {
    Options.FootVisible = on;
    Rebuild();
  });
  Herramientas = MainMenu->addAction(QStringLiteral("&Herramientas"));
  connect(Herramientas, &QAction::triggered, this, [this] { Herramientas_Panel->setVisible(!Herramientas_Panel->isVisible()); });
  Imprimir = MainMenu->addAction(QStringLiteral("&Imprimir"));
  Imprimir->setVisible(Settings().AllowPrinter);
  connect(Imprimir, &QAction::triggered, this, [this] {
    // An exception must not travel out of a slot through Qt's event loop, so a failed print ends
    // here and goes to the application's handler.
    try {
      Print();
    } catch (...) {
      AppOnException(std::current_exception());
    }
  });
  Guardar = MainMenu->addAction(QStringLiteral("&Guardar"));
  connect(Guardar, &QAction::triggered, this, [this] {
    QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Guardar"), QString(),
                                                QStringLiteral("Archivos Bmp (*.Bmp)"), nullptr,
                                                QFileDialog::Options());
    if (file.isEmpty()) return;
    // The check ignores case: "ventas.BMP" stays as it is, "ventas" becomes "ventas.Bmp" and
    // "ventas.png" becomes "ventas.png.Bmp".
    if (!file.endsWith(QStringLiteral(".bmp"), Qt::CaseInsensitive)) file += QStringLiteral(".Bmp");
    SaveTo(file);
  });
  Salir = MainMenu->addAction(QStringLiteral("&Salir"));
  connect(Salir, &QAction::triggered, this, [this] { done(mrOk); });
}

// Gives the controls their starting values before connecting them, so nothing fires while the
// window is half built. A signal at that point would reach read_options_ while it is still empty,
// and calling an empty std::function throws.
void TKelvoGraphics::BuildNotebook() {
  Herramientas_Panel = new QWidget(this);
  Herramientas_Panel->setMaximumWidth(300);
  auto* panel = new QVBoxLayout(Herramientas_Panel);
  panel->setContentsMargins(0, 0, 0, 0);
  PageProp = new QTabWidget(Herramientas_Panel);
  PageProp->setObjectName(QStringLiteral("PageProp"));
  for (const char* caption : kPageCaptions) {
    auto* page = new QWidget;
    new QVBoxLayout(page);
    PageProp->addTab(page, QString::fromLatin1(caption));
  }
  // Bars: one group, moved to the page of the bar type shown.
  BarGroup = new QWidget(this);
  auto* bars = new QFormLayout(BarGroup);
  auto* estilo = Combo(BarGroup, {"Rectangulo", "Piramide", "Piramide invertida", "Cilindros", "Elipses", "Flechas",
                                  "Rectangulo en degradez"}, 0);
  estilo->setObjectName(QStringLiteral("DB_Estilo"));
  Distribucion = Combo(BarGroup, {"Ninguna", "Lado a lado", "Apiladas", "Apiladas 100 %"}, 1);
  Distribucion->setObjectName(QStringLiteral("Distribucion"));
  const QStringList patterns = {"Sólido", "Horizontal", "Vertical", "Diagonal", "Diagonal inversa", "Cruz",
                                "Cruz diagonal", "Punteado"};
  auto* diseno = Combo(BarGroup, patterns, 0);
  diseno->setObjectName(QStringLiteral("Diseno"));
  bars->addRow(QStringLiteral("Estilo :"), estilo);
  bars->addRow(QStringLiteral("Distribución"), Distribucion);
  bars->addRow(QStringLiteral("Diseño :"), diseno);
  // Areas, lines and points: one group; lines and points hide the
  // distribution, points show the pointer style instead of the stairs.
  AreaGroup = new QWidget(this);
  auto* areas = new QFormLayout(AreaGroup);
  DistribucionArea = Combo(AreaGroup, {"Ninguna", "Apiladas", "Apiladas 100 %"}, 0);
  DistribucionArea->setObjectName(QStringLiteral("DistribucionArea"));
  Escalera = new QCheckBox(QStringLiteral("Escalera :"), AreaGroup);
  Escalera->setObjectName(QStringLiteral("Escalera"));
  Puntero = Combo(AreaGroup, {}, 0);
  for (const std::string& name : PointerStyleNames()) Puntero->addItem(QString::fromStdString(name));
  Puntero->setCurrentIndex(1);
  Puntero->setObjectName(QStringLiteral("EstiloPuntero"));
  auto* diseno_area = Combo(AreaGroup, patterns, 0);
  areas->addRow(QStringLiteral("Distribución"), DistribucionArea);
  areas->addRow(Escalera);
  areas->addRow(QStringLiteral("Puntero :"), Puntero);
  areas->addRow(QStringLiteral("Diseño :"), diseno_area);
  // Pie.
  auto* pie_page = PageProp->widget(kChartPie);
  auto* pie = new QFormLayout;
  static_cast<QVBoxLayout*>(pie_page->layout())->addLayout(pie);
  auto* circulo = new QCheckBox(QStringLiteral("Circulo"), pie_page);
  circulo->setChecked(true);
  auto* relleno = new QCheckBox(QStringLiteral("Relleno :"), pie_page);
  relleno->setChecked(true);
  ResaltarMayor = new QCheckBox(QStringLiteral("Resaltar Mayor :"), pie_page);
  ResaltarMayor->setObjectName(QStringLiteral("ResaltarMayor"));
  AgruparOtros = new QLineEdit(QStringLiteral("0"), pie_page);
  AgruparOtros->setObjectName(QStringLiteral("AgruparOtros"));
  pie->addRow(circulo);
  pie->addRow(relleno);
  pie->addRow(ResaltarMayor);
  pie->addRow(QStringLiteral("Agrupar % (Otro):"), AgruparOtros);
  // Shared under the pages: colours, legend, marks and the 3D settings
  // (kept, drawn flat).
  auto* shared = new QGroupBox(Herramientas_Panel);
  auto* shared_form = new QFormLayout(shared);
  Colores = new QCheckBox(QStringLiteral("Colores"), shared);
  Colores->setObjectName(QStringLiteral("Colores"));
  Leyenda = Combo(shared, {"Sin Leyenda", "Izquierda", "Derecha", "Arriba", "Abajo"}, 2);
  Leyenda->setObjectName(QStringLiteral("Leyenda"));
  Marcas = Combo(shared, {}, 0);
  for (const std::string& name : MarkStyleNames()) Marcas->addItem(QString::fromStdString(name));
  Marcas->setObjectName(QStringLiteral("Marcas"));
  auto* tres_d = new QCheckBox(QStringLiteral("3D"), shared);
  tres_d->setChecked(true);
  auto* ortogonal = new QCheckBox(QStringLiteral("Ortogonal"), shared);
  ortogonal->setChecked(true);
  Porcentaje3D = new QLineEdit(QStringLiteral("15"), shared);
  Porcentaje3D->setObjectName(QStringLiteral("Porcentaje3D"));
  shared_form->addRow(Colores);
  shared_form->addRow(QStringLiteral("Posición Leyenda :"), Leyenda);
  shared_form->addRow(QStringLiteral("Tipo de Marca :"), Marcas);
  shared_form->addRow(tres_d);
  shared_form->addRow(ortogonal);
  shared_form->addRow(QStringLiteral("%3D :"), Porcentaje3D);
  panel->addWidget(PageProp);
  panel->addWidget(shared);
  panel->addStretch(1);
  auto changed = [this] { OptionsChanged(); };
  for (QComboBox* combo : {estilo, Distribucion, diseno, DistribucionArea, Puntero, diseno_area, Leyenda, Marcas})
    connect(combo, &QComboBox::currentIndexChanged, this, changed);
  for (QCheckBox* check : {Escalera, circulo, relleno, ResaltarMayor, Colores, tres_d, ortogonal})
    connect(check, &QCheckBox::toggled, this, changed);
  // editingFinished comes on Enter or on loss of focus, so a half-typed percentage does not
  // rebuild the chart.
  for (QLineEdit* edit : {AgruparOtros, Porcentaje3D}) connect(edit, &QLineEdit::editingFinished, this, changed);
  // What each control means, read back on every change.
  read_options_ = [=, this] {
    // estilo, diseno, circulo and some others are locals, not members; the copied pointers keep
    // them reachable later. Captured by reference, they would dangle once BuildNotebook returns.
    Options.BarStyle = estilo->currentIndex();
    Options.BarDistribution = Distribucion->currentIndex();
    // Bars and areas have a pattern box each and Options.Type picks the one that counts, so Type
    // must be set before this runs. Lines, points and the pie read the area box.
    Options.Brush = Options.Type == kChartBar || Options.Type == kChartHorizontalBar ? diseno->currentIndex()
                                                                                     : diseno_area->currentIndex();
    Options.AreaDistribution = DistribucionArea->currentIndex();
    Options.Stairs = Escalera->isChecked();
    Options.PointerStyle = Puntero->currentIndex();
    Options.PieCircled = circulo->isChecked();
    Options.PieNoPatterns = relleno->isChecked();
    Options.ExplodeBiggest = ResaltarMayor->isChecked();
    Options.GroupPercent = Percentage(AgruparOtros->text(), 0, 15);
    Options.ColourEach = Colores->isChecked();
    Options.Legend = Leyenda->currentIndex();
    Options.Marks = Marcas->currentIndex();
    Options.Enabled3D = tres_d->isChecked();
    Options.Orthogonal = ortogonal->isChecked();
    Options.Percent3D = Percentage(Porcentaje3D->text(), 1, 15);
  };
  AssignParent(kChartBar);
}

// Adding a group to another page's layout also makes it a child of that page and takes it off the
// old one. One set of bar controls thus serves two chart types, and one set of area controls
// three, keeping their settings on the move.
void TKelvoGraphics::AssignParent(int type) {
  QWidget* page = PageProp->widget(type);
  if (type == kChartBar || type == kChartHorizontalBar) {
    page->layout()->addWidget(BarGroup);
    BarGroup->show();
    AreaGroup->hide();
  } else if (type != kChartPie) {
    page->layout()->addWidget(AreaGroup);
    AreaGroup->show();
    BarGroup->hide();
    auto* form = static_cast<QFormLayout*>(AreaGroup->layout());
    form->setRowVisible(DistribucionArea, type == kChartArea);
    form->setRowVisible(Escalera, type != kChartPoints);
    form->setRowVisible(Puntero, type == kChartPoints);
  } else {
    BarGroup->hide();
    AreaGroup->hide();
  }
  PageProp->setCurrentIndex(type);
}

void TKelvoGraphics::OptionsChanged() {
  if (loading_) return;
  read_options_();
  Rebuild();
}

// Runs the whole chain again: figures from data_, then spec_ from them with Options and the added
// lines, then the chart. It does not read the controls, so whoever changes one must bring Options
// up to date first.
void TKelvoGraphics::Rebuild() {
  spec_ = MakeChartSpec(data_.Build(scale_text_.toStdString()), Options, lines_);
  QChart* old = ChartSource->chart();
  // QChartView owns the new chart and hands the old one back to the caller, hence the delete. The
  // first call removes the empty chart the view was created with.
  ChartSource->setChart(BuildChart(spec_));
  delete old;
}

// Drops the extra lines and applies the constructor's colour rule again. The first Rebuild is
// there to learn the number of series for the new type; Colores follows from it, and the second
// Rebuild shows the result. With one series, Colores is ticked again even if the user had cleared
// it.
void TKelvoGraphics::SetChartType(int type) {
  const bool lines = type != kChartPie;
  for (QAction* action : {IncluirPromedio, IncluirMaximo, IncluirMinimo}) action->setVisible(lines);
  AbreviarTitulos->setEnabled(lines);
  ExtraSeries = 0;
  lines_.clear();
  Options.Type = type;
  AssignParent(type);
  Rebuild();
  loading_ = true;
  Colores->setChecked(spec_.Series.size() == 1);
  loading_ = false;
  // Called directly because the setChecked above is silenced, and would send no signal anyway if
  // the tick did not change. It also switches Options.Brush to the pattern box of the new type.
  read_options_();
  Rebuild();
}

// Lines stay in lines_ in the order they were added, until the next SetChartType. On a pie the
// call has no effect. Hiding the menu item is what keeps the user from adding the same line twice.
void TKelvoGraphics::AddPromedio(TChartLine line) {
  if (Options.Type == kChartPie) return;
  ++ExtraSeries;
  lines_.push_back(line);
  QAction* item = line == TChartLine::Average ? IncluirPromedio : line == TChartLine::Maximum ? IncluirMaximo : IncluirMinimo;
  item->setVisible(false);
  Rebuild();
}

void TKelvoGraphics::SetAbrevia(bool on) {
  // The flag belongs to data_, not to Options, so it takes effect when Rebuild calls Build.
  data_.Abrevia = on;
  Rebuild();
}

// Returns the path of the PDF, or an empty string both when the chooser is cancelled and when the
// job goes to a real printer. Having no printer, or a painter that cannot start, throws
// EPrinterError.
QString TKelvoGraphics::Print() {
  TPrinterCatalogue& catalogue = TPrinterCatalogue::Shared();
  if (Settings().AllowSelectPrinter) {
    TSelectPrinter chooser(catalogue, this);
    if (chooser.exec() != mrOk) return {};
  }
  const QString target = catalogue.ApplicationPrinter();
  if (target.isEmpty()) throw EPrinterError(KelvoMessageString()[93].substr(1));  // no printer at all
  const QString document = QStringLiteral("Imprimiendo ... ") + windowTitle();
  // The wait cursor starts after the chooser has closed, and Restore takes it off on every way
  // out, exceptions included.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  struct Restore {
    ~Restore() { QApplication::restoreOverrideCursor(); }
  } restore;
  QPrinter printer(QPrinter::HighResolution);
  QString file;
  if (target == TPrinterCatalogue::kPdfPrinter) {
    // The pseudo-printer: a PDF in the reports folder, as every report.
    const QString directory = QString::fromStdString(ResolvePath(CompanyFolder(Settings().REPORTPATH)));
    QDir().mkpath(directory);
    file = TPrinterCatalogue::PdfFileFor(directory, document);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
  } else {
    printer.setPrinterName(target);
  }
  printer.setPageOrientation(QPageLayout::Landscape);
  printer.setDocName(document);
  QPainter painter;
  if (!painter.begin(&printer)) throw EPrinterError("No se puede imprimir en " + target.toStdString());
  try {
    // The chart laid out for the page, not scaled from the screen's.
    const QRectF page(painter.viewport());
    // The layout is 1100 units wide whatever the printer's resolution, so the chart keeps its
    // proportions. A page of 6600 by 4400 dots gives a scale of 6 and a layout of 1100 by about
    // 733.
    const double scale = page.width() / 1100.0;
    PaintChart(spec_, page.size() / scale, painter, page);
  } catch (...) {
    // Aborted before the painter ends, since ending first would complete the job with a half-drawn
    // page.
    printer.abort();
    painter.end();
    throw;
  }
  // Ended explicitly so that the PDF is finished by the time its path is returned.
  painter.end();
  return file;
}

// Draws the picture afresh from spec_ instead of grabbing the screen, so a window lying over the
// chart cannot get into it.
bool TKelvoGraphics::SaveTo(const QString& file) const {
  // At the chart's own size: what the window shows.
  return ChartImage(spec_, ChartSource->size()).save(file, "BMP");
}
