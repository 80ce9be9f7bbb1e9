/*
 * Runs one dialog over a SerialList in two modes: with Editor set it edits a product's stock
 * serials, without it it lists the available ones for a caller to take. The editor's loads fill
 * List, and ShowList copies it into the visible rows and Disponibles; typed, ranged and file
 * serials pass through ReviewNewSerial, BuildNodo and AddNewSerial. NodoS carries the serial being
 * added between those steps, so it must be filled before AddNewSerial runs. In the editor, List,
 * ListSeriales and Disponibles are matched by row number. The class at the end keeps one such
 * dialog for the product screen, setting mode, source and limit before each showing.
 */
#include "inventory/editors/seriales_form.h"

#include <fstream>
#include <sstream>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/menu_tables.h"
#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/system_messages.h"
#include "core/text_codec.h"
#include "core/widgets/interrupt_probe.h"
#include "core/widgets/shown_event_filter.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "inventory/editors/product_editors.h"
#include "inventory/editors/stock_lines.h"

namespace {

QPushButton* Button(QWidget* parent, const char* caption, const char* name, int tag) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  // ButtonClick receives this number and switches on it, so a tag given here must match its case
  // there.
  button->setProperty("Tag", tag);
  return button;
}

// Strips spaces only; a tab stays in the text. For "  A1 " the first kept position is 2 and the
// last 3, so substr takes 3 - 2 + 1 = 2 characters. Text made only of spaces gives an empty
// string.
std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

