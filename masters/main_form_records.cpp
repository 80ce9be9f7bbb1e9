// The record operations of the master-file window: include, save, modify,
// the record lock, delete, search and import, previous and next, print,
// cancel, closing and the recent-records list; record movement, automatic
// codes, pictures, statistics, text messages and links.
//
// Saves and deletes write in one transaction on the data database; nothing
// modal runs inside it (the new code's message, the labels, picture files
// and warnings come after the commit).
#include <algorithm>

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScopedValueRollback>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include "core/data/data_modules.h"
#include "core/data/data_transaction.h"
#include "core/data/sistema_open.h"
#include "core/data/table_state_guard.h"
#include "core/pascal_format.h"
#include "core/path_mapper.h"
#include "core/picture_files.h"
#include "core/settings.h"
#include "core/shell/app_exception.h"
#include "core/shell/image_load_form.h"
#include "core/system_messages.h"
#include "core/widgets/kelvo_imager.h"
#include "core/widgets/kelvo_prop.h"
#include "engine/cursor/table_read_hold.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "core/browser/info_form.h"
#include "core/browser/leaf_lookup.h"
#include "masters/auto_code_reader.h"
#include "masters/main_form_files.h"
#include "masters/master_links.h"
#include "masters/master_services.h"
#include "masters/record_mover.h"
#include "masters/record_pictures.h"
#include "core/statistics_record.h"
#include "masters/tool_bar_plan.h"

namespace {

constexpr const char* kRegistroEnEdicion =
    "El registro se encuentra actualmente en edición por otro usuario.\rIntente mas tarde.";
constexpr const char* kLinkProperty = "KelvoLinkTag";

// A null or closed table counts as not editing. The global overload takes a reference, so this
// call reaches that one and does not recurse.
bool Editing(const nuxtor::TNUXTORTable* table) {
  return table != nullptr && table->Active() && ::Editing(*table);
}

// Does nothing on a table that is null, closed or out of edit, so the clean-up paths may call it
// without knowing how far an operation got.
void CancelEdit(nuxtor::TNUXTORTable* table) {
  if (Editing(table)) table->Cancel();
}

// Another user holds the row (or the table).
bool IsLockConflict(const nuxtor::ENUXTOREngineError& error) {
  // Only these two codes lead to the question in RegistroBloqueado; other engine errors are
  // reported there as failures.
  return error.ErrorCode == nuxtor::NUXTOR_RECLOCKFAILED || error.ErrorCode == nuxtor::NUXTOR_LOCKED;
}

}  // namespace

// --- Record movement ---

TRecordMover& TKelvoMainFormFiles::Mover() {
  // Made at the first use because it needs F_Source, which is dereferenced here: the table must
  // exist before anything asks for the mover.
  if (!mover_) {
    mover_ = std::make_unique<TRecordMover>(ListComponent, *F_Source, FormatSettings().DecimalSeparator);
    TRecordMoverHooks& hooks = mover_->Hooks;
    // The hooks capture the window and call its virtuals when they run, so a leaf's overrides take
    // part in loading and storing.
    hooks.real_index = [this](TNewControl& entry, nuxtor::TField& field) {
      return GetRealIndexCampo(entry._Source, field.FieldName());
    };
    hooks.value_campo = [this](int index, const std::string& field, std::string& value, const std::string& text) {
      GetValueCampo(index, field, value, text);
    };
    hooks.load_picture_file = [this](TNewControl& entry) {
      std::string extension;
      return LoadImagenesFromDisco(extension, entry.NameCampo, entry._Source);
    };
    // Asked anew at each call: pictures go to files only when the screen allows it and the folder
    // exists under the data path at that moment.
    hooks.pictures_to_files = [this] {
      const TKelvoSettings& s = Settings();
      return AllowImagenesExternas && DirectoryExists(s.DATABASEPATH + s.DATAPATH + std::string(kFotosPath));
    };
    hooks.cancel_insert = [this] {
      CancelEdit(F_Source.get());
      if (HasFixed) CancelEdit(F_SourceFix);
    };
  }
  // Set on each call and not just at creation, since the flag is a public field that can change
  // after the mover was made.
  mover_->AllowImagenesExternas = AllowImagenesExternas;
  return *mover_;
}

void TKelvoMainFormFiles::MoveDataU(bool import, bool) {
  // An import fills a new record from an existing one, so the statistics held for whatever was on
  // the screen are zeroed first.
  if (import) CancelarOtros();
  TitleInfo.clear();
  const int failure = Mover().Load(import);
  // Taken before the result is looked at, so the title is kept even when one control failed to
  // load.
  TitleInfo = Mover().TitleInfo;
  if (failure == 0) return;
  // Every control loaded; the one that failed is empty and marked.
  try {
    ::DisplayDebugMessage(windowTitle().toStdString(), failure);
  } catch (...) {
    // What the report raises ends here. MoveDataU then returns normally, and a caller such as
    // ModificarRegistros goes on to enable the form.
    HandleApplicationException(std::current_exception());
  }
}

