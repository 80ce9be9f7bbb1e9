/*
 * Builds the import window and takes a workbook from file choice to review. CargarLibro reads the
 * sheet into sheet_ and fills the column combos, and choosing the key column fills rows_ and the
 * row combo from that sheet. CurrentLayout then turns the combo positions into a layout, which
 * EnviarLista checks and reads into rows for the review window, and which B_Guardar001Click writes
 * to a file. LoadLayoutFile goes the other way, putting a saved layout back into the controls. The
 * row combo holds positions in rows_, so the two must change together, and the enabled state of
 * B_Mostrar serves as the sign that a workbook is open.
 */
#include "documents/worksheets/qz_carga_excel_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/data/data_modules.h"
#include "core/kelvo_library.h"
#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "engine/dataset/nuxtor_table.h"
#include "documents/worksheets/qz_item_excel_form.h"
#include "documents/worksheets/spreadsheet_tables.h"

namespace {

// The preview grid has this many rows whatever the length of the sheet; it limits only what is
// shown, not the sheet_ that EnviarLista reads from.
constexpr int kPreviewRows = 500;
// Indexed by the radio ids of Group_Tipo, in the same order as kKinds. The id is also what
// CurrentLayout puts in TipoBusqueda, so reordering the entries would change the meaning of
// layouts already saved.
const char* const kKeyCaptions[] = {"Celda Inicial Código Producto :", "Celda Inicial Referencia Producto",
                                    "Celda Inicial CUA Producto :"};
const char* const kKinds[] = {"Código", "Referencia", "Código Único Asociado"};

QString Q(const std::string& text) { return QString::fromStdString(text); }

QComboBox* Combo(QWidget* parent, const QString& name) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(name);
  combo->setMinimumContentsLength(10);
  return combo;
}

QLabel* Reference(QWidget* parent, const QString& name) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setMinimumWidth(120);
  label->setFrameShape(QFrame::Panel);
  label->setFrameShadow(QFrame::Sunken);
  return label;
}

QPushButton* Button(QWidget* parent, const char* name, const char* caption) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  button->setObjectName(QString::fromLatin1(name));
  return button;
}

// The folder as this machine reaches it, after path mapping. Disk access goes through this, while
// the message after a save shows the path as the settings hold it.
QString MetricsFolder() { return Q(ResolvePath(Settings().METRICSPATH)); }

}  // namespace

// The controls must exist before anything else touches them, so BuildControls comes first. The
// three hooks get their real dialogs here and can be replaced afterwards; the callers test each
// for being empty before using it.
TqzCargaExcelForm::TqzCargaExcelForm(TKelvoDataModules& modules, QWidget* parent) : TEForm(parent), modules_(modules) {
  setObjectName(QStringLiteral("qzCargaExcelForm"));
  setWindowTitle(QStringLiteral("Importar de Excel"));
  BuildControls();
  ChooseWorkbook = [this] {
    return QFileDialog::getOpenFileName(this, windowTitle(), QString(), QStringLiteral("Archivos Excel (*.xls *.xlsx)"));
  };
  ChooseLayout = [this] {
    return QFileDialog::getOpenFileName(this, windowTitle(), MetricsFolder(),
                                        QStringLiteral("Archivo de Configuración (*%1.xdp)").arg(Q(Settings().ActiveUser)));
  };
  ShowReview = [](TqzItemExcelForm& review) { review.exec(); };
  LoadConfigInfo();
}

TqzCargaExcelForm::~TqzCargaExcelForm() { ClosePreview(); }

