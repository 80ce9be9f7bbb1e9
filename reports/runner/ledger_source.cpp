#include "reports/runner/ledger_source.h"

#include <QDate>
#include <algorithm>
#include <cmath>

#include "core/pascal_format.h"
#include "core/text_codec.h"
#include "engine/dataset/nuxtor_table.h"
#include "reports/runner/report_dates.h"
#include "reports/runner/report_layout.h"
#include "reports/runner/report_tables.h"

using namespace dll_block;
using nuxtor::TNUXTORTable;

namespace {

std::string Trim(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  while (!text.empty() && text.front() == ' ') text.erase(text.begin());
  return text;
}

std::string Upper(const std::string& text) { return AnsiUpperCase(text); }

// An empty filter matches anything; else both texts, trimmed and upper-cased, are equal.
bool CheckOtro(const std::string& value, const std::string& filter) {
  const std::string f = Trim(filter);
  return f.empty() || Upper(Trim(value)) == Upper(f);
}

std::string Field(TNUXTORTable& t, const std::string& name) {
  nuxtor::TField* f = t.FindField(name);
  return f == nullptr ? std::string() : f->AsString();
}
Currency Amount(TNUXTORTable& t, const std::string& name) {
  nuxtor::TField* f = t.FindField(name);
  return f == nullptr || f->IsNull() ? Currency() : f->AsCurrency();
}
int64_t Day(TNUXTORTable& t, const std::string& name) {
  nuxtor::TField* f = t.FindField(name);
  return f == nullptr || f->IsNull() ? 0 : LedgerDay(f->AsDateTime());
}
bool Bool(TNUXTORTable& t, const std::string& name) {
  nuxtor::TField* f = t.FindField(name);
  return f != nullptr && !f->IsNull() && f->AsBoolean();
}
int32_t Int(TNUXTORTable& t, const std::string& name) {
  nuxtor::TField* f = t.FindField(name);
  return f == nullptr || f->IsNull() ? 0 : f->AsInteger();
}

std::string Caption(const TReportBlock& b, std::size_t field, const char* fallback) {
  std::string text = Trim(b.Text(field));
  if (!text.empty() && text.back() == ':') text = Trim(text.substr(0, text.size() - 1));
  return text.empty() ? fallback : text;
}

}  // namespace

int64_t LedgerDay(double value) {
  if (value <= 0) return 0;
  return QDate(1899, 12, 30).toJulianDay() + static_cast<int64_t>(std::floor(value));
}

std::string LedgerDayText(int64_t day) {
  return day == 0 ? std::string() : QDate::fromJulianDay(day).toString(QStringLiteral("dd/MM/yyyy")).toStdString();
}

std::array<int, 3> LedgerBrackets(const TReportBlock& block) {
  std::array<int, 3> limits{30, 60, 90};
  const std::string text = block.Text(Dll_FiltroClasifica);
  std::size_t start = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t tab = text.find('\t', start);
    const std::string piece = text.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
    double value = 0;
    if (TryStrToFloat(Trim(piece), value) && value >= 0) limits[i] = static_cast<int>(value);
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return limits;
}

TLedgerSource::TLedgerSource(const TReportBlock& block) : block_(block), clientes_(block.Flag(Dll_SinExistencia)) {
  master_ = clientes_ ? "FC" : "FP";
  row_ = clientes_ ? "FCC" : "FCP";
  // Foreign balances re-expressed at the currency's current factor (s2).
  const int32_t moneda = block.Integer(Dll_FilterCodeMoneda);
  if (moneda != 0 && block.DigitOn(Dll_StatusOperaciones, 2)) {
    try {
      TNUXTORTable monedas;
      OpenReportMaster(monedas, block, "Smoneda");
      for (monedas.First(); !monedas.Eof(); monedas.Next()) {
        if (Int(monedas, "FM_CODE") != moneda) continue;
        current_factor_ = Amount(monedas, "FM_FACTOR");
        has_factor_ = true;
        break;
      }
    } catch (const std::exception&) {
      has_factor_ = false;
    }
  }
}

int TLedgerSource::Decimals() const {
  const int32_t decimals = block_.Integer(Dll_DecimalAllowMto);
  return decimals > 0 && decimals <= 4 ? decimals : 2;
}

std::string TLedgerSource::Money(Currency value) const { return FormatReportNumber(value, Decimals()); }

