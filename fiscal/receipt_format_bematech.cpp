// The receipt formatter of the Bematech models 3 and 6: every command goes
// through Bematech_EjecutarComando with parameters built as fixed-width
// fields. Before the receipt opens, every taxed line's rate must be among
// the rates programmed in the printer: a line the printer would book as
// untaxed ("FF") or under no rate at all ("99") fails the receipt instead,
// unless the rates are missing because the printer did not answer: that is
// what the user is then told.
#include <cstdio>

#include "core/environment.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "fiscal/receipt_steps.h"
#include "fiscal/station_record.h"

using namespace fiscal_formato;

namespace {

const char NUL = '\0';

// A number format ("%W.Df") or, with `sufijo`, the zeros that bring the
// decimals to three.
std::string ExtraCero(bool sufijo, int ancho, int decimales) {
  // The two modes pair up: the width allows for the zeros still to be appended, so CampoNumero
  // gives the same length for one, two or three decimals. For a field of 12 with two decimals,
  // "%11.2f" gives 11 characters, 10 once the point is out, and the suffix "0" makes 11. Other
  // decimal counts give an empty format and an empty suffix.
  if (sufijo) return decimales == 1 ? "00" : decimales == 2 ? "0" : "";
  int w;
  switch (decimales) {
    case 1: w = ancho - 2; break;
    case 2: w = ancho - 1; break;
    case 3: w = ancho; break;
    default: return "";
  }
  return "%" + std::to_string(w) + "." + std::to_string(decimales) + "f";
}

// A number field with three implied decimals.
std::string CampoNumero(Currency valor, int ancho, int decimales) {
  // An empty format means a decimal count ExtraCero has no case for, and Format is then not
  // called. With two decimals, 12.5 ends in "1250" after the point is removed, and the suffix
  // turns that into "12500", read as 12.500.
  std::string formato = ExtraCero(false, ancho, decimales);
  std::string numero = formato.empty() ? "" : Format(formato, {valor});
  return TPrinter_Fiscal::Bematech_EliminarPuntos(numero) + ExtraCero(true, ancho, decimales);
}

// Pads short text and cuts long text to the width in the format. Width and precision count bytes,
// so text goes through Bytes first; an accented letter left in UTF-8 would take two places. The
// widest field used here is 133, well within the buffer.
std::string Ajustar(const std::string& formato, const std::string& texto) {
  char buffer[300];
  std::snprintf(buffer, sizeof buffer, formato.c_str(), texto.c_str());
  return buffer;
}

std::string Monto15(Currency monto) { return TPrinter_Fiscal::Bematech_EliminarPuntos(Format("%15.2f", {monto})); }

std::string DescripcionItem(const RegUnicoFiscal& r) {
  std::string texto = TqzPrinterFiscal::FiltrarDescripcion(true, r.DetalleProducto);
  // Detail lines are numbered from 1 to 20 and joined to the description in one text, since this
  // printer gets no separate detail command.
  if (RegEstacion.IncluirDetalleItem || RegEstacion.ModifyNitName) {
    for (std::size_t n = 1; n <= 20; ++n)
      if (!r.DetalleDelItem[n].empty()) texto += " " + r.DetalleDelItem[n].str();
  }
  texto = Bytes(texto);
  // The limit of 200 applies to converted bytes, after the detail lines were added, so the last of
  // them are what gets lost. Trimming again removes a space left at the cut.
  if (texto.size() > 200) texto = Recortado(texto.substr(0, 200));
  return texto;
}

}  // namespace

