/*
 * Rebuilds the figures that depend on other records, using the amounts now stored in the company's
 * tables. Separate steps remove open documents and their stock counts, total each inventory
 * document from its lines, work out the bank balances and even out the bank vouchers. The steps
 * open their own tables and pass nothing to each other except through those tables; they share
 * context_, with the folder, the options and the optional callbacks.
 * RecalcularOperacionesInventario fills flete_ before RecalcularValoresItems reads it.
 */
#include "closing/reconversion_recalc.h"

#include <cmath>

#include "closing/cierre_tables.h"
#include "closing/reconversion_steps.h"
#include "closing/reconversion_walk.h"
#include "core/document_kinds.h"
#include "core/kelvo_library.h"
#include "core/settings.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

namespace {

Currency Amount(TNUXTORTable& t, const char* name) { return t.FieldByName(name)->AsCurrency(); }

Currency Abs(Currency value) { return value < Currency() ? -value : value; }

}  // namespace

// A table that does not open is an expected case: callers test this result or Active() and leave
// out the work that needs the table.
bool TReconversionRecalc::Open(TNUXTORTable& table, const std::string& name) const {
  return OpenFolderTable(table, context_.Folder, name, true);
}

void TReconversionRecalc::Line(const std::string& text) const {
  if (context_.LineTwo) context_.LineTwo(text);
}

// Deletes the headers of each kind marked Eliminar, but only hides their item lines. The lines are
// hidden before their header goes, so a run stopped in between finds the header again and
// completes the rest.
void TReconversionRecalc::AnularOperacionesEnTransito() {
  const TReconversionOptions& o = context_.Options;
  struct TTransit {
    TTransitChoice Choice;
    int Kind;
    const char* Items;
    const char* Label;
  };
  const TTransit transits[] = {
      {o.Presupuestos, 9, "SDetalleVenta", "Presupuestos"},
      {o.Pedidos, 10, "SDetalleVenta", "Pedidos"},
      {o.OrdenCompra, 5, "SDetalleCompra", "Ordenes de compra"},
      {o.OrdenServicio, 23, "SDetalleCompra", "Ordenes de Servicio"},
  };
  for (const TTransit& transit : transits) {
    if (transit.Choice != TTransitChoice::Eliminar) continue;
    Line(std::string("Eliminando ") + transit.Label + " en tránsito");
    TNUXTORTable headers, items;
    if (!Open(headers, "SOperacionInv")) continue;
    const bool has_items = Open(items, transit.Items);
    headers.SetIndexName("FTI_KEYDOCUMENTO");
    headers.SetRange({Variant(transit.Kind)}, {Variant(transit.Kind)});
    if (has_items) items.SetIndexName("FDI_KEYDELETE");
    headers.First();
    // The loop has no Next because Delete already moves on; adding one would skip every second
    // header.
    while (!headers.Eof()) {
      if (has_items) {
        const int32_t id = headers.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
        items.SetRange({Variant(id)}, {Variant(id)});
        for (items.First(); !items.Eof(); items.Next()) {
          if (!items.FieldByName("FDI_VISIBLE")->AsBoolean()) continue;
          items.Edit();
          items.FieldByName("FDI_VISIBLE")->SetAsBoolean(false);
          items.Post();
        }
        items.CancelRange();
      }
      headers.Delete();  // the next header becomes current
      if (context_.Yield) context_.Yield();
    }
  }
}

// Only customer orders and purchase orders have a count to clear here; the choices for quotes and
// service orders play no part.
void TReconversionRecalc::AnularExistenciaTransito() {
  const TReconversionOptions& o = context_.Options;
  const bool pedidos = o.Pedidos == TTransitChoice::Eliminar;
  const bool compras = o.OrdenCompra == TTransitChoice::Eliminar;
  if (!pedidos && !compras) return;
  Line("Actualizando existencias en tránsito.");
  TNUXTORTable stock;
  if (!Open(stock, "SinvDep" + context_.PrefijoInv)) return;
  for (stock.First(); !stock.Eof(); stock.Next()) {
    // Each count needs both its choice and a value other than zero, so rows with nothing to clear
    // are not rewritten and a repeated run passes over them.
    const bool clear_pedido = pedidos && Amount(stock, "FT_EXISTENCIAPEDIDO") != Currency();
    const bool clear_compra = compras && Amount(stock, "FT_EXISTENCIAORDENCOMPRA") != Currency();
    if (!clear_pedido && !clear_compra) continue;
    stock.Edit();
    if (clear_pedido) stock.FieldByName("FT_EXISTENCIAPEDIDO")->SetAsCurrency(Currency());
    if (clear_compra) stock.FieldByName("FT_EXISTENCIAORDENCOMPRA")->SetAsCurrency(Currency());
    stock.Post();
  }
}

