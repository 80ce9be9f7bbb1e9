/*
 * Lists sales or purchase documents, or sums them by a chosen criterion, from one class serving
 * the general report and the one by transaction kind. Select reads the documents through
 * TSalesDocumentSource, orders them by kind where kinds are separated, and then either prints one
 * row per document with optional notes beneath or gathers them into groups and sorts those. The
 * money columns and their cells come from a pair of lambdas that both paths use, so they must stay
 * in step. The block's digits decide the columns, and several digits mean different things for
 * sales and purchases.
 */
#include "reports/runner/sales_documents_report.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "core/document_kinds.h"
#include "reports/runner/report_rows.h"
#include "reports/runner/sales_source.h"

namespace {

using namespace dll_block;

// Drops the first three characters, the day and its separator: 05/03/2024 becomes 03/2024. This
// depends on the date text beginning with a two-digit day, and substr throws if the text is
// shorter than three characters.
std::string MonthText(TDateTime date) { return SalesDateText(date).substr(3); }

// The amounts one document or group adds up.
struct TAmounts {
  Currency Gross, Discounts, Freight, Base, Tax, Total, Balance, Cost;
  int64_t Count = 0;
  // Each amount is multiplied by the document's sign, so a document with sign -1 lowers the sums.
  // Discounts of 10 with partial ones of 4 then add -14, or -10 when `partial` is off. Count rises
  // by one whatever the sign.
  void Add(const TSalesDocument& d, bool partial) {
    const int s = d.Sign();
    Gross += d.Gross * s;
    Discounts += (d.Discounts + (partial ? d.PartialDiscounts : Currency())) * s;
    Freight += d.Freight * s;
    Base += d.Base * s;
    Tax += d.Tax * s;
    Total += d.Total * s;
    Balance += d.Balance * s;
    Cost += d.Cost * s;
    ++Count;
  }
  // Taken on the base, so tax stays out of it. Both parts are already signed: a return with base
  // 80 and cost 50 gives -80 + 50 = -30.
  Currency Profit() const { return Base - Cost; }
};

// The position is the group number that Grouping returns, 1 to 12, and matches the cases of
// GroupOf. Place 0 is filler. A new criterion has to be added in all three places.
constexpr const char* kGroupCaptions[] = {"",        "Documento", "Día",     "Mes",     "Depósito",
                                          "Zona",    "Vendedor",  "Cliente", "Usuario", "Tarjeta",
                                          "Clasificación", "Moneda", "Serie"};

class TSalesDocumentsReport : public TReportContent {
 public:
  // The side is reduced to a flag here, and Side() turns it back for the calls that need the
  // enumeration.
  TSalesDocumentsReport(bool transactions, TDocumentSide side)
      : transactions_(transactions), purchases_(side == TDocumentSide::Compras) {}

  std::optional<std::pair<std::size_t, std::size_t>> DateFields() const override {
    return std::pair{Dll_FiltroDesde, Dll_FiltroHasta};
  }

