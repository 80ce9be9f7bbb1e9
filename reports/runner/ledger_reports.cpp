// Codes 1 to 5 of the customers and suppliers: the account statement, the
// open items, the due-date analysis (with and without its documents) and
// the collections or payments.
#include <QDate>
#include <algorithm>
#include <unordered_map>
#include <limits>
#include <map>
#include <utility>

#include "core/document_kinds.h"
#include "core/document_records.h"
#include "reports/runner/customer_reports.h"
#include "reports/runner/ledger_source.h"
#include "reports/runner/report_dates.h"

namespace {

using namespace dll_block;
using K = TReportColumnKind;

// Cuts the memo at its first CR or LF, so a memo of several lines fills one cell of the statement.
// A memo without a break comes back whole, and one that begins with a break gives empty text.
std::string FirstLine(const std::string& memo) {
  const std::size_t end = memo.find_first_of("\r\n");
  return end == std::string::npos ? memo : memo.substr(0, end);
}

// Builds the group key that the reports share: the party's code as the key, its name as the
// heading, with fiscal number and phone appended after two spaces where they are filled in. Rows
// of one party must get the same key, so callers build it from the same TLedgerParty.
TReportGroupKey PartyKey(const TLedgerParty& p) {
  // The header prints the key, then this.
  std::string heading = p.Name;
  if (!p.Rif.empty()) heading += "  " + p.Rif;
  if (!p.Phone.empty()) heading += "  " + p.Phone;
  return {p.Code, heading};
}

// The day that overdue days are counted from, as a Julian day number so that two dates subtract to
// a count of days. It is the system date held in the block, read in the block's own date format;
// the computer's date is used only when that text does not parse.
int64_t WorkingDay(const TReportBlock& b) {
  return ParseReportDate(b.Text(Dll_FechaSistema), b.Text(Dll_ActualFormatoFecha), b.Flag(Dll_FechaInglesActivada))
      .value_or(QDate::currentDate().toJulianDay());
}

// Share of part in whole, rounded to two decimals. A zero whole gives zero instead of a division
// by zero, which can happen when debits and credit notes cancel out. MulDiv takes the
// multiplication and the division together, so rounding is left to the end.
Currency Percent(Currency part, Currency whole) {
  return whole == Currency() ? Currency() : Currency::MulDiv(part, kCien, whole).RoundTo(2);
}

// One class serves the whole family of codes: Select loads the parties, then branches on code_ to
// a builder that fetches the ledger rows, puts them in party order and fills a table. Amounts and
// balances are asked of TLedgerSource, so the builders only decide signs, columns and grouping.
class TLedgerReport : public TReportContent {
 public:
  explicit TLedgerReport(int code) : code_(code) {}

  // Whatever their names say, these two block fields carry the start and the end of the period for
  // these reports. OpenRows reads the same two to learn which bounds the user typed.
  std::optional<std::pair<std::size_t, std::size_t>> DateFields() const override {
    return std::pair{Dll_TitleCliente, Dll_FilterCliente};
  }

  std::vector<std::string> SheetLines(const TReportRequest& r) const override {
    const TReportBlock& b = r.Block;
    std::vector<std::string> options;
    if (b.Flag(Dll_IncludeSeriales)) options.push_back("Incluir el detalle del documento");
    if (b.Flag(Dll_IncludeTallas)) options.push_back("Cada uno en una página aparte");
    if (code_ == 1 && b.DigitOn(Dll_StatusOperaciones, 5)) options.push_back("Calcular Saldo Anterior");
    if (code_ == 3 || code_ == 4) {
      options.push_back(b.Flag(Dll_IncludeCosto) ? "Cuentas por Vencer" : "Cuentas Vencidas");
      if (b.DigitOn(Dll_StatusOperaciones, 3)) options.push_back("Consolidado");
    }
    if (b.DigitOn(Dll_StatusOperaciones, 7)) options.push_back("Imprimir encabezado sólo primera página");
    std::vector<std::string> lines = TLedgerSource(b).SheetLines(options);
    std::string kinds = Kinds(b);
    // Goes in just before the last line of the sheet, so it relies on TLedgerSource::SheetLines
    // having returned at least one line.
    if (!kinds.empty()) lines.insert(lines.end() - 1, "Tipos: " + kinds);
    return lines;
  }

