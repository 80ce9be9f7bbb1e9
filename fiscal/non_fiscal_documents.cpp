// Non-fiscal documents, the X and Z daily closes and the fiscal day of the
// new Epson model, run by the facade for the sales window.
//
// A non-fiscal document is closed whenever it was opened, so the printer is
// never left inside one; it reports success only when the open, every line
// and the close were accepted. A Z close advances ProximoReporteZ only after
// the printer accepted it, and a refused close is shown to the user.
#include <cctype>
#include <fstream>

#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "fiscal/fiscal_command_text.h"
#include "fiscal/qz_printer_fiscal.h"
#include "fiscal/station_record.h"

bool TqzPrinterFiscal::AbrirDocumentoNoFiscal() {
  if (!LocalPrinter_Fiscal) return false;
  VerificarComprobanteAbierto();
  LocalPrinter_Fiscal->AbrirDocNoFiscal();
  return LocalPrinter_Fiscal->OkConnected;
}

bool TqzPrinterFiscal::ImprimirTextoNoFiscal(int comando, const std::string& linea, int formato) {
  if (linea.empty() || !LocalPrinter_Fiscal) return false;
  LocalPrinter_Fiscal->TextoNoFiscal(comando, linea, formato);
  return LocalPrinter_Fiscal->OkConnected;
}

bool TqzPrinterFiscal::CerrarDocumentoNoFiscal() {
  if (!LocalPrinter_Fiscal) return false;
  LocalPrinter_Fiscal->CerrarDocNoFiscal();
  return LocalPrinter_Fiscal->OkConnected;
}

bool TqzPrinterFiscal::ElaborarComprobanteNoFiscal(const std::string& archivo) {
  if (!AbrirDocumentoNoFiscal()) return false;
  TPrinter_Fiscal& d = *LocalPrinter_Fiscal;
  if (!archivo.empty() && FileExists(archivo)) {
    DisposeNodosFiscales();
    std::ifstream entrada(ResolvePath(archivo), std::ios::binary);
    for (std::string linea; std::getline(entrada, linea);) {
      if (!linea.empty() && linea.back() == '\r') linea.pop_back();
      AgregarTexto(linea);
    }
  }
  int comando = TPrinter_Fiscal::GetComandoDocumentoNoFiscal(0);
  bool rechazada = false;
  std::string mensaje;
  for (const TEntradaFiscal& entrada : DataFiscal) {
    // An empty line sends nothing: paper shows no blank line for it.
    ImprimirTextoNoFiscal(comando, entrada.Texto, 240);
    if (!d.OkConnected) {
      rechazada = true;
      mensaje = d.MensajeError;
      break;
    }
  }
  bool cerrado = CerrarDocumentoNoFiscal();
  if (!rechazada) return cerrado;
  // The refused line is what the user must hear about, even after a good close.
  d.OkConnected = false;
  d.MensajeError = mensaje;
  return false;
}

bool TqzPrinterFiscal::ImprimirCorteXZ(char letra, TPanelFiscal* panel, bool preguntar) {
  if (!LocalPrinter_Fiscal) return false;
  char cierre = static_cast<char>(std::toupper(static_cast<unsigned char>(letra)));
  if (preguntar &&
      MessageDlg(std::string("Elaborar corte ") + letra + ". Confirme su selección ?", mtConfirmation, mbYes | mbNo) !=
          mrYes)
    return false;
  if (panel) {
    panel->Mostrar();
    if (ProcesarMensajes) ProcesarMensajes();
  }
  VerificarComprobanteAbierto();
  TPrinter_Fiscal& d = *LocalPrinter_Fiscal;
  d.Cierres(cierre, true, false);
  if (!d.OkConnected) {
    // The VMax driver shows its own message for a refused close.
    if (FamiliaDeModelo(RegEstacion.ModeloImpresoraFiscal) != TFamiliaFiscal::VMax)
      MessageDlg(std::string("El corte ") + cierre + " no pudo ser elaborado. <" + d.MensajeError + ">", mtError, mbOK);
    return false;
  }
  if (cierre == 'Z') IncrementaCorrelativoZ();
  return true;
}

bool TqzPrinterFiscal::ImprimirJornadaFiscal() {
  if (!LocalPrinter_Fiscal) return false;
  LocalPrinter_Fiscal->ListaCamposEntrada.clear();
  return LocalPrinter_Fiscal->EnviarComando(false, false, true, fiscal_texto::ComandoEpson(0x08, 0x03, 0x00, 0x00));
}

void TqzPrinterFiscal::MakeDelay(TProgresoFiscal* barra) {
  if (barra) {
    barra->AlMaximo();
    if (ProcesarMensajes) ProcesarMensajes();
  }
  if (LocalPrinter_Fiscal) LocalPrinter_Fiscal->BMC_DelayOperacion(true, 50);
}
