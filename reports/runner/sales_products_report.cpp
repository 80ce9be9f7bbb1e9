/*
 * Sums the lines of the selected documents into one row per product, for sales or purchases
 * according to the side given at construction. Documents are read first, then their lines, and
 * each line takes its sign from its document so that returns subtract. The options of the block
 * decide the optional columns, the grouping and the document notes, and the cells must be pushed
 * in the same order as the columns. The sums are complete before any row is written, because
 * averages and margins need the final figures.
 */
#include "reports/runner/sales_products_report.h"

#include <map>

#include "engine/dataset/nuxtor_table.h"
#include "reports/runner/product_source.h"
#include "reports/runner/report_tables.h"
#include "reports/runner/sales_source.h"

namespace {

using namespace dll_block;

// Net figures of one product. LastDate starts at -1, below day 0, so the first purchase line met
// sets LastCost.
struct TProductSum {
  Currency Quantity, Amount, Tax, Cost;
  Currency LastCost;  // purchases: the unit cost of the latest purchase line
  TDateTime LastDate = -1;
};

class TSalesProductsReport : public TReportContent {
 public:
  explicit TSalesProductsReport(TDocumentSide side) : side_(side) {}

  std::optional<std::pair<std::size_t, std::size_t>> DateFields() const override {
    return std::pair{Dll_FiltroDesde, Dll_FiltroHasta};
  }

  std::vector<std::string> SheetLines(const TReportRequest& request) const override {
    const TReportBlock& b = request.Block;
    std::vector<std::string> lines = TSalesDocumentSource::FilterLines(b, false, side_);
    std::string options;
    const auto option = [&options](bool on, const char* caption) {
      if (on) options += (options.empty() ? "" : ", ") + std::string(caption);
    };
    option(b.DigitOn(Dll_StatusOperaciones, 3), "Agrupar por departamento");
    option(b.DigitOn(Dll_StatusOperaciones, 4), "Detallar documentos");
    if (side_ == TDocumentSide::Ventas) option(b.Flag(Dll_IncludeCosto), "Costos");
    option(b.Flag(Dll_IncludeExistencia), "Existencia");
    if (!options.empty()) lines.push_back("Opciones: " + options);
    return lines;
  }

