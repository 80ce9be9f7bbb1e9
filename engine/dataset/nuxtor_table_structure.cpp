// TNUXTORTable: the table's structure and its files. The component turns
// its definition collections into the engine's definitions and hands them,
// with the table settings, to a cursor, which does the work.
#include <algorithm>
#include <cstring>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/full_text_words.h"
#include "engine/dataset/nuxtor_table.h"
#include "engine/dataset/streams.h"
#include "engine/storage/ansi_codec.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_header.h"
#include "engine/storage/data_table.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/engine_file.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/locale_collation.h"
#include "engine/storage/table_replacement.h"
#include "engine/storage/text_helpers.h"

namespace nuxtor {

namespace {

// Key field numbers for two names that need no entry in the field definitions. KeyFieldNumber
// hands them out, so they end up in KeyFields next to ordinary field numbers.
constexpr uint16_t kRecordIDNumber = 65535;
constexpr uint16_t kRecordHashNumber = 65534;

// The Windows-1252 form of `text`, cut to `limit` characters.
std::string Cut(std::string_view text, size_t limit) {
  // Converted first and cut second, so the limit counts single-byte characters and the cut can't
  // split a multi-byte UTF-8 sequence. A longer text loses its tail without an error: a
  // 70-character field name cut to 60 keeps its first 60 characters.
  std::string ansi = Utf8ToAnsi(text);
  if (ansi.size() > limit) ansi.resize(limit);
  return ansi;
}


// Compares char by char after upper-casing, so "City" equals "CITY". Texts of different length are
// unequal at once, which also keeps std::equal from reading past the end of `b`.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return UpperCaseChar(x) == UpperCaseChar(y);
         });
}

// The two reserved names are tested before the definitions are searched, so a defined field called
// RecordID or RecordHash, in whatever case, would not be reached through a key. The other names
// yield the FieldNo of their definition, so fields must have their final numbers before an index
// is encoded.
uint16_t KeyFieldNumber(const std::string& name, const TNUXTORFieldDefs& fields) {
  if (SameName(name, "RecordID")) return kRecordIDNumber;
  if (SameName(name, "RecordHash")) return kRecordHashNumber;
  return static_cast<uint16_t>(fields.Find(name)->FieldNo());
}

}  // namespace

void EncodeFieldDefinition(const TNUXTORFieldDef& definition, TFieldDefinition& encoded) {
  // Starts from a default definition, so what a case below doesn't set keeps its default instead
  // of a value left in the caller's slot.
  encoded = TFieldDefinition();
  encoded.FieldNum = static_cast<uint16_t>(definition.FieldNo());
  encoded.FieldName = Cut(definition.Name(), 60);
  const TFieldType type = definition.DataType();
  encoded.DataType = FldTypeMap[type];
  encoded.SubType = static_cast<uint8_t>(FldSubTypeMap[type]);
  // What Size means depends on the type. For the string and byte types it is the length; for ftBCD
  // it is the number of decimals and Length stays at its default; ftGuid ignores it and takes a
  // fixed length. Types under `default` pass on neither, so a Size given for them has no effect
  // here.
  switch (type) {
    case ftString:
    case ftBytes:
    case ftVarBytes:
    case ftFixedChar:
    case ftWideString:
      encoded.Length = static_cast<uint16_t>(definition.Size());
      break;
    case ftGuid:
      encoded.Length = 38;
      break;
    case ftBCD:
      encoded.Decimals = static_cast<uint8_t>(definition.Size());
      break;
    default:
      break;
  }
  encoded.Required = definition.Required();
  encoded.CharCase = static_cast<uint8_t>(definition.CharCase());
  encoded.Compression = definition.Compression();
  encoded.Default = Cut(definition.DefaultValue(), 100);
  encoded.Minimum = Cut(definition.MinValue(), 100);
  encoded.Maximum = Cut(definition.MaxValue(), 100);
  encoded.Description = Cut(definition.Description(), 100);
}

// Turns one index definition into the engine's form, with key fields as numbers instead of names.
// ixPrimary is not recorded in the result: BuildCreateParams expresses it by the array position
// and AddIndex by the cursor method it calls.
void EncodeIndexDefinition(const TNUXTORIndexDef& definition, const TNUXTORFieldDefs& fields,
                           TIndexDefinition& encoded) {
  encoded = TIndexDefinition();
  encoded.IndexName = Cut(definition.Name(), 60);
  const TIndexOptions options = definition.Options();
  encoded.KeyDescending = options.Contains(ixDescending);
  encoded.KeyCaseInsensitive = options.Contains(ixCaseInsensitive);
  encoded.KeyUnique = options.Contains(ixUnique);
  std::vector<std::string> names = SplitNameList(definition.Fields());
  // Names past kMaxKeyFields are dropped here without an error, which also keeps the loop below
  // inside the fixed KeyFields and KeyDescendingFields arrays.
  if (names.size() > kMaxKeyFields) names.resize(kMaxKeyFields);
  const std::vector<std::string> descending = SplitNameList(definition.DescFields());
  encoded.KeyFieldCount = static_cast<uint8_t>(names.size());
  // Direction is held per key field, matched by name and not by position. With key fields City and
  // Name and the descending list "name", KeyDescendingFields becomes false, true. A descending
  // name that is not a key field matches nothing and is ignored.
  for (size_t i = 0; i < names.size(); ++i) {
    encoded.KeyFields[i] = KeyFieldNumber(names[i], fields);
    encoded.KeyDescendingFields[i] =
        std::any_of(descending.begin(), descending.end(), [&](const std::string& d) { return SameName(d, names[i]); });
  }
  encoded.KeyCompressionType = static_cast<uint8_t>(definition.Compression());
  encoded.NoKeyStatistics = definition.NoKeyStatistics();
}

