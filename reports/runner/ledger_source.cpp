/*
 * Supplies the customer and supplier reports with parties, ledger rows and withholding vouchers.
 * The constructor fixes the side, and table names, field prefixes and some filters follow from it.
 * A run goes from Parties, which filters and sorts the master and remembers the names, to Rows,
 * which walks one history table and keeps the rows of those parties. The small per-row methods
 * then turn a row into its kind, caption and shown figures under the same block settings.
 * PartyName knows just the names that Parties has stored, so Parties has to run first.
 */
#include "reports/runner/ledger_source.h"

#include <QDate>
#include <algorithm>
#include <unordered_set>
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

// Strips spaces at both ends and nothing else: tabs and line breaks stay. The text is taken by
// value, so the caller's string is unchanged.
std::string Trim(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  while (!text.empty() && text.front() == ' ') text.erase(text.begin());
  return text;
}

std::string Upper(const std::string& text) { return AnsiUpperCase(text); }

// An empty filter matches anything; else both texts, trimmed and upper-cased, are equal.
bool CheckOtro(const std::string& value, const std::string& filter) {
  // The filter "ab " matches the value "AB". A blank value fails once a filter is set, since only
  // the filter's own emptiness opens the test.
  const std::string f = Trim(filter);
  return f.empty() || Upper(Trim(value)) == Upper(f);
}

// A column the table lacks reads as empty text instead of raising an error.
std::string Field(TNUXTORTable& t, const std::string& name) {
  nuxtor::TField* f = t.FindField(name);
  return f == nullptr ? std::string() : f->AsString();
}
// An absent column and a null both count as zero, so sums need no test of their own.
Currency Amount(TNUXTORTable& t, const std::string& name) {
  nuxtor::TField* f = t.FindField(name);
  return f == nullptr || f->IsNull() ? Currency() : f->AsCurrency();
}
int32_t Int(TNUXTORTable& t, const std::string& name) {
  nuxtor::TField* f = t.FindField(name);
  return f == nullptr || f->IsNull() ? 0 : f->AsInteger();
}

// Takes a label the block may carry and drops one closing colon, because SheetLines adds its own
// ": ". "Zona :" becomes "Zona"; a blank label, or one that is just a colon, gives the fallback.
std::string Caption(const TReportBlock& b, std::size_t field, const char* fallback) {
  std::string text = Trim(b.Text(field));
  if (!text.empty() && text.back() == ':') text = Trim(text.substr(0, text.size() - 1));
  return text.empty() ? fallback : text;
}

}  // namespace

// A TDateTime counts days from 30 December 1899 with the time of day as its fraction, so floor
// keeps the day alone: 2.75 is 1 January 1900. Zero and negative values give 0, which the rest of
// the code takes as "no date".
int64_t LedgerDay(double value) {
  if (value <= 0) return 0;
  return QDate(1899, 12, 30).toJulianDay() + static_cast<int64_t>(std::floor(value));
}

// Day 0 has to be caught here, as it is a valid Julian day and would print as a real date.
std::string LedgerDayText(int64_t day) {
  return day == 0 ? std::string() : QDate::fromJulianDay(day).toString(QStringLiteral("dd/MM/yyyy")).toStdString();
}

// Each bracket falls back on its own: "15\tx\t120" gives 15, 60, 120. Negative pieces are refused
// like unreadable ones, and fractions are cut, so 45.9 becomes 45.
std::array<int, 3> LedgerBrackets(const TReportBlock& block) {
  std::array<int, 3> limits{30, 60, 90};
  const std::string text = block.Text(Dll_FiltroClasifica);
  std::size_t start = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t tab = text.find('\t', start);
    const std::string piece = text.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
    double value = 0;
    if (TryStrToFloat(Trim(piece), value) && value >= 0) limits[i] = static_cast<int>(value);
    // Without another tab the remaining limits keep their defaults: "45" gives 45, 60, 90.
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return limits;
}

// The block is kept by reference, so it must outlive this object. The two prefixes chosen here are
// put before nearly every field name that Parties and Rows look up.
TLedgerSource::TLedgerSource(const TReportBlock& block) : block_(block), clientes_(block.Flag(Dll_SinExistencia)) {
  master_ = clientes_ ? "FC" : "FP";
  row_ = clientes_ ? "FCC" : "FCP";
  // Foreign balances re-expressed at the currency's current factor (s2).
  const int32_t moneda = block.Integer(Dll_FilterCodeMoneda);
  // The factor is read once, here, and only with a currency filter and digit 2 on. ShownBalance
  // then uses the same factor for the life of the object.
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
      // Without a readable currency table ShownBalance falls back to the balances stored in the
      // rows.
      has_factor_ = false;
    }
  }
}

