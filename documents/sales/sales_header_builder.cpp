/*
 * Fills the header record of a sales document from plain snapshots, values the layaways and
 * prepaid sums that come with an invoice's lines, and turns change left as an advance into a
 * receivable record. Build works in stages: common fields, then the totals for status 1 or 4 with
 * a calculator, then invoice fields; an early return leaves later fields as the caller had them.
 * TSalesLayaways reads through its ILayawaySource and keeps no sums between calls. Layaway sums
 * and the advance convert currencies through the same Aplicar.
 */
#include "documents/sales/sales_header_builder.h"

#include <algorithm>
#include <set>

#include "core/kelvo_library.h"
#include "core/settings.h"
#include "core/text_codec.h"
#include "core/whole_number.h"
#include "documents/payments/classic_payment_model.h"

namespace {

Currency Cut(Currency value) { return TruncDecimalAllow(true, value, 0, true); }

// A factor applied as the currency table says: multiplied (0) or divided (1).
Currency Aplicar(Currency amount, const TMonedaFactor& m) {
  // Type 0 multiplies and any other value divides: 100 with factor 4 gives 400 or 25 before Cut. A
  // zero factor in the dividing case answers 0 instead of dividing by zero.
  if (m.Tipo == 0) return Cut(amount * m.Factor);
  return m.Factor == Currency() ? Currency() : Cut(amount / m.Factor);
}

}  // namespace

// The lines are copied, but LineBase keeps the model pointer, so the model must still exist when
// LoadFormadePago calls it. A null model gives Exists false, and LoadFormadePago then changes
// nothing.
TSalesPayment TSalesPayment::From(const ClassicPaymentModel* model) {
  TSalesPayment p;
  if (model == nullptr) return p;
  p.Exists = true;
  p.EsImportada = model->EsImportada;
  p.GroupMoneda = model->GroupMoneda;
  p.MonedaUno = model->MonedaUno;
  p.MonedaDos = model->MonedaDos;
  for (const auto& line : model->Lines) p.Lines.push_back(*line);
  p.LineBase = [model](const TRegMontoCancelado& line) { return model->LineBase(line); };
  return p;
}

// Value and LabelValue swap roles with the edit's mode: 10 % with label 50 and amount 50 with
// label 10 both give Porcent 10 and Monto 50, and only Origen differs.
TPorcentMonto TSalesHeaderBuilder::LocatePorcent(const TAmountEdit& edit) {
  TPorcentMonto r;
  if (edit.IsPercent()) {
    r.Origen = 0;
    r.Porcent = edit.Value;
    r.Monto = edit.LabelValue;
  } else {
    r.Origen = 1;
    r.Monto = edit.Value;
    r.Porcent = edit.LabelValue;
  }
  return r;
}

void TSalesHeaderBuilder::LoadMemo(const std::vector<std::string>& memo, ArrayDetalle& target) {
  // Every slot is written, so a reused header keeps no old text: slots past the end of the memo
  // become empty, and memo lines past the last slot are dropped.
  for (std::size_t i = 0; i < target.size(); ++i) target[i] = i < memo.size() ? Utf8Left(memo[i], 100) : std::string();
}

