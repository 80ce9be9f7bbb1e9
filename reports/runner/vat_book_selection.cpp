/*
 * Builds the rows of a VAT book from two parameterised selections, documents and ledger entries,
 * and pairs each record with its withholding voucher. Run clears the old result, opens the voucher
 * table if needed, then opens both selections before it reads either, so a stop by the user leaves
 * no rows. One pass per selection then turns records into rows, looks up the voucher and splits
 * its amount over the two taxes; a final sort merges both passes. The passes share the voucher
 * table and change its index and range, which they put back at their end.
 */
#include "reports/runner/vat_book_selection.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>

#include "engine/dataset/nuxtor_query.h"
#include "engine/dataset/nuxtor_table.h"
#include "reports/runner/report_queries.h"

namespace {

using TParam = TVatBookQuery::TParam;
using TKind = TVatBookQuery::TParam::TKind;

// Appends " AND (field = :name) " with the value bound.
void Condition(TVatBookQuery& query, const std::string& field, TParam param) {
  // Text and parameter are added together, because Open looks up each parameter by name in the
  // finished statement. Only field and parameter names enter the text; the value travels in
  // Params.
  query.Sql += " AND (" + field + "=:" + param.Name + ") ";
  // The move comes last, since the line above still reads param.Name.
  query.Params.push_back(std::move(param));
}
// The slots for the other kinds are filled with 0; Open reads just the one that Kind selects.
TParam Text(const std::string& name, const std::string& value) { return {name, TKind::Text, 0, value, 0}; }
TParam Integer(const std::string& name, int32_t value) { return {name, TKind::Integer, 0, {}, value}; }

// The upper end is exclusive and one day later, so the whole last day counts. With Hasta 45000.75,
// FechaFin is 45001: a record at 45000.99 is in, one at 45001.0 is out.
void Dates(TVatBookQuery& query, const std::string& field, const TVatBookFilters& f) {
  query.Sql += " AND  (" + field + " >= :FechaInic) AND (" + field + " < :FechaFin) ";
  query.Params.push_back({"FechaInic", TKind::Date, std::floor(f.Desde), {}, 0});
  query.Params.push_back({"FechaFin", TKind::Date, std::floor(f.Hasta) + 1, {}, 0});
}

// Todas adds no condition at all, while Ninguna still adds one, comparing the field with an empty
// text. SerieText is read only for Una.
void Serie(TVatBookQuery& query, const std::string& field, const TVatBookFilters& f) {
  if (f.Serie == TVatBookFilters::TSerie::Todas) return;
  Condition(query, field, Text("Serie", f.Serie == TVatBookFilters::TSerie::Ninguna ? std::string() : f.SerieText));
}

// Zero padding gives dates of four-digit years the same width, so comparing the texts orders them
// by day: 7 March 2024 gives "20240307". The time of day is not in the result.
std::string Yyyymmdd(TDateTime date) {
  int year = 0, month = 0, day = 0;
  DecodeDate(date, year, month, day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
  return text;
}

}  // namespace

// The prefix becomes part of the table name, which cannot be a bound parameter. The fixed WHERE
// keeps its OR inside parentheses so that the conditions appended below narrow both document
// types.
TVatBookQuery SalesDocumentsQuery(const std::string& prefix, const TVatBookFilters& f) {
  TVatBookQuery q;
  // AddRows finds its columns by name in this list, so a column it asks for must stay selected.
  q.Sql =
      "SELECT FTI_TIPO,FTI_DOCUMENTO,FTI_NUMEROCONTROL,FTI_MAQUINAFISCAL,FTI_FECHAEMISION,FTI_RESPONSABLE,"
      "FTI_DEPOSITOSOURCE,FTI_MONEDA,FTI_FACTORCAMBIO,FTI_CLASIFICACION,FTI_USER,FTI_BASEIMPONIBLE,"
      "FTI_BASEIMPONIBLE2,FTI_IMPUESTO1PORCENT,FTI_IMPUESTO1MONTO,FTI_IMPUESTO2PORCENT,FTI_IMPUESTO2MONTO,"
      "FTI_TOTALNETO,FTI_RIFCLIENTE,FTI_NITCLIENTE,FTI_PERSONACONTACTO,FTI_DOCUMENTOORIGEN,"
      "FTI_VENDEDORASIGNADO,FTI_ZONAVENTA,FTI_CTOCOSTO,FTI_SERIE,FTI_HORA,FTI_AUTOINCREMENT,FTI_TOTALBRUTO,"
      "FTI_ORDENCOMPRA,FTI_AUTORIZADOS,FTI_DESCUENTO1PORCENT,FTI_DESCUENTO2PORCENT,FTI_FLETEMONEDA FROM " +
      prefix + "SOperacionInv WHERE ((FTI_TIPO=11) OR (FTI_TIPO=12))";
  Dates(q, "FTI_FECHAEMISION", f);
  // An empty text filter or a code of 0 adds no condition, so that criterion stays open.
  if (!f.Cliente.empty()) Condition(q, "FTI_RESPONSABLE", Text("Cliente", f.Cliente));
  if (!f.Vendedor.empty()) Condition(q, "FTI_VENDEDORASIGNADO", Text("Vendedor", f.Vendedor));
  if (!f.Zona.empty()) Condition(q, "FTI_ZONAVENTA", Text("Zona", f.Zona));
  if (!f.Usuario.empty()) Condition(q, "FTI_USER", Text("Usuario", f.Usuario));
  if (!f.Deposito.empty()) Condition(q, "FTI_DEPOSITOSOURCE", Text("Deposito", f.Deposito));
  if (!f.Centro.empty()) Condition(q, "FTI_CTOCOSTO", Text("Centro", f.Centro));
  // Status and visibility are not choices of the user; they apply whatever the filters hold.
  Condition(q, "FTI_STATUS", Integer("Status", 1));
  q.Sql += " AND (FTI_VISIBLE=TRUE) ";
  if (f.Moneda != 0) Condition(q, "FTI_MONEDA", Integer("Moneda", f.Moneda));
  if (f.Clasificacion != 0) Condition(q, "FTI_CLASIFICACION", Integer("Clasificacion", f.Clasificacion));
  Serie(q, "FTI_SERIE", f);
  // No leading space is needed here: each fragment that can come before it ends with one.
  q.Sql += "ORDER BY FTI_FECHAEMISION";
  return q;
}

// Receivable entries are limited to four kinds that are flagged for the sales book and have
// FCC_VIENEDE 1. Zona and Deposito narrow the sales documents alone; this selection does not
// consult them.
TVatBookQuery ReceivablesQuery(const std::string& prefix, const TVatBookFilters& f) {
  TVatBookQuery q;
  q.Sql =
      "SELECT FCC_CODIGO,FCC_SERIE,FCC_TIPOTRANSACCION,FCC_FECHAEMISION,FCC_AFECTALIBROVENTAS,FCC_VIENEDE,"
      "FCC_NROVENDEDOR,FCC_TIPOOPERACION,FCC_USUARIO,FCC_MONEDA,FCC_HORAEMISION,FCC_CODIGOUNICO,"
      "FCC_MTOIMPUESTO1,FCC_MTOIMPUESTO2,FCC_NUMERO,FCC_NUMERO2,FCC_CONTROL,FCC_MONTODOCUMENTO,"
      "FCC_BASEIMPONIBLE,FCC_MONTOORIGINAL,FCC_IMPUESTO1,FCC_IMPUESTO2,FCC_BASEIMPONIBLE2,FCC_CODAUTORIZADO,"
      "FCC_CTOCOSTO FROM " +
      prefix +
      "Scuentasxcobrar WHERE ((FCC_TIPOTRANSACCION=1) OR (FCC_TIPOTRANSACCION=2) OR (FCC_TIPOTRANSACCION=5) OR "
      "(FCC_TIPOTRANSACCION=7)) AND (FCC_AFECTALIBROVENTAS=TRUE) AND (FCC_VIENEDE=1)";
  Dates(q, "FCC_FECHAEMISION", f);
  if (!f.Cliente.empty()) Condition(q, "FCC_CODIGO", Text("Cliente", f.Cliente));
  if (!f.Vendedor.empty()) Condition(q, "FCC_NROVENDEDOR", Text("Vendedor", f.Vendedor));
  // Compared as text here, so 3 is bound as "3", whereas the documents bind the same filter as an
  // integer.
  if (f.Clasificacion != 0) Condition(q, "FCC_TIPOOPERACION", Text("Clasificacion", std::to_string(f.Clasificacion)));
  if (!f.Usuario.empty()) Condition(q, "FCC_USUARIO", Text("Usuario", f.Usuario));
  if (!f.Centro.empty()) Condition(q, "FCC_CTOCOSTO", Text("Centro", f.Centro));
  if (f.Moneda != 0) Condition(q, "FCC_MONEDA", Integer("Moneda", f.Moneda));
  Serie(q, "FCC_SERIE", f);
  q.Sql += " ORDER BY FCC_FECHAEMISION";
  return q;
}

// The period is tested on the book date while the result is ordered by emission date. That order
// is provisional, as SortPurchaseBookRows arranges the finished rows. Vendedor, Zona and Serie are
// not used on this side.
TVatBookQuery PurchaseDocumentsQuery(const std::string& prefix, const TVatBookFilters& f) {
  TVatBookQuery q;
  q.Sql =
      "SELECT FTI_TIPO,FTI_DOCUMENTO,FTI_NUMEROCONTROL,FTI_MAQUINAFISCAL,FTI_FECHAEMISION,FTI_RESPONSABLE,"
      "FTI_DEPOSITOSOURCE,FTI_MONEDA,FTI_FACTORCAMBIO,FTI_FECHALIBRO,FTI_CLASIFICACION,FTI_USER,FTI_BASEIMPONIBLE,"
      "FTI_BASEIMPONIBLE2,FTI_IMPUESTO1PORCENT,FTI_IMPUESTO1MONTO,FTI_IMPUESTO2PORCENT,FTI_IMPUESTO2MONTO,"
      "FTI_TOTALNETO,FTI_RIFCLIENTE,FTI_NITCLIENTE,FTI_PERSONACONTACTO,FTI_DOCUMENTOORIGEN,FTI_VENDEDORASIGNADO,"
      "FTI_ZONAVENTA,FTI_CTOCOSTO,FTI_SERIE,FTI_HORA,FTI_AUTOINCREMENT,FTI_TOTALBRUTO,FTI_ORDENCOMPRA,"
      "FTI_DESCUENTO1PORCENT,FTI_DESCUENTO2PORCENT,FTI_FLETEMONEDA FROM " +
      prefix + "SOperacionInv WHERE ((FTI_TIPO=6) OR (FTI_TIPO=7))";
  Dates(q, "FTI_FECHALIBRO", f);
  // On purchases the Cliente filter carries the supplier's code, hence the other parameter name.
  if (!f.Cliente.empty()) Condition(q, "FTI_RESPONSABLE", Text("Proveedor", f.Cliente));
  if (!f.Deposito.empty()) Condition(q, "FTI_DEPOSITOSOURCE", Text("Deposito", f.Deposito));
  if (!f.Centro.empty()) Condition(q, "FTI_CTOCOSTO", Text("Centro", f.Centro));
  if (!f.Usuario.empty()) Condition(q, "FTI_USER", Text("Usuario", f.Usuario));
  Condition(q, "FTI_STATUS", Integer("Status", 1));
  // Documents with a gross total of zero or less stay out of the book.
  q.Sql += " AND (FTI_VISIBLE=TRUE) AND (FTI_TOTALBRUTO>:Bruto) ";
  q.Params.push_back(Integer("Bruto", 0));
  if (f.Moneda != 0) Condition(q, "FTI_MONEDA", Integer("Moneda", f.Moneda));
  if (f.Clasificacion != 0) Condition(q, "FTI_CLASIFICACION", Integer("Clasificacion", f.Clasificacion));
  q.Sql += "ORDER BY FTI_FECHAEMISION";
  return q;
}

// Payables accept kind 8 where receivables accept 7, and three origins instead of one.
// AddPurchaseRows depends on FCP_NUMERO2 and FCP_SINCREDITOFISCAL being selected here, as they
// have no counterpart among the documents.
TVatBookQuery PayablesQuery(const std::string& prefix, const TVatBookFilters& f) {
  TVatBookQuery q;
  q.Sql =
      "SELECT FCP_CODIGO,FCP_TIPOTRANSACCION,FCP_FECHAEMISION,FCP_FECHALIBRO,FCP_AFECTALIBROCOMPRAS,FCP_VIENEDE,"
      "FCP_TIPOOPERACION,FCP_USUARIO,FCP_MONEDA,FCP_HORAEMISION,FCP_CODIGOUNICO,FCP_MTOIMPUESTO1,FCP_MTOIMPUESTO2,"
      "FCP_NUMERO,FCP_NUMERO2,FCP_CONTROL,FCP_DOCUMENTOAFECTADO,FCP_MONTODOCUMENTO,FCP_MONTOORIGINAL,"
      "FCP_BASEIMPONIBLE,FCP_IMPUESTO1,FCP_IMPUESTO2,FCP_BASEIMPONIBLE2,FCP_CTOCOSTO,FCP_ORDENPAGO,"
      "FCP_SINCREDITOFISCAL FROM " +
      prefix +
      "Scuentasxpagar WHERE ((FCP_TIPOTRANSACCION=1) OR (FCP_TIPOTRANSACCION=2) OR (FCP_TIPOTRANSACCION=5) OR "
      "(FCP_TIPOTRANSACCION=8)) AND (FCP_AFECTALIBROCOMPRAS=TRUE) AND ((FCP_VIENEDE=1) OR (FCP_VIENEDE=4) OR "
      "(FCP_VIENEDE=7))";
  Dates(q, "FCP_FECHALIBRO", f);
  if (!f.Cliente.empty()) Condition(q, "FCP_CODIGO", Text("Proveedor", f.Cliente));
  if (!f.Usuario.empty()) Condition(q, "FCP_USUARIO", Text("Usuario", f.Usuario));
  if (f.Clasificacion != 0) Condition(q, "FCP_TIPOOPERACION", Text("Clasificacion", std::to_string(f.Clasificacion)));
  if (f.Moneda != 0) Condition(q, "FCP_MONEDA", Integer("Moneda", f.Moneda));
  if (!f.Centro.empty()) Condition(q, "FCP_CTOCOSTO", Text("Centro", f.Centro));
  q.Sql += " ORDER BY FCP_FECHAEMISION";
  return q;
}

// Keeps the first six of the eight digits: "20240307" becomes "202403".
std::string YearMonth(TDateTime date) { return Yyyymmdd(date).substr(0, 6); }

namespace {

// A null field counts as midnight. Otherwise the whole days are removed: 45000.625 gives 0.625,
// which is 15:00.
double TimeOfDay(nuxtor::TField* field) {
  if (field->IsNull()) return 0;
  const double t = field->AsDateTime();
  return t - std::floor(t);
}

// A purchase voucher passes the tests of the withholding mode in use.
bool PurchaseVoucherFits(nuxtor::TNUXTORTable& table, const TVatWithholdingQuery& q) {
  const int tipo = table.FieldByName("FCP_TIPOTRANSACCION")->AsInteger();
  const int viene = table.FieldByName("FCP_VIENEDE")->AsInteger();
  // In this mode a voucher is matched by kind within a window of emission dates. A bound of 0
  // leaves its end open, and the last day counts in full, as in Dates.
  if (q.ModoRetencionVenta) {
    const TDateTime fecha = table.FieldByName("FCP_FECHAEMISION")->AsDateTime();
    if (q.Desde != 0 && fecha < std::floor(q.Desde)) return false;
    if (q.Hasta != 0 && fecha >= std::floor(q.Hasta) + 1) return false;
    if (q.TipoRetencion > 0) return tipo == q.TipoRetencion && viene != 3;
    // Document type 6 is looked for as transaction kind 1; another type, such as 7, is looked for
    // under its own number.
    return tipo == (q.TipoDocumento == 6 ? 1 : q.TipoDocumento);
  }
  // Origin 3 separates the two uses of the table: an entry refuses vouchers with that origin, a
  // document requires it. So an entry and a document with the same party and number do not take
  // each other's voucher.
  if (q.TipoRetencion > 0) return tipo == q.TipoRetencion && viene != 3;
  return viene == 3 && tipo == q.TipoDocumento;
}

// The look-up on a table already on FCC_KEYNUMERO2; leaves a range set.
TVatWithholding FindRetencion(nuxtor::TNUXTORTable& table, const TVatWithholdingQuery& q) {
  TVatWithholding found;
  // The same key at both ends narrows the table to one party and number. The key parts must match
  // the leading fields of the current index, so callers select that index first and drop the range
  // afterwards.
  const nuxtor::TKeyValues key{nuxtor::Variant(q.Cliente), nuxtor::Variant(q.Numero)};
  table.SetRange(key, key);
  if (q.Side == TVatBookSide::Compras) {
    for (table.First(); !table.Eof(); table.Next()) {
      if (!PurchaseVoucherFits(table, q)) continue;
      if (table.FieldByName("FCP_ESRETENCION")->AsBoolean()) continue;
      Currency monto = table.FieldByName("FCP_MONTORETENCION")->AsCurrency();
      // A voucher that withheld nothing is passed over and the search goes on to the next one in
      // the range.
      if (monto == Currency()) continue;
      const Currency factor = table.FieldByName("FCP_FACTORCAMBIO")->AsCurrency();
      // Only a positive factor converts; with 0 the amount stays as stored. An amount of 10 with
      // factor 36.5 becomes 365. The two taxes below are not converted, because SplitRetencion
      // uses just their proportion.
      if (factor > Currency()) monto = monto * factor;
      found.Found = true;
      // With Prefijo in March 2024 and FCP_NUMERO "00000015" the number reads "20240300000015".
      found.Numero = QString::fromStdString(YearMonth(q.Prefijo) + table.FieldByName("FCP_NUMERO")->AsString());
      // Sign and size are kept apart, -50 becoming Signo -1 and Monto 50, so that the split can
      // work on a positive amount and apply the sign at the end.
      found.Signo = monto < Currency() ? -1 : 1;
      found.Monto = monto < Currency() ? -monto : monto;
      found.Impuesto1 = table.FieldByName("FCP_MTOIMPUESTO1")->AsCurrency();
      found.Impuesto2 = table.FieldByName("FCP_MTOIMPUESTO2")->AsCurrency();
      found.Fecha = table.FieldByName("FCP_FECHAEMISION")->AsDateTime();
      found.Key = table.FieldByName("FCP_CODIGOUNICO")->AsInteger();
      // The first voucher that passes wins, so the order within the range decides between several.
      break;
    }
    return found;
  }
  for (table.First(); !table.Eof(); table.Next()) {
    const int tipo = table.FieldByName("FCC_TIPOTRANSACCION")->AsInteger();
    const int viene = table.FieldByName("FCC_VIENEDE")->AsInteger();
    // The sales tests mirror PurchaseVoucherFits with two differences: documents are marked by
    // origin 2 instead of 3, and it is document type 11 that is looked for as kind 1.
    if (q.ModoRetencionVenta) {
      const TDateTime fecha = table.FieldByName("FCC_FECHAEMISION")->AsDateTime();
      if (q.Desde != 0 && fecha < std::floor(q.Desde)) continue;
      if (q.Hasta != 0 && fecha >= std::floor(q.Hasta) + 1) continue;
      if (q.TipoRetencion > 0) {
        if (tipo != q.TipoRetencion || viene == 2) continue;
      } else if (q.TipoDocumento == 11) {
        if (tipo != 1) continue;
      } else if (tipo != q.TipoDocumento) {
        continue;
      }
    } else if (q.TipoRetencion > 0) {
      if (tipo != q.TipoRetencion || viene == 2) continue;
    } else if (viene != 2 || tipo != q.TipoDocumento) {
      continue;
    }
    // The range covers only customer and number, so two series that use the same number are told
    // apart here.
    if (table.FieldByName("FCC_SERIE")->AsString() != q.Serie) continue;
    if (table.FieldByName("FCC_ESRETENCION")->AsBoolean()) continue;
    found.Found = true;
    found.Numero = QString::fromStdString(table.FieldByName("FCC_NUMERO")->AsString());
    const Currency monto = table.FieldByName("FCC_MONTORETENCION")->AsCurrency();
    found.Signo = monto < Currency() ? -1 : 1;
    found.Monto = monto < Currency() ? -monto : monto;
    found.Impuesto1 = table.FieldByName("FCC_MTOIMPUESTO1")->AsCurrency();
    found.Impuesto2 = table.FieldByName("FCC_MTOIMPUESTO2")->AsCurrency();
    found.Fecha = table.FieldByName("FCC_FECHAEMISION")->AsDateTime();
    found.Key = table.FieldByName("FCC_CODIGOUNICO")->AsInteger();
    break;
  }
  return found;
}

}  // namespace

TVatWithholding GetNumeroRetencion(nuxtor::TNUXTORTable& table, const TVatWithholdingQuery& q) {
  const std::string index = table.IndexName();
  // Restores the table when the function is left, also by an exception. It is declared before the
  // index is changed so that a failure there is covered too, and after the string it refers to,
  // which must outlive it. Errors are swallowed because an exception leaving a destructor ends the
  // program.
  struct TPutBack {
    nuxtor::TNUXTORTable& table;
    const std::string& index;
    ~TPutBack() {
      try {
        table.CancelRange();
        table.SetIndexName(index);
      } catch (const std::exception&) {
      }
    }
  } put_back{table, index};
  table.SetIndexName(q.Side == TVatBookSide::Compras ? "FCP_KEYNUMERO2" : "FCC_KEYNUMERO2");
  return FindRetencion(table, q);
}

// A voucher of 75 with taxes 160 and 80 splits into 75 × 160 ÷ 240 = 50 and 25; with Signo -1 both
// turn negative. Without base_reducida the whole amount goes to the first part. A voucher that was
// not found has amount 0 and gives two zeros.
std::pair<Currency, Currency> SplitRetencion(const TVatWithholding& w, bool base_reducida) {
  const int64_t sign = w.Signo;
  if (!base_reducida) return {w.Monto * sign, Currency()};
  const Currency sum = w.Impuesto1 + w.Impuesto2;
  // Tax 1's share, kept exact: amount × tax 1 ÷ (tax 1 + tax 2).
  const Currency first = sum == Currency() ? Currency() : Currency::MulDiv(w.Monto, w.Impuesto1, sum);
  // Taking the remainder instead of a second division lets the parts add up to the amount without
  // a rounding difference. The floor at 0 matters when the first share exceeds the amount, as with
  // taxes 100 and -20.
  const Currency rest = std::max(Currency(), w.Monto - first);
  return {first * sign, rest * sign};
}

// Each key is built once per row rather than at each comparison, and small key and position pairs
// are sorted instead of whole rows.
void SortVatBookRows(std::vector<TNodoLibro>& rows) {
  const auto key = [](const TNodoLibro& row) {
    // The parts are joined without separators and compared as text, not as numbers: on the same
    // day kind 12 comes before kind 5, and number "10" before "9".
    std::string text;
    if (row.OrderSerie) text += row.NSerie.toStdString();
    text += Yyyymmdd(row.FechaOperacion);
    text += std::to_string(row.TipoDocumento);
    text += row.DocumentoNo.toStdString();
    return text;
  };
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) keys.emplace_back(key(rows[i]), i);
  // Only the text is compared; the position serves to find the row again.
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<TNodoLibro> sorted;
  sorted.reserve(rows.size());
  // Each position occurs once in keys, so no row is moved from twice.
  for (const auto& entry : keys) sorted.push_back(std::move(rows[entry.second]));
  rows = std::move(sorted);
}

