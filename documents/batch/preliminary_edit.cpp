/*
 * Keeps the figures of one document line consistent while its price, discount, quantity or
 * rounding is edited, then carries them into the line table and the customer's running totals. The
 * setters end by deriving taxes and totals again, forwards from the price, except that choosing a
 * rounding fixes the total first and works back to the price. The row functions read the finished
 * panel, so the setters have to run before them; they change the customer's count and amount once
 * the table operation is through. Sort keys and review sums are then built from those customer
 * records.
 */
#include "documents/batch/preliminary_edit.h"

#include <string>

#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "documents/batch/batch_preliminary.h"
#include "documents/posting/posting_support.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

Currency Round(Currency value) { return TruncDecimalAllow(true, value, 0, true); }

// `scaled` up to the next multiple of `step` (unchanged on one).
int64_t Up(int64_t scaled, int64_t step) {
  // The C++ remainder takes the sign of the dividend, so a negative amount moves up simply by
  // dropping it. With step 100, 250 leaves 50 and gives 200 + 100 = 300, while -250 leaves -50 and
  // gives -200.
  const int64_t rest = scaled % step;
  return rest == 0 ? scaled : scaled - rest + (scaled > 0 ? step : 0);
}

}  // namespace

// Works on the scaled integer, so no binary fraction can tip a result over a boundary. A total of
// 12.34 gives 12 for kind 1, 12.35 for 2, 13 for 3, 15 for 4, 20 for 5 and 100 for 6.
Currency Redondear(Currency total, int kind) {
  const int64_t unit = Currency::kScale;
  const int64_t s = total.Scaled();
  switch (kind) {
    // Integer division drops the decimals towards zero: 12.99 gives 12 and -12.99 gives -12.
    case kSinDecimales: return Currency::FromScaled(s / unit * unit);
    case kCincoCentimos: {
      // Halves up: the whole part of (total + 0.025) × 20, × 0.05.
      const int64_t step = unit / 20;
      return Currency::FromScaled((s + step / 2) / step * step);
    }
    case kUnidadSuperior: return Currency::FromScaled(Up(s, unit));
    case kCincoUnidades: {
      const int64_t ten = 10 * unit;
      // For positive totals the remainder within the ten picks the next 5 or 10: 12 leaves 2 and
      // gives 15, 15 stays 15, 17.20 leaves 7.20 and gives 20. An exact multiple of ten has
      // already returned unchanged.
      const int64_t rest = s % ten;
      if (rest == 0) return total;
      return Currency::FromScaled(s - rest + (rest <= ten / 2 ? ten / 2 : ten));
    }
    case kDecenaSuperior: return Currency::FromScaled(Up(s, 10 * unit));
    case kCentenaSuperior: return Currency::FromScaled(Up(s, 100 * unit));
    default: return total;
  }
}

// A fixed tax ignores the base; a percentage of 16 on 12.50 gives 2.00. Shown is not consulted, so
// a tax that must not count has to arrive with rate zero, as ChooseInsertProduct arranges.
Currency TPreliminaryEdit::Tax(const TPanelTax& tax, Currency base) const {
  if (!tax.Percent) return tax.Rate;
  return Round(Currency::MulDiv(tax.Rate, base, kCien));
}

// The discounted price comes first because both taxes are taken on it. Price 100, discount 10 and
// one tax of 16 % give 90 + 14.40 = 104.40, and quantity 3 gives 313.20. Running this replaces
// amounts that SetRedondeo has adjusted.
void TPreliminaryEdit::Recalcular() {
  PrecioConDescuento = Precio - Descuento;
  Impuesto1 = Tax(tax1_, PrecioConDescuento);
  Impuesto2 = Tax(tax2_, PrecioConDescuento);
  Total = PrecioConDescuento + Impuesto1 + Impuesto2;
  TotalLinea = Round(Total * Cantidad);
}

void TPreliminaryEdit::SetPrecio(Currency price) {
  // An unchanged price must leave here: going on would clear the chosen rounding and recompute the
  // taxes it adjusted.
  if (price == Precio) return;
  Precio = price;
  TipoRedondeo = kSinRedondeo;
  // A discount left above the new price is dropped.
  if (Descuento > Precio) {
    Descuento = Currency();
    PorcentDescuento = Currency();
  }
  Recalcular();
}

