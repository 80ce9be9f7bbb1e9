// Server procedures end to end: a server started in this process by the
// engine component in server mode, its OnServerProcedure handler working on
// the session's RemoteParams, and a client engine of its own calling the
// procedure over the loopback.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/dataset/engine_component.h"
#include "engine/dataset/nuxtor_params.h"
#include "engine/dataset/nuxtor_session.h"
#include "engine/remote/client_socket.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/field_definition.h"
#include "engine/storage/field_types.h"
#include "engine/storage/remote_session.h"
#include "tests/engine/dataset/procedure_server_access.h"
#include "tests/engine/dataset/session_fixture.h"

namespace nuxtor::session_test {
namespace {

// Both accounts log in with the same password and differ just in their rights on "Cierre", so a
// refusal of the second user can only come from the missing prExecute.
constexpr const char* kCaller = "ana";
constexpr const char* kStranger = "luis";

class ServerProcedureTest : public SessionFixture {
 protected:
  // Brings up the server side and then a second engine for the client. The type, addresses and
  // ports are set before SetActive(true), which starts the listener with them. Port 0 lets the
  // operating system choose a free port, so runs in parallel do not collide.
  void SetUp() override {
    SessionFixture::SetUp();
    TNUXTOREngineInstance& instance = *EngineInstance();
    InstallTestServer(*instance.FHandle);
    instance.SetEngineType(TEngineType::etServer);
    instance.SetServerConfigFileName(dir.path() + "/procedimientos.scf");
    instance.SetServerMainAddress("127.0.0.1");
    instance.SetServerAdminAddress("127.0.0.1");
    instance.SetServerMainPort(0);
    instance.SetServerAdminPort(0);
    instance.SetActive(true);
    // The chosen port is known only once the server is active, so it is read back here for
    // Connect. The assertion stops the setup before a test tries to connect to port 0.
    port = ServerMainPort(*instance.FHandle);
    ASSERT_NE(port, 0);
    instance.AddServerUser(kCaller, "clave", "", false, 4);
    instance.AddServerUser(kStranger, "clave", "", false, 4);
    instance.AddServerProcedure("Cierre", "Cierre del día");
    instance.AddServerProcedureUser("Cierre", kCaller, {prExecute});
    // The empty set names the user on the procedure while granting nothing, which makes the
    // refusal test about rights and not about an unknown user.
    instance.AddServerProcedureUser("Cierre", kStranger, {});
    InstallRemoteClient(client_engine);
    client_engine.Initialize("");
  }
  // The client goes before its engine because it was built with a pointer to it. The handler is
  // cleared because the tests' lambdas capture locals by reference, and those are already gone
  // when this runs.
  void TearDown() override {
    client.reset();
    client_engine.Reset();
    EngineInstance()->SetOnServerProcedure(nullptr);
    SessionFixture::TearDown();
    DataEngine()->SetServerFactory(nullptr);
  }

  // Opens a fresh client session on client_engine and logs it in, dropping an earlier one. All
  // settings precede Connect, and Login needs the connection that Connect made. The fixture keeps
  // ownership, so the returned reference lasts until the next call or TearDown.
  TDataSession& Connect(const std::string& user = kCaller) {
    client = std::make_unique<TDataSession>(&client_engine);
    client->SetIsRemote(true);
    client->SetAddress("127.0.0.1");
    client->Remote().SetPort(port);
    client->Remote().SetTimeOut(10);
    client->Remote().SetUserName(user);
    client->Remote().SetPassword("clave");
    client->Remote().Connect();
    client->Remote().Login();
    return *client;
  }

  // Calls the procedure as the session component does: `params` go out
  // through the parameter block and are replaced by what comes back.
  void Call(const std::string& name, TNUXTORParams& params) {
    TParameterBlock input;
    params.GetParameterBlock(input, TNUXTORSession::kMaxProcedureParams);
    TParameterBlock output;
    // A failed call throws here, so PutParameterBlock is not reached and the caller's `params`
    // keep their values. The tests for errors rely on this.
    client->Remote().CallRemoteProcedure(name, input, output);
    params.PutParameterBlock(output);
  }

  // Runs the action and returns the engine's error code, or 0 if nothing was thrown. An exception
  // of another type passes through and fails the test.
  static uint16_t ErrorCodeOf(const std::function<void()>& action) {
    try {
      action();
    } catch (const ENUXTOREngineError& error) {
      return error.ErrorCode;
    }
    return 0;
  }

