// The record browser's services for its leaves' detail menus, on a small
// leaf over a customer table ('9', FC_CODIGO): phones for text messages,
// the statistics of the row, the record detail and "Visualizar Forma".
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "core/shell/window_factory.h"
#include "core/statistics_record.h"
#include "core/widgets/kelvo_prop.h"
#include "core/browser/detalle_info_form.h"
#include "printing/windows/estad_form.h"
#include "core/browser/info_form.h"
#include "core/browser/master_record_display.h"
#include "tests/core_browser/browser_fixture.h"

namespace inquiry_test {
namespace {

// The leaf: customers, the FX_TIPO '9', statistics of 18 kinds.
class TTestLeaf : public TKelvoInfoForm {
 public:
  // The trailing "$" is a placeholder: the statistics test expects the title of kind 17, "Columna
  // 17 $", to reach the header as "Columna 17  Bolívares.".
  std::string TitModule(int kind) override { return "Columna " + std::to_string(kind) + " $"; }
  // Reads the code from the table's current record, so the cursor must already be on the wanted
  // customer. The code and the returned 0 come back in the text message request as SourceCode and
  // OrigenMsg.
  int GetOrigenMensaje(std::string& code) override {
    code = TableSource->FieldByName("FC_CODIGO")->AsString();
    return 0;
  }
  // Tag 1500 is the one SearchInDetalle recognises after LoadVisualizarForma; other senders are
  // ignored. The '9' is the same type that keys the customer's row in SFixed.
  void ItemsButtonClick(QObject* sender) override {
    if (ComponentTag(sender) == 1500) LoadFichaMaestra('9', TableSource->FieldByName("FC_CODIGO")->AsString());
  }
};

// Two customers with equal names, balances and phones differ in one point: C0001 has a statistics
// row in SFixed and C0002 has none. Tests start on C0001 and call Last() to reach the customer
// without statistics.
class BrowserHooksTest : public BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    RegisterStatisticsWindow();
    // Answering mrOk at once keeps a message from waiting for a user, and the collected texts let
    // the tests check which message was given.
    SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
      shown.push_back(text);
      return mrOk;
    });
    customers.SetDatabaseName(dir.path() + "/");
    customers.SetTableName("Sclientes");
    auto& defs = customers.NUXTORFieldDefs();
    defs.Add("FC_CODIGO", nuxtor::ftString, 10);
    defs.Add("FC_DESCRIPCION", nuxtor::ftString, 40);
    defs.Add("FC_SALDO", nuxtor::ftCurrency, 0);
    // Five phone fields exist, but the rows below fill just the second and the fifth, so the phone
    // list has to skip the empty ones.
    for (int n = 1; n <= 5; ++n) defs.Add("FC_MSGTEXTO" + std::to_string(n), nuxtor::ftString, 20);
    customers.IndexDefs().Add("", "FC_CODIGO", {nuxtor::ixPrimary, nuxtor::ixUnique});
    customers.CreateTable();
    customers.Open();
    for (const char* code : {"C0001", "C0002"}) {
      customers.Append();
      customers.FieldByName("FC_CODIGO")->SetAsString(code);
      customers.FieldByName("FC_DESCRIPCION")->SetAsString("Ana Pérez");
      // The scaled value has four implied decimals: 12345678 is 1234.5678, which the detail window
      // rounds to 1,234.57.
      customers.FieldByName("FC_SALDO")->SetAsCurrency(Currency::FromScaled(12345678));
      customers.FieldByName("FC_MSGTEXTO2")->SetAsString("0414-2222222");
      customers.FieldByName("FC_MSGTEXTO5")->SetAsString("0416-5555555");
      customers.Post();
    }
    fixed.SetDatabaseName(dir.path() + "/");
    fixed.SetTableName("SFixed");
    fixed.NUXTORFieldDefs().Add("FX_TIPO", nuxtor::ftString, 1);
    fixed.NUXTORFieldDefs().Add("FX_CODIGO", nuxtor::ftString, 50);
    fixed.NUXTORFieldDefs().Add("FX_ESTADISTICA", nuxtor::ftBlob, 0);
    fixed.IndexDefs().Add("", "FX_TIPO;FX_CODIGO", {nuxtor::ixPrimary, nuxtor::ixUnique});
    fixed.CreateTable();
    fixed.Open();
    TStatisticsRecord record;
    // The second and third arguments are the grid row and the kind: the statistics window shows
    // this value at item(3, 17) as "42.50".
    record.Set(0, 3, 17, 42.5);
    record.Set(0, 3, 18, 99);  // beyond the 18 kinds
    const std::string bytes = record.ToBlob();
    fixed.Append();
    fixed.FieldByName("FX_TIPO")->SetAsString("9");
    fixed.FieldByName("FX_CODIGO")->SetAsString("C0001");
    fixed.FieldByName("FX_ESTADISTICA")->SetAsBytes(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    fixed.Post();
    for (const char* name : {"FC_CODIGO", "FC_DESCRIPCION", "FC_SALDO", "FC_MSGTEXTO2", "FC_MSGTEXTO5"}) {
      TNewControl control;
      control._Tipo = kControlText;
      control.NameCampo = name;
      control.InfoName = std::string(name).substr(3) + ":";
      // Only the second phone gets a caption of its own. That is why the phone list has "Celular"
      // before one "@" and nothing before the other.
      control.LabelCapt = std::string(name) == "FC_MSGTEXTO2" ? "Celular:" : "";
      control.MaxLength = 12;
      allow.push_back(control);
    }
    leaf = std::make_unique<TTestLeaf>();
    leaf->SourceName = "INFORMACION DE CLIENTES";
    // The leaf gets plain addresses of fixture members, so the tables and the field list must stay
    // alive until the leaf is gone.
    leaf->TableSource = &customers;
    leaf->AllowField = &allow;
    leaf->FixedTable = &fixed;
    // Together with the field named below this forms the SFixed key: type "9" plus the current
    // FC_CODIGO, for example "9" and "C0001".
    leaf->_IndexFixed = "9";
    leaf->_FixedFieldName = "FC_CODIGO";
    ASSERT_TRUE(leaf->InitForm(leaf.get()));
    // The tests work on the current record, so the cursor is put on C0001 after the load, wherever
    // the load left it.
    leaf->LoadRegister(true);
    customers.First();
  }
  // The leaf goes first, while its tables are still open. The record display must be cleared
  // because the one installed by the last test captures a local vector by reference, which is gone
  // once that test returns.
  void TearDown() override {
    leaf.reset();
    SetMasterRecordDisplay(nullptr);
    ResetWindowFactory();
    BrowserTest::TearDown();
  }

  // Members are destroyed in reverse order, so the tables and the field list declared before the
  // leaf outlive it even without TearDown.
  nuxtor::TNUXTORTable customers, fixed;
  std::vector<TNewControl> allow;
  std::unique_ptr<TTestLeaf> leaf;
  std::vector<std::string> shown;
};