std::string TPreliminaryEdit::SetDescuento(std::string_view typed) {
  std::string plain;
  bool percent = false;
  for (char c : typed) {
    // The sign counts wherever it stands and blanks are dropped, so "10 %" and "%10" both mean ten
    // per cent.
    if (c == '%') percent = true;
    else if (c != ' ') plain += c;
  }
  // Blank text or a lone "%" removes the discount instead of being an error.
  if (plain.empty()) plain = "0";
  Currency value;
  // Negative values are refused too. Nothing has been assigned yet, so an error leaves the panel
  // as it was.
  if (!TryStrToCurr(plain, value) || value < Currency()) return "El valor " + plain + " no es un número válido.";
  if (percent) {
    // Amount and percentage are kept in step: 25 % on a price of 80 stores 20.00, and typing 20
    // stores 25 %. The zero price in the other branch is handled apart because it would be the
    // divisor.
    Descuento = Round(Currency::MulDiv(Precio, value, kCien));
    PorcentDescuento = value;
  } else {
    Descuento = value;
    PorcentDescuento = Precio == Currency() ? Currency() : Round(Currency::MulDiv(value, kCien, Precio));
  }
  // Never a negative price.
  if (Descuento > Precio) {
    Descuento = Currency();
    PorcentDescuento = Currency();
  }
  Recalcular();
  return {};
}

// The unit amounts do not depend on the quantity, so only the line total is redone and a chosen
// rounding survives.
void TPreliminaryEdit::SetCantidad(Currency quantity) {
  Cantidad = quantity;
  TotalLinea = Round(Total * Cantidad);
}

void TPreliminaryEdit::SetRedondeo(int kind) {
  TipoRedondeo = kind;
  const Currency total = Redondear(Total, kind);
  // The price after discount worked back from the rounded total.
  Currency fixed, rates;
  // The total is price × (1 + rates / 100) + fixed amounts, so the two kinds of tax are summed
  // apart to solve it for the price.
  for (const TPanelTax* tax : {&tax1_, &tax2_}) {
    if (!tax->Percent) fixed += tax->Rate;
    else rates += tax->Rate;
  }
  // Undoes the taxes: a total of 116 with one tax of 16 % gives 116 × 100 / 116 = 100.
  PrecioConDescuento = Round(Currency::MulDiv(total - fixed, kCien, kCien + rates));
  Impuesto1 = Tax(tax1_, PrecioConDescuento);
  Impuesto2 = Tax(tax2_, PrecioConDescuento);
  if (total > Currency()) {
    // Rounding price and taxes separately can miss the total by a cent. At two decimals, 7.00 with
    // 16 % gives 6.03 + 0.96 = 6.99, and the missing 0.01 raises the tax to 0.97. The first shown
    // tax above zero takes the difference, or else the price does.
    const Currency left = total - (PrecioConDescuento + Impuesto1 + Impuesto2);
    if (tax1_.Shown && Impuesto1 > Currency()) Impuesto1 += left;
    else if (tax2_.Shown && Impuesto2 > Currency()) Impuesto2 += left;
    else PrecioConDescuento += left;
  }
  Total = PrecioConDescuento + Impuesto1 + Impuesto2;
  // The discount amount is held, so the price before discount absorbs the change.
  Precio = PrecioConDescuento + Descuento;
  TotalLinea = Round(Total * Cantidad);
}

Currency LineAmount(Currency quantity, Currency price_after, Currency sale, bool exento) {
  return quantity * (exento ? price_after : sale);
}

