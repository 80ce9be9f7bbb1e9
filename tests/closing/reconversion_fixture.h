// A copy of the installed demo company for the reconversion's tests, with
// stand-in steps: tables read and written through the run's own opener.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "closing/reconversion_fixed.h"
#include "closing/reconversion_run.h"
#include "closing/reconversion_steps.h"
#include "closing/reconversion_units.h"
#include "closing/reconversion_walk.h"
#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "engine/dataset/engine_component.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "engine/storage/data_engine.h"
#include "tests/core/core_fixture.h"
#include "tests/core/installed_company.h"
#include "tests/support/temp_dir.h"

// Steps that are all there: no special conversion, row 2 of the summary
// counts the plain field FCC_MONTODOCUMENTO of receivables before and after.
class TFakeSteps : public TReconversionSteps {
 public:
  void ConvertEspecial(TReconversionContext&, const TReconversionKind& kind, nuxtor::TNUXTORTable&,
                       nuxtor::TNUXTORTable*) override {
    ++Especiales[kind.Kind];
  }
  void AddFigures(TReconversionContext&, const TReconversionKind& kind, nuxtor::TNUXTORTable& record, bool after,
                  TUnitFigures& figures) override {
    if (kind.Kind != 8) return;
    const Currency value = record.FieldByName("FCC_MONTODOCUMENTO")->AsCurrency();
    (after ? figures[2].second : figures[2].first) += value;
  }
  // The fixed-balances table is the real one (its units are journalled).
  TUnitFigures Run(TReconversionStep step, TReconversionContext& context, TReconversionUnits& units) override {
    Ran.push_back(static_cast<int>(step));
    if (step == TReconversionStep::SaldosFijos) TFixedConversion(context).Run(units);
    return {};
  }
  std::map<int, int> Especiales;
  std::vector<int> Ran;
};

// Prepares the settings for a run on the company in `folder`.
inline void UseReconversionCompany(const std::string& folder) {
  UseCompany(folder);
  TKelvoSettings& s = Settings();
  s.CodigoMonedaLocal = "1";
  s.FechaSistema = "15/03/2026";
  s.HISTORICOPATH = "EMPRE001\\HISTORIA\\";
  s.REPORTPATH = "EMPRE001\\REPORTS\\";
}

class ReconversionTest : public CoreTest {
 public:
  ReconversionTest() = default;
  // The copy in `place` (Memory for tests that run the whole conversion
  // many times: every table swap and journal line is flushed).
  explicit ReconversionTest(kelvo_test::TempDir::Place place) : dir(place) {}
  void SetUp() override {
    CoreTest::SetUp();
    folder = dir.File("Kelvo");
    kelvo_test::CopyInstalledCompany(true, folder);
    nuxtor::FreeDefaultComponents();
    nuxtor::DataEngine()->Reset();
    UseReconversionCompany(folder);
    SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
      prompts.push_back(text);
      if (answers.empty()) return mrYes;
      const TModalResult answer = answers.front();
      answers.pop_front();
      return answer;
    });
    SetInputQueryHandler([this](const std::string&, const std::string& prompt, std::string& value) {
      inputs.push_back(prompt);
      if (typed.empty()) return false;
      value = typed.front();
      typed.pop_front();
      return true;
    });
  }
  void TearDown() override {
    SetInputQueryHandler(nullptr);
    nuxtor::FreeDefaultComponents();
    CoreTest::TearDown();
  }
  std::string Data() const { return Settings().DATABASEPATH + Settings().DATAPATH; }
  std::filesystem::path DataDir() const { return ResolvePath(Data()); }
  // A table of the data folder, open.
  nuxtor::TNUXTORTable& Open(const std::string& name) {
    tables.push_back(std::make_unique<nuxtor::TNUXTORTable>());
    EXPECT_TRUE(OpenFolderTable(*tables.back(), Data(), name, true)) << name;
    return *tables.back();
  }
  void CloseAll() {
    for (auto& table : tables) table->Close();
    tables.clear();
  }
  void Add(const std::string& name, const std::function<void(nuxtor::TNUXTORTable&)>& fill) {
    nuxtor::TNUXTORTable table;
    ASSERT_TRUE(OpenFolderTable(table, Data(), name, true)) << name;
    table.Append();
    fill(table);
    table.Post();
    table.Close();
  }
  // Every row of the table, fields as text, in primary order.
  std::vector<std::string> Rows(const std::string& name, const std::string& in = {}) {
    nuxtor::TNUXTORTable table;
    std::vector<std::string> rows;
    if (!OpenFolderTable(table, in.empty() ? Data() : in, name, true)) return rows;
    for (table.First(); !table.Eof(); table.Next()) {
      std::string row;
      for (int i = 0; i < table.FieldCount(); ++i) {
        nuxtor::TField* field = table.Fields()[i];
        row += field->IsNull() ? std::string("<null>") : field->AsString();
        row += '|';
      }
      rows.push_back(row);
    }
    table.Close();
    return rows;
  }
  // One field of every row, in primary order.
  std::vector<std::string> Column(const std::string& name, const std::string& field) {
    nuxtor::TNUXTORTable table;
    std::vector<std::string> values;
    if (!OpenFolderTable(table, Data(), name, true)) return values;
    for (table.First(); !table.Eof(); table.Next()) values.push_back(table.FieldByName(field)->AsString());
    table.Close();
    return values;
  }
  // A context for walking tables of the data folder by hand.
  TReconversionContext Context(double factor = 1000) {
    TReconversionContext context;
    context.Amounts = TReconversionAmounts(factor);
    context.Folder = Data();
    context.Conditions.LocalCurrency = "1";
    context.Options.DataFolder = Data();
    return context;
  }

  kelvo_test::TempDir dir;
  std::string folder;
  std::vector<std::unique_ptr<nuxtor::TNUXTORTable>> tables;
  std::vector<std::string> prompts, inputs;
  std::deque<TModalResult> answers;
  std::deque<std::string> typed;
};
