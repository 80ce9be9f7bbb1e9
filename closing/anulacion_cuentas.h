// TAnulacionCuentas: the account, withholding and header steps of an
// annulment. It removes the document from the receivables or payables (its
// own entry, the entries settled against it, a financed sale's
// instalments, a return's note), frees the unique references of additional
// payment forms, voids the withholding vouchers issued with it, restores
// the advances that paid it and marks its header as annulled.
//
// Entries are found by what the posting writes: a document's own entry
// holds the header's FTI_AUTOINCREMENT in NUMERO2; an entry settled against
// another holds that entry's CODIGOUNICO in CODIGOUNICO2.
//
// Invariants:
//  1. Everything runs inside the run's one transaction: these steps never
//     commit, open a transaction of their own, or close a table.
//  2. Entries not found are skipped; a header not found ends the run
//     (AnularEncabezado false), which then rolls back.
//  3. An advance is never restored above its original amount.
//  4. A voided withholding voucher stays in its table, with every amount 0.
//
// No Qt.
#pragma once

#include <string>

#include "core/document_records.h"

class TAnulacionRun;

class TAnulacionCuentas {
 public:
  // `run` has located the document; its header is current.
  explicit TAnulacionCuentas(TAnulacionRun& run);

  // Per side: sale DeleteOperacion, sales return DeleteNota (7), purchase
  // DeleteOperacion, purchase return DeleteNota (8).
  void AnularCuentaXCobrarPagar();
  void DeleteOperacion();
  void DeleteNota(int32_t type);
  // Unique references freed (sale and purchase sides) and the withholding
  // vouchers of the document and kind voided.
  void AnularRetencionesEmitidas();
  // Reads, reverses the statistics of, and marks the header.
  bool AnularEncabezado();
  // The advances used as payment get their amounts back.
  void ReversarAdelanto(const AFormadePago& pagos, const std::string& customer, int32_t moneda, Currency factor);

 private:
  bool EsUnPagoUnico(const std::string& kind, int32_t& origen);

  TAnulacionRun& run_;
  std::string p_;         // "FCC_" or "FCP_"
  std::string code_;      // FTI_RESPONSABLE
  std::string number_;    // FTI_DOCUMENTO
  int32_t key_ = 0;       // FTI_AUTOINCREMENT
  int32_t kind_ = 0;      // FTI_TIPO
  AFormadePago pagos_{};  // TotalRegistroCancelado
};
