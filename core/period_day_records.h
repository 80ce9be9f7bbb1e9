// The day records the sales and purchase statistics keep in a closed
// period's summary ("SResumen" + EXTDATOS, 3,280-byte records): after the
// period's header (record 0), one record per day and kind with the day's
// first document (Fecha_Inicio), its "YYYYMMDD" key (NamePeriodos), 1 for a
// sales day or 0 for a purchase day (ReadVtaHasDone) and its 20 values
// (RecordData, doubles at 280). The header's ReadVtaHasDone (273) and
// ReadCompHasDone (274) say that a kind's days are stored.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "engine/storage/currency.h"

struct TPeriodDay {
  TDateTime Fecha = 0;
  std::string OrderDate;
  std::array<Currency, 20> Valores{};  // values 1-20
};

// A user's statistics cache in the same records: record 0 holds the range
// shown (Fecha_Inicio, Fecha_Final) and when it was written (NamePeriodos),
// then one record per day.
struct TDayFileHeader {
  TDateTime Desde = 0;
  TDateTime Hasta = 0;
  std::string Texto;
};
// Replaces the file at `path` (a file-system path) whole; raises
// std::runtime_error when it cannot be written, the old file kept.
void WriteDayFile(const std::string& path, const TDayFileHeader& header, const std::vector<TPeriodDay>& days);
// False when there is no file; a damaged one raises std::runtime_error.
bool ReadDayFile(const std::string& path, TDayFileHeader& header, std::vector<TPeriodDay>& days);

class TPeriodDayRecords {
 public:
  // `folder`: the period folder as a file-system path.
  explicit TPeriodDayRecords(std::string folder);

  std::string SummaryPath() const;
  // Whether the kind's days are stored (the header's flag).
  bool Done(bool compras) const;
  // The stored days of the kind, in file order.
  std::vector<TPeriodDay> Read(bool compras) const;
  // Stores the whole period's days of the kind and sets its flag: the new
  // summary is written under a temporary name, flushed and renamed over the
  // old one, so the file stays as it was or whole. Another station storing
  // at the same time (its lock file present) stores nothing: false. An
  // error raises std::runtime_error, the summary untouched and no stray file.
  bool Store(bool compras, const std::vector<TPeriodDay>& days);

 private:
  std::vector<uint8_t> Load() const;
  std::string folder_;
};
