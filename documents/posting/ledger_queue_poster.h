// LedgerQueuePoster: posts a queue of ledger transactions of one side,
// customers ("FCC", Scuentasxcobrar) or suppliers ("FCP", Scuentasxpagar),
// built by another window (the advance a customer leaves from the change of
// an invoice, for one). For each transaction it writes the ledger row,
// applies a payment or note to the document it pays, moves the customer's
// or supplier's balances and statistics and writes the withholding note it
// carries; then the exchange-difference notes the applications left and the
// withholding vouchers of the run.
//
// Invariants:
//  1. All or nothing. When the data database already is in a transaction
//     (a document posting its advance inside its own), the queue joins it,
//     commits nothing and lets the first error pass to that transaction's
//     owner, which rolls the document back with it. Otherwise the queue
//     runs in its own transaction, committed with a forced flush; the first
//     error rolls back every row of the queue and ActualizarTransacciones
//     answers false with the reason in Error.
//  2. The queue works on copies of ListUpdate and ListRetenciones; the
//     numbers and row codes written are copied back only after success, so
//     nothing rolled back stays in memory.
//  3. Training mode writes nothing, draws no number and succeeds.
//  4. Shared numbers of one run: notes without Cx_CleanCorrelativo share the
//     debit-note and credit-note numbers drawn first; a note with it draws
//     a number of its own. Every number comes from NumberingService inside
//     the transaction.
//
// No Qt: TFormUpdate shows it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/cuentas_record.h"
#include "core/data/field_cache.h"
#include "core/money.h"

class TKelvoDataModules;
namespace nuxtor {
class TNUXTORTable;
}
namespace posting {
class TTableOpen;
}

// One queued transaction.
struct TTransacciones {
  RegCuentasX TransCuentasX;
};

class LedgerQueuePoster {
 public:
  // `modules` must outlive the poster; `prefix` is PrefijoCx.
  explicit LedgerQueuePoster(TKelvoDataModules& modules, std::string prefix = "FCC");
  ~LedgerQueuePoster();
  LedgerQueuePoster(const LedgerQueuePoster&) = delete;
  LedgerQueuePoster& operator=(const LedgerQueuePoster&) = delete;

  // ---- Set by the caller.
  // The caller's copy of element 11 of CuentasPorItem (the invoice's
  // advance sets it). The posting decides by that element itself, which
  // asks for a transaction in both modes; this program never posts a queue
  // outside one (invariant 1), so neither reads this copy.
  bool ActiveTrans = true;
  // The master, ledger and voucher tables; a null ledger or voucher table
  // is opened by the poster for the prefix (through the data database).
  nuxtor::TNUXTORTable* FileClient = nullptr;
  nuxtor::TNUXTORTable* FileCx = nullptr;
  nuxtor::TNUXTORTable* FileTableRetencion = nullptr;
  std::string PrefijoCx = "FCC";
  std::vector<TTransacciones> ListUpdate;  // in posting order
  TTransacciones TransCtasXEach;           // scratch of the caller
  AFormadePago FormadePago{};
  std::optional<std::vector<TTransacciones>> ListRetenciones;  // absent: none
  bool RealNota = false;
  Currency RealFactor;
  std::string NoDocOrigen;
  bool ExentoTrans = false;
  // Called with (position, range) as the queue advances.
  std::function<void(int32_t position, int32_t range)> OnProgress;

  // ---- Set by the poster.
  std::vector<TTransacciones> ListDiferencia;  // exchange-difference notes
  std::string ClienteProveedor;                // "9" customers, "A" suppliers
  int32_t DebitoType = 5;                      // 5 customers, 2 suppliers
  bool EsPrimerPago = true;
  std::string NumeroNDebito, NumeroNCredito, ReciboCaja;
  std::string ExitNumDocumento;  // number of the last row written
  int32_t AutoNotaRetencion = 0;
  bool OkUpdate = false;
  std::string Error;  // why the last ActualizarTransacciones failed

  // Posts the whole queue (invariant 1). In a transaction of its own:
  // true, or false with Error. Joined to the caller's: true, or the error
  // raised for the owner to roll back.
  bool ActualizarTransacciones();

  // ---- Routines (public for the tests).
  // Writes the row of list[index]; `update_number` keeps its number as the
  // run's last one.
  void Fill_Record(std::vector<TTransacciones>& list, std::size_t index, bool update_number);
  // The next number of `counter` on the series row (the first row when the
  // series has none).
  std::string IncrementaNumeroOperacionCxC(const std::string& series, const std::string& counter);
  // The base when the tax is not 0, else 0.
  static Currency ValidarBase(Currency vat, Currency base);
  bool TienePagoEfectivo() const;
  // Applies list entry `index` to its document.
  void Update_Saldo(std::size_t index, const std::string& first_documents);
  void ElaborarNotaDiferencia(Currency amount, const RegCuentasX& source, const std::string& document, int32_t code,
                              Currency document_factor);
  int32_t UpdateComisionVenta(const std::string& number, const std::string& series, Currency amount, Currency balance,
                              Currency payment);
  void DesbloquearComision(int32_t key, const std::string& number);
  void UpdateFixed(bool all, const RegCuentasX& r);
  Currency GetRetencion(const RegCuentasX& r) const;
  void CrearNotaXRetencion(std::vector<TTransacciones>& list, std::size_t index);
  void ActualizarRetenciones();

 private:
  bool Customers() const { return PrefijoCx == "FCC"; }
  std::string F(const char* suffix) const { return PrefijoCx + "_" + suffix; }
  // Opens the tables the queue writes (before any transaction starts).
  void Open();
  std::vector<nuxtor::TNUXTORTable*> TablesToWrite();
  // The queue's steps (inside the transaction).
  void Post();
  // The first row of the settings table has `setting` on.
  bool SettingOn(const char* setting);
  nuxtor::TNUXTORTable& Cx() { return *FileCx; }
  void UpdateEstadisticasClientes(int32_t kind, bool discount, Currency a, Currency t, Currency w);
  void UpdateEstadisticasProveedores(int32_t kind, bool discount, Currency a, Currency t, Currency w);
  void Step(int32_t position);

  TKelvoDataModules& modules_;
  std::unique_ptr<nuxtor::TNUXTORTable> own_cx_, own_retencion_;
  std::vector<std::unique_ptr<posting::TTableOpen>> opened_;
  int32_t range_ = 1;
};