// The result selects the branch in RecalcularValoresItems: 1 for kind 4, 2 for purchases, 3 for
// sales and 0 for the rest. Kind 4 is tested first, so it gets 1 whatever the sets contain.
int TReconversionRecalc::ResultTipo(int kind) {
  if (kind == 4) return 1;
  if (TransaccionesdeCompras.Contains(kind)) return 2;  // a kind in both sets is a purchase
  if (TransaccionesDeVentas.Contains(kind)) return 3;
  return 0;
}

// Walks the document headers and has RecalcularValoresItems rebuild each one from the item table
// that fits its kind.
void TReconversionRecalc::RecalcularOperacionesInventario() {
  Line("Recalculando operaciones en tránsito.");
  {
    TNUXTORTable sistema;
    if (Open(sistema, "SSistema") && !sistema.IsEmpty()) {
      sistema.First();
      // The order fixes the meaning of flete_: 0 and 1 are taxes 1 and 2 of purchases, 2 and 3
      // those of sales. A column that is missing or null counts as false.
      const char* names[] = {"SUMARFLETEIMP1COMPRAS", "SUMARFLETEIMP2COMPRAS", "SUMARFLETEIMP1VENTAS",
                             "SUMARFLETEIMP2VENTAS"};
      for (int i = 0; i < 4; ++i) {
        nuxtor::TField* field = sistema.FindField(names[i]);
        flete_[i] = field != nullptr && !field->IsNull() && field->AsBoolean();
      }
    }
  }
  TNUXTORTable headers, inventory, sales, purchases;
  if (!Open(headers, "SOperacionInv")) return;
  Open(inventory, "SDetalleInv");
  Open(sales, "SDetalleVenta");
  Open(purchases, "SDetalleCompra");
  // RecalcularValoresItems sets its range by document number on this index, so it must be chosen
  // before the walk.
  for (TNUXTORTable* items : {&inventory, &sales, &purchases})
    if (items->Active()) items->SetIndexName("FDI_KEYDELETE");
  int64_t seen = 0;
  const int64_t count = headers.RecordCount();
  // The headers are rewritten in batches of one transaction each: a resume
  // redoes the step, so a batch a stop rolled back is recomputed the same.
  TCierreBatch batch(*headers.Database(), {&headers});
  for (headers.First(); !headers.Eof(); headers.Next()) {
    ++seen;
    if (context_.TableMeter && count > 0) context_.TableMeter(static_cast<int>(seen * 100 / count));
    const int kind = headers.FieldByName("FTI_TIPO")->AsInteger();
    const bool document = TransaccionesDeVentas.Contains(kind) || TransaccionesdeCompras.Contains(kind);
    // Sales and purchases in a foreign currency keep their totals. Kinds in neither set are
    // recalculated without looking at the currency.
    if (document && headers.FieldByName("FTI_MONEDA")->AsString() != context_.Conditions.LocalCurrency) continue;
    TNUXTORTable& items = TransaccionesDeInvent.Contains(kind)   ? inventory
                          : TransaccionesDeVentas.Contains(kind) ? sales
                                                                 : purchases;
    if (!items.Active()) continue;
    batch.Begin();
    headers.Edit();
    RecalcularValoresItems(headers, items, ResultTipo(kind));
    headers.Post();
    batch.Done();
    if (seen % 64 == 0 && context_.Yield) context_.Yield();
  }
  batch.Finish();
}