void TSalesHeaderBuilder::LoadFormadePago(const TSalesPayment& pagos, int32_t moneda_operacion, bool invoice,
                                          RegEncOperacion& h) {
  if (!pagos.Exists) return;
  h.Total_MonedaPago = moneda_operacion;
  if (pagos.EsImportada) h.Total_MonedaPago = pagos.GroupMoneda == 0 ? pagos.MonedaUno : pagos.MonedaDos;
  // Stops at whichever ends first, the lines or the header's slots; slots after the last line are
  // not touched.
  for (std::size_t n = 0; n < pagos.Lines.size() && n < h.Total_RegistroCancelado.size(); ++n) {
    const TRegMontoCancelado& line = pagos.Lines[n];
    RegFormadePago& p = h.Total_RegistroCancelado[n];
    // Cleared first because the invoice-only fields below are not written for other kinds and
    // would otherwise keep earlier values.
    p = RegFormadePago();
    p.OrigenPago = line.OrigenPago;
    p.TipoPago = line.Tipo;
    p.BancoTarjeta = line.CodeBanco.str();
    p.Detalle = line.CodeDetalle.str();
    p.NoEsEfectivo = line.No_EsEfectivo;
    p.RetencionIVA = line.EsNodoIVA;
    p.MontoBsViejos = line.MontoBsViejos;
    p.CodeMoneda = line.CodeMonedaItem;
    if (invoice) {
      p.CodeAutoRetencion = std::to_string(line.RandomPosTran);
      p.BaseRetencion = line.MontoBaseRet;
    }
    // In a percentage VAT line of an invoice Monto is the rate, not money: with a base of 160 and
    // Monto 75, MontoPago becomes 120 and MontoBsViejos is overwritten with the rate 75. Without
    // LineBase the payment is 0.
    if (invoice && line.EsNodoIVA && line.PorcentMonto) {
      const Currency base = pagos.LineBase ? pagos.LineBase(line) : Currency();
      p.MontoPago = Cut(Currency::MulDiv(base, line.Monto, kCien));
      p.MontoBsViejos = line.Monto;
    } else if (line.PorcentMonto) {
      // Here Monto is the base and MontoPorcent the rate: 200 at 5 pays 10.
      p.MontoPago = Currency::MulDiv(line.Monto, line.MontoPorcent, kCien);
    } else {
      p.MontoPago = line.Monto;
    }
  }
}

void TSalesHeaderBuilder::AsignarDocumentoOrigen(bool fiscal, const std::string& numero_impreso, std::string& origin) {
  if (!fiscal || !origin.empty()) return;
  origin = numero_impreso;
}

