// What a sale keeps about its customer besides the ledger: the last price
// of each product sold to the customer, the customer's, zone's and cards'
// statistics and last operation, the fixed-charge instalments and the
// customer detail record (largest sale, largest credit).
#include <algorithm>

#include "core/data/data_modules.h"
#include "core/environment.h"
#include "core/kelvo_library.h"
#include "core/range_table_record.h"
#include "core/settings.h"
#include "core/statistics_record.h"
#include "documents/posting/posting_run.h"
#include "documents/posting/posting_support.h"
#include "documents/posting/receivable_poster.h"
#include "documents/posting/stock_poster.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;
using posting::D;
using posting::Left;
using posting::Monto;
using posting::TIndexRestore;
using posting::WriteRow;

namespace {

// Slots of the customer block.
enum : int {
  // The values are positions in the stored block, passed as the first argument of `add`. Inserting
  // or reordering names would send new amounts to slots that already hold other figures.
  NumeroFacturas = 0,
  VentasContado,
  VentasCredito,
  TotalVentas,
  ImpuestosEstad,
  Descuentos,
  FletesVentas,
  Utilidad,
  NumDevoluciones,
  MontoDevoluciones,
  MontoUtilidad,
  NumPagos,
  MontoEnPagos,
  NumNotasDebito,
  MontoNotasDebito,
  NumNotasCredito,
  MontoNotasCredito,
  MontoImpuestoRetenido,
};
// Zones and cards have blocks of their own that also start at 0, so a name from one group must not
// be used on another kind of row.
enum : int { ZonasVentasContado = 0, ZonasVentasCredito, ZonasTotalVentas, ZonasDescuentosVenta, ZonasCostoVentas,
             ZonasUtilidaVentas };
enum : int { TarjetaOperaciones = 0, TarjetasBolivares, TarjetasRetencion, TarjetasImpuestos, TarjetasTotalRet,
             TarjetasIngresoNeto };

}  // namespace

// ---- The customer-product history (item step).

bool PostingRun::GuardaHistoricoCliente() const {
  // History is kept for processed sales that update receivables and have the history switched on;
  // returns and lot sales leave the last price as it was.
  const RegEncOperacion& h = EncabezadoOperacion;
  return UpdateCtasXCobrar && TipoOperacion == _Ventas && h.StatusOp == StatusProcesada && h.Total_ActivarHistorico;
}

void PostingRun::UpdateClientesOperacion(int32_t index) {
  if (!GuardaHistoricoCliente()) return;
  const RegEncOperacion& h = EncabezadoOperacion;
  const RegItemsProducto& line = Line(index);
  TNUXTORTable& history = modules_.ClientesFiles.FHC_HISTORICO;
  TIndexRestore restore(history);
  history.SetIndexName("FHC_KEYLOAD");
  history.Refresh();
  // The search key is cut to 30 characters exactly as the insert below stores it. If one of them
  // were cut differently, a long code would not be found again and each sale would add a row.
  const bool found = history.FindKey({Variant(Left(h.Responsable, 30)), Variant(Left(line.RealCode.str(), 30))});
  WriteRow(history, found, [&] {
    posting::TRowWriter w{history};
    if (!found) {
      w.I("FHC_Tipo", 0);
      w.S("FHC_CODEPRODUCTO", Left(line.RealCode.str(), 30));
      w.S("FHC_CODCLIENTE", Left(h.Responsable, 30));
    }
    // The two header percentages are added and applied once. With 10 and 5, a price of 200 is kept
    // as 200 - 30 = 170.
    const Currency d = h.Total_Dcto1Porcent + h.Total_Dcto2Porcent;
    w.S("FHC_PREFIXINVENTARIO", Left(Settings().PREFIJOINV, 30));
    // The day comes from the system date of the posting and the time from the clock, so several
    // sales of one day keep their order.
    w.D("FHC_FECHAVENTA", posting::FechaSistemaDate() + TimeOf(Now()));
    w.S("FHC_DOCUMENTO", Left(h.NumeroDocumento.str(), 15));
    w.C("FHC_ULTCANTIDAD", line.Cantidad);
    w.C("FHC_PRECIOSINIMPUESTO",
        Monto(line.PrecioConDescuento - Currency::MulDiv(line.PrecioConDescuento, d, kCien)));
    w.C("FHC_PRECIOCONIMPUESTO", Monto(line.PrecioDeVenta - Currency::MulDiv(d, line.PrecioDeVenta, kCien)));
    // The money value of the header discount plus the line's own: 15 percent of 200 and a line
    // discount of 4 give 34.
    w.C("FHC_DESCUENTO", Monto(Currency::MulDiv(d, line.PrecioConDescuento, kCien) + line.DescuentoParcialMonto));
    w.S("FHC_OFERTADESCRIPCION", Left(line.NombreOferta.str(), 30));
    w.I("FHC_MONEDAOP", h.MonedaOp);
    w.C("FHC_FACTORCAMBIO", h.Total_FactorCambio);
  });
}

