/*
 * Builds two reports on inventory documents: a list of documents (code 0) and totals per product
 * (any other code). Select has ReadOperaciones filter the document headers of the period, join
 * their lines by kind and number and add up quantities and costs. It then passes the documents to
 * Documentos or the lines to Productos, which sort them and fill the table. Kinds and statuses are
 * ticked by digit positions, and the two constant arrays tie each position to its stored code, so
 * their order must match the block's.
 */
#include "reports/runner/operaciones_reports.h"

#include <QDate>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

#include "core/text_codec.h"
#include "engine/dataset/nuxtor_table.h"
#include "inquiry/history/history_rows.h"
#include "reports/runner/product_source.h"
#include "reports/runner/report_dates.h"
#include "reports/runner/report_rows.h"
#include "reports/runner/report_tables.h"

namespace {

using namespace dll_block;

// The kinds of Dll_Operaciones, in the order of its digits.
constexpr int32_t kOperacionKinds[6] = {1, 2, 3, 4, 30, 31};
// The statuses of Dll_FiltroOrden: transit, pending, processed.
constexpr int32_t kOperacionStatuses[3] = {4, 2, 1};

// One inventory document of the run, with the sums of its lines.
struct TDocumento {
  int32_t Kind = 0, Status = 0;
  int64_t Day = 0;
  std::string Number, Source, Target, Responsable, Clasificacion, Usuario, Zona, Vendedor;
  Currency Items, Cost;
  bool Matched = false;  // a line passed the category and product tests
};

// One accepted line with the kind of its document, which is all that Productos needs to add it
// under the right columns.
struct TLinea {
  int32_t Kind = 0;
  std::string Code;
  Currency Quantity, Cost;
};

// The documents and lines the block asks for; false when the user stopped.
bool ReadOperaciones(const TReportBlock& b, const TReportDates& dates, TReportProgress& progress,
                     std::vector<TDocumento>& documents, std::vector<TLinea>& lines) {
  const std::string kinds = b.Text(Dll_Operaciones), statuses = b.Text(Dll_FiltroOrden);
  // Array index i answers to digit i + 1: kind 30 sits at index 4 and so depends on digit 5. A
  // kind not in the array is refused.
  const auto kind_on = [&](int32_t kind) {
    for (std::size_t i = 0; i < 6; ++i)
      if (kOperacionKinds[i] == kind) return DigitOn(kinds, i + 1);
    return false;
  };
  // Same scheme: status 4 is ruled by digit 1, status 1 by digit 3.
  const auto status_on = [&](int32_t status) {
    for (std::size_t i = 0; i < 3; ++i)
      if (kOperacionStatuses[i] == status) return DigitOn(statuses, i + 1);
    return false;
  };
  const std::string documento = b.Text(Dll_Documento);
  const std::string usuario = b.Text(Dll_FilterCodeMarca), deposito = b.Text(Dll_FilterDepositoCode);
  // Customer and supplier are upper-cased because they are compared without regard to case; user,
  // deposit, seller and zone must match exactly.
  const std::string cliente = AnsiUpperCase(b.Text(Dll_FilterCliente)), vendedor = b.Text(Dll_FilterVendedor);
  const std::string proveedor = AnsiUpperCase(b.Text(Dll_FilterProveedor)), zona = b.Text(Dll_FilterMarca);
  const std::string autorizado = b.Text(Dll_FilterCodeUnidad), centro = b.Text(Dll_Field0);
  const bool by_class = !b.Text(Dll_Clasificacion).empty();
  const int32_t clase = b.Integer(Dll_CodeClasificacion);
  const std::string categoria = AnsiUpperCase(b.Text(Dll_FilterCategoria));
  const std::string producto = AnsiUpperCase(b.Text(Dll_PreciosIncluidos));

  nuxtor::TNUXTORTable headers;
  // A period table that can't be opened means no documents, not a stop, so the report still comes
  // out with its columns.
  if (!OpenPeriodTable(headers, b, "SOperacionInv")) return true;
  // Maps kind and number to a position in documents. Positions stay good while the vector grows,
  // where pointers would not.
  std::map<std::pair<int32_t, std::string>, std::size_t> index;
  int64_t done = 0;
  for (headers.First(); !headers.Eof(); headers.Next()) {
    if (!progress.Step(++done, -1)) return false;
    if (!RowVisible(headers, "FTI_VISIBLE")) continue;
    TDocumento d;
    d.Kind = headers.FieldByName("FTI_TIPO")->AsInteger();
    d.Status = headers.FieldByName("FTI_STATUS")->AsInteger();
    if (!kind_on(d.Kind) || !status_on(d.Status)) continue;
    // Asking for one document sets the date range aside and matches on FTI_AUTOINCREMENT, not on
    // the printed number. Kind and status still apply.
    if (!documento.empty()) {
      if (RowText(headers, "FTI_AUTOINCREMENT") != documento) continue;
    } else {
      d.Day = RowDay(headers, "FTI_FECHAEMISION");
      if (!InReportDays(dates, d.Day)) continue;
    }
    // Needed for the branch by document, which has not read the day yet.
    d.Day = RowDay(headers, "FTI_FECHAEMISION");
    d.Number = RowText(headers, "FTI_DOCUMENTO");
    d.Source = RowText(headers, "FTI_DEPOSITOSOURCE");
    d.Target = RowText(headers, "FTI_DEPOSITODESTINO");
    d.Responsable = RowText(headers, "FTI_RESPONSABLE");
    d.Clasificacion = RowText(headers, "FTI_DESCRIPCLASIFY");
    d.Usuario = RowText(headers, "FTI_USER");
    d.Zona = RowText(headers, "FTI_ZONAVENTA");
    d.Vendedor = RowText(headers, "FTI_VENDEDORASIGNADO");
    if (!usuario.empty() && d.Usuario != usuario) continue;
    if (!deposito.empty() && d.Source != deposito) continue;
    // Customer and supplier are both tested against the same column, so with both filters set a
    // document passes only if the two are equal.
    if (!cliente.empty() && AnsiUpperCase(d.Responsable) != cliente) continue;
    if (!proveedor.empty() && AnsiUpperCase(d.Responsable) != proveedor) continue;
    if (!vendedor.empty() && d.Vendedor != vendedor) continue;
    if (!zona.empty() && d.Zona != zona) continue;
    if (!autorizado.empty() && RowText(headers, "FTI_AUTORIZADOS") != autorizado) continue;
    if (!centro.empty() && RowText(headers, "FTI_CTOCOSTO") != centro) continue;
    if (by_class && headers.FieldByName("FTI_CLASIFICACION")->AsInteger() != clase) continue;
    // Must come before the push: the current size is the position the document is about to take.
    index[{d.Kind, d.Number}] = documents.size();
    documents.push_back(std::move(d));
  }
  if (documents.empty()) return true;

  // Category and product through the lines; the products' departments from
  // the product table.
  std::map<std::string, std::string> departments;
  // The whole product master is read just for this filter, so it is skipped when no department is
  // asked for.
  if (!categoria.empty()) {
    nuxtor::TNUXTORTable products;
    OpenReportMaster(products, b, "Sinventario" + b.Text(Dll_PREFIXINVENTARIO));
    for (products.First(); !products.Eof(); products.Next())
      departments[RowText(products, "FI_CODIGO")] = AnsiUpperCase(RowText(products, "FI_CATEGORIA"));
  }
  nuxtor::TNUXTORTable items;
  if (!OpenPeriodTable(items, b, "SDetalleInv")) return true;
  for (items.First(); !items.Eof(); items.Next()) {
    // The counter carries on from the headers, so progress doesn't fall back to zero.
    if (!progress.Step(++done, -1)) return false;
    if (!RowVisible(items, "FDI_VISIBLE")) continue;
    // Lines of documents refused above have no entry here, so the header filters hold for the
    // lines too.
    const auto found = index.find({items.FieldByName("FDI_TIPOOPERACION")->AsInteger(), RowText(items, "FDI_DOCUMENTO")});
    if (found == index.end()) continue;
    const std::string code = RowText(items, "FDI_CODIGO");
    if (!producto.empty() && AnsiUpperCase(code) != producto) continue;
    // A product missing from the master gets an empty department, which can't equal the filter, so
    // its lines are left out.
    if (!categoria.empty() && departments[code] != categoria) continue;
    TDocumento& d = documents[found->second];
    TLinea l;
    l.Kind = d.Kind;
    l.Code = code;
    // Documents in transit count what is still pending, if the table has that column. With 10 in
    // FDI_CANTIDAD, 4 pending and a cost of 2.50, the line adds 4 to Items and 10.00 to Cost.
    l.Quantity = d.Status == 4 && items.FindField("FDI_CANTIDADPENDIENTE")
                     ? items.FieldByName("FDI_CANTIDADPENDIENTE")->AsCurrency()
                     : items.FieldByName("FDI_CANTIDAD")->AsCurrency();
    // Rounded per line before summing, so the document totals equal the sum of the lines Productos
    // receives.
    l.Cost = (l.Quantity * items.FieldByName("FDI_COSTO")->AsCurrency()).RoundTo(4);
    d.Items += l.Quantity;
    d.Cost += l.Cost;
    d.Matched = true;
    lines.push_back(std::move(l));
  }
  // Documents without a matching line go only under a line filter; otherwise they stay with zero
  // sums. This has to follow the loop above, because erasing shifts the positions held in index.
  if (!categoria.empty() || !producto.empty())
    documents.erase(std::remove_if(documents.begin(), documents.end(), [](const TDocumento& d) { return !d.Matched; }),
                    documents.end());
  return true;
}

// Report content for both codes. The object holds just its code; each Select reads its data anew
// into locals.
class TOperacionesReport : public TReportContent {
 public:
  explicit TOperacionesReport(int32_t code) : code_(code) {}

