/*
 * Moves one record between a table row and the controls of a master screen, and tells whether the
 * user changed anything. Load fills the controls and notes in _Origen or _OrigenMemo what each one
 * shows; Changed compares against that note, and IsModify and Store rely on the answer. Store
 * writes through StoreEntry, which builds a text for most control types and hands it to
 * TextToField for conversion to the field's type. LoadFailed links the two directions: a value
 * that could not be shown is not overwritten unless the user enters another.
 */
#include "masters/record_mover.h"

#include <algorithm>
#include <string>
#include <string_view>

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include "core/edit_rules.h"
#include "core/pascal_format.h"
#include "core/shell/app_exception.h"
#include "core/system_messages.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_blob_stream.h"
#include "engine/dataset/nuxtor_table.h"
#include "engine/storage/ansi_codec.h"
#include "masters/auto_code.h"

namespace {

std::vector<uint8_t> ReadBlob(nuxtor::TField& field) {
  nuxtor::TNUXTORBlobStream stream(&field, nuxtor::bmRead);
  return stream.ReadAll();
}

void WriteBlob(nuxtor::TField& field, const std::vector<uint8_t>& bytes) {
  nuxtor::TNUXTORBlobStream stream(&field, nuxtor::bmWrite);
  // Without the truncation a shorter value would leave the tail of the old one behind it. An empty
  // vector stops here, with the BLOB left empty.
  stream.Truncate();
  if (!bytes.empty()) stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// CR, LF and the pair CR LF each end one line, so "a\r\nb\n\nc" gives a, b, an empty line and c. A
// break at the very end adds no empty line.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  if (text.empty()) return lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      lines.push_back(line);
      line.clear();
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += text[i];
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Puts CR LF between lines and none after the last, so a memo stored with bare LF breaks is
// written back with CR LF.
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += lines[i];
  }
  return text;
}

// Decides two things: which fields StoreEntry checks for characters that cannot be stored, and
// which ones TextToField writes without conversion.
bool IsTextField(const nuxtor::TField& field) {
  switch (field.DataType()) {
    case nuxtor::ftString:
    case nuxtor::ftFixedChar:
    case nuxtor::ftWideString:
    case nuxtor::ftMemo:
    case nuxtor::ftFmtMemo:
      return true;
    default:
      return false;
  }
}

// The first character of `text` the stored code page lacks (a pasted
// non-breaking hyphen, a symbol), empty when every one can be kept.
std::string UnstorableCharacter(std::string_view text) {
  std::string ansi;
  // The whole text is converted first, so the search character by character runs only for a text
  // already known to fail.
  if (nuxtor::Utf8ToAnsiExact(text, ansi)) return {};
  for (std::size_t position = 0; position < text.size();) {
    char32_t code_point = 0;
    std::size_t length = 1;
    // Malformed UTF-8 has no character to show, so a question mark stands for it.
    if (!nuxtor::DecodeUtf8(text, position, code_point, length)) return "?";
    if (nuxtor::AnsiByteForCodePoint(code_point) < 0) return std::string(text.substr(position, length));
    position += length;
  }
  // The conversion failed though each character looked storable. The result must still not be
  // empty, since the caller reads empty as accepted.
  return "?";
}

// Bytes that are missing, not a readable image or not writable in the format all give an empty
// result, so a caller cannot tell these cases apart.
std::vector<uint8_t> Encode(const std::vector<uint8_t>& bytes, const char* format) {
  if (bytes.empty()) return {};
  QImage image;
  if (!image.loadFromData(bytes.data(), static_cast<int>(bytes.size()))) return {};
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, format)) return {};
  return {out.begin(), out.end()};
}

}  // namespace

std::vector<uint8_t> PictureAsBmp(const std::vector<uint8_t>& bytes) { return Encode(bytes, "BMP"); }

std::vector<uint8_t> PictureInFormat(const std::vector<uint8_t>& bytes, const std::string& extension) {
  const QString ext = QString::fromStdString(extension).toLower();
  // The extension is compared with its dot and in any case: ".JPG" and ".jpeg" give JPEG, while
  // anything else, ".png" included, gives BMP.
  return Encode(bytes, ext == ".jpg" || ext == ".jpeg" ? "JPG" : "BMP");
}

