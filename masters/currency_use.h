// Whether a currency is still in use: the display-free check behind the
// currency screen's delete refusal. The local currency is always in use;
// any other is in use while a product, a customer or a supplier names it
// (checked in that order, stopping at the first).
#pragma once

#include <string>

namespace nuxtor {
class TNUXTORTable;
}

// Whether `table` holds a row with `key` in `index`. A range is cancelled
// and the index restored afterwards, an exception included; the table is
// left unfiltered (filter switched off, filter text cleared). A filter set
// before the check is switched off first, so a row it hid still counts.
// The index is searched without being made the table's own: when nothing
// is found the table stays on its row; a row found becomes the current one.
bool ChecksFilter(nuxtor::TNUXTORTable& table, const std::string& index, const std::string& key);

// `code` is the currency's code as text, `local` the company's local
// currency code (CodigoMonedaLocal). The tables are Sinventario,
// Sclientes and Sproveedor, open. Raises when a table cannot be read.
bool CurrencyInUse(const std::string& code, const std::string& local, nuxtor::TNUXTORTable& products,
                   nuxtor::TNUXTORTable& customers, nuxtor::TNUXTORTable& suppliers);