void WriteModifiedRow(nuxtor::TNUXTORTable& lines, const TPreliminaryEdit& panel, const std::string& descripcion,
                      const std::string& key_auto, Currency original, TRegFactLote& customer) {
  // The table must already stand on the row to change, since no search is made here.
  posting::WriteRow(lines, true, [&] {
    auto money = [&lines](const char* field, Currency value) { lines.FieldByName(field)->SetAsCurrency(value); };
    money("FDI_PRECIOSINDESCUENTO", panel.Precio);
    money("FDI_DESCUENTOPARCIAL", panel.Descuento);
    money("FDI_PORCENTDESCPARCIAL", panel.PorcentDescuento);
    money("FDI_PRECIOCONDESCUENTO", panel.PrecioConDescuento);
    lines.FieldByName("FDI_CANTIDAD")->SetAsFloat(panel.Cantidad.ToDouble());
    lines.FieldByName("FDI_AUTORIZADO")->SetAsString(key_auto);
    money("FDI_MONTOIMPUESTO1", panel.Impuesto1);
    money("FDI_MONTOIMPUESTO2", panel.Impuesto2);
    money("FDI_PRECIODEVENTA", panel.PrecioConDescuento + panel.Impuesto1 + panel.Impuesto2);
    money("FDI_PRECIOBASECOMISION", panel.PrecioConDescuento);
    lines.FieldByName("FDI_MEMODETALLE")->SetAsString(descripcion);
  });
  const Currency amount = LineAmount(panel.Cantidad, panel.PrecioConDescuento,
                                     panel.PrecioConDescuento + panel.Impuesto1 + panel.Impuesto2, customer.EsExento);
  // Only the difference is added and Items stays: a line that counted 200.00 and now comes to
  // 313.20 adds 113.20. An exception out of WriteRow skips this and leaves the customer as it was.
  customer.MontoNeto += amount - original;
}

void InsertRow(nuxtor::TNUXTORTable& lines, const TPreliminaryEdit& panel, const TInsertedLine& line,
               TRegFactLote& customer) {
  posting::WriteRow(lines, false, [&] {
    auto money = [&lines](const char* field, Currency value) { lines.FieldByName(field)->SetAsCurrency(value); };
    auto number = [&lines](const char* field, int32_t value) { lines.FieldByName(field)->SetAsInteger(value); };
    auto flag = [&lines](const char* field, bool value) { lines.FieldByName(field)->SetAsBoolean(value); };
    number("FDI_TIPOOPERACION", 11);
    lines.FieldByName("FDI_CODIGO")->SetAsString(line.Codigo);
    number("FDI_LINEA", line.Linea);
    lines.FieldByName("FDI_DOCUMENTO")->SetAsString("PENDIENTE");
    lines.FieldByName("FDI_MEMODETALLE")->SetAsString(line.Descripcion);
    number("FDI_STATUS", 1);
    flag("FDI_VISIBLE", true);
    lines.FieldByName("FDI_CLIENTEPROVEEDOR")->SetAsString(customer.Codigo);
    lines.FieldByName("FDI_CANTIDAD")->SetAsFloat(panel.Cantidad.ToDouble());
    money("FDI_UNDDESCARGA", kUno);
    lines.FieldByName("FDI_AUTORIZADO")->SetAsString(line.KeyAuto);
    number("FDI_ORIGENPRICE", 0);
    lines.FieldByName("FDI_FECHAOPERACION")->SetAsDateTime(line.Fecha);
    // Rate, amount and percentage flag of a tax are written together, or not at all when its
    // amount is zero; the discount fields below follow the same rule.
    if (panel.Impuesto1 > Currency()) {
      money("FDI_IMPUESTO1", line.Iva);
      money("FDI_MONTOIMPUESTO1", panel.Impuesto1);
      flag("FDI_PORCENTIMPUESTO1", line.PIva1);
    }
    if (panel.Impuesto2 > Currency()) {
      money("FDI_IMPUESTO2", line.Ial);
      money("FDI_MONTOIMPUESTO2", panel.Impuesto2);
      flag("FDI_PORCENTIMPUESTO2", line.PIva2);
    }
    if (panel.Descuento > Currency()) {
      money("FDI_PORCENTDESCPARCIAL", panel.PorcentDescuento);
      money("FDI_DESCUENTOPARCIAL", panel.Descuento);
    }
    money("FDI_PRECIOSINDESCUENTO", panel.Precio);
    money("FDI_PRECIOCONDESCUENTO", panel.PrecioConDescuento);
    money("FDI_PRECIODEVENTA", panel.Total);
    number("FDI_ROUNDDESCTPARCIAL", panel.TipoRedondeo);
    flag("FDI_DECIMALES", line.Decimales);
    flag("FDI_DECIMALESPEN", line.Decimales);
    flag("FDI_UNDDETALLADA", false);
    money("FDI_UNDCAPACIDAD", Currency());
    number("FDI_PRICEFORCOMISION", line.PriceForComision);
    money("FDI_PRECIOBASECOMISION", panel.PrecioConDescuento);
    number("FDI_TIPODECOMISION", 0);
    flag("FDI_USADEPOSITOS", line.UsaDepositos);
    if (line.Deposito > 0) number("FDI_DEPOSITOSOURCE", line.Deposito);
    lines.FieldByName("FDI_VENDEDORASIGNADO")->SetAsString(line.Vendedor);
    money("FDI_COMISIONFIJA", line.ComisionFija);
    flag("FDI_COMISIONFIJAP", line.ComisionFijaP);
    flag("FDI_COMISIONBLOQUEADA", false);
    flag("FDI_COMISIONYAPAGADA", false);
    money("FDI_MONTOCOMISION", Currency());
    for (const char* field : {"FDI_COSTO", "FDI_COSTOOPERACION", "FDI_COSTODEVENTAS"}) money(field, line.CostoVenta);
    number("FDI_MONEDA", line.Moneda);
    money("FDI_FACTORCAMBIO", line.Factor);
    number("FDI_USER", line.User);
  });
  // Counted after WriteRow has returned, so a row that throws while being written does not change
  // the customer.
  ++customer.Items;
  customer.MontoNeto += LineAmount(panel.Cantidad, panel.PrecioConDescuento, panel.Total, customer.EsExento);
}