// Builds every control for both modes and leaves the editor's own parts hidden, because Editor is
// still to be set by the caller. For the same reason the handlers test Editor when they run, not
// when they are connected.
TKelvoSerialesForm::TKelvoSerialesForm(nuxtor::TNUXTORTable& serials, QWidget* parent)
    : TEForm(parent), serials_(serials), probe_(std::make_unique<TInterruptProbe>(this)) {
  setObjectName("KelvoSerialesForm");
  setWindowTitle("Seriales");
  auto* layout = new QVBoxLayout(this);
  // The editor's tool bar (hidden for the document dialogs).
  auto* tools = new QHBoxLayout;
  B_Incluir = Button(this, "&Incluir", "B_Incluir", 0);
  B_Serie = Button(this, "S&erie", "B_Serie", 2);
  B_Cargar = Button(this, "Ca&rgar", "B_Cargar", 3);
  B_Salir = Button(this, "&Salir", "B_Salir", 4);
  for (QPushButton* button : {B_Incluir, B_Serie, B_Cargar, B_Salir}) {
    tools->addWidget(button);
    button->hide();
    connect(button, &QPushButton::clicked, this, [this, button] { ButtonClick(button->property("Tag").toInt()); });
  }
  tools->addStretch();
  layout->addLayout(tools);
  PanelDeposito = new QWidget(this);
  PanelDeposito->setObjectName("PanelDeposito");
  auto* deposit = new QHBoxLayout(PanelDeposito);
  deposit->setContentsMargins(0, 0, 0, 0);
  LabelDeposito = new QLabel(QString::fromStdString(SinAmpersand(MenuCaption("Menu_Depositos"), false)), PanelDeposito);
  DepositoTarget = new QComboBox(PanelDeposito);
  DepositoTarget->setObjectName("DepositoTarget");
  FilterDeposito = new QCheckBox("Filtrar por Depósito", PanelDeposito);
  FilterDeposito->setObjectName("FilterDeposito");
  deposit->addWidget(LabelDeposito);
  deposit->addWidget(DepositoTarget, 1);
  deposit->addWidget(FilterDeposito);
  PanelDeposito->hide();
  layout->addWidget(PanelDeposito);
  EditBuscar = new QLineEdit(this);
  EditBuscar->setObjectName("EditBuscar");
  EditBuscar->installEventFilter(this);
  layout->addWidget(EditBuscar);
  // The range panel.
  PanelSerie = new QWidget(this);
  PanelSerie->setObjectName("PanelSerie");
  auto* range = new QVBoxLayout(PanelSerie);
  auto* edits = new QHBoxLayout;
  LabelDesde = new QLabel("Desde:", PanelSerie);
  SerieDesde = new QLineEdit(PanelSerie);
  SerieDesde->setObjectName("SerieDesde");
  LabelHasta = new QLabel("Hasta :", PanelSerie);
  SerieHasta = new QLineEdit(PanelSerie);
  SerieHasta->setObjectName("SerieHasta");
  for (QWidget* w : std::initializer_list<QWidget*>{LabelDesde, SerieDesde, LabelHasta, SerieHasta}) edits->addWidget(w);
  range->addLayout(edits);
  CheckPrefijos = new QCheckBox("Incluir Prefijos y Sufijos", PanelSerie);
  CheckPrefijos->setObjectName("CheckPrefijos");
  range->addWidget(CheckPrefijos);
  auto* accept = new QHBoxLayout;
  B_SerieAceptar = new QPushButton("&Aceptar", PanelSerie);
  B_SerieAceptar->setObjectName("B_SerieAceptar");
  B_SerieCancelar = new QPushButton("&Cancelar", PanelSerie);
  B_SerieCancelar->setObjectName("B_SerieCancelar");
  accept->addStretch();
  accept->addWidget(B_SerieAceptar);
  accept->addSpacing(20);
  accept->addWidget(B_SerieCancelar);
  accept->addStretch();
  range->addLayout(accept);
  PanelSerie->hide();
  layout->addWidget(PanelSerie);
  for (QLineEdit* edit : {SerieDesde, SerieHasta}) {
    // These two edits also take the prefix and suffix when the panel opens in its second mode, so
    // the same length holds there.
    edit->setMaxLength(Settings().KSERIAL);
    edit->installEventFilter(this);
  }
  connect(B_SerieAceptar, &QPushButton::clicked, this, [this] { CloseSerie(true); });
  connect(B_SerieCancelar, &QPushButton::clicked, this, [this] { CloseSerie(false); });

  PanelListas = new QWidget(this);
  PanelListas->setObjectName("PanelListas");
  auto* lists = new QHBoxLayout(PanelListas);
  lists->setContentsMargins(0, 0, 0, 0);
  ListSeriales = new QListWidget(PanelListas);
  ListSeriales->setObjectName("ListSeriales");
  ListSeriales->installEventFilter(this);
  lists->addWidget(ListSeriales);
  layout->addWidget(PanelListas, 1);
  auto* buttons = new QHBoxLayout;
  B_Prefijo = Button(this, "&Prefijo", "B_Prefijo", 5);
  B_Borrar = Button(this, "&Borrar", "B_Borrar", 1);
  B_Borrar->hide();
  buttons->addWidget(B_Prefijo);
  buttons->addStretch();
  buttons->addWidget(B_Borrar);
  layout->addLayout(buttons);
  for (QPushButton* button : {B_Prefijo, B_Borrar})
    connect(button, &QPushButton::clicked, this, [this, button] {
      // These two buttons sit outside the editor's tool bar and B_Prefijo can be visible in the
      // picker too, where a click must do nothing.
      if (Editor) ButtonClick(button->property("Tag").toInt());
    });
  auto* status = new QHBoxLayout;
  LabelSeriales = new QLabel(this);
  LabelSeriales->setObjectName("LabelSeriales");
  LabelSeriales->hide();
  LabelStatus = new QLabel(this);
  LabelStatus->setObjectName("LabelStatus");
  status->addWidget(LabelSeriales, 1);
  status->addWidget(LabelStatus);
  layout->addLayout(status);
  PanelProgress = new QWidget(this);
  PanelProgress->setObjectName("PanelProgress");
  auto* progress = new QHBoxLayout(PanelProgress);
  progress->addWidget(new QLabel("Incluyendo seriales ...", PanelProgress));
  ProgressBar1 = new QProgressBar(PanelProgress);
  progress->addWidget(ProgressBar1);
  PanelProgress->hide();
  layout->addWidget(PanelProgress);
  connect(ListSeriales, &QListWidget::itemClicked, this, [this] {
    if (!Editor || _ReadOnly) return;
    // Deleting and including exclude each other: a selected row enables B_Borrar and disables
    // B_Incluir. Inside InsideEditSeriales no row can enable B_Borrar, so B_Incluir is the one
    // left enabled.
    B_Borrar->setEnabled(ListSeriales->currentRow() >= 0 && !InsideEditSeriales);
    B_Incluir->setEnabled(!B_Borrar->isEnabled());
  });
  connect(DepositoTarget, &QComboBox::currentIndexChanged, this, [this] {
    if (!Editor) return;
    // Without the filter the same serials stay listed and only the limit and the bold rows change.
    // The limit is computed before ShowList because ShowList ends in RefreshStatus, which prints
    // it.
    if (FilterDeposito->isChecked()) LoadData(serials_, SourceCodigo);
    UpdateMaxSeriales();
    ShowList();
  });
  connect(FilterDeposito, &QCheckBox::toggled, this, [this] {
    if (Editor) LoadData(serials_, SourceCodigo);
  });
  std::string stock = Settings().NameExistencia;
  // The setting may end in a colon, as a field label does; it is cut so that the name reads well
  // in the middle of the message. The empty test must come first, since back() needs at least one
  // character.
  if (!stock.empty() && stock.back() == ':') stock.pop_back();
  MaxSerialesMessage = "Los seriales existentes superan la " + stock + " disponible.";
  // A replaceable function, so a caller can supply a path without the file dialog. Cancelling the
  // dialog gives an empty path, which ButtonClick takes as nothing to load.
  ChooseFile = [this] {
    return QFileDialog::getOpenFileName(this, "Cargar", QString(), "Archivos texto (*.Txt *.txt *.TXT)").toStdString();
  };
}

