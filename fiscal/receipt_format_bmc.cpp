// The receipt formatter of the BMC model 4 and the Factory models 5, 11 and
// 12: every printer line is one text command, numbers written by RealToIF.
// A header of numbered title lines, one command per item with its detail
// lines, the discount, the foot lines and the freight, then the payments.
#include <cctype>

#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "fiscal/receipt_steps.h"
#include "fiscal/station_record.h"

using namespace fiscal_formato;

namespace {

constexpr int kTicks = 182;
constexpr std::size_t kTitulos = 8;  // titles kept; 1 to 6 are printed

// Holds the state of one receipt while the steps call it in turn: header, items, totals, close.
// The header line counter and the titles live here, and the references mean it must not outlive
// the formatter or its driver.
class TFormatoBMC {
 public:
  TFormatoBMC(TqzPrinterFiscal& f, bool factory, int lineas)
      : f_(f), d_(*f.LocalPrinter_Fiscal), factory_(factory), lineas_(lineas) {
    modelo_ = RegEstacion.ModeloImpresoraFiscal;
    // Anything but an F, in either case, is handled as a return.
    devolucion_ = std::toupper(static_cast<unsigned char>(Encabezado(f).CharOperacion)) != 'F';
    // Returns on model 12 send their header data as separate tagged commands and end with payments
    // like an invoice, instead of the refund commands.
    tally_ = devolucion_ && modelo_ == 12;
    w39_ = TqzPrinterFiscal::GetWidthImpresora(39);
    w40_ = TqzPrinterFiscal::GetWidthImpresora(40);
    ancho_detalle_ = factory_ ? 39 : 20;
  }

  // Collects the titles first and sends them afterwards, because blank ones are dropped and the
  // rest move up. Places go in order of collection: a name split in two, the RIF, the two lines
  // about the returned document and the first address line already fill the six that are printed.
  void ImprimirEncabezadoDeFactura() {
    const RegUnicoFiscal& h = Encabezado(f_);
    n_ = 1;
    std::string nombre = Bytes(h.PersonaContacto);
    // The tagged form sends the first title as the bare name, so it must not carry the label
    // there.
    std::string t = PutTitulo(!tally_, "CLIENTE:", nombre) + nombre;
    if (t.size() > w39_) {
      PushTitulo(t.substr(0, w39_));
      // With widths 39 and 40, a text of 60 characters gives 39 and then the remaining 21,
      // starting at index 39. The size is tested because substr throws when it starts beyond the
      // end.
      PushTitulo(w40_ - 1 < t.size() ? t.substr(w40_ - 1, w40_) : "");
    } else {
      PushTitulo(t);
    }
    PushTitulo("RIF:" + Bytes(TqzPrinterFiscal::CheckFormatoRIF(h.RifCliente)));
    std::string numero = Bytes(h.NoCompDevolucion), fecha = Bytes(h.FechaCompDevolucion);
    std::string serial = Bytes(RegEstacion.SerialPrinterFiscal);
    if (!numero.empty()) {
      PushTitulo(PutTitulo(true, "DOC#", numero) + numero + PutTitulo(true, " FECHA : ", fecha) + fecha);
      PushTitulo(PutTitulo(true, "SERIAL#", serial) + serial);
    }
    std::string l1 = Bytes(h.DireccionLinea1);
    PushTitulo(PutTitulo(true, "DIRECCION:", l1) + l1);
    PushTitulo(Bytes(h.DireccionLinea2));
    PushTitulo(Bytes(h.DireccionLinea3));
    if (h.FechaVencimiento > 0) PushTitulo("Vencimiento : " + Bytes(DateToStr(h.FechaVencimiento)));

    if (tally_) {
      ProcesarLinea(n_, "iS*", titulos_.empty() ? "" : titulos_.front(), w40_, true);
      ProcesarLinea(n_, "iR*", Bytes(TqzPrinterFiscal::CheckFormatoRIF(h.RifCliente)), w40_, true);
      // ProcesarLinea sends nothing for blank text, so a missing number or serial is replaced by
      // zeros and a missing date by the working date; otherwise the command would be left out.
      ProcesarLinea(n_, "iF*", numero.empty() ? "00000000" : numero, w40_, true);
      ProcesarLinea(n_, "iI*", EsBlanco(serial) ? "0000000" : serial, w40_, true);
      ProcesarLinea(n_, "iD*", fecha.empty() ? Bytes(Settings().FechaSistema) : fecha, w40_, true);
    } else {
      for (std::size_t i = 0; i < titulos_.size() && i < 6; ++i)
        ProcesarLinea(n_, Format("i%2.2d", {n_}), titulos_[i], w40_, true);
    }
    // These lines continue the numbering where the titles stopped: after five titles the phone is
    // "i06".
    if (factory_ && !RegEstacion.EsPrinter80Col) {
      const TKelvoSettings& s = Settings();
      IncludeTexto("Teléfonos: ", h.TelefonoCliente.str());
      IncludeTexto(SinAmpersand("&Vendedores", false) + " : ", h.VendedorDocumento.str());
      IncludeTexto("Usuario:", s.ActiveUserName.empty() ? "" : s.ActiveUserName + "-" + TqzPrinterFiscal::GetNombreMaquina());
    }
  }

