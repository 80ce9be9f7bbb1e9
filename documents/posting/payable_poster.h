// TPayablePoster: the payable step of a posting (GoUpdateCuentasXPagar) and
// the supplier records it keeps. A purchase writes its document row and,
// when paid, its payment row and VAT withholding vouchers, adds to the
// supplier's statistics and last operation, writes the extra payables of
// other suppliers entered with it (document, payment, withholding voucher)
// and consumes the supplier's advances it used (TAdvanceConsumer). A
// purchase return lowers the documents it was applied to, with one applied
// debit note each, and keeps its open part in one debit note. Each line of
// a purchase leaves the supplier-product history row.
//
// The run owns one poster; Open (before the run's transaction) opens the
// tables it writes through the data database, so every row lands or rolls
// back with the document.
//
// Invariants:
//  1. Every row builder starts from a cleared working record (RegCuentasX).
//  2. Balances lowered by a return's notes never go below 0.
//  3. A window that does not exist contributes nothing.
//  4. A statistics value is read whole (short: zeros) and written whole.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/cuentas_record.h"
#include "core/date_time.h"
#include "core/document_records.h"
#include "core/money.h"
#include "documents/posting/stock_poster.h"
#include "engine/dataset/nuxtor_table.h"

class PostingRun;
class TKelvoDataModules;
class ClassicPaymentModel;
class TAdvanceConsumer;
namespace posting {
class TTableOpen;
}

// An extra payable of another supplier entered with a purchase (the
// purchasing area's "Otras cuentas x Pagar" window).
struct TRegOtrasTransacciones {
  std::string CodeP;  // supplier code, 20
  std::string CodeN;  // supplier name, 60
  std::string Documento, NoControl;
  std::array<std::string, 7> Memo;
  TDateTime FEmision = 0, FVence = 0, FLibro = 0;
  int32_t MonedaOperacion = 0;
  Currency FactorCambio, Monto, BaseImponible, BaseImponible2, PImpuesto1, MImpuesto1, PImpuesto2, MImpuesto2,
      TotalOperacion, MontoRetencionIVA, PorcRetencionIva, SaldoOperacion;
  bool AfectaCostoOp = false, AfectaLibrosOp = false;
  uint8_t ItemOp = 0;  // the currency chosen: 0 local, 1 the supplier's
  double NDias = 0;    // credit days
  std::string CodeClasificacion;  // an integer code, or empty
};

// The extra-payables window as the posting reads it.
class IOtrasCuentasXPagar {
 public:
  virtual ~IOtrasCuentasXPagar() = default;
  virtual const std::vector<TRegOtrasTransacciones>& ListTransacciones() const = 0;
};

class TPayablePoster {
 public:
  TPayablePoster(PostingRun& run, TKelvoDataModules& modules);
  ~TPayablePoster();
  TPayablePoster(const TPayablePoster&) = delete;
  TPayablePoster& operator=(const TPayablePoster&) = delete;

  void Open();
  std::vector<nuxtor::TNUXTORTable*> TablesToWrite();
  void Close();

  // The step (the run calls it when UpdateCtasXPagar is on).
  void GoUpdateCuentasXPagar();
  // The supplier-product history of line `line` (the item step).
  void UpdateProveedoresOperacion(int32_t line);

  // ---- Routines of the step (public for the tests).
  Currency GetTotalCancelado() const;
  void IncluirCompraGeneral(bool write);
  void IncluirPagoGeneral(bool write);
  bool IncluirCompraOtroProveedor(const TRegOtrasTransacciones& entry);
  void IncluirPagoOtroProveedor(const TRegOtrasTransacciones& entry);
  void GenerarNotaDeDebito(bool update_balance, int multiplier, int32_t kind, Currency amount);
  Currency ProcesaLasNotasDeDebitoDisponibles();
  void UpdateSaldoEstadisticasProveedor(const std::string& supplier, const RegUltimasOperaciones& last,
                                        Currency balance, Currency balance_ext, Currency factor,
                                        Currency discounts);

  nuxtor::TNUXTORTable& Cuentas() { return cuentas_; }
  nuxtor::TNUXTORTable& Retenciones() { return retenciones_; }

  // ---- Running totals of the step.
  Currency Mto_Cancelado, Mto_Contado, Mto_Credito, Mto_CompraImpuesto1, Mto_CompraImpuesto2, Mto_Fletes, Mto_Pagos,
      Mto_Retencion, Mto_Saldo, Mto_SaldoExt, Mto_Adelantos, Mto_AdelantosExt;
  int32_t N_Pagos = 0;
  int32_t OrigenPago = 0;  // FCP_CODIGOUNICO of the last master row
  RegUltimasOperaciones UltimaOperacion;

 private:
  ClassicPaymentModel* Classic() const;
  Currency Factor() const;
  // The local factor of the payment lines (the header's when they were
  // entered in the second currency).
  Currency LineFactor() const;
  void Clear() { cx_ = RegCuentasX{}; }
  void Write(bool master, int32_t link, int32_t origin, const std::string& control);
  TAdvanceConsumer Advances();
  void Purchase();
  void Return();

  PostingRun& run_;
  TKelvoDataModules& modules_;
  RegCuentasX cx_;
  nuxtor::TNUXTORTable cuentas_;      // Scuentasxpagar
  nuxtor::TNUXTORTable retenciones_;  // SRetencionProveedor
  std::vector<std::unique_ptr<posting::TTableOpen>> opened_;
};
