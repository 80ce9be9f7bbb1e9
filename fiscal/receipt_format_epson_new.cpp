// The receipt formatter of model 13, the printer of the new Epson protocol:
// each command is a code plus a list of fields, filled into the driver's
// ListaCamposEntrada and sent with EnviarComando.
#include <algorithm>

#include "core/environment.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "fiscal/fiscal_command_text.h"
#include "fiscal/receipt_steps.h"
#include "fiscal/station_record.h"

using namespace fiscal_formato;

namespace {

// The first code byte stays at 0x0A, so c2 alone picks the command. In this formatter 0x01 opens
// the receipt, 0x02 sends an item and 0x03 goes ahead of the discount. The extension is written as
// a text of eight binary digits that STB turns into the value cast to one byte.
std::string Comando(char c2, const char* extension) {
  return fiscal_texto::ComandoEpson(0x0A, c2, 0x00, static_cast<char>(TPrinter_Fiscal::STB(extension)));
}

// Day, month and year run together with leading zeros: 5 March 2024 gives 05032024.
std::string FormatoFecha(TDateTime fecha) {
  int anio, mes, dia;
  DecodeDate(fecha, anio, mes, dia);
  return Format("%2.2d%2.2d%4.4d", {dia, mes, anio});
}

// Milliseconds are decoded but dropped: 9:05:07 gives 090507.
std::string FormatoHora(TDateTime hora) {
  int h, m, s, ms;
  DecodeTime(hora, h, m, s, ms);
  return Format("%2.2d%2.2d%2.2d", {h, m, s});
}

// The default comes first. A text of only blanks or control characters counts as blank too, not
// just an empty one.
std::string NoBlank(const std::string& defecto, const std::string& texto) { return EsBlanco(texto) ? defecto : texto; }

// Fills the open command's thirteen fields and sends it.
void ElaborarEncabezadoEpsonNew(TqzPrinterFiscal& f, bool devolucion) {
  TPrinter_Fiscal& d = *f.LocalPrinter_Fiscal;
  const RegUnicoFiscal& h = Encabezado(f);
  std::vector<std::string> campos;
  // The fields are positional, so the contact name takes three entries however short it is. These
  // lines must be copied out before the next ProcesaElString call, which splits the address.
  d.ProcesaElString(55, "", d.FiltrarString(false, Bytes(h.PersonaContacto)));
  for (int i = 0; i < 3; ++i) campos.push_back(d.GetTextoLista(i));
  campos.push_back(d.FiltrarString(false, Bytes(h.RifCliente)));
  // The three address lines are joined and split again at the command's width, so they fill five
  // fields regardless of how the user divided them.
  d.ProcesaElString(55, "DIRECCION: ",
                    Bytes(h.DireccionLinea1.str() + h.DireccionLinea2.str() + h.DireccionLinea3.str()));
  for (int i = 0; i < 5; ++i) campos.push_back(d.FiltrarString(false, d.GetTextoLista(i)));
  campos.push_back(NoBlank("0000000000", Bytes(RegEstacion.SerialPrinterFiscal)));
  // A return names the document it reverses by number, date and time. An empty origin date falls
  // back to the system date, and the time field takes the current time.
  if (devolucion) {
    campos.push_back(NoBlank("00000000", Bytes(h.NoCompDevolucion)));
    std::string fecha = h.FechaCompDevolucion.empty() ? Settings().FechaSistema : h.FechaCompDevolucion.str();
    campos.push_back(FormatoFecha(StrToDate(fecha)));
    campos.push_back(FormatoHora(Time()));
  } else {
    // A sale has no origin document, but the three fields are still sent empty to keep the count
    // at 3 + 1 + 5 + 1 + 3 = 13.
    campos.insert(campos.end(), 3, "");
  }
  d.ListaCamposEntrada = campos;
  // The result is not looked at here: the step runner judges the open step by the driver's
  // OkConnected.
  d.EnviarComando(true, false, true, Comando(0x01, devolucion ? "00000101" : "00000001"));
}

// The item command's eight fields: five description lines (empty ones
// first), quantity, price and tax index.
std::vector<std::string> CamposItem(TqzPrinterFiscal& f) {
  TPrinter_Fiscal& d = *f.LocalPrinter_Fiscal;
  const RegUnicoFiscal& r = f.NodoFiscal->RegistroFiscal;
  std::string texto;
  if ((RegEstacion.IncludeCodeProducto || RegEstacion.IncludeCode) && !r.CodeProducto.empty())
    texto = TqzPrinterFiscal::FiltrarDescripcion(false, r.CodeProducto.str() + "-" + r.DetalleProducto.str());
  else
    texto = TqzPrinterFiscal::FiltrarDescripcion(false, r.DetalleProducto);
  // Converted before the detail lines are added, because those arrive already converted. The
  // 42-wide split then counts printer bytes.
  texto = Bytes(texto);
  if (RegEstacion.IncluirDetalleItem || RegEstacion.ModifyNitName) {
    // The detail lines are indexed from 1, and empty ones add no separator blank.
    for (std::size_t n = 1; n <= 20; ++n)
      if (!r.DetalleDelItem[n].empty()) texto += " " + d.FiltrarString(false, Bytes(r.DetalleDelItem[n]));
  }
  d.ProcesaElString(42, "", texto);
  std::size_t lineas = std::min<std::size_t>(d.ListaProcesoString.size(), 5);
  // Lines after the fifth are dropped and shorter texts are pushed to the end: two lines give
  // three empty fields, then the two lines.
  std::vector<std::string> campos(5 - lineas);
  for (std::size_t i = 0; i < lineas; ++i) campos.push_back(d.ListaProcesoString[i]);
  // Four decimals are written before the separators go, so the decimal point is implied: 1.5 ends
  // in the digits 15000. The sign is dropped here because the item command's extension carries it.
  campos.push_back(TPrinter_Fiscal::EliminandoSeparadores(Format("%9.4f", {Absoluto(r.Cantidad)})));
  campos.push_back(TPrinter_Fiscal::EliminandoSeparadores(Format("%13.4f", {Absoluto(r.PrecioConDcto)})));
  campos.push_back(f.GetIndexAlicuota(0));
  return campos;
}

}  // namespace

