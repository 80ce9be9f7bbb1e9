/*
 * Works out the figures of a sales or purchase VAT book row by row and keeps the running totals
 * that its summary bands read back. InitNodosIVA starts a pass, then SelectRow makes one row
 * current and loads its record and master, on which the sign, factor, status and column routines
 * depend. ColumnaCorresponde reads a component's Hint, picks a column routine and returns the
 * amount. The base, tax and withheld routines also pass their amounts to AcumulaTotales as a side
 * effect, so resolving a component twice adds it twice. GetTotalIVA and BookTotal only read what
 * has been gathered so far, so they belong after the rows they sum up.
 */
#include "printing/vat_book.h"

#include <algorithm>
#include <stdexcept>

#include "core/kelvo_library.h"
#include "core/pascal_format.h"

namespace {

const Currency kZero;

bool Positive(Currency value) { return value > kZero; }

// The column code of a component's Hint; false when it is not a number.
bool HintCode(const LayoutComponent& component, int& code) {
  bool ok = false;
  code = component.Hint.trimmed().toInt(&ok);
  return ok;
}

// Empties only what is shown and leaves the Hint alone, because callers clear first and read the
// column code from the Hint afterwards.
void Clear(LayoutComponent& component) {
  if (component.Class == ComponentClass::Image) {
    component.Picture.clear();
    component.PictureImage = QImage();
  } else {
    component.Caption.clear();
  }
}

}  // namespace

TVatBook::TVatBook(int kind, TVatBookSettings settings, TVatBookSource* source)
    : kind_(kind), settings_(std::move(settings)), source_(source) {}

void TVatBook::InitNodosIVA() {
  ArrayTotalIVA = {};
  ListaIVABase10_12.clear();
  // Entries stay in the list with a zero sum, so the variable and hint pairs of an earlier pass
  // are found again instead of being appended twice.
  for (TNodoTotalIVA& total : ListaTotalesIVA) total.MontoT = Currency();
  for (TNodoLibro& row : ListaLibros) {
    row.FirstNodo = true;
    row.SignoNodo = 0;
  }
  IndexArray = 1;
  FactorBanda = 1;
  NSeriales = 0;
  // The current row is dropped too, so until the next SelectRow the record reads give zero or
  // empty text.
  nodo_ = nullptr;
  found_ = master_found_ = false;
}

// nodo_ points into ListaLibros, so adding or removing rows while one is current can leave it
// dangling; select again after changing the list. An index past the end selects no row.
void TVatBook::SelectRow(std::size_t index) {
  nodo_ = index < ListaLibros.size() ? &ListaLibros[index] : nullptr;
  // Both flags fall before any lookup, so an early return or a failed load cannot leave the
  // previous row's record readable.
  found_ = master_found_ = false;
  if (!nodo_ || !source_) return;
  QString master;
  if (nodo_->OrigenFile == 1 || nodo_->OrigenFile == 2) {
    found_ = source_->LoadRecord(nodo_->OrigenFile, nodo_->AutoIncremento);
    // found_ has to be set before this read, since Text returns an empty string while it is false.
    // Documents name their master in another field than entries do.
    if (found_) master = nodo_->OrigenFile == 1 ? Text("FTI_RESPONSABLE") : Text(Cxc("_CODIGO"));
  } else {
    // Voucher rows have no record of their own: found_ stays false and Amount gives 0, but the
    // master found through Codigo still supplies the status that chooses columns and classes.
    master = nodo_->Codigo;
  }
  if (!master.isEmpty()) master_found_ = source_->FindMaster(master);
}

Currency TVatBook::Amount(std::string_view field) const {
  return found_ && source_ ? source_->Amount(Origin(), field) : Currency();
}

QString TVatBook::Text(std::string_view field) const {
  return found_ && source_ ? source_->Text(Origin(), field) : QString();
}

QString TVatBook::MasterText(std::string_view field) const {
  return master_found_ && source_ ? source_->MasterText(field) : QString();
}

std::string TVatBook::Cxc(std::string_view name) const {
  return std::string(Compras() ? "FCP" : "FCC") + std::string(name);
}