// Accepts 1 to 4; anything else, 0 included, means two decimals.
int TLedgerSource::Decimals() const {
  const int32_t decimals = block_.Integer(Dll_DecimalAllowMto);
  return decimals > 0 && decimals <= 4 ? decimals : 2;
}

std::string TLedgerSource::Money(Currency value) const { return FormatReportNumber(value, Decimals()); }

// Loads the balances first, then walks the master once and attaches a balance to each party kept.
// The range is tested on the same field that orders the result, name or code.
std::vector<TLedgerParty> TLedgerSource::Parties(TReportProgress& progress) const {
  const std::string m = master_ + "_";
  const bool by_description = block_.Byte(Dll_IndexName) == 1;
  const std::string desde = Upper(block_.Text(Dll_FiltroDesde));
  const std::string hasta = Upper(block_.Text(Dll_FiltroHasta));
  const std::string status = block_.Text(Dll_FiltroActivo);
  // The first character asks for active parties, the second for inactive ones. The first wins when
  // both are set, and with neither both sorts pass.
  const bool only_active = !status.empty() && status[0] == '1';
  const bool only_inactive = !only_active && status.size() >= 2 && status[1] == '1';
  // A birth date that is typed but can't be parsed is kept apart from a blank one: blank means no
  // filter, unparsable means no customer passes.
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
      // If a code comes twice under the same kind, the last record read gives the balance.
      if (Field(fixed, "FX_TIPO") == kind) balances[Field(fixed, "FX_CODIGO")] = Amount(fixed, "FX_SALDO");
    }
  } catch (const std::exception&) {
    balances.clear();  // a company without the table shows no balances
  }

  std::vector<TLedgerParty> parties;
  TNUXTORTable t;
  OpenReportMaster(t, block_, clientes_ ? "Sclientes" : "Sproveedor");
  // The fields are looked up once: a long master file reads them row after row.
  const auto field = [&t, &m](const char* name) { return t.FindField(m + name); };
  const auto text = [](nuxtor::TField* f) { return f == nullptr ? std::string() : f->AsString(); };
  nuxtor::TField* const f_codigo = field("CODIGO");
  nuxtor::TField* const f_nombre = field("DESCRIPCION");
  nuxtor::TField* const f_status = field("STATUS");
  nuxtor::TField* const f_rif = field("RIF");
  nuxtor::TField* const f_nit = field("NIT");
  nuxtor::TField* const f_telefono = field("TELEFONO");
  nuxtor::TField* const f_email = field("EMAIL");
  nuxtor::TField* const f_direccion = field("DIRECCION1");
  // These columns are looked up for customers only; for suppliers the pointers stay null and the
  // matching filters are not applied.
  nuxtor::TField* const f_vendedor = clientes_ ? t.FindField("FC_VENDEDOR") : nullptr;
  nuxtor::TField* const f_zona = clientes_ ? t.FindField("FC_ZONA") : nullptr;
  nuxtor::TField* const f_cobrador = clientes_ ? t.FindField("FC_COBRADOR") : nullptr;
  nuxtor::TField* const f_nacimiento = clientes_ ? t.FindField("FC_FECHANACIMIENTO") : nullptr;
  const std::string seller = block_.Text(Dll_FilterVendedor);
  const std::string collector = block_.Text(Dll_FilterCodeUnidad);
  const std::string zone = block_.Text(Dll_FilterUnidad);
  int64_t done = 0;
  for (t.First(); !t.Eof(); t.Next()) {
    // A stop drops the parties gathered so far, so the caller gets an empty list and not a partial
    // one.
    if (!progress.Step(++done, -1)) return {};
    TLedgerParty p;
    p.Code = text(f_codigo);
    p.Name = text(f_nombre);
    // The comparison is on whole upper-cased text, so an upper bound of "M" leaves out "MARIA",
    // which sorts after it.
    const std::string key = Upper(by_description ? p.Name : p.Code);
    if (!desde.empty() && key < desde) continue;
    if (!hasta.empty() && key > hasta) continue;
    // The struct starts as active, but a missing or null status is read here as inactive.
    p.Active = f_status != nullptr && !f_status->IsNull() && f_status->AsBoolean();
    if ((only_active && !p.Active) || (only_inactive && p.Active)) continue;
    p.Rif = text(f_rif);
    p.Nit = text(f_nit);
    p.Phone = text(f_telefono);
    p.Email = text(f_email);
    p.Address = text(f_direccion);
    // Line breaks become spaces so that the address stays on one line; a "\r\n" pair leaves two
    // spaces.
    std::replace(p.Address.begin(), p.Address.end(), '\r', ' ');
    std::replace(p.Address.begin(), p.Address.end(), '\n', ' ');
    if (clientes_) {
      p.Seller = text(f_vendedor);
      p.Zone = text(f_zona);
      p.Collector = text(f_cobrador);
      if (!CheckOtro(p.Seller, seller)) continue;
      if (!CheckOtro(p.Collector, collector)) continue;
      if (!CheckOtro(p.Zone, zone)) continue;
      p.Birth = f_nacimiento == nullptr || f_nacimiento->IsNull() ? 0 : LedgerDay(f_nacimiento->AsDateTime());
      if (birth_wrong) continue;
      if (birth) {
        // With a birth filter set, customers with no birth date are left out. This must come
        // before the dates are built, as day 0 would pass for a real date.
        if (p.Birth == 0) continue;
        const QDate have = QDate::fromJulianDay(p.Birth), want = QDate::fromJulianDay(*birth);
        // In month mode day and year are ignored: a filter of 15/03/2000 keeps a customer born on
        // 02/03/1985. Otherwise the whole date must be equal.
        if (month ? have.month() != want.month() : p.Birth != *birth) continue;
      }
    }
    // A party without a fixed record keeps a zero balance.
    const auto balance = balances.find(p.Code);
    if (balance != balances.end()) p.Balance = balance->second;
    // Has to come before the move below, which empties p. The map is mutable so that this const
    // method can fill it for PartyName.
    names_[p.Code] = p.Name;
    parties.push_back(std::move(p));
  }
  // Case is ignored as in the range test, and parties with equal keys keep their table order.
  std::stable_sort(parties.begin(), parties.end(), [by_description](const TLedgerParty& x, const TLedgerParty& y) {
    return by_description ? Upper(x.Name) < Upper(y.Name) : Upper(x.Code) < Upper(y.Code);
  });
  return parties;
}

