// The administration requests of a remote session and the server-procedure
// call with its parameter blocks.
#include <algorithm>
#include <cstring>

#include "engine/storage/byte_order.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/remote_session.h"

namespace nuxtor {

namespace {

// Size of TDataLogRecord as request 1080 carries it, and its offsets.
constexpr size_t kLogRecordSize = 416;
constexpr size_t kMaxUserConnectionsDefault = 100;
// Width of each part of a schedule as it travels.
constexpr size_t kDaysWidth = 7;
constexpr size_t kMonthsWidth = 12;
// A BLOB slot: null flag, 4-byte length, 4-byte index into the BLOB copies.
constexpr size_t kBlobLengthOffset = 1;
constexpr size_t kBlobIndexOffset = 5;
constexpr size_t kBlobSlotSize = 9;

// Longer text is cut and shorter text is filled with zero bytes, so "101" in a width of 7 goes out
// as three characters and four zeros. The packed value thus has exactly the width its reader asks
// for.
void PackFixed(TRemoteCodec& codec, const std::string& text, size_t width) {
  std::string value = text.substr(0, width);
  value.resize(width, '\0');
  codec.Pack(value.data(), value.size());
}

void PackList(TRemoteCodec& codec, const TNameList& list) {
  codec.PackI32(static_cast<int32_t>(list.size()));
  for (const std::string& name : list) codec.PackString(name);
}

// Appends without clearing, so callers empty the list first. The count is tested before the loop:
// with 40 bytes left, 11 names are refused because at most 10 can fit.
void UnpackList(TRemoteCodec& codec, TNameList& list) {
  const int32_t count = codec.UnpackI32();
  // Each name takes at least its 4-byte length: a count past the reply is damage.
  if (count < 0 || count > codec.RemainingReplySize() / 4) NUXTORError(NUXTOR_UNCOMPRESS);
  for (int32_t i = 0; i < count; ++i) list.push_back(codec.UnpackText());
}

// The field order is the wire format for adding and modifying events, and GetRemoteEvent reads the
// same order back. LastRun is not sent; it comes only in the reply.
void PackEvent(TRemoteCodec& codec, const TServerEvent& value) {
  codec.PackString(value.Description);
  codec.PackU8(value.RunType);
  codec.PackDouble(value.StartDate);
  codec.PackDouble(value.EndDate);
  codec.PackDouble(value.StartTime);
  codec.PackDouble(value.EndTime);
  codec.PackU16(static_cast<uint16_t>(value.Interval));
  PackFixed(codec, value.Days, kDaysWidth);
  PackFixed(codec, value.DayOfMonth, 1);
  PackFixed(codec, value.DayOfWeek, 1);
  PackFixed(codec, value.Months, kMonthsWidth);
}

// The result keeps its full width, with any zero padding, so its size is `width` and not the
// length of the visible text.
std::string UnpackFixed(TRemoteCodec& codec, size_t width) {
  std::string value(width, '\0');
  codec.Unpack(value.data(), width);
  return value;
}

// The offsets follow one another without gaps once a short string is counted as a length byte plus
// its capacity: the text at 10 takes 1 + 255 bytes and the version starts at 266; the address at
// 282 takes 61 and the flag sits at 343. The last integer at 412 ends at 416, the record size. A
// change to one field's width moves every offset after it.
TDataLogRecord ReadLogRecord(std::span<const uint8_t> area) {
  TDataLogRecord record;
  record.DateTime = ReadDouble(area, 0);
  record.Category = ReadU8(area, 8);
  record.EventType = ReadU8(area, 9);
  record.Text = ReadShortString(area, 10, 255);
  record.ServerVersion = ReadI64(area, 266);
  record.ClientVersion = ReadI64(area, 274);
  record.ClientAddress = ReadShortString(area, 282, 60);
  record.ClientEncrypted = ReadU8(area, 343) != 0;
  record.ClientUser = ReadShortString(area, 344, 30);
  record.RequestCode = ReadU16(area, 375);
  record.RequestName = ReadShortString(area, 377, 30);
  record.ClientThread = ReadI32(area, 408);
  record.ClientSession = ReadI32(area, 412);
  return record;
}

}  // namespace

// ---- Users --------------------------------------------------------------------

void TRemoteSession::ModifyRemoteUserPassword(std::string_view user, std::string_view password) {
  // A session that is not remote returns here without an error, as it does in the other requests
  // below, so a caller cannot tell from the return alone that nothing was sent.
  if (!IsRemote()) return;
  // A new password never crosses the network in clear.
  if (!FOwner->FIsEncrypted) RaiseRemote(NUXTOR_REMOTEENCRYPTREQ);
  // The first lambda packs the request body and the second reads the reply's values; an empty
  // second one means that no value is read back. The encryption test comes before this call, so on
  // a plain connection the password is not even packed.
  Exchange(840, [&] {
    FCodec.PackString(user);
    FCodec.PackString(password);
  }, [] {});
}

// Shared by the name lists, which differ only in request code and in whether a name goes along.
// The list is cleared before the remote test, so a local session yields an empty list rather than
// old entries. `with_argument` is separate from the text because an empty name must still be
// packed where the request carries one.
void TRemoteSession::ExchangeNames(uint16_t code, std::string_view argument, bool with_argument, TNameList& list) {
  list.clear();
  if (!IsRemote()) return;
  Exchange(code, [&] {
    if (with_argument) FCodec.PackString(argument);
  }, [&] { UnpackList(FCodec, list); });
}

void TRemoteSession::GetRemoteUserNames(TNameList& list) { ExchangeNames(850, "", false, list); }

void TRemoteSession::AddRemoteUser(std::string_view user, const TServerUser& value) {
  if (!IsRemote()) return;
  Exchange(860, [&] {
    FCodec.PackString(user);
    FCodec.PackString(value.Password);
    FCodec.PackString(value.Description);
    FCodec.PackBool(value.IsAdministrator);
    // The limit is sent only to servers of this version or later, as an older one is not given the
    // extra field; GetRemoteUser makes the same test when reading. The value is narrowed to 16
    // bits.
    if (FCodec.GetRemoteEngineVersion() >= kVersionErrorPosition) FCodec.PackU16(static_cast<uint16_t>(value.MaxConnections));
  }, [] {});
}

void TRemoteSession::ModifyRemoteUser(std::string_view user, const TServerUser& value) {
  if (!IsRemote()) return;
  // The body is the same as in AddRemoteUser and carries every field, with no mark for an
  // unchanged one. To change a single field, fill `value` with GetRemoteUser first.
  Exchange(870, [&] {
    FCodec.PackString(user);
    FCodec.PackString(value.Password);
    FCodec.PackString(value.Description);
    FCodec.PackBool(value.IsAdministrator);
    if (FCodec.GetRemoteEngineVersion() >= kVersionErrorPosition) FCodec.PackU16(static_cast<uint16_t>(value.MaxConnections));
  }, [] {});
}

void TRemoteSession::DeleteRemoteUser(std::string_view user) {
  if (!IsRemote()) return;
  Exchange(880, [&] { FCodec.PackString(user); }, [] {});
}

void TRemoteSession::GetRemoteUser(std::string_view user, TServerUser& value) {
  if (!IsRemote()) return;
  Exchange(890, [&] { FCodec.PackString(user); }, [&] {
    value.Password = FCodec.UnpackText();
    value.Description = FCodec.UnpackText();
    value.IsAdministrator = FCodec.UnpackBool();
    // The field must not be read from an older server, whose reply ends without it; the limit is
    // then reported as 100.
    value.MaxConnections = FCodec.GetRemoteEngineVersion() >= kVersionErrorPosition
                               ? FCodec.UnpackU16()
                               : static_cast<int32_t>(kMaxUserConnectionsDefault);
  });
}

// ---- Databases ------------------------------------------------------------------

void TRemoteSession::GetRemoteDatabaseNames(TNameList& list) { ExchangeNames(900, "", false, list); }

void TRemoteSession::AddRemoteDatabase(std::string_view database, std::string_view description,
                                       std::string_view path) {
  if (!IsRemote()) return;
  Exchange(910, [&] {
    FCodec.PackString(database);
    FCodec.PackString(description);
    FCodec.PackString(path);
  }, [] {});
}

void TRemoteSession::ModifyRemoteDatabase(std::string_view database, std::string_view description,
                                          std::string_view path) {
  if (!IsRemote()) return;
  Exchange(920, [&] {
    FCodec.PackString(database);
    FCodec.PackString(description);
    FCodec.PackString(path);
  }, [] {});
}

void TRemoteSession::DeleteRemoteDatabase(std::string_view database) {
  if (!IsRemote()) return;
  Exchange(930, [&] { FCodec.PackString(database); }, [] {});
}

void TRemoteSession::GetRemoteDatabase(std::string_view database, std::string& description, std::string& path) {
  if (!IsRemote()) return;
  // Both outputs keep their old contents on a session that is not remote, unlike the name lists,
  // which are cleared.
  Exchange(940, [&] { FCodec.PackString(database); }, [&] {
    description = FCodec.UnpackText();
    path = FCodec.UnpackText();
  });
}

void TRemoteSession::GetRemoteDatabaseUserNames(std::string_view database, TNameList& list) {
  ExchangeNames(950, database, true, list);
}

void TRemoteSession::AddRemoteDatabaseUser(std::string_view database, std::string_view user, uint32_t rights) {
  if (!IsRemote()) return;
  Exchange(960, [&] {
    FCodec.PackString(database);
    FCodec.PackString(user);
    // The cast keeps all 32 bits: 0x80000000 travels as a negative number and the opposite cast in
    // GetRemoteDatabaseUser restores it.
    FCodec.PackI32(static_cast<int32_t>(rights));
  }, [] {});
}

void TRemoteSession::ModifyRemoteDatabaseUser(std::string_view database, std::string_view user, uint32_t rights) {
  if (!IsRemote()) return;
  Exchange(970, [&] {
    FCodec.PackString(database);
    FCodec.PackString(user);
    FCodec.PackI32(static_cast<int32_t>(rights));
  }, [] {});
}

void TRemoteSession::DeleteRemoteDatabaseUser(std::string_view database, std::string_view user) {
  if (!IsRemote()) return;
  Exchange(980, [&] {
    FCodec.PackString(database);
    FCodec.PackString(user);
  }, [] {});
}

void TRemoteSession::GetRemoteDatabaseUser(std::string_view database, std::string_view user, uint32_t& rights) {
  if (!IsRemote()) return;
  Exchange(990, [&] {
    FCodec.PackString(database);
    FCodec.PackString(user);
  }, [&] { rights = static_cast<uint32_t>(FCodec.UnpackI32()); });
}

// ---- Procedures -----------------------------------------------------------------

void TRemoteSession::GetRemoteProcedureNames(TNameList& list) { ExchangeNames(901, "", false, list); }

void TRemoteSession::AddRemoteProcedure(std::string_view procedure, std::string_view description) {
  if (!IsRemote()) return;
  // Procedure requests use the code of the matching database request plus one, 910 and 911 here
  // and 990 and 991 for a user's rights. Their bodies match too, except that a procedure has no
  // path.
  Exchange(911, [&] {
    FCodec.PackString(procedure);
    FCodec.PackString(description);
  }, [] {});
}

void TRemoteSession::ModifyRemoteProcedure(std::string_view procedure, std::string_view description) {
  if (!IsRemote()) return;
  Exchange(921, [&] {
    FCodec.PackString(procedure);
    FCodec.PackString(description);
  }, [] {});
}

void TRemoteSession::DeleteRemoteProcedure(std::string_view procedure) {
  if (!IsRemote()) return;
  Exchange(931, [&] { FCodec.PackString(procedure); }, [] {});
}

void TRemoteSession::GetRemoteProcedure(std::string_view procedure, std::string& description) {
  if (!IsRemote()) return;
  Exchange(941, [&] { FCodec.PackString(procedure); }, [&] { description = FCodec.UnpackText(); });
}

void TRemoteSession::GetRemoteProcedureUserNames(std::string_view procedure, TNameList& list) {
  ExchangeNames(951, procedure, true, list);
}

void TRemoteSession::AddRemoteProcedureUser(std::string_view procedure, std::string_view user, uint32_t rights) {
  if (!IsRemote()) return;
  Exchange(961, [&] {
    FCodec.PackString(procedure);
    FCodec.PackString(user);
    FCodec.PackI32(static_cast<int32_t>(rights));
  }, [] {});
}

void TRemoteSession::ModifyRemoteProcedureUser(std::string_view procedure, std::string_view user,
                                               uint32_t rights) {
  if (!IsRemote()) return;
  Exchange(971, [&] {
    FCodec.PackString(procedure);
    FCodec.PackString(user);
    FCodec.PackI32(static_cast<int32_t>(rights));
  }, [] {});
}

void TRemoteSession::DeleteRemoteProcedureUser(std::string_view procedure, std::string_view user) {
  if (!IsRemote()) return;
  Exchange(981, [&] {
    FCodec.PackString(procedure);
    FCodec.PackString(user);
  }, [] {});
}

void TRemoteSession::GetRemoteProcedureUser(std::string_view procedure, std::string_view user, uint32_t& rights) {
  if (!IsRemote()) return;
  Exchange(991, [&] {
    FCodec.PackString(procedure);
    FCodec.PackString(user);
  }, [&] { rights = static_cast<uint32_t>(FCodec.UnpackI32()); });
}

// ---- Events ---------------------------------------------------------------------

void TRemoteSession::GetRemoteEventNames(TNameList& list) { ExchangeNames(1000, "", false, list); }

void TRemoteSession::AddRemoteEvent(std::string_view event, const TServerEvent& value) {
  if (!IsRemote()) return;
  Exchange(1010, [&] {
    FCodec.PackString(event);
    PackEvent(FCodec, value);
  }, [] {});
}

void TRemoteSession::ModifyRemoteEvent(std::string_view event, const TServerEvent& value) {
  if (!IsRemote()) return;
  Exchange(1020, [&] {
    FCodec.PackString(event);
    PackEvent(FCodec, value);
  }, [] {});
}

void TRemoteSession::DeleteRemoteEvent(std::string_view event) {
  if (!IsRemote()) return;
  Exchange(1030, [&] { FCodec.PackString(event); }, [] {});
}

void TRemoteSession::GetRemoteEvent(std::string_view event, TServerEvent& value) {
  if (!IsRemote()) return;
  // Reads the fields in PackEvent's order with the matching types, then LastRun, which only the
  // server sends. A field added to PackEvent needs its counterpart here at the same place, or each
  // later value would be read from the wrong bytes.
  Exchange(1040, [&] { FCodec.PackString(event); }, [&] {
    value.Description = FCodec.UnpackText();
    value.RunType = FCodec.UnpackU8();
    value.StartDate = FCodec.UnpackDouble();
    value.EndDate = FCodec.UnpackDouble();
    value.StartTime = FCodec.UnpackDouble();
    value.EndTime = FCodec.UnpackDouble();
    value.Interval = FCodec.UnpackU16();
    value.Days = UnpackFixed(FCodec, kDaysWidth);
    value.DayOfMonth = UnpackFixed(FCodec, 1);
    value.DayOfWeek = UnpackFixed(FCodec, 1);
    value.Months = UnpackFixed(FCodec, kMonthsWidth);
    value.LastRun = FCodec.UnpackDouble();
  });
}

// ---- Server settings, log and listeners --------------------------------------------

void TRemoteSession::ModifyRemoteConfig(const TServerConfig& value) {
  if (!IsRemote()) return;
  // The whole configuration travels, so a caller changing one setting should load the others with
  // GetRemoteConfig first. Each list carries its own count, which lets the two follow one another
  // without a separator.
  Exchange(1050, [&] {
    FCodec.PackBool(value.DenyLogins);
    FCodec.PackU16(value.MaxConnections);
    FCodec.PackU16(value.ConnectTimeout);
    FCodec.PackU16(value.DeadSessionInterval);
    FCodec.PackU16(value.DeadSessionExpires);
    FCodec.PackU16(value.MaxDeadSessions);
    FCodec.PackString(value.TempDirectory);
    PackList(FCodec, value.AuthorizedAddresses);
    PackList(FCodec, value.BlockedAddresses);
  }, [] {});
}

void TRemoteSession::GetRemoteConfig(TServerConfig& value) {
  // Cleared first because UnpackList appends: without this, a second call with the same object
  // would hold each address twice. It also leaves the lists empty on a session that is not remote,
  // while the other settings keep their values.
  value.AuthorizedAddresses.clear();
  value.BlockedAddresses.clear();
  if (!IsRemote()) return;
  Exchange(1060, [] {}, [&] {
    value.DenyLogins = FCodec.UnpackBool();
    value.MaxConnections = FCodec.UnpackU16();
    value.ConnectTimeout = FCodec.UnpackU16();
    value.DeadSessionInterval = FCodec.UnpackU16();
    value.DeadSessionExpires = FCodec.UnpackU16();
    value.MaxDeadSessions = FCodec.UnpackU16();
    value.TempDirectory = FCodec.UnpackText();
    UnpackList(FCodec, value.AuthorizedAddresses);
    UnpackList(FCodec, value.BlockedAddresses);
  });
}

int32_t TRemoteSession::GetRemoteLogCount() {
  int32_t count = 0;
  if (IsRemote()) Exchange(1070, [] {}, [&] { count = FCodec.UnpackI32(); });
  return count;
}

void TRemoteSession::GetRemoteLogRecord(int32_t number, TDataLogRecord& record) {
  record = TDataLogRecord{};
  if (!IsRemote()) return;
  Exchange(1080, [&] { FCodec.PackI32(number); }, [&] {
    uint8_t area[kLogRecordSize];
    FCodec.Unpack(area, sizeof area);
    // Damage inside the record is the reply's damage.
    try {
      // The assignment happens only after the whole area has been decoded, so an error leaves the
      // defaults set above.
      record = ReadLogRecord(area);
    } catch (const ENUXTOREngineError&) {
      // Only engine errors from the decoding are replaced. An error raised by Unpack above lies
      // outside the try block and passes on unchanged.
      NUXTORError(NUXTOR_UNCOMPRESS);
    }
  });
}

std::string TRemoteSession::GetRemoteServerName() {
  // Getters without arguments share this shape: an empty first lambda, since the code alone says
  // what is wanted, and a local variable whose starting value is returned when the session is not
  // remote.
  std::string text;
  if (IsRemote()) Exchange(1090, [] {}, [&] { text = FCodec.UnpackText(); });
  return text;
}

std::string TRemoteSession::GetRemoteServerDescription() {
  std::string text;
  if (IsRemote()) Exchange(1100, [] {}, [&] { text = FCodec.UnpackText(); });
  return text;
}

void TRemoteSession::StartRemoteServer() {
  // Both lambdas are empty: the code is the whole request and no value is taken from the reply.
  if (IsRemote()) Exchange(1110, [] {}, [] {});
}

void TRemoteSession::StopRemoteServer() {
  if (IsRemote()) Exchange(1120, [] {}, [] {});
}

int64_t TRemoteSession::GetRemoteUpTime() {
  int64_t seconds = 0;
  if (IsRemote()) Exchange(1130, [] {}, [&] { seconds = FCodec.UnpackI64(); });
  return seconds;
}

double TRemoteSession::GetRemoteMemoryUsage() {
  double usage = 0;
  if (IsRemote()) Exchange(1140, [] {}, [&] { usage = FCodec.UnpackDouble(); });
  return usage;
}

int32_t TRemoteSession::GetRemoteMainPort() {
  int32_t value = 0;
  if (IsRemote()) Exchange(1150, [] {}, [&] { value = FCodec.UnpackI32(); });
  return value;
}

int32_t TRemoteSession::GetRemoteAdminPort() {
  int32_t value = 0;
  if (IsRemote()) Exchange(1160, [] {}, [&] { value = FCodec.UnpackI32(); });
  return value;
}

std::string TRemoteSession::GetRemoteMainAddress() {
  std::string text;
  if (IsRemote()) Exchange(1170, [] {}, [&] { text = FCodec.UnpackText(); });
  return text;
}

int32_t TRemoteSession::GetRemoteMainThreadCacheSize() {
  int32_t value = 0;
  if (IsRemote()) Exchange(1171, [] {}, [&] { value = FCodec.UnpackI32(); });
  return value;
}

std::string TRemoteSession::GetRemoteAdminAddress() {
  std::string text;
  if (IsRemote()) Exchange(1180, [] {}, [&] { text = FCodec.UnpackText(); });
  return text;
}

int32_t TRemoteSession::GetRemoteAdminThreadCacheSize() {
  int32_t value = 0;
  if (IsRemote()) Exchange(1181, [] {}, [&] { value = FCodec.UnpackI32(); });
  return value;
}

int32_t TRemoteSession::GetRemoteSessionCount() {
  int32_t value = 0;
  if (IsRemote()) Exchange(1190, [] {}, [&] { value = FCodec.UnpackI32(); });
  return value;
}

int32_t TRemoteSession::GetRemoteConnectedSessionCount() {
  int32_t value = 0;
  if (IsRemote()) Exchange(1200, [] {}, [&] { value = FCodec.UnpackI32(); });
  return value;
}

bool TRemoteSession::GetRemoteSessionInfo(int32_t number, int32_t& session_id, double& created,
                                          double& last_connected, std::string& user_name,
                                          std::string& user_address, bool& encrypted, std::string& last_address) {
  bool found = false;
  // Returns with every output untouched, which is also what happens when the server answers that
  // nothing was found, so callers must test the result before using the outputs.
  if (!IsRemote()) return false;
  Exchange(1210, [&] { FCodec.PackI32(number); }, [&] {
    found = FCodec.UnpackBool();
    if (!found) return;
    // Read whole before any output changes: a short reply leaves them as they were.
    const int32_t id = FCodec.UnpackI32();
    const double created_at = FCodec.UnpackDouble();
    const double connected_at = FCodec.UnpackDouble();
    std::string user = FCodec.UnpackText();
    std::string address = FCodec.UnpackText();
    const bool is_encrypted = FCodec.UnpackBool();
    std::string last = FCodec.UnpackText();
    // All reads are done, so the assignments below change the outputs together. The strings are
    // moved since the locals end here.
    session_id = id;
    created = created_at;
    last_connected = connected_at;
    user_name = std::move(user);
    user_address = std::move(address);
    encrypted = is_encrypted;
    last_address = std::move(last);
  });
  return found;
}

bool TRemoteSession::DisconnectRemoteSession(int32_t session_id) {
  bool done = false;
  if (IsRemote()) Exchange(1220, [&] { FCodec.PackI32(session_id); }, [&] { done = FCodec.UnpackBool(); });
  return done;
}

bool TRemoteSession::RemoveRemoteSession(int32_t session_id) {
  bool done = false;
  if (IsRemote()) Exchange(1230, [&] { FCodec.PackI32(session_id); }, [&] { done = FCodec.UnpackBool(); });
  return done;
}

double TRemoteSession::GetRemoteDateTime() {
  double value = 0;
  if (IsRemote()) Exchange(1240, [] {}, [&] { value = FCodec.UnpackDouble(); });
  return value;
}

double TRemoteSession::GetRemoteUTCDateTime() {
  double value = 0;
  if (IsRemote()) Exchange(1250, [] {}, [&] { value = FCodec.UnpackDouble(); });
  return value;
}

// ---- Server procedures -------------------------------------------------------------

void TRemoteSession::PackParameters(const TParameterBlock& parameters) {
  FCodec.PackU16(static_cast<uint16_t>(parameters.Definitions.size()));
  uint8_t area[kFieldDefinitionSize];
  for (const TFieldDefinition& definition : parameters.Definitions) {
    PackFieldDefinition(definition, area, TFieldPacking::Complete);
    FCodec.Pack(area, sizeof area);
  }
  // Slots go in a second pass because the reader has to know all data sizes before it can allocate
  // the record. The definitions' order decides the slots' order, whatever their offsets are.
  for (const TFieldDefinition& definition : parameters.Definitions) {
    const size_t slot_size = static_cast<size_t>(definition.DataSize) + 1;
    // The slot is taken from the caller's buffer by offset, so the range is tested before the
    // pointer is formed. With a record of 14 bytes, a 9-byte slot fits at offset 5 but not at 6.
    if (!FieldFits(parameters.Record.size(), definition.Offset, slot_size)) NUXTORError(NUXTOR_COMPRESS);
    const uint8_t* slot = parameters.Record.data() + definition.Offset;
    if (definition.DataType != kFieldTypeBlob) {
      FCodec.Pack(slot, slot_size);
      continue;
    }
    // The slot names its BLOB by index; the length travels as the copy's own.
    if (slot_size < kBlobSlotSize) NUXTORError(NUXTOR_COMPRESS);
    const int32_t index = ReadI32(std::span<const uint8_t>(slot, slot_size), kBlobIndexOffset);
    static const std::vector<uint8_t> kNoBlob;
    // Three cases share the empty BLOB: a null slot, a negative index and one past the last copy.
    // An item is packed even then, since the reader takes one after each BLOB slot.
    const std::vector<uint8_t>& blob = slot[0] != 0 && index >= 0 && static_cast<size_t>(index) < parameters.Blobs.size()
                                           ? parameters.Blobs[static_cast<size_t>(index)]
                                           : kNoBlob;
    std::vector<uint8_t> copy(slot, slot + slot_size);
    // The record's own length field is not relied on: a slot saying 10 with a copy of 12 bytes is
    // sent as 12. The copy is needed because the parameters are const.
    WriteI32(copy, kBlobLengthOffset, static_cast<int32_t>(blob.size()));
    FCodec.Pack(copy.data(), copy.size());
    FCodec.Pack(blob.data(), blob.size());
  }
}

void TRemoteSession::UnpackParameters(TParameterBlock& parameters) { UnpackParameterBlock(FCodec, parameters); }

void UnpackParameterBlock(TRemoteCodec& codec, TParameterBlock& parameters) {
  // Cleared because definitions and BLOBs are appended below and BLOB indexes count from the start
  // of the list.
  parameters = TParameterBlock{};
  const uint16_t count = codec.UnpackU16();
  // Each definition travels whole: a count the message cannot hold is
  // damage, not a reason to allocate.
  if (count > kMaxParameterCount ||
      int64_t{count} * static_cast<int64_t>(kFieldDefinitionSize) > codec.RemainingReplySize()) {
    NUXTORError(NUXTOR_UNCOMPRESS);
  }
  std::vector<uint8_t> area;
  size_t record_size = 0;
  for (uint16_t i = 0; i < count; ++i) {
    if (codec.UnpackBytes(area) != kFieldDefinitionSize) NUXTORError(NUXTOR_UNCOMPRESS);
    parameters.Definitions.push_back(UnpackFieldDefinition(area.data(), TFieldPacking::Complete));
    record_size += static_cast<size_t>(parameters.Definitions.back().DataSize) + 1;
  }
  // Every slot travels in the message: a block claiming more is damage.
  if (record_size > static_cast<size_t>(std::max<int64_t>(codec.RemainingReplySize(), 0))) {
    // The remainder is raised to at least 0 before the cast, as a negative value would become a
    // huge size_t and let any record size pass.
    NUXTORError(NUXTOR_UNCOMPRESS);
  }
  parameters.Record.assign(record_size, 0);
  std::vector<uint8_t> slot;
  for (const TFieldDefinition& definition : parameters.Definitions) {
    const size_t slot_size = static_cast<size_t>(definition.DataSize) + 1;
    // Both tests guard the copy below: the item must hold slot_size bytes to read, and the offset,
    // which came over the wire, must leave room for them in the record.
    if (static_cast<size_t>(codec.UnpackBytes(slot)) != slot_size ||
        !FieldFits(record_size, definition.Offset, slot_size)) {
      NUXTORError(NUXTOR_UNCOMPRESS);
    }
    if (definition.DataType == kFieldTypeBlob) {
      if (slot_size < kBlobSlotSize) NUXTORError(NUXTOR_UNCOMPRESS);
      std::vector<uint8_t> blob;
      codec.UnpackBytes(blob);
      WriteI32(slot, kBlobLengthOffset, static_cast<int32_t>(blob.size()));
      // The index is the position the BLOB is about to take, so it must be written before
      // push_back. The sender's value is dropped: a lone BLOB sent with index 2 gets 0 here.
      WriteI32(slot, kBlobIndexOffset, static_cast<int32_t>(parameters.Blobs.size()));
      parameters.Blobs.push_back(std::move(blob));
    }
    std::memcpy(parameters.Record.data() + definition.Offset, slot.data(), slot_size);
  }
}

void TRemoteSession::CallRemoteProcedure(std::string_view procedure_name, const TParameterBlock& input,
                                         TParameterBlock& output) {
  // `input` and `output` must be different objects, because this clears `output` before `input` is
  // packed. On a session that is not remote the empty block is the result.
  output = TParameterBlock{};
  if (!IsRemote()) return;
  Exchange(kRequestProcedure, [&] {
    FCodec.PackString(procedure_name);
    PackParameters(input);
  }, [&] { UnpackParameters(output); });
}

}  // namespace nuxtor
