/*
 * Copies a company with a package already sent to the folder named by KELVO_DEMO_OUT, replacing
 * what is there; the DISABLED_ prefix keeps it out of normal runs.
 */
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include "core/schema/company_installer.h"
#include "tests/exchange/reception_fixture.h"
namespace {
class DemoPrep : public ReceptionTest {};
TEST_F(DemoPrep, DISABLED_Prepare) {
  const char* out = std::getenv("KELVO_DEMO_OUT");
  ASSERT_NE(out, nullptr);
  SendPackage();
  // Tables and modules are let go first, so the copy is taken from files no longer in use.
  for (auto& t : opened) t->Close();
  opened.clear();
  modules.reset();
  SetBranchRole(folder, 1);
  std::filesystem::remove_all(out);
  std::filesystem::copy(folder, out, std::filesystem::copy_options::recursive);
}
}
