// TKelvoActiveMesesForm, "Activando periodos Anteriores": lists the closed
// periods (core/past_periods.h) sorted by their period key, one line per
// period with its name, "Del : <start> Al <end>" and its folder. With
// single selection "&Aceptar" hands back the period's folder and dates;
// with multiple selection the ProcesarDirectorio texts of every selected
// line, in list order.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/past_periods.h"
#include "core/widgets/eform.h"

class QAction;
class QPushButton;
class QTreeWidget;

class TKelvoActiveMesesForm : public TEForm {
  Q_OBJECT

 public:
  explicit TKelvoActiveMesesForm(QWidget* owner = nullptr);

  // Lists the periods; false when there is none (the list stays disabled).
  bool ActivePeriodos();
  void B_Aceptar001Click();
  void FileListClick();
  // Tag 1 selects every line, tag 0 none.
  void Marcartodos1Click(int tag);
  // Multiple selection for callers that pick several periods.
  void SetMultiSelect(bool multiple);

  QTreeWidget* FileList = nullptr;
  QPushButton* B_Aceptar001 = nullptr;
  QPushButton* B_Cancelar = nullptr;
  QAction* Marcartodos1 = nullptr;
  QAction* Desmarcartodos1 = nullptr;

  std::vector<TNodoHistorico> Nodos;  // one per line, in list order
  bool NoLoadPath = false;            // the caller only wants the dates
  std::string SourcePeriodo;
  std::string PathReturn;
  TDateTime FActualInit = 0;
  TDateTime FFinalInit = 0;
  // Closes the customer, supplier and inventory-document tables before
  // another period's tables are used.
  std::function<void()> CloseTables;

 protected:
  void showEvent(QShowEvent* event) override;
};
