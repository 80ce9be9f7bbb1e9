// The output words the value routines of the document kinds share, over
// the binder's output operations: text, date, memo, amount (amount mask),
// integer (integer mask), quantity (quantity mask when the line keeps
// decimals), fraction quantity (quantity mask when the value has a
// fraction above zero), and the page-footer subtotal of a variable.
#pragma once

#include <QChar>
#include <QString>

#include "core/date_time.h"
#include "core/document_records.h"
#include "core/money.h"
#include "printing/report/layout_document.h"

class TPrintJob;

namespace variable_output {

void Text(TPrintJob& job, LayoutComponent& component, const QString& text);
void Text(TPrintJob& job, LayoutComponent& component, const std::string& text);
void Date(TPrintJob& job, LayoutComponent& component, TDateTime date);
// Memo lines (or the current account line's description, `inc_cuentas`).
void Memo(TPrintJob& job, LayoutComponent& component, const ArrayDetalle& lines, bool inc_cuentas = false);
void Amount(TPrintJob& job, LayoutComponent& component, Currency value, bool es_moneda = true, QChar suffix = u' ');
void Integer(TPrintJob& job, LayoutComponent& component, Currency value);
void Quantity(TPrintJob& job, LayoutComponent& component, Currency value, bool decimal);
void FractionQuantity(TPrintJob& job, LayoutComponent& component, Currency value);
// The page-footer running subtotal `code` in place of `amount` on a
// page-footer band; `amount` elsewhere or without a running layout.
Currency SubTotal(TPrintJob& job, int code, const LayoutComponent& component, Currency amount);
// The header time, or the current time when it is empty.
QString HoraEmision(const RegEncOperacion& header);

}  // namespace variable_output
