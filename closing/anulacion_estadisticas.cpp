/*
 * Turns the amounts of a document, line, part or card payment into signed changes to stored period
 * statistics. A caller first fills the public work amounts with one of the Inicializar or Init
 * methods, then calls AnularEstadisticas once per master; it sets the exchange factors, asks Slots
 * which positions change, and writes them. The work amounts are shared state and stay valid for
 * several calls until the next fill. The header must be set beforehand, because side, currency and
 * discounts come from it.
 */
#include "closing/anulacion_estadisticas.h"

#include <algorithm>

#include "documents/posting/posting_run.h"
#include "documents/posting/posting_support.h"
#include "engine/dataset/nuxtor_table.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

namespace {

// A column the table does not have reads as zero, like a null.
double Num(const TNUXTORTable& table, const char* field) {
  const nuxtor::TField* f = table.FindField(field);
  return f == nullptr || f->IsNull() ? 0.0 : f->AsFloat();
}

bool Sales(int lado) { return lado == 0 || lado == 1; }

}  // namespace

TAnulacionEncabezado TAnulacionEncabezado::FromTable(const TNUXTORTable& header, int lado) {
  TAnulacionEncabezado h;
  h.Lado = lado;
  h.FactorCambio = Num(header, "FTI_FACTORCAMBIO");
  h.Moneda = header.FieldByName("FTI_MONEDA")->AsInteger();
  h.MonedaPago = header.FieldByName("FTI_MONEDAPAGO")->AsInteger();
  h.Descuento1Porcent = Num(header, "FTI_DESCUENTO1PORCENT");
  h.Descuento2Porcent = Num(header, "FTI_DESCUENTO2PORCENT");
  h.TotalItems = Num(header, "FTI_TOTALITEMS");
  h.Descuento1Monto = Num(header, "FTI_DESCUENTO1MONTO");
  h.Descuento2Monto = Num(header, "FTI_DESCUENTO2MONTO");
  h.CostoDeVenta = Num(header, "FTI_COSTODEVENTA");
  h.FleteMoneda = Num(header, "FTI_FLETEMONEDA");
  h.Impuesto1Monto = Num(header, "FTI_IMPUESTO1MONTO");
  h.Impuesto2Monto = Num(header, "FTI_IMPUESTO2MONTO");
  h.TotalNeto = Num(header, "FTI_TOTALNETO");
  h.SaldoOperacion = Num(header, "FTI_SALDOOPERACION");
  h.TotalBruto = Num(header, "FTI_TOTALBRUTO");
  h.VendedorAsignado = header.FieldByName("FTI_VENDEDORASIGNADO")->AsString();
  const nuxtor::TField* pagos = header.FieldByName("FTI_FORMADEPAGO");
  // A null payment field is decoded from an empty byte list.
  h.Pagos = DecodeFormasdePago(pagos->IsNull() ? std::vector<uint8_t>() : pagos->AsBytes());
  return h;
}

TAnulacionLinea TAnulacionLinea::FromTable(const TNUXTORTable& items) {
  TAnulacionLinea l;
  l.Cantidad = Num(items, "FDI_CANTIDAD");
  l.UndDescarga = Num(items, "FDI_UNDDESCARGA");
  // Zero when null, which is why the divisions by capacity test for it.
  l.UndCapacidad = Num(items, "FDI_UNDCAPACIDAD");
  l.UndDetallada = items.FieldByName("FDI_UNDDETALLADA")->AsBoolean();
  l.PrecioConDescuento = Num(items, "FDI_PRECIOCONDESCUENTO");
  l.CostoOperacion = Num(items, "FDI_COSTOOPERACION");
  l.CostoDeVentas = Num(items, "FDI_COSTODEVENTAS");
  l.DescuentoParcial = Num(items, "FDI_DESCUENTOPARCIAL");
  l.MontoComision = Num(items, "FDI_MONTOCOMISION");
  return l;
}

// Both tables are kept by reference and must outlive this object.
TAnulacionEstadisticas::TAnulacionEstadisticas(TNUXTORTable& fixed, TNUXTORTable& cards, bool use_statistics)
    : fixed_(fixed), cards_(cards), use_(use_statistics) {}

