// The history view's fixture on an installed company: document lines of
// P0001 in the current period, and the current lines copied into a closed
// period (its "HIST_" tables and summary in a PERIODO_ folder).
#pragma once

#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>

#include "core/pascal_format.h"
#include "engine/dataset/nuxtor_table.h"
#include "inquiry/history/display_historico_form.h"
#include "tests/core/installed_company.h"
#include "tests/core/period_summary.h"

class HistoryViewTest : public InstalledCompanyTest {
 protected:
  void SetUp() override {
    InstalledCompanyTest::SetUp();
    TKelvoSettings& s = Settings();
    s.FechaInitPeriodo = "01/01/2026";
    s.FechaFinPeriodo = "31/12/2026";
    s.HISTORICOPATH = "Empre001\\Historia\\";
    s.EXECPATH = folder + "/";
  }
  void TearDown() override {
    form.reset();
    InstalledCompanyTest::TearDown();
  }
  // Lines of P0001 in `table` from `first` on, one a day.
  void AddLines(const std::string& table, int count, TDateTime first, int kind, int status = 1,
                TDateTime libro = 0) {
    nuxtor::TNUXTORTable t;
    sistema().Openfiles(t, table + Settings().EXTDATOS, Settings().DATABASEPATH + Settings().DATAPATH,
                        &sistema().qzDataBaseI, true);
    for (int i = 0; i < count; ++i) {
      t.Append();
      t.FieldByName("FDI_CODIGO")->SetAsString("P0001");
      t.FieldByName("FDI_DOCUMENTO")->SetAsString(Format("%8.8d", {++number_}));
      t.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(kind);
      t.FieldByName("FDI_STATUS")->SetAsInteger(status);
      t.FieldByName("FDI_VISIBLE")->SetAsBoolean(true);
      t.FieldByName("FDI_CANTIDAD")->SetAsFloat(1);
      t.FieldByName("FDI_FECHAOPERACION")->SetAsDateTime(first + i);
      t.FieldByName("FDI_FECHALIBRO")->SetAsDateTime(libro != 0 ? libro : first + i);
      t.FieldByName("FDI_LINEA")->SetAsInteger(0);
      t.Post();
    }
    t.Close();
  }
  // The document-line tables as they are now become the closed period of 2025.
  void ClosePeriod2025() {
    const std::filesystem::path period = folder + "/Empre001/Historia/PERIODO_2025";
    WritePeriodSummary(period.string(), EncodeDate(2025, 1, 1), EncodeDate(2025, 12, 31), "Período 2025");
    for (const auto& entry : std::filesystem::directory_iterator(folder + "/Empre001/Data")) {
      const std::string name = entry.path().filename().string();
      std::string upper = name;
      for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      for (const char* table : {"SOPERACIONINV.", "SDETALLEINV.", "SDETALLECOMPRA.", "SDETALLEVENTA."})
        if (upper.rfind(table, 0) == 0) std::filesystem::copy_file(entry.path(), period / ("HIST_" + name));
    }
  }
  // The view of P0001's processed sales from `desde` to `hasta`, shown and
  // filled once.
  TKelvoDisplayHistoricoForm& Open(TDateTime desde, TDateTime hasta,
                                   const std::function<void(TKelvoDisplayHistoricoForm&)>& filter = {}) {
    form = std::make_unique<TKelvoDisplayHistoricoForm>(sistema());
    form->PageSize = 20;
    form->Filter.OrigenDisplay = 0;
    form->Filter.CodeProducto = "P0001";
    form->Filter.RFilterVentas = MakeArrayOperaciones({11, 13, 12});
    form->Filter.RFilterCompras = MakeArrayOperaciones({});
    form->Filter.RFilterInventario = MakeArrayOperaciones({});
    form->Filter.RFilterStatus = MakeArrayOperaciones({1});
    form->Cursor.RFilterDesde = desde;
    form->Cursor.RFilterHasta = hasta;
    if (filter) filter(*form);
    form->show();
    form->TimerSQL->stop();
    form->TimerSQLTimer();
    return *form;
  }

  std::unique_ptr<TKelvoDisplayHistoricoForm> form;
  int number_ = 0;
};