// Defined here, where TInterruptProbe is a complete type, as the unique_ptr needs to delete it.
TKelvoSerialesForm::~TKelvoSerialesForm() = default;

// ---- The steps.

void TKelvoSerialesForm::SetRangeDisponibles(nuxtor::TNUXTORTable& table, const std::string& code) {
  // The index is chosen before the range, because the key values below are matched against the
  // fields of the current index.
  if (table.IndexName() != "") table.SetIndexName("");
  // The same key serves as both ends of the range, so only rows in stock (type 2) with exactly
  // this product code are selected.
  const nuxtor::TKeyValues key{nuxtor::Variant(kSerialEnStock), nuxtor::Variant(code)};
  table.SetRange(key, key);
}

// Adds the serial described by NodoS to List, the visible rows and Disponibles. With flag set, the
// warehouse chosen on screen replaces the one in NodoS; a load passes false to keep the stored
// one. Outside the editor nothing is added until LoadSeriales is set, which ListarDisponibles
// does.
void TKelvoSerialesForm::AddNewSerial(bool flag, const std::string& serial) {
  if (!Editor && !LoadSeriales) return;
  TSerialNode node{serial, NodoS.Deposito != 0 ? std::to_string(NodoS.Deposito) : std::string(), NodoS.Origen != 0,
                   NodoS.EstaBorrado};
  if (flag && !PanelDeposito->isHidden() && DepositoTarget->isEnabled()) {
    node.Deposito = SelectedDeposito();
    // NodoS must follow the node, since Disponibles receives NodoS at the end. An empty code is
    // tested apart because stoi throws on it.
    NodoS.Deposito = node.Deposito.empty() ? 0 : std::stoi(node.Deposito);
  }
  const bool changed = List.HaCambiado;
  // In the editor a duplicate ends here, before the widget and Disponibles are touched; otherwise
  // their rows would no longer match those of List.
  if (!List.Add(node) && Editor) return;
  // Whatever Add does to the flag is undone, so BuildNodo alone marks an inclusion as a change and
  // rows read from the table do not count as one.
  List.HaCambiado = changed;
  ListSeriales->addItem(QString::fromStdString(Editor ? List.Nodes().back().Code : serial));
  Disponibles.push_back(NodoS);
}

// The picker's inclusion: it makes no duplicate or limit check itself, and returns at once in the
// editor.
void TKelvoSerialesForm::IncluirOtros(const std::string& serial) {
  if (Editor) return;
  BuildNodo(serial);
  AddNewSerial(true, serial);
}

// The one inclusion shared by typed text, ranges and files. The picker hands the text on unless
// new serials are barred; the editor trims it and drops blanks and duplicates without a message.
void TKelvoSerialesForm::ReviewNewSerial(const std::string& serial) {
  if (!Editor) {
    if (!_NoAllowNewSerial) IncluirOtros(serial);
    return;
  }
  const std::string text = Trimmed(serial);
  // Tested before BuildNodo, which sets HaCambiado: a refused serial must not make the list look
  // changed and cause a write.
  if (text.empty() || ExistKey(text)) return;
  BuildNodo(text);
  AddNewSerial(true, text);
}

// Besides answering, it makes the found row current. EnterInBuscar relies on this, as BorrarSerial
// removes the current row.
bool TKelvoSerialesForm::ExistKey(const std::string& serial) {
  const int row = List.Find(serial);
  if (row < 0) return false;
  if (row < ListSeriales->count()) ListSeriales->setCurrentRow(row);
  return true;
}

void TKelvoSerialesForm::BuildNodo(const std::string& serial) {
  List.HaCambiado = true;
  // Starts from a fresh record so that warehouse, origin and hidden state of the previous serial
  // do not carry over to this one.
  NodoS = TRegBaseSerial();
  NodoS.Code = AnsiUpperCase(serial);
}

void TKelvoSerialesForm::ActiveProgressBar(int maximum) {
  // The upper end is at least 1, because a QProgressBar with the range 0 to 0 shows a busy
  // indicator instead of progress.
  ProgressBar1->setRange(0, std::max(maximum, 1));
  ProgressBar1->setValue(0);
  PanelProgress->show();
}

