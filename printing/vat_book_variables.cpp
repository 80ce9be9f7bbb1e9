/*
 * Fills the components of a VAT book layout, one variable at a time. The registered header routine
 * picks the sales or purchase switch, which hands the component to a short-lived TBookValues; that
 * asks the book for a text or an amount and writes it through the value binder. In a row band a
 * variable shows the current row, elsewhere the book's total. The book carries state between
 * calls: IndexArray numbers the rows, NSeriales asks for a withholding line and FactorBanda tells
 * which band is being bound.
 */
#include "printing/vat_book_variables.h"

#include <QColor>
#include <cstdio>

#include "printing/print_job.h"
#include "printing/value_binder.h"
#include "printing/vat_book.h"

namespace {

const QString kRowBand = QStringLiteral("DetalledeOperaciones_4");

// Made anew for each component and holding only references, so it must not outlive the call that
// builds it.
class TBookValues {
 public:
  TBookValues(TPrintJob& job, TVatBook& book, LayoutComponent& component)
      : job_(job), book_(book), component_(component), binder_(job) {}

  // The component sits in a row band (a sub-detail band); otherwise it is a
  // summary and `amount` is its book total (NoEsUnTotal).
  bool NoEsUnTotal(int variable, Currency& amount) const {
    // In a row band the amount is left untouched and the caller works it out. A component whose
    // band cannot be found is treated as a summary.
    if (const LayoutBand* band = Band(); band && band->Type == BandType::SubDetail) return true;
    amount = book_.BookTotal(variable, component_.Hint);
    return false;
  }
  const LayoutBand* Band() const {
    const LayoutDocument* document = job_.Runner() ? &job_.Runner()->Document() : nullptr;
    if (!document || component_.BandIndex < 0 || component_.BandIndex >= static_cast<int>(document->Bands.size()))
      return nullptr;
    return &document->Bands[static_cast<std::size_t>(component_.BandIndex)];
  }

  void Amount(Currency value) { binder_.ReviewMontoLetras(component_, value, true, true, u' ', false); }
  void Text(const QString& text) { binder_.ReviewBarCode(component_, text); }
  void Date(TDateTime date) { binder_.ReviewBarDate(component_, date); }

  // A running row number, zero-padded to the digits of `count`.
  void RowNumber(int number, std::size_t count) {
    // With a count of 120 the width is 3, so row 7 prints as "007".
    const int width = static_cast<int>(QString::number(static_cast<qulonglong>(count)).size());
    Text(QStringLiteral("%1").arg(number, width, 10, QLatin1Char('0')));
  }

  bool VoucherRow() const { return book_.NodoLibro() && book_.NodoLibro()->OrigenFile == 3; }
  bool WithholdingBand() const { return book_.FactorBanda == 0; }
  QString Value(int number) {
    return book_.Compras() ? book_.GetVariableIvaCompras(number) : book_.GetVariableIvaVentas(number);
  }

  // Variables 12 and 13: text value 10 or 11 in the row band, the book
  // total in a summary.
  void TextAmount(int variable, int text_number) {
    Currency total;
    if (!NoEsUnTotal(variable, total)) return Amount(total);
    if (VoucherRow()) return Amount(Currency());
    const QString text = Value(text_number);
    // Texts 10 and 11 are empty in the withholding band, so an empty text is read as 0 and the
    // column prints a zero there.
    Amount(TVatBook::TextNumber(text.isEmpty() ? QStringLiteral("0") : text));
  }

  // Variable 14: the base column.
  void Base() {
    Currency amount;
    if (!NoEsUnTotal(14, amount)) return Amount(amount);
    // A voucher has no base of its own, so a zero goes into the column that fits its taxes and the
    // other columns are left alone.
    if (VoucherRow()) {
      if (const TNodoRetencionIVA* voucher = book_.Voucher(); voucher && book_.ColumnaRetencion(component_, *voucher))
        Amount(Currency());
      return;
    }
    if (WithholdingBand()) return;
    // Tested before ColumnaCorresponde, so the caption is cleared and no column is worked out for
    // the entry.
    if (NoFiscalCredit()) return component_.Caption.clear();
    if (book_.ColumnaCorresponde(book_.Letter(), 14, amount, component_)) Amount(amount);
  }

