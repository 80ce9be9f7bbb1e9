// The fields of a remote statement's result set, as the reply to its
// prepare or execute request carries them when the statement does not
// select every column: they replace the fields of the result cursor.
#pragma once

#include <cstdint>

namespace nuxtor {

class TDataCursor;
class TReplyReader;

// Reads a 2-byte field count, then per field its 768-byte definition and,
// for a calculated field, the size and the packed tree of its expression
// (renumbered from the older form of peers of 4.05 and earlier, and
// checked through the bounded unpacker; the server computes the values, so
// the tree is not kept). The definitions replace `cursor`'s fields
// (REQUIRES open). More than 1,024 fields, a size that is not its item's
// or a damaged tree raise 15002; the cursor's fields are then unchanged.
void UnpackResultSetFields(TDataCursor& cursor, TReplyReader& reader, int64_t peer_version);

}  // namespace nuxtor
