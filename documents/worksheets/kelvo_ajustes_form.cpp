/*
 * Runs a stock worksheet: it fills a working table with products, lets the clerk type the counted
 * stock and posts the result as a document. The constructor opens the table for the current
 * letter, keeps or empties rows left from before and builds the columns; NoShowModule then settles
 * the warehouse. Iniciar fills the table through TWorksheetFill, edits come back through the
 * model's RowEdited signal, and Totalizar hands over to TWorksheetTotalizar, which calls back for
 * the header and the cleanup. The methods share one table cursor, so a grid row must be located
 * before its record is read or deleted. After rows change, DisplayCurrentBack comes first and
 * EnableTotalizar second, because the former switches the posting buttons off.
 */
#include "documents/worksheets/kelvo_ajustes_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cstdio>

#include "core/widgets/flow_layout.h"
#include "core/data/data_modules.h"
#include "core/date_time.h"
#include "core/shell/document_browser.h"
#include "core/menu_tables.h"
#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/qt_text.h"
#include "core/settings.h"
#include "core/shell/app_exception.h"
#include "core/shell/shell_services.h"
#include "core/shell/window_factory.h"
#include "core/system_messages.h"
#include "core/widgets/interrupt_probe.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "documents/framework/kelvo_totales_form.h"
#include "documents/framework/product_info.h"
#include "documents/framework/totales_rules.h"
#include "engine/dataset/fields.h"
#include "documents/worksheets/count_posting.h"
#include "documents/worksheets/kelvo_ajuste_seriales_form.h"
#include "documents/worksheets/kelvo_ajustes_maximos_form.h"
#include "documents/worksheets/worksheet_fill.h"
#include "documents/worksheets/worksheet_filter.h"
#include "documents/worksheets/worksheet_grid.h"
#include "documents/worksheets/worksheet_grid_rules.h"
#include "documents/worksheets/worksheet_model.h"
#include "documents/worksheets/worksheet_totalizar.h"
#include "documents/worksheets/worksheet_warehouses.h"

// The constructor takes its letter_ from here, so the letter has to be set before a window is
// created.
char TKelvoAjustesForm::TipoOperacion = 'A';

namespace {

// Auto-default is turned off because a push button in a QDialog otherwise answers the Enter key,
// which the clerk uses to move through the grid.
QPushButton* Tool(QWidget* parent, QLayout* row, const char* name, const char* caption) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  button->setObjectName(QLatin1String(name));
  button->setAutoDefault(false);
  row->addWidget(button);
  return button;
}

// Reads day/month/year: "5/3/2024" gives day 5, month 3. Text with fewer than three numbers, such
// as "5/3", stops at a count of 2 and is refused before any encoding is tried.
bool FechaTexto(const std::string& text, TDateTime& date) {
  int day = 0, month = 0, year = 0;
  return std::sscanf(text.c_str(), "%d/%d/%d", &day, &month, &year) == 3 && TryEncodeDate(year, month, day, date);
}

}  // namespace

TKelvoAjustesForm::TKelvoAjustesForm(TKelvoDataModules& modules, QWidget* parent)
    : TEForm(parent), modules_(modules), sheet_(modules.SistemaFiles), letter_(TipoOperacion) {
  setObjectName(QStringLiteral("KelvoAjustesForm"));
  // The controls come first: the model below is attached to KelvoGrid, and the title, check box
  // and button code further down uses widgets made here.
  BuildControls();
  model_ = std::make_unique<TWorksheetModel>(sheet_.Table());
  KelvoGrid->SetWorksheetModel(model_.get());
  connect(model_.get(), &TWorksheetModel::RowEdited, this, [this](int) { AfterEdit(); });
  // The kind by the letter: a leaf's own GetSourceOperation is not reached
  // from here.
  totalizar_ = std::make_unique<TWorksheetTotalizar>(
      modules_, this, letter_ == 'B' ? 17 : 4,
      TWorksheetTotalizar::THost{[this](bool on) { EnableTotalizar(on); },
                                 [this](RegEncOperacion& header) { LoadEncabezado(header); },
                                 [this] {
                                   // The print engine opens the sheet itself.
                                   sheet_.Table().Close();
                                   // Once the table is closed the model has to be read again, or
                                   // the grid would go on showing rows it can no longer fetch.
                                   model_->Reload();
                                 },
                                 [this] { CleanTransaccion(); }});

  // The count posting is the default target of Totalizar. SetPosting can point posting_ elsewhere,
  // while count_posting_ keeps owning this object.
  count_posting_ = std::make_unique<TCountPosting>(modules_, sheet_.Table(), this);
  posting_ = count_posting_.get();
  // The data files are opened before InitFileAjustes, which gives up without a message when the
  // products table is not active.
  modules_.SistemaFiles.SistemaOpenFiles();
  modules_.InventarioFiles.InventarioOpenFiles();
  modules_.ClientesFiles.ClientesOpenFiles(false);
  modules_.ProveedoresFiles.ProveedoresOpenFiles(false);
  modules_.DataModuleTrans.TransaccionesDeInventarioOpenFiles(&modules_.SistemaFiles.qzDataBaseI, false);

  const QSize screen = ScreenSize();
  resize(static_cast<int>(screen.width() * 0.95), static_cast<int>(screen.height() * 0.95));
  CheckTallaColor->setText(Q("Incluir primero la descripción de " + Settings().NameMatrices));
  const QString caption = letter_ == 'A' ? QStringLiteral("Ajustes de Existencias") : windowTitle();
  setWindowTitle(caption);
  LabelTitulo->setText(caption);
  Label_Deposito->setText(QStringLiteral("Depósitos : "));
  info_window_ = CreateProductInfoWindow(modules_);

  // OkInitFiles tells whether the working table was opened. The columns are built only then;
  // NoShowModule later turns a failure into a window that is not shown.
  InitFileAjustes();
  if (OkInitFiles) {
    GeneraFields();
    ResizeGrid();
  }
  // Letter A prints with the layouts of kind 4 and letter B with those of kind 17; any other
  // letter loads none. The totalizer above differs: it takes kind 4 for everything but B.
  const int kind = letter_ == 'A' ? 4 : letter_ == 'B' ? 17 : 0;
  if (kind != 0) {
    try {
      LoadTransaccionesForPrint(false, kind, 0, ListaFormatos, false);
    } catch (const EPrintFormatError& error) {
      // Said once; the sheet still posts, without printing.
      ListaFormatos.clear();
      MessageDlg(error.what(), mtError, mbOK);
    }
  }
  // These tools belong to the stock count alone, so every other letter hides them.
  const bool count = letter_ == 'A';
  for (QWidget* tool : std::initializer_list<QWidget*>{CheckTallaColor, CheckExistencia, B_ReimprimirAjuste,
                                                       B_Preliminar, B_NuevaLectura, B_Fisico, B_Importar}) {
    tool->setVisible(count);
  }
  // Called while the object is still under construction, so a subclass's own FormCreate is not
  // reached from this line.
  FormCreate();
}