// Turns the stored kind into the position of its tick in Dll_Operaciones. Kinds 7, 10 and 11 count
// for customers only and kind 8 for suppliers only. A bounced kind 2 moves from digit 2 to 3. Rows
// drops whatever gets 0 when it applies the kinds.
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

// Works on the raw kind, so a bounced kind 2 is a debit like any other. Unknown kinds are not
// debits.
bool TLedgerSource::Debit(int kind) { return kind == 1 || kind == 2 || kind == 3 || kind == 8 || kind == 10; }

// Unlike KindDigit this ignores the side. An unlisted kind shows its number, so the row can still
// be identified.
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

// The row's own currency is shown only with a currency filter and digit 1 off.
Currency TLedgerSource::ShownAmount(const TLedgerRow& row) const {
  const bool foreign = block_.Integer(Dll_FilterCodeMoneda) != 0 && !block_.DigitOn(Dll_StatusOperaciones, 1);
  return foreign ? row.AmountExt : row.Amount;
}

Currency TLedgerSource::ShownBalance(const TLedgerRow& row) const {
  if (block_.Integer(Dll_FilterCodeMoneda) == 0) return row.Balance;
  // The current factor comes before digit 1: with both digits on, a foreign balance of 100 at a
  // factor of 36.5 shows 3650, not the stored local balance.
  if (has_factor_) return row.BalanceExt * current_factor_;
  return block_.DigitOn(Dll_StatusOperaciones, 1) ? row.Balance : row.BalanceExt;
}

