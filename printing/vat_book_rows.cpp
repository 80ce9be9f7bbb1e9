// The book's withholding vouchers (loaded for the period, matched to the
// rows, unmatched ones turned into rows) and the text values of a row.
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "core/kelvo_library.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "printing/sales_variables.h"
#include "printing/vat_book.h"

namespace {

// Ties to even at four decimals of tax × percent ÷ 100.
Currency PercentOfEven(Currency tax, Currency percent) {
  // Both factors are scaled integers, and their product can pass 64 bits, hence the 128-bit type.
  // A tax of 10.00 at 75 percent is 100000 × 750000, and dividing by 1000000 gives 75000, which is
  // 7.50.
  const __int128 product = static_cast<__int128>(tax.Scaled()) * percent.Scaled();  // scale 10^8, × 100
  const __int128 divisor = static_cast<__int128>(Currency::kScale) * 100;
  __int128 quotient = product / divisor;
  __int128 rest = product % divisor;
  // Division truncates toward zero and the remainder takes the product's sign, so it is made
  // positive for the comparison with half the divisor.
  if (rest < 0) rest = -rest;
  // The sign comes from the product because the quotient may already be 0: a result of -0.6 units
  // must round to -1, not to 1.
  const bool negative = product < 0;
  // On an exact half only an odd quotient moves. A tax of 0.0005 at 50 percent is 2.5 units and
  // gives 0.0002, while 0.0007 is 3.5 units and gives 0.0004.
  if (2 * rest > divisor || (2 * rest == divisor && (quotient % 2 != 0))) quotient += negative ? -1 : 1;
  return Currency::FromScaled(static_cast<int64_t>(quotient));
}

// Whether a voucher stands for the row's document (MismoOrigen).
bool MismoOrigen(const TNodoLibro& row, const TNodoRetencionIVA& voucher) {
  // The customer or supplier is not compared here. GetRealValorRetencion offers only vouchers with
  // the row's code, and another caller would have to do the same.
  const bool number = voucher.Documento == row.DocumentoOrigen;
  const auto type = [&voucher](int t) { return voucher.TipoDocumento == QString::number(t); };
  const bool series = voucher.NoSerie == row.NSerie;
  // Text that is not a number becomes 0 and falls to the default cases, where the document number
  // alone decides.
  const int kind = row.TipoDctoOrigen.trimmed().toInt();
  if (row.OrigenFile == 1) {
    switch (kind) {
      case 6: return number && type(1);
      case 7: return number && type(7);
      // The voucher's type is not always the row's kind: kind 11 looks for type 1, as kind 6 does,
      // but also needs the same series.
      case 11: return number && type(1) && series;
      case 12: return number && type(12) && series;
      default: return number;
    }
  }
  if (row.OrigenFile == 2) {
    switch (kind) {
      case 1: return number && type(1);
      case 2: return number && type(2);
      case 5: return number && type(5);
      // This is the one kind matched by DocumentoAuxiliar instead of DocumentoOrigen.
      case 8: return voucher.Documento == row.DocumentoAuxiliar && type(8);
      default: return number;
    }
  }
  // Rows of other origins, such as the voucher rows with origin 3, match nothing.
  return false;
}

QString Field(nuxtor::TNUXTORTable& table, const std::string& name) {
  return QString::fromStdString(table.FieldByName(name)->AsString());
}

}  // namespace

// The amount is rounded twice, first to four decimals with ties to even and then by RoundedAmount.
// Matched and inserted vouchers both pass through here, so the same tax and percent give the same
// amount on either path.
Currency TVatBook::RetencionRedondeada(Currency tax, Currency percent) {
  return RoundedAmount(PercentOfEven(tax, percent));
}