  void Items() {
    for (std::size_t i = 1; i + 1 < f_.DataFiscal.size() && d_.OkConnected; ++i) {
      f_.NodoFiscal = f_.DataFiscal[i].Objeto.get();
      // Not const, because the helpers below rewrite the detail lines in DataFiscal itself, and
      // the change stays after printing.
      RegUnicoFiscal& r = f_.NodoFiscal->RegistroFiscal;
      std::string codigo = Bytes(r.CodeProducto);
      std::string descripcion = Bytes(TqzPrinterFiscal::FiltrarDescripcion(false, r.DetalleProducto));
      std::string comando, texto;
      // The general form separates its fields with "||" and writes price and quantity in other
      // formats. The plain form also puts the result of IncludeCantidad in the text.
      if (!RegEstacion.AllowComandoGeneral) {
        comando = f_.GetTipoIVA(0, devolucion_) + d_.RealToIF('H', r.PrecioConDcto) + d_.RealToIF('C', r.Cantidad);
        texto = (RegEstacion.IncludeCode ? codigo + "-" : "") + TqzPrinterFiscal::IncludeCantidad(r.Cantidad) +
                descripcion;
      } else {
        comando = "G" + f_.GetIVAGeneral(0, devolucion_) + d_.RealToIF('G', r.PrecioConDcto) + "||" +
                  d_.RealToIF('J', r.Cantidad) + "||";
        texto = (RegEstacion.IncludeCode ? "|" + codigo + "-|" : "") + descripcion;
      }
      ProcesarLinea(n_, comando, texto, 40, false);
      if (!RegEstacion.IncluirDetalleItem && !RegEstacion.ModifyNitName) continue;
      // Must come before the overflow is inserted; the other way round, it would delete the first
      // inserted piece instead of the original first line.
      DeletePrimeraLinea(r);
      if ((modelo_ == 5 || modelo_ == 11 || modelo_ == 12) && !RegEstacion.EsPrinter80Col)
        InsertarDescripcionAdicional(r, texto);
      for (int n = 1; n <= 20; ++n) {
        const std::string& linea = r.DetalleDelItem[static_cast<std::size_t>(n)].str();
        if (!linea.empty() && TqzPrinterFiscal::OkLineasDiferentes(n, r.DetalleProducto, linea))
          ProcesarLinea(n_, "@", Bytes(linea), ancho_detalle_, true);
      }
    }
  }

  void TotalesYFlete() {
    f_.NodoFiscal = f_.DataFiscal.back().Objeto.get();
    const RegUnicoFiscal& t = f_.NodoFiscal->RegistroFiscal;
    if (t.PorcentDescuento > Currency()) {
      // The discount command follows command "3", so the foot lines are then asked not to send "3"
      // again.
      Enviar("3");
      d_.BMC_DelayOperacion(true, 50);
      if (d_.OkConnected) Enviar("p-" + d_.RealToIF('Q', t.PorcentDescuento));
      d_.BMC_DelayOperacion(true, 50);
      PutPiePaginaBMC(false);
    } else {
      // Without a discount, "3" is left to PutPiePaginaBMC, which sends it just when there is a
      // foot line to print.
      PutPiePaginaBMC(true);
    }
    if (t.MontoFlete > Currency()) {
      // Freight is sold as one more item of quantity 1, in the plain command form even when items
      // use the general one.
      ProcesarLinea(n_, f_.GetTipoIVA(1, devolucion_) + d_.RealToIF('H', t.MontoFlete) +
                            d_.RealToIF('C', Currency::FromInteger(1)),
                    Bytes(Settings().NameFleteVenta), 40, false);
    }
  }