// Three tests in turn: an amount withheld above zero, the ordinary or other sort, then the lists
// of codes.
bool TLedgerSource::WithholdingKept(const TLedgerRow& row) const {
  if (row.Withheld <= Currency()) return false;  // not a voucher
  // '1' keeps ordinary vouchers, '2' the others, and any other character keeps both.
  const char kind = block_.Digit(Dll_StatusOperaciones, 4);
  if (kind == '1' && !row.Ordinary) return false;
  if (kind == '2' && row.Ordinary) return false;
  std::string lists;
  for (const std::size_t f : {Dll_Field4, Dll_Field5, Dll_Field6, Dll_Field7}) lists += block_.Text(f);
  // The lists bind only ordinary vouchers that carry a code; the rest pass at this point.
  if (lists.empty() || !row.Ordinary || row.Withholding.empty()) return true;
  std::size_t start = 0;
  while (start < lists.size()) {
    const std::size_t slash = lists.find('/', start);
    // With "01/02/" and code "02", the first piece "01" fails and the second matches. After the
    // last slash find gives npos, and substr then takes everything to the end of the text.
    if (lists.substr(start, slash - start) == Trim(row.Withholding)) return true;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return false;
}

// Opens one of four tables by side and kind of record, and tests each row from the cheapest filter
// to the dearest. The result keeps the table's order, and a stop returns no rows.
std::vector<TLedgerRow> TLedgerSource::Rows(const std::vector<TLedgerParty>& parties, bool withholdings,
                                            TLedgerDate date, const std::optional<TReportDates>& dates, bool kinds,
                                            TReportProgress& progress) const {
  const std::string x = row_ + "_";
  // Codes are matched exactly. A row whose party Parties left out is dropped, which is how the
  // master filters reach the ledger.
  std::unordered_set<std::string> wanted;
  for (const TLedgerParty& p : parties) wanted.insert(p.Code);
  const std::string authorised = Trim(block_.Text(Dll_FilterCodeMarca));
  const std::string user = Trim(block_.Text(Dll_FilterDepositoCode));
  // The text field switches this filter on, while the number in Dll_CodeClasificacion is what gets
  // compared, as text.
  const bool classification = !block_.Text(Dll_Clasificacion).empty();
  const std::string class_code = std::to_string(block_.Integer(Dll_CodeClasificacion));
  const std::string centre = Trim(block_.Text(Dll_ConfigOferta));
  const int32_t moneda = block_.Integer(Dll_FilterCodeMoneda);
  const std::string document = Trim(block_.Text(Dll_Documento));
  double amount_value = 0;
  // Blank, unreadable or zero amounts mean no filter, so rows of amount zero can't be asked for.
  const bool amount = TryStrToFloat(Trim(block_.Text(Dll_FilterCategoria)), amount_value) && amount_value != 0;
  // Converted once so that the test below compares Currency with Currency. It is set against the
  // local amount, also under a currency filter.
  const Currency amount_filter = Currency::FromDouble(amount_value);
  const bool book = !clientes_ && block_.DigitOn(Dll_Operaciones, 13);
  const std::string seller = Trim(block_.Text(Dll_FilterVendedor));

  std::vector<TLedgerRow> rows;
  TNUXTORTable t;
  OpenReportHistory(t, block_,
                    withholdings ? (clientes_ ? "SRetencioncliente" : "SRetencionProveedor")
                                 : (clientes_ ? "Scuentasxcobrar" : "Scuentasxpagar"));
  // The fields are looked up once: a long ledger reads them row after row.
  const auto field = [&t, &x](const char* name) { return t.FindField(x + name); };
  const auto text = [](nuxtor::TField* f) { return f == nullptr ? std::string() : f->AsString(); };
  const auto money = [](nuxtor::TField* f) { return f == nullptr || f->IsNull() ? Currency() : f->AsCurrency(); };
  const auto day = [](nuxtor::TField* f) { return f == nullptr || f->IsNull() ? int64_t{0} : LedgerDay(f->AsDateTime()); };
  const auto flag = [](nuxtor::TField* f) { return f != nullptr && !f->IsNull() && f->AsBoolean(); };
  const auto integer = [](nuxtor::TField* f) { return f == nullptr || f->IsNull() ? 0 : f->AsInteger(); };
  // Keeps the time of day, which the day reader above drops.
  const auto time = [](nuxtor::TField* f) { return f == nullptr || f->IsNull() ? TDateTime(0) : f->AsDateTime(); };
  nuxtor::TField* const f_codigo = field("CODIGO");
  nuxtor::TField* const f_tipo = field("TIPOTRANSACCION");
  nuxtor::TField* const f_devuelto = field("ESCHEQUEDEVUELTO");
  nuxtor::TField* const f_numero = field("NUMERO");
  nuxtor::TField* const f_numero2 = field("NUMERO2");
  nuxtor::TField* const f_control = field("CONTROL");
  nuxtor::TField* const f_memo = field("DESCRIPCIONMOV");
  nuxtor::TField* const f_clase = field("TIPOOPERACION");
  nuxtor::TField* const f_centro = field("CTOCOSTO");
  nuxtor::TField* const f_autorizado = field("CODAUTORIZADO");
  nuxtor::TField* const f_vendedor = field("NROVENDEDOR");
  nuxtor::TField* const f_retencion = field("CODERETENCION");
  nuxtor::TField* const f_usuario = field("USUARIO");
  nuxtor::TField* const f_moneda = field("MONEDA");
  nuxtor::TField* const f_emision = field("FECHAEMISION");
  nuxtor::TField* const f_vence = field("FECHAVENCIMIENTO");
  nuxtor::TField* const f_libro = field("FECHALIBRO");
  nuxtor::TField* const f_pagos = field("FORMAPAGO");
  nuxtor::TField* const f_monto = field("MONTODOCUMENTO");
  nuxtor::TField* const f_saldo = field("SALDODOCUMENTO");
  nuxtor::TField* const f_montoext = field("MONTOMONEDAEXT");
  nuxtor::TField* const f_saldoext = field("SALDOMONEDAEXT");
  nuxtor::TField* const f_factor = field("FACTORCAMBIO");
  nuxtor::TField* const f_base = field("BASERETENCION");
  nuxtor::TField* const f_tasa = field("PAGOORIGINAL");
  nuxtor::TField* const f_retenido = field("MONTORETENCION");
  nuxtor::TField* const f_sustraendo = field("SUSTRAENDO");
  nuxtor::TField* const f_base1 = field("BASEIMPONIBLE");
  nuxtor::TField* const f_base2 = field("BASEIMPONIBLE2");
  nuxtor::TField* const f_imp1 = field("MTOIMPUESTO1");
  nuxtor::TField* const f_imp2 = field("MTOIMPUESTO2");
  nuxtor::TField* const f_rate1 = field("IMPUESTO1");
  nuxtor::TField* const f_rate2 = field("IMPUESTO2");
  nuxtor::TField* const f_comision = field("MTOCOMISION");
  nuxtor::TField* const f_recepcion = field("FECHARECEPCION");
  nuxtor::TField* const f_converted = field("CONVERTED");
  nuxtor::TField* const f_ordinaria = field("ESRETENCION");
  nuxtor::TField* const f_unico = field("CODIGOUNICO");
  int64_t done = 0;
  for (t.First(); !t.Eof(); t.Next()) {
    if (!progress.Step(++done, -1)) return {};
    TLedgerRow r;
    r.Party = text(f_codigo);
    if (wanted.find(r.Party) == wanted.end()) continue;
    r.Kind = integer(f_tipo);
    r.Bounced = flag(f_devuelto);
    // The kinds first: most rows a report leaves out go here, unread.
    if (kinds && !withholdings) {
      const int digit = KindDigit(r);
      // Digit 0 is tested first, since it stands for no tick at all. Withholding tables skip this
      // whole test.
      if (digit == 0 || !block_.DigitOn(Dll_Operaciones, digit)) continue;
    }
    r.Number = text(f_numero);
    r.Number2 = text(f_numero2);
    r.Control = text(f_control);
    r.Memo = text(f_memo);
    r.Classification = Trim(text(f_clase));
    r.CostCentre = Trim(text(f_centro));
    r.Authorised = Trim(text(f_autorizado));
    r.Seller = text(f_vendedor);
    r.Withholding = Trim(text(f_retencion));
    r.User = integer(f_usuario);
    r.Moneda = integer(f_moneda);
    r.Emission = day(f_emision);
    r.Due = day(f_vence);
    r.Book = day(f_libro);
    if (f_pagos != nullptr && !f_pagos->IsNull()) r.Payments = f_pagos->AsBytes();
    r.Amount = money(f_monto);
    r.Balance = money(f_saldo);
    r.AmountExt = money(f_montoext);
    r.BalanceExt = money(f_saldoext);
    r.Factor = money(f_factor);
    r.Base = money(f_base);
    r.Rate = money(f_tasa);
    r.Withheld = money(f_retenido);
    r.Subtrahend = money(f_sustraendo);
    r.Base1 = money(f_base1);
    r.Base2 = money(f_base2);
    r.Imp1 = money(f_imp1);
    r.Imp2 = money(f_imp2);
    r.Rate1 = money(f_rate1);
    r.Rate2 = money(f_rate2);
    r.Comision = money(f_comision);
    r.EmissionTime = time(f_emision);
    r.Reception = time(f_recepcion);
    // Null bases and taxes were read as zero, so a row with a single rate still gets right sums.
    r.Taxable = r.Base1 + r.Base2;
    r.Tax = r.Imp1 + r.Imp2;
    r.Converted = flag(f_converted);
    r.Ordinary = flag(f_ordinaria);
    r.Unique = integer(f_unico);

    // For suppliers this filter is ignored even when the block sets it.
    if (clientes_ && !authorised.empty() && r.Authorised != authorised) continue;
    if (!user.empty() && std::to_string(r.User) != user) continue;
    if (classification && r.Classification != class_code) continue;
    if (!centre.empty() && r.CostCentre != centre) continue;
    if (moneda != 0 && r.Moneda != moneda) continue;
    if (!document.empty() && Trim(r.Number) != document) continue;
    if (amount && r.Amount != amount_filter) continue;
    // Only customer vouchers are tested by their own seller. For ledger rows the seller filter has
    // acted on the party, in Parties.
    if (withholdings && clientes_ && !CheckOtro(r.Seller, seller)) continue;
    if (dates) {
      int64_t day = date == TLedgerDate::Due ? r.Due : r.Emission;
      // For suppliers under digit 13 the book date replaces whichever date was asked for: a
      // document issued on 30 January and booked on 2 February falls in February. Rows without a
      // book date keep the chosen one.
      if (book && r.Book > 0) day = r.Book;
      if (!InReportDays(*dates, day)) continue;
    }
    rows.push_back(std::move(r));
  }
  return rows;
}

std::string TLedgerSource::WithholdingName(const std::string& code) const {
  if (!kinds_read_) {
    // Set before the read, so a table that fails to open is tried once and not again for each
    // code.
    kinds_read_ = true;
    try {
      TNUXTORTable t;
      OpenReportMaster(t, block_, "STipoRetencion");
      for (t.First(); !t.Eof(); t.Next()) kinds_[Trim(Field(t, "FRET_CODIGO"))] = Field(t, "FRET_DESCRIPCION");
    } catch (const std::exception&) {
      // Clears a half-read list; every kind then shows its code.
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

// Describes the filters in words for the printed sheet. Conditions that Parties and Rows apply are
// repeated here, so a change to a filter there needs its match here.
std::vector<std::string> TLedgerSource::SheetLines(const std::vector<std::string>& options) const {
  const TReportBlock& b = block_;
  std::vector<std::string> lines;
  // Blank values leave no line, so most callers below need no test of their own.
  const auto add = [&lines](const std::string& caption, const std::string& value) {
    if (!Trim(value).empty()) lines.push_back(caption + ": " + Trim(value));
  };
  const bool by_description = b.Byte(Dll_IndexName) == 1;
  lines.push_back("Orden: " + (by_description ? Caption(b, Dll_TitleDescripcion, "Descripción")
                                              : Caption(b, Dll_TitleCode, "Código")));
  add("Desde", b.Text(Dll_FiltroDesde));
  add("Hasta", b.Text(Dll_FiltroHasta));
  const std::string status = b.Text(Dll_FiltroActivo);
  // Same precedence as in Parties: "100" prints "Si", "010" prints "No", and "000" leaves no line.
  if (!status.empty() && status.substr(0, 3) != "001" && (status[0] == '1' || (status.size() > 1 && status[1] == '1')))
    add(Caption(b, Dll_TitleActivo, "Status"), status[0] == '1' ? "Si" : "No");
  add(Caption(b, Dll_TitleVendedor, "Vendedor"), b.Text(Dll_FilterVendedor));
  add(Caption(b, Dll_TitleClasifica, "Cobrador"), b.Text(Dll_FilterCodeUnidad));
  add(Caption(b, Dll_TitleUnidad, "Zona"), b.Text(Dll_FilterUnidad));
  add(Caption(b, Dll_TitleMarca, "Autorizado"), b.Text(Dll_FilterMarca));
  // The user line also depends on the block giving it a title.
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
  // The same test as in Rows, so the line appears exactly when the amount filter acts.
  if (TryStrToFloat(Trim(b.Text(Dll_FilterCategoria)), amount) && amount != 0)
    add("Monto", Money(Currency::FromDouble(amount)));
  std::string fields;
  // Joined and cut as in WithholdingKept, but each code is replaced by its description and empty
  // pieces are skipped.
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
  // Printed even when no option is set.
  lines.push_back("Opciones: " + all);
  return lines;
}
