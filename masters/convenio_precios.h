// TKelvoConvenioPrecios ("Convenio de Precios y Descuentos"): a customer's
// price and discount agreements on screen, a leaf of the related-items
// window in its agreements mode (3, no line limit). The lines, their values
// and the rows they become are agreement_rules.h's; this window only shows
// them, takes the clerk's choices and drives the customer's excluded
// payment forms ("&Formas Pago").
//
// A line is added by kind: a product typed in EditDesde, a category chosen
// in CategoriaLookUp, or the one general line. The base's inclusion looks
// every code up in the product table, so this window adds its lines itself.
// Enter on a line opens its editor (price or discount, the value as an
// amount or with "%", the date); the value is read when the editor closes
// and refused with a message when it cannot hold (the line stays as it
// was).
//
// The customer screen reaches it through TAgreementsEditor
// (ConvenioPreciosEditor below): loaded when a customer is shown, written
// inside the customer's save, emptied by CleanList.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "inventory/pricing/windows/sustitutos_form.h"
#include "masters/agreement_rules.h"
#include "masters/customer_editors.h"

class QComboBox;
class TKelvoDateEdit;
class TKelvoRadioGroup;
class TqzFormasPagoClienteForm;

class TKelvoConvenioPrecios : public TSustitutosForm {
  Q_OBJECT

 public:
  explicit TKelvoConvenioPrecios(TKelvoDataModules& modules, QWidget* parent = nullptr);
  ~TKelvoConvenioPrecios() override;

  // --- Set by the customer screen before showing ---
  std::string TitCode = "Código";
  std::string TitDescr = "Descripción";
  uint8_t _Operation = 0;
  bool ActiveMonedasCliente = false;

  // The agreement currency now chosen (0 national, 1 foreign) and the
  // default-price item.
  int Moneda() const;
  void SetMoneda(int moneda);
  int PrecioDefecto() const;
  void SetPrecioDefecto(int item);
  // The price number behind each default-price item (NPosPrice).
  const std::vector<TPrecioDefecto>& NPosPrice() const { return precios_; }

  // The excluded payment forms and the visible agreements of `code`, read
  // in the chosen currency.
  void LoadDataConvenio(const std::string& code);
  // The exclusions, then a row for every line not stored yet (only when
  // the window was shown since CleanList). A row that cannot be written
  // raises.
  void SaveDataConvenio(nuxtor::TNUXTORTable& convenios, nuxtor::TNUXTORTable& users_flag, const std::string& code);
  // Every stored row of `code` from the lines (hidden when none matches),
  // then SaveDataConvenio.
  void RebuildDataConvenio(nuxtor::TNUXTORTable& convenios, nuxtor::TNUXTORTable& users_flag,
                           const std::string& code);
  void CleanList();
  // The excluded payment forms' window: 0 uncheck all, 1 free it, 2 save
  // for `code`, 3 create and show `code`'s exclusions, 4 create and show
  // modally. Nothing when `force_create` is false and it does not exist.
  void EjecutarFormasDePago(bool force_create, int action, const std::string& code);
  TqzFormasPagoClienteForm* FormasPago() const { return formas_pago_.get(); }

  // --- Controls ---
  TKelvoRadioGroup* RadioGroup1 = nullptr;
  QLabel* LabelPrecio = nullptr;
  QComboBox* ComboPrecio = nullptr;
  TKelvoLookupCombo* CategoriaLookUp = nullptr;
  QComboBox* EditActive = nullptr;
  TKelvoDateEdit* EditDate = nullptr;
  QComboBox* ComboMonedas = nullptr;
  QLabel* Label_MonedaCargos = nullptr;
  QPushButton* B_Formas021 = nullptr;
  nuxtor::TNUXTORTable* F_Source2 = nullptr;  // the categories, while shown

  // --- The slots and handlers replaced ---
  void BuildNodo() override;
  void EnabledList() override;
  void DisableList() override;
  void FormShow() override;
  void B_Incluir009Click(int tag) override;
  void ListSustitutosDrawItem(QPainter& painter, int index, const QRect& rect, bool selected) override;
  void RadioGroup1Click();
  // Adds the general line unless there is one.
  void IncluirControlGeneral();

  void done(int result) override;

 protected:
  bool FormEventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Adds a line of `tipo` for `code`; a code too long for the table is
  // refused with a message.
  void IncluirLinea(int tipo, const std::string& code, const std::string& description);
  void IncluirProducto();
  void IncluirCategoria();
  void Recalcular();
  // The product's cost record from SFixed; false when it has none.
  bool CostosDeProducto(const std::string& code, RegCostos& costos);
  std::string Describe(int tipo, const std::string& code);
  void PlaceControls();
  void FocusSelector();
  void CloseLocalFile();

  TKelvoDataModules& data_;
  std::unique_ptr<nuxtor::TNUXTORTable> categories_;
  std::unique_ptr<TqzFormasPagoClienteForm> formas_pago_;
  std::vector<TPrecioDefecto> precios_;
  int tipo_nuevo_ = kConvenioProducto;  // the kind of the line being added
  bool reading_ = false;                // DisableList is showing a refusal
};

// The customer screen's agreements editor over one TKelvoConvenioPrecios
// owned by `owner` (the customer screen).
std::unique_ptr<TAgreementsEditor> ConvenioPreciosEditor(TKelvoDataModules& modules, QWidget* owner);
