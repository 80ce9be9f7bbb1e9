// TKelvoCargoAutomatico ("Cargos Fijos"): a customer's automatic charges on
// screen, a leaf of the related-items window in its charges mode (2, no
// line limit). The lines and the rows they become are TChargeLines'; this
// window shows them, takes the clerk's values in the inline editor (status,
// instalments, instalments billed, quantity, price level) and in the
// advanced panel (discount, authorised person, customer of a batch line),
// and holds the customer-level settings (frequency, cut-off day, currency,
// last cut).
//
// Three owners: the customer screen (through CargoAutomaticoEditor below,
// installed at start-up), the customer browser (registered by class, read
// only) and the batch window (FromCargos: the document kind, the extra
// lines and three run options, read back as TBatchOptions).
#pragma once

#include <memory>
#include <string>

#include "documents/batch/batch_lines.h"
#include "documents/batch/charge_lines.h"
#include "inventory/pricing/windows/sustitutos_form.h"
#include "masters/customer_editors.h"

class QCheckBox;
class QComboBox;
class QSpinBox;
class TKelvoDateEdit;
class TKelvoDataModules;

class TKelvoCargoAutomatico : public TSustitutosForm {
  Q_OBJECT

 public:
  explicit TKelvoCargoAutomatico(TKelvoDataModules& modules, QWidget* parent = nullptr);
  ~TKelvoCargoAutomatico() override;

  // --- Set by the owner before showing ---
  std::string KeyCliente;
  std::string TitCode = "Código";
  std::string TitDescr = "Descripción";
  std::string SourcePathAutorizado;
  uint8_t _Operation = 0;
  bool ActiveMonedasCliente = false;
  bool ActiveAutorizados = false;
  bool FromCargos = false;      // the batch window's variant
  bool FromVentasLote = false;  // shown from the batch window's "&Avanzado"
  bool ActivarChange = true;    // false while the document kinds are rebuilt
  std::string KeyAutorizado;    // the person picked in the advanced panel

  TChargeLines& Lines() { return lines_; }

  void LoadDataCargo(const std::string& code);
  void SaveDataCargo(nuxtor::TNUXTORTable& charges, const std::string& code);
  void RebuildDataCargo(nuxtor::TNUXTORTable& charges, const std::string& code);
  void CleanList();

  // The customer-level settings as the controls hold them.
  int Frecuencia() const;
  void SetFrecuencia(int item);
  int Moneda() const;  // 0 "Nacional", 1 "Extranjera"
  void SetMoneda(int moneda);
  bool Extranjera() const;  // the prices shown are the foreign ones
  // What a batch run reads of the batch variant.
  TBatchOptions BatchOptions() const;

  // The customer browser's opening: properties read, the charges loaded;
  // without a visible charge, message 0 instead of the window.
  int exec() override;

  // --- Controls ---
  TKelvoDateEdit* UltimoCorte = nullptr;
  QLabel* LabelUltimoCorte = nullptr;
  QLabel* LabelFrecuencia = nullptr;
  QComboBox* FrecuenciaCorte = nullptr;
  QLabel* LabelDiaCorte = nullptr;
  QSpinBox* DiaCorte = nullptr;
  QLabel* Label_MonedaCargos = nullptr;
  QComboBox* ComboMonedas = nullptr;
  QLabel* LabelItems = nullptr;
  QPushButton* B_Avanzado = nullptr;
  QComboBox* EditActive = nullptr;
  QLineEdit* EditCuotas = nullptr;
  QLineEdit* EditCuotasPagadas = nullptr;
  QComboBox* ComboPrecio = nullptr;
  QFrame* PanelAvanzadoAuto = nullptr;
  QLineEdit* Edit_Descuento = nullptr;
  QLabel* LabelAutorizado = nullptr;
  QLineEdit* EditAutorizado = nullptr;
  QToolButton* B_Autorizado = nullptr;
  QLabel* LabelCliente = nullptr;
  QLineEdit* EditCliente = nullptr;
  QToolButton* B_Cliente = nullptr;
  QPushButton* B_Aceptar = nullptr;
  QPushButton* B_Cancelar = nullptr;
  QCheckBox* CheckCargosNormales = nullptr;
  QCheckBox* CheckAdelantos = nullptr;
  QCheckBox* CheckUpdate = nullptr;

  // --- The slots and handlers replaced ---
  void BuildNodo() override;
  void TotalizarCosto() override;
  void EnabledList() override;
  void DisableList() override;
  void FormShow() override;
  bool FormCloseQuery() override;
  void B_Incluir009Click(int tag) override;
  void ListSustitutosDrawItem(QPainter& painter, int index, const QRect& rect, bool selected) override;
  // "&Avanzado": the advanced panel of the selected line.
  void ShowAvanzado();
  // "&Aceptar" (true) or "&Cancelar" of the advanced panel.
  void CloseAvanzado(bool accept);

 protected:
  bool FormEventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void PlaceControls();
  void HideDatosFromLotes();
  void ChooseAutorizado();
  void ChooseCliente();
  // The product's description, cost record and decimals (none: missing).
  std::optional<TChargeProduct> Product(const std::string& code);
  std::string PersonName(int32_t code);
  void UpdateAvanzado();

  TKelvoDataModules& data_;
  TChargeLines lines_;
  bool shown_once_ = false;
};

// The customer screen's charges editor over one TKelvoCargoAutomatico owned
// by `owner`.
std::unique_ptr<TChargesEditor> CargoAutomaticoEditor(TKelvoDataModules& modules, QWidget* owner);

// Registers "TKelvoCargoAutomatico" for the customer browser and installs
// the customer screen's editor.
void RegisterCargoAutomatico(TKelvoDataModules& modules);