// Also puts the sign back to −1, so each new fill starts out subtracting. The factors are left
// alone; AnularEstadisticas sets them for every call.
void TAnulacionEstadisticas::CleanMontos() {
  LocalSigno = -1;
  TotItems = TotContado = TotCredito = TotImpuestos = TotFlete = TotDscto = TotDsctoParcial = TotCtoVenta =
      TotCancelado = TotRetencion = TotBruto = TotNeto = 0;
}

// Currency statistics, type '4', stay in the document's own currency, so their factor is 1. With
// rate 36 a product gets factor 36; its retention factor is also 36 if the document is paid in its
// own currency, otherwise 1. A rate of 0 leaves both at 1.
void TAnulacionEstadisticas::InitFactores(char type) {
  LocalFactor = 1;
  FactorRetencion = 1;
  if (h_.FactorCambio == 0) return;
  if (type != '4') LocalFactor = h_.FactorCambio;
  FactorRetencion = LocalFactor;
  if (h_.Moneda != h_.MonedaPago) FactorRetencion = 1;
}

// Splits the net total, less freight and taxes, into cash and credit. Net 120 with freight 4 and
// taxes 16 gives a base of 100: an open balance of 30 makes credit 30 and cash 70, and a balance
// of 110 is capped to credit 100 and cash 0.
void TAnulacionEstadisticas::InitMontos() {
  TotItems = h_.TotalItems;
  TotDscto = h_.Descuento1Monto + h_.Descuento2Monto;
  TotCtoVenta = h_.CostoDeVenta;
  TotFlete = h_.FleteMoneda;
  TotImpuestos = h_.Impuesto1Monto + h_.Impuesto2Monto;
  TotCancelado = h_.TotalNeto - h_.SaldoOperacion;
  TotRetencion = GetMontoRetencion();
  TotBruto = h_.TotalBruto;
  TotNeto = h_.TotalNeto;
  const double base = h_.TotalNeto - h_.FleteMoneda - h_.Impuesto1Monto - h_.Impuesto2Monto;
  if (h_.SaldoOperacion > 0) {
    if (h_.SaldoOperacion > base) {
      TotCredito = base;
      TotContado = 0;
    } else {
      TotCredito = h_.SaldoOperacion;
      TotContado = std::max(0.0, base - TotCredito);
    }
  } else {
    TotContado = base;
    TotCredito = 0;
  }
}

// The second discount applies to what the first one leaves. For 200 with 10 and 5 percent the
// discount is 20 + 9 = 29, so mode 0 returns 171 and mode 1 returns 29. Percentages of zero or
// less are ignored.
double TAnulacionEstadisticas::AplicarDescuentoOp(int mode, double x) const {
  double d = h_.Descuento1Porcent > 0 ? x * h_.Descuento1Porcent / 100 : 0;
  if (h_.Descuento2Porcent > 0) d += h_.Descuento2Porcent * (x - d) / 100;
  if (mode == 0) return x - d;
  if (mode == 1) return d;
  return 0;
}

double TAnulacionEstadisticas::GetMontoRetencion() const {
  double sum = 0;
  for (const RegFormadePago& pago : h_.Pagos)
    if (pago.TipoPago == 4) sum += std::max(0.0, pago.MontoPago.ToDouble());
  return sum;
}

// Uses the cash and credit amounts for other things: TotContado holds the units and TotCredito the
// line amount, which is how Slots reads them for types '1', '3' and 'B'.
void TAnulacionEstadisticas::InicializarEstadisticas(const TAnulacionLinea& l) {
  CleanMontos();
  const double q = l.Cantidad;
  const double p = l.PrecioConDescuento;
  if (Sales(h_.Lado)) {
    double units = q * l.UndDescarga;
    // Detail units are turned into whole ones: 3 × 4 units with capacity 12 count as 1.
    if (l.UndDetallada) units = l.UndCapacidad == 0 ? 0 : units / l.UndCapacidad;
    TotContado = units;
    TotCredito = q * p;
    TotCtoVenta = q * l.CostoDeVentas;
    TotDscto = AplicarDescuentoOp(1, q * p);
    TotDsctoParcial = q * l.DescuentoParcial;
    // Holds the line's profit here, not an amount paid.
    TotCancelado = q * p - TotDscto - TotCtoVenta;
  } else {
    TotContado = l.UndDetallada ? (l.UndCapacidad == 0 ? 0 : q / l.UndCapacidad) : q;
    TotCredito = AplicarDescuentoOp(0, q * l.CostoOperacion);
  }
}