  std::optional<std::pair<std::size_t, std::size_t>> DateFields() const override {
    return std::pair{Dll_FiltroDesde, Dll_FiltroHasta};
  }

  // Puts the filters in words for the sheet. The values come from the block's display fields,
  // which for deposit, user and document differ from the fields ReadOperaciones compares.
  std::vector<std::string> SheetLines(const TReportRequest& request) const override {
    const TReportBlock& b = request.Block;
    std::vector<std::string> lines;
    std::string kinds;
    for (std::size_t i = 0; i < 6; ++i)
      if (DigitOn(b.Text(Dll_Operaciones), i + 1))
        kinds += (kinds.empty() ? "" : ", ") + THistoryRows::GetNameDocumento(kOperacionKinds[i]);
    lines.push_back("Tipos: " + kinds);
    // Only the document list prints this line, though ReadOperaciones applies the statuses to both
    // reports.
    if (code_ == 0) {
      const char* names[3] = {"Tránsito", "Pendientes", "Procesadas"};
      std::string st;
      for (std::size_t i = 0; i < 3; ++i)
        if (DigitOn(b.Text(Dll_FiltroOrden), i + 1)) st += (st.empty() ? "" : ", ") + std::string(names[i]);
      lines.push_back("Status: " + st);
    }
    // The fallbacks bring their own colon, so only a space is added here. Blank values leave no
    // line.
    const auto add = [&](std::size_t title, const char* fallback, std::size_t value) {
      if (!b.Text(value).empty()) lines.push_back(BlockCaption(b, title, fallback) + " " + b.Text(value));
    };
    add(Dll_TitleCategoria, "Departamento:", Dll_FilterCategoria);
    // Some block fields have another role here: Dll_ConfigOferta holds the caption of the product
    // and Dll_FechaVencimiento that of the supplier, while the ledger reports read them as cost
    // centre and birth date.
    add(Dll_ConfigOferta, "Producto:", Dll_PreciosIncluidos);
    add(Dll_TitleCliente, "Cliente:", Dll_FilterCliente);
    add(Dll_FechaVencimiento, "Proveedor:", Dll_FilterProveedor);
    add(Dll_TitleVendedor, "Vendedor:", Dll_FilterVendedor);
    add(Dll_TitleDeposito, "Depósito:", Dll_FilterDepositoName);
    add(Dll_TitleMarca, "Zona:", Dll_FilterMarca);
    add(Dll_TitleUnidad, "Autorizado:", Dll_FilterUnidad);
    add(Dll_TitleActivo, "Usuario:", Dll_FiltroActivo);
    if (!b.Text(Dll_Puesto).empty()) lines.push_back("Centro de Costo: " + b.Text(Dll_Puesto));
    if (!b.Text(Dll_Clasificacion).empty()) lines.push_back("Clasificación: " + b.Text(Dll_Clasificacion));
    if (!b.Text(Dll_DocumentoOrigen).empty()) lines.push_back("Documento: " + b.Text(Dll_DocumentoOrigen));
    // A blank or non-numeric setting gives 0, which like 1 means no chosen grouping.
    const int group = std::atoi(b.Text(Dll_FiltroClasifica).c_str());
    if (code_ == 0 && group > 1 && !b.Text(Dll_TitleClasifica).empty())
      lines.push_back("Agrupado por: " + b.Text(Dll_TitleClasifica));
    std::vector<std::string> options;
    if (b.Flag(Dll_IncludeCosto)) options.push_back("Incluir costos");
    const std::string st = b.Text(Dll_StatusOperaciones);
    if (code_ == 1 && DigitOn(st, 3)) options.push_back("Agrupados por Departamento");
    if (code_ == 1 && b.Flag(Dll_IncludeExistencia)) options.push_back("Detallar existencia disponible");
    AddOptionsLine(lines, options);
    return lines;
  }

