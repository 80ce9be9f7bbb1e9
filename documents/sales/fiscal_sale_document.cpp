/*
 * Turns a snapshot of a sale into the records a fiscal printer needs, and holds the serial-line
 * and second-tax rules that the text tickets also use. TakeTotals and TakePagos copy the windows
 * into the snapshot; Refusal has to be asked before Fill, because Payments silently skips lines
 * that find no slot. Fill empties the facade, then appends a header record, one record per sale
 * line and a totals record. The items come before the totals because their discounted amounts add
 * up to the base from which Totals works out the discount. F0 scales prices, freight and the
 * balance, while F1 scales the payment lines.
 */
#include "documents/sales/fiscal_sale_document.h"

#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "core/text_codec.h"
#include "documents/payments/classic_payment_model.h"
#include "documents/sales/total_ventas_calculator.h"
#include "fiscal/qz_printer_fiscal.h"

namespace {

constexpr int kLineasDetalle = 20;
constexpr int kEntradasPago = 10;
constexpr int kPagoSaldo = 90;

Currency Uno() { return Currency::FromInteger(1); }
Currency Cien() { return Currency::FromInteger(100); }

// The number a caption or an edit shows ("2.50", "10.00%", "Bs 1,234.50").
Currency NumeroMostrado(const std::string& text) {
  Currency value;
  // Text that does not parse counts as zero, so a hint without a number gives a reduction of zero
  // points.
  if (!TryStrToCurr(Convert_Mask(text, 2), value)) return Currency();
  return value;
}

bool Blank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

// Line taxes and percentage payments both pass through here, so they are truncated by one rule.
// The ticket code has its own copy that must stay equal, or its taxes drift from these.
Currency Cut(Currency amount) { return TruncDecimalAllow(true, amount, 0, true); }

}  // namespace

bool ImpuestoDosPermitido(const std::string& modo_iva) { return modo_iva == "1" || modo_iva == "2"; }

void ImpuestoFiscalDelProducto(const RegItemsProducto& line, bool exento, bool iva2_permitido,
                               const TReduccionIVA& reduccion, RegUnicoFiscal& node) {
  node.EsPercibido = line.IVAPERCIBIDO;
  // Tax 1 wins over tax 2: an amount or a rate above zero is enough to enter this branch. An
  // exempt customer gets a zero rate but still stays here, so tax 2 is not tried instead.
  if (line.MontoImpuesto1 > Currency() || line.IVA1 > Currency()) {
    node.Iva1Producto = exento ? Currency() : line.IVA1;
    // The reduction is in points of the rate, not a percentage of it: a rate of 10 with 3 points
    // prints as 7. A rate of zero is left alone and not marked as special.
    if (node.Iva1Producto > Currency() && reduccion.Activa) {
      node.EsAlicuotaEspecial = true;
      node.MtoDescuentoIVA = reduccion.Puntos;
      node.Iva1Producto -= reduccion.Puntos;
    }
  } else if (iva2_permitido && (line.MontoImpuesto2 > Currency() || line.IVA2 > Currency())) {
    node.Iva2Producto = exento ? Currency() : line.IVA2;
  }
}

std::vector<std::string> LineasSeriales(const std::vector<TNodosSeriales>& seriales, int32_t random_pos,
                                        int primera) {
  std::vector<std::string> lines;
  std::string prefix = "S/N:";
  std::string buffer;
  int next = primera;
  for (const TNodosSeriales& node : seriales) {
    // Serials are tied to their sale line by the random key; those marked as deleted are skipped.
    if (node.RandomTrans != random_pos || node.Data.EstaBorrado) continue;
    const std::string& serial = node.Data.Code;
    if (Utf8Length(buffer + serial) <= 35) {
      buffer += prefix + serial + "-";
      prefix.clear();
    } else if (next <= kLineasDetalle) {
      lines.push_back(buffer);
      ++next;
      buffer = serial + "-";
    }
  }
  // The last, partly filled line counts against the same limit. With primera at 20, one line fits:
  // if an earlier line already took number 20, next is 21 and this remainder is dropped.
  if (!buffer.empty() && next <= kLineasDetalle) lines.push_back(buffer);
  return lines;
}