// Type '4' reads TotItems and TotNeto where the other master types read TotContado and TotCredito,
// hence a separate fill. The quantity is not converted to whole units.
void TAnulacionEstadisticas::InicializarEstaMonedas(const TAnulacionLinea& l) {
  CleanMontos();
  const double q = l.Cantidad;
  const double p = l.PrecioConDescuento;
  TotItems = q;
  TotCtoVenta = q * l.CostoDeVentas;
  TotDscto = AplicarDescuentoOp(1, q * p);
  TotDsctoParcial = q * l.DescuentoParcial;
  TotCancelado = q * p - TotCtoVenta - TotDscto;
  TotNeto = Sales(h_.Lado) ? q * p : q * l.CostoOperacion - AplicarDescuentoOp(1, q * l.CostoOperacion);
}

void TAnulacionEstadisticas::InicializarVendedores(const TAnulacionLinea& l) {
  CleanMontos();
  TotNeto = AplicarDescuentoOp(0, l.PrecioConDescuento);
  // Carries the commission, which type '5' writes to two slots.
  TotDscto = l.MontoComision;
}

void TAnulacionEstadisticas::InitValoresDescargos(int mode, bool first, double part_quantity, double part_cost,
                                                  double line_quantity) {
  CleanMontos();
  TotItems = mode == 0 ? part_quantity : (first ? line_quantity : 0);
  // Part cost without header discounts, the same for the part and its composite.
  TotNeto = part_quantity * part_cost;
}

// Needs the factors already set, as they are copied on entry. Each value is sign × amount ×
// factor, using the sign at the moment of the add, so the order of the adds and the sign changes
// matters.
std::vector<std::pair<int, double>> TAnulacionEstadisticas::Slots(int mode, char type) {
  std::vector<std::pair<int, double>> out;
  const int lado = h_.Lado;
  const double lf = LocalFactor;
  const double fr = FactorRetencion;
  auto add = [&](int slot, double amount, double factor) { out.emplace_back(slot, LocalSigno * amount * factor); };
  const double one_paid = TotCancelado > 0 ? 1 : 0;
  switch (type) {
    case '1':
    case '3':
    case 'B':
    case '4': {
      const bool currency = type == '4';
      // Purchase sides use slots 1 and 2 whatever the mode; a purchase return adds its amounts
      // back.
      if (!Sales(lado)) {
        if (lado == 3) LocalSigno = 1;
        add(1, currency ? TotItems : TotContado, 1);
        add(2, currency ? TotNeto : TotCredito, lf);
      } else if (mode == 0) {
        if (lado == 1) LocalSigno = 1;
        add(3, currency ? TotItems : TotContado, 1);
        add(4, currency ? TotNeto : TotCredito, currency ? 1 : lf);
        add(5, TotCtoVenta, currency ? 1 : lf);
        add(6, TotDscto + TotDsctoParcial, lf);
        add(7, TotCancelado, lf);
      } else if (mode == 1) {
        add(11, TotItems, 1);
        add(12, TotNeto, lf);
      } else if (mode == 2) {
        add(9, TotItems, 1);
        add(10, TotNeto, lf);
      }
      break;
    }
    case '2':
      if (!Sales(lado)) break;
      if (lado == 1) LocalSigno = 1;
      add(0, TotContado, lf);
      add(1, TotCredito, lf);
      add(2, TotContado + TotCredito, lf);
      add(3, TotDscto + TotDsctoParcial, lf);
      add(4, TotCtoVenta, lf);
      add(5, TotContado + TotCredito - TotCtoVenta, lf);
      break;
    case '9':
      if (lado == 0) {
        add(0, 1, 1);
        add(1, TotContado, lf);
        add(2, TotCredito, lf);
        add(3, TotContado + TotCredito, lf);
        add(4, TotImpuestos, lf);
        add(5, TotDscto + TotDsctoParcial, lf);
        add(6, TotFlete, lf);
        add(10, TotContado + TotCredito - TotCtoVenta, lf);
        add(11, one_paid, 1);
        add(12, TotCancelado, lf);
        add(17, TotRetencion, fr);
      } else if (lado == 1) {
        add(8, 1, 1);
        add(9, TotContado + TotCredito, lf);
        // Slots 8 and 9 above are reduced, while those below are increased. A return of 100 that
        // cost 60 changes slot 9 by −100 and slot 10 by +40 at factor 1.
        LocalSigno = 1;
        add(10, TotContado + TotCredito - TotCtoVenta, lf);
        add(4, TotImpuestos, lf);
        add(5, TotDscto + TotDsctoParcial, lf);
        add(6, TotFlete, lf);
        add(11, one_paid, 1);
        add(12, TotCancelado, lf);
        add(17, TotRetencion, fr);
      }
      break;
    case 'A':
      if (Sales(lado)) break;
      if (lado == 2) {
        add(0, 1, 1);
        add(1, TotContado, lf);
        add(2, TotCredito, lf);
        add(3, TotContado + TotCredito, lf);
      } else {
        add(8, 1, 1);
        add(9, TotContado + TotCredito, lf);
        // Switches only after the return's own count and total; the shared slots below then go up
        // for a return and down for a purchase.
        LocalSigno = 1;
      }
      add(4, TotImpuestos, lf);
      add(5, TotDscto + TotDsctoParcial, lf);
      add(6, TotFlete, lf);
      add(10, one_paid, 1);
      add(11, TotCancelado, lf);
      add(16, TotRetencion, fr);
      break;
    case '5':
      if (!Sales(lado)) break;
      // Sellers are always subtracted from, on returns too.
      LocalSigno = -1;
      add(0, 1, 1);
      add(1, TotNeto, lf);
      add(3, TotDscto, lf);
      add(5, TotDscto, lf);
      break;
    case 'C':
      if (lado == 1) LocalSigno = 1;
      add(0, 1, 1);
      add(1, TotNeto, fr);
      add(2, TotRetencion, fr);
      add(3, TotImpuestos, fr);
      add(4, TotRetencion + TotImpuestos, fr);
      // What remains of the payment: 100 paid with 5 retained and 2 of tax gives 93.
      add(5, TotNeto - TotRetencion - TotImpuestos, fr);
      break;
    default:
      break;
  }
  return out;
}