void TSalesHeaderBuilder::Build(RegEncOperacion& h) {
  const TSalesHeaderWindow& w = Window;
  // Reset before the early returns, so a builder used again does not report the previous
  // document's payment.
  PideGaveta = false;
  // 2: financing fields stay empty while no financing window exists.
  h.NameDocumento = w.PrxDocumento;                                   // 3
  h.NumeroDocumento = "PENDIENTE";                                    // 4
  h.Dep_Source = w.DepSource;                                         // 5
  h.Dep_SourceName = w.DepSourceName;
  h.Dep_Target = w.DepTarget;
  h.Dep_TargetName = w.DepTargetName;
  h.MonedaOp = h.Total_MonedaPago = w.MonedaOperacion;                // 6
  h.Responsable = w.KeyCliente;                                       // 7
  h.Total_IndexPrice = w.IndexPrice;                                  // 8
  h.ZonaVenta = w.KeyZona;                                            // 9
  h.Total_FactorCambio = Currency::FromInteger(1);                    // 10
  if (w.MonedasVisible && w.MonedasIndex > 0) h.Total_FactorCambio = w.FactorMonedaCurso;
  h.Total_Excento = w.ExcentoImpuestos;                               // 11
  h.Total_VentaBruta = w.CostoOperacion;                              // 12
  // StatusOp must be set before the call. With any other status, or without a calculator, the
  // header stops at the common part and its number is still PENDIENTE.
  if (h.StatusOp != 1 && h.StatusOp != 4) return;
  if (Totals.Calc == nullptr) return;
  const TTotalVentasCalculator& c = *Totals.Calc;
  // The random number comes first as a fallback; a fiscal number that is not empty then replaces
  // it.
  h.NumeroDocumento = std::to_string(RandomNumber ? RandomNumber() : RandomAllow(0, 2147483646));  // 13
  if (w.NumeroFiscal) {  // 14
    const std::string fiscal = w.NumeroFiscal();
    if (!fiscal.empty()) h.NumeroDocumento = Utf8Left(fiscal, 30);
  }
  h.Clasificacion = Totals.ClasifyCode;                               // 15
  h.DescripClasify = Totals.ComboOperacion;
  h.AutorizadoPor = c.Edit_Condiciones;
  std::string origen = Utf8Left(Totals.DocumentoOrigen, 40);
  if (Invoice()) AsignarDocumentoOrigen(w.OkUsandoFiscal, w.NumeroComprobanteImpreso, origen);
  h.Total_OrdenCompra = origen;
  h.Total_Bruto = c.Edit_Bruto.Value;                                 // 16
  const TPorcentMonto d1 = LocatePorcent(c.Edit_Descuento1);
  h.Total_Dcto1Porcent = d1.Porcent, h.Total_Dcto1Moneda = d1.Monto, h.Total_Dcto1Origen = d1.Origen;
  const TPorcentMonto d2 = LocatePorcent(c.Edit_Descuento2);
  h.Total_Dcto2Porcent = d2.Porcent, h.Total_Dcto2Moneda = d2.Monto, h.Total_Dcto2Origen = d2.Origen;
  const TPorcentMonto f = LocatePorcent(c.Edit_Flete);
  h.Total_FletePorcent = f.Porcent, h.Total_FleteMoneda = f.Monto, h.Total_FleteOrigen = f.Origen;
  h.Total_BaseImponible = c.Edit_BaseImponible.Value;
  h.Total_BaseImponibleImp2 = c.BaseImponible2;
  const TPorcentMonto i1 = LocatePorcent(c.Edit_Impuesto1);
  h.Total_Imp1Porcent = i1.Porcent, h.Total_Imp1Moneda = i1.Monto;
  const TPorcentMonto i2 = LocatePorcent(c.Edit_Impuesto2);
  h.Total_Imp2Porcent = i2.Porcent, h.Total_Imp2Moneda = i2.Monto;
  h.Total_DescuentoCuadre = c.Edit_DescuentoCuadre.Value;
  h.Total_Neto = c.Edit_TotalNeto.Value;
  h.Total_SaldoOperacion = c.Edit_Saldo.Value;
  h.Total_Vuelto = c.Edit_Vuelto.Value;
  h.Total_Autorizado = Totals.KeyAutorizado;                          // 17
  if (c.Edit_FEmision != 0) h.TotalF_Emision = c.Edit_FEmision;
  if (c.Edit_FVencimiento != 0) h.TotalF_Vencimiento = c.Edit_FVencimiento;
  h.Total_DiasVcto = c.Edit_DiasVencimiento;
  h.Total_PersonaContacto = c.Edit_Contacto;
  h.Total_TelefonoContacto = c.Edit_Telefono;
  h.Total_RifCliente = Utf8Left(c.Edit_Fiscal2, 50);
  h.Total_NitCliente = Utf8Left(c.Edit_Fiscal1, 50);
  if (Invoice() || w.Kind == _NEntregaClientes) h.Total_NumeroControl = Utf8Left(Totals.Control, 40);
  h.Total_CentroCosto = Totals.CentroDeCosto;
  h.Total_VendedorActivo = Utf8Left(Totals.VendedorCodigo, 50);
  if (Invoice()) h.Total_CobradorActivo = Utf8Left(w.KeyCobrador, 50);
  h.Total_CostoDeVenta = c.Reg.T_CostoDeVentas;
  if (Invoice()) {
    h.Total_RecordContado = c.Reg.T_RecordCuenta;
    h.Total_ZonaActiva = Utf8Left(c.Reg.T_ZonaActiva, 50);
  }
  LoadMemo(c.Memo_Despacho, h.Total_DireccionDespacho);               // 18
  LoadMemo(Totals.MemoDetalle, h.Total_DetalleComentario);
  LoadFormadePago(Totals.Pagos, w.MonedaOperacion, Invoice(), h);     // 19
  // Needs the net and balance stored in step 16, and stands before the invoice-only return so that
  // other kinds report it too.
  PideGaveta = CompareNumber(h.Total_Neto, h.Total_SaldoOperacion, 1);  // 20
  if (w.Kind == _Ventas || w.Kind == _Apartados) h.Total_VtanaPago = w.AllowActivarNewPago ? 1 : 0;
  if (!Invoice()) return;
  h.Total_Serie = w.ActiveSerieVentas;                                // 21
  h.Total_ActivarHistorico = w.ActivarHistoricoPrecio;
  if (c.CheckDescuento && !c.CheckDescuentoHint.empty()) {
    Currency alicuota;
    if (Currency::TryParse(c.CheckDescuentoHint, alicuota)) h.Total_DctoIVA_Alicuota = alicuota;
  }
  h.Total_Excluido = Currency();  // only a fiscal station excludes amounts
  const RegNodoVuelto& v = Totals.Vuelto;
  h.Total_CambioCodeMoneda = v.CodeMoneda;
  h.Total_CambioOrigen = v.OrigenVuelto;
  h.Total_CambioMonto = v.MontoVuelto;
  h.Total_CambioCodeVuelto = v.CodeVuelto;
  h.Total_CambioFactor = v.FactorVuelto;
  h.Total_TipoFactorCambio = v.FactorTipo;
  const std::string& local = Settings().CodigoMonedaLocal;
  // The balance is tied to the currency on show only while something is owed on a document in
  // local currency. If BuscarMoneda does not find that currency, the balance fields stay as they
  // were.
  if (h.Total_SaldoOperacion > Currency() && std::to_string(h.MonedaOp) == local && w.AllowSaveSaldoDolares &&
      w.MonedasVisible && BuscarMoneda) {
    TMonedaFactor m;
    const std::string code = std::to_string(w.CodeMonedaCurso);
    if (BuscarMoneda(code, m)) {
      h.Total_MonedaSaldo = code;
      h.Total_FactorSaldo = m.Factor.ToDouble();
      h.Total_FactorTipo = static_cast<uint8_t>(m.Tipo);
    }
  }
}