// ---- Cursors and database flags ---------------------------------------------------

std::unique_ptr<TDataCursor> TNUXTORTable::GetTempCursor(bool exclusive, bool open) {
  // The cursor gets the table's name, read-only setting and the requested exclusive mode; with
  // `open` false the caller receives it configured but not opened. The name check comes first, so
  // an unnamed table fails with a dataset error before a cursor exists. Callers that must write
  // whatever FReadOnly says override it on the result.
  if (FTableName.empty()) DatabaseErrorFmt(kMissingTableNameText, {}, this);
  auto cursor = std::make_unique<TDataCursor>(DBHandle());
  cursor->SetTableName(Utf8ToAnsi(FTableName));
  cursor->SetReadOnly(FReadOnly);
  cursor->SetExclusive(exclusive);
  if (open) cursor->OpenCursor();
  return cursor;
}

template <typename Work>
auto TNUXTORTable::WithDBFlag(int32_t flag, Work&& work) {
  // Remembers whether the flag was already set. Nested calls with the same flag are then harmless
  // to each other: just the outermost one, which found it clear, clears it again.
  const bool held = DBFlag(flag);
  SetDBFlag(flag, true);
  struct TRelease {
    TNUXTORTable& table;
    int32_t flag;
    bool held;
    // Runs after the value of `work` has been computed, and also when `work` throws. An exception
    // from clearing the flag is handed to InternalHandleException, because one leaving a
    // destructor would end the program.
    ~TRelease() {
      if (held) return;
      try {
        table.SetDBFlag(flag, false);
      } catch (...) {
        table.InternalHandleException();
      }
    }
  } release{*this, flag, held};
  return work();
}

template <typename Work>
auto TNUXTORTable::WithCursor(int32_t flag, bool exclusive, bool open, Work&& work) {
  // Runs `work` on the table's own cursor if there is one, else on a temporary one. The second
  // argument tells `work` which it got: with true it must look after the dataset's buffers and
  // position, with false there is no view to keep in step. `exclusive` and `open` matter just for
  // the temporary cursor; an existing handle is used in the mode it already has.
  return WithDBFlag(flag, [&] {
    if (FHandle != nullptr) return work(*FHandle, true);
    // A temporary cursor closes and frees itself on every path.
    std::unique_ptr<TDataCursor> cursor = GetTempCursor(exclusive, open);
    // Declared after `cursor`, so it is destroyed first: the cursor is closed while it still
    // exists and freed afterwards. The result of `work` is already made by then, so a failing
    // close can't lose it.
    struct TClose {
      TDataCursor& cursor;
      ~TClose() {
        try {
          cursor.CloseCursor();
        } catch (...) {
          // Closing a cursor that did the work only releases what it held.
        }
      }
    } close{*cursor};
    return work(*cursor, false);
  });
}

// ---- Loading definitions ------------------------------------------------------------

void TNUXTORTable::DefChanged(TDefCollection& collection) {
  // FStoreDefs records that the definitions were changed by hand. Code that fills or renumbers
  // them itself raises FLoadingDefs first, otherwise a mere load would count as such a change. The
  // inherited handler is told in both cases.
  if (!FLoadingDefs && (&collection == &FNUXTORFieldDefs || &collection == &FIndexDefs)) FStoreDefs = true;
  TNUXTORDBDataSet::DefChanged(collection);
}

void TNUXTORTable::FillNUXTORFieldDefs(TDataCursor& cursor) {
  // The earlier value is put back, not a plain false, so a caller that is itself loading stays in
  // that state. The restore happens on leaving the method, after EndUpdate, so changes announced
  // by EndUpdate still count as loading.
  const bool was_loading = FLoadingDefs;
  FLoadingDefs = true;
  struct TRestore {
    bool& flag;
    bool value;
    ~TRestore() { flag = value; }
  } restore{FLoadingDefs, was_loading};
  FNUXTORFieldDefs.BeginUpdate();
  FNUXTORFieldDefs.Clear();
  try {
    for (int32_t position = 1; position <= cursor.GetFieldCount(); ++position) {
      const TFieldDefinition& definition = cursor.GetFieldDefinition(position);
      // Hidden fields get no definition, so the collection can hold fewer entries than the cursor
      // has fields. An entry's index is therefore no substitute for its field number.
      if (definition.Hidden) continue;
      int32_t field_no = 0;
      std::string name, default_value, min_value, max_value, description;
      TFieldType data_type = ftUnknown;
      int32_t size = 0;
      bool required = false;
      TFieldCharCase char_case = fcNoChange;
      uint8_t compression = 0;
      DecodeFieldDefinition(definition, field_no, name, data_type, size, required, default_value, min_value,
                            max_value, description, char_case, compression);
      FNUXTORFieldDefs.Add(field_no, name, data_type, size, required, default_value, min_value, max_value,
                           description, char_case, compression);
    }
  } catch (...) {
    // Balances BeginUpdate on the failing path. The collection may then be only partly filled, and
    // SetUpdated(true) below is not reached, so this load doesn't mark it as current.
    FNUXTORFieldDefs.EndUpdate();
    throw;
  }
  FNUXTORFieldDefs.EndUpdate();
  FNUXTORFieldDefs.SetUpdated(true);
}

void TNUXTORTable::InitFieldDefs() {
  // Checked here as well as in GetTempCursor, so that an unnamed table is refused before the
  // inherited call does its part.
  if (FTableName.empty()) DatabaseErrorFmt(kMissingTableNameText, {}, this);
  TNUXTORDBDataSet::InitFieldDefs();
  WithCursor(4, false, true, [&](TDataCursor& cursor, bool) { FillNUXTORFieldDefs(cursor); });
}

