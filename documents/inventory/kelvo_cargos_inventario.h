// TKelvoCargosInventario: the inventory charge window (kind 2, counter
// "NO_CARGOS"): stock put into one warehouse outside a purchase, each line
// at its own unit cost, typed in the entry row's cost field. Whether the
// clerk may type the cost and whether it may be below the product's current
// cost are options of the user's charges; the supervisor may allow a lower
// one. The entry ends in the cost field.
#pragma once

#include "documents/framework/cost_entry_rules.h"
#include "documents/inventory/inventory_document_form.h"

class QComboBox;
class QFrame;

class TKelvoCargosInventario : public TKelvoInventarioDocumento {
  Q_OBJECT

 public:
  explicit TKelvoCargosInventario(TKelvoDataModules& modules, QWidget* parent = nullptr);

  QWidget* Separator3 = nullptr;
  QComboBox* SelectCostoPrecio = nullptr;  // the line's cost
  double _Cant = 0;                        // captured when a line is accepted
  Currency _Price;
  bool ModifyCosto = false;
  bool CostoMenorPromedio = false;
  bool AllowCambioPreciosCompuesto = false;

  void FormCreate() override;
  bool NoShowModule(bool argument) override;
  void ActiveBotones() override;
  int32_t ElementosGrid() override { return 4; }
  Currency ComboPrecioFunction(double amount) override;
  bool OkNewCost() override;
  Currency InitCostoProducto() override;
  void ActiveOtros() override;
  void ProcessReturn(int tag, int& key, Qt::KeyboardModifiers shift) override;
  void UpdateStatusCosto() override;
  void PrintCantidadPrecio(QPainter& canvas, int right, QRect rect, const RegItemsProducto& line) override;
  void EnabledOtros(bool flag, Currency price, bool flag2) override;
  void BuildCostoNodo(Currency& cost, Currency& price) override;
  void InitVariablesParticulares(PostingRun& run) override;
  void SelectCostoPrecioDblClick();
  CostEntryRules CostRules() const;

 protected:
  bool ChequeoDetallado() const override { return false; }
  bool DivideCosto() const override { return false; }
  void DetalladoCambiado(bool down) override;
  int MinimoDepositos() const override { return 1; }
  void FormShowInventario() override;
  bool FormEventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The cost field's text for `cost`: "%16.dF", trimmed.
  static QString CostoTexto(Currency cost);
  // Captures quantity and cost, and accepts the line when there is a quantity.
  void CapturarYAceptar();
  bool cargo_created_ = false;
};

// Registers the window under "TKelvoCargosInventario".
void RegisterCargosInventario(TKelvoDataModules& modules);
