// The transfer window taking over stored documents, offscreen on a copied
// demo company: stored rows read into lines (quantities, lots, key, limit,
// costs), and "Guardar" then "Cargar" through the document browser as a
// clerk does it.
#include <gtest/gtest.h>

#include <QListView>
#include <QPushButton>
#include <QRadioButton>

#include "core/data/data_modules.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/widgets/kelvo_list.h"
#include "core/widgets/kelvo_edit.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/password_form.h"
#include "documents/framework/stored_items.h"
#include "core/browser/info_operaciones_form.h"
#include "tests/documents_framework/traslados_fixture.h"

namespace {

class StoredLoadTest : public TrasladosWindowTest {
 protected:
  // Answers the document browser whenever it is up: the stored
  // ("Pendientes") documents, the last one chosen (closed when there is
  // none); `browsed` counts its showings.
  static void ChooseTheLastStored(QTimer& watcher, int& browsed) {
    watcher.setInterval(0);
    QObject::connect(&watcher, &QTimer::timeout, [&browsed] {
      auto* browser = qobject_cast<TKelvoInfoOperacionesForm*>(QApplication::activeModalWidget());
      if (browser == nullptr || browser->property("answered").toBool()) return;
      browser->setProperty("answered", true);
      ++browsed;
      if (!browser->Menu_Pendientes->isChecked()) browser->Menu_Pendientes->trigger();
      const int rows = browser->ListItems->model()->rowCount();
      if (rows > 0) browser->ListItems->setCurrentIndex(browser->ListItems->model()->index(rows - 1, 0));
      browser->ListItemsDblClick();
      if (browser->isVisible()) browser->reject();
    });
    watcher.start();
  }
  void SetUp() override {
    TrasladosWindowTest::SetUp();
    UserOptions().TrasladosItem = FlagsAt({4, 5, 18, 19, 26, 27, 28});  // with "Cargar" and "Guardar"
    UserOptions().TrasladosItemSpecial = FlagsAt({4});
    UserOptions().SpecialTrasladoItem.T_CantidadPorDefecto = 1;
    modules->DataModuleTrans.TransaccionesDeInventarioOpenFiles(&modules->SistemaFiles.qzDataBaseI, false);
  }
  void TearDown() override {
    SetDocumentBrowser(nullptr);
    UnregisterWindowClass("TKelvoInfoOperacionesForm");
    modules->DataModuleTrans.TransaccionesDeInventarioCloseFiles();
    TrasladosWindowTest::TearDown();
  }

