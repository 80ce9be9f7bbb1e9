/*
 * Moves a customer's automatic charges between the charges table and a list of lines, and prices
 * those lines. Loading copies the visible rows into the list, marking each line as old and keeping
 * its row's identifier. Rebuilding relies on those two marks: it rewrites the rows that still have
 * a line, hides the rest and then inserts the new lines, so the list must hold that customer's
 * loaded charges first. Saving only inserts. Loading, saving and rebuilding all move the table's
 * cursor and index, which guards declared at their start cover.
 */
#include "documents/batch/charge_lines.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "core/pascal_format.h"
#include "documents/posting/posting_support.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "masters/agreement_rules.h"

using posting::TCancelRange;
using posting::TIndexRestore;
using posting::WriteRow;

namespace {

constexpr int kTipoCargo = 0;

nuxtor::TKeyValues CustomerKey(const std::string& customer) {
  return {nuxtor::Variant(int32_t{kTipoCargo}), nuxtor::Variant(customer)};
}

// Writes the fields a line owns into the current row (in edit or insert).
void WriteLine(nuxtor::TNUXTORTable& t, const RegPartes& line, int position) {
  t.FieldByName("FCF_VISIBLE")->SetAsBoolean(true);
  t.FieldByName("FCF_STATUS")->SetAsBoolean(line.Status);
  t.FieldByName("FCF_CUOTAS")->SetAsInteger(line.Cuotas);
  t.FieldByName("FCF_CUOTASAPLICADAS")->SetAsInteger(line.CuotasPagadas);
  t.FieldByName("FCF_CANTIDAD")->SetAsCurrency(line._Cantidad);
  // The level is kept only when the line has its own price; otherwise 0 is stored, whatever
  // ActivePrice holds.
  t.FieldByName("FCF_PRECIO")->SetAsInteger(line.EditPrice ? line.ActivePrice : 0);
  t.FieldByName("FCF_EDITPRECIO")->SetAsBoolean(line.EditPrice);
  t.FieldByName("FCF_LINEA")->SetAsInteger(position);
  t.FieldByName("FCF_AUTORIZADO")->SetAsString(line.AutoIncr > 0 ? std::to_string(line.AutoIncr) : "");
  t.FieldByName("FCF_DESCUENTO")->SetAsFloat(StoredDiscount(line));
}

}  // namespace