void TNUXTORTable::UpdateIndexDefs() {
  // Repeated calls cost nothing while the list is marked current. Methods that change the indexes
  // or the table's files therefore call SetUpdated(false), and the next call here reads them
  // again.
  if (FIndexDefs.Updated()) return;
  WithCursor(5, false, true, [&](TDataCursor& cursor, bool) {
    if (!FNUXTORFieldDefs.Updated()) FillNUXTORFieldDefs(cursor);
    FillIndexDefs(cursor);
  });
}

// ---- Creating and restructuring --------------------------------------------------------

void TNUXTORTable::CheckForEmptyFieldDefs() {
  // Fills an empty definition list from the next best source: first the dataset's field objects,
  // then, if those gave nothing, the general FieldDefs. Existing definitions are left alone.
  // CreateTable calls this before BuildCreateParams, which reads nothing but FNUXTORFieldDefs.
  if (FNUXTORFieldDefs.Count() != 0) return;
  const bool was_loading = FLoadingDefs;
  FLoadingDefs = true;
  struct TRestore {
    bool& flag;
    bool value;
    ~TRestore() { flag = value; }
  } restore{FLoadingDefs, was_loading};
  for (TField* field : Fields()) {
    // Just fields with stored data become columns; calculated and lookup fields have no place in
    // the table file.
    if (field->FieldKind() != fkData) continue;
    FNUXTORFieldDefs.Add(field->FieldNo(), field->FieldName(), field->DataType(), field->Size(), field->Required());
  }
  if (FNUXTORFieldDefs.Count() != 0) return;
  for (int32_t i = 0; i < FieldDefs().Count(); ++i) {
    const TFieldDef* definition = FieldDefs().Items(i);
    FNUXTORFieldDefs.Add(definition->FieldNo(), definition->Name(), definition->DataType(), definition->Size(),
                         definition->Required());
  }
}

TTableCreateParams TNUXTORTable::BuildCreateParams(const TNUXTORTableSettings& settings, bool alter) {
  // Limits of the table's layout (field and index counts, one primary
  // index) are refused before the cursor is called, never cut silently.
  if (FNUXTORFieldDefs.Count() > kMaxTableFieldDefs) DatabaseErrorFmt(kTooManyFieldDefsText, {}, this);
  // A list of pointers is sorted instead of the collection, so FIndexDefs keeps the order its
  // owner gave it.
  std::vector<TNUXTORIndexDef*> indexes;
  for (int32_t i = 0; i < FIndexDefs.Count(); ++i) indexes.push_back(FIndexDefs.Items(i));
  const auto primary_count = std::count_if(indexes.begin(), indexes.end(),
                                           [](TNUXTORIndexDef* d) { return d->Options().Contains(ixPrimary); });
  if (primary_count > 1) DatabaseErrorFmt(kOnePrimaryIndexText, {}, this);
  // The primary index goes first, the others follow in their order.
  std::stable_partition(indexes.begin(), indexes.end(),
                        [](TNUXTORIndexDef* d) { return d->Options().Contains(ixPrimary); });
  const bool has_primary = primary_count == 1;
  // The primary index has its own slot and doesn't count against the limit for secondary ones:
  // with one primary among five definitions, four are counted.
  const size_t secondary = indexes.size() - (has_primary ? 1 : 0);
  if (secondary > static_cast<size_t>(kMaxSecondaryIndexDefs)) DatabaseErrorFmt(kTooManyIndexDefsText, {}, this);

  // Texts go in as Windows-1252, the form the engine stores; the description is also cut to 100
  // characters, while the password is converted but not cut.
  TTableCreateParams params;
  params.NewLocaleID = settings.LocaleID;
  params.NewUserMajorVersion = settings.UserMajorVersion;
  params.NewUserMinorVersion = settings.UserMinorVersion;
  params.NewEncrypted = settings.Encrypted;
  params.NewPassword = Utf8ToAnsi(settings.Password);
  params.NewDescription = Cut(settings.Description, 100);
  params.NewIndexPageSize = settings.IndexPageSize;
  params.NewBlobBlockSize = settings.BlobBlockSize;
  params.NewLastAutoIncID = settings.LastAutoIncValue;

  // Numbering: a new table numbers its fields by position; a restructure
  // keeps the numbers that carry the data and numbers new fields after the
  // highest.
  {
    // Renumbering changes the definitions in FNUXTORFieldDefs themselves, not copies. The loading
    // flag keeps DefChanged from taking that for an edit by the user.
    const bool was_loading = FLoadingDefs;
    FLoadingDefs = true;
    struct TRestore {
      bool& flag;
      bool value;
      ~TRestore() { flag = value; }
    } restore{FLoadingDefs, was_loading};
    int32_t highest = 0;
    for (int32_t i = 0; i < FNUXTORFieldDefs.Count(); ++i)
      highest = std::max(highest, FNUXTORFieldDefs.Items(i)->FieldNo());
    // With numbers 1, 4, 0, 0 a restructure has 4 as the highest and gives the two new fields 5
    // and 6; creating a table from the same list numbers them 1 to 4. This must come before the
    // encoding below, since both encoders read FieldNo.
    for (int32_t i = 0; i < FNUXTORFieldDefs.Count(); ++i) {
      TNUXTORFieldDef* definition = FNUXTORFieldDefs.Items(i);
      if (!alter) definition->SetFieldNo(i + 1);
      else if (definition->FieldNo() == 0) definition->SetFieldNo(++highest);
    }
  }
  params.FieldDefinitions.resize(static_cast<size_t>(FNUXTORFieldDefs.Count()));
  for (int32_t i = 0; i < FNUXTORFieldDefs.Count(); ++i)
    EncodeFieldDefinition(*FNUXTORFieldDefs.Items(i), params.FieldDefinitions[static_cast<size_t>(i)]);

  // Position 0 the primary (all zero when none is defined), then the
  // secondary ones, and the full-text index at 31.
  int32_t position = has_primary ? 0 : 1;
  // The partition above put the primary index at the front, so it takes position 0 and the rest
  // follow from 1. Without a primary the count starts at 1, and position 0 is left untouched.
  for (TNUXTORIndexDef* definition : indexes)
    EncodeIndexDefinition(*definition, FNUXTORFieldDefs, params.IndexDefinitions[static_cast<size_t>(position++)]);
  // Counts the secondary indexes alone. A primary and two others give 2, stored at positions 1 and
  // 2; neither the primary nor the full-text index is included.
  params.NumberOfIndexes = static_cast<int32_t>(secondary);
  // The full-text index is not part of FIndexDefs: its field list comes from the settings. A local
  // definition carries that list through the same encoder as the others, so its field names are
  // resolved to numbers in the same way.
  TNUXTORIndexDef text_index(nullptr, kTextIndexName, settings.TextIndexFields, {}, {}, icFull, true);
  EncodeIndexDefinition(text_index, FNUXTORFieldDefs, params.IndexDefinitions[kFullTextIndexPos]);
  return params;
}

