// TReturnedCheques: what the returned-cheques summary shows of a customer,
// without a display. The customer's detail rows (SClientesDetalle) give the
// summary row (kind 1) and the returned cheques and debit notes (kind 0);
// the receivables give the pending balance and advances.
//
// The detail table has no index led by the customer, so its readings walk
// the table; the receivables are ranged on the customer.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "core/money.h"

namespace nuxtor {
class TNUXTORDatabase;
class TNUXTORTable;
}  // namespace nuxtor

struct TNodoCheque {
  TDateTime FechaEmision = 0;
  TDateTime FechaPago = 0;  // 0: not replaced
  std::string Documento;    // "CH:" + cheque number or "ND:" + debit note
  Currency Monto;
  std::string Detalle;
  int NAuto = 0;  // the row's auto-increment number
};

struct TNodoResumen {
  Currency Saldo, Adelanto, MaxVenta, MaxCredito;
  TDateTime FechaVta = 0;
  Currency MtoVta;
  std::string DocVta;
  TDateTime FechaPago = 0;
  Currency MtoPago;
  std::string DocPago;
};

class TReturnedCheques {
 public:
  // `detalle` is SClientesDetalle, open; it must outlive this object.
  explicit TReturnedCheques(nuxtor::TNUXTORTable& detalle) : detalle_(detalle) {}

  // Reads the customer's summary row and looks for its cheques; true when
  // there is anything to show.
  bool TieneChequesDevueltos(const std::string& code);
  // The customer has a summary row ('1') or not ('0').
  char OtrasOperaciones() const { return otras_; }
  const TNodoResumen& Resumen() const { return resumen_; }

  // The customer's cheques, oldest issue first (the list's sort key),
  // rows of one day in table order.
  std::vector<TNodoCheque> ReadCheques() const;

  // The item text that sorts the list: the issue date as YYYYMMDD.
  static std::string ItemKey(TDateTime fecha);
  // Days shown: issue to replacement, or issue to the working date when
  // the cheque was not replaced (whole days).
  static int Dias(const TNodoCheque& cheque, TDateTime fecha_sistema);
  // Sum of the items' amounts ("Monto     : ").
  static Currency Total(const std::vector<TNodoCheque>& items);

  // Balance reading over the receivables. `code` empty reads every
  // customer. `check` runs after each row and returns true to stop;
  // `meter` gets the percentage read. Sums start from zero every call.
  struct TSaldos {
    Currency Saldo, Adelanto;
    bool Cancelado = false;
    Currency Neto() const { return Saldo - Adelanto; }
  };
  static TSaldos ReadSaldos(nuxtor::TNUXTORTable& receivables, const std::string& code,
                            const std::function<bool()>& check = {}, const std::function<void(int)>& meter = {});

  // Deletes the customer's cheque rows numbered `nautos` in one transaction
  // over `database`: all or none. Returns the numbers whose rows were found
  // and deleted; rows already gone are passed over (they stay listed).
  // `before_delete` runs before each delete (a test injects a failure there).
  std::vector<int> BorrarItems(nuxtor::TNUXTORDatabase& database, const std::vector<int>& nautos,
                               const std::function<void(int)>& before_delete = {});

 private:
  nuxtor::TNUXTORTable& detalle_;
  std::string code_;
  char otras_ = '0';
  TNodoResumen resumen_;
};
