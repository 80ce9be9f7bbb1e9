// The inventory document windows registered with the window factory:
// transfers, discharges, charges, the delivery of invoiced goods and the
// serialisation of processed documents.
#pragma once

struct TKelvoDataModules;

void RegisterInventoryWindows(TKelvoDataModules& modules);