void TKelvoMainFormFiles::MoveDataD() {
  // Called by GrabarRegistro inside its transaction, with the row already in append or edit. The
  // controls are stored first, then MoveInsideData may still change the row, then it is posted,
  // and MoveDataParticular runs on the posted row.
  LocalListaImage.clear();
  TRecordMover& mover = Mover();
  mover.Store(Operacion == 1);
  for (const std::string& line : mover.LocalListaImage) LocalListaImage << QString::fromStdString(line);
  MoveInsideData();
  // Storing can take the row out of edit, for instance through the mover's cancel_insert hook.
  // Then there is nothing to post, and the steps after the post are skipped too.
  if (!Editing(F_Source.get())) return;
  // Only settled here; FinishSave shows the message after the commit, because a message box inside
  // the transaction would keep it open while the user reads.
  announce_code_ = Operacion == 1 && !KeyFieldName.empty() && TieneAutoCode();
  F_Source->Post();
  saved_code_ = KeyFieldName.empty() ? std::string() : F_Source->FieldByName(KeyFieldName)->AsString();
  MoveDataParticular();
}

void TKelvoMainFormFiles::FinishSave() {
  // Runs after the commit, so an exception from any step here no longer undoes the saved row; it
  // only skips the remaining steps.
  ApplyPictures();
  if (announce_code_) MessageDlg("El nuevo registro creado es el : " + saved_code_, mtInformation, mbOK);
  // MoveDataD can return before it sets this flag, so a value left true would announce the old
  // code again at a later save.
  announce_code_ = false;
  ImprimirEtiquetasRegistro(0, 0, {}, 0);
  CancelarOtros();
  AssignIncludeCode();
}

void TKelvoMainFormFiles::ReviewNumberDate() { Mover().ReviewNumberDate(windowTitle().toStdString()); }

bool TKelvoMainFormFiles::IsModify() { return Mover().IsModify(); }

TNewControl* TKelvoMainFormFiles::EntryOf(QWidget* control) {
  // The pointer goes into the vector itself and stays valid only until ListComponent is resized. A
  // null control matches nothing, even though an entry's own widget may be null.
  for (TNewControl& entry : ListComponent)
    if (entry._Source == control && control != nullptr) return &entry;
  return nullptr;
}

// --- Codes ---

bool TKelvoMainFormFiles::CodeIsNew(bool require_text) {
  // True means no objection: the code is free, no control shows the key field, or a warning is
  // already up. With require_text an empty code passes as well, so leaving an empty field stays
  // quiet, while the save, which passes false, looks the empty code up. A duplicate is reported,
  // the field emptied and focused again, and the answer is false.
  TNewControl* entry = nullptr;
  for (TNewControl& candidate : ListComponent)
    if (candidate.NameCampo == KeyFieldName && candidate.Access != nullptr) entry = &candidate;
  if (entry == nullptr) return true;
  const std::string code = entry->Access->Text();
  if (warning_duplicate_ || (require_text && code.empty())) return true;
  bool found = false;
  {
    // The inner block ends the guard before the warning is shown, so it covers the lookup on
    // UniqIndexKey and not the time the message box is open.
    TTableStateGuard guard(*F_Source);
    F_Source->SetIndexName(UniqIndexKey);
    F_Source->Refresh();
    found = LocalFindKey(code);
  }
  if (!found) return true;
  {
    // The nested check ends at the warning_duplicate_ test above. The rollback object puts the
    // flag back even when the message raises, so later checks are not silenced.
    const QScopedValueRollback<bool> quiet(warning_duplicate_, true);
    MessageDlg("El registro " + entry->LabelCapt + " " + code + ", ya se encuentra incluido. " +
                   "Modifique su selección.",
               mtWarning, mbOK);
  }
  entry->Access->SetText({});
  if (entry->_Source != nullptr) entry->_Source->setFocus();
  return false;
}

bool TKelvoMainFormFiles::OkCodeNuevo() {
  // Only a typed code of a new record is checked: a modify keeps its code, and an automatic one is
  // not typed by the user. False makes GrabarRegistro stop before its transaction starts.
  if (Operacion != 1 || KeyFieldName.empty() || TieneAutoCode()) return true;
  return CodeIsNew(false);
}

void TKelvoMainFormFiles::CheckRecordExit(QWidget*) {
  // Opening a menu does not leave the field, though the edit reports its
  // end then: a warning shown while the menu opens would close the menu
  // under the menu bar's hands.
  if (Operacion != 1 || KeyFieldName.empty() || QApplication::activePopupWidget() != nullptr) return;
  // The result is not needed: on a duplicate CodeIsNew has already warned, emptied the field and
  // taken the focus back.
  CodeIsNew(true);
}

std::string TKelvoMainFormFiles::GetAutoCode(const std::string& prefix, bool lock, const std::string& fill_field,
                                             int length) {
  TSistemaOpen sistema(modules_.SistemaFiles);
  // The data module's table is preferred; the window's own table, which holds the row being
  // appended during an include, serves only when there is no other.
  nuxtor::TNUXTORTable& table = F_SourcePersistent != nullptr ? *F_SourcePersistent : *F_Source;
  TAutoCodeReader reader(table, sistema.Table());
  if (AutoCodeRandom) reader.Random = AutoCodeRandom;
  const std::optional<std::string> code = reader.GetAutoCode({prefix, lock, fill_field, length, KeyFieldName});
  // Raised inside a save, this passes through the catch of GrabarRegistro, which discards the
  // planned pictures and cancels the new row before passing it on.
  if (!code) throw nuxtor::EAbort();
  return *code;
}

// --- The record lock ---

void TKelvoMainFormFiles::LetGoChosenRecord() { chosen_hold_.reset(); }

