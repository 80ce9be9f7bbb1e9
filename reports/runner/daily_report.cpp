/*
 * Builds the report of a single day for either sales or purchases, as one table divided into
 * sections. Select reads the day's documents first, sums them by kind, and then gathers payments
 * by form in a TForms. On the sales side that object takes the payments held in the documents and
 * then those of the ledger; on the purchase side it takes the ledger's alone. The ledger pass also
 * collects the receipts that a later section prints, so it has to run before it. Receipts,
 * products, deposits and costs are sections of the sales side only, each behind its own option.
 */
#include "reports/runner/daily_report.h"

#include <map>

#include "core/document_kinds.h"
#include "core/document_records.h"
#include "core/text_codec.h"
#include "engine/dataset/nuxtor_table.h"
#include "reports/runner/report_rows.h"
#include "reports/runner/report_tables.h"

namespace {

using namespace dll_block;

// First and Last mean something only once Count is above zero. The amounts are signed sums, while
// Count grows by one for each document whatever its sign.
struct TKindSum {
  std::string First, Last;
  int64_t Count = 0;
  Currency Base, Tax, Total;
};

// Amount already contains the amounts in Detail, which is why the detail lines are printed as
// unsummed notes.
struct TFormSum {
  std::string Name;
  int64_t Count = 0;
  Currency Amount;
  std::vector<std::pair<std::string, Currency>> Detail;  // one per cheque or card
};

// The payment lines of the day summed by form.
class TForms {
 public:
  // The switches only affect how much is shown: the first two add detail lines, and the third
  // splits the configured forms by name. The overall amount is the same either way.
  TForms(bool cheques, bool cards, bool others) : cheques_(cheques), cards_(cards), others_(others) {}

  void Add(const RegFormadePago& p, Currency amount, const std::string& document) {
    // A zero amount adds neither to the sum nor to the count, so a cash line handed back entirely
    // as change leaves no trace.
    if (amount == Currency()) return;
    const bool configured = p.OrigenPago == 1;
    const std::size_t kind = static_cast<std::size_t>(p.TipoPago);
    // Ordinary forms are keyed by their type and configured ones by 100. With the detail of other
    // forms on, the name joins the key, so two configured forms X and Y get {100,"X"} and
    // {100,"Y"}; with it off, both fall together under {100,""}. The key also sets the print
    // order.
    std::pair<int, std::string> key{configured ? 100 : p.TipoPago, ""};
    // A type beyond the end of the name table is shown as "Otros" instead of being used as an
    // index.
    std::string name = kind < C_TipoPago.size() ? C_TipoPago[kind] : std::string("Otros");
    if (configured) {
      name = others_ ? TrimmedText(p.BancoTarjeta.str()) : std::string("Otras formas de pago");
      if (others_) key.second = name;
    }
    TFormSum& f = forms_[key];
    f.Name = name;
    ++f.Count;
    f.Amount += amount;
    // Types 1 and 2 follow the option for cheques and debit cards, type 3 the one for credit
    // cards. A configured form is never listed line by line, whatever its type.
    const bool listed = (cheques_ && (p.TipoPago == 1 || p.TipoPago == 2)) || (cards_ && p.TipoPago == 3);
    if (listed && !configured)
      f.Detail.push_back({TrimmedText(p.BancoTarjeta.str() + " " + p.Detalle.str()) + " (" + document + ")", amount});
  }
  const std::map<std::pair<int, std::string>, TFormSum>& Sums() const { return forms_; }

 private:
  bool cheques_, cards_, others_;
  std::map<std::pair<int, std::string>, TFormSum> forms_;
};

class TDailyReport : public TReportContent {
 public:
  explicit TDailyReport(TDocumentSide side) : sales_(side == TDocumentSide::Ventas) {}

  // Both ends of the range name the same field, as the report covers one day.
  std::optional<std::pair<std::size_t, std::size_t>> DateFields() const override {
    return std::pair{Dll_FiltroDesde, Dll_FiltroDesde};
  }

