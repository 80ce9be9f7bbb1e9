// NoteSpreader: the note of a sales or purchase return spread over the open
// documents of the same customer or supplier ("Aplicando Notas"), without
// widgets. ReadTransacciones lists the open invoices, bills and notes of the
// note's own kind from the account ledger; marking a document gives it as
// much of the note as its balance and what remains allow, in the order the
// user marks them. Nothing here writes a table: posting applies the marked
// documents' amounts.
//
// The ledger is the data modules' shared table: its index and range are put
// back and the meter hidden on every way out of the read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "core/document_records.h"
#include "documents/payments/aplicar_nota.h"

class TKelvoDataModules;
namespace nuxtor {
class TNUXTORTable;
}

// The account ledger of the customer side (receivables, "FCC") or of the
// supplier side (payables, "FCP"), opened when it is not open yet.
nuxtor::TNUXTORTable& AccountLedger(TKelvoDataModules& modules, bool payables);

class NoteSpreader : public TAplicarNotaModel {
 public:
  // `origen` the return being paid: _DevCompras selects the supplier side.
  NoteSpreader(TKelvoDataModules& modules, TOpInventario origen, std::string code, std::string autorizado);

  const TOpInventario OrigenModule;
  const std::string SourceCode, SourceAutorizado;
  // Refreshed by the payment window before every showing.
  Currency SourceMonto;           // the note to spread
  Currency FactorAplicado;        // the document's exchange factor
  uint8_t OrigenFactor = 1;       // 0: foreign balances converted with FactorAplicado
  bool ActiveMonedaExt = false;   // the second currency is the payment currency

  // Set by the read.
  char SourcePrefix = 'C';
  uint8_t ND_NC_Tipo = 2;
  Currency SaldoTotal;
  bool ListEnabled = false;  // some document listed
  bool Loaded = false;       // read once; later showings keep list and marks

  // The meter in the status bar: a percentage, -1 hides it.
  std::function<void(int percent)> Meter;

  // Reads the open documents into ListaTransacciones, in due-date order then
  // unique code. An engine error propagates after the ledger is restored.
  void ReadTransacciones();
  // A mark changed on document `index`; false when a marked document got
  // nothing and was unmarked again.
  bool ListaTransaccionesClickCheck(std::size_t index, bool marked);
  Currency GetAsignado() const;

  struct TStatus {
    std::string PorAsignar, Aplicado, TotalSaldo, TotalDocumentos;
  };
  TStatus PutStatus() const;
  // "FACTURA", "N/DEBITO", "GIRO", "N/CREDITO", or "".
  static std::string TipoNombre(uint8_t tipo);
  // An amount as the labels and the list show it.
  static std::string FormatMonto(Currency value);

 private:
  std::string Field(const char* name) const;

  TKelvoDataModules& modules_;
};