bool DeleteRow(nuxtor::TNUXTORTable& lines, TRegFactLote& customer, int32_t autoincrement, Currency amount) {
  // Stands ahead of the index switch and lives until the function ends, which covers both returns.
  posting::TIndexRestore index(lines);
  lines.SetIndexName("FDI_CLIENTE");
  // The key pairs the customer's code with the row number, so a row filed under another customer
  // does not match. A miss returns before Items and MontoNeto are touched.
  if (!lines.FindKey({nuxtor::Variant(customer.Codigo), nuxtor::Variant(autoincrement)})) return false;
  lines.Delete();
  --customer.Items;
  customer.MontoNeto -= amount;
  return true;
}

std::string SortKey(const TRegFactLote& row, int column) {
  auto amount = [](Currency value) {
    // The keys compare as text, hence the equal width: 9.50 becomes "9.5000" behind 14 zeros. Text
    // of 20 characters or more is kept whole.
    std::string text = value.ToFixedString(4);
    return text.size() >= 20 ? text : std::string(20 - text.size(), '0') + text;
  };
  switch (column) {
    case 0: return row.Codigo;
    case 1: return row.Descripcion;
    case 2: return std::to_string(row.Items);
    case 3: return amount(row.MontoNeto);
    case 4: return amount(row.UltMonto);
    case 5: return amount(row.Adelantos);
    default: return {};
  }
}

TReviewTotals ReviewTotals(const std::vector<TRegFactLote>& rows) {
  TReviewTotals totals;
  bool differ = false;
  // Needs a pass of its own, because one differing factor late in the list changes how the earlier
  // rows are summed. An empty list never reaches front().
  for (const TRegFactLote& row : rows) differ = differ || row.FactorCambio != rows.front().FactorCambio;
  for (const TRegFactLote& row : rows) {
    // With factors 1 and 36, an amount of 10 on the second customer counts as 360; with 36 on both
    // it counts as 10.
    const Currency factor = differ ? Currency::FromDouble(row.FactorCambio) : kUno;
    ++totals.Customers;
    totals.MontoNeto += Round(row.MontoNeto * factor);
    totals.UltMonto += Round(row.UltMonto * factor);
    totals.Adelantos += Round(row.Adelantos * factor);
  }
  return totals;
}