// Returns the field list of each primary or unique index as one string. An index over several
// fields therefore equals no single field name when LoadEntry searches the result, and its fields
// are still copied.
std::vector<std::string> SingleFieldUniqueIndexes(nuxtor::TNUXTORTable& table) {
  std::vector<std::string> fields;
  nuxtor::TNUXTORIndexDefs& defs = table.IndexDefs();
  defs.Update();
  for (int i = 0; i < defs.Count(); ++i) {
    const auto* index = defs.Items(i);
    if (index->Options().Contains(nuxtor::ixPrimary) || index->Options().Contains(nuxtor::ixUnique))
      fields.push_back(index->Fields());
  }
  return fields;
}

TRecordMover::TRecordMover(std::vector<TNewControl>& controls, nuxtor::TNUXTORTable& source, char decimal_separator)
    : controls_(controls), source_(source), decimal_separator_(decimal_separator) {}

bool TRecordMover::Bound(const TNewControl& entry) const {
  return !entry.NameCampo.empty() && entry.NameCampo != "None" && entry.Access != nullptr;
}

const std::vector<TRecordMover::TBinding>& TRecordMover::Bindings() const {
  nuxtor::TField* first = source_.FieldCount() > 0 ? source_.Fields()[0] : nullptr;
  // The pointers are kept between calls and rebuilt when the number of controls or the first field
  // object differs. Reopening a dataset can replace its field objects, and the old pointers would
  // then refer to destroyed ones.
  if (bindings_.size() == controls_.size() && bindings_first_ == first) return bindings_;
  bindings_.assign(controls_.size(), TBinding());
  bindings_first_ = first;
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    const TNewControl& entry = controls_[i];
    if (entry.NameCampo.empty() || entry.NameCampo == "None") continue;
    bindings_[i].Field = source_.FindField(entry.NameCampo);
    // An amount can have a companion field named with a final P that tells whether it is a
    // percentage: "MONTO" looks for "MONTOP". A null here means there is none.
    if (entry._Tipo == kControlNumber) bindings_[i].Percent = source_.FindField(entry.NameCampo + "P");
  }
  return bindings_;
}

// Text that cannot be read as an amount counts as zero, which ReviewNumberDate then compares with
// the control's minimum.
Currency TRecordMover::Amount(const std::string& text) const {
  Currency value;
  if (!Currency::TryParse(SinMiles(text, decimal_separator_), value, decimal_separator_)) return Currency();
  return value;
}

// One failing control does not stop the others. The result is 0 when all loaded, otherwise the
// number of the first failure, 4 for a picture and 3 for the rest: a failed memo followed by a
// failed picture gives 3.
int TRecordMover::Load(bool import) {
  TitleInfo.clear();
  int failure = 0;
  const std::vector<TBinding>& bindings = Bindings();
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    TNewControl& entry = controls_[i];
    if (!Bound(entry)) continue;
    nuxtor::TField* field = bindings[i].Field;
    if (field == nullptr) continue;
    // What the user can never edit (a balance, a count, the last exchange
    // rate) belongs to the record it was read from: a new record copied
    // from another one keeps its own default there.
    if (import && entry.Access->Tag() != 1) continue;
    // Cleared on each load, or a failure on one record would keep blocking the save of the next.
    entry.LoadFailed = false;
    try {
      LoadEntry(entry, *field, bindings[i].Percent, import);
    } catch (const std::exception&) {
      // The control shows nothing rather than the previous record's value,
      // and is marked so that a save leaves the stored value alone.
      const int number = entry._Tipo == kControlPanel ? 4 : 3;
      if (failure == 0) failure = number;
      entry.LoadFailed = true;
      entry._Origen.clear();
      // Emptying the control may fail as well; that is ignored so that the remaining controls
      // still load.
      try {
        if (entry._Tipo == kControlPanel) {
          entry.Access->SetPicture({}, {});
        } else {
          entry.Access->SetText({});
        }
      } catch (const std::exception&) {
      }
    }
  }
  return failure;
}