bool TKelvoMainFormFiles::RegistroBloqueado(nuxtor::TNUXTORTable& table) {
  // Without the right to save no lock is taken and the answer is still false. False therefore
  // means that the record may be shown, not that the row is in edit.
  if (!EnabledGrabar) {
    LetGoChosenRecord();
    return false;
  }
  // Each pass is one try at the lock. Success returns false, a cancelled conflict returns true,
  // and another answer to the question tries again.
  for (;;) {
    try {
      // The chosen record's read lock goes once the lock was tried, before
      // the question of a conflict.
      const struct TLetGo {
        std::unique_ptr<nuxtor::TTableReadHold>& hold;
        ~TLetGo() { hold.reset(); }
      } let_go{chosen_hold_};
      // When Edit raises, unwinding destroys let_go before a catch body runs, so the read lock is
      // gone by the time the question is on the screen. A plain reset after this line would be
      // skipped.
      table.Edit();
      return false;
    } catch (const nuxtor::ENUXTOREngineError& error) {
      if (IsLockConflict(error)) {
        if (MessageDlg(kRegistroEnEdicion, mtError, mbCancel) == mrCancel) return true;
        continue;
      }
      // Not a lock (the row is gone, the disk failed): shown once, blocked.
      HandleApplicationException(std::current_exception());
      return true;
    } catch (const std::exception&) {
      // The row could not be put in edit, so it counts as blocked and the caller cancels its
      // operation; the error itself has been shown here.
      HandleApplicationException(std::current_exception());
      return true;
    }
  }
}

// --- Tool-bar states ---

void TKelvoMainFormFiles::SetButton(int tag, bool enabled) {
  // A tag the tool bar lacks is ignored, so the operations can switch the standard buttons without
  // asking which ones this screen has.
  QToolButton* button = ToolButton(tag);
  if (button == nullptr) return;
  button->setEnabled(enabled);
}

void TKelvoMainFormFiles::SetSearchCaption(const std::string& caption) {
  // Button 4 searches while browsing and imports while including, so its caption changes with the
  // mode.
  QToolButton* button = ToolButton(4);
  if (button == nullptr) return;
  button->setToolTip(QString::fromStdString(caption));
  // The captions of the other items go along with the new one; the button's own item is left out,
  // so its old caption does not count as taken.
  std::vector<std::string> taken;
  for (QAction* item : MenuArchivos->actions())
    if (MenuTag(item) != 4) taken.push_back(item->text().toStdString());
  InMenu(button, QString::fromStdString(AddChar(caption, taken)));
}

void TKelvoMainFormFiles::FocusFirstControl() {
  if (ActiveParent == nullptr) return;
  // The focus chain is a ring, so coming back to the start means that no control qualified and the
  // focus stays where it was. Only enabled descendants of ActiveParent that accept Tab qualify,
  // which is why callers run ActiveForm first.
  QWidget* start = ActiveParent;
  for (QWidget* next = start->nextInFocusChain(); next != nullptr && next != start; next = next->nextInFocusChain()) {
    if (!ActiveParent->isAncestorOf(next) || !next->isEnabled() || (next->focusPolicy() & Qt::TabFocus) == 0) continue;
    next->setFocus();
    return;
  }
}

// --- Include, save, modify ---

void TKelvoMainFormFiles::IncluirRegistro() {
  if (Operacion == 2) {
    // The record being changed is let go unsaved: a new record never
    // carries another one's pending changes.
    CancelarOtros();
    CancelEdit(F_Source.get());
    if (HasFixed) CancelEdit(F_SourceFix);
  }
  TitleInfo.clear();
  // No row is appended here. GrabarRegistro appends it inside its transaction, so an include that
  // is abandoned has nothing to take out of the table.
  Operacion = 1;
  ActivarPasarRif();
  ActiveForm(true, true);
  Panels[1]->setText(QStringLiteral("INCLUIR"));
  for (int tag : {0, 1, 3, 6, 7}) SetButton(tag, false);
  SetButton(2, true);
  // An import copies from an existing record, so the button is switched on only when the table
  // holds at least one.
  if (RecordCount() >= 1) {
    SetButton(4, true);
    SetSearchCaption("Importar");
  }
  if (QToolButton* include = ToolButton(5)) include->setDown(true);
  if (QToolButton* save = ToolButton(8)) save->setDown(false);
  SetButton(8, true);
  for (size_t i = 0; i < button_tags_.size(); ++i) {
    QToolButton* button = buttons_[static_cast<int>(i)];
    // For tags from 9 up, the last character of the object name says whether the button works
    // during an include: a name ending in 1 is enabled, another is disabled. buttons_ and
    // button_tags_ run in the same order, so index i means the same button in both.
    if (button_tags_[i] >= 9) button->setEnabled(button->objectName().endsWith('1'));
  }
  FocusFirstControl();
}

