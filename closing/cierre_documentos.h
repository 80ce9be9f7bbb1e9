// Row 10 of a period closing and the purges after the rows. The cash
// closings and the document tables are copied to the new period folder,
// emptied and refilled from the copies with what the new period still
// needs: cash closings from the new start; parked documents, documents of
// the new dates, open documents within their survival limit, purchases
// booked in the new period and invoices whose commission is unpaid, each
// with its visible items, composite parts and serials. Expired open orders
// release what they held on order. After the rows, processed payment
// orders and dispatch guides older than the days asked are deleted.
//
// The engine restarts auto-increment numbers at 1 after an emptying, so
// carried headers and items may get numbers other rows still hold as old
// ones: serials and dispatch-guide rows are moved once, after every
// document is carried, by the old → new maps (TCierreCuentas::RepointByMap).
//
// No Qt.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "closing/cierre_steps.h"

class TSistemaFiles;
namespace nuxtor {
class TNUXTORTable;
}

// The survival limits of open documents (closings; 0 = no limit).
struct TCierreLimites {
  int32_t MesesOrdenesCompra = 0;
  int32_t MesesPresupuestos = 0;
  int32_t MesesPedidos = 0;
};

class TCierreDocumentos {
 public:
  explicit TCierreDocumentos(TSistemaFiles& sistema) : sistema_(sistema) {}

  // Row 10: repair when asked, cash closings, documents.
  void Row(TCierreContext& context);
  // The purges of processed payment orders and dispatch guides.
  void AfterRows(TCierreContext& context);

  // The tables these steps write besides the rows' own.
  static std::vector<std::string> Tables();

  // Whether `header` has an index FTI_KEYCIERRE that begins with FTI_STATUS
  // then FTI_FECHAEMISION (the accelerated way ranges on it).
  static bool ExistIndexCierre(nuxtor::TNUXTORTable& header);

  // Open document of `kind` with `saved` closings survived: false when it
  // expires now (limit above 0 reached).
  static bool NoEstaVencido(int32_t limit, int32_t saved) { return !(limit > 0 && saved >= limit); }

  // The working date for the purges; 0 = the system date.
  TDateTime Hoy = 0;
  // The old → new numbers of the last run: headers, and sales items.
  std::map<int32_t, int32_t> Documentos;
  std::map<int32_t, int32_t> ItemsVenta;

 private:
  struct TTables;
  void ProcessCierreCaja(TCierreContext& context);
  void ProcessOperaciones(TCierreContext& context);
  void CopyDataRegistro(TTables& t, TCierreContext& context);
  bool OkParameters(TTables& t, const TCierreContext& context, const TCierreLimites& limites, int32_t& survival);
  void AddItems(TTables& t, int32_t kind, int32_t new_number, int32_t old_number);
  void AddPartes(TTables& t, int32_t new_number, int32_t old_number);
  void DeleteTransito(TTables& t, int32_t kind, int32_t old_number);
  TSistemaFiles& sistema_;
};
