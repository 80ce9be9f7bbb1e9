// The inventory filters' knowledge of the company, read from the data
// modules once: dictionary titles, which tables have rows, the
// currencies, the taxes and names of the settings, and the look-ups of the
// product test. Also the window class the worksheets open for their filter.
#pragma once

#include <string>

struct TInventoryFilterContext;
class QLineEdit;
class QWidget;
class TKelvoDataModules;
class TReportLookups;
namespace nuxtor {
class TNUXTORTable;
}

// The table is open and holds rows (a table that cannot be counted holds none).
bool TableHasRows(nuxtor::TNUXTORTable& table);

// A product field's dictionary title; empty when it has none or only the
// field's own name.
std::string ProductTitle(TReportLookups& lookups, const std::string& field);

// The lookup beside a launcher's product range (`desde` true: "Desde"):
// the chosen product fills the bound with its description when ordered by
// it (order 1), its reference (order 3), else its code; choosing "Desde"
// also fills an empty "Hasta". Order 4 (location) takes nothing.
void ChooseProductBound(TReportLookups& lookups, QWidget* owner, int order, const TInventoryFilterContext& context,
                        bool desde, QLineEdit& from, QLineEdit& to);

TInventoryFilterContext MakeInventoryFilterContext(TKelvoDataModules& modules, TReportLookups& lookups);
void RegisterFilterInventario(TKelvoDataModules& modules);