// Refills the picker from the table on each call, dropping whatever was included before.
// LoadSeriales has to be set before the loop, or AddNewSerial would refuse every row.
void TKelvoSerialesForm::ListarDisponibles() {
  ListSeriales->clear();
  Disponibles.clear();
  List.Clear();
  LoadSeriales = true;
  TTableStateGuard guard(serials_);
  SetRangeDisponibles(serials_, Producto);
  for (serials_.First(); !serials_.Eof(); serials_.Next()) {
    if (!serials_.FieldByName("FS_VISIBLE")->AsBoolean()) continue;
    const int32_t warehouse = serials_.FieldByName("FS_DEPOSITO")->AsInteger();
    // A row without a warehouse (0) passes any filter. With the filter "3", rows of warehouse 0
    // and 3 are listed and a row of 5 is skipped.
    if (!SourceFilterDeposito.empty() && warehouse != 0 && std::to_string(warehouse) != SourceFilterDeposito) continue;
    NodoS = TRegBaseSerial();
    NodoS.Code = serials_.FieldByName("FS_SERIAL")->AsString();
    NodoS.Deposito = warehouse;
    NodoS.Origen = 1;
    AddNewSerial(false, NodoS.Code);
  }
  List.HaCambiado = false;
}

// Tells whether one more serial fits, and warns when it does not. With a limit of 5, four listed
// serials pass and five do not; a negative limit always passes. The editor counts per warehouse
// when warehouses are in use, the picker counts its visible rows.
bool TKelvoSerialesForm::DentroDelLimite() {
  const int listed = Editor ? ActiveSerialesxDeposito() : ListSeriales->count();
  if (MaxSerialesAllow < 0 || listed < MaxSerialesAllow) return true;
  MessageDlg(MaxSerialesMessage, mtWarning, mbOK);
  return false;
}

// ---- The editor.

void TKelvoSerialesForm::ButtonClick(int tag) {
  // While selecting or read-only, closing is the one button action that still works.
  if (ActiveSeleccion || _ReadOnly) {
    if (tag == 4) done(mrCancel);
    return;
  }
  switch (tag) {
    case 0:
      // The blank test comes first so that an empty box does not bring up the limit warning. The
      // active prefix and suffix are joined to the text before the duplicate check, so it is the
      // full serial that is compared.
      if (!EditBuscar->text().trimmed().isEmpty() && DentroDelLimite()) {
        ReviewNewSerial(PrefijoActivo + EditBuscar->text().trimmed().toStdString() + SufijoActivo);
        EditBuscar->clear();
      }
      break;
    case 1: BorrarSerial(); break;
    // Opening the panel changes no serial, so the status is left alone; CloseSerie refreshes it
    // after an accepted entry.
    case 2: ActiveSerie(0); return;
    case 3: {
      const std::string path = ChooseFile ? ChooseFile() : std::string();
      if (!path.empty()) CargarArchivo(path);
      break;
    }
    case 4: done(mrCancel); return;
    case 5: ActiveSerie(1); return;
    default: break;
  }
  RefreshStatus();
}

// Opens the one panel for either of two uses: 0 asks for a range, 1 for the prefix and suffix,
// shown with their present values. The mode is stored in the panel's Tag, where CloseSerie reads
// it.
void TKelvoSerialesForm::ActiveSerie(int mode) {
  PanelSerie->setProperty("Tag", mode);
  LabelDesde->setText(mode == 0 ? "Desde:" : "Indique prefijo :");
  LabelHasta->setText(mode == 0 ? "Hasta :" : "Indique sufijo :");
  SerieDesde->setText(mode == 0 ? QString() : QString::fromStdString(PrefijoActivo));
  SerieHasta->setText(mode == 0 ? QString() : QString::fromStdString(SufijoActivo));
  CheckPrefijos->setVisible(mode == 0 && !B_Prefijo->isHidden());
  PanelSerie->show();
  // The list and both buttons that open the panel stay disabled until CloseSerie, so the mode
  // cannot change halfway; done also refuses to close the editor meanwhile.
  ListSeriales->setEnabled(false);
  B_Serie->setEnabled(false);
  B_Prefijo->setEnabled(false);
  SerieDesde->setFocus();
}

void TKelvoSerialesForm::CloseSerie(bool accept) {
  PanelSerie->hide();
  ListSeriales->setEnabled(true);
  B_Serie->setEnabled(true);
  B_Prefijo->setEnabled(true);
  if (!accept) return;
  if (PanelSerie->property("Tag").toInt() == 0) {
    IncluirSeriales();
  } else {
    // Kept for the serials included from now on, until done clears them; serials already listed
    // are not altered.
    PrefijoActivo = SerieDesde->text().toStdString();
    SufijoActivo = SerieHasta->text().toStdString();
  }
  RefreshStatus();
}