  // Without dates, or after a stop, the table goes back without columns or rows. Documentos sorts
  // the documents in place, which is why they are passed as non-const.
  TReportTable Select(const TReportRequest& request, TReportProgress& progress) override {
    const TReportBlock& b = request.Block;
    TReportTable table;
    std::vector<TDocumento> documents;
    std::vector<TLinea> lines;
    if (!request.Dates || !ReadOperaciones(b, *request.Dates, progress, documents, lines)) return table;
    if (code_ == 0) Documentos(b, documents, table);
    else Productos(b, lines, table);
    return table;
  }

 private:
  // Code 0: one row per document, grouped by the filter's grouping (by kind
  // when none), then by date and number.
  static void Documentos(const TReportBlock& b, std::vector<TDocumento>& documents, TReportTable& table) {
    const int group = std::atoi(b.Text(Dll_FiltroClasifica).c_str());
    // Gives a document its group. The sort and AddRow below share it, so that documents of one
    // group end up next to each other.
    const auto key = [group](const TDocumento& d) -> TReportGroupKey {
      switch (group) {
        case 2: return {DayText(d.Day), {}};
        case 3: {
          const QDate date = QDate::fromJulianDay(d.Day);
          return {date.toString(QStringLiteral("MM/yyyy")).toStdString(), {}};
        }
        case 4: return {d.Source, {}};
        case 5: return {d.Zona, {}};
        case 6: return {d.Vendedor, {}};
        case 7: return {d.Responsable, {}};
        case 8: return {d.Usuario, {}};
        case 10: return {d.Clasificacion, {}};
        // Takes 0, 1, 9 and numbers above 10: all of these group by kind.
        default: {
          const std::string name = THistoryRows::GetNameDocumento(d.Kind);
          return {name, name};
        }
      }
    };
    // Orders kinds by their digit rather than by number; an unlisted kind would come last, at 6.
    const auto kind_position = [](int32_t kind) {
      for (int i = 0; i < 6; ++i)
        if (kOperacionKinds[i] == kind) return i;
      return 6;
    };
    std::stable_sort(documents.begin(), documents.end(), [&](const TDocumento& x, const TDocumento& y) {
      const TReportGroupKey kx = key(x), ky = key(y);
      // Must name the same numbers that reach the default of key, or the order and the groups
      // would no longer agree.
      if (group < 2 || group == 9 || group > 10) {
        if (x.Kind != y.Kind) return kind_position(x.Kind) < kind_position(y.Kind);
      } else if (kx.Key != ky.Key) {
        // Day and month groups sort by the date itself, because their keys are text: "01/2024"
        // would come before "12/2023".
        return group == 2 || group == 3 ? x.Day < y.Day : kx.Key < ky.Key;
      }
      if (x.Day != y.Day) return x.Day < y.Day;
      // Numbers are compared as text, so "10" comes before "9" unless they are padded to one
      // width.
      return x.Number < y.Number;
    });
    const bool costs = b.Flag(Dll_IncludeCosto);
    table.Columns = {{"Tipo", TReportColumnKind::Text, 9},       {"Número", TReportColumnKind::Text, 12},
                     {"Fecha", TReportColumnKind::Text, 10},     {"Status", TReportColumnKind::Text, 10},
                     {"Depósitos", TReportColumnKind::Text, 10}, {"Responsable", TReportColumnKind::Text, 20},
                     {"Clasificación", TReportColumnKind::Text, 14}, {"Items", TReportColumnKind::Quantity, 10}};
    if (costs) table.Columns.push_back({"Costo", TReportColumnKind::Amount, 14});
    table.GroupLevels = {"Grupo"};
    for (const TDocumento& d : documents) {
      // The cells follow the order of the columns above. Kind 1 shows source and target deposit,
      // the other kinds the source only.
      std::vector<TReportCell> cells = {{THistoryRows::GetNameDocumento(d.Kind), {}},
                                        {d.Number, {}},
                                        {DayText(d.Day), {}},
                                        {DocumentStatusName(d.Status), {}},
                                        {d.Kind == 1 ? d.Source + " → " + d.Target : d.Source, {}},
                                        {d.Responsable, {}},
                                        {d.Clasificacion, {}},
                                        {{}, d.Items}};
      // Depends on the same flag as the column, so that each row has as many cells as the table
      // has columns.
      if (costs) cells.push_back({{}, d.Cost});
      table.AddRow({key(d)}, std::move(cells));
    }
  }

