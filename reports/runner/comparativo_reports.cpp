/*
 * Builds two reports of QZDLL25.DLL from the launcher's block: a comparative that sets sums side
 * by side in columns of days or closed periods, and a list of payment orders. In the comparative,
 * the columns are worked out first, then each data folder is read once, its headers before its
 * lines, and the lines add into one map of sums that is ranked and laid out at the end. The
 * payment orders are filtered and sorted first, and the documents they pay and their account lines
 * are then joined on as unsummed notes. Neither class has fields, so what a run needs travels
 * through arguments and locals. A stopped progress ends either report with a table that has no
 * columns or rows.
 */
#include "reports/runner/comparativo_reports.h"

#include <QDate>
#include <algorithm>
#include <map>
#include <set>

#include "core/money.h"
#include "core/settings.h"
#include "core/text_codec.h"
#include "engine/dataset/nuxtor_table.h"
#include "inquiry/history/history_rows.h"
#include "reports/runner/product_source.h"
#include "reports/runner/report_content.h"
#include "reports/runner/report_dates.h"
#include "reports/runner/report_rows.h"
#include "reports/runner/report_tables.h"

namespace {

using namespace dll_block;

constexpr const char* kLibrary = "QZDLL25.DLL";

// Dll_Operaciones: the operations filter's kind boxes, in its order.
constexpr int32_t kOperacionKinds[15] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 23};
// Dll_FiltroClasifica: the sign boxes, 01 transfers … 06 service orders …
// 15 layaways.
constexpr int32_t kSignKinds[15] = {1, 2, 3, 4, 5, 23, 6, 8, 7, 9, 10, 11, 12, 13, 14};
// Digits 1-3 and 12 of the comparatives' Dll_StatusOperaciones.
constexpr std::pair<int, int32_t> kStatusDigits[4] = {{1, 2}, {2, 4}, {3, 1}, {12, 5}};

// The place of a kind in `kinds`, counted from 1, is the place of its box in `digits`, so the same
// kind can sit on different digits: 23 is digit 15 in kOperacionKinds but digit 6 in kSignKinds. A
// kind not listed counts as unticked.
bool KindIn(const std::string& digits, const int32_t (&kinds)[15], int32_t kind) {
  for (std::size_t i = 0; i < 15; ++i)
    if (kinds[i] == kind) return DigitOn(digits, i + 1);
  return false;
}

// The last return also takes 23, which lies outside the 5-8 range of the other purchase kinds.
// Read uses the answer twice, to choose the tables to open and to check that a line belongs to its
// document's table, so both follow any change here.
const char* LinesTable(int32_t kind) {
  if (kind >= 1 && kind <= 4) return "SDetalleInv";
  if (kind >= 9 && kind <= 14) return "SDetalleVenta";
  return "SDetalleCompra";
}

// Must name the same kinds that LinesTable sends to SDetalleCompra, among those the operations
// filter accepts; groups 3 and 4 of Read split their keys by it.
bool IsPurchase(int32_t kind) { return (kind >= 5 && kind <= 8) || kind == 23; }

// Text that does not parse gives day 0 rather than an error, so callers cannot tell it from a real
// day 0.
int64_t DayOfText(const TReportBlock& b, const std::string& text) {
  const std::optional<int64_t> day =
      ParseReportDate(text, b.Text(Dll_ActualFormatoFecha), b.Flag(Dll_FechaInglesActivada));
  return day.value_or(0);
}

