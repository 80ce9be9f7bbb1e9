// Report operations: non-fiscal text documents, the X and Z daily closes,
// the fiscal memory reports and the fixed header and footer lines, each in
// the commands of the printer's family.
//
// A close is one outcome: it succeeds only when every command it sends is
// accepted (the Factory X close retries its first command once), so a
// caller never advances the Z counter for a close the printer refused.
#include <cctype>

#include "core/pascal_format.h"
#include "core/prompt_service.h"
#include "core/text_codec.h"
#include "fiscal/fiscal_command_text.h"
#include "fiscal/printer_fiscal.h"
#include "fiscal/station_record.h"

using namespace fiscal_bytes;
using namespace fiscal_texto;

namespace {

// Waits in clock ticks that the methods below hand to the senders. VMAX_EnviarComando takes its
// value as the reply deadline and leaves OkConnected false when it runs out without an ACK, while
// each BEL from the printer extends it. kTicksCierre is the longest and goes with commands that
// run a whole close.
constexpr int kTicksBMC = 182;
constexpr int kTicksVMax = 364;
constexpr int kTicksCierre = 800;
const char* const kTextoInvalido = "El texto tiene caracteres que la impresora fiscal no puede imprimir.";

// Gives DDMMYYYY with zero padding, so 5 March 2024 becomes "05032024". The reports that go
// through ProcesarResumen need this order; the classic commands take FechaClasica instead, and the
// two must not be swapped.
std::string FechaEpson(TDateTime fecha) {
  int anio, mes, dia;
  DecodeDate(fecha, anio, mes, dia);
  return Format("%2.2d%2.2d%4.4d", {dia, mes, anio});
}

// Gives YYMMDD: 5 March 2024 becomes "240305". The modulo drops the century, so years a hundred
// apart yield the same text.
std::string FechaClasica(TDateTime fecha) {
  int anio, mes, dia;
  DecodeDate(fecha, anio, mes, dia);
  return Format("%2.2d%2.2d%2.2d", {anio % 100, mes, dia});
}

// Turns the caller's report type into the detail byte shared by ResumenFiscal and
// ResumenxCortesZeta. Types 0, 1 and 2 give 1, 3 and 5; another value is not refused but goes out
// as 0.
char DetalleResumen(int tipo) {
  switch (tipo) {
    case 0: return 0x01;
    case 1: return 0x03;
    case 2: return 0x05;
    default: return 0x00;
  }
}

}  // namespace

// ---- Non-fiscal documents -----------------------------------------------------

void TPrinter_Fiscal::AbrirDocNoFiscal() {
  switch (FamiliaDeModelo(RegEstacion.ModeloImpresoraFiscal)) {
    case TFamiliaFiscal::EpsonNueva:
      // Fields for the new Epson commands travel in the member ListaCamposEntrada, not as
      // arguments. A command without fields therefore clears the list first, or those of the
      // previous command would still be in it.
      ListaCamposEntrada.clear();
      EnviarComando(true, false, true, ComandoEpson(0x0E, 0x01, 0x00, 0x01));
      return;
    case TFamiliaFiscal::Bematech:
    case TFamiliaFiscal::BMC:
    case TFamiliaFiscal::Factory:
      // Nothing is sent to open the document in these families. Success is set by hand so that a
      // caller testing OkConnected after this call goes on to the text lines.
      OkConnected = true;
      return;
    case TFamiliaFiscal::VMax:
      VMAX_EnviarComando("S", kTicksVMax);
      return;
    default:
      Enviar_Com(true, 0x48, Campos({""}), true, 0);
      return;
  }
}