void TNUXTORTable::CreateTable(const TNUXTORTableSettings& settings) {
  CheckInactive();
  if (FTableName.empty()) DatabaseErrorFmt(kMissingTableNameText, {}, this);
  // Has to run before the parameters are built, so that a table described just by field objects or
  // FieldDefs still gets its columns.
  CheckForEmptyFieldDefs();
  WithDBFlag(3, [&] {
    // Built by hand instead of by GetTempCursor, with read-only off whatever FReadOnly says, since
    // the table's files are about to be written.
    auto cursor = std::make_unique<TDataCursor>(DBHandle());
    cursor->SetTableName(Utf8ToAnsi(FTableName));
    cursor->SetReadOnly(false);
    cursor->SetExclusive(true);
    TTableCreateParams params = BuildCreateParams(settings, false);
    // True if the settings bring a stop word list or either character set. Only then does the
    // SetTextIndexParams step run. A StopWords pointer to an empty list counts as given; nullptr
    // doesn't.
    const bool text_params = settings.StopWords != nullptr || !settings.SpaceChars.empty() ||
                             !settings.IncludeChars.empty();
    cursor->CreateTable(params, false, text_params);
    if (text_params) {
      // The stop words and character sets go into the new index file.
      try {
        cursor->SetTextIndexParams(settings.StopWords, StringToCharSet(Utf8ToAnsi(settings.SpaceChars)),
                                   StringToCharSet(Utf8ToAnsi(settings.IncludeChars)));
      } catch (...) {
        // The cursor is closed before the exception goes on. The table was created by the earlier
        // call and is not removed here, so a failure at this point is not the same as no table.
        cursor->CloseCursor();
        throw;
      }
      cursor->CloseCursor();
    }
  });
  // Reached just when everything succeeded. The lists are marked out of date, so their next update
  // reads what the new table really holds.
  FIndexDefs.SetUpdated(false);
  FieldDefs().SetUpdated(false);
}

namespace {

// The cursor's callbacks with the table as client: the texts as UTF-8,
// the handler called when assigned.
void DataLostRoutine(void* client, uint8_t cause, const std::string& context, bool& go_on, bool& stop_asking) {
  // `go_on` and `stop_asking` are references passed straight through, so what the handler writes
  // goes back to the cursor. Without a handler they keep the values the cursor set.
  auto& table = *static_cast<TNUXTORTable*>(client);
  if (table.OnDataLost) table.OnDataLost(table, cause, AnsiToUtf8(context), go_on, stop_asking);
}

// Client data for the two callbacks below. It points at the table's handlers instead of copying
// them, and the cursor is given its address, so the object must stay alive until the maintenance
// call returns.
struct TMaintenanceEvents {
  TNUXTORTable* Table;
  const TNUXTORTable::TSteppedProgressEvent* Progress;
  const TNUXTORTable::TLogEvent* Log;
};

void SteppedProgressRoutine(void* client, const std::string& text, uint16_t percent) {
  auto& events = *static_cast<TMaintenanceEvents*>(client);
  // Tested again at each call although the callback is installed only for an assigned handler: the
  // pointer leads to the live handler, which may have been cleared in the meantime, and calling an
  // empty std::function throws.
  if (*events.Progress) (*events.Progress)(*events.Table, AnsiToUtf8(text), percent);
}

void LogRoutine(void* client, const std::string& text) {
  auto& events = *static_cast<TMaintenanceEvents*>(client);
  if (*events.Log) (*events.Log)(*events.Table, AnsiToUtf8(text));
}

// Percent done for the length of one operation: asked of the cursor only
// while the handler is assigned, and taken back on every path (the cursor
// may be the table's own, which outlives the call).
class TProgressScope {
 public:
  TProgressScope(TDataCursor& cursor, TNUXTORTable& table, const TNUXTORTable::TProgressEvent& event)
      : FCursor(cursor), FTable(table), FEvent(event) {
    // The cursor receives the address of this very object as client, so the scope has to be a
    // named local that lives through the whole operation.
    if (FEvent) FCursor.SetProgressCallback(this, Routine);
  }
  ~TProgressScope() {
    if (FEvent) FCursor.SetProgressCallback(nullptr, nullptr);
  }
  // A copy would share the cursor, and its destructor would take the callback away while the first
  // scope still needed it.
  TProgressScope(const TProgressScope&) = delete;
  TProgressScope& operator=(const TProgressScope&) = delete;
  // Passed to the cursor's operation as its progress argument, so that the request for progress
  // and the installed callback come from the same test.
  bool Wanted() const { return static_cast<bool>(FEvent); }