// The result says whether loading was asked for, not whether anything was found: an empty period
// returns true. That matters to VatBookJob, which then still runs the matching and so clears the
// withheld amounts the rows came with.
bool TVatBook::LoadRetencionesOtroPeriodo(nuxtor::TNUXTORTable& table, char letter, const QString& serie, bool load,
                                          TDateTime from, TDateTime to) {
  if (!load) return false;
  const std::string p = std::string("FC") + letter;
  // The guard lifts the range on every way out, also when a field read throws. Its own errors are
  // swallowed, because an exception leaving a destructor during unwinding would end the program.
  struct RangeGuard {
    nuxtor::TNUXTORTable& table;
    ~RangeGuard() {
      try {
        table.CancelRange();
      } catch (...) {
      }
    }
  } guard{table};
  // The index goes first, since the two dates of the range are read against the key of the current
  // index.
  table.SetIndexName(p + "_KEYFECHA");
  table.SetRange({nuxtor::Variant(from)}, {nuxtor::Variant(to)});
  // The series column is optional. Where it is absent the filter is skipped and vouchers of all
  // series are taken, with NoSerie left as constructed.
  const bool has_serie = letter == 'C' && table.FindField("FCC_SERIE") != nullptr;
  for (table.First(); !table.Eof(); table.Next()) {
    if (letter == 'C' && serie != QLatin1String("@") && has_serie && Field(table, "FCC_SERIE") != serie) continue;
    if (table.FieldByName(p + "_ESRETENCION")->AsBoolean()) continue;
    TNodoRetencionIVA voucher;
    voucher.Code = Field(table, p + "_CODIGO");
    voucher.FechaDocumento = table.FieldByName(p + "_FECHAEMISION")->AsDateTime();
    voucher.TipoDocumento = QString::number(table.FieldByName(p + "_TIPOTRANSACCION")->AsInteger());
    if (letter == 'C') {
      if (has_serie) voucher.NoSerie = Field(table, "FCC_SERIE");
      // Sales have no separate book date here, so the emission date serves for both; purchases
      // read their own column.
      voucher.FechaLibroRET = table.FieldByName("FCC_FECHAEMISION")->AsDateTime();
    } else {
      voucher.FechaLibroRET = table.FieldByName(p + "_FECHALIBRO")->AsDateTime();
    }
    voucher.NoRetencion = Field(table, p + "_NUMERO");
    // This second number is the document the voucher applies to, and MismoOrigen compares it with
    // the row's number. NoRetencion is the voucher's own number.
    voucher.Documento = Field(table, p + "_NUMERO2");
    // Kept on the voucher, but the rows do not use it: their withheld amounts are worked out again
    // from the two taxes and the percent.
    voucher.MontoRetencion = table.FieldByName(p + "_MONTORETENCION")->AsCurrency();
    voucher.MtoImpuesto01 = table.FieldByName(p + "_MTOIMPUESTO1")->AsCurrency();
    voucher.MtoImpuesto02 = table.FieldByName(p + "_MTOIMPUESTO2")->AsCurrency();
    // Despite its name the column is used as a percentage, so 75 means that 75 percent of the tax
    // is withheld.
    voucher.PorcentajeRetenido = table.FieldByName(p + "_PAGOORIGINAL")->AsCurrency();
    // The position in this list becomes IxRetencion on inserted rows, so the list must not be
    // reordered or shortened afterwards.
    ListaOutRetenciones.push_back(std::move(voucher));
  }
  return true;
}

void TVatBook::GetRealValorRetencion() {
  // The vouchers of each customer or supplier, in list order, so a row
  // looks only at its own.
  std::unordered_map<QString, std::vector<std::size_t>> by_code;
  // Positions are stored instead of copies, so that marking a voucher below changes the one in the
  // list.
  for (std::size_t v = 0; v < ListaOutRetenciones.size(); ++v) by_code[ListaOutRetenciones[v].Code].push_back(v);
  for (TNodoLibro& row : ListaLibros) {
    nodo_ = &row;
    // Both amounts are cleared before any test, so a row without a voucher ends with nothing
    // withheld whatever it held before. It also means that running this after
    // InsertRetencionAsItem would wipe the amounts of the voucher rows.
    row.MontoRetencion15 = row.MontoRetencion08 = Currency();
    if (row.OrigenFile == 3) continue;
    const auto found = by_code.find(row.Codigo);
    if (found == by_code.end()) continue;
    for (const std::size_t v : found->second) {
      TNodoRetencionIVA& voucher = ListaOutRetenciones[v];
      if (!MismoOrigen(row, voucher)) continue;
      // The mark keeps the voucher from becoming a row of its own. It does not take the voucher
      // out of the search, so a later row with the same document can match it too.
      voucher.Incluida = true;
      row.MontoRetencion15 = RetencionRedondeada(voucher.MtoImpuesto01, voucher.PorcentajeRetenido);
      row.MontoRetencion08 = RetencionRedondeada(voucher.MtoImpuesto02, voucher.PorcentajeRetenido);
      // The first match in list order wins. A second voucher for the same document stays unmarked
      // unless another row matches it, and is then inserted as a separate row.
      break;
    }
  }
  // No row may stay current, because the insertion that follows can replace the whole list and
  // leave the pointer dangling.
  nodo_ = nullptr;
}