// Covers a window destroyed without passing through done(). After a normal close, closed_ makes
// this call do nothing.
TKelvoAjustesForm::~TKelvoAjustesForm() { FormClose(); }

void TKelvoAjustesForm::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  LabelTitulo = new QLabel(this);
  LabelTitulo->setObjectName(QStringLiteral("LabelTitulo"));
  QFont bold = LabelTitulo->font();
  bold.setBold(true);
  bold.setPointSize(bold.pointSize() + 2);
  LabelTitulo->setFont(bold);
  top->addWidget(LabelTitulo);
  top->addStretch();
  Label_Deposito = new QLabel(this);
  Label_Deposito->setObjectName(QStringLiteral("Label_Deposito"));
  top->addWidget(Label_Deposito);
  DepositoSource = new QComboBox(this);
  DepositoSource->setObjectName(QStringLiteral("DepositoSource"));
  DepositoSource->setMinimumWidth(200);
  top->addWidget(DepositoSource);
  top->addWidget(new QLabel(QStringLiteral("Ordenar por : "), this));
  LabelClasificacion = new QComboBox(this);
  LabelClasificacion->setObjectName(QStringLiteral("LabelClasificacion"));
  top->addWidget(LabelClasificacion);
  layout->addLayout(top);

  auto* checks = new QHBoxLayout;
  CheckTallaColor = new QCheckBox(this);
  CheckTallaColor->setObjectName(QStringLiteral("CheckTallaColor"));
  CheckExistencia = new QCheckBox(QStringLiteral("Incluir solamente productos con existencia negativa"), this);
  CheckExistencia->setObjectName(QStringLiteral("CheckExistencia"));
  checks->addWidget(CheckTallaColor);
  checks->addWidget(CheckExistencia);
  checks->addStretch();
  layout->addLayout(checks);

  // The buttons wrap to a second row on a narrow screen.
  auto* tool_bar = new QWidget(this);
  tool_bar->setObjectName(QStringLiteral("PanelBotones"));
  auto* tools = new TFlowLayout(tool_bar, 6);
  tools->setContentsMargins(0, 0, 0, 0);
  B_Iniciar015 = Tool(tool_bar, tools, "B_Iniciar015", "Iniciar");
  B_Filtrar007 = Tool(tool_bar, tools, "B_Filtrar007", "Filtrar");
  B_Totalizar013 = Tool(tool_bar, tools, "B_Totalizar013", "Totalizar");
  B_Preliminar = Tool(tool_bar, tools, "B_Preliminar", "Preliminar");
  B_Fisico = Tool(tool_bar, tools, "B_Fisico", "Diferencias");
  B_Fisico->setToolTip(QStringLiteral("Elaborar reporte de diferencias"));
  B_NuevaLectura = Tool(tool_bar, tools, "B_NuevaLectura", "Nuevo Conteo");
  B_NuevaLectura->setToolTip(QStringLiteral("Elaborar nuevo conteo"));
  B_Importar = Tool(tool_bar, tools, "B_Importar", "Importar");
  B_ReimprimirAjuste = Tool(tool_bar, tools, "B_ReimprimirAjuste", "Reimprimir");
  B_Inventario = Tool(tool_bar, tools, "B_Inventario", "Inventario");
  B_Detalle = Tool(tool_bar, tools, "B_Detalle", "Detalle");
  B_Borrar010 = Tool(tool_bar, tools, "B_Borrar010", "Borrar");
  B_Salir = Tool(tool_bar, tools, "B_Salir", "&Salir");
  layout->addWidget(tool_bar);

  KelvoGrid = new TWorksheetGrid(this);
  // The grid can be resized before the constructor has made the model, and ResizeGrid reads the
  // columns from the model, hence the test.
  KelvoGrid->OnResized = [this] {
    if (model_) ResizeGrid();
  };
  layout->addWidget(KelvoGrid, 1);

  PanelProgress = new QWidget(this);
  PanelProgress->setObjectName(QStringLiteral("PanelProgress"));
  auto* progress = new QHBoxLayout(PanelProgress);
  LabelUpdate = new QLabel(QStringLiteral("Espere Leyendo ..."), PanelProgress);
  LabelUpdate->setObjectName(QStringLiteral("LabelUpdate"));
  ProgressBar1 = new QProgressBar(PanelProgress);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  progress->addWidget(LabelUpdate);
  progress->addWidget(ProgressBar1, 1);
  PanelProgress->hide();
  layout->addWidget(PanelProgress);

  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  LabelRegistros = new QLabel(this);
  LabelRegistros->setObjectName(QStringLiteral("LabelRegistros"));
  LabelRegistros->setContentsMargins(0, 0, 5, 0);
  bottom->addWidget(LabelRegistros);
  layout->addLayout(bottom);

  connect(B_Iniciar015, &QPushButton::clicked, this, [this] { B_Iniciar015Click(); });
  connect(B_Filtrar007, &QPushButton::clicked, this, [this] { B_Filtrar007Click(); });
  connect(B_Totalizar013, &QPushButton::clicked, this, [this] { B_Totalizar013Click(); });
  connect(B_Borrar010, &QPushButton::clicked, this, [this] { B_Borrar010Click(); });
  connect(B_Inventario, &QPushButton::clicked, this, [this] { B_InventarioClick(); });
  connect(B_Detalle, &QPushButton::clicked, this, [this] { B_DetalleClick(); });
  connect(B_Salir, &QPushButton::clicked, this, [this] { CloseWindow(); });
  connect(B_Preliminar, &QPushButton::clicked, this, [this] { B_PreliminarClick(); });
  connect(B_Fisico, &QPushButton::clicked, this, [this] { B_FisicoClick(); });
  connect(B_NuevaLectura, &QPushButton::clicked, this, [this] { B_NuevaLecturaClick(); });
  connect(B_Importar, &QPushButton::clicked, this, [this] { B_ImportarClick(); });
  connect(B_ReimprimirAjuste, &QPushButton::clicked, this, [this] { ReimprimirAjuste(); });
  // QComboBox emits activated only when the user picks an entry. GeneraFields and NoShowModule can
  // therefore set the current index in code without re-sorting the sheet or re-reading the
  // warehouse.
  connect(LabelClasificacion, &QComboBox::activated, this, [this](int item) { LabelClasificacionChange(item); });
  connect(DepositoSource, &QComboBox::activated, this, [this](int position) { DepositoSourceCloseUp(position); });
}