Currency FactorExportacion(int kind, Currency valor, bool importada, Currency factor_cambio, int32_t group_moneda) {
  // A sale in local currency leaves before the kind is looked at, so even kind 2 ignores `valor`
  // here.
  if (!importada) return Uno();
  switch (kind) {
    case 0:
      return factor_cambio;
    case 1:
      return group_moneda == 1 ? factor_cambio : Uno();
    case 2:
      return valor != Currency() ? valor : Uno();
    default:
      return Uno();
  }
}

std::string SerialFiscalText(const std::string& serial, int32_t proximo_z) {
  // The precision pads with zeros, so Z number 42 is stored as 00000042 after the tab.
  return serial + "\t" + Format("%8.8d", {proximo_z});
}

std::string MontosBematechRefusal(bool usando_fiscal, int32_t modelo, Currency flete, Currency descuento,
                                  const std::string& name_flete) {
  if (!usando_fiscal || (modelo != 3 && modelo != 6)) return {};
  if (flete <= Currency() || descuento <= Currency()) return {};
  // The name comes from a caption, so trailing colons and blanks are removed before it goes into
  // the sentence: "Flete :" becomes "Flete".
  std::string name = name_flete;
  while (!name.empty() && (name.back() == ':' || name.back() == ' ')) name.pop_back();
  return "El manejo de " + name + " y descuentos al mismo tiempo no es soportado por el dispositivo fiscal.";
}

void TFiscalSaleWindow::TakeTotals(const TTotalVentasCalculator& t) {
  Bruto = t.Edit_Bruto;
  Descuento1 = t.Edit_Descuento1;
  Flete = t.Edit_Flete;
  TotalNeto = t.Edit_TotalNeto;
  Saldo = t.Edit_Saldo;
  // A box that is ticked but hidden must not reduce the tax, so both states are folded into one
  // flag.
  CheckDescuento = t.CheckDescuentoVisible && t.CheckDescuento;
  CheckDescuentoHint = t.CheckDescuentoHint;
  Contacto = t.Edit_Contacto;
  Fiscal1 = t.Edit_Fiscal1;
  Fiscal2 = t.Edit_Fiscal2;
  Telefono = t.Edit_Telefono;
  MemoDespacho = t.Memo_Despacho;
  FEmision = t.Edit_FEmision;
  FVencimiento = t.Edit_FVencimiento;
}

void TFiscalSaleWindow::TakePagos(const ClassicPaymentModel& pagos) {
  // Starting from an empty list lets the snapshot be taken again without doubling the payments.
  Pagos.clear();
  for (const auto& line : pagos.Lines) {
    TFiscalPago p;
    p.OrigenPago = line->OrigenPago;
    p.Tipo = line->Tipo;
    p.Detalle = Utf8Left(line->DescripBanco.str() + " " + line->CodeDetalle.str(), 70);
    p.Monto = line->Monto;
    // A percentage line is turned into money here, because the document has no access to the
    // payment window later: 25 on a base of 400 becomes 100.
    if (line->PorcentMonto && line->Monto > Currency())
      p.Monto = Cut(Currency::MulDiv(line->Monto, pagos.LineBase(*line), Cien()));
    Pagos.push_back(p);
  }
}

std::string FiscalSaleDocument::Refusal() const {
  int used = 0;
  // Lines at zero or below are not counted, matching the lines that Payments skips.
  for (const TFiscalPago& line : w_.Pagos)
    if (line.Monto > Currency()) ++used;
  if (used > kEntradasPago) return "más de diez formas de pago";
  return {};
}

TReduccionIVA FiscalSaleDocument::Reduccion() const {
  TReduccionIVA r;
  if (w_.CheckDescuento) {
    r.Activa = true;
    r.Puntos = NumeroMostrado(w_.CheckDescuentoHint);
  }
  return r;
}