  // A stored transfer row of document (`row`, "T-<row>"); `more` sets other fields.
  void AddRow(int32_t row, int line, const char* code, const char* quantity,
              const std::function<void(posting::TRowWriter&)>& more = {}) {
    nuxtor::TNUXTORTable& items = modules->DataModuleTrans.FTI_ITEMINV;
    items.Append();
    posting::TRowWriter w{items};
    w.I("FDI_TIPOOPERACION", _Traslados);
    w.S("FDI_CODIGO", code);
    w.I("FDI_LINEA", line);
    w.S("FDI_DOCUMENTO", "T-" + std::to_string(row));
    w.I("FDI_OPERACION_AUTOINCREMENT", row);
    w.I("FDI_STATUS", 2);
    w.B("FDI_VISIBLE", true);
    w.F("FDI_CANTIDAD", Curr(quantity).ToDouble());
    w.F("FDI_CANTIDADPENDIENTE", Curr(quantity).ToDouble());
    w.I("FDI_DEPOSITOSOURCE", 1);
    w.I("FDI_DEPOSITOTARGET", 2);
    w.I("FDI_SERIALNUMBER", 500 + line);
    w.I("FDI_MONEDA", 1);
    w.C("FDI_UNDDESCARGA", Curr("1"));
    if (more) more(w);
    items.Post();
  }
  static std::vector<std::string> Lines(TKelvoTrasladosForm& w) {
    std::vector<std::string> lines;
    for (const TDocumentEntry& e : w.Lines.Entries)
      if (e.Item)
        lines.push_back(e.Item->Code.str() + " x " + e.Item->Cantidad.ToPlainString() + " " +
                        std::to_string(e.Item->DepositoUpdateS) + ">" + std::to_string(e.Item->DepositoUpdateD));
    return lines;
  }
  // Answers every supervisor window while it lives: `grant` with the demo
  // administrator's key, else Esc; counts them.
  struct TSupervisor {
    bool grant = true;
    int asked = 0;
    QTimer timer;
    explicit TSupervisor(bool answer) : grant(answer) {
      timer.setInterval(0);
      QObject::connect(&timer, &QTimer::timeout, [this] {
        auto* form = qobject_cast<TKelvoPasswordForm*>(QApplication::activeModalWidget());
        if (form == nullptr || form->property("answered").toBool()) return;
        form->setProperty("answered", true);
        ++asked;
        form->TimerPassword->setInterval(0);
        if (!grant) {
          QTest::keyClick(form, Qt::Key_Escape);
          return;
        }
        form->UserName->setText("ADMIN");
        form->UsersKey->setText("1234");
        QTest::mouseClick(form->B_Aceptar001, Qt::LeftButton);
      });
      timer.start();
    }
  };
};

TEST_F(StoredLoadTest, RowsBecomeLinesWithTheProductsData) {
  AddProduct("SV001", "Flete", 0, "10");
  {
    nuxtor::TNUXTORTable& products = modules->InventarioFiles.FI_INVENTARIOS;
    ASSERT_TRUE(products.FindKey({nuxtor::Variant("SV001")}));
    products.Edit();
    products.FieldByName("FI_CLASIFICACION")->SetAsInteger(1);  // a service
    products.Post();
  }
  AddProduct("L0001", "Leche en polvo 400 g", 1);
  AddRow(901, 1, "P0001", "10", [](posting::TRowWriter& w) {  // open: 4 still pending
    w.I("FDI_STATUS", 4);
    w.F("FDI_CANTIDADPENDIENTE", 4);
  });
  AddRow(901, 2, "P0002", "3", [](posting::TRowWriter& w) {  // 3 boxes of 12 by detail
    w.C("FDI_UNDDESCARGA", Curr("12"));
    w.B("FDI_UNDDETALLADA", true);
    w.C("FDI_UNDCAPACIDAD", Curr("12"));
  });
  AddRow(901, 3, "P0003", "1", [](posting::TRowWriter& w) {  // half a box: 1
    w.C("FDI_UNDDESCARGA", Curr("6"));
    w.B("FDI_UNDDETALLADA", true);
    w.C("FDI_UNDCAPACIDAD", Curr("12"));
  });
  AddRow(901, 4, "L0001", "2", [](posting::TRowWriter& w) {  // its lot is gone
    w.S("FDI_LOTE", "Z-9");
    w.I("FDI_LOTERANDOM", 99);
  });
  AddRow(901, 5, "SV001", "1");  // no services in a transfer
  EXPECT_TRUE(OpenTransferencias([&](TKelvoTrasladosForm& w) {
    TSupervisor supervisor(true);
    TLoadArguments arguments;
    arguments.ConvertDescarga = true;
    EXPECT_FALSE(w.Stored().ReadAndLoadItems(_Traslados, 901, "T-901", arguments));
    EXPECT_EQ(supervisor.asked, 0);  // refused rows ask no key
    EXPECT_EQ(Lines(w), (std::vector<std::string>{"P0001 x 4 1>2", "P0002 x 3 1>2", "P0003 x 1 1>2"}));
    const RegItemsProducto& first = *w.Lines.Entries[0].Item;
    EXPECT_EQ(first.RealCode.str(), "P0001");
    EXPECT_EQ(first.Descripcion.str(), "Harina de maíz 1 kg");
    EXPECT_EQ(first.CostoReal, Curr("1.2"));
    EXPECT_EQ(first.CostoPrecio, Curr("1.2"));  // a transfer moves goods at cost
    EXPECT_EQ(first.DocumentoOrigen.str(), "T-901");
    EXPECT_EQ(first.AutoIncOrigen, 901);
    EXPECT_EQ(first.RandomPosTran, 501);
    EXPECT_EQ(first.OrigenStatus, 4);
    EXPECT_EQ(first.DetalleItem, -1);
    EXPECT_EQ(w.Lines.Cantidad(), Curr("8"));  // running totals kept by the list
  }));
  EXPECT_EQ(prompts, std::vector<std::string>{
                         "Todos los items de la operación no fueron cargados por no cumplir con los parámetros de la "
                         "transacción."});
}

TEST_F(StoredLoadTest, ShortStockIsCutThenTheKeyIsAskedOnce) {
  GrantAuthorisation();
  UserOptions().TrasladosItemSpecial = FlagsAt({});
  AddRow(902, 1, "P0001", "200");  // stock 120: cut to 120
  AddRow(902, 2, "P0001", "150");  // nothing left: the key, then all of it
  AddRow(902, 3, "P0001", "80");   // the key was given for this load
  EXPECT_TRUE(OpenTransferencias([&](TKelvoTrasladosForm& w) {
    TSupervisor supervisor(true);
    EXPECT_TRUE(w.Stored().ReadAndLoadItems(_Traslados, 902, "T-902", {}));
    EXPECT_EQ(supervisor.asked, 1);
    EXPECT_EQ(Lines(w), (std::vector<std::string>{"P0001 x 120 1>2", "P0001 x 150 1>2", "P0001 x 80 1>2"}));
  }));
  // Refused, the row is not taken, and the next short row asks again.
  prompts.clear();
  EXPECT_TRUE(OpenTransferencias([&](TKelvoTrasladosForm& w) {
    TSupervisor supervisor(false);
    EXPECT_FALSE(w.Stored().ReadAndLoadItems(_Traslados, 902, "T-902", {}));
    EXPECT_EQ(supervisor.asked, 2);
    EXPECT_EQ(Lines(w), std::vector<std::string>{"P0001 x 120 1>2"});
  }));
}

TEST_F(StoredLoadTest, AtMostTheItemLimitAndImportedCosts) {
  UserOptions().SpecialTrasladoItem.T_MaxNumeroItems = 5;
  for (int line = 1; line <= 6; ++line) AddRow(903, line, "P0002", "1");
  // An average cost of 1,000.00 for a row in another currency at 32.
  {
    nuxtor::TNUXTORTable& fixed = modules->SistemaFiles.FX_FIXED;
    ASSERT_TRUE(fixed.FindKey({nuxtor::Variant("B"), nuxtor::Variant("P0003")}));
    RegCostos costs = CostosFromImage(fixed.FieldByName("FX_COSTOS")->AsBytes());
    ReadFixedCostos(costs);
    costs.CostoPromedioBs = Curr("1000");
    const auto image = FixedCostosImage(costs);
    fixed.Edit();
    fixed.FieldByName("FX_COSTOS")->SetAsBytes({image.begin(), image.end()});
    fixed.Post();
  }
  Settings().CodigoMonedaLocal = "1";
  AddRow(904, 1, "P0003", "1", [](posting::TRowWriter& w) { w.I("FDI_MONEDA", 2); });
  EXPECT_TRUE(OpenTransferencias([&](TKelvoTrasladosForm& w) {
    EXPECT_FALSE(w.Stored().ReadAndLoadItems(_Traslados, 903, "T-903", {}));
    EXPECT_EQ(w.Lines.Count(), 5);  // four lines and the entry row
    w.Lines.Clear();
    w.UtilizaCostosImportados = true;
    w.FactorMonedaCurso = Curr("32");
    EXPECT_TRUE(w.Stored().ReadAndLoadItems(_Traslados, 904, "T-904", {}));
    ASSERT_EQ(w.Lines.Count(), 2);
    EXPECT_EQ(w.Lines.Entries[0].Item->CostoReal, Curr("31.25"));
  }));
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0].rfind("Todos los items", 0), 0u);
}