  std::vector<std::string> SheetLines(const TReportRequest& request) const override {
    const TReportBlock& b = request.Block;
    // The one day, then the filters as the other codes of the side decode
    // them.
    std::vector<std::string> lines = {"Fecha: " + request.Dates->DesdeText};
    // The source's own range lines are left out because the date line above already states the
    // day.
    for (const std::string& line :
         TSalesDocumentSource::FilterLines(b, false, sales_ ? TDocumentSide::Ventas : TDocumentSide::Compras))
      if (!line.starts_with("Desde:") && !line.starts_with("Hasta:")) lines.push_back(line);
    std::vector<std::string> options;
    // The positions given here must match those tested in Select, or the sheet would announce
    // options that the table does not follow.
    const auto option = [&](int position, const char* caption) {
      if (b.DigitOn(Dll_StatusOperaciones, position)) options.push_back(caption);
    };
    option(4, "Detalle de los Cheques y Tarjetas de Débito");
    option(3, "Detalle de las tarjetas de crédito");
    option(sales_ ? 24 : 15, "Detallar otras formas de pago");
    if (sales_) {
      option(18, "Detallar cada factura");
      option(16, "Recibos de cobro");
      option(19, "Productos vendidos");
      option(20, "Depósitos bancarios");
      if (b.Flag(Dll_IncludeCosto)) options.push_back("Costos");
    }
    AddOptionsLine(lines, options);
    return lines;
  }

