/*
 * Pairs the fields of two tables once and picks a way to copy each pair; Copy then runs through
 * the pairs for the current rows.
 */
#include "closing/field_copy.h"

#include <algorithm>

#include "engine/dataset/fields.h"

namespace {

bool IsBlobType(nuxtor::TFieldType type) {
  return type == nuxtor::ftBlob || type == nuxtor::ftMemo || type == nuxtor::ftGraphic || type == nuxtor::ftFmtMemo;
}

}  // namespace

TFieldCopy::TFieldCopy(const nuxtor::TNUXTORTable& source, nuxtor::TNUXTORTable& target, bool blobs) {
  for (int i = 0; i < target.FieldCount(); ++i) {
    nuxtor::TField* to = target.Fields()[i];
    if (to->DataType() == nuxtor::ftAutoInc) continue;
    const nuxtor::TField* from = source.FindField(to->FieldName());
    if (from == nullptr) continue;
    if (IsBlobType(to->DataType())) {
      if (blobs) pairs_.push_back({from, to, TWay::Blob});
      continue;
    }
    // Raw bytes are moved only when type and size both agree. A text field of size 10 going into
    // one of size 20 is converted through a Variant instead.
    const bool stored = from->DataType() == to->DataType() && from->DataSize() == to->DataSize();
    pairs_.push_back({from, to, stored ? TWay::Stored : TWay::Converted});
  }
}

void CopyBlobValue(const nuxtor::TField& from, nuxtor::TField& to) {
  const std::vector<uint8_t> bytes = from.AsBytes();
  if (bytes.empty())
    to.Clear();
  else
    to.SetAsBytes(bytes);
}

void TFieldCopy::Copy() {
  for (const TPair& pair : pairs_) {
    if (pair.way == TWay::Blob) {
      CopyBlobValue(*pair.from, *pair.to);
    } else if (pair.from->IsNull()) {
      pair.to->Clear();
    } else if (pair.way == TWay::Stored) {
      // The buffer is shared by the pairs, so it is resized and zeroed for each field and no bytes
      // of the previous one remain.
      buffer_.assign(static_cast<std::size_t>(std::max(pair.from->DataSize(), 0)), 0);
      pair.from->GetData(buffer_.data());
      pair.to->SetData(buffer_.data());
    } else {
      pair.to->SetAsVariant(pair.from->AsVariant());
    }
  }
}
