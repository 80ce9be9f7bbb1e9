// The inventory filters' knowledge of the company, read from the data
// modules once: dictionary titles, which tables have rows, the
// currencies, the taxes and names of the settings, and the look-ups of the
// product test. Also the window class the worksheets open for their filter.
#pragma once

struct TInventoryFilterContext;
class TKelvoDataModules;
class TReportLookups;
namespace nuxtor {
class TNUXTORTable;
}

// The table is open and holds rows (a table that cannot be counted holds none).
bool TableHasRows(nuxtor::TNUXTORTable& table);

TInventoryFilterContext MakeInventoryFilterContext(TKelvoDataModules& modules, TReportLookups& lookups);
void RegisterFilterInventario(TKelvoDataModules& modules);