  TReportTable Select(const TReportRequest& request, TReportProgress& progress) override {
    const TReportBlock& b = request.Block;
    // Works on a copy whose end is pulled back to its start, so a request covering several days is
    // reduced to the first. request.Dates must hold a value.
    TReportDates day = *request.Dates;
    day.Hasta = day.Desde;
    TSalesDocumentSource source(b, day, sales_ ? TDocumentSide::Ventas : TDocumentSide::Compras);
    if (sales_) {
      const std::vector<int> kinds = SalesKindsTicked(b);
      source.Kinds = {kinds.begin(), kinds.end()};
      // With no kind ticked, the report falls back to these three instead of coming out empty.
      if (source.Kinds.empty()) source.Kinds = {11, 12, 15};
    } else {
      source.Kinds = {6, 7};
    }
    TReportTable table;
    if (!source.ReadDocuments(progress)) return table;

    table.GroupLevels = {"Sección"};
    table.Summary = false;
    table.Columns = {{"Concepto", TReportColumnKind::Text, 30},        {"Desde", TReportColumnKind::Text, 10},
                     {"Hasta", TReportColumnKind::Text, 10},           {"Cantidad", TReportColumnKind::Quantity, 8},
                     {"Base imponible", TReportColumnKind::Amount, 13}, {"Impuesto", TReportColumnKind::Amount, 12},
                     {"Total", TReportColumnKind::Amount, 13}};
    // Adds a row that stays out of the sums, for figures that another row already includes or that
    // must not be added up.
    const auto note = [&table](const std::string& section, std::vector<TReportCell> cells) {
      table.AddRow({{section, ""}}, std::move(cells)).Summed = false;
    };

    // (a) The documents per kind, in the order of the kinds.
    const std::string documents = sales_ ? "Documentos del día" : "Compras del día";
    std::map<int, TKindSum> kinds;
    for (const TSalesDocument& d : source.Documents) {
      TKindSum& k = kinds[d.Kind];
      // The test on Count is needed for the first document: First starts as an empty string, and
      // no number would ever sort before it.
      if (k.Count == 0 || d.Number < k.First) k.First = d.Number;
      if (k.Count == 0 || d.Number > k.Last) k.Last = d.Number;
      ++k.Count;
      // Sign turns the amounts of documents that count against the total, so they lower the sums
      // here and in the sections below.
      k.Base += d.Base * d.Sign();
      k.Tax += d.Tax * d.Sign();
      k.Total += d.Total * d.Sign();
    }
    const bool each_invoice = sales_ && b.DigitOn(Dll_StatusOperaciones, 18);
    // This array decides which kinds are printed and in what order. A kind missing from it gets no
    // row even if it was summed above, and a kind without documents that day is skipped.
    const std::vector<int> order = sales_ ? std::vector<int>(std::begin(kSalesKindOrder), std::end(kSalesKindOrder))
                                          : std::vector<int>(std::begin(kPurchaseKindOrder), std::end(kPurchaseKindOrder));
    for (const int kind : order) {
      const auto found = kinds.find(kind);
      if (found == kinds.end()) continue;
      const TKindSum& k = found->second;
      table.AddRow({{documents, ""}}, {{SalesKindAbbreviation(kind), {}},
                                       {k.First, {}},
                                       {k.Last, {}},
                                       {{}, Currency::FromInteger(k.Count)},
                                       {{}, k.Base},
                                       {{}, k.Tax},
                                       {{}, k.Total}});
      if (!each_invoice) continue;
      for (const TSalesDocument& d : source.Documents)
        if (d.Kind == kind)
          note(documents, {{"  " + d.Number + " " + d.Customer, {}}, {}, {}, {}, {{}, d.Base * d.Sign()},
                           {{}, d.Tax * d.Sign()}, {{}, d.Total * d.Sign()}});
    }

    // (b) Collected or paid, by form.
    TForms forms(b.DigitOn(Dll_StatusOperaciones, 4), b.DigitOn(Dll_StatusOperaciones, 3),
                 b.DigitOn(Dll_StatusOperaciones, sales_ ? 24 : 15));
    if (sales_) {
      for (const TSalesDocument& d : source.Documents) {
        // Change is taken off the payment lines whose type and origin are both 0, in order, until
        // it is used up. With change of 30 and two such lines of 20 and 50, the first drops to 0
        // and is ignored by Add, and the second becomes 40. The form then shows what was kept, not
        // what was handed over.
        Currency change = d.Change;
        for (const RegFormadePago& p : d.Payments) {
          Currency amount = p.MontoPago;
          if (p.TipoPago == 0 && p.OrigenPago == 0 && change > Currency()) {
            const Currency taken = std::min(change, amount);
            amount -= taken;
            change -= taken;
          }
          forms.Add(p, amount * d.Sign(), d.Number);
        }
      }
    }
    std::vector<TReceipt> receipts;
    // Adds the ledger payments to the forms already gathered, so each form gets one row for both
    // origins. If the run is cancelled here, the table returned still holds the document rows.
    if (!ReadLedger(b, day, progress, forms, receipts)) return table;
    const std::string collected = sales_ ? "Cobrado" : "Pagado";
    for (const auto& [key, f] : forms.Sums()) {
      table.AddRow({{collected, ""}},
                   {{f.Name, {}}, {"", {}}, {"", {}}, {{}, Currency::FromInteger(f.Count)}, {}, {}, {{}, f.Amount}});
      for (const auto& [detail, amount] : f.Detail) note(collected, {{"  " + detail, {}}, {}, {}, {}, {}, {}, {{}, amount}});
    }
    // The purchase side ends here; the remaining sections belong to sales.
    if (!sales_) return table;

    // (c) The receipts issued.
    if (b.DigitOn(Dll_StatusOperaciones, 16)) {
      for (const TReceipt& r : receipts)
        table.AddRow({{"Recibos de cobro", ""}}, {{r.Number + " " + r.Customer + " " + source.CustomerName(r.Customer), {}},
                                                  {r.Paid, {}}, {"", {}}, {{}, kUno}, {}, {}, {{}, r.Amount}});
    }
    // (d) The products sold that day, less returns.
    if (b.DigitOn(Dll_StatusOperaciones, 19)) {
      // The lines are read only when this section is wanted. Each line refers to its document by
      // position in source.Documents, so that list must not be reordered or filtered before this
      // point.
      if (!source.ReadLines(progress)) return table;
      struct TSum {
        Currency Quantity, Amount, Tax;
      };
      // Keyed by product code, which also gives the print order. Three units sold and one on a
      // document with a negative sign leave a quantity of 2.
      std::map<std::string, TSum> products;
      for (const TSalesLine& line : source.Lines) {
        const int s = source.Documents[line.Document].Sign();
        TSum& p = products[line.Product];
        p.Quantity += line.Quantity * s;
        p.Amount += line.Amount * s;
        p.Tax += line.Tax * s;
      }
      for (const auto& [code, p] : products)
        table.AddRow({{"Productos vendidos", ""}}, {{code + " " + source.Product(code).Description, {}}, {}, {},
                                                    {{}, p.Quantity}, {{}, p.Amount}, {{}, p.Tax},
                                                    {{}, p.Amount + p.Tax}});
    }
    // (e) The bank deposits of the day.
    if (b.DigitOn(Dll_StatusOperaciones, 20)) {
      nuxtor::TNUXTORTable deposits;
      OpenReportMaster(deposits, b, "Stransbanco");
      const TDateTime from = SalesDay(day.Desde);
      for (deposits.First(); !deposits.Eof(); deposits.Next()) {
        if (deposits.FieldByName("FTB_TIPO")->AsInteger() != 2) continue;
        const TDateTime date = deposits.FieldByName("FTB_FECHA")->AsDateTime();
        // The day runs from its midnight up to, but not including, the next one, since a whole day
        // is 1 in a TDateTime. A deposit at 23:59 is in, one at 00:00 the next day is out.
        if (date < from || date >= from + 1) continue;
        table.AddRow({{"Depósitos bancarios", ""}},
                     {{TrimmedText(deposits.FieldByName("FTB_BANCO")->AsString()), {}},
                      {TrimmedText(deposits.FieldByName("FTB_DOCUMENTO")->AsString()), {}}, {}, {{}, kUno}, {}, {},
                      {{}, deposits.FieldByName("FTB_MONTO")->AsCurrency()}});
      }
    }
    // (f) Cost and profit of the day's documents (notes: no sum of the two).
    if (b.Flag(Dll_IncludeCosto)) {
      Currency base, cost;
      for (const TSalesDocument& d : source.Documents) {
        base += d.Base * d.Sign();
        cost += d.Cost * d.Sign();
      }
      const std::string section = "Costo y utilidad";
      note(section, {{"Costo", {}}, {}, {}, {}, {{}, base}, {}, {{}, cost}});
      // Profit is the signed base less the signed cost: 200 and 150 give 50. The base is repeated
      // on this row only for reference.
      note(section, {{"Utilidad", {}}, {}, {}, {}, {{}, base}, {}, {{}, base - cost}});
      note(section, {{"% Utilidad", {}}, {}, {}, {}, {}, {}, {{}, source.Margin(base, cost)}});
    }
    return table;
  }

