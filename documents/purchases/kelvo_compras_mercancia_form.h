// TKelvoComprasMercanciaForm: the purchase of merchandise received from a
// supplier (kind 6, counter NO_COMPRAS), a leaf of the supplier document
// window. It adds the purchase's options, its import button, the heading's
// taxes and total, its rules for storing, serials and creation rights, and
// the costs and prices of each line through the cost calculator, which it
// creates on first use and frees on closing with the price editor.
//
// Its display-free parts: ComprasOptions (options), TComprasMercanciaRules
// and THeadingRows (storing, serials, local amounts, heading), and
// TPurchaseLineCosts (the line's cost record and the calculator's run).
#pragma once

#include <functional>
#include <memory>

#include "documents/purchases/kelvo_compras_form.h"
#include "documents/purchases/purchase_line_costs.h"
#include "documents/framework/totalize_flow.h"

class TKelvoCostosForm;
class TKelvoPlanillaImportacionForm;
class TKelvoPlanillaImportacionItemsForm;
class TKelvoTotalCompraMercanciaForm;
class TqzEditarOfertasForm;
class TComprasTotalizar;
struct TPurchaseHeaderWindow;

class TKelvoComprasMercanciaForm : public TKelvoComprasForm {
  Q_OBJECT

 public:
  explicit TKelvoComprasMercanciaForm(TKelvoDataModules& modules, QWidget* parent = nullptr);
  ~TKelvoComprasMercanciaForm() override;

  // A purchase return (TKelvoDevComprasForm) rather than a purchase.
  bool EsDevolucion() const { return kind_ == _DevCompras; }

  QToolButton* B_PlanillaImportacion = nullptr;
  QAction* MenuImportacion = nullptr;
  // The heading's totals, on their bevel.
  QWidget* BevelBack = nullptr;
  QLabel* Etiqueta_Impuesto1 = nullptr;
  QLabel* Label_Impuesto1 = nullptr;
  QLabel* Etiqueta_Impuesto2 = nullptr;
  QLabel* Label_Impuesto2 = nullptr;
  QLabel* Etiqueta_TotalOperacion = nullptr;
  QLabel* Label_TotalOperacion = nullptr;

  // The purchase is kept in the supplier's currency.
  bool LaCompraEsImportada() const;

  // ---- Hooks.
  void FormCreate() override;
  void ActiveBotones() override;
  bool AllowSaveTransaction() override;
  int OkEditandoPrecios(Currency& price, RegItemsProducto& line, int32_t previous_random) override;
  void UpdateStatusCosto() override;
  bool LoadSerialesValidos(int source_status, int source_kind) override;
  void CleanOtros(int n) override;
  bool AllowCreateProductos() override { return NewProductos; }
  bool AllowCreateProveedores(TKelvoLookupCombo* sender) override { return AbrirSinProveedores(sender); }
  Currency MontoEnMonedaNacionalCompras(int index, Currency source) override;
  void ActiveGroupMonedas() override;
  void TotalizaLaTransaccion() override;
  void OpcionesDeCarga(bool all_kinds, TDocumentBrowserRequest& request) override;
  void CleanTransaccion() override;
  void LoadIconosFromResource() override;

  void FormShow();
  void FormResize();
  void B_PlanillaImportacionClick();

  // ---- The general import sheet.
  // The purchase's general sheet, made on first use (null before).
  TKelvoPlanillaImportacionForm* PlanillaGeneral() const { return planilla_.get(); }
  // How a sheet is shown (tests put their own; modal by default).
  std::function<void(TKelvoPlanillaImportacionForm&)> MostrarPlanilla;
  void InsertPlanillaImportacion(int32_t autoincrement, const std::string& document) override;
  // ---- The line's import sheet (the calculator's "&Importación").
  // The sheet of the line being accepted, made on first use (null before).
  TKelvoPlanillaImportacionItemsForm* PlanillaItems() const { return planilla_items_.get(); }
  // How it is shown (tests put their own; modal by default).
  std::function<void(TKelvoPlanillaImportacionItemsForm&)> MostrarPlanillaItems;
  // The line's sheet opened from its quantity and typed cost, shown, and
  // taken back into the line and the calculator.
  void PlanillaImportacionClik();
  // The line's stored sheet into the sheet's window.
  void LoadPlanillaImportacion();
  void FactorPlanillaGeneral(Currency factor) override;

  // ---- Totalling (compras_mercancia_totalizar.cpp).
  // The totals-and-payment window of one totalling (kept while a purchase
  // printed first still owes its posting).
  std::unique_ptr<TKelvoTotalCompraMercanciaForm> TotalesCompra;
  // How that window is made and shown (tests put their own).
  std::function<std::unique_ptr<TKelvoTotalCompraMercanciaForm>()> CrearTotales;
  std::function<void(TKelvoTotalCompraMercanciaForm&)> MostrarTotales;
  // The purchase's header from this window and its totals.
  void BuildEncabezado(RegEncOperacion& h);
  void FillHeaderWindow(TPurchaseHeaderWindow& w);
  void LoadEncabezado(PostingRun& run, bool print_first) override;
  void InitVariablesParticulares(PostingRun& run) override;
  bool PrintedNotPosted() const override;
  // The verified payment references are still free (module 1; a return's 7).
  bool OkPagoAdicional();
  // The return's question of a document already returned (a purchase: true).
  virtual bool OkPasswordOperacion() { return true; }

 protected:
  // A leaf of another kind on the purchase's window (the return).
  TKelvoComprasMercanciaForm(TKelvoDataModules& modules, TOpInventario kind, QWidget* parent);
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildHeading();
  // The import button and menu after a change of currency.
  void ImportacionSegunMoneda();
  // The heading's rows; with `visibility`, the hidden taxes hidden.
  void LayoutHeading(bool visibility);
  // The general sheet, made with the document's factor when missing.
  TKelvoPlanillaImportacionForm& CrearPlanilla();
  // "&Borrar" on the general sheet, when there is one.
  void BorrarPlanilla();

  friend class TComprasTotalizar;
  TOpInventario kind_ = _Compras;
  std::unique_ptr<ITotalizeWindow> totalizar_;
  std::unique_ptr<TTotalizeFlow> flow_;
  bool posting_ = false;  // a posting of "Totalizar" runs
  bool referencia_tomada_ = false;
  std::string rechazo_;
  std::string numero_impreso_;  // the number the print drew (print first)
  std::unique_ptr<TKelvoPlanillaImportacionForm> planilla_;
  std::unique_ptr<TKelvoPlanillaImportacionItemsForm> planilla_items_;
  bool mercancia_created_ = false;
  bool mercancia_shown_ = false;
  int heading_hidden_ = 0;  // taxes hidden from the heading
};
