/*
 * Shows the documents found by the filter in a list, lets the user edit or renumber their control
 * numbers, and saves them through TControlesFiscales. The vector rows_ is shared by the form,
 * which changes it, and the list model, which reads it by reference, so a change has to be
 * announced to the view. One floating editor serves the whole list: EnabledItems opens it on the
 * current row and DisableItems stores its text and closes it. Reading comes first; saving is
 * possible only once rows were found, and a successful save empties the list.
 */
#include "closing/generar_controles_form.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "closing/anulacion_run.h"
#include "core/data/data_modules.h"
#include "core/data/module_support.h"
#include "core/pascal_format.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/shell/window_factory.h"
#include "core/widgets/interrupt_probe.h"

void RegisterGenerarControlesForm(TKelvoDataModules& modules) {
  TWindowClass window_class;
  window_class.Subsystem = 20;
  // The modules are captured by reference, so they must outlive the registration.
  window_class.Create = [&modules](const TWindowRequest& request) -> QDialog* {
    return new TKelvoGenerarControlesForm(modules, request.Owner);
  };
  RegisterWindowClass("TKelvoGenerarControlesForm", std::move(window_class));
}

namespace {

// Rows that Page Up and Page Down move in MoveKey, whatever the height of the list.
constexpr int kPageRows = 8;
constexpr int kEditorLeft = 395;

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// The list's rows, every one of them; the view asks only for those it shows.
class TControlesModel : public QAbstractTableModel {
 public:
  // Holds a reference, not a copy: the vector must outlive the model, and whoever changes it calls
  // Reset or RowsChanged afterwards.
  explicit TControlesModel(std::vector<TNodoControles>& rows, QObject* parent) : QAbstractTableModel(parent), rows_(rows) {}
  int rowCount(const QModelIndex& parent) const override {
    // A valid parent has no children, which keeps the tree view a flat list.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 5; }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    const TNodoControles& r = rows_[static_cast<std::size_t>(index.row())];
    switch (index.column()) {
      case 0: return Q(r.Documento);
      case 1: return Q(DateToStr(r.Fecha));
      case 2: return Q(r.Contacto);
      case 3: return r.TPaginas;
      default: return Q(r.Control);
    }
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const kTitles[] = {"Documento", "Fecha", "Persona Contacto", "Páginas", "Control"};
    return QString::fromUtf8(kTitles[section]);
  }
  void Reset() {
    // Needed when the number of rows may have changed. The view loses its current row here, so a
    // caller that needs one sets it again.
    beginResetModel();
    endResetModel();
  }
  void RowsChanged(int from) {
    if (rows_.empty()) return;
    // Only column 4, the control number, is announced, since editing and renumbering touch nothing
    // else in a row. The early return avoids asking for row -1 of an empty list.
    emit dataChanged(index(from, 4), index(static_cast<int>(rows_.size()) - 1, 4));
  }

