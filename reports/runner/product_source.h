// TProductSource: the products an inventory report ("QZDLL02.DLL") covers,
// from the block its launcher filled. It walks Sinventario in the order of
// Dll_IndexName (0 code, 1 description, 2 department then code, 3
// reference, 4 location of the stock row), within the range, and keeps a
// product when its status, kind, tax choice (c6), stock rule
// (Dll_SinExistencia) and the report filter's product test pass.
//
// Stock is FX_EXISTENCIA, or the filtered warehouse's FT_EXISTENCIA (kind
// 4 rows); services and composites have none of their own (HasStock
// false). Costs and prices come from the product's cost record, of which
// a row keeps only what the reports read.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/cost_record.h"
#include "core/money.h"
#include "reports/runner/report_block.h"
#include "reports/runner/report_content.h"

namespace nuxtor {
class TNUXTORTable;
}

struct TProductRow {
  std::string Codigo, Descripcion, Referencia, Unidad, Categoria, SubCategoria, Puesto, DescripcionDetallada;
  int32_t Clasificacion = 0;  // 0 product, 1 service, 2 composite, 3 assembled
  int32_t Manejo = 0;         // FI_MANEJOINVENTARIO: 1 lots, 2 size/colour cells
  bool Seriales = false;      // handled by serial
  bool Status = true;
  bool HasStock = true;
  Currency Existencia, ExistenciaDetallada, Minima, Maxima, OrdenCompra, Pedido, Apartada, Peso;
  TCostsAndPrices Costos;
};

struct TProductSourceResult {
  std::vector<TProductRow> Rows;
  bool Stopped = false;  // the user stopped the selection
};

// A caption the launcher wrote into `field`, without its trailing blank
// and colon; `fallback` when it wrote none.
std::string BlockCaption(const TReportBlock& block, std::size_t field, const char* fallback);

// The cost the block asks for (Dll_ActualCostoActivo: 0 average, 1 current,
// 2 previous).
Currency ProductCost(const TProductRow& row, int cost_kind);

// `tax_choice`: 0 exempt only, 1 taxable only, 2 both (where the mode's
// block keeps it).
// `stock_rule` false keeps the products with stock 0 whatever the block says.
TProductSourceResult SelectProducts(const TReportBlock& block, TReportProgress& progress, int tax_choice,
                                    bool stock_rule = true);
// A table of the active period (DATABASEPATH + HISTORIADATAPATH, with the
// history prefix), read-only; false when its file is missing.
bool OpenPeriodTable(nuxtor::TNUXTORTable& table, const TReportBlock& block, const std::string& name);
// Units in stock per product (code trimmed) from the warehouse rows the
// postings keep (visible SinvDep rows of kind 4): the warehouse of
// Dll_FilterDepositoCode when the block names one, else every warehouse.
// Empty when the period has no stock table.
std::map<std::string, Currency> WarehouseUnits(const TReportBlock& block);
// The table file `name` + EXTDATOS of the stored folder, read-only; false
// when it is missing.
bool OpenFolderTable(nuxtor::TNUXTORTable& table, const std::string& folder, const std::string& name);
// The tax choice of code `code`'s block.
int ProductTaxChoice(const TReportBlock& block, int32_t code);

// The sheet's lines for the product filters set, with the launcher's
// captions.
std::vector<std::string> ProductSheetLines(const TReportBlock& block, int tax_choice);