// With `whole` the amounts are taken afresh from the header; otherwise the caller must have filled
// them.
void TAnulacionEstadisticas::AnularEstadisticas(int mode, bool whole, char type, const std::string& code) {
  if (!use_) return;
  if (whole) {
    CleanMontos();
    InitMontos();
  }
  InitFactores(type);
  if (code.empty()) return;
  fixed_.SetIndexName("");
  fixed_.Refresh();
  if (!fixed_.FindKey({Variant(std::string(1, type)), Variant(posting::Left(code, 30))})) return;
  const int sign = LocalSigno;
  const std::vector<std::pair<int, double>> changes = Slots(mode, type);
  // Slots may have turned the sign for a return; without putting it back, the next call on the
  // same amounts would start from the wrong one.
  LocalSigno = sign;
  posting::WriteRow(fixed_, true, [&] {
    posting::AddToPeriodStatistics(*fixed_.FieldByName("FX_ESTADISTICA"), [&](auto add) {
      for (const auto& [slot, value] : changes) add(slot, value);
    });
  });
}

// Handles each positive card payment as a separate change. Amounts are cleared per payment, so
// nothing carries over from the card before.
void TAnulacionEstadisticas::UpdateEstadisticasTarjeta() {
  if (!use_ || !cards_.Active()) return;
  cards_.SetIndexName("");
  for (const RegFormadePago& pago : h_.Pagos) {
    if (!PostingRun::GetRealTipoPago(pago, 3) || pago.MontoPago <= Currency()) continue;
    CleanMontos();
    const std::string card = pago.BancoTarjeta.str();
    std::size_t used = 0;
    int32_t code = 0;
    // The whole text must be a number: empty text throws and is skipped, and "12A" stops after two
    // characters and fails the length test.
    try {
      code = static_cast<int32_t>(std::stol(card, &used));
    } catch (...) {
      continue;  // not a card code
    }
    if (used != card.size()) continue;
    cards_.Refresh();
    if (!cards_.FindKey({Variant(code)})) continue;
    const Currency paid = pago.MontoPago;
    TotNeto = paid.ToDouble();
    // The card's retention is a percentage of the payment: 3 on 200 gives 6.
    TotRetencion =
        posting::Monto(Currency::MulDiv(cards_.FieldByName("FTJ_RETENCION")->AsCurrency(), paid, kCien)).ToDouble();
    TotImpuestos = posting::RetencionISLR(cards_, paid).ToDouble();
    AnularEstadisticas(0, false, 'C', card);
  }
}
