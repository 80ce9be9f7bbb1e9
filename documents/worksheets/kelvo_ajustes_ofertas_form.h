// TKelvoAjustesOfertasForm: the offer sheet (letter 'E'). Gives many
// products at once the same offer or presentation: the clerk picks its kind
// and common data, fills the sheet ("Iniciar", or "&Cargar" from a
// purchase's items) and "Totalizar" writes one offer row per product, all
// or nothing (TOfferSheetApply). The advanced panel holds the offer's dates,
// hours, weekdays and limit, and a page that removes every offer bearing a
// description.
#pragma once

#include <memory>

#include "inventory/editors/offers.h"
#include "documents/worksheets/kelvo_ajustes_form.h"
#include "documents/worksheets/offer_sheet_rules.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QStackedWidget;
class TKelvoCostosForm;
class TKelvoNumberEdit;

class TKelvoAjustesOfertasForm : public TKelvoAjustesForm {
  Q_OBJECT

 public:
  // The menu has set the letter 'E' first.
  explicit TKelvoAjustesOfertasForm(TKelvoDataModules& modules, QWidget* parent = nullptr);

  // ---- Top panel.
  QComboBox* ListAjustesDisponibles = nullptr;
  QLineEdit* Edit_OfertaName = nullptr;
  QCheckBox* CheckExclusiva = nullptr;
  TKelvoNumberEdit* Edit_Comision = nullptr;
  TKelvoNumberEdit* Edit_Descarga = nullptr;
  TKelvoNumberEdit* Edit_MontoOferta = nullptr;
  QPushButton* B_Incrementos025 = nullptr;  // "&Avanzado"
  QPushButton* B_Cargar011 = nullptr;
  QPushButton* B_Eliminar018 = nullptr;
  // ---- Advanced panel: page 0 the offer's validity, page 1 the deletion.
  QWidget* PanelAvanzado = nullptr;
  QStackedWidget* PageAvanzado = nullptr;
  QLineEdit* FechaInicio = nullptr;
  QLineEdit* FechaFinal = nullptr;
  QLineEdit* HoraInicio = nullptr;
  QLineEdit* HoraFinal = nullptr;
  QComboBox* BoxAM = nullptr;
  QComboBox* BoxPM = nullptr;
  TKelvoNumberEdit* EditLimitada = nullptr;
  QListWidget* CheckListBox1 = nullptr;
  QPushButton* B_AceptarAvanzado001 = nullptr;
  QLineEdit* EditOferta = nullptr;
  QPushButton* B_Ofertas = nullptr;
  QComboBox* LComboOfertas = nullptr;
  QProgressBar* MeterOferta = nullptr;
  QPushButton* B_Elim001 = nullptr;
  QPushButton* B_Cancel002 = nullptr;

  TOfferSheetKind TipoAjuste = TOfferSheetKind::Precio;
  bool HasRead = false;

  // Answers whether the sheet is ready (the menu shows it when true).
  Q_INVOKABLE bool NoShowModule(bool show_selector);
  bool ActivarPuestoDeInventario() override { return false; }
  void GeneraFields() override;
  void InitTotalizar() override;
  void MakeFileAjuste() override;
  void ListAjustesDisponiblesChange(int index);
  // "Totalizar": the offer written for every product of the sheet.
  void TotalizarOfertas();
  // "&Cargar": the products of one purchase's items.
  void B_Cargar011Click();
  // "&Avanzado" (page 0) and "&Eliminar" (page 1).
  void B_Incrementos025Click(int page);
  void CerrarAvanzado();
  void B_OfertasClick();
  void B_Elim001Click();
  void CheckListBox1Click(int item);
  // The sheet's common data as the controls hold it.
  TOfferSheetData Datos() const;
  // The calculator on row `row` (Enter or a double click on the offer
  // column, for every kind but the discount): the row's cost record is
  // edited there; accepted, the row keeps it and its price 1 without tax
  // becomes the row's offer. False when the column offers no calculator.
  bool ActiveCostos(int row);
  // The calculator the rows share (a child of the sheet).
  TKelvoCostosForm* KelvoWorkPrecios = nullptr;

 protected:
  std::unique_ptr<TWorksheetFill> CreateFill() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildOfferControls();
  void ShowWeekdays();
  TOfferSheetRules Rules() const;
  TWeekdayList weekdays_;
  bool calculator_cancelled_ = false;
};

// Registers the sheet under "TKelvoAjustesOfertasForm".
// REQUIRES: `modules` outlives the registration.
void RegisterAjustesOfertasForm(TKelvoDataModules& modules);