// The pointer is read at each Totalizar click, so a change takes effect with the next posting. It
// is not owned here and must outlive its use.
void TKelvoAjustesForm::SetPosting(IWorksheetPosting* posting) { posting_ = posting; }

void TKelvoAjustesForm::SetFilter(IWorksheetFilter* filter) { Fill().Filter = filter; }

// Made on first use and then kept, so a filter set through SetFilter or the filter window still
// applies to later fills.
TWorksheetFill& TKelvoAjustesForm::Fill() {
  if (!fill_) fill_ = CreateFill();
  return *fill_;
}

std::unique_ptr<TWorksheetFill> TKelvoAjustesForm::CreateFill() {
  return std::make_unique<TWorksheetFill>(modules_, sheet_.Table());
}

TInterruptProbe& TKelvoAjustesForm::Probe() {
  if (!probe_) probe_ = std::make_unique<TInterruptProbe>(this);
  return *probe_;
}

// OkInitFiles starts false and turns true only at the last line, so each early return leaves the
// window marked as not ready. The warehouse starts at -1, meaning none known yet.
void TKelvoAjustesForm::InitFileAjustes() {
  OkInitFiles = false;
  dep_source_ = -1;
  nuxtor::TNUXTORTable& products = modules_.InventarioFiles.FI_INVENTARIOS;
  if (!products.Active()) return;
  products.Refresh();
  if (products.IsEmpty()) {
    UsersMessage(kArchivoSinInformacion);
    return;
  }
  switch (sheet_.Open(letter_)) {
    case TWorksheetTable::TOpen::NoTemplate: UsersMessage(88); return;
    case TWorksheetTable::TOpen::InUse: UsersMessage(87); return;
    case TWorksheetTable::TOpen::Ok: break;
  }
  const int rows = sheet_.Rows();
  // Rows from an earlier session are offered for deletion. Any answer but Yes keeps them, and the
  // work goes on from there with the warehouse they carry.
  if (rows > 0 &&
      MessageDlg("El archivo posee información pasada. Desea borrarla ", mtInformation, mbYes | mbNo) == mrYes) {
    sheet_.Empty();
    DisplayCurrentBack(0, true);
  } else {
    ReadingGrid = rows > 0;
    // This also enables the posting buttons, but DisplayCurrentBack on the next line disables them
    // again; the EnableTotalizar call after it is the one that counts.
    InitParametersAjuste();
    DisplayCurrentBack(rows, true);
    EnableTotalizar(rows > 0);
  }
  OkInitFiles = true;
}