void TKelvoMainFormFiles::GrabarRegistro() {
  // The save's checks and the leaf's hooks read the widgets themselves.
  SettleControls();
  if (auto* pages = qobject_cast<QTabWidget*>(ActiveParent); pages != nullptr && pages->count() > 0)
    pages->setCurrentIndex(0);
  const bool including = Operacion == 1;
  // The checks run in this order, stop at the first refusal and come before the transaction
  // because they can show messages. A refusal leaves Operacion and the controls alone, so the user
  // can correct the entry and save again; a modify also keeps its row in edit.
  if (!OkIncluir() || !OkCodeNuevo() || !VerifyRUC()) {
    if (including) {
      CancelEdit(F_Source.get());
      if (HasFixed) CancelEdit(F_SourceFix);
    }
    return;
  }
  try {
    // The transaction lives inside the try block: leaving it without Commit destroys the object
    // before the catch body runs, so SaveRolledBack is called when the rollback is over.
    TDataTransaction transaction(modules_.SistemaFiles.qzDataBaseI, SaveTables());
    if (including) {
      // Only an include appends. A modify relies on the edit that RegistroBloqueado took when the
      // record was chosen.
      F_Source->Append();
      if (HasFixed && F_SourceFix != nullptr) F_SourceFix->Append();
    }
    ReviewNumberDate();
    MoveDataD();
    transaction.Commit();
  } catch (...) {
    SaveRolledBack();
    // The picture files planned by this save are dropped, or the next successful save would write
    // them along with its own.
    Pictures().Discard();
    announce_code_ = false;
    // The half-made new rows are cancelled because the next try appends again. A modify keeps its
    // row, which is its lock on the record.
    if (including) {
      CancelEdit(F_Source.get());
      if (HasFixed) CancelEdit(F_SourceFix);
    }
    // A row left pending by the failed post would be posted by the next
    // append on that table, outside what the next save means to write.
    for (nuxtor::TNUXTORTable* table : SaveTables())
      if (table != F_Source.get() && table != F_SourceFix) CancelEdit(table);
    // A modify that failed after its row was posted left the row out of
    // edit: it is taken again (relocked) so that saving again works.
    if (!including && EnabledGrabar && F_Source && F_Source->Active() && !Editing(F_Source.get())) {
      try {
        F_Source->Edit();
      } catch (...) {
        // The next save reports what keeps the row.
      }
    }
    // Operacion and the controls are untouched, so after the error is shown the user is still in
    // the same include or modify.
    throw;
  }
  SaveCommitted();
  FinishSave();
  // An include goes straight on to the next new record, while a modify returns to browsing.
  if (including) {
    IncluirRegistro();
  } else {
    bool can_close = true;
    // Mode 250 is neither 0 nor 1, so nothing is asked about changes and can_close stays true.
    CancelarOperacion(250, can_close);
  }
  // Needed on both paths: IncluirRegistro makes no such call itself, and CancelarOperacion makes
  // it only when _MASTERTIMEACTIVE is set.
  DisabledMessages();
  CancelEdit(F_Source.get());
  if (HasFixed) CancelEdit(F_SourceFix);
}

void TKelvoMainFormFiles::ModificarRegistros() {
  bool can_close = true;
  // Only an operation under way leaves something to clear: with none, the
  // controls already stand empty from the cancel that ended the last one.
  if (Operacion != 0) CancelarOperacion(250, can_close);
  if (QToolButton* modify = ToolButton(6)) modify->setDown(true);
  // Set before the search, because TakeChosenRecord looks at it to leave the loading to this
  // method.
  Operacion = 2;
  // From the recent-records list InCombo is true and F_Source already stands on the record, so the
  // search is skipped. Otherwise a search without a result ends the modify.
  if (!InCombo && !BusquedaRegistros()) {
    CancelarOperacion(250, can_close);
    return;
  }
  // Painted by the event loop (a lock conflict's question runs it): a
  // synchronous repaint of the whole screen cost more than loading the record.
  update();
  // Cleared before the lock is tried; left set after a blocked record, it would make the next
  // modify skip its search and take whatever row is current.
  InCombo = false;
  const bool blocked = RegistroBloqueado(*F_Source);
  // Repeated here for an override of RegistroBloqueado that returned without releasing the read
  // lock; releasing it twice does no harm.
  LetGoChosenRecord();
  if (blocked) {
    CancelarOperacion(200, can_close);
    return;
  }
  if (ActiveTime && EnabledGrabar) ActiveMessages();
  MoveDataU(false, true);
  // No defaults are asked for, since they would replace the values just loaded from the record.
  ActiveForm(true, false);
  DisableTools(true);
  SetButton(3, true);
  SetButton(8, true);
  // Previous and next, tags 0 and 1, make sense only when there is another record to go to.
  const bool several = RecordCount() > 1;
  SetButton(0, several);
  SetButton(1, several);
  SetButton(2, true);
  SetButton(4, false);
  Panels[1]->setText(QStringLiteral("EDITAR"));
  try {
    // The record is locked and loaded by now, so a failure to place the focus does not end the
    // modify.
    FocusFirstControl();
  } catch (const std::exception&) {
  }
}

// --- Delete ---