// Runs once, from the constructor. Level names and the presence of lots are read at that moment,
// so later changes to the settings or the lot table don't alter an open window.
void TqzCargaExcelForm::BuildControls() {
  const TKelvoSettings& s = Settings();
  auto* top = new QVBoxLayout(this);
  auto* kinds = new QGroupBox(QStringLiteral("Tipo de Búsqueda"), this);
  auto* kinds_row = new QHBoxLayout(kinds);
  Group_Tipo = new QButtonGroup(this);
  for (int i = 0; i < 3; ++i) {
    auto* radio = new QRadioButton(QString::fromUtf8(kKinds[i]), kinds);
    Group_Tipo->addButton(radio, i);
    kinds_row->addWidget(radio);
  }
  Group_Tipo->button(0)->setChecked(true);
  top->addWidget(kinds);

  PanelCeldas = new QWidget(this);
  PanelCeldas->setObjectName(QStringLiteral("PanelCeldas"));
  auto* grid = new QGridLayout(PanelCeldas);
  grid->addWidget(new QLabel(QStringLiteral("Columna"), PanelCeldas), 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Fila"), PanelCeldas), 0, 2);
  grid->addWidget(new QLabel(QStringLiteral("Valor Ref."), PanelCeldas), 0, 3);
  L_ComboCod = new QLabel(QString::fromUtf8(kKeyCaptions[0]), PanelCeldas);
  ComboCodC = Combo(PanelCeldas, QStringLiteral("ComboCodC"));
  ComboCodF = Combo(PanelCeldas, QStringLiteral("ComboCodF"));
  LComboCod = Reference(PanelCeldas, QStringLiteral("LComboCod"));
  grid->addWidget(L_ComboCod, 1, 0);
  grid->addWidget(ComboCodC, 1, 1);
  grid->addWidget(ComboCodF, 1, 2);
  grid->addWidget(LComboCod, 1, 3);
  int line = 2;
  for (int i = 0; i < kImportPriceLevels; ++i) {
    auto* caption = new QLabel(Q(SinPuntos(s.PreciosInv[size_t(i)])) + QStringLiteral(" :"), PanelCeldas);
    ComboPreC[size_t(i)] = Combo(PanelCeldas, QStringLiteral("ComboPre%1C").arg(i + 1));
    LComboPre[size_t(i)] = Reference(PanelCeldas, QStringLiteral("LComboPre%1").arg(i + 1));
    grid->addWidget(caption, line, 0);
    grid->addWidget(ComboPreC[size_t(i)], line, 1);
    grid->addWidget(LComboPre[size_t(i)], line, 3);
    // A level without a name has no line.
    const bool named = !s.PreciosInv[size_t(i)].empty();
    caption->setVisible(named);
    ComboPreC[size_t(i)]->setVisible(named);
    LComboPre[size_t(i)]->setVisible(named);
    ++line;
  }
  Check_incluirLotes = new QCheckBox(QStringLiteral("Incluir Lotes"), PanelCeldas);
  Check_incluirLotes->setObjectName(QStringLiteral("Check_incluirLotes"));
  ComboLotesC = Combo(PanelCeldas, QStringLiteral("ComboLotesC"));
  ComboLotesPC = Combo(PanelCeldas, QStringLiteral("ComboLotesPC"));
  LComboLotes = Reference(PanelCeldas, QStringLiteral("LComboLotes"));
  LComboLotesP = Reference(PanelCeldas, QStringLiteral("LComboLotesP"));
  auto* lot_caption = new QLabel(QStringLiteral("Celda Lotes :"), PanelCeldas);
  auto* lot_price_caption = new QLabel(QStringLiteral("Celda Precio Lotes : "), PanelCeldas);
  grid->addWidget(Check_incluirLotes, line++, 0);
  grid->addWidget(lot_caption, line, 0);
  grid->addWidget(ComboLotesC, line, 1);
  grid->addWidget(LComboLotes, line++, 3);
  grid->addWidget(lot_price_caption, line, 0);
  grid->addWidget(ComboLotesPC, line, 1);
  grid->addWidget(LComboLotesP, line, 3);
  // With no open lot table, or an empty one, the lot controls are hidden and the check starts off,
  // so a layout made by hand carries no lots.
  nuxtor::TNUXTORTable& lots = modules_.InventarioFiles.FL_INVLOTES;
  const bool has_lots = lots.Active() && lots.RecordCount() > 0;
  for (QWidget* w : std::initializer_list<QWidget*>{Check_incluirLotes, lot_caption, ComboLotesC, LComboLotes,
                                                    lot_price_caption, ComboLotesPC, LComboLotesP})
    w->setVisible(has_lots);
  Check_incluirLotes->setChecked(has_lots);
  // Stays disabled until SetWorkbookOpen, since the combos have no columns to offer before a sheet
  // is read.
  PanelCeldas->setEnabled(false);
  top->addWidget(PanelCeldas);

  auto* monedas = new QGroupBox(QStringLiteral("Mondeda del Ajuste"), this);
  auto* monedas_row = new QHBoxLayout(monedas);
  RadioMonedas = new QButtonGroup(this);
  for (int i = 0; i < 2; ++i) {
    auto* radio = new QRadioButton(i == 0 ? QStringLiteral("Moneda Local") : QStringLiteral("Moneda x Referencia"), monedas);
    RadioMonedas->addButton(radio, i);
    monedas_row->addWidget(radio);
  }
  RadioMonedas->button(0)->setChecked(true);
  // InitMonedas enables this group when there is a factor. EnviarLista reads the enabled state as
  // well as the choice, so a disabled group counts as local currency.
  monedas->setEnabled(false);
  monedas->setObjectName(QStringLiteral("RadioMonedas"));
  top->addWidget(monedas);

  PanelConfig = new QGroupBox(QStringLiteral("Guardar Configuración"), this);
  PanelConfig->setObjectName(QStringLiteral("PanelConfig"));
  auto* config_row = new QHBoxLayout(PanelConfig);
  Edit_Archivo = new QLineEdit(PanelConfig);
  Edit_Archivo->setObjectName(QStringLiteral("Edit_Archivo"));
  B_Guardar001 = Button(PanelConfig, "B_Guardar001", "Guardar");
  B_Salir007 = Button(PanelConfig, "B_Salir007", "Salir");
  config_row->addWidget(new QLabel(QStringLiteral("Nombre del Archivo :"), PanelConfig));
  config_row->addWidget(Edit_Archivo);
  config_row->addWidget(B_Guardar001);
  config_row->addWidget(B_Salir007);
  PanelConfig->hide();
  top->addWidget(PanelConfig);

  auto* buttons = new QHBoxLayout;
  B_Cargar011 = Button(this, "B_Cargar011", "Cargar Hoja");
  B_Mostrar = Button(this, "B_Mostrar", "Cargar Datos");
  B_Cancel002 = Button(this, "B_Cancel002", "Cancelar");
  B_Salir = Button(this, "B_Salir", "&Salir");
  B_Mostrar->setEnabled(false);
  B_Cancel002->setEnabled(false);
  for (QPushButton* b : {B_Cargar011, B_Mostrar, B_Cancel002, B_Salir}) buttons->addWidget(b);
  top->addLayout(buttons);

  // idClicked comes from a click, real or through click(), and not from setChecked. That is why
  // LoadLayoutFile clicks the radio: the caption of the key cell then follows.
  connect(Group_Tipo, &QButtonGroup::idClicked, this,
          [this](int id) { L_ComboCod->setText(QString::fromUtf8(kKeyCaptions[id])); });
  connect(B_Cargar011, &QPushButton::clicked, this, [this] { B_Cargar011Click(1); });
  connect(B_Mostrar, &QPushButton::clicked, this, [this] { B_Cargar011Click(2); });
  connect(B_Cancel002, &QPushButton::clicked, this, [this] { B_Cargar011Click(3); });
  connect(B_Salir, &QPushButton::clicked, this, [this] { accept(); });
  connect(Check_incluirLotes, &QCheckBox::clicked, this, [this] { Check_incluirLotesClick(); });
  connect(B_Guardar001, &QPushButton::clicked, this, [this] { B_Guardar001Click(); });
  // Leaving the save panel gives the cell panel back only if a workbook is still open, undoing the
  // lock set by SaveConfigExcel.
  connect(B_Salir007, &QPushButton::clicked, this, [this] {
    PanelCeldas->setEnabled(B_Mostrar->isEnabled());
    PanelConfig->hide();
    B_Mostrar->setFocus();
  });
  std::vector<QComboBox*> closing{ComboCodC, ComboCodF, ComboLotesC, ComboLotesPC};
  for (QComboBox* c : ComboPreC) closing.push_back(c);
  // activated is sent only for a choice by the user, not for setCurrentIndex. Code that sets a
  // combo itself has to call ComboCodCCloseUp to bring the rows and labels up to date.
  for (QComboBox* c : closing)
    connect(c, &QComboBox::activated, this, [this, c](int) { ComboCodCCloseUp(c); });
}

// Without the metrics folder there is nowhere to keep layouts, so neither command is added.
void TqzCargaExcelForm::LoadConfigInfo() {
  if (!QDir(MetricsFolder()).exists()) return;
  AddCommand(QStringLiteral("Cargar Configuraciones"), 450);
  AddCommand(QStringLiteral("Guardar Configuraciones"), 451);
}

// With a factor of zero or less the group keeps its default captions and stays disabled on the
// first choice. The parent widget of the radios is the group box itself, so enabling it enables
// both.
void TqzCargaExcelForm::InitMonedas() {
  const TKelvoSettings& s = Settings();
  if (s.FactorAplicar <= 0) return;
  RadioMonedas->button(0)->setText(Q(s.MonedaLocal));
  RadioMonedas->button(1)->setText(Q(s.NameFactorAplicar));
  RadioMonedas->button(0)->parentWidget()->setEnabled(true);
}

// A cancelled file choice returns an empty path and changes nothing. Cancelling the workbook asks
// first, then drops the choices, the sheet and its rows before the buttons go back to their
// starting state.
void TqzCargaExcelForm::B_Cargar011Click(int tag) {
  if (tag == 1) {
    const QString path = ChooseWorkbook ? ChooseWorkbook() : QString();
    if (!path.isEmpty()) CargarLibro(path);
  } else if (tag == 2) {
    EnviarLista();
  } else if (tag == 3) {
    if (MessageDlg("¿Desea salir del archivo?", mtConfirmation, mbYes | mbNo) != mrYes) return;
    ClearCombos();
    sheet_ = WorkbookSheet();
    rows_.clear();
    SetWorkbookOpen(false);
    ClosePreview();
  }
}

// Opening and closing are exclusive: while a workbook is open, another can't be loaded until it is
// cancelled. LoadConfigExcel and the exit button of the save panel test B_Mostrar to learn this
// state.
void TqzCargaExcelForm::SetWorkbookOpen(bool open) {
  PanelCeldas->setEnabled(open);
  B_Mostrar->setEnabled(open);
  B_Cancel002->setEnabled(open);
  B_Cargar011->setEnabled(!open);
}

// The suffix is compared in upper case, so "lista.xlsx" and "LISTA.XLSX" both pass. The combos are
// emptied before the columns are added because addItems appends. The sheet is read into a local
// first, so a failed read leaves sheet_ and file_ as they were.
void TqzCargaExcelForm::CargarLibro(const QString& path) {
  const QString ext = QFileInfo(path).suffix().toUpper();
  if (ext != QLatin1String("XLS") && ext != QLatin1String("XLSX")) {
    MessageDlg("Archivo no pudo ser cargado debido a que no tiene una extensión Excel", mtError, mbOK);
    return;
  }
  ClearCombos();
  QString error;
  WorkbookSheet sheet;
  if (!TWorkbookReader::Read(path, sheet, error)) {
    MessageDlg(error.toStdString(), mtError, mbOK);
    return;
  }
  sheet_ = std::move(sheet);
  file_ = path;
  // Item positions are zero-based columns: position 0 is "Columna A" and position 2 is "Columna
  // C". These positions are what the layout stores.
  QStringList columns;
  for (int c = 0; c < kImportColumns; ++c) columns << QStringLiteral("Columna ") + QChar(u'A' + c);
  ComboCodC->addItems(columns);
  for (QComboBox* c : ComboPreC) c->addItems(columns);
  ComboLotesC->addItems(columns);
  ComboLotesPC->addItems(columns);
  // Qt selects the first item when an empty combo receives items. Going back to -1 keeps column A
  // from passing for a choice the clerk never made.
  for (QComboBox* c : {ComboCodC, ComboLotesC, ComboLotesPC}) c->setCurrentIndex(-1);
  for (QComboBox* c : ComboPreC) c->setCurrentIndex(-1);
  // Brings the lot combos into line with the check, whose initial state was set without a click.
  Check_incluirLotesClick();
  SetWorkbookOpen(true);
  const QString name = QFileInfo(path).completeBaseName();
  setWindowTitle(name + QStringLiteral(" - ") + sheet_.name);
  Edit_Archivo->setText(name);
  ShowPreview();
  MessageDlg("Archivo excel cargado exitosamente", mtInformation, mbOK);
}

// Replaces any earlier preview and opens without blocking, so the clerk can look at the cells
// while choosing columns.
void TqzCargaExcelForm::ShowPreview() {
  ClosePreview();
  Preview = new QDialog(this);
  Preview->setObjectName(QStringLiteral("VistaHoja"));
  Preview->setWindowTitle(sheet_.name);
  auto* layout = new QVBoxLayout(Preview);
  auto* table = new QTableWidget(kPreviewRows, kImportColumns, Preview);
  table->setObjectName(QStringLiteral("GridHoja"));
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  QStringList headers;
  for (int c = 0; c < kImportColumns; ++c) headers << QString(QChar(u'A' + c));
  table->setHorizontalHeaderLabels(headers);
  // Sheet cells count from 1 and table items from 0, so sheet cell (1, 1) goes to item (0, 0).
  // Empty cells get no item.
  for (int r = 1; r <= kPreviewRows; ++r)
    for (int c = 1; c <= kImportColumns; ++c) {
      const WorkbookCell& cell = sheet_.Cell(r, c);
      if (cell.kind != WorkbookCell::Kind::Empty) table->setItem(r - 1, c - 1, new QTableWidgetItem(cell.value));
    }
  layout->addWidget(table);
  Preview->resize(720, 420);
  Preview->show();
}

// If the user closes the preview it is only hidden, as it isn't set to delete on close, so the
// pointer stays valid until this deletes it. Resetting it to null makes a second call harmless.
void TqzCargaExcelForm::ClosePreview() {
  if (Preview == nullptr) return;
  Preview->close();
  delete Preview;
  Preview = nullptr;
}

// Removes the items themselves, not just the selection. rows_ goes with them because the positions
// in ComboCodF refer to it.
void TqzCargaExcelForm::ClearCombos() {
  for (QComboBox* c : {ComboCodC, ComboCodF, ComboLotesC, ComboLotesPC}) c->clear();
  for (QComboBox* c : ComboPreC) c->clear();
  for (QLabel* l : {LComboCod, LComboLotes, LComboLotesP}) l->clear();
  for (QLabel* l : LComboPre) l->clear();
  rows_.clear();
}

// Switching lots off also drops both lot columns to -1, so CurrentLayout doesn't carry columns
// chosen earlier.
void TqzCargaExcelForm::Check_incluirLotesClick() {
  const bool on = Check_incluirLotes->isChecked();
  for (QComboBox* c : {ComboLotesC, ComboLotesPC}) {
    c->setEnabled(on);
    if (!on) c->setCurrentIndex(-1);
  }
}

// Turns the chosen position into a sheet row through rows_: with rows_ holding 2, 3 and 5,
// position 2 shows the value from row 5. The label is emptied when the row or the column isn't
// chosen.
void TqzCargaExcelForm::UpdateReference(int column, QLabel* label) {
  const int row = ComboCodF->currentIndex();
  if (row < 0 || row >= int(rows_.size()) || column < 0) {
    label->clear();
    return;
  }
  label->setText(ReferenceText(sheet_, column, rows_[size_t(row)]));
}

// A new key column changes which rows count, so rows_ and the row combo are rebuilt and the row
// must be chosen again. A new first row affects every reference label, while a price or lot column
// affects only its own.
void TqzCargaExcelForm::ComboCodCCloseUp(QComboBox* combo) {
  if (combo == ComboCodC) {
    if (ComboCodC->currentIndex() < 0) return;
    ComboCodF->clear();
    rows_ = ScanKeyRows(sheet_, ComboCodC->currentIndex());
    for (int row : rows_) ComboCodF->addItem(QStringLiteral("Fila %1").arg(row));
    ComboCodF->setCurrentIndex(-1);
    ComboCodF->setEnabled(true);
    LComboCod->clear();
    return;
  }
  if (combo == ComboCodF) {
    UpdateReference(ComboCodC->currentIndex(), LComboCod);
    for (int i = 0; i < kImportPriceLevels; ++i) UpdateReference(ComboPreC[size_t(i)]->currentIndex(), LComboPre[size_t(i)]);
    UpdateReference(ComboLotesC->currentIndex(), LComboLotes);
    UpdateReference(ComboLotesPC->currentIndex(), LComboLotesP);
    return;
  }
  for (int i = 0; i < kImportPriceLevels; ++i)
    if (combo == ComboPreC[size_t(i)]) UpdateReference(combo->currentIndex(), LComboPre[size_t(i)]);
  if (combo == ComboLotesC) UpdateReference(combo->currentIndex(), LComboLotes);
  if (combo == ComboLotesPC) UpdateReference(combo->currentIndex(), LComboLotesP);
}

// Unchosen combos give -1. FilaInicial is a position in rows_, not a sheet row, so the same saved
// layout can start elsewhere in another workbook: position 1 is row 3 when rows_ is 2, 3, 5, but
// row 6 when it is 4, 6.
SpreadsheetLayout TqzCargaExcelForm::CurrentLayout() const {
  SpreadsheetLayout l;
  l.TipoBusqueda = Group_Tipo->checkedId();
  l.ColumnaCodigo = ComboCodC->currentIndex();
  l.FilaInicial = ComboCodF->currentIndex();
  for (int i = 0; i < kImportPriceLevels; ++i) l.ColumnaPrecio[size_t(i)] = ComboPreC[size_t(i)]->currentIndex();
  l.ColumnaLote = ComboLotesC->currentIndex();
  l.ColumnaPrecioLote = ComboLotesPC->currentIndex();
  l.IncluirLotes = Check_incluirLotes->isChecked();
  return l;
}

// Nothing is read unless VerifyComponentes returns an empty message. The review window lives on
// the stack, so a replacement for ShowReview must be done with it before returning.
void TqzCargaExcelForm::EnviarLista() {
  const SpreadsheetLayout layout = CurrentLayout();
  const QString message = VerifyComponentes(layout);
  if (!message.isEmpty()) {
    MessageDlg(message.toStdString(), mtWarning, mbOK);
    return;
  }
  TSpreadsheetTables tables(modules_);
  SpreadsheetRows rows = ReadSpreadsheetRows(sheet_, layout, rows_, tables);
  TqzItemExcelForm review(modules_, this);
  review.NameCodigo = Group_Tipo->checkedButton()->text();
  review.ActiveLote = layout.IncluirLotes;
  review.UpdateDolares = RadioMonedas->button(1)->parentWidget()->isEnabled() && RadioMonedas->checkedId() == 1;
  review.SetLists(std::move(rows));
  if (ShowReview) ShowReview(review);
}

// Only asks for a key column and a first price column before showing the save panel; the layout as
// a whole is checked in B_Guardar001Click. The cell panel is locked meanwhile, so what gets saved
// is what was on screen.
void TqzCargaExcelForm::SaveConfigExcel() {
  if (ComboCodC->count() == 0 || ComboCodC->currentIndex() < 0 || ComboPreC[0]->count() == 0 ||
      ComboPreC[0]->currentIndex() < 0) {
    MessageDlg("Complete la configuración para grabarla.", mtWarning, mbOK);
    return;
  }
  PanelConfig->show();
  PanelCeldas->setEnabled(false);
  B_Guardar001->setFocus();
}

// Does nothing without a loaded file or a name. A layout already saved by this user under the same
// name is replaced without asking.
void TqzCargaExcelForm::B_Guardar001Click() {
  const QString name = Edit_Archivo->text();
  if (file_.isEmpty() || name.isEmpty()) return;
  if (!ValidLayoutName(name)) {
    MessageDlg(InvalidLayoutNameMessage().toStdString(), mtError, mbOK);
    return;
  }
  const QString message = VerifyComponentes(CurrentLayout());
  if (!message.isEmpty()) {
    MessageDlg(message.toStdString(), mtError, mbOK);
    return;
  }
  // Two forms of one path: the first, with the folder as set, is for the message, and the second,
  // with the mapped folder, is the one written.
  const QString stored = LayoutFilePath(Q(Settings().METRICSPATH), name, Q(Settings().ActiveUser));
  const QString path = LayoutFilePath(MetricsFolder(), name, Q(Settings().ActiveUser));
  QFile::remove(path);
  QFile file(path);
  const QByteArray text = LayoutFileText(CurrentLayout());
  // A short write counts as a failure, and flush brings out errors that buffering would hide until
  // after the success message.
  if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.flush()) {
    MessageDlg("La configuración no pudo ser cargada", mtError, mbOK);
    return;
  }
  file.close();
  MessageDlg(("El archivo ha sido creado en el directorio " + stored).toStdString(), mtInformation, mbOK);
}

