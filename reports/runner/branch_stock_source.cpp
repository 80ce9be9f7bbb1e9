/*
 * Makes the four branch reports: stock per product and branch, replenishment, sales documents, and
 * products sold. The two stock reports share ReadStockInputs, which joins the filtered products
 * with what the branches reported and, when asked, the head office's own stock. The two sales
 * reports share TBranchSales, which collects documents and their lines in local currency, either
 * from the head office's history or from each branch's folder. Branch number 0 stands for the head
 * office in the sales data. A reading that is stopped midway ends the report with a table that has
 * no rows.
 */
#include "reports/runner/branch_stock_source.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <tuple>

#include "core/branch_config.h"
#include "core/data/table_paths.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "core/text_codec.h"
#include "engine/dataset/nuxtor_table.h"
#include "reports/runner/product_source.h"
#include "reports/runner/report_rows.h"
#include "reports/runner/report_tables.h"
#include "reports/runner/sales_source.h"

namespace {

using namespace dll_block;

// The codes registered at the end of the code belong to this library.
constexpr const char* kLibrary = "QZDLL02.DLL";
constexpr const char* kCasaMatriz = "CASA MATRIZ";

// CO[i] of the block.
bool Co(const TReportBlock& b, int i) { return b.DigitOn(Dll_ConfigOferta, i); }
// A position that holds no digit yields the fallback, so a block without that option still gets a
// usable choice.
int CoDigit(const TReportBlock& b, int i, int fallback) {
  const char c = b.Digit(Dll_ConfigOferta, i);
  return c >= '0' && c <= '9' ? c - '0' : fallback;
}

// The number of a code text ("0007" and "7" are one branch); -1 when it is
// no number.
int CodeNumber(const std::string& text) {
  // The whole text must be a number: "0007" gives 7, while "7A", "-3" and an empty text give -1.
  // strtol stops at the first character it cannot use, hence the test on `end`.
  const std::string trimmed = TrimmedText(text);
  char* end = nullptr;
  const long value = std::strtol(trimmed.c_str(), &end, 10);
  return trimmed.empty() || *end != '\0' || value < 0 ? -1 : static_cast<int>(value);
}

// DATABASEPATH + DATAPATH + SUCURSALPATH of the block's company.
std::string BranchFolder(const TReportBlock& b) {
  // The base for the register, the reported stock, the configuration record and the branches' own
  // folders, so these lookups move together.
  return WithPathDelimiter(ReportStoredFolder(b.Text(Dll_DATABASEPATH), b.Text(Dll_DATAPATH))) +
         Settings().SUCURSALPATH;
}

// The register: branch number → name, in code order.
std::map<int, std::string> Branches(const TReportBlock& b) {
  std::map<int, std::string> branches;
  nuxtor::TNUXTORTable table;
  // Without a register the map is empty: names then fall back to numbers, and sales documents with
  // a branch origin are no longer recognised.
  if (!OpenFolderTable(table, BranchFolder(b), std::string(FSUC_MAINFILE))) return branches;
  for (table.First(); !table.Eof(); table.Next()) {
    const int code = CodeNumber(table.FieldByName("FS_CODE")->AsString());
    // Rows whose code is no number are skipped. If two codes reduce to the same number, such as
    // "07" and "7", the later row's name stays.
    if (code >= 0) branches[code] = TrimmedText(table.FieldByName("FS_NOMBRE")->AsString());
  }
  return branches;
}

// An unregistered branch, or one with a blank name, is shown by its number.
std::string BranchName(const std::map<int, std::string>& branches, int code) {
  const auto found = branches.find(code);
  return found != branches.end() && !found->second.empty() ? found->second : std::to_string(code);
}

// The products the block's filters pass, keyed by code, in the block's
// order. The launcher's three kinds count assembled products with the
// products; code 53's bounds are dates, not a product range.
struct TProducts {
  // Index gives the position in Rows of each code, so it has to be rebuilt if Rows is reordered.
  std::vector<TProductRow> Rows;
  std::map<std::string, std::size_t> Index;
  bool Stopped = false;
};

TProducts FilteredProducts(const TReportBlock& b, TReportProgress& progress, bool dated, int tax_choice) {
  // The filters are altered on a copy because the request's block is const and is read again by
  // the caller.
  std::vector<uint8_t> bytes(b.Bytes().begin(), b.Bytes().end());
  TReportBlock copy(bytes);
  std::string kinds = b.Text(Dll_FiltroClasifica);
  // Exactly three digits are kept, padded with "0", and the first is repeated as the fourth: "110"
  // becomes "1101" and "1" becomes "1001".
  kinds.resize(3, '0');
  copy.SetText(Dll_FiltroClasifica, kinds + kinds[0]);
  // With dates in the bounds, the product selection would compare codes with them, so both are
  // blanked.
  if (dated) {
    copy.SetText(Dll_FiltroDesde, "");
    copy.SetText(Dll_FiltroHasta, "");
  }
  TProductSourceResult selected = SelectProducts(copy, progress, tax_choice, false);
  TProducts products;
  products.Stopped = selected.Stopped;
  products.Rows = std::move(selected.Rows);
  // Built after the rows are moved in, so the positions match. A repeated code would point to its
  // last row.
  for (std::size_t i = 0; i < products.Rows.size(); ++i) products.Index[products.Rows[i].Codigo] = i;
  return products;
}

// The code column: the reference when the report is ordered by it.
std::string CodeOf(const TReportBlock& b, const TProductRow& p) {
  return b.Byte(Dll_IndexName) == 3 ? p.Referencia : p.Codigo;
}

// For fields stored as floating point. A missing field or a null counts as zero, so tables without
// the field can still be read.
Currency Floating(nuxtor::TNUXTORTable& t, const char* field) {
  nuxtor::TField* f = t.FindField(field);
  return f == nullptr || f->IsNull() ? Currency() : Currency::FromDouble(f->AsFloat());
}

// What each branch reported: product → rows.
struct TReported {
  int Branch = 0;
  Currency Existencia, Detallada, Minima, Maxima;
  std::string Fecha;
};

// Takes the whole reported-stock table, whatever the product filter; the reports look up just the
// codes they selected. The vector keeps several rows per product, one for each time a branch
// reported it.
std::map<std::string, std::vector<TReported>> Reported(const TReportBlock& b, TReportProgress& progress,
                                                       bool& stopped) {
  std::map<std::string, std::vector<TReported>> reported;
  nuxtor::TNUXTORTable table;
  if (!OpenFolderTable(table, BranchFolder(b), std::string(FSUC_EXISTFILE))) return reported;
  const int64_t total = table.RecordCount();
  int64_t done = 0;
  for (table.First(); !table.Eof(); table.Next()) {
    if (!progress.Step(++done, total)) {
      // The rows read so far are returned as well, so the caller must look at `stopped` before
      // using them.
      stopped = true;
      return reported;
    }
    TReported r;
    r.Branch = CodeNumber(table.FieldByName("FSUC_SUCURSAL")->AsString());
    r.Existencia = Floating(table, "FSUC_EXISTENCIA");
    r.Detallada = Floating(table, "FSUC_EXISTENCIADETALLADA");
    r.Minima = Floating(table, "FSUC_EXISTENCIAMINIMA");
    r.Maxima = Floating(table, "FSUC_EXISTENCIAMAXIMA");
    const int64_t day = RowDay(table, "FSUC_ULTIMAACTUALIZACION");
    // A row without an update day shows an empty date.
    r.Fecha = day > 0 ? DayText(day) : std::string();
    reported[TrimmedText(table.FieldByName("FSUC_CODIGO")->AsString())].push_back(r);
  }
  return reported;
}

// The head office's own stock per product: visible kind-4 rows of the
// warehouses that are no branch's.
std::map<std::string, std::pair<Currency, Currency>> HeadOfficeStock(const TReportBlock& b,
                                                                      const std::map<int, std::string>& branches) {
  // Units and detailed units per product code, added up over the warehouses that remain.
  std::map<std::string, std::pair<Currency, Currency>> stock;
  nuxtor::TNUXTORTable table;
  if (!OpenPeriodTable(table, b, "SinvDep" + b.Text(Dll_PREFIXINVENTARIO))) return stock;
  for (table.First(); !table.Eof(); table.Next()) {
    if (table.FieldByName("FT_TIPO")->AsInteger() != 4 || !RowVisible(table, "FT_VISIBLE")) continue;
    // A warehouse with the number of a registered branch is taken as that branch's. Counting it
    // here would show its stock twice, once under the head office and once under the branch.
    if (branches.contains(table.FieldByName("FT_CODIGODEPOSITO")->AsInteger())) continue;
    // Indexing creates a zero pair for a product's first row, and the references let the two
    // additions below write into the map.
    auto& [units, detailed] = stock[TrimmedText(table.FieldByName("FT_CODIGOPRODUCTO")->AsString())];
    units += RowAmount(table, "FT_EXISTENCIA");
    detailed += RowAmount(table, "FT_EXISTENCIADETALLADA");
  }
  return stock;
}

std::vector<std::string> StockSheet(const TReportBlock& b, int32_t code) {
  // CO[3] is the tax choice, 2 when not set. ReadStockInputs passes the same value to the
  // selection, so the sheet and the rows agree.
  std::vector<std::string> lines = ProductSheetLines(b, CoDigit(b, 3, 2));
  std::vector<std::string> options;
  if (Co(b, 1)) options.push_back(code == 50 ? "Incluir existencia de casa Matriz" : "Incluir Casa Matriz");
  if (Co(b, 2)) options.push_back("Incluir productos sin existencia");
  AddOptionsLine(lines, options);
  return lines;
}

// What codes 50 and 51 read: the products, the branches' reports, the
// register and, with CO[1], the head office's own stock.
struct TStockInputs {
  TProducts Products;
  std::map<std::string, std::vector<TReported>> Reported;
  std::map<int, std::string> Branches;
  std::map<std::string, std::pair<Currency, Currency>> HeadOffice;
  bool Stopped = false;
};

// The readings that can be stopped come first, and the rest is skipped once one is. The register
// has to be read before the head office's stock, which needs it to leave out the branches'
// warehouses.
TStockInputs ReadStockInputs(const TReportBlock& b, TReportProgress& progress) {
  TStockInputs in;
  in.Products = FilteredProducts(b, progress, false, CoDigit(b, 3, 2));
  in.Stopped = in.Products.Stopped;
  if (!in.Stopped) in.Reported = Reported(b, progress, in.Stopped);
  if (in.Stopped) return in;
  in.Branches = Branches(b);
  if (Co(b, 1)) in.HeadOffice = HeadOfficeStock(b, in.Branches);
  return in;
}

// --- 50 Existencias ---

class TBranchStockReport : public TReportContent {
 public:
  std::vector<std::string> SheetLines(const TReportRequest& r) const override { return StockSheet(r.Block, 50); }

