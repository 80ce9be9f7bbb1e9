// Fixture of the browser leaves' tests: a copy of the demo company with its
// shipped screens and its lot and matrix products, the system and
// inventory tables open as after a login, rows written through a second
// table component, and a helper that acts on the next modal window.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <QApplication>
#include <QComboBox>
#include <QTimer>

#include "core/cost_record.h"
#include "core/path_mapper.h"
#include "core/schema/company_installer.h"
#include "core/widgets/kelvo_prop.h"
#include "core/browser/browser_search.h"
#include "core/browser/leaf_lookup.h"
#include "tests/masters_windows/master_company_fixture.h"

class LeafTest : public MasterCompanyTest {
 protected:
  void SetUp() override {
    MasterCompanyTest::SetUp();
    modules.reset();
    SeedDemoLotsAndMatrix(folder);
    nuxtor::FreeDefaultComponents();
    nuxtor::DataEngine()->Reset();
    modules = std::make_unique<TKelvoDataModules>(terminator);
    ConnectCompany(*modules);
    modules->SistemaFiles.SistemaOpenFiles();
    Settings().ActiveInfoString = " ";  // no configured columns unless a test sets them
  }
  void TearDown() override {
    ResetLeafLookups();
    MasterCompanyTest::TearDown();
  }

  // Appends a row to `table` through a second component: `fill` sets it.
  void AddRow(const std::string& table, const std::function<void(nuxtor::TNUXTORTable&)>& fill,
              const std::string& path = {}) {
    nuxtor::TNUXTORTable& t = Open(table, path);
    t.Append();
    fill(t);
    t.Post();
  }
  void AddProduct(const std::string& code, const std::string& description,
                  const std::function<void(nuxtor::TNUXTORTable&)>& more = {}) {
    AddRow("Sinventario" + Settings().PREFIJOINV, [&](nuxtor::TNUXTORTable& t) {
      t.FieldByName("FI_CODIGO")->SetAsString(code);
      t.FieldByName("FI_DESCRIPCION")->SetAsString(description);
      t.FieldByName("FI_CATEGORIA")->SetAsString("GEN");
      t.FieldByName("FI_STATUS")->SetAsBoolean(true);
      t.FieldByName("FI_MONEDA")->SetAsString("1");
      if (more) more(t);
    });
  }
  void AddCostRecord(const std::string& code, RegCostos costs) {
    const auto image = FixedCostosImage(costs);
    AddRow("SFixed", [&](nuxtor::TNUXTORTable& t) {
      t.FieldByName("FX_TIPO")->SetAsString("B");
      t.FieldByName("FX_CODIGO")->SetAsString(code);
      t.FieldByName("FX_VISIBLE")->SetAsBoolean(true);
      t.FieldByName("FX_COSTOS")->SetAsBytes(std::vector<uint8_t>(image.begin(), image.end()));
    });
  }
  // A layout of the user's own: the shipped product layout with `from`
  // replaced by `to`.
  void UserLayout(const std::string& from, const std::string& to) {
    const TKelvoSettings& s = Settings();
    const std::string folder_path = ResolvePath(s.DATABASEPATH + s.SYSTEMPATH);
    std::ifstream in(folder_path + "FMASTER" + s.PREFIJOINV + "01.SYS", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    std::ofstream(folder_path + "SCUSER" + s.PREFIJOINV + "01" + s.ActiveUser + ".SYS", std::ios::binary) << text;
  }
  // Runs `step` on the next modal window of class T, once it is active.
  template <class T>
  void WhenModal(std::function<void(T&)> step) {
    auto* poll = new QTimer();
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, step] {
      auto* window = qobject_cast<T*>(QApplication::activeModalWidget());
      if (window == nullptr) return;
      poll->stop();
      poll->deleteLater();
      step(*window);
    });
    poll->start();
  }
  // Closes the next modal window of class T and records its title.
  template <class T>
  void CloseNextModal(std::string* title = nullptr) {
    WhenModal<T>([title](T& window) {
      if (title != nullptr) *title = window.windowTitle().toStdString();
      window.reject();
    });
  }
};
