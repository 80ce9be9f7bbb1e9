// TKelvoExistenciasForm: the stock of one product per warehouse, lot or
// matrix cell (a thin view over StockLines), with its limits and
// replenishment figures. Enter on a line opens its editor (stock, then
// location); Enter, Esc, Up or Down close it. Stock can be typed only while
// no document has moved the product (NoModify); locations always.
//
// The product screen reaches it through TStockEditor
// (ExistenciasStockEditor); the serial editor reads its lines.
#pragma once

#include <memory>
#include <string>

#include "core/widgets/eform.h"
#include "inventory/editors/product_editors.h"
#include "inventory/editors/stock_lines.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TKelvoDataModules;
class TKelvoNumberEdit;

class TKelvoExistenciasForm : public TEForm {
  Q_OBJECT

 public:
  // `modules` must outlive the window.
  explicit TKelvoExistenciasForm(TKelvoDataModules& modules, QWidget* parent = nullptr);
  ~TKelvoExistenciasForm() override;

  // --- Set by the product screen before showing.
  TStockSource Source;   // product, kind, lots, cells and cost (warehouses read at activation)
  TStockFigures* Figures = nullptr;
  Currency SourceCapacity;
  bool CostoVisible = true;
  bool SinDecimales = false;
  bool OkDetallado = false;
  bool NoModify = false;
  std::string DescripMatriz;

  StockLines Lines;

  // --- Controls.
  QTableWidget* ListProductos = nullptr;
  QWidget* PanelEdit = nullptr;
  TKelvoNumberEdit* EditNumber = nullptr;
  QLineEdit* EditPuesto = nullptr;
  TKelvoNumberEdit *E_Minima = nullptr, *E_Maxima = nullptr, *E_Detallado = nullptr;
  TKelvoNumberEdit *E_Pedido = nullptr, *E_Comprometido = nullptr, *E_Apartado = nullptr;
  TKelvoNumberEdit *Edit_DiasEntrega = nullptr, *Edit_NoCompras = nullptr;
  QLabel *LabelExistencia = nullptr, *LabelCosto = nullptr, *LabelItems = nullptr, *Warning_Existencia = nullptr;
  QPushButton* B_Aceptar001 = nullptr;

  bool ModList = false;  // the line editor is open
  int ActualNodo = -1;

  // Builds (or refreshes, keeping typed values) the lines; false with the
  // message of a lot product without lots or a matrix not configured.
  bool ActiveBodegas(bool keep);
  void TotalizarExistencias();
  void EnabledList();
  void DisableList();
  // The limits and totals into Figures (a maximum below the minimum
  // becomes the minimum).
  void WriteFigures();
  // Empties lines, figures shown and totals.
  void CleanForm();

  // Not while a line or the range panel is open.
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  bool FormEventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowLines();
  void ReadWarehouses();
  std::string Quantity(Currency value) const;
  TKelvoDataModules& modules_;
};

// The editor behind the product screen's interface. `editors` are the
// screen's own (the calculator's average cost and the lot editor's lots
// are read when the window is shown); both must outlive the editor.
std::unique_ptr<TStockEditor> ExistenciasStockEditor(TKelvoDataModules& modules, const TProductEditors& editors);

// A maximum below the minimum becomes the minimum.
Currency LimitMaxima(Currency minima, Currency maxima);