std::vector<TLedgerParty> TLedgerSource::Parties(TReportProgress& progress) const {
  const std::string m = master_ + "_";
  const bool by_description = block_.Byte(Dll_IndexName) == 1;
  const std::string desde = Upper(block_.Text(Dll_FiltroDesde));
  const std::string hasta = Upper(block_.Text(Dll_FiltroHasta));
  const std::string status = block_.Text(Dll_FiltroActivo);
  const bool only_active = !status.empty() && status[0] == '1';
  const bool only_inactive = !only_active && status.size() >= 2 && status[1] == '1';
  std::optional<int64_t> birth;
  bool birth_wrong = false;
  if (clientes_ && !Trim(block_.Text(Dll_FechaVencimiento)).empty()) {
    birth = ParseReportDate(Trim(block_.Text(Dll_FechaVencimiento)), block_.Text(Dll_ActualFormatoFecha),
                            block_.Flag(Dll_FechaInglesActivada));
    birth_wrong = !birth.has_value();
  }
  const bool month = block_.Flag(Dll_IncludeVencimiento);

  // The balances of the fixed records (kind 9 customers, A suppliers).
  std::map<std::string, Currency> balances;
  try {
    TNUXTORTable fixed;
    OpenReportMaster(fixed, block_, "SFixed" + block_.Text(Dll_PREFIXINVENTARIO));
    const std::string kind = clientes_ ? "9" : "A";
    for (fixed.First(); !fixed.Eof(); fixed.Next()) {
      if (Field(fixed, "FX_TIPO") == kind) balances[Field(fixed, "FX_CODIGO")] = Amount(fixed, "FX_SALDO");
    }
  } catch (const std::exception&) {
    balances.clear();  // a company without the table shows no balances
  }

  std::vector<TLedgerParty> parties;
  TNUXTORTable t;
  OpenReportMaster(t, block_, clientes_ ? "Sclientes" : "Sproveedor");
  int64_t done = 0;
  for (t.First(); !t.Eof(); t.Next()) {
    if (!progress.Step(++done, -1)) return {};
    TLedgerParty p;
    p.Code = Field(t, m + "CODIGO");
    p.Name = Field(t, m + "DESCRIPCION");
    const std::string key = Upper(by_description ? p.Name : p.Code);
    if (!desde.empty() && key < desde) continue;
    if (!hasta.empty() && key > hasta) continue;
    p.Active = Bool(t, m + "STATUS");
    if ((only_active && !p.Active) || (only_inactive && p.Active)) continue;
    p.Rif = Field(t, m + "RIF");
    p.Nit = Field(t, m + "NIT");
    p.Phone = Field(t, m + "TELEFONO");
    p.Email = Field(t, m + "EMAIL");
    p.Address = Field(t, m + "DIRECCION1");
    std::replace(p.Address.begin(), p.Address.end(), '\r', ' ');
    std::replace(p.Address.begin(), p.Address.end(), '\n', ' ');
    if (clientes_) {
      p.Seller = Field(t, "FC_VENDEDOR");
      p.Zone = Field(t, "FC_ZONA");
      p.Collector = Field(t, "FC_COBRADOR");
      if (!CheckOtro(p.Seller, block_.Text(Dll_FilterVendedor))) continue;
      if (!CheckOtro(p.Collector, block_.Text(Dll_FilterCodeUnidad))) continue;
      if (!CheckOtro(p.Zone, block_.Text(Dll_FilterUnidad))) continue;
      p.Birth = Day(t, "FC_FECHANACIMIENTO");
      if (birth_wrong) continue;
      if (birth) {
        if (p.Birth == 0) continue;
        const QDate have = QDate::fromJulianDay(p.Birth), want = QDate::fromJulianDay(*birth);
        if (month ? have.month() != want.month() : p.Birth != *birth) continue;
      }
    }
    const auto balance = balances.find(p.Code);
    if (balance != balances.end()) p.Balance = balance->second;
    names_[p.Code] = p.Name;
    parties.push_back(std::move(p));
  }
  std::stable_sort(parties.begin(), parties.end(), [by_description](const TLedgerParty& x, const TLedgerParty& y) {
    return by_description ? Upper(x.Name) < Upper(y.Name) : Upper(x.Code) < Upper(y.Code);
  });
  return parties;
}

