/*
 * Covers the forms in which rights, event schedules and log records pass to and from the engine,
 * and the administration calls of a session and an engine that have no server behind them. The
 * conversions are plain functions and need no engine. The calls raise an error while the session
 * or engine is inactive; once it is active they return empty or zero answers and clear what the
 * caller passed in. Variables are therefore filled with "stale" or other non-empty values first,
 * so that clearing them can be seen.
 */
#include "engine/dataset/nuxtor_server_admin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/dataset/session_fixture.h"

namespace nuxtor::session_test {
namespace {

TEST(ServerAdministrationForms, RightsToMasksAndBack) {
  // Each right is one bit: read is 1, insert 2 and update 4, together 7. The eleven rights fill
  // bits 0 to 10, hence 2047 for all of them.
  EXPECT_EQ(DatabaseRightsTypeToInternal({drRead, drInsert, drUpdate}), 7u);
  const TDatabaseRights all = {drRead,  drInsert, drUpdate,   drDelete, drCreate,  drAlter,
                               drDrop,  drRename, drMaintain, drBackup, drRestore};
  EXPECT_EQ(DatabaseRightsTypeToInternal(all), 2047u);
  EXPECT_EQ(InternalToDatabaseRightsType(0xFFFFFFFFu), all) << "bits above 10 are dropped";
  // 0x205 is 512 + 4 + 1, that is bits 9, 2 and 0: backup, update and read.
  EXPECT_EQ(InternalToDatabaseRightsType(0x205u), (TDatabaseRights{drRead, drUpdate, drBackup}));
  EXPECT_EQ(DatabaseRightsTypeToInternal(TDatabaseRights{}), 0u);

  EXPECT_EQ(ProcedureRightsTypeToInternal({prExecute}), 1u);
  // 6 has only bits 1 and 2 set, so no right comes out of it, while 3 includes bit 0.
  EXPECT_EQ(InternalToProcedureRightsType(6u), TProcedureRights{}) << "bit 0 only";
  EXPECT_EQ(InternalToProcedureRightsType(3u), TProcedureRights{prExecute});
}

TEST(ServerAdministrationForms, EventDaysAreCountedFromOneInTheEngine) {
  TEventSchedule schedule;
  schedule.Description = "Respaldo diario de Compañía";
  schedule.RunType = rtWeekly;
  schedule.Interval = 15;
  schedule.Days[0] = true;    // day 1
  schedule.Days[6] = true;    // day 7
  schedule.Months[11] = true;  // December
  schedule.DayOfMonth = mdLastDayOfWeek;
  schedule.DayOfWeek = wdSaturday;
  const TServerEvent stored = EventToEngine(schedule);
  // The engine's text is Windows-1252, one byte per accented letter. The literal is split because
  // an "a" right after \xED would be read as another hex digit.
  EXPECT_EQ(stored.Description, "Respaldo diario de Compa\xF1\xED" "a");
  EXPECT_EQ(stored.RunType, 3);
  // One byte per day, 0 or 1. The length is given because the zero bytes would otherwise end the
  // text after the first day.
  EXPECT_EQ(stored.Days, std::string("\1\0\0\0\0\0\1", 7));
  EXPECT_EQ(stored.DayOfMonth, std::string(1, '\x24'));  // 35 + 1
  // Saturday is the seventh day in a week that starts with Sunday as 1.
  EXPECT_EQ(stored.DayOfWeek, std::string(1, '\x07'));
  EXPECT_EQ(stored.Months.size(), 12u);
  EXPECT_EQ(stored.Months[11], '\1');

  // Converting back has to undo the step from 0 to 1 and give the same schedule.
  const TEventSchedule back = EventFromEngine(stored);
  EXPECT_EQ(back.Description, schedule.Description);
  EXPECT_EQ(back.Days, schedule.Days);
  EXPECT_EQ(back.Months, schedule.Months);
  EXPECT_EQ(back.DayOfMonth, mdLastDayOfWeek);
  EXPECT_EQ(back.DayOfWeek, wdSaturday);
  EXPECT_EQ(back.Interval, 15);

  // Stored with day of week 1: Sunday; a day the engine cannot send reads
  // as the first member instead of a value outside the type.
  TServerEvent engine_event;
  engine_event.DayOfWeek = std::string(1, '\1');
  // Zero lies below the engine's first day and would become -1 without the range check.
  engine_event.DayOfMonth = std::string(1, '\0');
  EXPECT_EQ(EventFromEngine(engine_event).DayOfWeek, wdSunday);
  EXPECT_EQ(EventFromEngine(engine_event).DayOfMonth, md1st);
  // 0x30 is 48, far beyond the seventh day, and falls back to Sunday too.
  engine_event.DayOfWeek = std::string(1, '\x30');
  EXPECT_EQ(EventFromEngine(engine_event).DayOfWeek, wdSunday);
}

TEST(ServerAdministrationForms, LogRecordTextsInUtf8) {
  TDataLogRecord record;
  record.Text = "Sesi\xF3n cerrada";
  record.ClientUser = "Jos\xE9";
  record.RequestCode = 850;
  const TLogRecord converted = LogRecordFromEngine(record);
  // Texts come back as UTF-8, while the request code passes through unchanged.
  EXPECT_EQ(converted.Text, "Sesión cerrada");
  EXPECT_EQ(converted.ClientUser, "José");
  EXPECT_EQ(converted.RequestCode, 850);
}

using ServerAdministrationDoors = SessionFixture;

TEST_F(ServerAdministrationDoors, ALocalSessionAnswersNothing) {
  TNUXTORSession session;
  session.SetSessionName("Admin");
  std::vector<std::string> names{"stale"};
  // The session has a name but is not open yet, so the calls are refused before a server matters.
  EXPECT_EQ(DatabaseErrorOf([&] { session.GetRemoteUserNames(names); }),
            "Cannot perform this operation on an inactive session");
  EXPECT_EQ(DatabaseErrorOf([&] { session.AddRemoteDatabaseUser("Datos", "ana", {drRead}); }),
            "Cannot perform this operation on an inactive session");
  EXPECT_EQ(DatabaseErrorOf([&] { session.CallRemoteProcedure("Cierre"); }),
            "Cannot perform this operation on an inactive session");
  session.Open();
  session.GetRemoteUserNames(names);
  EXPECT_TRUE(names.empty());
  session.AddRemoteDatabaseUser("Datos", "ana", {drRead, drInsert});
  // Starts with a right that was not granted above. The empty set afterwards shows that the call
  // clears the variable and that the added user was not kept.
  TDatabaseRights rights{drDrop};
  session.GetRemoteDatabaseUser("Datos", "ana", rights);
  EXPECT_EQ(rights, TDatabaseRights{});
  std::string description = "stale";
  std::string path = "stale";
  session.GetRemoteDatabase("Datos", description, path);
  EXPECT_EQ(description + path, "");
  EXPECT_EQ(session.GetRemoteLogCount(), 0);
  EXPECT_EQ(session.GetRemoteMainPort(), 0);
  EXPECT_EQ(session.GetRemoteUTCDateTime(), 0.0);
  EXPECT_EQ(session.GetRemoteServerName(), "");
  EXPECT_EQ(session.GetRemoteEngineVersion(), "");
  EXPECT_FALSE(session.DisconnectRemoteSession(3));
  EXPECT_EQ(session.CurrentRemoteUser(), "");
  EXPECT_EQ(session.CurrentRemoteID(), 0);
  bool deny = true;
  uint16_t numbers[5] = {};
  uint16_t max_connections = 0;
  std::string temp = "stale";
  std::vector<std::string> allowed{"1.2.3.4"}, blocked{"5.6.7.8"};
  // The address lists and the folder text are emptied as well, so a caller cannot take old entries
  // for the server's settings.
  session.GetRemoteConfig(deny, max_connections, numbers[0], numbers[1], numbers[2], numbers[3], temp, allowed,
                          blocked);
  EXPECT_TRUE(allowed.empty() && blocked.empty() && temp.empty());
  // No server to run the procedure: nothing comes back.
  session.RemoteParams().CreateParam(ftInteger, "Dia")->SetAsInteger(5);
  // The parameter list carries values both ways, so the parameter sent is removed even though no
  // answer arrives.
  session.CallRemoteProcedure("Cierre");
  EXPECT_EQ(session.RemoteParams().Count(), 0);
}

TEST_F(ServerAdministrationDoors, TheEngineDoorOutsideServerMode) {
  std::vector<std::string> names{"stale"};
  EXPECT_EQ(DatabaseErrorOf([&] { EngineInstance()->GetServerUserNames(names); }),
            "Cannot perform this operation when the engine is not active");
  EXPECT_EQ(DatabaseErrorOf([&] { Engine()->GetServerSessionCount(); }),
            "Cannot perform this operation when the engine is not active");
  // From here on the same calls are answered, but with nothing in them, as this engine does not
  // run as a server.
  Engine()->SetActive(true);
  Engine()->GetServerUserNames(names);
  EXPECT_TRUE(names.empty()) << "a client engine has no server users";
  EngineInstance()->AddServerDatabaseUser("Datos", "ana", {drRead});
  TProcedureRights rights{prExecute};
  Engine()->GetServerProcedureUser("Cierre", "ana", rights);
  EXPECT_EQ(rights, TProcedureRights{});
  EXPECT_EQ(Engine()->GetServerSessionCount(), 0);
  EXPECT_EQ(Engine()->GetServerMemoryUsage(), 0.0);
  EXPECT_EQ(Engine()->GetServerLogRecord(1).Text, "");
  int32_t id = -1;
  double created = -1, connected = -1;
  std::string user, address, last;
  bool encrypted = true;
  // Unlike the calls above, this one reports failure through its result and leaves the output
  // variables alone, so the caller must test the result before using them.
  EXPECT_FALSE(Engine()->GetServerSessionInfo(0, id, created, connected, user, address, encrypted, last));
  EXPECT_EQ(id, -1) << "outputs untouched";
}

}  // namespace
}  // namespace nuxtor::session_test
