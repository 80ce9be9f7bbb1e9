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
  query.Sql += " AND (" + field + "=:" + param.Name + ") ";
  query.Params.push_back(std::move(param));
}
TParam Text(const std::string& name, const std::string& value) { return {name, TKind::Text, 0, value, 0}; }
TParam Integer(const std::string& name, int32_t value) { return {name, TKind::Integer, 0, {}, value}; }

void Dates(TVatBookQuery& query, const std::string& field, const TVatBookFilters& f) {
  query.Sql += " AND  (" + field + " >= :FechaInic) AND (" + field + " < :FechaFin) ";
  query.Params.push_back({"FechaInic", TKind::Date, std::floor(f.Desde), {}, 0});
  query.Params.push_back({"FechaFin", TKind::Date, std::floor(f.Hasta) + 1, {}, 0});
}

void Serie(TVatBookQuery& query, const std::string& field, const TVatBookFilters& f) {
  if (f.Serie == TVatBookFilters::TSerie::Todas) return;
  Condition(query, field, Text("Serie", f.Serie == TVatBookFilters::TSerie::Ninguna ? std::string() : f.SerieText));
}

std::string Yyyymmdd(TDateTime date) {
  int year = 0, month = 0, day = 0;
  DecodeDate(date, year, month, day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
  return text;
}

}  // namespace

TVatBookQuery SalesDocumentsQuery(const std::string& prefix, const TVatBookFilters& f) {
  TVatBookQuery q;
  q.Sql =
      "SELECT FTI_TIPO,FTI_DOCUMENTO,FTI_NUMEROCONTROL,FTI_MAQUINAFISCAL,FTI_FECHAEMISION,FTI_RESPONSABLE,"
      "FTI_DEPOSITOSOURCE,FTI_MONEDA,FTI_FACTORCAMBIO,FTI_CLASIFICACION,FTI_USER,FTI_BASEIMPONIBLE,"
      "FTI_BASEIMPONIBLE2,FTI_IMPUESTO1PORCENT,FTI_IMPUESTO1MONTO,FTI_IMPUESTO2PORCENT,FTI_IMPUESTO2MONTO,"
      "FTI_TOTALNETO,FTI_RIFCLIENTE,FTI_NITCLIENTE,FTI_PERSONACONTACTO,FTI_DOCUMENTOORIGEN,"
      "FTI_VENDEDORASIGNADO,FTI_ZONAVENTA,FTI_CTOCOSTO,FTI_SERIE,FTI_HORA,FTI_AUTOINCREMENT,FTI_TOTALBRUTO,"
      "FTI_ORDENCOMPRA,FTI_AUTORIZADOS,FTI_DESCUENTO1PORCENT,FTI_DESCUENTO2PORCENT,FTI_FLETEMONEDA FROM " +
      prefix + "SOperacionInv WHERE ((FTI_TIPO=11) OR (FTI_TIPO=12))";
  Dates(q, "FTI_FECHAEMISION", f);
  if (!f.Cliente.empty()) Condition(q, "FTI_RESPONSABLE", Text("Cliente", f.Cliente));
  if (!f.Vendedor.empty()) Condition(q, "FTI_VENDEDORASIGNADO", Text("Vendedor", f.Vendedor));
  if (!f.Zona.empty()) Condition(q, "FTI_ZONAVENTA", Text("Zona", f.Zona));
  if (!f.Usuario.empty()) Condition(q, "FTI_USER", Text("Usuario", f.Usuario));
  if (!f.Deposito.empty()) Condition(q, "FTI_DEPOSITOSOURCE", Text("Deposito", f.Deposito));
  if (!f.Centro.empty()) Condition(q, "FTI_CTOCOSTO", Text("Centro", f.Centro));
  Condition(q, "FTI_STATUS", Integer("Status", 1));
  q.Sql += " AND (FTI_VISIBLE=TRUE) ";
  if (f.Moneda != 0) Condition(q, "FTI_MONEDA", Integer("Moneda", f.Moneda));
  if (f.Clasificacion != 0) Condition(q, "FTI_CLASIFICACION", Integer("Clasificacion", f.Clasificacion));
  Serie(q, "FTI_SERIE", f);
  q.Sql += "ORDER BY FTI_FECHAEMISION";
  return q;
}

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
  if (f.Clasificacion != 0) Condition(q, "FCC_TIPOOPERACION", Text("Clasificacion", std::to_string(f.Clasificacion)));
  if (!f.Usuario.empty()) Condition(q, "FCC_USUARIO", Text("Usuario", f.Usuario));
  if (!f.Centro.empty()) Condition(q, "FCC_CTOCOSTO", Text("Centro", f.Centro));
  if (f.Moneda != 0) Condition(q, "FCC_MONEDA", Integer("Moneda", f.Moneda));
  Serie(q, "FCC_SERIE", f);
  q.Sql += " ORDER BY FCC_FECHAEMISION";
  return q;
}

