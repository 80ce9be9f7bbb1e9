// The inventory document windows registered with the window factory:
// transfers, discharges and charges.
#pragma once

struct TKelvoDataModules;

void RegisterInventoryWindows(TKelvoDataModules& modules);
