// TReceivablePoster: the receivable step of a posting (GoUpdateCuentasXCobrar)
// and the customer records it keeps. From the finished sale, its payment
// lines and the payment, financing and note dialogs of the payment session
// it writes the customer ledger rows (document, payment, bills, the debit
// note on financing VAT, the credit notes of a return), lowers the open
// documents a return was applied to, draws the cash receipt, writes the
// customer's withholding vouchers and adds to the customer, zone and card
// statistics, the fixed-charge instalments and the customer detail record.
//
// The run owns one poster; Open (before the run's transaction) opens the
// tables it writes through the data database, so every row lands or rolls
// back with the document.
//
// Invariants:
//  1. Every row builder starts from a cleared working record (RegCuentasX).
//  2. Balances lowered by a return's notes never go below 0.
//  3. A dialog that does not exist contributes nothing.
//  4. A statistics blob is read whole (short: zeros) and written whole.
//
// No Qt widgets are touched: the dialogs are read through their models.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/cuentas_record.h"
#include "core/data/field_cache.h"
#include "core/money.h"
#include "documents/posting/stock_poster.h"
#include "engine/dataset/nuxtor_table.h"

class PostingRun;
class TKelvoDataModules;
class ClassicPaymentModel;
class TAdvanceConsumer;
struct TNodoAplicar;
class FinancingPlan;
struct TDataExtra;
namespace posting {
class TTableOpen;
}

// The ledger row of a working record, into `table` whose fields carry
// `prefix` ("FCC" receivables, "FCP" payables, each with its own fields);
// the new row's CODIGOUNICO is returned. `control` is a payable's control
// number.
int32_t AddTransaccion(nuxtor::TNUXTORTable& table, const std::string& prefix, const RegCuentasX& cx,
                       const RegEncOperacion& header, int32_t link, int32_t origin,
                       const std::string& control = std::string());

// A return applied to the open document of row code `node.NAuto`, in
// `table` whose fields carry `prefix`: its balances lowered by the applied
// amount (never below 0; the amount was entered in the foreign currency
// when FactorPago is 1), nothing when the row is gone. Returns the applied
// amount in local currency.
Currency LowerAppliedDocument(nuxtor::TNUXTORTable& table, const std::string& prefix, const TNodoAplicar& node,
                              Currency factor);

// The amounts of a document row at `factor`: bases and taxes in local
// currency, the foreign amount and balance of a foreign document, the factor.
void DocumentAmounts(RegCuentasX& cx, const RegEncOperacion& header, Currency factor);
// The last operation a row leaves: its number, date, `amount` and factor.
RegUltimasOperaciones LastOperation(const RegCuentasX& cx, Currency amount);
// An advance payment line added to the advances used in local and foreign
// currency (a line without currency counts in both, at `line_factor`).
void AddAdvanceUsed(const RegFormadePago& pago, Currency line_factor, Currency& local, Currency& foreign);

class TReceivablePoster {
 public:
  TReceivablePoster(PostingRun& run, TKelvoDataModules& modules);
  ~TReceivablePoster();
  TReceivablePoster(const TReceivablePoster&) = delete;
  TReceivablePoster& operator=(const TReceivablePoster&) = delete;

  void Open();
  std::vector<nuxtor::TNUXTORTable*> TablesToWrite();
  void Close();

  // The step (the run calls it when UpdateCtasXCobrar is on).
  void GoUpdateCuentasXCobrar();

  // ---- Routines of the step (public for the tests).
  Currency GetTotalCancelado(Currency amount) const;
  bool TodoEsCash() const;
  bool TieneMontoCancelado() const;
  Currency GetMontoAdelantos() const;
  Currency GetBaseNDxIVA(Currency factor) const;
  static int32_t ConvertPagoCxC(int32_t kind) { return kind == 5 ? 4 : kind; }
  // The customer statistics routines (posting_customers.cpp).
  TDateTime BuscarUltimaFechaPago();
  void UpdateSaldoEstadisticasClientes(const std::string& customer, bool balance, Currency discounts, Currency factor,
                                       Currency balance_ext, Currency balance_local);
  void UpdateEstadisticasZonas(Currency discounts, Currency factor);
  void UpdateEstadisticasDeTarjetas();
  Currency GetRetencionISLR(Currency amount);
  void UpdateRegistroDetalleClientes();
  static std::string DetalleClientesFile();

  // The tables (own components on the data database).
  nuxtor::TNUXTORTable& Cuentas() { return cuentas_; }
  nuxtor::TNUXTORTable& Retenciones() { return retenciones_; }
  nuxtor::TNUXTORTable& Detalle() { return detalle_; }

  // ---- Working amounts of the step.
  Currency PaidNet, CashPart, CreditPart, Freight, Payments, Withheld, CardPayments;
  Currency AdvancesLocal, AdvancesForeign, LayawaysUsed;
  Currency DocBalance, DocBalanceExt;
  int32_t NumberOfPayments = 0;
  int32_t MasterCode = 0;
  bool WriteFlag = true;

 private:
  ClassicPaymentModel* Classic() const;
  const FinancingPlan* Plan() const;
  Currency Factor() const;
  // Line factor and the row's currency as a payment row's step 1 sets them.
  Currency LineFactor(int32_t& currency) const;
  void Clear() { cx_ = RegCuentasX{}; }
  void Write(bool master, int32_t link, int32_t origin);
  std::string NextNumber(const std::string& counter);

  int32_t Autorizado() const;
  void Estadisticas(bool invoice);
  void Invoice();
  void Return();
  void Layaway();
  void IncluirVentaGeneral(int32_t kind, int32_t origin, bool book, bool write);
  void IncluirPagoGeneral(int32_t kind, int32_t origin, bool commission, bool receipt, bool deposit, bool write);
  void IncluirGirosXFinanciamiento();
  void GrabarLetras(const std::vector<TDataExtra>& bills, const std::string& caption);
  void GrabarNDXIVA(Currency base, Currency vat);
  void GenerarNotaDeCredito(int review, int open, int32_t kind, Currency vat, Currency base, int32_t origin, bool book,
                            Currency amount);
  Currency ProcesaLasNotasDeCreditoDisponibles();
  // Advances and layaway deposits consumed by an invoice (TAdvanceConsumer).
  TAdvanceConsumer Advances();
  void UpdateMontoPagosAdelantados();
  void UpdateMontoApartados(Currency amount);
  // The statistics blob of the current SFixed row with `add` applied.
  template <typename F>
  void AddToStatistics(F add);

  PostingRun& run_;
  TKelvoDataModules& modules_;
  RegCuentasX cx_;
  nuxtor::TNUXTORTable cuentas_;      // Scuentasxcobrar
  nuxtor::TNUXTORTable retenciones_;  // SRetencioncliente
  nuxtor::TNUXTORTable detalle_;      // SClientesDetalle (TCheques)
  std::vector<std::unique_ptr<posting::TTableOpen>> opened_;
  TFieldCache fields_;
};