 private:
  static void Routine(void* client, uint16_t percent) {
    auto& scope = *static_cast<TProgressScope*>(client);
    if (scope.FEvent) scope.FEvent(scope.FTable, percent);
  }
  TDataCursor& FCursor;
  TNUXTORTable& FTable;
  const TNUXTORTable::TProgressEvent& FEvent;
};

// Asks the cursor for progress and log lines only where a handler wants them.
void InstallMaintenanceEvents(TDataCursor& cursor, TMaintenanceEvents& events) {
  if (*events.Progress) cursor.SetSteppedProgressCallback(&events, SteppedProgressRoutine);
  if (*events.Log) cursor.SetLogCallback(&events, LogRoutine);
}

}  // namespace

void TNUXTORTable::AlterTable(const TNUXTORTableSettings& settings, bool suppress_backups) {
  CheckInactive();
  if (FTableName.empty()) DatabaseErrorFmt(kMissingTableNameText, {}, this);
  WithDBFlag(3, [&] {
    // Built before the cursor is made, so a broken limit is reported before any cursor work.
    // Unlike CreateTable, no definitions are borrowed from the field objects here:
    // FNUXTORFieldDefs must already describe the wanted structure.
    TTableCreateParams params = BuildCreateParams(settings, true);
    std::unique_ptr<TDataCursor> cursor = GetTempCursor(true, false);
    // Overrides the FReadOnly setting that GetTempCursor copied into the cursor; a restructure has
    // to write.
    cursor->SetReadOnly(false);
    if (OnDataLost) cursor->SetDataLostCallback(this, DataLostRoutine);
    const TProgressScope progress(*cursor, *this, OnAlterProgress);
    // Named locals because their addresses are passed below and must stay valid during the call.
    // An empty string in the settings is passed as nullptr instead of an empty set, so the cursor
    // can tell "not given" from a set.
    const TCharSet space = StringToCharSet(Utf8ToAnsi(settings.SpaceChars));
    const TCharSet include = StringToCharSet(Utf8ToAnsi(settings.IncludeChars));
    cursor->AlterTable(params, suppress_backups, progress.Wanted(), static_cast<bool>(OnDataLost), settings.StopWords,
                       settings.SpaceChars.empty() ? nullptr : &space,
                       settings.IncludeChars.empty() ? nullptr : &include);
  });
  FIndexDefs.SetUpdated(false);
  FieldDefs().SetUpdated(false);
}

// ---- Indexes ---------------------------------------------------------------------------

void TNUXTORTable::AddIndex(std::string_view name, std::string_view fields, TIndexOptions options,
                            std::string_view desc_fields, TIndexCompression compression, bool no_key_statistics) {
  TNUXTORFieldDefs& field_defs = FNUXTORFieldDefs;
  WithCursor(5, true, true, [&](TDataCursor& cursor, bool own) {
    // The encoder looks up field numbers in these definitions, so they are loaded from the same
    // cursor if they are not current.
    if (!FNUXTORFieldDefs.Updated()) FillNUXTORFieldDefs(cursor);
    // Descending without a list of descending fields: every key field is.
    std::string descending(desc_fields);
    // For the fields City and Name with ixDescending and no list, both names are copied over and
    // both key fields come out descending. If a list is given, it alone decides the direction of
    // each field.
    if (options.Contains(ixDescending) && descending.empty()) descending = std::string(fields);
    TNUXTORIndexDef definition(nullptr, name, fields, options, descending, compression, no_key_statistics);
    TIndexDefinition encoded;
    EncodeIndexDefinition(definition, field_defs, encoded);
    // On the table's own cursor a pending edit has to be settled before the index is built, and
    // the cursor is marked as moved because building may leave it on another record. Resync(0)
    // after the build brings the buffers back in line.
    if (own) {
      CheckBrowseMode();
      CursorPosChanged();
    }
    if (OnDataLost) cursor.SetDataLostCallback(this, DataLostRoutine);
    // Takes the data-lost callback back on every path, also after an exception. The table's own
    // cursor lives on after this call and would otherwise keep it.
    struct TForget {
      TDataCursor& cursor;
      ~TForget() { cursor.SetDataLostCallback(nullptr, nullptr); }
    } forget{cursor};
    const TProgressScope progress(cursor, *this, OnIndexProgress);
    if (options.Contains(ixPrimary)) cursor.AddPrimaryIndex(encoded);
    else cursor.AddSecondaryIndex(encoded);
    if (own) Resync(0);
  });
  FIndexDefs.SetUpdated(false);
}

void TNUXTORTable::DeleteIndex(std::string_view name) {
  WithCursor(5, true, true, [&](TDataCursor& cursor, bool own) {
    if (own) CheckBrowseMode();
    // Worked out before the delete, while FIndexName still names the active order. With
    // FFieldsIndex set, FIndexName holds a field list, not an index name, so it is not compared.
    // Both sides are converted to single-byte text, which lets SameName fold accented letters too.
    const bool current = own && !FFieldsIndex && SameName(Utf8ToAnsi(name), Utf8ToAnsi(FIndexName));
    cursor.DeleteIndex(Utf8ToAnsi(name));
    // The deleted order is gone: back to the primary one.
    if (current) ReturnToPrimaryOrder();
  });
  FIndexDefs.SetUpdated(false);
}

