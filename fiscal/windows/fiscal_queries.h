// TConsultaFiscal: what the fiscal printer window's query, status and clock
// pages say to the printer, without a display. It builds the query lists of
// each printer family, the parameter texts of the reports (dates and Z
// numbers), the tax-rate and title set-ups of the BMC/Factory family, reads
// the Bematech family's rate list, and converts the clock between the
// printer's 24 hours and the page's 12-hour form.
//
// Dates are TDateTime values; texts sent to a printer are in its code page
// (Windows-1252) once they leave here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "core/money.h"

// The query list of a model, item index from 0: by the model's family
// (FamiliaDeModelo); the BMC and Factory families share one list.
std::vector<std::string> ListaDeConsultas(int modelo);
// Whether item `indice` of the model's list asks for Z numbers instead of
// dates, and whether it is the audit of fiscal numbering.
bool ConsultaPorNumeroZ(int modelo, int indice);
bool ConsultaDeAuditoria(int modelo, int indice);

// A time of the date-and-time page: hour and minute of one day.
struct THoraFiscal {
  int Hora = 0;    // 0 to 23
  int Minuto = 0;  // 0 to 59
};

// "hh:mm" with "A.M." or "P.M." → the hour of the day: with A.M. 12 is 0,
// with P.M. any hour but 12 gets 12 added. Raises ErrorMessages("Hora no
// válida.") for a text that is not two digits, a separator and two digits,
// or an hour outside 1 to 12 or a minute outside 0 to 59.
THoraFiscal HoraDeControles(const std::string& texto, bool pm);

// The page's form of a printer time: "hh" + separator + "mm" in 12 hours
// (0 shows 12 A.M., 12 shows 12 P.M., 13 to 23 show 1 to 11 P.M.).
struct THoraControles {
  std::string Texto;
  bool PM = false;
};
THoraControles ControlesDeHora(int hora, int minuto, char separador = ':');

// Parameter texts of the reports. DDMMYY: two-digit day, month and year
// minus 2000; Z numbers in four digits.
// Bematech command 8 by dates: DDMMYY DDMMYY "I".
std::string BematechPorFechas(TDateTime desde, TDateTime hasta);
// Bematech command 8 by Z numbers: "00" ZZZZ "00" ZZZZ "I".
std::string BematechPorNumerosZ(int desde, int hasta);
// BMC sales summary ("I2S") or month summary ("I2M") with DDMMYY DDMMYY.
std::string BMCResumen(char tipo, TDateTime desde, TDateTime hasta);
// BMC by Z numbers: "I3A00" ZZZZ "00" ZZZZ.
std::string BMCPorNumerosZ(int desde, int hasta);
// VMax periods: "W1" (daily) or "W2" (monthly), DDMMYYYY, VMAXSEP, DDMMYYYY.
std::string VMaxPeriodo(char tipo, TDateTime desde, TDateTime hasta);

// The rate's whole part and hundredths (fraction × 100, truncated) as
// "wwhh", two digits each: 12.5 → "1250".
std::string AlicuotaBematech(Currency tasa);
// The Bematech reply of command 26 read as the rates it lists: three-digit
// decimal byte values; characters 4-6 give the count n, then for each rate
// the whole part and the hundredths, each a byte of two BCD digits. Each
// rate is whole + separator + hundredths in two digits ("8,05"). A value
// that does not convert ends the list where it stands.
std::vector<std::string> LeerAlicuotasBematech(const std::string& respuesta, char separador);
// Whether a listed rate converts to `tasa` (entries that do not convert are
// skipped).
bool ExisteAlicuota(const std::vector<std::string>& lista, Currency tasa, char separador);

// The BMC/Factory tax-rate command from the company's two taxes: "PT1",
// whole and hundredths of tax 1, "1", of tax 2, "1", "00", "00"; a tax that
// is inactive or not a percentage counts as 0.
std::string TasasBMC(bool activo1, bool porcentaje1, Currency tasa1, bool activo2, bool porcentaje2,
                     Currency tasa2);
// A title padded with blanks and cut to `ancho` characters of the printer's
// code page (Windows-1252), returned in that code page.
std::string FString(const std::string& texto, int ancho);

// One title command of the payment-form set-up and whether it is sent even
// after a failed one.
struct TComandoTitulo {
  std::string Comando;  // in the printer's code page
  bool Forzado = false;
};
// The payment-form titles of a BMC (model 4) or Factory (5, 11, 12) printer,
// in the order they are sent. `no_monetaria` holds the station's names of
// payment kinds 1 to 4; `cancelado` is the station's direct-close switch.
std::vector<TComandoTitulo> TitulosFormasDePago(int modelo, const std::string& impuesto1, const std::string& impuesto2,
                                                const std::string& flete, bool cancelado,
                                                const std::vector<std::string>& no_monetaria);