// Replaces the totals of the header h with sums over its item lines. The caller must have h in
// edit mode and posts it afterwards. The order matters: line sums first, then discounts, freight,
// taxes and the net, each using the results before it.
void TReconversionRecalc::RecalcularValoresItems(TNUXTORTable& h, TNUXTORTable& items, int category) {
  const int decimals = Settings().DecimalAllowMto;
  const auto rounded = [decimals](Currency value) { return TruncDecimalAllow(true, value, decimals, true); };
  const auto get = [&h](const char* name) { return Amount(h, name); };
  const auto set = [&h](const char* name, Currency value) { h.FieldByName(name)->SetAsCurrency(value); };
  // The old tax amounts serve as flags for whether the document is taxed at all, so they must be
  // read before the new ones are stored. Without the flag the base stays zero, and so does the
  // tax.
  const bool tax1 = get("FTI_IMPUESTO1MONTO") > Currency();
  const bool tax2 = get("FTI_IMPUESTO2MONTO") > Currency();
  Currency cost, real, gross, base1, base2, price, cost_of_sales, national;
  const int32_t id = h.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
  items.SetRange({Variant(id)}, {Variant(id)});
  for (items.First(); !items.Eof(); items.Next()) {
    const Currency q = Currency::FromDouble(items.FieldByName("FDI_CANTIDAD")->AsFloat());
    const Currency operation = Amount(items, "FDI_COSTOOPERACION");
    const bool taxed1 = tax1 && Amount(items, "FDI_MONTOIMPUESTO1") > Currency();
    const bool taxed2 = tax2 && Amount(items, "FDI_MONTOIMPUESTO2") > Currency();
    switch (category) {
      case 0:
        cost += operation * q;
        real += Amount(items, "FDI_COSTO") * q;
        break;
      // Here the operation cost is summed as it stands, without multiplying by the quantity.
      case 1:
        cost += operation;
        break;
      case 2: {
        const Currency line = operation * q;
        cost += line;
        real += Amount(items, "FDI_COSTO") * q;
        if (taxed1) base1 += line;
        if (taxed2) base2 += line;
        break;
      }
      // For sales, cost adds up the prices before discount and gross those after it; the operation
      // cost goes into cost_of_sales instead.
      case 3: {
        const Currency line = Amount(items, "FDI_PRECIOCONDESCUENTO") * q;
        cost += Amount(items, "FDI_PRECIOSINDESCUENTO") * q;
        real += Amount(items, "FDI_COSTO") * q;
        gross += line;
        if (taxed1) base1 += line;
        if (taxed2) base2 += line;
        cost_of_sales += operation * q;
        national += Amount(items, "FDI_COSTOACTUALNACIONAL") * q;
        break;
      }
      default:
        break;
    }
  }
  items.CancelRange();
  // Category 1 has a single sum, which serves as all three totals. Purchases take their gross from
  // the line costs.
  if (category == 1) real = gross = cost;
  if (category == 2) gross = cost;
  set("FTI_TOTALCOSTO", cost);
  set("FTI_TOTALCOSTOREAL", real);
  set("FTI_TOTALBRUTO", gross);
  if (category == 3) {
    set("FTI_TOTALPRECIO", gross);
    set("FTI_COSTODEVENTA", cost_of_sales);
    set("FTI_COSTOACTUALNACIONAL", national);
  }
  // Categories 0 and 1 end here, so their stored discounts, freight, taxes, net and balance stay
  // untouched.
  if (category < 2) return;
  if (category == 2) set("FTI_DESCUENTOCUADRE", Currency());
  // Lowers a tax base by a discount percentage without rounding: 500 at 10 percent becomes 450.
  // Rounding waits until both discounts have been applied.
  const auto lower = [](Currency base, Currency percent) { return base - Currency::MulDiv(base, percent, kCien); };
  Currency discount1 = get("FTI_DESCUENTO1MONTO");
  // The amount is worked out again from the percentage only when one was present and its origin is
  // 0. Otherwise the stored amount is kept and still comes off the net, but the tax bases are not
  // lowered.
  if (discount1 > Currency() && h.FieldByName("FTI_DESCUENTO1ORIGEN")->AsInteger() == 0) {
    const Currency percent = get("FTI_DESCUENTO1PORCENT");
    discount1 = rounded(Currency::MulDiv(gross, percent, kCien));
    base1 = lower(base1, percent);
    base2 = lower(base2, percent);
  }
  Currency discount2 = get("FTI_DESCUENTO2MONTO");
  if (discount2 > Currency() && h.FieldByName("FTI_DESCUENTO2ORIGEN")->AsInteger() == 0) {
    const Currency percent = get("FTI_DESCUENTO2PORCENT");
    // The second discount applies to what the first one left: on 1000, 10 and 5 percent give 100
    // and 45, not 100 and 50.
    discount2 = rounded(Currency::MulDiv(gross - discount1, percent, kCien));
    base1 = lower(base1, percent);
    base2 = lower(base2, percent);
  }
  Currency freight = get("FTI_FLETEMONEDA");
  // The freight percentage is taken on the gross before discounts.
  if (freight > Currency() && h.FieldByName("FTI_FLETEORIGEN")->AsInteger() == 0)
    freight = rounded(Currency::MulDiv(gross, get("FTI_FLETEPORCENT"), kCien));
  const bool purchase = category == 2;
  Currency bases[2] = {rounded(base1), rounded(base2)};
  Currency taxes[2];
  const char* percents[2] = {"FTI_IMPUESTO1PORCENT", "FTI_IMPUESTO2PORCENT"};
  for (int n = 0; n < 2; ++n) {
    // Freight joins a base only if that base is already above zero, so it cannot make an untaxed
    // document taxable. Tax 2 of a sale, for example, looks at flete_[3].
    if (bases[n] > Currency() && freight > Currency() && flete_[(purchase ? 0 : 2) + n]) bases[n] += freight;
    taxes[n] = rounded(Currency::MulDiv(bases[n], get(percents[n]), kCien));
  }
  set("FTI_DESCUENTO1MONTO", discount1);
  set("FTI_DESCUENTO2MONTO", discount2);
  set("FTI_FLETEMONEDA", freight);
  set("FTI_BASEIMPONIBLE", bases[0]);
  set("FTI_BASEIMPONIBLE2", bases[1]);
  set("FTI_IMPUESTO1MONTO", taxes[0]);
  set("FTI_IMPUESTO2MONTO", taxes[1]);
  // For a gross of 1000 fully under a 16 percent tax, with discounts of 10 and 5 percent and no
  // freight, the base is 855, the tax 136.80 and the net 1000 - 100 - 45 + 136.80 = 991.80.
  const Currency net = gross - discount1 - discount2 + freight + taxes[0] + taxes[1];
  set("FTI_TOTALNETO", net);
  // The open balance is only ever lowered: 1000.00 against a net of 999.99 becomes 999.99, while a
  // partly paid balance of 400 stays.
  if (net < get("FTI_SALDOOPERACION")) set("FTI_SALDOOPERACION", net);
}