  TReportTable Select(const TReportRequest& r, TReportProgress& progress) override {
    TLedgerSource source(r.Block);
    const std::vector<TLedgerParty> parties = source.Parties(progress);
    // A cancelled run returns an empty table. The builders repeat this test after fetching rows,
    // because a cancelled fetch may have left them incomplete.
    if (progress.Cancelled()) return {};
    switch (code_) {
      case 1: return Statement(source, parties, r, progress);
      case 2: return Open(source, parties, r, progress);
      case 3:
      case 4: return Aging(source, parties, r, progress);
      // Codes other than 1 to 4 end here, not only 5; nothing in this class rejects an unknown
      // code.
      default: return Payments(source, parties, r, progress);
    }
  }

 private:
  // Lists the document kinds switched on in the block. Digits count from 1 and names from 0, so
  // digit 1 stands for "Facturas" and digit 8 for "Abono Apartados"; the order of the names must
  // follow the digits. With all eight on the result is empty, and SheetLines then prints no
  // "Tipos" line.
  static std::string Kinds(const TReportBlock& b) {
    const char* names[] = {"Facturas", "Notas de Débito", "Cheques Devueltos", "Giros",
                           "Notas de Crédito", "Pagos", "Adelantos", "Abono Apartados"};
    std::string on;
    bool all = true;
    for (int i = 0; i < 8; ++i) {
      if (b.DigitOn(Dll_Operaciones, i + 1)) {
        on += (on.empty() ? "" : ", ") + std::string(names[i]);
      } else {
        all = false;
      }
    }
    return all ? std::string() : on;
  }

  // Maps a party code to its record without copying it. The pointers go into the caller's vector,
  // so that vector must outlive the index and must not be resized while the index is in use.
  static std::unordered_map<std::string, const TLedgerParty*> Index(const std::vector<TLedgerParty>& parties) {
    std::unordered_map<std::string, const TLedgerParty*> index;
    for (const TLedgerParty& p : parties) index[p.Code] = &p;
    return index;
  }

  // Rows of one party after each other, parties in the report's order,
  // then by `key` within the party (each row's party looked up once).
  template <typename Key>
  static void Order(std::vector<TLedgerRow>& rows, const std::vector<TLedgerParty>& parties, Key key) {
    std::unordered_map<std::string, std::size_t> order;
    for (std::size_t i = 0; i < parties.size(); ++i) order.emplace(parties[i].Code, i);
    std::vector<std::size_t> position(rows.size()), sorted(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const auto found = order.find(rows[i].Party);
      position[i] = found == order.end() ? parties.size() : found->second;
      sorted[i] = i;
    }
    std::stable_sort(sorted.begin(), sorted.end(), [&](std::size_t a, std::size_t b) {
      if (position[a] != position[b]) return position[a] < position[b];
      return key(rows[a]) < key(rows[b]);
    });
    std::vector<TLedgerRow> out;
    out.reserve(rows.size());
    // The rows are moved from here on, so this must come after the sort, whose comparison still
    // reads them through key.
    for (const std::size_t i : sorted) out.push_back(std::move(rows[i]));
    rows = std::move(out);
  }

