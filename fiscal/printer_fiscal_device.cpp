// Device operations: the printer's clock, the cash drawer hanging on the
// printer and the cheque slip station.
#include "core/pascal_format.h"
#include "core/settings.h"
#include "fiscal/fiscal_command_text.h"
#include "fiscal/printer_fiscal.h"
#include "fiscal/station_record.h"

using namespace fiscal_bytes;
using namespace fiscal_texto;

namespace {

constexpr int kTicksBMC = 182;
constexpr int kTicksVMax = 364;

// Day, month and year of the working date "dd/mm/yyyy".
bool FechaDeTrabajo(int& dia, int& mes, int& anio) {
  // The shape is checked before any digit is read, so the fixed positions below stay inside the
  // string.
  const std::string& fecha = Settings().FechaSistema;
  if (fecha.size() != 10 || fecha[2] != '/' || fecha[5] != '/') return false;
  auto Numero = [&](std::size_t desde, std::size_t largo, int& valor) {
    valor = 0;
    for (std::size_t i = desde; i < desde + largo; ++i) {
      if (fecha[i] < '0' || fecha[i] > '9') return false;
      valor = valor * 10 + (fecha[i] - '0');
    }
    return true;
  };
  // The month range matters beyond the date itself: ImprimirCheque uses the month minus one as an
  // index into MesesTitulos.
  return Numero(0, 2, dia) && Numero(3, 2, mes) && Numero(6, 4, anio) && mes >= 1 && mes <= 12;
}

// A layout digit '0'..'5' of the cheque options goes out as '2'..'7'; any
// other character as the byte 0x00.
std::string CaracterDiseno(const std::string& opciones, std::size_t posicion) {
  // Positions count from one. A position past the end of the options yields the 0x00 byte, so the
  // field is still sent and later ones keep their place.
  char c = posicion <= opciones.size() ? opciones[posicion - 1] : '\0';
  if (c >= '0' && c <= '5') return std::string(1, static_cast<char>(c + 2));
  return std::string(1, '\0');
}

}  // namespace

// ---- Printer clock ----------------------------------------------------------------

void TPrinter_Fiscal::EstableceFechaHora(TDateTime fecha, TDateTime hora) {
  int anio, mes, dia, h, m, s, ms;
  DecodeDate(fecha, anio, mes, dia);
  DecodeTime(hora, h, m, s, ms);
  int modelo = RegEstacion.ModeloImpresoraFiscal;
  if (EsModeloBMC(modelo)) {
    // Each protocol wants its own order: day, month and two-digit year here, a four-digit year for
    // model 9, and year, month, day for the classic command.
    BMC_EnviarComando(false, false, false, "PG" + DosDigitos(dia) + DosDigitos(mes) + DosDigitos(anio % 100),
                      kTicksBMC);
    // The time command overwrites OkConnected and MensajeError, so the outcome of the date is kept
    // aside. If the date failed, its failure is put back even when the time was accepted.
    bool fecha_puesta = OkConnected;
    std::string mensaje = MensajeError;
    BMC_DelayOperacion(true, 50);
    BMC_EnviarComando(false, false, false, "PF" + DosDigitos(h) + DosDigitos(m) + DosDigitos(s) + DosDigitos(s),
                      kTicksBMC);
    if (!fecha_puesta) {
      OkConnected = false;
      MensajeError = mensaje;
    }
  } else if (modelo == 9) {
    VMAX_EnviarComando("C" + DosDigitos(dia) + DosDigitos(mes) + Format("%4.4d", {anio}) + DosDigitos(h) +
                           DosDigitos(m) + DosDigitos(s),
                       kTicksVMax);
  } else {
    // The date goes out as year, month, day, the same order in which ResFinal reads the answer to
    // 0x59.
    Enviar_Com(true, 0x58,
               Campos({DosDigitos(anio % 100) + DosDigitos(mes) + DosDigitos(dia),
                       DosDigitos(h) + DosDigitos(m) + DosDigitos(s)}),
               true, 0);
  }
}

std::string TPrinter_Fiscal::ObtenerFechaHora(bool mostrar) {
  if (RegEstacion.ModeloImpresoraFiscal != 13) {
    // The result does not come back as text here: ResFinal stores it in FechaHora, and the
    // returned string is empty on success and failure alike.
    Enviar_Com(true, 0x59, "False", true, 0);
    return "";
  }
  ListaCamposEntrada.clear();
  std::string comando;
  comando += '\x05';
  comando += STX;
  comando += FS;
  // Built by count because a literal of zero bytes would end at its first one and append nothing.
  comando += std::string(2, '\0');
  if (!EnviarComando(false, mostrar, true, comando)) return "";
  return GetRespuestaComando(2);
}