// The whole text must be a number that fits 32 bits: "12" gives 12 and "-5" gives -5, while "", "
// 12", "+5" and "12a" give nothing.
std::optional<int32_t> WholeNumberOf(std::string_view text) {
  int32_t value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

std::string DiscountText(const RegPartes& line) {
  return line.Comision.ToPlainString(FormatSettings().DecimalSeparator) + (line.EnPresenta ? "%" : "");
}

// Returns an empty text on success, otherwise the message to show. The line changes only after
// both checks pass, so a rejected entry leaves the old discount intact. With a comma as thousand
// separator, "1,250 %" becomes 1250 as a percentage; a blank entry becomes 0.
std::string ReadDiscount(RegPartes& line, std::string_view typed) {
  std::string plain;
  bool percent = false;
  for (char c : typed) {
    if (c == '%') percent = true;
    else if (c != ' ' && c != FormatSettings().ThousandSeparator) plain += c;
  }
  if (plain.empty()) plain = "0";
  Currency value;
  if (!TryStrToCurr(plain, value)) return "El valor " + plain + " no es un número válido.";
  if (value < Currency()) return "El descuento no puede ser negativo.";
  line.EnPresenta = percent;
  line.Comision = value;
  return {};
}

// One number carries both value and kind: 10 percent is stored as -10, an amount of 10 as 10. This
// works because ReadDiscount refuses negative values; LoadDataCargo splits the sign off again.
double StoredDiscount(const RegPartes& line) {
  const double value = line.Comision.ToDouble();
  return line.EnPresenta ? -value : value;
}

TChargeLines::TChargeLines() : TChargeLines(own_) {}

TChargeLines::TChargeLines(RelatedItemsList& list) : List(list) {
  List.TipoOperacion = 2;
  List.AllowRepitCargos = true;
  List.MaxSustitutos = kMaxSustitutosLimit;
}

// levels_ and captions_ are filled in step, so one position addresses both. Captions lose their
// "&" marks.
void TChargeLines::SetPriceNames(const std::array<std::string, 6>& names) {
  levels_.clear();
  captions_.clear();
  for (const TPrecioDefecto& p : PreciosDefecto(names)) {
    std::string caption;
    for (char c : p.Caption)
      if (c != '&') caption += c;
    levels_.push_back(p.Numero);
    captions_.push_back(caption);
  }
}

// Levels are numbered from 1 and ActivePrice from 0. With levels 1 and 3 loaded, price 2 is at
// position 1 and price 1 gives -1.
int TChargeLines::PositionOf(int active_price) const {
  for (size_t i = 0; i < levels_.size(); ++i)
    if (levels_[i] == active_price + 1) return static_cast<int>(i);
  return -1;
}

// The inverse of PositionOf, except that a position outside the list, including -1, falls back to
// price 0.
int TChargeLines::ActivePriceAt(int position) const {
  if (position < 0 || position >= static_cast<int>(levels_.size())) return 0;
  return levels_[static_cast<size_t>(position)] - 1;
}

void TChargeLines::LoadDataCargo(nuxtor::TNUXTORTable& charges, const std::string& customer,
                                 const TChargeProductLookup& products, const TChargePersonName& persons) {
  List.Clear();
  TIndexRestore index(charges);
  charges.Refresh();
  charges.SetIndexName("FCF_KEYLOAD");
  charges.SetRange(CustomerKey(customer), CustomerKey(customer));
  // Declared after the index guard, so it is destroyed before it, also when an exception leaves
  // the loop.
  TCancelRange range{charges};
  for (charges.First(); !charges.Eof(); charges.Next()) {
    if (!charges.FieldByName("FCF_VISIBLE")->AsBoolean()) continue;
    auto line = std::make_shared<RegPartes>();
    line->_Code = charges.FieldByName("FCF_CODIGOPRODUCTO")->AsString();
    line->Status = charges.FieldByName("FCF_STATUS")->AsBoolean();
    line->Cuotas = charges.FieldByName("FCF_CUOTAS")->AsInteger();
    line->CuotasPagadas = charges.FieldByName("FCF_CUOTASAPLICADAS")->AsInteger();
    line->_Cantidad = charges.FieldByName("FCF_CANTIDAD")->AsCurrency();
    const int precio = charges.FieldByName("FCF_PRECIO")->AsInteger();
    // Anything outside 0 to 5 becomes 0 before the narrowing cast; a stored 261 would otherwise
    // wrap to 5 and pass as a valid level.
    line->ActivePrice = static_cast<uint8_t>(precio < 0 || precio > 5 ? 0 : precio);
    line->EditPrice = charges.FieldByName("FCF_EDITPRECIO")->AsBoolean();
    const double discount = charges.FieldByName("FCF_DESCUENTO")->AsFloat();
    line->Comision = Currency::FromDouble(std::fabs(discount));
    line->EnPresenta = discount < 0;
    // With the product code, this identifies the row in RebuildDataCargo, even when a product has
    // several charges.
    line->Clasificacion = charges.FieldByName("BASE_AUTOINCREMENT")->AsInteger();
    if (std::optional<int32_t> person = WholeNumberOf(charges.FieldByName("FCF_AUTORIZADO")->AsString());
        person && *person > 0) {
      line->AutoIncr = *person;
      if (persons) line->LoteTalla = persons(*person);
    }
    line->OldItem = true;
    std::string description = "Descripción";
    // Without a lookup or a product, the line still loads, with the placeholder description and
    // its default costs.
    if (std::optional<TChargeProduct> product = products ? products(line->_Code) : std::nullopt) {
      description = product->Descripcion;
      line->_RegCCosto = product->Costos;
      line->SinDecimales = !product->ExistDecimal;
    }
    List.AddLoaded(LineaRelacionada(charges.FieldByName("FCF_LINEA")->AsInteger(), line->_Code, description), line);
  }
  List.Sort();
}

void TChargeLines::Insert(nuxtor::TNUXTORTable& charges, const std::string& customer,
                          const std::vector<bool>& skip) const {
  if (!List.Enabled() || !Shown) return;
  const std::vector<TNodo> nodos = List.Nodos();
  for (size_t n = 0; n < nodos.size(); ++n) {
    const TNodo& line = nodos[n];
    // Old lines are never inserted, even if their row has since gone. The skip list may be shorter
    // than the lines, or empty.
    if (!line || line->OldItem || (n < skip.size() && skip[n])) continue;
    WriteRow(charges, false, [&] {
      charges.FieldByName("FCF_TIPO")->SetAsInteger(kTipoCargo);
      charges.FieldByName("FCF_CLIENTE")->SetAsString(customer);
      charges.FieldByName("FCF_CODIGOPRODUCTO")->SetAsString(line->_Code);
      // The position counts skipped lines too, so new rows keep their place among the rewritten
      // ones.
      WriteLine(charges, *line, static_cast<int>(n));
    });
  }
}

void TChargeLines::SaveDataCargo(nuxtor::TNUXTORTable& charges, const std::string& customer) const {
  TIndexRestore index(charges);
  Insert(charges, customer, {});
}

void TChargeLines::RebuildDataCargo(nuxtor::TNUXTORTable& charges, const std::string& customer) const {
  TIndexRestore index(charges);
  charges.Refresh();
  // The rows first, then each one found again by its own key: rewriting
  // FCF_LINEA moves a row within FCF_KEYLOAD.
  struct TStored {
    std::string Producto;
    int32_t Id = 0;
  };
  std::vector<TStored> stored;
  {
    charges.SetIndexName("FCF_KEYLOAD");
    charges.SetRange(CustomerKey(customer), CustomerKey(customer));
    TCancelRange range{charges};
    for (charges.First(); !charges.Eof(); charges.Next())
      stored.push_back({charges.FieldByName("FCF_CODIGOPRODUCTO")->AsString(),
                        charges.FieldByName("BASE_AUTOINCREMENT")->AsInteger()});
  }
  // A disabled list counts as no lines, so every stored row of the customer ends up hidden.
  const std::vector<TNodo> nodos = List.Enabled() ? List.Nodos() : std::vector<TNodo>{};
  std::vector<bool> matched(nodos.size(), false);
  charges.SetIndexName("FCF_KEYCARGO");
  for (const TStored& row : stored) {
    if (!charges.FindKey({nuxtor::Variant(int32_t{kTipoCargo}), nuxtor::Variant(customer),
                          nuxtor::Variant(row.Producto), nuxtor::Variant(row.Id)}))
      throw std::runtime_error("El cargo " + row.Producto + " del cliente " + customer + " no fue encontrado.");
    // The size stands for "no line found". Each line can match one row only, through the matched
    // flags.
    size_t found = nodos.size();
    for (size_t n = 0; n < nodos.size(); ++n)
      if (!matched[n] && nodos[n] && nodos[n]->OldItem && nodos[n]->_Code == row.Producto &&
          nodos[n]->Clasificacion == row.Id) {
        found = n;
        break;
      }
    WriteRow(charges, true, [&] {
      if (found == nodos.size()) {
        // A removed charge stays in the table, and LoadDataCargo passes over it.
        charges.FieldByName("FCF_VISIBLE")->SetAsBoolean(false);
      } else {
        matched[found] = true;
        WriteLine(charges, *nodos[found], static_cast<int>(found));
      }
    });
  }
  Insert(charges, customer, matched);
}

void TChargeLines::CleanList() {
  List.Clear();
  // Insert writes nothing while this is false, so a cleaned list adds no rows.
  Shown = false;
}

Currency TChargeLines::UnitPrice(const RegPartes& line, bool foreign) {
  const int level = line.ActivePrice > 5 ? 0 : line.ActivePrice;
  const RegUnPrecio& p = line._RegCCosto.Precios[static_cast<size_t>(level)];
  return foreign ? p.TotalPrecioEx : p.SinImpuesto;
}

// Sums quantity times unit price: 2 at 10.00 and 3 at 5.00 give 35.00. Discount, instalments and
// status play no part, and a disabled list gives zero.
Currency TChargeLines::Total(bool foreign) const {
  Currency total;
  if (!List.Enabled()) return total;
  for (const TNodo& line : List.Nodos())
    if (line) total += line->_Cantidad * UnitPrice(*line, foreign);
  return total;
}
