// TRecordMover: moves one record of a master table between the table's row
// and the controls of its screen (their TNewControl entries and value
// sides), with no display of its own. Loading records what each control
// showed (`_Origen`), so that a later comparison tells whether the user
// changed anything; saving converts each value by the field's type, amounts
// through fixed point (never binary floating point).
//
// Invariants:
//  1. Loading never stops half-way: a control whose stored value cannot be
//     shown (a picture, a lookup) is emptied and marked (LoadFailed), the
//     other controls load, and Load reports the first failure's debug
//     number (4 a picture, 3 a lookup).
//  2. A marked control is not written back unless the user changed it, so a
//     save never writes another record's values or an empty one in its
//     place.
//  3. Entries without a field, or bound to "None", are never touched.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/money.h"
#include "core/widgets/new_control.h"

namespace nuxtor {
class TField;
class TNUXTORTable;
}  // namespace nuxtor

// Indexes over exactly one field that are primary or unique: the fields an
// import leaves alone.
std::vector<std::string> SingleFieldUniqueIndexes(nuxtor::TNUXTORTable& table);

// The hooks a leaf may change, with the base behaviour as default.
struct TRecordMoverHooks {
  // Kinds 4 and 5 on load: the item index for the stored value.
  std::function<int(TNewControl& entry, nuxtor::TField& field)> real_index;
  // Kinds 4 and 5 on save: the value to store for an item.
  std::function<void(int index, const std::string& field, std::string& value, const std::string& text)> value_campo;
  // A picture whose BLOB is empty, from its file; false when none exists.
  std::function<bool(TNewControl& entry)> load_picture_file;
  // At save: pictures go to files (the pictures folder exists now).
  std::function<bool()> pictures_to_files;
  // Cancels the pending insert (the window's table and its fixed part)
  // before a required field's message.
  std::function<void()> cancel_insert;
};

class TRecordMover {
 public:
  // `controls` and `source` must outlive the mover; `decimal_separator` is
  // the workstation's.
  TRecordMover(std::vector<TNewControl>& controls, nuxtor::TNUXTORTable& source, char decimal_separator);

  TRecordMoverHooks Hooks;
  // Pictures may live in files (the pictures folder existed at start).
  bool AllowImagenesExternas = false;
  // The values of the fields marked for the title, each and a blank.
  std::string TitleInfo;
  // "field,control" of each picture to be written to its file after the post.
  std::vector<std::string> LocalListaImage;

  // The current row into the controls. With `import` (copying another
  // record into a new one) fields that alone form a unique index, and
  // controls the layout never lets the user edit, are left as they are.
  // Returns the debug number of the first control that could not be
  // loaded, 0 when all loaded.
  int Load(bool import);
  // The controls into the fields of the row being edited or inserted; the
  // caller posts. When editing, an amount or date left untouched keeps its
  // stored value. A required field left empty raises ErrorMessages ("El
  // campo … debe contener un dato válido.") after `cancel_insert` when
  // `including`.
  void Store(bool including);
  // Store would find every required field filled: each control bound to a
  // required field holds a text (numbers, checks and pictures always
  // write a value).
  bool RequiredFilled() const;
  // Empty number edits become 0 and amounts under their minimum the
  // minimum; dates are brought into their bounds. Raises the debug message
  // `caption` + " : 5" when a number cannot be reviewed.
  void ReviewNumberDate(const std::string& caption);
  // Some control differs from what was loaded.
  bool IsModify() const;
  // Whether `entry` differs from what was loaded.
  static bool Changed(const TNewControl& entry);

  // One value into `field` by the field's type; a value that does not
  // convert leaves the field null and answers false.
  bool TextToField(nuxtor::TField& field, const std::string& value) const;
  // An amount typed into a number edit ("1.234,50%") as fixed point.
  Currency Amount(const std::string& text) const;

 private:
  bool Bound(const TNewControl& entry) const;
  void LoadEntry(TNewControl& entry, nuxtor::TField& field, nuxtor::TField* percent, bool import);
  void StoreEntry(TNewControl& entry, nuxtor::TField& field, nuxtor::TField* percent, bool including);
  // Each control's field and percent flag field, resolved once: the
  // table's fields stay the same while it is open, and looking each one
  // up by name on every record cost more than reading the row.
  struct TBinding {
    nuxtor::TField* Field = nullptr;
    nuxtor::TField* Percent = nullptr;
  };
  const std::vector<TBinding>& Bindings() const;

  std::vector<TNewControl>& controls_;
  nuxtor::TNUXTORTable& source_;
  char decimal_separator_;
  std::vector<std::string> unique_;  // read once, on the first import
  bool unique_read_ = false;
  mutable std::vector<TBinding> bindings_;
  mutable nuxtor::TField* bindings_first_ = nullptr;  // the table's first field when resolved
};

// A picture's bytes in the BMP format the record's BLOB keeps (any format
// Qt reads is converted; empty when they are no picture).
std::vector<uint8_t> PictureAsBmp(const std::vector<uint8_t>& bytes);
// Picture bytes in the format a file's extension names (".bmp", ".jpg" in
// any case); empty when they are no picture.
std::vector<uint8_t> PictureInFormat(const std::vector<uint8_t>& bytes, const std::string& extension);