  void CerrarComprobanteBMC() {
    const RegUnicoFiscal& t = Totales(f_);
    // The header and totals entries are not items, hence the 2. Twelve entries hold ten items,
    // which counts as divided for a limit of 8 but not for 10; a limit of zero turns the test off.
    bool dividir = lineas_ > 0 && lineas_ < static_cast<int>(f_.DataFiscal.size()) - 2;  // MasDeunaFactura
    if (!devolucion_ || tally_) {
      DetallandoFormaDePago(dividir);
      return;
    }
    int decimales = Settings().DecimalAllowMto;
    Currency saldo = TruncDecimalAllow(true, t.TotalOperacion, decimales, false) -
                     TruncDecimalAllow(true, t.MontoCancelado, decimales, false);
    if (saldo > Currency()) {
      // The refund goes out without the total's fraction, as the device takes it.
      Currency fraccion = t.TotalOperacion - t.TotalOperacion.TruncTo(0);
      // For a total of 150.75 with nothing paid, the balance is 150.75, the fraction 0.75, and 150
      // is sent.
      Enviar("f09" + d_.RealToIF('T', saldo - fraccion));
      if (d_.OkConnected) {
        // The zero amount follows the refund, and its outcome does not fail the receipt:
        // OkConnected is set again right after.
        d_.BMC_EnviarComando(true, false, false, "f11" + d_.RealToIF('T', Currency()), kTicks);
        d_.OkConnected = true;
      }
    } else {
      Enviar("f11" + d_.RealToIF('T', Currency()));
    }
  }

 private:
  // Counts and sends a line just when it has text and no earlier command failed, so skipped lines
  // leave no gap in the numbering. The width limits the text, not the prefix.
  void ProcesarLinea(int& n, const std::string& prefijo, const std::string& texto, std::size_t ancho, bool pausa) {
    if (EsBlanco(texto) || !d_.OkConnected) return;
    ++n;
    d_.BMC_EnviarComando(false, false, false, prefijo + texto.substr(0, ancho), kTicks);
    if (pausa) d_.BMC_DelayOperacion(true, 10);
  }

  // Does nothing after a failure, so callers can chain commands without testing in between.
  void Enviar(const std::string& comando) {
    if (d_.OkConnected) d_.BMC_EnviarComando(false, false, false, comando, kTicks);
  }

  // Gives no label for a blank value. Label plus value is then empty, and PushTitulo drops the
  // title instead of printing a bare label.
  std::string PutTitulo(bool bandera, const std::string& etiqueta, const std::string& valor) {
    return bandera && !EsBlanco(valor) ? etiqueta : "";
  }

  // A ninth title and beyond are dropped: only six are ever printed.
  void PushTitulo(const std::string& texto) {
    if (!EsBlanco(texto) && titulos_.size() < kTitulos) titulos_.push_back(texto);
  }

  void IncludeTexto(const std::string& etiqueta, const std::string& valor) {
    // The last header line that can be numbered here is "i12"; later texts are left out.
    if (n_ > 12 || EsBlanco(valor)) return;
    ProcesarLinea(n_, Format("i%2.2d", {n_}), Bytes(etiqueta + valor), w40_, true);
  }

  static void DeletePrimeraLinea(RegUnicoFiscal& r) {
    // A product text starting with "?" gives up its first detail line: the others move up one
    // place and the twentieth is emptied.
    if (r.DetalleProducto.empty() || r.DetalleProducto.str()[0] != '?') return;
    for (std::size_t n = 1; n < 20; ++n) r.DetalleDelItem[n] = r.DetalleDelItem[n + 1];
    r.DetalleDelItem[20] = "";
  }

  // What the description line cannot hold goes into the first detail lines.
  void InsertarDescripcionAdicional(RegUnicoFiscal& r, const std::string& texto) {
    std::size_t limite = RegEstacion.AnchoDescripcion ? RegEstacion.AnchoDescripcion : 37;
    if (texto.size() <= limite) return;
    std::size_t posicion = 1;
    // With the default limit of 37 and pieces of 39, a text of 80 characters puts characters 37 to
    // 75 in the first detail line and the last 4 in the second. Existing lines move down one place
    // per piece, and what passes the twentieth is lost.
    for (std::size_t desde = limite; desde < texto.size() && posicion <= 20; desde += ancho_detalle_, ++posicion) {
      for (std::size_t n = 20; n > posicion; --n) r.DetalleDelItem[n] = r.DetalleDelItem[n - 1];
      // Stored as UTF-8 like the other detail lines, since Items converts them with Bytes when
      // printing.
      r.DetalleDelItem[posicion] = Win1252ToUtf8(texto.substr(desde, ancho_detalle_));
    }
  }

