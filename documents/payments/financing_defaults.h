// The company's defaults of instalment financing: one record of 1,112 bytes,
// the only record of "SFinanciamiento" + EXTCONFIG in the data folder.
// Little-endian, doubles as IEEE binary64, Booleans one byte, the two texts
// as a length byte and 255 Windows-1252 bytes; every gap is written as zeros.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "core/money.h"

inline constexpr std::size_t kRegConfigGirosSize = 1112;
// Number of choices of the fixed list of instalment counts.
inline constexpr int kFinancingChoices = 240;
// Caption of the extra per instalment when the record names none.
inline constexpr const char* kGastosDeCobranza = "Gastos de Cobranza :";

struct RegConfigGiros {
  uint8_t Tipo = 0;             // 0 simple interest, 1 annuity
  Currency MtoInicial;          // minimum down payment, percent (0 = none)
  Currency TasaInteres;         // annual interest rate, percent
  bool ModifTasa = false;
  Currency TasaManejo;          // handling rate, percent
  bool ModifManejo = false;
  Currency ExtraGiros;          // added to each instalment
  bool ModifExtra = false;
  int32_t NoCuotasExtras = 0;   // extraordinary instalments allowed
  int32_t NoCuotas = 0;         // default number of instalments
  bool ModifCuotas = false;
  bool ActivarFijo = false;     // instalments chosen from StringGiros
  bool PrintGiros = false;      // print the bills when totalizing
  std::string StringGiros;      // character i is '1' when i instalments may be chosen
  int32_t DiasGiros = 0;        // days between bills; 30 = same day each month
  std::string NameExtras;       // caption of the extra per instalment
  bool IsLoaded = false;        // in memory only: a reader loaded the record
  bool ActivarIVA = false;      // tax on the interest
};

// A file that cannot be read or written whole.
class EFinancingFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::array<uint8_t, kRegConfigGirosSize> EncodeConfigGiros(const RegConfigGiros& record);
// A damaged double (not finite, out of range) raises std::invalid_argument.
RegConfigGiros DecodeConfigGiros(std::span<const uint8_t> bytes);

// The values that apply when the company has no file.
RegConfigGiros InitValoresDefecto();

// DATABASEPATH + DATAPATH + "SFinanciamiento" + EXTCONFIG, in stored form.
std::string ConfigGirosFile();
bool ConfigGirosExists();
// Reads the one record; a missing or short file raises EFinancingFileError
// naming the file (no partial record is used).
RegConfigGiros ReadConfigGiros();
// Writes the record to a temporary file beside the old one, flushes it to
// the disk and renames it over the old one: a reader finds either the old
// record or the new one, never a short file. Raises EFinancingFileError.
void WriteConfigGiros(const RegConfigGiros& record);
