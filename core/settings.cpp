/*
 * Sets the shared settings and formats at startup and derives table paths, the station name and
 * serial device paths from them. InitializeKelvoLibrary changes the global format settings in
 * place, while the other lookups read the settings afresh on each call.
 */
#include "core/settings.h"

#include "core/environment.h"
#include "core/pascal_format.h"
#include "core/text_codec.h"

void ResetSettings() { Settings() = TKelvoSettings{}; }

void InitializeKelvoLibrary() {
  TFormatSettings& format = FormatSettings();
  const std::string separator(1, format.DateSeparator);
  format.ShortDateFormat = "dd" + separator + "MM" + separator + "yyyy";
  format.ShortTimeFormat = "hh:mm AMPM";
  format.LongTimeFormat = "hh:mm:ss AMPM";

  TKelvoSettings& settings = Settings();
  settings.FechaSistema = FormatDateTime("dd/mm/yyyy", Date());
  settings.FechaInitPeriodo.clear();
  settings.FechaFinPeriodo.clear();
  settings.NamePeriodo.clear();

  // Amounts could not be read back if both separators were the same.
  if (format.DecimalSeparator == format.ThousandSeparator) {
    format.DecimalSeparator = '.';
    format.ThousandSeparator = ',';
  }
}

std::string TablePath(std::string_view table_name, bool inventory_table) {
  const TKelvoSettings& settings = Settings();
  // The parts are joined without adding separators: "/d/", "A/", table "T", suffix "X" and ".DAT"
  // give "/d/A/TX.DAT".
  std::string path = settings.DATABASEPATH + settings.DATAPATH;
  path += table_name;
  if (inventory_table) path += settings.PREFIJOINV;
  return path + settings.EXTDATOS;
}

std::string StationName() {
  const std::string& configured = Settings().NombreEstacion;
  if (!configured.empty()) return configured;
  std::string host = GetComputerName();
  // Only the host part is kept: "caja1.local" becomes "CAJA1". A name without a dot stays whole.
  host = host.substr(0, host.find('.'));
  return Utf8Left(AnsiUpperCase(host), 15);
}

std::string ComDevicePath(int com_number) {
  const std::map<int, std::string>& paths = Settings().ComDevicePaths;
  auto found = paths.find(com_number);
  if (found != paths.end()) return found->second;
  // Linux numbers serial ports from 0, so port 1 is /dev/ttyS0.
  return "/dev/ttyS" + std::to_string(com_number - 1);
}
