// TKelvoAjustesPreciosForm: the price sheet (letter 'C'). The clerk picks a
// kind of adjustment, fixes its amounts per price level ("Fijar Ajustes"),
// fills the sheet with the new prices computed (TPriceSheetFill) and
// applies it with "&Totalizar" (TPriceSheetApply, all or nothing): a
// failure keeps the sheet, so applying again never compounds the change.
#pragma once

#include <array>

#include "documents/worksheets/kelvo_ajustes_form.h"
#include "documents/worksheets/price_adjuster.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class TKelvoCostosForm;
class TPriceSheetFill;
class TKelvoNumberEdit;

class TKelvoAjustesPreciosForm : public TKelvoAjustesForm {
  Q_OBJECT

 public:
  // The menu has set the letter 'C' first.
  explicit TKelvoAjustesPreciosForm(TKelvoDataModules& modules, QWidget* parent = nullptr);

  QComboBox* ListAjustesDisponibles = nullptr;
  QPushButton* B_Incrementos026 = nullptr;  // "Fijar Ajustes"
  QPushButton* B_Cargar011 = nullptr;       // "&Cargar": the items of one purchase
  QPushButton* B_Excel = nullptr;           // "Importar Excel"
  QCheckBox* CheckImpuestos = nullptr;      // "Mostrar  precio con impuesto incluido"
  QComboBox* Combo_Moneda = nullptr;        // "Moneda :", shown with currencies
  TKelvoNumberEdit* Edit_FactorCambio = nullptr;
  QComboBox* Combo_Presentaciones = nullptr;
  // "Tipo de Productos :" by FI_PRECIOLISTA, shown when that field is
  // configured: "Incremento Automático" (false), "Incremento Manual"
  // (true), "Todos los Productos".
  QComboBox* ComboTipo = nullptr;
  // The parameter panel.
  QGroupBox* PanelAjuste = nullptr;
  std::array<QLabel*, kPriceLevels> LEdit_Precio{};
  std::array<QLineEdit*, kPriceLevels> Edit_Precio{};
  std::array<QCheckBox*, kPriceLevels> ActivarPrecio{};
  std::array<QComboBox*, kPriceLevels> ComboPrecio{};
  QButtonGroup* GroupCosto = nullptr;
  QCheckBox* CheckRedondeo = nullptr;
  QComboBox* Ajuste_TipoRedondeo = nullptr;
  QPushButton* B_Aceptar = nullptr;
  QPushButton* B_Cancelar = nullptr;

  int TipoAjuste = 0;
  int IndexAjusteCambio = -1;
  int IndexAjusteCompuestoBs = -1;
  int IndexAjusteCompuestoDlr = -1;
  bool NoChangeMade = true;

  // The panel's inputs as the fill and the computation take them.
  TPriceAdjustInputs Inputs() const;
  bool ActivarPuestoDeInventario() override { return false; }
  void GeneraFields() override;
  void CleanTransaccion() override;
  void MakeFileAjuste() override;
  // The price fill, set from the window's choices.
  TPriceSheetFill& PriceFill();
  void InitTotalizar() override;
  // Asks whether to go on when no parameters were fixed; true to go on.
  bool ProcessSinAlterar();
  void B_Cargar011Click();
  // The exchange-factor kind needs a currency other than the local one.
  bool OkFactordeCambio();
  void ListAjustesDisponiblesChange(int kind);
  // A currency chosen in the look-up: its factor, and a filled sheet
  // emptied and filled again for it.
  void MonedaCloseUp();
  // "Fijar Ajustes": shows the panel titled with the kind.
  void B_Incrementos026Click();
  // The panel's "&Aceptar" (the parameters count) or "&Cancelar".
  void PanelAjusteClose(bool accept);
  void IniciarPrecios();
  // "&Totalizar": asks, applies the whole sheet; success empties it
  // (message 86), a failure keeps it (message 36).
  void TotalizarPrecios();
  // Enter or a double click on the price column: the calculator on the
  // row; accepted, the row takes its prices.
  bool ActiveCostos(int row);
  TKelvoCostosForm* KelvoWorkPrecios = nullptr;
  // "Preliminar": the sheet's report previewed with its progress window.
  void B_PreliminarPrecios();
  // "Importar Excel": the spreadsheet import, modal; the sheet reads
  // nothing back from it.
  void B_ExcelClick();

  // Refused while the parameter panel is shown (it is answered first).
  void done(int result) override;

 protected:
  std::unique_ptr<TWorksheetFill> CreateFill() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildPriceControls();
  void LoadMonedas();
  // The chosen currency is the local one (or none is chosen).
  bool MonedaLocal() const;
  bool calculator_cancelled_ = false;
  bool CompositeKind() const { return TipoAjuste == IndexAjusteCompuestoBs || TipoAjuste == IndexAjusteCompuestoDlr; }
};

// Registers the sheet under "TKelvoAjustesPreciosForm".
// REQUIRES: `modules` outlives the registration.
void RegisterAjustesPreciosForm(TKelvoDataModules& modules);
