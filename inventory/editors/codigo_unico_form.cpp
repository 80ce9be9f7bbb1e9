/*
 * Edits the list of codes that belong to one product, either typed freely or attached one by one
 * to the product's lots or cells. The lines live in the UniqueCodesModel; the form passes user
 * actions to it and redraws the grid with Refresh. TCodigoUnicoEditor adapts the form to the
 * product editor: Prepare fills the model's context, Show runs the dialog, and showEvent then
 * configures the widgets and loads the lines. Closing the dialog stores nothing; the table is
 * written when SaveData is called.
 */
#include "inventory/editors/codigo_unico_form.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "core/data/data_modules.h"
#include "core/kelvo_library.h"
#include "core/settings.h"
#include "core/system_messages.h"
#include "core/widgets/kelvo_prop.h"
#include "core/widgets/shown_event_filter.h"
#include "engine/dataset/nuxtor_table.h"
#include "inventory/editors/product_editors.h"
#include "core/qt_text.h"

namespace {

// Limit for both the code field and the in-grid editor.
constexpr int kMaxCode = 25;

}  // namespace

// `codes` is kept by reference and must outlive the form.
TKelvoCodigoUnicoForm::TKelvoCodigoUnicoForm(nuxtor::TNUXTORTable& codes, QWidget* parent)
    : TEForm(parent), codes_(codes) {
  setObjectName("KelvoCodigoUnicoForm");
  setWindowTitle("Código Unico Asociado");
  SetComponentTag(this, kCodigoUnicoTag);
  // Lets the model look a code up in the table without holding the table itself.
  model_.OwnerOf = [this](const std::string& code) { return UniqueCodesModel::OwnerIn(codes_, code); };
  auto* layout = new QVBoxLayout(this);
  auto* code_row = new QHBoxLayout;
  auto* caption = new QLabel("Código :", this);
  caption->setObjectName("LabelCodigo");
  EditCodigo = new QLineEdit(this);
  EditCodigo->setObjectName("EditCodigo");
  EditCodigo->setMaxLength(kMaxCode);
  // textEdited fires for the user's typing, not for setText, so this does not call itself. The
  // cursor is put back because setText moves it to the end, which would disturb typing in the
  // middle of a code.
  connect(EditCodigo, &QLineEdit::textEdited, this, [this](const QString& text) {
    const int cursor = EditCodigo->cursorPosition();
    EditCodigo->setText(text.toUpper());
    EditCodigo->setCursorPosition(cursor);
  });
  caption->setBuddy(EditCodigo);
  EditCodigo->installEventFilter(this);
  code_row->addWidget(caption);
  code_row->addWidget(EditCodigo, 1);
  layout->addLayout(code_row);
  ListCode = new QTableWidget(0, 2, this);
  ListCode->setObjectName("ListCode");
  ListCode->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListCode->setSelectionMode(QAbstractItemView::SingleSelection);
  ListCode->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListCode->verticalHeader()->hide();
  ListCode->setColumnWidth(0, 180);
  ListCode->setColumnWidth(1, 185);
  ListCode->installEventFilter(this);
  connect(ListCode, &QTableWidget::cellDoubleClicked, this, [this] {
    // A double click edits a line only for lots or cells, and only while the model still allows
    // generating.
    if (model_.TipoInventario != 0 && model_.GenerarEnabled) OpenLineEditor();
  });
  layout->addWidget(ListCode, 1);
  // A child of the viewport, so the cell rectangle from visualItemRect can be used as its geometry
  // without conversion.
  EditTalla = new QLineEdit(ListCode->viewport());
  EditTalla->setObjectName("EditTalla");
  EditTalla->setMaxLength(kMaxCode);
  EditTalla->installEventFilter(this);
  EditTalla->hide();
  connect(EditTalla, &QLineEdit::textEdited, this, [this](const QString& text) {
    const int cursor = EditTalla->cursorPosition();
    EditTalla->setText(text.toUpper());
    EditTalla->setCursorPosition(cursor);
  });
  LabelTotal = new QLabel(this);
  LabelTotal->setObjectName("LabelTotal");
  layout->addWidget(LabelTotal);
  auto* buttons = new QHBoxLayout;
  B_Incluir = new QPushButton("&Incluir", this);
  B_Incluir->setObjectName("B_Incluir");
  B_Borrar = new QPushButton("&Borrar", this);
  B_Borrar->setObjectName("B_Borrar");
  SetComponentTag(B_Borrar, 1);
  B_Salir = new QPushButton("&Salir", this);
  B_Salir->setObjectName("B_Salir");
  SetComponentTag(B_Salir, 3);
  for (QPushButton* button : {B_Incluir, B_Borrar, B_Salir}) {
    button->setAutoDefault(false);
    buttons->addWidget(button);
    // The tag is read at click time, not here, because PrepararForma switches B_Incluir between
    // tag 0 and tag 2.
    connect(button, &QPushButton::clicked, this, [this, button] { ButtonClick(ComponentTag(button)); });
  }
  buttons->addStretch(1);
  layout->addLayout(buttons);
  timer_ = new QTimer(this);
  timer_->setSingleShot(true);
  // Used by PrepararForma to delay the first load; it fires once per start.
  connect(timer_, &QTimer::timeout, this, &TKelvoCodigoUnicoForm::LoadList);
  resize(420, 420);
  FormCreate();
  Refresh();
}

