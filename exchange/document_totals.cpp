/*
 * Rebuilds a header's amounts from its remaining lines in a fixed order: gross and taxes, the two
 * discounts one after the other, the net, the balance and last the payments, each step using the
 * results before it. The amounts the header came with also act as switches: a tax or discount that
 * was not above zero is not worked out again.
 */
#include "exchange/document_totals.h"

#include "core/kelvo_library.h"
#include "core/money.h"

namespace {

Currency Percent(Currency value, Currency percent) { return Currency::MulDiv(value, percent, kCien); }

// Reduces a base and its tax by `percent` per cent.
void Reduce(Currency& base, Currency& tax, Currency percent) {
  if (base <= Currency()) return;
  base -= Percent(base, percent);
  tax -= Percent(tax, percent);
}

}  // namespace

void SumarMontosDocumento(RegEncOperacion& h, const TDocumentEntries& items, bool compras) {
  // Read before the next statement clears both tax totals.
  const bool imp1 = h.Total_Imp1Moneda > Currency();
  const bool imp2 = h.Total_Imp2Moneda > Currency();
  h.Total_Bruto = h.Total_Neto = h.Total_BaseImponible = h.Total_Imp1Moneda = h.Total_BaseImponibleImp2 =
      h.Total_Imp2Moneda = Currency();
  for (const TDocumentEntry& entry : items) {
    if (!entry.Item) continue;
    const RegItemsProducto& item = *entry.Item;
    const Currency price = compras ? item.CostoPrecio : item.PrecioConDescuento;
    const Currency line = price * item.Cantidad;
    h.Total_Bruto += line;
    // A line without this tax counts in the gross but not in the taxable base.
    if (imp1 && item.MontoImpuesto1 > Currency()) {
      h.Total_BaseImponible += line;
      h.Total_Imp1Moneda += item.MontoImpuesto1 * item.Cantidad;
    }
    if (imp2 && item.MontoImpuesto2 > Currency()) {
      h.Total_BaseImponibleImp2 += line;
      h.Total_Imp2Moneda += item.MontoImpuesto2 * item.Cantidad;
    }
  }
  if (h.Total_Dcto1Moneda > Currency()) {
    h.Total_Dcto1Moneda = TruncDecimalAllow(true, Percent(h.Total_Bruto, h.Total_Dcto1Porcent), 0, true);
    Reduce(h.Total_BaseImponible, h.Total_Imp1Moneda, h.Total_Dcto1Porcent);
    Reduce(h.Total_BaseImponibleImp2, h.Total_Imp2Moneda, h.Total_Dcto1Porcent);
  }
  // Works on what the first discount left: a gross of 100 with 10 and 5 per cent gives 10, then 5
  // per cent of 90, which is 4.5 before the cut. A base of 100 goes to 90 and then to 85.5.
  if (h.Total_Dcto2Moneda > Currency()) {
    h.Total_Dcto2Moneda =
        TruncDecimalAllow(true, Percent(h.Total_Bruto - h.Total_Dcto1Moneda, h.Total_Dcto2Porcent), 0, true);
    Reduce(h.Total_BaseImponible, h.Total_Imp1Moneda, h.Total_Dcto2Porcent);
    Reduce(h.Total_BaseImponibleImp2, h.Total_Imp2Moneda, h.Total_Dcto2Porcent);
  }
  h.Total_Neto = h.Total_Bruto - h.Total_Dcto1Moneda - h.Total_Dcto2Moneda + h.Total_Imp1Moneda + h.Total_Imp2Moneda +
                 h.Total_FleteMoneda;
  // With a net of 70 and a balance of 40, 30 counts as paid and payments of 60 are cut to that; a
  // balance of 100 is capped at 70 and leaves nothing paid.
  if (h.Total_SaldoOperacion > h.Total_Neto) h.Total_SaldoOperacion = h.Total_Neto;
  const Currency paid = h.Total_Neto - h.Total_SaldoOperacion;
  Currency payments;
  for (const RegFormadePago& pago : h.Total_RegistroCancelado) payments += pago.MontoPago;
  if (payments > paid) {
    // The first line keeps its kind and takes what was paid; a card or a
    // cheque does not turn into cash.
    // A payment in another currency cannot be cut in its own currency
    // here: it becomes a plain line, as the others.
    RegFormadePago first = h.Total_RegistroCancelado[0];
    if (!first.CodeMoneda.str().empty()) first = RegFormadePago{};
    h.Total_RegistroCancelado = AFormadePago{};
    if (CompareNumber(paid, Currency(), 2)) {
      first.MontoPago = first.MontoBsViejos = paid;
      h.Total_RegistroCancelado[0] = first;
    }
  }
}