// ---- Statistics of the receivable step.

template <typename F>
void TReceivablePoster::AddToStatistics(F add) {
  // Works on the current SFixed row, so the caller must have found it and put it in edit; the
  // methods below call it inside WriteRow.
  TNUXTORTable& fixed = modules_.SistemaFiles.FX_FIXED;
  posting::AddToPeriodStatistics(fields_.Field(fixed, "FX_ESTADISTICA"), add);
}

TDateTime TReceivablePoster::BuscarUltimaFechaPago() {
  // Besides finding the latest cut date of the lines, this adds the billed instalments to the
  // customer's fixed charges, so a second call for the same document would count them twice. It
  // returns 0 for other operations and for a sale without cut dates.
  if (run_.TipoOperacion != _Ventas) return 0;
  TDateTime last = 0;
  for (const TDocumentEntry& entry : run_.ListUpdate)
    if (entry.Item && entry.Item->UltimaFechaCorte > last) last = entry.Item->UltimaFechaCorte;
  if (last <= 0) return 0;
  TNUXTORTable& charges = modules_.ClientesFiles.FCF_CARGOSFIJO;
  // With the charges table closed the date is still returned, and no instalments are counted.
  if (!charges.Active()) return last;
  const std::string customer = Left(run_.EncabezadoOperacion.Responsable, 30);
  TIndexRestore restore(charges);
  charges.Refresh();
  charges.SetIndexName("FCF_KEYLOAD");
  charges.SetRange({Variant(0), Variant(customer)}, {Variant(0), Variant(customer)});
  // Declared after `restore`, so it is destroyed first and the range is gone before the index is
  // put back. Errors are swallowed because an exception leaving a destructor would end the
  // program.
  struct TCancel {
    TNUXTORTable& table;
    ~TCancel() {
      try {
        table.CancelRange();
      } catch (...) {
      }
    }
  } cancel{charges};
  for (charges.First(); !charges.Eof(); charges.Next()) {
    // A charge without a set number of instalments has nothing to count.
    if (charges.FieldByName("FCF_CUOTAS")->AsInteger() <= 0) continue;
    const std::string product = charges.FieldByName("FCF_CODIGOPRODUCTO")->AsString();
    // Only the lines that bill a period of the charge count as instalments.
    const auto count = std::count_if(run_.ListUpdate.begin(), run_.ListUpdate.end(), [&](const TDocumentEntry& e) {
      return e.Item && e.Item->UltimaFechaCorte > 0 && e.Item->RealCode.str() == product;
    });
    if (count <= 0) continue;
    WriteRow(charges, true, [&] {
      nuxtor::TField& applied = *charges.FieldByName("FCF_CUOTASAPLICADAS");
      // Each matching line is one instalment: a document that bills three periods of the same
      // product adds 3.
      applied.SetAsInteger(applied.AsInteger() + static_cast<int32_t>(count));
    });
  }
  return last;
}