  TReportTable Select(const TReportRequest& r, TReportProgress& progress) override {
    const TReportBlock& b = r.Block;
    TReportTable table;
    // The cells filled by the `line` lambda below follow this column order.
    table.Columns = {{"Código", TReportColumnKind::Text, 15},         {"Descripción", TReportColumnKind::Text, 30},
                     {"Sucursal", TReportColumnKind::Text, 25},       {"Existencia", TReportColumnKind::Quantity, 12},
                     {"Detallada", TReportColumnKind::UnitQuantity, 10}, {"Mínima", TReportColumnKind::UnitQuantity, 10},
                     {"Máxima", TReportColumnKind::UnitQuantity, 10}, {"Fecha", TReportColumnKind::Text, 10}};
    table.GroupLevels = {"Producto"};
    const TStockInputs in = ReadStockInputs(b, progress);
    if (in.Stopped) return table;
    // The names bind to the fields of TStockInputs by position, so a change in that struct's
    // fields must be repeated here and in the replenishment report.
    const auto& [products, reported, branches, head_office, stopped] = in;
    const bool matriz = Co(b, 1), empty = Co(b, 2);
    for (const TProductRow& p : products.Rows) {
      const std::vector<TReportGroupKey> group = {{p.Codigo, p.Descripcion}};
      // Lines are held back until the whole product is known, because whether it prints depends on
      // all its branches together.
      std::vector<std::vector<TReportCell>> lines;
      bool any = false;
      const auto line = [&](const std::string& branch, Currency units, Currency detailed, Currency minimum,
                            Currency maximum, const std::string& date) {
        // Any non-zero figure counts as stock, a negative one too. Once one line has stock, the
        // product's zero lines print with it.
        any = any || units != Currency() || detailed != Currency();
        lines.push_back({{CodeOf(b, p), {}}, {p.Descripcion, {}}, {branch, {}}, {{}, units}, {{}, detailed},
                         {{}, minimum}, {{}, maximum}, {date, {}}});
      };
      if (matriz) {
        const auto found = head_office.find(p.Codigo);
        // A product without head office rows still gets its line, with zeros. The minimum and
        // maximum come from the product itself, since the warehouse rows are read for stock alone.
        const auto held = found != head_office.end() ? found->second : std::pair<Currency, Currency>{};
        line(kCasaMatriz, held.first, held.second, p.Minima, p.Maxima, {});
      }
      if (const auto found = reported.find(p.Codigo); found != reported.end()) {
        // Copied because the inputs are const. The stable sort puts the branches in number order
        // and keeps the reading order of repeated rows of one branch.
        std::vector<TReported> rows = found->second;
        std::stable_sort(rows.begin(), rows.end(), [](const TReported& x, const TReported& y) { return x.Branch < y.Branch; });
        for (const TReported& row : rows)
          line(BranchName(branches, row.Branch), row.Existencia, row.Detallada, row.Minima, row.Maxima, row.Fecha);
      }
      // Drops products with no line at all, which happens without the head office when no branch
      // reported them, and, unless CO[2] is on, those with zero stock everywhere.
      if (lines.empty() || (!empty && !any)) continue;
      for (auto& cells : lines) table.AddRow(group, std::move(cells));
    }
    return table;
  }
};

// --- 51 Reposición ---

class TBranchReplenishmentReport : public TReportContent {
 public:
  std::vector<std::string> SheetLines(const TReportRequest& r) const override { return StockSheet(r.Block, 51); }

