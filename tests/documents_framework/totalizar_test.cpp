// "Totalizar" of the transfer window on a copied demo company: the totals
// window's rules, a transfer typed, totalled and posted as a clerk does it
// and read back from the tables, the order of posting and printing, a
// failure inside the posting, training mode and the refusals of totalling.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "core/path_mapper.h"
#include "core/system_messages.h"
#include "core/widgets/kelvo_list.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "documents/framework/grid_metrics.h"
#include "documents/framework/kelvo_totales_form.h"
#include "documents/posting/posting_outcome.h"
#include "documents/posting/posting_run.h"
#include "documents/posting/stock_poster.h"
#include "tests/documents_framework/traslados_fixture.h"
#include "tests/support/built_tool.h"

namespace {

// System message n as it is shown (without its kind digit).
std::string Mensaje(int n) { return KelvoMessageString().at(static_cast<std::size_t>(n)).substr(1); }

// ---- Rules without a window.

TEST(TotalesRulesTest, RowsButtonsAndPercentages) {
  const TTotalesLayout with = ArrangeTotalesRows(40, 400, true);
  ASSERT_EQ(with.Rows.size(), 7u);
  EXPECT_EQ(with.Rows[1].Top, 70);
  EXPECT_FALSE(with.Rows[5].Visible) << "the series row is always hidden";
  EXPECT_EQ(with.Rows[6].Top, 190);
  EXPECT_EQ(with.Height, 370);
  const TTotalesLayout without = ArrangeTotalesRows(40, 400, false);
  EXPECT_EQ(without.Rows[1].Top, 40) << "the issue date takes the cost centre's place";
  EXPECT_EQ(without.Height, 340);
  EXPECT_EQ(CentrarBotones(470, {90, 90}), (std::vector<int>{142, 237}));
  EXPECT_EQ(CentrarBotones(470, {90, 90, 91}), (std::vector<int>{94, 189, 284}));  // (470 - 271 - 10) / 2
  EXPECT_EQ(CentrarBotones(100, {90, 90}), (std::vector<int>{-42, 53})) << "truncated toward zero";
  auto split = [](std::initializer_list<const char*> percents) {
    std::vector<TNodoTotales> nodes;
    for (const char* p : percents) {
      TNodoTotales node;
      node.Porcent = Curr(p);
      nodes.push_back(node);
    }
    return nodes;
  };
  EXPECT_TRUE(TransformacionCompleta(split({"60", "39.96"})));
  EXPECT_FALSE(TransformacionCompleta(split({"60", "39.94"})));
  EXPECT_TRUE(TransformacionCompleta(split({"100"})));
  EXPECT_EQ(NumeroConAncho(42, 6), "000042");
  EXPECT_EQ(NumeroConAncho(2, 8), "00000002");
  std::vector<std::string> lines(25, std::string(120, 'x'));
  lines[3] = "Entregar en la tienda";
  ArrayDetalle memo;
  LoadMemo(lines, memo);
  EXPECT_EQ(memo[3].str(), "Entregar en la tienda");
  EXPECT_EQ(memo[20].str().size(), 100u);
}

// ---- The window.

// The transfer window with its printing recorded (and failing on demand).
class TPrintingTraslados : public TKelvoTrasladosForm {
 public:
  using TKelvoTrasladosForm::TKelvoTrasladosForm;
  std::vector<std::string> Calls;
  bool PrintFails = false;
  bool PrintTransaccion(bool preliminary, bool, bool preview, const std::string&, bool fiscal_number) override {
    // As the print plan does: a numbering print draws before it prints.
    if (fiscal_number) UpdateCorrelativoOperacion("");
    Calls.push_back(std::string("Print") + (preliminary ? " preliminar" : "") + (preview ? " preview" : "") +
                    (fiscal_number ? " numero" : "") + " " + PrintEncabezado.NumeroDocumento.str());
    return !PrintFails;
  }
};

class TotalizarTest : public TrasladosWindowTest {
 protected:
  // The transfer options are those of a new user (accelerated entry on).
  void TearDown() override {
    Settings().InTraining = false;
    TrasladosWindowTest::TearDown();
  }

