// Code 0 of the bank library ("General de Bancos"): the accounts in the
// range, by status and currency, with their balances of the fixed records
// (kind 6) when asked. Accounts of different currencies are never summed
// together: the accounts group by currency, each with its own totals.
#include <algorithm>
#include <map>

#include "core/pascal_format.h"
#include "core/text_codec.h"
#include "engine/dataset/nuxtor_table.h"
#include "reports/runner/bank_report.h"
#include "reports/runner/report_tables.h"

namespace {

using namespace dll_block;

// Removes trailing spaces only; leading ones stay, and a text of nothing but spaces becomes empty.
std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The callers add their own ": ", so a colon at the end of the block's caption is dropped first:
// "Cuenta: " becomes "Cuenta:" and then "Cuenta". A blank caption, or a lone colon, gives the
// fallback.
std::string Caption(const TReportBlock& b, std::size_t field, const char* fallback) {
  std::string text = Trimmed(b.Text(field));
  if (!text.empty() && text.back() == ':') text = Trimmed(text.substr(0, text.size() - 1));
  return text.empty() ? fallback : text;
}

// A column the table does not have reads as empty text, so its cell prints blank.
std::string FieldText(nuxtor::TNUXTORTable& t, const std::string& name) {
  nuxtor::TField* field = t.FindField(name);
  return field == nullptr ? std::string() : Trimmed(field->AsString());
}

// Select loads the currency names and the balances into maps, collects the accounts that pass the
// filters, sorts them and only then fills the table. SheetLines describes the same block fields
// that Select filters by, so a change to one filter has to be made in both.
class TBankAccountsReport : public TReportContent {
 public:
  std::vector<std::string> SheetLines(const TReportRequest& request) const override {
    const TReportBlock& b = request.Block;
    std::vector<std::string> lines;
    const bool by_description = b.Byte(Dll_IndexName) == 1;
    lines.push_back("Orden: " + (by_description ? Caption(b, Dll_TitleDescripcion, "Descripción")
                                                : Caption(b, Dll_TitleCode, "Cuenta")));
    if (!b.Text(Dll_FiltroDesde).empty()) lines.push_back("Desde: " + b.Text(Dll_FiltroDesde));
    if (!b.Text(Dll_FiltroHasta).empty()) lines.push_back("Hasta: " + b.Text(Dll_FiltroHasta));
    const std::string status = b.Text(Dll_FiltroActivo);
    if (status.size() >= 2 && (status[0] == '1' || status[1] == '1'))
      lines.push_back(Caption(b, Dll_TitleActivo, "Activos") + ": " + (status[0] == '1' ? "Si" : "No"));
    if (b.Integer(Dll_FilterCodeMoneda) != 0)
      lines.push_back(Caption(b, Dll_TitleMoneda, "Moneda") + ": " + b.Text(Dll_FilterMoneda));
    if (b.Flag(Dll_IncludeVencimiento)) lines.push_back("Opciones: Incluir saldos");
    return lines;
  }

