// The purchase return's own rules, with no widget: its counter, the
// question of a document already returned to the same supplier, the origin
// text made of its lines' documents, and the margin a return recomputes.
#pragma once

#include <optional>
#include <string>

#include "core/date_time.h"
#include "core/document_records.h"
#include "core/money.h"

namespace nuxtor {
class TNUXTORTable;
}

// "NO_NOTASDEBITOPROV" when returns share the supplier debit notes'
// numbers (IGUALARCORRELATIVOCOMPRA), else "NO_DEVOLUCIONCOMPRA".
std::string ContadorDevolucionCompra(bool igualar_correlativo);

// The emission date of the first final return (kind 7, status 1) whose
// origin document is `origin` and whose supplier is `supplier`, on the
// document headers `headers` through FTI_KEYORIGEN; none for an empty
// origin or no match. The headers' index and range are as they were on
// every way out.
std::optional<TDateTime> VerificarDocumentos(nuxtor::TNUXTORTable& headers, const std::string& origin,
                                             const std::string& supplier);

// OkPasswordOperacion's question: the supervisor window's caption when the
// origin text (trimmed), or else its digits alone, was returned already to
// `supplier`; "" when the return may go on without asking.
std::string DevolucionYaHechaCaption(nuxtor::TNUXTORTable& headers, const std::string& origin_text,
                                     const std::string& supplier);

// The origin documents of the lines, in order, joined by "/" (a number
// once per line that carries it).
std::string OrigenesDevolucion(const TDocumentEntries& lines);

// A return's margin on the price: 100 − cost / price × 100 (0 with no price).
Currency MargenSobrePrecio(Currency cost, Currency price);