  static QWidget* Focused() {
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr) ADD_FAILURE() << "nothing has the focus";
    return focus;
  }
  static void Keys(const std::string& text) {
    for (char c : text)
      if (QWidget* focus = Focused()) QTest::keyClick(focus, c);
  }
  static void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    if (QWidget* focus = Focused()) QTest::keyClick(focus, key, modifiers);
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

  std::unique_ptr<TPrintingTraslados> ShowWindow() {
    auto window = std::make_unique<TPrintingTraslados>(*modules);
    window->FormCreate();
    EXPECT_FALSE(window->NoShowModule(false));
    window->show();
    QApplication::processEvents();
    return window;
  }
  static void AddLine(TKelvoTrasladosForm& w, const char* code, const char* quantity) {
    auto line = std::make_shared<RegItemsProducto>();
    line->Code = line->RealCode = line->DetalleDescr = code;
    line->Cantidad = line->CantOriginal = Curr(quantity);
    line->CostoPrecio = line->CostoReal = Curr("1.2");
    line->CantDescarga = Curr("1");
    line->UsaDepositos = true;
    line->DepositoUpdateS = 1;
    line->DepositoUpdateD = 2;
    line->RandomPosTran = 500 + w.Lines.Count();
    w.Lines.AddLine(code, line);
    w.RefreshLines();
  }

  // Reads from a fresh cursor on the copy.
  std::vector<std::string> Rows(const std::string& table, const std::vector<std::string>& fields) {
    nuxtor::TNUXTORTable t;
    const TKelvoSettings& s = Settings();
    sistema().Openfiles(t, table + s.EXTDATOS, s.DATABASEPATH + s.HISTORIADATAPATH, &sistema().qzDataBaseI, true);
    std::vector<std::string> rows;
    for (t.First(); !t.Eof(); t.Next()) {
      std::string row;
      for (const std::string& f : fields) row += (row.empty() ? "" : "|") + t.FieldByName(f)->AsString();
      rows.push_back(row);
    }
    return rows;
  }
  std::string Stock(int32_t warehouse) {
    for (const std::string& row :
         Rows("SinvDep", {"FT_TIPO", "FT_CODIGOPRODUCTO", "FT_CODIGODEPOSITO", "FT_VISIBLE", "FT_EXISTENCIA"}))
      if (row.starts_with("4|P0001|" + std::to_string(warehouse) + "|")) return row.substr(row.rfind('|') + 1);
    return "-";
  }
  bool Visible(int32_t warehouse) {
    nuxtor::TNUXTORTable t;
    const TKelvoSettings& s = Settings();
    sistema().Openfiles(t, "SinvDep" + s.EXTDATOS, s.DATABASEPATH + s.HISTORIADATAPATH, &sistema().qzDataBaseI, true);
    return t.FindKey({nuxtor::Variant(4), nuxtor::Variant("P0001"), nuxtor::Variant(warehouse), nuxtor::Variant(""),
                      nuxtor::Variant(0)}) &&
           t.FieldByName("FT_VISIBLE")->AsBoolean();
  }
  int32_t Contador() {
    nuxtor::TNUXTORTable t;
    const TKelvoSettings& s = Settings();
    sistema().Openfiles(t, "SSistema" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH, &sistema().qzDataBaseI, true);
    t.First();
    return t.FieldByName("NO_TRANSFERENCIAS")->AsInteger();
  }
  double Stat(const std::string& code, std::size_t byte) {
    nuxtor::TNUXTORTable t;
    const TKelvoSettings& s = Settings();
    sistema().Openfiles(t, "SFixed" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH, &sistema().qzDataBaseI, true);
    EXPECT_TRUE(t.FindKey({nuxtor::Variant("3"), nuxtor::Variant(code)}));
    const std::vector<uint8_t> blob = t.FieldByName("FX_ESTADISTICA")->AsBytes();
    double value = 0;
    if (blob.size() >= byte + 8) std::memcpy(&value, blob.data() + byte, 8);
    return value;
  }
  std::vector<std::string> Headers() { return Rows("SOperacionInv", {"FTI_TIPO", "FTI_STATUS", "FTI_DOCUMENTO"}); }
  // The company's stock, statistics and document tables and the counter.
  std::vector<std::string> Ledger() {
    // The statistics rows by their blobs' sums, to keep a failure readable.
    std::vector<std::string> all;
    for (const std::string& row : Rows("SFixed", {"FX_TIPO", "FX_CODIGO", "FX_ESTADISTICA", "FX_HASOPERATION"}))
      all.push_back(std::to_string(std::hash<std::string>{}(row)));
    for (const char* table : {"SinvDep", "SOperacionInv", "SDetalleInv"})
      for (const std::string& row : Rows(table, {"BASE_AUTOINCREMENT"})) all.push_back(table + row);
    all.push_back(std::to_string(Contador()));
    return all;
  }
};