  std::vector<std::string> SheetLines(const TReportRequest& request) const override {
    const TReportBlock& b = request.Block;
    // Code 0 counts processed documents whatever was ticked.
    std::vector<std::string> lines = TSalesDocumentSource::FilterLines(b, transactions_, Side());
    const int group = Grouping(b);
    // Group 1 is the plain list of documents, so the sheet names neither a grouping nor an order
    // for it.
    if (group > 1) {
      std::string caption = b.Text(Dll_TitleClasifica);
      // A caption sent in the block wins over the built-in one; Select makes the same choice for
      // the column title.
      lines.push_back("Agrupado por: " + (caption.empty() ? GroupCaption(group) : caption));
      constexpr const char* kOrders[] = {"Código", "Monto", "Descuentos", "Saldo", "Utilidad", "% Utilidad",
                                         "Número de documentos"};
      const int order = Order(b);
      // An unset order gives -1 and prints no line, which also keeps the array from being read out
      // of range.
      if (order >= 0) lines.push_back(std::string("Ordenado por: ") + kOrders[order]);
    }
    std::string options;
    // Appends a caption only when its option is on, with a comma before all but the first: freight
    // and costs give "Flete, Costos".
    const auto option = [&options](bool on, const char* caption) {
      if (on) options += (options.empty() ? "" : ", ") + std::string(caption);
    };
    // Purchases have their own list because the digits differ: 12 is partial discounts here but
    // discounts in sales, where 11 holds the partial ones.
    if (purchases_) {
      option(b.DigitOn(Dll_StatusOperaciones, 2), "Totales por cada Grupo");
      option(b.DigitOn(Dll_StatusOperaciones, 12), "Descuentos parciales");
      option(b.DigitOn(Dll_StatusOperaciones, 3), "Flete");
      option(b.DigitOn(Dll_StatusOperaciones, 8), "Nombre del proveedor");
      option(b.Flag(Dll_IncludeLotes), "Factor de cambio");
      option(b.DigitOn(Dll_StatusOperaciones, 4), "Detallar Items");
      option(b.DigitOn(Dll_StatusOperaciones, 15), "Formas de pago");
      if (!options.empty()) lines.push_back("Opciones: " + options);
      return lines;
    }
    option(b.DigitOn(Dll_StatusOperaciones, 2), "Totales por cada Grupo");
    option(b.DigitOn(Dll_StatusOperaciones, 12), "Descuentos");
    option(b.DigitOn(Dll_StatusOperaciones, 11), "Descuentos parciales");
    option(b.DigitOn(Dll_StatusOperaciones, 3), "Flete");
    option(b.DigitOn(Dll_StatusOperaciones, 13), "Nombre del cliente");
    option(b.DigitOn(Dll_StatusOperaciones, 16), "Fecha de vencimiento");
    option(b.Flag(Dll_IncludeCosto), "Costos");
    option(b.Flag(Dll_IncludeLotes), "Factor de cambio");
    option(b.DigitOn(Dll_StatusOperaciones, 4), "Detallar Items");
    option(b.DigitOn(Dll_StatusOperaciones, 15), "Formas de pago");
    if (!options.empty()) lines.push_back("Opciones: " + options);
    return lines;
  }