void TKelvoMainFormFiles::BorrarRegistros() {
  bool can_close = true;
  // Two ways in: from a modify the record is already chosen, loaded and locked, so neither the
  // search nor the lock is repeated; from browsing both come first.
  const bool from_modify = Operacion == 2;
  bool chosen = true;
  if (from_modify) {
    Operacion = 3;
  } else {
    ActiveForm(false, true);
    // Set before the search so that TakeChosenRecord sees 3 and loads the record into the
    // controls; the user then sees what the question below is about.
    Operacion = 3;
    chosen = BusquedaRegistros();
  }
  if (QToolButton* remove = ToolButton(7)) remove->setDown(true);
  if (!chosen) {
    CancelarOperacion(200, can_close);
    return;
  }
  update();
  if (!from_modify && RegistroBloqueado(*F_Source)) {
    CancelarOperacion(200, can_close);
    return;
  }
  if (ActiveTime && EnabledGrabar) ActiveMessages();
  // Both the user's confirmation and OkAllowDelete must agree, and both come before the
  // transaction, so nothing waits for an answer while it is open.
  if (MessageDlg("Eliminar registro. Confirme su selección ?", mtConfirmation, mbYes | mbNo) != mrYes ||
      !OkAllowDelete(1)) {
    CancelarOperacion(200, can_close);
    return;
  }
  // Both values are read while the row still exists. The code serves the picture files, the key
  // finds the record in the recent list; without a KeyFieldName the two are the same.
  const std::string code = LocalMasterKey.empty() ? std::string() : F_Source->FieldByName(LocalMasterKey)->AsString();
  const std::string key = KeyFieldName.empty() ? code : F_Source->FieldByName(KeyFieldName)->AsString();
  try {
    TDataTransaction transaction(modules_.SistemaFiles.qzDataBaseI, SaveTables());
    DeleteFixPart();
    if (AllowImagenesExternas && !LocalMasterKey.empty()) DeleteImagenes(code);
    // A refusal by the leaf leaves the transaction uncommitted, which also takes back what
    // DeleteFixPart did.
    if (!DeleteOtros(1)) throw nuxtor::EAbort();
    // The edit that held the lock is ended first, so the delete starts from a row without pending
    // changes.
    F_Source->Cancel();
    F_Source->Delete();
    transaction.Commit();
  } catch (...) {
    // The row and what depends on it stay; the lock is let go.
    Pictures().Discard();
    CancelarOperacion(200, can_close);
    throw;
  }
  // The files go only after the commit: had they been removed earlier, a rollback would bring back
  // a record without its pictures.
  ApplyPictures();
  // SearchSource and the combo hold the same records in the same order, so one index serves both
  // and they must shrink together. AllowComboEdit keeps Url_UsersChange from taking the new
  // selection as a user's choice. Removing entry 1 of 3 leaves two, with entry 0 selected.
  const int index = SearchSource.indexOf(QString::fromStdString(key));
  if (index >= 0) {
    AllowComboEdit = true;
    SearchSource.removeAt(index);
    Url_Users->removeItem(index);
    Url_Users->setCurrentIndex(Url_Users->count() > 0 ? 0 : -1);
    AllowComboEdit = false;
  }
  CancelarOperacion(200, can_close);
}

// --- Search, previous and next, print ---

bool TKelvoMainFormFiles::ChooseRecord(std::string& code, std::string& text) {
  TLeafLookupRequest request;
  request.ClassName = LeafClassName();
  request.Caption = windowTitle().toUpper();
  request.AllowField = &ListComponent;
  request.TableSource = F_Source.get();
  request.TablePersistent = F_SourcePersistent;
  request.IndexSource = F_Source->IndexName();
  request.HideCostosInfo = LeafHideCostos();
  request.ToolMenu = [this](QMenu&) { LoadTools(); };
  const TLeafLookupResult chosen = LookupInLeaf(this, request);
  // The order picked in the browser is adopted even when no record was chosen, since this comes
  // before the code is tested.
  if (!chosen.NameIndex.empty() && chosen.NameIndex != F_Source->IndexName()) F_Source->SetIndexName(chosen.NameIndex);
  code = chosen.RecFile;
  text = chosen.RectText;
  return !code.empty();
}

bool TKelvoMainFormFiles::ChooseInsideInfo(std::string& code, std::string& text) {
  InsideInfo = true;
  bool chosen = false;
  try {
    chosen = ChooseRecord(code, text);
  } catch (...) {
    InsideInfo = false;
    throw;
  }
  InsideInfo = false;
  return chosen;
}

bool TKelvoMainFormFiles::BusquedaRegistros() {
  std::string code, text;
  const bool chosen = ChooseInsideInfo(code, text);
  // The record is loaded only once F_Source stands on it. Nothing chosen and a record no longer
  // found both give false, and the callers then cancel their operation.
  if (!chosen || !FindChosenRecord(code)) return false;
  TakeChosenRecord(code, text, true);
  return true;
}

bool TKelvoMainFormFiles::FindChosenRecord(const std::string& code) {
  nuxtor::TNUXTORTable& table = *F_Source;
  const std::string index = table.IndexName();
  // An empty index name already means the primary index, so nothing has to be switched or put
  // back.
  if (index.empty()) return table.FindKey({nuxtor::Variant(code)});
  // A code looked up on a name index finds nothing, or a record whose name
  // happens to read like the code.
  table.SetIndexName("");
  bool found = false;
  try {
    found = table.FindKey({nuxtor::Variant(code)});
  } catch (...) {
    table.SetIndexName(index);
    throw;
  }
  table.SetIndexName(index);  // the record found stays the current one
  return found;
}

void TKelvoMainFormFiles::TakeChosenRecord(const std::string& code, const std::string& text, bool full) {
  // A modify loads the record itself once its row is locked (the lock
  // rereads the row); loaded here too, it would be read twice.
  if (Operacion != 2) MoveDataU(Operacion == 1, full);
  InsertCombo(code, text);
}

void TKelvoMainFormFiles::SigAntRegistro(bool forwards) {
  // The record left is let go as it was before editing: nothing typed on
  // it is posted by the move.
  CancelEdit(F_Source.get());
  if (HasFixed) CancelEdit(F_SourceFix);
  if (forwards) {
    F_Source->Next();
  } else {
    F_Source->Prior();
  }
  // Going forwards tests the end and switches button 1, going back tests the beginning and
  // switches button 0. A move that did not hit the limit also enables the opposite button, since
  // there is now a record behind it.
  const bool at_end = forwards ? F_Source->Eof() : F_Source->Bof();
  SetButton(forwards ? 1 : 0, !at_end);
  if (!at_end) SetButton(forwards ? 0 : 1, true);
  // The statistics of the record just left are zeroed before the next one is loaded.
  CancelarOtros();
  bool can_close = true;
  // Each record moved to must get its own lock, as in ModificarRegistros; when it is refused the
  // window goes back to browsing.
  if (RegistroBloqueado(*F_Source)) {
    CancelarOperacion(200, can_close);
    return;
  }
  MoveDataU(false, true);
  ActiveForm(true, false);
}