TEST_F(TotalizarTest, ATransferTypedTotalledAndPostedAsAClerkDoesIt) {
  // The product's own statistics row ("B" + code), which a transfer leaves alone.
  const auto product_row = [&] {
    for (const std::string& row : Rows("SFixed", {"FX_TIPO", "FX_CODIGO", "FX_HASOPERATION", "FX_ESTADISTICA"}))
      if (row.starts_with("B|P0001|")) return row;
    return std::string("-");
  };
  const std::string fixed_b = product_row();
  ASSERT_NE(fixed_b, "-");
  bool posted = false;
  EXPECT_TRUE(OpenTransferencias([&](TKelvoTrasladosForm& w) {
    EXPECT_EQ(w.DepositoSource->Text(), "Almacén principal");
    EXPECT_EQ(w.DepositoTarget->Text(), "Depósito de tienda");
    EXPECT_EQ(w.Label_Documento->text(), "00000001");
    // A line of 1 (accelerated entry), then modified to 3.
    const QRect empty_row = w.MasterItems->visualItemRect(w.MasterItems->item(0));
    QTest::mouseClick(w.MasterItems->viewport(), Qt::LeftButton, {}, empty_row.center());
    Keys("P0001");
    Press(Qt::Key_Return);
    Press(Qt::Key_Escape);
    const QPoint first = w.MasterItems->visualItemRect(w.MasterItems->item(0)).center();
    QTest::mouseClick(w.MasterItems->viewport(), Qt::LeftButton, {}, first);
    QTest::mouseDClick(w.MasterItems->viewport(), Qt::LeftButton, {}, first);
    ASSERT_TRUE(w.ItemsPanel->isVisible());
    QTest::mouseClick(w.EditCantidad, Qt::LeftButton);
    w.EditCantidad->selectAll();
    Keys("3");
    Press(Qt::Key_Return);
    ASSERT_EQ(w.Lines.Count(), 2);
    EXPECT_EQ(w.Lines.Entries[0].Item->Cantidad, Curr("3"));
    OnTotales([](TKelvoTotales& t) {
      EXPECT_EQ(t.windowTitle(), "Totalizar " + t.parentWidget()->windowTitle());
      EXPECT_EQ(t.ComboOperacion->Text(), "General");
      EXPECT_EQ(t.Edit_FEmision->text(), "15/03/2026");
      EXPECT_FALSE(t.Edit_CentroDeCosto->isVisible()) << "no accounting product installed";
      QTest::keyClicks(t.EditResponsable, "Ana Rivas");
      QTest::keyClicks(t.EditAutorizado, "Luis Mora");
      QTest::keyClicks(t.EditProposito, "Reponer la tienda");
#ifdef KELVO_SCREENSHOT_DIR
      t.grab().save(QStringLiteral(KELVO_SCREENSHOT_DIR "/totalizar_traslado.png"));
#endif
      QTest::mouseClick(t.B_Aceptar001, Qt::LeftButton);
    });
    QTest::mouseClick(w.B_Totalizar013, Qt::LeftButton);
    posted = true;
    EXPECT_EQ(w.Lines.Count(), 1) << "the window is empty again";
    EXPECT_EQ(w.Label_Documento->text(), "00000002");
    EXPECT_TRUE(prompts.empty()) << prompts.front();
  }));
  ASSERT_TRUE(posted);
  EXPECT_EQ(Headers(), std::vector<std::string>{"1|1|00000001"});
  const auto header = Rows("SOperacionInv", {"FTI_AUTOINCREMENT", "FTI_RESPONSABLE", "FTI_PROPOSITO",
                                             "FTI_DEPOSITOSOURCE", "FTI_DEPOSITODESTINO"});
  ASSERT_EQ(header.size(), 1u);
  const std::string row_number = header[0].substr(0, header[0].find('|'));
  EXPECT_EQ(header[0], row_number + "|Ana Rivas|Reponer la tienda|1|2");
  EXPECT_EQ(Rows("SDetalleInv", {"FDI_CODIGO", "FDI_CANTIDAD", "FDI_OPERACION_AUTOINCREMENT"}),
            std::vector<std::string>{"P0001|3|" + row_number});
  EXPECT_EQ(Stock(1), "117");
  EXPECT_EQ(Stock(2), "3");
  EXPECT_TRUE(Visible(2)) << "a visible row";
  EXPECT_EQ(Stat("1", 2792), -3);
  EXPECT_DOUBLE_EQ(Stat("1", 2800), -3.6);
  EXPECT_EQ(Stat("2", 2792), 3);
  EXPECT_DOUBLE_EQ(Stat("2", 2800), 3.6);
  EXPECT_EQ(product_row(), fixed_b);
  EXPECT_EQ(Contador(), 2);
  // The same rows through the engine's own tool.
  int exit_code = -1;
  const std::string data = kelvo_test::ShellQuote(folder + "/Empre001/Data");
  const std::string found = kelvo_test::RunNxtool("find " + data + " SinvDep Primary 4 P0001 2 '' 0", exit_code);
  EXPECT_EQ(exit_code, 0) << found;
  EXPECT_NE(found.find("3"), std::string::npos) << found;
  const std::string document =
      kelvo_test::RunNxtool("find " + data + " SOperacionInv Primary " + row_number, exit_code);
  EXPECT_EQ(exit_code, 0) << document;
  EXPECT_NE(document.find("00000001"), std::string::npos) << document;
}

