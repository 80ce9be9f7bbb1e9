/*
 * Supplies the texts around the fiscal report window: the list of reports for each printer family,
 * the conversion between 12-hour controls and a 24-hour time, and the command strings sent for
 * reports, tax rates and payment titles. The functions keep no state and send nothing themselves;
 * each builds or reads a string. Most commands are made of fixed-width fields, so the small
 * formatting helpers decide whether the later fields land in their place.
 */
#include "fiscal/windows/fiscal_queries.h"

#include <cctype>
#include <cstdio>

#include "core/shell/app_exception.h"
#include "core/text_codec.h"
#include "fiscal/printer_fiscal.h"

namespace {

// Two digits is a minimum, not a limit: 7 gives "07", but 105 gives "105" and would widen a fixed
// field.
std::string DosDigitos(int valor) {
  char texto[16];
  std::snprintf(texto, sizeof texto, "%2.2d", valor);
  return texto;
}

std::string CuatroDigitos(int valor) {
  char texto[16];
  std::snprintf(texto, sizeof texto, "%4.4d", valor);
  return texto;
}

// Day, month and the year minus 2000, two digits each.
std::string DDMMYY(TDateTime fecha) {
  int year = 0, month = 0, day = 0;
  DecodeDate(fecha, year, month, day);
  // 5 March 2024 gives "050324". The year fits its two digits only from 2000 to 2099.
  return DosDigitos(day) + DosDigitos(month) + DosDigitos(year - 2000);
}

std::string DDMMYYYY(TDateTime fecha) {
  int year = 0, month = 0, day = 0;
  DecodeDate(fecha, year, month, day);
  return DosDigitos(day) + DosDigitos(month) + CuatroDigitos(year);
}

// Whole part and hundredths (fraction × 100, truncated), two digits each.
std::string EnterosYCentesimas(Currency tasa) {
  // 16.759 is cut to 16.75 and becomes 1675 hundredths, hence "1675"; 8 gives "0800". Rates below
  // 100 fill exactly four characters.
  const int64_t centesimas = tasa.TruncTo(2).Scaled() / 100;
  return DosDigitos(static_cast<int>(centesimas / 100)) + DosDigitos(static_cast<int>(centesimas % 100));
}

// A three-digit decimal byte value at `posicion` (from 1), read as two BCD
// digits; false when it does not convert.
bool ByteBCD(const std::string& respuesta, std::size_t posicion, int& valor) {
  // `posicion` counts from 1, so 0 is not allowed. On every failure `valor` keeps what it held.
  if (posicion + 2 > respuesta.size()) return false;
  int byte = 0;
  for (std::size_t i = posicion - 1; i < posicion + 2; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(respuesta[i]))) return false;
    byte = byte * 10 + (respuesta[i] - '0');
  }
  // Its value written in hexadecimal and read as a decimal number.
  const int alto = byte >> 4;
  const int bajo = byte & 0x0F;
  // "022" is 22, hexadecimal 16, and reads as 16; "026" is hexadecimal 1A and is refused. Values
  // above 255 fail here too, as their upper part exceeds 9.
  if (alto > 9 || bajo > 9) return false;
  valor = alto * 10 + bajo;
  return true;
}

}  // namespace

// The position of an entry is its identity: ItemsEspeciales names the Z-number and audit entries
// by index. Inserting or moving an entry here means changing the indexes there.
std::vector<std::string> ListaDeConsultas(int modelo) {
  switch (FamiliaDeModelo(modelo)) {
    case TFamiliaFiscal::Bematech:
      return {"Reporte por día.",       "Consulta por número Z",  "Cierre Z",
              "Reset en caso  de Error", "Cancelar Ticket Fiscal", "Auditoria de Documentos",
              "Inicializar alicuotas de Impuesto", "Consultar Alicuotas"};
    case TFamiliaFiscal::BMC:
    case TFamiliaFiscal::Factory:
      return {"Resumen de Ventas",       "Resumen x Mes",        "Consulta por número Z",
              "Cierre Z",                "Inicializar Formas Pago", "Inicializar Impuesto",
              "Ejecutar Comando",        "Auditoria de Documentos"};
    case TFamiliaFiscal::VMax:
      return {"Períodos Mensuales", "Períodos Diarios", "Reset Equipo", "Auditoria de Documentos"};
    case TFamiliaFiscal::EpsonNueva:
      return {"Reporte por día.",      "Resumen x Mes", "Corte X",   "Rango de Reportes Z.", "Consulta por número Z",
              "Cierre Z ",             "Auditoria de Documentos",    "Cancelar Ticket Fiscal Abierto"};
    default:
      break;
  }
  return {"Reporte por día.",      "Detallado por mes.", "Incluir resumen de ventas diarias.", "Rango de Reportes Z.",
          "Consulta por número Z", "Cierre Z ",          "Auditoria de Documentos"};
}