TKelvoCodigoUnicoForm::~TKelvoCodigoUnicoForm() = default;

// Fits the widgets to the kind of inventory and to read-only use, then loads the lines if that has
// not been done. It runs on each show, since the same form serves different products.
void TKelvoCodigoUnicoForm::PrepararForma() {
  const bool plain = model_.TipoInventario == 0;
  const bool ro = model_._ReadOnly;
  EditCodigo->setVisible(plain && !ro);
  findChild<QLabel*>("LabelCodigo")->setVisible(plain && !ro);
  B_Incluir->setVisible(!ro);
  B_Borrar->setVisible(plain && !ro);
  if (plain) {
    B_Incluir->setText("&Incluir");
    // The tag chooses the action in ButtonClick: here the button includes the typed code, in the
    // other branch it generates codes.
    SetComponentTag(B_Incluir, 0);
    ListCode->setColumnHidden(0, true);
    ListCode->setColumnWidth(1, 380);
    ListCode->setHorizontalHeaderLabels({"Talla y Color", "Código"});
  } else {
    B_Incluir->setText("&Generar");
    SetComponentTag(B_Incluir, 2);
    ListCode->setColumnHidden(0, false);
    ListCode->setColumnWidth(0, 180);
    ListCode->setColumnWidth(1, 185);
    ListCode->setHorizontalHeaderLabels(
        {model_.TipoInventario == 1 ? QString("Lotes") : Q(Settings().NameMatrices), "Código"});
  }
  // With a positive LoadInterval the load waits that many milliseconds, so the window can appear
  // before the table is read.
  if (!model_.YaLoad) {
    if (LoadInterval <= 0) {
      LoadList();
    } else {
      timer_->start(LoadInterval);
    }
  } else if (model_.TipoInventario == 1 && !model_.SourceCode.empty() && Cells) {
    // Lots entered since the lines were loaded get their lines here, without a reload that would
    // start again from the table.
    model_.AddMissingLots(UniqueCodesModel::ProductRows(codes_, model_.SourceCode), Cells());
    Refresh();
  }
}

void TKelvoCodigoUnicoForm::LoadList() {
  // Cancels a pending delayed load, so a direct call is not followed by a second one.
  timer_->stop();
  // Lots or cells are asked for at this moment through the callback; plain codes have none.
  // Without a product code there are no stored rows to read either.
  const std::vector<std::string> cells = model_.TipoInventario != 0 && Cells ? Cells() : std::vector<std::string>();
  const std::vector<TCodeRow> rows =
      model_.SourceCode.empty() ? std::vector<TCodeRow>() : UniqueCodesModel::ProductRows(codes_, model_.SourceCode);
  const int message = model_.Load(rows, cells);
  // The grid is drawn before any message appears, so the user sees the lines it is about.
  Refresh();
  if (!model_.Lines().empty()) {
    ListCode->setCurrentCell(0, 1);
    (model_.TipoInventario == 0 && !model_._ReadOnly ? static_cast<QWidget*>(EditCodigo) : ListCode)->setFocus();
  }
  if (message != 0) ::UsersMessage(message);
}

// Rebuilds the grid from the model, which is the only source of the lines. setItem deletes the
// item it replaces, so item pointers must not be kept across a call.
void TKelvoCodigoUnicoForm::Refresh() {
  const std::vector<TNodoUnico>& lines = model_.Lines();
  const int selected = ListCode->currentRow();
  const QSignalBlocker block(ListCode);
  // An empty list still shows one blank row, with the grid disabled below. Code that takes the
  // current row must therefore compare it with Lines().size(), not with rowCount().
  ListCode->setRowCount(std::max<int>(1, static_cast<int>(lines.size())));
  for (int row = 0; row < ListCode->rowCount(); ++row) {
    const bool has = row < static_cast<int>(lines.size());
    ListCode->setItem(row, 0, new QTableWidgetItem(has ? Q(lines[row].CodeTalla) : QString()));
    ListCode->setItem(row, 1, new QTableWidgetItem(has ? Q(UniqueCodesModel::LineText(lines[row])) : QString()));
  }
  ListCode->setEnabled(!lines.empty());
  // The selection is kept by position and only if that line still exists: row 4 is not reselected
  // when three lines remain.
  if (selected >= 0 && selected < static_cast<int>(lines.size())) ListCode->setCurrentCell(selected, 1);
  LabelTotal->setText(Q("Total : " + std::to_string(lines.size())));
  if (model_.TipoInventario != 0) B_Incluir->setEnabled(model_.GenerarEnabled);
}