// Rows with the same moment keep the order in which Run added them, documents before payable
// entries.
void SortPurchaseBookRows(std::vector<TNodoLibro>& rows) {
  std::stable_sort(rows.begin(), rows.end(),
                   [](const TNodoLibro& a, const TNodoLibro& b) { return a.FechaOperacion < b.FechaOperacion; });
}

// The queries object is only referenced here and must outlive this one. The datasets are created
// closed; Run opens them.
TVatBookSelection::TVatBookSelection(TReportQueries& queries)
    : queries_(queries),
      ventas_(std::make_unique<nuxtor::TNUXTORQuery>()),
      cxc_(std::make_unique<nuxtor::TNUXTORQuery>()),
      retenciones_(std::make_unique<nuxtor::TNUXTORTable>()) {}

// This form owns its queries object. owned_ must stay declared before queries_ in the class, since
// members are initialised in declaration order and the reference is taken from it.
TVatBookSelection::TVatBookSelection(TKelvoDataModules& modules)
    : owned_(ModuleReportQueries(modules)),
      queries_(*owned_),
      ventas_(std::make_unique<nuxtor::TNUXTORQuery>()),
      cxc_(std::make_unique<nuxtor::TNUXTORQuery>()),
      retenciones_(std::make_unique<nuxtor::TNUXTORTable>()) {}

