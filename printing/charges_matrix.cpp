/*
 * Prints one person's charges by product and keeps their running total. Assign tests for the total
 * label first, then for a Hint that finds a line, then for a bracketed list, and otherwise writes
 * "0". TSalesVariables writes a charge into the label and the number is read back from the
 * caption, so TotalCargos adds the amount as shown. The total label prints what has been added so
 * far, so it must be assigned after the labels it sums.
 */
#include "printing/charges_matrix.h"

#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "printing/document_amounts.h"
#include "printing/engine_utilities.h"
#include "printing/print_job.h"
#include "printing/sales_variables.h"
#include "printing/value_binder.h"

namespace {

// The number a caption shows; nullopt when it shows none.
std::optional<Currency> CaptionNumber(const LayoutComponent& component) {
  Currency value;
  if (!TryStrToCurr(Convert_Mask(component.Caption.toStdString(), 2), value)) return std::nullopt;
  return value;
}

constexpr int kMaxParts = 500;

}  // namespace

TChargesMatrix::TChargesMatrix(TPrintJob& job, LineFinder finder) : job_(job), finder_(std::move(finder)) {
  // The default finder holds this object's address, so the object must stay where it was built
  // while the finder is in use.
  if (!finder_) finder_ = [this](const QString& code) { return TDocumentAmounts(job_).FindLotePos(code); };
}

void TChargesMatrix::Assign(const TVariableCall& call, LayoutComponent& component) {
  const bool label = component.Class == ComponentClass::Label;
  if (label && component.Hint.toUpper().contains(QLatin1String("TOTAL"))) {
    TValueBinder(job_).ReviewBarCode(
        component, QString::fromStdString(Format(job_.FormatNumero.toStdString(),
                                                 {Currency::FromDouble(job_.TotalCargos)}))
                       .trimmed());
    return;
  }
  const int position = finder_(component.Hint);
  if (position > 0) {
    TSalesVariables(job_, job_.FormatEnc).AssignVariablesDetalleVentas(position, call.Index, component);
    if (label) {
      InsertMontoTotal(job_, component);
      if (const std::optional<Currency> value = CaptionNumber(component)) job_.TotalCargos += value->ToDouble();
    }
    return;
  }
  // The whole Hint has already been tried as a product code. A bracketed Hint on a component other
  // than a label writes nothing, not even "0".
  if (component.Hint.contains(u'[')) {
    if (label) ProcesarCadenaConceptos(call, component);
    return;
  }
  TValueBinder(job_).ReviewBarCode(component, QStringLiteral("0"));
}

void TChargesMatrix::ProcesarCadenaConceptos(const TVariableCall& call, LayoutComponent& label) {
  const QString hint = label.Hint;
  // The hint's end closes the list as a "]" would: an unclosed list is not
  // read again and again into the charge.
  const int parts = static_cast<int>(hint.count(u'+')) + 1;
  // "[P1+P2]" has one "+", so two parts are read: "[P1" becomes P1, and "P2]" becomes P2 and
  // closes the list.
  Currency sum;
  for (int n = 1; n <= kMaxParts && n <= parts; ++n) {
    QString part = GetString(hint, n, u'+');
    const bool closing = part.contains(u']');
    part.remove(u'[').remove(u']');
    part = part.trimmed();
    if (!part.isEmpty()) {
      const int position = finder_(part);
      if (position > 0) {
        // Each part overwrites the caption only so that its number can be read back; the sum
        // replaces it after the loop.
        TSalesVariables(job_, job_.FormatEnc).AssignVariablesDetalleVentas(position, call.Index, label);
        if (const std::optional<Currency> value = CaptionNumber(label)) sum += *value;
      }
    }
    // Parts after the bracket are ignored: "[P1+P2]+P3" leaves P3 out.
    if (closing) break;
  }
  job_.TotalCargos += sum.ToDouble();
  label.Caption = QString::fromStdString(Format(job_.FormatNumero.toStdString(), {sum})).trimmed();
  InsertMontoTotal(job_, label);
}

void AssignChargesMatrix(TPrintJob& job, const TVariableCall& call, LayoutComponent& component) {
  TChargesMatrix(job).Assign(call, component);
}
