// Fixture of the label tests: the demo company with its master tables
// open, a label layout written under the company's layout folder (one band
// of `per_row` slots, each showing the slot's product or customer code and
// the label variables asked for), and a job of kind 21 or 22 whose prepared
// pages are read back row by row.
#pragma once

#include <gtest/gtest.h>

#include <QStringList>
#include <memory>
#include <vector>

#include "core/path_mapper.h"
#include "core/print_formats.h"
#include "core/settings.h"
#include "engine/dataset/fields.h"
#include "printing/band_events.h"
#include "printing/bar_codes.h"
#include "printing/company_variables.h"
#include "printing/labels.h"
#include "printing/master_fields.h"
#include "printing/print_job.h"
#include "printing/report/layout_cache.h"
#include "printing/value_binder.h"
#include "tests/core/installed_company.h"

namespace labels_test {

class LabelsTest : public InstalledCompanyTest {
 protected:
  void SetUp() override {
    InstalledCompanyTest::SetUp();
    modules->SistemaFiles.InitConexionesDatos(false);
    modules->SistemaFiles.SistemaOpenFiles();
    modules->InventarioFiles.InventarioOpenFiles();
    modules->ClientesFiles.ClientesOpenFiles(true);
    LayoutCache::Shared().Clear();
    InstallBandEvents();
    InstallBarCodes();
    RegisterMasterFields();
    RegisterLabelVariables();
  }
  void TearDown() override {
    job.reset();
    TVariableRegistry::Shared().Unregister(21);
    TVariableRegistry::Shared().Unregister(22);
    TVariableRegistry::Shared().RegisterFieldValues(nullptr);
    SetBarCodeRoutine(nullptr);
    SetBandBinder(nullptr);
    MasterFieldLists::Shared().Install(nullptr);
    for (int s = 0; s < 10; ++s) MasterFieldLists::Shared().Unload(s);
    LayoutCache::Shared().Clear();
    InstalledCompanyTest::TearDown();
  }

  // A label layout of `per_row` slots; each slot shows `code_field` of
  // table `table` and the group-1 variables `variables`, hints "slot" or
  // "slot-warehouse" (`hint_suffix`).
  void WriteLayout(int kind, int per_row, const QString& code_field, int table, const std::vector<int>& variables,
                   const QString& hint_suffix = {}) {
    LayoutDocument document;
    LayoutBand band;
    band.Name = "Etiquetas";
    band.Type = BandType::SubDetail;
    band.Tag = 4;
    band.Height = 20.0 * (1 + static_cast<double>(variables.size()));
    const int b = document.AddBand(band);
    for (int slot = 1; slot <= per_row; ++slot) {
      const double left = 150.0 * (slot - 1);
      LayoutComponent code;
      code.Name = QStringLiteral("D%1___%2").arg(code_field).arg(table);
      code.Hint = QString::number(slot);
      code.Left = left;
      code.Width = 140;
      code.Height = 16;
      document.AddComponent(b, code);
      for (std::size_t v = 0; v < variables.size(); ++v) {
        LayoutComponent value;
        value.Name = QStringLiteral("Label_1_1_%1").arg(variables[v]);
        value.Hint = QString::number(slot) + hint_suffix;
        value.Left = left;
        value.Top = 20.0 * static_cast<double>(v + 1);
        value.Width = 140;
        value.Height = 16;
        document.AddComponent(b, value);
      }
    }
    const std::string folder = kind == 21 ? "ETIQUETASINV\\" : "ETIQUETASCLIE\\";
    entry.FileName = folder + "PRUEBA.SPR";
    entry.DataFile.NEtiquetasLinea = per_row;
    entry.DataFile.NCopias = 1;
    const TKelvoSettings& s = Settings();
    const std::string path = ResolvePath(s.DATABASEPATH + s.REPORTCONFIGPATH + entry.FileName);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(document.SaveToFile(QString::fromStdString(path)));
  }

  // Makes the job of `kind` (a table-driven print, sources open).
  TPrintJob& MakeJob(int kind) {
    job = std::make_unique<TPrintJob>(PrintJobOptions{&entry, true, 0}, modules.get());
    job->SourceOpePrint = kind;
    job->FromFileUpdate = true;
    return *job;
  }

  // Runs the job; answers the texts of the label band, in print order
  // (row by row, slot by slot, each slot's code then its values).
  QStringList Texts() {
    job->ActiveFileOperation();
    std::vector<PreparedPages> passes;
    job->PrintSink = [&](const PreparedPages& pages, const QString&, const QString&, int) { passes.push_back(pages); };
    job->Run();
    EXPECT_TRUE(job->OkImpresion) << job->ErrorPrintMsg.toStdString();
    QStringList texts;
    if (passes.empty()) return texts;
    pages = passes[0];
    for (int page = 0; page < passes[0].PageCount(); ++page) texts += passes[0].TextsOf(page, "Etiquetas");
    for (QString& text : texts) text = text.trimmed();
    texts.removeAll(QString());
    return texts;
  }

  // Sets `field` of the current record of `table` by `edit`.
  static void Edit(nuxtor::TNUXTORTable& table, const std::function<void(nuxtor::TNUXTORTable&)>& edit) {
    table.Edit();
    edit(table);
    table.Post();
  }

  RegLoadFormatos entry;
  std::unique_ptr<TPrintJob> job;
  PreparedPages pages;  // the last run's first pass
};

}  // namespace labels_test