// Errors from closing are swallowed, because an exception must not leave the destructor.
TVatBookSelection::~TVatBookSelection() {
  // The queries close before the session they ran on goes.
  try {
    ventas_->Close();
    cxc_->Close();
    retenciones_->Close();
  } catch (const std::exception&) {
  }
}

// Returns false only when the user stopped the selection; other failures are thrown on to the
// caller.
bool TVatBookSelection::Open(nuxtor::TNUXTORQuery& query, const TVatBookQuery& text,
                             const TVatBookSelectionOptions& options) {
  // The same query object serves repeated runs and may still be open with an earlier text.
  query.Close();
  queries_.BindHistory(query);
  query.SetSQLText(text.Sql);
  // Binding follows SetSQLText, as the parameters are looked up by the names that occur in that
  // text.
  for (const TParam& param : text.Params) {
    nuxtor::TNUXTORParam* p = query.ParamByName(param.Name);
    switch (param.Kind) {
      case TKind::Date: p->SetAsDate(param.Date); break;
      case TKind::Text: p->SetAsString(param.Text); break;
      case TKind::Integer: p->SetAsInteger(param.Integer); break;
    }
  }
  bool stopped = false;
  // The handler refers to local variables and to the caller's options, so it must be removed on
  // each way out of this function. Without a Progress callback nothing is ever stopped.
  query.OnQueryProgress = [&options, &stopped](nuxtor::TDataSet&, int32_t percent, bool& abort) {
    if (options.Progress && !options.Progress(percent)) {
      stopped = true;
      abort = true;
    }
  };
  try {
    query.Prepare();
    query.Open();
  } catch (const std::exception&) {
    query.OnQueryProgress = nullptr;
    // An abort may surface as an exception; the flag tells it apart from a real error, which is
    // rethrown.
    if (stopped) return false;
    throw;
  }
  query.OnQueryProgress = nullptr;
  return !stopped;
}