// Sends one line by one of two routes: BMC, Factory and VMax get the converted text at its own
// length, the others a filtered line of fixed width. `comando` matters just to the default family,
// and the last parameter is ignored.
void TPrinter_Fiscal::TextoNoFiscal(int comando, const std::string& texto, int) {
  TFamiliaFiscal familia = FamiliaDeModelo(RegEstacion.ModeloImpresoraFiscal);
  if (familia == TFamiliaFiscal::BMC || familia == TFamiliaFiscal::Factory || familia == TFamiliaFiscal::VMax) {
    // These printers take the text as it is, only in their code page.
    std::string bytes;
    // On a failed conversion nothing reaches the printer, and the refusal is reported through
    // OkConnected and MensajeError like one from the printer itself.
    if (!TextoWin1252(texto, bytes)) {
      OkConnected = false;
      MensajeError = kTextoInvalido;
      return;
    }
    if (familia == TFamiliaFiscal::VMax)
      VMAX_EnviarComando("V" + bytes, kTicksVMax);
    else
      BMC_EnviarComando(false, false, false, "80A" + bytes, kTicksBMC);
    return;
  }

  int ancho = RegEstacion.AnchoPrinter;
  // A width outside 1 to 40 falls back to 40, so an unset 0 and a setting of 80 both give 40.
  if (ancho < 1 || ancho > 40) ancho = 40;
  std::string linea = FilterCaracter(false, texto);
  // The resize both pads and cuts: at width 40 a line of 12 bytes gains 28 blanks, and one of 55
  // loses its last 15.
  linea.resize(static_cast<std::size_t>(ancho), ' ');
  switch (familia) {
    case TFamiliaFiscal::EpsonNueva:
      ListaCamposEntrada = {linea};
      EnviarComando(true, false, true, ComandoEpson(0x0E, 0x02, 0x00, 0x00));
      return;
    case TFamiliaFiscal::Bematech:
      Bematech_EjecutarComando(20, 0, linea + "\r\n", 3);
      return;
    default:
      Enviar_Com(true, comando, Campos({linea}), true, 0);
      return;
  }
}

void TPrinter_Fiscal::CerrarDocNoFiscal() {
  switch (FamiliaDeModelo(RegEstacion.ModeloImpresoraFiscal)) {
    case TFamiliaFiscal::EpsonNueva:
      ListaCamposEntrada.clear();
      EnviarComando(true, false, true, ComandoEpson(0x0E, 0x06, 0x00, 0x01));
      return;
    case TFamiliaFiscal::Bematech:
      Bematech_EjecutarComando(21, 0, "", 3);
      return;
    case TFamiliaFiscal::BMC:
    case TFamiliaFiscal::Factory: {
      BMC_DelayOperacion(true, 50);
      BMC_EnviarComando(false, false, false, "81A ", kTicksBMC);
      // BMC_DelayOperacion can change OkConnected itself, which the pause check in Cierres relies
      // on. The result of the close command is kept across the second delay so that the caller
      // sees the command's outcome and not the delay's.
      bool cerrado = OkConnected;
      BMC_DelayOperacion(true, 50);
      OkConnected = cerrado;
      return;
    }
    case TFamiliaFiscal::VMax:
      VMAX_EnviarComando("T", kTicksVMax);
      return;
    default:
      Enviar_Com(true, 0x4A, Campos({""}), true, 0);
      return;
  }
}

int TPrinter_Fiscal::GetComandoDocumentoNoFiscal(int modo) {
  switch (modo) {
    case 0: return 0x49;
    case 1: return 0x41;
    default: return 0;
  }
}

// ---- Daily closes -----------------------------------------------------------------