namespace {

// The Z-number item and the audit item of a model's list (-1: none).
struct TItemsEspeciales {
  int NumeroZ;
  int Auditoria;
};

// Epson's newer family has a list of its own but falls under the default, because its Z-number and
// audit entries also stand at 4 and 6.
TItemsEspeciales ItemsEspeciales(int modelo) {
  switch (FamiliaDeModelo(modelo)) {
    case TFamiliaFiscal::Bematech:
      return {1, 5};
    case TFamiliaFiscal::BMC:
    case TFamiliaFiscal::Factory:
      return {2, 7};
    case TFamiliaFiscal::VMax:
      return {-1, 3};
    default:
      return {4, 6};
  }
}

}  // namespace

bool ConsultaPorNumeroZ(int modelo, int indice) { return indice == ItemsEspeciales(modelo).NumeroZ; }

bool ConsultaDeAuditoria(int modelo, int indice) { return indice == ItemsEspeciales(modelo).Auditoria; }

THoraFiscal HoraDeControles(const std::string& texto, bool pm) {
  auto digito = [&texto](std::size_t i) { return std::isdigit(static_cast<unsigned char>(texto[i])) != 0; };
  // The length is tested first, so the digit tests cannot read past the text. Any single non-digit
  // byte passes as the separator, which lets the text follow the local time format.
  if (texto.size() != 5 || !digito(0) || !digito(1) || digito(2) || !digito(3) || !digito(4)) {
    throw ErrorMessages("Hora no válida.");
  }
  THoraFiscal hora;
  hora.Hora = (texto[0] - '0') * 10 + (texto[1] - '0');
  hora.Minuto = (texto[3] - '0') * 10 + (texto[4] - '0');
  if (hora.Hora < 1 || hora.Hora > 12 || hora.Minuto > 59) throw ErrorMessages("Hora no válida.");
  // Twelve is the odd hour of the 12-hour clock: 12:30 AM becomes 0:30 and 12:30 PM stays 12:30,
  // while 01:05 PM becomes 13:05.
  if (!pm && hora.Hora == 12) hora.Hora = 0;
  if (pm && hora.Hora != 12) hora.Hora += 12;
  return hora;
}

// The reverse of HoraDeControles, for hours 0 to 23: 0 shows as 12, 13 shows as 01 with PM set.
// The hour is padded because the reverse step demands five characters.
THoraControles ControlesDeHora(int hora, int minuto, char separador) {
  THoraControles controles;
  int mostrada = hora;
  if (hora == 0) {
    mostrada = 12;
  } else if (hora == 12) {
    controles.PM = true;
  } else if (hora > 12) {
    mostrada = hora - 12;
    controles.PM = true;
  }
  controles.Texto = DosDigitos(mostrada) + separador + DosDigitos(minuto);
  return controles;
}

std::string BematechPorFechas(TDateTime desde, TDateTime hasta) { return DDMMYY(desde) + DDMMYY(hasta) + "I"; }

// Each number fills six characters, as wide as a date in BematechPorFechas: 12 to 340 gives
// "000012000340I". Numbers above 9999 would widen the field.
std::string BematechPorNumerosZ(int desde, int hasta) {
  return "00" + CuatroDigitos(desde) + "00" + CuatroDigitos(hasta) + "I";
}

// The explicit std::string matters: a plain literal plus a char would be pointer arithmetic, not
// joined text.
std::string BMCResumen(char tipo, TDateTime desde, TDateTime hasta) {
  return std::string("I2") + tipo + DDMMYY(desde) + DDMMYY(hasta);
}

std::string BMCPorNumerosZ(int desde, int hasta) {
  return "I3A00" + CuatroDigitos(desde) + "00" + CuatroDigitos(hasta);
}

// Unlike the other date commands this one carries four-digit years and a separator between the two
// dates.
std::string VMaxPeriodo(char tipo, TDateTime desde, TDateTime hasta) {
  return std::string("W") + tipo + DDMMYYYY(desde) + TPrinter_Fiscal::VMAXSEP + DDMMYYYY(hasta);
}

std::string AlicuotaBematech(Currency tasa) { return EnterosYCentesimas(tasa); }

