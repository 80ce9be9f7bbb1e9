#include "closing/reconversion_recalc.h"

#include <cmath>

#include "closing/reconversion_steps.h"
#include "closing/reconversion_walk.h"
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

bool TReconversionRecalc::Open(TNUXTORTable& table, const std::string& name) const {
  return OpenFolderTable(table, context_.Folder, name, true);
}

void TReconversionRecalc::Line(const std::string& text) const {
  if (context_.LineTwo) context_.LineTwo(text);
}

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

void TReconversionRecalc::AnularExistenciaTransito() {
  const TReconversionOptions& o = context_.Options;
  const bool pedidos = o.Pedidos == TTransitChoice::Eliminar;
  const bool compras = o.OrdenCompra == TTransitChoice::Eliminar;
  if (!pedidos && !compras) return;
  Line("Actualizando existencias en tránsito.");
  TNUXTORTable stock;
  if (!Open(stock, "SinvDep" + context_.PrefijoInv)) return;
  for (stock.First(); !stock.Eof(); stock.Next()) {
    const bool clear_pedido = pedidos && Amount(stock, "FT_EXISTENCIAPEDIDO") != Currency();
    const bool clear_compra = compras && Amount(stock, "FT_EXISTENCIAORDENCOMPRA") != Currency();
    if (!clear_pedido && !clear_compra) continue;
    stock.Edit();
    if (clear_pedido) stock.FieldByName("FT_EXISTENCIAPEDIDO")->SetAsCurrency(Currency());
    if (clear_compra) stock.FieldByName("FT_EXISTENCIAORDENCOMPRA")->SetAsCurrency(Currency());
    stock.Post();
  }
}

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
      if (!transacciones.FieldByName("FTB_STATUSLIBERACION")->AsBoolean()) {
        l += signed_amount;
      } else if (positive) {
        p += signed_amount;
      } else {
        n += signed_amount;
      }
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
    if (!fixed.FindKey({Variant(std::string("6")), Variant(account)})) continue;
    const Currency initial = inicio ? Currency() : Amount(fixed, "FX_COSTOINICIALINV");
    fixed.Edit();
    fixed.FieldByName("FX_SALDOADELANTOEXT")->SetAsCurrency(Abs(p));
    fixed.FieldByName("FX_SALDOADELANTO")->SetAsCurrency(Abs(n));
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
      if (Abs(r) >= Curr("0.01") && Abs(r) < kUno) {
        for (cuentas.First(); !cuentas.Eof(); cuentas.Next()) {
          if (cuentas.FieldByName("FE_TIPOOPERACION")->AsInteger() != 0) continue;
          const Currency amount = Amount(cuentas, "FE_MONTO");
          if ((r > Currency() && amount < Currency()) || (r < Currency() && amount > Currency())) {
            cuentas.Edit();
            cuentas.FieldByName("FE_MONTO")->SetAsCurrency(amount - r);
            cuentas.Post();
            break;
          }
        }
      }
    }
    cuentas.CancelRange();
    if (context_.Yield) context_.Yield();
  }
}
