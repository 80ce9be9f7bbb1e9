/*
 * Stores and reads per-day values as fixed-size records behind a header record, in two kinds of
 * file. WriteDayFile and ReadDayFile handle a file that holds a single list of days, while
 * TPeriodDayRecords keeps sales and purchase days side by side in a period's summary and tells
 * them apart by a flag in each record. Both load through ReadWhole, which guarantees at least one
 * whole record, and save through Replace. Store rewrites the summary under a lock file, and Done
 * and Read load it afresh on each call.
 */
#include "core/period_day_records.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "core/atomic_file.h"
#include "core/past_periods.h"
#include "core/record_bytes.h"
#include "core/settings.h"
#include "engine/storage/byte_order.h"

namespace {

constexpr std::size_t kFechaInicio = 0;
constexpr std::size_t kNamePeriodos = 17;
constexpr std::size_t kNameCapacity = 255;
// The name's length byte at 17 and up to 255 bytes of text fill 17 to 272, so this flag is the
// next byte.
constexpr std::size_t kVentasFlag = 273;
constexpr std::size_t kComprasFlag = 274;
constexpr std::size_t kRecordData = 280;

// A view into `bytes`, which must outlive it. The index must be below the number of whole records.
std::span<const uint8_t> Record(const std::vector<uint8_t>& bytes, std::size_t index) {
  return std::span<const uint8_t>(bytes).subspan(index * kRegMasterOperacionesSize, kRegMasterOperacionesSize);
}

std::vector<uint8_t> EncodeDay(const TPeriodDay& day, bool ventas) {
  std::vector<uint8_t> record(kRegMasterOperacionesSize, 0);
  nuxtor::WriteDouble(record, kFechaInicio, day.Fecha);
  WriteShortText(record, kNamePeriodos, kNameCapacity, day.OrderDate);
  WriteBoolean(record, kVentasFlag, ventas);
  // Twenty values of 8 bytes take 280 to 439; the last one starts at 280 + 8 * 19 = 432.
  for (std::size_t v = 0; v < day.Valores.size(); ++v) WriteDoubleAmount(record, kRecordData + 8 * v, day.Valores[v]);
  return record;
}

TPeriodDay DecodeDay(std::span<const uint8_t> record, const std::string& file) {
  TPeriodDay day;
  day.Fecha = nuxtor::ReadDouble(record, kFechaInicio);
  day.OrderDate = ReadShortText(record, kNamePeriodos, kNameCapacity);
  for (std::size_t v = 0; v < day.Valores.size(); ++v)
    day.Valores[v] = ReadDoubleAmount(record, kRecordData + 8 * v, file);
  return day;
}

std::vector<uint8_t> ReadWhole(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("No se puede leer " + path);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (bytes.size() < kRegMasterOperacionesSize) throw std::runtime_error("Archivo dañado: " + path);
  // Drops a partial record at the end: 7,000 bytes hold two whole records, so 6,560 are kept.
  // Loops over the records can then divide the size exactly.
  bytes.resize(bytes.size() / kRegMasterOperacionesSize * kRegMasterOperacionesSize);
  return bytes;
}

void Replace(const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::string error = WriteFileReplacing(path, bytes);
  if (!error.empty()) throw std::runtime_error("No se puede grabar " + path + ": " + error);
}

}  // namespace