void TNUXTORTable::DeleteAllIndexes() {
  WithCursor(5, true, true, [&](TDataCursor& cursor, bool own) {
    if (own) CheckBrowseMode();
    cursor.DeleteAllIndexes();
    if (own) ReturnToPrimaryOrder();
  });
  FIndexDefs.SetUpdated(false);
}

void TNUXTORTable::ReturnToPrimaryOrder() {
  // The stored choice is cleared before the switch, so FIndexName and FFieldsIndex agree with the
  // order the cursor is given. This needs an open table; both callers reach it just when they work
  // on the table's own cursor.
  FIndexName.clear();
  FFieldsIndex = false;
  SwitchToIndex("");
  Resync(0);
}

// ---- Maintenance ----------------------------------------------------------------------------

void TNUXTORTable::EmptyTable() {
  WithCursor(3, true, true, [&](TDataCursor& cursor, bool own) {
    if (own) CheckBrowseMode();
    cursor.EmptyTable();
    // The order matters: the buffers still show deleted records, so they go first, then the cursor
    // is placed at the start, and last the linked controls are told to redraw from the now empty
    // table.
    if (own) {
      ClearBuffers();
      CursorPosChanged();
      FHandle->SetToBegin();
      DataEvent(deDataSetChange, 0);
    }
  });
}

void TNUXTORTable::DeleteTable() {
  // The table must be closed, so the work runs on a separate exclusive cursor instead of the
  // dataset's own handle. That cursor is a temporary object and is freed at the end of the
  // statement.
  CheckInactive();
  WithDBFlag(3, [&] { GetTempCursor(true, false)->DeleteTable(); });
}

void TNUXTORTable::RenameTable(std::string_view new_table_name) {
  CheckInactive();
  WithDBFlag(3, [&] {
    std::unique_ptr<TDataCursor> cursor = GetTempCursor(true, false);
    // The rename comes before any change to the component. If it throws, FTableName and the
    // definitions still describe the table under its old name.
    cursor->RenameTable(Utf8ToAnsi(new_table_name));
    // The cursor's normal form of the new name (no directory, no data
    // extension) becomes the table's.
    cursor->SetTableName(Utf8ToAnsi(new_table_name));
    FTableName = AnsiToUtf8(cursor->GetTableName());
    FNUXTORFieldDefs.SetUpdated(false);
    FIndexDefs.SetUpdated(false);
  });
}

void TNUXTORTable::CopyTable(std::string_view new_database_name, std::string_view new_table_name) {
  WithCursor(3, false, true, [&](TDataCursor& cursor, bool own) {
    if (own) {
      // The own cursor is first brought to the dataset's current record. Copying reads through the
      // same cursor and may move it, hence the CursorPosChanged afterwards.
      CheckBrowseMode();
      UpdateCursorPos();
    }
    const TProgressScope progress(cursor, *this, OnCopyProgress);
    cursor.CopyTable(Utf8ToAnsi(new_database_name), Utf8ToAnsi(new_table_name), true, progress.Wanted());
    if (own) CursorPosChanged();
  });
}

void TNUXTORTable::ReplaceWith(TNUXTORTable& copy) {
  // Both tables must be closed, and both carry the flag for the whole exchange, since the files of
  // each are involved. The two cursors are never opened here; they serve to work out directories,
  // table names and whether the data is remote.
  CheckInactive();
  copy.CheckInactive();
  WithDBFlag(3, [&] { copy.WithDBFlag(3, [&] {
    std::unique_ptr<TDataCursor> target = GetTempCursor(true, false);
    std::unique_ptr<TDataCursor> source = copy.GetTempCursor(true, false);
    // Replacement works on files directly, so a remote table on either side is refused before any
    // path is built.
    if (target->GetIsRemote() || source->GetIsRemote()) NUXTORError(NUXTOR_UNSUPPORTED);
    const TDataDirectory& into = *target->GetDataDirectory();
    const TDataDirectory& from = *source->GetDataDirectory();
    const TDataEngine& engine = *DataEngine();
    const std::string base = from.GetDirectory() + source->GetTableName();
    TReplacementFiles files{base + engine.DataExtension(), base + engine.IndexExtension(), ""};
    TEngineFile blob;
    // The blob file is optional, so it is looked for, while the data and index files are passed
    // unchecked. SetInMemory has to come before Exists, so that the search is made where the
    // source table lives. If there is none, files.Blob stays empty.
    blob.SetFileName(base + engine.BlobExtension());
    blob.SetInMemory(from.GetInMemory());
    if (blob.Exists()) files.Blob = blob.FileName();
    ReplaceTableFiles({into.GetDirectory(), target->GetTableName(), into.GetInMemory(),
                       target->GetProperDataDirectoryName()},
                      files, false);
  }); });
}

void TNUXTORTable::OptimizeTable(std::string_view index_name, bool suppress_backups) {
  CheckInactive();
  WithDBFlag(3, [&] {
    std::unique_ptr<TDataCursor> cursor = GetTempCursor(true, false);
    const TProgressScope progress(*cursor, *this, OnOptimizeProgress);
    cursor->OptimizeTable(Utf8ToAnsi(index_name), suppress_backups, progress.Wanted());
  });
}

bool TNUXTORTable::VerifyTable() {
  CheckInactive();
  return WithDBFlag(3, [&] {
    std::unique_ptr<TDataCursor> cursor = GetTempCursor(true, false);
    // Verification and repair share the cursor's RepairTable and differ in its first argument,
    // true here and false in RepairTable below. Each uses its own pair of handlers, so a program
    // can tell the two apart. The cursor's result is returned unchanged.
    TMaintenanceEvents events{this, &OnVerifyProgress, &OnVerifyLog};
    InstallMaintenanceEvents(*cursor, events);
    return cursor->RepairTable(true, false, false, false, static_cast<bool>(OnVerifyLog),
                               static_cast<bool>(OnVerifyProgress));
  });
}