void TKelvoSerialesForm::IncluirSeriales() {
  TIncludeHooks hooks;
  // Hides the progress panel on every way out, also when an inclusion throws.
  struct TPanelOff {
    QWidget* panel;
    ~TPanelOff() { panel->hide(); }
  } panel_off{PanelProgress};
  hooks.Begin = [this](int64_t maximum) {
    List.Reserve(maximum + 1);
    // The count is capped while still 64 bits wide, as the progress bar works with int and a plain
    // cast could turn a huge range into a negative number.
    ActiveProgressBar(static_cast<int>(std::min<int64_t>(maximum, INT32_MAX)));
  };
  hooks.Step = [this] { ProgressBar1->setValue(ProgressBar1->value() + 1); };
  // Clears earlier input, so that a key or click made before the range started is not taken as a
  // wish to stop it.
  probe_->Reset();
  hooks.Stop = [this] {
    if (!probe_->Interrupted()) return false;
    if (MessageDlg("Cancelar inclusión de seriales ?", mtConfirmation, mbYes | mbNo) == mrYes) return true;
    // After a No the probe is cleared; otherwise the same key would raise the question again at
    // the next number.
    probe_->Reset();
    return false;
  };
  const TIncludeResult result = SerialList::IncluirSeriales(
      SerieDesde->text().toStdString(), SerieHasta->text().toStdString(), PrefijoActivo, SufijoActivo,
      CheckPrefijos->isChecked(), MaxSerialesAllow, ActiveSerialesxDeposito(), hooks,
      [this](const std::string& serial) { ReviewNewSerial(serial); });
  // A range over the limit shows message 23 and then 24, one that cannot be counted up shows 24
  // alone. An interrupted range shows neither, and its serials so far stay listed.
  if (result == TIncludeResult::Limit) ::UsersMessage(23);
  if (result == TIncludeResult::Limit || result == TIncludeResult::NotIncrementable) ::UsersMessage(24);
}

void TKelvoSerialesForm::CargarArchivo(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  if (!file || !(bytes << file.rdbuf())) {
    // Copying an empty file also fails, because inserting no characters sets the failbit of the
    // output stream. Only a file that did not open or broke while reading is reported; an empty
    // one goes on as text without lines.
    if (!file || file.bad()) {
      MessageDlg("Los seriales no pueden ser leidos.", mtError, mbOK);
      return;
    }
  }
  if (SerialList::IncluirArchivo(bytes.str(), Settings().KSERIAL, MaxSerialesAllow, ActiveSerialesxDeposito(),
                                 [this](const std::string& serial) { ReviewNewSerial(serial); }) ==
      TIncludeResult::Limit)
    ::UsersMessage(23);
}

// Removes the current row from List, the widget and Disponibles together, so their row numbers
// keep matching. List keeps a stored serial among its deleted ones, which lets RebuildData hide
// its row at the save.
void TKelvoSerialesForm::BorrarSerial() {
  const int row = ListSeriales->currentRow();
  if (row < 0 || row >= List.Count()) return;
  List.Remove(row);
  // takeItem hands the item over to the caller, so it has to be deleted here.
  delete ListSeriales->takeItem(row);
  if (row < static_cast<int>(Disponibles.size())) Disponibles.erase(Disponibles.begin() + row);
  if (ListSeriales->count() > 0) {
    ListSeriales->setCurrentRow(0);
    EditBuscar->setText(ListSeriales->item(0)->text());
  } else {
    EditBuscar->clear();
    B_Borrar->setEnabled(false);
  }
}

void TKelvoSerialesForm::LoadData(nuxtor::TNUXTORTable& table, const std::string& code) {
  SerialList::TLoadOptions options;
  options.Borrados = AllowSerialesBorrados;
  // The check box counts only while the warehouse panel is in use; a mark left on a hidden panel
  // must not narrow the list.
  options.FilterDeposito = FilterDeposito->isChecked() && !PanelDeposito->isHidden();
  options.Deposito = SelectedDeposito();
  options.SourceFilter = SourceFilterDeposito;
  options.Accept = [this](const std::string& serial) { return OkSerialDelCliente(serial); };
  struct TPanelOff {
    QWidget* panel;
    ~TPanelOff() { panel->hide(); }
  } panel_off{PanelProgress};
  List.LoadData(
      table,
      [&](nuxtor::TNUXTORTable& t) {
        // Inside a transaction the rows are found by product code and AutoOperation on their own
        // index, not by the in-stock range.
        if (InsideTransaccion) {
          t.SetIndexName("FS_KEYLOAD");
          const nuxtor::TKeyValues key{nuxtor::Variant(code), nuxtor::Variant(AutoOperation)};
          t.SetRange(key, key);
        } else {
          SetRangeDisponibles(t, code);
        }
      },
      options);
  ShowList();
}