// Takes the warehouse from the first kept row, so the selector can show what the sheet was filled
// for. With no rows dep_source_ stays as it was, and NoShowModule later picks the first warehouse.
void TKelvoAjustesForm::InitParametersAjuste() {
  MakeUpdate = true;
  const int rows = sheet_.Rows();
  EnableTotalizar(rows > 0);
  if (rows == 0) return;
  sheet_.Table().First();
  dep_source_ = sheet_.Table().FieldByName("FA_DEPOSITOSOURCE")->AsInteger();
}

// A true result means the window must not be shown: the sheet did not open, NoExistenImpuestos
// answered true, or there is no warehouse to choose. Without show_selector only the first two are
// tested and the warehouse list is left unloaded.
bool TKelvoAjustesForm::NoShowModule(bool show_selector) {
  bool answer = !OkInitFiles || NoExistenImpuestos();
  if (!show_selector) return answer;
  LoadWarehouses();
  if (DepositoSource->count() == 0) {
    Label_Deposito->hide();
    DepositoSource->hide();
    UsersMessage(kArchivoSinInformacion);
    return true;
  }
  selector_visible_ = true;
  // Zero or less means no kept row supplied a warehouse, so the first in the list becomes both the
  // selection and dep_source_. A positive code came from the sheet and is looked up in the list.
  if (dep_source_ <= 0) {
    dep_source_ = DepositoSource->itemData(0).toInt();
    DepositoSource->setCurrentIndex(0);
  } else {
    const int at = DepositoSource->findData(dep_source_);
    if (at >= 0) DepositoSource->setCurrentIndex(at);
  }
  return answer;
}

void TKelvoAjustesForm::LoadWarehouses() {
  DepositoSource->clear();
  for (const TWorksheetWarehouse& warehouse : WorksheetWarehouses(modules_)) {
    // The code travels as item data; NoShowModule and DepositoSourceCloseUp read it back to set
    // dep_source_.
    DepositoSource->addItem(Q(warehouse.Descripcion), warehouse.Codigo);
  }
}

std::string TKelvoAjustesForm::ProductTitle(const char* field, int mode) {
  return ProductFieldTitle(modules_, field, mode);
}

// Builds the columns and the list of sort orders. Other methods rely on both sequences: column 0
// is the code, and the position in LabelClasificacion decides the index used for sorting.
void TKelvoAjustesForm::GeneraFields() {
  TitElementos = Settings().ManageDetallado ? 6 : 5;
  auto title = [this](const char* field, int mode) { return ProductTitle(field, mode); };
  const std::string code = title("FI_CODIGO", 2);
  int code_width = 100;
  std::string code_title = code;
  // The code's title may start with five digits giving its width in characters. "00015Código"
  // becomes the title "Código" with 15 characters of width, about 105 pixels when the average
  // character takes 7. When the first five bytes do not parse as a number, the whole text stays as
  // title and the width stays 100.
  if (code.size() >= 5) {
    try {
      // The dictionary sizes the code in characters; the header in pixels.
      const int characters = std::stoi(code.substr(0, 5));
      // A width of zero or less is ignored and the 100 pixels set above remain.
      if (characters > 0) code_width = characters * KelvoGrid->fontMetrics().averageCharWidth();
      code_title = code.substr(5);
    } catch (const std::exception&) {
      code_title = code;
    }
  }
  const std::string description = title("FI_DESCRIPCION", 0);
  std::vector<TWorksheetColumn> columns = {
      {"FA_CODIGO", Q(code_title), code_width, false, false},
      {"FA_DESCRIPCION", Q(description), 80, false, false},
      {"FA_PUESTO", QStringLiteral("Puesto"), 40, false, false},
      {"FA_EXISTENCIATEORICA", QStringLiteral("Disponible"), 40, false, true},
      {"FA_EXISTENCIAFISICA", QStringLiteral("Fisico"), 40, true, true},
  };
  // Holds the position of the detailed count column: 5 when it is added after the five fixed ones
  // (0 to 4). Zero stands for no such column, which cannot be confused with a real one because
  // column 0 is the code.
  TagDetallado = 0;
  if (TitElementos == 6) {
    columns.push_back({"FA_EXISTENCIAFISICADETALLADA", QStringLiteral("Detallada"), 40, true, true});
    TagDetallado = 5;
  }
  // Each entry is the width in five digits followed by the title, so 40 and "Fisico" give
  // "00040Fisico". This must be done before the columns are moved into the model below.
  HeaderTitle.clear();
  for (const TWorksheetColumn& column : columns) {
    HeaderTitle.push_back(Q(Format("%5.5d", {column.Width})) + column.Title);
  }
  model_->SetColumns(std::move(columns));
  model_->Reload();
  KelvoGrid->FirstEditable = FixField + 2;
  KelvoGrid->TagDetallado = TagDetallado;
  LabelClasificacion->clear();
  LabelClasificacion->addItem(Q(code_title));
  LabelClasificacion->addItem(Q(description));
  LabelClasificacion->setCurrentIndex(0);
  const std::string reference = title("FI_REFERENCIA", 0);
  // Without a reference title its entry is left out and "Puesto" moves from position 3 to position
  // 2. Code that tests for position 2 must therefore look at HideReferencia as well.
  HideReferencia = reference.empty();
  if (!HideReferencia) LabelClasificacion->addItem(Q(reference));
  LabelClasificacion->addItem(QStringLiteral("Puesto"));
}