 private:
  std::vector<TNodoControles>& rows_;
};

TKelvoGenerarControlesForm::TKelvoGenerarControlesForm(TKelvoDataModules& modules, QWidget* parent)
    : TEForm(parent), modules_(modules), controles_(modules) {
  setObjectName("KelvoGenerarControlesForm");
  setWindowTitle("Generar Controles");
  BuildControls();
}

TKelvoGenerarControlesForm::~TKelvoGenerarControlesForm() = default;

void TKelvoGenerarControlesForm::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  layout->addLayout(top);
  auto* kinds = new QGroupBox("Tipo de Operación", this);
  auto* kinds_layout = new QVBoxLayout(kinds);
  CheckVentas = new QCheckBox("Ventas", kinds);
  CheckDevoluciones = new QCheckBox("Devoluciones", kinds);
  CheckNotas = new QCheckBox("Notas de Entrega", kinds);
  CheckVentas->setChecked(true);
  for (QCheckBox* box : {CheckVentas, CheckDevoluciones, CheckNotas}) kinds_layout->addWidget(box);
  top->addWidget(kinds);
  auto* grid = new QGridLayout;
  top->addLayout(grid, 1);
  // Each call fills two grid cells, the caption in `column` and the field in the next, which is
  // why the callers pass columns 0 and 2.
  auto edit = [&](QLineEdit*& field, const char* name, const char* caption, int row, int column, const char* text) {
    field = new QLineEdit(QString::fromUtf8(text), this);
    field->setObjectName(name);
    grid->addWidget(new QLabel(QString::fromUtf8(caption), this), row, column);
    grid->addWidget(field, row, column + 1);
  };
  edit(FechaDesde, "FechaDesde", "Fecha desde :", 0, 0, "");
  edit(FechaHasta, "FechaHasta", "Fecha Hasta :", 0, 2, "");
  edit(EditControl, "EditControl", "Control Inicio :", 1, 0, "1");
  edit(EditDocInicio, "EditDocInicio", "Documento Inicio :", 2, 0, "0");
  edit(EditDocFinal, "EditDocFinal", "Documento Final :", 2, 2, "0");
  LabelSerie = new QLabel("Serie :", this);
  EditSerie = new QComboBox(this);
  EditSerie->setObjectName("EditSerie");
  grid->addWidget(LabelSerie, 1, 2);
  grid->addWidget(EditSerie, 1, 3);

  ListaOperaciones = new QTreeView(this);
  ListaOperaciones->setObjectName("ListaOperaciones");
  ListaOperaciones->setRootIsDecorated(false);
  ListaOperaciones->setUniformRowHeights(true);
  ListaOperaciones->setSelectionMode(QAbstractItemView::SingleSelection);
  ListaOperaciones->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListaOperaciones->setContextMenuPolicy(Qt::CustomContextMenu);
  model_ = new TControlesModel(rows_, this);
  ListaOperaciones->setModel(model_);
  // Each column at least as wide as its title; the contact gets more room.
  for (int i = 0; i < model_->columnCount({}); ++i)
    ListaOperaciones->header()->resizeSection(
        i, ListaOperaciones->header()->sectionSizeHint(i) + (i == 2 ? 120 : 24));
  // Stays disabled until a reading finds rows; EnabledItems and the popup menu both test this
  // state.
  ListaOperaciones->setEnabled(false);
  layout->addWidget(ListaOperaciones, 1);
  // A child of the viewport, not of the list, because visualRect answers in viewport coordinates
  // and EnabledItems positions the panel with them.
  PanelEdit = new QFrame(ListaOperaciones->viewport());
  PanelEdit->setObjectName("PanelEdit");
  auto* panel_layout = new QHBoxLayout(PanelEdit);
  panel_layout->setContentsMargins(0, 0, 0, 0);
  ItemControl = new QLineEdit(PanelEdit);
  ItemControl->setObjectName("ItemControl");
  panel_layout->addWidget(ItemControl);
  PanelEdit->hide();
  PopupMenu1 = new QMenu(this);
  Menu_Numerar = PopupMenu1->addAction(QString::fromUtf8("Númerar a partir de este documento"));
  connect(Menu_Numerar, &QAction::triggered, this, [this] { Menu_NumerarClick(); });
  connect(ListaOperaciones, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const bool enabled = ListaOperaciones->isEnabled() && !rows_.empty();
    // The menu still opens over an empty or disabled list, with its entry greyed out.
    Menu_Numerar->setEnabled(enabled);
    if (enabled) {
      DisableItems();
      ListaOperaciones->setFocus();
    }
    PopupMenu1->popup(ListaOperaciones->viewport()->mapToGlobal(at));
  });
  connect(ListaOperaciones, &QAbstractItemView::clicked, this, [this] { EnabledItems(); });
  connect(ListaOperaciones, &QAbstractItemView::doubleClicked, this, [this] { EnabledItems(); });

  PanelCount = new QFrame(this);
  PanelCount->setFrameShape(QFrame::Panel);
  auto* count_layout = new QVBoxLayout(PanelCount);
  LabelCount = new QLabel(PanelCount);
  MeterCount = new QProgressBar(PanelCount);
  count_layout->addWidget(LabelCount);
  count_layout->addWidget(MeterCount);
  PanelCount->hide();
  layout->addWidget(PanelCount);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  B_Inicio015 = new QPushButton("&Iniciar", this);
  B_Inicio015->setObjectName("B_Inicio015");
  B_Guardar012 = new QPushButton("&Grabar", this);
  B_Guardar012->setObjectName("B_Guardar012");
  B_Salir016 = new QPushButton("&Salir", this);
  B_Salir016->setObjectName("B_Salir016");
  for (QPushButton* b : {B_Inicio015, B_Guardar012, B_Salir016}) buttons->addWidget(b);
  layout->addLayout(buttons);
  B_Guardar012->setEnabled(false);
  connect(B_Inicio015, &QPushButton::clicked, this, [this] { IniciarLectura(); });
  connect(B_Guardar012, &QPushButton::clicked, this, [this] { GrabarControles(); });
  connect(B_Salir016, &QPushButton::clicked, this, [this] { close(); });
  resize(900, 600);
}

