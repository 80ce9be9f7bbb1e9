// TqzCargaExcelForm ("Importar de Excel"): the clerk opens a workbook,
// chooses the key column, the first row and the price (and lot) columns,
// and "Cargar Datos" reads the rows into the review window. A layout is
// kept per user in the metrics folder (".xdp") and loaded again from the
// command menu. The sheet read is shown in a read-only preview while the
// workbook is open.
#pragma once

#include <QString>

#include <array>
#include <functional>
#include <vector>

#include "core/widgets/eform.h"
#include "documents/worksheets/spreadsheet_import.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TKelvoDataModules;
class TqzItemExcelForm;

class TqzCargaExcelForm : public TEForm {
  Q_OBJECT

 public:
  // `modules` with the inventory area open; it outlives the window.
  explicit TqzCargaExcelForm(TKelvoDataModules& modules, QWidget* parent = nullptr);
  ~TqzCargaExcelForm() override;

  // The two currency choices named and enabled when the company has an
  // exchange factor.
  void InitMonedas();

  // The file dialogs; replaced in tests. Empty means cancelled.
  std::function<QString()> ChooseWorkbook;
  std::function<QString()> ChooseLayout;
  // Shows the review window (modal by default).
  std::function<void(TqzItemExcelForm&)> ShowReview;

  // The one handler of the three buttons, by tag: 1 "Cargar Hoja",
  // 2 "Cargar Datos", 3 "Cancelar".
  void B_Cargar011Click(int tag);
  void CargarLibro(const QString& path);
  // A column or row combo closed up: the row list or the reference labels.
  void ComboCodCCloseUp(QComboBox* combo);
  SpreadsheetLayout CurrentLayout() const;
  void EnviarLista();
  // The layout file of `path` applied; false (combos emptied) on an error.
  bool LoadLayoutFile(const QString& path);
  void LoadConfigExcel() override;
  void SaveConfigExcel() override;
  void B_Guardar001Click();
  void Check_incluirLotesClick();
  void ClearCombos();

  const WorkbookSheet& Sheet() const { return sheet_; }
  const std::vector<int>& KeyRows() const { return rows_; }

  QButtonGroup* Group_Tipo = nullptr;
  QLabel* L_ComboCod = nullptr;
  QComboBox* ComboCodC = nullptr;
  QComboBox* ComboCodF = nullptr;
  QLabel* LComboCod = nullptr;
  std::array<QComboBox*, kImportPriceLevels> ComboPreC{};
  std::array<QLabel*, kImportPriceLevels> LComboPre{};
  QCheckBox* Check_incluirLotes = nullptr;
  QComboBox* ComboLotesC = nullptr;
  QComboBox* ComboLotesPC = nullptr;
  QLabel* LComboLotes = nullptr;
  QLabel* LComboLotesP = nullptr;
  QButtonGroup* RadioMonedas = nullptr;
  QWidget* PanelCeldas = nullptr;
  QPushButton* B_Cargar011 = nullptr;
  QPushButton* B_Mostrar = nullptr;
  QPushButton* B_Cancel002 = nullptr;
  QPushButton* B_Salir = nullptr;
  QWidget* PanelConfig = nullptr;
  QLineEdit* Edit_Archivo = nullptr;
  QPushButton* B_Guardar001 = nullptr;
  QPushButton* B_Salir007 = nullptr;
  // The sheet's read-only preview (rows 1-500, columns A-Z).
  QDialog* Preview = nullptr;

 protected:
  void LoadConfigInfo() override;

 private:
  void BuildControls();
  void ShowPreview();
  void ClosePreview();
  void UpdateReference(int column, QLabel* label);
  void SetWorkbookOpen(bool open);

  TKelvoDataModules& modules_;
  WorkbookSheet sheet_;
  std::vector<int> rows_;
  QString file_;
};

