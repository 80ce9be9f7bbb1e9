// Fixture of the inventory document windows' tests: the transfer window's
// fixture (a copied demo company, the window opened from the main menu)
// with the tables read back through a fresh cursor, costs set, and the
// product P0008 of capacity 12 holding 2 packages and 5 loose units in
// warehouse 1.
#pragma once

#include <QTimer>

#include "core/cost_record.h"
#include "core/system_messages.h"
#include "documents/framework/kelvo_totales_form.h"
#include "tests/documents_framework/traslados_fixture.h"

class InventoryWindowTest : public TrasladosWindowTest {
 protected:
  void TearDown() override {
    Settings().AllowSerialesXDeposito = false;
    TrasladosWindowTest::TearDown();
  }

  // System message n as it is shown (without its kind digit).
  static std::string Mensaje(int n) { return KelvoMessageString().at(static_cast<std::size_t>(n)).substr(1); }

  nuxtor::TNUXTORTable& Open(nuxtor::TNUXTORTable& t, const std::string& file, bool history = true) {
    const TKelvoSettings& s = Settings();
    sistema().Openfiles(t, file + s.EXTDATOS, s.DATABASEPATH + (history ? s.HISTORIADATAPATH : s.DATAPATH),
                        &sistema().qzDataBaseI, true);
    return t;
  }
  std::vector<std::string> Rows(const std::string& table, const std::vector<std::string>& fields) {
    nuxtor::TNUXTORTable t;
    Open(t, table);
    std::vector<std::string> rows;
    for (t.First(); !t.Eof(); t.Next()) {
      std::string row;
      for (const std::string& f : fields) row += (row.empty() ? "" : "|") + t.FieldByName(f)->AsString();
      rows.push_back(row);
    }
    return rows;
  }
  int32_t Counter(const char* field) {
    nuxtor::TNUXTORTable t;
    Open(t, "SSistema", false).First();
    return t.FieldByName(field)->AsInteger();
  }
  // Packages and loose units of `code` in `warehouse` ("-" without a row).
  std::string StockRow(const char* code, int32_t warehouse) {
    nuxtor::TNUXTORTable t;
    if (!Open(t, "SinvDep").FindKey({nuxtor::Variant(4), nuxtor::Variant(code), nuxtor::Variant(warehouse),
                                     nuxtor::Variant(""), nuxtor::Variant(0)}))
      return "-";
    return t.FieldByName("FT_EXISTENCIA")->AsString() + "+" + t.FieldByName("FT_EXISTENCIADETALLADA")->AsString();
  }
  std::string Packages(const char* code, int32_t warehouse) {
    const std::string row = StockRow(code, warehouse);
    return row.substr(0, row.find('+'));
  }
  // Sets the product's three costs (its SFixed row must exist).
  void SetCosts(const char* code, const char* cost) {
    nuxtor::TNUXTORTable t;
    ASSERT_TRUE(Open(t, "SFixed", false).FindKey({nuxtor::Variant("B"), nuxtor::Variant(code)}));
    RegCostos record = CostosFromImage(t.FieldByName("FX_COSTOS")->AsBytes());
    ReadFixedCostos(record);
    record.CostoPromedioBs = record.CostoAnteriorBs = record.CostoActualBs = Curr(cost);
    t.Edit();
    const auto image = FixedCostosImage(record);
    t.FieldByName("FX_COSTOS")->SetAsBytes({image.begin(), image.end()});
    t.Post();
  }
  void SetCapacity(const char* code, const char* capacity) {
    nuxtor::TNUXTORTable& products = modules->InventarioFiles.FI_INVENTARIOS;
    ASSERT_TRUE(products.FindKey({nuxtor::Variant(code)}));
    products.Edit();
    products.FieldByName("FI_CAPACIDAD")->SetAsCurrency(Curr(capacity));
    products.Post();
  }
  // P0008, a copy of P0003 (its product and running-totals rows) of
  // capacity 12, with 2 packages and 5 loose units in warehouse 1.
  void AddP0008() {
    auto clone = [](nuxtor::TNUXTORTable& t, const nuxtor::TKeyValues& key, const char* field) {
      ASSERT_TRUE(t.FindKey(key));
      std::vector<nuxtor::Variant> values;
      for (int i = 0; i < t.FieldCount(); ++i) values.push_back(t.Fields()[i]->Value());
      t.Append();
      for (int i = 0; i < t.FieldCount(); ++i)
        if (t.Fields()[i]->DataType() != nuxtor::ftAutoInc) t.Fields()[i]->SetValue(values[i]);
      t.FieldByName(field)->SetAsString("P0008");
      t.Post();
    };
    clone(modules->InventarioFiles.FI_INVENTARIOS, {nuxtor::Variant("P0003")}, "FI_CODIGO");
    nuxtor::TNUXTORTable fixed;
    clone(Open(fixed, "SFixed", false), {nuxtor::Variant("B"), nuxtor::Variant("P0003")}, "FX_CODIGO");
    nuxtor::TNUXTORTable& products = modules->InventarioFiles.FI_INVENTARIOS;
    ASSERT_TRUE(products.FindKey({nuxtor::Variant("P0008")}));
    products.Edit();
    products.FieldByName("FI_DESCRIPCION")->SetAsString("Aceite vegetal caja de 12");
    products.FieldByName("FI_CAPACIDAD")->SetAsCurrency(Curr("12"));
    products.Post();
    nuxtor::TNUXTORTable& t = modules->InventarioFiles.FT_INVDEPO;
    t.Append();
    posting::TRowWriter w{t};
    w.I("FT_TIPO", 4);
    w.S("FT_CODIGOPRODUCTO", "P0008");
    w.I("FT_CODIGODEPOSITO", 1);
    w.S("FT_LOTE", "");
    w.I("FT_LOTEAUTOINCREMENT", 0);
    w.B("FT_VISIBLE", true);
    w.C("FT_EXISTENCIA", Curr("2"));
    w.C("FT_EXISTENCIADETALLADA", Curr("5"));
    t.Post();
  }

  // Runs `drive` on the totals window once it is shown modally.
  static void OnTotales(const std::function<void(TKelvoTotales&)>& drive) {
    QTimer::singleShot(0, [drive] {
      auto* totales = qobject_cast<TKelvoTotales*>(QApplication::activeModalWidget());
      if (totales == nullptr) {
        ADD_FAILURE() << "no totals window";
        return;
      }
      totales->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(totales));
      drive(*totales);
    });
  }
  static void AcceptTotales() {
    OnTotales([](TKelvoTotales& t) { QTest::mouseClick(t.B_Aceptar001, Qt::LeftButton); });
  }
};