// Shares the visible width among the columns, starting from their designed widths. The model keeps
// the designed values, so repeated resizing always starts from the same figures and does not
// drift.
void TKelvoAjustesForm::ResizeGrid() {
  std::vector<int> designed;
  for (const TWorksheetColumn& column : model_->Columns()) designed.push_back(column.Width);
  // With five columns nothing is laid out below 50 pixels, and with six below 60.
  const int width = KelvoGrid->viewport()->width();
  // Before the first layout the grid has no width to share out.
  if (width < static_cast<int>(designed.size()) * 10) return;
  const std::vector<int> widths = TWorksheetGridRules::SectionWidths(designed, width, MaxPorcentCode);
  for (size_t i = 0; i < widths.size(); ++i) {
    KelvoGrid->setColumnHidden(static_cast<int>(i), false);
    KelvoGrid->setColumnWidth(static_cast<int>(i), std::max(1, widths[i]));
  }
  KelvoGrid->horizontalScrollBar()->setValue(0);
}

// Brings the grid, the buttons and the record count in line with the table. Detalle and Borrar
// come back when there are rows; the posting buttons stay off until the caller turns them on, so
// EnableTotalizar must follow this call.
void TKelvoAjustesForm::DisplayCurrentBack(int rows, bool /*resize_rows*/) {
  model_->Reload();
  for (QPushButton* button : {B_Totalizar013, B_Preliminar, B_Detalle, B_Borrar010, B_NuevaLectura, B_Fisico}) {
    button->setEnabled(false);
  }
  // The empty grid stands for the background the sheet shows without rows.
  ResizeGrid();
  if (rows > 0) {
    B_Detalle->setEnabled(true);
    B_Borrar010->setEnabled(true);
  }
  if (sheet_.Active()) LabelRegistros->setText(QStringLiteral("Registros : %1").arg(rows));
}

// Runs a job over the sheet, giving it a callback that moves the bar one step. It returns true
// only if the job ended without an exception; exceptions are reported here and do not reach the
// caller.
bool TKelvoAjustesForm::RunSheetApply(const std::function<void(std::function<void()>)>& run) {
  const int rows = sheet_.Table().RecordCount();
  // Five rows or fewer run without the panel. The callback still fires then, but only moves a
  // hidden bar.
  if (rows > 5) {
    LabelUpdate->setText("Espere Actualizando " + windowTitle() + " ...");
    ProgressBar1->setRange(0, rows);
    ProgressBar1->setValue(0);
    PanelProgress->show();
  }
  bool done = false;
  try {
    run([this] { ProgressBar1->setValue(ProgressBar1->value() + 1); });
    done = true;
  } catch (...) {
    // The panel is hidden before the error is shown, so no progress message stays up behind the
    // dialog.
    PanelProgress->hide();
    // Nothing was written: the sheet stays for another try.
    AppOnException(std::current_exception());
    UsersMessage(36);
  }
  PanelProgress->hide();
  return done;
}

// The state of B_Totalizar013 is more than looks: B_Borrar010Click carries it over a deletion, and
// FormClose offers to keep the sheet only while it is enabled.
void TKelvoAjustesForm::EnableTotalizar(bool on) {
  for (QPushButton* button : {B_Totalizar013, B_Preliminar, B_NuevaLectura, B_Fisico}) button->setEnabled(on);
}

// Runs after each edited row and after a change of warehouse, since both leave figures that have
// not been posted.
void TKelvoAjustesForm::AfterEdit() {
  MakeUpdate = true;
  EnableTotalizar(true);
}

// Ten rows or fewer show no panel unless forced.
void TKelvoAjustesForm::ActiveProgressBar(int maximum, bool force) {
  if (!force && maximum <= 10) return;
  LabelUpdate->setText(QStringLiteral("Espere Leyendo ..."));
  // The maximum is kept at 1 or more because a QProgressBar with the range 0 to 0 turns into a
  // busy indicator.
  ProgressBar1->setRange(0, std::max(1, maximum));
  ProgressBar1->setValue(0);
  PanelProgress->show();
}

bool TKelvoAjustesForm::AskCancel() {
  TInterruptProbe& probe = Probe();
  if (!probe.Interrupted()) return false;
  // The probe is cleared before asking, so the same interruption does not bring the question up
  // again at the next check if the clerk chooses to go on.
  probe.Reset();
  return MessageDlg("Cancelar lectura ?", mtConfirmation, mbYes | mbNo) == mrYes;
}

void TKelvoAjustesForm::EmptyFileAjuste() {
  sheet_.Empty();
  model_->Reload();
}

// Copies the window's current choices into the fill object, runs it and shows the outcome. It does
// not empty the sheet itself; B_Iniciar015Click does that beforehand.
void TKelvoAjustesForm::MakeFileAjuste() {
  TWorksheetFill& fill = Fill();
  fill.DepSource = dep_source_;
  fill.SelectorVisible = selector_visible_;
  fill.SoloExistenciaNegativa = letter_ == 'A' && CheckExistencia->isChecked();
  fill.TallaColorPrimero = CheckTallaColor->isChecked();
  // The position alone is ambiguous, as 2 can be the reference or "Puesto", so HideReferencia is
  // passed along with it.
  fill.Ordering = LabelClasificacion->currentIndex();
  fill.HideReferencia = HideReferencia;
  ActiveProgressBar(modules_.InventarioFiles.FI_INVENTARIOS.RecordCount(), false);
  fill.Progress = [this] { ProgressBar1->setValue(ProgressBar1->value() + 1); };
  fill.CancelRequested = [this] { return AskCancel(); };
  // Clears an interruption left from before, which would otherwise bring up the cancel question as
  // soon as the reading starts.
  Probe().Reset();
  try {
    fill.MakeFileAjuste();
  } catch (...) {
    // Rows filled so far stay; the error is said once.
    AppOnException(std::current_exception());
  }
  // Counted from the table and not from the fill's outcome, so a cancelled or failed reading still
  // shows the rows it managed to add. Message 89 appears when there are none.
  const int rows = sheet_.Rows();
  DisplayCurrentBack(rows, true);
  PanelProgress->hide();
  if (rows > 0) {
    sheet_.Table().First();
    KelvoGrid->setCurrentIndex(model_->index(0, KelvoGrid->FirstEditable));
    KelvoGrid->setFocus();
  } else {
    UsersMessage(89);
  }
}