// Empty parts between separators are kept, but one at the very end is dropped: "3,4," gives two
// parts, "3,,4" gives three. Empty text gives no parts, which Columns relies on to skip a blank
// period field.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  for (const char c : text) {
    if (c == separator) {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

// --- Code 8: the comparative ---

// One column: the days it covers and, for a closed period, its folder.
struct TColumn {
  std::string Title;
  // Both ends are included. Columns made from closed or active periods use the widest range, so
  // the day test in Read lets every document of their folders through.
  int64_t Desde = 0, Hasta = 0;  // option 0
  std::vector<std::string> Folders;  // option 1: the periods' folders (empty: the active period)
};

// What the lines need from their document, kept in memory because they are read in a second pass
// and refer to it just by its key.
struct THeader {
  // Indexes into the full column list, not into the subset read from the current folder. There can
  // be several, as when two columns name the same period.
  std::vector<std::size_t> Columns;  // the columns the document counts in
  int32_t Kind = 0;
  int64_t Day = 0;
  std::string Responsable, Zona, Vendedor, Autorizado, Deposito;
};

class TComparativoReport : public TReportContent {
 public:
  std::vector<std::string> SheetLines(const TReportRequest& request) const override {
    const TReportBlock& b = request.Block;
    std::vector<std::string> lines;
    std::string kinds;
    for (std::size_t i = 0; i < 15; ++i)
      if (DigitOn(b.Text(Dll_Operaciones), i + 1))
        kinds += (kinds.empty() ? "" : ", ") + THistoryRows::GetNameDocumento(kOperacionKinds[i]);
    lines.push_back("Tipos: " + kinds);
    if (!b.Text(Dll_NameOferta).empty()) lines.push_back("Agrupado por: " + b.Text(Dll_NameOferta));
    static const char* const kValues[] = {"Unidades", "Monto Neto", "Utilidad", "Peso"};
    // Digit returns a character, so '0' is taken off to get the index. The range check below
    // protects kValues from an unexpected character.
    const int value = b.Digit(Dll_StatusOperaciones, 5) - '0';
    if (value >= 0 && value < 4) lines.push_back(std::string("Expresado en: ") + kValues[value]);
    if (!b.Text(Dll_FilterMoneda).empty()) lines.push_back("Moneda: " + b.Text(Dll_FilterMoneda));
    if (!b.Text(Dll_FilterCategoria).empty()) lines.push_back("Departamento: " + b.Text(Dll_FilterCategoria));
    if (!b.Text(Dll_FilterCliente).empty()) lines.push_back("Cliente: " + b.Text(Dll_FilterCliente));
    return lines;
  }

  // Works in four steps: group the columns by folder, read each folder into `sums`, rank the
  // groups by total, then write the rows in key order with the remainder in one last row.
  TReportTable Select(const TReportRequest& request, TReportProgress& progress) override {
    const TReportBlock& b = request.Block;
    TReportTable table;
    const std::vector<TColumn> columns = Columns(b);
    const int group = b.Digit(Dll_StatusOperaciones, 4) - '0';
    const int value = b.Digit(Dll_StatusOperaciones, 5) - '0';
    // Each vector has one entry per column of the report. The map's key order also settles ties in
    // the ranking below.
    std::map<std::string, std::pair<std::string, std::vector<Currency>>> sums;  // key → description, columns
    std::map<std::string, std::pair<std::string, std::string>> products = Products(b);
    // One pass per folder for all the columns it holds: the current
    // period's six sub-periods are one reading, not six.
    std::vector<std::pair<std::string, std::vector<std::size_t>>> folders;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      // A column without folders is the active period, shown here as one empty folder name, which
      // OpenTable recognises.
      const std::vector<std::string> of_column =
          columns[c].Folders.empty() ? std::vector<std::string>{std::string()} : columns[c].Folders;
      for (const std::string& folder : of_column) {
        auto at = std::find_if(folders.begin(), folders.end(), [&](const auto& f) { return f.first == folder; });
        if (at == folders.end()) at = folders.insert(folders.end(), {folder, {}});
        // Keeps a column from being listed twice under one folder. With periods "3,3" in a field,
        // the folder is read once and its amounts are added once.
        if (std::find(at->second.begin(), at->second.end(), c) == at->second.end()) at->second.push_back(c);
      }
    }
    int64_t done = 0;
    for (const auto& [folder, indexes] : folders) {
      // False means the progress asked to stop. The table is still empty at this point, so partial
      // sums are not shown.
      if (!Read(b, columns, indexes, folder, group, value, products, sums, progress, done)) return table;
    }
    if (sums.empty()) return table;
    // The largest groups by their overall sum; the rest one "Otros" row.
    std::vector<std::pair<std::string, Currency>> order;
    for (const auto& [key, entry] : sums) {
      Currency total;
      for (const Currency& v : entry.second) total += v;
      order.emplace_back(key, total);
    }
    // Highest total first, by signed value, so groups with negative totals come last and are the
    // first to fall into "Otros". Being stable, the sort leaves equal totals in key order.
    std::stable_sort(order.begin(), order.end(), [](const auto& x, const auto& y) { return x.second > y.second; });
    const std::string max_text = b.Text(Dll_FiltroActivo);
    // The cut applies when digit 6 is '0' and the grouping is not by product; a product grouping
    // lists all its rows.
    const bool limited = b.Digit(Dll_StatusOperaciones, 6) == '0' && group != 1;
    // Empty or non-numeric text reads as 0 and is raised to 1, so a limited report shows at least
    // one group. Without a limit, the whole size is used and the "Otros" loop has nothing to do.
    const std::size_t limit = limited ? static_cast<std::size_t>(std::max(1, std::atoi(max_text.c_str()))) : order.size();
    const bool quantity = value == 0 || value == 3;
    table.Columns = {{"Código", TReportColumnKind::Text, 12}, {"Descripción", TReportColumnKind::Text, 30}};
    for (const TColumn& col : columns)
      table.Columns.push_back({col.Title, quantity ? TReportColumnKind::Quantity : TReportColumnKind::Amount, 14});
    table.Columns.push_back({"Total", quantity ? TReportColumnKind::Quantity : TReportColumnKind::Amount, 14});
    std::vector<Currency> otros(columns.size());
    bool has_otros = false;
    std::vector<std::pair<std::string, Currency>> shown(order.begin(), order.begin() + std::min(limit, order.size()));
    // The ranking only chooses which groups are shown; they are then put back in key order. With a
    // limit of 2 and totals A 5, B 9, C 7, D 1, the rows are B, C and an "Otros" of 6.
    std::stable_sort(shown.begin(), shown.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (std::size_t i = limit; i < order.size(); ++i) {
      // A flag rather than a test on the sums, so the row still appears when the remaining groups
      // cancel out to zero.
      has_otros = true;
      const auto& values = sums[order[i].first].second;
      for (std::size_t c = 0; c < values.size(); ++c) otros[c] += values[c];
    }
    // The row's total is added up from the same values as its cells, so "Total" agrees with the
    // columns for "Otros" too.
    const auto add = [&](const std::string& code, const std::string& name, const std::vector<Currency>& values) {
      std::vector<TReportCell> cells = {{code, {}}, {name, {}}};
      Currency total;
      for (const Currency& v : values) {
        cells.push_back({{}, v});
        total += v;
      }
      cells.push_back({{}, total});
      table.AddRow({}, std::move(cells));
    };
    for (const auto& [key, total] : shown) add(key, sums[key].first, sums[key].second);
    if (has_otros) add("", "Otros", otros);
    return table;
  }

 private:
  // Digit 10 chooses the mode: '1' makes a column per period field, anything else makes columns
  // from the list of dates. With no columns, Select has no folder to read and returns an empty
  // table.
  static std::vector<TColumn> Columns(const TReportBlock& b) {
    std::vector<TColumn> columns;
    if (b.Digit(Dll_StatusOperaciones, 10) != '1') {
      const std::vector<std::string> dates = Split(b.Text(Dll_TitleDescripcion), '\t');
      // Each date is paired with the next one, so n dates give n - 1 columns, six at most; a
      // single date gives none.
      for (std::size_t i = 0; i + 1 < dates.size() && i < 6; ++i) {
        TColumn c;
        c.Title = dates[i];
        c.Desde = DayOfText(b, dates[i]);
        // A column stops the day before the next one starts, so a boundary day is not counted
        // twice. The sixth has no successor and keeps its end day: with boundaries on days 1, 11,
        // 21, 31, 41, 51 and 61, the first covers 1-10 and the sixth 51-61.
        c.Hasta = DayOfText(b, dates[i + 1]) - (i + 1 < 6 ? 1 : 0);
        columns.push_back(c);
      }
      return columns;
    }
    const std::size_t fields[6] = {Dll_Precios1, Dll_Precios2, Dll_Precios3, Dll_Precios4, Dll_Precios5, Dll_Precios6};
    const TKelvoSettings& s = Settings();
    for (const std::size_t field : fields) {
      // One field is one column, even with several periods: "3,4" becomes "Período 3-4", with two
      // folders whose amounts add into the same column. A blank field makes no column.
      const std::vector<std::string> numbers = Split(b.Text(field), ',');
      if (numbers.empty()) continue;
      TColumn c;
      for (const std::string& n : numbers) {
        c.Title += (c.Title.empty() ? "Período " : "-") + n;
        c.Folders.push_back(b.Text(Dll_DATABASEPATH) + s.HISTORICOPATH + "PERIODO_" + n + "\\");
      }
      c.Desde = INT64_MIN;
      c.Hasta = INT64_MAX;
      columns.push_back(c);
    }
    // Folders stays empty on purpose, since that is what sends this column to the active period's
    // tables.
    if (b.Digit(Dll_StatusOperaciones, 7) == '1') {
      TColumn c;
      c.Title = "Período Actual";
      c.Desde = INT64_MIN;
      c.Hasta = INT64_MAX;
      columns.push_back(c);
    }
    return columns;
  }

  // Product → description and department.
  static std::map<std::string, std::pair<std::string, std::string>> Products(const TReportBlock& b) {
    // Read once and shared by all folders, so lines from closed periods are also described and
    // filtered by today's product data. If a code is repeated, the last row wins.
    std::map<std::string, std::pair<std::string, std::string>> names;
    try {
      nuxtor::TNUXTORTable products;
      OpenReportMaster(products, b, "Sinventario" + b.Text(Dll_PREFIXINVENTARIO));
      for (products.First(); !products.Eof(); products.Next())
        names[RowText(products, "FI_CODIGO")] = {RowText(products, "FI_DESCRIPCION"), RowText(products, "FI_CATEGORIA")};
    } catch (const std::exception&) {
      // No product table: codes alone.
    }
    return names;
  }

  static bool OpenTable(nuxtor::TNUXTORTable& table, const TReportBlock& b, const std::string& folder,
                        const std::string& name) {
    // An empty folder stands for the active period. In period folders the same tables carry the
    // "HIST_" prefix, so callers pass the plain name in both cases.
    if (folder.empty()) return OpenPeriodTable(table, b, name);
    return OpenFolderTable(table, folder, "HIST_" + name);
  }

  // The lines of `folder` into the columns `indexes` of `columns` whose
  // days hold their document's.
  static bool Read(const TReportBlock& b, const std::vector<TColumn>& columns, const std::vector<std::size_t>& indexes,
                   const std::string& folder, int group, int value,
                   std::map<std::string, std::pair<std::string, std::string>>& products,
                   std::map<std::string, std::pair<std::string, std::vector<Currency>>>& sums,
                   TReportProgress& progress, int64_t& done) {
    // Returns false only when the progress stops. A table that cannot be opened just adds nothing,
    // so one absent period does not spoil the other columns.
    const std::string kinds = b.Text(Dll_Operaciones), signs = b.Text(Dll_FiltroClasifica);
    const std::string status = b.Text(Dll_StatusOperaciones);
    const int32_t moneda = b.Integer(Dll_FilterCodeMoneda);
    const bool local = b.Flag(Dll_SinExistencia);
    const std::string categoria = AnsiUpperCase(b.Text(Dll_FilterCategoria));
    const std::string cliente = AnsiUpperCase(b.Text(Dll_FilterCliente));
    const std::string deposito = b.Text(Dll_FilterDepositoCode);
    const auto status_on = [&](int32_t st) {
      // Statuses and digits do not run in parallel: status 1 is on digit 3 and status 5 on digit
      // 12. A status outside the four pairs is refused.
      for (const auto& [digit, code] : kStatusDigits)
        if (code == st) return DigitOn(status, static_cast<std::size_t>(digit));
      return false;
    };
    nuxtor::TNUXTORTable headers;
    if (!OpenTable(headers, b, folder, "SOperacionInv")) return true;
    // Rebuilt for each folder, so equal document numbers in two periods cannot be mixed up.
    std::map<int32_t, THeader> documents;  // by FTI_AUTOINCREMENT
    for (headers.First(); !headers.Eof(); headers.Next()) {
      if (!progress.Step(++done, -1)) return false;
      if (!RowVisible(headers, "FTI_VISIBLE")) continue;
      THeader h;
      h.Kind = headers.FieldByName("FTI_TIPO")->AsInteger();
      if (!KindIn(kinds, kOperacionKinds, h.Kind) || !status_on(headers.FieldByName("FTI_STATUS")->AsInteger())) continue;
      h.Day = RowDay(headers, "FTI_FECHAEMISION");
      // Tests only the columns that use this folder; a document outside all their days is dropped
      // before its other fields are read.
      for (const std::size_t c : indexes)
        if (h.Day >= columns[c].Desde && h.Day <= columns[c].Hasta) h.Columns.push_back(c);
      if (h.Columns.empty()) continue;
      // A currency code of 0 means no currency filter.
      if (moneda != 0 && headers.FieldByName("FTI_MONEDA")->AsInteger() != moneda) continue;
      h.Responsable = RowText(headers, "FTI_RESPONSABLE");
      if (!cliente.empty() && AnsiUpperCase(h.Responsable) != cliente) continue;
      h.Deposito = RowText(headers, "FTI_DEPOSITOSOURCE");
      if (!deposito.empty() && h.Deposito != deposito) continue;
      h.Zona = RowText(headers, "FTI_ZONAVENTA");
      h.Vendedor = RowText(headers, "FTI_VENDEDORASIGNADO");
      h.Autorizado = RowText(headers, "FTI_AUTORIZADOS");
      documents[headers.FieldByName("FTI_AUTOINCREMENT")->AsInteger()] = std::move(h);
    }
    if (documents.empty()) return true;
    std::set<std::string> tables;
    // Only the detail tables that the accepted documents need are opened.
    for (const auto& [key, h] : documents) tables.insert(LinesTable(h.Kind));
    for (const std::string& name : tables) {
      nuxtor::TNUXTORTable lines;
      if (!OpenTable(lines, b, folder, name)) continue;
      const bool by_key = lines.FindField("FDI_OPERACION_AUTOINCREMENT") != nullptr;
      for (lines.First(); !lines.Eof(); lines.Next()) {
        if (!progress.Step(++done, -1)) return false;
        if (!RowVisible(lines, "FDI_VISIBLE") || !by_key) continue;
        const auto found = documents.find(lines.FieldByName("FDI_OPERACION_AUTOINCREMENT")->AsInteger());
        // Drops lines whose document was filtered out, and lines whose key matches a document that
        // keeps its detail in another table.
        if (found == documents.end() || LinesTable(found->second.Kind) != name) continue;
        const THeader& h = found->second;
        const std::string code = RowText(lines, "FDI_CODIGO");
        const auto product = products.find(code);
        // A product absent from the master has an empty department, so any department filter
        // excludes its lines.
        const std::string department = product == products.end() ? std::string() : product->second.second;
        if (!categoria.empty() && AnsiUpperCase(department) != categoria) continue;
        const Currency quantity = lines.FieldByName("FDI_CANTIDAD")->AsCurrency();
        Currency factor = kUno;
        // Amounts are converted when currencies are mixed (no currency filter) or when the
        // Dll_SinExistencia flag asks for it; otherwise they stay in the chosen currency. A zero
        // or negative factor is ignored, so it cannot wipe out or flip an amount.
        if ((moneda == 0 || local) && lines.FindField("FDI_FACTORCAMBIO")) {
          const Currency f = lines.FieldByName("FDI_FACTORCAMBIO")->AsCurrency();
          if (f > Currency()) factor = f;
        }
        const auto field = [&lines](const char* name) {
          return lines.FindField(name) ? lines.FieldByName(name)->AsCurrency() : Currency();
        };
        Currency amount;
        // Units and weight take no exchange factor. Profit is quantity × (discounted price - cost)
        // × factor: 3 units at 10 with a cost of 6 and a factor of 2 give 24. Other values fall to
        // the net amount.
        switch (value) {
          case 0: amount = quantity; break;
          case 2:
            amount = (quantity * (field("FDI_PRECIOCONDESCUENTO") - field("FDI_COSTODEVENTAS")) * factor).RoundTo(4);
            break;
          case 3: amount = (quantity * field("FDI_PESO")).RoundTo(4); break;
          default: amount = (quantity * field("FDI_PRECIOCONDESCUENTO") * factor).RoundTo(4); break;
        }
        // An unticked sign box makes the kind subtract, it does not exclude it: 5 units become -5.
        // Exclusion was already decided by the operations filter on the header.
        if (!KindIn(signs, kSignKinds, h.Kind)) amount = -amount;
        std::string key, description;
        switch (group) {
          case 1:
            key = code;
            description = product == products.end() ? std::string() : product->second.first;
            break;
          case 2: key = department; break;
          // Groups 3 and 4 split the same field between the two sides. Lines from the other side
          // are not dropped: they gather under an empty key, so the grand total is the same in
          // both groupings.
          case 3: key = IsPurchase(h.Kind) ? std::string() : h.Responsable; break;
          case 4: key = IsPurchase(h.Kind) ? h.Responsable : std::string(); break;
          case 5: key = h.Zona; break;
          case 6: key = h.Vendedor; break;
          case 7: key = h.Autorizado; break;
          case 8: key = h.Deposito; break;
          default:
            key = THistoryRows::GetNameDocumento(h.Kind);
            description = key;
            // Two digits in front make text order match numeric order: 3 gives "103", cut to "03",
            // and 23 gives "123", cut to "23".
            key = std::to_string(100 + h.Kind).substr(1) + " " + key;
            break;
        }
        auto& entry = sums[key];
        // Sized for all columns of the report, not just this folder's, because h.Columns indexes
        // the full list and later folders add to the same entry.
        if (entry.second.empty()) entry.second.resize(columns.size());
        // The first non-empty description stays.
        if (entry.first.empty()) entry.first = description;
        for (const std::size_t c : h.Columns) entry.second[c] += amount;
      }
    }
    return true;
  }
};

// --- Code 11: payment orders ---

constexpr std::pair<int, int32_t> kOrderStatuses[3] = {{1, 4}, {2, 1}, {3, 5}};

// Lists the orders that pass the status, day, supplier and number filters, grouped by status.
// Digits 1-3 of Dll_StatusOperaciones tick the statuses; 4 and 5 ask for the paid documents and
// the account lines.
class TOrdenesPagoReport : public TReportContent {
 public:
  std::optional<std::pair<std::size_t, std::size_t>> DateFields() const override {
    return std::pair{Dll_FiltroDesde, Dll_FiltroHasta};
  }

  std::vector<std::string> SheetLines(const TReportRequest& request) const override {
    const TReportBlock& b = request.Block;
    std::vector<std::string> lines;
    const char* names[3] = {"Tránsito", "Procesadas", "Anuladas"};
    std::string st;
    // The names follow the order of the digits, which is also the order of kOrderStatuses; the two
    // lists must change together.
    for (std::size_t i = 0; i < 3; ++i)
      if (DigitOn(b.Text(Dll_StatusOperaciones), i + 1)) st += (st.empty() ? "" : ", ") + std::string(names[i]);
    lines.push_back("Status: " + st);
    if (!b.Text(Dll_TitleField2).empty())
      lines.push_back(BlockCaption(b, Dll_TitleField1, "Proveedores") + ": " + b.Text(Dll_TitleField2) + " " +
                      b.Text(Dll_TitleField3));
    if (!b.Text(Dll_TitleField4).empty()) lines.push_back("Orden: " + b.Text(Dll_TitleField4));
    std::vector<std::string> options;
    if (DigitOn(b.Text(Dll_StatusOperaciones), 4)) options.push_back("Detallar Movimientos");
    if (DigitOn(b.Text(Dll_StatusOperaciones), 5)) options.push_back("Detallar Cuentas");
    AddOptionsLine(lines, options);
    return lines;
  }

  TReportTable Select(const TReportRequest& request, TReportProgress& progress) override {
    const TReportBlock& b = request.Block;
    TReportTable table;
    if (!request.Dates) return table;
    const std::string status = b.Text(Dll_StatusOperaciones);
    const std::string proveedor = AnsiUpperCase(b.Text(Dll_TitleField2)), orden = b.Text(Dll_TitleField4);
    struct TOrden {
      int32_t Status = 0;
      int64_t Day = 0;
      std::string Number, Supplier, Currency_;
      Currency Amount;
      // Links the order to its account lines. It stays 0 when the table has no BASE_AUTOINCREMENT
      // field.
      int32_t Key = 0;
    };
    std::vector<TOrden> orders;
    nuxtor::TNUXTORTable table_orders;
    try {
      OpenReportMaster(table_orders, b, "SOrdenesPago");
    } catch (const std::exception&) {
      return table;
    }
    int64_t done = 0;
    for (table_orders.First(); !table_orders.Eof(); table_orders.Next()) {
      if (!progress.Step(++done, -1)) return table;
      TOrden o;
      o.Status = table_orders.FieldByName("FOP_STATUS")->AsInteger();
      // Stays false for a status outside kOrderStatuses, so such orders are left out whatever is
      // ticked.
      bool ticked = false;
      for (const auto& [digit, code] : kOrderStatuses)
        if (code == o.Status) ticked = DigitOn(status, static_cast<std::size_t>(digit));
      if (!ticked) continue;
      o.Day = RowDay(table_orders, "FOP_FECHA");
      if (!InReportDays(*request.Dates, o.Day)) continue;
      o.Number = RowText(table_orders, "FOP_DOCUMENTO");
      o.Supplier = RowText(table_orders, "FOP_PROVEEDOR");
      if (!proveedor.empty() && AnsiUpperCase(o.Supplier) != proveedor) continue;
      if (!orden.empty() && o.Number != orden) continue;
      o.Currency_ = RowText(table_orders, "FOP_MONEDAORDEN");
      o.Amount = table_orders.FieldByName("FOP_MONTO")->AsCurrency();
      if (table_orders.FindField("BASE_AUTOINCREMENT")) o.Key = table_orders.FieldByName("BASE_AUTOINCREMENT")->AsInteger();
      orders.push_back(o);
    }
    std::map<std::string, std::string> names;
    try {
      nuxtor::TNUXTORTable suppliers;
      OpenReportMaster(suppliers, b, "Sproveedor");
      for (suppliers.First(); !suppliers.Eof(); suppliers.Next())
        names[RowText(suppliers, "FP_CODIGO")] = RowText(suppliers, "FP_DESCRIPCION");
    } catch (const std::exception&) {
      // No supplier table: codes alone.
    }
    // Place of the status in the filter's order, used for sorting and as the group key: 4 gives 0,
    // 1 gives 1 and 5 gives 2. The status codes themselves would put processed orders before those
    // in transit.
    const auto position = [](int32_t st) {
      for (int i = 0; i < 3; ++i)
        if (kOrderStatuses[i].second == st) return i;
      return 3;
    };
    std::stable_sort(orders.begin(), orders.end(), [&](const TOrden& x, const TOrden& y) {
      // Status must come first so that the rows of a group are contiguous. Numbers are compared as
      // text, so "10" comes before "9".
      if (x.Status != y.Status) return position(x.Status) < position(y.Status);
      if (x.Day != y.Day) return x.Day < y.Day;
      return x.Number < y.Number;
    });
    table.Columns = {{"Número", TReportColumnKind::Text, 12},    {"Fecha", TReportColumnKind::Text, 10},
                     {"Proveedor", TReportColumnKind::Text, 12}, {"Nombre", TReportColumnKind::Text, 30},
                     {"Moneda", TReportColumnKind::Text, 8},     {"Monto", TReportColumnKind::Amount, 14}};
    table.GroupLevels = {"Status"};
    const bool paid = DigitOn(status, 4), accounts = DigitOn(status, 5);
    // The detail tables are read only when their option is ticked. Otherwise the map is empty and
    // the note loops below do nothing.
    const std::multimap<std::string, std::pair<std::string, Currency>> documents =
        paid ? PaidDocuments(b) : std::multimap<std::string, std::pair<std::string, Currency>>{};
    const std::multimap<int32_t, std::pair<std::string, Currency>> lines =
        accounts ? AccountLines(b) : std::multimap<int32_t, std::pair<std::string, Currency>>{};
    for (const TOrden& o : orders) {
      const TReportGroupKey key{std::to_string(position(o.Status)), DocumentStatusName(o.Status)};
      // A supplier not in the master gets an empty name through operator[], which adds a blank
      // entry to `names`.
      table.AddRow({key}, {{o.Number, {}}, {DayText(o.Day), {}}, {o.Supplier, {}}, {names[o.Supplier], {}},
                           {o.Currency_, {}}, {{}, o.Amount}});
      // The documents paid and the account lines under the order, as notes.
      const auto note = [&](const std::string& text, const std::string& what, Currency amount) {
        // Notes share the order's group but are marked as not summed, because their amounts break
        // down an order amount that is already in the Monto column.
        table.AddRow({key}, {{"", {}}, {"", {}}, {"", {}}, {"  " + text + " " + what, {}}, {"", {}}, {{}, amount}})
            .Summed = false;
      };
      // Documents are found by the order's number, account lines by its numeric key. Equal keys in
      // a multimap keep their insertion order, so notes follow the order of their table.
      for (auto [it, end] = documents.equal_range(o.Number); it != end; ++it)
        note("Documento", it->second.first, it->second.second);
      for (auto [it, end] = lines.equal_range(o.Key); it != end; ++it)
        note("Cuenta", it->second.first, it->second.second);
    }
    return table;
  }

 private:
  // Order number → the payable's kind and number, and the amount paid.
  static std::multimap<std::string, std::pair<std::string, Currency>> PaidDocuments(const TReportBlock& b) {
    std::multimap<std::string, std::pair<std::string, Currency>> paid;
    std::map<int64_t, std::string> payables;
    nuxtor::TNUXTORTable ledger;
    // Without the ledger or its FCP_CODIGOUNICO field, `payables` stays empty and the paid
    // documents are still listed, by their raw code.
    if (OpenPeriodTable(ledger, b, "Scuentasxpagar") && ledger.FindField("FCP_CODIGOUNICO")) {
      for (ledger.First(); !ledger.Eof(); ledger.Next()) {
        const int32_t kind = ledger.FieldByName("FCP_TIPOTRANSACCION")->AsInteger();
        // Notes by the block's abbreviations (credit Dll_Field4, debit Dll_Field5).
        const std::string name = kind == 5 ? b.Text(Dll_Field4) : kind == 2 ? b.Text(Dll_Field5) : "FAC";
        // The label shown in the note, such as "FAC 123" for a kind other than 2 or 5.
        payables[ledger.FieldByName("FCP_CODIGOUNICO")->AsInteger()] = name + " " + RowText(ledger, "FCP_NUMERO");
      }
    }
    try {
      nuxtor::TNUXTORTable detail;
      OpenReportMaster(detail, b, "SOrdenPagoDetalle");
      for (detail.First(); !detail.Eof(); detail.Next()) {
        const auto found = payables.find(detail.FieldByName("FDO_OPERACIONAUTO")->AsInteger());
        // One order can pay several documents, hence the multimap. A code not found in the ledger
        // is shown as it stands, so the payment does not vanish from the list.
        paid.emplace(RowText(detail, "FDO_DOCUMENTO"),
                     std::pair{found == payables.end() ? RowText(detail, "FDO_OPERACIONAUTO") : found->second,
                               detail.FieldByName("FDO_MONTOPAGO")->AsCurrency()});
      }
    } catch (const std::exception&) {
      // No detail table: no documents listed.
    }
    return paid;
  }
  // Order key → its account lines.
  static std::multimap<int32_t, std::pair<std::string, Currency>> AccountLines(const TReportBlock& b) {
    std::multimap<int32_t, std::pair<std::string, Currency>> lines;
    try {
      nuxtor::TNUXTORTable accounts;
      OpenReportMaster(accounts, b, "SOrdenPagoCuentas");
      for (accounts.First(); !accounts.Eof(); accounts.Next()) {
        // Only rows of operation type 0 are taken as lines of a payment order; the others would be
        // attached to any order whose key happens to match.
        if (accounts.FieldByName("FE_TIPOOPERACION")->AsInteger() != 0) continue;
        lines.emplace(accounts.FieldByName("FE_OPERACIONAUTOINC")->AsInteger(),
                      std::pair{RowText(accounts, "FE_CODECUENTA"), accounts.FieldByName("FE_MONTO")->AsCurrency()});
      }
    } catch (const std::exception&) {
      // No account lines table: none listed.
    }
    return lines;
  }
};

}  // namespace

// Ties each report code to a factory that makes a new object per call. It has to run before codes
// 8 and 11 of this library are asked for.
void RegisterComparativoReports() {
  RegisterReportContent(kLibrary, 8, [] { return std::make_unique<TComparativoReport>(); });
  RegisterReportContent(kLibrary, 11, [] { return std::make_unique<TOrdenesPagoReport>(); });
}
