// Code 4 of "QZDLL09.DLL": the reconciliation statement of the row of
// SConciliacion the launcher chose (its FAC_NOOPERACION in
// Dll_FilterDepositoName, the account in Dll_FiltroDesde), then the
// account's movements not reconciled up to the reconciliation's date.
#include <QDate>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/pascal_format.h"
#include "engine/dataset/nuxtor_table.h"
#include "reports/runner/bank_report.h"
#include "reports/runner/bank_source.h"
#include "reports/runner/report_dates.h"
#include "reports/runner/report_rows.h"
#include "reports/runner/report_tables.h"

namespace {

using namespace dll_block;

std::string DateText(int64_t day) { return QDate::fromJulianDay(day).toString(QStringLiteral("dd/MM/yyyy")).toStdString(); }

// Turns a stored date, counted in days from 30/12/1899, into a Julian day. The time is cut off by
// rounding down: 45292.75 gives 2415019 + 45292 = 2460311, which is 01/01/2024.
int64_t DayOf(double stored) { return QDate(1899, 12, 30).toJulianDay() + static_cast<int64_t>(std::floor(stored)); }

struct TReconciliation {
  int64_t Day = 0;
  std::string Description;
  Currency Previous, Final, ChequesAmount, DebitsAmount, CreditsAmount, DepositsAmount, DebitsInTransit,
      CreditsInTransit;
  int32_t Cheques = 0, Debits = 0, Credits = 0, Deposits = 0;
};

// The chosen reconciliation of the account; none when the table or the row
// is not there.
std::optional<TReconciliation> ReadReconciliation(const TReportBlock& b) {
  const std::string account = TrimmedText(b.Text(Dll_FiltroDesde));
  // Text that is not a number gives 0, which the next line treats as no reconciliation chosen.
  const int32_t number = std::atoi(b.Text(Dll_FilterDepositoName).c_str());
  if (account.empty() || number <= 0) return std::nullopt;
  nuxtor::TNUXTORTable t;
  try {
    OpenReportMaster(t, b, "SConciliacion");
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // Both helpers read the row the cursor is on, so they are meaningful only inside the loop below.
  // A missing column or a null value counts as zero.
  const auto amount = [&t](const char* name) {
    nuxtor::TField* f = t.FindField(name);
    return f == nullptr || f->IsNull() ? Currency() : f->AsCurrency();
  };
  const auto count = [&t](const char* name) {
    nuxtor::TField* f = t.FindField(name);
    return f == nullptr || f->IsNull() ? 0 : f->AsInteger();
  };
  for (t.First(); !t.Eof(); t.Next()) {
    // The number alone is not enough: the account must match too, after trimming on both sides.
    // The first matching row ends the search.
    if (count("FAC_NOOPERACION") != number || TrimmedText(t.FieldByName("FAC_BANCO")->AsString()) != account) continue;
    TReconciliation r;
    r.Day = t.FieldByName("FAC_FECHA")->IsNull() ? 0 : DayOf(t.FieldByName("FAC_FECHA")->AsDateTime());
    r.Description = TrimmedText(t.FieldByName("FAC_DESCRIPCION")->AsString());
    r.Previous = amount("FAC_SALDOANTERIOR");
    r.Final = amount("FAC_SALDOFINAL");
    r.Cheques = count("FAC_CHEQUESEMITIDOS");
    r.ChequesAmount = amount("FAC_CHEQUESEMITIDOSMONTO");
    r.Debits = count("FAC_NDEBITO");
    r.DebitsAmount = amount("FAC_NDEBITOMONTO");
    r.Credits = count("FAC_NCREDITO");
    r.CreditsAmount = amount("FAC_NCREDITOMONTO");
    r.Deposits = count("FAC_DEPOSITOS");
    r.DepositsAmount = amount("FAC_DEPOSITOSMONTO");
    r.DebitsInTransit = amount("FAC_DEBITOSTRANSITO");
    r.CreditsInTransit = amount("FAC_CREDITOSTRANSITO");
    return r;
  }
  return std::nullopt;
}

// The table has two sections: the stored statement, then the pending movements read through
// TBankMovementSource. SheetLines and Select each look up the reconciliation for themselves, so
// neither depends on the other having run.
class TBankReconciliationReport : public TReportContent {
 public:
  std::vector<std::string> SheetLines(const TReportRequest& request) const override {
    std::vector<std::string> lines = {"Cuenta: " + TrimmedText(request.Block.Text(Dll_FiltroDesde))};
    // Without a reconciliation the heading still shows the account, while Select returns an empty
    // table.
    if (const auto r = ReadReconciliation(request.Block))
      lines.push_back("Conciliación: " + DateText(r->Day) + (r->Description.empty() ? "" : " " + r->Description));
    return lines;
  }

  TReportTable Select(const TReportRequest& request, TReportProgress& progress) override {
    TReportTable table;
    const std::optional<TReconciliation> r = ReadReconciliation(request.Block);
    if (!r) return table;
    table.Columns = {{"Fecha", TReportColumnKind::Text, 10},      {"Tipo", TReportColumnKind::Text, 6},
                     {"Documento", TReportColumnKind::Text, 14},  {"Concepto", TReportColumnKind::Text, 30},
                     {"Cantidad", TReportColumnKind::Text, 8},    {"Monto", TReportColumnKind::Amount, 16}};
    table.GroupLevels = {"Sección"};
    const TReportGroupKey statement{"Conciliación al " + DateText(r->Day), r->Description};
    // Adds one statement line, with a blank count where none applies rather than a zero. The lines
    // mix balances with movement totals, so they are kept out of the sums; adding them together
    // would give a meaningless figure.
    const auto line = [&](const std::string& caption, std::optional<int32_t> items, Currency value) {
      table.AddRow({statement}, {{"", {}}, {"", {}}, {"", {}}, {caption, {}},
                                 {items ? std::to_string(*items) : std::string(), {}}, {{}, value}})
          .Summed = false;
    };
    // The figures are printed as stored. The final balance is not worked out from the lines above
    // it, so editing one line here does not change another.
    line("Saldo anterior", std::nullopt, r->Previous);
    line("Cheques emitidos", r->Cheques, r->ChequesAmount);
    line("Notas de débito", r->Debits, r->DebitsAmount);
    line("Depósitos", r->Deposits, r->DepositsAmount);
    line("Notas de crédito", r->Credits, r->CreditsAmount);
    line("Débitos en tránsito", std::nullopt, r->DebitsInTransit);
    line("Créditos en tránsito", std::nullopt, r->CreditsInTransit);
    line("Saldo final", std::nullopt, r->Final);

    // The account's movements up to the date that the bank has not cleared.
    std::vector<uint8_t> bytes(request.Block.Bytes().begin(), request.Block.Bytes().end());
    // Works on a copy, because the upper bound is about to be overwritten and the request must
    // keep its own value. Setting it to the lower bound narrows the account range to the one
    // account.
    TReportBlock block(bytes);
    block.SetText(Dll_FiltroHasta, block.Text(Dll_FiltroDesde));
    TReportDates dates;
    // Stands for no lower limit, so old movements still pending are included. Half the minimum
    // leaves room to subtract from it without overflow.
    dates.Desde = std::numeric_limits<int64_t>::min() / 2;
    // Movements dated after the reconciliation stay out, even if they are pending today.
    dates.Hasta = r->Day;
    TBankMovementSource source(block);
    const TReportGroupKey pending{"Movimientos no conciliados", ""};
    for (const TBankMovement& m : source.Read(dates, progress)) {
      // Status "X" marks a movement already reconciled; every other status, an empty one included,
      // is listed as pending.
      if (m.Status == "X") continue;
      // Unlike the statement lines, these rows do not have Summed switched off. The amount is
      // signed, so debits and credits offset each other.
      table.AddRow({pending}, {{DateText(m.Day), {}}, {BankKindAbbreviation(m.Kind), {}}, {m.Document, {}},
                               {m.Concept, {}}, {"", {}}, {{}, m.Signed()}});
    }
    return table;
  }
};

}  // namespace

std::unique_ptr<TReportContent> MakeBankReconciliationReport() { return std::make_unique<TBankReconciliationReport>(); }
