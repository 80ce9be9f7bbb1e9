/*
 * Gathers pointers to the texts in entry order and then tests them one by one with the driver's
 * own Windows-1252 converter, so the result is the earliest text that fails.
 */
#include "fiscal/fiscal_document.h"

#include "fiscal/printer_fiscal.h"

namespace {

bool Imprimible(const std::string& texto) {
  std::string bytes;
  return TPrinter_Fiscal::TextoWin1252(texto, bytes);
}

}  // namespace

std::string TextoNoImprimible(const std::vector<TEntradaFiscal>& documento) {
  // Holds addresses only, so documento must stay unchanged until the last loop has run.
  std::vector<const std::string*> textos;
  for (const TEntradaFiscal& entrada : documento) {
    textos.push_back(&entrada.Texto);
    if (!entrada.Objeto) continue;
    const RegUnicoFiscal& r = entrada.Objeto->RegistroFiscal;
    for (const TextoFiscal255* t :
         {&r.NroComprobante, &r.PersonaContacto, &r.RifCliente, &r.TelefonoCliente, &r.NoCompDevolucion,
          &r.FechaCompDevolucion, &r.DireccionLinea1, &r.DireccionLinea2, &r.DireccionLinea3, &r.VendedorDocumento,
          &r.CodeProducto, &r.DetalleProducto})
      textos.push_back(&t->str());
    for (const TextoFiscal255& linea : r.DetalleDelItem) textos.push_back(&linea.str());
    for (const ShortString<100>& linea : r.PiePagina) textos.push_back(&linea.str());
    for (const RegFormadePago& pago : r.DetalleDePago) {
      // Payment lines of zero or less are passed over, so an unprintable bank name in one is not
      // reported.
      if (pago.MontoPago <= Currency()) continue;
      textos.push_back(&pago.Detalle.str());
      textos.push_back(&pago.BancoTarjeta.str());
    }
  }
  for (const std::string* texto : textos)
    if (!Imprimible(*texto)) return *texto;
  return "";
}
