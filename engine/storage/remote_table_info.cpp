// TDataTable: the structure and counters of a remote table, as the server
// sends them. The client's table object then answers the same questions
// about fields, indexes and counters as one with files does.
#include <array>
#include <vector>

#include "engine/storage/blob_header.h"
#include "engine/storage/data_header.h"
#include "engine/storage/data_table.h"
#include "engine/storage/field_definition.h"
#include "engine/storage/index_definition.h"
#include "engine/storage/index_header.h"
#include "engine/storage/remote_request.h"

namespace nuxtor {

void TDataTable::UnpackStaticTableInfo(TReplyReader& reader) {
  FReadOnly = reader.UnpackBool() || FReadOnly;
  FMarkedReadOnly = reader.UnpackBool();
  if (FMarkedReadOnly) FReadOnly = true;
  std::array<uint8_t, kDataHeaderSize> area{};
  reader.Unpack(area.data(), area.size());
  const TDataHeader data_header = UnpackDataHeader(area.data());
  reader.SkipUnpack();  // the password: the server opened the table with it
  // The list grows only by definitions the reply really holds: a count
  // beyond them ends in 15002.
  std::vector<TFieldDefinition> fields;
  std::vector<uint8_t> definition(kFieldDefinitionSize);
  for (uint16_t i = 0; i < data_header.FieldCount; ++i) {
    reader.Unpack(definition.data(), definition.size());
    fields.push_back(UnpackFieldDefinition(definition.data(), TFieldPacking::Complete));
  }
  FDataFile->AssignRemoteHeader(data_header, std::move(fields));

  reader.Unpack(area.data(), area.size());
  FIndexFile->AssignRemoteHeader(UnpackIndexHeader(area.data()));
  std::vector<uint8_t> index(kIndexDefinitionSize);
  const auto next_index = [&](int32_t position) {
    reader.Unpack(index.data(), index.size());
    FIndexFile->SetIndexDefinition(position, UnpackIndexDefinition(index.data()));
  };
  for (int32_t position = 0; position <= FIndexFile->GetIndexCount(); ++position) next_index(position);
  next_index(kFullTextIndexPos);
  reader.Unpack(area.data(), area.size());
  FBlobFile->AssignRemoteHeader(UnpackBlobHeader(area.data()));
}

void TDataTable::UnpackVariableTableInfo(TReplyReader& reader) {
  const int32_t records_used = reader.UnpackI32();
  const int32_t last_auto_inc_id = reader.UnpackI32();
  const double last_updated = reader.UnpackDouble();
  const int32_t record_count = reader.UnpackI32();
  FDataFile->AssignRemoteCounters(records_used + 1, last_auto_inc_id, last_updated - kLastUpdatedBias,
                                  record_count);
}

}  // namespace nuxtor
