// The main listener's table requests: creating, altering, verifying and
// repairing, upgrading, emptying, deleting, renaming, optimising and
// copying a table, its indexes and full-text parameters, delimited text
// and stream images. Progress, log lines and data-loss questions go to the
// client as interim replies while the work runs.
#include <algorithm>
#include <limits>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/full_text_words.h"
#include "engine/remote/data_server.h"
#include "engine/remote/server_thread.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_table.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/field_definition.h"
#include "engine/storage/index_definition.h"

namespace nuxtor {

namespace {

// From this version on an index request ends with a data-loss flag; for an older client
// DoIndexRequest takes it as false and reads nothing.
constexpr int64_t kVersionIndexDataLoss = 42500;
// Below this version a stream request carries neither mode nor progress flag, and DoStreamRequest
// works with mode 0 and no progress.
constexpr int64_t kVersionStreamModes = 41700;
// Most fields a structure may carry.
constexpr int32_t kMaxStructureFields = 1024;
// The numbers tell the client which interim reply it got and so how to read it. They must stay
// distinct, also from the 3 that the statement requests use for progress with an abort answer.
constexpr uint16_t kCallbackProgress = 2;
constexpr uint16_t kCallbackSteppedProgress = 4;
constexpr uint16_t kCallbackLog = 5;
constexpr uint16_t kCallbackDataLost = 6;

}  // namespace

// ---- Interim callbacks of a cursor ---------------------------------------------------------

void TServerThread::SendProgressCallback(uint16_t percent) {
  // The last argument says whether an answer is awaited. Progress and log lines pass false and the
  // work goes on at once; AskDataLost passes true, because it can't go on without one.
  SendCallback(kCallbackProgress, [&] { FCodec.PackU16(percent); }, false);
}

void TServerThread::SendSteppedProgressCallback(const std::string& text, uint16_t percent) {
  SendCallback(
      kCallbackSteppedProgress,
      [&] {
        FCodec.PackString(text);
        FCodec.PackU16(percent);
      },
      false);
}

void TServerThread::SendLogCallback(const std::string& text) {
  SendCallback(kCallbackLog, [&] { FCodec.PackString(text); }, false);
}

// Sends the engine's present choices along with the question and replaces both with the client's
// answer, which comes back in the same order. The work stands still until then, as the caller
// needs go_on to decide about the data.
void TServerThread::AskDataLost(uint8_t cause, const std::string& context, bool& go_on, bool& stop_asking) {
  const bool answered = SendCallback(
      kCallbackDataLost,
      [&] {
        FCodec.PackU8(cause);
        FCodec.PackString(context);
        FCodec.PackBool(go_on);
        FCodec.PackBool(stop_asking);
      },
      true);
  if (!answered) {
    // No answer: nothing is lost without the client's say.
    go_on = false;
    // Keeps the engine from putting the same question again for each further loss when the client
    // has already failed to answer.
    stop_asking = true;
    return;
  }
  go_on = FCodec.UnpackBool();
  stop_asking = FCodec.UnpackBool();
}

// Ties the callbacks to a scope: the constructor installs the kinds asked for, the destructor
// clears them. The object holds a reference to the cursor and hands out the thread's address, so
// it must end before either of them does. Declare it as a named local; a temporary would clear the
// callbacks before the work begins.
TServerThread::TCursorCallbacks::TCursorCallbacks(TServerThread& thread, TDataCursor& cursor, bool progress,
                                                  bool stepped, bool log, bool data_lost)
    : FCursor(cursor) {
  if (progress) {
    cursor.SetProgressCallback(&thread, [](void* data, uint16_t percent) {
      static_cast<TServerThread*>(data)->SendProgressCallback(percent);
    });
  }
  if (stepped) {
    cursor.SetSteppedProgressCallback(&thread, [](void* data, const std::string& text, uint16_t percent) {
      static_cast<TServerThread*>(data)->SendSteppedProgressCallback(text, percent);
    });
  }
  if (log) {
    cursor.SetLogCallback(&thread, [](void* data, const std::string& text) {
      static_cast<TServerThread*>(data)->SendLogCallback(text);
    });
  }
  if (data_lost) {
    cursor.SetDataLostCallback(&thread, [](void* data, uint8_t cause, const std::string& context, bool& go_on,
                                           bool& stop_asking) {
      static_cast<TServerThread*>(data)->AskDataLost(cause, context, go_on, stop_asking);
    });
  }
}

// Clears all four, whichever were installed, and also runs when the work throws. The cursor stays
// in the session after the request, and a callback left on it would send interim replies during a
// later one.
TServerThread::TCursorCallbacks::~TCursorCallbacks() {
  FCursor.SetProgressCallback(nullptr, nullptr);
  FCursor.SetSteppedProgressCallback(nullptr, nullptr);
  FCursor.SetLogCallback(nullptr, nullptr);
  FCursor.SetDataLostCallback(nullptr, nullptr);
}

// ---- Structures ------------------------------------------------------------------------------

void TServerThread::UnpackTableParams(TTableCreateParams& params, bool& text_params_given,
                                      std::vector<std::string>& stop_words, bool& stop_words_given,
                                      TCharSet& space_chars, TCharSet& include_chars) {
  // These reads follow the wire's order and share one position in FCodec: leaving out or moving a
  // single one shifts everything after it, including the structure the callers read next.
  params.NewLocaleID = FCodec.UnpackI32();
  params.NewUserMajorVersion = FCodec.UnpackU16();
  params.NewUserMinorVersion = FCodec.UnpackU16();
  params.NewEncrypted = FCodec.UnpackBool();
  params.NewPassword = FCodec.UnpackText();
  params.NewDescription = FCodec.UnpackText();
  params.NewIndexPageSize = FCodec.UnpackI32();
  params.NewBlobBlockSize = FCodec.UnpackI32();
  params.NewLastAutoIncID = FCodec.UnpackI32();
  const int32_t count = FCodec.UnpackI32();
  // A count of -1 means that no list was sent, while 0 is a list that was sent empty. Callers need
  // the difference: the first leaves the stop words out of the change, the second passes an empty
  // list.
  stop_words_given = count != -1;
  if (stop_words_given) {
    CheckCount(count, 0, kMaxRemoteMessageSize);
    for (int32_t i = 0; i < count; ++i) stop_words.push_back(FCodec.UnpackText());
  }
  const std::string spaces = FCodec.UnpackText();
  const std::string includes = FCodec.UnpackText();
  space_chars = TextCharSet(spaces);
  include_chars = TextCharSet(includes);
  // One given part is enough. With a count of -1, no space characters and "-" as include
  // characters this is true while stop_words_given is false, so an alteration gets both character
  // sets, the space set from an empty text, but a null stop word list.
  text_params_given = stop_words_given || !spaces.empty() || !includes.empty();
}

// Fields come first, then the indexes, with the full-text index last. Each count goes through
// CheckCount before its loop, so a wrong number is caught before the reading and the growing of
// the lists start.
void TServerThread::UnpackTableStructure(TTableCreateParams& params) {
  const uint16_t field_count = FCodec.UnpackU16();
  CheckCount(field_count, kFieldDefinitionSize, kMaxStructureFields);
  std::vector<uint8_t> area(kFieldDefinitionSize);
  for (uint16_t i = 0; i < field_count; ++i) {
    UnpackExact(area.data(), area.size());
    params.FieldDefinitions.push_back(UnpackFieldDefinition(area.data(), TFieldPacking::Complete));
  }
  const uint8_t index_count = FCodec.UnpackU8();
  // Two more definitions follow than index_count says: one for position 0 and the full-text index.
  // A count of 3 means positions 0 to 3 in the loop and one more after it, 5 in all. Widening to
  // 64 bits comes before the addition.
  CheckCount(int64_t{index_count} + 2, kIndexDefinitionSize, kMaxSecondaryIndexes + 2);
  params.NumberOfIndexes = index_count;
  for (int32_t position = 0; position <= index_count; ++position) {
    UnpackExact(area.data(), area.size());
    params.IndexDefinitions[static_cast<size_t>(position)] = UnpackIndexDefinition(area.data());
  }
  UnpackExact(area.data(), area.size());
  // The full-text index has a fixed place in the array, apart from the counted positions, and
  // isn't part of NumberOfIndexes.
  params.IndexDefinitions[kFullTextIndexPos] = UnpackIndexDefinition(area.data());
}

// ---- Dispatch --------------------------------------------------------------------------------

bool TServerThread::DoTableRequest(uint16_t code) {
  // Only groups the codes by the handler that reads their fields; nothing is unpacked here, so a
  // code answered with false leaves the request as it was. Each handler tells its own codes apart
  // again, so a new code has to be added in both places.
  switch (code) {
    case 470: case 480: DoStructureRequest(code); return true;
    case 490: case 500: case 510: case 520: case 530: case 540: case 550: DoTableWork(code); return true;
    case 560: case 570: DoTransferRequest(code); return true;
    case 580: case 590: DoStreamRequest(code); return true;
    case 600: case 610: case 620: case 630: case 710: DoIndexRequest(code); return true;
    default:
      return false;
  }
}

// Creating (470) and altering (480) share the parameters and the structure, but their flags stand
// in different places: creating has one flag ahead of the parameters and one after them, altering
// has three after them. That is why each branch does its own unpacking.
void TServerThread::DoStructureRequest(uint16_t code) {
  TServerCursor& entry = CursorParam();
  TDataCursor& cursor = *entry.Cursor;
  TServerDatabase& database = DatabaseOf(entry);
  // Checked before the table name and the rest are read, so a refused request changes nothing on
  // the cursor.
  CheckRight(database, code == 470 ? drCreate : drAlter);
  cursor.SetTableName(FCodec.UnpackText());
  TTableCreateParams params;
  bool text_params = false;
  std::vector<std::string> stop_words;
  bool stop_words_given = false;
  TCharSet space_chars, include_chars;
  if (code == 470) {
    cursor.SetTemporary(FCodec.UnpackBool());
    UnpackTableParams(params, text_params, stop_words, stop_words_given, space_chars, include_chars);
    const bool overwrite = FCodec.UnpackBool();
    UnpackTableStructure(params);
    cursor.SetExclusive(true);
    cursor.SetReadOnly(false);
    cursor.CreateTable(params, overwrite, false);
  } else {
    UnpackTableParams(params, text_params, stop_words, stop_words_given, space_chars, include_chars);
    const bool suppress_backups = FCodec.UnpackBool();
    const bool send_progress = FCodec.UnpackBool();
    const bool send_data_lost = FCodec.UnpackBool();
    UnpackTableStructure(params);
    // Installed after the last field is read: a data-loss answer comes in through FCodec as well
    // and would otherwise mix with the request's own fields.
    TCursorCallbacks callbacks(*this, cursor, send_progress, false, false, send_data_lost);
    // A null pointer stands for a part the client didn't give. The two character sets go together
    // whenever any text parameter came, the stop words only when their list did.
    cursor.AlterTable(params, suppress_backups, send_progress, send_data_lost,
                      text_params && stop_words_given ? &stop_words : nullptr, text_params ? &space_chars : nullptr,
                      text_params ? &include_chars : nullptr);
  }
  BeginReply(0);
  EndReply();
}

// Each case checks its right first, then reads its fields, works and begins the reply; the
// EndReply after the switch closes it for all of them. A new case must therefore call BeginReply
// before its break, and must not call EndReply itself.
void TServerThread::DoTableWork(uint16_t code) {
  // Emptying and copying work on the open table, the rest on a table name.
  TServerCursor& entry = code == 510 || code == 550 ? OpenCursorParam() : CursorParam();
  TDataCursor& cursor = *entry.Cursor;
  TServerDatabase& database = DatabaseOf(entry);
  switch (code) {
    case 490: {
      CheckRight(database, drMaintain);
      cursor.SetTableName(FCodec.UnpackText());
      const bool verify_only = FCodec.UnpackBool();
      const bool fix_blob_signatures = FCodec.UnpackBool();
      const bool send_progress = FCodec.UnpackBool();
      const bool send_log = FCodec.UnpackBool();
      const bool force_index_rebuild = FCodec.UnpackBool();
      // Verifying and repairing report with a text beside the percentage, so the stepped callback
      // is installed and not the plain one. The case's braces end its life before EndReply.
      TCursorCallbacks callbacks(*this, cursor, false, send_progress, send_log, false);
      // The engine takes the log flag before the progress flag, the reverse of the order on the
      // wire and of UpgradeTable's arguments; both are bool, so the compiler wouldn't notice a
      // swap.
      const bool result =
          cursor.RepairTable(verify_only, fix_blob_signatures, false, force_index_rebuild, send_log, send_progress);
      BeginReply(0);
      FCodec.PackBool(result);
      break;
    }
    case 500: {
      CheckRight(database, drMaintain);
      cursor.SetTableName(FCodec.UnpackText());
      const bool send_progress = FCodec.UnpackBool();
      const bool send_log = FCodec.UnpackBool();
      TCursorCallbacks callbacks(*this, cursor, false, send_progress, send_log, false);
      cursor.UpgradeTable(send_progress, send_log);
      BeginReply(0);
      break;
    }
    case 510:
      CheckRight(database, drDelete);
      cursor.EmptyTable();
      // Set together with the cursor info packed below: after this reply the client knows where
      // the emptied table's cursor stands.
      entry.Synchronized = true;
      BeginReply(0);
      PackCursorInfo(cursor);
      break;
    case 520:
      CheckRight(database, drDrop);
      cursor.SetTableName(FCodec.UnpackText());
      cursor.DeleteTable();
      BeginReply(0);
      break;
    case 530: {
      CheckRight(database, drRename);
      cursor.SetTableName(FCodec.UnpackText());
      // The old name comes first on the wire and the new one second. Two statements keep the reads
      // in that order, which two arguments of one call wouldn't guarantee.
      cursor.RenameTable(FCodec.UnpackText());
      BeginReply(0);
      break;
    }
    case 540: {
      CheckRight(database, drMaintain);
      cursor.SetTableName(FCodec.UnpackText());
      const std::string index_name = FCodec.UnpackText();
      const bool suppress_backups = FCodec.UnpackBool();
      const bool send_progress = FCodec.UnpackBool();
      TCursorCallbacks callbacks(*this, cursor, send_progress, false, false, false);
      cursor.OptimizeTable(index_name, suppress_backups, send_progress);
      BeginReply(0);
      break;
    }
    default: {  // 550
      // This is the right on the source table's database; CopyDestination sees to the target's
      // below.
      CheckRight(database, drCreate);
      const std::string target = FCodec.UnpackText();
      const std::string new_name = FCodec.UnpackText();
      const bool copy_indexes = FCodec.UnpackBool();
      const bool send_progress = FCodec.UnpackBool();
      // The copy lands in a database of this session, with its rights.
      const std::string target_name = CopyDestination(target);
      TCursorCallbacks callbacks(*this, cursor, send_progress, false, false, false);
      cursor.CopyTable(target_name, new_name, copy_indexes, send_progress);
      BeginReply(0);
      PackCursorInfo(cursor);
      break;
    }
  }
  EndReply();
}

// Import (560) and export (570) have the same request and differ only in the right and the final
// call. Both can leave the cursor in another state, so both answer with its info.
void TServerThread::DoTransferRequest(uint16_t code) {
  TServerCursor& entry = OpenCursorParam();
  TDataCursor& cursor = *entry.Cursor;
  TServerDatabase& database = DatabaseOf(entry);
  // Only an import adds rows to the table, so only an import needs the right to insert.
  if (code == 560) CheckRight(database, drInsert);
  ApplyPosition(entry);
  const std::string path = ServerFilePath(database, FCodec.UnpackText());
  // Sent as 16 bits, of which the low byte is used: 0x002C gives a comma. The separator below is
  // treated the same way.
  const char delimiter = static_cast<char>(FCodec.UnpackU16() & 0xFF);
  const uint16_t column_count = FCodec.UnpackU16();
  CheckCount(column_count, kFieldDefinitionSize, kMaxStructureFields);
  std::vector<std::string> columns;
  std::vector<uint8_t> area(kFieldDefinitionSize);
  for (uint16_t i = 0; i < column_count; ++i) {
    UnpackExact(area.data(), area.size());
    // The columns arrive as full field definitions, but only the names are kept, in the client's
    // order; the engine gets no types or sizes from here.
    columns.push_back(UnpackFieldDefinition(area.data(), TFieldPacking::Complete).FieldName);
  }
  const std::string date_format = FCodec.UnpackText();
  const std::string time_format = FCodec.UnpackText();
  const char separator = static_cast<char>(FCodec.UnpackU16() & 0xFF);
  const bool headers = FCodec.UnpackBool();
  const bool send_progress = FCodec.UnpackBool();
  TCursorCallbacks callbacks(*this, cursor, send_progress, false, false, false);
  if (code == 560) {
    cursor.ImportTable(path, delimiter, columns, date_format, time_format, separator, headers, send_progress);
  } else {
    cursor.ExportTable(path, delimiter, columns, date_format, time_format, separator, headers, send_progress);
  }
  entry.Synchronized = true;
  BeginReply(0);
  PackCursorInfo(cursor);
  EndReply();
}

// Loading (580) sends the image in the request, saving (590) returns it in the reply, and one
// buffer serves both. The image stands ahead of the mode and the progress flag, so it has to be
// read first.
void TServerThread::DoStreamRequest(uint16_t code) {
  TServerCursor& entry = OpenCursorParam();
  TDataCursor& cursor = *entry.Cursor;
  TServerDatabase& database = DatabaseOf(entry);
  if (code == 580) CheckRight(database, drInsert);
  ApplyPosition(entry);
  std::vector<uint8_t> stream;
  if (code == 580) {
    const int32_t size = FCodec.UnpackI32();
    FCodec.UnpackBytes(stream);
    // The size is sent beside the bytes and must agree with them; a negative or different one ends
    // the request before the table is changed.
    if (size < 0 || static_cast<size_t>(size) != stream.size()) NUXTORError(NUXTOR_UNCOMPRESS);
  }
  uint8_t mode = 0;
  bool send_progress = false;
  if (FClientVersion >= kVersionStreamModes) {
    mode = FCodec.UnpackU8();
    send_progress = FCodec.UnpackBool();
  }
  TCursorCallbacks callbacks(*this, cursor, send_progress, false, false, false);
  if (code == 580) {
    // Cached-update errors (mode 2) are refused by the engine: it keeps none.
    cursor.LoadFromStream(stream.data(), static_cast<int64_t>(stream.size()), mode, send_progress);
  } else {
    cursor.SaveToStream(stream, mode, send_progress);
  }
  entry.Synchronized = true;
  BeginReply(0);
  if (code == 590) {
    // Saving puts the size and the image ahead of the cursor info. The size is needed because Pack
    // is given bare bytes, which don't show where the image ends.
    FCodec.PackI32(static_cast<int32_t>(stream.size()));
    FCodec.Pack(stream.data(), stream.size());
  }
  PackCursorInfo(cursor);
  EndReply();
}

void TServerThread::DoIndexRequest(uint16_t code) {
  TServerCursor& entry = OpenCursorParam();
  TDataCursor& cursor = *entry.Cursor;
  // Reading the full-text parameters changes nothing, so this code returns before the right check
  // and the positioning, and its reply carries no cursor info.
  if (code == 710) {
    const TTextIndexParams& params = cursor.GetTextIndexParams();
    BeginReply(0);
    FCodec.PackI32(params.StopWords.Count());
    for (int32_t i = 0; i < params.StopWords.Count(); ++i) FCodec.PackString(params.StopWords.Strings(i));
    FCodec.PackString(CharSetText(params.SpaceChars));
    FCodec.PackString(CharSetText(params.IncludeChars));
    EndReply();
    return;
  }
  TServerDatabase& database = DatabaseOf(entry);
  // Adding an index (600, 610) needs the right to create, removing one or all of them (620, 630)
  // the right to drop.
  CheckRight(database, code == 600 || code == 610 ? drCreate : drDrop);
  ApplyPosition(entry);
  if (code == 600 || code == 610) {
    std::vector<uint8_t> area(kIndexDefinitionSize);
    UnpackExact(area.data(), area.size());
    const TIndexDefinition definition = UnpackIndexDefinition(area.data());
    const bool send_progress = FCodec.UnpackBool();
    // The order of the test matters: for an older client `&&` stops before UnpackBool, so no field
    // is read that wasn't sent.
    const bool send_data_lost = FClientVersion >= kVersionIndexDataLoss && FCodec.UnpackBool();
    // Lives only in this branch, so the callbacks are gone before the common reply begins.
    // Deleting indexes installs none.
    TCursorCallbacks callbacks(*this, cursor, send_progress, false, false, send_data_lost);
    if (code == 600) {
      cursor.AddPrimaryIndex(definition);
    } else {
      cursor.AddSecondaryIndex(definition);
    }
  } else if (code == 620) {
    cursor.DeleteIndex(FCodec.UnpackText());
  } else {
    cursor.DeleteAllIndexes();
  }
  // Common end of the four changing codes. It is reached only when the engine call didn't throw,
  // so a failed change doesn't mark the cursor as synchronized.
  entry.Synchronized = true;
  BeginReply(0);
  PackCursorInfo(cursor);
  EndReply();
}

}  // namespace nuxtor
