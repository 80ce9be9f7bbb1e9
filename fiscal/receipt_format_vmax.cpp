// The receipt formatter of the VMax model 9: every command is one text
// through VMAX_EnviarComando, free text goes out as "V" lines cut to the
// printer width. The item and payment steps stop at the first command the
// printer refuses, so a receipt never closes without a line it was given.
#include <cctype>

#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "fiscal/receipt_steps.h"
#include "fiscal/station_record.h"

using namespace fiscal_formato;

namespace {

constexpr int kTicks = 364;

// Holds what the steps of one receipt share. Items adds each line to a total by tax class and
// Descuento works from those totals, so the object must live for the whole receipt and Items must
// run first.
class TFormatoVMax {
 public:
  explicit TFormatoVMax(TqzPrinterFiscal& f) : f_(f), d_(*f.LocalPrinter_Fiscal) {
    // Any operation other than 'F' or 'f' counts as a return. The cast to unsigned char is needed
    // because toupper is undefined for negative values.
    devolucion_ = std::toupper(static_cast<unsigned char>(Encabezado(f).CharOperacion)) != 'F';
    ancho_ = TqzPrinterFiscal::GetWidthImpresora(40);
  }

  bool Devolucion() const { return devolucion_; }

  // Sends one command unless an earlier one of the step was refused; a
  // refusal gets a message naming the command.
  void Enviar(const std::string& comando) {
    if (!d_.OkConnected) return;
    // Cleared first so that a message left by an earlier command is not taken for the reason of
    // this refusal. If the driver sets its own message, that one is kept.
    d_.MensajeError.clear();
    d_.VMAX_EnviarComando(comando, kTicks);
    if (d_.OkConnected || !d_.MensajeError.empty()) return;
    std::string respuesta = Recortado(Win1252ToUtf8(d_.RespuestaBMC));
    d_.MensajeError = "La impresora fiscal no aceptó el comando \"" + Win1252ToUtf8(comando) + "\"" +
                      (respuesta.empty() ? "." : ": " + respuesta);
  }

  // Prefix + text in "V" lines of at most the printer width; nothing for a
  // blank text.
  void PrintLineaVMAX(const std::string& prefijo, const std::string& texto) {
    if (Recortado(texto).empty()) return;
    // Converted before cutting, so the width counts printer bytes and no UTF-8 sequence is split.
    // With a width of 40, 95 bytes go out as 40, 40 and 15. The loop relies on a width above zero,
    // as each pass removes that many bytes.
    std::string resto = Bytes(prefijo + texto);
    while (!resto.empty()) {
      Enviar("V" + resto.substr(0, ancho_));
      resto.erase(0, ancho_);
    }
  }

  void PrintArchivoExterno(const char* archivo) {
    std::vector<std::string> lineas;
    if (!LeerArchivoFiscal(archivo, lineas)) return;
    // The file holds code page bytes while PrintLineaVMAX expects UTF-8 and converts back, hence
    // the conversion here. Blank lines of the file are not printed.
    for (const std::string& linea : lineas) PrintLineaVMAX("", Win1252ToUtf8(linea));
    if (!lineas.empty()) Raya();
  }

  void Raya() { Enviar("V" + std::string(ancho_, '-')); }

  void ElaborarEncabezadoVMAX() {
    const RegUnicoFiscal& h = Encabezado(f_);
    // The opening command goes first because all the text below it belongs to the document it
    // opens.
    Enviar(devolucion_ ? "L12" : "L11");
    // Despite its name, FILEPIEPAGINA is the file of header lines, so it is printed at the top.
    // The footer lines come from FILETOTALIZAR in Pie.
    PrintArchivoExterno(FILEPIEPAGINA);
    Enviar("VDATOS DEL CLIENTE");
    PrintLineaVMAX("NOMBRE:", h.PersonaContacto);
    PrintLineaVMAX("RIF.:", h.RifCliente);
    PrintLineaVMAX("TLFS:", h.TelefonoCliente);
    PrintLineaVMAX("DIRECCION:", h.DireccionLinea1);
    PrintLineaVMAX("", h.DireccionLinea2);
    PrintLineaVMAX("", h.DireccionLinea3);
    PrintLineaVMAX("VENDEDOR:", h.VendedorDocumento);
    // A return shows the document it reverses and never a due date. A sale shows its due date only
    // when there is one.
    if (devolucion_)
      PrintLineaVMAX("", "ORIGEN#:" + h.NoCompDevolucion.str() + " FECHA : " + h.FechaCompDevolucion.str());
    else if (h.FechaVencimiento > 0)
      PrintLineaVMAX("", "VENCIMIENTO: " + DateToStr(h.FechaVencimiento));
    Raya();
  }