  TReportTable Statement(const TLedgerSource& s, const std::vector<TLedgerParty>& parties, const TReportRequest& r,
                         TReportProgress& progress) {
    const TReportBlock& b = r.Block;
    // Fetched without date limits, since movements before the period are needed for the opening
    // balance. The period is applied in the loop below.
    std::vector<TLedgerRow> rows = s.Rows(parties, false, TLedgerDate::Emission, std::nullopt, true, progress);
    if (progress.Cancelled()) return {};
    Order(rows, parties, [](const TLedgerRow& x) { return std::pair{x.Emission, x.Unique}; });
    const bool opening = b.DigitOn(Dll_StatusOperaciones, 5);
    TReportTable table;
    table.Columns = {{"Fecha", K::Text, 10},   {"Tipo", K::Text, 6},     {"Número", K::Text, 12},
                     {"Descripción", K::Text, 28}, {"Vence", K::Text, 10}, {"Débitos", K::Amount, 14},
                     {"Créditos", K::Amount, 14},  {"Saldo", K::Text, 14}};
    table.GroupLevels = {s.Clientes() ? "Cliente" : "Proveedor"};
    const auto index = Index(parties);
    std::string party;
    Currency balance;
    bool any = false;
    // Writes the closing balance of the current party, and nothing if no line of it was printed.
    // It captures party and balance by reference, so it must run before they are reset for the
    // next party.
    const auto close = [&] {
      if (!any) return;
      std::vector<TReportCell> note(table.Columns.size());
      note[3].Text = "Saldo final";
      note[7].Text = s.Money(balance);
      table.AddRow({PartyKey(*index.at(party))}, std::move(note)).Summed = false;
    };
    for (const TLedgerRow& row : rows) {
      if (row.Party != party) {
        close();
        party = row.Party;
        balance = Currency();
        any = false;
      }
      const Currency amount = s.ShownAmount(row);
      const Currency signed_amount = TLedgerSource::Debit(row.Kind) ? amount : -amount;
      // Earlier movements are not printed but do move the balance. For example, an earlier invoice
      // of 100 and payment of 40 leave 60; an invoice of 50 inside the period then shows 110 with
      // the opening balance on.
      if (r.Dates && row.Emission < r.Dates->Desde) {
        balance += signed_amount;
        continue;
      }
      if (r.Dates && row.Emission > r.Dates->Hasta) continue;
      const TReportGroupKey key = PartyKey(*index.at(row.Party));
      if (!any) {
        any = true;
        if (opening) {
          std::vector<TReportCell> note(table.Columns.size());
          note[3].Text = "Saldo anterior";
          note[7].Text = s.Money(balance);
          table.AddRow({key}, std::move(note)).Summed = false;
        } else {
          // Without the opening balance the running figure starts from zero at the first printed
          // line, so the 50 of that example shows as 50 and "Saldo final" covers the period alone.
          balance = Currency();
        }
      }
      balance += signed_amount;
      const bool debit = TLedgerSource::Debit(row.Kind);
      table.AddRow({key}, {{LedgerDayText(row.Emission), {}},
                           {s.KindName(row), {}},
                           {row.Number, {}},
                           {FirstLine(row.Memo), {}},
                           {LedgerDayText(row.Due), {}},
                           {{}, debit ? amount : Currency()},
                           {{}, debit ? Currency() : amount},
                           {s.Money(balance), {}}});
    }
    // The loop closes a party only when the next one begins, so the last party needs its own call.
    close();
    return table;
  }

  // Open debit rows (and credit notes still to apply) of the parties.
  std::vector<TLedgerRow> OpenRows(const TLedgerSource& s, const std::vector<TLedgerParty>& parties,
                                   const TReportRequest& r, TReportProgress& progress) const {
    // Due dates bound the items only where the user typed them: an open
    // item due after the period is still owed.
    std::optional<TReportDates> dates = r.Dates;
    // An untyped bound is widened to the limit of the type rather than left at the period's value.
    // With only the end typed, items due long before the period still come in.
    if (dates && r.Block.Text(Dll_TitleCliente).empty()) dates->Desde = std::numeric_limits<int64_t>::min();
    if (dates && r.Block.Text(Dll_FilterCliente).empty()) dates->Hasta = std::numeric_limits<int64_t>::max();
    std::vector<TLedgerRow> rows = s.Rows(parties, false, TLedgerDate::Due, dates, true, progress);
    // Drops settled rows, whose shown balance is zero or less, and credits other than credit
    // notes. Kind 5 is a credit note on both sides of the ledger, kind 7 only for customers.
    std::erase_if(rows, [&s](const TLedgerRow& row) {
      const bool credit_note = row.Kind == 5 || (row.Kind == 7 && s.Clientes());
      return s.ShownBalance(row) <= Currency() || (!TLedgerSource::Debit(row.Kind) && !credit_note);
    });
    return rows;
  }