// A layout holds only positions, which mean nothing until a sheet has filled the column combos.
void TqzCargaExcelForm::LoadConfigExcel() {
  if (!B_Mostrar->isEnabled()) {
    MessageDlg("Debe cargar primero la hoja para cargar la configuración.", mtWarning, mbOK);
    return;
  }
  const QString path = ChooseLayout ? ChooseLayout() : QString();
  if (!path.isEmpty()) LoadLayoutFile(path);
}

// The size limit is tested before readAll, so a large file chosen by mistake isn't read into
// memory. The key column has to be applied first, since it produces the rows that the saved first
// row is checked against.
bool TqzCargaExcelForm::LoadLayoutFile(const QString& path) {
  QFile file(path);
  SpreadsheetLayout l;
  bool ok = file.open(QIODevice::ReadOnly) && file.size() < 4096 && ParseLayoutFile(file.readAll(), l);
  if (ok) {
    Group_Tipo->button(l.TipoBusqueda)->click();
    ComboCodC->setCurrentIndex(l.ColumnaCodigo);
    ComboCodCCloseUp(ComboCodC);
    // A layout saved from a longer sheet may not fit this one: FilaInicial 7 fails when only five
    // key rows were found.
    ok = l.FilaInicial < int(rows_.size());
  }
  if (ok) {
    ComboCodF->setCurrentIndex(l.FilaInicial);
    for (int i = 0; i < kImportPriceLevels; ++i) ComboPreC[size_t(i)]->setCurrentIndex(l.ColumnaPrecio[size_t(i)]);
    // The check goes before the lot columns because Check_incluirLotesClick resets both combos
    // when it is off.
    Check_incluirLotes->setChecked(l.IncluirLotes);
    Check_incluirLotesClick();
    ComboLotesC->setCurrentIndex(l.ColumnaLote);
    ComboLotesPC->setCurrentIndex(l.ColumnaPrecioLote);
    // Passing the row combo refreshes all the reference labels in one call, now that every column
    // is set.
    ComboCodCCloseUp(ComboCodF);
  }
  // By this point the key column may already be applied, so the combos are emptied rather than
  // left with half a layout.
  if (!ok) {
    MessageDlg("ERROR, la configuración no pudo ser cargada", mtError, mbOK);
    ClearCombos();
    return false;
  }
  MessageDlg("Configuración cargada exitosamente", mtInformation, mbOK);
  return true;
}
