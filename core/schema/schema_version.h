// The version of a company's tables: worked out from the schema registry
// itself, so that adding a table, a field or an index to the registry is all
// a later build does to have installed companies brought up to it. Each
// company keeps the version it was installed with or last brought to in a
// small file of its data folder (kSchemaVersionFile).
//
// A version reads "<size>.<digest>": the size grows with every table, field,
// index and character a registry adds, and the digest tells two registries
// of one size apart. A company whose size is smaller, or whose digest
// differs at the same size, is older than the registry; a larger size means
// a newer program brought it up, and this one leaves it alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TSchemaTable;

inline constexpr const char* kSchemaVersionFile = "Estructura.ver";

// The version of the tables of `registry` a company receives (those of the
// point-of-sale and accounting products left out).
std::string SchemaVersion(const std::vector<TSchemaTable>& registry);
// The version of the program's registry.
std::string CurrentSchemaVersion();

// The version recorded in `data_folder` (a file-system path), or empty when
// the company has none (made before versions were recorded).
std::string RecordedSchemaVersion(const std::string& data_folder);
// Records `version` in `data_folder`, replacing the file whole. Raises
// std::runtime_error with the user's message when it cannot be written.
void RecordSchemaVersion(const std::string& data_folder, const std::string& version);

// Whether a company at `recorded` is older than `current` (an empty
// recorded version always is).
bool SchemaVersionOlder(std::string_view recorded, std::string_view current);