  TReportTable Select(const TReportRequest& r, TReportProgress& progress) override {
    const TReportBlock& b = r.Block;
    const bool matriz = Co(b, 1), empty = Co(b, 2);
    TReportTable table;
    table.Columns = {{"Código", TReportColumnKind::Text, 15},          {"Descripción", TReportColumnKind::Text, 30},
                     {"Existencia", TReportColumnKind::UnitQuantity, 12}, {"Mínima", TReportColumnKind::UnitQuantity, 10},
                     {"Máxima", TReportColumnKind::UnitQuantity, 10},  {"Reponer", TReportColumnKind::Quantity, 12}};
    // This column and the extra cell added to each row hang on the same flag; one without the
    // other would leave rows and columns out of step.
    if (matriz) table.Columns.push_back({"Casa Matriz", TReportColumnKind::UnitQuantity, 12});
    table.GroupLevels = {"Sucursal"};
    const TStockInputs in = ReadStockInputs(b, progress);
    if (in.Stopped) return table;
    const auto& [products, reported, branches, head_office, stopped] = in;
    // Per branch, the rows in the products' order.
    std::map<int, std::vector<std::vector<TReportCell>>> by_branch;
    for (const TProductRow& p : products.Rows) {
      const auto found = reported.find(p.Codigo);
      // A product that no branch reported cannot need replenishing.
      if (found == reported.end()) continue;
      for (const TReported& row : found->second) {
        // A minimum of zero means no minimum is set, so such a row can only enter through CO[2],
        // which adds rows with zero or negative stock.
        const bool below = row.Minima > Currency() && row.Existencia < row.Minima;
        if (!below && !(empty && row.Existencia <= Currency())) continue;
        // Fills up to the maximum, or to the minimum when the maximum is not above the stock. With
        // stock 4 and minimum 10, a maximum of 50 orders 46, and a maximum of 0 orders 6.
        const Currency to_order = row.Maxima > row.Existencia ? row.Maxima - row.Existencia : row.Minima - row.Existencia;
        std::vector<TReportCell> cells = {{CodeOf(b, p), {}}, {p.Descripcion, {}},  {{}, row.Existencia},
                                          {{}, row.Minima},   {{}, row.Maxima},     {{}, to_order}};
        if (matriz) {
          // The head office's units for the product, repeated under each branch that needs it; the
          // quantity is not shared out among them.
          const auto held = head_office.find(p.Codigo);
          cells.push_back({{}, held != head_office.end() ? held->second.first : Currency()});
        }
        by_branch[row.Branch].push_back(std::move(cells));
      }
    }
    for (auto& [branch, rows] : by_branch) {
      const std::vector<TReportGroupKey> group = {{std::to_string(branch), BranchName(branches, branch)}};
      for (auto& cells : rows) table.AddRow(group, std::move(cells));
    }
    return table;
  }
};

// --- 52 Ventas and 53 Productos Vendidos: the branches' sales documents ---

struct TBranchDocument {
  int Branch = 0;  // 0: the head office's own
  int Kind = 0;
  int64_t Day = 0;
  std::string Serie, Number, Customer;
  Currency Base, Tax, Total;
  Currency Discount1, Discount2;
  Currency Factor;  // 1 when the document is in local currency
  // Kind 12 is the return. Amounts stay as read in the document, and the reports apply this sign
  // when they print or add them.
  int Sign() const { return Kind == 12 ? -1 : 1; }
};

struct TBranchLine {
  // An index into TBranchSales::Documents rather than a pointer, since that vector grows while
  // documents are read and may move its elements.
  std::size_t Document = 0;
  std::string Product;
  Currency Quantity, Price, Tax;  // price after the header discounts, tax per unit; local currency
};

// Processed invoices and returns of the dates in one SOperacionInv and its
// SDetalleVenta. `branch` < 0: the head office's tables, each document
// taken when its origin `keep` accepts it; else every document is that
// branch's.
class TBranchSales {
 public:
  // Read appends to Documents and Lines, so one object gathers the head office and all branches
  // over several calls.
  TBranchSales(const TReportBlock& block, const TReportDates& dates) : block_(block), dates_(dates) {}