bool TNUXTORTable::RepairTable(bool force_index_rebuild) {
  CheckInactive();
  return WithDBFlag(3, [&] {
    std::unique_ptr<TDataCursor> cursor = GetTempCursor(true, false);
    TMaintenanceEvents events{this, &OnRepairProgress, &OnRepairLog};
    InstallMaintenanceEvents(*cursor, events);
    return cursor->RepairTable(false, false, false, force_index_rebuild, static_cast<bool>(OnRepairLog),
                               static_cast<bool>(OnRepairProgress));
  });
}

// ---- Import, export and streams --------------------------------------------------------

void TNUXTORTable::ImportTable(std::string_view file_name, char delimiter, bool read_headers,
                               const std::vector<std::string>* field_names, std::string_view date_format,
                               std::string_view time_format, char decimal_separator) {
  // A longer list would lose its tail silently: refused before the cursor.
  if (!read_headers && field_names != nullptr && field_names->size() > static_cast<size_t>(kMaxTableFieldDefs))
    DatabaseErrorFmt(kTooManyTransferFieldsText, {}, this);
  // Done before the cursor is touched, so a pending edit is settled first and, if that fails,
  // nothing has been imported.
  if (Active()) CheckBrowseMode();
  WithCursor(3, false, true, [&](TDataCursor& cursor, bool own) {
    // Three cases: with `read_headers` the list stays empty and `field_names` is ignored; with a
    // given list, its names are used in their order; with nullptr, every field by position. A list
    // that is given but empty is not treated like nullptr: it reaches the cursor empty.
    std::vector<std::string> names;
    if (!read_headers && field_names != nullptr)
      for (const std::string& name : *field_names) names.push_back(Utf8ToAnsi(name));
    if (!read_headers && field_names == nullptr)
      for (int32_t position = 1; position <= cursor.GetFieldCount(); ++position)
        names.push_back(cursor.GetFieldDefinitionByPos(position).FieldName);
    // Records appended before a failure stay: the view shows them either way.
    struct TShowAppended {
      TNUXTORTable& table;
      bool own;
      ~TShowAppended() {
        if (!own) return;
        table.ClearBuffers();
        table.CursorPosChanged();
        table.FHandle->SetToBegin();
        table.DataEvent(deDataSetChange, 0);
      }
    } show{*this, own};
    const TProgressScope progress(cursor, *this, OnImportProgress);
    cursor.ImportTable(file_name, delimiter, names, Utf8ToAnsi(date_format), Utf8ToAnsi(time_format),
                       decimal_separator, read_headers, progress.Wanted());
  });
}

void TNUXTORTable::ExportTable(std::string_view file_name, char delimiter, bool write_headers,
                               const std::vector<std::string>* field_names, std::string_view date_format,
                               std::string_view time_format, char decimal_separator) {
  if (field_names != nullptr && field_names->size() > static_cast<size_t>(kMaxTableFieldDefs))
    DatabaseErrorFmt(kTooManyTransferFieldsText, {}, this);
  if (Active()) CheckBrowseMode();
  WithCursor(3, false, true, [&](TDataCursor& cursor, bool own) {
    if (own) UpdateCursorPos();
    // An unknown name is the engine's 9985 naming it; no list: every field.
    std::vector<std::string> names;
    if (field_names != nullptr)
      for (const std::string& name : *field_names) names.push_back(Utf8ToAnsi(name));
    else
      for (int32_t position = 1; position <= cursor.GetFieldCount(); ++position)
        names.push_back(cursor.GetFieldDefinitionByPos(position).FieldName);
    // Exporting reads through the table's own cursor. Marking it as moved in a destructor means
    // that a failed export, too, leaves the dataset aware that the cursor may stand elsewhere.
    struct TRestorePosition {
      TNUXTORTable& table;
      bool own;
      ~TRestorePosition() {
        if (own) table.CursorPosChanged();
      }
    } restore{*this, own};
    const TProgressScope progress(cursor, *this, OnExportProgress);
    cursor.ExportTable(file_name, delimiter, names, Utf8ToAnsi(date_format), Utf8ToAnsi(time_format),
                       decimal_separator, write_headers, progress.Wanted());
  });
}

void TNUXTORTable::LoadFromStream(TStream& stream) {
  if (Active()) CheckBrowseMode();
  // The image is the whole stream, wherever its position was left.
  stream.SetPosition(0);
  // Read completely before a cursor is used, so a stream that fails halfway leaves the table
  // untouched. The whole image is held in memory meanwhile.
  const std::vector<uint8_t> image = stream.ReadAll();
  WithCursor(3, false, true, [&](TDataCursor& cursor, bool own) {
    struct TShowLoaded {
      TNUXTORTable& table;
      bool own;
      ~TShowLoaded() {
        if (!own) return;
        table.ClearBuffers();
        table.CursorPosChanged();
        table.FHandle->SetToBegin();
        table.DataEvent(deDataSetChange, 0);
      }
    } show{*this, own};
    const TProgressScope progress(cursor, *this, OnLoadFromStreamProgress);
    cursor.LoadFromStream(image.data(), static_cast<int64_t>(image.size()), 0, progress.Wanted());
  });
}

