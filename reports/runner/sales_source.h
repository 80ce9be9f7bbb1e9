// TSalesDocumentSource: the documents and lines a sales or purchase report
// counts, read from the active period's SOperacionInv and its lines
// (SDetalleVenta, or SDetalleCompra on the purchase side) with every filter
// of the launcher's block applied in code (no value reaches SQL text).
//
// The purchase side reads the purchase block: the supplier is the header's
// party (Dll_FilterProveedor), a line's amount is quantity × FDI_COSTO, and
// the sales-only filters (seller, zone, station, hours, card, series,
// authorised person, product kinds) are not there.
//
// Amounts are in local currency (stored × factor when the document's
// currency is not the local one and its factor is above 0), or, with a
// currency filter, in that currency unless "Expresar todas las
// transacciones en moneda local" is on. Amounts keep their stored sign;
// Sign() says how a document counts in sales sums (returns −1).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "core/document_records.h"
#include "core/money.h"
#include "reports/runner/report_content.h"

struct TSalesDocument {
  int32_t Key = 0;  // FTI_AUTOINCREMENT
  int Kind = 0, Status = 0;
  std::string Number, Customer, Seller, Zone, Serie, Station, Machine, ControlNumber, CostCentre;
  TDateTime Date = 0, Hour = 0, DueDate = 0, BookDate = 0;
  int Warehouse = 0, User = 0, Clasificacion = 0, Currency_ = 0;
  Currency Factor;
  // Local (or filtered-currency) amounts as stored.
  Currency Gross, Discounts, PartialDiscounts, Freight, Base, Base1, Base2, Tax, Tax1, Tax2, Total, Balance, Cost;
  Currency Tax1Percent, Tax2Percent, Discount1Percent, Discount2Percent;
  // The payment block's lines, empty when unread (WithPayments): kept out
  // of line, as a year of documents is moved about.
  std::vector<RegFormadePago> Payments;
  Currency Change;
  std::string Origin;         // a return's invoice number
  bool Batch = false;         // an invoice of a batch
  Currency CollectionCommission;

  // Sales and purchase returns count negative.
  int Sign() const { return Kind == 12 || Kind == 7 ? -1 : 1; }
};

struct TSalesLine {
  std::size_t Document = 0;  // index into the source's documents
  std::string Product;
  Currency Quantity, Price, Amount, Cost, Tax;  // amounts: quantity × unit, in the document's currency basis
  Currency Commission;  // the line's sales commission
  bool CommissionPaid = false;
};

// Kinds in the order of Dll_Operaciones' digits.
inline constexpr int kSalesKindOrder[] = {11, 12, 14, 9, 15, 13, 10};
// Purchases: orders, returns, delivery notes, purchases, service orders.
inline constexpr int kPurchaseKindOrder[] = {5, 7, 8, 6, 23};

enum class TDocumentSide : uint8_t { Ventas, Compras };
// Statuses in the order of Dll_FiltroOrden's digits.
inline constexpr int kSalesStatusOrder[] = {4, 2, 1, 5};

// The kinds ticked in the block.
std::vector<int> SalesKindsTicked(const TReportBlock& block);
std::vector<int> PurchaseKindsTicked(const TReportBlock& block);
// The statuses ticked in the block (code 3).
std::vector<int> SalesStatusesTicked(const TReportBlock& block);
// "dd/mm/yyyy" of a date.
std::string SalesDateText(TDateTime date);
// A run's day (QDate's Julian day) as a date.
TDateTime SalesDay(int64_t julian);
// "FAC", "DEVVEN", … of a kind.
std::string SalesKindAbbreviation(int kind);

class TSalesDocumentSource {
 public:
  TSalesDocumentSource(const TReportBlock& block, const TReportDates& dates,
                       TDocumentSide side = TDocumentSide::Ventas);

  bool Purchases() const { return side_ == TDocumentSide::Compras; }

  std::set<int> Kinds;
  std::set<int> Statuses = {1};
  // Whether the documents carry their payment lines (TSalesDocument::
  // Payments); a report that prints none of them leaves them unread.
  bool WithPayments = true;

  // The documents of the kinds and statuses that pass every header filter,
  // in date order; false when the user stopped the reading.
  bool ReadDocuments(TReportProgress& progress);
  // The lines of the documents read that pass the line filters; false when
  // stopped.
  bool ReadLines(TReportProgress& progress);

  std::vector<TSalesDocument> Documents;
  std::vector<TSalesLine> Lines;

  // The sheet lines of the sales block: one per filter set. The statuses
  // are the ticked ones, or processed alone for the codes that count
  // nothing else.
  static std::vector<std::string> FilterLines(const TReportBlock& block, bool ticked_statuses,
                                              TDocumentSide side = TDocumentSide::Ventas);

  // The customer's (on purchases the supplier's), seller's or product's
  // name by code (the code alone when not found).
  std::string CustomerName(const std::string& code);
  // Purchases: the supplier's FP_RIF (index 1) or FP_NIT (index 0).
  std::string SupplierIdentification(const std::string& code, int index);
  std::string SellerName(const std::string& code);
  struct TProduct {
    std::string Description, Unit, Department;
    int Kind = 0;
    bool Found = false;
  };
  const TProduct& Product(const std::string& code);
  std::string DepartmentName(const std::string& code);

  // Margin percentage of rule 6 (profit type from Dll_Field6).
  Currency Margin(Currency price, Currency cost) const;

 private:
  bool PassesHeader(const TSalesDocument& d, const std::vector<uint8_t>& payments) const;
  void LoadMasters();

  const TReportBlock& block_;
  TReportDates dates_;
  TDocumentSide side_;
  std::map<std::string, std::pair<std::string, std::string>> identifications_;  // supplier: NIT, RIF
  bool masters_loaded_ = false;
  std::map<std::string, std::string> customers_, sellers_, departments_;
  std::map<std::string, TProduct> products_;
  std::set<std::string> supplier_products_;
};