  std::vector<TBranchDocument> Documents;
  std::vector<TBranchLine> Lines;

  // False when the user stopped the reading.
  bool Read(nuxtor::TNUXTORTable& headers, nuxtor::TNUXTORTable* lines, int branch,
            const std::function<bool(int origin)>& keep, TReportProgress& progress) {
    const int local = static_cast<int>(std::atol(TrimmedText(block_.Text(Dll_MonedaLocal)).c_str()));
    // Local to the call because the document keys belong to one table: two branches may both have
    // a document 15, and their lines must not mix.
    std::map<int32_t, std::size_t> keys;
    int64_t total = headers.RecordCount(), done = 0;
    for (headers.First(); !headers.Eof(); headers.Next()) {
      if (!progress.Step(++done, total)) return false;
      if (!RowVisible(headers, "FTI_VISIBLE")) continue;
      const auto field = [&headers](const char* name) { return headers.FieldByName(name); };
      TBranchDocument d;
      d.Kind = field("FTI_TIPO")->AsInteger();
      // Other kinds, and documents whose status is not 1, stay out. Their lines go with them,
      // since their keys are never recorded.
      if ((d.Kind != 11 && d.Kind != 12) || field("FTI_STATUS")->AsInteger() != 1) continue;
      d.Day = RowDay(headers, "FTI_FECHAEMISION");
      if (d.Day < dates_.Desde || d.Day > dates_.Hasta) continue;
      // A table without the origin field is read as holding the head office's own documents,
      // origin 0.
      const int origin = headers.FindField("FTI_SUCURSALORIGEN") ? field("FTI_SUCURSALORIGEN")->AsInteger() : 0;
      // `keep` is called only for the head office's tables. The branch calls pass an empty
      // function, which would throw if it were called, so the test on `branch` must come first.
      if (branch < 0 && !keep(origin)) continue;
      d.Branch = branch < 0 ? origin : branch;
      d.Serie = TrimmedText(field("FTI_SERIE")->AsString());
      d.Number = TrimmedText(field("FTI_DOCUMENTO")->AsString());
      d.Customer = TrimmedText(field("FTI_RESPONSABLE")->AsString());
      const Currency factor = field("FTI_FACTORCAMBIO")->AsCurrency();
      // The document's rate applies only to a foreign currency with a positive rate. At a rate of
      // 36.5 an amount of 100 becomes 3650; otherwise amounts stay as they are.
      d.Factor = field("FTI_MONEDA")->AsInteger() != local && factor > Currency() ? factor : kUno;
      const auto amount = [&](const char* name) { return RowAmount(headers, name) * d.Factor; };
      d.Base = amount("FTI_BASEIMPONIBLE") + amount("FTI_BASEIMPONIBLE2");
      d.Tax = amount("FTI_IMPUESTO1MONTO") + amount("FTI_IMPUESTO2MONTO");
      d.Total = amount("FTI_TOTALNETO");
      d.Discount1 = RowAmount(headers, "FTI_DESCUENTO1PORCENT");
      d.Discount2 = RowAmount(headers, "FTI_DESCUENTO2PORCENT");
      // Taken before the push, when the size is the index the document is about to get.
      keys[field("FTI_AUTOINCREMENT")->AsInteger()] = Documents.size();
      Documents.push_back(std::move(d));
    }
    // The documents alone are enough for the sales report, which passes no lines table.
    if (lines == nullptr) return true;
    total = lines->RecordCount();
    done = 0;
    for (lines->First(); !lines->Eof(); lines->Next()) {
      if (!progress.Step(++done, total)) return false;
      if (!RowVisible(*lines, "FDI_VISIBLE")) continue;
      const auto found = keys.find(lines->FieldByName("FDI_OPERACION_AUTOINCREMENT")->AsInteger());
      // Lines of documents that were not taken, by date, kind, status or origin, are dropped here.
      if (found == keys.end()) continue;
      const TBranchDocument& d = Documents[found->second];
      TBranchLine line;
      line.Document = found->second;
      line.Product = TrimmedText(lines->FieldByName("FDI_CODIGO")->AsString());
      line.Quantity = Currency::FromDouble(lines->FieldByName("FDI_CANTIDAD")->AsFloat());
      Currency price = RowAmount(*lines, "FDI_PRECIOCONDESCUENTO");
      // The second discount applies to what the first leaves: with 10 and 5 percent, 100 goes to
      // 90 and then to 85.5, not to 85.
      price = price - Currency::MulDiv(price, d.Discount1, kCien);
      price = price - Currency::MulDiv(price, d.Discount2, kCien);
      const Currency line_factor = RowAmount(*lines, "FDI_FACTORCAMBIO");
      // In a document with a rate, the line's own rate goes first when it is positive. A document
      // in local currency ignores the line's rate.
      const Currency factor = d.Factor != kUno && line_factor > Currency() ? line_factor : d.Factor;
      line.Price = price * factor;
      line.Tax = (RowAmount(*lines, "FDI_MONTOIMPUESTO1") + RowAmount(*lines, "FDI_MONTOIMPUESTO2")) * factor;
      Lines.push_back(std::move(line));
    }
    return true;
  }