bool FiscalSaleDocument::OkTipoOperacionVenta() const {
  // Model 12 accepts the balance entry on returns as well; other models take it on invoices alone.
  if (station_.Modelo == 12) return w_.Kind == 11 || w_.Kind == 12;
  return w_.Kind == 11;
}

std::unique_ptr<TqzObjectFiscal> FiscalSaleDocument::Header() const {
  auto node = std::make_unique<TqzObjectFiscal>();
  RegUnicoFiscal& r = node->RegistroFiscal;
  r.TipoRecord = 0;
  r.CharOperacion = Operacion();
  if (w_.Kind == 12) {
    r.NoCompDevolucion = w_.DocumentoOrigen;
    r.FechaCompDevolucion = w_.FechaOrigen;
  }
  r.PersonaContacto = w_.Contacto;
  r.RifCliente = w_.Fiscal2;
  r.NitCliente = w_.Fiscal1;
  r.TelefonoCliente = w_.Telefono;
  TextoFiscal255* lines[] = {&r.DireccionLinea1, &r.DireccionLinea2, &r.DireccionLinea3};
  // Up to three memo lines are copied; further ones are dropped, and missing ones leave their
  // address field at its default.
  for (std::size_t i = 0; i < 3 && i < w_.MemoDespacho.size(); ++i) *lines[i] = w_.MemoDespacho[i];
  if (CompareNumber(w_.Saldo.Value, Currency(), 2)) r.FechaVencimiento = w_.FVencimiento;
  r.VendedorDocumento = w_.Vendedor;
  r.ClienteExento = w_.ExcentoImpuestos;
  return node;
}

std::unique_ptr<TqzObjectFiscal> ItemFiscal(const TFiscalStation& station, const RegItemsProducto& line,
                                            const std::vector<TNodosSeriales>& seriales, const Currency& factor,
                                            bool exento, const TReduccionIVA& reduccion) {
  auto node = std::make_unique<TqzObjectFiscal>();
  RegUnicoFiscal& r = node->RegistroFiscal;
  r.TipoRecord = 1;
  // Slots are filled from 1, and memo and serial lines share the one counter. Three memo lines
  // take slots 1 to 3, so the serials are numbered from 4; a full memo leaves n at 21 and
  // LineasSeriales returns nothing.
  int n = 1;
  if (station.IncluirDetalleItem)
    for (const auto& memo : line.DetalleMemo)
      if (!Blank(memo.str()) && n <= kLineasDetalle) r.DetalleDelItem[static_cast<std::size_t>(n++)] = memo.str();
  if (station.IncluirSeriales)
    for (const std::string& serial : LineasSeriales(seriales, line.RandomPosTran, n))
      r.DetalleDelItem[static_cast<std::size_t>(n++)] = serial;
  r.CodeProducto = line.RealCode.str();
  r.DetalleProducto = line.DetalleDescr.str();
  r.Cantidad = line.Cantidad;
  r.PrecioSinDcto = line.PrecioSinDescuento * factor;
  r.PrecioConDcto = line.PrecioConDescuento * factor;
  ImpuestoFiscalDelProducto(line, exento, ImpuestoDosPermitido(station.ModoIva), reduccion, r);
  return node;
}

std::unique_ptr<TqzObjectFiscal> FiscalSaleDocument::Item(const RegItemsProducto& line) const {
  return ItemFiscal(station_, line, w_.Seriales, w_.F0, w_.ExcentoImpuestos, Reduccion());
}

