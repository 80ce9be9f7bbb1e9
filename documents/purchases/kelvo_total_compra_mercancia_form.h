// TKelvoTotalCompraMercanciaForm: the totals-and-payment window of
// purchases (kind 6) and purchase returns (kind 7), on the supplier
// documents' totals window. Besides the totals it asks for the supplier's
// document and control numbers, the fiscal identifications and the book
// date, refuses a supplier document number already entered, and takes the
// payment: in the classic payment window ("&Forma de Pago"), or with the
// newer road on, in the newer payment window ("&Siguiente"), whose lines
// and advances are copied into the classic one, which holds the document's
// payment lines.
//
// The window owns, while it lives, its payment windows (PaymentSession)
// and the purchase's other payables (TKelvoComprasOtrasCuentasForm, reached
// by the classic window's "&Otra Cuenta"). A net changed after the payment
// was taken frees the classic window: accepting then gives message 68 until
// the payment is taken again.
#pragma once

#include <functional>
#include <memory>

#include "documents/payments/document_currencies.h"
#include "documents/payments/new_payment_model.h"
#include "documents/payments/payment_session.h"
#include "documents/purchases/kelvo_compras_otras_cuentas_form.h"
#include "documents/purchases/kelvo_total_compras_form.h"
#include "documents/purchases/purchase_header_builder.h"
#include "documents/purchases/purchase_payment_rules.h"

class TqzNewPagosForm;

class TKelvoTotalCompraMercanciaForm : public TKelvoTotalComprasForm {
  Q_OBJECT

 public:
  explicit TKelvoTotalCompraMercanciaForm(TKelvoDataModules* modules, QWidget* parent = nullptr);
  ~TKelvoTotalCompraMercanciaForm() override;

  PurchasePaymentRules& Rules;
  PaymentSession Session;
  // The purchase's other payables, made with the classic payment window.
  std::unique_ptr<TKelvoComprasOtrasCuentasForm> OtrasCuentas;

  // ---- Set by the entry window.
  TRegMonedas MonedasReg;
  std::string SourceAgenteRetencion;
  Currency SourcePorcentRetencion;
  bool AllowApplyAdelantos = false;
  std::string NumeroDocumento;  // the document's own number, for the withholding header

  // ---- State.
  bool HasShowMonto = false, HasChangeMonto = false;
  Currency TotalVuelto;
  RegNodoVuelto LocalNodoVuelto;

  // ---- Controls added.
  QLineEdit *Edit_Documento, *Edit_OrdenCompra, *Edit_Control, *Edit_Fiscal1, *Edit_Fiscal2;
  QLabel* Label_Proveedor = nullptr;
  QCheckBox *ActivarImpuesto1, *ActivarImpuesto2;
  TKelvoNumberEdit *Edit_TotalCancelado, *Edit_Saldo;
  QPushButton* DetalleCancelado013 = nullptr;

  // How the newer payment window is made and shown (tests put their own).
  std::function<std::unique_ptr<TqzNewPagosForm>()> CreateNueva;
  std::function<void(TqzNewPagosForm&)> ShowNueva;
  // How the classic payment window is shown.
  std::function<void(TKelvoMontoCanceladoForm&)> ShowClassic;

  // ---- Overrides.
  void FormShow() override;
  void VisibleComponent() override;
  void InitFields() override;
  void ReloadMontosFromFile() override;
  void DisablesControles() override;
  bool OkUpdate(bool force_true) override;
  bool FormCloseQuery() override;
  void Push() override;
  void Pull() override;

  // ---- Operations.
  // What the purchase's header takes from this window.
  void TomarEncabezado(TPurchaseTotalsSnapshot& out);
  bool OkDatosEntry();
  void ActivarMontoCanceldo(bool tiene_que_mostrar);
  void ActivarNuevaFormaPago();
  void FillFormasPago(NewPaymentModel& window);
  std::shared_ptr<TRegMontoCancelado> BuildNodoPago(const TNodoLocalPago& node, NewPaymentModel& window) const;
  void FillAdelantosAplicados(const std::string& monto, bool aplicar_factor, const std::string& moneda,
                              const std::vector<TRegNodoAdelantos>& lista);
  void DetalleCancelado013Click();
  void B_Next015Click();
  void ActivarImpuesto1Click();
  // The net changed: the classic payment window is dropped.
  void Edit_TotalNetoChange();

 protected:
  std::unique_ptr<TKelvoTotalComprasForm> NewInstance(QWidget* parent) override;
  bool FormEventFilter(QObject* watched, QEvent* event) override;

 private:
  ClassicPaymentModel* Classic() const { return Session.Classic(); }
  std::string GetMonedaOperacion() const;
  void CrearRegistroFPago(TPagosFormRecord& record, NewPaymentModel& window) const;
  Currency last_net_;
  bool net_known_ = false;
};
