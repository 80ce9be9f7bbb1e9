// TStoredItems: reading the item rows of a stored document into a window,
// and consuming a stored document (removing it, or taking quantities from
// its lines) once a new document has taken its items over. No display: the
// window fills IStoredItemsHooks (building a line, the progress panel).
//
// Invariants:
//  1. DeleteTransaccion writes in one TDataTransaction on the data
//     database, in every mode: alone it commits its own transaction or
//     rolls it back whole; inside a caller's transaction (a posting's
//     BeforeSteps) it joins it and a failure is raised to that caller,
//     whose transaction then rolls back.
//  2. Committed quantities (orders, purchase orders, layaways) never go
//     below 0.
//  3. Both operations leave the shared tables with the index, range, filter
//     and filter event they found (TTableStateGuard), on every path.
//  4. Document numbers and codes enter filters only through FilterLiteral.
//  5. Given what a line held when it was loaded (TCargaOrigen), a source
//     consumed or removed since then (by another station) is not consumed
//     again: the consumption fails, naming the document, before it writes.
//     Consumed whole, every line the document took from it is checked so,
//     not only its header: a line taken from it in part since the load
//     leaves the header as it was.
//     So does an open layaway whose open deposits are no longer what the
//     loading document's payment counted (another station took a deposit,
//     or another document used them).
//
// Item and header status: 1 final, 3 removed, 4 open awaiting conversion.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "core/document_kinds.h"
#include "core/money.h"
#include "documents/framework/transaccion_data.h"

class TKelvoDataModules;
namespace nuxtor {
class TDataSet;
class TNUXTORTable;
}  // namespace nuxtor

// What a load passes through to the hook building each line.
struct TLoadArguments {
  bool YaProcesadas = false;
  bool Reimprimiendo = false;
  bool SourceCompuesto = false;
  bool SourceSeriales = false;
  bool ConvertDescarga = false;
};

// The window's side of the loading and consuming.
class IStoredItemsHooks {
 public:
  virtual ~IStoredItemsHooks() = default;
  // Builds a line from the item table's current row; answers whether it
  // was taken. `pass_allow` is shared by the rows of one load.
  virtual bool InsertItemsControlados(nuxtor::TNUXTORTable& table, bool& pass_allow, Currency total_apartado,
                                      const TLoadArguments& arguments) = 0;
  // Layaway deposits of the loaded document.
  virtual Currency GetApartadosOperacion(nuxtor::TNUXTORTable& table) = 0;
  virtual TDateTime GetDateFromVentas(TDateTime date) = 0;
  // The progress of a load: started with its maximum (the panel shown only
  // when `show_panel`), advanced, ended (also after a failure).
  virtual void ProgressStart(int maximum, bool show_panel) = 0;
  virtual void ProgressStep(int position) = 0;
  virtual void ProgressEnd() = 0;
  // A load begins and ends (also after a failure); in between nothing
  // writes what the rows read of their products.
  virtual void LoadBegins() {}
  virtual void LoadEnds() {}
};

// Raised by DeleteTransaccion inside a caller's transaction (invariant 1):
// its text is system message 40, which the caller shows once its
// transaction has rolled back.
class EConsumoFallido : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One line of a source as the loading document found it: its number,
// product and the quantity it held (pending, for an open document).
struct TLineaCargada {
  int32_t Linea = 0;
  std::string Code;
  Currency Cantidad;
};

// What a line taken over from a stored document found there when it was
// loaded: the row's status and the quantity it held (pending, for an open
// document); for an open layaway whose deposits the loading document
// counts, their open balance then (FCC_SALDOMONEDAEXT when `AbonosExt`,
// else FCC_SALDODOCUMENTO). Consumed whole, `Lineas` holds every line the
// document took from the source (none: only the header is checked).
struct TCargaOrigen {
  TCargaOrigen() = default;
  TCargaOrigen(int32_t status, Currency quantity) : Status(status), Cantidad(quantity) {}
  int32_t Status = 0;
  Currency Cantidad;
  std::optional<Currency> Abonos;
  bool AbonosExt = false;
  std::vector<TLineaCargada> Lineas;
};

// Rows of a load above which the progress panel is shown.
inline constexpr int kFilasSinProgreso = 5;

class TStoredItems {
 public:
  // All three must outlive the object.
  TStoredItems(TKelvoDataModules& modules, TTransaccionData& data, IStoredItemsHooks& hooks);
  TStoredItems(const TStoredItems&) = delete;
  TStoredItems& operator=(const TStoredItems&) = delete;

  // The item table of a kind: sales kinds SDetalleVenta, purchase kinds
  // SDetalleCompra, others SDetalleInv.
  nuxtor::TNUXTORTable& ItemTable(int kind);

  // Hands every visible, pending row of the document to the hook. True when
  // every row was skipped or taken; otherwise message 43 (with
  // PutMessageOnLoad, unless reprinting). REQUIRES: the document tables
  // are open.
  bool ReadAndLoadItems(int kind, int32_t row_number, const std::string& document, const TLoadArguments& arguments);
  // The pending test of the item table's current row.
  bool PasaPendiente(const nuxtor::TDataSet& items, bool reimprimiendo) const;

  // Removes the whole document, or takes `quantity` from one of its lines
  // (`code`, `line`). `ok` tells whether it was done. Alone: a failure
  // rolls back and shows message 40 (message 39 when the tables cannot be
  // opened). Inside a caller's transaction a failure raises EConsumoFallido.
  // With `loaded`, a source no longer as loaded fails (invariant 5); alone
  // its message is shown instead of message 40.
  void DeleteTransaccion(TOpInventario kind, const std::string& code, int32_t row_number, const std::string& document,
                         Currency quantity, int32_t line, bool whole, bool& ok, bool give_back_committed,
                         bool free_serials, int committed_kind, std::optional<TCargaOrigen> loaded = std::nullopt);
  // "Documento " + number + ": " + system message 44: the source was changed
  // by another station since it was loaded.
  static std::string OrigenCambiadoText(const std::string& document);
  // Gives back committed stock of a purchase order (5), order (10) or
  // layaway (14) in the statistics row and the warehouse row (invariant 2).
  void DecreaseComprometido(const std::string& code, Currency quantity, Currency capacity, int kind,
                            bool detailed_units, int32_t warehouse, const std::string& lot, int32_t lot_random);
  // Hides the serials of the window's serial nodes that the line used.
  void EliminaSerialesProcesados(const std::string& code, int32_t serial_set, int32_t row_number);

 private:
  void DeleteRows(TOpInventario kind, const std::string& code, int32_t row_number, const std::string& document,
                  Currency quantity, int32_t line, bool whole, bool give_back_committed, bool free_serials,
                  int committed_kind, const std::optional<TCargaOrigen>& loaded, nuxtor::TNUXTORTable* ledger);
  void RestoreConsumedRows(nuxtor::TNUXTORTable& items, int32_t row_number, const std::string& document);

  TKelvoDataModules& modules_;
  TTransaccionData& data_;
  IStoredItemsHooks& hooks_;
};