void TReceivablePoster::UpdateSaldoEstadisticasClientes(const std::string& customer, bool, Currency discounts,
                                                        Currency factor, Currency balance_ext,
                                                        Currency balance_local) {
  const RegEncOperacion& h = run_.EncabezadoOperacion;
  // Done before the early returns below, so the instalments are counted even if the customer has
  // no SFixed row.
  const TDateTime last_cut = BuscarUltimaFechaPago();
  TNUXTORTable& fixed = modules_.SistemaFiles.FX_FIXED;
  TIndexRestore restore(fixed);
  fixed.SetIndexName("");
  fixed.Refresh();
  const bool found = fixed.FindKey({Variant("9"), Variant(Left(customer, 30))});
  auto cut_date = [&] {
    nuxtor::TField& cut = fields_.Field(fixed, "FX_ULTIMOCORTE");
    // The cut date moves forward only: a document that bills an older period does not set it back.
    // The row must be in edit when this runs.
    if (last_cut > 0 && (cut.IsNull() || cut.AsDateTime() < last_cut)) cut.SetAsDateTime(last_cut);
  };
  // With no positive balance and no statistics to change, the cut date is the one thing left to
  // store.
  if (balance_local <= Currency() && balance_ext <= Currency() && !run_.ModifyEstadistics) {
    if (found && last_cut > 0) WriteRow(fixed, true, cut_date);
    return;
  }
  if (!found) return;
  const int32_t kind = run_.TipoOperacion;
  WriteRow(fixed, true, [&] {
    if (run_.ModifyEstadistics) {
      const double f = factor.ToDouble();
      const double s = run_.SignoEstadistics;
      const Currency cost = run_.StockPoster().GetTipoCosto(0, -1);
      AddToStatistics([&](auto add) {
        // Sales and returns have their own slots, so these amounts go in without the sign. The
        // slots below are shared by both and take `s`.
        if (kind == _Ventas || kind == _VentasLote) {
          add(NumeroFacturas, 1);
          add(VentasContado, f * D(CashPart));
          add(VentasCredito, f * D(CreditPart));
          add(TotalVentas, f * D(CashPart + CreditPart));
        }
        if (kind == _DevVentas) {
          add(NumDevoluciones, 1);
          add(MontoDevoluciones, f * D(CashPart + CreditPart));
        }
        add(ImpuestosEstad, f * D(h.Total_Imp1Moneda + h.Total_Imp2Moneda) * s);
        // The margin is the document's cash and credit parts less its cost, converted with the
        // factor: (10 + 5 - 9) x 36 = 216.
        add(MontoUtilidad, f * D(CashPart + CreditPart - cost) * s);
        add(FletesVentas, s * D(Freight));
        add(Descuentos, f * D(Monto(discounts)) * s);
        add(NumPagos, s * NumberOfPayments);
        add(MontoEnPagos, s * D(Payments));
        add(MontoImpuestoRetenido, s * D(Withheld));
      });
    }
    if (kind == _Ventas || kind == _VentasLote) {
      TStockPoster& poster = run_.StockPoster();
      // The index tells UpdateUltimaOperacion which entry to work on, so it must be set before the
      // call.
      poster.IndexUltOperaciones = 5;
      poster.UpdateUltimaOperacion(run_.RegUpdateUltOperac);
      cut_date();
    }
  });
}

void TReceivablePoster::UpdateEstadisticasZonas(Currency discounts, Currency factor) {
  TNUXTORTable& fixed = modules_.SistemaFiles.FX_FIXED;
  TIndexRestore restore(fixed);
  fixed.SetIndexName("");
  fixed.Refresh();
  // A zone without a row is skipped; no row is created for it.
  if (!fixed.FindKey({Variant("2"), Variant(Left(run_.EncabezadoOperacion.Total_ZonaActiva.str(), 30))})) return;
  const double f = factor.ToDouble();
  const double s = run_.SignoEstadistics;
  const double cost = D(run_.StockPoster().GetTipoCosto(0, -1));
  WriteRow(fixed, true, [&] {
    AddToStatistics([&](auto add) {
      // Zones have no slots for returns, so every figure carries the sign and a document with a
      // negative one lowers the zone's sales.
      add(ZonasVentasContado, D(CashPart) * f * s);
      add(ZonasVentasCredito, f * D(CreditPart) * s);
      add(ZonasTotalVentas, f * D(CashPart + CreditPart) * s);
      add(ZonasDescuentosVenta, f * D(discounts) * s);
      add(ZonasCostoVentas, f * cost * s);
      add(ZonasUtilidaVentas, f * (D(CreditPart + CashPart) - cost) * s);
    });
  });
}

Currency TReceivablePoster::GetRetencionISLR(Currency amount) {
  // Reads the tax table of the current card row, so the card must have been found before the call.
  return posting::RetencionISLR(modules_.ClientesFiles.FTJ_TARJETA, amount);
}

Currency posting::RetencionISLR(const TNUXTORTable& cards, Currency amount) {
  const nuxtor::TField* field = cards.FindField("FTJ_TABLADEIMPUESTO");
  const std::vector<uint8_t> bytes = field == nullptr || field->IsNull() ? std::vector<uint8_t>() : field->AsBytes();
  const RegTablasToleran table = TablasToleranFromImage(bytes);
  // The first band that holds the amount decides, with both limits included; the rate is then
  // applied to the taxable base and not to the amount. A base of 400 at 3 percent gives 12. An
  // amount outside the bands, or a null table, gives 0.
  for (const EjesTabla& row : table.EjesVentas)
    if (row.Eje1 <= amount && row.Eje2 >= amount)
      return Monto(Currency::MulDiv(ApplyBaseImponible(amount), row.EjeZ, kCien));
  return Currency();
}