TEST_F(BrowserHooksTest, PhonesForTextMessages) {
  Settings().AllowMensajes = false;
  EXPECT_EQ(leaf->OkMensajeria('C'), "");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "Operación no disponible.");
  Settings().AllowMensajes = true;
  // Only the second and fifth fields: two entries, each ended by a TAB; the
  // caption is the field's configured one (none for the fifth).
  const std::string phones = leaf->OkMensajeria('C');
  EXPECT_EQ(phones, "Celular@0414-2222222\t@0416-5555555\t");
  // The composer is reached by its class: here unregistered.
  std::vector<TWindowRequest> requests;
  SetWindowFactorySpy([&requests](const TWindowRequest& request) { requests.push_back(request); });
  leaf->EnviarMensajesDeTexto(phones);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].ClassName, "TqzMensajesEnviosForm");
  EXPECT_EQ(requests[0].Properties.value("TelefonosOrigen").toString().toStdString(), phones);
  EXPECT_EQ(requests[0].Properties.value("SourceCode").toString(), "C0001");
  EXPECT_EQ(requests[0].Properties.value("OrigenMsg").toInt(), 0);
  EXPECT_EQ(shown.back(), "Opción en construcción: Mensajeria de Texto");
  // With no phones there is nothing to compose: no second window request may be made.
  leaf->EnviarMensajesDeTexto("");
  EXPECT_EQ(requests.size(), 1u);
  // No phone at all.
  customers.Last();
  customers.Edit();
  customers.FieldByName("FC_MSGTEXTO2")->SetAsString("");
  // A single blank counts as no phone, just like the empty second field.
  customers.FieldByName("FC_MSGTEXTO5")->SetAsString(" ");
  customers.Post();
  EXPECT_EQ(leaf->OkMensajeria('C'), "");
  EXPECT_EQ(shown.back(), "No existen teléfonos asignados para el servicio.");
}