  // Variable 15: the rate column.
  void Rate() {
    // The withholding line shows the withholding rate: the supplier's own for purchases, the one
    // from the settings for sales.
    if (WithholdingBand()) return Text(Value(book_.Compras() ? 12 : 13));
    if (VoucherRow()) {
      if (const TNodoRetencionIVA* voucher = book_.Voucher(); voucher && book_.ColumnaRetencion(component_, *voucher))
        Text(TVatBook::NumberText(voucher->PorcentajeRetenido));
      return;
    }
    // Nothing is printed from here; what the column shows is left to ColumnaCorresponde, and the
    // amount it gives is dropped.
    Currency unused;
    book_.ColumnaCorresponde(book_.Letter(), 15, unused, component_);
  }

  // Variables 16 and 17: the tax and withheld columns.
  void Column(int variable) {
    Currency amount;
    if (!NoEsUnTotal(variable, amount)) return Amount(amount);
    // Only the tax is blanked; variable 17, the amount withheld, still shows for such an entry.
    if (variable == 16 && NoFiscalCredit()) return component_.Caption.clear();
    if (!book_.ColumnaCorresponde(book_.Letter(), variable, amount, component_)) return;
    Amount(amount);
    if (variable != 17 || component_.Class != ComponentClass::Label) return;
    if (VoucherRow()) {
      // The same component serves row after row, so the white set for an earlier row has to be
      // undone or the voucher's amount would not be seen.
      component_.Font.Color = QStringLiteral("#000000");
    } else if (!book_.ExisteBandaRetencion.isEmpty()) {
      // The row band's withheld amount shows only in the withholding band.
      if (const LayoutBand* band = Band(); band && band->Name == kRowBand)
        component_.Font.Color = QStringLiteral("#FFFFFF");
    }
  }

  // Purchases: an entry without fiscal credit shows no base and no tax.
  bool NoFiscalCredit() const {
    // SignoCredito 1 on a purchase entry marks the case. In the withholding band the test fails on
    // purpose, so that its columns are not cleared.
    const TNodoLibro* row = book_.NodoLibro();
    return book_.Compras() && row && row->OrigenFile == 2 && row->SignoCredito == 1 && !WithholdingBand();
  }

  void Total(int kind, bool with_rate, bool keep = false) {
    const Currency value = book_.GetTotalIVA(with_rate, component_, kind);
    // VatBookJob returns this stored value once the print is over.
    if (keep) book_.TotIVAVentas = value;
    Amount(value);
  }

 private:
  TPrintJob& job_;
  TVatBook& book_;
  LayoutComponent& component_;
  TValueBinder binder_;
};

void MarkWithholdingLine(TVatBook& book) {
  const TNodoLibro* row = book.NodoLibro();
  // A row with nothing withheld leaves NSeriales alone, at the 0 set before the row band. The
  // withholding band's own variables set it again, and the decrement after printing takes 1 back
  // to 0, which ends the band.
  if (row && row->MontoRetencion15 + row->MontoRetencion08 != Currency()) book.NSeriales = row->TipoNodo;
}

}  // namespace

void AssignVariablesOperacionesLibroVentas(TPrintJob& job, TVatBook& book, int variable, LayoutComponent& component) {
  MarkWithholdingLine(book);
  TBookValues v(job, book, component);
  const TNodoLibro* row = book.NodoLibro();
  switch (variable) {
    case 0:
      // The number is printed and then raised, so variable 28 prints IndexArray less 1 to repeat
      // it and must be bound after this one. The widths can differ: 8 rows and 4 vouchers make two
      // digits here, "07", but one digit there, "7".
      v.RowNumber(book.IndexArray, book.ListaOutRetenciones.size() + book.ListaLibros.size());
      ++book.IndexArray;
      break;
    case 1:
      if (row) v.Date(book.FactorBanda == 0 ? row->FechaRetencion : row->FechaOperacion);
      break;
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7: v.Text(book.GetVariableIvaVentas(variable - 2)); break;
    case 9:
    case 10:
    case 11: v.Text(book.GetVariableIvaVentas(variable - 2)); break;
    case 12: v.TextAmount(12, 10); break;
    case 13: v.TextAmount(13, 11); break;
    case 14: v.Base(); break;
    case 15: v.Rate(); break;
    case 16:
    case 17: v.Column(variable); break;
    // Value 12 is reached by variable 18, outside the rule of subtracting 2, because variable 14
    // is the base column.
    case 18: v.Text(book.GetVariableIvaVentas(12)); break;
    case 20: v.Total(1, false); break;
    case 21: v.Total(2, false); break;
    case 22: v.Total(3, true); break;
    case 23: v.Total(4, false); break;
    case 24: v.Total(5, false); break;
    case 25: v.Total(6, false); break;
    case 26: v.Total(7, false); break;
    case 27: v.Total(8, false, true); break;
    case 28: v.RowNumber(book.IndexArray - 1, book.ListaLibros.size()); break;
    case 29:
      if (row) v.Text(row->NRetencionIVA);
      break;
    case 30:
      if (row) v.Text(row->NSerie);
      break;
    case 31:
      if (row) v.Date(row->FechaRetencion);
      break;
    case 32:
      if (row) v.Text(row->Establecimiento);
      break;
    case 33:
      if (row) v.Text(row->TipoHondurasDoc);
      break;
    default: break;
  }
}