// Each case first sets the control and then notes what it shows. Exceptions are left to Load,
// which marks the entry, except for the list and radio index handled here.
void TRecordMover::LoadEntry(TNewControl& entry, nuxtor::TField& field, nuxtor::TField* percent, bool import) {
  TControlAccess& access = *entry.Access;
  switch (entry._Tipo) {
    case kControlText: {
      const std::string text = field.AsString();
      if (entry.IncludeInfo) TitleInfo += text + " ";
      if (!import) {
        access.SetText(text);
        entry._Origen = text;
      } else {
        // A copied record must not bring along a value that has to be unique, or its insert would
        // clash with the original. The index list is read once and kept for later copies.
        if (!unique_read_) {
          unique_ = SingleFieldUniqueIndexes(source_);
          unique_read_ = true;
        }
        if (std::find(unique_.begin(), unique_.end(), entry.NameCampo) == unique_.end()) access.SetText(text);
      }
      break;
    }
    case kControlNumber: {
      access.SetAmount(field.IsNull() ? Currency() : field.AsCurrency(), percent != nullptr && percent->AsBoolean());
      // The note is taken from the control and not from the field: 12.3456 shown as 12.35 is
      // compared with "12.35", so rounding for display does not count as a change.
      entry._Origen = access.Text();
      break;
    }
    case kControlDate: {
      // Dates are shown in the workstation's format, whatever the engine's
      // own text for them is.
      const nuxtor::TFieldType type = field.DataType();
      const bool dated = type == nuxtor::ftDate || type == nuxtor::ftDateTime;
      access.SetText(dated ? (field.IsNull() ? std::string() : DateToStr(field.AsDateTime())) : field.AsString());
      entry._Origen = access.Text();
      break;
    }
    case kControlItems:
    case kControlRadio: {
      try {
        access.SetItemIndex(Hooks.real_index ? Hooks.real_index(entry, field) : field.AsInteger());
      } catch (const std::exception&) {
      }
      // What shows, so that a field stored as text (a printer's name) or
      // shown at another position is unchanged until the user changes it.
      entry._Origen = std::to_string(access.ItemIndex());
      break;
    }
    case kControlMemo: {
      const std::vector<std::string> lines = SplitLines(field.AsString());
      access.SetLines(lines);
      // Read back from the control, so that if it rearranges the lines this is not taken for an
      // edit.
      entry._OrigenMemo = access.Lines();
      break;
    }
    case kControlPanel: {
      // For a picture an empty _Origen means unchanged; Changed reports an edit as soon as it
      // holds something.
      entry._Origen.clear();
      access.SetPicture({}, {});
      const std::vector<uint8_t> bytes = ReadBlob(field);
      // A file is tried only when the BLOB is empty and external images are allowed; bytes in the
      // record come first.
      if (!bytes.empty() || !AllowImagenesExternas) {
        entry.Extension = ".Bmp";
        access.SetPicture(bytes, entry.Extension);
      } else if (Hooks.load_picture_file) {
        Hooks.load_picture_file(entry);
      }
      break;
    }
    case kControlCheck:
      access.SetChecked(field.AsBoolean());
      entry._Origen = field.AsBoolean() ? "1" : "0";
      break;
    case kControlLookup: {
      // A stored key the lookup table no longer has shows nothing, and is
      // kept as stored unless the user picks another row.
      const std::string key = field.AsString();
      // Marks the entry without an exception, so Load still reports success, while Store leaves
      // the stored key in place until the text changes.
      if (!access.SetLookupKey(key) && !key.empty()) entry.LoadFailed = true;
      entry._Origen = access.Text();
      break;
    }
    default:
      break;
  }
}

// Compares with the note made at load time and not with the field, so it needs a preceding Load.
// Each control type must be compared in the same form in which LoadEntry noted it.
bool TRecordMover::Changed(const TNewControl& entry) {
  if (entry.Access == nullptr) return false;
  const TControlAccess& access = *entry.Access;
  switch (entry._Tipo) {
    case kControlText:
    case kControlNumber:
    case kControlDate:
    case kControlLookup:
      return access.Text() != entry._Origen;
    case kControlItems:
    case kControlRadio:
      return std::to_string(access.ItemIndex()) != entry._Origen;
    case kControlCheck:
      return (access.Checked() ? "1" : "0") != entry._Origen;
    case kControlMemo:
      return access.Lines() != entry._OrigenMemo;
    case kControlPanel:
      return !entry._Origen.empty();
    default:
      return false;
  }
}

bool TRecordMover::IsModify() const {
  return std::any_of(controls_.begin(), controls_.end(),
                     [this](const TNewControl& entry) { return Bound(entry) && Changed(entry); });
}