 private:
  struct TReceipt {
    std::string Number, Customer, Paid;
    Currency Amount;
  };

  // The day's ledger payments: purchases, Scuentasxpagar kind 4; sales,
  // the receipts (Scuentasxcobrar kinds 4, 9, 11) of the user and station
  // asked for.
  bool ReadLedger(const TReportBlock& b, const TReportDates& day, TReportProgress& progress, TForms& forms,
                  std::vector<TReceipt>& receipts) const {
    // The two ledgers share their field names apart from this prefix, so "NUMERO" is read as
    // FCC_NUMERO for sales and FCP_NUMERO for purchases, and one loop serves both.
    const std::string p = sales_ ? "FCC_" : "FCP_";
    const std::string user = TrimmedText(b.Text(Dll_FilterCodeMarca));
    const std::string station = sales_ ? AnsiUpperCase(TrimmedText(b.Text(Dll_Field1))) : std::string();
    const int local = std::atoi(TrimmedText(b.Text(Dll_MonedaLocal)).c_str());
    const TDateTime from = SalesDay(day.Desde), to = from + 1;
    nuxtor::TNUXTORTable table;
    OpenReportHistory(table, b, sales_ ? "Scuentasxcobrar" : "Scuentasxpagar");
    const int64_t total = table.RecordCount();
    int64_t done = 0;
    const auto field = [&table, &p](const char* name) { return table.FieldByName(p + name); };
    for (table.First(); !table.Eof(); table.Next()) {
      if (!progress.Step(++done, total)) return false;
      const int kind = field("TIPOTRANSACCION")->AsInteger();
      // The condition skips a record: sales keep kinds 4, 9 and 11, purchases only kind 4.
      if (sales_ ? kind != 4 && kind != 9 && kind != 11 : kind != 4) continue;
      const TDateTime date = field("FECHAEMISION")->AsDateTime();
      if (date < from || date >= to) continue;
      // An empty user or station sets no limit. Users are compared as numbers, so "007" matches 7,
      // and stations without regard to case.
      if (!user.empty() && field("USUARIO")->AsInteger() != std::atoi(user.c_str())) continue;
      if (!station.empty() && AnsiUpperCase(TrimmedText(field("MACHINENAME")->AsString())) != station) continue;
      const Currency factor = field("FACTORCAMBIO")->AsCurrency();
      // A payment is converted only when the record is in another currency and has a positive
      // factor: 10 at a factor of 36 counts as 360. With a factor of zero the amount is taken as
      // it stands.
      const bool convert = field("MONEDA")->AsInteger() != local && factor > Currency();
      const std::string number = TrimmedText(field("NUMERO")->AsString());
      // The receipt is recorded before the payment data is looked at, so one without any payment
      // lines still appears in the receipts section.
      if (sales_)
        receipts.push_back({number, TrimmedText(field("CODIGO")->AsString()),
                            TrimmedText(field("DOCUMENTOORIGEN")->AsString()), field("MONTODOCUMENTO")->AsCurrency()});
      nuxtor::TField* blob = field("FORMAPAGO");
      if (blob->IsNull()) continue;
      for (const RegFormadePago& payment : DecodeFormasdePago(blob->AsBytes()))
        forms.Add(payment, convert ? payment.MontoPago * factor : payment.MontoPago, number);
    }
    return true;
  }

  bool sales_;
};

}  // namespace

std::unique_ptr<TReportContent> MakeDailyReport(TDocumentSide side) { return std::make_unique<TDailyReport>(side); }