  // Code 1: per product the quantity and cost of each kind ticked, and its
  // stock; by product, or by department under digit 3.
  static void Productos(const TReportBlock& b, const std::vector<TLinea>& lines, TReportTable& table) {
    // Sums the lines per product and kind first, then looks up descriptions and stock, and last
    // lays out two columns for each ticked kind.
    const std::string kinds = b.Text(Dll_Operaciones);
    std::vector<std::size_t> ticked;
    for (std::size_t i = 0; i < 6; ++i)
      if (DigitOn(kinds, i + 1)) ticked.push_back(i);
    struct TTotals {
      // Indexed by position in kOperacionKinds, the same index that ticked and captions use.
      std::array<Currency, 6> Quantity, Cost;
    };
    std::map<std::string, TTotals> totals;
    for (const TLinea& l : lines) {
      for (std::size_t i = 0; i < 6; ++i) {
        if (kOperacionKinds[i] != l.Kind) continue;
        totals[l.Code].Quantity[i] += l.Quantity;
        totals[l.Code].Cost[i] += l.Cost;
      }
    }
    const bool by_department = DigitOn(b.Text(Dll_StatusOperaciones), 3);
    // Stock is left out when grouping by department, even if the block asks for it.
    const bool stock = b.Flag(Dll_IncludeExistencia) && !by_department;
    std::map<std::string, std::pair<std::string, std::string>> names;  // description, department
    std::map<std::string, Currency> stocks;
    {
      nuxtor::TNUXTORTable products;
      OpenReportMaster(products, b, "Sinventario" + b.Text(Dll_PREFIXINVENTARIO));
      for (products.First(); !products.Eof(); products.Next())
        names[RowText(products, "FI_CODIGO")] = {RowText(products, "FI_DESCRIPCION"), RowText(products, "FI_CATEGORIA")};
      if (stock) {
        nuxtor::TNUXTORTable fixed;
        OpenReportMaster(fixed, b, "SFixed" + b.Text(Dll_PREFIXINVENTARIO));
        // Only records of type "B" are read; should a code come twice, the last one stands.
        for (fixed.First(); !fixed.Eof(); fixed.Next())
          if (RowText(fixed, "FX_TIPO") == "B") stocks[RowText(fixed, "FX_CODIGO")] = fixed.FieldByName("FX_EXISTENCIA")->AsCurrency();
      }
    }
    // Cuts the tab-separated titles into six captions and fills blank ones with the kind's name.
    // "A\t\tC" gives "A", the second kind's name, "C", then the names of the last three.
    const std::vector<std::string> captions = [&] {
      std::vector<std::string> all(6);
      const std::string titles = b.Text(Dll_TitleProveedor);
      std::size_t at = 0;
      for (std::size_t i = 0; i < 6; ++i) {
        const std::size_t tab = titles.find('\t', at);
        all[i] = titles.substr(at, tab == std::string::npos ? std::string::npos : tab - at);
        if (all[i].empty()) all[i] = THistoryRows::GetNameDocumento(kOperacionKinds[i]);
        // After the last piece at rests on the size of the text, where substr still gives an empty
        // string; one further would throw.
        at = tab == std::string::npos ? titles.size() : tab + 1;
      }
      return all;
    }();
    table.Columns = {{BlockCaption(b, Dll_TitleCode, "Código"), TReportColumnKind::Text, 12},
                     {BlockCaption(b, Dll_TitleDescripcion, "Descripción"), TReportColumnKind::Text, 30}};
    // Quantity and cost come in pairs per ticked kind, and the cell loop below must keep that
    // order.
    for (const std::size_t i : ticked) {
      table.Columns.push_back({"Cant. " + captions[i], TReportColumnKind::Quantity, 10});
      table.Columns.push_back({"Costo " + captions[i], TReportColumnKind::Amount, 12});
    }
    if (stock) table.Columns.push_back({"Existencia", TReportColumnKind::UnitQuantity, 10});
    // The pointers lead into totals, which must not change from here on. The map hands the rows
    // over sorted by code.
    std::vector<std::pair<std::string, const TTotals*>> rows;
    for (const auto& [code, t] : totals) rows.emplace_back(code, &t);
    if (by_department) {
      table.GroupLevels = {"Departamento"};
      // A stable sort keeps the code order within each department. Products missing from the
      // master have an empty department and come first.
      std::stable_sort(rows.begin(), rows.end(),
                       [&](const auto& x, const auto& y) { return names[x.first].second < names[y.first].second; });
    }
    for (const auto& [code, t] : rows) {
      std::vector<TReportCell> cells = {{code, {}}, {names[code].first, {}}};
      for (const std::size_t i : ticked) {
        cells.push_back({{}, t->Quantity[i]});
        cells.push_back({{}, t->Cost[i]});
      }
      // A product without a stock record shows a default Currency, as the lookup creates the
      // entry.
      if (stock) cells.push_back({{}, stocks[code]});
      // Stays empty without the department grouping, in step with GroupLevels, which is then not
      // set.
      std::vector<TReportGroupKey> groups;
      if (by_department) groups.push_back({names[code].second, {}});
      table.AddRow(std::move(groups), std::move(cells));
    }
  }

  int32_t code_;
};

}  // namespace

// Code 0 gives the document list; any other code gives the totals per product.
std::unique_ptr<TReportContent> MakeOperacionesReport(int32_t code) {
  return std::make_unique<TOperacionesReport>(code);
}