// With including false, amounts and dates are written only if changed; text, lists and checks are
// written each time. With including true an amount left at its default is written too, since the
// new row has no earlier value to protect.
void TRecordMover::Store(bool including) {
  LocalListaImage.clear();
  const std::vector<TBinding>& bindings = Bindings();
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    TNewControl& entry = controls_[i];
    if (!Bound(entry)) continue;
    nuxtor::TField* field = bindings[i].Field;
    if (field == nullptr) continue;
    // Invariant 2: what could not be shown is kept as stored.
    if (entry.LoadFailed && !Changed(entry)) continue;
    // An amount or date the user left alone keeps its stored value: the edit
    // shows the company's decimals and no time of day, so writing its text
    // back would round a four-decimal balance or exchange rate, or drop a
    // timestamp's time, on every save.
    if (!including && (entry._Tipo == kControlNumber || entry._Tipo == kControlDate) && !Changed(entry)) continue;
    StoreEntry(entry, *field, bindings[i].Percent, including);
  }
}

// Checks only the control types whose text can be left empty, and stops at the first one found. It
// reads the controls and writes nothing, so it can be called before Store.
bool TRecordMover::RequiredFilled() const {
  const std::vector<TBinding>& bindings = Bindings();
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    const TNewControl& entry = controls_[i];
    const nuxtor::TField* field = bindings[i].Field;
    if (!Bound(entry) || field == nullptr || !field->Required()) continue;
    if (entry._Tipo != kControlText && entry._Tipo != kControlDate && entry._Tipo != kControlLookup) continue;
    if (entry.Access->Text().empty()) return false;
  }
  return true;
}

// Runs in a fixed order: refuse text that cannot be stored, build the value, write it, then check
// that a required field is not empty. Each refusal calls cancel_insert first when a record is
// being added, and then throws, so the controls after this one are not written.
void TRecordMover::StoreEntry(TNewControl& entry, nuxtor::TField& field, nuxtor::TField* percent, bool including) {
  TControlAccess& access = *entry.Access;
  const std::string caption = entry.LabelCapt.empty() ? entry.InfoName : entry.LabelCapt;
  // A text the field cannot hold is refused whole: the conversion below
  // would otherwise leave the field empty and the save report success.
  if (IsTextField(field) && (entry._Tipo == kControlText || entry._Tipo == kControlDate || entry._Tipo == kControlMemo)) {
    const std::string text = entry._Tipo == kControlMemo ? JoinLines(access.Lines()) : access.Text();
    const std::string character = UnstorableCharacter(text);
    if (!character.empty()) {
      if (including && Hooks.cancel_insert) Hooks.cancel_insert();
      throw ErrorMessages("El campo " + caption + " no admite el carácter '" + character + "'.");
    }
  }
  std::string value;
  switch (entry._Tipo) {
    case kControlText:
    case kControlDate:
      value = access.Text();
      break;
    case kControlNumber: {
      value = SinMiles(access.Text(), decimal_separator_);
      if (percent != nullptr) {
        try {
          // The sign in the control decides the companion flag: "5%" sets it and "5" clears it. A
          // failure here is ignored and the amount is still stored.
          percent->SetAsBoolean(access.Text().find('%') != std::string::npos);
        } catch (const std::exception&) {
        }
      }
      break;
    }
    case kControlItems:
    case kControlRadio: {
      const int index = access.ItemIndex();
      // Only a radio group with a valid selection passes its caption on; with nothing selected the
      // index is -1 and the text is empty.
      const std::string text = index >= 0 && entry._Tipo == kControlRadio &&
                                       static_cast<std::size_t>(index) < entry.Items.size()
                                   ? entry.Items[static_cast<std::size_t>(index)]
                                   : std::string();
      value = std::to_string(index);
      // The counterpart of real_index in LoadEntry: what one maps from stored value to position,
      // the other has to map back, or a save would change an untouched field.
      if (Hooks.value_campo) Hooks.value_campo(index, entry.NameCampo, value, text);
      break;
    }
    case kControlMemo:
      field.SetAsString(JoinLines(access.Lines()));
      break;
    case kControlCheck:
      value = access.Checked() ? "1" : "0";
      break;
    case kControlLookup:
      // An emptied lookup stores an empty key, whatever key the control may still report.
      value = access.Text().empty() ? std::string() : access.LookupKey();
      break;
    case kControlPanel: {
      const bool to_files = Hooks.pictures_to_files && Hooks.pictures_to_files();
      if (to_files) {
        // The BLOB is emptied because LoadEntry looks for a file only when it holds no bytes. The
        // list entry pairs field and control, as in "FOTO,Image1".
        WriteBlob(field, {});
        LocalListaImage.push_back(entry.NameCampo + "," + entry.Name);
      } else {
        // Written as BMP whatever the source format, in keeping with the ".Bmp" extension
        // LoadEntry gives to pictures read from the BLOB.
        WriteBlob(field, PictureAsBmp(access.Picture()));
      }
      return;
    }
    default:
      return;
  }
  // A number the field cannot hold (too large for a small integer, beyond
  // the amounts' range) is refused like a text: left empty, the save would
  // report success and the setting or amount would be lost.
  if (entry._Tipo != kControlMemo && !TextToField(field, value) && entry._Tipo == kControlNumber && !value.empty()) {
    if (including && Hooks.cancel_insert) Hooks.cancel_insert();
    throw ErrorMessages("El campo " + caption + " debe contener un dato válido.");
  }
  // Tests the field after the write, so it catches both an empty entry and a date whose conversion
  // failed and left the field cleared.
  if (!field.Required() || !field.AsString().empty()) return;
  if (including && Hooks.cancel_insert) Hooks.cancel_insert();
  throw ErrorMessages("El campo " + caption + " debe contener un dato válido.");
}