  TReportTable Select(const TReportRequest& request, TReportProgress& progress) override {
    const TReportBlock& b = request.Block;
    const bool purchases = side_ == TDocumentSide::Compras;
    TSalesDocumentSource source(b, *request.Dates, side_);
    // No column shows payments, so the source is spared decoding them unless a card filter needs
    // them.
    source.WithPayments = false;
    if (purchases) {
      source.Kinds = {6, 7};
    } else {
      source.Kinds = {11, 15, 12};
      // Layaways count as sales only when their box is ticked.
      if (b.DigitOn(Dll_Operaciones, 3)) source.Kinds.insert(14);
    }
    TReportTable table;
    // The order matters: ReadLines keeps only the lines whose document is already in Documents.
    if (!source.ReadDocuments(progress) || !source.ReadLines(progress)) return table;

    std::map<std::string, TProductSum> sums;
    for (const TSalesLine& line : source.Lines) {
      const TSalesDocument& d = source.Documents[line.Document];
      const int s = d.Sign();
      TProductSum& p = sums[line.Product];
      // Lines come in table order, not by date, hence the comparison. With >= the later line read
      // wins among equal dates. Only kind 6 counts, so a product with nothing but returns keeps a
      // last cost of zero.
      if (d.Kind == 6 && d.Date >= p.LastDate) {
        p.LastDate = d.Date;
        p.LastCost = line.Price;
      }
      // Ten units sold and two returned leave 8; amount, tax and cost follow the same sign.
      p.Quantity += line.Quantity * s;
      p.Amount += line.Amount * s;
      p.Tax += line.Tax * s;
      p.Cost += line.Cost * s;
    }

    const bool by_department = b.DigitOn(Dll_StatusOperaciones, 3);
    // On purchases the source sets a line's cost equal to its amount, so a profit would mean
    // nothing there.
    const bool costs = !purchases && b.Flag(Dll_IncludeCosto);
    const bool stock = b.Flag(Dll_IncludeExistencia);
    const bool documents = b.DigitOn(Dll_StatusOperaciones, 4);
    table.Columns = {{"Código", TReportColumnKind::Text, 12},
                     {"Descripción", TReportColumnKind::Text, 30},
                     {"Unidad", TReportColumnKind::Text, 6},
                     {"Cantidad", TReportColumnKind::Quantity, 10},
                     {"Monto", TReportColumnKind::Amount, 13}};
    // Both branches add exactly two columns, matching the average and the cost-or-tax cell that
    // each row pushes below.
    if (purchases) {
      table.Columns.push_back({"Costo promedio", TReportColumnKind::UnitAmount, 12});
      table.Columns.push_back({"Último costo", TReportColumnKind::UnitAmount, 12});
    } else {
      table.Columns.push_back({"Precio promedio", TReportColumnKind::Percent, 12});
      table.Columns.push_back({"Impuesto", TReportColumnKind::Amount, 12});
    }
    if (costs) {
      table.Columns.push_back({"Costo", TReportColumnKind::Amount, 13});
      table.Columns.push_back({"Utilidad", TReportColumnKind::Amount, 13});
      table.Columns.push_back({"% Utilidad", TReportColumnKind::Percent, 8});
    }
    std::map<std::string, Currency> in_stock;
    if (stock) in_stock = WarehouseUnits(b);  // the filtered warehouse's, else all
    if (stock) table.Columns.push_back({"Existencia", TReportColumnKind::Percent, 10});
    if (by_department) table.GroupLevels = {"Departamento"};
    table.GroupFooters = true;

    // By department (when grouped), then by code.
    std::map<std::pair<std::string, std::string>, const TProductSum*> ordered;
    // Points into sums, which must not change from here on. Without grouping the department part
    // is empty for every product and the code alone decides the order.
    for (const auto& [code, sum] : sums)
      ordered[{by_department ? source.Product(code).Department : std::string(), code}] = &sum;
    for (const auto& [key, sum] : ordered) {
      const std::string& code = key.second;
      const auto& product = source.Product(code);
      // Sales and returns may cancel out to zero units, which cannot divide. Otherwise the average
      // is net: 30 for 3 units less 10 for 1 returned gives 20 / 2 = 10.
      const Currency average = sum->Quantity == Currency() ? Currency() : sum->Amount / sum->Quantity;
      std::vector<TReportCell> cells = {{code, {}},
                                        {product.Found ? product.Description : std::string(), {}},
                                        {product.Unit, {}},
                                        {{}, sum->Quantity},
                                        {{}, sum->Amount},
                                        {{}, average},
                                        {{}, purchases ? sum->LastCost : sum->Tax}};
      if (costs) {
        cells.push_back({{}, sum->Cost});
        cells.push_back({{}, sum->Amount - sum->Cost});
        cells.push_back({{}, source.Margin(sum->Amount, sum->Cost)});
      }
      // A product missing from the stock map shows zero.
      if (stock) cells.push_back({{}, in_stock[code]});
      std::vector<TReportGroupKey> groups;
      if (by_department) groups.push_back({key.first, key.first + " " + source.DepartmentName(key.first)});
      table.AddRow(groups, std::move(cells));
      // Its documents under it with p4/q4, as notes out of the sums.
      if (!documents) continue;
      // Walks the whole line list again for each product, so the time grows with products times
      // lines when documents are detailed.
      for (const TSalesLine& line : source.Lines) {
        if (line.Product != code) continue;
        const TSalesDocument& d = source.Documents[line.Document];
        // Sized from the finished columns, so cells left unset, such as the unit, stay blank.
        std::vector<TReportCell> note(table.Columns.size());
        note[0].Text = SalesKindAbbreviation(d.Kind) + " " + d.Number;
        note[1].Text = SalesDateText(d.Date) + " " + d.Customer;
        note[3].Value = line.Quantity * d.Sign();
        note[4].Value = line.Amount * d.Sign();
        note[5].Value = line.Price;
        // The product row already holds these amounts; summing the notes would count them twice in
        // the totals.
        table.AddRow(groups, std::move(note)).Summed = false;
      }
    }
    return table;
  }

 private:
  TDocumentSide side_;
};

}  // namespace

std::unique_ptr<TReportContent> MakeSalesProductsReport(TDocumentSide side) {
  return std::make_unique<TSalesProductsReport>(side);
}