void TKelvoAjustesForm::B_Iniciar015Click() {
  if (sheet_.Rows() > 0) {
    if (MessageDlg("Iniciar la operación nuevamente, borrara lo que actualmente existe. \r"
                   "Confirme su selección para continuar : ",
                   mtInformation, mbYes | mbNo) != mrYes) {
      // On refusal the rows stay and the cursor returns to the first editable cell, ready for
      // typing.
      if (model_->rowCount() > 0) KelvoGrid->setCurrentIndex(model_->index(0, KelvoGrid->FirstEditable));
      return;
    }
    EmptyFileAjuste();
  }
  MakeFileAjuste();
  InitTotalizar();
}

void TKelvoAjustesForm::B_Filtrar007Click() {
  TWindowRequest request;
  request.ClassName = "TKelvoFilterInventario";
  request.Kind = TWindowKind::Window;
  request.Subsystem = 17;
  request.OptionCaption = QStringLiteral("Filtrar");
  request.Owner = this;
  // On the first use the class is looked up by name in the window registry. If it is not
  // registered the clerk gets a message and filtro_ stays null, so the next click tries again.
  if (filtro_ == nullptr) {
    const TWindowClass* window_class = FindWindowClass(request.ClassName);
    if (window_class == nullptr || !window_class->Create) {
      MessageDlg(WindowNotAvailableText(request), mtInformation, mbOK);
      return;
    }
    // Made once: the filter window lives until the worksheet closes, and
    // keeps its choices from one use to the next.
    filtro_ = window_class->Create(request);
    if (filtro_ == nullptr) return;
  }
  QDialog* window = filtro_;
  // The choices are passed as Qt properties by name, so this code needs no knowledge of the filter
  // window's own class. They are set before each exec because the sort order may have changed
  // since the last use.
  window->setProperty("ActivePuestoInv", ActivarPuestoDeInventario());
  window->setProperty("SourceFilterName",
                      LabelClasificacion->currentIndex() == 2 && !HideReferencia ? QStringLiteral("FI_REFERENCIA")
                                                                                  : QString());
  window->setProperty("ActiveIndexFilter", LabelClasificacion->currentIndex());
  window->exec();
  // The cast goes sideways from QDialog to an interface the window may also implement. When it
  // does not, the fill keeps the filter it had.
  if (auto* filter = dynamic_cast<IWorksheetFilter*>(window)) Fill().Filter = filter;
}

// Offers the items of a chosen purchase to the item callback one by one. It returns false when no
// document is chosen or proceed refuses, and proceed is asked before the tables are touched. It
// returns true once the loop has run, even if some items were not taken, so true does not mean
// that everything was loaded.
bool TKelvoAjustesForm::CargarDesdeCompra(const std::function<bool()>& proceed,
                                          const std::function<bool(nuxtor::TNUXTORTable& items)>& item) {
  TPurchaseBrowserRequest request;
  std::string purchases = MenuCaption("Menu_Compras");
  // The menu caption can carry an ampersand marking its shortcut letter, which has no place in a
  // window title.
  std::erase(purchases, '&');
  request.SourceName = "Información de " + purchases + " ";
  request.ActualOperacion = _Compras;
  request.AllowDelete = false;
  request.EnabledAll = false;
  request.EnabledOpt = {6, 8};
  request.CheckedOpt = {6};
  request.EnabledStatus = {2, 4};
  request.CheckedStatus = {2};
  const TDocumentBrowserResult chosen = ChoosePurchaseDocument(this, request);
  if (!chosen.Chosen || (proceed && !proceed())) return false;
  nuxtor::TNUXTORTable& items = Modules().DataModuleTrans.FTI_ITEMSCOMP;
  nuxtor::TNUXTORTable& products = Modules().InventarioFiles.FI_INVENTARIOS;
  // Comparing the two counts shows whether anything was left out. With five items, one hidden,
  // three accepted and one refused by the callback, listed is 5 and handled is 4, so message 43
  // appears.
  int32_t listed = 0, handled = 0;
  {
    // The inner block ends the life of both guards before the message box opens.
    TTableStateGuard items_guard(items);
    TTableStateGuard products_guard(products);
    items.SetIndexName("FDI_KEYINFO");
    // The same key at both ends narrows the table to the items of this one document.
    items.SetRange({nuxtor::Variant(chosen.Chosen->NAutoInc)}, {nuxtor::Variant(chosen.Chosen->NAutoInc)});
    // The index is chosen before the loop because FindKey searches by the active one.
    products.SetIndexName("");
    try {
      for (items.First(); !items.Eof(); items.Next()) {
        // The condition below stops at the first part that holds, so the callback runs only for a
        // visible item of this document whose product was found. By then FI_INVENTARIOS already
        // stands on that product.
        ++listed;
        // Hidden items, another document's and vanished products count as dealt with.
        if (!items.FieldByName("FDI_VISIBLE")->AsBoolean() ||
            items.FieldByName("FDI_DOCUMENTO")->AsString() != chosen.Chosen->U_Code ||
            !products.FindKey({nuxtor::Variant(items.FieldByName("FDI_CODIGO")->AsString())}) || item(items))
          ++handled;
      }
    } catch (...) {
      // An exception ends the loop, but items already taken stay. If it came from the callback,
      // that item was listed and not handled, so message 43 follows as well.
      AppOnException(std::current_exception());
    }
    items.CancelRange();
  }
  if (handled != listed) UsersMessage(43);
  return true;
}

