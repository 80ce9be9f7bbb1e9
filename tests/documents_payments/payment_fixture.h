// Fixture of the classic payment tests: a fresh copy of the demo company
// connected through the data modules (amount decimals 2), rows added to its
// tables, and a payment model on it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/data/data_modules.h"
#include "core/settings.h"
#include "documents/payments/classic_payment_model.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "tests/core/installed_company.h"

class PaymentTest : public InstalledCompanyTest {
 protected:
  PaymentTest() : InstalledCompanyTest(kelvo_test::TempDir::Place::Memory) {}

  void SetUp() override {
    InstalledCompanyTest::SetUp();
    TKelvoSettings& s = Settings();
    s.FechaSistema = "15/03/2026";
    s.ActiveUser = "1";
    s.DecimalAllowMto = 2;
    modules->SistemaFiles.InitConexionesDatos(false);
  }

  // Runs `fill` on a new row of table `name` of the data folder (or on its
  // first row when `edit_first`) and posts it.
  void WriteRow(const std::string& name, const std::function<void(nuxtor::TNUXTORTable&)>& fill,
                bool edit_first = false) {
    nuxtor::TNUXTORTable table;
    modules->SistemaFiles.Openfiles(table, name + Settings().EXTDATOS, Settings().DATABASEPATH + Settings().DATAPATH,
                                    &modules->SistemaFiles.qzDataBaseI, true);
    if (edit_first) {
      table.First();
      table.Edit();
    } else {
      table.Append();
    }
    fill(table);
    table.Post();
    table.Close();
  }
  // Deletes every row of table `name` of the data folder.
  void EmptyTable(const std::string& name) {
    nuxtor::TNUXTORTable table;
    modules->SistemaFiles.Openfiles(table, name + Settings().EXTDATOS, Settings().DATABASEPATH + Settings().DATAPATH,
                                    &modules->SistemaFiles.qzDataBaseI, true);
    for (table.First(); !table.Eof();) table.Delete();
    table.Close();
  }
  static void Set(nuxtor::TNUXTORTable& t, const char* field, const std::string& value) {
    t.FieldByName(field)->SetAsString(value);
  }

  // A sales invoice of `total` (tax 1 `tax`) with change allowed.
  std::unique_ptr<ClassicPaymentModel> Invoice(const char* total, const char* tax = "0",
                                               TOpInventario kind = _Ventas) {
    auto model = std::make_unique<ClassicPaymentModel>(*modules, 0);
    model->SourceDocument = kind;
    model->AllowVuelto = true;
    model->TotalLabel = "Total";
    model->SimboloMonedaLocal = "Bs";
    model->MontoMonedaLocal = Curr(total);
    model->Impuesto1Local = Curr(tax);
    model->InicializarMontoCancelado();
    return model;
  }

  static int32_t KindNamed(const ClassicPaymentModel& model, const std::string& name) {
    for (std::size_t i = 0; i < model.Kinds.size(); ++i)
      if (model.Kinds[i].Nombre == name) return static_cast<int32_t>(i);
    return -1;
  }
  static std::vector<std::string> KindNames(const ClassicPaymentModel& model) {
    std::vector<std::string> names;
    for (const TNodoTipoPago& k : model.Kinds) names.push_back(k.Nombre);
    return names;
  }

  // Types a line into the entry row as a clerk does and accepts it.
  static bool Accept(ClassicPaymentModel& model, const std::string& amount, const std::string& kind,
                     const std::string& detail = "") {
    if (!model.Row.Visible) model.ActivePanel(model.ItemCount() - 1);
    model.Row.KindIndex = KindNamed(model, kind);
    model.EditTipoChange(model.Row.KindIndex);
    model.Row.MontoText = amount;
    model.Row.Detalle = detail;
    return model.ActiveItems();
  }
};
