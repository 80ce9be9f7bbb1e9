// TPosCutArchive: the archive of Z cuts the point-of-sale program keeps
// under DATABASEPATH + DATAPATH + "CORTEZ\": one folder per station
// ("CORTECAJA" + the station number in eight digits), one per month
// (YYYYMM) inside it, and the cut files (named ending in YYYYMMDD) inside
// that. Names are matched without regard to case and the paths keep the
// names as found. No window.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/date_time.h"

class TPosCutArchive {
 public:
  struct TStation {
    std::string Text;    // "CAJA - " + the suffix after "CORTECAJA"
    std::string Folder;  // its name as found
  };
  struct TMonth {
    std::string Text;  // year + "-" + the month's title ("2021-Marzo")
    std::string Folder;
    TDateTime Start = 0;
  };
  struct TCut {
    std::string Text;  // "Cierre Al dd/mm/yyyy"
    std::string File;
  };

  // LoadListaEstaciones: the station folders in name order.
  std::vector<TStation> Stations() const;
  // LoadDetalle: the months of `station` that pass the filter of the two
  // date texts ("Fecha Desde :" empty: none passes).
  std::vector<TMonth> Months(const TStation& station, const std::string& desde, const std::string& hasta) const;
  // LoadDetalleCierres: every cut of the month.
  std::vector<TCut> Cuts(const TStation& station, const TMonth& month) const;
  // GetFileArqueo: the stored path of the cut.
  static std::string CutPath(const TStation& station, const TMonth& month, const TCut& cut);
  // The station number of the entry: its last eight characters as a whole
  // number; nothing when they are not eight digits.
  static std::optional<int> StationNumber(const TStation& station);
  // The month filter (exposed for its table of cases).
  static bool MonthPasses(const std::string& folder, const std::string& desde, const std::string& hasta);

 private:
  static std::string Root();
};

// LoadFormaArqueo: opens the cash count on the cut through the window
// factory ("Seleccione un corte disponible." without one; "Estación no
// válida: " + the entry when its number cannot be read).
void OpenCashCountOfCut(const TPosCutArchive::TStation* station, const std::string& path);
