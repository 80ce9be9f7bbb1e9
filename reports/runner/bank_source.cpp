/*
 * Loads the bank movements from Stransbanco, drops those that fail the block's filters and sorts
 * the rest for the reports. The constructor settles the grouping, the range bounds and the
 * classification once. Read gathers the account names and the cost centre's keys first, then makes
 * a single pass over the movements and tests each with Passes, which ends in InRange. SheetLines
 * words the same filters for the parameter sheet and shares the status and amount helpers with
 * Passes. The source keeps a reference to the block, which must outlive it.
 */
#include "reports/runner/bank_source.h"

#include <algorithm>
#include <map>
#include <set>

#include "core/pascal_format.h"
#include "core/text_codec.h"
#include "engine/dataset/nuxtor_table.h"
#include "reports/runner/report_tables.h"

namespace {

using namespace dll_block;

// TDateTime counts days from 30/12/1899, which is Julian day 2415019.
constexpr int64_t kJulianOfDateZero = 2415019;

// Indexed by Kind, like the digits of Dll_Operaciones, so the order must stay that of
// BankKindAbbreviation.
constexpr const char* kKindNames[] = {"Cheques", "Notas de Débito", "Depósitos", "Notas de Crédito",
                                      "N/D Débito Bancario", "Transferencias"};
constexpr int kStatusCount = 6;
// The position is the number StatusIndex returns and Passes switches on. The last entry, "Todas",
// stands for no status filter.
constexpr const char* kStatusNames[kStatusCount] = {"Pre-Conciliadas", "Conciliadas", "No Conciliadas",
                                                    "Diferidas", "Tránsito", "Todas"};
constexpr const char* kComparisons[] = {"=", ">=", "<=", "<>"};

std::string Upper(const std::string& text) { return AnsiUpperCase(text); }

// Only trailing spaces go; leading ones still count in comparisons.
std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Empty, non-numeric or out-of-range text falls back to "Todas": "2" gives 2, while "9" and "abc"
// give 5.
int StatusIndex(const TReportBlock& b) {
  const std::string text = b.Text(Dll_StatusOperaciones);
  if (text.empty()) return kStatusCount - 1;
  try {
    const int index = std::stoi(text);
    return index >= 0 && index < kStatusCount ? index : kStatusCount - 1;
  } catch (const std::exception&) {
    return kStatusCount - 1;
  }
}

// No filter when the text is empty, does not parse or is zero, so a search for movements of
// exactly zero cannot be expressed.
std::optional<Currency> AmountFilter(const TReportBlock& b) {
  Currency amount;
  const std::string text = b.Text(Dll_Precios1);
  if (text.empty() || !TryStrToCurr(text, amount) || amount == Currency()) return std::nullopt;
  return amount;
}

// The movements table of the block has the classification field (older
// companies' tables do not).
bool HasClasificacion(const TReportBlock& b) {
  // A table that cannot be opened counts as one without the field, which leaves the classification
  // filter off instead of failing the constructor.
  try {
    nuxtor::TNUXTORTable table;
    OpenReportMaster(table, b, "Stransbanco");
    return table.FindField("FTB_CLASIFICACION") != nullptr;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

// A kind outside 0 to 5 gives an empty text instead of reading past the array.
const char* BankKindAbbreviation(int kind) {
  static const char* names[] = {"CH", "ND", "DP", "NC", "DB", "TR"};
  return kind >= 0 && kind < 6 ? names[kind] : "";
}

TBankMovementSource::TBankMovementSource(const TReportBlock& block, bool by_concept)
    : b_(block), by_concept_(by_concept) {
  // A range on concepts rules out grouping by payee, so Read then sorts by account.
  by_payee_ = !by_concept_ && b_.Text(Dll_PreciosIncluidos) == "1";
  by_description_ = b_.Byte(Dll_IndexName) == 1;
  desde_ = Upper(b_.Text(Dll_FiltroDesde));
  hasta_ = Upper(b_.Text(Dll_FiltroHasta));
  // The movements table is opened for this check only when a classification was asked. Without the
  // field clasificacion_ stays empty, which Passes reads as no filter.
  if (const std::string wanted = Trimmed(b_.Text(Dll_Clasificacion)); !wanted.empty() && HasClasificacion(b_))
    clasificacion_ = wanted;
}

// Bounds are inclusive and compared as upper-case text, not as numbers: "10" sorts before "9", and
// an upper bound of "B" leaves out "BANCO". An empty bound leaves that side open.
bool TBankMovementSource::InRange(const TBankMovement& m) const {
  std::string key = by_concept_ ? (by_description_ ? m.Concept : m.ConceptCode)
                    : by_payee_  ? (by_description_ ? m.Payee : m.PayeeCode)
                                 : (by_description_ ? m.AccountName : m.Account);
  key = Upper(key);
  if (!desde_.empty() && key < desde_) return false;
  if (!hasta_.empty() && key > hasta_) return false;
  return true;
}

bool TBankMovementSource::Passes(const TBankMovement& m) const {
  // One digit per kind: "101000" lets through cheques and deposits. A text shorter than six
  // filters nothing, so even unknown kinds pass; with a full mask they are rejected.
  const std::string kinds = b_.Text(Dll_Operaciones);
  if (kinds.size() >= 6 && (m.Kind < 0 || m.Kind > 5 || kinds[static_cast<std::size_t>(m.Kind)] != '1')) return false;
  // Case 2 keeps whatever is not "X", pre-reconciled movements included; case 4 also drops the
  // deferred ones.
  switch (StatusIndex(b_)) {
    case 0: if (m.Status != "P") return false; break;
    case 1: if (m.Status != "X") return false; break;
    case 2: if (m.Status == "X") return false; break;
    case 3: if (!m.Deferred) return false; break;
    case 4: if (m.Status == "X" || m.Deferred) return false; break;
    default: break;
  }
  if (const std::string document = b_.Text(Dll_Documento); !document.empty() && Upper(m.Document) != Upper(document))
    return false;
  if (const std::optional<Currency> amount = AmountFilter(b_)) {
    // The comparison reads as movement against filter: with 100 asked, 1 keeps 100 and above, 2
    // keeps 100 and below, 3 keeps the amounts that differ, and the default wants exactly 100.
    switch (b_.Integer(Dll_CodeClasificacion)) {
      case 1: if (m.Amount < *amount) return false; break;
      case 2: if (m.Amount > *amount) return false; break;
      case 3: if (m.Amount == *amount) return false; break;
      default: if (m.Amount != *amount) return false; break;
    }
  }
  if (const std::string payee = b_.Text(Dll_FilterVendedor); !payee.empty() && m.PayeeCode != payee) return false;
  if (const std::string wanted = b_.Text(Dll_FilterCodeMarca); !wanted.empty() && m.ConceptCode != wanted)
    return false;
  if (const std::string user = b_.Text(Dll_FiltroClasifica); !user.empty() && std::to_string(m.User) != user)
    return false;
  if (!clasificacion_.empty() && Trimmed(m.Clasificacion) != clasificacion_) return false;
  // A supplier asked: the movements paid to that supplier as payee.
  if (const std::string supplier = Trimmed(b_.Text(Dll_TitleField2));
      !supplier.empty() && (!m.SupplierPayee || Upper(Trimmed(m.PayeeCode)) != Upper(supplier)))
    return false;
  return InRange(m);
}

std::vector<TBankMovement> TBankMovementSource::Read(const TReportDates& dates, TReportProgress& progress,
                                                     bool before_desde) {
  // Read in full beforehand so that each movement finds its account's name without another table
  // search.
  std::map<std::string, std::string> account_names;
  {
    nuxtor::TNUXTORTable banks;
    OpenReportMaster(banks, b_, "Sbancos");
    for (banks.First(); !banks.Eof(); banks.Next())
      account_names[banks.FieldByName("FB_NOCUENTA")->AsString()] = banks.FieldByName("FB_DESCRIPCION")->AsString();
  }
  std::vector<TBankMovement> rows;
  nuxtor::TNUXTORTable table;
  OpenReportMaster(table, b_, "Stransbanco");
  nuxtor::TField* clasificacion = table.FindField("FTB_CLASIFICACION");
  nuxtor::TField* origin = table.FindField("FTB_ORIGENBENEFICIARIO");
  nuxtor::TField* key = table.FindField("BASE_AUTOINCREMENT");
  // A cost centre asked: the movements with an account line of that centre.
  const std::string centre = Trimmed(b_.Text(Dll_TitleField4));
  // Holds FE_OPERACIONAUTOINC values, matched below with the movement's BASE_AUTOINCREMENT. The
  // set removes repeats when several lines of one movement share the centre.
  std::set<int64_t> with_centre;
  if (!centre.empty()) {
    try {
      nuxtor::TNUXTORTable accounts;
      OpenReportMaster(accounts, b_, "STransCuentas");
      for (accounts.First(); !accounts.Eof(); accounts.Next())
        if (Trimmed(accounts.FieldByName("FE_CTOCOSTO")->AsString()) == centre)
          with_centre.insert(accounts.FieldByName("FE_OPERACIONAUTOINC")->AsInteger());
    } catch (const std::exception&) {
      with_centre.clear();  // no account lines: no movement has the centre
    }
  }
  int64_t done = 0;
  for (table.First(); !table.Eof(); table.Next()) {
    // A stopped reading drops the rows gathered so far, since balances over part of the table
    // would be wrong.
    if (!progress.Step(++done, -1)) return {};
    TBankMovement m;
    m.Account = table.FieldByName("FTB_BANCO")->AsString();
    // An account missing from Sbancos gets an empty name.
    m.AccountName = account_names[m.Account];
    m.Kind = table.FieldByName("FTB_TIPO")->AsInteger();
    m.Document = table.FieldByName("FTB_DOCUMENTO")->AsString();
    // The cast cuts off the time of day: 1.75 becomes 1 and then 2415020, which is 31/12/1899.
    m.Day = static_cast<int64_t>(table.FieldByName("FTB_FECHA")->AsFloat()) + kJulianOfDateZero;
    m.Status = Trimmed(table.FieldByName("FTB_STATUS")->AsString());
    m.Deferred = table.FieldByName("FTB_STATUSLIBERACION")->AsBoolean();
    m.PayeeCode = table.FieldByName("FTB_CODEBENEFICIARIO")->AsString();
    m.Payee = table.FieldByName("FTB_BENEFICIARIO")->AsString();
    m.ConceptCode = table.FieldByName("FTB_CODECONCEPTO")->AsString();
    m.Concept = table.FieldByName("FTB_CONCEPTO")->AsString();
    m.User = table.FieldByName("FTB_USER")->AsInteger();
    m.Amount = table.FieldByName("FTB_MONTO")->AsCurrency();
    if (clasificacion != nullptr) m.Clasificacion = clasificacion->AsString();
    // Counts every row read, also those dropped later, so it follows the table's order.
    m.Order = done;
    m.SupplierPayee = origin != nullptr && !origin->IsNull() && origin->AsInteger() == kOrigenProveedor;
    // Without the key field no movement can be matched to a centre, so none passes.
    if (!centre.empty() && (key == nullptr || !with_centre.contains(key->AsInteger()))) continue;
    if (m.Day > dates.Hasta) continue;
    // The earlier movements kept for an opening balance still go through Passes, so that balance
    // covers the filtered movements alone.
    if (m.Day < dates.Desde && !before_desde) continue;
    if (!Passes(m)) continue;
    rows.push_back(std::move(m));
  }
  // The reports break runs on the code and expect the days before Desde at the head of each run;
  // another order would split accounts and spoil their opening balances.
  std::stable_sort(rows.begin(), rows.end(), [this](const TBankMovement& x, const TBankMovement& y) {
    const std::string& kx = by_payee_ ? x.PayeeCode : x.Account;
    const std::string& ky = by_payee_ ? y.PayeeCode : y.Account;
    if (kx != ky) return kx < ky;
    if (x.Day != y.Day) return x.Day < y.Day;
    return x.Order < y.Order;
  });
  return rows;
}

std::vector<std::string> TBankMovementSource::SheetLines() const {
  std::vector<std::string> lines;
  if (!b_.Text(Dll_FiltroDesde).empty()) lines.push_back("Desde: " + b_.Text(Dll_FiltroDesde));
  if (!b_.Text(Dll_FiltroHasta).empty()) lines.push_back("Hasta: " + b_.Text(Dll_FiltroHasta));
  if (by_payee_) lines.push_back("Agrupado por: Beneficiarios");
  const std::string kinds = b_.Text(Dll_Operaciones);
  // A full mask or a short text restricts nothing and gets no line.
  if (kinds.size() >= 6 && kinds != "111111") {
    std::string names;
    for (std::size_t i = 0; i < 6; ++i)
      if (kinds[i] == '1') names += (names.empty() ? "" : ", ") + std::string(kKindNames[i]);
    lines.push_back("Tipos: " + names);
  }
  if (const int status = StatusIndex(b_); status != kStatusCount - 1)
    lines.push_back(std::string("Status: ") + kStatusNames[status]);
  if (!b_.Text(Dll_Documento).empty()) lines.push_back("Documento: " + b_.Text(Dll_Documento));
  if (const std::optional<Currency> amount = AmountFilter(b_)) {
    const int32_t comparison = std::clamp(b_.Integer(Dll_CodeClasificacion), 0, 3);
    lines.push_back(std::string("Monto: ") + kComparisons[comparison] + " " + b_.Text(Dll_Precios1));
  }
  if (!b_.Text(Dll_FilterVendedor).empty())
    lines.push_back("Beneficiario: " + Trimmed(b_.Text(Dll_TitleVendedor)) + " (" + b_.Text(Dll_FilterVendedor) + ")");
  if (!b_.Text(Dll_FilterCodeMarca).empty())
    lines.push_back("Concepto: " + Trimmed(b_.Text(Dll_TitleMarca)) + " (" + b_.Text(Dll_FilterCodeMarca) + ")");
  if (!b_.Text(Dll_FiltroClasifica).empty()) lines.push_back("Usuario: " + Trimmed(b_.Text(Dll_TitleClasifica)));
  // The classification asked is shown even when the table lacks the field, marked "(no aplicable)"
  // because Read then ignores it.
  if (const std::string wanted = Trimmed(b_.Text(Dll_Clasificacion)); !wanted.empty()) {
    const std::string name = Trimmed(b_.Text(Dll_TitleField5));
    lines.push_back("Clasificación: " + (name.empty() ? wanted : name) +
                    (clasificacion_.empty() ? " (no aplicable)" : ""));
  }
  if (const std::string supplier = Trimmed(b_.Text(Dll_TitleField2)); !supplier.empty())
    lines.push_back("Proveedor: " + supplier);
  if (const std::string centre = Trimmed(b_.Text(Dll_TitleField4)); !centre.empty())
    lines.push_back("Centro de Costo: " + centre);
  if (b_.Flag(Dll_SinExistencia)) lines.push_back("Opciones: Expresar todas las transacciones en moneda local");
  return lines;
}
