// TKelvoVentasFacturasForm: the invoice window, "Facturas " (kind 11,
// counter "NO_FACTURA"), a thin leaf of the sales entry window: it copies
// the user's invoice policy at creation, shows five grid columns and the
// weight labels, and assigns its function keys at show. "Totalizar" runs
// TTotalizeFlow over the totals window "Total Ventas": the header is
// built by TSalesHeaderBuilder, the layaways by TSalesLayaways, and the
// invoice is posted in one engine transaction (payment references and
// consumed source documents included), then printed.
#pragma once

#include <memory>

#include "documents/payments/classic_payment_model.h"
#include "documents/sales/kelvo_ventas_form.h"
#include "documents/sales/sales_header_builder.h"
#include "fiscal/point_of_sale_records.h"

class QFrame;
class TKelvoTotalVentasForm;
class TTotalizeFlow;
class TFacturasTotalizar;

// Registers the invoice window under "TKelvoVentasFacturasForm".
void RegisterVentasFacturasForm(TKelvoDataModules& modules);

class TKelvoVentasFacturasForm : public TKelvoVentasForm, public TPoleDisplay {
  Q_OBJECT

 public:
  explicit TKelvoVentasFacturasForm(TKelvoDataModules& modules, QWidget* parent = nullptr);
  ~TKelvoVentasFacturasForm() override;

  void FormCreate() override;
  bool NoShowModule(bool argument) override;
  void ActiveBotones() override;
  // The leaf keeps its maximum discounts: the customer's when above 0,
  // else the user's.
  void InitDescuentosMaximos(Currency maximum) override;
  // "Totalizar": the totals window, then print and post (TTotalizeFlow).
  void TotalizaLaTransaccion() override;
  // Open quotes are marked too: an invoice usually converts one.
  void LoadOperacionesProcesadas(CheckedType& kinds, CheckedType& statuses) override {
    kinds.Include(_Presupuestos);
    statuses.Include(4);
  }

  // Series by warehouse: with series and TIPOSERIE 1 the active invoice
  // series becomes the FDP_SERIE of the warehouse chosen and the number
  // shown follows it. Answers whether the company works with series.
  bool AllowAssignSeries();
  // On a fiscal station the next number shown is the printer's last
  // receipt + 1, zero-padded to LenDocument.
  void GetStringProximaFactura(const std::string& number, std::string& text) override;
  // The price engine's date: the emission date of the open totals window.
  TDateTime GetDateFromVentas(TDateTime date) override;
  void DepositoSourceCloseUp(TKelvoLookupCombo* combo, bool selected) override;

  // ---- Totalling (ventas_facturas_totalizar.cpp).
  // The totals window while a totalling runs.
  std::unique_ptr<TKelvoTotalVentasForm> Totales;
  // The change the new payment window reported.
  RegNodoVuelto LocalNodoVuelto;
  // The header of posting and printing from the window and the totals.
  // `first_print`: the header is built for a print before posting.
  void BuildEncabezado(RegEncOperacion& header, bool first_print = false);
  void LoadEncabezado(PostingRun& run, bool print_first) override;
  void InitVariablesParticulares(PostingRun& run) override;
  void CleanTransaccion() override;
  bool PrintedNotPosted() const override;
  // Layaways and prepaid services of the lines.
  Currency LoadApartadosTransaccion();
  // A loaded line of an open layaway brings the layaway's open deposits
  // (its kind-11 receivables), which the payment window then offers as paid.
  Currency GetApartadosOperacion(nuxtor::TNUXTORTable& table) override;
  Currency LoadServiciosGarantias();
  // The payment references of the document are free (writes nothing).
  bool OkPagoAdicional(int32_t module);
  // Whether posting draws the number from the counter: not when the fiscal
  // printer's receipt number is the invoice number.
  bool TieneCorrelativoFiscal() const;
  // The sale, its totals window and its payment window for the fiscal
  // printer; after the totals window closed, the copy taken when it was
  // accepted (a print retried after posting).
  bool DatosFiscales(TFiscalSaleWindow& out) override;
  // Hooks of the customer display and the drawer (no device in this
  // version: they do nothing but are the one place a device would go).
  void OutString(int line, const std::string& text) override;
  void ActiveDespedida(Currency change);
  // The change panel: the change and the amounts, "&Aceptar" closes it.
  void PutPanelVuelto(Currency change, Currency net, Currency paid, Currency fuertes, Currency normales);
  void B_AceptarVen001Click();
  QFrame* PanelVuelto = nullptr;
  QLabel *Label4 = nullptr, *LMtoNeto = nullptr, *LMtoCancelado = nullptr, *LMtoFuerte = nullptr,
         *LMtoViejo = nullptr;
  QPushButton* B_AceptarVen001 = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  friend class TFacturasTotalizar;
  template <class>
  friend class TSalesTotalizeHooks;
  void BuildPanelVuelto();
  bool invoice_created_ = false;
  bool invoice_shown_ = false;
  std::unique_ptr<TFacturasTotalizar> totalizar_;
  std::unique_ptr<TTotalizeFlow> flow_;
  // Set while "Totalizar" posts: the posting's own first steps.
  bool posting_ = false;
  bool consumo_rechazado_ = false;
  std::string rechazo_;
  bool pide_gaveta_ = false;
  std::unique_ptr<TFiscalSaleWindow> fiscal_;  // the accepted totals' copy
};