void AssignVariablesOperacionesLibroCompras(TPrintJob& job, TVatBook& book, int variable, LayoutComponent& component) {
  const TNodoLibro* row = book.NodoLibro();
  switch (variable) {
    case 0:
    case 1:
    case 12:
    case 13:
    // These variables work alike in both books, as TBookValues asks the book which side it is on.
    // Returning here also leaves the withholding mark to the sales routine.
    case 17: AssignVariablesOperacionesLibroVentas(job, book, variable, component); return;
    default: break;
  }
  MarkWithholdingLine(book);
  TBookValues v(job, book, component);
  switch (variable) {
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11: v.Text(book.GetVariableIvaCompras(variable - 2)); break;
    case 14: v.Base(); break;
    case 15: v.Rate(); break;
    case 16: v.Column(16); break;
    // Totals start one variable earlier than in sales, and the rate goes with kind 4 instead of 3,
    // so the two lists cannot be merged.
    case 19: v.Total(1, false); break;
    case 20: v.Total(2, false); break;
    case 21: v.Total(3, false); break;
    case 22: v.Total(4, true); break;
    case 23: v.Total(5, false); break;
    case 24: v.Total(6, false); break;
    case 25: v.Total(7, false); break;
    case 26: v.Total(8, false, true); break;
    case 27: v.RowNumber(book.IndexArray - 1, book.ListaLibros.size()); break;
    case 28:
      if (row) v.Text(row->NRetencionIVA);
      break;
    case 29:
      if (row) v.Date(row->FechaRetencion);
      break;
    case 30:
      if (row) v.Date(row->FechaLibro);
      break;
    default: break;
  }
}

void RegisterVatBookVariables() {
  TVariableRegistry& registry = TVariableRegistry::Shared();
  for (const int kind : {25, 26}) {
    TVariableRoutines routines;
    // The routines already known for the kind are copied first, so only Header is replaced and the
    // others survive.
    if (const TVariableRoutines* known = registry.Find(kind)) routines = *known;
    routines.Header = [](TPrintJob& job, const TVariableCall& call, LayoutComponent& component) {
      if (!job.LibroIVA) return;
      // The side is chosen by the job's own kind, as one lambda is registered for both.
      if (job.SourceOpePrint == 25) AssignVariablesOperacionesLibroCompras(job, *job.LibroIVA, call.Index, component);
      else AssignVariablesOperacionesLibroVentas(job, *job.LibroIVA, call.Index, component);
    };
    registry.Register(kind, std::move(routines));
  }
}

QString VatBookComponentWarning(int kind, const LayoutBand& band, const TComponentReading& reading,
                                const LayoutComponent& component) {
  if ((kind != 25 && kind != 26) || reading.Role != TComponentRole::Value || reading.Group != 1) return {};
  const int v = reading.Index;
  // These ranges mirror the cases of the two switches above; a variable added there must be added
  // here, or the layout check will report it as unknown.
  const bool known = kind == 26 ? (v >= 0 && v <= 33 && v != 8 && v != 19) : (v >= 0 && v <= 30 && v != 18);
  if (!known) return QStringLiteral("la variable %1 del libro no existe; no imprime nada").arg(v);
  if (band.Type == BandType::SubDetail && v >= 14 && v <= 17) {
    bool ok = false;
    const int code = component.Hint.trimmed().toInt(&ok);
    // The last digit must be 0 to 2 and the code at most 22: 12 passes, 13 and 30 do not. An empty
    // or non-numeric hint fails through ok.
    const bool column = ok && code >= 0 && code <= 22 && code % 10 <= 2;
    if (!column)
      return QStringLiteral("la columna \"%1\" no es un codigo de columna (0-2, 10-12, 20-22)").arg(component.Hint);
  }
  return {};
}