void TReceivablePoster::UpdateEstadisticasDeTarjetas() {
  TNUXTORTable& cards = modules_.ClientesFiles.FTJ_TARJETA;
  TNUXTORTable& fixed = modules_.SistemaFiles.FX_FIXED;
  if (!cards.Active()) return;
  TIndexRestore restore_cards(cards);
  TIndexRestore restore_fixed(fixed);
  cards.SetIndexName("");
  fixed.SetIndexName("");
  const double s = run_.SignoEstadistics;
  for (const RegFormadePago& pago : run_.EncabezadoOperacion.Total_RegistroCancelado) {
    // Payments of other kinds and those of zero or less add nothing to the cards.
    if (!PostingRun::GetRealTipoPago(pago, 3) || pago.MontoPago <= Currency()) continue;
    const std::string card = pago.BancoTarjeta.str();
    fixed.Refresh();
    cards.Refresh();
    int32_t code = 0;
    try {
      std::size_t used = 0;
      code = static_cast<int32_t>(std::stol(card, &used));
      // std::stol stops at the first character that is not a digit, so "12A" would pass as card 12
      // without this check. Empty or too large text makes it throw and is skipped below.
      if (used != card.size()) continue;
    } catch (...) {
      continue;  // not a card code
    }
    if (!fixed.FindKey({Variant("C"), Variant(Left(card, 30))})) continue;
    // Both rows must be there before the figures are worked out: the rates come from the card, the
    // totals go to SFixed.
    if (!cards.FindKey({Variant(code)})) continue;
    const Currency paid = pago.MontoPago;
    // For a payment of 1000 with 5 percent retention and a tax of 30, r1 is 50, the total withheld
    // 80 and the net income 920.
    const Currency r1 = Monto(Currency::MulDiv(cards.FieldByName("FTJ_RETENCION")->AsCurrency(), paid, kCien));
    const Currency r2 = GetRetencionISLR(paid);
    WriteRow(fixed, true, [&] {
      AddToStatistics([&](auto add) {
        add(TarjetaOperaciones, s);
        add(TarjetasBolivares, s * D(paid));
        add(TarjetasRetencion, s * D(r1));
        add(TarjetasImpuestos, s * D(r2));
        add(TarjetasTotalRet, s * D(r1 + r2));
        add(TarjetasIngresoNeto, s * D(paid - r1 - r2));
      });
    });
  }
}

void TReceivablePoster::UpdateRegistroDetalleClientes() {
  if (!detalle_.Active()) return;
  const RegEncOperacion& h = run_.EncabezadoOperacion;
  const std::string customer = Left(h.Responsable, 30);
  const Currency factor = Factor();
  bool found = false;
  detalle_.Refresh();
  // The table is walked row by row, and the break leaves it on the customer's row of type 1, which
  // WriteRow then edits. Without a match a new row is added.
  for (detalle_.First(); !detalle_.Eof(); detalle_.Next()) {
    if (detalle_.FieldByName("FCH_CLIENTE")->AsString() == customer && detalle_.FieldByName("FCH_TIPO")->AsInteger() == 1) {
      found = true;
      break;
    }
  }
  WriteRow(detalle_, found, [&] {
    posting::TRowWriter w{detalle_};
    if (!found) {
      w.S("FCH_CLIENTE", customer);
      w.I("FCH_TIPO", 1);
    }
    w.S("FCH_DOCUMENTO", Left(h.NumeroDocumento.str(), 30));
    w.D("FCH_FECHA", posting::FechaSistemaDate());
    const Currency amount = h.Total_Neto * factor;
    w.C("FCH_MONTO", amount);
    nuxtor::TField& max_sale = *detalle_.FieldByName("FCH_MAXVENTA");
    // The last amount is overwritten by each document, but the maximum only rises. A null maximum,
    // as on a new row, takes the first amount whatever it is.
    if (max_sale.IsNull() || max_sale.AsCurrency() < amount) max_sale.SetAsCurrency(amount);
    // The largest credit follows the same rule with the unpaid balance: 10 at a factor of 36 is
    // compared as 360.
    const Currency credit = h.Total_SaldoOperacion * factor;
    nuxtor::TField& max_credit = *detalle_.FieldByName("FCH_MAXCREDITO");
    if (max_credit.IsNull() || credit > max_credit.AsCurrency()) max_credit.SetAsCurrency(credit);
  });
}