void TKelvoMainFormFiles::ImprimirRegistro() {
  try {
    MasterServices().reportes(this, windowTitle().toStdString(), *F_Source, ListComponent);
  } catch (const std::exception&) {
    // A standard exception from the report service is replaced by this one message, so the
    // original cause does not reach the user.
    throw ErrorMessages(
        "La impresión no puede ser generada. Verifique que el dispositivo de impresión se encuentre  "
        "adecuadamente instalado.");
  }
}

// --- Cancel and close ---

void TKelvoMainFormFiles::CancelarOperacion(uint8_t mode, bool& can_close) {
  // Modes 0 and 1 ask, and only when a modify has changes; 200 and 250 end the operation without a
  // question. can_close is written only when the user refuses to leave in mode 1, so callers must
  // set it to true beforehand.
  if (Operacion == 2 && (mode == 0 || mode == 1) && IsModify()) {
    // A refusal returns with Operacion still 2, which is how Url_UsersChange learns that the user
    // wants to stay on the record.
    if (mode == 0 && MessageDlg("Cancelar sin guardar los cambios ? ", mtConfirmation, mbYes | mbNo) != mrYes) return;
    if (mode == 1 && MessageDlg("Salir sin guardar los cambios ? ", mtConfirmation, mbYes | mbNo) != mrYes) {
      can_close = false;
      DisabledMessages();
      return;
    }
  }
  Operacion = 0;
  ActiveForm(false, true);
  SetButton(2, true);
  SetSearchCaption("Búsqueda");
  for (int tag : {5, 6, 7})
    if (QToolButton* button = ToolButton(tag)) button->setDown(false);
  for (const int tag : button_tags_) {
    // Search, include, modify and delete (4 to 7), button 2 and the exit keep their state; the
    // rest, such as previous and next (0 and 1) and save (8), go off until an operation enables
    // them.
    if (tag == kExitTag || tag == 2 || (tag >= 4 && tag <= 7)) continue;
    SetButton(tag, false);
  }
  // Ending the edit drops what was not posted and lets go of the row's lock.
  CancelEdit(F_Source.get());
  if (HasFixed) CancelEdit(F_SourceFix);
  if (Settings()._MASTERTIMEACTIVE) DisabledMessages();
  CancelarOtros();
  ForceHint(QString());
}

bool TKelvoMainFormFiles::FormCloseQuery() {
  bool can_close = true;
  // Include and delete are asked about here in any case. A modify is left to CancelarOperacion
  // below, which asks only when something was changed.
  if (Operacion != 0 && !closing_by_timeout_) {
    if (Operacion == 1)
      can_close = MessageDlg("Abandonar Incluir ? ", mtConfirmation, mbYes | mbNo) == mrYes;
    else if (Operacion == 3)
      can_close = MessageDlg("Abandonar Borrar  ? ", mtConfirmation, mbYes | mbNo) == mrYes;
  }
  if (!can_close) return false;
  try {
    // An error while cancelling is reported but does not keep the window open; only a refused
    // question sets can_close to false.
    CancelarOperacion(1, can_close);
  } catch (...) {
    HandleApplicationException(std::current_exception());
  }
  return can_close;
}

// --- Recent records ---

void TKelvoMainFormFiles::InsertCombo(const std::string& code, const std::string& description) {
  // Adding or selecting an entry reports a change of the combo, which Url_UsersChange would take
  // as a request to modify that record; the flag makes it return at once.
  AllowComboEdit = true;
  Url_Users->setEnabled(true);
  const int index = SearchSource.indexOf(QString::fromStdString(code));
  if (index >= 0) {
    Url_Users->setCurrentIndex(index);
  } else {
    // The text and the code are appended together so that their positions agree: with two entries
    // present, the new record becomes index 2 in both lists. A code already listed is only
    // selected, and its shown text stays as it was.
    Url_Users->addItem(QString::fromStdString(description));
    SearchSource << QString::fromStdString(code);
    Url_Users->setCurrentIndex(Url_Users->count() - 1);
  }
  AllowComboEdit = false;
}

void TKelvoMainFormFiles::Url_UsersChange() {
  if (Url_Users->currentText().isEmpty() || Operacion == 3 || AllowComboEdit) return;
  const int index = Url_Users->currentIndex();
  if (index < 0 || index >= SearchSource.size()) return;
  if (Operacion == 2) {
    // Changes on the record being edited are asked about, never posted by
    // the move to another record.
    bool can_close = true;
    CancelarOperacion(0, can_close);
    if (Operacion == 2) return;
  }
  // The read lock is released on every way out, including a record that is not found and an
  // exception.
  const struct TLetGo {
    std::unique_ptr<nuxtor::TTableReadHold>& hold;
    ~TLetGo() { hold.reset(); }
  } let_go{chosen_hold_};
  try {
    // The stored codes are primary keys, so the lookup runs on the primary index. The user's order
    // is put back before the modify, so previous and next keep following it.
    OldIndex = F_Source->IndexName();
    F_Source->SetIndexName("");
    chosen_hold_ = std::make_unique<nuxtor::TTableReadHold>(F_Source->Handle());
    if (F_Source->FindKey({nuxtor::Variant(SearchSource[index].toStdString())})) {
      F_Source->SetIndexName(OldIndex);
      // The record chosen is loaded once, by the modify, after its lock.
      InCombo = true;
      // An include under way is dropped by the modify without a question, since ModificarRegistros
      // cancels with mode 250.
      ModificarRegistros();
    } else {
      F_Source->SetIndexName(OldIndex);
    }
  } catch (const std::exception&) {
  }
}