  TReportTable Select(const TReportRequest& request, TReportProgress& progress) override {
    const TReportBlock& b = request.Block;
    const bool by_description = b.Byte(Dll_IndexName) == 1;
    // Bounds and keys are both upper-cased, so case does not matter. The comparison is by text and
    // includes both ends: "10" sorts before "9", and an upper bound of "BAN" leaves out "BANCO".
    const std::string desde = AnsiUpperCase(b.Text(Dll_FiltroDesde));
    const std::string hasta = AnsiUpperCase(b.Text(Dll_FiltroHasta));
    const std::string status = b.Text(Dll_FiltroActivo);
    const bool only_active = !status.empty() && status[0] == '1';
    // The first position asks for active accounts, the second for inactive ones, and the first
    // wins: "11" lists the active only, "01" the inactive only, "00" both.
    const bool only_inactive = !only_active && status.size() >= 2 && status[1] == '1';
    const int currency = b.Integer(Dll_FilterCodeMoneda);
    const bool balances = b.Flag(Dll_IncludeVencimiento);
    // The block names the column to print as telephone. Only a name starting with "FB_" is taken;
    // otherwise FB_TELEFONOS is used.
    std::string phone = Trimmed(b.Text(Dll_TitleUnidad));
    if (phone.rfind("FB_", 0) != 0) phone = "FB_TELEFONOS";

    // Currency names are optional: if the table cannot be read, the report goes on and any
    // half-filled map is emptied.
    std::map<std::string, std::string> currencies;
    try {
      nuxtor::TNUXTORTable monedas;
      OpenReportMaster(monedas, b, "Smoneda");
      for (monedas.First(); !monedas.Eof(); monedas.Next())
        currencies[FieldText(monedas, "FM_CODE")] = FieldText(monedas, "FM_DESCRIPCION");
    } catch (const std::exception&) {
      currencies.clear();  // the code alone
    }
    // The member order matters, because the loop below fills it by position.
    struct TBalance {
      Currency Current, Transit, Available;
    };
    // Keyed by the trimmed account number. If two kind 6 records share a number, the later one
    // replaces the earlier.
    std::map<std::string, TBalance> fixed;
    if (balances) {
      nuxtor::TNUXTORTable t;
      OpenReportMaster(t, b, "SFixed" + b.Text(Dll_PREFIXINVENTARIO));
      for (t.First(); !t.Eof(); t.Next()) {
        if (FieldText(t, "FX_TIPO") != "6") continue;
        // The bank screen's fields: current, in transit, available.
        fixed[FieldText(t, "FX_CODIGO")] = {t.FieldByName("FX_SALDOMONEDAEXT")->AsCurrency(),
                                            t.FieldByName("FX_SALDOADELANTOEXT")->AsCurrency(),
                                            t.FieldByName("FX_SALDO")->AsCurrency()};
      }
    }

    struct TAccount {
      std::string Key, Currency_;
      std::vector<TReportCell> Cells;
    };
    std::vector<TAccount> accounts;
    nuxtor::TNUXTORTable t;
    OpenReportMaster(t, b, "Sbancos");
    int64_t done = 0;
    TReportTable table;
    for (t.First(); !t.Eof(); t.Next()) {
      // On a cancel the accounts gathered so far are discarded, since rows and columns are added
      // only after this loop.
      if (!progress.Step(++done, -1)) return table;
      const std::string number = FieldText(t, "FB_NOCUENTA"), name = FieldText(t, "FB_DESCRIPCION");
      const std::string key = AnsiUpperCase(by_description ? name : number);
      if (!desde.empty() && key < desde) continue;
      if (!hasta.empty() && key > hasta) continue;
      const bool active = t.FieldByName("FB_STATUS")->AsBoolean();
      if ((only_active && !active) || (only_inactive && active)) continue;
      const std::string moneda = FieldText(t, "FB_MONEDA");
      // Zero means every currency. The code is compared as text, so 2 matches "2" but not "02".
      if (currency != 0 && moneda != std::to_string(currency)) continue;
      TAccount a;
      // The number settles ties between equal descriptions. The separator sorts below a space, so
      // "BANCO" comes before "BANCO 2" whatever their numbers are.
      a.Key = key + '\x01' + number;
      a.Currency_ = moneda;
      a.Cells = {{number, {}},
                 {name, {}},
                 {FieldText(t, "FB_SUCURSAL"), {}},
                 {FieldText(t, "FB_CONTACTO"), {}},
                 {FieldText(t, phone), {}},
                 {FieldText(t, "FB_TIPOCUENTA"), {}},
                 {active ? "Si" : "No", {}}};
      if (balances) {
        // An account without a fixed record gets a new entry here with default amounts, so its row
        // still has all ten cells.
        const TBalance& found = fixed[number];
        a.Cells.push_back({{}, found.Current});
        a.Cells.push_back({{}, found.Transit});
        a.Cells.push_back({{}, found.Available});
      }
      accounts.push_back(std::move(a));
    }
    // Currency comes first so that the accounts of one group stand together. It is ordered as
    // text, which puts "10" before "2".
    std::stable_sort(accounts.begin(), accounts.end(), [](const TAccount& x, const TAccount& y) {
      return x.Currency_ != y.Currency_ ? x.Currency_ < y.Currency_ : x.Key < y.Key;
    });

    table.Columns = {{"Cuenta", TReportColumnKind::Text, 24},   {"Descripción", TReportColumnKind::Text, 26},
                     {"Sucursal", TReportColumnKind::Text, 16}, {"Contacto", TReportColumnKind::Text, 16},
                     {"Teléfono", TReportColumnKind::Text, 14}, {"Tipo", TReportColumnKind::Text, 4},
                     {"Status", TReportColumnKind::Text, 6}};
    // These three columns depend on the same flag as the extra cells above; both must change
    // together to keep rows and columns aligned.
    if (balances) {
      table.Columns.push_back({"Saldo", TReportColumnKind::Amount, 14});
      table.Columns.push_back({"En tránsito", TReportColumnKind::Amount, 14});
      table.Columns.push_back({"Disponible", TReportColumnKind::Amount, 14});
    }
    table.GroupLevels = {"Moneda"};
    bool several = false;
    for (const TAccount& a : accounts) {
      // Turns true at the first account whose currency differs from the first one's and stays
      // true. With no accounts it remains false, which leaves the summary on.
      several = several || a.Currency_ != accounts.front().Currency_;
      const auto name = currencies.find(a.Currency_);
      table.AddRow({{a.Currency_, name == currencies.end() ? "" : name->second}}, a.Cells);
    }
    // One currency: its footer is the grand total; several: no sum across them.
    table.Summary = !several;
    table.GroupFooters = true;
    return table;
  }
};

}  // namespace

std::unique_ptr<TReportContent> MakeBankAccountsReport() { return std::make_unique<TBankAccountsReport>(); }