int TLedgerSource::KindDigit(const TLedgerRow& row) const {
  switch (row.Kind) {
    case 1: return 1;
    case 10: return clientes_ ? 1 : 0;
    case 2: return row.Bounced ? 3 : 2;
    case 8: return clientes_ ? 0 : 2;
    case 3: return 4;
    case 5: return 5;
    case 7: return clientes_ ? 5 : 0;
    case 4: return 6;
    case 9: return 6;
    case 6: return 7;
    case 11: return clientes_ ? 8 : 0;
    default: return 0;
  }
}

bool TLedgerSource::Debit(int kind) { return kind == 1 || kind == 2 || kind == 3 || kind == 8 || kind == 10; }

std::string TLedgerSource::KindName(const TLedgerRow& row) const {
  switch (row.Kind) {
    case 1:
    case 10: return "FAC";
    case 2: return row.Bounced ? "CH/DEV" : Caption(block_, Dll_Field0, "N/D");
    case 8: return Caption(block_, Dll_Field0, "N/D");
    case 3: return "GIRO";
    case 5:
    case 7: return Caption(block_, Dll_Field1, "N/C");
    case 4:
    case 9: return "PAGO";
    case 6: return "ADEL";
    case 11: return "ABONO";
    default: return std::to_string(row.Kind);
  }
}

Currency TLedgerSource::ShownAmount(const TLedgerRow& row) const {
  const bool foreign = block_.Integer(Dll_FilterCodeMoneda) != 0 && !block_.DigitOn(Dll_StatusOperaciones, 1);
  return foreign ? row.AmountExt : row.Amount;
}

Currency TLedgerSource::ShownBalance(const TLedgerRow& row) const {
  if (block_.Integer(Dll_FilterCodeMoneda) == 0) return row.Balance;
  if (has_factor_) return row.BalanceExt * current_factor_;
  return block_.DigitOn(Dll_StatusOperaciones, 1) ? row.Balance : row.BalanceExt;
}

