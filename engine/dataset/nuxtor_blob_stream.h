// TNUXTORBlobStream: the contents of one BLOB or memo field of a dataset's
// current record buffer as a stream, through the cursor's BLOB values.
//
// A stream is made for one use on one record buffer: the buffer of the
// dataset's state when it is created. Without such a buffer (an empty
// dataset browsing) it stays unopened. Modes: bmRead opens the value for
// reading; bmWrite and bmReadWrite for writing (bmWrite empties it first).
// The first stream that writes a field in an edit leaves the value open on
// the record until the record is posted or cancelled; later streams on the
// same field work on it without opening it again.
//
// Invariants:
//  1. Positions are 64-bit and never negative: a seek to a negative
//     position raises and leaves the position as it was. Past the largest
//     value the engine addresses, reads give 0 bytes and writes raise.
//  2. An unopened or detached stream reads, writes and sizes 0 bytes and
//     never touches a record buffer; the dataset detaches its live streams
//     before the buffer they use is posted, cancelled, refilled or freed.
//  3. A stream not opened for writing writes nothing and says so (0).
//  4. The destructor never raises: the field change it announces goes to
//     the application's handler on failure.
#pragma once

#include <cstdint>

#include "engine/dataset/dataset_states.h"
#include "engine/dataset/streams.h"

namespace nuxtor {

class TField;
class TNUXTORBaseDataSet;

class TNUXTORBlobStream : public TStream {
 public:
  // "Field '%s' cannot be modified" for a write mode on a read-only field;
  // "Table is not in edit or insert mode" for a write mode outside edit,
  // insert and set-key on a table or query. A dataset that is not over an
  // engine cursor raises "Invalid class typecast".
  TNUXTORBlobStream(TField* field, TBlobStreamMode mode);
  ~TNUXTORBlobStream() override;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  // No upper bound: writing past the end extends the value.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override;
  // Extends (with zero bytes) or cuts the value.
  void SetSize(int64_t new_size) override;
  // Cuts the value at the position.
  void Truncate();

  // True while the stream has a record buffer to work on.
  bool Opened() const { return FOpened; }
  bool Modified() const { return FModified; }

 private:
  friend class TNUXTORBaseDataSet;
  // The dataset lets go of the stream (invariant 2); its value is released
  // as at destruction, without the change notification.
  void Detach();
  // Releases the value as destruction does; true when it was modified.
  bool Finish();

  TField* FField;
  TNUXTORBaseDataSet* FDataSet = nullptr;  // null once detached
  int32_t FFieldNo = 0;
  uint8_t* FBuffer = nullptr;  // the record buffer the value is open on
  bool FOpened = false;
  bool FWritable = false;    // the value is open for writing
  bool FOwnsUse = false;     // this stream opened the value (holds a use)
  bool FTransient = false;   // made in the filter or old-value state
  bool FModified = false;
  int64_t FPosition = 0;
};

}  // namespace nuxtor
