// The record search of the money master screens (bank accounts, currencies,
// cards, payees, bank concepts): the framework's search with four
// differences. The browser is the screen's leaf (LookupInLeaf); its
// TablePersistent is the screen's shared table; it is set up with
// InicializarGrid;
// and a record chosen while the screen is in a mode is loaded with its
// fixed part only when the save button is not shown.
#pragma once

class TKelvoMainFormFiles;

// Answers whether a record was chosen and loaded.
bool MoneyMasterSearch(TKelvoMainFormFiles& screen);