// Turns each record of one selection into a row, with origen 1 for documents and 2 for receivable
// entries. The two sources differ in column names, which the lambda below chooses between.
void TVatBookSelection::AddRows(nuxtor::TNUXTORQuery& query, int origen, const TVatBookSelectionOptions& o) {
  const bool ventas = origen == 1;
  // The columns, found once for the whole pass.
  const auto field = [&query, ventas](const char* sales, const char* entries) {
    return query.FieldByName(ventas ? sales : entries);
  };
  nuxtor::TField* fecha = field("FTI_FECHAEMISION", "FCC_FECHAEMISION");
  nuxtor::TField* tipo = field("FTI_TIPO", "FCC_TIPOTRANSACCION");
  nuxtor::TField* numero = field("FTI_DOCUMENTO", "FCC_NUMERO");
  nuxtor::TField* clave = field("FTI_AUTOINCREMENT", "FCC_CODIGOUNICO");
  nuxtor::TField* impuesto1 = field("FTI_IMPUESTO1MONTO", "FCC_MTOIMPUESTO1");
  nuxtor::TField* impuesto2 = field("FTI_IMPUESTO2MONTO", "FCC_MTOIMPUESTO2");
  nuxtor::TField* serie = field("FTI_SERIE", "FCC_SERIE");
  nuxtor::TField* codigo = field("FTI_RESPONSABLE", "FCC_CODIGO");
  // One index for the whole pass; no look-ups at all without vouchers.
  const bool vouchers = retenciones_->RecordCount() > 0;
  // The index is remembered so that the pass can put it back; FindRetencion needs the table on
  // FCC_KEYNUMERO2 for its two-part range.
  const std::string index = retenciones_->IndexName();
  if (vouchers) retenciones_->SetIndexName("FCC_KEYNUMERO2");
  for (query.First(); !query.Eof(); query.Next()) {
    TNodoLibro row;
    row.TipoNodo = 1;
    row.OrigenFile = static_cast<uint8_t>(origen);
    row.OrderSerie = o.OrderSerie;
    const int kind = tipo->AsInteger();
    row.FechaOperacion = fecha->AsDateTime();
    // Entries of kind 5 or 7 are booked as 12 or as 5, depending on the option; documents and
    // other entries keep their kind. The result is part of the sort key, so the option also moves
    // these rows within their day. TipoDctoOrigen below keeps the kind as stored.
    row.TipoDocumento = !ventas && (kind == 5 || kind == 7) ? (o.IgualarCorrelativo ? 12 : 5) : kind;
    row.DocumentoNo = QString::fromStdString(numero->AsString());
    row.AutoIncremento = clave->AsInteger();
    row.NodoImpuesto1 = impuesto1->AsCurrency();
    row.NodoImpuesto2 = impuesto2->AsCurrency();
    row.NSerie = QString::fromStdString(serie->AsString());
    row.Codigo = QString::fromStdString(codigo->AsString());
    row.TipoDctoOrigen = QString::number(kind);
    row.DocumentoOrigen = row.DocumentoNo;
    TVatWithholding found;
    if (vouchers) {
      TVatWithholdingQuery w;
      w.ModoRetencionVenta = o.ModoRetencionVenta;
      w.Desde = o.Filters.Desde;
      w.Hasta = o.Filters.Hasta;
      // A document passes -1 and its type, an entry its kind and 0; this choice decides which
      // tests FindRetencion applies.
      w.TipoRetencion = ventas ? -1 : kind;
      w.TipoDocumento = ventas ? kind : 0;
      w.Serie = row.NSerie.toStdString();
      w.Cliente = row.Codigo.toStdString();
      w.Numero = row.DocumentoNo.toStdString();
      found = FindRetencion(*retenciones_, w);
    }
    if (found.Found) {
      row.NRetencionIVA = found.Numero;
      row.FechaRetencion = found.Fecha;
      // Keys are added per matched row without a check for repeats, so a voucher that fits two
      // rows is listed twice.
      ListaRetencionesIn.push_back(found.Key);
    }
    std::tie(row.MontoRetencion15, row.MontoRetencion08) = SplitRetencion(found, o.BaseReducida);
    Rows.push_back(std::move(row));
  }
  // The last look-up left its range set; it is dropped before the former index returns, as the
  // table stays open after the pass.
  if (vouchers) {
    retenciones_->CancelRange();
    retenciones_->SetIndexName(index);
  }
}