  // The branches' documents: the head office's with a registered origin,
  // or each branch's "DATALOCAL\" tables when `archived`; with `own` also
  // the head office's documents of no origin.
  bool ReadAll(const std::map<int, std::string>& branches, bool archived, bool own, bool with_lines,
               TReportProgress& progress) {
    nuxtor::TNUXTORTable headers, lines;
    OpenReportHistory(headers, block_, "SOperacionInv");
    if (with_lines) OpenReportHistory(lines, block_, "SDetalleVenta");
    // Origin 0 follows `own` alone. Other origins come from here only when the branches' folders
    // are not read, so a branch's document is not counted from both places.
    const auto keep = [&](int origin) { return origin == 0 ? own : !archived && branches.contains(origin); };
    if ((own || !archived) && !Read(headers, with_lines ? &lines : nullptr, -1, keep, progress)) return false;
    if (!archived) return true;
    const TKelvoSettings& s = Settings();
    for (const auto& [code, name] : branches) {
      const std::string folder = BranchFolder(block_) + s.PREFIXSUCURSAL + std::to_string(code) + "\\" +
                                 s.SUCURSALLOCALPATH;
      nuxtor::TNUXTORTable local_headers, local_lines;
      // A branch whose folder has no header table is passed over and the rest are still read. If
      // only the lines table is missing, its documents are taken without lines.
      if (!OpenFolderTable(local_headers, folder, "SOperacionInv")) continue;
      const bool has_lines = with_lines && OpenFolderTable(local_lines, folder, "SDetalleVenta");
      if (!Read(local_headers, has_lines ? &local_lines : nullptr, code, {}, progress)) return false;
    }
    return true;
  }

