// Base fixture of the widget tests: the program-wide objects start at their
// defaults, every MessageDlg is recorded and answered OK, and the print
// dialog and tool-window registrations are put back afterwards.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include "core/environment.h"
#include "core/pascal_format.h"
#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/system_messages.h"
#include "core/widgets/eform.h"
#include "core/widgets/tool_windows.h"

struct TShownMessage {
  std::string text;
  TMsgDlgType type;
  TMsgDlgButtons buttons;
};

class WidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAll();
    SetMessageDlgHandler([this](const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) {
      shown.push_back({text, type, buttons});
      return mrOk;
    });
  }
  void TearDown() override {
    ResetAll();
    QApplication::clipboard()->clear();
  }

  // Shows the window and makes it the active one, so keys reach its focus.
  static void Activate(QWidget& window) {
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }

  // Types one character into the focused control.
  static void Type(char character) {
    QTest::keyClick(QApplication::focusWidget(), character);
  }

  std::vector<TShownMessage> shown;  // every MessageDlg, in order

 private:
  static void ResetAll() {
    ResetSettings();
    ResetFormatSettings();
    ResetEnvironment();
    ResetPathMapper();
    ResetKelvoMessageString();
    ResetToolWindows();
    SetPrintDialogSeam(nullptr);
    SetMessageDlgHandler(nullptr);
    TEForm::CanModifyWindows = false;
  }
};