void TKelvoCodigoUnicoForm::CleanForm() {
  model_.CleanForm();
  HasShow = false;
  EditCodigo->clear();
  Refresh();
}

void TKelvoCodigoUnicoForm::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  model_.HasShow = true;
  PrepararForma();
  if (model_.TipoInventario == 0 && !model_._ReadOnly) EditCodigo->setFocus();
  else ListCode->setFocus();
}

void TKelvoCodigoUnicoForm::closeEvent(QCloseEvent* event) {
  EditCodigo->clear();
  // An edit still open in the grid is discarded, not committed.
  CloseLineEditor(false);
  TEForm::closeEvent(event);
}

// Runs the action of a tag: 0 includes, 1 deletes, 2 generates and 3 leaves. In read-only use only
// leaving is accepted.
void TKelvoCodigoUnicoForm::ButtonClick(int tag) {
  if (model_._ReadOnly && tag != 3) return;
  switch (tag) {
    case 0: {
      const std::string message = model_.Incluir(EditCodigo->text().toStdString());
      // On a refusal the typed code stays in the field to be corrected.
      if (!message.empty()) {
        MessageDlg(message, mtWarning, mbOK);
      } else if (!TrimI(EditCodigo->text().toStdString(), false, '\0').empty()) {
        EditCodigo->clear();
        Refresh();
        ListCode->setCurrentCell(static_cast<int>(model_.Lines().size()) - 1, 1);
      }
      EditCodigo->setFocus();
      break;
    }
    case 1: {
      // Here the model answers with a message number, where 0 means the line was deleted.
      const int message = model_.Borrar(ListCode->currentRow());
      if (message != 0) {
        ::UsersMessage(message);
      } else {
        Refresh();
        if (!model_.Lines().empty()) ListCode->setCurrentCell(0, 1);
      }
      (model_.TipoInventario == 0 ? static_cast<QWidget*>(EditCodigo) : ListCode)->setFocus();
      break;
    }
    case 2:
      model_.Generar();
      Refresh();
      ListCode->setFocus();
      break;
    case 3: done(mrOk); break;
    default: break;
  }
}

void TKelvoCodigoUnicoForm::OpenLineEditor() {
  const int row = ListCode->currentRow();
  // The row test also rejects the blank row of an empty list, which has no line in the model.
  if (model_._ReadOnly || row < 0 || row >= static_cast<int>(model_.Lines().size())) return;
  editing_ = row;
  const QRect rect = ListCode->visualItemRect(ListCode->item(row, 1));
  EditTalla->setGeometry(rect);
  // Starts from the bare code of the line, not from the LineText shown in the grid.
  EditTalla->setText(Q(model_.Lines()[row].CodeNodo));
  EditTalla->show();
  EditTalla->setFocus();
  EditTalla->selectAll();
}

void TKelvoCodigoUnicoForm::CloseLineEditor(bool commit) {
  if (editing_ < 0) return;
  const int row = editing_;
  // Cleared before anything that moves the focus. The warning and the setFocus below take the
  // focus from EditTalla, and FormEventFilter acts on that only while editing_ is 0 or more. A
  // deferred close that arrives late likewise returns at the first test.
  editing_ = -1;
  if (commit) {
    const std::string message = model_.EditLine(row, EditTalla->text().toStdString());
    if (!message.empty()) MessageDlg(message, mtWarning, mbOK);
  }
  // The list takes the focus before the editor hides, so it stays on the line.
  ListCode->setFocus();
  EditTalla->hide();
  // Draws what the model now holds, so after a cancelled edit the old code is back; the line is
  // then selected again.
  Refresh();
  ListCode->setCurrentCell(row, 1);
}

