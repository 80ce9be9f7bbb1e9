// The delivery of invoiced goods on a copied demo company: the invoice
// typed into the window as a clerk does it, a quantity dispatched and read
// back from the item rows; lines left out; the period; training mode; two
// stations delivering the same invoice; and a delivery killed at every
// commit step.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "core/data/module_support.h"
#include "core/shell/window_factory.h"
#include "core/widgets/kelvo_number_edit.h"
#include "documents/inventory/delivery_update.h"
#include "documents/inventory/kelvo_entrega_mercancia_form.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "tests/documents_inventory/processed_fixture.h"
#include "tests/support/commit_kill.h"
#include "tests/support/scenario.h"

namespace {

// The lines of the invoice `key` as the window takes them: every row with
// its own key, all of its pending quantity dispatched unless `dispatch`.
TDocumentEntries Loaded(TKelvoDataModules& modules, int32_t key, const char* dispatch = nullptr) {
  // The lines are found by a scan of the whole item table. CantOriginal holds what is pending at
  // this moment: with `dispatch` "3" and 4 pending, the line gets CantOriginal 4 and CantOrigen 3.
  // `dispatch` is not capped at the pending quantity, so a scenario can ask for more than is left.
  TDocumentEntries entries;
  nuxtor::TNUXTORTable items;
  modules.SistemaFiles.Openfiles(items, HistoryFile("SDetalleVenta"), HistoryFolder(),
                                 HistoryDatabase(modules.SistemaFiles.qzDataBaseI), true);
  for (items.First(); !items.Eof(); items.Next()) {
    if (items.FieldByName("FDI_OPERACION_AUTOINCREMENT")->AsInteger() != key) continue;
    auto line = std::make_shared<RegItemsProducto>();
    // The row's own key tells two lines of one product apart, as in the last test, whose invoice
    // has P0001 twice.
    line->FilePosItem = items.FieldByName("FDI_AUTOINCREMENT")->AsInteger();
    line->RealCode = items.FieldByName("FDI_CODIGO")->AsString();
    line->CantOriginal = Currency::FromDouble(items.FieldByName("FDI_CANTIDADPENDIENTE")->AsFloat());
    line->CantOrigen = dispatch != nullptr ? Curr(dispatch) : line->CantOriginal;
    entries.push_back({line->RealCode.str(), line});
  }
  // The list ends with an entry that has no item. The window keeps one too, so Lines.Count() is
  // one more than the lines loaded, and 1 when the window is empty.
  entries.push_back({"", nullptr});
  return entries;
}

// A station dispatching 3 of every line of the invoice args[1].
KELVO_SCENARIO(deliver_three) {
  ChildCompany company(args.at(0));
  TDeliveryUpdate update(*company.modules);
  const TDeliveryResult result = update.Entregar(Loaded(*company.modules, std::stoi(args.at(1)), "3"));
  // The parent process reads this line with ReadLine() and the exit code with Wait().
  if (!result.Ok) kelvo_test::ScenarioSay(result.Error);
  return result.Ok ? 0 : 1;
}

// The invoice args[1] delivered whole, killed at the step args[2].
KELVO_SCENARIO(deliver_killed_at) {
  ChildCompany company(args.at(0));
  TDeliveryUpdate update(*company.modules);
  TDocumentEntries entries = Loaded(*company.modules, std::stoi(args.at(1)));
  // Armed after the lines are read, so the steps counted are those of the delivery. Step 0 must
  // let the work finish: KillAtEveryStep uses it to see the complete result.
  kelvo_test::KillAtCommitStep(std::stoi(args.at(2)), true);  // one table: its flush steps too
  return update.Entregar(entries).Ok ? 0 : 1;
}

// The delivery window with its printing recorded (and failing on demand).
class TPrintingEntrega : public TKelvoEntregaMercanciiaForm {
 public:
  using TKelvoEntregaMercanciiaForm::TKelvoEntregaMercanciiaForm;
  // Static, because the window is built inside a factory callback and the tests read the record
  // after OpenEntrega has returned. TearDown resets both for the next test.
  static inline std::vector<std::string> Printed;
  static inline bool Fails = false;
  bool PrintTransaccion(bool, bool, bool, const std::string&, bool) override {
    std::string text = std::to_string(GetSourceOperation()) + " " + std::to_string(PrintEncabezado.SourceOpeSerial) +
                       " " + PrintEncabezado.NumeroDocumento.str();
    // The closing entry has no item and is skipped. The text takes Cantidad, not CantOrigen: 10
    // invoiced with 3 dispatched is expected as "x 3", so the window must have put the dispatched
    // quantity there before it prints.
    for (const TDocumentEntry& entry : Lines.Entries)
      if (entry.Item) text += " " + entry.Item->RealCode.str() + " x " + entry.Item->Cantidad.ToPlainString();
    Printed.push_back(text);
    return !Fails;
  }
};

class EntregaTest : public ProcessedDocumentTest {
 protected:
  void SetUp() override {
    ProcessedDocumentTest::SetUp();
    // The flags are written through the modules, so the base SetUp has to come first. P0003 gets
    // no flag here, which lets a test see its line stay out of the window.
    SetProductFlag("P0001", "FI_POSENTREGA", true);
    SetProductFlag("P0002", "FI_POSENTREGA", true);
  }
  void TearDown() override {
    TPrintingEntrega::Printed.clear();
    TPrintingEntrega::Fails = false;
    ProcessedDocumentTest::TearDown();
  }
  bool OpenEntrega(const std::function<void(TKelvoEntregaMercanciiaForm&)>& drive) {
    // Registered before the menu is used, so that the menu entry builds the recording subclass.
    RegisterWindowClass("TKelvoEntregaMercanciiaForm",
                        DocumentWindowClass(*modules, [](TKelvoDataModules& data, const TWindowRequest& request) {
                          return new TPrintingEntrega(data, request.Owner);
                        }));
    return OpenFromMenu<TKelvoEntregaMercanciiaForm>("Menu_EntregaMercancia", drive);
  }
  static void TypeNumber(TKelvoEntregaMercanciiaForm& w, const char* number) {
    w.Edit_Documento->setFocus();
    QTest::keyClicks(w.Edit_Documento, number);
    QTest::keyClick(w.Edit_Documento, Qt::Key_Return);
  }
  // The quantity to dispatch of the first line, as the clerk sets it.
  static void Dispatch(TKelvoEntregaMercanciiaForm& w, const char* quantity) {
    const QPoint first = w.MasterItems->visualItemRect(w.MasterItems->item(0)).center();
    QTest::mouseClick(w.MasterItems->viewport(), Qt::LeftButton, {}, first);
    // The double click opens the quantity editor of the line. A failed ASSERT below leaves this
    // helper only, not the test that called it.
    QTest::mouseDClick(w.MasterItems->viewport(), Qt::LeftButton, {}, first);
    ASSERT_TRUE(w.EditCtdDespacho->isVisible());
    w.EditCtdDespacho->selectAll();
    QTest::keyClicks(w.EditCtdDespacho, quantity);
    QTest::mouseClick(w.B_Aceptar001, Qt::LeftButton);
  }
  // "Totalizar", its question answered Yes.
  void Totalizar(TKelvoEntregaMercanciiaForm& w) {
    // The new handler needs the one it replaces, which is known only when SetMessageDlgHandler
    // returns. The shared pointer is therefore captured empty and filled by the assignment. Other
    // questions go on to the former handler, which is put back after the click.
    auto previous = std::make_shared<TMessageDlgHandler>();
    *previous = SetMessageDlgHandler([this, previous](const std::string& text, TMsgDlgType type, TMsgDlgButtons b) {
      if (text != "Actualizar el documento. Confirme su selección.") return (*previous)(text, type, b);
      prompts.push_back(text);
      return mrYes;
    });
    QTest::mouseClick(w.B_Totalizar013, Qt::LeftButton);
    SetMessageDlgHandler(*previous);
  }
};

TEST_F(EntregaTest, AQuantityDispatchedLowersWhatIsPending) {
  const int32_t key = AddDocument(11, 1, "00000077", "10/03/2026", {{"P0001", "10", "4"}, {"P0003", "5", "5"}});
  EXPECT_TRUE(OpenEntrega([&](TKelvoEntregaMercanciiaForm& w) {
    EXPECT_EQ(w.windowTitle(), "Entrega de Mercancia Facturada");
    EXPECT_FALSE(w.TipoDocumento->isEnabled());
    TypeNumber(w, "00000077");
    ASSERT_EQ(w.Lines.Count(), 2) << "P0003 is not delivered after the sale";
    const RegItemsProducto& line = *w.Lines.Entries[0].Item;
    EXPECT_EQ(line.RealCode.str(), "P0001");
    EXPECT_EQ(line.Cantidad, Curr("10"));
    // 10 were invoiced but 4 are still pending, and the dispatch starts from the 4.
    EXPECT_EQ(line.CantOrigen, Curr("4"));
    Dispatch(w, "3");
    EXPECT_EQ(w.Lines.Entries[0].Item->CantOrigen, Curr("3"));
#ifdef KELVO_SCREENSHOT_DIR
    w.grab().save(QStringLiteral(KELVO_SCREENSHOT_DIR "/entrega_mercancia.png"));
#endif
    Totalizar(w);
    EXPECT_EQ(w.Lines.Count(), 1) << "the window is empty again";
  }));
  // 4 pending less 3 dispatched leaves 1. The P0003 line, which the window did not take, keeps its
  // 5.
  EXPECT_EQ(Pending(key), (std::vector<std::string>{"P0001 1", "P0003 5"}));
  // The voucher of kind 34 prints the invoice's lines as dispatched.
  EXPECT_EQ(TPrintingEntrega::Printed, std::vector<std::string>{"34 11 00000077 P0001 x 3"});
  // Loaded again, at most what is left may go out.
  EXPECT_TRUE(OpenEntrega([&](TKelvoEntregaMercanciiaForm& w) {
    TypeNumber(w, "00000077");
    ASSERT_EQ(w.Lines.Count(), 2);
    EXPECT_EQ(w.Lines.Entries[0].Item->CantOrigen, Curr("1"));
    // 3 are asked for with 1 left, and the window holds the quantity at 1.
    Dispatch(w, "3");
    EXPECT_EQ(w.Lines.Entries[0].Item->CantOrigen, Curr("1"));
  }));
}

TEST_F(EntregaTest, ALineSetToNoneIsLeftAndTheOpenInvoiceComesFirst) {
  // Both invoices carry the same number but differ in lines: this one would give a count of 2, the
  // open one gives 3, so the count tells which was loaded.
  AddDocument(11, 1, "00000078", "10/03/2026", {{"P0002", "1", "1"}});
  const int32_t open = AddDocument(11, 4, "00000078", "10/03/2026", {{"P0001", "6", "6"}, {"P0002", "2", "2"}});
  EXPECT_TRUE(OpenEntrega([&](TKelvoEntregaMercanciiaForm& w) {
    TypeNumber(w, "00000078");
    ASSERT_EQ(w.Lines.Count(), 3) << "the open invoice (status 4)";
    // 0 keeps the P0001 row at 6 pending, while the untouched P0002 goes out with its whole 2.
    Dispatch(w, "0");
    TPrintingEntrega::Fails = true;
    Totalizar(w);
    EXPECT_EQ(w.Lines.Count(), 1) << "delivered though not printed";
  }));
  EXPECT_EQ(Pending(open), (std::vector<std::string>{"P0001 6", "P0002 0"}));
  EXPECT_EQ(prompts.back(), Mensaje(37));
}

TEST_F(EntregaTest, InvoicesBeforeTheUpdateDateOrInTrainingChangeNothing) {
  const int32_t key = AddDocument(11, 1, "00000079", "10/03/2026", {{"P0001", "10", "4"}});
  {
    // The date in this file is two days after the invoice's, so the number is refused and the list
    // keeps just its closing entry.
    std::ofstream file(DataFile("FUpdateVersion.txt"));
    file << "12/03/2026\r\n";
  }
  EXPECT_TRUE(OpenEntrega([&](TKelvoEntregaMercanciiaForm& w) {
    TypeNumber(w, "00000079");
    EXPECT_EQ(w.Lines.Count(), 1);
  }));
  EXPECT_EQ(prompts, std::vector<std::string>{"La Fecha del documento no coincide con el período en curso."});
  // With the file gone the same invoice loads, so the second half depends on training mode alone.
  std::filesystem::remove(DataFile("FUpdateVersion.txt"));
  Settings().InTraining = true;
  EXPECT_TRUE(OpenEntrega([&](TKelvoEntregaMercanciiaForm& w) {
    TypeNumber(w, "00000079");
    ASSERT_EQ(w.Lines.Count(), 2);
    Totalizar(w);
    EXPECT_EQ(w.Lines.Count(), 2) << "nothing happens";
  }));
  Settings().InTraining = false;
  EXPECT_EQ(Pending(key), std::vector<std::string>{"P0001 4"});
}

TEST_F(EntregaTest, TheSecondStationIsRefusedAndNothingGoesNegative) {
  const int32_t key = AddDocument(11, 1, "00000080", "10/03/2026", {{"P0001", "10", "4"}});
  // The company is closed here before the child processes open it, and opened again below to read
  // the rows.
  modules.reset();
  kelvo_test::ScenarioProcess first("deliver_three", {folder, std::to_string(key)});
  EXPECT_EQ(first.Wait(), 0);
  // Started once the first has ended, it finds 1 pending and still asks for 3.
  kelvo_test::ScenarioProcess second("deliver_three", {folder, std::to_string(key)});
  EXPECT_EQ(second.ReadLine(), "La cantidad pendiente de P0001 es 1; el documento no fue actualizado.");
  EXPECT_EQ(second.Wait(), 1);
  CreateModules();
  ConnectCompany(*modules);
  EXPECT_EQ(Pending(key), std::vector<std::string>{"P0001 1"});
}

TEST_F(EntregaTest, AKilledDeliveryLeavesAllOrNothing) {
  const int32_t key =
      AddDocument(11, 1, "00000081", "10/03/2026", {{"P0001", "10", "4"}, {"P0002", "3", "3"}, {"P0001", "2", "2"}});
  // All three rows change, so a partial write would show as a mix of old and new quantities. At
  // least 3 kills are required, or the test could pass without interrupting anything.
  EXPECT_GE(KillAtEveryStep("deliver_killed_at", {std::to_string(key)}, [&] { return Pending(key); }), 3);
}

}  // namespace
