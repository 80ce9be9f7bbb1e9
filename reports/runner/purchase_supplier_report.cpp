// Code 5 of the purchase library: processed purchases less returns summed
// per supplier, the suppliers ordered by q5 (0 code; 1 amount, 2
// discounts, 3 balance, 4 documents, descending). With the grouping
// "Detallar cada transacción" each supplier's documents print under its
// row as notes, so the sums stay those of the supplier rows.
#include <algorithm>
#include <map>

#include "reports/runner/purchase_reports.h"
#include "reports/runner/sales_source.h"

namespace {

using namespace dll_block;

// Documents borrows pointers into source.Documents of Select, so the source must stay alive and
// unchanged until the rows are built. Count includes returns.
struct TSupplierSum {
  std::string Code;
  Currency Discounts, Base, Tax, Total, Balance;
  int64_t Count = 0;
  std::vector<const TSalesDocument*> Documents;
};

class TPurchaseSupplierReport : public TReportContent {
 public:
  std::optional<std::pair<std::size_t, std::size_t>> DateFields() const override {
    return std::pair{Dll_FiltroDesde, Dll_FiltroHasta};
  }

  std::vector<std::string> SheetLines(const TReportRequest& request) const override {
    const TReportBlock& b = request.Block;
    std::vector<std::string> lines = TSalesDocumentSource::FilterLines(b, false, TDocumentSide::Compras);
    // Indexed by Order(), which yields 0 to 4: a further order needs a caption here, a case in
    // measure and a wider range in Order.
    constexpr const char* kOrders[] = {"Código", "Monto", "Descuentos", "Saldo", "Número de documentos"};
    const int order = Order(b);
    if (order > 0) lines.push_back(std::string("Ordenado por: ") + kOrders[order]);
    if (Detailed(b)) lines.push_back("Opciones: Detallar cada transacción");
    return lines;
  }

  TReportTable Select(const TReportRequest& request, TReportProgress& progress) override {
    const TReportBlock& b = request.Block;
    TSalesDocumentSource source(b, *request.Dates, TDocumentSide::Compras);
    source.Kinds = {6, 7};
    TReportTable table;
    if (!source.ReadDocuments(progress)) return table;

    std::vector<TSupplierSum> sums;
    // Maps a supplier code to its index in sums. An index stays valid when push_back moves the
    // vector's elements; a pointer would not.
    std::map<std::string, std::size_t> found;
    for (const TSalesDocument& d : source.Documents) {
      auto it = found.find(d.Customer);
      if (it == found.end()) {
        // The index is sums.size() before the push, which is the place the new element then takes.
        it = found.emplace(d.Customer, sums.size()).first;
        sums.push_back({});
        sums.back().Code = d.Customer;
      }
      TSupplierSum& s = sums[it->second];
      const int sign = d.Sign();
      s.Discounts += d.Discounts * sign;
      s.Base += d.Base * sign;
      s.Tax += d.Tax * sign;
      s.Total += d.Total * sign;
      s.Balance += d.Balance * sign;
      // Returns lower the amounts but raise the count: a purchase of 100 and a return of 30 give
      // Total 70 and 2 documents.
      ++s.Count;
      s.Documents.push_back(&d);
    }
    const int order = Order(b);
    const auto measure = [order](const TSupplierSum& s) {
      switch (order) {
        case 1: return s.Total;
        case 2: return s.Discounts;
        case 3: return s.Balance;
        default: return Currency::FromInteger(s.Count);
      }
    };
    // Equal measures fall back to the code, ascending. By amount, A with 50 and B and C with 80
    // each come out as B, C, A; order 0 skips the measure.
    std::stable_sort(sums.begin(), sums.end(), [&](const TSupplierSum& x, const TSupplierSum& y) {
      if (order > 0 && measure(x) != measure(y)) return measure(x) > measure(y);
      return x.Code < y.Code;
    });

    const int ident = b.Byte(Dll_IndexName);
    const bool detailed = Detailed(b);
    table.Columns = {{"Código", TReportColumnKind::Text, 10},        {"Nombre", TReportColumnKind::Text, 30},
                     {"Identificación", TReportColumnKind::Text, 14}, {"Documentos", TReportColumnKind::Quantity, 8},
                     {"Base imponible", TReportColumnKind::Amount, 13}, {"Impuesto", TReportColumnKind::Amount, 12},
                     {"Total", TReportColumnKind::Amount, 13},        {"Saldo", TReportColumnKind::Amount, 13}};
    for (const TSupplierSum& s : sums) {
      table.AddRow({}, {{s.Code, {}},
                        {source.CustomerName(s.Code), {}},
                        {source.SupplierIdentification(s.Code, ident), {}},
                        {{}, Currency::FromInteger(s.Count)},
                        {{}, s.Base},
                        {{}, s.Tax},
                        {{}, s.Total},
                        {{}, s.Balance}});
      if (!detailed) continue;
      for (const TSalesDocument* d : s.Documents) {
        // Each document shows signed amounts and a count of 1, so the notes under a supplier add
        // up to its row. Date and number borrow the code and name columns.
        const int sign = d->Sign();
        TReportRow& row = table.AddRow({}, {{SalesDateText(d->Date), {}},
                                            {SalesKindAbbreviation(d->Kind) + " " + d->Number, {}},
                                            {"", {}},
                                            {{}, Currency::FromInteger(1)},
                                            {{}, d->Base * sign},
                                            {{}, d->Tax * sign},
                                            {{}, d->Total * sign},
                                            {{}, d->Balance * sign}});
        // Left in the sums, the notes would count each document a second time.
        row.Summed = false;
      }
    }
    return table;
  }

 private:
  // Reads the fifth character of Dll_StatusOperaciones. Text shorter than five gives '0' from
  // Digit, and anything outside 1 to 4 falls back to code order: 00003 gives 3, 00007 gives 0.
  static int Order(const TReportBlock& b) {
    const char digit = b.Digit(Dll_StatusOperaciones, 5);
    return digit >= '1' && digit <= '4' ? digit - '0' : 0;
  }
  // atoi turns empty or non-numeric text into 0, so the grouping is then off.
  static bool Detailed(const TReportBlock& b) { return std::atoi(b.Text(Dll_FiltroClasifica).c_str()) == 1; }
};

}  // namespace

std::unique_ptr<TReportContent> MakePurchaseSupplierReport() { return std::make_unique<TPurchaseSupplierReport>(); }