  // The letter depends on the kind of receipt and on AllowComandoGeneral, the digit on the sign of
  // the quantity. A sale with the setting on and a negative quantity gives "H0"; a return with it
  // off and a positive quantity gives "R1".
  std::string GetComandoItem(bool negativa) const {
    std::string codigo = devolucion_ ? (RegEstacion.AllowComandoGeneral ? "I" : "R")
                                     : (RegEstacion.AllowComandoGeneral ? "H" : "N");
    return codigo + (negativa ? "0" : "1");
  }

  static std::string GetComandoExt() { return RegEstacion.AllowComandoGeneral ? "a1" : "P1"; }

  void Items(TProgresoFiscal* barra) {
    // Checking OkConnected in the condition ends the loop at the first refused command, so no
    // later item is attempted.
    for (std::size_t i = 1; i + 1 < f_.DataFiscal.size() && d_.OkConnected; ++i) {
      f_.NodoFiscal = f_.DataFiscal[i].Objeto.get();
      const RegUnicoFiscal& r = f_.NodoFiscal->RegistroFiscal;
      // The printed quantity and amount are unsigned, since the digit after the command letter
      // tells the sign.
      Currency q = Absoluto(r.Cantidad);
      // The line with quantity and unit price is printed only for a quantity other than zero. An
      // item with quantity zero shows at most its code.
      if (q > Currency()) {
        std::string codigo = RegEstacion.IncludeCode ? r.CodeProducto.str() + "  " : "     ";
        PrintLineaVMAX("", codigo + q.ToPlainString(FormatSettings().DecimalSeparator) + " x " +
                               Recortado(Format("%18.2n", {r.PrecioConDcto})));
      } else if (RegEstacion.IncludeCode) {
        PrintLineaVMAX("", r.CodeProducto);
      }
      std::string descripcion = Bytes(TqzPrinterFiscal::FiltrarDescripcion(false, r.DetalleProducto));
      Currency monto = q * r.PrecioConDcto;
      // The wide layout, with 60 bytes of description, is for sales on an 80-column printer.
      // Returns use the 20-byte layout on either kind of printer.
      if (!RegEstacion.EsPrinter80Col || devolucion_) {
        Enviar(GetComandoItem(r.Cantidad < Currency()) + Ajustado(descripcion, 20) + d_.RealToIF('V', monto) +
               f_.VMAX_GetTipoIVA(0));
      } else {
        Enviar(std::string("\xC2") + (r.Cantidad < Currency() ? "0" : "1") + Ajustado(descripcion, 60) +
               d_.RealToIF('V', monto) + f_.VMAX_GetTipoIVA(0));
      }
      if (RegEstacion.IncluirDetalleItem || RegEstacion.ModifyNitName) {
        for (int n = 1; n <= 20; ++n) {
          const std::string& linea = r.DetalleDelItem[static_cast<std::size_t>(n)].str();
          // OkLineasDiferentes compares the detail line with the product description and decides
          // whether it is printed.
          if (!linea.empty() && TqzPrinterFiscal::OkLineasDiferentes(n, r.DetalleProducto, linea))
            PrintLineaVMAX("", linea);
        }
      }
      if (barra) barra->StepIt();
      // Signed, unlike the printed amount, so a negative line lowers its class total: 2 x 10.00
      // and then -1 x 10.00 leave 10.00.
      Currency linea = r.PrecioConDcto * r.Cantidad;
      // The special rate is tested first because such items also have Iva1Producto above zero and
      // would otherwise land in the general class. Items with neither tax count as exempt.
      if (r.Iva1Producto > Currency() && r.EsAlicuotaEspecial)
        especial_ += linea;
      else if (r.Iva1Producto > Currency())
        iva1_ += linea;
      else if (r.Iva2Producto > Currency())
        iva2_ += linea;
      else
        exento_ += linea;
      if (d_.OkConnected) f_.DelayImpresion(0.1);
    }
  }

  // Freight goes out as an ordinary positive item in the 20-byte layout. It is not added to the
  // tax class totals, so the percentage discount does not touch it.
  void Flete() {
    f_.NodoFiscal = f_.DataFiscal.back().Objeto.get();
    const RegUnicoFiscal& t = f_.NodoFiscal->RegistroFiscal;
    if (t.MontoFlete <= Currency()) return;
    Raya();
    Enviar(GetComandoItem(false) + Ajustado(Bytes(Settings().NameFleteVenta), 20) + d_.RealToIF('V', t.MontoFlete) +
           f_.VMAX_GetTipoIVA(1));
  }