 private:
  // Held by reference, so the block must outlive this object; the dates are copied.
  const TReportBlock& block_;
  TReportDates dates_;
};

// Whether the head office keeps its branches' documents for consultation
// only (its configuration record; missing: no).
bool DatosDeConsulta(const TReportBlock& b) {
  // The sales report takes this as its choice between the head office's history and the branches'
  // folders. The products report uses CO[1] for that instead.
  return ReadRegCasaMatriz(ResolvePath(BranchFolder(b) + std::string(FSUC_CONFIG) + Settings().EXTCONFIG))
      .DatosDeConsulta;
}

std::map<std::string, std::string> Customers(const TReportBlock& b) {
  std::map<std::string, std::string> names;
  nuxtor::TNUXTORTable table;
  try {
    OpenReportMaster(table, b, "Sclientes");
  } catch (const std::exception&) {
    // Without the customers table the report still runs and shows the customer codes.
    return names;
  }
  for (table.First(); !table.Eof(); table.Next())
    names[TrimmedText(table.FieldByName("FC_CODIGO")->AsString())] = TrimmedText(table.FieldByName("FC_DESCRIPCION")->AsString());
  return names;
}

class TBranchSalesReport : public TReportContent {
 public:
  std::optional<std::pair<std::size_t, std::size_t>> DateFields() const override {
    return std::pair{Dll_FiltroDesde, Dll_FiltroHasta};
  }
  std::vector<std::string> SheetLines(const TReportRequest& r) const override {
    std::vector<std::string> lines = {"Tipos: Facturas, Devoluciones", "Status: Procesadas"};
    if (DatosDeConsulta(r.Block)) AddOptionsLine(lines, {"Datos de consulta de las sucursales"});
    return lines;
  }