// ---- Cash drawer ----------------------------------------------------------------------

void TPrinter_Fiscal::AbrirCajon(int gaveta, bool bloqueado) {
  // A blocked drawer sends nothing and leaves OkConnected as the previous operation set it.
  if (bloqueado) return;
  switch (FamiliaDeModelo(RegEstacion.ModeloImpresoraFiscal)) {
    case TFamiliaFiscal::Bematech:
      Bematech_Enviar(22, 0, "15", 3);
      return;
    case TFamiliaFiscal::BMC:
    case TFamiliaFiscal::Factory:
      // Nothing is sent for these two families; the call just reports success.
      OkConnected = true;
      return;
    case TFamiliaFiscal::VMax:
      VMAX_EnviarComando("]", kTicksVMax);
      return;
    case TFamiliaFiscal::EpsonNueva: {
      ListaCamposEntrada.clear();
      std::string comando = "\x07\x07";
      comando += FS;
      comando += '\0';
      comando += '\x01';
      OkConnected = EnviarComando(false, false, true, comando);
      return;
    }
    default:
      // Only this branch looks at `gaveta`: 2 selects command 0x7C, and any other number selects
      // 0x7B.
      Enviar_Com(true, gaveta == 2 ? 0x7C : 0x7B, "False", true, 0);
      return;
  }
}

// ---- Cheque slip station ----------------------------------------------------------------

void TPrinter_Fiscal::InicializarSlip() {
  if (RegEstacion.ModeloImpresoraFiscal == 11)
    BMC_EnviarComando(false, false, false, ":1", kTicksBMC);
  else
    Enviar_Com(true, 0xA0, "False", true, 0);
}

void TPrinter_Fiscal::ImprimirCheque(Currency monto) {
  int dia, mes, anio;
  // Every check comes before the first byte is sent, so a refused cheque leaves the printer
  // untouched and its reason in MensajeError.
  if (!FechaDeTrabajo(dia, mes, anio)) {
    OkConnected = false;
    MensajeError = "La fecha de trabajo no es válida para imprimir el cheque.";
    return;
  }
  const TKelvoSettings& ajustes = Settings();
  std::string empresa, fecha;
  std::string fecha_texto = RegEstacion.StringCiudad + " " + std::to_string(dia) + " de " +
                            ajustes.MesesTitulos[static_cast<std::size_t>(mes - 1)] + " de " + std::to_string(anio);
  // The conversion to a single-byte character set must come before the padding below, so that 50
  // bytes are also 50 characters.
  if (!TextoWin1252(ajustes.Nombre_Empresa, empresa) || !TextoWin1252(fecha_texto, fecha)) {
    OkConnected = false;
    MensajeError = "El nombre de la empresa o la ciudad tienen caracteres que la impresora fiscal no puede imprimir.";
    return;
  }
  if (monto < Currency()) {
    OkConnected = false;
    MensajeError = "El monto del cheque no puede ser negativo.";
    return;
  }
  const std::string& opciones = RegEstacion.StringCheques;

  if (RegEstacion.ModeloImpresoraFiscal == 11) {
    std::string diez = EliminandoSeparadores(Format("%10.2F", {monto}));
    diez = Relleno(diez, 10);
    diez = diez.substr(diez.size() - 10);
    // The size test also keeps substr from throwing when the options hold fewer than two
    // characters.
    std::string diseno = opciones.size() > 2 ? opciones.substr(2, 5) : "";
    // This command has no field separators, so company and date are padded or cut to exactly 50
    // characters to keep what follows in place.
    empresa.resize(50, ' ');
    fecha.resize(50, ' ');
    BMC_EnviarComando(false, false, false, "<" + diseno + diez + empresa + fecha, kTicksBMC);
    return;
  }

  std::string campos = Campos({"*" + Recortar(Format("%18.2N", {monto})) + "*", empresa, fecha,
                               opciones.size() > 1 && opciones[1] == '1' ? "R" : ""});
  // With options "01024", the second character adds the "R" above, positions 3 to 5 go out as '2',
  // '4' and '6', and the absent position 6 as 0x00.
  for (std::size_t posicion = 3; posicion <= 6; ++posicion) campos += FS + CaracterDiseno(opciones, posicion);
  Enviar_Com(true, 0xAA, campos, true, 0);
}

void TPrinter_Fiscal::CancelarSlip() {
  // Counterpart of InicializarSlip, with the same choice by model: ":0" answers its ":1", and 0xA1
  // its 0xA0.
  if (RegEstacion.ModeloImpresoraFiscal == 11)
    BMC_EnviarComando(false, false, false, ":0", kTicksBMC);
  else
    Enviar_Com(true, 0xA1, "False", true, 0);
}
