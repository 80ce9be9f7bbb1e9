// Code 2 of the purchase library, one day (the launcher sends Hasta =
// Desde): (a) the purchases and returns of the day per kind, with the first
// and last number; (b) the payments made that day (Scuentasxpagar kind 4,
// FCP_FORMAPAGO) summed by form. Cheques and debit cards are listed one by
// one with q4, credit cards with q3, configured forms by name with q15.
// Each section totals apart: a sum across them means nothing.
#include <algorithm>
#include <map>

#include "core/document_kinds.h"
#include "core/document_records.h"
#include "core/text_codec.h"
#include "engine/dataset/nuxtor_table.h"
#include "reports/runner/purchase_reports.h"
#include "reports/runner/report_rows.h"
#include "reports/runner/report_tables.h"
#include "reports/runner/sales_source.h"

namespace {

using namespace dll_block;

// Group values of the "Sección" level: Select adds the document rows first and the payment rows
// after them.
constexpr const char* kDocuments = "Compras del día";
constexpr const char* kPayments = "Pagos del día";

struct TKindSum {
  std::string First, Last;
  int64_t Count = 0;
  Currency Base, Tax, Total;
};

struct TFormSum {
  std::string Name;
  int64_t Count = 0;
  Currency Amount;
  std::vector<std::pair<std::string, Currency>> Detail;  // one per cheque or card
};

class TPurchaseDailyReport : public TReportContent {
 public:
  // Both ends name Dll_FiltroDesde, so Dll_FiltroHasta plays no part in the period of this report.
  std::optional<std::pair<std::size_t, std::size_t>> DateFields() const override {
    return std::pair{Dll_FiltroDesde, Dll_FiltroDesde};
  }

  std::vector<std::string> SheetLines(const TReportRequest& request) const override {
    const TReportBlock& b = request.Block;
    std::vector<std::string> lines;
    lines.push_back("Fecha: " + request.Dates->DesdeText);
    if (!TrimmedText(b.Text(Dll_FilterCodeMarca)).empty()) {
      // The sheet shows the user's name from Dll_FiltroActivo and falls back to the code when that
      // is blank.
      const std::string name = TrimmedText(b.Text(Dll_FiltroActivo));
      lines.push_back("Usuario: " + (name.empty() ? TrimmedText(b.Text(Dll_FilterCodeMarca)) : name));
    }
    std::string options;
    const auto option = [&options](bool on, const char* caption) {
      // The separator goes in front of each caption but the first: q4 and q15 on give two captions
      // with one ", " between them.
      if (on) options += (options.empty() ? "" : ", ") + std::string(caption);
    };
    option(b.DigitOn(Dll_StatusOperaciones, 4), "Detalle de los Cheques y Tarjetas de Débito");
    option(b.DigitOn(Dll_StatusOperaciones, 3), "Detalle de las tarjetas de crédito");
    option(b.DigitOn(Dll_StatusOperaciones, 15), "Detallar otras formas de pago");
    if (!options.empty()) lines.push_back("Opciones: " + options);
    return lines;
  }

  TReportTable Select(const TReportRequest& request, TReportProgress& progress) override {
    const TReportBlock& b = request.Block;
    TReportDates day = *request.Dates;
    // Keeps the document source on the same single day that ReadPayments uses, whatever Hasta
    // arrived with.
    day.Hasta = day.Desde;
    TSalesDocumentSource source(b, day, TDocumentSide::Compras);
    source.Kinds = {6, 7};
    TReportTable table;
    if (!source.ReadDocuments(progress)) return table;

    std::map<int, TKindSum> kinds;
    for (const TSalesDocument& d : source.Documents) {
      TKindSum& k = kinds[d.Kind];
      // Count 0 marks a fresh entry: without that test the empty First would sort before any
      // number and never be replaced. Numbers compare as text, so 00012, 00010 and 00015 give
      // First 00010 and Last 00015.
      if (k.Count == 0 || d.Number < k.First) k.First = d.Number;
      if (k.Count == 0 || d.Number > k.Last) k.Last = d.Number;
      ++k.Count;
      k.Base += d.Base * d.Sign();
      k.Tax += d.Tax * d.Sign();
      k.Total += d.Total * d.Sign();
    }
    std::vector<TFormSum> forms;
    // The table gets its columns and rows only after both readings finish; a reading that returns
    // false leaves it empty.
    if (!ReadPayments(b, day, progress, forms)) return table;

    table.GroupLevels = {"Sección"};
    table.Summary = false;
    table.Columns = {{"Concepto", TReportColumnKind::Text, 24},      {"Desde", TReportColumnKind::Text, 10},
                     {"Hasta", TReportColumnKind::Text, 10},         {"Cantidad", TReportColumnKind::Quantity, 8},
                     {"Base imponible", TReportColumnKind::Amount, 13}, {"Impuesto", TReportColumnKind::Amount, 12},
                     {"Total", TReportColumnKind::Amount, 13}};
    for (const int kind : {6, 7}) {
      const auto found = kinds.find(kind);
      if (found == kinds.end()) continue;
      const TKindSum& k = found->second;
      table.AddRow({{kDocuments, ""}}, {{SalesKindAbbreviation(kind), {}},
                                        {k.First, {}},
                                        {k.Last, {}},
                                        {{}, Currency::FromInteger(k.Count)},
                                        {{}, k.Base},
                                        {{}, k.Tax},
                                        {{}, k.Total}});
    }
    for (const TFormSum& f : forms) {
      table.AddRow({{kPayments, ""}},
                   {{f.Name, {}}, {"", {}}, {"", {}}, {{}, Currency::FromInteger(f.Count)}, {}, {}, {{}, f.Amount}});
      for (const auto& [detail, amount] : f.Detail) {
        TReportRow& row = table.AddRow({{kPayments, ""}}, {{"  " + detail, {}}, {}, {}, {}, {}, {}, {{}, amount}});
        // The form's row already holds this amount: cheques of 100 and 50 make a form row of 150,
        // and summing the detail too would double it to 300.
        row.Summed = false;
      }
    }
    return table;
  }