QString TVatBook::NumberText(Currency value) {
  return QString::fromStdString(CurrToStr(value));
}

Currency TVatBook::TextNumber(const QString& text) {
  Currency value;
  if (!TryStrToCurr(Convert_Mask(text.toStdString(), 2), value)) return Currency();
  return value;
}

// ---- Classification and sign.

int TVatBook::GetMontoStatus(const QString& text) {
  bool ok = false;
  // Empty or non-numeric text gives 0, so a row without a master has status 0 and falls in the
  // 10–12 columns, not the 20–22 ones.
  const int value = text.trimmed().toInt(&ok);
  return ok ? value : 0;
}

int TVatBook::Status() const {
  return GetMontoStatus(MasterText(Compras() ? "FP_CLASIFICACION" : "FC_CLASIFICACION"));
}

// Has two modes. With the flag of its kind off (a for sales, b for purchases) it answers by its
// return value and leaves x and y alone; with it on it fills the outputs and returns false, so
// that result must not be read as an answer. Purchases never write y, so the caller has to preset
// it.
bool TVatBook::EsClienteExportacion(bool a, bool b, int& x, int& y) const {
  const int status = Status();
  if (kind_ == 26) {
    if (!a) return status == 2;
    x = status == 2 ? 1 : 0;
    y = status == 2 ? 0 : 1;
    return false;
  }
  if (kind_ == 25) {
    if (!b) return status == 1;
    x = status == 1 ? 2 : 0;
    return false;
  }
  return false;
}

// Gives -1 for the types that reduce the book and 1 for the rest. Voucher rows, no current row and
// a record that was not found (its type reads as 0) give 1.
int TVatBook::GetSigno() const {
  if (DocumentRow()) {
    const int kind = static_cast<int>(Amount("FTI_TIPO").ToDouble());
    return kind == (Compras() ? 7 : 12) ? -1 : 1;
  }
  if (EntryRow()) {
    const int type = static_cast<int>(Amount(Cxc("_TIPOTRANSACCION")).ToDouble());
    if (Compras()) return type == 2 || type == 8 ? -1 : 1;
    return type == 5 || type == 7 ? -1 : 1;
  }
  return 1;
}

// Only documents are converted by a rate; entries count at 1. A document whose record was not
// found gets 0, which also zeroes its products.
Currency TVatBook::Factor() const { return DocumentRow() ? Amount("FTI_FACTORCAMBIO") : Currency::FromInteger(1); }

// ---- Taxable amounts.

namespace {

struct TTaxParts {
  Currency B1, B2, T1, T2;
  // A base counts as taxed only when its own tax is positive, so a base of 100 with tax 0
  // contributes nothing here.
  Currency S1B1() const { return Positive(T1) ? B1 : Currency(); }
  Currency S2B2() const { return Positive(T2) ? B2 : Currency(); }
};

// Kind 1 is base plus tax, kind 2 the base alone. With bases 100 and 50 and taxes 16 and 4, mode
// "1" gives 150 for kind 2 (without one row per tax) and 170 for kind 1. Outside modes "1" and "2"
// only the first base and tax are used, giving 100 and 116, and there the base counts even when
// its tax is 0.
Currency Taxable(const TTaxParts& p, int kind, const TVatBook& book) {
  const Currency taxed = book.Config().ModoIva == "1" ? p.S1B1() + p.S2B2() : std::max(p.S1B1(), Currency());
  if (!book.IncluirBaseReducida()) {
    if (kind == 1) return p.B1 + p.T1;
    if (kind == 2) return p.B1;
    return Currency();
  }
  if (kind == 1) return taxed + p.T1 + p.T2;
  if (kind == 2) {
    if (!book.AlwaysMonedaNacional()) return taxed;
    const TNodoLibro* row = book.NodoLibro();
    if (row && row->SignoNodo == 1) return p.S2B2();
    // The first row of a document normally shows base 1; when tax 1 has no base to show, this is
    // the document's only row and takes base 2.
    return Positive(p.S1B1()) ? p.S1B1() : p.S2B2();
  }
  return Currency();
}

}  // namespace