// Everything the totalizer needs is set again at each click, because the posting target, the edit
// mark and the settings can change between runs. It receives the address of ListaFormatos, so that
// list has to stay alive while it works.
void TKelvoAjustesForm::B_Totalizar013Click() {
  TWorksheetTotalizar& totalizar = *totalizar_;
  count_posting_->UpdateDetallado = Settings().ManageDetallado;
  totalizar.Posting = posting_;
  totalizar.MakeUpdate = MakeUpdate;
  totalizar.NameFile = sheet_.NameFile();
  totalizar.Formatos = &ListaFormatos;
  totalizar.Run(windowTitle().toStdString());
  // The posting may leave the table closed, and then the focus is not moved to the grid.
  if (sheet_.Active()) KelvoGrid->setFocus();
}

// Called back by the totalizer to fill the document header. Warehouse, currency and status come
// from this form; classification, names, purpose, comment and date come from the totals window and
// are left untouched when there is none.
void TKelvoAjustesForm::LoadEncabezado(RegEncOperacion& header) {
  header.NameDocumento = "NO_AJUSTESINV";
  // A placeholder until the posting numbers the document.
  header.NumeroDocumento = std::to_string(RandomAllow(0, 2147483646));
  header.Dep_Source = dep_source_;
  header.Dep_SourceName = DepositoSource->currentText().toStdString();
  header.Dep_Target = 0;
  try {
    header.MonedaOp = std::stoi(Settings().CodigoMonedaLocal);
  } catch (const std::exception&) {
    // Not a number: the header keeps its currency.
  }
  header.Total_FactorCambio = Currency::FromInteger(1);
  header.StatusOp = 1;
  const TKelvoTotales* totales = totalizar_->Totales();
  if (totales == nullptr) return;
  header.Clasificacion = totales->ClasifyCode;
  header.DescripClasify = totales->ComboOperacion->Text();
  header.Responsable = totales->EditResponsable->text().toStdString();
  header.AutorizadoPor = totales->EditAutorizado->text().toStdString();
  header.Proposito = totales->EditProposito->text().toStdString();
  std::vector<std::string> lines;
  // Splitting an empty text still gives one empty line, so the test keeps a blank comment from
  // being stored as a line.
  if (!totales->MemoDetalle->toPlainText().isEmpty()) {
    for (const QString& line : totales->MemoDetalle->toPlainText().split('\n')) lines.push_back(line.toStdString());
  }
  LoadMemo(lines, header.Total_DetalleComentario);
  TDateTime emision = 0;
  // A date that cannot be read leaves the issue date already in the header.
  if (FechaTexto(totales->Edit_FEmision->text().trimmed().toStdString(), emision)) header.TotalF_Emision = emision;
}

// Handed to the totalizer as its cleanup step. It leaves an empty sheet with the posting buttons
// off, so FormClose has nothing to ask about afterwards.
void TKelvoAjustesForm::CleanTransaccion() {
  if (TKelvoTotales* totales = totalizar_->Totales()) totales->ClearBasico();
  sheet_.Empty();
  DisplayCurrentBack(0, true);
  MakeUpdate = false;
}

void TKelvoAjustesForm::B_Borrar010Click() {
  const QModelIndex current = KelvoGrid->currentIndex();
  // Locate puts the table cursor on the record behind the grid row. The name in the question and
  // the Delete both act on that cursor, so skipping this step could remove a different product.
  if (!current.isValid() || !model_->Locate(current.row())) return;
  nuxtor::TNUXTORTable& table = sheet_.Table();
  if (MessageDlg("Borrar el registro : " + table.FieldByName("FA_DESCRIPCION")->AsString(), mtConfirmation,
                 mbYes | mbNo) != mrYes) {
    return;
  }
  // Remembered because DisplayCurrentBack switches the button off. It comes back only if it was on
  // before and rows remain, so a deletion alone never enables posting.
  const bool was = B_Totalizar013->isEnabled();
  table.Delete();
  const int rows = sheet_.Rows();
  DisplayCurrentBack(rows, false);
  EnableTotalizar(was && rows > 0);
  if (rows > 0) {
    // The cursor stays at the same position, which now holds the following record. After deleting
    // the last of ten rows (position 9), nine remain and the smaller of 9 and 8 selects position
    // 8.
    const QModelIndex next = model_->index(std::min(current.row(), rows - 1), current.column());
    KelvoGrid->setCurrentIndex(next);
  }
}

void TKelvoAjustesForm::B_InventarioClick() {
  if (!info_window_) return;
  info_window_->Choose(this, "Inventario");
}