  TReportTable Select(const TReportRequest& request, TReportProgress& progress) override {
    const TReportBlock& b = request.Block;
    TSalesDocumentSource source(b, *request.Dates, Side());
    // The order of this vector matters later, as it gives the kinds their rank. The source gets
    // the same kinds as a filter, after the general purchase report has narrowed them.
    std::vector<int> kinds = purchases_ ? PurchaseKindsTicked(b) : SalesKindsTicked(b);
    // Orders and delivery notes are commitments: the general report counts
    // purchases and returns only, whatever else was ticked.
    if (purchases_ && !transactions_) std::erase_if(kinds, [](int kind) { return kind != 6 && kind != 7; });
    source.Kinds = {kinds.begin(), kinds.end()};
    if (transactions_) {
      // Statuses are filled only for the report by kind; the general one leaves the source's own
      // default.
      const std::vector<int> statuses = SalesStatusesTicked(b);
      source.Statuses = {statuses.begin(), statuses.end()};
    }
    // Only the payment notes (p15) and the grouping by card read the payment lines.
    source.WithPayments = b.DigitOn(Dll_StatusOperaciones, 15) || Grouping(b) == 9;
    TReportTable table;
    // A stopped read returns a table without columns.
    if (!source.ReadDocuments(progress)) return table;

    // Purchases always show their discounts, the partial ones with q12.
    const bool discounts = purchases_ || b.DigitOn(Dll_StatusOperaciones, 12);
    // The digit for partial discounts depends on the side, 12 for purchases and 11 for sales. It
    // decides what the discount column adds up as well as whether sales show it.
    const bool partial = b.DigitOn(Dll_StatusOperaciones, purchases_ ? 12 : 11);
    const bool freight = b.DigitOn(Dll_StatusOperaciones, 3);
    const bool costs = !purchases_ && b.Flag(Dll_IncludeCosto);
    const int group = Grouping(b);
    // The report by kind has footers whatever was ticked; the general one follows digit 2.
    table.GroupFooters = transactions_ || b.DigitOn(Dll_StatusOperaciones, 2);
    if (transactions_) {
      table.GroupLevels = {"Tipo"};
      table.Summary = false;
    }

    // Kinds in the order of Dll_Operaciones.
    std::map<int, int> kind_rank;
    // Ticked kinds 7 and 6 in that order give 7 rank 0 and 6 rank 1. Looking up a kind that is not
    // in the map would insert it with rank 0, level with the first.
    for (std::size_t i = 0; i < kinds.size(); ++i) kind_rank[kinds[i]] = static_cast<int>(i);
    std::vector<const TSalesDocument*> documents;
    // The pointers refer into source.Documents, so that vector must not grow or shrink from here
    // on. They also serve as keys to find the lines of each document.
    for (const TSalesDocument& d : source.Documents) documents.push_back(&d);
    if (transactions_) {
      // The sort is stable, so documents of one kind stay in the order in which the source read
      // them.
      std::stable_sort(documents.begin(), documents.end(), [&](const TSalesDocument* x, const TSalesDocument* y) {
        return kind_rank[x->Kind] < kind_rank[y->Kind];
      });
    }
    // Returns one key for the single level declared in GroupLevels, or none in the general report,
    // which declares no level. Notes use it as well, so they stay in the group of their document.
    const auto kind_group = [&](int kind) -> std::vector<TReportGroupKey> {
      if (!transactions_) return {};
      // The rows are in kind order already; batch invoices break apart
      // from invoices.
      return {{kind == 15 ? "FAC LOTE" : SalesKindAbbreviation(kind), ""}};
    };
    // Columns depend on the options, and money_cells below repeats the same tests in the same
    // order. Changing one without the other would shift amounts under the wrong titles.
    const auto money_columns = [&](std::vector<TReportColumn>& columns) {
      columns.push_back({"Bruto", TReportColumnKind::Amount, 13});
      // Partial discounts alone are enough to show the column in sales. It then holds the normal
      // and the partial discounts together, since Add sums both.
      if (discounts || partial) columns.push_back({"Descuentos", TReportColumnKind::Amount, 12});
      if (freight) columns.push_back({"Flete", TReportColumnKind::Amount, 12});
      columns.push_back({"Base imponible", TReportColumnKind::Amount, 13});
      columns.push_back({"Impuesto", TReportColumnKind::Amount, 12});
      columns.push_back({"Total", TReportColumnKind::Amount, 13});
      columns.push_back({"Saldo", TReportColumnKind::Amount, 13});
      if (costs) {
        columns.push_back({"Costo", TReportColumnKind::Amount, 13});
        columns.push_back({"Utilidad", TReportColumnKind::Amount, 13});
        columns.push_back({"% Utilidad", TReportColumnKind::Percent, 8});
      }
    };
    const auto money_cells = [&](const TAmounts& a, std::vector<TReportCell>& cells) {
      cells.push_back({{}, a.Gross});
      if (discounts || partial) cells.push_back({{}, a.Discounts});
      if (freight) cells.push_back({{}, a.Freight});
      cells.push_back({{}, a.Base});
      cells.push_back({{}, a.Tax});
      cells.push_back({{}, a.Total});
      cells.push_back({{}, a.Balance});
      if (costs) {
        cells.push_back({{}, a.Cost});
        cells.push_back({{}, a.Profit()});
        // The margin is worked out from the summed base and cost, so a group shows the margin of
        // its totals and not an average over its documents.
        cells.push_back({{}, source.Margin(a.Base, a.Cost)});
      }
    };

    if (group <= 1) {
      // With names on, the party column widens from 10 to 30 and its cell holds the code followed
      // by the name.
      const bool names = b.DigitOn(Dll_StatusOperaciones, purchases_ ? 8 : 13);
      const bool due = !purchases_ && b.DigitOn(Dll_StatusOperaciones, 16);
      const bool factor = b.Flag(Dll_IncludeLotes);
      table.Columns = {{"Fecha", TReportColumnKind::Text, 10}, {"Tipo", TReportColumnKind::Text, 7}};
      if (transactions_) table.Columns.push_back({"Status", TReportColumnKind::Text, 10});
      table.Columns.push_back({"Número", TReportColumnKind::Text, 10});
      if (purchases_) {
        table.Columns.push_back({"Nro. Control", TReportColumnKind::Text, 10});
        table.Columns.push_back({"Fecha libro", TReportColumnKind::Text, 10});
        table.Columns.push_back({"Proveedor", TReportColumnKind::Text, names ? 30 : 10});
      } else {
        table.Columns.push_back({"Cliente", TReportColumnKind::Text, names ? 30 : 10});
        table.Columns.push_back({"Vendedor", TReportColumnKind::Text, 8});
      }
      money_columns(table.Columns);
      if (due) table.Columns.push_back({"Vence", TReportColumnKind::Text, 10});
      if (factor) table.Columns.push_back({"Factor", TReportColumnKind::Amount, 10});
      // Under each document, as notes out of the sums: its item lines
      // (p4/q4) and its payment lines (p15).
      const bool items = b.DigitOn(Dll_StatusOperaciones, 4);
      const bool payments = b.DigitOn(Dll_StatusOperaciones, 15);
      // Entries with equal keys keep the order of insertion, so the lines under a document print
      // as the source read them.
      std::multimap<const TSalesDocument*, const TSalesLine*> lines_of;
      if (items) {
        if (!source.ReadLines(progress)) return table;
        // line.Document is an index into source.Documents, turned here into the same address that
        // `documents` holds. The search by pointer below depends on that.
        for (const TSalesLine& line : source.Lines) lines_of.emplace(&source.Documents[line.Document], &line);
      }
      // Positions move with the options, so they are looked up by title once all columns are in
      // place. "Número" is column 2 in the general report and 3 when "Status" comes before it.
      const std::size_t number_column = Column(table, "Número");
      const std::size_t party = Column(table, purchases_ ? "Proveedor" : "Cliente");
      const std::size_t base_column = Column(table, "Base imponible"), total_column = Column(table, "Total");
      const auto note = [&](const TSalesDocument& d, const std::string& code, const std::string& text,
                            Currency base, Currency total) {
        // The row has a cell for every column and fills only four of them, so the rest print empty
        // whatever options are on.
        std::vector<TReportCell> cells(table.Columns.size());
        cells[number_column].Text = code;
        cells[party].Text = text;
        cells[base_column].Value = base;
        cells[total_column].Value = total;
        // AddRow returns the new row, and clearing Summed keeps the note out of the totals, which
        // already contain its document.
        table.AddRow(kind_group(d.Kind), std::move(cells)).Summed = false;
      };
      for (const TSalesDocument* d : documents) {
        // A single document goes through the same sums as a group, so sign and partial discounts
        // are treated alike in both listings.
        TAmounts a;
        a.Add(*d, partial);
        std::vector<TReportCell> cells = {{SalesDateText(d->Date), {}}, {SalesKindAbbreviation(d->Kind), {}}};
        if (transactions_) {
          // A negative status becomes a very large unsigned number, so one comparison rejects both
          // ends of the range and the cell stays empty.
          const std::size_t s = static_cast<std::size_t>(d->Status);
          cells.push_back({s < ArrayTransaccion.size() ? ArrayTransaccion[s].str() : std::string(), {}});
        }
        cells.push_back({d->Number, {}});
        if (purchases_) {
          cells.push_back({d->ControlNumber, {}});
          // A date of zero means none was given and prints as an empty cell.
          cells.push_back({d->BookDate > 0 ? SalesDateText(d->BookDate) : std::string(), {}});
        }
        cells.push_back({names ? d->Customer + " " + source.CustomerName(d->Customer) : d->Customer, {}});
        if (!purchases_) cells.push_back({d->Seller, {}});
        money_cells(a, cells);
        if (due) cells.push_back({d->DueDate > 0 ? SalesDateText(d->DueDate) : std::string(), {}});
        // The factor is not summed: a Percent column prints it as is.
        if (factor) cells.push_back({{}, d->Factor});
        table.AddRow(kind_group(d->Kind), std::move(cells));
        // When items were not ticked the map is empty and this range is too, so the loop does
        // nothing.
        const auto [first, last] = lines_of.equal_range(d);
        for (auto it = first; it != last; ++it) {
          const TSalesLine& line = *it->second;
          const std::string description = source.Product(line.Product).Description;
          // A quantity of 2 at a price of 3.5 reads "2.00 x 3.50" after the description. The
          // line's amount goes under both base and total, with the sign of the document.
          note(*d, line.Product,
               description + " " + line.Quantity.ToFixedString(2) + " x " + line.Price.ToFixedString(2),
               line.Amount * d->Sign(), line.Amount * d->Sign());
        }
        if (!payments) continue;
        for (const RegFormadePago& p : d->Payments) {
          // Payment entries with no amount are skipped and leave no note.
          if (p.MontoPago == Currency()) continue;
          const std::size_t kind = static_cast<std::size_t>(p.TipoPago);
          // A payment type beyond the table gives an empty name; the note then starts with the
          // card or bank text once trimmed.
          const std::string name = kind < C_TipoPago.size() ? C_TipoPago[kind] : std::string();
          note(*d, "", TrimmedText(name + " " + p.BancoTarjeta.str() + " " + p.Detalle.str()), {},
               p.MontoPago * d->Sign());
        }
      }
      // Relies on the factor being the last column added. A column pushed after it would be the
      // one changed here.
      if (factor) table.Columns.back().Kind = TReportColumnKind::Percent;
      return table;
    }

    // One row per group (within each kind for code 3).
    struct TGroup {
      // Kind is that of the first document found. In the general report a group may mix kinds, and
      // there neither the sort nor kind_group uses it.
      std::string Key, Description;
      int Kind = 0;
      TAmounts Amounts;
    };
    std::vector<TGroup> groups;
    // Maps kind and key to a position in `groups`. A position stays valid when the vector grows,
    // which a pointer would not.
    std::map<std::pair<int, std::string>, std::size_t> found;
    for (const TSalesDocument* d : documents) {
      const auto [key, description] = GroupOf(source, *d, group);
      // The general report uses 0 for the kind, so one customer's invoice of 100 and return of 30
      // share a row with total 70 and count 2. By kind they make two rows.
      const std::pair<int, std::string> at{transactions_ ? d->Kind : 0, key};
      auto it = found.find(at);
      if (it == found.end()) {
        it = found.emplace(at, groups.size()).first;
        groups.push_back({key, description, d->Kind, {}});
      }
      groups[it->second].Amounts.Add(*d, partial);
    }
    const int order = Order(b);
    // Orders 0 and -1 fall to the default, but the sort does not call this for them.
    const auto measure = [&](const TGroup& g) -> Currency {
      switch (order) {
        case 1: return g.Amounts.Total;
        case 2: return g.Amounts.Discounts;
        case 3: return g.Amounts.Balance;
        case 4: return g.Amounts.Profit();
        case 5: return source.Margin(g.Amounts.Base, g.Amounts.Cost);
        case 6: return Currency::FromInteger(g.Amounts.Count);
        default: return {};
      }
    };
    // Kinds come first in the report by kind. Within them a measure sorts from high to low, so 50,
    // 120, 80 becomes 120, 80, 50, with ties left in order of appearance. Without a measure the
    // key decides, ascending.
    std::stable_sort(groups.begin(), groups.end(), [&](const TGroup& x, const TGroup& y) {
      if (transactions_ && x.Kind != y.Kind) return kind_rank[x.Kind] < kind_rank[y.Kind];
      if (order >= 1) return measure(x) > measure(y);
      return x.Key < y.Key;
    });
    std::string caption = b.Text(Dll_TitleClasifica);
    if (caption.empty()) caption = GroupCaption(group);
    table.Columns = {{caption, TReportColumnKind::Text, 10},
                     {"Descripción", TReportColumnKind::Text, 30},
                     {"Documentos", TReportColumnKind::Quantity, 8}};
    money_columns(table.Columns);
    for (const TGroup& g : groups) {
      std::vector<TReportCell> cells = {
          {g.Key, {}}, {g.Description, {}}, {{}, Currency::FromInteger(g.Amounts.Count)}};
      money_cells(g.Amounts, cells);
      // The key, description and count come before the money cells, as in the columns above.
      table.AddRow(kind_group(g.Kind), std::move(cells));
    }
    return table;
  }