void TKelvoGenerarControlesForm::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  // A window may be shown more than once. The initial dates and the series are loaded the first
  // time only, so what the user typed or chose survives a later show.
  if (shown_once_) return;
  shown_once_ = true;
  // Whoever opens the window can preset the dates as properties of the form; without them the
  // fields stay empty, which means no date bound.
  const QVariant desde = property("FechaDesde");
  const QVariant hasta = property("FechaHasta");
  if (desde.isValid()) FechaDesde->setText(desde.toString());
  if (hasta.isValid()) FechaHasta->setText(hasta.toString());
  ActivarSerie();
}

void TKelvoGenerarControlesForm::ActivarSerie() {
  TSistemaFiles& files = modules_.SistemaFiles;
  nuxtor::TNUXTORTable sistema;
  files.Openfiles(sistema, "SSistema" + Settings().EXTDATOS, DataFolder(), &files.qzDataBaseI, true);
  EditSerie->clear();
  EditSerie->addItem(kSerieNinguna);
  sistema.First();
  if (!sistema.Eof())
    for (sistema.Next(); !sistema.Eof(); sistema.Next()) EditSerie->addItem(Q(sistema.FieldByName("DUMMYKEY")->AsString()));
  sistema.Close();
  // The first entry, kSerieNinguna, is always there, so more than one entry means that series are
  // in use. Otherwise the caption and the box are hidden.
  const bool series = EditSerie->count() > 1;
  LabelSerie->setVisible(series);
  EditSerie->setVisible(series);
}

int TKelvoGenerarControlesForm::CurrentRow() const {
  const QModelIndex index = ListaOperaciones->currentIndex();
  return index.isValid() ? index.row() : -1;
}

void TKelvoGenerarControlesForm::SetCurrentRow(int row) {
  // Without rows the upper limit of the clamp would be -1, below the lower one, which std::clamp
  // does not allow. MoveKey relies on this return when the list is empty.
  if (rows_.empty()) return;
  row = std::clamp(row, 0, static_cast<int>(rows_.size()) - 1);
  ListaOperaciones->setCurrentIndex(model_->index(row, 0));
  ListaOperaciones->scrollTo(model_->index(row, 0));
}

void TKelvoGenerarControlesForm::DisposeMovimientos() {
  // Comes before the clearing because it may still store the editor's text in a row.
  DisableItems();
  rows_.clear();
  model_->Reset();
  ListaOperaciones->setEnabled(false);
}