void TKelvoAjustesForm::B_DetalleClick() {
  const QModelIndex current = KelvoGrid->currentIndex();
  if (!info_window_ || !current.isValid() || !model_->Locate(current.row())) return;
  try {
    info_window_->ShowDetalleItem(sheet_.Table().FieldByName("FA_CODIGO")->AsString());
  } catch (const std::exception&) {
    // The product window's own errors leave the sheet as it is.
  }
}

// Sorts by switching the table's index and then rebuilds the first column to match. The position
// is the one in the list filled by GeneraFields.
void TKelvoAjustesForm::LabelClasificacionChange(int item) {
  nuxtor::TNUXTORTable& table = sheet_.Table();
  if (!table.Active()) return;
  std::vector<TWorksheetColumn> columns = model_->Columns();
  if (columns.empty()) return;
  // Column 0 goes back to the code first, so leaving the reference order also removes the
  // reference from that column.
  columns[0].Field = "FA_CODIGO";
  columns[0].Title = LabelClasificacion->itemText(0);
  switch (item) {
    case 0: table.SetIndexName(""); break;
    case 1: table.SetIndexName("FA_KEYDESCRIPCION"); break;
    case 2:
      if (!HideReferencia) {
        table.SetIndexName("FA_KEYREFERENCIA");
        columns[0].Field = "FA_REFERENCIA";
        columns[0].Title = LabelClasificacion->itemText(2);
      } else {
        table.SetIndexName("FA_KEYPUESTO");
      }
      break;
    default: table.SetIndexName("FA_KEYPUESTO"); break;
  }
  // The model is reloaded after the index changes, so its rows follow the new order.
  model_->SetColumns(std::move(columns));
  model_->Reload();
  ResizeGrid();
  table.First();
  if (model_->rowCount() > 0) KelvoGrid->setCurrentIndex(model_->index(0, KelvoGrid->FirstEditable));
}

// Re-reads the existing rows for the newly chosen warehouse instead of starting a new sheet. On an
// empty sheet the change does not enable posting.
void TKelvoAjustesForm::DepositoSourceCloseUp(int position) {
  if (position < 0) return;
  const int32_t warehouse = DepositoSource->itemData(position).toInt();
  const int rows = sheet_.Rows();
  ActiveProgressBar(rows, false);
  Fill().Progress = [this] { ProgressBar1->setValue(ProgressBar1->value() + 1); };
  dep_source_ = warehouse;
  try {
    Fill().ReReadWarehouse(warehouse);
  } catch (...) {
    AppOnException(std::current_exception());
  }
  PanelProgress->hide();
  model_->Reload();
  if (rows > 0) {
    AfterEdit();
    KelvoGrid->setCurrentIndex(model_->index(0, KelvoGrid->FirstEditable));
  }
}

bool TKelvoAjustesForm::FormEventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    // The grid moves with Enter and the arrows itself.
    QWidget* focus = QApplication::focusWidget();
    // Climbs from the focused widget to its parents because an open cell editor is a child of the
    // grid. Keys typed there pass through untouched, except Escape, which goes on to the form's
    // own handling.
    for (QWidget* w = focus; w != nullptr; w = w->parentWidget()) {
      if (w == KelvoGrid) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Escape) return false;
        break;
      }
    }
  }
  return TEForm::FormEventFilter(watched, event);
}

void TKelvoAjustesForm::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  ReadingGrid = false;
  // The widths set during construction were based on a window not yet laid out, so they are
  // computed again once it is shown.
  ResizeGrid();
  if (model_->rowCount() > 0) {
    KelvoGrid->setCurrentIndex(model_->index(0, KelvoGrid->FirstEditable));
    KelvoGrid->setFocus();
  }
}

void TKelvoAjustesForm::done(int result) {
  // Closing work runs before the dialog ends, while the window can still ask its question.
  FormClose();
  TEForm::done(result);
}

// Closes the sheet at most once, whether it comes from done() or from the destructor. The offer to
// keep the rows is made only if there are some, saving is allowed and posting is enabled; in all
// other cases keep stays false.
void TKelvoAjustesForm::FormClose() {
  if (closed_) return;
  // Set before the question is shown, so a second close request arriving meanwhile returns at
  // once.
  closed_ = true;
  if (sheet_.Active()) {
    bool keep = false;
    if (sheet_.Rows() > 0 && !NoAllowSaveAjuste && B_Totalizar013->isEnabled()) {
      keep = MessageDlg("Desea guardar la información del archivo de " + windowTitle().toStdString(),
                        mtInformation, mbYes | mbNo) == mrYes;
    }
    sheet_.Close(keep);
    model_->Reload();
  }
  ListaFormatos.clear();
  if (info_window_) info_window_->Dispose();
}

// Registers this window and, through the last two calls, two related ones, so a single call at
// startup covers all three.
void RegisterAjustesForm(TKelvoDataModules& modules) {
  TWindowClass window_class;
  window_class.Subsystem = 15;
  window_class.InitTipoOperacion = [](char letter) { TKelvoAjustesForm::InitTipoOperacion(letter); };
  // The lambda holds modules by reference, so that object must live as long as windows can be
  // created from the registry.
  window_class.Create = [&modules](const TWindowRequest& request) -> QDialog* {
    return new TKelvoAjustesForm(modules, request.Owner);
  };
  RegisterWindowClass("TKelvoAjustesForm", std::move(window_class));
  RegisterAjustesMaximosForm(modules);
  RegisterAjusteSerialesForm(modules);
}
