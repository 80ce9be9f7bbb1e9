// An invoice posted on a company a database server (nxserver on 127.0.0.1)
// serves, the server killed before one chosen request of the posting: after
// "Reintentar" and a restart the invoice is whole or absent, the check of
// the outcome says which, and no invoice is ever stored twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <set>

#include "core/data/sistema_files.h"
#include "core/kelvo_library.h"
#include "core/prompt_service.h"
#include "documents/posting/posting_outcome.h"
#include "tests/core_shell/served_company.h"
#include "tests/documents_posting/posting_fixture.h"

namespace {

constexpr const char* kKey = "CLAVE2026SRV";

class ServedPostingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    served = std::make_unique<kelvo_test::ServedCompany>(kKey);
    ASSERT_TRUE(served->Ready());
    station = served->ServeToAStation();
  }
  void TearDown() override {
    SetMessageDlgHandler(nullptr);
    ResetSettings();
    served.reset();
  }

  // Data modules of the station, connected through the server.
  std::unique_ptr<TKelvoDataModules> Connect() {
    ResetSettings();
    TKelvoSettings& s = Settings();
    s.DATABASEPATH = s.LOCALPATH = station + "/";
    s.ENCRIPTPASSWORD = kKey;
    s.FechaSistema = "15/03/2026";
    s.LenDocument = 8;
    s.ActiveUser = "1";
    auto modules = std::make_unique<TKelvoDataModules>(terminator);
    EXPECT_TRUE(modules->SistemaFiles.InitConexionesDatos(true));
    EXPECT_TRUE(s.DB_TIPOSERVIDOR);
    return modules;
  }

  // The tables of the posting, read through the server.
  std::map<std::string, std::vector<std::string>> Snapshot() {
    auto modules = Connect();
    return CompanySnapshot(*modules);
  }
  static std::map<std::string, size_t> Counts(const std::map<std::string, std::vector<std::string>>& snapshot) {
    std::map<std::string, size_t> counts;
    for (const auto& [name, rows] : snapshot) counts[name] = rows.size();
    return counts;
  }

  // Posts the invoice of the tests with the server killed once it answered
  // the posting's request `kill_at` (0: never), the answer lost; answers
  // the mark the run wrote and whether it reported the commit. The lost connection is
  // answered "Reintentar" once the server was started again, then
  // "Cancelar".
  std::pair<TPostingMark, bool> Post(int kill_at, int* requests = nullptr) {
    auto modules = Connect();
    TKelvoDataModules& m = *modules;
    m.DataModuleTrans.TransaccionesDeInventarioOpenFiles(&m.SistemaFiles.qzDataBaseI, false);
    m.SistemaFiles.SistemaOpenFiles();
    int answered = 0;
    bool armed = true;
    m.SistemaFiles.qzSessionComponent.OnRemoteReceiveProgress = [&](nuxtor::TNUXTORSession&, int32_t,
                                                                    uint8_t percent) {
      if (!armed || percent != 100 || ++answered != kill_at) return;
      // The server did the request; its reply never reaches the station.
      served->Server().Kill();
      throw std::runtime_error("respuesta perdida");
    };
    int asked = 0;
    SetMessageDlgHandler([&](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
      EXPECT_EQ(text, kConexionPerdidaText);
      armed = false;
      if (++asked > 1) return mrCancel;
      served->RestartServer();
      return mrRetry;
    });
    std::unique_ptr<TRecordingRun> run;
    bool committed = false;
    try {
      run = TestInvoice(m);
      run->DeriveSwitches();
      run->Run();
      committed = run->OkUpdate;
    } catch (const std::exception&) {
      // Told by the tables and the check.
    }
    armed = false;
    if (requests != nullptr) *requests = answered;
    const TPostingMark mark = run ? run->Mark : TPostingMark();
    // A session the restarted server forgot lets its tables go unasked.
    SetMessageDlgHandler([](const std::string&, TMsgDlgType, TMsgDlgButtons) { return mrCancel; });
    run.reset();
    modules.reset();
    if (served->Server().Pid() <= 0) served->RestartServer();
    SetMessageDlgHandler(nullptr);
    return {mark, committed};
  }

  TPostingOutcome Check(const TPostingMark& mark) {
    auto modules = Connect();
    TServedPostingCheck check(modules->SistemaFiles);
    int32_t auto_code = 0;
    return check.Check(mark, auto_code);
  }

  TRecordingTerminator terminator;
  std::unique_ptr<kelvo_test::ServedCompany> served;
  std::string station;
};

TEST_F(ServedPostingTest, AServerKilledAtAnyRequestLeavesTheInvoiceWholeOrAbsentAndTheCheckSaysWhich) {
  const auto start = Snapshot();
  int requests = 0;
  const auto [first, committed] = Post(0, &requests);
  ASSERT_TRUE(committed);
  ASSERT_TRUE(first.Written);
  EXPECT_EQ(Check(first), TPostingOutcome::Stored);
  const auto posted = Counts(Snapshot());
  std::map<std::string, size_t> grows;
  for (const auto& [name, count] : posted) grows[name] = count - Counts(start).at(name);
  EXPECT_EQ(grows.at("SOperacionInv"), 1u);
  ASSERT_GE(requests, 12);

  // The server down: the check cannot tell.
  {
    auto modules = Connect();
    served->Server().Kill();
    TServedPostingCheck check(modules->SistemaFiles);
    int32_t auto_code = 0;
    EXPECT_EQ(check.Check(first, auto_code), TPostingOutcome::Unknown);
    SetMessageDlgHandler([](const std::string&, TMsgDlgType, TMsgDlgButtons) { return mrCancel; });
    modules.reset();
    SetMessageDlgHandler(nullptr);
    served->RestartServer();
  }

  // Twelve points spread over the posting's requests, and each of its
  // last twenty-four (the header, the commit and what follows it).
  std::set<int> points;
  for (int i = 0; i < 12; ++i) points.insert(1 + i * (requests - 1) / 11);
  for (int k = std::max(1, requests - 23); k <= requests; ++k) points.insert(k);
  bool stored_unreported = false;
  int stored = 0, absent = 0;
  for (int k : points) {
    SCOPED_TRACE("the reply lost of request " + std::to_string(k) + " of " + std::to_string(requests));
    const auto before = Snapshot();
    const auto [mark, reported] = Post(k);
    const TPostingOutcome outcome = Check(mark);
    const auto after = Snapshot();
    ASSERT_NE(outcome, TPostingOutcome::Unknown);
    if (!reported && outcome == TPostingOutcome::Stored) stored_unreported = true;
    if (reported) {
      EXPECT_EQ(outcome, TPostingOutcome::Stored) << "a commit reported is stored";
    }
    if (outcome == TPostingOutcome::Absent) {
      ++absent;
      EXPECT_EQ(after, before) << "nothing of it stays";
    } else {
      ++stored;
      for (const auto& [name, count] : Counts(after)) EXPECT_EQ(count, before.at(name).size() + grows.at(name)) << name;
    }
  }
  EXPECT_TRUE(stored_unreported) << "the reply of the commit lost";
  EXPECT_GT(absent, 0);
  EXPECT_GT(stored, 0);
  // One posting each, never two: the headers are the first invoice's and
  // those the check found.
  EXPECT_EQ(Counts(Snapshot()).at("SOperacionInv"), Counts(start).at("SOperacionInv") + 1 + stored);
}

}  // namespace
