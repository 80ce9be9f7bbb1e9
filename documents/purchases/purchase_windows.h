// The purchase windows the program carries, registered with the window
// factory at start-up beside the sales windows.
#pragma once

class TKelvoDataModules;

void RegisterPurchaseWindows(TKelvoDataModules& modules);