// The result is in the document's own currency and unsigned; BaseColumn applies the factor and the
// sign.
Currency TVatBook::FleteImponibleOperacion(int kind) const {
  const TTaxParts parts{Amount("FTI_BASEIMPONIBLE"), Amount("FTI_BASEIMPONIBLE2"), Amount("FTI_IMPUESTO1MONTO"),
                        Amount("FTI_IMPUESTO2MONTO")};
  return Taxable(parts, kind, *this);
}

// The letter completes the field prefix: 'C' reads FCC_ fields, 'P' reads FCP_ fields. Kinds 3 and
// 4 (tax 1 and its rate) answer only when the reduced base is left out, and give 0 otherwise.
Currency TVatBook::GetMontosCxC(int kind, char letter) const {
  const std::string p = std::string("FC") + letter;
  const TTaxParts parts{Amount(p + "_BASEIMPONIBLE"), Amount(p + "_BASEIMPONIBLE2"), Amount(p + "_MTOIMPUESTO1"),
                        Amount(p + "_MTOIMPUESTO2")};
  if (!IncluirBaseReducida()) {
    if (kind == 3) return parts.T1;
    if (kind == 4) return Amount(p + "_IMPUESTO1");
  } else if (kind == 3 || kind == 4) {
    return Currency();
  }
  return Taxable(parts, kind, *this);
}

// ---- Totals.

Currency TVatBook::AcumulaTotales(bool once, int clase, int what, Currency amount, Currency rate) {
  // Once-per-document amounts count on a row's first showing only. The row
  // walk marks every single showing with SignoNodo 1, so the mark alone
  // would drop them from every book printed without one row per tax.
  const bool second_showing = AlwaysMonedaNacional() && nodo_ && nodo_->SignoNodo != 0;
  // FactorBanda works as a gate here: 0 stops the adding, and another value adds the amount once,
  // unscaled. The amount is returned either way, so the column still prints.
  const bool counts = !(once && second_showing) && FactorBanda != 0;
  if (!counts || clase < 1 || clase > 5 || what < 1 || what > 3) return amount;
  const auto add = [what, amount](TRegTotalIVA& total) {
    Currency& field = what == 1 ? total.MtoBase : what == 2 ? total.MtoIVA : total.MtoRetenido;
    field += amount;
  };
  add(ArrayTotalIVA[static_cast<std::size_t>(clase)]);
  // A positive rate also feeds a node of its own, shared by the classes that use that rate. Taxes
  // of 160 and 80 at rate 16 end up in one node holding 240.
  if (Positive(rate)) {
    auto node = std::find_if(ListaIVABase10_12.begin(), ListaIVABase10_12.end(),
                             [rate](const TNodoIVA10_12& n) { return n.NodoData.MtoAlicuota == rate; });
    if (node == ListaIVABase10_12.end()) {
      ListaIVABase10_12.push_back({});
      // push_back may move the storage and invalidate the old iterator, so the new node is taken
      // again from the end.
      node = ListaIVABase10_12.end() - 1;
      node->NodoData.MtoAlicuota = rate;
    }
    add(node->NodoData);
  }
  return amount;
}

namespace {

// Field (0 base, 1 tax, 2 withheld) and rate of a summary component.
void SummaryHint(bool with_rate, const LayoutComponent& component, int& field, Currency& rate) {
  const QString hint = component.Hint.trimmed();
  field = 0;
  rate = Currency();
  bool ok = false;
  // A hint "1-16" splits into field 1 and rate 16. If the part before the dash is no number, the
  // rate stays 0 and the reading falls back to the total of the class.
  if (with_rate && hint.contains(u'-')) {
    const qsizetype dash = hint.indexOf(u'-');
    field = hint.left(dash).trimmed().toInt(&ok);
    if (!ok) field = 0;
    if (ok && !TryStrToCurr(Convert_Mask(hint.mid(dash + 1).trimmed().toStdString(), 2), rate)) rate = Currency();
    return;
  }
  field = hint.toInt(&ok);
  if (!ok) field = 0;
}

// Fields are numbered 0 to 2 here, while AcumulaTotales numbers the same three amounts 1 to 3; the
// two must not be mixed.
Currency FieldOf(const TRegTotalIVA& total, int field) {
  switch (field) {
    case 0: return total.MtoBase;
    case 1: return total.MtoIVA;
    case 2: return total.MtoRetenido;
    default: return Currency();
  }
}

}  // namespace