std::unique_ptr<TqzObjectFiscal> FiscalSaleDocument::Totals(Currency base) const {
  const TKelvoSettings& s = Settings();
  auto node = std::make_unique<TqzObjectFiscal>();
  RegUnicoFiscal& r = node->RegistroFiscal;
  r.TipoRecord = 0;
  r.CharOperacion = Operacion();
  const TAmountEdit& descuento = w_.Descuento1;
  const Currency bruto = w_.Bruto.Value;
  if (descuento.Visible) {
    // The edit holds either a percentage or money. Money is converted to a percentage of the
    // gross, so 50 on 400 gives 12.5; a zero gross is skipped to avoid dividing by zero.
    if (descuento.IsPercent())
      r.PorcentDescuento = descuento.Value;
    else if (bruto != Currency())
      r.PorcentDescuento = Currency::MulDiv(descuento.Value, Cien(), bruto);
  }
  r.MontoBrutoOperacion = bruto;
  // The label shows the opposite form of what the edit holds. A label with "%" means the edit is
  // already money; otherwise the edit is a percentage. On a gross of 400, an edit of 40 labelled
  // "10.00%" and an edit of 10 both give 40.
  r.StringDescuento = descuento.Label.find('%') != std::string::npos
                          ? descuento.Value
                          : Currency::MulDiv(bruto, descuento.Value, Cien());
  r.MontoDescuento = Currency::MulDiv(r.PorcentDescuento, base, Cien());
  r.TotalOperacion = w_.TotalNeto.Value;
  const TAmountEdit& flete = w_.Flete;
  if (flete.Visible) {
    // When freight was typed as a percentage, its money amount is read back from the label.
    const Currency amount = flete.IsPercent() ? NumeroMostrado(flete.Label) : flete.Value;
    r.MontoFlete = amount * w_.F0;
    r.IvaFlete = (s.FleteSVentas1 ? s.MtoIva1 : Currency()) + (s.FleteSVentas2 ? s.MtoIva2 : Currency());
    const TReduccionIVA reduccion = Reduccion();
    if (r.MontoFlete > Currency() && s.FleteSVentas1 && reduccion.Activa) {
      r.IvaFlete = s.MtoIva1 - reduccion.Puntos;
      r.EsFleteEspecial = true;
    }
  }
  Payments(r);
  for (std::size_t i = 0; i < r.PiePagina.size() && i < w_.MemoDetalle.size(); ++i)
    r.PiePagina[i] = w_.MemoDetalle[i];
  return node;
}

void FiscalSaleDocument::Payments(RegUnicoFiscal& r) const {
  std::size_t used = 0;
  for (const TFiscalPago& line : w_.Pagos) {
    if (line.Monto <= Currency() || used >= r.DetalleDePago.size()) continue;
    RegFormadePago& entry = r.DetalleDePago[used++];
    entry.OrigenPago = line.OrigenPago;
    entry.TipoPago = line.Tipo;
    entry.Detalle = line.Detalle;
    entry.MontoPago = line.Monto * w_.F1;
    r.MontoCancelado += entry.MontoPago;
  }
  const Currency saldo = w_.Saldo.Value;
  // The balance takes the next free slot, which is why at most nine may be in use. With ten
  // payments it gets no entry and is not added to MontoCancelado.
  if (OkTipoOperacionVenta() && saldo > Currency() && used <= kEntradasPago - 1) {
    RegFormadePago& entry = r.DetalleDePago[used];
    entry.TipoPago = kPagoSaldo;
    entry.MontoPago = saldo * w_.F0;
    r.MontoCancelado += entry.MontoPago;
  }
}

void FiscalSaleDocument::Fill(TqzPrinterFiscal& facade) const {
  // Without this, records from an earlier print would stay ahead of the new header.
  facade.DisposeNodosFiscales();
  facade.LocalClienteExento = w_.ExcentoImpuestos;
  facade.AgregarObjetoFiscal(Header());
  Currency sum, sum_with_tax;
  for (const RegItemsProducto& line : w_.Items) {
    auto node = Item(line);
    // This reference points into the node, so the sums must be done before the node is moved into
    // the facade.
    const RegUnicoFiscal& r = node->RegistroFiscal;
    const Currency amount = r.PrecioConDcto * r.Cantidad;
    const Currency tax = Cut(Currency::MulDiv(amount, r.Iva1Producto + r.Iva2Producto, Cien()));
    sum += amount;
    sum_with_tax += amount + tax;
    facade.AgregarObjetoFiscal(std::move(node));
  }
  // A line of 200 taxed at 10 adds 200 to one sum and 220 to the other, so the discount amount
  // depends on the model.
  facade.AgregarObjetoFiscal(Totals(station_.Modelo == 13 ? sum : sum_with_tax));
}