  // Credit notes count against the debt: an invoice with 100 pending and a credit note with 30
  // pending give a total of 70.
  static Currency SignedBalance(const TLedgerSource& s, const TLedgerRow& row) {
    const Currency balance = s.ShownBalance(row);
    return TLedgerSource::Debit(row.Kind) ? balance : -balance;
  }

  TReportTable Open(const TLedgerSource& s, const std::vector<TLedgerParty>& parties, const TReportRequest& r,
                    TReportProgress& progress) {
    std::vector<TLedgerRow> rows = OpenRows(s, parties, r, progress);
    if (progress.Cancelled()) return {};
    Order(rows, parties, [](const TLedgerRow& x) { return std::pair{x.Due, x.Unique}; });
    const int64_t today = WorkingDay(r.Block);
    TReportTable table;
    table.Columns = {{"Fecha", K::Text, 10},       {"Tipo", K::Text, 16},  {"Número", K::Text, 12},
                     {"Vence", K::Text, 10},       {"Días", K::Integer, 6}, {"Monto", K::Amount, 14},
                     {"Saldo", K::Amount, 14}};
    table.GroupLevels = {s.Clientes() ? "Cliente" : "Proveedor"};
    const auto index = Index(parties);
    for (const TLedgerRow& row : rows) {
      const bool debit = TLedgerSource::Debit(row.Kind);
      // Zero when the item has no due date, is due today or is not yet due; due 12 days ago gives
      // 12. Credit notes show zero in the column whatever their date.
      const int64_t days = row.Due > 0 && today > row.Due ? today - row.Due : 0;
      table.AddRow({PartyKey(*index.at(row.Party))},
                   {{LedgerDayText(row.Emission), {}},
                    {s.KindName(row) + (debit ? "" : " (Pendientes)"), {}},
                    {row.Number, {}},
                    {LedgerDayText(row.Due), {}},
                    {{}, Currency::FromInteger(debit ? days : 0)},
                    {{}, debit ? s.ShownAmount(row) : -s.ShownAmount(row)},
                    {{}, SignedBalance(s, row)}});
    }
    return table;
  }