Currency TVatBook::GetTotalIVA(bool with_rate, const LayoutComponent& component, int kind) const {
  int field = 0;
  Currency rate;
  SummaryHint(with_rate, component, field, rate);
  Currency sum;
  const auto over = [this, &sum](auto part) {
    for (int c = 1; c <= 5; ++c) sum += part(ArrayTotalIVA[static_cast<std::size_t>(c)]);
    return sum;
  };
  // Up to this limit kind is a rate class; above it, a sum over the classes. Kind 5 is therefore a
  // class for purchases but the sum of bases for sales.
  if (kind >= 1 && kind <= (Compras() ? 5 : 4)) {
    // With a rate given, the class no longer matters: the node holds that rate's amounts from
    // whichever classes used it. A rate not met in this pass reads as 0, not as the class total.
    if (Positive(rate)) {
      for (const TNodoIVA10_12& node : ListaIVABase10_12)
        if (node.NodoData.MtoAlicuota == rate) return FieldOf(node.NodoData, field);
      return Currency();
    }
    return FieldOf(ArrayTotalIVA[static_cast<std::size_t>(kind)], field);
  }
  if (Compras()) {
    switch (kind) {
      case 6: return over([](const TRegTotalIVA& t) { return t.MtoBase; });
      case 7: return over([](const TRegTotalIVA& t) { return t.MtoIVA; });
      case 8: return over([](const TRegTotalIVA& t) { return t.MtoRetenido; });
      case 9: return over([](const TRegTotalIVA& t) { return t.MtoIVA - t.MtoRetenido; });
      default: return Currency();
    }
  }
  // With base 1000, tax 160 and withheld 120 summed over the classes, kind 8 gives 40 and kind 10
  // gives 1160.
  switch (kind) {
    case 5:
    case 9: return over([](const TRegTotalIVA& t) { return t.MtoBase; });
    case 6: return over([](const TRegTotalIVA& t) { return t.MtoIVA; });
    case 7: return over([](const TRegTotalIVA& t) { return t.MtoRetenido; });
    case 8: return over([](const TRegTotalIVA& t) { return t.MtoIVA - t.MtoRetenido; });
    case 10: return over([](const TRegTotalIVA& t) { return t.MtoBase + t.MtoIVA; });
    default: return Currency();
  }
}

Currency TVatBook::GetTotalIVACompras(bool with_rate, const LayoutComponent& component, int kind) const {
  return GetTotalIVA(with_rate, component, kind);
}

// ---- Columns.

bool TVatBook::BelongsToColumn(int code) const {
  // Both books: the tens 1 are the national (sales: taxpayer) rows, 2 the
  // foreign suppliers or non-taxpayer customers (status 1).
  if (code >= 0 && code <= 2) return true;
  if (code >= 10 && code <= 12) return Status() != 1;
  if (code >= 20 && code <= 22) return Status() == 1;
  return false;
}

// Sets the shifts from which ColumnRow derives the classes: e moves both classes down, x is the
// distance from tax 1 to tax 2. The base column ignores the export shift for sales because
// BaseColumn handles those customers itself.
void TVatBook::ColumnClasses(bool base_column, int& e, int& x) {
  int unused = 0;
  e = 0;
  if (base_column) {
    EsClienteExportacion(false, true, e, unused);
    if (!Compras()) e = 0;
    x = 1;
    return;
  }
  // Preset to 1 because for purchases the call below leaves it untouched.
  ExtraIndex = 1;
  EsClienteExportacion(true, true, e, ExtraIndex);
  x = ExtraIndex;
}