// The purchase counterpart of AddRows. Rows get a separate book date, and some entries are matched
// by their second number.
void TVatBookSelection::AddPurchaseRows(nuxtor::TNUXTORQuery& query, int origen, const TVatBookSelectionOptions& o) {
  const bool compras = origen == 1;
  const auto field = [&query, compras](const char* documents, const char* entries) {
    return query.FieldByName(compras ? documents : entries);
  };
  nuxtor::TField* fecha = field("FTI_FECHAEMISION", "FCP_FECHAEMISION");
  nuxtor::TField* hora = field("FTI_HORA", "FCP_HORAEMISION");
  nuxtor::TField* libro = field("FTI_FECHALIBRO", "FCP_FECHALIBRO");
  nuxtor::TField* tipo = field("FTI_TIPO", "FCP_TIPOTRANSACCION");
  nuxtor::TField* numero = field("FTI_DOCUMENTO", "FCP_NUMERO");
  nuxtor::TField* clave = field("FTI_AUTOINCREMENT", "FCP_CODIGOUNICO");
  nuxtor::TField* impuesto1 = field("FTI_IMPUESTO1MONTO", "FCP_MTOIMPUESTO1");
  nuxtor::TField* impuesto2 = field("FTI_IMPUESTO2MONTO", "FCP_MTOIMPUESTO2");
  nuxtor::TField* codigo = field("FTI_RESPONSABLE", "FCP_CODIGO");
  // Documents have neither of these two columns, so the pointers stay null and are tested before
  // use.
  nuxtor::TField* numero2 = compras ? nullptr : query.FieldByName("FCP_NUMERO2");
  nuxtor::TField* sin_credito = compras ? nullptr : query.FieldByName("FCP_SINCREDITOFISCAL");
  const bool vouchers = retenciones_->RecordCount() > 0;
  const std::string index = retenciones_->IndexName();
  if (vouchers) retenciones_->SetIndexName("FCP_KEYNUMERO2");
  for (query.First(); !query.Eof(); query.Next()) {
    TNodoLibro row;
    row.TipoNodo = 1;
    row.OrigenFile = static_cast<uint8_t>(origen);
    const int kind = tipo->AsInteger();
    row.SignoCredito = sin_credito && sin_credito->AsBoolean() ? 1 : 0;
    row.Codigo = QString::fromStdString(codigo->AsString());
    row.DocumentoOrigen = QString::fromStdString(numero->AsString());
    if (numero2) row.DocumentoAuxiliar = QString::fromStdString(numero2->AsString());
    row.TipoDctoOrigen = QString::number(kind);
    // The day plus the time of day, whatever either field carries besides.
    row.FechaOperacion = std::floor(fecha->AsDateTime()) + TimeOfDay(hora);
    row.FechaLibro = libro->AsDateTime();
    // Without a voucher the withholding date stays the book date; a match below replaces it.
    row.FechaRetencion = row.FechaLibro;
    row.AutoIncremento = clave->AsInteger();
    row.NodoImpuesto1 = impuesto1->AsCurrency();
    row.NodoImpuesto2 = impuesto2->AsCurrency();
    TVatWithholding found;
    if (vouchers) {
      TVatWithholdingQuery w;
      w.Side = TVatBookSide::Compras;
      w.ModoRetencionVenta = o.ModoRetencionVenta;
      // The voucher window comes from its own pair of dates, not from the period of the book as on
      // the sales side.
      w.Desde = o.RetencionDesde;
      w.Hasta = o.RetencionHasta;
      // The start of the period supplies the year and month of each voucher number, whatever the
      // voucher's own date is.
      w.Prefijo = o.Filters.Desde;
      w.TipoRetencion = compras ? -1 : kind;
      w.TipoDocumento = compras ? kind : 0;
      w.Cliente = row.Codigo.toStdString();
      // Decides which number the voucher is looked up by. Entries of kind 8 use FCP_NUMERO2 in
      // both modes, those of kind 5 only when ModoRetencionVenta is off; documents and other
      // entries use their own number.
      const bool auxiliar = o.ModoRetencionVenta ? kind == 8 : (kind == 5 || kind == 8);
      w.Numero = compras || !auxiliar ? row.DocumentoOrigen.toStdString() : row.DocumentoAuxiliar.toStdString();
      found = FindRetencion(*retenciones_, w);
    }
    if (found.Found) {
      row.NRetencionIVA = found.Numero;
      row.FechaRetencion = found.Fecha;
      ListaRetencionesIn.push_back(found.Key);
    }
    std::tie(row.MontoRetencion15, row.MontoRetencion08) = SplitRetencion(found, o.BaseReducida);
    Rows.push_back(std::move(row));
  }
  if (vouchers) {
    retenciones_->CancelRange();
    retenciones_->SetIndexName(index);
  }
}

