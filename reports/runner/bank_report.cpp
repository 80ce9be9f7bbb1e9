/*
 * Builds the bank movement listing, the bank book and the summary from one filtered and sorted
 * list of movements. Select has the movement source read the rows, including those before the
 * period when an opening balance is needed, and then turns them into table rows. The book and the
 * summary walk the list in runs of equal account or payee code, so they depend on the source
 * sorting by code and then by day. Registration ties the library's codes to the factories that
 * make the report contents.
 */
#include "reports/runner/bank_report.h"

#include <QDate>

#include "reports/runner/bank_source.h"
#include "reports/runner/report_layout.h"

namespace {

using namespace dll_block;

std::string DateText(int64_t day) { return QDate::fromJulianDay(day).toString(QStringLiteral("dd/MM/yyyy")).toStdString(); }

class TBankReport : public TReportContent {
 public:
  explicit TBankReport(int code) : code_(code) {}

  // The block fields that hold the period's bounds. Select takes request.Dates as present, so the
  // request must carry dates.
  std::optional<std::pair<std::size_t, std::size_t>> DateFields() const override {
    return std::pair{Dll_FilterMarca, Dll_FilterUnidad};
  }
  std::vector<std::string> SheetLines(const TReportRequest& request) const override {
    return TBankMovementSource(request.Block).SheetLines();
  }

  TReportTable Select(const TReportRequest& request, TReportProgress& progress) override {
    TBankMovementSource source(request.Block);
    const TReportDates& dates = *request.Dates;
    const bool book = code_ == 5;
    // Codes 2 and 5 need the movements before Desde for their opening balances; code 1 lists the
    // period alone. A stopped reading comes back empty, so the table then has no rows.
    std::vector<TBankMovement> rows = source.Read(dates, progress, book || code_ == 2);
    TReportTable table;
    table.GroupLevels = {source.ByPayee() ? "Beneficiario" : "Cuenta"};
    const auto group = [&source](const TBankMovement& m) {
      return source.ByPayee() ? TReportGroupKey{m.PayeeCode, m.Payee} : TReportGroupKey{m.Account, m.AccountName};
    };
    // The summary builds its own table, so the group level set above does not reach it.
    if (code_ == 2) return Summary(source, rows, dates);
    if (!book) {
      table.Columns = {{"Fecha", TReportColumnKind::Text, 10},    {"Tipo", TReportColumnKind::Text, 4},
                       {"Documento", TReportColumnKind::Text, 14}, {"Beneficiario", TReportColumnKind::Text, 24},
                       {"Concepto", TReportColumnKind::Text, 20},  {"Débitos", TReportColumnKind::Amount, 14},
                       {"Créditos", TReportColumnKind::Amount, 14}, {"Neto", TReportColumnKind::Amount, 14},
                       {"Status", TReportColumnKind::Text, 6},     {"Usuario", TReportColumnKind::Text, 8}};
      for (const TBankMovement& m : rows) {
        // One side gets the amount and the other stays zero, while Neto carries the sign: a cheque
        // of 30 shows debit 30, credit 0 and net -30.
        const Currency debit = m.TakesFromAccount() ? m.Amount : Currency();
        const Currency credit = m.TakesFromAccount() ? Currency() : m.Amount;
        table.AddRow({group(m)}, {{DateText(m.Day), {}}, {BankKindAbbreviation(m.Kind), {}}, {m.Document, {}},
                                  {m.Payee, {}}, {m.Concept, {}}, {{}, debit}, {{}, credit}, {{}, m.Signed()},
                                  {m.Status == "X" ? "X" : "", {}}, {std::to_string(m.User), {}}});
      }
      return table;
    }
    // The book: the opening balance of each account, then its movements.
    table.Columns = {{"Fecha", TReportColumnKind::Text, 10},     {"Tipo", TReportColumnKind::Text, 14},
                     {"Documento", TReportColumnKind::Text, 14},  {"Beneficiario", TReportColumnKind::Text, 24},
                     {"Débitos", TReportColumnKind::Amount, 14}, {"Créditos", TReportColumnKind::Amount, 14},
                     {"Saldo", TReportColumnKind::Text, 16}};
    // Saldo is a Text column, so its number is formatted here. The clamp keeps the decimals in
    // range: 6 becomes 4 and -1 becomes 0.
    const int decimals = std::clamp(request.Block.Integer(Dll_DecimalAllowMto), 0, 4);
    std::size_t i = 0;
    while (i < rows.size()) {
      const std::string key = source.ByPayee() ? rows[i].PayeeCode : rows[i].Account;
      // The balance restarts with each run. With a deposit of 100 and a cheque of 30 before Desde,
      // then a cheque of 20 in the period, the opening line shows 70 and the next one 50.
      Currency balance;
      std::size_t j = i;
      for (; j < rows.size() && (source.ByPayee() ? rows[j].PayeeCode : rows[j].Account) == key &&
             rows[j].Day < dates.Desde;
           ++j)
        balance += rows[j].Signed();
      // Added even when the balance is zero. An account whose movements all precede Desde gets
      // this line alone.
      table.AddRow({group(rows[i])}, {{DateText(dates.Desde), {}}, {"Saldo anterior", {}}, {"", {}}, {"", {}},
                                      {{}, {}}, {{}, {}}, {FormatReportNumber(balance, decimals), {}}});
      for (; j < rows.size() && (source.ByPayee() ? rows[j].PayeeCode : rows[j].Account) == key; ++j) {
        const TBankMovement& m = rows[j];
        balance += m.Signed();
        table.AddRow({group(m)}, {{DateText(m.Day), {}}, {BankKindAbbreviation(m.Kind), {}}, {m.Document, {}},
                                  {m.Payee, {}}, {{}, m.TakesFromAccount() ? m.Amount : Currency()},
                                  {{}, m.TakesFromAccount() ? Currency() : m.Amount},
                                  {FormatReportNumber(balance, decimals), {}}});
      }
      // Row i matches its own key and is taken by one of the two loops, so j is past i and the
      // walk advances.
      i = j;
    }
    return table;
  }

