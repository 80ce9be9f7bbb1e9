// TAutorizadosEditor: the customer screen's authorised persons. Shown, it
// opens the persons screen (TAutorizadosFile) on the stored customer's rows,
// or, while the customer is being included, on the user's work copy. The
// customer's save moves the work copy's persons into Sautorizados inside its
// transaction (GrabarAutorizados); only once that save is committed are the
// labels printed, the pictures copied to their final names and the work
// copy and its picture folder emptied. A save rolled back keeps the copy and
// its pictures for the next save (its rows released) and puts the charge
// lines' person numbers back. The rows are claimed for the customer before
// the move, so what a stop after the commit leaves is settled by the next
// open of the copy, never moved again.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "masters/autorizados_move.h"
#include "masters/customer_editors.h"

class TKelvoDataModules;

class TAutorizadosEditor : public TPersonsEditor {
 public:
  TAutorizadosEditor(TKelvoDataModules& modules, TCustomerEditors& editors);
  ~TAutorizadosEditor() override;

  // The customer code the customer screen shows (its FC_CODIGO control).
  std::function<std::string()> CustomerCode;
  // The person label formats (customer, person, flag, force); true when
  // none was printed.
  std::function<bool(const std::string&, const std::string&, bool, bool)> PrintLabels;
  // The move's progress: its row count first, then one call per row, then
  // the end (the customer screen's panel, shown above five rows).
  std::function<void(int)> ProgressBegin;
  std::function<void()> ProgressStep;
  std::function<void()> ProgressEnd;

  bool Show(QWidget* owner, const TCustomerEditorContext& context) override;
  bool Shown() const override { return shown_; }
  // Empties the work copy (when open) and its picture folder.
  void CleanList() override;
  void GrabarAutorizados(nuxtor::TNUXTORTable& persons, const std::string& code) override;
  void SaveCommitted() override;
  void SaveRolledBack() override;

  // The numbers of the last move not yet committed (provisional -> final).
  const TPersonNumbers& Moved() const { return moved_; }

 private:
  bool OpenWorkCopy();
  void EmptyWorkCopy();

  TKelvoDataModules& modules_;
  TCustomerEditors& editors_;
  std::unique_ptr<nuxtor::TNUXTORTable> work_;
  TPersonNumbers moved_;
  std::string moved_customer_;
  std::vector<std::string> picture_fields_;
  bool shown_ = false;
  // The work pictures' folder was emptied and the persons screen, the only
  // one that puts files there, has not been shown since: stepping through
  // customers need not list the folder again for every one.
  bool folder_clean_ = false;
};
