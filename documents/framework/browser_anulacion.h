// The document browsers' side of voiding a stored document (the sales
// browser's void and the purchase browser's annulment): the selected row's
// document handed to the display-free void, then the window brought up to
// date once its transaction has ended.
#pragma once

#include <cstdint>
#include <functional>

#include "documents/framework/sales_void.h"

class TKelvoInfoOperacionesForm;

// Runs `run` on the key of the browser's selected row (nothing without
// one); afterwards the progress panel is hidden, a failure reported, system
// message 44 shown when the document changed meanwhile, and the search run
// again when anything may have changed.
void AnularEnBrowser(TKelvoInfoOperacionesForm& browser, const std::function<TAnulacion(int32_t row)>& run);