TEST_F(BrowserHooksTest, StatisticsOfTheRowWithItsKinds) {
  leaf->SourceTitle = "C0001 Ana Pérez";
  int kinds = 0;
  QString caption, value, title;
  // ShowEstadisticas runs a modal window and does not return until it closes. The timer fires
  // inside that window's event loop, copies what is to be checked into locals and closes the
  // window, which lets the test go on.
  QTimer::singleShot(0, [&] {
    auto* window = qobject_cast<TKelvoEstad*>(QApplication::activeModalWidget());
    ASSERT_NE(window, nullptr);
    kinds = window->Model.Kinds();
    caption = window->windowTitle();
    value = window->ListItems->item(3, 17)->text();
    title = window->ListItems->model()->headerData(17, Qt::Horizontal).toString();
    EXPECT_FALSE(window->_InModify);
    window->close();
  });
  leaf->ShowEstadisticas(17, false);
  // Kinds are numbered from 0, so a highest kind of 17 gives 18 columns and the 99 stored under
  // kind 18 stays out.
  EXPECT_EQ(kinds, 18);
  EXPECT_EQ(caption, "ESTADISTICAS C0001 Ana Pérez");
  EXPECT_EQ(value, "42.50");
  EXPECT_EQ(title, "Columna 17  Bolívares.");
  // A customer without a row in SFixed: zeros.
  customers.Last();
  // The record loaded for C0001 must not linger: without a row the whole blob is reset to kSize
  // zero bytes.
  leaf->LoadDataEstadistica();
  EXPECT_EQ(leaf->ViewEstadistic.ToBlob(), std::string(TStatisticsRecord::kSize, '\0'));
  EXPECT_EQ(fixed.IndexName(), "");
}

TEST_F(BrowserHooksTest, TheDetailWindowShowsTheRowAndScrollsBeyondEightyPercent) {
  EXPECT_FALSE(leaf->CreateEditComponent());  // no detail window yet
  TKelvoDetalleInfoForm detail;
  EXPECT_EQ(detail.windowTitle(), "Detalle");
  leaf->KelvoDetalleInfoForm = &detail;
  ASSERT_TRUE(leaf->CreateEditComponent());
  QStringList texts;
  // One label is expected for each configured field, in the order of the AllowField list.
  for (QLabel* label : detail.Panel1->findChildren<QLabel*>()) texts << label->text();
  EXPECT_EQ(texts, (QStringList{"CODIGO : C0001", "DESCRIPCION : Ana Pérez", "SALDO : 1,234.57",
                                "MSGTEXTO2 : 0414-2222222", "MSGTEXTO5 : 0416-5555555"}));
  // Contents taller than 80 % of a 600-pixel screen: 480 high, scrolling.
  detail.FitHeight(900, 600);
  EXPECT_EQ(detail.height(), 480);
  // The scroll bar gets its range when the window is laid out, so the window is shown before the
  // maximum is read.
  detail.show();
  EXPECT_GT(detail.BackParent->verticalScrollBar()->maximum(), 0);
  // Contents of 200 pixels are under the 480 limit, so the window shrinks to fit them instead of
  // keeping the maximum height.
  detail.FitHeight(200, 600);
  EXPECT_LT(detail.height(), 480);
}

TEST_F(BrowserHooksTest, VisualizarFormaOpensTheRecordInItsLayout) {
  TTestLeaf other;
  // Adds the entry to the other leaf's tool menu, as its last action, and registers tag 1500
  // there.
  leaf->LoadVisualizarForma(other);
  EXPECT_TRUE(other.SearchInDetalle(1500));
  EXPECT_FALSE(other.SearchInDetalle(9));
  QAction* item = other.ToolMenu->actions().back();
  EXPECT_EQ(item->text(), "Visualizar Forma");
  // Not installed: the not-available message.
  item->trigger();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().rfind("Opción en construcción", 0), 0u);
  std::vector<std::pair<char, std::string>> displayed;
  // The same menu entry now reaches the installed display, so the display is looked up at the
  // click and not when the entry is made.
  SetMasterRecordDisplay([&displayed](QWidget*, char kind, const std::string& code) {
    displayed.push_back({kind, code});
  });
  item->trigger();
  EXPECT_EQ(displayed, (std::vector<std::pair<char, std::string>>{{'9', "C0001"}}));
}

}  // namespace
}  // namespace inquiry_test
