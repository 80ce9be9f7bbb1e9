/*
 * Gives the value routines one short call per form of output. The writers build a temporary binder
 * for the job and pass it fixed flags, so masks, markers and bar codes are settled there. SubTotal
 * and HoraEmision write nothing: they return a value for the caller to output.
 */
#include "printing/variable_output.h"

#include "core/environment.h"
#include "core/pascal_format.h"
#include "printing/document_amounts.h"
#include "printing/print_job.h"
#include "printing/value_binder.h"

namespace variable_output {

void Text(TPrintJob& job, LayoutComponent& component, const QString& text) {
  TValueBinder(job).ReviewBarCode(component, text);
}

void Text(TPrintJob& job, LayoutComponent& component, const std::string& text) {
  Text(job, component, QString::fromStdString(text));
}

void Date(TPrintJob& job, LayoutComponent& component, TDateTime date) {
  TValueBinder(job).ReviewBarDate(component, date);
}

void Memo(TPrintJob& job, LayoutComponent& component, const ArrayDetalle& lines, bool inc_cuentas) {
  TValueBinder(job).AddMemoToComponent(inc_cuentas, component, lines);
}

void Amount(TPrintJob& job, LayoutComponent& component, Currency value, bool es_moneda, QChar suffix) {
  TValueBinder(job).ReviewMontoLetras(component, value, true, es_moneda, suffix, false);
}

void Integer(TPrintJob& job, LayoutComponent& component, Currency value) {
  TValueBinder(job).ReviewMontoLetras(component, value, false, false, u' ', false);
}

void Quantity(TPrintJob& job, LayoutComponent& component, Currency value, bool decimal) {
  // The flag is passed twice: true selects the quantity mask, false the integer mask.
  TValueBinder(job).ReviewMontoLetras(component, value, decimal, false, u' ', decimal);
}

void FractionQuantity(TPrintJob& job, LayoutComponent& component, Currency value) {
  // Both signs are tested so a negative value with a fraction keeps its decimals too. 2.5 leaves
  // 0.5 and takes the quantity mask; 3 leaves 0 and takes the integer mask.
  const Currency fraction = value - value.TruncTo(0);
  Quantity(job, component, value, fraction > Currency() || fraction < Currency());
}

Currency SubTotal(TPrintJob& job, int code, const LayoutComponent& component, Currency amount) {
  if (!job.Runner()) return amount;
  return TDocumentAmounts(job).GetSubTotal(code, job.Runner()->Document(), component, amount);
}

QString HoraEmision(const RegEncOperacion& header) {
  // The clock is read at the moment of the call and not stored in the header, so later calls can
  // differ.
  return QString::fromStdString(header.Total_HoraEmision.empty() ? TimeToStr(Now()) : header.Total_HoraEmision);
}

}  // namespace variable_output