void TqzPrinterFiscal::ImprimirFormatoFiscalEpsonNew(TProgresoFiscal* barra, bool gaveta) {
  TPrinter_Fiscal& d = *LocalPrinter_Fiscal;
  NodoFiscal = DataFiscal.front().Objeto.get();
  // Filled by the open step and used by the closing one. The lambdas capture by reference, so both
  // must outlive all the steps.
  std::string extra, vendedor;
  TPasosComprobante pasos(*this, barra);
  using E = TEstadoComprobante;

  pasos.Paso(E::SinAbrir, [&] {
    if (gaveta && RegEstacion.GavetaFiscal) d.AbrirCajon(1, false);
  });
  pasos.Paso(E::Abierto, [&] {
    const RegUnicoFiscal& h = Encabezado(*this);
    // Only a sale with a due date above zero gets the expiry text. Further down, any operation
    // letter other than 'F' opens the receipt as a return.
    if (h.CharOperacion == 'F' && h.FechaVencimiento > 0)
      extra = "Vencimiento: " + DateToStr(h.FechaVencimiento) + " ";
    vendedor = h.VendedorDocumento.str();
    ElaborarEncabezadoEpsonNew(*this, h.CharOperacion != 'F');
  });
  pasos.Paso(E::Items, [&] {
    // Every item is tried; one refusal fails the receipt.
    bool todos = true;
    // Keeps the message of the first refusal, since the items sent after it can change
    // MensajeError.
    std::string mensaje;
    // Skips the header in front and the totals at the back: with five entries, 1 to 3 are items.
    for (std::size_t i = 1; i + 1 < DataFiscal.size(); ++i) {
      NodoFiscal = DataFiscal[i].Objeto.get();
      d.ListaCamposEntrada = CamposItem(*this);
      bool negativa = NodoFiscal->RegistroFiscal.Cantidad < Currency();
      if (!d.EnviarComando(true, false, true, Comando(0x02, negativa ? "01000001" : "01000000")) && todos) {
        todos = false;
        mensaje = d.MensajeError;
      }
      if (barra) barra->StepIt();
    }
    // A later item that was accepted may have left OkConnected true, so the failure is set again
    // here. Otherwise the runner would go on to the payments.
    if (!todos) {
      d.OkConnected = false;
      d.MensajeError = mensaje;
    }
  });
  pasos.Paso(E::Pagos, [&] {
    NodoFiscal = DataFiscal.back().Objeto.get();
    const RegUnicoFiscal& t = NodoFiscal->RegistroFiscal;
    if (t.MontoDescuento > Currency()) {
      // The list still holds the last item's eight fields, and this command goes out with none.
      d.ListaCamposEntrada.clear();
      if (!d.EnviarComando(true, false, true, Comando(0x03, "00000100"))) return;
      d.OkConnected = d.DescuentosFleteEpsonNew("Descuento :", '0', "", t.MontoDescuento, "");
    }
    // Freight follows only if the discount, when there was one, went through.
    if (d.OkConnected && t.MontoFlete > Currency())
      d.OkConnected = d.DescuentosFleteEpsonNew(Settings().NameFleteVenta, '1', GetIndexAlicuota(1), t.MontoFlete, "");
  });
  // The whole amount paid goes as a single payment. The split by payment form is passed to
  // ImprimirDetalleFinal in the closing step.
  pasos.Paso(E::Pagos, [&] { d.OkConnected = d.EnviarPago(0, Totales(*this).MontoCancelado, "Monto Cancelado: "); });
  pasos.Paso(E::Cerrado, [&] {
    const RegUnicoFiscal& t = Totales(*this);
    std::vector<std::string> pie;
    for (const auto& linea : t.PiePagina) pie.push_back(linea.str());
    d.FillLineasPiePagina(pie, 0, extra);
    // Never negative: a total of 100 with 80 paid leaves 20, and with 120 paid leaves 0.
    Currency saldo = std::max(t.TotalOperacion - t.MontoCancelado, Currency());
    if (!d.ImprimirDetalleFinal(vendedor, t.DetalleDePago, saldo)) return;
    std::string numero = d.CerrarComprobanteFiscalEpsonNew();
    if (!d.OkConnected) return;
    std::size_t largo = static_cast<std::size_t>(std::max(Settings().LenDocument, 0));
    // Padded and then cut from the left, so the last digits survive: with LenDocument 8,
    // "0000012345" becomes "00012345". The station record keeps at most ten characters of it.
    numero = TPrinter_Fiscal::Relleno(numero, static_cast<int>(largo));
    if (numero.size() > largo) numero = numero.substr(numero.size() - largo);
    RegEstacion.ActualDocumentoFiscal = numero.substr(0, 10);
  });
  pasos.Paso(E::Cerrado, [] {});  // the bar counts seven passes
}