 private:
  // The day's payments (kind 4) of the user asked for, by form in the
  // order of the payment kinds, configured forms after them.
  static bool ReadPayments(const TReportBlock& b, const TReportDates& day, TReportProgress& progress,
                           std::vector<TFormSum>& out) {
    const std::string user = TrimmedText(b.Text(Dll_FilterCodeMarca));
    const bool cheques = b.DigitOn(Dll_StatusOperaciones, 4);
    const bool cards = b.DigitOn(Dll_StatusOperaciones, 3);
    const bool others = b.DigitOn(Dll_StatusOperaciones, 15);
    const int local = std::atoi(TrimmedText(b.Text(Dll_MonedaLocal)).c_str());
    // The day is half open, from its start up to but not including the next: with from 45000, a
    // payment at 45000.99 counts and one at 45001 does not.
    const TDateTime from = SalesDay(day.Desde), to = from + 1;
    std::map<std::pair<int, std::string>, TFormSum> forms;
    nuxtor::TNUXTORTable table;
    OpenReportHistory(table, b, "Scuentasxpagar");
    const int64_t total = table.RecordCount();
    int64_t done = 0;
    for (table.First(); !table.Eof(); table.Next()) {
      // Counts the rows passed, skipped ones too, so the count can reach total. A refusal drops
      // the forms gathered so far, since out is filled only at the end.
      if (!progress.Step(++done, total)) return false;
      const auto field = [&table](const char* name) { return table.FieldByName(name); };
      if (field("FCP_TIPOTRANSACCION")->AsInteger() != 4) continue;
      const TDateTime date = field("FCP_FECHAEMISION")->AsDateTime();
      if (date < from || date >= to) continue;
      if (!user.empty() && field("FCP_USUARIO")->AsInteger() != std::atoi(user.c_str())) continue;
      nuxtor::TField* blob = field("FCP_FORMAPAGO");
      if (blob->IsNull()) continue;
      const AFormadePago payments = DecodeFormasdePago(blob->AsBytes());
      const Currency factor = field("FCP_FACTORCAMBIO")->AsCurrency();
      // A factor of 0 or less leaves the amount as recorded instead of wiping it out: 100 in
      // another currency gives 3650 at factor 36.5 and stays 100 at factor 0.
      const bool convert = field("FCP_MONEDA")->AsInteger() != local && factor > Currency();
      const std::string number = TrimmedText(field("FCP_NUMERO")->AsString());
      for (const RegFormadePago& p : payments) {
        if (p.MontoPago == Currency()) continue;
        const Currency amount = convert ? p.MontoPago * factor : p.MontoPago;
        const bool configured = p.OrigenPago == 1;
        const std::size_t kind = static_cast<std::size_t>(p.TipoPago);
        // Key 100 puts configured forms behind the payment kinds when the map is read in order.
        // With q15 the name joins the key, so "Bono" 30 and "Vale" 20 make two rows; without it
        // they share one row of 50.
        std::pair<int, std::string> key{configured ? 100 : p.TipoPago, ""};
        // A kind beyond the table is called "Otros"; a negative one would become a huge size_t and
        // end there too. The key keeps the kind, so two unknown kinds stay two rows.
        std::string name = kind < C_TipoPago.size() ? C_TipoPago[kind] : std::string("Otros");
        if (configured) {
          name = others ? TrimmedText(p.BancoTarjeta.str()) : std::string("Otras formas de pago");
          if (others) key.second = name;
        }
        TFormSum& f = forms[key];
        f.Name = name;
        ++f.Count;
        f.Amount += amount;
        // A configured form is not listed even when its TipoPago is 1, 2 or 3: its name already
        // has a row with q15.
        const bool listed = (cheques && (p.TipoPago == 1 || p.TipoPago == 2)) || (cards && p.TipoPago == 3);
        if (listed && !configured)
          f.Detail.push_back({TrimmedText(p.BancoTarjeta.str() + " " + p.Detalle.str()) + " (" + number + ")", amount});
      }
    }
    for (auto& [key, form] : forms) out.push_back(std::move(form));
    return true;
  }
};

}  // namespace

std::unique_ptr<TReportContent> MakePurchaseDailyReport() { return std::make_unique<TPurchaseDailyReport>(); }