// Rebuilds the widget and Disponibles from List in its order, which restores the match between row
// numbers. It reads no table, so serials not yet saved are shown too.
void TKelvoSerialesForm::ShowList() {
  ListSeriales->clear();
  Disponibles.clear();
  const bool bold = !PanelDeposito->isHidden() && DepositoTarget->isEnabled();
  const std::string selected = SelectedDeposito();
  for (const TSerialNode& node : List.Nodes()) {
    auto* item = new QListWidgetItem(QString::fromStdString(node.Code), ListSeriales);
    if (node.EstaBorrado) item->setForeground(QColor(255, 0, 0));
    // Marks the serials of the chosen warehouse in bold, while hidden stored rows are red; one row
    // can be both.
    if (bold && node.Deposito == selected) {
      QFont font = item->font();
      font.setBold(true);
      item->setFont(font);
    }
    TRegBaseSerial base;
    base.Code = node.Code;
    base.Origen = node.Origen ? 1 : 0;
    base.Deposito = node.Deposito.empty() ? 0 : std::stoi(node.Deposito);
    base.EstaBorrado = node.EstaBorrado;
    Disponibles.push_back(base);
  }
  RefreshStatus();
}

// Recomputes how many serials the stock allows. Lines held by the stock editor win over the table,
// since they may hold amounts not saved yet. With neither source the limit stays 0, so nothing can
// be included; a read-only showing keeps the limit it was given.
void TKelvoSerialesForm::UpdateMaxSeriales() {
  if (_ReadOnly) return;
  MaxSerialesAllow = 0;
  const std::string deposito = PanelDeposito->isHidden() ? std::string() : SelectedDeposito();
  if (StockSource != nullptr && !StockSource->Empty()) {
    std::vector<TStockUnits> units;
    for (const TExistencia& line : StockSource->Lines()) units.push_back({line._Deposito, line.Existencia});
    MaxSerialesAllow = MaxSerialesFromLines(units, deposito);
  } else if (!SourceCodigo.empty() && StockTable != nullptr && StockTable->Active()) {
    MaxSerialesAllow = MaxSerialesFromTable(*StockTable, SourceCodigo, deposito);
  }
}

void TKelvoSerialesForm::CleanList() {
  List.Clear();
  ListSeriales->clear();
  Disponibles.clear();
  EditBuscar->clear();
  HasShow = false;
}

int TKelvoSerialesForm::ActiveSerialesxDeposito() const {
  // isHidden tells whether the panel itself was hidden, so the answer is right even before the
  // dialog is on screen, when isVisible would still be false.
  if (PanelDeposito->isHidden() || !DepositoTarget->isEnabled()) return List.Count();
  return List.CountIn(SelectedDeposito());
}

void TKelvoSerialesForm::InitLookUp(nuxtor::TNUXTORTable& warehouses) {
  // Filling the combo would otherwise fire currentIndexChanged and run a load, limit and redraw
  // for a half-filled list.
  DepositoTarget->blockSignals(true);
  DepositoTarget->clear();
  TTableStateGuard guard(warehouses);
  warehouses.Refresh();
  warehouses.SetIndexName("FDP_KEYDESCRIPCION");
  for (warehouses.First(); !warehouses.Eof(); warehouses.Next())
    DepositoTarget->addItem(QString::fromStdString(warehouses.FieldByName("FDP_DESCRIPCION")->AsString()),
                            QString::fromStdString(warehouses.FieldByName("FDP_CODIGO")->AsString()));
  if (DepositoTarget->count() == 0) {
    DepositoTarget->addItem("Archivo sin información");
    // The placeholder line is no warehouse. The disabled combo is the sign of that, which
    // SelectedDeposito, ExistenDepositosCreados and the per-warehouse tests read.
    DepositoTarget->setEnabled(false);
    PanelDeposito->hide();
  } else {
    DepositoTarget->setEnabled(true);
    DepositoTarget->setCurrentIndex(0);
  }
  DepositoTarget->blockSignals(false);
}

// The count alone is not enough: with no warehouses the combo still holds one placeholder line.
bool TKelvoSerialesForm::ExistenDepositosCreados() const { return DepositoTarget->isEnabled() && DepositoTarget->count() > 0; }

std::string TKelvoSerialesForm::SelectedDeposito() const {
  return DepositoTarget->isEnabled() ? DepositoTarget->currentData().toString().toStdString() : std::string();
}

void TKelvoSerialesForm::RefreshStatus() {
  LabelStatus->setText(QString("%1 Seriales.").arg(ListSeriales->count()));
  const bool per_warehouse = !PanelDeposito->isHidden() && ExistenciaVisible;
  LabelSeriales->setVisible(per_warehouse);
  if (per_warehouse)
    LabelSeriales->setText(QString::fromStdString("Seriales x " + SinAmpersand(MenuCaption("Menu_Depositos"), false) +
                                                  " : " + std::to_string(ActiveSerialesxDeposito()) + " de " +
                                                  std::to_string(MaxSerialesAllow) + " Seriales."));
}

// ---- Window handlers.

