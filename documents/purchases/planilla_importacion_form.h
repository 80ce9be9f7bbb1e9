// TKelvoPlanillaImportacionForm: the general import cost sheet of a
// purchase ("Costos y Gastos Generales de Importación"), thin over
// ImportSheet: the local column left and the foreign column right in a
// scroll box, the two totals above, "&Aceptar" and "&Borrar". Each edit's
// tag is its cell. Shown read-only from a stored image through the window
// factory (properties Planilla, the 544-byte image, and SoloConsulta).
#pragma once

#include <array>

#include "core/widgets/eform.h"
#include "documents/purchases/import_sheet.h"

class QLabel;
class QPushButton;
class QScrollArea;
class TKelvoNumberEdit;

class TKelvoPlanillaImportacionForm : public TEForm {
  Q_OBJECT

 public:
  explicit TKelvoPlanillaImportacionForm(QWidget* parent = nullptr);
  ~TKelvoPlanillaImportacionForm() override;

  ImportSheet& Sheet() { return sheet_; }

  // Edit + cell number; null for the cells without an edit (1, 3, 11, 13).
  std::array<TKelvoNumberEdit*, kLineasPlanilla> Edits{};
  QScrollArea* BackScroll = nullptr;
  QLabel* Label_MonedaNacional = nullptr;
  QLabel* Label_Nacional = nullptr;
  QLabel* Label_MonedaExtranjera = nullptr;
  QLabel* Label_Extranjera = nullptr;
  QPushButton* B_Aceptar001 = nullptr;
  QPushButton* B_Borrar010 = nullptr;

  // Every edit shows its cell; the totals their values.
  void InitTabladeValores();
  void Edit0Exit(int tag);
  void B_Borrar010Click();
  // Every edit disabled: a stored sheet shown for reading.
  void DisableControles();
  // A stored sheet to show (its number, factor and cells).
  void LoadStored(const RegPlanillaImportacion& stored);

 protected:
  void showEvent(QShowEvent* event) override;
  bool FormEventFilter(QObject* watched, QEvent* event) override;

 private:
  ImportSheet sheet_;
  bool in_panel_ = false;
};

// Registers both import sheets with the window factory (RegisterPurchaseWindows
// does so at start-up).
void RegisterImportSheets();