// Clears the component before testing its Hint, so a row outside the column's group prints blank
// rather than the previous row's value. Amounts are handed back through the parameter; only the
// rate column writes the caption here.
bool TVatBook::ColumnaCorresponde(char letter, int column_kind, Currency& amount, LayoutComponent& component) {
  amount = Currency();
  Clear(component);
  int code = 0;
  if (!HintCode(component, code) || !BelongsToColumn(code)) return false;
  // The last digit picks the tax: code 21 is tax 1, for rows of status 1 only.
  const int d = code % 10;
  switch (column_kind) {
    case 14: amount = VoucherRow() ? Currency() : BaseColumn(letter, d); break;
    case 15:
      if (VoucherRow()) {
        if (const TNodoRetencionIVA* voucher = Voucher()) {
          amount = voucher->PorcentajeRetenido;
          component.Caption = NumberText(amount);
        }
      } else {
        RateColumn(d, component);
      }
      break;
    case 16: amount = VoucherRow() ? VoucherTaxColumn(d) : TaxColumn(letter, d, false); break;
    case 17: amount = VoucherRow() ? VoucherWithheldColumn(d) : TaxColumn(letter, d, true); break;
    default: break;
  }
  return true;
}

TVatBook::TColumnRow TVatBook::ColumnRow(char letter, bool base_column) {
  TColumnRow row;
  row.sgn = GetSigno();
  row.f = Factor();
  const int b = Compras() ? 1 : 0;
  int e = 0, x = 1;
  ColumnClasses(base_column, e, x);
  // Sales give classes 3 and 4, and in the tax columns of export customers (e 1, x 0) 2 for both
  // taxes. Purchases give 4 and 5, or 2 and 3 for status 1, where e is 2.
  row.class1 = 3 + b - e;
  row.class2 = 3 + x + b - e;
  row.document = DocumentRow();
  const std::string p = std::string("FC") + letter;
  // Captures row by reference and tests row.document at each call, so that flag must be set before
  // the reads below. The amounts stay raw; callers apply f and sgn.
  const auto field = [this, &row, &p](const char* document_field, const char* entry_field) {
    return row.document ? Amount(document_field) : Amount(p + entry_field);
  };
  row.b1 = field("FTI_BASEIMPONIBLE", "_BASEIMPONIBLE");
  row.b2 = field("FTI_BASEIMPONIBLE2", "_BASEIMPONIBLE2");
  row.t1 = field("FTI_IMPUESTO1MONTO", "_MTOIMPUESTO1");
  row.t2 = field("FTI_IMPUESTO2MONTO", "_MTOIMPUESTO2");
  row.rate1 = field("FTI_IMPUESTO1PORCENT", "_IMPUESTO1");
  row.rate2 = field("FTI_IMPUESTO2PORCENT", "_IMPUESTO2");
  row.net = field("FTI_TOTALNETO", "_MONTODOCUMENTO");
  return row;
}

Currency TVatBook::BaseColumn(char letter, int d) {
  const TColumnRow r = ColumnRow(letter, true);
  const int sgn = r.sgn, class1 = r.class1, class2 = r.class2;
  const Currency f = r.f, b1 = r.b1, b2 = r.b2, t1 = r.t1, t2 = r.t2, rate1 = r.rate1, net = r.net;
  const bool document = r.document;
  // Export sales book their whole net amount under class 2. Passing d == 0 as the once flag keeps
  // the second row of a document from adding it again when rows are split per tax.
  if (!Compras() && Status() == 2) {
    if (d == 2) return Currency();
    return AcumulaTotales(d == 0, 2, 1, net * f * sgn, Currency());  // entries: f is 1
  }
  const Currency tax1_base = (Positive(t1) ? b1 : Currency()) * f * sgn;
  const Currency tax2_base = (Positive(t2) ? b2 : Currency()) * f * sgn;
  const int reduced = IncluirBaseReducida() ? 1 : 0;
  // Tax 2 is added without a rate, so it reaches its class total but no per-rate node. Outside
  // modes "1" and "2" the factor makes it add 0.
  const auto add_tax2 = [&] { AcumulaTotales(false, class2, 1, tax2_base * reduced, Currency()); };
  const auto add_tax1 = [&] { AcumulaTotales(false, class1, 1, tax1_base, rate1); };
  switch (d) {
    case 0: {
      // The shown figure is computed apart from what is added: the totals take each tax's base
      // under its own class.
      const Currency shown = document ? FleteImponibleOperacion(2) * f * sgn : GetMontosCxC(2, letter) * sgn;
      if (AlwaysMonedaNacional()) {
        if (nodo_->SignoNodo == 0) {
          // A document with only tax 2 has a single row marked 0, so its base must go to the tax 2
          // class from here.
          if (Positive(Positive(t1) ? b1 : Currency())) add_tax1();
          else add_tax2();
        } else {
          add_tax2();
        }
      } else {
        add_tax1();
        add_tax2();
      }
      return shown;
    }
    case 1: add_tax1(); return tax1_base;
    case 2:
      if (!IncluirBaseReducida()) return Currency();
      add_tax2();
      return tax2_base;
    default: return Currency();
  }
}

