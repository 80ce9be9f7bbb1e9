// TKelvoAjustesForm: the worksheet framework and, with letter 'A', the
// stock count. The menu stores the letter (InitTipoOperacion), creates the
// window, which prepares its private working table at once, and asks
// NoShowModule whether to show it. "Iniciar" fills the sheet, the clerk
// types counts in the grid, "Totalizar" posts the changed rows.
//
// The window is thin: the working table is TWorksheetTable, the fill
// TWorksheetFill (the overridable slots of filling live there; a leaf hands
// its own through CreateFill), the grid's rules TWorksheetGridRules and
// "Totalizar" TWorksheetTotalizar.
//
// States: not prepared (OkInitFiles false: the window is not shown) → empty
// sheet → filled, unchanged ("Totalizar" disabled) → changed (MakeUpdate)
// → posted (back to empty); closing a changed sheet asks whether to keep it.
#pragma once

#include <functional>

#include <QDialog>
#include <QPointer>

#include <memory>
#include <string>
#include <vector>

#include "core/document_records.h"
#include "core/print_formats.h"
#include "core/widgets/eform.h"
#include "documents/worksheets/worksheet_table.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;
class IProductInfoWindow;
class IWorksheetFilter;
class IWorksheetPosting;
class TInterruptProbe;
class TKelvoDataModules;
class TWorksheetFill;
class TWorksheetGrid;
class TWorksheetModel;
class TWorksheetTotalizar;
class TCountPosting;
class TqzLoadDataForm;

class TKelvoAjustesForm : public TEForm {
  Q_OBJECT

 public:
  // The letter the next window is created for (the menu sets it first).
  static char TipoOperacion;
  static void InitTipoOperacion(char letter) { TipoOperacion = letter; }

  // `modules` outlives the window. Prepares the working table (messages 9,
  // 87, 88 leave OkInitFiles false).
  explicit TKelvoAjustesForm(TKelvoDataModules& modules, QWidget* parent = nullptr);
  ~TKelvoAjustesForm() override;

  // ---- Controls.
  QLabel* LabelTitulo = nullptr;
  QLabel* Label_Deposito = nullptr;
  QComboBox* DepositoSource = nullptr;
  QComboBox* LabelClasificacion = nullptr;
  QCheckBox* CheckTallaColor = nullptr;
  QCheckBox* CheckExistencia = nullptr;
  QPushButton* B_Iniciar015 = nullptr;
  QPushButton* B_Filtrar007 = nullptr;
  QPushButton* B_Totalizar013 = nullptr;
  QPushButton* B_Preliminar = nullptr;
  QPushButton* B_Fisico = nullptr;
  QPushButton* B_NuevaLectura = nullptr;
  QPushButton* B_Importar = nullptr;
  QPushButton* B_ReimprimirAjuste = nullptr;
  QPushButton* B_Inventario = nullptr;
  QPushButton* B_Detalle = nullptr;
  QPushButton* B_Borrar010 = nullptr;
  QPushButton* B_Salir = nullptr;
  TWorksheetGrid* KelvoGrid = nullptr;
  QLabel* LabelRegistros = nullptr;
  QWidget* PanelProgress = nullptr;
  QLabel* LabelUpdate = nullptr;
  QProgressBar* ProgressBar1 = nullptr;

  // ---- State.
  bool OkInitFiles = false;
  bool MakeUpdate = false;
  bool ReadingGrid = false;
  bool NoAllowSaveAjuste = false;
  bool HideReferencia = false;
  int FixField = 2;
  int TitElementos = 0;
  int TagDetallado = 0;
  double MaxPorcentCode = 0.2;
  std::vector<QString> HeaderTitle;  // "%5.5d" width + title per column
  TListaFormatos ListaFormatos;

  nuxtor::TNUXTORTable& DbLocalFile() { return sheet_.Table(); }
  TKelvoDataModules& Modules() { return modules_; }
  const std::string& NameFile() const { return sheet_.NameFile(); }
  // The fill, made by CreateFill on first use.
  TWorksheetFill& Fill();
  TWorksheetModel& Model() { return *model_; }
  TWorksheetTotalizar& Totalizar() { return *totalizar_; }
  int32_t DepSource() const { return dep_source_; }
  // The posting "Totalizar" runs, the count's own by default (none: it
  // refuses); not owned.
  void SetPosting(IWorksheetPosting* posting);
  // The inventory filter window, once registered; not owned.
  void SetFilter(IWorksheetFilter* filter);
  // The long loops' interrupt check (tests give their own clock).
  TInterruptProbe& Probe();