// --- Pictures ---

TRecordPictures& TKelvoMainFormFiles::Pictures() {
  if (!pictures_) {
    const TKelvoSettings& s = Settings();
    // The folder is worked out once, at the first picture operation; a later change of the data
    // path does not reach this object.
    pictures_ = std::make_unique<TRecordPictures>(PrefixImagen, s.DATABASEPATH + s.DATAPATH);
  }
  return *pictures_;
}

void TKelvoMainFormFiles::ManageImageForm(QWidget* control) {
  auto* imager = qobject_cast<TKelvoImager*>(control);
  TNewControl* entry = EntryOf(control);
  if (imager == nullptr || entry == nullptr) return;
  TImageLoadForm editor(this);
  editor.SetImager(*imager);
  if (editor.exec() != QDialog::Accepted) return;
  std::string extension = editor.ActualExtension.toStdString();
  // Marked first, because this also records the new extension in the entry, which SetPicture reads
  // below.
  MarkImage(0, control, extension);
  if (editor.Picture().empty()) {
    // The empty picture, drawn stretched.
    imager->Clear();
    TImagerOptions stretched;
    stretched.DrawStyle = TImagerDrawStyle::dsStretch;
    imager->SetOptions(stretched);
  } else {
    imager->SetPicture(editor.Picture(), entry->Extension);
    TImageLoadForm::LoadProperties(*editor.Imagen, *imager);
  }
}

void TKelvoMainFormFiles::MarkImage(int mode, QWidget* component, std::string& extension) {
  TNewControl* entry = EntryOf(component);
  if (entry == nullptr) return;
  if (mode == 1) {
    extension = entry->Extension;
    return;
  }
  // This marks the picture as changed. An earlier load failure is cleared because the new picture
  // replaces the one that failed, and an empty extension leaves the recorded one in place.
  entry->_Origen = "1";
  entry->LoadFailed = false;
  if (!extension.empty()) entry->Extension = extension;
}

bool TKelvoMainFormFiles::LoadImagenesFromDisco(std::string& extension, const std::string&, QWidget* imager) {
  TNewControl* entry = EntryOf(imager);
  if (entry == nullptr || LocalMasterKey.empty()) return false;
  // The code comes from the current row, so F_Source must already stand on the record whose
  // picture is wanted. The extension is handed back only when the load succeeds.
  const std::string code = F_Source->FieldByName(LocalMasterKey)->AsString();
  if (!Pictures().LoadImagenesFromDisco(*entry, code, GetSufixImagen())) return false;
  extension = entry->Extension;
  return true;
}

void TKelvoMainFormFiles::MoveImagenes(const std::string& code) {
  // Uses the list the mover filled in Store, so it must come after that step. The code is kept
  // because ApplyPictures may have to find the row again once the save is committed.
  Pictures().PlanMoveImagenes(Mover().LocalListaImage, ListComponent, code, SufixImagen);
  unwritten_code_ = code;
}

void TKelvoMainFormFiles::DeleteImagenes(const std::string& code) {
  Pictures().PlanDeleteImagenes(ListComponent, code, GetSufixImagen());
}

void TKelvoMainFormFiles::ApplyPictures() {
  // Tests the pointer instead of calling Pictures(), which would create the object just to find
  // nothing planned.
  if (!pictures_ || !pictures_->Pending()) return;
  const std::vector<TRecordPictures::TUnwritten> unwritten = pictures_->Apply();
  if (unwritten.empty()) return;
  // A picture that found no room on disk stays in the row.
  std::vector<std::string> folders;
  try {
    TDataTransaction transaction(modules_.SistemaFiles.qzDataBaseI, {F_Source.get()});
    if (!KeyFieldName.empty() && !unwritten_code_.empty()) {
      TTableStateGuard guard(*F_Source);
      F_Source->SetIndexName("");
      // Without the row there is nowhere to keep the pictures: the transaction ends uncommitted
      // and the warnings are skipped.
      if (!F_Source->FindKey({nuxtor::Variant(unwritten_code_)})) return;
    }
    F_Source->Edit();
    for (const TRecordPictures::TUnwritten& picture : unwritten) {
      nuxtor::TField* field = F_Source->FindField(picture.Field);
      if (field == nullptr) continue;
      field->SetAsBytes(PictureAsBmp(picture.Bytes));
      // Each folder is listed once, so two pictures that failed in the same folder give one
      // warning.
      if (std::find(folders.begin(), folders.end(), picture.Folder) == folders.end()) folders.push_back(picture.Folder);
    }
    F_Source->Post();
    transaction.Commit();
  } catch (...) {
    CancelEdit(F_Source.get());
    throw;
  }
  // Shown after the commit, so no message box holds the transaction open.
  for (const std::string& folder : folders) MessageDlg(ImagenNoGrabadaText(folder), mtWarning, mbOK);
}

std::vector<nuxtor::TNUXTORTable*> TKelvoMainFormFiles::SaveTables() {
  // The second entry is null without a fixed part, so whoever walks the list must accept null, as
  // CancelEdit does.
  return {F_Source.get(), HasFixed ? F_SourceFix : nullptr};
}

// --- Statistics ---

void TKelvoMainFormFiles::CancelarOtros() {
  // The buffer is zeroed at its full size and not emptied, so ActiveEstadisticas can decode it
  // even when no statistics were read.
  DataEstadistics.assign(TStatisticsRecord::kSize, 0);
  AllowPasar = false;
}