// Returns false when the value could not be converted, with the field cleared in that case. The
// caller decides whether that is an error.
bool TRecordMover::TextToField(nuxtor::TField& field, const std::string& value) const {
  try {
    if (IsTextField(field)) {
      field.SetAsString(value);
      return true;
    }
    switch (field.DataType()) {
      case nuxtor::ftSmallint:
      case nuxtor::ftInteger:
      case nuxtor::ftWord:
      case nuxtor::ftLargeint:
        // Throws for an empty text, for one that does not start with a number and for one beyond
        // the range of int; the handler below clears the field.
        field.SetAsInteger(std::stoi(value));
        break;
      case nuxtor::ftBoolean:
        field.SetAsBoolean(value == "1" || value == "True" || value == "true");
        break;
      case nuxtor::ftFloat:
      case nuxtor::ftCurrency:
      case nuxtor::ftBCD:
      case nuxtor::ftFMTBcd: {
        Currency amount;
        // TryParse reports failure by its result, so the throw sends it down the same path as the
        // conversions that raise.
        if (!Currency::TryParse(value, amount, decimal_separator_)) throw std::invalid_argument(value);
        field.SetAsCurrency(amount);
        break;
      }
      case nuxtor::ftDate:
      case nuxtor::ftTime:
      case nuxtor::ftDateTime: {
        TDateTime date;
        if (!TryStrToDate(value, date)) throw std::invalid_argument(value);
        field.SetAsDateTime(date);
        break;
      }
      default:
        break;
    }
  } catch (const std::exception&) {
    field.Clear();
    return false;
  }
  return true;
}

// Goes over every control that has an accessor, bound to a field or not, and works on what is
// shown without touching the table.
void TRecordMover::ReviewNumberDate(const std::string& caption) {
  static const TKelvoNumberObject kDefaultRange;
  for (TNewControl& entry : controls_) {
    if (entry.Access == nullptr) continue;
    TControlAccess& access = *entry.Access;
    if (entry._Tipo == kControlNumber) {
      try {
        const TKelvoNumberObject* range = access.NumberRange();
        const Currency minimum = (range != nullptr ? *range : kDefaultRange).MinValor();
        if (access.Text().empty()) access.SetText("0");
        // An empty amount has just become "0", so with a minimum of 1 it ends as 1. Only the lower
        // bound is applied here.
        if (minimum > Amount(access.Text())) access.SetAmount(minimum, false);
      } catch (const std::exception&) {
        // Reported for the one control, and the loop continues with the next.
        DisplayDebugMessage(caption, 5);
      }
    } else if (entry._Tipo == kControlDate) {
      static const TKelvoDateObject kNoBounds;
      const TKelvoDateObject* range = access.DateRange();
      // A date control without bounds of its own still goes through DateExitText, with a default
      // object in their place.
      access.SetText(DateExitText(access.Text(), range != nullptr ? *range : kNoBounds));
    }
  }
}