namespace {

// The look-up on a table already on FCC_KEYNUMERO2; leaves a range set.
TVatWithholding FindRetencion(nuxtor::TNUXTORTable& table, const TVatWithholdingQuery& q) {
  TVatWithholding found;
  const nuxtor::TKeyValues key{nuxtor::Variant(q.Cliente), nuxtor::Variant(q.Numero)};
  table.SetRange(key, key);
  for (table.First(); !table.Eof(); table.Next()) {
    const int tipo = table.FieldByName("FCC_TIPOTRANSACCION")->AsInteger();
    const int viene = table.FieldByName("FCC_VIENEDE")->AsInteger();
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
  table.SetIndexName("FCC_KEYNUMERO2");
  return FindRetencion(table, q);
}

std::pair<Currency, Currency> SplitRetencion(const TVatWithholding& w, bool base_reducida) {
  const int64_t sign = w.Signo;
  if (!base_reducida) return {w.Monto * sign, Currency()};
  const Currency sum = w.Impuesto1 + w.Impuesto2;
  // Tax 1's share, kept exact: amount × tax 1 ÷ (tax 1 + tax 2).
  const Currency first = sum == Currency() ? Currency() : Currency::MulDiv(w.Monto, w.Impuesto1, sum);
  const Currency rest = std::max(Currency(), w.Monto - first);
  return {first * sign, rest * sign};
}

void SortVatBookRows(std::vector<TNodoLibro>& rows) {
  const auto key = [](const TNodoLibro& row) {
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
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<TNodoLibro> sorted;
  sorted.reserve(rows.size());
  for (const auto& entry : keys) sorted.push_back(std::move(rows[entry.second]));
  rows = std::move(sorted);
}

TVatBookSelection::TVatBookSelection(TReportQueries& queries)
    : queries_(queries),
      ventas_(std::make_unique<nuxtor::TNUXTORQuery>()),
      cxc_(std::make_unique<nuxtor::TNUXTORQuery>()),
      retenciones_(std::make_unique<nuxtor::TNUXTORTable>()) {}

TVatBookSelection::TVatBookSelection(TKelvoDataModules& modules)
    : owned_(ModuleReportQueries(modules)),
      queries_(*owned_),
      ventas_(std::make_unique<nuxtor::TNUXTORQuery>()),
      cxc_(std::make_unique<nuxtor::TNUXTORQuery>()),
      retenciones_(std::make_unique<nuxtor::TNUXTORTable>()) {}

TVatBookSelection::~TVatBookSelection() {
  // The queries close before the session they ran on goes.
  try {
    ventas_->Close();
    cxc_->Close();
    retenciones_->Close();
  } catch (const std::exception&) {
  }
}

bool TVatBookSelection::Open(nuxtor::TNUXTORQuery& query, const TVatBookQuery& text,
                             const TVatBookSelectionOptions& options) {
  query.Close();
  queries_.BindHistory(query);
  query.SetSQLText(text.Sql);
  for (const TParam& param : text.Params) {
    nuxtor::TNUXTORParam* p = query.ParamByName(param.Name);
    switch (param.Kind) {
      case TKind::Date: p->SetAsDate(param.Date); break;
      case TKind::Text: p->SetAsString(param.Text); break;
      case TKind::Integer: p->SetAsInteger(param.Integer); break;
    }
  }
  bool stopped = false;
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
    if (stopped) return false;
    throw;
  }
  query.OnQueryProgress = nullptr;
  return !stopped;
}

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
  const std::string index = retenciones_->IndexName();
  if (vouchers) retenciones_->SetIndexName("FCC_KEYNUMERO2");
  for (query.First(); !query.Eof(); query.Next()) {
    TNodoLibro row;
    row.TipoNodo = 1;
    row.OrigenFile = static_cast<uint8_t>(origen);
    row.OrderSerie = o.OrderSerie;
    const int kind = tipo->AsInteger();
    row.FechaOperacion = fecha->AsDateTime();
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
  if (!retenciones_->Active()) queries_.OpenHistory(*retenciones_, options.Prefix + "SRetencioncliente");
  if (!Open(*ventas_, SalesDocumentsQuery(options.Prefix, options.Filters), options)) return false;
  if (!Open(*cxc_, ReceivablesQuery(options.Prefix, options.Filters), options)) return false;
  AddRows(*ventas_, 1, options);
  AddRows(*cxc_, 2, options);
  SortVatBookRows(Rows);
  return true;
}