TEST_F(StoredLoadTest, ALoadedLineWithoutAllItsSerialsBlocksTotalling) {
  UserOptions().TrasladosItem = FlagsAt({4, 5, 8, 9, 26, 27, 28});  // serials managed and forced
  Settings().AllowSerialesXDeposito = true;
  AddProduct("S0001", "Taladro percutor", 0, "10");
  AddRow(905, 1, "S0001", "5", [](posting::TRowWriter& w) { w.B("FDI_USASERIALES", true); });
  for (const char* serial : {"T-1", "T-2", "T-3", "T-4"})
    AddSerialRow(9, "S0001", serial, [](posting::TRowWriter& r) {
      r.I("FS_RANDOMITEM", 501);
      r.I("FS_OPERACIONAUTOINCREMENT", 905);
      r.I("FS_TIPOOPERACION", _Traslados);
    });
  EXPECT_TRUE(OpenTransferencias([&](TKelvoTrasladosForm& w) {
    ASSERT_TRUE(w.Stored().ReadAndLoadItems(_Traslados, 905, "T-905", {}));
    ASSERT_EQ(w.ItemsSeriales.size(), 4u);
    EXPECT_EQ(w.ItemsSeriales[3].Data.Code, "T-4");
    EXPECT_FALSE(w.SerialesIncluidos());
    w.ItemsSeriales.push_back(w.ItemsSeriales[0]);
    w.ItemsSeriales.back().Data.Code = "T-5";
    EXPECT_TRUE(w.SerialesIncluidos());
  }));
  EXPECT_EQ(prompts, std::vector<std::string>{"Los seriales del item Taladro percutor no han sido incluidos. La "
                                              "operación no puede ser ejecutada."});
}

