/*
 * Turns the table registry into a short version text and keeps that text as one line in a file of
 * the data folder. SchemaVersion feeds a size counter and a running hash in the same walk, and
 * SchemaVersionOlder later splits the text at its dot to compare. The hash depends on registry
 * order, so swapping two differing fields changes the digest while the size stays the same.
 */
#include "core/schema/schema_version.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "core/atomic_file.h"
#include "core/schema/schema_registry.h"

namespace {

struct TDigest {
  uint64_t value = 1469598103934665603ull;  // FNV-1a
  void Add(std::string_view text) {
    for (unsigned char c : text) {
      value ^= c;
      value *= 1099511628211ull;
    }
    value ^= 0xff;  // a separator: "AB","C" differs from "A","BC"
    value *= 1099511628211ull;
  }
  // Hashed as decimal digits, so the digest does not depend on the machine's byte order.
  void Add(uint64_t number) { Add(std::to_string(number)); }
};


// The size before the "." (0 for a text without one).
uint64_t SizeOf(std::string_view version) {
  uint64_t size = 0;
  const std::size_t dot = version.find('.');
  // from_chars leaves size untouched when it fails, so a prefix that is no number, or too large a
  // one, also yields 0.
  std::from_chars(version.data(), version.data() + (dot == std::string_view::npos ? 0 : dot), size);
  return size;
}

}  // namespace

std::string SchemaVersion(const std::vector<TSchemaTable>& registry) {
  uint64_t size = 0;
  TDigest digest;
  for (const TSchemaTable& table : registry) {
    if (!CompanyTable(table)) continue;
    ++size;
    digest.Add(table.Name);
    digest.Add(static_cast<uint64_t>(table.Folder));
    digest.Add(table.Primary);
    for (const TSchemaField& field : table.Fields) {
      // A table with fields of sizes 10 and 4 and one index adds 1 + 11 + 5 + 1 = 18.
      size += 1 + field.Size;
      digest.Add(field.Name);
      digest.Add(static_cast<uint64_t>(field.Type));
      digest.Add(field.Size);
    }
    for (const TSchemaIndex& index : table.Indexes) {
      ++size;
      digest.Add(index.Name);
      digest.Add(index.Keys);
      // Both flags share one number: unique alone gives 2, both give 3.
      digest.Add(static_cast<uint64_t>(index.Unique) * 2 + static_cast<uint64_t>(index.CaseInsensitive));
    }
  }
  // The longest text is 20 digits, the dot, 16 hex digits and the terminator: 38 characters.
  char text[48];
  std::snprintf(text, sizeof text, "%llu.%016llx", static_cast<unsigned long long>(size),
                static_cast<unsigned long long>(digest.value));
  return text;
}

std::string CurrentSchemaVersion() {
  static const std::string version = SchemaVersion(SchemaTables());
  return version;
}

std::string RecordedSchemaVersion(const std::string& data_folder) {
  std::ifstream in(std::filesystem::path(data_folder) / kSchemaVersionFile, std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line)) return {};
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

void RecordSchemaVersion(const std::string& data_folder, const std::string& version) {
  const std::string path = (std::filesystem::path(data_folder) / kSchemaVersionFile).string();
  const std::string text = version + "\r\n";
  const std::string error =
      WriteFileReplacing(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  if (!error.empty()) throw std::runtime_error("No se pudo escribir " + path + ": " + error);
}

bool SchemaVersionOlder(std::string_view recorded, std::string_view current) {
  if (recorded.empty()) return true;
  const uint64_t recorded_size = SizeOf(recorded);
  const uint64_t current_size = SizeOf(current);
  // "120.x" is older than "121.y" by size alone; at equal sizes a differing digest counts as older
  // whichever side is asked about.
  if (recorded_size != current_size) return recorded_size < current_size;
  return recorded != current;
}