// Handles the keys of the code field, the grid and the in-grid editor. Returning true consumes the
// key; otherwise Escape in the editor could go on to close the dialog, and Enter could act twice.
// The close after a lost focus is queued with a zero timer, so the focus change finishes before
// widgets are hidden and focused.
bool TKelvoCodigoUnicoForm::FormEventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (watched == EditTalla) {
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        CloseLineEditor(true);
        return true;
      }
      if (key == Qt::Key_Escape || key == Qt::Key_Up || key == Qt::Key_Down) {
        CloseLineEditor(false);
        return true;
      }
    } else if (watched == ListCode && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
      OpenLineEditor();
      return true;
    } else if (watched == EditCodigo && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
      ButtonClick(0);  // Enter in the code field includes it
      return true;
    }
  } else if (event->type() == QEvent::FocusOut && watched == EditTalla && editing_ >= 0 && !EditTalla->isHidden()) {
    // Leaving the editor by the mouse keeps the line as it was.
    QTimer::singleShot(0, this, [this] { CloseLineEditor(false); });
  }
  return TEForm::FormEventFilter(watched, event);
}

namespace {

// Keeps one form for its whole life, so lines loaded or edited in one Show are still in the model
// for the next Show and for SaveData.
class TCodigoUnicoEditor : public TCodesEditor {
 public:
  TCodigoUnicoEditor(TKelvoDataModules& modules, const TProductEditors& editors)
      : modules_(modules), editors_(editors),
        form_(std::make_unique<TKelvoCodigoUnicoForm>(modules.InventarioFiles.FDB_CODEBAR)) {
    new TShownEventFilter(*form_);
    // The sibling editors are read when the form asks, not now, so lots or cells entered later are
    // included. Lots "A1" and "A2" give those two strings. A missing editor, or the plain kind,
    // gives an empty list.
    form_->Cells = [this] {
      std::vector<std::string> cells;
      UniqueCodesModel& model = form_->Model();
      if (model.TipoInventario == 1 && editors_.Lotes) {
        for (const TLotLine& lot : editors_.Lotes->LotLines()) cells.push_back(lot.Lote);
      } else if (model.TipoInventario == 2 && editors_.Existencias) {
        cells = editors_.Existencias->CellTitles;
      }
      return cells;
    };
  }

  void Prepare(const TEditorContext& context) override {
    UniqueCodesModel& model = form_->Model();
    // Kinds other than 1 and 2 count as plain codes: a CostKind of 3 becomes 0.
    const uint8_t kind = static_cast<uint8_t>(context.CostKind == 1 || context.CostKind == 2 ? context.CostKind : 0);
    // Lines loaded for one kind do not fit another, so they are cleared before the new kind and
    // product are set.
    if (kind != model.TipoInventario && model.YaLoad) form_->CleanForm();
    model.SourceCode = AnsiUpperCase(TrimI(context.Code, false, '\0'));
    model.SourceReferencia = AnsiUpperCase(TrimI(context.Referencia, false, '\0'));
    model.TipoInventario = kind;
    model._ReadOnly = context.ReadOnly;
  }
  bool OkCodigoUnico(bool show_message, const std::string& code, bool check_offers) override {
    std::string message;
    // The check always runs in full; `show_message` only decides whether the reason is shown.
    if (form_->Model().OkCodigoUnico(code, check_offers, &message)) return true;
    if (show_message && !message.empty()) MessageDlg(message, mtWarning, mbOK);
    return false;
  }
  void SetOffersCheck(std::function<bool(const std::string& code)> check) override {
    form_->Model().OffersAccept = std::move(check);
  }
  bool Show(QWidget* owner, const TEditorContext& context) override {
    Prepare(context);
    // The window flags are passed along because setParent without them would turn the dialog into
    // an embedded child widget.
    if (owner != nullptr) form_->setParent(owner, form_->windowFlags());
    form_->exec();
    // Set however the dialog was closed; CleanForm resets it.
    shown_ = true;
    return true;
  }
  bool Shown() const override { return shown_; }
  void CleanForm() override {
    form_->CleanForm();
    shown_ = false;
  }
  void SaveData(const std::string& code) override {
    UniqueCodesModel& model = form_->Model();
    // The code given here replaces the one set by Prepare, so the lines are saved for the product
    // under its code at saving time.
    model.SourceCode = code;
    model.SaveData(modules_.InventarioFiles.FDB_CODEBAR, true);
  }
  void ReloadData(const std::string& code) override {
    UniqueCodesModel& model = form_->Model();
    model.SourceCode = code;
    model.ReloadData(modules_.InventarioFiles.FDB_CODEBAR);
  }

 private:
  TKelvoDataModules& modules_;
  const TProductEditors& editors_;
  std::unique_ptr<TKelvoCodigoUnicoForm> form_;
  bool shown_ = false;
};

}  // namespace

// Both arguments are kept by reference and must outlive the returned editor. The lot and stock
// editors in `editors` may be filled in after this call, as they are first read when the form
// loads.
std::unique_ptr<TCodesEditor> CodigoUnicoEditor(TKelvoDataModules& modules, const TProductEditors& editors) {
  return std::make_unique<TCodigoUnicoEditor>(modules, editors);
}