TEST_F(StoredLoadTest, CargarTakesOverAParkedTransfer) {
  RegisterDocumentBrowser(*modules);
  // A transfer parked by this user: its header (stored, status 2) and two rows.
  nuxtor::TNUXTORTable& header = modules->DataModuleTrans.FTI_OPERACIONINV;
  header.Append();
  posting::TRowWriter h{header};
  h.S("FTI_DOCUMENTO", "TRASLADO-000000000000042");  // longer than the 20 a line keeps
  h.I("FTI_TIPO", _Traslados);
  h.I("FTI_STATUS", 2);
  h.B("FTI_VISIBLE", true);
  h.I("FTI_USER", Settings().ActiveUser.empty() ? 0 : std::stoi(Settings().ActiveUser));
  h.D("FTI_FECHAEMISION", EncodeDate(2026, 3, 2));
  h.I("FTI_DEPOSITOSOURCE", 1);
  h.I("FTI_DEPOSITODESTINO", 2);
  h.I("FTI_TOTALITEMS", 2);
  header.Post();
  const int32_t key = header.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
  auto park = [&](int line, const char* code, const char* quantity) {
    AddRow(key, line, code, quantity, [](posting::TRowWriter& w) {
      w.S("FDI_DOCUMENTO", "TRASLADO-000000000000042");
      w.C("FDI_COSTOOPERACION", Curr("9.99"));  // the product's cost counts, not the stored one
    });
  };
  park(1, "P0001", "3");
  park(2, "P0002", "1.5");
  AddStockRow("P0001", 2, 0, "10");  // the other way round has stock too
  AddStockRow("P0002", 2, 0, "10");
  // In the browser: the stored ("Pendientes") transfers, the last one chosen.
  int browsed = 0;
  QTimer watcher;
  ChooseTheLastStored(watcher, browsed);
  auto cargar = [&](TKelvoTrasladosForm& w) {
    QTest::mouseClick(w.B_Cargar011, Qt::LeftButton);
    if (w.PanelTipo->isVisible()) {  // the sales menu is there: the kind is asked first
      w.RadioCompras->setChecked(true);
      QTest::mouseClick(w.B_AceptarV001, Qt::LeftButton);
    }
  };
  std::vector<std::string> questions;
  EXPECT_TRUE(OpenTransferencias([&](TKelvoTrasladosForm& w) {
    TSupervisor supervisor(false);  // no key is asked: one would be refused
    cargar(w);
    EXPECT_EQ(browsed, 1);
    EXPECT_EQ(Lines(w), (std::vector<std::string>{"P0001 x 3 1>2", "P0002 x 1.5 1>2"}));
    EXPECT_EQ(w.Lines.Entries[0].Item->CostoReal, Curr("1.2"));
    EXPECT_EQ(w.Lines.Entries[0].Item->DocumentoOrigen.str(), "TRASLADO-00000000000");
    EXPECT_EQ(w.Label_Costo->text(), "5.25");  // 3 x 1.20 + 1.5 x 1.10, the list's running total
    EXPECT_TRUE(prompts.empty()) << prompts.front();
    // Again: already loaded (the number compared as the line keeps it).
    cargar(w);
    EXPECT_EQ(prompts, std::vector<std::string>{"La Transacción ya ha sido cargada."});
    EXPECT_EQ(w.Lines.Count(), 3);
    // Between other warehouses: asked once; No leaves the window as it was.
    prompts.clear();
    w.Lines.Clear();
    w.RefreshLines();
    DepSource = 2;
    DepTarget = 1;
    cargar(w);
    EXPECT_EQ(w.Lines.Count(), 1);
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].rfind("La operación original fue hecha con ", 0), 0u) << prompts[0];
    EXPECT_NE(prompts[0].find(" diferentes, desea actualizar los items a este nueva selección"), std::string::npos);
    // Yes: the lines take the header's warehouses.
    SetMessageDlgHandler([&](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
      questions.push_back(text);
      return mrYes;
    });
    cargar(w);
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_EQ(Lines(w), (std::vector<std::string>{"P0001 x 3 2>1", "P0002 x 1.5 2>1"}));
    EXPECT_EQ(supervisor.asked, 0);
    DepSource = 1;
    DepTarget = 2;
  }));
}