void TqzPrinterFiscal::ImprimirFormatoFiscalBematech(TProgresoFiscal* barra, bool gaveta) {
  TPrinter_Fiscal& d = *LocalPrinter_Fiscal;
  const TKelvoSettings& s = Settings();
  int modelo = RegEstacion.ModeloImpresoraFiscal;
  NodoFiscal = DataFiscal.front().Objeto.get();
  const RegUnicoFiscal& h = Encabezado(*this);
  bool factura = h.CharOperacion == 'F';
  // Collected across steps: the seller goes in here, the due date while the receipt opens, and the
  // closing step prints the result. It must therefore outlive the lambdas that capture it by
  // reference.
  std::string pie = h.VendedorDocumento.empty() ? "" : Bytes(h.VendedorDocumento) + " ";
  TPasosComprobante pasos(*this, barra);
  using E = TEstadoComprobante;
  // Sends without looking at OkConnected, so loops and later commands in a step have to test the
  // flag themselves.
  auto Enviar = [&](int comando, const std::string& parametros) { d.Bematech_EjecutarComando(comando, 0, parametros, 3); };

  pasos.Paso(E::SinAbrir, [&] {
    if (gaveta && RegEstacion.GavetaFiscal) d.AbrirCajon(1, false);
  });
  pasos.Paso(E::SinAbrir, [&] {
    if (!RutinaFiscalUpdate() || !factura) return;
    RegUnicoFiscal& encabezado = Encabezado(*this);
    encabezado.NroComprobante = d.GetNumeroComprobanteFiscal(1);
    RegEstacion.ActualDocumentoFiscal = Utf8Left(encabezado.NroComprobante.str(), 10);
  });
  pasos.Paso(E::Abierto, [&] {
    // Every rate the receipt needs must be programmed before it opens.
    for (std::size_t i = 1; i < DataFiscal.size(); ++i) {
      // DataFiscal holds the header first, the items next and the totals last. The last entry is
      // therefore checked for its freight instead of a product.
      bool flete = i + 1 == DataFiscal.size();
      // IndiceFiscal receives no entry, just the choice between item (0) and freight (1), so
      // NodoFiscal must point to the entry before the call.
      NodoFiscal = DataFiscal[i].Objeto.get();
      const RegUnicoFiscal& r = NodoFiscal->RegistroFiscal;
      if (flete && r.MontoFlete <= Currency()) continue;
      std::string indice = IndiceFiscal(flete ? 1 : 0);
      if (indice == "99" && AlicuotasSinRespuesta) {
        // No rates because the printer did not answer: say that, and read
        // them afresh once it does.
        DisposeAlicuotasDeIVA();
        std::string mensaje;
        // Still no connection: the driver's own message is reported, and the step ends before
        // anything has been opened.
        if (!d.Bematech_Conectada(mensaje)) {
          d.OkConnected = false;
          d.MensajeError = mensaje;
          return;
        }
        // The first index was looked up without rates, so it has to be looked up again before the
        // line is judged.
        indice = IndiceFiscal(flete ? 1 : 0);
      }
      if (indice != "FF" && indice != "99") continue;
      bool gravada = flete ? r.IvaFlete > Currency() && (s.FleteSVentas1 || s.FleteSVentas2)
                           : r.Iva1Producto > Currency() || r.Iva2Producto > Currency();
      // An untaxed index is right for a line without a positive rate, for a withheld one and for
      // an exempt customer. Freight counts as taxed just when one of the two freight tax settings
      // is on.
      if (!gravada || r.EsPercibido || LocalClienteExento) continue;
      // Picks the rate named in the message; where both freight settings or both product rates
      // apply, the first one wins.
      Currency tasa = flete ? (s.FleteSVentas1 ? GetTarifaEspecial(1) : s.MtoIva2)
                            : (r.Iva1Producto > Currency() ? GetTarifaEspecial(0) : s.MtoIva2);
      d.OkConnected = false;
      d.MensajeError = "La alícuota de " + Format("%.2f", {tasa}) + " % no está programada en la impresora fiscal.";
      return;
    }
    // The check above moved NodoFiscal through the entries, so it is set back to the header before
    // the receipt is opened.
    NodoFiscal = DataFiscal.front().Objeto.get();
    VerificarComprobanteAbierto();
    if (factura) {
      if (h.FechaVencimiento > 0) pie += "Vencimiento: " + DateToStr(h.FechaVencimiento) + " ";
      std::string direccion = h.DireccionLinea1.str() + " " + h.DireccionLinea2.str() + " " + h.DireccionLinea3.str();
      // Fixed fields of 41, 18 and 133 bytes: name, RIF and the three address lines run together,
      // 192 bytes in total.
      Enviar(0, Ajustar("%-41.41s", Bytes(h.PersonaContacto)) +
                    Ajustar("%-18.18s", Bytes(CheckFormatoRIF(h.RifCliente))) + Ajustar("%-133.133s", Bytes(direccion)));
    } else {
      TDateTime hoy = StrToDate(s.FechaSistema);
      int anio, mes, dia, hora, minuto, segundo, ms;
      DecodeDate(hoy, anio, mes, dia);
      DecodeTime(Time(), hora, minuto, segundo, ms);
      // A return also carries the printer serial, the moment of printing and the number of the
      // returned document. The day comes from the working date but the time from the clock: 5
      // March 2024 at 14:07:09 becomes "050324140709".
      Enviar(89, Ajustar("%-41.41s", Bytes(NoVacio(false, h.PersonaContacto))) +
                     Ajustar("%-15.15s", Bytes(NoVacio(false, RegEstacion.SerialPrinterFiscal))) +
                     Ajustar("%-18.18s", Bytes(NoVacio(false, CheckFormatoRIF(h.RifCliente)))) +
                     Format("%2.2d%2.2d%2.2d%2.2d%2.2d%2.2d", {dia, mes, anio - 2000, hora, minuto, segundo}) +
                     Ajustar("%-6.6s", Bytes(NoVacio(true, h.NoCompDevolucion))));
    }
  });
  pasos.Paso(E::Items, [&] {
    int ancho_precio = RegEstacion.AllowComandoGeneral ? 15 : 12;
    for (std::size_t i = 1; i + 1 < DataFiscal.size() && d.OkConnected; ++i) {
      NodoFiscal = DataFiscal[i].Objeto.get();
      const RegUnicoFiscal& r = NodoFiscal->RegistroFiscal;
      std::string descuento = ExtraCero(false, 12, s.DecimalAllowMto);
      // Fields are joined by position, so their order and widths matter. NUL ends the
      // variable-length ones, which works because std::string keeps embedded zero bytes. The
      // discount gets no suffix: with two decimals it is ten characters long, like the zeros the
      // freight line sends in its place.
      std::string campos = IndiceFiscal(0) + CampoNumero(GetVariablePrecio(0), ancho_precio, s.DecimalAllowMto) +
                           CampoNumero(r.Cantidad, 8, s.DecimalAllowCtd) +
                           TPrinter_Fiscal::Bematech_EliminarPuntos(
                               descuento.empty() ? "" : Format(descuento, {GetVariablePrecio(1)})) +
                           "0000000000" + "01" + "00000000000000000000" + NUL + "0" +
                           (RegEstacion.IncludeCode ? Bytes(r.CodeProducto) : "") + NUL + DescripcionItem(r) + NUL;
      Enviar(62, campos);
      if (barra) barra->StepIt();
    }
  });
  pasos.Paso(E::Pagos, [&] {
    NodoFiscal = DataFiscal.back().Objeto.get();
    const RegUnicoFiscal& t = NodoFiscal->RegistroFiscal;
    if (t.MontoFlete > Currency()) {
      int ancho_precio = RegEstacion.AllowComandoGeneral ? 15 : 12;
      Enviar(62, IndiceFiscal(1) + CampoNumero(t.MontoFlete, ancho_precio, s.DecimalAllowMto) +
                     CampoNumero(Currency::FromInteger(1), 8, s.DecimalAllowCtd) + "0000000000" + "0000000000" + "01" +
                     "00000000000000000000" + NUL + "0" + "0" + NUL + Bytes(s.NameFleteVenta) + NUL);
    }
    // Zero passes this test, so the command also goes out with a zero percentage when there is no
    // discount; a negative amount holds it back. It comes before the payment commands of the next
    // step.
    if (d.OkConnected && t.MontoDescuento >= Currency())
      Enviar(32, "D" + TPrinter_Fiscal::Bematech_EliminarPuntos(Format("%5.2f", {t.PorcentDescuento})));
  });
  pasos.Paso(E::Pagos, [&] {
    if (!factura) return;
    const RegUnicoFiscal& t = Totales(*this);
    std::string anterior;
    for (const RegFormadePago& pago : t.DetalleDePago) {
      if (pago.MontoPago <= Currency() || !d.OkConnected) continue;
      // The previous payment's name is passed along, so the name chosen for one payment can depend
      // on the one before it.
      anterior = NombrePagoBematech(pago, anterior);
      Enviar(72, d.Bematech_GetFormaPago(anterior) + Monto15(pago.MontoPago) + Bytes(pago.Detalle));
    }
    if (!d.OkConnected) return;
    // Both amounts are brought to the permitted decimals before subtracting, so a total of 100.004
    // paid with 100.00 leaves no balance at two decimals.
    Currency saldo = TruncDecimalAllow(true, t.TotalOperacion, s.DecimalAllowMto, false) -
                     TruncDecimalAllow(true, t.MontoCancelado, s.DecimalAllowMto, false);
    if (saldo > Currency()) {
      Enviar(72, d.Bematech_GetFormaPago("Saldo") + Monto15(saldo));
      return;
    }
    Currency subtotal = d.Bematech_GetSubtotal();
    // The printer's own subtotal can exceed what was computed here. With a subtotal of 100.02
    // against a total and payment of 100.00, the missing 0.02 is sent as one more payment.
    if (subtotal > t.TotalOperacion && subtotal > t.MontoCancelado)
      Enviar(72, d.Bematech_GetFormaPago("Ajuste") + Monto15(subtotal - t.TotalOperacion));
    else
      d.OkConnected = true;  // the subtotal query is only a check
  });
  pasos.Paso(E::Cerrado, [&] {
    std::string texto = pie;
    std::vector<std::string> encabezado;
    LeerArchivoFiscal(FILEPIEPAGINA, encabezado);
    for (const std::string& linea : encabezado)
      if (!EsBlanco(linea)) texto += Recortado(linea) + " ";
    for (const auto& linea : Totales(*this).PiePagina)
      if (!EsBlanco(linea.str())) texto += Recortado(Bytes(linea.str())) + " ";
    // Cut after conversion and filtering, before the line ending is added, so the ending survives
    // a long text. The entry's own foot lines were added last and are the first to be lost.
    texto = d.FilterCaracter(false, Win1252ToUtf8(texto)).substr(0, 490);
    // A return on model 3 gets no closing text command from this step.
    if (factura || modelo != 3) Enviar(34, texto + "\n\r");
  });
}
