// Fixture of the posting tests: a fresh copy of the demo company connected
// through the data modules, a run whose later steps record their calls
// instead of raising, a document factory (the invoice of the tests), and
// snapshots of tables to compare row for row.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/data/data_modules.h"
#include "core/settings.h"
#include "documents/posting/posting_run.h"
#include "engine/dataset/nuxtor_table.h"
#include "tests/core/installed_company.h"

// A run whose later steps record their names (the steps other areas build).
class TRecordingRun : public PostingRun {
 public:
  using PostingRun::PostingRun;
  std::vector<std::string> Steps;
  void UpdateRealCostoDeVentas() override { Steps.push_back("UpdateRealCostoDeVentas"); }
  void GoUpdateItems() override { Steps.push_back("GoUpdateItems"); }
  void GoUpdateCuentasXPagar() override { Steps.push_back("GoUpdateCuentasXPagar"); }
  void GoUpdateCuentasXCobrar() override { Steps.push_back("GoUpdateCuentasXCobrar"); }
  void UpdateCargoXTransformacion() override {
    Steps.push_back("UpdateCargoXTransformacion");
    if (LastStep) LastStep();
  }
  std::function<void()> LastStep;  // run inside the transaction, last
};

// Points the settings at an installed company and connects the modules the
// way the program does (the desktop route).
inline void ConnectCompany(TKelvoDataModules& modules) {
  TKelvoSettings& s = Settings();
  s.FechaSistema = "15/03/2026";
  s.LenDocument = 8;
  s.ActiveUser = "1";
  modules.SistemaFiles.InitConexionesDatos(false);
}

// Every row of a table of the data folder, each field as text, in the
// primary order.
inline std::vector<std::string> TableRows(TKelvoDataModules& modules, const std::string& name) {
  nuxtor::TNUXTORTable table;
  modules.SistemaFiles.Openfiles(table, name + Settings().EXTDATOS, Settings().DATABASEPATH + Settings().DATAPATH,
                                 &modules.SistemaFiles.qzDataBaseI, true);
  std::vector<std::string> rows;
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

// The tables a posting of these tests may write.
inline std::map<std::string, std::vector<std::string>> CompanySnapshot(TKelvoDataModules& modules) {
  std::map<std::string, std::vector<std::string>> snapshot;
  for (const char* name : {"SSistema", "SOperacionInv", "SDetalleVenta", "SDetalleCompra", "SDetalleInv"})
    snapshot[name] = TableRows(modules, name);
  return snapshot;
}

// The invoice of the tests: (a) 3 x P0001 at cost 45.00, real cost 30.00,
// line discount 5.00; (b) a text line; (c) 1 x P0002 at 80.00 and 60.00;
// the entry row; paid 100.00 in cash.
inline std::unique_ptr<TRecordingRun> TestInvoice(TKelvoDataModules& modules) {
  auto run = std::make_unique<TRecordingRun>(modules);
  run->TipoOperacion = _Ventas;
  run->AumentaCorrelativo = true;
  RegEncOperacion& h = run->EncabezadoOperacion;
  h.Tipo_Documento = _Ventas;
  h.NameDocumento = "NO_FACTURA";
  h.StatusOp = StatusProcesada;
  h.Dep_Source = 1;
  h.Total_Bruto = Curr("215");
  h.Total_Neto = Curr("100");
  h.Total_RegistroCancelado[0].TipoPago = 0;
  h.Total_RegistroCancelado[0].MontoPago = Curr("100");
  auto line = [](const char* code, const char* quantity, const char* cost, const char* real) {
    auto item = std::make_shared<RegItemsProducto>();
    item->Code = code;
    item->Cantidad = Curr(quantity);
    item->CostoPrecio = Curr(cost);
    item->CostoReal = Curr(real);
    item->DepositoUpdateS = 1;
    return item;
  };
  auto a = line("P0001", "3", "45", "30");
  a->DescuentoParcialMonto = Curr("5");
  auto b = std::make_shared<RegItemsProducto>();
  b->Code = "?Entregar por la tarde";
  b->Descripcion = "Entregar por la tarde";
  b->TipoNodoItem = 1;
  b->DepositoUpdateS = 1;
  auto c = line("P0002", "1", "80", "60");
  run->ListUpdate = {{"P0001", a}, {"?Entregar por la tarde", b}, {"P0002", c}, {"", nullptr}};
  return run;
}

class PostingTest : public InstalledCompanyTest {
 protected:
  void SetUp() override {
    InstalledCompanyTest::SetUp();
    ConnectCompany(*modules);
    SetCounter("NO_FACTURA", 125);
  }

  // Stores `value` in the counter `name` of the first settings row.
  void SetCounter(const std::string& name, int32_t value) {
    nuxtor::TNUXTORTable& table = OpenSistema();
    table.First();
    table.Edit();
    table.FieldByName(name)->SetAsInteger(value);
    table.Post();
    table.Close();
  }
  int32_t Counter(const std::string& name, const std::string& series = "") {
    nuxtor::TNUXTORTable& table = OpenSistema();
    table.Refresh();
    if (series.empty() || !table.FindKey({nuxtor::Variant(series)})) table.First();
    const int32_t value = table.FieldByName(name)->AsInteger();
    table.Close();
    return value;
  }
  // Adds the series row `series` with `name` at `value`.
  void AddSeries(const std::string& series, const std::string& name, int32_t value) {
    nuxtor::TNUXTORTable& table = OpenSistema();
    table.Insert();
    table.FieldByName("DUMMYKEY")->SetAsString(series);
    table.FieldByName(name)->SetAsInteger(value);
    table.Post();
    table.Close();
  }
  nuxtor::TNUXTORTable& OpenSistema() {
    nuxtor::TNUXTORTable& table = sistema().F_CONFIGINIT;
    sistema().Openfiles(table, "SSistema" + Settings().EXTDATOS, Settings().DATABASEPATH + Settings().DATAPATH,
                        &sistema().qzDataBaseI, true);
    return table;
  }

  // The last header row written, the header table left open.
  nuxtor::TNUXTORTable& LastHeader() {
    TDataModuleTrans& trans = modules->DataModuleTrans;
    trans.TransaccionesDeInventarioOpenFiles(&sistema().qzDataBaseI, false);
    trans.FTI_OPERACIONINV.Refresh();
    trans.FTI_OPERACIONINV.Last();
    return trans.FTI_OPERACIONINV;
  }
};