TEST_F(StoredLoadTest, AParkedTransferComesBackWithTheClerksKeys) {
  RegisterDocumentBrowser(*modules);
  int browsed = 0;
  QTimer watcher;
  ChooseTheLastStored(watcher, browsed);
  EXPECT_TRUE(OpenTransferencias([&](TKelvoTrasladosForm& w) {
    OpenRow(w);
    Type("P0001");
    Key(Qt::Key_Return);
    // A mistyped code takes no product, however the list stood.
    Type("9");
    Key(Qt::Key_Return);
    ASSERT_EQ(Lines(w), std::vector<std::string>{"P0001 x 1 1>2"});
    Key(Qt::Key_Escape);
    Key(Qt::Key_G, Qt::AltModifier);  // "&Guardar": the button's click comes a moment later
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.Lines.Count() == 1; }));
    // The emptied window is ready for the next document's first code (back
    // from the posting's progress window, as the window manager would).
    w.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_TRUE(w.ItemsPanel->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(w.EditCode));
    Key(Qt::Key_C, Qt::AltModifier);  // "&Cargar"
    EXPECT_TRUE(QTest::qWaitFor([&] { return browsed == 1 || w.PanelTipo->isVisible(); }));
    if (w.PanelTipo->isVisible()) {  // the sales menu is there: the kind is asked first
      w.RadioCompras->setChecked(true);
      QTest::mouseClick(w.B_AceptarV001, Qt::LeftButton);
    }
    EXPECT_EQ(browsed, 1);
    EXPECT_EQ(Lines(w), std::vector<std::string>{"P0001 x 1 1>2"});
    EXPECT_EQ(w.Lines.Entries[0].Item->CostoReal, Curr("1.2"));
  }));
  EXPECT_TRUE(prompts.empty()) << prompts.front();
}

}  // namespace