// Works out each bank account's balances from its transactions and stores them in the account's
// row of the SFixed table. In the returned figures only the second amount, the one after the run,
// is filled. If one of the three main tables does not open, the result is empty.
TUnitFigures TReconversionRecalc::RecalcularSaldosDeBanco() {
  TUnitFigures figures;
  TNUXTORTable bancos, transacciones, fixed, cuentas;
  if (!Open(bancos, "Sbancos") || !Open(transacciones, "Stransbanco") ||
      !Open(fixed, "SFixed" + context_.PrefijoInv))
    return figures;
  const bool deferred = Open(cuentas, "STransCuentas");
  transacciones.SetIndexName("FTB_KEYORDEN");
  fixed.SetIndexName("");
  if (deferred) cuentas.SetIndexName("FE_KEYDIFERIDO");
  for (bancos.First(); !bancos.Eof(); bancos.Next()) {
    const std::string account = bancos.FieldByName("FB_NOCUENTA")->AsString();
    Line("Actualizando saldo en bancos " + account);
    Currency l, p, n;
    bool inicio = false;
    transacciones.SetRange({Variant(account)}, {Variant(account)});
    for (transacciones.First(); !transacciones.Eof(); transacciones.Next()) {
      const Currency amount = Amount(transacciones, "FTB_MONTO");
      const bool positive = transacciones.FieldByName("FTB_TIPO")->AsInteger() >= 2;
      const Currency signed_amount = positive ? amount : -amount;
      // Types from 2 up add and lower ones subtract. Amounts whose release flag is false gather in
      // l with their sign; the others are split into p for additions and n for subtractions.
      if (!transacciones.FieldByName("FTB_STATUSLIBERACION")->AsBoolean()) {
        l += signed_amount;
      } else if (positive) {
        p += signed_amount;
      } else {
        n += signed_amount;
      }
      // An "INICIO" movement already carries the opening amount in the sums, so the stored opening
      // amount is then left out below and not counted twice.
      if (transacciones.FieldByName("FTB_DOCUMENTO")->AsString() == "INICIO") inicio = true;
    }
    transacciones.CancelRange();
    if (deferred) {
      // LeerDepositosDiferidos: the visible lines under (1, account, true).
      cuentas.SetRange({Variant(1), Variant(account), Variant(true)}, {Variant(1), Variant(account), Variant(true)});
      for (cuentas.First(); !cuentas.Eof(); cuentas.Next())
        if (cuentas.FieldByName("FE_VISIBLE")->AsBoolean()) p += Amount(cuentas, "FE_MONTO");
      cuentas.CancelRange();
    }
    // An account without its "6" row is passed over and adds nothing to the summary either.
    if (!fixed.FindKey({Variant(std::string("6")), Variant(account)})) continue;
    const Currency initial = inicio ? Currency() : Amount(fixed, "FX_COSTOINICIALINV");
    fixed.Edit();
    fixed.FieldByName("FX_SALDOADELANTOEXT")->SetAsCurrency(Abs(p));
    fixed.FieldByName("FX_SALDOADELANTO")->SetAsCurrency(Abs(n));
    // With initial 100, l 50, p 30 and n -20, total is 100 + 30 - 20 + 50 - 30 = 130, while
    // FX_SALDO gets 100 + 50 - 30 = 120.
    const Currency total = initial + Abs(p) - Abs(n) + l - p;
    fixed.FieldByName("FX_SALDOMONEDAEXT")->SetAsCurrency(total);
    fixed.FieldByName("FX_SALDO")->SetAsCurrency(initial + l - p);
    fixed.Post();
    // Before and after are both over the local-currency accounts.
    if (context_.Conditions.NationalBanks.contains(account)) figures[kResumenBancos].second += total;
    if (context_.Yield) context_.Yield();
  }
  return figures;
}

