// The demo company with its shipped screens, as mkempresa --demo makes it:
// installed once per test program (installed_company.h) and copied into
// `folder` for each test that starts from it.
#pragma once

#include <string>

#include "core/schema/company_installer.h"
#include "masters/shipped_screens.h"
#include "tests/core/installed_company.h"

inline void CopyDemoCompanyWithScreens(const std::string& folder) {
  kelvo_test::CopyCompany("demo-screens", folder, [](const std::string& target) {
    const TMasterScreens screens = ShippedMasterScreens();
    InstallCompany(target, true, {}, &screens);
  });
}