TEST_F(TotalizarTest, AFailedStockRowLeavesTheCompanyAsItWasWithMessage36) {
  TKelvoMainTransacciones::SetPostingRunFactory([](TKelvoDataModules& m) {
    auto run = std::make_unique<PostingRun>(m);
    run->StockPoster().Stock().BeforePost = [](nuxtor::TDataSet& row) {
      if (row.FieldByName("FT_CODIGODEPOSITO")->AsInteger() == 2) throw std::runtime_error("disco lleno");
    };
    return run;
  });
  const auto before = Ledger();
  auto window = ShowWindow();
  TPrintingTraslados& w = *window;
  AddLine(w, "P0001", "3");
  w.GoAndUpdateTransaccion();
  EXPECT_EQ(prompts, std::vector<std::string>{Mensaje(36)});
  EXPECT_EQ(w.Lines.Count(), 2) << "the document stays";
  EXPECT_TRUE(w.B_Totalizar013->isEnabled());
  EXPECT_TRUE(w.Calls.empty()) << "nothing printed";
  EXPECT_EQ(Ledger(), before);
}

// A served company's posting that failed after writing its header (the
// connection lost, perhaps after the commit): the server is asked before
// anything is posted again, the clerk told what it answered. Stored: taken
// as posted under the number it drew, printed, never posted twice; absent:
// posted again by the next "Totalizar"; unknown: nothing posted until it is
// known. A posting refused by its own rules asks nothing.
TEST_F(TotalizarTest, APostingWhoseCommitWasLostIsLookedUpBeforeItIsPostedAgain) {
  using O = TPostingOutcome;
  struct TCase {
    const char* name;
    bool refused;              // the first run fails on a rule of the posting
    std::vector<O> answers;    // the server's, one per question
    int totalizar;             // posted this many times, until it is done
    int runs;                  // postings started (a second one stores)
  };
  const TCase cases[] = {
      {"stored", false, {O::Stored}, 1, 1},
      {"absent", false, {O::Absent}, 2, 2},
      {"unknown, then stored", false, {O::Unknown, O::Stored}, 2, 1},
      {"unknown twice, then absent", false, {O::Unknown, O::Unknown, O::Absent}, 3, 2},
      {"refused", true, {}, 1, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    prompts.clear();
    int runs = 0;
    TKelvoMainTransacciones::SetPostingRunFactory([&](TKelvoDataModules& m) {
      auto run = std::make_unique<PostingRun>(m);
      if (++runs == 1)
        run->StockPoster().Stock().BeforePost = [&c](nuxtor::TDataSet&) {
          // The company as if served from here on, until the server is
          // asked: its tables stay this folder's.
          Settings().DB_TIPOSERVIDOR = true;
          if (c.refused) throw EPostingError("rechazado");
          throw std::runtime_error("NUXTOR Engine Error # 11276");
        };
      return run;
    });
    std::vector<TPostingMark> asked;
    TKelvoMainTransacciones::SetOutcomeCheckFactory([&](TKelvoDataModules&) {
      struct TScripted : IPostingOutcomeCheck {
        const TCase& c;
        std::vector<TPostingMark>& asked;
        TScripted(const TCase& c, std::vector<TPostingMark>& asked) : c(c), asked(asked) {}
        O Check(const TPostingMark& mark, int32_t& auto_code) override {
          Settings().DB_TIPOSERVIDOR = false;
          asked.push_back(mark);
          auto_code = 7;
          return asked.size() <= c.answers.size() ? c.answers[asked.size() - 1] : O::Unknown;
        }
      };
      return std::make_unique<TScripted>(c, asked);
    });
    const std::vector<std::string> headers = Headers();
    auto window = ShowWindow();
    TPrintingTraslados& w = *window;
    AddLine(w, "P0001", "3");
    for (int i = 0; i < c.totalizar; ++i) w.GoAndUpdateTransaccion();
    EXPECT_EQ(runs, c.runs);
    ASSERT_EQ(asked.size(), c.answers.size());
    const std::string number = asked.empty() ? std::string() : asked[0].Documento;
    for (const TPostingMark& mark : asked) {
      EXPECT_TRUE(mark.Written);
      EXPECT_FALSE(number.empty());
      EXPECT_EQ(mark.Documento, number) << "the number the lost posting drew, every time";
    }
    std::vector<std::string> expected;
    for (O answer : c.answers) {
      if (answer == O::Stored) expected.push_back(PostingStoredText(number));
      if (answer == O::Unknown) expected.push_back(PostingUnknownText(number));
      if (answer == O::Absent) expected.push_back(PostingAbsentText(number));
    }
    // Message 36 only when the failed posting itself was found absent.
    if (c.answers.size() == 1 && c.answers[0] == O::Absent) expected.push_back(Mensaje(36));
    if (c.refused) expected.push_back(Mensaje(36));
    EXPECT_EQ(prompts, expected);
    std::vector<std::string> stored = headers;
    if (c.runs == 2) stored.push_back("1|1|" + number);
    EXPECT_EQ(Headers(), stored);
    // Printed once, under its number, when posted or found stored.
    const bool posted = c.runs == 2 || std::find(c.answers.begin(), c.answers.end(), O::Stored) != c.answers.end();
    EXPECT_EQ(w.Calls, posted ? std::vector<std::string>{"Print " + number} : std::vector<std::string>{});
    w.Lines.Clear();
    window.reset();
    TKelvoMainTransacciones::SetOutcomeCheckFactory(nullptr);
  }
}

// A posting refused because an advance its payment counted on was used at
// another station meanwhile: message 68 once rolled back (the payment to be
// chosen again), not message 36, and the document stays.
TEST_F(TotalizarTest, APaymentChangedMeanwhileRefusesThePostingWithMessage68) {
  TKelvoMainTransacciones::SetPostingRunFactory([](TKelvoDataModules& m) {
    auto run = std::make_unique<PostingRun>(m);
    run->StockPoster().Stock().BeforePost = [](nuxtor::TDataSet& row) {
      if (row.FieldByName("FT_CODIGODEPOSITO")->AsInteger() == 2) throw EPagoCambiado();
    };
    return run;
  });
  const auto before = Ledger();
  auto window = ShowWindow();
  TPrintingTraslados& w = *window;
  AddLine(w, "P0001", "3");
  w.GoAndUpdateTransaccion();
  EXPECT_EQ(prompts, std::vector<std::string>{Mensaje(68)});
  EXPECT_EQ(w.Lines.Count(), 2) << "the document stays";
  EXPECT_TRUE(w.B_Totalizar013->isEnabled());
  EXPECT_EQ(Ledger(), before);
}

// The serials chosen for a line are what its posting moves: the one taken
// leaves the source warehouse, a copy stays in stock at the target (serials
// kept per warehouse), and the one not chosen is left as it was.
TEST_F(TotalizarTest, APostedLineMovesTheSerialsChosenForIt) {
  Settings().AllowSerialesXDeposito = true;
  for (const char* serial : {"T-1", "T-2"})
    AddSerialRow(2, "P0001", serial, [](posting::TRowWriter& r) { r.I("FS_DEPOSITO", 1); });
  auto window = ShowWindow();
  TPrintingTraslados& w = *window;
  AddLine(w, "P0001", "1");
  RegItemsProducto& line = *w.Lines.Entries[0].Item;
  line.UsaSeriales = true;
  TNodosSeriales node;
  node.ProductoOrigen = "P0001";
  node.RandomTrans = line.RandomPosTran;
  node.Data.Code = "T-2";
  w.ItemsSeriales.push_back(node);
  w.GoAndUpdateTransaccion();
  EXPECT_TRUE(prompts.empty()) << prompts.front();
  ASSERT_EQ(Headers(), std::vector<std::string>{"1|1|00000001"});
  auto serials = Rows("Sseriales", {"FS_SERIAL", "FS_TIPO", "FS_DEPOSITO", "FS_TIPOOPERACION", "FS_DOCUMENTO"});
  std::sort(serials.begin(), serials.end());
  EXPECT_EQ(serials, (std::vector<std::string>{"T-1|2|1||", "T-2|2|2|1|00000001", "T-2|9|1|1|00000001"}));
}

TEST_F(TotalizarTest, PrintingOrderAndThePostedMark) {
  auto window = ShowWindow();
  TPrintingTraslados& w = *window;
  // With FirstPrint a failing print posts nothing.
  w.FirstPrint = true;
  w.PrintFails = true;
  AddLine(w, "P0001", "3");
  w.GoAndUpdateTransaccion();
  EXPECT_EQ(prompts, std::vector<std::string>{Mensaje(37)});
  EXPECT_TRUE(Headers().empty());
  EXPECT_EQ(w.Lines.Count(), 2);
  // With FirstPrint a good print numbers the document, which is posted with
  // that number.
  prompts.clear();
  w.Calls.clear();
  w.PrintFails = false;
  w.GoAndUpdateTransaccion();
  EXPECT_TRUE(prompts.empty());
  ASSERT_EQ(w.Calls.size(), 1u);
  EXPECT_TRUE(w.Calls[0].starts_with("Print numero")) << w.Calls[0];
  EXPECT_EQ(Headers().size(), 1u);
  EXPECT_EQ(w.Lines.Count(), 1);
  // Without it the document stays posted and the window full after a
  // failing print; "Totalizar" then only prints.
  w.FirstPrint = false;
  w.PrintFails = true;
  w.Calls.clear();
  AddLine(w, "P0002", "2");
  w.GoAndUpdateTransaccion();
  EXPECT_EQ(prompts, std::vector<std::string>{Mensaje(37)});
  EXPECT_EQ(Headers().size(), 2u);
  EXPECT_EQ(w.Lines.Count(), 2);
  EXPECT_TRUE(w.DocumentoPosteado);
  EXPECT_TRUE(w.B_Totalizar013->isEnabled());
  w.PrintFails = false;
  w.Calls.clear();
  QTest::mouseClick(w.B_Totalizar013, Qt::LeftButton);
  EXPECT_EQ(w.Calls.size(), 1u);
  EXPECT_EQ(Headers().size(), 2u) << "posted once";
  EXPECT_EQ(w.Lines.Count(), 1);
  EXPECT_FALSE(w.DocumentoPosteado);
  EXPECT_EQ(w.Label_Documento->text(), "00000004");
}

TEST_F(TotalizarTest, TrainingModeWritesNothingAndClearsTheWindow) {
  Settings().InTraining = true;
  const auto before = Ledger();
  auto window = ShowWindow();
  TPrintingTraslados& w = *window;
  AddLine(w, "P0001", "3");
  w.GoAndUpdateTransaccion();
  EXPECT_TRUE(prompts.empty());
  EXPECT_EQ(w.Lines.Count(), 1);
  EXPECT_EQ(Ledger(), before);
}

TEST_F(TotalizarTest, RefusalsOfTotalling) {
  auto window = ShowWindow();
  TPrintingTraslados& w = *window;
  AddLine(w, "P0001", "3");
  // A preliminary print: the document stays and can be totalled again.
  OnTotales([](TKelvoTotales& t) { t.B_Aceptar001Click(2); });
  w.B_Totalizar013Click();
  ASSERT_EQ(w.Calls.size(), 1u);
  EXPECT_EQ(w.Calls[0], "Print preview PRELIMINAR");
  EXPECT_EQ(w.Lines.Count(), 2);
  EXPECT_TRUE(w.B_Totalizar013->isEnabled());
  EXPECT_TRUE(Headers().empty());
  // A date outside the period posts nothing.
  w.Calls.clear();
  OnTotales([](TKelvoTotales& t) {
    t.Edit_FEmision->setText("15/03/2025");
    t.B_Aceptar001Click(0);
  });
  w.B_Totalizar013Click();
  EXPECT_TRUE(w.Calls.empty());
  EXPECT_TRUE(Headers().empty());
  EXPECT_EQ(w.Lines.Count(), 2);
  EXPECT_FALSE(prompts.empty()) << "the period check said why";
  // Equal warehouses warn and open no totals window.
  prompts.clear();
  DepTarget = DepSource;
  bool opened = false;
  QTimer::singleShot(0, [&] {
    if (auto* t = qobject_cast<TKelvoTotales*>(QApplication::activeModalWidget())) {
      opened = true;
      t->done(mrCancel);
    }
  });
  w.B_Totalizar013Click();
  QApplication::processEvents();
  EXPECT_FALSE(opened);
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_NE(prompts[0].find("deben realizarse entre"), std::string::npos) << prompts[0];
  DepTarget = 2;
  // Closing while the per-line panel is open is refused.
  w.PanelDeposito->show();
  EXPECT_FALSE(w.FormCloseQuery());
  w.PanelDeposito->hide();
}

TEST_F(TotalizarTest, TotalsWindowClassificationCommentAndTransformation) {
  // An empty classification table: no drop-down, the window's caption.
  {
    nuxtor::TNUXTORTable t;
    const TKelvoSettings& s = Settings();
    sistema().Openfiles(t, "Sclasificacion" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH, &sistema().qzDataBaseI,
                        true);
    while (!t.IsEmpty()) {
      t.First();
      t.Delete();
    }
  }
  Settings().EXECPATH = folder + "/";
  Settings().METRICSPATH = "Metrics\\";
  std::filesystem::create_directories(folder + "/Metrics");
  std::vector<std::string> lines;
  for (int i = 1; i <= 12; ++i) lines.push_back("Línea " + std::to_string(i));
  TGridMetrics::SaveDetalle(TGridMetrics::TargetFile("Detalle", _Traslados, true), lines);
  TKelvoTotales t(*modules);
  t.SourceOperacionTot = _Traslados;
  t.InitClasificaciones("Transferencias");
  EXPECT_EQ(t.ComboOperacion->Text(), "Transferencias");
  EXPECT_FALSE(t.ComboOperacion->ShowButton());
  QTimer::singleShot(0, [&] { t.done(mrCancel); });
  t.exec();
  EXPECT_EQ(t.MemoDetalle->toPlainText().split('\n').size(), 9);
  EXPECT_EQ(t.MemoDetalle->toPlainText().split('\n').back(), "Línea 9");
  // A name typed that is not there becomes a classification.
  bool accept = false;
  t.ComboOperacion->NotInList("Mermas", accept);
  EXPECT_TRUE(accept);
  EXPECT_GT(t.ClasifyCode, 0);
  // The cost split of a transformation.
  t.InitPageTransformacion();
  for (const auto& [code, percent] : {std::pair{"P0002", "60"}, std::pair{"P0003", "39.94"}}) {
    t.EditCode->setText(code);
    t.BuscarProducto(code);
    t.EditPorcent->setText(percent);
    ASSERT_TRUE(t.OkItemTransformacion());
    t.InsertItemsTransforma();
  }
  EXPECT_EQ(t.EditPorcent->text(), "0.06");
  EXPECT_FALSE(t.VerificarTransformacion());
  EXPECT_EQ(prompts.back(), kDistribuirCien);
  t.Transformacion.back().Porcent = Curr("39.96");
  EXPECT_TRUE(t.VerificarTransformacion());
  t.EditCode->setText("P0004");
  t.EditPorcent->setText("1");
  EXPECT_FALSE(t.OkItemTransformacion());
  EXPECT_EQ(prompts.back(), kExcedeCien);
}

}  // namespace
