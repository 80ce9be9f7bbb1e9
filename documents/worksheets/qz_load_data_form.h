// TqzLoadDataForm ("Importar Transacción"): the window of TCollectorImport.
// The clerk describes the collector file's layout once per settings number
// (general page, fields page; kept in "ExportConfig" + n + ".CFG"), reads
// the file ("&Inicio"), looks at the entries and their serials, and hands
// them to the caller ("&Procesar"). Products that do not exist or keep no
// stock are listed in red.
//
// A damaged settings file gives its message and the window opens on the
// general settings page; a damaged collector file gives its message and
// no entry.
#pragma once

#include <memory>
#include <optional>

#include "core/widgets/eform.h"
#include "documents/worksheets/collector_import.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class TKelvoDataModules;

class TqzLoadDataForm : public TEForm {
  Q_OBJECT

 public:
  enum TPage { kGeneral = 0, kFields = 1, kLoad = 5, kSerials = 6 };

  // `number` is the settings number; `modules` outlives the window.
  TqzLoadDataForm(int number, TKelvoDataModules& modules, QWidget* parent = nullptr);
  ~TqzLoadDataForm() override;

  // Set by the caller before showing.
  bool CostoInclude = false;
  bool SerialesInclude = false;
  // Applies the two flags to the controls; called after setting them.
  void ApplyIncludes();

  // ---- Results.
  bool OkIncludeRecord = false;
  std::vector<TNodoImportacion>& ListaItems();
  const std::vector<TNodoAjusteSerial>& ListaSeriales() const;
  // Moves the source file aside (".BAK").
  bool RenameFileImportacion();
  // The list shown again after processing: start and process disabled.
  void ShowAsResult();

  // ---- Controls.
  QStackedWidget* Pages = nullptr;
  QLineEdit* EditCarpeta = nullptr;
  QLineEdit* EditArchivo = nullptr;
  QComboBox* ComboLongSeparador = nullptr;
  QLineEdit* EditSeparador = nullptr;
  QComboBox* ComboClave = nullptr;
  QComboBox* ComboDecimal = nullptr;
  QComboBox* ComboDecimales = nullptr;
  QComboBox* ComboCodigo = nullptr;
  QComboBox* ComboCantidad = nullptr;
  QComboBox* ComboLote = nullptr;
  QComboBox* ComboTalla = nullptr;
  QComboBox* ComboSerial = nullptr;
  QComboBox* ComboCosto = nullptr;
  QLabel* LabelSerial = nullptr;
  QLabel* LabelCosto = nullptr;
  QPushButton* B_Siguiente = nullptr;
  QPushButton* B_Anterior = nullptr;
  QPushButton* B_AceptarCampos = nullptr;
  QPushButton* B_Configuracion = nullptr;
  QPushButton* B_Inicio = nullptr;
  QPushButton* B_Procesar = nullptr;
  QPushButton* B_Seriales = nullptr;
  QPushButton* B_Salir = nullptr;
  QPushButton* B_AceptarSeriales = nullptr;
  QTableWidget* ListaItemsView = nullptr;
  QTableWidget* ListaSerialesView = nullptr;
  QLabel* LabelTotal = nullptr;

  // The one click handler, by the button's tag.
  void ButtonClick(int tag);
  TCollectorSettings CurrentSettings() const;

 private:
  void BuildControls();
  void LoadSettings(const TCollectorSettings& settings);
  void ShowPage(int page);
  void Leer();
  void FillList();
  void LongSeparadorChange();

  int number_;
  TKelvoDataModules& modules_;
  std::unique_ptr<ICollectorCatalog> catalog_;
  std::unique_ptr<TCollectorImport> import_;
  std::vector<TNodoImportacion> empty_;
};
