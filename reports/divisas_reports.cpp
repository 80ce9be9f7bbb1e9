/*
 * Builds the tables and heading lines of two currency reports from the company's tables and the
 * choices held in the report block. RegisterDivisasReports ties each class to its code. Select
 * scans the period's operations, keeps what passes the filters and adds the rows only at the end,
 * so a stopped run returns an empty table. The summary adds up by currency and section, while the
 * other report keeps a line per payment and sorts them.
 */
#include "reports/divisas_reports.h"

#include <algorithm>
#include <map>

#include "core/document_records.h"
#include "core/text_codec.h"
#include "engine/dataset/nuxtor_table.h"
#include "reports/payment_form_list.h"
#include "reports/runner/product_source.h"
#include "reports/runner/report_content.h"
#include "reports/runner/report_dates.h"
#include "reports/runner/report_rows.h"
#include "reports/runner/report_tables.h"

namespace {

using namespace dll_block;

constexpr const char* kLibrary = "QZDLL25.DLL";

// The currencies of Dll_TitleField2: five characters per entry, the code
// and its "-" (a five-digit code fills the five).
std::vector<int32_t> Currencies(const std::string& text) {
  // The text is cut at fixed steps of five, not at the dashes, because a five-digit code has none:
  // "0840-12345" gives 840 and 12345. Order and repeats are kept.
  std::vector<int32_t> codes;
  for (std::size_t at = 0; at < text.size(); at += 5) {
    std::string chunk = text.substr(at, 5);
    chunk.erase(std::remove(chunk.begin(), chunk.end(), '-'), chunk.end());
    // A chunk holding anything but digits is skipped, and five digits at most always fit int32_t,
    // so stol cannot throw here.
    if (!chunk.empty() && chunk.find_first_not_of("0123456789") == std::string::npos)
      codes.push_back(static_cast<int32_t>(std::stol(chunk)));
  }
  return codes;
}

std::map<int32_t, std::string> CurrencyNames(const TReportBlock& b) {
  // Declared outside the try so that a failure halfway keeps the names read so far; callers fall
  // back to the code when a name is not in the map.
  std::map<int32_t, std::string> names;
  try {
    nuxtor::TNUXTORTable monedas;
    OpenReportMaster(monedas, b, "Smoneda");
    for (monedas.First(); !monedas.Eof(); monedas.Next())
      names[monedas.FieldByName("FM_CODE")->AsInteger()] = RowText(monedas, "FM_DESCRIPCION");
  } catch (const std::exception&) {
    // No currency table: codes alone.
  }
  return names;
}

// A table without the field gives zero instead of an exception, which the factor tests in both
// reports then turn into one.
Currency Amount(nuxtor::TNUXTORTable& t, const char* field) {
  return t.FindField(field) ? t.FieldByName(field)->AsCurrency() : Currency();
}

// PG_CODE and PG_DESCRIPCION of the company's payment forms.
std::vector<std::pair<std::string, std::string>> FormTable(const TReportBlock& b) {
  std::vector<std::pair<std::string, std::string>> table;
  try {
    nuxtor::TNUXTORTable formas;
    OpenReportMaster(formas, b, "SFormasPago");
    for (formas.First(); !formas.Eof(); formas.Next())
      table.emplace_back(RowText(formas, "PG_CODE"), RowText(formas, "PG_DESCRIPCION"));
  } catch (const std::exception&) {
    // No payment-forms table: the built-in forms alone.
  }
  return table;
}

// Lets the row through when no series was asked for or the table has no FTI_SERIE; otherwise the
// texts must be equal.
bool SeriePasses(nuxtor::TNUXTORTable& t, const std::string& serie) {
  return serie.empty() || !t.FindField("FTI_SERIE") || RowText(t, "FTI_SERIE") == serie;
}

// --- Code 16: the currency summary ---

class TResumenDivisasReport : public TReportContent {
 public:
  std::optional<std::pair<std::size_t, std::size_t>> DateFields() const override {
    return std::pair{Dll_FiltroDesde, Dll_FiltroHasta};
  }