  int32_t port = 0;
  // Declared before `client` so that it is destroyed after it, even if TearDown did not run to its
  // end.
  TDataEngine client_engine;
  std::unique_ptr<TDataSession> client;
};

TEST_F(ServerProcedureTest, ParametersOfEveryKindGoInAndComeBackChanged) {
  std::string seen_name;
  std::string seen_memo;
  // The handler changes its captures while Call waits for the reply, so the test reads them after
  // Call has returned.
  EngineInstance()->SetOnServerProcedure(
      [&](TNUXTOREngineInstance&, TNUXTORSession& session, const std::string& procedure_name) {
        seen_name = procedure_name;
        TNUXTORParams& p = session.RemoteParams();
        // Kept in a local because the same parameter is overwritten below, and the test also
        // checks the text exactly as it arrived.
        seen_memo = p.ParamByName("Nota")->AsMemo();
        p.ParamByName("Cantidad")->SetAsInteger(p.ParamByName("Cantidad")->AsInteger() * 2);
        p.ParamByName("Corto")->SetAsSmallInt(static_cast<int16_t>(p.ParamByName("Corto")->AsInteger() + 1));
        p.ParamByName("Activo")->SetAsBoolean(!p.ParamByName("Activo")->AsBoolean());
        p.ParamByName("Tasa")->SetAsFloat(p.ParamByName("Tasa")->AsFloat() / 2);
        p.ParamByName("Monto")->SetAsBCD(p.ParamByName("Monto")->AsBCD() + Currency::Parse("0.0001"));
        p.ParamByName("Fecha")->SetAsDate(p.ParamByName("Fecha")->AsFloat() + 1);
        p.ParamByName("Nombre")->SetAsString(p.ParamByName("Nombre")->AsString() + " revisado");
        p.ParamByName("Nota")->SetAsMemo(seen_memo + "\nSegunda línea");
        // The zero in the middle shows that the length decides where a BLOB ends. The result is
        // also shorter than the four bytes sent, so a leftover tail would be noticed.
        p.ParamByName("Imagen")->SetAsBlob({7, 0, 7});
        // A parameter the caller never sent. Nine go in and this one is added, which gives the
        // count of 10 checked after the call.
        p.CreateParam(ftInteger, "Filas")->SetAsInteger(3);
      });
  Connect();
  TNUXTORParams params;
  params.CreateParam(ftInteger, "Cantidad")->SetAsInteger(21);
  params.CreateParam(ftSmallint, "Corto")->SetAsSmallInt(-5);
  params.CreateParam(ftBoolean, "Activo")->SetAsBoolean(true);
  // 16.5 and its half, 8.25, are exact in binary, so the test can compare with plain equality. The
  // same holds for the whole-number dates.
  params.CreateParam(ftFloat, "Tasa")->SetAsFloat(16.5);
  // Four decimals, so that adding 0.0001 has to give exactly 1234.5679; a detour through a rounded
  // value would show.
  params.CreateParam(ftBCD, "Monto")->SetAsBCD(Currency::Parse("1234.5678"));
  params.CreateParam(ftDate, "Fecha")->SetAsDate(46000.0);
  params.CreateParam(ftString, "Nombre")->SetAsString("Peña");
  // Long text with a non-ASCII letter at its end, so both a cut and a wrong character conversion
  // would change the comparison.
  params.CreateParam(ftMemo, "Nota")->SetAsMemo(std::string(3000, 'x') + "ñ");
  params.CreateParam(ftBlob, "Imagen")->SetAsBlob({1, 2, 3, 4});
  Call("Cierre", params);

  EXPECT_EQ(seen_name, "Cierre");
  EXPECT_EQ(seen_memo, std::string(3000, 'x') + "ñ");
  ASSERT_EQ(params.Count(), 10);
  EXPECT_EQ(params.ParamByName("Cantidad")->AsInteger(), 42);
  EXPECT_EQ(params.ParamByName("Corto")->AsInteger(), -4);
  EXPECT_FALSE(params.ParamByName("Activo")->AsBoolean());
  EXPECT_EQ(params.ParamByName("Tasa")->AsFloat(), 8.25);
  EXPECT_EQ(params.ParamByName("Monto")->AsBCD(), Currency::Parse("1234.5679"));
  EXPECT_EQ(params.ParamByName("Fecha")->AsFloat(), 46001.0);
  EXPECT_EQ(params.ParamByName("Nombre")->AsString(), "Peña revisado");
  EXPECT_EQ(params.ParamByName("Nota")->AsString(), std::string(3000, 'x') + "ñ\nSegunda línea");
  EXPECT_EQ(params.ParamByName("Imagen")->AsBlob(), (std::vector<uint8_t>{7, 0, 7}));
  EXPECT_EQ(params.ParamByName("Filas")->AsInteger(), 3);
}

TEST_F(ServerProcedureTest, ProgressReachesTheClientAndItsAbortComesBack) {
  std::vector<bool> aborts;
  EngineInstance()->SetOnServerProcedure([&](TNUXTOREngineInstance&, TNUXTORSession& session, const std::string&) {
    // The loop does not stop on an abort: it records what came back for 50 and for 100, giving
    // false and then true. `abort` is reset in each round so an old answer cannot leak into the
    // next.
    for (uint16_t percent : {50, 100}) {
      bool abort = false;
      session.SendProcedureProgress("Cerrando día", percent, abort);
      aborts.push_back(abort);
    }
  });
  struct Seen {
    std::vector<std::string> lines;
  } seen;
  TDataSession& session = Connect();
  // The callback captures nothing and reaches the lines through the data pointer, here `&seen`. It
  // asks for an abort at 100 and not at 50, so the two answers can be told apart in the handler.
  session.Remote().SetProcedureProgressCallback(
      &seen, [](void* data, std::string_view status, uint16_t percent, bool& abort) {
        auto& lines = static_cast<Seen*>(data)->lines;
        lines.push_back(std::string(status) + " " + std::to_string(percent));
        abort = percent == 100;
      });
  TNUXTORParams params;
  Call("Cierre", params);
  // The callback sees the accented letter as the single byte 0xED, not as UTF-8. The literal is
  // split after it because "a" is a hexadecimal digit and would otherwise be read as part of the
  // escape.
  EXPECT_EQ(seen.lines, (std::vector<std::string>{"Cerrando d\xED" "a 50", "Cerrando d\xED" "a 100"}));
  EXPECT_EQ(aborts, (std::vector<bool>{false, true}));
  EXPECT_EQ(params.Count(), 0);

  // Outside a server procedure the progress goes nowhere.
  bool abort = false;
  default_session->SetActive(true);
  default_session->SendProcedureProgress("nada", 1, abort);
  EXPECT_FALSE(abort);
}

TEST_F(ServerProcedureTest, ErrorsReachTheCaller) {
  EngineInstance()->SetOnServerProcedure([](TNUXTOREngineInstance&, TNUXTORSession&, const std::string&) {
    throw std::runtime_error("Cierre rechazado");
  });
  Connect();
  TNUXTORParams params;
  params.CreateParam(ftInteger, "Dia")->SetAsInteger(5);
  try {
    Call("Cierre", params);
    ADD_FAILURE() << "the handler's error was lost";
  } catch (const ENUXTOREngineError& error) {
    // An exception that is not the engine's own crosses the wire as the general remote code, with
    // its text kept inside the message.
    EXPECT_EQ(error.ErrorCode, NUXTOR_REMOTEUNKNOWN);
    EXPECT_NE(std::string(error.what()).find("Cierre rechazado"), std::string::npos) << error.what();
  }
  EXPECT_EQ(params.Count(), 1) << "a failed call leaves the parameters as they were";
  // An unregistered name gives the same code as a procedure the user may not execute, so a caller
  // cannot tell the two apart by the code.
  EXPECT_EQ(ErrorCodeOf([&] { Call("Desconocido", params); }), NUXTOR_REMOTENOPROC);

  // The connection still serves after a failed call.
  EngineInstance()->SetOnServerProcedure(nullptr);
  // The single parameter still held is sent, and the empty reply replaces it, so the count falls
  // from 1 to 0.
  Call("Cierre", params);
  EXPECT_EQ(params.Count(), 0) << "no handler: no results";
}

TEST_F(ServerProcedureTest, AUserWithoutTheRightIsRefused) {
  bool called = false;
  EngineInstance()->SetOnServerProcedure(
      [&](TNUXTOREngineInstance&, TNUXTORSession&, const std::string&) { called = true; });
  Connect(kStranger);
  TNUXTORParams params;
  EXPECT_EQ(ErrorCodeOf([&] { Call("Cierre", params); }), NUXTOR_REMOTENOPROC);
  EXPECT_FALSE(called);
}

// One 768-byte definition item.
void PackDefinition(TRemoteCodec& codec, uint8_t data_type, uint16_t data_size, uint16_t offset) {
  TFieldDefinition definition;
  definition.FieldName = "P";
  // Type, size and offset are taken as given, without checking that they fit together, so the
  // cases below can build definitions that contradict their slots.
  definition.DataType = data_type;
  definition.DataSize = data_size;
  definition.Offset = offset;
  uint8_t area[kFieldDefinitionSize];
  PackFieldDefinition(definition, area, TFieldPacking::Complete);
  codec.Pack(area, sizeof area);
}

TEST_F(ServerProcedureTest, AMalformedBlockIsRefusedBeforeTheHandler) {
  bool called = false;
  EngineInstance()->SetOnServerProcedure(
      [&](TNUXTOREngineInstance&, TNUXTORSession&, const std::string&) { called = true; });
  Connect();
  // One flag byte and four data bytes: the right slot length for an integer of size 4.
  const std::vector<uint8_t> slot5(5, 1);
  struct Case {
    const char* what;
    // Writes what follows the procedure name in the request: the count, the definitions and the
    // slots.
    std::function<void(TRemoteCodec&)> block;
  };
  const std::vector<Case> cases = {
      {"more parameters than a block holds",
       [](TRemoteCodec& c) {
         c.PackU16(kMaxBlockParameters + 1);
         // The loop includes its upper bound and so packs kMaxBlockParameters + 1 definitions, as
         // many as the count announces. The limit is then what gets broken, not the agreement
         // between count and items.
         for (int i = 0; i <= kMaxBlockParameters; ++i) PackDefinition(c, kFieldTypeInteger, 4, 0);
       }},
      {"a count the request cannot hold", [](TRemoteCodec& c) { c.PackU16(900); }},
      {"a short definition",
       [](TRemoteCodec& c) {
         c.PackU16(1);
         const std::vector<uint8_t> area(kFieldDefinitionSize - 1, 0);
         c.Pack(area.data(), area.size());
       }},
      {"a slot of the wrong size",
       [](TRemoteCodec& c) {
         c.PackU16(1);
         PackDefinition(c, kFieldTypeInteger, 4, 0);
         // An integer of size 4 needs 1 + 4 = 5 bytes, and this slot has 3.
         const uint8_t slot[3] = {1, 2, 3};
         c.Pack(slot, sizeof slot);
       }},
      {"a slot outside the record",
       [&](TRemoteCodec& c) {
         c.PackU16(1);
         // The slot has the proper five bytes, but offset 3 puts its end at byte 8, while a record
         // with this one parameter needs 5.
         PackDefinition(c, kFieldTypeInteger, 4, 3);
         c.Pack(slot5.data(), slot5.size());
       }},
      {"a BLOB slot too short for its length and index",
       [&](TRemoteCodec& c) {
         c.PackU16(1);
         // The slot agrees with its declared size, 1 + 4 bytes, so comparing those two is not
         // enough: a BLOB slot must also have room for a length and an index.
         PackDefinition(c, kFieldTypeBlob, 4, 0);
         c.Pack(slot5.data(), slot5.size());
         c.Pack(slot5.data(), slot5.size());
       }},
      {"a missing slot",
       [](TRemoteCodec& c) {
         c.PackU16(2);
         PackDefinition(c, kFieldTypeSmallInt, 2, 0);
         // The second offset is 3 because the first small integer takes a flag byte and two data
         // bytes. Both definitions are valid, and just one slot follows them.
         PackDefinition(c, kFieldTypeSmallInt, 2, 3);
         const uint8_t slot[3] = {1, 2, 0};
         c.Pack(slot, sizeof slot);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TRemoteSession& remote = client->Remote();
    EXPECT_EQ(ErrorCodeOf([&] {
                // Call can only send what a real parameter block yields, so the request is packed
                // by hand. The last lambda reads nothing, since a refused request has no results
                // to unpack.
                remote.Exchange(kRequestProcedure, [&] {
                  remote.Codec().PackString("Cierre");
                  c.block(remote.Codec());
                }, [] {});
              }),
              NUXTOR_UNCOMPRESS);
  }
  EXPECT_FALSE(called);
  // The connection still serves.
  TNUXTORParams params;
  // All cases shared this connection. An empty but well-formed block now reaches the handler,
  // which also proves that `called` stayed false because of the refusals and not because the
  // handler was never attached.
  Call("Cierre", params);
  EXPECT_TRUE(called);
}

}  // namespace
}  // namespace nuxtor::session_test
