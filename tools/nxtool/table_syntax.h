// The field and index syntax of create-table (table_commands.cpp), shared
// with the commands that describe a structure again (alter-table).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/storage/field_definition.h"
#include "engine/storage/index_definition.h"

namespace nxtool {

// "<Name>:<Type>" as create-table takes it, numbered `number`; the engine's
// invalid-field error for a type it does not spell.
nuxtor::TFieldDefinition ParseFieldDefinition(const std::string& table, const std::string& text, uint16_t number);
// "<name>=<f>[;<f>...][:unique][:desc][:nocase][:locale=<id>]" over
// `fields` (key fields by their FieldNum); the locale into `locale`.
void ParseIndexDefinition(const std::string& text, const std::vector<nuxtor::TFieldDefinition>& fields,
                          nuxtor::TIndexDefinition& index, std::optional<int32_t>& locale);
// "<f>[;<f>...]" as the primary index's key fields.
void ParsePrimaryKeyFields(const std::string& list, const std::vector<nuxtor::TFieldDefinition>& fields,
                           nuxtor::TIndexDefinition& index);

}  // namespace nxtool