// Characters 4 to 6 hold the count; from character 7 each rate takes six, three for the whole part
// and three for the hundredths. With "001" as the count, "022" and "000" after it and a comma as
// separator, the list holds "16,00". An unreadable count gives an empty list.
std::vector<std::string> LeerAlicuotasBematech(const std::string& respuesta, char separador) {
  std::vector<std::string> lista;
  int cantidad = 0;
  if (!ByteBCD(respuesta, 4, cantidad)) return lista;
  for (int k = 0; k < cantidad; ++k) {
    int enteros = 0;
    int centesimas = 0;
    // A reply shorter than its count promises, or a bad digit group, ends the reading; the rates
    // read before it are kept.
    if (!ByteBCD(respuesta, 7 + 6 * k, enteros) || !ByteBCD(respuesta, 10 + 6 * k, centesimas)) break;
    lista.push_back(std::to_string(enteros) + separador + DosDigitos(centesimas));
  }
  return lista;
}

bool ExisteAlicuota(const std::vector<std::string>& lista, Currency tasa, char separador) {
  for (const std::string& entrada : lista) {
    Currency valor;
    // Entries are compared as amounts, not as text, so "8,00" matches a rate of 8. `separador`
    // must be the one the list was built with; entries that do not parse are passed over.
    if (Currency::TryParse(entrada, valor, separador) && valor == tasa) return true;
  }
  return false;
}

std::string TasasBMC(bool activo1, bool porcentaje1, Currency tasa1, bool activo2, bool porcentaje2,
                     Currency tasa2) {
  // A rate counts only when it is active and a percentage; otherwise four zeros hold its place so
  // that the fields after it do not shift. Rates of 16 and 8 give "PT116001080010000".
  const std::string primera = activo1 && porcentaje1 ? EnterosYCentesimas(tasa1) : "0000";
  const std::string segunda = activo2 && porcentaje2 ? EnterosYCentesimas(tasa2) : "0000";
  return "PT1" + primera + "1" + segunda + "1" + "00" + "00";
}

// Converting before sizing makes the width count printed characters: an "ñ" takes two bytes in
// UTF-8 but one in Windows-1252. The resize both pads short texts with spaces and cuts long ones.
std::string FString(const std::string& texto, int ancho) {
  std::string bytes = Utf8ToWin1252(texto);
  bytes.resize(static_cast<std::size_t>(ancho), ' ');
  return bytes;
}

std::vector<TComandoTitulo> TitulosFormasDePago(int modelo, const std::string& impuesto1, const std::string& impuesto2,
                                                const std::string& flete, bool cancelado,
                                                const std::vector<std::string>& no_monetaria) {
  // The width includes the fixed words, so "Dev Vta." leaves six characters of the tax name and
  // "Vtas." leaves nine.
  constexpr int kAncho = 14;
  // A missing entry becomes a title of blanks, so its slot is still sent. The loops below ask for
  // entries 1 to 4; entry 0 is not used.
  auto monetaria = [&no_monetaria](std::size_t i) { return i < no_monetaria.size() ? no_monetaria[i] : std::string(); };
  const std::string efectivo = cancelado ? "Cancelado" : "Efectivo";
  std::vector<TComandoTitulo> titulos;
  auto add = [&titulos](const std::string& prefijo, const std::string& titulo, bool forzado) {
    titulos.push_back({prefijo + FString(titulo, kAncho), forzado});
  };
  if (modelo == 4) {
    add("PK000", "Vtas." + impuesto1, false);
    add("PK001", "Vtas." + impuesto2, false);
    add("PK004", "Dev Vta." + impuesto1, false);
    add("PK005", "Dev Vta." + impuesto2, false);
    add("PK008", impuesto1, false);
    add("PK009", impuesto2, false);
    add("PK012", "-" + impuesto1, false);
    add("PK013", "-" + impuesto2, false);
    add("PK025", flete, false);
    add("PK106", efectivo, false);
    add("PK107", "Cheque", false);
    add("PK108", "Tar.Debito", false);
    add("PK109", "Tar.Credito", false);
    // Entries 1 to 4 go to PK110 through PK113, directly before the fixed PK114.
    for (std::size_t i = 1; i <= 4; ++i) add("PK11" + std::to_string(i - 1), monetaria(i), false);
    add("PK114", "Ventas Credito", false);
    add("PK115", "Adelantos.", false);
    add("PK116", "Mto. Cancelado", false);
    return titulos;
  }
  // This is the only title marked as forced; in the list for model 4 none is.
  add("PE01", efectivo, true);
  add("PE02", "Cheque", false);
  add("PE03", "Tar.Debito", false);
  add("PE04", "Tar.Credito", false);
  for (std::size_t i = 1; i <= 4; ++i) add("PE0" + std::to_string(i + 4), monetaria(i), false);
  add("PE09", "Ventas Credito", false);
  add("PE10", "Adelantos.", false);
  add("PE11", "Mto. Cancelado", false);
  add("PE12", "Retencion", false);
  add("PE13", "Otros", false);
  add("PE14", "Transferencias", false);
  return titulos;
}
