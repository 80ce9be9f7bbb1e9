// TFieldCopy: the copy of one table's current row into another's current
// row by TAnulacionCopia::CopyFields' rule (every target field from the
// source field of its name, auto-increment fields left to the target, BLOB
// and memo fields whole and only when asked). The fields are matched by
// name once, when it is built; each Copy then goes by position, which is
// what a pass copying thousands of rows between the same two tables needs.
//
// Both tables must stay open, with the same fields, while it is used.
//
// No Qt.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/dataset/nuxtor_table.h"

namespace nuxtor {
class TField;
}

// Copies a BLOB or memo value whole (never cut to a buffer's size); empty
// contents are a null BLOB, so one read answers both.
void CopyBlobValue(const nuxtor::TField& from, nuxtor::TField& to);

class TFieldCopy {
 public:
  TFieldCopy(const nuxtor::TNUXTORTable& source, nuxtor::TNUXTORTable& target, bool blobs);

  // Copies the source's current row into the target's (in edit or insert).
  void Copy();

 private:
  enum class TWay : uint8_t { Stored, Blob, Converted };
  struct TPair {
    const nuxtor::TField* from;
    nuxtor::TField* to;
    TWay way;
  };
  std::vector<TPair> pairs_;
  std::vector<uint8_t> buffer_;
};