void TKelvoSerialesForm::FormShow() {
  // Read-only: nothing is typed, dropped or taken; the prefix is not offered.
  B_Prefijo->setVisible(!_ReadOnly);
  // The picker relists at each application showing and needs none of the editor's button states
  // set below.
  if (!Editor) {
    ListarDisponibles();
    return;
  }
  for (QPushButton* button : {B_Incluir, B_Borrar, B_Serie, B_Cargar})
    button->setVisible(!_ReadOnly && !ActiveSeleccion);
  B_Salir->show();
  B_Incluir->setEnabled(false);
  B_Borrar->setEnabled(false);
  EditBuscar->setMaxLength(Settings().KSERIAL);
  // While selecting, the box stays open for typing even when read-only, as typing a listed serial
  // is one way to pick it.
  EditBuscar->setReadOnly(_ReadOnly && !ActiveSeleccion);
  RefreshStatus();
  if (!_ReadOnly && MaxSerialesAllow >= 0 && ActiveSerialesxDeposito() > MaxSerialesAllow) ::UsersMessage(25);
}

// Reads the table when LoadSeriales asks for it; otherwise the editor is redrawn from memory, so
// that reopening it does not lose unsaved changes.
void TKelvoSerialesForm::FormActivate() {
  if (!Editor || !LoadSeriales) {
    if (Editor) ShowList();
    return;
  }
  LoadData(serials_, SourceCodigo);
  LoadSeriales = false;  // once per showing after CleanList
}

// Enter in the search box acts by what is typed. A listed serial is returned when selecting, or
// removed when editing is allowed; an unlisted one is included if it is permitted and fits the
// limit. The lookup uses the bare text, while the prefix and suffix are joined only for an
// inclusion.
void TKelvoSerialesForm::EnterInBuscar() {
  const std::string typed = EditBuscar->text().trimmed().toStdString();
  if (typed.empty()) return;
  if (ExistKey(typed)) {
    if (ActiveSeleccion) {
      ExitSerial = typed;
      done(mrOk);
      return;
    }
    if (!_ReadOnly && !InsideEditSeriales) {
      BorrarSerial();
    } else {
      IncluirOtros(typed);
    }
  } else if (!_ReadOnly && !_NoAllowNewSerial && !ActiveSeleccion && DentroDelLimite()) {
    ReviewNewSerial(PrefijoActivo + typed + SufijoActivo);
  }
  EditBuscar->clear();
  B_Borrar->setEnabled(false);
  RefreshStatus();
}

bool TKelvoSerialesForm::FormEventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (Editor) {
      // Enter or Down leads from SerieDesde to SerieHasta and then to the accept button; Up goes
      // to SerieDesde from either edit.
      if ((watched == SerieDesde || watched == SerieHasta) && (enter || key == Qt::Key_Down || key == Qt::Key_Up)) {
        if (watched == SerieDesde && key != Qt::Key_Up) {
          SerieHasta->setFocus();
        } else if (watched == SerieHasta && key != Qt::Key_Up) {
          B_SerieAceptar->setFocus();
        } else {
          SerieDesde->setFocus();
        }
        return true;
      }
      if (watched == EditBuscar && enter) {
        EnterInBuscar();
        // Reporting the key as handled keeps Enter from reaching the dialog, where it could press
        // a default button.
        return true;
      }
      if (watched == ListSeriales && enter && ActiveSeleccion && ListSeriales->currentItem() != nullptr) {
        ExitSerial = ListSeriales->currentItem()->text().toStdString();
        done(mrOk);
        return true;
      }
      if (watched == ListSeriales && key == Qt::Key_Delete && !_ReadOnly) {
        BorrarSerial();
        RefreshStatus();
        return true;
      }
      return TEForm::FormEventFilter(watched, event);
    }
    if (enter && _ReadOnly && (watched == EditBuscar || watched == ListSeriales)) return true;
    if (enter) {
      if (watched == EditBuscar && !EditBuscar->text().trimmed().isEmpty()) {
        // At the limit the key is consumed but the typed text stays, so the user can still see and
        // correct it.
        if (!DentroDelLimite()) return true;
        // A listed serial is taken as it is; one not listed is a new serial,
        // which only a caller that allows new serials takes (an invoice
        // took any text typed, a serial it does not hold or one sold).
        const std::string typed = EditBuscar->text().trimmed().toStdString();
        if (ExistKey(typed)) {
          IncluirOtros(typed);
        } else if (!_NoAllowNewSerial) {
          ReviewNewSerial(typed);
        }
        EditBuscar->clear();
        return true;
      }
      if (watched == ListSeriales && ListSeriales->currentItem() != nullptr) {
        try {
          ReviewNewSerial(ListSeriales->currentItem()->text().toStdString());
        } catch (const std::exception&) {
          // A failing key handler leaves the lists as they are.
        }
        return true;
      }
    }
  }
  return TEForm::FormEventFilter(watched, event);
}