  TReportTable Select(const TReportRequest& r, TReportProgress& progress) override {
    const TReportBlock& b = r.Block;
    TReportTable table;
    table.Columns = {{"Fecha", TReportColumnKind::Text, 10},     {"Tipo", TReportColumnKind::Text, 8},
                     {"Documento", TReportColumnKind::Text, 16}, {"Cliente", TReportColumnKind::Text, 30},
                     {"Base", TReportColumnKind::Amount, 14},    {"Impuesto", TReportColumnKind::Amount, 14},
                     {"Total", TReportColumnKind::Amount, 14}};
    table.GroupLevels = {"Sucursal"};
    const std::map<int, std::string> branches = Branches(b);
    TBranchSales sales(b, *r.Dates);
    // Documents of no origin are left out, and no lines are read because the totals come from the
    // headers.
    if (!sales.ReadAll(branches, DatosDeConsulta(b), false, false, progress)) return table;
    std::vector<const TBranchDocument*> order;
    // The pointers hold because Documents no longer changes once the reading is over.
    for (const TBranchDocument& d : sales.Documents) order.push_back(&d);
    std::stable_sort(order.begin(), order.end(), [](const TBranchDocument* x, const TBranchDocument* y) {
      // Branch first, since it is the group, then day. Numbers compare as text, so "10" comes
      // before "9" on the same day.
      return std::tie(x->Branch, x->Day, x->Number) < std::tie(y->Branch, y->Day, y->Number);
    });
    const std::map<std::string, std::string> customers = Customers(b);
    for (const TBranchDocument* d : order) {
      const auto customer = customers.find(d->Customer);
      // Turns returns negative in the three amounts: base 100 and tax 16 print as -100 and -16, so
      // they offset the invoices.
      const Currency sign = Currency::FromInteger(d->Sign());
      table.AddRow({{std::to_string(d->Branch), BranchName(branches, d->Branch)}},
                   {{DayText(d->Day), {}},
                    {SalesKindAbbreviation(d->Kind), {}},
                    {d->Serie.empty() ? d->Number : d->Serie + " " + d->Number, {}},
                    {customer != customers.end() && !customer->second.empty() ? customer->second : d->Customer, {}},
                    {{}, d->Base * sign},
                    {{}, d->Tax * sign},
                    {{}, d->Total * sign}});
    }
    return table;
  }
};

class TBranchProductsReport : public TReportContent {
 public:
  std::optional<std::pair<std::size_t, std::size_t>> DateFields() const override {
    return std::pair{Dll_FiltroDesde, Dll_FiltroHasta};
  }
  std::vector<std::string> SheetLines(const TReportRequest& r) const override {
    const TReportBlock& b = r.Block;
    std::vector<uint8_t> bytes(b.Bytes().begin(), b.Bytes().end());
    TReportBlock copy(bytes);
    // The product sheet would otherwise print these two dates as a product range.
    copy.SetText(Dll_FiltroDesde, "");
    copy.SetText(Dll_FiltroHasta, "");
    std::vector<std::string> lines = ProductSheetLines(copy, CoDigit(b, 5, 2));
    static const char* const kExpresado[] = {"Unidades", "Monto sin Impuestos", "Monto con Impuestos"};
    // Digits above 2 count as 2, the amount with taxes; Select applies the same limit, so the
    // sheet and the column title agree.
    lines.push_back(std::string("Expresado en: ") + kExpresado[std::clamp(CoDigit(b, 4, 0), 0, 2)]);
    std::vector<std::string> options;
    if (Co(b, 1)) options.push_back("Datos de consulta de las sucursales");
    if (Co(b, 2)) options.push_back("Agrupado por " + BlockCaption(b, Dll_TitleCategoria, "Departamento"));
    if (Co(b, 3)) options.push_back("Incluir Ventas de Casa Matriz");
    AddOptionsLine(lines, options);
    return lines;
  }

