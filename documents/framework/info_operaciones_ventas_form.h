// TKelvoInfoOperacionesVentasForm: the sales-documents browser, "Información
// de Ventas": the stored quotes, orders, invoices, returns, delivery notes
// and layaways of SOperacionInv by kind and status (annulled ones too), with
// a document's items and its payments ("&Detalle de Pago"). A leaf of the
// document browser TKelvoInfoOperacionesForm: it fills the browser's hooks
// for the sales kinds; its decisions are TSalesBrowserRules'. The item
// editor opens it as a chooser of the document whose lines it loads.
//
// Calling protocol: as the base's (set the settings, ShowModule; Chosen()).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/document_records.h"
#include "documents/framework/sales_browser_rules.h"
#include "core/browser/info_operaciones_form.h"

class QHeaderView;
class QListWidget;
class QPushButton;
class TPaymentPanel;

// Registers the browser with the window factory under its class name.
void RegisterInfoOperacionesVentas(TKelvoDataModules& modules);

class TKelvoInfoOperacionesVentasForm : public TKelvoInfoOperacionesForm {
  Q_OBJECT

 public:
  explicit TKelvoInfoOperacionesVentasForm(TKelvoDataModules& modules, QWidget* parent = nullptr);
  ~TKelvoInfoOperacionesVentasForm() override;

  // ---- Caller settings besides the base's.
  bool HideSeleccion = false;
  bool HideTransito = false;
  bool HideAnuladas = false;
  bool InsideReprint = false;
  bool ForceAutorizados = false;
  bool AllowUnirCuentas = false;

  // ---- Menu entries and buttons of this leaf.
  QAction* Title_Pedidos = nullptr;    // kind 10
  QAction* Title_Apartados = nullptr;  // kind 14
  QToolButton* Boton_UnirCuentas = nullptr;

  // ---- The payment panel.
  TPaymentPanel* PanelPago = nullptr;
  QHeaderView* HeaderPagos = nullptr;
  QListWidget* ListaFormaPago = nullptr;
  QPushButton* B_OkPago001 = nullptr;
  // The 10 payment records read, and the lines shown.
  AFormadePago TotalRegistroCancelado{};
  std::vector<TNodoLocalFPago> PaymentLines;

  // ---- Hooks of the base filled here.
  void ItemsButtonClick(QObject* sender) override;
  std::string GetSpecialFormat(const std::string& text, nuxtor::TField& field) override;
  void LoadOthersButtons(QWidget* window, QToolBar* tool_bar, bool lookup) override;
  Currency GetConversionMoneda(nuxtor::TField& field) override;
  void LoadDetalle() override;
  std::vector<std::string> LoadItemsCombo(int mode) override;
  void LoadForm() override;
  void ReviewOperacionesDisponibles() override;
  // Voids the chosen open document (TSalesVoid); message 44 when it changed.
  void AnularTransaccion() override;
  void CheckStatusPanel() override;
  int MenuStatus(const TDocumentMenuState& menu) const override;
  std::string MenuTitle(const TDocumentMenuState& menu) const override;
  std::optional<bool> KindShareFlag(int kind) const override;
  std::optional<TDocumentRange> SearchRange(int mode, bool shared, int kind, int status, int init_user, int end_user,
                                            std::string_view text) const override;
  std::array<int, kKindItems.size()> KindNumbers() const override { return kSalesKindItems; }
  QAction* KindItem(int kind) const override;

  // ---- Own operations.
  // The chosen row has a payment detail; otherwise system message 9.
  bool TieneFormaPago();
  // Reads the chosen document's payment block and shows its lines.
  void DisplayFormaDePago();
  // The panel shown (true) with the tool bar and search box disabled, or hidden.
  void HideTitulosPagos(bool show);
  void B_OkPago001Click() { HideTitulosPagos(false); }
  // The next number of the counter `field` of SSistema (drawn: it moves on).
  std::string IncrementaNumeroOperacion(const std::string& field);
  // The cost of the void's charge header (Σ NodoCosto of its composite list).
  static Currency GetTotalCosto(const std::vector<TNodoCompuestoAnular>& lista) {
    return TSalesBrowserRules::GetTotalCosto(lista);
  }

 private:
  void BuildPanelPago();
};