// ---- Layaways.

Currency TSalesLayaways::Convert(const std::string& code, Currency amount, bool& found) {
  // The flag lets callers tell a missing currency from an amount that converts to 0.
  TMonedaFactor m;
  found = source_.Moneda(code, m);
  return found ? Aplicar(amount, m) : Currency();
}

// Each layaway, identified by its document number, is valued once, at its first line with a
// positive layaway amount: three lines from one and one from another give two nodes.
Currency TSalesLayaways::LoadApartadosTransaccion(const TDocumentEntries& lines, std::vector<TNodosApartados>& nodes) {
  nodes.clear();
  Currency total;
  for (const TDocumentEntry& entry : lines) {
    const RegItemsProducto* item = entry.Item.get();
    if (item == nullptr || item->MontoApartados <= Currency()) continue;
    const std::string document = item->DocumentoOrigen.str();
    const bool known = std::any_of(nodes.begin(), nodes.end(),
                                   [&](const TNodosApartados& node) { return node.Documento == document; });
    if (known) continue;
    TNodosApartados node;
    node.Documento = document;
    node.Monto = ConvertMontoApartados(item->AutoIncOrigen, item->MontoApartados);
    total += node.Monto;
    nodes.push_back(node);
  }
  return total;
}

// Without the new payment mode the amount passes through unchanged. With it the amount is ignored
// and the sum is rebuilt from the layaway's payments and deposits; a header that is gone gives 0.
Currency TSalesLayaways::ConvertMontoApartados(int32_t key, Currency amount) {
  if (!allow_new_pago_) return amount;
  TLayawayHeader header;
  if (!source_.Header(key, header)) return Currency();
  Currency total;
  for (const RegFormadePago& p : header.Pagos) {
    if (p.MontoPago <= Currency()) continue;
    const std::string code = p.CodeMoneda.str();
    Currency line = p.MontoPago;
    // A foreign line is converted from MontoBsViejos, not MontoPago: 10 at a multiplying factor of
    // 36 counts as 360. MontoPago stands for local lines, lines without a code and currencies not
    // found.
    if (!code.empty() && code != moneda_local_) {
      bool found = false;
      const Currency converted = Convert(code, p.MontoBsViejos, found);
      if (found) line = converted;
    }
    total += line;
  }
  return total + AcumuladoCtasxCobrar(header);
}