bool TLedgerSource::WithholdingKept(const TLedgerRow& row) const {
  if (row.Withheld <= Currency()) return false;  // not a voucher
  const char kind = block_.Digit(Dll_StatusOperaciones, 4);
  if (kind == '1' && !row.Ordinary) return false;
  if (kind == '2' && row.Ordinary) return false;
  std::string lists;
  for (const std::size_t f : {Dll_Field4, Dll_Field5, Dll_Field6, Dll_Field7}) lists += block_.Text(f);
  if (lists.empty() || !row.Ordinary || row.Withholding.empty()) return true;
  std::size_t start = 0;
  while (start < lists.size()) {
    const std::size_t slash = lists.find('/', start);
    if (lists.substr(start, slash - start) == Trim(row.Withholding)) return true;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return false;
}

std::vector<TLedgerRow> TLedgerSource::Rows(const std::vector<TLedgerParty>& parties, bool withholdings,
                                            TLedgerDate date, const std::optional<TReportDates>& dates, bool kinds,
                                            TReportProgress& progress) const {
  const std::string x = row_ + "_";
  std::map<std::string, bool> wanted;
  for (const TLedgerParty& p : parties) wanted[p.Code] = true;
  const std::string authorised = Trim(block_.Text(Dll_FilterCodeMarca));
  const std::string user = Trim(block_.Text(Dll_FilterDepositoCode));
  const bool classification = !block_.Text(Dll_Clasificacion).empty();
  const std::string class_code = std::to_string(block_.Integer(Dll_CodeClasificacion));
  const std::string centre = Trim(block_.Text(Dll_ConfigOferta));
  const int32_t moneda = block_.Integer(Dll_FilterCodeMoneda);
  const std::string document = Trim(block_.Text(Dll_Documento));
  double amount_value = 0;
  const bool amount = TryStrToFloat(Trim(block_.Text(Dll_FilterCategoria)), amount_value) && amount_value != 0;
  const Currency amount_filter = Currency::FromDouble(amount_value);
  const bool book = !clientes_ && block_.DigitOn(Dll_Operaciones, 13);
  const std::string seller = Trim(block_.Text(Dll_FilterVendedor));

  std::vector<TLedgerRow> rows;
  TNUXTORTable t;
  OpenReportHistory(t, block_,
                    withholdings ? (clientes_ ? "SRetencioncliente" : "SRetencionProveedor")
                                 : (clientes_ ? "Scuentasxcobrar" : "Scuentasxpagar"));
  int64_t done = 0;
  for (t.First(); !t.Eof(); t.Next()) {
    if (!progress.Step(++done, -1)) return {};
    TLedgerRow r;
    r.Party = Field(t, x + "CODIGO");
    if (wanted.find(r.Party) == wanted.end()) continue;
    r.Kind = Int(t, x + "TIPOTRANSACCION");
    r.Number = Field(t, x + "NUMERO");
    r.Number2 = Field(t, x + "NUMERO2");
    r.Control = Field(t, x + "CONTROL");
    r.Memo = Field(t, x + "DESCRIPCIONMOV");
    r.Classification = Trim(Field(t, x + "TIPOOPERACION"));
    r.CostCentre = Trim(Field(t, x + "CTOCOSTO"));
    r.Authorised = Trim(Field(t, x + "CODAUTORIZADO"));
    r.Seller = Field(t, x + "NROVENDEDOR");
    r.Withholding = Trim(Field(t, x + "CODERETENCION"));
    r.User = Int(t, x + "USUARIO");
    r.Moneda = Int(t, x + "MONEDA");
    r.Emission = Day(t, x + "FECHAEMISION");
    r.Due = Day(t, x + "FECHAVENCIMIENTO");
    r.Book = Day(t, x + "FECHALIBRO");
    r.Amount = Amount(t, x + "MONTODOCUMENTO");
    r.Balance = Amount(t, x + "SALDODOCUMENTO");
    r.AmountExt = Amount(t, x + "MONTOMONEDAEXT");
    r.BalanceExt = Amount(t, x + "SALDOMONEDAEXT");
    r.Factor = Amount(t, x + "FACTORCAMBIO");
    r.Base = Amount(t, x + "BASERETENCION");
    r.Rate = Amount(t, x + "PAGOORIGINAL");
    r.Withheld = Amount(t, x + "MONTORETENCION");
    r.Subtrahend = Amount(t, x + "SUSTRAENDO");
    r.Base1 = Amount(t, x + "BASEIMPONIBLE");
    r.Base2 = Amount(t, x + "BASEIMPONIBLE2");
    r.Imp1 = Amount(t, x + "MTOIMPUESTO1");
    r.Imp2 = Amount(t, x + "MTOIMPUESTO2");
    r.Rate1 = Amount(t, x + "IMPUESTO1");
    r.Rate2 = Amount(t, x + "IMPUESTO2");
    r.Comision = Amount(t, x + "MTOCOMISION");
    if (nuxtor::TField* f = t.FindField(x + "FECHAEMISION"); f != nullptr && !f->IsNull()) r.EmissionTime = f->AsDateTime();
    if (nuxtor::TField* f = t.FindField(x + "FECHARECEPCION"); f != nullptr && !f->IsNull()) r.Reception = f->AsDateTime();
    r.Taxable = Amount(t, x + "BASEIMPONIBLE") + Amount(t, x + "BASEIMPONIBLE2");
    r.Tax = Amount(t, x + "MTOIMPUESTO1") + Amount(t, x + "MTOIMPUESTO2");
    r.Bounced = Bool(t, x + "ESCHEQUEDEVUELTO");
    r.Converted = Bool(t, x + "CONVERTED");
    r.Ordinary = Bool(t, x + "ESRETENCION");
    r.Unique = Int(t, x + "CODIGOUNICO");
    if (nuxtor::TField* f = t.FindField(x + "FORMAPAGO"); f != nullptr && !f->IsNull()) r.Payments = f->AsBytes();

    if (kinds && !withholdings) {
      const int digit = KindDigit(r);
      if (digit == 0 || !block_.DigitOn(Dll_Operaciones, digit)) continue;
    }
    if (clientes_ && !authorised.empty() && r.Authorised != authorised) continue;
    if (!user.empty() && std::to_string(r.User) != user) continue;
    if (classification && r.Classification != class_code) continue;
    if (!centre.empty() && r.CostCentre != centre) continue;
    if (moneda != 0 && r.Moneda != moneda) continue;
    if (!document.empty() && Trim(r.Number) != document) continue;
    if (amount && r.Amount != amount_filter) continue;
    if (withholdings && clientes_ && !CheckOtro(r.Seller, seller)) continue;
    if (dates) {
      int64_t day = date == TLedgerDate::Due ? r.Due : r.Emission;
      if (book && r.Book > 0) day = r.Book;
      if (!InReportDays(*dates, day)) continue;
    }
    rows.push_back(std::move(r));
  }
  return rows;
}

std::string TLedgerSource::WithholdingName(const std::string& code) const {
  if (!kinds_read_) {
    kinds_read_ = true;
    try {
      TNUXTORTable t;
      OpenReportMaster(t, block_, "STipoRetencion");
      for (t.First(); !t.Eof(); t.Next()) kinds_[Trim(Field(t, "FRET_CODIGO"))] = Field(t, "FRET_DESCRIPCION");
    } catch (const std::exception&) {
      kinds_.clear();
    }
  }
  const auto found = kinds_.find(Trim(code));
  return found == kinds_.end() ? code : found->second;
}

std::string TLedgerSource::PartyName(const std::string& code) const {
  const auto found = names_.find(code);
  return found == names_.end() ? code : found->second;
}

std::vector<std::string> TLedgerSource::SheetLines(const std::vector<std::string>& options) const {
  const TReportBlock& b = block_;
  std::vector<std::string> lines;
  const auto add = [&lines](const std::string& caption, const std::string& value) {
    if (!Trim(value).empty()) lines.push_back(caption + ": " + Trim(value));
  };
  const bool by_description = b.Byte(Dll_IndexName) == 1;
  lines.push_back("Orden: " + (by_description ? Caption(b, Dll_TitleDescripcion, "Descripción")
                                              : Caption(b, Dll_TitleCode, "Código")));
  add("Desde", b.Text(Dll_FiltroDesde));
  add("Hasta", b.Text(Dll_FiltroHasta));
  const std::string status = b.Text(Dll_FiltroActivo);
  if (!status.empty() && status.substr(0, 3) != "001" && (status[0] == '1' || (status.size() > 1 && status[1] == '1')))
    add(Caption(b, Dll_TitleActivo, "Status"), status[0] == '1' ? "Si" : "No");
  add(Caption(b, Dll_TitleVendedor, "Vendedor"), b.Text(Dll_FilterVendedor));
  add(Caption(b, Dll_TitleClasifica, "Cobrador"), b.Text(Dll_FilterCodeUnidad));
  add(Caption(b, Dll_TitleUnidad, "Zona"), b.Text(Dll_FilterUnidad));
  add(Caption(b, Dll_TitleMarca, "Autorizado"), b.Text(Dll_FilterMarca));
  if (!b.Text(Dll_TitleDeposito).empty()) add(Caption(b, Dll_TitleDeposito, "Usuario"), b.Text(Dll_FilterDepositoName));
  if (!Trim(b.Text(Dll_FechaVencimiento)).empty())
    add(Caption(b, Dll_TitleField6, "Fecha de Nacimiento"),
        b.Text(Dll_FechaVencimiento) + (b.Flag(Dll_IncludeVencimiento) ? " (todo el mes)" : ""));
  add("Clasificación", b.Text(Dll_Clasificacion));
  if (!Trim(b.Text(Dll_ConfigOferta)).empty())
    add("Centro de Costo", Trim(b.Text(Dll_ConfigOferta) + " " + b.Text(Dll_NameCriterio)));
  if (b.Integer(Dll_FilterCodeMoneda) != 0) add(Caption(b, Dll_TitleMoneda, "Moneda"), b.Text(Dll_FilterMoneda));
  add("Documento", b.Text(Dll_Documento));
  double amount = 0;
  if (TryStrToFloat(Trim(b.Text(Dll_FilterCategoria)), amount) && amount != 0)
    add("Monto", Money(Currency::FromDouble(amount)));
  std::string fields;
  for (const std::size_t f : {Dll_Field4, Dll_Field5, Dll_Field6, Dll_Field7}) fields += b.Text(f);
  if (!fields.empty()) {
    std::string names;
    std::size_t start = 0;
    while (start < fields.size()) {
      const std::size_t slash = fields.find('/', start);
      const std::string code = fields.substr(start, slash - start);
      if (!code.empty()) names += (names.empty() ? "" : ", ") + WithholdingName(code);
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
    add("Retenciones", names);
  }
  std::string all;
  for (const std::string& option : options) all += (all.empty() ? "" : ", ") + option;
  lines.push_back("Opciones: " + all);
  return lines;
}
