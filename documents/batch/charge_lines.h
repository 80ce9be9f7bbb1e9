// The lines of a customer's automatic charges (Scargosfijos) without their
// window: loading them, inserting the new ones, rewriting the stored ones
// from the list, the discount as the clerk types it, the named price levels
// the price choice offers, and the total.
//
// Invariants (those of the customer screen's editors):
//  1. Save and Rebuild change none of the lines, so a customer's save that
//     rolled back can be run again and writes the same rows.
//  2. A row that cannot be written raises: the customer's save fails whole.
//  3. A line's ActivePrice is its price level minus one, the number the
//     readers bill; the price choice maps it to a position among the named
//     levels.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cost_record.h"
#include "inventory/pricing/related_items.h"

namespace nuxtor {
class TNUXTORTable;
}

// What a charge line shows of its product.
struct TChargeProduct {
  std::string Descripcion;
  RegCostos Costos;  // read back, ready to show
  bool ExistDecimal = true;
};
using TChargeProductLookup = std::function<std::optional<TChargeProduct>(const std::string& code)>;
// An authorised person's name (FCA_DESCRIPCION), empty when none.
using TChargePersonName = std::function<std::string(int32_t code)>;

// The whole number a text holds when it holds only that (an authorised
// person's code, a currency code).
std::optional<int32_t> WholeNumberOf(std::string_view text);

// "10%" for a percentage, "10" for an amount (the discount as typed).
std::string DiscountText(const RegPartes& line);
// Reads a typed discount into the line ("%" anywhere: a percentage). An
// error text for a value that is no number or is negative, else empty.
std::string ReadDiscount(RegPartes& line, std::string_view typed);
// FCF_DESCUENTO of a line: the amount, or the percentage negated.
double StoredDiscount(const RegPartes& line);

class TChargeLines {
 private:
  RelatedItemsList own_;

 public:
  // Over a list of its own, or over the editor window's list.
  TChargeLines();
  explicit TChargeLines(RelatedItemsList& list);
  TChargeLines(const TChargeLines&) = delete;
  TChargeLines& operator=(const TChargeLines&) = delete;

  RelatedItemsList& List;
  // Set by showing; cleared by CleanList. Nothing is inserted unless set.
  bool Shown = false;

  // The six price names of the company (empty: the level is not offered).
  void SetPriceNames(const std::array<std::string, 6>& names);
  // NPosPrice: entry i is the level number (1 to 6) of the i-th named level.
  const std::vector<int>& NPosPrice() const { return levels_; }
  // The captions of the price choice, in level order.
  std::vector<std::string> PriceCaptions() const { return captions_; }
  // The choice position of a line's level, -1 when that level has no name.
  int PositionOf(int active_price) const;
  // The ActivePrice of choice position `position` (0 when out of range).
  int ActivePriceAt(int position) const;

  void LoadDataCargo(nuxtor::TNUXTORTable& charges, const std::string& customer, const TChargeProductLookup& products,
                     const TChargePersonName& persons);
  void SaveDataCargo(nuxtor::TNUXTORTable& charges, const std::string& customer) const;
  void RebuildDataCargo(nuxtor::TNUXTORTable& charges, const std::string& customer) const;
  void CleanList();

  // The unit price a line shows: its level's foreign or national price.
  static Currency UnitPrice(const RegPartes& line, bool foreign);
  // Quantity × unit price over the lines.
  Currency Total(bool foreign) const;
  int Items() const { return List.Count(); }

 private:
  // Inserts the lines not stored yet, `skip` (by position) aside.
  void Insert(nuxtor::TNUXTORTable& charges, const std::string& customer, const std::vector<bool>& skip) const;

  std::vector<int> levels_;
  std::vector<std::string> captions_;
};