void TKelvoMainFormFiles::ActiveEstadisticas(bool hide_decimals, int last_column) {
  TStatisticsRequest request;
  request.currency = AssignMonedaLocal();
  request.hide_decimals = hide_decimals;
  request.title = TitleInfo;
  request.caption = "ESTADISTICAS " + TitleInfo;
  request.editable = EstadisticasDepartamento();
  request.last_column = last_column;
  // last_column is included: with 3, the titles of columns 0 to 3 are asked for, four in all.
  for (int column = 0; column <= last_column; ++column)
    request.column_titles.push_back(GetTitleEstadisticas(static_cast<uint8_t>(column)));
  // Must come before the decoding below, which reads the DataEstadistics buffer.
  GetDataEstadisticas(GetActiveCode());
  TStatisticsRecord record = TStatisticsRecord::FromBlob(
      std::string_view(reinterpret_cast<const char*>(DataEstadistics.data()), DataEstadistics.size()));
  request.values = record.CopyColumnsOut(last_column);
  // When the service answers false the buffer keeps its bytes. Otherwise the edited columns are
  // merged into the decoded record, so what lies outside them survives.
  if (!MasterServices().estadisticas(this, request)) return;
  record.CopyColumnsBack(last_column, request.values);
  const std::string bytes = record.ToBlob();
  DataEstadistics.assign(bytes.begin(), bytes.end());
}

// --- Text messages and links ---

std::string TKelvoMainFormFiles::OkMensajeria(char letter) {
  if (!Settings().AllowMensajes) {
    MessageDlg("Operación no disponible.", mtInformation, mbOK);
    return {};
  }
  std::string phones;
  for (int i = 1; i <= 5; ++i) {
    // The field name is put together from the letter and the number: letter C and 2 give
    // FC_MSGTEXTO2. Numbers the screen does not show as a text control are passed over.
    const TNewControl* entry = FindTitle(std::string("F") + letter + "_MSGTEXTO" + std::to_string(i));
    if (entry == nullptr || entry->_Tipo != kControlText || entry->Access == nullptr) continue;
    const std::string text = entry->Access->Text();
    // Trimming only decides whether the field is blank; the text is added as typed. A label Casa
    // with 555 becomes Casa@555 followed by a tab.
    if (QString::fromStdString(text).trimmed().isEmpty()) continue;
    phones += entry->LabelCapt + "@" + text + "\t";
  }
  if (phones.empty()) MessageDlg("No existen teléfonos asignados para el servicio.", mtInformation, mbOK);
  return phones;
}

void TKelvoMainFormFiles::EnviarMensajesDeTexto(const std::string& phones) {
  if (phones.empty()) return;
  std::string code;
  // The call also fills in the record's code, so it must finish before the service is called with
  // both.
  const int origin = GetOrigenMensaje(code);
  MasterServices().mensajes(this, phones, origin, code);
}

void TKelvoMainFormFiles::qzSendMailWeb(QWidget* control) {
  TNewControl* entry = EntryOf(control);
  auto* edit = qobject_cast<QLineEdit*>(control);
  auto* label = entry != nullptr ? qobject_cast<QLabel*>(entry->Label) : nullptr;
  if (edit == nullptr || label == nullptr) return;
  const TLinkKind kind = ClassifyLinkText(edit->text().toStdString());
  QFont font = label->font();
  QPalette palette = label->palette();
  // A label already showing what the text is keeps its look: restyling it
  // on every typed or loaded text relaid the screen out each time.
  const QColor shown = kind != TLinkKind::None ? QColor(0x00, 0x00, 0x80) : QColor(Qt::black);
  // The label's kind is kept beside its property: reading a dynamic
  // property looks through every declared one by name first.
  const int marked = kind == TLinkKind::None ? -1 : kind == TLinkKind::Mail ? 1 : 0;
  if (palette.color(QPalette::WindowText) == shown && font.underline() == (kind != TLinkKind::None) &&
      link_labels_.value(label, -1) == marked) {
    // The look may stay while the address changes, for example from one mail address to another;
    // the tool tip must follow because ClickMail opens what it says.
    if (kind != TLinkKind::None) label->setToolTip(edit->text());
    return;
  }
  if (kind != TLinkKind::None) {
    palette.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80));
    font.setUnderline(true);
    label->setCursor(Qt::PointingHandCursor);
    label->setToolTip(edit->text());
    label->setProperty(kLinkProperty, kind == TLinkKind::Mail ? 1 : 0);
    link_labels_.insert(label, marked);
  } else {
    palette.setColor(QPalette::WindowText, Qt::black);
    font.setUnderline(false);
    label->unsetCursor();
    // An invalid value removes the dynamic property, so ClickMail finds no tag and does nothing on
    // a label that is no longer a link.
    label->setProperty(kLinkProperty, QVariant());
    link_labels_.remove(label);
  }
  label->setPalette(palette);
  label->setFont(font);
  QCursor::setPos(QCursor::pos());
}

void TKelvoMainFormFiles::ClickMail(QWidget* label) {
  // Works from what qzSendMailWeb left on the label: the property tells mail (1) from web (0), and
  // the tool tip holds the text to open.
  const QVariant tag = label->property(kLinkProperty);
  if (!tag.isValid()) return;
  const TLinkKind kind = tag.toInt() == 1 ? TLinkKind::Mail : TLinkKind::Web;
  try {
    MasterServices().abrir_enlace(LinkTarget(label->toolTip().toStdString(), kind));
  } catch (const std::exception&) {
  }
}