void TNUXTORTable::SaveToStream(TStream& stream) {
  if (Active()) CheckBrowseMode();
  // Collected in memory outside the lambda, so that the stream is not touched until the cursor has
  // finished. If saving throws, the stream keeps its old content.
  std::vector<uint8_t> image;
  WithCursor(3, false, true, [&](TDataCursor& cursor, bool own) {
    if (own) UpdateCursorPos();
    struct TRestorePosition {
      TNUXTORTable& table;
      bool own;
      ~TRestorePosition() {
        if (own) table.CursorPosChanged();
      }
    } restore{*this, own};
    const TProgressScope progress(cursor, *this, OnSaveToStreamProgress);
    cursor.SaveToStream(image, 0, progress.Wanted());
  });
  // The image replaces what the stream held, only once it exists.
  stream.SetSize(0);
  stream.SetPosition(0);
  stream.WriteBuffer(image.data(), static_cast<int64_t>(image.size()));
}

void TNUXTORTable::UpgradeTable() {
  CheckInactive();
  WithDBFlag(3, [&] {
    std::unique_ptr<TDataCursor> cursor = GetTempCursor(true, false);
    TMaintenanceEvents events{this, &OnUpgradeProgress, &OnUpgradeLog};
    InstallMaintenanceEvents(*cursor, events);
    // Here progress comes before log, while the cursor's RepairTable takes log before progress.
    // Both are plain bools, so a swapped pair would compile without a word.
    cursor->UpgradeTable(static_cast<bool>(OnUpgradeProgress), static_cast<bool>(OnUpgradeLog));
  });
}

// ---- Header properties -------------------------------------------------------------------

std::string TNUXTORTable::VersionNum() {
  // The header getters pass `open` as false: a closed table is asked through a temporary cursor
  // that this code doesn't open first. An active table answers from its own cursor.
  return WithCursor(3, false, false, [&](TDataCursor& cursor, bool) { return cursor.GetVersionNum(); });
}

uint16_t TNUXTORTable::UserMajorVersion() {
  return WithCursor(3, false, false, [&](TDataCursor& cursor, bool) { return cursor.GetUserMajorVersion(); });
}

uint16_t TNUXTORTable::UserMinorVersion() {
  return WithCursor(3, false, false, [&](TDataCursor& cursor, bool) { return cursor.GetUserMinorVersion(); });
}

bool TNUXTORTable::Encrypted() {
  return WithCursor(3, false, false, [&](TDataCursor& cursor, bool) { return cursor.GetEncrypted(); });
}

std::string TNUXTORTable::Description() {
  return WithCursor(3, false, false,
                    [&](TDataCursor& cursor, bool) { return AnsiToUtf8(cursor.GetDescription()); });
}

double TNUXTORTable::LastUpdated() {
  return WithCursor(3, false, false, [&](TDataCursor& cursor, bool) { return cursor.GetLastUpdated(); });
}

int32_t TNUXTORTable::LastAutoIncValue() {
  return WithCursor(3, false, false, [&](TDataCursor& cursor, bool) { return cursor.GetLastAutoIncID(); });
}

TDataHeader TNUXTORTable::ReadDataHeader() {
  return WithCursor(3, false, false, [&](TDataCursor& cursor, bool) {
    TDataHeader header;
    // The cursor hands out the password along with the header. It stays in this local and is
    // dropped, so callers get the header alone.
    std::string password;
    cursor.GetDataHeader(header, password);
    return header;
  });
}

// Each of these three getters fetches the whole header anew. Code that needs several values does
// better to call ReadDataHeader once.
int32_t TNUXTORTable::LocaleID() { return ReadDataHeader().LocaleID; }

int32_t TNUXTORTable::IndexPageSize() { return ReadDataHeader().IndexPageSize; }

int32_t TNUXTORTable::BlobBlockSize() { return ReadDataHeader().BlobBlockSize; }

std::string TNUXTORTable::TextIndexFields() {
  return WithCursor(3, false, true, [&](TDataCursor& cursor, bool) {
    const TIndexDefinition& definition = cursor.GetIndexDefinition(kFullTextIndexPos);
    std::string fields;
    // Turns the key's field numbers back into names joined by ';', so a key of Title and Body
    // gives "Title;Body". A number outside 1 to the field count is skipped, and because the
    // separator is added just before a further name, a skipped one leaves no stray ';'.
    for (int32_t k = 0; k < definition.KeyFieldCount; ++k) {
      const uint16_t field_no = definition.KeyFields[static_cast<size_t>(k)];
      if (field_no < 1 || field_no > cursor.GetFieldCount()) continue;
      if (!fields.empty()) fields += ';';
      fields += AnsiToUtf8(cursor.GetFieldDefinition(field_no).FieldName);
    }
    return fields;
  });
}

const std::vector<std::string>& TNUXTORTable::TextIndexStopWords() {
  WithCursor(3, false, true, [&](TDataCursor& cursor, bool) {
    // The list is a member that each call refills, and the caller gets a reference to it: a list
    // obtained earlier changes with the next call, so copy it to keep it. It is cleared once a
    // cursor is at hand, so a failure to open one leaves the previous words in place.
    FTextIndexStopWords.clear();
    const TTextIndexParams& params = cursor.GetTextIndexParams();
    for (int32_t i = 0; i < params.StopWords.Count(); ++i)
      FTextIndexStopWords.push_back(AnsiToUtf8(params.StopWords.Strings(i)));
  });
  return FTextIndexStopWords;
}

std::string TNUXTORTable::TextIndexSpaceChars() {
  return WithCursor(3, false, true, [&](TDataCursor& cursor, bool) {
    // Rebuilt from a set, so the string need not match the one given in the settings: the original
    // order and repeated characters are not kept.
    return AnsiToUtf8(CharSetToString(cursor.GetTextIndexParams().SpaceChars));
  });
}

std::string TNUXTORTable::TextIndexIncludeChars() {
  return WithCursor(3, false, true, [&](TDataCursor& cursor, bool) {
    return AnsiToUtf8(CharSetToString(cursor.GetTextIndexParams().IncludeChars));
  });
}

}  // namespace nuxtor
