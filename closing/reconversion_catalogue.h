// The catalogue of the tables that hold money: for each of the 44 kinds, in
// the order the company's data tables are walked, its tables, its plain
// money fields, which records are converted, the lookup table opened beside
// it and whether a special conversion of the record follows the plain one.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace nuxtor {
class TNUXTORTable;
}

// Which records of a kind's table are converted.
enum class TRecordCondition {
  All,
  AgreementAsAmount,  // kind 7: FCV_ESPORCENT false
  LocalOrder,         // kind 17: FOP_MONEDAORDEN the local currency
  OrderLine,          // kinds 18-20: the order in local currency, or not found
  LocalBank,          // kind 27: FTB_BANCO a national-currency account
  AccountMovement,    // kind 28: FE_TIPOTRANSACCION other than 1, or a national account
  PaymentForm,        // kind 37: PG_ORIGENPAGO other than 3, or PG_MONEDA local
};

struct TReconversionKind {
  int Kind = 0;
  std::vector<std::string> Tables;  // walked in this order
  bool Inventory = false;           // names carry PREFIJOINV
  std::vector<std::string> Fields;  // plain money fields
  TRecordCondition Condition = TRecordCondition::All;
  std::string OrderField;           // kinds 18-20: the order's number
  std::string Lookup;               // "SOrdenesPago", "SFixed" or empty
  bool Special = false;             // a special conversion follows
  bool ManagerOnly = false;         // only in point-of-sale manager folders
};

// The 44 kinds, by kind number.
const std::vector<TReconversionKind>& ReconversionCatalogue();
const TReconversionKind& ReconversionKind(int kind);

// The kinds of the "HIST_" tables of an archived period, in walk order, as
// (kind, table) pairs.
struct TKindTable {
  int Kind;
  std::string Table;
};
const std::vector<TKindTable>& ArchivedPeriodTables();

// What the record conditions compare against.
struct TConditionContext {
  std::string LocalCurrency;            // CodigoMonedaLocal
  std::set<std::string> NationalBanks;  // Sbancos accounts in that currency
};

// OkCondicion: whether the current record of `table` is converted.
// `lookup` is the kind's lookup table, open, or null.
bool OkCondicion(const TReconversionKind& kind, nuxtor::TNUXTORTable& table, nuxtor::TNUXTORTable* lookup,
                 const TConditionContext& context);