  std::vector<std::string> SheetLines(const TReportRequest& request) const override {
    const TReportBlock& b = request.Block;
    std::vector<std::string> lines;
    const std::map<int32_t, std::string> names = CurrencyNames(b);
    std::string monedas;
    for (const int32_t code : Currencies(b.Text(Dll_TitleField2))) {
      const auto found = names.find(code);
      monedas += (monedas.empty() ? "" : ", ") + (found == names.end() ? std::to_string(code) : found->second);
    }
    lines.push_back("Monedas: " + monedas);
    if (!b.Text(Dll_TitleField4).empty()) lines.push_back("Serie: " + b.Text(Dll_TitleField4));
    const char* sections[5] = {"Ventas", "Cuentas x Cobrar", "Compras", "Cuentas x Pagar", "Detallar formas de Pago"};
    std::vector<std::string> options;
    // The flag digits count from 1 and the array from 0, hence i + 1: a Dll_TitleField1 of "10100"
    // lists Ventas and Compras.
    for (std::size_t i = 0; i < 5; ++i)
      if (DigitOn(b.Text(Dll_TitleField1), i + 1)) options.push_back(sections[i]);
    AddOptionsLine(lines, options);
    return lines;
  }

  // Works in three steps: one pass over the operations for sections 1, 3 and the payment forms,
  // one pass over each ledger for sections 2 and 4, then the rows from the sums.
  TReportTable Select(const TReportRequest& request, TReportProgress& progress) override {
    const TReportBlock& b = request.Block;
    TReportTable table;
    if (!request.Dates) return table;
    const std::vector<int32_t> codes = Currencies(b.Text(Dll_TitleField2));
    const std::string sections = b.Text(Dll_TitleField1), serie = b.Text(Dll_TitleField4);
    // An empty currency list wants nothing, so it leads to an empty report, not to one of all
    // currencies.
    const auto wanted = [&codes](int32_t code) { return std::find(codes.begin(), codes.end(), code) != codes.end(); };
    struct TSum {
      Currency Count, Amount, Local;
    };
    // currency → section → sums
    std::map<int32_t, std::map<int, TSum>> sums;
    // currency → payment form → sums (section 5)
    std::map<int32_t, std::map<std::string, TSum>> by_form;
    const bool forms_on = DigitOn(sections, 5);
    const std::vector<TPaymentForm> forms = forms_on ? TPaymentFormList::AllForms(6, FormTable(b), "Apartados")
                                                     : std::vector<TPaymentForm>{};
    // A payment whose origin and type are not listed still gets a line, named for example "Forma
    // 12", so its money is not lost from the detail.
    const auto form_name = [&forms](int origen, int64_t tipo) {
      for (const TPaymentForm& f : forms)
        if (f.Origen == origen && f.Tipo == tipo) return f.Name;
      return std::string("Forma ") + std::to_string(tipo);
    };
    int64_t done = 0;
    nuxtor::TNUXTORTable headers;
    // The operations are read only when a chosen section needs them. If the period table does not
    // open, the ledgers below still get their turn.
    if ((DigitOn(sections, 1) || DigitOn(sections, 3) || forms_on) && OpenPeriodTable(headers, b, "SOperacionInv")) {
      for (headers.First(); !headers.Eof(); headers.Next()) {
        if (!progress.Step(++done, -1)) return table;
        if (!RowVisible(headers, "FTI_VISIBLE") || headers.FieldByName("FTI_STATUS")->AsInteger() != 1) continue;
        const int32_t kind = headers.FieldByName("FTI_TIPO")->AsInteger();
        // Kinds 11 and 12 feed section 1, kinds 6 and 7 section 3; any other kind becomes 0 and is
        // left out. Kinds 12 and 7 are the ones subtracted further down.
        const int section = kind == 11 || kind == 12 ? 1 : kind == 6 || kind == 7 ? 3 : 0;
        if (section == 0) continue;
        const int32_t moneda = headers.FieldByName("FTI_MONEDA")->AsInteger();
        if (!wanted(moneda) || !InReportDays(*request.Dates, RowDay(headers, "FTI_FECHAEMISION"))) continue;
        if (!SeriePasses(headers, serie)) continue;
        const bool minus = kind == 12 || kind == 7;
        const Currency net = Amount(headers, "FTI_TOTALNETO");
        Currency factor = Amount(headers, "FTI_FACTORCAMBIO");
        // A zero, negative or absent factor counts as one, so the local amount then equals the
        // document's.
        if (factor <= Currency()) factor = kUno;
        // The invoices' payment lines, in the document's currency.
        if (forms_on && kind == 11 && headers.FindField("FTI_FORMADEPAGO")) {
          // Gathered before the section test below, so the payment forms are complete even when
          // Ventas itself is not chosen. Count is the number of payment lines here, not of
          // documents.
          for (const RegFormadePago& p : DecodeFormasdePago(headers.FieldByName("FTI_FORMADEPAGO")->AsBytes())) {
            if (p.MontoPago == Currency()) continue;
            TSum& f = by_form[moneda][form_name(p.OrigenPago, p.TipoPago)];
            f.Count += kUno;
            f.Amount += p.MontoPago;
            f.Local += (p.MontoPago * factor).RoundTo(4);
          }
        }
        if (!DigitOn(sections, static_cast<std::size_t>(section))) continue;
        // The subtracting kinds take back their count too. At factor 36.5, a kind 11 of 100 and a
        // kind 12 of 20 leave 0 documents, 80 in the currency and 3650 - 730 = 2920 local.
        TSum& s = sums[moneda][section];
        s.Count += minus ? -kUno : kUno;
        s.Amount += minus ? -net : net;
        const Currency local = (net * factor).RoundTo(4);
        s.Local += minus ? -local : local;
      }
    }
    // Open receivables and payables in each currency.
    const auto ledger = [&](int section, const char* name, const std::string& prefix) {
      // The prefix completes the field names, so one body serves both ledgers. The loop tests
      // neither the report days nor the series: each visible row with a balance above zero in a
      // chosen currency counts.
      if (!DigitOn(sections, static_cast<std::size_t>(section))) return;
      nuxtor::TNUXTORTable rows;
      if (!OpenPeriodTable(rows, b, name)) return;
      for (rows.First(); !rows.Eof(); rows.Next()) {
        if (!RowVisible(rows, (prefix + "VISIBLE").c_str())) continue;
        const int32_t moneda = rows.FindField((prefix + "MONEDA").c_str())
                                   ? rows.FieldByName((prefix + "MONEDA").c_str())->AsInteger()
                                   : 0;
        // SALDODOCUMENTO is added as the local balance and SALDOMONEDAEXT as the one in the
        // currency; both are used as stored, with no factor applied.
        const Currency local = Amount(rows, (prefix + "SALDODOCUMENTO").c_str());
        if (!wanted(moneda) || local <= Currency()) continue;
        TSum& s = sums[moneda][section];
        s.Count += kUno;
        s.Amount += Amount(rows, (prefix + "SALDOMONEDAEXT").c_str());
        s.Local += local;
      }
    };
    ledger(2, "Scuentasxcobrar", "FCC_");
    ledger(4, "Scuentasxpagar", "FCP_");
    // Creates an empty entry for a currency that has payment lines but no section sums. The loop
    // that writes the rows walks sums, so without this those payment lines would not be printed.
    for (const auto& [moneda, entries] : by_form) (void)sums[moneda];
    if (sums.empty()) return table;
    const std::map<int32_t, std::string> names = CurrencyNames(b);
    const char* titles[5] = {"Ventas", "Cuentas x Cobrar", "Compras", "Cuentas x Pagar", "Formas de Pago"};
    table.Columns = {{"Concepto", TReportColumnKind::Text, 24},
                     {"Documentos", TReportColumnKind::Quantity, 10},
                     {"Monto en la moneda", TReportColumnKind::Amount, 16},
                     {"Monto en moneda local", TReportColumnKind::Amount, 16}};
    table.GroupLevels = {"Moneda"};
    for (const auto& [moneda, by_section] : sums) {
      const auto found = names.find(moneda);
      const TReportGroupKey key{std::to_string(moneda), found == names.end() ? std::string() : found->second};
      for (const auto& [section, s] : by_section)
        table.AddRow({key}, {{titles[section - 1], {}}, {{}, s.Count}, {{}, s.Amount}, {{}, s.Local}});
      // The payment lines repeat the sales: notes, out of the sums.
      const auto forms_here = by_form.find(moneda);
      if (forms_here != by_form.end())
        for (const auto& [name, f] : forms_here->second)
          table.AddRow({key}, {{"  " + name, {}}, {{}, f.Count}, {{}, f.Amount}, {{}, f.Local}}).Summed = false;
    }
    return table;
  }
};

// --- Code 17: sales or purchases by currency ---

class TDivisasReport : public TReportContent {
 public:
  std::optional<std::pair<std::size_t, std::size_t>> DateFields() const override {
    return std::pair{Dll_FiltroDesde, Dll_FiltroHasta};
  }