void TPrinter_Fiscal::Cierres(char tipo, bool imprimir, bool pausa) {
  // Lowercase letters are accepted too. The cast to unsigned char is needed because std::toupper
  // is undefined for negative values other than EOF, which a plain char above 127 can be.
  tipo = static_cast<char>(std::toupper(static_cast<unsigned char>(tipo)));
  if (tipo != 'X' && tipo != 'Z') {
    OkConnected = false;
    MensajeError = std::string("Tipo de corte inválido: ") + tipo;
    return;
  }
  bool z = tipo == 'Z';
  int modelo = RegEstacion.ModeloImpresoraFiscal;

  // Every command of a close must be accepted; the first refusal's message
  // is the one the caller sees.
  bool resultado = true;
  std::string mensaje;
  // Call this straight after the command it judges, before any delay, because a delay may
  // overwrite OkConnected. Once a refusal is noted, later results change nothing.
  auto Anotar = [&] {
    if (!OkConnected && resultado) {
      resultado = false;
      mensaje = MensajeError;
    }
  };
  // A refusal is recorded but does not stop the sequence: the commands that follow in the same
  // close are still sent.
  auto BMC = [&](const std::string& comando, int ticks) {
    BMC_EnviarComando(false, false, false, comando, ticks);
    Anotar();
  };

  switch (FamiliaDeModelo(modelo)) {
    case TFamiliaFiscal::Bematech:
      if (!z) {
        Bematech_EjecutarComando(6, 0, "", 3);
        return;
      }
      Bematech_EjecutarComando(5, 0, "", 3);
      if (!OkConnected) return;
      Bematech_EjecutarComando(39, 0, "1", 3);
      OkConnected = true;
      return;

    case TFamiliaFiscal::BMC:
    case TFamiliaFiscal::Factory: {
      // With `pausa` the first delay also serves as a test of the line. If it leaves OkConnected
      // false, no close command is sent and the delay's message becomes the outcome.
      if (pausa) BMC_DelayOperacion(true, 10);
      if (!pausa || OkConnected) {
        if (modelo == 4) {
          if (z) {
            BMC("I0Z", kTicksBMC);
          } else {
            BMC("I1X", kTicksBMC);
            BMC_DelayOperacion(true, 150);
            BMC("X1Z", kTicksBMC);
            BMC_DelayOperacion(true, 50);
          }
        } else if (z) {
          if (pausa) BMC_DelayOperacion(true, 150);
          BMC("I0Z", kTicksCierre);
        } else {
          BMC_DelayOperacion(true, 150);
          // Sent without the BMC helper on purpose of the retry: the helper would note the first
          // refusal at once, and an accepted second attempt could no longer turn the result into
          // success. Anotar runs after the last attempt.
          BMC_EnviarComando(false, false, false, "I1X", kTicksBMC);
          if (!OkConnected) {
            BMC_DelayOperacion(true, 50);
            BMC_EnviarComando(false, false, false, "I1X", kTicksBMC);
          }
          Anotar();
          BMC_DelayOperacion(true, 150);
          BMC("X1X", kTicksBMC);
          BMC_DelayOperacion(true, 50);
        }
      } else {
        resultado = false;
        mensaje = MensajeError;
      }
      BMC_DelayOperacion(true, 50);
      // The delay just above may have changed OkConnected, so the outcome gathered in `resultado`
      // is put back, with the message of the first refusal.
      OkConnected = resultado;
      if (!resultado) MensajeError = mensaje;
      return;
    }

    case TFamiliaFiscal::VMax: {
      VMAX_EnviarComando("_", kTicksVMax);
      // Offline means no ACK and not a single byte kept. After a NAK, VMAX_EnviarComando leaves
      // its own text in RespuestaBMC, so a printer that refuses the status query still counts as
      // present and the close is tried.
      if (!OkConnected && RespuestaBMC.empty()) {
        MensajeError = "Impresora fuera de linea.";
        MessageDlg(MensajeError, mtError, mbOK);
        return;
      }
      VMAX_EnviarComando(z ? "Z" : "X", kTicksCierre);
      if (!OkConnected) {
        MensajeError = std::string("El Corte ") + tipo + " no pudo ser ejecutado.";
        MessageDlg(MensajeError, mtError, mbOK);
      }
      return;
    }

    case TFamiliaFiscal::EpsonNueva:
      ListaCamposEntrada.clear();
      EnviarComando(false, false, true, ComandoEpson(0x08, z ? 0x01 : 0x02, 0x00, 0x00));
      return;

    default:
      // The default family is where `imprimir` has an effect, and just for the X close: true sends
      // "P" as the second field, false an empty one. A Z close ignores it.
      if (z)
        Enviar_Com(true, 0x39, Campos({"Z", ""}), true, 0);
      else
        Enviar_Com(true, 0x39, Campos({"X", imprimir ? "P" : ""}), false, 0);
      return;
  }
}

// ---- Fiscal memory reports ----------------------------------------------------------

void TPrinter_Fiscal::ConsultaPorFecha(char tipo, TDateTime desde, TDateTime hasta) {
  Enviar_Com(true, 0x3A, Campos({FechaClasica(desde), FechaClasica(hasta), std::string(1, tipo)}), true, 0);
}

// Both close numbers are padded to four digits, so closes 7 to 12 go out as "0007" and "0012".
void TPrinter_Fiscal::ConsultaPorCierre(char tipo, int desde, int hasta) {
  Enviar_Com(true, 0x3B,
             Campos({Relleno(std::to_string(desde), 4), Relleno(std::to_string(hasta), 4), std::string(1, tipo)}),
             true, 0);
}

