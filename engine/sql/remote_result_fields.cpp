/*
 * Fills a result cursor's field list from a server reply. Each definition is read, and each
 * expression tree checked, into local storage first; the cursor is touched once, by the last
 * statement, so an exception midway cannot leave it with half a list.
 */
#include "engine/sql/remote_result_fields.h"

#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/sql/expression_tokens.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/field_definition.h"
#include "engine/storage/remote_request.h"

namespace nuxtor {

void UnpackResultSetFields(TDataCursor& cursor, TReplyReader& reader, int64_t peer_version) {
  const uint16_t count = reader.UnpackU16();
  if (count > kMaxFieldCount) NUXTORError(NUXTOR_UNCOMPRESS);
  std::vector<TFieldDefinition> fields;
  std::vector<uint8_t> area(kFieldDefinitionSize);
  std::vector<uint8_t> packed;
  for (uint16_t i = 0; i < count; ++i) {
    reader.Unpack(area.data(), area.size());
    fields.push_back(UnpackFieldDefinition(area.data(), TFieldPacking::Complete));
    if (!fields.back().ExpressionField) continue;
    const int32_t size = reader.UnpackI32();
    reader.UnpackBytes(packed);
    // The sign is tested apart because a negative size cast to size_t becomes a huge number, not
    // an error.
    if (size < 0 || static_cast<size_t>(size) != packed.size()) NUXTORError(NUXTOR_UNCOMPRESS);
    TExpToken* root = nullptr;
    UnpackExpressionTokensFromPeer(packed.data(), packed.size(), peer_version, root);
    const TExpTokenTree tree(root);  // freed on every path
  }
  cursor.SetFieldMapping(std::move(fields));
}

}  // namespace nuxtor
