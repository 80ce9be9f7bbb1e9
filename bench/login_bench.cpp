// The login's Enter on the demo company, up to the main window shown: the
// accept button's validation as ADMIN with 1234 (the key verified, the
// user's settings and rights loaded) and the main window exposed
// (offscreen platform). Run beside the same login with ADMIN's key kept
// through the old reversible transform, so the ratio is the hash's cost.
// Goal: well under a second on two cores.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "app/kelvo_components.h"
#include "bench/bench_application.h"
#include "bench/bench_main_window.h"
#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "core/schema/company_installer.h"
#include "core/settings.h"
#include "core/startup/password_controller.h"
#include "core/startup/startup.h"
#include "core/startup/startup_tables.h"
#include "core/startup/user_key.h"
#include "core/text_codec.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

// ADMIN's stored key: its hash (range 1) or the old transform (range 0).
void StoreAdminKey(const std::string& folder, bool hashed) {
  nuxtor::TNUXTORTable users;
  users.SetSessionName("");
  users.SetDatabaseName(folder + "/Empre001/Data/");
  users.SetTableName("Susuarios");
  users.Open();
  for (users.First(); !users.Eof(); users.Next()) {
    if (users.FieldByName("Nombre")->AsString() != "ADMIN") continue;
    users.Edit();
    users.FieldByName("Clave")->SetAsString(hashed ? HashUserKey("1234") : Win1252ToUtf8(TransformedKey("1234")));
    users.Post();
  }
  users.Close();
}

void BM_LoginEnterToMainWindow(benchmark::State& state) {
  BenchApplication();
  const bool hashed = state.range(0) == 1;
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kelvo_login_bench_" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  InstallCompany(folder.string(), true);
  StoreAdminKey(folder.string(), hashed);
  SetMessageDlgHandler([](const std::string&, TMsgDlgType, TMsgDlgButtons) { return mrOk; });
  for (auto _ : state) {
    state.PauseTiming();
    ResetSettings();
    ResetPathMapper();
    PathMapper().SetBaseDirectory(folder.string());
    InitializeKelvoLibrary();
    TKelvoComponents components;
    if (!KelvoMainBlock(components, {})) {
      state.SkipWithError("the start-up failed");
      break;
    }
    // What the main window's first activation does before the login window
    // shows (TLoginSequence::ActivatePassWord): the data connected and the
    // system tables opened.
    components.Tables().InitConexionesDatos(1);
    components.Tables().SistemaOpenFiles();
    TPasswordController login(components.Tables());
    login.FormCreate();
    login.CloseProgram = false;
    login.FormShow();
    state.ResumeTiming();

    if (login.Aceptar(0, "ADMIN", "1234") != TPasswordOutcome::Unlock) {
      state.SkipWithError("ADMIN was refused");
      break;
    }
    ShowMainWindowThenDestroy(components, state);
  }
  state.SetLabel(hashed ? "Argon2id hash" : "old reversible transform");
  SetMessageDlgHandler(nullptr);
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_LoginEnterToMainWindow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