// Adds nothing to the totals. It relies on ColumnaCorresponde having cleared the caption, because
// with no rate to show it writes nothing.
void TVatBook::RateColumn(int d, LayoutComponent& component) {
  const TColumnRow r = ColumnRow(Letter(), true);
  const Currency t1 = r.t1, b1 = r.b1;
  const QString text1 = Positive(t1) ? NumberText(r.rate1) : QString();
  const QString text2 = Positive(r.t2) ? NumberText(r.rate2) : QString();
  bool first = false, second = false;
  switch (d) {
    case 1: first = true; break;
    case 2: second = IncluirBaseReducida(); break;
    case 0:
      if (AlwaysMonedaNacional()) {
        if (nodo_->SignoNodo == 0) {
          first = true;
          second = !Positive(Positive(t1) ? b1 : Currency());
        } else {
          second = true;
        }
      } else {
        first = true;
        second = IncluirBaseReducida();
      }
      break;
    default: break;
  }
  const QString a = first ? text1 : QString();
  const QString b = second ? text2 : QString();
  // Rates 16 and 8 print as "16-8%", a single one as "8%".
  if (!a.isEmpty() && !b.isEmpty()) component.Caption = a + u'-' + b + u'%';
  else if (!a.isEmpty() || !b.isEmpty()) component.Caption = a + b + u'%';
}

Currency TVatBook::TaxColumn(char letter, int d, bool withheld) {
  const TColumnRow r = ColumnRow(letter, false);
  const Currency t1 = r.t1, rate1 = r.rate1;
  const int class1 = r.class1, class2 = r.class2;
  // Withheld amounts are taken from the row as they stand; only the taxes are multiplied by factor
  // and sign.
  const Currency v1 = withheld ? nodo_->MontoRetencion15 : r.t1 * r.f * r.sgn;
  const Currency v2 = withheld ? nodo_->MontoRetencion08 : r.t2 * r.f * r.sgn;
  const int what = withheld ? 3 : 2;
  // Calling one or two adds to the totals as well as giving the value, so each path below calls
  // only those it shows.
  const auto one = [&] { return AcumulaTotales(false, class1, what, v1, rate1); };
  const auto two = [&] { return AcumulaTotales(false, class2, what, v2, Currency()); };
  switch (d) {
    case 0:
      if (AlwaysMonedaNacional()) {
        if (nodo_->SignoNodo == 0) {
          if (Positive(t1)) return one();
          if (!withheld || IncluirBaseReducida()) return two();
          return Currency();
        }
        return two();
      }
      return IncluirBaseReducida() ? one() + two() : one();
    case 1: return one();
    case 2: return IncluirBaseReducida() ? two() : Currency();
    default: return Currency();
  }
}

// Only shows the voucher's taxes; nothing is added, so voucher rows reach the totals through their
// withheld amounts alone.
Currency TVatBook::VoucherTaxColumn(int d) const {
  const TNodoRetencionIVA* voucher = Voucher();
  if (!voucher) return Currency();
  const Currency v1 = voucher->MtoImpuesto01;
  const Currency v2 = voucher->MtoImpuesto02;
  switch (d) {
    case 0:
      if (AlwaysMonedaNacional()) {
        if (nodo_->SignoNodo == 0) return v1 != kZero ? v1 : v2;
        return v2;
      }
      return IncluirBaseReducida() ? v1 + v2 : v1;
    case 1: return v1;
    case 2: return IncluirBaseReducida() ? v2 : Currency();
    default: return Currency();
  }
}