  TReportTable Aging(const TLedgerSource& s, const std::vector<TLedgerParty>& parties, const TReportRequest& r,
                     TReportProgress& progress) {
    const TReportBlock& b = r.Block;
    std::vector<TLedgerRow> rows = OpenRows(s, parties, r, progress);
    if (progress.Cancelled()) return {};
    Order(rows, parties, [](const TLedgerRow& x) { return std::pair{x.Due, x.Unique}; });
    const std::array<int, 3> limits = LedgerBrackets(b);
    const bool ahead = b.Flag(Dll_IncludeCosto);  // "Cuentas por Vencer"
    const bool consolidated = b.DigitOn(Dll_StatusOperaciones, 3);
    const int64_t today = WorkingDay(b);
    // Picks the column for a row. With limits 30, 60 and 90, an item 45 days overdue goes to
    // column 2 and one 91 days overdue to column 4. An item due today counts as not overdue, yet
    // falls in column 1 when looking ahead. Rows without a due date go to column 0.
    const auto bracket = [&](const TLedgerRow& row) {
      // Overdue days, or days until due; column 0 the other side.
      const int64_t days = ahead ? row.Due - today : today - row.Due;
      if (row.Due == 0 || days < (ahead ? 0 : 1)) return 0;
      if (days <= limits[0]) return 1;
      if (days <= limits[1]) return 2;
      if (days <= limits[2]) return 3;
      return 4;
    };
    const std::string l1 = std::to_string(limits[0]), l2 = std::to_string(limits[1]), l3 = std::to_string(limits[2]);
    TReportTable table;
    const bool detail = code_ == 4;
    table.Columns = {{detail ? "Documento" : (s.Clientes() ? "Cliente" : "Proveedor"), K::Text, detail ? 24 : 40}};
    if (detail) table.Columns.push_back({"Vence", K::Text, 10});
    table.Columns.push_back({ahead ? "Vencido" : "Por vencer", K::Amount, 13});
    // The headings follow the limits: 30, 60 and 90 give "1 a 30", "31 a 60", "61 a 90" and "Más
    // de 90". The six amount columns must keep the order of the arrays below, where 0 to 4 are the
    // brackets and 5 is the total.
    table.Columns.push_back({"1 a " + l1, K::Amount, 13});
    table.Columns.push_back({std::to_string(limits[0] + 1) + " a " + l2, K::Amount, 13});
    table.Columns.push_back({std::to_string(limits[1] + 1) + " a " + l3, K::Amount, 13});
    table.Columns.push_back({"Más de " + l3, K::Amount, 13});
    table.Columns.push_back({"Total", K::Amount, 14});
    const std::size_t first = detail ? 2 : 1;
    const auto index = Index(parties);
    std::array<Currency, 6> totals{};
    const auto cells = [&](const std::string& text, const std::string& due, const std::array<Currency, 6>& values) {
      std::vector<TReportCell> out = {{text, {}}};
      if (detail) out.push_back({due, {}});
      for (const Currency v : values) out.push_back({{}, v});
      return out;
    };
    if (detail) {
      table.GroupLevels = {s.Clientes() ? "Cliente" : "Proveedor"};
      for (const TLedgerRow& row : rows) {
        std::array<Currency, 6> v{};
        const Currency balance = SignedBalance(s, row);
        v[static_cast<std::size_t>(bracket(row))] = balance;
        v[5] = balance;
        for (std::size_t i = 0; i < 6; ++i) totals[i] += v[i];
        const TReportGroupKey key =
            consolidated ? TReportGroupKey{"Consolidado", ""} : PartyKey(*index.at(row.Party));
        table.AddRow({key}, cells(s.KindName(row) + " " + row.Number, LedgerDayText(row.Due), v));
      }
    } else {
      std::vector<std::pair<std::string, std::array<Currency, 6>>> per_party;
      for (const TLedgerRow& row : rows) {
        const std::string who = consolidated ? "Consolidado" : row.Party + " " + index.at(row.Party)->Name;
        // Comparing with the last entry is enough because Order has put a party's rows together.
        // When consolidated, the name never changes and a single entry takes the whole ledger.
        if (per_party.empty() || per_party.back().first != who) per_party.push_back({who, {}});
        const Currency balance = SignedBalance(s, row);
        per_party.back().second[static_cast<std::size_t>(bracket(row))] += balance;
        per_party.back().second[5] += balance;
      }
      for (const auto& [who, v] : per_party) {
        for (std::size_t i = 0; i < 6; ++i) totals[i] += v[i];
        table.AddRow({}, cells(who, {}, v));
      }
    }
    // With no rows there is nothing to take a share of, so the percentage row is left out too.
    if (table.Rows.empty()) return table;
    std::array<Currency, 6> percents{};
    for (std::size_t i = 0; i < 6; ++i) percents[i] = Percent(totals[i], totals[5]);
    std::vector<TReportGroupKey> share_group;
    // The table by document has one group level, so the percentage row needs a group of its own or
    // it would fall under the last party. The table by party has no levels and takes no key.
    if (detail) share_group.push_back({"%", "del total"});
    TReportRow& share = table.AddRow(std::move(share_group), cells("% del total", {}, percents));
    share.Summed = share.Detail = false;
    (void)first;
    return table;
  }

