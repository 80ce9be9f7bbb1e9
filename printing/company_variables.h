// The company values every layout shows (group 0: company data, the working
// date and the user) and the header values of the inventory documents
// (transfer, charge, discharge, adjustment, the maximum/minimum worksheet,
// requisition and quotation request), plus the warehouse names the line
// routines of several kinds share.
#pragma once

#include <QString>

#include "core/document_records.h"

#include "printing/variable_registry.h"

namespace nuxtor {
class TNUXTORTable;
}

// Group 0, indexes 0–41; any other index writes nothing.
void AssignVariablesGlobales(TPrintJob& job, const TVariableCall& call, LayoutComponent& component);
// Group 1 of the inventory documents, indexes 0–14; errors are swallowed.
void AssignVariablesOperacionInventario(TPrintJob& job, const TVariableCall& call, LayoutComponent& component);

// The description of the warehouse `code` in `warehouses` (its index
// restored); empty for a code not above 0 or not found.
QString FindDeposito(nuxtor::TNUXTORTable& warehouses, int code);
// The header's source name when `code` is its source warehouse, its target
// name when it is the target, else FindDeposito.
QString GetDepositoDestino(TPrintJob& job, nuxtor::TNUXTORTable& warehouses, int code);

// A stock sum over the stock-per-warehouse table `stock`: `get_all` every
// row of the product;
// else with `usa_depositos` the rows of the product in `warehouse`,
// narrowed to `batch` when not empty, and `puesto` takes the first row's
// place; else 0. Each row adds `field` times its "FT_VISIBLE" (1 or 0); with
// `evalua_code` and a non-empty `batch_filter`, rows of another batch are
// skipped. The table's index and range are put back afterwards.
double GetTotalDepositos(nuxtor::TNUXTORTable& stock, bool evalua_code, const std::string& field, QString& puesto,
                         const std::string& batch, bool usa_depositos, const std::string& code, int warehouse,
                         bool get_all, const std::string& batch_filter = {});
// Fills the job's RegOtros for the line at `pos_item` (1-based) by
// selector 0–6 (stock, detailed stock or place in the source or
// destination warehouse, or the total); 2 and 5 read only while the place
// is empty. Always true.
bool GetExistenciasActuales(TPrintJob& job, nuxtor::TNUXTORTable& stock, int pos_item, int selector);
// Positions the book's documents query (origin 1, by "FTI_AUTOINCREMENT")
// or entries query (origin 2, by `prefijo` + "CODIGOUNICO") on the row of
// `auto_incremento`; true when found (a row not found leaves the query
// where it was).
bool LoadRecordQuery(int origen, int32_t auto_incremento, nuxtor::TNUXTORTable* ventas, nuxtor::TNUXTORTable* cxc,
                     const std::string& prefijo);

// The memo output of the line at `pos_item`: `primera_linea` "?" hides
// entry 0. A memo whose Hint is a number n from 1 to 21 shows only entry
// n−1 (another Hint leaves it as it was); a memo without Hint shows the
// product's detailed description when the job asks for it, then every
// non-empty entry, then a blank line when more lines follow; a label gets
// the non-empty entries joined.
void AddMemoDetalle(TPrintJob& job, int pos_item, const QString& primera_linea, const ArrayDetalle& lines,
                    LayoutComponent& component);

// Registers the group-0 routine and the inventory kinds' header routine.
void RegisterCompanyVariables();
