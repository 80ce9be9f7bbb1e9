// The rows of the transaction history: how the current record of a history
// query becomes a row, with its names looked up and its amounts worked out,
// and how each of the 20 column ids turns a row into text. No display: the
// history view and its printout share it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/date_time.h"
#include "core/money.h"

// The query's current record, read by field name.
class THistoryRecordSource {
 public:
  virtual ~THistoryRecordSource() = default;
  virtual std::string Text(std::string_view field) const = 0;
  virtual Currency Amount(std::string_view field) const = 0;
  virtual int32_t Integer(std::string_view field) const = 0;
  virtual TDateTime Date(std::string_view field) const = 0;
  // The database (folder) the query reads: the period's.
  virtual std::string DatabaseName() const = 0;
};

// A lookup table: sought by a string key on a named index.
class THistoryLookupTable {
 public:
  virtual ~THistoryLookupTable() = default;
  virtual bool Active() const = 0;
  virtual std::string IndexName() const = 0;
  virtual void SetIndexName(const std::string& name) = 0;
  virtual bool FindKey(const std::string& key) = 0;
  virtual std::string Text(std::string_view field) const = 0;
  virtual Currency Amount(std::string_view field) const = 0;
  // The header table follows the period read.
  virtual std::string DatabaseName() const { return {}; }
  virtual void Reopen(const std::string& /*table_name*/, const std::string& /*database*/) {}
};

// One row of the history (one document line).
struct THistoryRow {
  std::string NameCliente;
  int32_t TipoOperacion = 0;
  std::string NumeroDocumento;
  TDateTime FechaDocumento = 0;
  TDateTime FechaLibro = 0;
  std::string NameDepositoOrigen;
  std::string NameDepositoDestino;
  std::string NameVendedorAsignado;
  std::string DescripcionLote;
  Currency MontoSinImpuesto;
  Currency MontoConImpuesto;
  Currency DescuentoParcial;
  Currency CostoDeVenta;
  Currency Utilidad;
  Currency Cantidad;
  Currency CantidadDescarga;
  Currency FactorCambio;
  std::string CentroDeCosto;
  std::string NameUser;
};

class THistoryRows {
 public:
  // 0 product, 1 supplier, 2 customer history.
  uint8_t OrigenDisplay = 0;
  bool ActiveLibro = false;
  // The lookup tables; a missing one counts as closed.
  THistoryLookupTable* SourceDataOp = nullptr;         // document headers
  THistoryLookupTable* SourceDepositoFile = nullptr;   // warehouses
  THistoryLookupTable* SourceVendedorFile = nullptr;   // sellers
  THistoryLookupTable* SourceInventarioFile = nullptr; // products, for the adjustments' capacity
  THistoryLookupTable* SourceProductoFile = nullptr;   // products, for the names (primary index)
  THistoryLookupTable* SourceUserFile = nullptr;       // users
  THistoryLookupTable* SourceCentroFile = nullptr;     // cost centres
  const THistoryRow* NodoDisplay = nullptr;

  // "%18.<d>N" from the program's decimal settings; empties the product cache.
  void PrepareFormats();

  void ConstructNodoOperaciones(const std::string& prefix, const THistoryRecordSource& query, THistoryRow& row);
  std::string GetFieldToPrint(int id, bool& numeric) const;

  static std::string GetDataFile(THistoryLookupTable* table, const std::string& key, const std::string& index,
                                 std::string_view first, std::string_view second = {});
  std::string GetNameCliente(const std::string& prefix, const THistoryRecordSource& query,
                             const std::string& code, int32_t kind);
  std::string GetProductoDetalle(const std::string& code, const std::string& lot);
  void ReviewDataBaseParh(const std::string& prefix, const THistoryRecordSource& query);
  Currency GetMontoOp(const THistoryRecordSource& line, int mode, int32_t kind) const;
  static Currency DescuentosGlobales(const THistoryRecordSource& line);
  Currency ExistenciaDetalleAjustes(const THistoryRecordSource& line) const;
  static std::string GetNameDocumento(int32_t kind);

  std::string FormatNumeros = "%18.2N";
  std::string FormatCantidad = "%18.2N";
  std::string FormatEnteros = "%18.0N";

 private:
  std::string FormatAmount(const std::string& format, Currency value) const;
  std::string FormatQuantity(Currency value) const;

  std::string ActualCode;
  std::string ActualName;
};