void WriteDayFile(const std::string& path, const TDayFileHeader& header, const std::vector<TPeriodDay>& days) {
  std::vector<uint8_t> bytes(kRegMasterOperacionesSize, 0);
  nuxtor::WriteDouble(bytes, kFechaInicio, header.Desde);
  nuxtor::WriteDouble(bytes, 8, header.Hasta);
  WriteShortText(bytes, kNamePeriodos, kNameCapacity, header.Texto);
  for (const TPeriodDay& day : days) {
    // The sales flag has no meaning in this file: ReadDayFile takes every record after the first
    // without looking at it.
    const std::vector<uint8_t> record = EncodeDay(day, false);
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  Replace(path, bytes);
}

bool ReadDayFile(const std::string& path, TDayFileHeader& header, std::vector<TPeriodDay>& days) {
  if (!std::filesystem::exists(path)) return false;
  // Loaded before the outputs are touched, so a missing or too short file leaves the caller's
  // header and days unchanged.
  const std::vector<uint8_t> bytes = ReadWhole(path);
  const std::span<const uint8_t> first = Record(bytes, 0);
  header.Desde = nuxtor::ReadDouble(first, kFechaInicio);
  header.Hasta = nuxtor::ReadDouble(first, 8);
  header.Texto = ReadShortText(first, kNamePeriodos, kNameCapacity);
  days.clear();
  for (std::size_t r = 1; r < bytes.size() / kRegMasterOperacionesSize; ++r)
    days.push_back(DecodeDay(Record(bytes, r), path));
  return true;
}

TPeriodDayRecords::TPeriodDayRecords(std::string folder) : folder_(std::move(folder)) {}

std::string TPeriodDayRecords::SummaryPath() const {
  return (std::filesystem::path(folder_) / ("SResumen" + Settings().EXTDATOS)).string();
}

std::vector<uint8_t> TPeriodDayRecords::Load() const { return ReadWhole(SummaryPath()); }

bool TPeriodDayRecords::Done(bool compras) const {
  // The loaded bytes are a temporary that lives until the end of this expression, long enough for
  // the view Record returns.
  return ReadBoolean(Record(Load(), 0), compras ? kComprasFlag : kVentasFlag);
}

std::vector<TPeriodDay> TPeriodDayRecords::Read(bool compras) const {
  const std::vector<uint8_t> bytes = Load();
  std::vector<TPeriodDay> days;
  for (std::size_t r = 1; r < bytes.size() / kRegMasterOperacionesSize; ++r) {
    const std::span<const uint8_t> record = Record(bytes, r);
    // The flag is true for a sales day, so a flag equal to `compras` marks the other kind: asking
    // for purchases (true) skips records flagged true.
    if (ReadBoolean(record, kVentasFlag) == compras) continue;
    days.push_back(DecodeDay(record, SummaryPath()));
  }
  return days;
}

bool TPeriodDayRecords::Store(bool compras, const std::vector<TPeriodDay>& days) {
  // One station stores a period at a time; the lock goes with it.
  const std::string lock = (std::filesystem::path(folder_) / "SResumen.lck").string();
  // O_EXCL makes the check and the creation one step, so two stations cannot both succeed. The
  // file's existence is the lock, which is why the descriptor can be closed at once.
  const int fd = ::open(lock.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
  if (fd < 0) return false;
  ::close(fd);
  // Removes the lock on every way out, exceptions included. It holds a reference, so `lock` has to
  // be declared before it.
  struct TUnlock {
    const std::string& path;
    ~TUnlock() { std::filesystem::remove(path); }
  } unlock{lock};

  // Read only once the lock is held; an earlier copy could miss days another station has just
  // stored, and writing it back would drop them.
  const std::vector<uint8_t> old = Load();
  std::vector<uint8_t> bytes(old.begin(), old.begin() + kRegMasterOperacionesSize);
  // Set even when `days` is empty, so Done can tell a period with no such days from one not stored
  // yet. The other kind's flag is carried over.
  WriteBoolean(bytes, compras ? kComprasFlag : kVentasFlag, true);
  // The other kind's days stay; this kind's are the new ones.
  for (std::size_t r = 1; r < old.size() / kRegMasterOperacionesSize; ++r) {
    const std::span<const uint8_t> record = Record(old, r);
    // The same test as in Read, but here a match is kept. With 30 sales and 10 purchase days on
    // file, storing 12 purchases writes 1 + 30 + 12 = 43 records.
    if (ReadBoolean(record, kVentasFlag) == compras) bytes.insert(bytes.end(), record.begin(), record.end());
  }
  for (const TPeriodDay& day : days) {
    const std::vector<uint8_t> record = EncodeDay(day, !compras);
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  Replace(SummaryPath(), bytes);
  return true;
}