 private:
  static std::size_t Column(const TReportTable& table, const std::string& title) {
    // Titles are compared exactly, accents included, so a column renamed in Select needs the same
    // text in its lookup.
    for (std::size_t c = 0; c < table.Columns.size(); ++c)
      if (table.Columns[c].Title == title) return c;
    return 0;
  }
  TDocumentSide Side() const { return purchases_ ? TDocumentSide::Compras : TDocumentSide::Ventas; }
  std::string GroupCaption(int group) const {
    // Only group 7 differs by side. The number indexes the array directly, so it must come from
    // Grouping, which keeps it within 1 to 12.
    return purchases_ && group == 7 ? std::string("Proveedor") : std::string(kGroupCaptions[group]);
  }
  // The order of groups as the sales criteria number them (0 key … 6 count);
  // -1 when unset. Purchases have no profit criteria: their 4 is the count.
  int Order(const TReportBlock& b) const {
    const char digit = b.Digit(Dll_StatusOperaciones, 5);
    const int last = purchases_ ? 4 : 6;
    // Sales accept digits 0 to 6 and purchases 0 to 4. A purchase 4 becomes 6, the count, so that
    // `measure` and the captions need one numbering; a purchase 5 gives -1.
    if (digit < '0' || digit > '0' + last) return -1;
    const int order = digit - '0';
    return purchases_ && order == 4 ? 6 : order;
  }
  static int Grouping(const TReportBlock& b) {
    // atoi gives 0 for empty or non-numeric text. That and numbers outside the range, such as 15,
    // fall back to 1, the plain list.
    const int group = std::atoi(b.Text(Dll_FiltroClasifica).c_str());
    return group >= 1 && group <= 12 ? group : 1;
  }

