// The admin listener's dispatcher and its administration requests. Only
// administrators log in on this listener, so no further right is checked
// per request; every change goes through the engine's server operations,
// which raise the result codes 11290-11307 with the names they carry.
#include <algorithm>
#include <array>
#include <functional>

#include "engine/remote/data_server.h"
#include "engine/remote/server_log.h"
#include "engine/remote/server_thread.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"

namespace nuxtor {

namespace {

// Connection limit given to a user sent by a client older than kVersionUserMaximum, whose request
// has no such field.
constexpr uint16_t kDefaultUserMaximum = 100;

// The administration requests this listener answers (840, 1171 and 1181
// are not among them: they get the invalid-request reply).
constexpr std::array<uint16_t, 51> kAdminRequests = {
    850,  860,  870,  880,  890,  900,  901,  910,  911,  920,  921,  930,  931,  940,  941,  950,  951,
    960,  961,  970,  971,  980,  981,  990,  991,  1000, 1010, 1020, 1030, 1040, 1050, 1060, 1070, 1080,
    1090, 1100, 1110, 1120, 1130, 1140, 1150, 1160, 1170, 1180, 1190, 1200, 1210, 1220, 1230, 1240, 1250};

// Writes a signed 32-bit count and then the names in list order, the layout UnpackList reads, so
// the two must change together. An empty list is sent as the count 0 alone.
void PackList(TRemoteCodec& codec, const TNameList& list) {
  codec.PackI32(static_cast<int32_t>(list.size()));
  for (const std::string& name : list) codec.PackString(name);
}

TNameList UnpackList(TRemoteCodec& codec) {
  // The count is signed, so a negative one is refused along with one too large for the bytes left.
  // With 40 bytes remaining, 10 names pass this test and 11 raise NUXTOR_UNCOMPRESS before
  // anything is added to the list.
  const int32_t count = codec.UnpackI32();
  // Each name takes at least its 4-byte length.
  if (count < 0 || count > codec.RemainingReplySize() / 4) NUXTORError(NUXTOR_UNCOMPRESS);
  TNameList list;
  for (int32_t i = 0; i < count; ++i) list.push_back(codec.UnpackText());
  return list;
}

// Reads a field that has no length in front of it. The result is exactly width characters long,
// zero bytes included, so its size says nothing about how much of it was filled.
std::string UnpackFixed(TRemoteCodec& codec, size_t width) {
  std::string value(width, '\0');
  codec.Unpack(value.data(), width);
  return value;
}

// Counterpart of UnpackFixed. It works on a copy, which resize pads or cuts to the agreed width:
// for width 7, a value of 5 characters gains two zero bytes and one of 9 loses its last two. Any
// other length would shift every field packed after it.
void PackFixed(TRemoteCodec& codec, const std::string& value, size_t width) {
  std::string fixed = value;
  fixed.resize(width, '\0');
  codec.Pack(fixed.data(), width);
}

// Requests 1010 and 1020 share this field order, and the 1040 reply packs the same order with
// LastRun added at the end. LastRun is not read here, so it keeps the value a new TServerEvent
// starts with.
TServerEvent UnpackEvent(TRemoteCodec& codec) {
  TServerEvent event;
  event.Description = codec.UnpackText();
  event.RunType = codec.UnpackU8();
  event.StartDate = codec.UnpackDouble();
  event.EndDate = codec.UnpackDouble();
  event.StartTime = codec.UnpackDouble();
  event.EndTime = codec.UnpackDouble();
  event.Interval = codec.UnpackU16();
  // These four fields take 7 + 1 + 1 + 12 = 21 bytes, with no lengths between them.
  event.Days = UnpackFixed(codec, 7);
  event.DayOfMonth = UnpackFixed(codec, 1);
  event.DayOfWeek = UnpackFixed(codec, 1);
  event.Months = UnpackFixed(codec, 12);
  return event;
}

}  // namespace

// Lets requests through in stages. Codes 0, 10, 30 and the ping are handled without a session
// check, 20 needs a session, and everything after that needs a session with a user. An exception
// from any stage ends in ProcessException, so none leaves this method as long as it derives from
// std::exception.
void TAdminThread::HandleReceive(uint16_t request_code, bool /*in_callback*/) {
  try {
    switch (request_code) {
      case 0:
        if (!DoConnectionParams()) FCloseAfterSend = true;
        return;
      // A ping needs no session, and nothing is packed for it here.
      case kRequestPingCode:
        return;
      case 10:
        if (!DoReconnect()) FCloseAfterSend = true;
        return;
      case 30:
        DoLogout();
        return;
      default:
        break;
    }
    // Stands ahead of the login, which needs a session but cannot have a user yet;
    // CheckSessionUser therefore comes only after code 20 has been dealt with.
    if (!CheckSession()) return;
    if (request_code == 20) {
      DoLogin();
      return;
    }
    if (!CheckSessionUser()) return;
    if (request_code == 40) {
      DoSessionParams();
      return;
    }
    // A request must be both in this table and in the switch of DoAdminRequest. A case added only
    // to the switch is not reached, because its code is turned away here first.
    if (std::find(kAdminRequests.begin(), kAdminRequests.end(), request_code) == kAdminRequests.end()) {
      DoInvalidRequest();
      return;
    }
    DoAdminRequest(request_code);
  } catch (const std::exception& error) {
    ProcessException(error);
    // An exception while connecting or reconnecting has the same consequence as a false result
    // above. Errors in other requests leave FCloseAfterSend alone, so the client can go on after
    // the error reply.
    if (request_code == 0 || request_code == 10) FCloseAfterSend = true;
  }
}

// Each case unpacks its parameters in wire order, does the work, and leaves in reply a function
// that packs the result. The common end then sends it. A case that sets no reply, such as adding
// or deleting, answers with an empty success reply.
void TAdminThread::DoAdminRequest(uint16_t request_code) {
  TDataEngine& engine = *FDataServer->Engine();
  // The same codec reads the request and takes the reply, so parameters have to be unpacked inside
  // the switch, before BeginReply.
  TRemoteCodec& codec = FCodec;
  const std::string server_name = FDataServer->Name();
  // Used for the empty user names that 960 and 961 refuse. It leaves by an exception, so the
  // engine call on the line after it is not made.
  const auto raise = [&](uint16_t code, std::string_view user, std::string_view database, std::string_view procedure) {
    engine.RaiseError(code, server_name, user, database, "", "", "", "", procedure, "", 0, 0);
  };
  // Shared by adding (860) and modifying (870), so that both read one layout. The user's name is
  // not part of it and must be read before this is called.
  const auto unpack_user = [&] {
    TServerUser user;
    user.Password = codec.UnpackText();
    user.Description = codec.UnpackText();
    user.IsAdministrator = codec.UnpackBool();
    // The field may be read only when the client is recent enough to send it; for an older client
    // the request ends after the administrator flag.
    user.MaxConnections = FClientVersion >= kVersionUserMaximum ? codec.UnpackU16() : kDefaultUserMaximum;
    return user;
  };
  // Replies are packed after the work: an error before then becomes the
  // error reply instead.
  std::function<void()> reply = [] {};
  // From 900 to 991 the codes come in pairs: one ending in 0 acts on databases, and the one above
  // it, ending in 1, does the same for procedures. For example, 960 adds a user to a database and
  // 961 adds one to a procedure.
  switch (request_code) {
    case 850: {
      TNameList list;
      engine.GetServerUserNames(list);
      // The list is captured by value because it is a local of this case and is gone when reply
      // runs after the switch. The codec is a member and outlives the call, so a reference to it
      // will do. The other cases capture their results the same way.
      reply = [&codec, list] { PackList(codec, list); };
      break;
    }
    case 860: {
      const std::string name = codec.UnpackText();
      const TServerUser user = unpack_user();
      engine.AddServerUser(name, user);
      break;
    }
    case 870: {
      const std::string name = codec.UnpackText();
      const TServerUser user = unpack_user();
      engine.ModifyServerUser(name, user);
      break;
    }
    case 880:
      engine.DeleteServerUser(codec.UnpackText());
      break;
    case 890: {
      TServerUser user;
      engine.GetServerUser(codec.UnpackText(), user);
      // The same version test as in unpack_user, so a client gets the maximum back exactly when it
      // can also send it. An older client would not expect the two extra bytes.
      const bool with_maximum = FClientVersion >= kVersionUserMaximum;
      reply = [&codec, user, with_maximum] {
        codec.PackString(user.Password);
        codec.PackString(user.Description);
        codec.PackBool(user.IsAdministrator);
        if (with_maximum) codec.PackU16(static_cast<uint16_t>(user.MaxConnections));
      };
      break;
    }
    case 900: {
      TNameList list;
      engine.GetServerDatabaseNames(list);
      reply = [&codec, list] { PackList(codec, list); };
      break;
    }
    case 910:
    case 920: {
      // Adding and modifying a database have the same parameters and differ only in the engine
      // call.
      const std::string name = codec.UnpackText();
      const std::string description = codec.UnpackText();
      const std::string path = codec.UnpackText();
      if (request_code == 910) {
        engine.AddServerDatabase(name, description, path);
      } else {
        engine.ModifyServerDatabase(name, description, path);
      }
      break;
    }
    case 930:
      engine.DeleteServerDatabase(codec.UnpackText());
      break;
    case 940: {
      std::string description, path;
      engine.GetServerDatabase(codec.UnpackText(), description, path);
      reply = [&codec, description, path] {
        codec.PackString(description);
        codec.PackString(path);
      };
      break;
    }
    case 950: {
      TNameList list;
      engine.GetServerDatabaseUserNames(codec.UnpackText(), list);
      reply = [&codec, list] { PackList(codec, list); };
      break;
    }
    case 960:
    case 970: {
      const std::string database = codec.UnpackText();
      const std::string user = codec.UnpackText();
      // Rights are a bit mask that travels as a signed number. The casts here and in the 990 reply
      // keep the bits: a mask with only bit 31 set is sent as -2147483648 and comes back
      // unchanged.
      const uint32_t rights = static_cast<uint32_t>(codec.UnpackI32());
      if (request_code == 960) {
        // Only adding checks for an empty name here; modifying passes the name to the engine as it
        // came.
        if (user.empty()) raise(NUXTOR_REMOTEINVDBUSER, "", database, "");
        engine.AddServerDatabaseUser(database, user, rights);
      } else {
        engine.ModifyServerDatabaseUser(database, user, rights);
      }
      break;
    }
    case 980: {
      // The database is read into a local first, because C++ does not fix the order in which two
      // arguments are evaluated. Two unpack calls in one argument list could swap the names.
      const std::string database = codec.UnpackText();
      engine.DeleteServerDatabaseUser(database, codec.UnpackText());
      break;
    }
    case 990: {
      const std::string database = codec.UnpackText();
      uint32_t rights = 0;
      engine.GetServerDatabaseUser(database, codec.UnpackText(), rights);
      reply = [&codec, rights] { codec.PackI32(static_cast<int32_t>(rights)); };
      break;
    }
    case 901: {
      TNameList list;
      engine.GetServerProcedureNames(list);
      reply = [&codec, list] { PackList(codec, list); };
      break;
    }
    case 911:
    case 921: {
      const std::string name = codec.UnpackText();
      const std::string description = codec.UnpackText();
      if (request_code == 911) {
        engine.AddServerProcedure(name, description);
      } else {
        engine.ModifyServerProcedure(name, description);
      }
      break;
    }
    case 931:
      engine.DeleteServerProcedure(codec.UnpackText());
      break;
    case 941: {
      std::string description;
      engine.GetServerProcedure(codec.UnpackText(), description);
      reply = [&codec, description] { codec.PackString(description); };
      break;
    }
    case 951: {
      TNameList list;
      engine.GetServerProcedureUserNames(codec.UnpackText(), list);
      reply = [&codec, list] { PackList(codec, list); };
      break;
    }
    case 961:
    case 971: {
      const std::string procedure = codec.UnpackText();
      const std::string user = codec.UnpackText();
      const uint32_t rights = static_cast<uint32_t>(codec.UnpackI32());
      if (request_code == 961) {
        // Same rule as for 960, but the error carries the procedure's name in place of the
        // database's.
        if (user.empty()) raise(NUXTOR_REMOTEINVPROCUSER, "", "", procedure);
        engine.AddServerProcedureUser(procedure, user, rights);
      } else {
        engine.ModifyServerProcedureUser(procedure, user, rights);
      }
      break;
    }
    case 981: {
      const std::string procedure = codec.UnpackText();
      engine.DeleteServerProcedureUser(procedure, codec.UnpackText());
      break;
    }
    case 991: {
      const std::string procedure = codec.UnpackText();
      uint32_t rights = 0;
      engine.GetServerProcedureUser(procedure, codec.UnpackText(), rights);
      reply = [&codec, rights] { codec.PackI32(static_cast<int32_t>(rights)); };
      break;
    }
    case 1000: {
      TNameList list;
      engine.GetServerEventNames(list);
      reply = [&codec, list] { PackList(codec, list); };
      break;
    }
    case 1010:
    case 1020: {
      const std::string name = codec.UnpackText();
      const TServerEvent event = UnpackEvent(codec);
      if (request_code == 1010) {
        engine.AddServerEvent(name, event);
      } else {
        engine.ModifyServerEvent(name, event);
      }
      break;
    }
    case 1030:
      engine.DeleteServerEvent(codec.UnpackText());
      break;
    case 1040: {
      TServerEvent event;
      engine.GetServerEvent(codec.UnpackText(), event);
      // Follows the order of UnpackEvent field by field; a change to one has to be made in the
      // other.
      reply = [&codec, event] {
        codec.PackString(event.Description);
        codec.PackU8(event.RunType);
        codec.PackDouble(event.StartDate);
        codec.PackDouble(event.EndDate);
        codec.PackDouble(event.StartTime);
        codec.PackDouble(event.EndTime);
        codec.PackU16(static_cast<uint16_t>(event.Interval));
        PackFixed(codec, event.Days, 7);
        PackFixed(codec, event.DayOfMonth, 1);
        PackFixed(codec, event.DayOfWeek, 1);
        PackFixed(codec, event.Months, 12);
        // Goes out only: 1010 and 1020 carry no last run, so a client cannot set it through them.
        codec.PackDouble(event.LastRun);
      };
      break;
    }
    case 1050: {
      // The request carries the whole configuration, not a difference. To change one setting, a
      // client has to send the others with their present values, which it can get from 1060.
      TServerConfig config;
      config.DenyLogins = codec.UnpackBool();
      config.MaxConnections = codec.UnpackU16();
      config.ConnectTimeout = codec.UnpackU16();
      config.DeadSessionInterval = codec.UnpackU16();
      config.DeadSessionExpires = codec.UnpackU16();
      config.MaxDeadSessions = codec.UnpackU16();
      config.TempDirectory = codec.UnpackText();
      // The lists come last, each with its own count. The first count is checked against all bytes
      // left, the second list's included; the second is then checked against what remains after
      // the first.
      config.AuthorizedAddresses = UnpackList(codec);
      config.BlockedAddresses = UnpackList(codec);
      engine.ModifyServerConfig(config);
      break;
    }
    case 1060: {
      TServerConfig config;
      engine.GetServerConfig(config);
      reply = [&codec, config] {
        // Same order as the 1050 request, so a client can change a value and send the set back.
        codec.PackBool(config.DenyLogins);
        codec.PackU16(config.MaxConnections);
        codec.PackU16(config.ConnectTimeout);
        codec.PackU16(config.DeadSessionInterval);
        codec.PackU16(config.DeadSessionExpires);
        codec.PackU16(config.MaxDeadSessions);
        codec.PackString(config.TempDirectory);
        PackList(codec, config.AuthorizedAddresses);
        PackList(codec, config.BlockedAddresses);
      };
      break;
    }
    case 1070: {
      const int32_t count = engine.GetServerLogCount();
      reply = [&codec, count] { codec.PackI32(count); };
      break;
    }
    case 1080: {
      TDataLogRecord record;
      engine.GetServerLogRecord(codec.UnpackI32(), record);
      reply = [&codec, record] {
        // The area is zeroed first, so any byte WriteLogRecord leaves alone goes out as zero. It
        // is sent at its fixed size, without a length.
        std::array<uint8_t, kLogRecordSize> area{};
        WriteLogRecord(area, record);
        codec.Pack(area.data(), area.size());
      };
      break;
    }
    case 1090:
      reply = [&codec, server_name] { codec.PackString(server_name); };
      break;
    case 1100:
      // The description is read while the reply is being packed, which is why this is captured.
      reply = [this, &codec] { codec.PackString(FDataServer->Description()); };
      break;
    case 1110:
      // The empty reply is sent only after the call has returned; if it throws, the client gets
      // the error instead.
      FDataServer->StartMainServer();
      break;
    case 1120:
      FDataServer->StopMainServer();
      break;
    case 1130: {
      const int64_t up_time = FDataServer->GetUpTime();
      reply = [&codec, up_time] { codec.PackI64(up_time); };
      break;
    }
    case 1140:
      reply = [&codec] { codec.PackDouble(0); };
      break;
    case 1150:
    case 1160: {
      const int32_t port = request_code == 1150 ? FDataServer->MainPort() : FDataServer->AdminPort();
      reply = [&codec, port] { codec.PackI32(port); };
      break;
    }
    case 1170:
    case 1180: {
      const std::string address = request_code == 1170 ? FDataServer->MainAddress() : FDataServer->AdminAddress();
      reply = [&codec, address] { codec.PackString(address); };
      break;
    }
    case 1190:
    case 1200: {
      const int32_t count = request_code == 1190 ? FDataServer->GetServerSessionCount()
                                                 : FDataServer->GetServerConnectedSessionCount();
      reply = [&codec, count] { codec.PackI32(count); };
      break;
    }
    case 1210: {
      TDatabaseServer::TSessionInfo info;
      const bool found = FDataServer->SessionInfo(codec.UnpackI32(), info);
      reply = [&codec, found, info] {
        codec.PackBool(found);
        // For a session that was not found, the flag is the whole reply, so the client must test
        // it before reading further.
        if (!found) return;
        codec.PackI32(info.SessionID);
        codec.PackDouble(info.Created);
        codec.PackDouble(info.LastConnected);
        codec.PackString(info.UserName);
        codec.PackString(info.UserAddress);
        codec.PackBool(info.Encrypted);
        codec.PackString(info.LastAddress);
      };
      break;
    }
    case 1220:
    case 1230: {
      const int32_t session_id = codec.UnpackI32();
      // The outcome is returned as a flag in a successful reply, and a false result raises no
      // error here.
      const bool done = request_code == 1220 ? FDataServer->DisconnectServerSession(session_id)
                                             : FDataServer->RemoveServerSession(session_id);
      reply = [&codec, done] { codec.PackBool(done); };
      break;
    }
    case 1240:
    case 1250: {
      const double now = request_code == 1240 ? NowDateTime() : NowUTCDateTime();
      reply = [&codec, now] { codec.PackDouble(now); };
      break;
    }
    default:
      // HandleReceive has already filtered the codes and each one in kAdminRequests has a case, so
      // this is reached only if the table and the switch drift apart. It returns at once, so that
      // the common reply below is not started as well.
      DoInvalidRequest();
      return;
  }
  // The 0 marks success. Everything that can fail in the engine is over by now.
  BeginReply(0);
  reply();
  EndReply();
}

}  // namespace nuxtor
