// TLedgerSource: what the customer and supplier reports of "QZDLL06.DLL"
// read. The side comes from Dll_SinExistencia (1 customers: Sclientes,
// Scuentasxcobrar, SRetencioncliente; 0 suppliers: Sproveedor,
// Scuentasxpagar, SRetencionProveedor). It walks the masters in the range
// with the master filters, then their ledger or withholding rows with the
// row filters of the block, and decodes every filter set for the sheet.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/money.h"
#include "reports/runner/report_content.h"

struct TLedgerParty {
  std::string Code, Name, Rif, Nit, Phone, Email, Address, Seller, Zone, Collector;
  bool Active = true;
  int64_t Birth = 0;  // Julian day, 0 none
  Currency Balance;
};

struct TLedgerRow {
  std::string Party;
  int Kind = 0;  // TIPOTRANSACCION
  std::string Number, Number2, Control, Memo, Classification, CostCentre, Authorised, Seller, Withholding;
  int32_t User = 0;
  int32_t Moneda = 0;
  int64_t Emission = 0, Due = 0, Book = 0;  // Julian days, 0 none
  Currency Amount, Balance;        // local currency
  Currency AmountExt, BalanceExt;  // the row's currency
  Currency Factor;
  Currency Base, Rate, Withheld, Subtrahend;  // withholding vouchers
  Currency Taxable, Tax;                      // both bases, both taxes
  Currency Base1, Base2, Imp1, Imp2, Rate1, Rate2, Comision;  // each base, tax and rate apart
  double EmissionTime = 0, Reception = 0;     // FECHAEMISION, FECHARECEPCION as stored
  bool Bounced = false, Converted = false, Ordinary = false;
  int64_t Unique = 0;
  std::vector<uint8_t> Payments;  // FORMAPAGO
};

enum class TLedgerDate { Emission, Due };

class TLedgerSource {
 public:
  explicit TLedgerSource(const TReportBlock& block);

  bool Clientes() const { return clientes_; }
  // "FC"/"FP" and "FCC"/"FCP".
  const std::string& MasterPrefix() const { return master_; }
  const std::string& RowPrefix() const { return row_; }

  // The masters in the range, on the order, passing status, seller,
  // collector, zone and birth date; nothing once the user stopped.
  std::vector<TLedgerParty> Parties(TReportProgress& progress) const;

  // The rows of the side's ledger (or withholding table) of `parties`,
  // passing every row filter and the dates of `dates` on the date kind;
  // without `kinds` the kind digits are not applied.
  std::vector<TLedgerRow> Rows(const std::vector<TLedgerParty>& parties, bool withholdings, TLedgerDate date,
                               const std::optional<TReportDates>& dates, bool kinds, TReportProgress& progress) const;

  // The kind digit (1-8) a row falls under, 0 none.
  int KindDigit(const TLedgerRow& row) const;
  static bool Debit(int kind);
  std::string KindName(const TLedgerRow& row) const;
  // The amount and balance a report shows, in the row's currency with a
  // currency filter (local with "Expresar…"), re-expressed at the
  // currency's current factor with s2.
  Currency ShownAmount(const TLedgerRow& row) const;
  Currency ShownBalance(const TLedgerRow& row) const;
  // Whether the withholding filters keep a voucher (kind lists and s4).
  bool WithholdingKept(const TLedgerRow& row) const;

  // The description of a withholding kind (STipoRetencion), the code when none.
  std::string WithholdingName(const std::string& code) const;
  // The party's name by code (the code alone when not found).
  std::string PartyName(const std::string& code) const;

  // The sheet's lines: each field set, then "Opciones: ".
  std::vector<std::string> SheetLines(const std::vector<std::string>& options) const;

  const TReportBlock& Block() const { return block_; }
  int Decimals() const;
  std::string Money(Currency value) const;

 private:
  const TReportBlock& block_;
  bool clientes_ = true;
  std::string master_, row_;
  mutable std::map<std::string, std::string> names_;
  mutable std::map<std::string, std::string> kinds_;
  mutable bool kinds_read_ = false;
  Currency current_factor_;
  bool has_factor_ = false;
};

// "30\t60\t90": the three upper limits of the brackets (30, 60, 90 when unreadable).
std::array<int, 3> LedgerBrackets(const TReportBlock& block);
// A TDateTime of a table as a Julian day (0 when empty).
int64_t LedgerDay(double value);
std::string LedgerDayText(int64_t day);