Currency TVatBook::VoucherWithheldColumn(int d) {
  const TNodoRetencionIVA* voucher = Voucher();
  // Decides whether the single row belongs to tax 1 or tax 2; with no voucher it counts as tax 2.
  const bool tax1 = voucher && voucher->MtoImpuesto01 != kZero;
  const TColumnRow r = ColumnRow(Letter(), false);
  // The rate is passed as 0, so a voucher's withholding enters the class totals but not the
  // per-rate nodes.
  const auto one = [&] { return AcumulaTotales(false, r.class1, 3, nodo_->MontoRetencion15, Currency()); };
  const auto two = [&] { return AcumulaTotales(false, r.class2, 3, nodo_->MontoRetencion08, Currency()); };
  switch (d) {
    case 0:
      if (AlwaysMonedaNacional()) {
        if (nodo_->SignoNodo == 0) {
          if (tax1) return one();
          return IncluirBaseReducida() ? two() : Currency();
        }
        return two();
      }
      return IncluirBaseReducida() ? one() + two() : one();
    case 1: return one();
    case 2: return IncluirBaseReducida() ? two() : Currency();
    default: return Currency();
  }
}

// The index is checked against the list because it starts at -1 and the list can be cleared
// separately. The pointer holds only until ListaOutRetenciones changes.
const TNodoRetencionIVA* TVatBook::Voucher() const {
  if (!VoucherRow() || nodo_->IxRetencion < 0 || nodo_->IxRetencion >= static_cast<int>(ListaOutRetenciones.size()))
    return nullptr;
  return &ListaOutRetenciones[static_cast<std::size_t>(nodo_->IxRetencion)];
}

bool TVatBook::ColumnaRetencion(LayoutComponent& component, const TNodoRetencionIVA& voucher) const {
  Clear(component);
  int code = 0;
  // A voucher without a positive percentage shows in no column; past that, digit 0 accepts it
  // whatever its taxes, while 1 and 2 need that tax to be nonzero.
  if (!HintCode(component, code) || !BelongsToColumn(code) || !Positive(voucher.PorcentajeRetenido)) return false;
  const int d = code % 10;
  if (d == 1) return voucher.MtoImpuesto01 != kZero;
  if (d == 2) return IncluirBaseReducida() && voucher.MtoImpuesto02 != kZero;
  return true;
}

// ---- Book totals.

Currency TVatBook::BookTotal(int variable, const QString& hint) const {
  // The hint is compared exactly, without the trimming that HintCode does, so "1" and " 1" are
  // separate totals.
  for (const TNodoTotalIVA& total : ListaTotalesIVA)
    if (total.TipoTotal == variable && total.TipoHint == hint) return total.MontoT;
  return Currency();
}

void TVatBook::InsertarTotalesLibro(int index, const LayoutComponent& label) {
  // These two variables count once per document: a 500 shown on both tax rows adds 500, not 1000.
  if ((index == 12 || index == 13) && AlwaysMonedaNacional() && nodo_ && nodo_->SignoNodo == 1) return;
  Currency value;
  // The amount is read back from the caption, so the label must be filled before this runs. Text
  // that does not parse adds nothing and creates no entry.
  if (!TryStrToCurr(Convert_Mask(label.Caption.toStdString(), 2), value)) return;
  for (TNodoTotalIVA& total : ListaTotalesIVA)
    if (total.TipoTotal == index && total.TipoHint == label.Hint) {
      total.MontoT += value;
      return;
    }
  ListaTotalesIVA.push_back({index, label.Hint, value});
}

// ---- Texts.

QString ProcesarSerialFiscal(const QString& text) {
  const qsizetype tab = text.indexOf(u'\t');
  return tab < 0 ? text : text.left(tab);
}

QString FiltrarCaracteres(const QString& text) {
  QString kept;
  for (const QChar c : text)
    if (c == u'/' || (c >= u'0' && c <= u'9')) kept += c;
  // Only one slash goes: "A-12/345/" becomes "12/345", but "12//" keeps one and becomes "12/".
  if (kept.endsWith(u'/')) kept.chop(1);
  return kept;
}
