// Writes a closed period's summary as period closing leaves it, for the
// tests of the period list and of the switch to a closed period.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "core/past_periods.h"
#include "core/text_codec.h"
#include "engine/storage/byte_order.h"

// `folder`/SResumen.DAT (the folder created) with a first record holding the
// dates and the name; `size` bytes of two records are written, so a smaller
// size cuts the file short.
inline void WritePeriodSummary(const std::string& folder, TDateTime inicio, TDateTime final, const std::string& name,
                               std::size_t size = 2 * kRegMasterOperacionesSize) {
  std::filesystem::create_directories(folder);
  std::vector<uint8_t> bytes(2 * kRegMasterOperacionesSize, 0);
  nuxtor::WriteDouble(bytes, 0, inicio);
  nuxtor::WriteDouble(bytes, 8, final);
  const std::string stored = Utf8ToWin1252(name);  // the file's code page
  bytes[17] = static_cast<uint8_t>(stored.size());
  std::copy(stored.begin(), stored.end(), bytes.begin() + 18);
  std::ofstream(folder + "/SResumen.DAT", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(size));
}