bool TPrinter_Fiscal::ElaborarReporteTransaccionesDetallado(TDateTime desde, TDateTime hasta,
                                                            const std::string& opciones) {
  // A position past the end of `opciones` counts as not chosen, so "1" means the same as "1000"
  // and an empty text selects nothing.
  auto Opcion = [&](std::size_t i) { return i < opciones.size() && opciones[i] == '1'; };
  // Bits from the most significant: 0 0 o4 o3 0 o2 o1 1.
  int detalle = 0x01;
  // Each '1' sets its own bit on top of the fixed 0x01. For "1011" that is 0x01 + 0x02 + 0x10 +
  // 0x20 = 0x33.
  if (Opcion(0)) detalle |= 0x02;
  if (Opcion(1)) detalle |= 0x04;
  if (Opcion(2)) detalle |= 0x10;
  if (Opcion(3)) detalle |= 0x20;
  ListaCamposEntrada = {FechaEpson(desde), FechaEpson(hasta)};
  return ProcesarResumen("\x09\x53", "\x09\x70", "\x09\x71", static_cast<char>(detalle));
}

bool TPrinter_Fiscal::ResumenFiscal(int tipo, TDateTime desde, TDateTime hasta) {
  ListaCamposEntrada = {FechaEpson(desde), FechaEpson(hasta)};
  return ProcesarResumen("\x09\x01", "\x09\x20", "\x09\x21", DetalleResumen(tipo));
}

bool TPrinter_Fiscal::ResumenxCortesZeta(int tipo, int desde, int hasta) {
  ListaCamposEntrada = {Format("%4.4d", {desde}), Format("%4.4d", {hasta})};
  // STX is the byte 0x02, so the first code here is 09 02, beside the 09 01 of ResumenFiscal. The
  // other two codes are the same for both; the range is what differs, close numbers here and dates
  // there.
  return ProcesarResumen(std::string("\x09") + STX, "\x09\x20", "\x09\x21", DetalleResumen(tipo));
}

// ---- Fixed header and footer lines ----------------------------------------------------

namespace {

enum class TLineaFija { Encabezado, Pie };

// Picks the command by model, not by family. Model 13 leaves before the conversion because
// EscribirLineaEncabezadoCola converts the text itself; for the others an unprintable text is
// refused before anything is sent.
void EnviarLineaFija(TPrinter_Fiscal& driver, TLineaFija clase, int linea, const std::string& texto) {
  bool pie = clase == TLineaFija::Pie;
  int modelo = RegEstacion.ModeloImpresoraFiscal;
  if (modelo == 13) {
    driver.EscribirLineaEncabezadoCola(pie ? 1 : 0, linea, texto);
    return;
  }
  std::string bytes;
  if (!TPrinter_Fiscal::TextoWin1252(texto, bytes)) {
    driver.OkConnected = false;
    driver.MensajeError = kTextoInvalido;
    return;
  }
  // Padding and cutting come after the conversion to Windows-1252, where one character is one
  // byte. On the UTF-8 text, 40 bytes could be fewer than 40 characters and the cut could split
  // one.
  std::string linea40 = bytes;
  linea40.resize(40, ' ');
  if (modelo == 9) {
    driver.VMAX_EnviarComando((pie ? ")" : "'") + std::to_string(linea) + linea40, kTicksVMax);
  } else if (EsModeloBMC(modelo)) {
    std::string al_menos_40 = bytes;
    // These models get at least 40 bytes: shorter text is padded, but a text of 50 stays whole,
    // unlike `linea40`.
    if (al_menos_40.size() < 40) al_menos_40.resize(40, ' ');
    driver.BMC_EnviarComando(false, false, false, "PH" + DosDigitos(pie ? linea + 90 : linea) + al_menos_40,
                             kTicksBMC);
  } else {
    driver.Enviar_Com(true, pie ? 0x5E : 0x5D, Campos({std::to_string(linea), linea40}), true, 0);
  }
}

}  // namespace

void TPrinter_Fiscal::DatosFijosEncabezado(int linea, const std::string& texto) {
  EnviarLineaFija(*this, TLineaFija::Encabezado, linea, texto);
}

void TPrinter_Fiscal::DatosFijosPie(int linea, const std::string& texto) {
  EnviarLineaFija(*this, TLineaFija::Pie, linea, texto);
}

bool TPrinter_Fiscal::EscribirLineaEncabezadoCola(int tipo, int linea, const std::string& texto) {
  // An out-of-range line returns before ListaCamposEntrada is touched and without sending
  // anything.
  if (linea < 1 || linea > 10) return false;
  ListaCamposEntrada = {Format("%3d", {linea}), FiltrarString(false, Utf8ToWin1252(texto, '\x7F'))};
  return EnviarComando(false, false, true, ComandoEpson(0x05, tipo == 0 ? 0x08 : 0x0A, 0x00, 0x00));
}