  TReportTable Select(const TReportRequest& r, TReportProgress& progress) override {
    const TReportBlock& b = r.Block;
    const int expresado = std::clamp(CoDigit(b, 4, 0), 0, 2);
    const bool by_department = Co(b, 2);
    TReportTable table;
    static const char* const kValue[] = {"Unidades", "Monto sin Impuestos", "Monto con Impuestos"};
    table.Columns = {{"Código", TReportColumnKind::Text, 15},
                     {"Descripción", TReportColumnKind::Text, 30},
                     {"Sucursal", TReportColumnKind::Text, 25},
                     {kValue[expresado], expresado == 0 ? TReportColumnKind::Quantity : TReportColumnKind::Amount, 16}};
    // The department level has to come before the product, in the same order as the group keys
    // built for each row.
    if (by_department) table.GroupLevels.push_back(BlockCaption(b, Dll_TitleCategoria, "Departamento"));
    table.GroupLevels.push_back("Producto");
    const TProducts products = FilteredProducts(b, progress, true, CoDigit(b, 5, 2));
    if (products.Stopped) return table;
    const std::map<int, std::string> branches = Branches(b);
    TBranchSales sales(b, *r.Dates);
    // CO[1] picks the branches' folders as the source and CO[3] adds the head office's own sales.
    if (!sales.ReadAll(branches, Co(b, 1), Co(b, 3), true, progress)) return table;
    // Per product and branch: the net value.
    std::map<std::string, std::map<int, Currency>> sold;
    for (const TBranchLine& line : sales.Lines) {
      // The product filters act here, since the lines were read for the whole period.
      if (!products.Index.contains(line.Product)) continue;
      const TBranchDocument& d = sales.Documents[line.Document];
      // For 3 units at price 10 and tax 1.60 each, the value is 3, 30 or 34.80 depending on the
      // choice. A return subtracts the same figure.
      Currency value = line.Quantity;
      if (expresado >= 1) value = line.Quantity * line.Price;
      if (expresado == 2) value += line.Quantity * line.Tax;
      sold[line.Product][d.Branch] += d.Sign() < 0 ? -value : value;
    }
    // Goes through the selected products to keep the block's order. Those without sales are left
    // out, while one whose returns cancel its sales stays, with zero.
    std::vector<const TProductRow*> order;
    for (const TProductRow& p : products.Rows)
      if (sold.contains(p.Codigo)) order.push_back(&p);
    // The stable sort keeps the block's order within each department.
    if (by_department)
      std::stable_sort(order.begin(), order.end(), [](const TProductRow* x, const TProductRow* y) {
        return AnsiUpperCase(x->Categoria) < AnsiUpperCase(y->Categoria);
      });
    std::map<std::string, std::string> departments;
    if (by_department) {
      nuxtor::TNUXTORTable table_departments;
      try {
        OpenReportMaster(table_departments, b, "Scategoria" + b.Text(Dll_PREFIXINVENTARIO));
        for (table_departments.First(); !table_departments.Eof(); table_departments.Next())
          departments[TrimmedText(table_departments.FieldByName("FD_CODIGO")->AsString())] =
              TrimmedText(table_departments.FieldByName("FD_DESCRIPCION")->AsString());
      } catch (const std::exception&) {
        // No departments: the code alone heads each group.
      }
    }
    for (const TProductRow* p : order) {
      std::vector<TReportGroupKey> groups;
      if (by_department) {
        const auto name = departments.find(p->Categoria);
        // A department without a known name is headed by its code alone.
        groups.push_back({p->Categoria, name != departments.end() ? name->second : std::string()});
      }
      groups.push_back({p->Codigo, p->Descripcion});
      // The product is known to be in `sold`, so the indexing adds nothing. Branch 0 comes first
      // and is printed as the head office.
      for (const auto& [branch, value] : sold[p->Codigo])
        table.AddRow(groups, {{CodeOf(b, *p), {}}, {p->Descripcion, {}},
                              {branch == 0 ? std::string(kCasaMatriz) : BranchName(branches, branch), {}}, {{}, value}});
    }
    return table;
  }
};

}  // namespace

// A code outside 50 to 53 gives a null pointer, which the caller has to check.
std::unique_ptr<TReportContent> MakeBranchStockReport(int32_t code) {
  switch (code) {
    case 50: return std::make_unique<TBranchStockReport>();
    case 51: return std::make_unique<TBranchReplenishmentReport>();
    case 52: return std::make_unique<TBranchSalesReport>();
    case 53: return std::make_unique<TBranchProductsReport>();
    default: return nullptr;
  }
}

void RegisterBranchStockReports() {
  // The range matches the cases of the factory, so a registered code does not yield null. Each
  // lambda keeps its own copy of the code, because it runs after the loop has ended.
  for (int32_t code = 50; code <= 53; ++code)
    RegisterReportContent(kLibrary, code, [code] { return MakeBranchStockReport(code); });
}
