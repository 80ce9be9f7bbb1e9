// The receipt formatter of the classic-protocol models 1, 2, 7, 8 and 10:
// open, address, items with their detail lines, discount, freight,
// payment, foot lines and close, through the driver's receipt operations.
#include "core/environment.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "fiscal/receipt_steps.h"
#include "fiscal/station_record.h"

using namespace fiscal_formato;

namespace {

// Detail lines of the item at NodoFiscal: four for a quantity of exactly 1,
// else three; an empty position counts all the same.
void PrintDetalleDelItem(TqzPrinterFiscal& f) {
  if (!RegEstacion.IncluirDetalleItem && !RegEstacion.ModifyNitName) return;
  TPrinter_Fiscal& d = *f.LocalPrinter_Fiscal;
  const RegUnicoFiscal& r = f.NodoFiscal->RegistroFiscal;
  int lineas = r.Cantidad == Currency::FromInteger(1) ? 4 : 3;
  // Stops at the first refused line; the caller tests OkConnected before going on.
  for (int n = 1; n <= lineas && d.OkConnected; ++n) {
    const std::string& detalle = r.DetalleDelItem[static_cast<std::size_t>(n)].str();
    if (detalle.empty() || !TqzPrinterFiscal::OkLineasDiferentes(n, r.DetalleProducto, detalle)) continue;
    d.TextoFiscal(detalle, 241);
  }
}

// Stores prefix + text at `posicion` of the totals entry's foot lines.
void InsertFiscal(RegUnicoFiscal& totales, std::size_t& posicion, const std::string& prefijo,
                  const std::string& texto) {
  // The text is tested without its prefix, so a blank address does not leave a lone "DIRECCION :"
  // line. The position advances just when a line is stored, which keeps the foot lines free of
  // gaps; from index 20 on, nothing more is stored.
  if (posicion >= 20 || Recortado(texto).empty()) return;
  totales.PiePagina[posicion] = Utf8Left(prefijo + texto, 100);
  ++posicion;
}

// Except on model 10, the address is not printed here but added to the totals entry's foot lines,
// which the closing step hands to the driver. It must therefore run before that step.
void FillDireccionFiscal(TqzPrinterFiscal& f) {
  const RegUnicoFiscal& h = Encabezado(f);
  const std::string raya(40, '-');
  if (RegEstacion.ModeloImpresoraFiscal == 10) {
    // The laser model prints the address inside the receipt, before the items.
    int comando = TPrinter_Fiscal::GetComandoDocumentoNoFiscal(1);
    for (const std::string& linea : {"DIRECCION :" + h.DireccionLinea1.str(), h.DireccionLinea2.str(),
                                     h.DireccionLinea3.str(), raya}) {
      if (!f.LocalPrinter_Fiscal->OkConnected) return;
      f.ImprimirTextoNoFiscal(comando, linea, 240);
    }
    return;
  }
  RegUnicoFiscal& t = Totales(f);
  // Starts at the first empty place, so foot lines already there are kept. With three in use, a
  // full address takes indexes 3 to 8, dashes and phone included.
  std::size_t posicion = 0;
  while (posicion < t.PiePagina.size() && !t.PiePagina[posicion].empty()) ++posicion;
  InsertFiscal(t, posicion, "", raya);
  InsertFiscal(t, posicion, "DIRECCION :", h.DireccionLinea1.str());
  InsertFiscal(t, posicion, "", h.DireccionLinea2.str());
  InsertFiscal(t, posicion, "", h.DireccionLinea3.str());
  InsertFiscal(t, posicion, "", h.TelefonoCliente.str());
  InsertFiscal(t, posicion, "", raya);
}

// The invoice date of a return: the working date when none was given.
TDateTime CheckFechaDev(const std::string& fecha) {
  // Used for invoices as well, since opening the receipt takes a date in either case.
  return StrToDate(fecha.empty() ? Settings().FechaSistema : fecha);
}

}  // namespace

