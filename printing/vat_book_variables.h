// The values of the VAT books on their layouts (group 1 of kinds 25 and
// 26): row numbers, dates and texts of the row being printed, its columns
// (computed and added to the rate totals in a row band), the book totals in
// a summary, and the rate totals.
#pragma once

#include "printing/variable_registry.h"

class TVatBook;

// Variable `variable` of the sales book (0–33) into `component`.
void AssignVariablesOperacionesLibroVentas(TPrintJob& job, TVatBook& book, int variable, LayoutComponent& component);
// Variable `variable` of the purchase book (0–30) into `component`.
void AssignVariablesOperacionesLibroCompras(TPrintJob& job, TVatBook& book, int variable, LayoutComponent& component);

// Registers the header routine of kinds 25 and 26 (reading the job's
// LibroIVA; a job without one writes nothing).
void RegisterVatBookVariables();

struct TComponentReading;

// What `layouttool check` says against a value component of a book layout
// (kinds 25 and 26): a group-1 variable the book does not know, or a column
// of a row band whose Hint is no column code. Empty when nothing.
QString VatBookComponentWarning(int kind, const LayoutBand& band, const TComponentReading& reading,
                                const LayoutComponent& component);
