// A new demo company with the data modules connected, for the product
// sub-editors' tests: tables opened by name, rows added and read back.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/data/data_modules.h"
#include "core/schema/company_installer.h"
#include "engine/dataset/engine_component.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "engine/storage/data_engine.h"
#include "tests/core/core_fixture.h"
#include "tests/documents_posting/posting_fixture.h"
#include "tests/support/temp_dir.h"

// Gives each editor test a fresh installed company in a temporary folder, with the data modules
// connected and the system and inventory files open. Tests open tables with Open, fill them with
// Add and read them back with RowsOf. Message dialogs never wait for a user: their texts collect
// in `prompts` and their results come from `answers`. Derived fixtures call this SetUp before
// their own work and this TearDown after it.
class EditorsTest : public CoreTest {
 protected:
  // A clerk's key into whatever has the focus.
  static void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Needs a focused widget, so the test must show and activate its window first.
    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), modifiers);
  }
  // Alt + the button's accelerator (the click follows its shown press).
  static void Alt(QPushButton* button, int key) {
    bool clicked = false;
    // The lambda refers to a local variable, so the connection is cut before the function returns.
    const QMetaObject::Connection c = QObject::connect(button, &QPushButton::clicked, [&] { clicked = true; });
    Key(key, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return clicked; }, 2000)) << button->text().toStdString();
    QObject::disconnect(c);
  }
  void SetUp() override {
    CoreTest::SetUp();
    folder = dir.File("Kelvo");
    kelvo_test::CopyInstalledCompany(true, folder);
    // Default components and engine state are shared by the process; both are cleared before the
    // new company is opened.
    nuxtor::FreeDefaultComponents();
    nuxtor::DataEngine()->Reset();
    UseCompany(folder);
    modules = std::make_unique<TKelvoDataModules>(terminator);
    ConnectCompany(*modules);
    modules->SistemaFiles.SistemaOpenFiles();
    modules->InventarioFiles.InventarioOpenFiles();
    SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
      prompts.push_back(text);
      // With no answer queued a dialog returns OK; queued answers are used up in order.
      if (answers.empty()) return mrOk;
      const TModalResult answer = answers.front();
      answers.pop_front();
      return answer;
    });
  }
  void TearDown() override {
    // Tables close before the modules go, since they were opened on a database the modules own.
    for (auto& table : tables) table->Close();
    tables.clear();
    modules.reset();
    nuxtor::FreeDefaultComponents();
    CoreTest::TearDown();
  }
  // A table component of its own over a data table.
  nuxtor::TNUXTORTable& Open(const std::string& name) {
    // Held by pointer, so references already handed out stay valid when the vector grows.
    tables.push_back(std::make_unique<nuxtor::TNUXTORTable>());
    const TKelvoSettings& s = Settings();
    modules->SistemaFiles.Openfiles(*tables.back(), name + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                    &modules->SistemaFiles.qzDataBaseI, true);
    return *tables.back();
  }
  void Add(nuxtor::TNUXTORTable& table, const std::function<void(nuxtor::TNUXTORTable&)>& fill) {
    table.Append();
    fill(table);
    table.Post();
  }
  // Rows of a data table holding "|code|".
  std::vector<std::string> RowsOf(const std::string& name, const std::string& code) {
    std::vector<std::string> out;
    for (const std::string& row : TableRows(*modules, name))
      if (row.find("|" + code + "|") != std::string::npos) out.push_back(row);
    return out;
  }

  kelvo_test::TempDir dir;
  std::string folder;
  TRecordingTerminator terminator;
  std::unique_ptr<TKelvoDataModules> modules;
  std::vector<std::unique_ptr<nuxtor::TNUXTORTable>> tables;
  std::vector<std::string> prompts;
  std::deque<TModalResult> answers;
};