// Ends the dialog unless the editor's range panel is open, in which case the call has no effect
// and the panel must be closed first. Prefix and suffix last for one showing of the editor.
void TKelvoSerialesForm::done(int result) {
  if (Editor && PanelSerie->isVisible()) return;  // not while the range panel is open
  if (Editor) PrefijoActivo.clear(), SufijoActivo.clear();
  TEForm::done(result);
}

void TKelvoSerialesForm::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  // Every showing lists the serials of the product it is shown for (the
  // window keeps one dialog for all its lines).
  if (!event->spontaneous()) FormShow();
  // Also runs for showings that come from the window system, such as restoring a minimised window.
  // By then LoadSeriales is normally cleared, so the editor redraws from memory.
  FormActivate();
}

void TKelvoSerialesForm::resizeEvent(QResizeEvent* event) {
  TEForm::resizeEvent(event);
  FormResize();
}

// --- The product screen's interface ---

namespace {

// Adapts the dialog to the product screen. One form lives as long as this object and keeps its
// serials between showings, so SaveData and RebuildData can write them after the dialog has
// closed; CleanForm must run before another product is shown.
class TSerialesEditor : public TSerialEditor {
 public:
  TSerialesEditor(TKelvoDataModules& modules, const TProductEditors& editors)
      : modules_(modules), editors_(editors),
        form_(std::make_unique<TKelvoSerialesForm>(modules.InventarioFiles.FS_SERIALES)) {
    new TShownEventFilter(*form_);
    form_->Editor = true;
  }

  bool Show(QWidget* owner, const TEditorContext& context) override {
    TKelvoSerialesForm& f = *form_;
    if (!looked_up_) {
      // The warehouses once: the product screen's tables are open by now.
      f.PanelDeposito->show();
      f.InitLookUp(modules_.InventarioFiles.FDP_DEPOSITO);
      looked_up_ = true;
    }
    // An edited product's serials are read at its first showing only. Later ones keep what the
    // user changed, until CleanForm resets loaded_.
    f.LoadSeriales = context.Operation == 2 && !loaded_;
    f.SourceCodigo = context.Operation == 2 ? context.Code : std::string();
    f._Operation = context.Operation;
    f._ReadOnly = context.ReadOnly;
    const TStockEditor* stock = editors_.Existencias.get();
    f.StockSource = stock != nullptr && stock->Shown() ? stock->Lines() : nullptr;
    f.StockTable = &modules_.InventarioFiles.FT_INVDEPO;
    // Whole units only: the amount is scaled by 10000, so 12.5 is held as 125000 and gives 12.
    // Unless the showing is read-only, UpdateMaxSeriales below replaces this figure.
    f.MaxSerialesAllow = f.StockSource != nullptr ? static_cast<int32_t>(f.StockSource->TotExistencia().Scaled() / 10000)
                         : context.Operation == 2 ? static_cast<int32_t>(context.Existencia.Scaled() / 10000)
                                                  : 0;
    f.setWindowTitle(QString::fromStdString(context.Caption));
    const bool per_warehouse = Settings().AllowSerialesXDeposito && context.Depositos;
    // Set before UpdateMaxSeriales, which looks at whether the panel is hidden to choose between
    // one warehouse's limit and the whole stock's.
    f.PanelDeposito->setVisible(per_warehouse && f.ExistenDepositosCreados());
    f.UpdateMaxSeriales();
    // The flags are passed along because setParent without them would turn the dialog into a plain
    // child widget of the owner.
    if (owner != nullptr) f.setParent(owner, f.windowFlags());
    f.exec();
    loaded_ = loaded_ || context.Operation == 2;
    shown_ = true;
    return true;
  }
  bool Shown() const override { return shown_; }
  void CleanForm() override {
    form_->CleanList();
    shown_ = loaded_ = false;
  }
  int Count() const override { return form_->List.Count(); }
  void SaveData(nuxtor::TNUXTORTable& serials, const std::string& code) override { form_->SaveData(serials, code); }
  void RebuildData(nuxtor::TNUXTORTable& serials, const std::string& code) override {
    form_->RebuildData(serials, code);
  }
  TKelvoSerialesForm& Form() { return *form_; }

 private:
  TKelvoDataModules& modules_;
  const TProductEditors& editors_;
  std::unique_ptr<TKelvoSerialesForm> form_;
  bool shown_ = false;
  bool looked_up_ = false;
  bool loaded_ = false;  // an edited product's serials were read since CleanForm
};

}  // namespace

// Both arguments are kept by reference and must outlive the returned editor. The stock editor is
// looked up in editors at each showing, so it may be created after this one.
std::unique_ptr<TSerialEditor> SerialesEditor(TKelvoDataModules& modules, const TProductEditors& editors) {
  return std::make_unique<TSerialesEditor>(modules, editors);
}
