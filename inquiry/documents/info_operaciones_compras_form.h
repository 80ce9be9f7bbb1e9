// TKelvoInfoOperacionesComprasForm: the purchase-documents browser,
// "Información de Compras": the stored purchase orders, service orders,
// purchases, returns and supplier delivery notes of SOperacionInv by kind
// and status (annulled ones too), amounts in the document's currency or in
// local currency, a purchase's payments, its general import sheet, and the
// annulment of open orders and delivery notes (TPurchaseVoid). A leaf of the
// document browser; its decisions are TPurchaseBrowserRules'.
//
// Callers reach it through ChoosePurchaseDocument (core/shell/document_browser.h).
#pragma once

#include <string>
#include <vector>

#include "core/shell/document_browser.h"
#include "documents/framework/sales_browser_rules.h"
#include "inquiry/documents/purchase_browser_rules.h"
#include "core/browser/info_operaciones_form.h"

class QHeaderView;
class QListWidget;
class QPushButton;
class TPaymentPanel;

class TKelvoInfoOperacionesComprasForm : public TKelvoInfoOperacionesForm {
  Q_OBJECT

 public:
  explicit TKelvoInfoOperacionesComprasForm(TKelvoDataModules& modules, QWidget* parent = nullptr);
  ~TKelvoInfoOperacionesComprasForm() override;

  // ---- Caller settings besides the base's.
  bool HideSeleccion = false;
  bool HideAnuladas = false;
  bool InsideReprint = false;
  CheckedType HiddenKinds;
  // Takes every setting of `request` (the pending item hidden when asked).
  void Apply(const TPurchaseBrowserRequest& request);

  // ---- Menu entries of this leaf.
  QAction* Title_OrdenServicio = nullptr;  // kind 23
  QAction* Menu_PlanillaImportacion = nullptr;
  QAction* Menu_DetallePago = nullptr;

  // ---- The payments panel.
  TPaymentPanel* PanelPago = nullptr;
  QHeaderView* HeaderPagos = nullptr;
  QListWidget* ListaFormaPago = nullptr;
  QPushButton* B_OkPago001 = nullptr;
  AFormadePago TotalRegistroCancelado{};
  std::vector<TNodoLocalFPago> PaymentLines;

  // ---- Hooks of the base filled here.
  Currency GetConversionMoneda(nuxtor::TField& field) override;
  void ReviewOperacionesDisponibles() override;
  void LoadDetalle() override;
  void ItemsButtonClick(QObject* sender) override;
  void LoadOthersButtons(QWidget* window, QToolBar* tool_bar, bool lookup) override;
  void ApplyDetailRange() override;
  std::vector<std::string> LoadItemsCombo(int mode) override;
  void LoadForm() override;
  // Annuls the chosen open document (TPurchaseVoid); message 44 when it changed.
  void AnularTransaccion() override;
  int MenuStatus(const TDocumentMenuState& menu) const override;
  std::string MenuTitle(const TDocumentMenuState& menu) const override;
  std::optional<bool> KindShareFlag(int kind) const override;
  std::optional<TDocumentRange> SearchRange(int mode, bool shared, int kind, int status, int init_user, int end_user,
                                            std::string_view text) const override;
  std::array<int, kKindItems.size()> KindNumbers() const override { return kPurchaseKindItems; }
  QAction* KindItem(int kind) const override;

  // ---- Own operations.
  // The chosen row is a processed purchase or return; otherwise message 9.
  bool TieneFormaPago();
  void DisplayFormaDePago();
  void HideTitulosPagos(bool show);
  // The chosen purchase's general import sheet, read-only.
  void DisplayPlaniilaImportacion();

};

// Registers the browser with the window factory and installs it as the
// purchase documents' chooser (ChoosePurchaseDocument).
void RegisterInfoOperacionesCompras(TKelvoDataModules& modules);
