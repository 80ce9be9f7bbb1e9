// TPurchaseHeaderBuilder: the header of a purchase (RegEncOperacion) as
// posting and printing receive it, built from the purchase window's values
// and a snapshot of its totals-and-payment window, with no widget; and the
// switches of the posting run that the purchase sets.
//
// A stored purchase (status 2) gets only the document's own part and
// "PENDIENTE"; a posted or printed one (status 1 or 4) gets the totals, the
// other costs, the payment lines and the change. Its number is the
// supplier's document number; without one, the number a print already
// drew (print first), else a placeholder the posting replaces by the
// counter's.
//
// No Qt.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/document_records.h"
#include "core/money.h"
#include "documents/purchases/purchase_totals_calculator.h"
#include "documents/sales/sales_header_builder.h"

class IOtrasCuentasXPagar;
class PostingRun;
class IImportSheet;
class OfferPriceEditorModel;

// What the purchase window itself holds for its header.
struct TPurchaseHeaderWindow {
  std::string PrxDocumento;
  int32_t DepSource = 0, DepTarget = 0;
  std::string DepSourceName, DepTargetName;  // the warehouse's and the supplier's texts
  int32_t MonedaOperacion = 0;
  std::string KeyProveedor;
  bool MonedasVisible = false;  // the currency choice shows
  int32_t MonedasIndex = 0;     // and its item
  Currency FactorMonedaCurso;
  int32_t CodeMonedaCurso = 0;
  bool AllowActivarNewPago = false;
  bool AllowSaveSaldoDolares = false;
  Currency FleteFree;  // the share of the freight not assigned to lines
  // The number the print drew (print first); "" while none was.
  std::string NumeroImpreso;
};

// What the totals-and-payment window holds beyond its calculator.
struct TPurchaseTotalsSnapshot {
  const PurchaseTotalsCalculator* Calc = nullptr;  // the amounts, their labels, the dates
  std::string Documento, Control, OrdenCompra;     // Edit_Documento, Edit_Control, Edit_OrdenCompra
  int32_t ClasifyCode = 0;
  std::string ComboOperacion;
  std::string Condiciones, CentroDeCosto, Contacto, Telefono;
  std::string Fiscal1, Fiscal2;
  Currency Saldo;        // Edit_Saldo
  Currency TotalVuelto;  // the change
  std::vector<std::string> MemoDespacho, MemoDetalle;
  TSalesPayment Pagos;   // the classic payment window's lines, when it exists
  RegNodoVuelto Vuelto;  // LocalNodoVuelto
  // The other payables of the purchase; null when that window does not exist.
  const IOtrasCuentasXPagar* OtrasCuentas = nullptr;
};

// The switches of the posting run a purchase sets (step 1).
struct TPurchaseSwitches {
  bool ModifyCosto = false, CalcNewPrecios = false, EditPrecios = false;
  bool UpdeteCostosCompuesto = false, UpdatePreciosCompuesto = false;
  bool AfectaFleteCosto = false, DistribuirFlete = false;
  bool AllowActivarNewPago = false;
  std::string MainFormatoImpresion;
  const IImportSheet* PlanillaImportacion = nullptr;
  const OfferPriceEditorModel* EditorPrecios = nullptr;
  const IOtrasCuentasXPagar* OtrasCuentas = nullptr;
};

class TPurchaseHeaderBuilder {
 public:
  TPurchaseHeaderWindow Window;
  TPurchaseTotalsSnapshot Totals;
  // Finds a currency (the balance currency); none without it.
  TBuscarMoneda BuscarMoneda;
  // A placeholder number until posting gives the real one.
  std::function<int32_t()> RandomNumber;
  // The settings read (foreign currencies managed, local currency code).
  bool ManageMonedas = false;
  std::string MonedaLocal;
  // A purchase return: the totals only for status 1, the other costs in
  // local currency only.
  bool Devolucion = false;

  TPurchaseHeaderBuilder();

  // Fills `h` (its StatusOp set by the caller) in the order of the steps.
  void Build(RegEncOperacion& h) const;
  // The other costs that affect the cost, in the purchase's currency
  // (`h` holds MonedaOp and Total_FactorCambio).
  Currency SumarOtrosCostos(const RegEncOperacion& h) const;

  // A percent-or-amount edit with the value of its label.
  static TPorcentMonto LocatePorcent(const TPurchaseEdit& edit);
  // The payment lines into the header's ten entries.
  // REQUIRES: at most ten lines (the totalling refuses more).
  static void LoadFormadePago(const TSalesPayment& pagos, int32_t moneda_operacion, RegEncOperacion& h);
  // Step 1: the run's switches.
  static void SetSwitches(PostingRun& run, const TPurchaseSwitches& s);
};