void TqzPrinterFiscal::ImprimirFormatoFiscalEpson(TProgresoFiscal* barra, bool gaveta) {
  TPrinter_Fiscal& d = *LocalPrinter_Fiscal;
  int modelo = RegEstacion.ModeloImpresoraFiscal;
  NodoFiscal = DataFiscal.front().Objeto.get();
  // Filled in when the header is handled and read at closing, so it is declared outside the steps.
  std::string extra;
  TPasosComprobante pasos(*this, barra);
  using E = TEstadoComprobante;

  pasos.Paso(E::SinAbrir, [&] {
    if (gaveta && RegEstacion.GavetaFiscal) d.AbrirCajon(1, false);
  });
  pasos.Paso(E::SinAbrir, [&] {
    RegUnicoFiscal& h = Encabezado(*this);
    // Without this setting the printer is not asked, and the number already in the header becomes
    // the station's current one.
    if (RegEstacion.ActivarNoDctoFiscal) h.NroComprobante = d.GetNumeroComprobanteFiscal(1);
    RegEstacion.ActualDocumentoFiscal = Utf8Left(h.NroComprobante.str(), 10);
  });
  pasos.Paso(E::Abierto, [&] {
    const RegUnicoFiscal& h = Encabezado(*this);
    TDateTime fecha = CheckFechaDev(h.FechaCompDevolucion.str());
    d.AbrirComprobanteFiscal(h.CharOperacion, h.PersonaContacto, CheckFormatoRIF(h.RifCliente),
                             FiltrarDocumento(h.NoCompDevolucion), RegEstacion.SerialPrinterFiscal, fecha, Time());
  });
  pasos.Paso(E::Abierto, [&] {
    const RegUnicoFiscal& h = Encabezado(*this);
    // The first address line decides for the whole block: when it is blank, the other lines and
    // the phone are left out too.
    if (!Recortado(h.DireccionLinea1.str()).empty()) FillDireccionFiscal(*this);
    if (h.CharOperacion == 'F' && h.FechaVencimiento > 0)
      extra = "Vencimiento: " + DateToStr(h.FechaVencimiento) + " ";
  });
  pasos.Paso(E::Items, [&] {
    bool devolucion = Totales(*this).CharOperacion != 'F';
    // Returns and model 10 print the detail lines ahead of their item; the rest print them after
    // it, once the item was accepted.
    bool detalle_antes = devolucion || modelo == 10;
    int factor = (modelo == 8 || modelo == 10) ? 1 : 0;
    // A refused line ends the items: the receipt must not close without it.
    for (std::size_t i = 1; i + 1 < DataFiscal.size() && d.OkConnected; ++i) {
      NodoFiscal = DataFiscal[i].Objeto.get();
      const RegUnicoFiscal& r = NodoFiscal->RegistroFiscal;
      if (detalle_antes) PrintDetalleDelItem(*this);
      // Detail lines printed first may have been refused, and the item must then not be sent.
      if (!d.OkConnected) break;
      std::string descripcion = IncludeCantidad(r.Cantidad) + FiltrarDescripcion(false, r.DetalleProducto);
      // Zero and negative quantities go out as type 'Q' with the signs removed: -2 at 5.00 is sent
      // as 2 at 5.00.
      if (r.Cantidad > Currency()) {
        d.ItemFiscal('A', r.CodeProducto, descripcion, r.Cantidad, r.PrecioConDcto, r.Iva1Producto + r.Iva2Producto,
                     factor);
      } else {
        d.ItemFiscal('Q', r.CodeProducto, descripcion, Absoluto(r.Cantidad), Absoluto(r.PrecioConDcto),
                     Absoluto(r.Iva1Producto + r.Iva2Producto), factor);
      }
      if (d.OkConnected && !detalle_antes) PrintDetalleDelItem(*this);
      if (barra) barra->StepIt();
    }
  });
  pasos.Paso(E::Pagos, [&] {
    NodoFiscal = DataFiscal.back().Objeto.get();
    const RegUnicoFiscal& t = NodoFiscal->RegistroFiscal;
    const TKelvoSettings& s = Settings();
    // The driver is given what remains after the discount: 10 percent is passed as 90.
    if (t.PorcentDescuento > Currency()) d.PagCanDesFiscal(PagosIF::D, Currency::FromInteger(100) - t.PorcentDescuento);
    // Freight goes out as an item of quantity 1 without a code. Its factor is 1 on model 8 alone,
    // while items also use 1 on model 10.
    if (d.OkConnected && t.MontoFlete > Currency())
      d.ItemFiscal('A', "", s.NameFleteVenta, Currency::FromInteger(1), t.MontoFlete, t.IvaFlete, modelo == 8 ? 1 : 0);
    if (d.OkConnected && t.CharOperacion == 'F') d.PagCanDesFiscal(PagosIF::T, t.MontoCancelado);
  });
  pasos.Paso(E::Cerrado, [&] {
    const RegUnicoFiscal& t = Totales(*this);
    std::vector<std::string> pie;
    // Read at this point because the address step may have added lines to the totals entry.
    for (const auto& linea : t.PiePagina) pie.push_back(linea.str());
    d.FillLineasPiePagina(pie, 0, extra);
    d.CerrarComprobanteFiscal(t.DetalleDePago, Currency());
  });
}