  void Descuento() {
    const RegUnicoFiscal& t = Totales(f_);
    if (t.PorcentDescuento <= Currency()) return;
    Raya();
    // The discount is worked out per tax class: 10 percent of a class total of 200.00 gives 20.00.
    auto Parte = [&](Currency suma) {
      Currency parte = Currency::MulDiv(suma, t.PorcentDescuento, Currency::FromInteger(100));
      return d_.RealToIF('T', TruncDecimalAllow(true, parte, Settings().DecimalAllowMto, true));
    };
    // All four amounts are sent in fixed order, even when zero, because the command tells the
    // classes apart only by position.
    Enviar("\\Descuento :         " + Parte(exento_) + Parte(iva1_) + Parte(iva2_) + Parte(especial_));
  }

  // The amount the printer's reply to "O1" carries: its digits as cents.
  static Currency GetMontoVMAX(const std::string& respuesta) {
    std::string digitos;
    for (char c : respuesta)
      if (c >= '0' && c <= '9' && digitos.size() < 15) digitos += c;
    if (digitos.empty()) return Currency();
    return Currency::FromScaled(std::stoll(digitos) * (Currency::kScale / 100));
  }

  void PrintFormasDePago(Currency a_pagar) {
    Currency suma;
    for (const RegFormadePago& pago : Totales(f_).DetalleDePago) {
      if (pago.MontoPago <= Currency()) continue;
      suma += pago.MontoPago;
      Enviar(GetComandoExt() + Ajustado(Bytes(f_.NombrePagoVMax(pago)), 20) + d_.RealToIF('A', pago.MontoPago));
    }
    int decimales = Settings().DecimalAllowMto;
    // Whatever the payment forms do not cover goes out as one more payment: 50.00 listed of 80.00
    // due adds "Otros..." with 30.00. Both sides are truncated to the allowed decimals first, so a
    // smaller difference adds no line.
    if (TruncDecimalAllow(true, suma, decimales, false) < TruncDecimalAllow(true, a_pagar, decimales, false))
      Enviar(GetComandoExt() + Ajustado("Otros...", 20) + d_.RealToIF('A', a_pagar - suma));
  }

  // The receipt's own footer lines come before those of the set-up file.
  void Pie() {
    Enviar("U");
    Enviar("U");
    for (const auto& linea : Totales(f_).PiePagina)
      if (!EsBlanco(linea.str())) PrintLineaVMAX("", linea.str());
    PrintArchivoExterno(FILETOTALIZAR);
  }

 private:
  TqzPrinterFiscal& f_;
  TPrinter_Fiscal& d_;
  bool devolucion_ = false;
  std::size_t ancho_ = 40;
  Currency exento_, iva1_, iva2_, especial_;  // item amounts by tax class
};

}  // namespace

void TqzPrinterFiscal::ImprimirFormatoFiscalVMAX(TProgresoFiscal* barra, bool gaveta, int) {
  TPrinter_Fiscal& d = *LocalPrinter_Fiscal;
  NodoFiscal = DataFiscal.front().Objeto.get();
  TFormatoVMax formato(*this);
  d.VMAX_CancelarComprobanteAbierto();  // a document a failure left open
  // The runner starts no step while OkConnected is false, so the outcome of the cancel, or of an
  // earlier receipt, must not carry over.
  d.OkConnected = true;
  TPasosComprobante pasos(*this, barra);
  using E = TEstadoComprobante;

  pasos.Paso(E::SinAbrir, [&] {
    if (gaveta && RegEstacion.GavetaFiscal) formato.Enviar("]");
  });
  pasos.Paso(E::SinAbrir, [&] {
    RegUnicoFiscal& h = Encabezado(*this);
    // Leaving early is not a failure: the step still succeeds as long as OkConnected holds. Only a
    // sale stores the number, and it is asked for before the receipt is opened.
    if (!RutinaFiscalUpdate() || h.CharOperacion != 'F') return;
    h.NroComprobante = d.GetNumeroComprobanteFiscal(1);
    RegEstacion.ActualDocumentoFiscal = Utf8Left(h.NroComprobante.str(), 10);
  });
  pasos.Paso(E::Abierto, [&] { formato.ElaborarEncabezadoVMAX(); });
  pasos.Paso(E::Items, [&] { formato.Items(barra); });
  pasos.Paso(E::Items, [&] { formato.Flete(); });
  pasos.Paso(E::Items, [&] { formato.Descuento(); });
  // The reply to this command carries the amount to pay and stays in RespuestaBMC for the next
  // step. A command sent in between would put its own reply there.
  pasos.Paso(E::Pagos, [&] { formato.Enviar("O1"); });
  pasos.Paso(E::Pagos, [&] {
    // A return lists no payments.
    if (!formato.Devolucion()) formato.PrintFormasDePago(TFormatoVMax::GetMontoVMAX(d.RespuestaBMC));
  });
  pasos.Paso(E::Pagos, [&] { formato.Pie(); });
  pasos.Paso(E::Cerrado, [&] { formato.Enviar("M"); });
}
