#include "masters/autorizados_editor.h"

#include <QWidget>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "engine/dataset/nuxtor_table.h"
#include "masters/autorizados_file.h"

TAutorizadosEditor::TAutorizadosEditor(TKelvoDataModules& modules, TCustomerEditors& editors)
    : modules_(modules), editors_(editors) {}

TAutorizadosEditor::~TAutorizadosEditor() {
  if (work_) work_->Close();
}

bool TAutorizadosEditor::OpenWorkCopy() {
  if (work_ && work_->Active()) return true;
  work_ = std::make_unique<nuxtor::TNUXTORTable>();
  return OpenPersonsWorkCopy(modules_.SistemaFiles, *work_);
}

bool TAutorizadosEditor::Show(QWidget* owner, const TCustomerEditorContext& context) {
  TPersonsScreenSetup setup;
  setup.NewClient = context.Operation == 1;
  setup.CodeAutorizado = setup.NewClient && CustomerCode ? CustomerCode() : context.Code;
  setup.PrintLabels = PrintLabels;
  nuxtor::TNUXTORTable& persons = modules_.ClientesFiles.FCA_AUTORIZADO;
  std::string index;
  if (setup.NewClient) {
    if (!OpenWorkCopy()) return false;
    setup.CodeCliente = kUnclaimedPersons;
    setup.WorkCopy = work_.get();
  } else {
    setup.CodeCliente = context.Code;
    index = persons.IndexName();
    persons.SetIndexName("FCA_KEYCLIENTE");
    persons.SetRange({nuxtor::Variant(setup.CodeCliente)}, {nuxtor::Variant(setup.CodeCliente)});
  }
  const bool new_client = setup.NewClient;
  struct TRestore {
    nuxtor::TNUXTORTable& persons;
    nuxtor::TNUXTORTable* work;
    bool new_client;
    const std::string& index;
    ~TRestore() {
      try {
        if (new_client) {
          work->Refresh();
          return;
        }
        persons.CancelRange();
        persons.SetFiltered(false);
        persons.SetFilter("");
        persons.Refresh();
        if (persons.IndexName() != index) persons.SetIndexName(index);
      } catch (...) {
        // Nothing can be reported from here; the next use sets them again.
      }
    }
  } restore{persons, work_.get(), new_client, index};
  TAutorizadosFile screen(modules_, std::move(setup), owner);
  screen.AfterCreate();
  screen.setWindowTitle(QString::fromStdString(context.Caption));
  folder_clean_ = false;
  if (!screen.NoShowForm) screen.exec();
  shown_ = true;
  return true;
}

void TAutorizadosEditor::EmptyWorkCopy() {
  if (!work_ || !work_->Active()) return;
  work_->Refresh();
  for (work_->First(); !work_->Eof();) work_->Delete();
}

void TAutorizadosEditor::CleanList() {
  shown_ = false;
  if (work_ && work_->Active()) {
    work_->Refresh();
    work_->First();
    if (!work_->Eof()) EmptyWorkCopy();
  }
  if (folder_clean_) return;
  CleanPictureFolder(PersonsPictureFolder(true));
  folder_clean_ = true;
}

void TAutorizadosEditor::GrabarAutorizados(nuxtor::TNUXTORTable& persons, const std::string& code) {
  moved_.clear();
  const TKelvoSettings& s = Settings();
  if (!FileExists(s.DATABASEPATH + s.TMPPATH + PersonsWorkCopyName(s.ActiveUser) + s.EXTDATOS)) return;
  if (!OpenWorkCopy()) return;
  work_->Refresh();
  if (work_->RecordCount() == 0) return;
  if (ProgressBegin) ProgressBegin(work_->RecordCount());
  struct TEnd {
    const std::function<void()>& end;
    ~TEnd() {
      if (end) end();
    }
  } end{ProgressEnd};
  // Claimed before the move: a program stopped after the commit leaves
  // rows the next open knows as moved.
  ClaimPersons(*work_, code);
  TPersonNumbers numbers = MovePersons(*work_, persons, code, ProgressStep);
  // The charges saved next in this transaction name the final numbers.
  editors_.Cargos->UpdateCargosAutomaticos(numbers);
  moved_ = std::move(numbers);
  moved_customer_ = code;
  picture_fields_ = PersonPictureFields(*work_);
}

void TAutorizadosEditor::SaveCommitted() {
  if (moved_.empty()) return;
  const TPersonNumbers numbers = std::move(moved_);
  moved_.clear();
  if (PrintLabels)
    for (const auto& [provisional, final_number] : numbers)
      PrintLabels(moved_customer_, std::to_string(final_number), false, false);
  try {
    CopyMovedPictures(PersonsPictureFolder(true), PersonsPictureFolder(false), picture_fields_, numbers);
  } catch (const std::exception& error) {
    // The persons are saved; only the pictures not copied are missing.
    MessageDlg(std::string("Las imágenes no pudieron ser copiadas: ") + error.what(), mtWarning, mbOK);
  }
  // The pictures' folder before the rows: while a claimed row is left, the
  // next open settles it (its pictures copied already).
  CleanPictureFolder(PersonsPictureFolder(true));
  folder_clean_ = true;
  try {
    EmptyWorkCopy();
  } catch (...) {
    // Opened again, the copy settles what is left.
    work_.reset();
    throw;
  }
}

void TAutorizadosEditor::SaveRolledBack() {
  try {
    if (work_ && work_->Active()) ClaimPersons(*work_, kUnclaimedPersons);
  } catch (...) {
    // Left claimed: the next open of the copy releases them.
    work_.reset();
  }
  if (moved_.empty()) return;
  // The charge lines name the provisional numbers again.
  std::map<int32_t, int32_t> back;
  for (const auto& [provisional, final_number] : moved_) back[final_number] = provisional;
  editors_.Cargos->UpdateCargosAutomaticos(back);
  moved_.clear();
}