  // ---- Operations.
  Q_INVOKABLE bool NoShowModule(bool show_selector);
  virtual bool NoExistenImpuestos() { return false; }
  virtual int GetSourceOperation() { return 4; }
  virtual bool ActivarPuestoDeInventario() { return true; }
  virtual void GeneraFields();
  virtual void CleanTransaccion();
  virtual void DisplayCurrentBack(int rows, bool resize_rows);
  virtual void MakeFileAjuste();
  virtual void InitParametersAjuste();
  virtual void LoadIconosFromResource() {}
  virtual void InitTotalizar() {}
  // The header posting and printing receive, from the totals window.
  void LoadEncabezado(RegEncOperacion& header);
  void ResizeGrid();
  void EmptyFileAjuste();
  void B_Iniciar015Click();
  void B_Filtrar007Click();
  // "&Cargar": the purchase chosen in the purchase browser, once `proceed`
  // agrees; `item` runs on each visible item of that purchase whose product
  // exists (the items table and the product positioned) and answers whether
  // the sheet took it. Message 43 when an item was not taken. False when
  // nothing was loaded.
  bool CargarDesdeCompra(const std::function<bool()>& proceed,
                         const std::function<bool(nuxtor::TNUXTORTable& items)>& item);
  void B_Totalizar013Click();
  void B_Borrar010Click();
  void B_InventarioClick();
  void B_DetalleClick();
  void LabelClasificacionChange(int item);
  // A warehouse chosen in DepositoSource: every row re-read.
  void DepositoSourceCloseUp(int position);
  // Enables "Totalizar" and the tools that follow it.
  void EnableTotalizar(bool on);
  // Runs a sheet's apply (`run` gets the progress step) under the progress
  // panel when the sheet has more than 5 rows; a failure is shown, then
  // message 36, and the sheet stays. Answers whether the apply succeeded.
  bool RunSheetApply(const std::function<void(std::function<void()>)>& run);
  // Shows the progress panel ("Espere Leyendo ...") when forced or above 10.
  void ActiveProgressBar(int maximum, bool force);

  // ---- The count's tools (letter 'A').
  int32_t ActualReprint = 0;  // key of the adjustment reprinted last
  // Prints the sheet as it stands (preliminary) or reprints the posted
  // adjustment `reprint_key` through the kind's formats; a failed format
  // is offered again or skipped. Nothing in training mode or without
  // formats. Answers true.
  bool PrintTransaccion(bool preliminar, int32_t reprint_key);
  void B_PreliminarClick();
  void B_FisicoClick();
  void B_NuevaLecturaClick();
  void B_ImportarClick();
  void ReimprimirAjuste();
  // The import window while "Importar" shows it (tests drive it).
  TqzLoadDataForm* ImportWindow = nullptr;

 protected:
  // The fill a sheet works with; leaves give their own.
  virtual std::unique_ptr<TWorksheetFill> CreateFill();
  bool FormEventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void done(int result) override;
  // The title the product window gives `field` (empty when the field is
  // not configured).
  std::string ProductTitle(const char* field, int mode);

 private:
  void BuildControls();
  void InitFileAjustes();
  void LoadWarehouses();
  void AfterEdit();
  bool AskCancel();
  void FormClose();

  TKelvoDataModules& modules_;
  QPointer<QDialog> filtro_;  // "Filtrar"'s window, made on first use
  TWorksheetTable sheet_;
  std::unique_ptr<TWorksheetFill> fill_;
  std::unique_ptr<TWorksheetModel> model_;
  std::unique_ptr<TWorksheetTotalizar> totalizar_;
  std::unique_ptr<IProductInfoWindow> info_window_;
  std::unique_ptr<TInterruptProbe> probe_;
  std::unique_ptr<TCountPosting> count_posting_;  // the count's own posting
  IWorksheetPosting* posting_ = nullptr;
  char letter_ = 'A';
  int32_t dep_source_ = -1;  // the sheet's warehouse; -1 until chosen
  bool closed_ = false;
  bool selector_visible_ = false;
};

// Registers the count worksheet (letter 'A') with the window factory.
// REQUIRES: `modules` outlives the registration.
void RegisterAjustesForm(TKelvoDataModules& modules);