Currency TSalesLayaways::AcumuladoCtasxCobrar(const TLayawayHeader& header) {
  Currency total;
  for (const TLayawayDeposit& d : source_.Deposits(header.Responsable, header.Documento)) {
    if (d.VieneDe != 1) continue;
    if (d.MontoMonedaExt > Currency()) {
      bool found = false;
      total += Convert(d.Moneda, d.MontoMonedaExt, found);  // a currency not found adds nothing
    } else {
      total += d.MontoDocumento;
    }
  }
  return total;
}

Currency TSalesLayaways::LoadServiciosGarantias(const TDocumentEntries& lines) {
  std::set<int32_t> seen;
  Currency total;
  for (const TDocumentEntry& entry : lines) {
    const RegItemsProducto* item = entry.Item.get();
    if (item == nullptr || item->OrigenTrans != _Ventas || item->OrigenStatus != StatusPendiente) continue;
    // The insertion fails for a key already seen, so an invoice that brought several lines adds
    // its prepaid amount once.
    if (!seen.insert(item->AutoIncOrigen).second) continue;
    Currency inicial;
    // Only a negative value counts as prepaid, so subtracting it adds: -50 raises the total by 50.
    // Zero, positive and missing values are ignored.
    if (source_.Inicial(item->AutoIncOrigen, inicial) && inicial < Currency()) total -= inicial;
  }
  return total;
}

// ---- Advance from change.

bool EsAdelantoXCambio(bool allow_new_pago, bool allow_gestion_vuelto, const RegNodoVuelto& vuelto) {
  return allow_new_pago && allow_gestion_vuelto && vuelto.MontoVuelto > Currency() && vuelto.OrigenVuelto == 0 &&
         vuelto.CodeVuelto == "6";
}

RegCuentasX FillDatosCuentasX(const RegEncOperacion& h, const RegNodoVuelto& vuelto, const TAdelantoContext& c) {
  RegCuentasX x;
  x.Cx_Tipo = 6;
  x.Cx_Operacion = c.CodeClasificacion;
  x.Cx_Codigo = Utf8Left(h.Responsable, 30);
  x.Cx_Autorizado = 0;
  x.Cx_CtoCosto = Utf8Left(c.CentroCosto, 30);
  x.Cx_Descripcion[0] = Utf8Left("Adelanto x Cambio Documento #" + h.NumeroDocumento.str(), 59);
  x.Cx_FechaEmision = x.Cx_FechaRecepcion = x.Cx_FechaVenc = c.FechaSistema;
  x.Cx_MonedaOperacion = WholeNumber(vuelto.CodeMoneda).value_or(0);
  x.Cx_Monto = x.Cx_Saldo = vuelto.MontoVuelto;
  // An empty currency code counts as local.
  const bool foreign = !vuelto.CodeMoneda.empty() && vuelto.CodeMoneda != c.MonedaLocal;
  if (foreign) {
    // The foreign amounts must be saved before Cx_Monto is replaced by its local value: change of
    // 10 at a multiplying factor of 36 leaves Cx_MontoExt 10 and Cx_Monto 360, and the balance
    // follows.
    x.Cx_MontoExt = x.Cx_Monto;
    x.Cx_SaldoExt = x.Cx_Saldo;
    const Currency factor = Currency::FromDouble(vuelto.FactorVuelto);
    x.Cx_FactorCambio = factor;
    x.Cx_Monto = Aplicar(x.Cx_MontoExt, TMonedaFactor{factor, vuelto.FactorTipo});
    x.Cx_Saldo = x.Cx_Monto;
  }
  x.Cx_VieneDe = 1;
  x.Cx_Posicion = -1;
  RegFormadePago& p = x.Cx_FormadePago[0];
  p.TipoPago = 0;
  p.OrigenPago = 0;
  p.MontoPago = x.Cx_Monto;
  if (foreign) {
    p.MontoBsViejos = x.Cx_Monto;
    p.MontoPago = x.Cx_MontoExt;
  }
  return x;
}
