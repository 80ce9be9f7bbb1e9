// Base fixture of the core tests: every program-wide object starts at its
// defaults and is put back afterwards, so no test sees another's changes.
#pragma once

#include <gtest/gtest.h>

#include "core/environment.h"
#include "core/pascal_format.h"
#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/system_messages.h"

class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetAll(); }
  void TearDown() override { ResetAll(); }

 private:
  static void ResetAll() {
    ResetSettings();
    // Some texts are made from the company's settings at login.
    ResetKelvoMessageString();
    ResetFormatSettings();
    ResetEnvironment();
    ResetPathMapper();
    SetMessageDlgHandler(nullptr);
  }
};