  static std::pair<std::string, std::string> GroupOf(TSalesDocumentSource& source, const TSalesDocument& d,
                                                     int group) {
    // Only sellers and customers get a description from the source; the other criteria show the
    // key alone.
    switch (group) {
      case 2: return {SalesDateText(d.Date), ""};
      case 3: return {MonthText(d.Date), ""};
      case 4: return {std::to_string(d.Warehouse), ""};
      case 5: return {d.Zone, ""};
      case 6: return {d.Seller, source.SellerName(d.Seller)};
      case 7: return {d.Customer, source.CustomerName(d.Customer)};
      case 8: return {std::to_string(d.User), ""};
      case 9:
        // The first payment of type 3 with an amount decides, so a document paid with two cards
        // counts whole under the first. Without such a payment the key is empty. Select turns on
        // WithPayments for this group, since the payments are read from the document.
        for (const RegFormadePago& p : d.Payments)
          if (p.TipoPago == 3 && p.MontoPago != Currency()) return {p.BancoTarjeta.str(), ""};
        return {"", ""};
      case 10: return {std::to_string(d.Clasificacion), ""};
      case 11: return {std::to_string(d.Currency_), ""};
      // Grouping limits the number to 12 and group 1 does not reach this function, so the default
      // is group 12, the series.
      default: return {d.Serie, ""};
    }
  }

  bool transactions_;
  bool purchases_;
};

}  // namespace

// The first argument chooses the report separated by kind and status, the second sales or
// purchases, giving four variants of one class.
std::unique_ptr<TReportContent> MakeSalesDocumentsReport(bool transactions, TDocumentSide side) {
  return std::make_unique<TSalesDocumentsReport>(transactions, side);
}