void TVatBook::InsertRetencionAsItem() {
  // Each voucher goes before the first row dated later than itself. The
  // first later row is found by bisecting the running maximum of the
  // dates; vouchers landing on the same row keep their dates' order, ties
  // in list order, as one insertion after another would leave them.
  std::vector<TDateTime> running(ListaLibros.size());
  // Rows need not be in date order, yet bisecting needs sorted values, and the running maximum
  // never falls. Days 5, 9, 3, 12 become 5, 9, 9, 12; a voucher of day 9 gets slot 3, just before
  // the row of day 12, which is also the first later row in the real list.
  TDateTime top = 0;
  for (std::size_t r = 0; r < ListaLibros.size(); ++r) {
    // The first row sets the maximum by itself, so a date below zero is not lifted to 0.
    top = r ? std::max(top, ListaLibros[r].FechaOperacion) : ListaLibros[r].FechaOperacion;
    running[r] = top;
  }
  struct Placed {
    std::size_t slot;
    TNodoLibro row;
  };
  std::vector<Placed> placed;
  for (std::size_t v = 0; v < ListaOutRetenciones.size(); ++v) {
    const TNodoRetencionIVA& voucher = ListaOutRetenciones[v];
    if (voucher.Incluida) continue;
    TNodoLibro row;
    // MarkWithholdingLine copies TipoNodo to NSeriales, so 0 keeps the withholding band from
    // printing under a row that is itself a voucher.
    row.TipoNodo = 0;
    row.OrigenFile = 3;
    // The row refers to its voucher by position, which is why the loop counts over the full list
    // and not over the unmatched vouchers.
    row.IxRetencion = static_cast<int>(v);
    row.Codigo = voucher.Code;
    row.FechaOperacion = row.FechaRetencion = voucher.FechaDocumento;
    row.NRetencionIVA = voucher.NoRetencion;
    row.FechaLibro = voucher.FechaLibroRET;
    // The taxes are copied as well as the withheld amounts, so RowNeedData shows a voucher with
    // both taxes twice when the layout prints one row per tax.
    row.NodoImpuesto1 = voucher.MtoImpuesto01;
    row.NodoImpuesto2 = voucher.MtoImpuesto02;
    row.MontoRetencion15 = RetencionRedondeada(voucher.MtoImpuesto01, voucher.PorcentajeRetenido);
    row.MontoRetencion08 = RetencionRedondeada(voucher.MtoImpuesto02, voucher.PorcentajeRetenido);
    // upper_bound puts a voucher after rows of its own date. With no later row, or no rows at all,
    // the slot equals the list's size.
    const std::size_t slot = static_cast<std::size_t>(
        std::upper_bound(running.begin(), running.end(), row.FechaOperacion) - running.begin());
    placed.push_back({slot, std::move(row)});
  }
  // With nothing to insert, the list and any pointers into it stay as they were.
  if (placed.empty()) return;
  // The sort must be stable: vouchers equal in slot and date keep the order in which they were
  // loaded.
  std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
    return a.slot != b.slot ? a.slot < b.slot : a.row.FechaOperacion < b.row.FechaOperacion;
  });
  std::vector<TNodoLibro> merged;
  merged.reserve(ListaLibros.size() + placed.size());
  std::size_t next = 0;
  // One step beyond the last row is needed to place the vouchers whose slot is the list's size.
  for (std::size_t r = 0; r <= ListaLibros.size(); ++r) {
    while (next < placed.size() && placed[next].slot == r) merged.push_back(std::move(placed[next++].row));
    if (r < ListaLibros.size()) merged.push_back(std::move(ListaLibros[r]));
  }
  // All rows now live in new storage, so pointers or references to the old ones are no longer
  // valid.
  ListaLibros = std::move(merged);
}

// ---- Text values.

Currency TVatBook::Exempt() {
  const Currency f = Factor();
  const int s = GetSigno();
  Currency x;
  if (DocumentRow()) {
    // The exempt part is what remains of the total after the taxed part is taken off. Totals of
    // 100.05 less 100.00 leave 0.05, which the margin below turns into 0, while 0.06 would stay; a
    // negative remainder also becomes 0.
    x = Amount("FTI_TOTALNETO") - FleteImponibleOperacion(1);
  } else {
    const std::string total = Compras() ? Cxc("_MONTOORIGINAL") : Cxc("_MONTODOCUMENTO");
    x = Amount(total) - GetMontosCxC(1, Letter());
  }
  // AplicarMargen: differences up to 0.05 are rounding, not exempt sales.
  if (!(x > Curr("0.05"))) x = Currency();
  // Sign and factor come after the margin test, so the margin applies to the amount as stored and
  // a credit is not dropped for being negative. Only documents take the factor.
  const Currency value = DocumentRow() ? f * x * s : x * s;
  // What returns is the result of AcumulaTotales, not the value itself, so treat this as more than
  // a plain read.
  return AcumulaTotales(true, 1, 1, value, Currency());
}