// Evens out bank vouchers whose debits and credits differ by a small remainder, by moving that
// remainder into a single line. Debits are positive amounts and credits negative ones, so a
// balanced voucher sums to zero.
void TReconversionRecalc::RecalcularComprobantesContables() {
  Line("Recalculando comprobantes de banco...");
  TNUXTORTable transacciones, cuentas;
  if (!Open(transacciones, "Stransbanco") || !Open(cuentas, "STransCuentas")) return;
  cuentas.SetIndexName("FE_KEYLOAD");
  const int decimals = Settings().DecimalAllowMto;
  for (transacciones.First(); !transacciones.Eof(); transacciones.Next()) {
    const int32_t id = transacciones.FieldByName("BASE_AUTOINCREMENT")->AsInteger();
    // The voucher's lines: type 0 under the transaction's number.
    cuentas.SetRange({Variant(id)}, {Variant(id)});
    Currency debits, credits;
    for (cuentas.First(); !cuentas.Eof(); cuentas.Next()) {
      if (cuentas.FieldByName("FE_TIPOOPERACION")->AsInteger() != 0) continue;
      const Currency amount = Amount(cuentas, "FE_MONTO");
      (amount > Currency() ? debits : credits) += amount;
    }
    if (CompareNumber(Abs(credits), debits, 1)) {
      const Currency r = TruncDecimalAllow(true, credits + debits, decimals, true);
      // Only a difference from 0.01 up to just under kUno is corrected; a larger one is left as it
      // is.
      if (Abs(r) >= Curr("0.01") && Abs(r) < kUno) {
        for (cuentas.First(); !cuentas.Eof(); cuentas.Next()) {
          if (cuentas.FieldByName("FE_TIPOOPERACION")->AsInteger() != 0) continue;
          const Currency amount = Amount(cuentas, "FE_MONTO");
          // The line is taken from the side that falls short, so subtracting r makes it larger and
          // cannot turn its sign. With debits of 100.00 and a credit of -99.99, r is 0.01 and the
          // credit becomes -100.00. If that side has no line, the voucher stays unchanged.
          if ((r > Currency() && amount < Currency()) || (r < Currency() && amount > Currency())) {
            cuentas.Edit();
            cuentas.FieldByName("FE_MONTO")->SetAsCurrency(amount - r);
            cuentas.Post();
            // One line takes the whole difference; correcting a second would unbalance the voucher
            // again.
            break;
          }
        }
      }
    }
    cuentas.CancelRange();
    if (context_.Yield) context_.Yield();
  }
}
