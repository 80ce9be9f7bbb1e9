// TCustomerStore: what the customer screen reads and writes of a customer
// besides its own row, with no display: its running-totals row of SFixed
// ("9", code: statistics, date of the last automatic-charge cut), the
// second copy of that date in SUltCorte, the receivables that forbid a
// delete, and the companions a delete removes.
//
// Invariants:
//  1. The snapshot taken at load holds every field of the row, BLOBs by
//     their bytes: a save finds any change made meanwhile by a posting and
//     never overwrites it (SaveFixed answers Changed).
//  2. Nothing here starts a transaction or shows anything: the screen runs
//     these inside its own and tells the user after it.
//  3. A write that fails raises, with the pending row cancelled.
//  4. The cascade removes every row of each range, so a customer created
//     later under the same code inherits nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "masters/product_store.h"

namespace nuxtor {
class TNUXTORTable;
}

inline constexpr const char* kFixedCustomerType = "9";

struct TCustomerFixed {
  TFixedSnapshot Snapshot;
  std::vector<uint8_t> Statistics;  // 8,568 bytes
  TDateTime UltimoCorte = 0;
};

// One step of the delete cascade, as the progress panel shows it.
struct TCascadeStep {
  std::string Text;  // "Borrando convenios de precio", …
  int Count = 0;     // rows in the range
};

class TCustomerStore {
 public:
  // The tables must be open and outlive the store; Detalle and Cortes may
  // be null (their files are optional).
  struct TTables {
    nuxtor::TNUXTORTable* Fixed = nullptr;        // SFixed
    nuxtor::TNUXTORTable* Receivables = nullptr;  // Scuentasxcobrar
    nuxtor::TNUXTORTable* Convenios = nullptr;    // Sconvenios
    nuxtor::TNUXTORTable* Cargos = nullptr;       // Scargosfijos
    nuxtor::TNUXTORTable* Autorizados = nullptr;  // Sautorizados
    nuxtor::TNUXTORTable* Retenciones = nullptr;  // SRetencioncliente
    nuxtor::TNUXTORTable* Historico = nullptr;    // SHistoricoCliente
    nuxtor::TNUXTORTable* Detalle = nullptr;      // SClientesDetalle
    nuxtor::TNUXTORTable* UsersFlag = nullptr;    // SUsersFlag
    nuxtor::TNUXTORTable* Cortes = nullptr;       // SUltCorte
  };
  explicit TCustomerStore(TTables tables) : t_(tables) {}

  // Reads the customer's row afresh; none leaves Found false.
  TCustomerFixed LoadFixed(const std::string& code);

  enum class TSaveResult { Saved, Changed };
  // Include: the row ("9", code) is written, taking over one a failed
  // include left behind (the caller's appended row is then cancelled).
  // Modify: edits the row when it equals the snapshot, or appends one when
  // there was none at load and still is none; otherwise Changed, nothing
  // written. `ultimo_corte` is written when given (and copied to SUltCorte).
  TSaveResult SaveFixed(bool including, const std::string& code, const std::vector<uint8_t>& statistics,
                        std::optional<TDateTime> ultimo_corte, const TFixedSnapshot& snapshot);
  // DeleteFixPart: the row ("9", code) when it exists.
  void DeleteFixed(const std::string& code);

  // The customer has receivables (a delete is refused).
  bool HasReceivables(const std::string& code);

  // DeleteOtros: every companion row of the customer, step by step;
  // `begin` before each step with its text and count, `row` after each
  // deleted row, `before_person` with each authorised person's number
  // before its row goes.
  struct TCascadeHooks {
    std::function<void(const TCascadeStep&)> begin;
    std::function<void()> row;
    std::function<void(int32_t person)> before_person;
  };
  void DeleteOtros(const std::string& code, const std::string& name_autorizados, const TCascadeHooks& hooks);

 private:
  bool FindFixed(const std::string& code);
  TTables t_;
};