QString TVatBook::VoucherValue(int number) const {
  const TNodoRetencionIVA* voucher = Voucher();
  // Without a voucher, and for numbers not handled below, purchases show "0.00" and sales show
  // nothing.
  const QString none = Compras() ? QStringLiteral("0.00") : QString();
  if (!voucher) return none;
  switch (number) {
    case 0: return MasterText(Compras() ? "FP_RIF" : "FC_RIF");
    case 1: return MasterText(Compras() ? "FP_NIT" : "FC_NIT");
    case 2: return MasterText(Compras() ? "FP_DESCRIPCION" : "FC_DESCRIPCION");
    case 4: return voucher->PrefixDocumento;
    // Prefix "202403" and voucher "00012" print as "20240300012" in purchases; sales print the
    // bare number.
    case 5: return Compras() ? settings_.PrefijoFechaRet + voucher->NoRetencion : voucher->NoRetencion;
    case 7: return QStringLiteral("02");
    case 8: return {};
    case 9: return voucher->Documento;
    case 10:
    case 11: return QStringLiteral("0");
    case 12: return NumberText(voucher->PorcentajeRetenido);
    case 13:
    case 14: return Compras() ? none : QStringLiteral("0.00");
    default: return none;
  }
}

// The number is mostly the layout variable less 2. The same call serves two bands: with
// FactorBanda 0 it answers for the withholding line, so several amounts come back empty and the
// numbers are those of the voucher.
QString TVatBook::GetVariableIvaVentas(int number) {
  if (!nodo_) return {};
  const bool row_band = FactorBanda != 0;
  const int status = Status();
  // Answered before the voucher test because it depends on the status alone; VoucherValue has no
  // case for 3.
  if (number == 3) return status == 1 ? QStringLiteral("NO CONTRIBUYENTE") : QStringLiteral("CONTRIBUYENTE");
  if (VoucherRow()) return VoucherValue(number);
  const bool document = DocumentRow();
  const int s = GetSigno();
  const int type = static_cast<int>(Amount(document ? "FTI_TIPO" : "FCC_TIPOTRANSACCION").ToDouble());
  const bool credit = document ? type == 12 : (type == 5 || type == 7);
  switch (number) {
    case 0: return document ? Text("FTI_RIFCLIENTE") : MasterText("FC_RIF");
    case 1: return document ? Text("FTI_NITCLIENTE") : MasterText("FC_NIT");
    case 2:
      if (document) return Text("FTI_PERSONACONTACTO");
      // An entry whose original amount is zero is shown as annulled in place of the customer's
      // name.
      if (Amount("FCC_MONTOORIGINAL") == Currency()) return QStringLiteral("****ANULADO****");
      return MasterText("FC_DESCRIPCION");
    case 4:
      if (!row_band) return QStringLiteral("RET");
      if (document) return type == 12 ? (settings_.IgualarCorrelativo ? settings_.AbreNC : QStringLiteral("DEV"))
                                      : QStringLiteral("FAC");
      if (type == 1) return QStringLiteral("FAC");
      if (type == 2) return settings_.AbreND;
      if (type == 5 || type == 7) return settings_.AbreNC;
      return {};
    case 5:
      if (!row_band) return nodo_->NRetencionIVA;
      return Text(document ? "FTI_DOCUMENTO" : "FCC_NUMERO");
    case 7:
      if (document) return Amount("FTI_TOTALBRUTO") == Currency() ? QStringLiteral("03") : QStringLiteral("01");
      return type != 1 ? QStringLiteral("02") : QStringLiteral("01");
    case 8:
      if (!row_band) return {};
      return Text(document ? "FTI_NUMEROCONTROL" : "FCC_CONTROL");
    case 9:
      if (!row_band) return nodo_->DocumentoNo;
      // Only credits name the document they affect; in the row band other rows leave this empty.
      if (!credit) return {};
      return document ? FiltrarCaracteres(Text("FTI_ORDENCOMPRA")) : Text("FCC_NUMERO2");
    case 10:
      if (!row_band) return {};
      return NumberText(document ? Amount("FTI_TOTALNETO") * Factor() * s : Amount("FCC_MONTODOCUMENTO") * s);
    case 11:
      if (!row_band) return {};
      // Returning here skips Exempt, and with it the call to AcumulaTotales.
      if (status == 2) return QStringLiteral("0");
      return NumberText(Exempt());
    case 12: return document ? ProcesarSerialFiscal(Text("FTI_MAQUINAFISCAL")) : QString();
    case 13: return settings_.PorcentEspecial;
    case 14:
      if (!row_band) return {};
      // The base is the total less both taxes: 123 with taxes of 15 and 8 gives 100, then the sign
      // is applied. Documents are also multiplied by the factor, entries are not.
      if (document)
        return NumberText((Amount("FTI_TOTALNETO") - Amount("FTI_IMPUESTO1MONTO") - Amount("FTI_IMPUESTO2MONTO")) *
                          Factor() * s);
      return NumberText((Amount("FCC_MONTODOCUMENTO") - Amount("FCC_MTOIMPUESTO1") - Amount("FCC_MTOIMPUESTO2")) * s);
    default: return {};
  }
}

