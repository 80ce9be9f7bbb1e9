// TKelvoAjusteSerialesForm: the serial and stock adjustment document, a
// leaf of the item editor. For one warehouse the clerk lists the products
// counted (with lot or size/colour and the serials found); each line shows
// the stock on record beside the count. "Totalizar" writes the lines into
// the window's own working table ("AJUSTEX" + user + inventory suffix,
// never the count sheet's) and posts it as an adjustment document in serial
// mode (TAdjustmentPosting, one transaction), then prints it through the
// stored layouts of kind 4.
//
// Invariants:
//  1. The working table holds rows only while a posting runs: it is
//     emptied afterwards, posted or not; a count kept by the stock count
//     sheet is never touched.
//  2. A failed posting leaves the document as entered (message 36).
//  3. The value field shows the stock on record and cannot be typed.
#pragma once

#include <string>

#include "documents/framework/kelvo_traslados_form.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class TOrdenMatrizFinder;
class TqzLoadDataForm;
struct TNodoImportacion;

// Registers the window under "TKelvoAjusteSerialesForm".
void RegisterAjusteSerialesForm(TKelvoDataModules& modules);

class TKelvoAjusteSerialesForm : public TKelvoTrasladosForm {
  Q_OBJECT

 public:
  explicit TKelvoAjusteSerialesForm(TKelvoDataModules& modules, QWidget* parent = nullptr);

  // The letter of the window's working table ("AJUSTE" + letter + ...).
  static constexpr char kLetraTabla = 'X';

  QWidget* Separator3 = nullptr;
  QComboBox* SelectCostoPrecio = nullptr;  // the stock on record, read-only
  QCheckBox* CheckCantidad = nullptr;      // "Bloquear la cantidad"
  QPushButton* B_Diferencias = nullptr;
  QPushButton* B_ImportarAjuste = nullptr;
  double _Cant = 0;
  Currency _Price;
  const bool ModifyCosto = false;
  const bool CostoMenorPromedio = true;

  // The import window while "Importar" runs (tests drive it); else null.
  TqzLoadDataForm* ImportWindow = nullptr;

  void FormCreate() override;
  bool NoShowModule(bool argument) override;
  void ActiveBotones() override;
  TOpInventario RealOperacion() override { return _Ajustes; }
  int32_t ElementosGrid() override { return 4; }
  std::string TituloModuleCosto() override;
  Currency ComboPrecioFunction(double amount) override;
  Currency InitCostoProducto() override;
  bool OkNewCost() override { return true; }
  void BuildCostoNodo(Currency& cost, Currency& price) override;
  bool AcceptCantidadCero(Currency quantity, bool flag) override {
    (void)quantity, (void)flag;
    return true;
  }
  void EnabledOtros(bool flag, Currency price, bool flag2) override;
  void ActiveOtros() override;
  void ProcessReturn(int tag, int& key, Qt::KeyboardModifiers shift) override;
  void PrintCantidadPrecio(QPainter& canvas, int right, QRect rect, const RegItemsProducto& line) override;
  void UpdateStatusCosto() override;
  void CheckStatusBotones(bool enable_edits, bool refresh_cost) override;
  void GoAndUpdateTransaccion() override;
  // A count may find more or less than the stock: nothing to check.
  void CheckExistenciaItems(Currency quantity, bool& ok) override {
    (void)quantity;
    ok = true;
  }
  void LoadIconosFromResource() override;

  // The stock on record of the chosen product (and lot) in the warehouse.
  Currency ExistenciaElegida();
  // Whether the chosen product may take a new line; warns when it may not.
  bool EsNuevoItem();
  void CheckCantidadClick();
  void EditCantidadEnterAjuste();
  void B_DiferenciasClick();
  void B_ImportarAjusteClick();
  void SelectCostoPrecioDblClick();
  // The header of the posting (from the totals window).
  void LoadEncabezadoAjuste(RegEncOperacion& header);
  // Prints the posted document on every layout of kind 4.
  void PrintTransaccionAjuste();

 protected:
  int MinimoDepositos() const override { return 1; }
  bool FormEventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Captures the quantity and accepts the line; `check` refuses a repeated
  // product.
  void Aceptar(bool check);
  // One imported entry as a line; false when its product is unknown.
  bool InsertarItemRegistroTransaccion(const TNodoImportacion& entry, int index, const TqzLoadDataForm& window,
                                       TOrdenMatrizFinder& finder);
  // With the quantity locked, repeated lines are merged.
  void ConsolidarSiBloqueada();
  // Writes the lines into the open working table and posts it.
  bool UpdateTransaccionAjuste(nuxtor::TNUXTORTable& sheet);
  bool ajuste_created_ = false;
  bool ajuste_shown_ = false;
};