void TKelvoGenerarControlesForm::IniciarLectura() {
  DisableItems();
  // Both buttons are off during the run. Iniciar comes back however the reading ends, Grabar only
  // when there are rows to save.
  B_Inicio015->setEnabled(false);
  B_Guardar012->setEnabled(false);
  LabelCount->setText("Leyendo Operaciones....");
  TFiltroControles f;
  f.Ventas = CheckVentas->isChecked();
  f.Devoluciones = CheckDevoluciones->isChecked();
  f.NotasEntrega = CheckNotas->isChecked();
  TDateTime date = 0;
  // An empty or unreadable date becomes 0, which Leer replaces with its far limits, 1900 or 3000.
  f.Desde = TryStrToDate(FechaDesde->text().trimmed().toStdString(), date) ? date : 0;
  date = 0;
  f.Hasta = TryStrToDate(FechaHasta->text().trimmed().toStdString(), date) ? date : 0;
  f.SerieVisible = EditSerie->isVisible() || EditSerie->count() > 1;
  f.Serie = EditSerie->currentText().toStdString();
  // toLongLong answers 0 for text that is not a number, such as "12a", and 0 means no bound on
  // that side.
  f.DocInicio = EditDocInicio->text().trimmed().toLongLong();
  f.DocFinal = EditDocFinal->text().trimmed().toLongLong();
  f.LenDocument = Settings().LenDocument;
  TInterruptProbe probe(this, ListaOperaciones);
  bool read = false;
  try {
    // The callback answers true to go on. Only a confirmed cancellation answers false, which makes
    // Leer stop and return false; answering No lets the reading continue.
    read = controles_.Leer(f,
                           [&](int32_t percent) {
                             PanelCount->show();
                             MeterCount->setValue(percent);
                             if (!probe.Interrupted()) return true;
                             probe.Reset();
                             return MessageDlg("Cancelar operación. Confirme su selección ?", mtConfirmation,
                                               mbYes | mbNo) != mrYes;
                           },
                           rows_);
  } catch (const std::exception& error) {
    // Leer may have added some rows before it failed; a partial list must not be numbered or
    // saved.
    rows_.clear();
    MessageDlg(error.what(), mtError, mbOK);
  }
  if (!read) rows_.clear();
  // AsignarControles.
  LabelCount->setText("Espere, asignando controles ...");
  TControlesFiscales::AsignarControles(rows_, EditControl->text().trimmed().toLongLong());
  // The view is told once, after the rows are read and numbered, so it never shows them without
  // their proposed numbers.
  model_->Reset();
  PanelCount->hide();
  B_Inicio015->setEnabled(true);
  if (rows_.empty()) {
    ListaOperaciones->setEnabled(false);
    // The message is for a completed reading that found nothing; an abort or an error does not
    // show it.
    if (read) UsersMessage(9);
    return;
  }
  ListaOperaciones->setEnabled(true);
  B_Guardar012->setEnabled(true);
  // The reset left no current row, and both the renumbering and the editor need one.
  SetCurrentRow(0);
}

void TKelvoGenerarControlesForm::Menu_NumerarClick() {
  const int row = CurrentRow();
  // Stores an open edit first, so the renumbering starts from the number just typed: with "50"
  // typed in a one-page row, that row keeps 50 and the next one starts at 51.
  DisableItems();
  if (row < 0 || !TControlesFiscales::Numerar(rows_, static_cast<std::size_t>(row))) {
    MessageDlg("No es posible iniciar el proceso.", mtWarning, mbOK);
    return;
  }
  // Rows above the starting one keep their numbers and need no repaint.
  model_->RowsChanged(row);
}

void TKelvoGenerarControlesForm::EnabledItems() {
  const int row = CurrentRow();
  // Does nothing without a current row or with the list disabled, so key handlers can call it
  // without testing first.
  if (row < 0 || rows_.empty() || !ListaOperaciones->isEnabled()) return;
  // The position is taken from where the row is drawn now, so the row has to be scrolled into view
  // before, as SetCurrentRow does.
  const QRect rect = ListaOperaciones->visualRect(model_->index(row, 0));
  PanelEdit->setGeometry(rect.left() + kEditorLeft, rect.top(), 160, rect.height() + 4);
  ItemControl->setText(Q(rows_[static_cast<std::size_t>(row)].Control));
  ItemControl->selectAll();
  PanelEdit->show();
  ItemControl->setFocus();
}