bool TVatBookSelection::Run(const TVatBookSelectionOptions& options) {
  Rows.clear();
  ListaRetencionesIn.clear();
  const bool compras = options.Side == TVatBookSide::Compras;
  // Opened by the first Run and then kept, so later runs read the table chosen at that time; one
  // object therefore serves one side and one prefix.
  if (!retenciones_->Active()) {
    queries_.OpenHistory(*retenciones_, options.Prefix + (compras ? "SRetencionProveedor" : "SRetencioncliente"));
  }
  if (compras) {
    if (!Open(*ventas_, PurchaseDocumentsQuery(options.Prefix, options.Filters), options)) return false;
    if (!Open(*cxc_, PayablesQuery(options.Prefix, options.Filters), options)) return false;
    // Documents go in before entries; the stable sort keeps that order for equal moments.
    AddPurchaseRows(*ventas_, 1, options);
    AddPurchaseRows(*cxc_, 2, options);
    SortPurchaseBookRows(Rows);
    return true;
  }
  if (!Open(*ventas_, SalesDocumentsQuery(options.Prefix, options.Filters), options)) return false;
  if (!Open(*cxc_, ReceivablesQuery(options.Prefix, options.Filters), options)) return false;
  // Both passes append to Rows, so the sort has to wait until the second one is done.
  AddRows(*ventas_, 1, options);
  AddRows(*cxc_, 2, options);
  SortVatBookRows(Rows);
  return true;
}