  void PutPiePaginaBMC(bool subtotal) {
    // A separate counter, so foot lines do not advance the header numbering.
    int contador = 0;
    bool primera = true;
    for (const auto& linea : Totales(f_).PiePagina) {
      if (EsBlanco(linea.str())) continue;
      if (subtotal && primera) {
        Enviar("3");
        d_.BMC_DelayOperacion(true, 50);
      }
      primera = false;
      ProcesarLinea(contador, "@", Bytes(linea.str()), 40, true);
    }
  }

  void DetallandoFormaDePago(bool dividir) {
    const RegUnicoFiscal& t = Totales(f_);
    if (dividir || RegEstacion.ImpresionDirectaBMC) {
      // One command settles the whole receipt: "101" when something was paid, "109" when nothing
      // was.
      Enviar(std::string("1") + (t.MontoCancelado > Currency() ? "01" : "09"));
      return;
    }
    BMC_ImprimiendoFormasPago('2');
    int decimales = Settings().DecimalAllowMto;
    // A payment equal to the total also takes this branch; the flag is set afterwards whatever the
    // outcome of the command.
    if (d_.OkConnected && TruncDecimalAllow(true, t.MontoCancelado, decimales, false) <=
                              TruncDecimalAllow(true, t.TotalOperacion, decimales, false)) {
      Enviar("QUIT");
      d_.OkConnected = true;
    }
  }

  void BMC_ImprimiendoFormasPago(char caracter) {
    const RegUnicoFiscal& t = Totales(f_);
    int cuantas = 0;
    Currency suma;
    for (const RegFormadePago& pago : t.DetalleDePago) {
      if (pago.MontoPago <= Currency()) continue;
      ++cuantas;
      suma += pago.MontoPago;
    }
    // Beyond two payments they are merged: 10, 20 and 30 go out as a single amount of 60 under
    // code "11". Zero and negative payments are not counted.
    if (cuantas > 2 && suma > Currency()) {
      // The literal is made a std::string first, because adding a char to a plain literal would
      // move the pointer instead of joining text.
      d_.BMC_EnviarComando(true, false, false, caracter + std::string("11") + d_.RealToIF('T', suma), kTicks);
      return;
    }
    std::string codigo = "01";
    for (const RegFormadePago& pago : t.DetalleDePago) {
      if (pago.MontoPago <= Currency() || !d_.OkConnected) continue;
      codigo = f_.CodigoPagoBMC(pago, codigo);
      d_.BMC_EnviarComando(true, false, false, caracter + codigo + d_.RealToIF('T', pago.MontoPago), kTicks);
      d_.BMC_DelayOperacion(true, 10);
    }
  }

  TqzPrinterFiscal& f_;
  TPrinter_Fiscal& d_;
  bool factory_;
  int lineas_;
  int modelo_ = 0;
  bool devolucion_ = false;
  bool tally_ = false;
  std::size_t w39_ = 39, w40_ = 40, ancho_detalle_ = 20;
  int n_ = 1;  // number of the next header line
  std::vector<std::string> titulos_;
};

}  // namespace

void TqzPrinterFiscal::ImprimirFormatoFiscalBMC(bool factory, TProgresoFiscal* barra, bool, int lineas) {
  TPrinter_Fiscal& d = *LocalPrinter_Fiscal;
  NodoFiscal = DataFiscal.front().Objeto.get();
  // One object serves the steps below, so the header counter and the settings read in the
  // constructor carry over between them.
  TFormatoBMC formato(*this, factory, lineas);
  TPasosComprobante pasos(*this, barra);
  using E = TEstadoComprobante;

  pasos.Paso(E::Abierto, [&] { formato.ImprimirEncabezadoDeFactura(); });
  pasos.Paso(E::Abierto, [&] {
    RegUnicoFiscal& h = Encabezado(*this);
    // The number is read after the header lines were sent, and just for invoices.
    if (!RutinaFiscalUpdate() || h.CharOperacion != 'F') return;
    h.NroComprobante = d.GetNumeroComprobanteFiscal(1);
    RegEstacion.ActualDocumentoFiscal = Utf8Left(h.NroComprobante.str(), 10);
  });
  pasos.Paso(E::Items, [&] { formato.Items(); });
  pasos.Paso(E::Pagos, [&] { formato.TotalesYFlete(); });
  pasos.Paso(E::Cerrado, [&] { formato.CerrarComprobanteBMC(); });
}