void TKelvoGenerarControlesForm::DisableItems() {
  const int row = CurrentRow();
  // A visible panel is the sign of an edit in progress. Without that test, a call with the editor
  // closed would overwrite the row's number with the text of the cleared field. The text goes to
  // whichever row is current, so code that moves the current row must call this first.
  if (PanelEdit->isVisible() && row >= 0 && row < static_cast<int>(rows_.size())) {
    rows_[static_cast<std::size_t>(row)].Control = ItemControl->text().toStdString();
    model_->RowsChanged(row);
  }
  PanelEdit->hide();
  ItemControl->clear();
}

bool TKelvoGenerarControlesForm::MoveKey(int key) {
  // No current row counts as row 0. With 20 rows, Page Down from row 15 asks for 23 and stops at
  // 19; Page Up from row 3 stops at 0.
  const int row = std::max(0, CurrentRow());
  const int last = static_cast<int>(rows_.size()) - 1;
  switch (key) {
    case Qt::Key_PageUp: SetCurrentRow(std::max(0, row - kPageRows)); break;
    case Qt::Key_PageDown: SetCurrentRow(std::min(last, row + kPageRows)); break;
    case Qt::Key_End: SetCurrentRow(last); break;
    case Qt::Key_Home: SetCurrentRow(0); break;
    case Qt::Key_Up:
      if (row > 0) SetCurrentRow(row - 1);
      break;
    case Qt::Key_Down: SetCurrentRow(std::min(last, row + 1)); break;
    default: return false;
  }
  // The editor reopens on the row reached, so the arrows lead from one number to the next while
  // editing.
  EnabledItems();
  return true;
}

void TKelvoGenerarControlesForm::GrabarControles() {
  // Ahead of the question, so a number still in the editor is part of what gets saved. Answering
  // No keeps it in the list.
  DisableItems();
  if (MessageDlg("Actualizar controles de los documentos. Confirme su selección ?", mtConfirmation, mbYes | mbNo) !=
      mrYes)
    return;
  B_Guardar012->setEnabled(false);
  PanelCount->show();
  // The maximum is at least 1 because a QProgressBar with the range 0 to 0 shows a busy indicator
  // instead of progress.
  MeterCount->setRange(0, std::max<int>(1, static_cast<int>(rows_.size())));
  MeterCount->setValue(0);
  try {
    controles_.Grabar(rows_, [this](std::size_t i) { MeterCount->setValue(static_cast<int>(i)); });
  } catch (const std::exception& error) {
    PanelCount->hide();
    B_Guardar012->setEnabled(true);  // the list stays for another try
    MessageDlg(error.what(), mtError, mbOK);
    return;
  }
  PanelCount->hide();
  MessageDlg("Proceso concluido con éxito.", mtConfirmation, mbOK);
  // The list is emptied after a save, and Grabar stays disabled until the next reading finds rows.
  DisposeMovimientos();
}

bool TKelvoGenerarControlesForm::FormEventFilter(QObject* watched, QEvent* event) {
  // Keys are handled here for the list and the editor alike. Answering true keeps them from the
  // dialog, where Escape would close the window and Enter could press a default button.
  if (event->type() == QEvent::KeyPress && (watched == ListaOperaciones || watched == ItemControl)) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    const bool in_editor = watched == ItemControl;
    if (key == Qt::Key_Escape) {
      // Escape closes the editor through DisableItems too, so the typed text is kept in the row.
      DisableItems();
      ListaOperaciones->setFocus();
      return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      if (in_editor) {
        DisableItems();
        ListaOperaciones->setFocus();
      } else {
        EnabledItems();
      }
      return true;
    }
    if (key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_End || key == Qt::Key_Home ||
        key == Qt::Key_Up || key == Qt::Key_Down) {
      // Must run before MoveKey changes the current row, or the text would land in the new row.
      // Home and End therefore move between rows even from the editor, not within its text.
      if (in_editor) DisableItems();
      return MoveKey(key);
    }
  }
  return TEForm::FormEventFilter(watched, event);
}
