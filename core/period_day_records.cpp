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
constexpr std::size_t kVentasFlag = 273;
constexpr std::size_t kComprasFlag = 274;
constexpr std::size_t kRecordData = 280;

std::span<const uint8_t> Record(const std::vector<uint8_t>& bytes, std::size_t index) {
  return std::span<const uint8_t>(bytes).subspan(index * kRegMasterOperacionesSize, kRegMasterOperacionesSize);
}

}  // namespace

TPeriodDayRecords::TPeriodDayRecords(std::string folder) : folder_(std::move(folder)) {}

std::string TPeriodDayRecords::SummaryPath() const {
  return (std::filesystem::path(folder_) / ("SResumen" + Settings().EXTDATOS)).string();
}

std::vector<uint8_t> TPeriodDayRecords::Load() const {
  std::ifstream file(SummaryPath(), std::ios::binary);
  if (!file) throw std::runtime_error("No se puede leer " + SummaryPath());
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (bytes.size() < kRegMasterOperacionesSize) throw std::runtime_error("Archivo dañado: " + SummaryPath());
  bytes.resize(bytes.size() / kRegMasterOperacionesSize * kRegMasterOperacionesSize);
  return bytes;
}

bool TPeriodDayRecords::Done(bool compras) const {
  return ReadBoolean(Record(Load(), 0), compras ? kComprasFlag : kVentasFlag);
}

std::vector<TPeriodDay> TPeriodDayRecords::Read(bool compras) const {
  const std::vector<uint8_t> bytes = Load();
  std::vector<TPeriodDay> days;
  for (std::size_t r = 1; r < bytes.size() / kRegMasterOperacionesSize; ++r) {
    const std::span<const uint8_t> record = Record(bytes, r);
    if (ReadBoolean(record, kVentasFlag) == compras) continue;
    TPeriodDay& day = days.emplace_back();
    day.Fecha = nuxtor::ReadDouble(record, kFechaInicio);
    day.OrderDate = ReadShortText(record, kNamePeriodos, kNameCapacity);
    for (std::size_t v = 0; v < day.Valores.size(); ++v)
      day.Valores[v] = ReadDoubleAmount(record, kRecordData + 8 * v, SummaryPath());
  }
  return days;
}

bool TPeriodDayRecords::Store(bool compras, const std::vector<TPeriodDay>& days) {
  // One station stores a period at a time; the lock goes with it.
  const std::string lock = (std::filesystem::path(folder_) / "SResumen.lck").string();
  const int fd = ::open(lock.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
  if (fd < 0) return false;
  ::close(fd);
  struct TUnlock {
    const std::string& path;
    ~TUnlock() { std::filesystem::remove(path); }
  } unlock{lock};

  const std::vector<uint8_t> old = Load();
  std::vector<uint8_t> bytes(old.begin(), old.begin() + kRegMasterOperacionesSize);
  WriteBoolean(bytes, compras ? kComprasFlag : kVentasFlag, true);
  // The other kind's days stay; this kind's are the new ones.
  for (std::size_t r = 1; r < old.size() / kRegMasterOperacionesSize; ++r) {
    const std::span<const uint8_t> record = Record(old, r);
    if (ReadBoolean(record, kVentasFlag) == compras) bytes.insert(bytes.end(), record.begin(), record.end());
  }
  for (const TPeriodDay& day : days) {
    std::vector<uint8_t> record(kRegMasterOperacionesSize, 0);
    nuxtor::WriteDouble(record, kFechaInicio, day.Fecha);
    WriteShortText(record, kNamePeriodos, kNameCapacity, day.OrderDate);
    WriteBoolean(record, kVentasFlag, !compras);
    for (std::size_t v = 0; v < day.Valores.size(); ++v) WriteDoubleAmount(record, kRecordData + 8 * v, day.Valores[v]);
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  const std::string error = WriteFileReplacing(SummaryPath(), bytes);
  if (!error.empty()) throw std::runtime_error("No se puede grabar " + SummaryPath() + ": " + error);
  return true;
}
