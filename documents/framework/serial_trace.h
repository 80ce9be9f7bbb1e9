// The serial-number search without display: the movements a serial number
// had, read from the current serial table (Sseriales + PREFIJOINV) or from
// the copies closed periods keep in DATABASEPATH + HISTORICOPATH +
// "SERIALES\<folder whose name holds SERIALES_>\Sseriales" + EXTDATOS, each
// with its document, dates, counterpart, product and amount; and the texts
// the list and the printed report show for a row.
//
// Shared tables (customers, suppliers, products, the serial table) are put
// back as they were found: index, range and filter.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "core/money.h"
#include "engine/dataset/nuxtor_table.h"

class TKelvoDataModules;

// One movement of a serial.
struct TRegConsulta {
  std::string Serial;
  std::string Numero;         // document number; empty for stock without one
  uint8_t Tipo = 0;           // FS_TIPO: 2 in stock, 9 sold, 15 pending or annulled
  uint8_t TipoOp = 0;         // document kind; 0 while in stock
  TDateTime FechaCompra = 0;
  TDateTime FechaVenta = 0;
  std::string Producto;       // code ", " description
  std::string Cliente;        // code ", " name
  std::string Proveedor;      // code ", " name
  Currency CostoCompra;
  Currency PrecioVenta;
};

// The texts of a row as the list draws them and the report prints them.
struct TTextosSerial {
  std::string Operacion;  // ResultOperacion(TipoOp)
  std::string Estado;     // "***ANULADA***" / "***PENDIENTE***" in state 15, else empty
  std::string Numero;
  std::string Fecha;      // the sale or purchase date of the movement, or empty
  std::string Tercero;    // the customer or supplier, or empty
  std::string Monto;      // the price or cost in "%18.<decimals>N" when above 0, else empty
  std::string Producto;
};

// The main-menu caption of a document kind (SinAmpersand: without "&", one
// blank appended); "DISPONIBLE" for a kind that has none.
std::string ResultOperacion(int kind);

// Whether the serial row is listed: visible, or a supplier delivery note
// (kind 8) in state 9 or 15. `kind` := FS_TIPOOPERACION, 0 in stock.
bool OkSeriales(nuxtor::TDataSet& row, uint8_t& kind);

// `a` + ", " + `b` of the row `key` names on the table's primary index
// (empty when not found or the table is closed). The table's index, range
// and filter are put back.
std::string ResultFind(nuxtor::TNUXTORTable& table, const std::string& key, const char* field_a,
                       const char* field_b);

// The texts of `row`, amounts with `decimals` decimals.
TTextosSerial TextosSerial(const TRegConsulta& row, int decimals);

// The text of the list's entry: the purchase date, else the sale date.
std::string FechaEntrada(const TRegConsulta& row);

class TSerialTrace {
 public:
  // REQUIRES: `modules` outlives the search; its customers, suppliers and
  // products tables are open for the counterparts to be named.
  explicit TSerialTrace(TKelvoDataModules& modules);
  TSerialTrace(const TSerialTrace&) = delete;
  TSerialTrace& operator=(const TSerialTrace&) = delete;

  // Appends the accepted rows of `serial` in `table` (refreshed, on the
  // index "FS_KEYSERIAL"); the table's index and range are put back.
  void FindLocales(nuxtor::TNUXTORTable& table, const std::string& serial, std::vector<TRegConsulta>& rows);
  // The same over every history folder; `meter` gets 0, then +10 per
  // folder entry, wrapping to 0 at 100. A folder without the table is
  // skipped. FHist is closed again on every path.
  void FindHistorico(const std::string& serial, std::vector<TRegConsulta>& rows,
                     const std::function<void(int)>& meter = {});
  // The row of the table's current record (see OkSeriales for `kind`).
  TRegConsulta BuildNodoSeriales(nuxtor::TDataSet& row, uint8_t kind);

  // The stored folder of the history copies.
  static std::string CarpetaHistorico();

  nuxtor::TNUXTORTable FHist;  // a history copy while it is searched

 private:
  TKelvoDataModules& modules_;
};