  TReportTable Payments(const TLedgerSource& s, const std::vector<TLedgerParty>& parties, const TReportRequest& r,
                        TReportProgress& progress) {
    const TReportBlock& b = r.Block;
    std::vector<TLedgerRow> rows = s.Rows(parties, false, TLedgerDate::Emission, r.Dates, true, progress);
    if (progress.Cancelled()) return {};
    // Keeps what was collected or paid: kinds 4 and 6 on both sides, and 9 and 11 for customers
    // only.
    std::erase_if(rows, [&s](const TLedgerRow& row) {
      const bool payment = row.Kind == 4 || row.Kind == 6 || (s.Clientes() && (row.Kind == 9 || row.Kind == 11));
      return !payment;
    });
    Order(rows, parties, [](const TLedgerRow& x) { return std::pair{x.Emission, x.Unique}; });
    TReportTable table;
    table.Columns = {{"Fecha", K::Text, 10},      {"Recibo", K::Text, 12},  {s.Clientes() ? "Cliente" : "Proveedor", K::Text, 24},
                     {"Documentos", K::Text, 16}, {"Monto", K::Amount, 14}, {"Retenido", K::Amount, 14},
                     {"Neto", K::Amount, 14}};
    table.GroupLevels = {s.Clientes() ? "Cliente" : "Proveedor"};
    const auto index = Index(parties);
    std::map<std::string, Currency> per_kind;
    std::vector<std::string> kind_order;
    // Adds to the total of a payment form and notes its first appearance, so the totals print in
    // that order rather than alphabetically as the map would give. The lookup has to come before
    // the += because operator[] creates the entry.
    const auto count = [&](const std::string& kind, Currency amount) {
      if (per_kind.find(kind) == per_kind.end()) kind_order.push_back(kind);
      per_kind[kind] += amount;
    };
    const bool lines = b.Flag(Dll_IncludeSeriales);
    for (const TLedgerRow& row : rows) {
      const TLedgerParty& p = *index.at(row.Party);
      const Currency amount = s.ShownAmount(row);
      table.AddRow({PartyKey(p)}, {{LedgerDayText(row.Emission), {}},
                                   {row.Number, {}},
                                   {p.Name, {}},
                                   {row.Number2, {}},
                                   {{}, amount},
                                   {{}, row.Withheld},
                                   {{}, amount - row.Withheld}});
      AFormadePago pagos{};
      try {
        pagos = DecodeFormasdePago(row.Payments);
      } catch (const std::exception&) {
        // A payment block that cannot be decoded does not stop the report. The receipt counts as
        // having no breakdown, and its amount goes to the remainder below.
        pagos = {};
      }
      Currency told;
      for (const RegFormadePago& pago : pagos) {
        if (pago.MontoPago == Currency()) continue;
        const std::string kind = pago.TipoPago >= 0 && pago.TipoPago < static_cast<int>(C_TipoPago.size())
                                     ? C_TipoPago[static_cast<std::size_t>(pago.TipoPago)]
                                     : std::to_string(pago.TipoPago);
        // Counted before the test of lines, so the totals by form come out the same whether or not
        // the detail is printed.
        count(kind, pago.MontoPago);
        told += pago.MontoPago;
        if (!lines) continue;
        std::vector<TReportCell> note(table.Columns.size());
        note[2].Text = "   " + kind + " " + pago.BancoTarjeta.str();
        note[3].Text = pago.Detalle.str();
        note[4].Value = pago.MontoPago;
        // Not summed, since the receipt's own row already carries this money.
        table.AddRow({PartyKey(p)}, std::move(note)).Summed = false;
      }
      // What the breakdown does not explain is still counted: a receipt of 100 with forms adding
      // up to 90 puts 10 under "Sin detalle", or under "Adelantos" for kind 6. The totals by form
      // thus reach at least the receipts' amounts.
      if (told < amount) count(row.Kind == 6 ? "Adelantos" : "Sin detalle", amount - told);
    }
    for (const std::string& kind : kind_order) {
      std::vector<TReportCell> note(table.Columns.size());
      note[2].Text = kind;
      note[4].Value = per_kind[kind];
      TReportRow& sum = table.AddRow({{"Totales", "por forma de pago"}}, std::move(note));
      // These rows repeat money already listed above, so they are marked as neither summed nor
      // detail.
      sum.Summed = sum.Detail = false;
    }
    return table;
  }

  // Chooses the builder in Select, the option lines in SheetLines and, in Aging, between one row
  // per document (4) and one per party (3).
  int code_;
};

}  // namespace

std::unique_ptr<TReportContent> MakeLedgerReport(int code) { return std::make_unique<TLedgerReport>(code); }
