// TKelvoPlanillaImportacionItemsForm: the import cost sheet of one purchase
// line ("Planilla de Importación"), thin over ImportItemSheet: the 21 cost
// cells (an expense as amount or percentage of the general sheet), the
// line's quantity, sheet and file numbers, six foreign sale prices with
// their margins laid out by TPriceRowsLayout, and the four totals. Shown
// read-only from a stored image through the window factory (properties
// Planilla, SoloConsulta, NMaxIndex).
#pragma once

#include <array>
#include <memory>

#include "core/widgets/eform.h"
#include "documents/purchases/import_item_sheet.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class TKelvoNumberEdit;
class TKelvoPlanillaImportacionForm;

class TKelvoPlanillaImportacionItemsForm : public TEForm {
  Q_OBJECT

 public:
  explicit TKelvoPlanillaImportacionItemsForm(QWidget* parent = nullptr);
  ~TKelvoPlanillaImportacionItemsForm() override;

  static constexpr int Index_Cambio = 0;
  static constexpr int Index_CostoFOB = 1;
  // The price rows the next sheets lay out (6, or 4 for a lot line).
  static void NMax_Index(int n) { NMaxPrices = n; }
  static inline int NMaxPrices = 6;

  ImportItemSheet& Sheet() { return sheet_; }
  // The general sheet "&Planilla General" opens (the purchase's); null: one
  // of this sheet's own is made on first use.
  TKelvoPlanillaImportacionForm* General = nullptr;

  std::array<TKelvoNumberEdit*, kLineasPlanilla> Edits{};
  TKelvoNumberEdit* Edit_Cantidad = nullptr;
  QLineEdit* Edit_Planilla = nullptr;
  QLineEdit* Edit_Expendiente = nullptr;
  QGroupBox* GroupItems = nullptr;
  QScrollArea* ScrollPrices = nullptr;
  QScrollArea* BackScroll = nullptr;
  std::array<QLabel*, 6> LEdit_Precio{}, LEdit_Utilidad{};
  std::array<TKelvoNumberEdit*, 6> Edit_Precio{}, Edit_Utilidad{};
  QLabel* Label_MonedaNacional = nullptr;
  QLabel* Label_Nacional = nullptr;
  QLabel* Label_MonedaExtranjera = nullptr;
  QLabel* Label_Extranjera = nullptr;
  QLabel* Label_MonedaNacionalUnitario = nullptr;
  QLabel* Label_NacionalUnitario = nullptr;
  QLabel* Label_MonedaExtranjeraUnitario = nullptr;
  QLabel* Label_ExtranjeraUnitario = nullptr;
  QPushButton* B_Aceptar001 = nullptr;
  QPushButton* B_Borrar010 = nullptr;
  QPushButton* B_General028 = nullptr;

  // Shows the model: cells, quantity, numbers, prices, margins, totals.
  void InitTabladeValores();
  void Edit0Exit(int tag);
  void Edit2Enter(int tag);
  void Edit_Precio1Exit(QObject* sender);
  void B_General028Click();
  void B_Borrar010Click();
  // The line's sheet cleared, the factor kept.
  void ClearSelection();
  // Prices 2 to 6 stay visible only when `show` and they were.
  void HidenPrices(bool show);
  // The price area collapsed and disabled (`off`), or restored.
  void DesactivarPreciosDeVenta(bool off);
  void DisabledControles();
  const TPriceRowsLayout& Layout() const { return layout_; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool FormEventFilter(QObject* watched, QEvent* event) override;

 private:
  // The price rows placed by NMaxPrices and the level names.
  void Activar();
  void ShowMargin(int k);

  ImportItemSheet sheet_;
  TPriceRowsLayout layout_;
  QWidget* prices_box_ = nullptr;
  std::unique_ptr<TKelvoPlanillaImportacionForm> own_general_;
  int initial_height_ = 0;
  int cells_height_ = 0;  // the cost cells' scroll area showing them all
  bool refreshing_ = false;
};