 private:
  // One row per account (or payee): the opening balance, each kind's sum
  // and the closing balance.
  static TReportTable Summary(const TBankMovementSource& source, const std::vector<TBankMovement>& rows,
                              const TReportDates& dates) {
    TReportTable table;
    table.Columns = {{source.ByPayee() ? "Beneficiario" : "Cuenta", TReportColumnKind::Text, 24},
                     {"Descripción", TReportColumnKind::Text, 24},
                     {"Saldo inicial", TReportColumnKind::Amount, 14},
                     {"Cheques", TReportColumnKind::Amount, 14},
                     {"Notas de Débito", TReportColumnKind::Amount, 14},
                     {"Depósitos", TReportColumnKind::Amount, 14},
                     {"Notas de Crédito", TReportColumnKind::Amount, 14},
                     {"Débitos Bancarios", TReportColumnKind::Amount, 14},
                     {"Transferencias", TReportColumnKind::Amount, 14},
                     {"Saldo final", TReportColumnKind::Amount, 14}};
    // Column of each kind: CH, ND, DP, NC, DB, TR.
    constexpr std::size_t kColumn[] = {3, 4, 5, 6, 7, 8};
    std::size_t i = 0;
    while (i < rows.size()) {
      const std::string key = source.ByPayee() ? rows[i].PayeeCode : rows[i].Account;
      // One cell per column, which makes the fixed indexes 0 to 9 below valid; changing the
      // columns means changing those indexes and kColumn.
      std::vector<TReportCell> cells(table.Columns.size());
      cells[0].Text = key;
      cells[1].Text = source.ByPayee() ? rows[i].Payee : rows[i].AccountName;
      Currency balance;
      for (; i < rows.size() && (source.ByPayee() ? rows[i].PayeeCode : rows[i].Account) == key; ++i) {
        const TBankMovement& m = rows[i];
        // Earlier movements go signed into the opening balance, while the kind columns add up
        // unsigned amounts.
        if (m.Day < dates.Desde) {
          cells[2].Value += m.Signed();
        } else if (m.Kind >= 0 && m.Kind < 6) {
          cells[kColumn[m.Kind]].Value += m.Amount;
        }
        // Adds every row of the run, so opening 100, cheques 30 and deposits 50 close at 120. A
        // kind outside 0 to 5 has no column but still counts here.
        balance += m.Signed();
      }
      cells[9].Value = balance;
      table.AddRow({}, std::move(cells));
    }
    return table;
  }

  int code_;
};

}  // namespace

std::unique_ptr<TReportContent> MakeBankReport(int code) { return std::make_unique<TBankReport>(code); }

void RegisterBankReports() {
  RegisterReportContent("QZDLL09.DLL", 0, MakeBankAccountsReport);
  RegisterReportContent("QZDLL09.DLL", 3, MakeBankConceptsReport);
  RegisterReportContent("QZDLL09.DLL", 4, MakeBankReconciliationReport);
  // The code is captured by value because the factory is called after the loop variable is gone.
  for (const int code : {1, 2, 5})
    RegisterReportContent("QZDLL09.DLL", code, [code] { return MakeBankReport(code); });
}