  std::vector<std::string> SheetLines(const TReportRequest& request) const override {
    const TReportBlock& b = request.Block;
    std::vector<std::string> lines;
    std::string forms;
    for (const TPaymentForm& f : Forms(b)) forms += (forms.empty() ? "" : ", ") + f.Name;
    lines.push_back("Formas de pago: " + forms);
    // A first digit of '7' means purchases and anything else sales. Select and Forms make the same
    // test, and the three must agree.
    const bool sales = b.Digit(Dll_TitleField1, 1) != '7';
    if (!b.Text(Dll_TitleField2).empty())
      lines.push_back(std::string(sales ? "Cliente: " : "Proveedor: ") + b.Text(Dll_TitleField2));
    if (!b.Text(Dll_TitleField4).empty()) lines.push_back("Serie: " + b.Text(Dll_TitleField4));
    std::vector<std::string> options;
    if (DigitOn(b.Text(Dll_TitleField1), 3)) options.push_back("Agrupar x Moneda");
    if (DigitOn(b.Text(Dll_TitleField1), 4)) options.push_back("Incluir descripción");
    AddOptionsLine(lines, options);
    return lines;
  }

  // Turns each accepted document into a line per payment, plus one for its open balance and one
  // for FTI_VUELTO. The lines are collected, sorted, and only then written as grouped rows.
  TReportTable Select(const TReportRequest& request, TReportProgress& progress) override {
    const TReportBlock& b = request.Block;
    TReportTable table;
    if (!request.Dates) return table;
    const std::string flags = b.Text(Dll_TitleField1);
    const bool sales = b.Digit(Dll_TitleField1, 1) != '7';
    const bool by_currency = DigitOn(flags, 3), description = DigitOn(flags, 4);
    const std::vector<TPaymentForm> forms = Forms(b);
    const std::string party = AnsiUpperCase(b.Text(Dll_TitleField2)), document = b.Text(Dll_TitleField3);
    const std::string serie = b.Text(Dll_TitleField4), local_code = b.Text(Dll_MonedaLocal);
    // Answers a position in forms, not a form code; -1 marks a form that was not ticked, and add
    // drops it. The position later orders the lines and builds the group key.
    const auto form_of = [&forms](int origen, int64_t tipo) -> int {
      for (std::size_t i = 0; i < forms.size(); ++i)
        if (forms[i].Origen == origen && forms[i].Tipo == tipo) return static_cast<int>(i);
      return -1;
    };
    struct TLine {
      int Form = 0;
      std::string Currency_, Document, Date, Party, Description;
      Currency Amount, Factor, Local;
      int64_t Day = 0;
    };
    std::vector<TLine> lines;
    nuxtor::TNUXTORTable headers;
    if (forms.empty() || !OpenPeriodTable(headers, b, "SOperacionInv")) return table;
    int64_t done = 0;
    for (headers.First(); !headers.Eof(); headers.Next()) {
      if (!progress.Step(++done, -1)) return table;
      if (!RowVisible(headers, "FTI_VISIBLE") || headers.FieldByName("FTI_STATUS")->AsInteger() != 1) continue;
      if (headers.FieldByName("FTI_TIPO")->AsInteger() != (sales ? 11 : 6)) continue;
      const int64_t day = RowDay(headers, "FTI_FECHAEMISION");
      if (!InReportDays(*request.Dates, day)) continue;
      const std::string responsable = RowText(headers, "FTI_RESPONSABLE");
      if (!party.empty() && AnsiUpperCase(responsable) != party) continue;
      if (!document.empty() && RowText(headers, "FTI_AUTOINCREMENT") != document) continue;
      if (!SeriePasses(headers, serie)) continue;
      Currency factor = Amount(headers, "FTI_FACTORCAMBIO");
      if (factor <= Currency()) factor = kUno;
      const std::string moneda = RowText(headers, "FTI_MONEDA");
      // An empty currency, the local code and "0" all mean a local document, which is then
      // multiplied by one whatever factor its header holds.
      const bool foreign_document = !moneda.empty() && moneda != local_code && moneda != "0";
      TLine base;
      base.Document = RowText(headers, "FTI_DOCUMENTO");
      base.Day = day;
      base.Date = DayText(day);
      base.Party = responsable;
      base.Description = description && headers.FindField("FTI_PERSONACONTACTO") ? RowText(headers, "FTI_PERSONACONTACTO") : "";
      const auto add = [&](int form, const std::string& currency, Currency amount, Currency local) {
        if (form < 0 || amount == Currency()) return;
        TLine l = base;
        l.Form = form;
        l.Currency_ = currency.empty() ? local_code : currency;
        l.Amount = amount;
        l.Local = local;
        // Derived back from the two amounts so that the row agrees with itself: 100 against 3650
        // local gives 36.5.
        l.Factor = amount == Currency() ? kUno : (local / amount).RoundTo(4);
        lines.push_back(std::move(l));
      };
      const Currency doc_factor = foreign_document ? factor : kUno;
      if (headers.FindField("FTI_FORMADEPAGO")) {
        const AFormadePago pagos = DecodeFormasdePago(headers.FieldByName("FTI_FORMADEPAGO")->AsBytes());
        for (const RegFormadePago& p : pagos) {
          if (p.MontoPago == Currency()) continue;
          const std::string currency = Trimmed(std::string(p.CodeMoneda));
          // A payment in another currency shows MontoBsViejos as its amount, while the local
          // figure still comes from MontoPago. In a local document, MontoPago 3650 and
          // MontoBsViejos 100 print as 100, factor 36.5, local 3650.
          const bool foreign = !currency.empty() && currency != local_code;
          const Currency local = (p.MontoPago * doc_factor).RoundTo(4);
          add(form_of(p.OrigenPago, p.TipoPago), currency, foreign ? p.MontoBsViejos : local, local);
        }
      }
      const Currency saldo = Amount(headers, "FTI_SALDOOPERACION");
      // The balance is treated as a payment form of its own, origin 2 and type 90, so it prints
      // only when that form is ticked and the balance is not zero. FTI_VUELTO follows the same
      // path below.
      add(form_of(2, 90), moneda, saldo, (saldo * doc_factor).RoundTo(4));
      const Currency vuelto = Amount(headers, "FTI_VUELTO");
      add(form_of(2, TPaymentFormList::kVuelto), moneda, vuelto, (vuelto * doc_factor).RoundTo(4));
    }
    // The form comes first because it is the outer group, then the currency when it is the inner
    // one. Documents compare as text, so "10" comes before "9", and lines that tie keep the order
    // they were read in.
    std::stable_sort(lines.begin(), lines.end(), [by_currency](const TLine& x, const TLine& y) {
      if (x.Form != y.Form) return x.Form < y.Form;
      if (by_currency && x.Currency_ != y.Currency_) return x.Currency_ < y.Currency_;
      if (x.Day != y.Day) return x.Day < y.Day;
      return x.Document < y.Document;
    });
    table.Columns = {{"Documento", TReportColumnKind::Text, 12}, {"Fecha", TReportColumnKind::Text, 10},
                     {sales ? "Cliente" : "Proveedor", TReportColumnKind::Text, 12}};
    // The optional column sits here and again in the cells below; both must keep the same place or
    // the values shift under the wrong headings.
    if (description) table.Columns.push_back({"Descripción", TReportColumnKind::Text, 24});
    table.Columns.push_back({"Moneda", TReportColumnKind::Text, 6});
    table.Columns.push_back({"Monto", TReportColumnKind::Amount, 14});
    table.Columns.push_back({"Factor", TReportColumnKind::Amount, 10});
    table.Columns.push_back({"Monto local", TReportColumnKind::Amount, 14});
    table.GroupLevels = {"Forma de pago"};
    if (by_currency) table.GroupLevels.push_back("Moneda");
    for (const TLine& l : lines) {
      // Adding 1000 gives keys of equal length, so they keep the forms' order even when compared
      // as text: "1002" precedes "1010", while "2" would follow "10".
      std::vector<TReportGroupKey> keys = {{std::to_string(1000 + l.Form), forms[static_cast<std::size_t>(l.Form)].Name}};
      if (by_currency) keys.push_back({l.Currency_, {}});
      std::vector<TReportCell> cells = {{l.Document, {}}, {l.Date, {}}, {l.Party, {}}};
      if (description) cells.push_back({l.Description, {}});
      cells.push_back({l.Currency_, {}});
      cells.push_back({{}, l.Amount});
      cells.push_back({{}, l.Factor});
      cells.push_back({{}, l.Local});
      table.AddRow(std::move(keys), std::move(cells));
    }
    return table;
  }

 private:
  static std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
  }
  // The forms ticked in the user's file of the option, which the run saved
  // just before, in its order.
  static std::vector<TPaymentForm> Forms(const TReportBlock& b) {
    const int option = b.Digit(Dll_TitleField1, 1) == '7' ? 7 : 6;
    TPaymentFormList list;
    list.Load(option, b.Text(Dll_ActiveUser), {}, "");
    // Keeps the order of the loaded list, on which form_of's positions rest.
    std::vector<TPaymentForm> forms;
    for (const TPaymentForm& f : list.Entries())
      if (f.Ticked) forms.push_back(f);
    return forms;
  }
};

}  // namespace

// Each call of a factory makes a new report object, and the classes hold no fields, so nothing
// carries over between runs.
void RegisterDivisasReports() {
  RegisterReportContent(kLibrary, 16, [] { return std::make_unique<TResumenDivisasReport>(); });
  RegisterReportContent(kLibrary, 17, [] { return std::make_unique<TDivisasReport>(); });
}