QString TVatBook::GetVariableIvaCompras(int number) {
  if (!nodo_) return {};
  const bool row_band = FactorBanda != 0;
  const int status = Status();
  if (number == 3) return status == 1 ? QStringLiteral("EXTRANJERO") : QStringLiteral("NACIONAL");
  if (VoucherRow()) return VoucherValue(number);
  const bool document = DocumentRow();
  const int s = GetSigno();
  const int type = static_cast<int>(Amount(document ? "FTI_TIPO" : "FCP_TIPOTRANSACCION").ToDouble());
  switch (number) {
    case 0: return document ? Text("FTI_RIFCLIENTE") : MasterText("FP_RIF");
    case 1: return document ? Text("FTI_NITCLIENTE") : MasterText("FP_NIT");
    case 2: return document ? Text("FTI_PERSONACONTACTO") : MasterText("FP_DESCRIPCION");
    case 4:
      if (!row_band) return QStringLiteral("RET");
      if (document) return type == 7 ? (settings_.IgualarCorrelativo ? settings_.AbreNC : QStringLiteral("DEV"))
                                     : QStringLiteral("FAC");
      if (type == 1) return QStringLiteral("FAC");
      // The codes do not mean the same as in sales: there type 2 takes AbreND and type 5 takes
      // AbreNC, here it is the other way round.
      if (type == 2 || type == 8) return settings_.AbreNC;
      if (type == 5) return settings_.AbreND;
      return {};
    case 5:
      if (!row_band) return nodo_->NRetencionIVA;
      return Text(document ? "FTI_DOCUMENTO" : "FCP_NUMERO");
    case 6: return row_band && document && status == 1 ? Text("FTI_VENDEDORASIGNADO") : QString();
    case 7:
      if (document) return Amount("FTI_TOTALBRUTO") == Currency() ? QStringLiteral("03") : QStringLiteral("01");
      return type != 1 ? QStringLiteral("02") : QStringLiteral("01");
    case 8:
      if (!row_band) return {};
      return Text(document ? "FTI_NUMEROCONTROL" : "FCP_CONTROL");
    case 9:
      // Purchases name the original document on the withholding line, where sales use DocumentoNo.
      if (!row_band) return nodo_->DocumentoOrigen;
      if (document) return type == 7 ? Text("FTI_ORDENCOMPRA") : QString();
      if (type == 2) {
        // The payment order is preferred, and the second number stands in when it is empty.
        const QString order = Text("FCP_ORDENPAGO");
        return order.isEmpty() ? Text("FCP_NUMERO2") : order;
      }
      if (type == 5 || type == 8) return Text("FCP_DOCUMENTOAFECTADO");
      return {};
    case 10:
      if (!row_band) return {};
      return NumberText(document ? Amount("FTI_TOTALNETO") * Factor() * s : Amount("FCP_MONTOORIGINAL") * s);
    case 11:
      if (!row_band) return {};
      // An entry without fiscal credit puts its whole amount in the exempt column.
      // TBookValues::NoFiscalCredit blanks base and tax under the same test, so the two conditions
      // must change together.
      if (EntryRow() && nodo_->SignoCredito == 1)
        return NumberText(AcumulaTotales(true, 1, 1, Amount("FCP_MONTOORIGINAL") * s, Currency()));
      return NumberText(Exempt());
    case 12: return MasterText("FP_RETENCIONIVA");
    default: return {};
  }
}
