// The serial editor's window offscreen: a serial typed and Enter (listed
// in upper case), the limit against stock, a range past it, the progress
// panel, a key press that stops a range, and Esc; the product's serials
// loaded once after CleanForm and written back.
#include "inventory/editors/seriales_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimer>

#include "core/widgets/interrupt_probe.h"
#include "inventory/editors/product_editors.h"
#include "tests/inventory_editors/editors_fixture.h"

namespace {

// Counts the progress panel and presses a key after the third serial.
class TScriptedSeriales : public TKelvoSerialesForm {
 public:
  using TKelvoSerialesForm::TKelvoSerialesForm;
  // Records each maximum before the base class acts on it, so a test can tell a range that showed
  // progress from one that did not: an empty vector means the panel was never asked for.
  void ActiveProgressBar(int maximum) override {
    progress.push_back(maximum);
    TKelvoSerialesForm::ActiveProgressBar(maximum);
  }
  // The base call comes first, so the serial is already listed when the key press goes out. The
  // key is posted and not sent: it waits in the event queue until the running range looks for
  // input, as a real key would. The equality lets it fire once per count, not on each later
  // serial.
  void ReviewNewSerial(const std::string& serial) override {
    TKelvoSerialesForm::ReviewNewSerial(serial);
    if (++included == press_after)
      QCoreApplication::postEvent(ListSeriales, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " "));
  }
  std::vector<int> progress;
  int included = 0;
  // With -1 no key is pressed, because included is at least 1 by the time it is compared.
  int press_after = -1;
};

class SerialesFormTest : public EditorsTest {
 protected:
  void SetUp() override {
    EditorsTest::SetUp();
    form = std::make_unique<TScriptedSeriales>(modules->InventarioFiles.FS_SERIALES);
    form->Editor = true;
    int64_t now = 0;
    // Each reading of the clock is 100 later than the one before, so time passes for the probe
    // without the test having to wait. The lambda is mutable because it advances its own copy of
    // now.
    form->Probe().SetClock([now]() mutable { return now += 100; });
  }
  void TearDown() override {
    // The form was built on a table that belongs to modules, so it goes before the fixture's own
    // teardown.
    form.reset();
    EditorsTest::TearDown();
  }
  std::vector<std::string> Listed() {
    std::vector<std::string> out;
    for (int i = 0; i < form->ListSeriales->count(); ++i) out.push_back(form->ListSeriales->item(i)->text().toStdString());
    return out;
  }
  // Fills in the range panel and accepts it. The inclusion, with its prompts, has finished when
  // CloseSerie returns, so callers check the list straight away.
  void Range(const char* from, const char* to) {
    form->ActiveSerie(0);
    form->SerieDesde->setText(from);
    form->SerieHasta->setText(to);
    form->CloseSerie(true);
  }
  std::unique_ptr<TScriptedSeriales> form;
};

TEST_F(SerialesFormTest, TypedSerialsRangesAndTheLimit) {
  form->MaxSerialesAllow = 3;
  form->show();
  QTest::keyClicks(form->EditBuscar, "ab1");
  QTest::keyClick(form->EditBuscar, Qt::Key_Return);
  EXPECT_EQ(Listed(), std::vector<std::string>{"AB1"});
  EXPECT_TRUE(form->EditBuscar->text().isEmpty());
  // Typed again in another case: found and deleted (a new one: dropped).
  QTest::keyClicks(form->EditBuscar, "Ab1");
  QTest::keyClick(form->EditBuscar, Qt::Key_Return);
  EXPECT_TRUE(Listed().empty());
  // A range past the limit: 23, then 24, nothing included.
  prompts.clear();
  // The letter of M4 is ignored and the run is K1 to K4: 0 listed + 4 > 3. The range is refused
  // whole, not cut at the limit.
  Range("K1", "M4");
  EXPECT_EQ(prompts, (std::vector<std::string>{"El numero de seriales supera disponible actual.",
                                               "La secuencia de seriales indicada no puede ser incrementada de forma "
                                               "automática."}));
  EXPECT_TRUE(Listed().empty());
  // Exactly at the limit: 0 + 3 is not more than 3.
  Range("K1", "M3");
  EXPECT_EQ(Listed(), (std::vector<std::string>{"K1", "K2", "K3"}));
  // At the limit one more is refused.
  prompts.clear();
  // A single typed serial has its own message, different from the two that a range gives.
  QTest::keyClicks(form->EditBuscar, "Z9");
  QTest::keyClick(form->EditBuscar, Qt::Key_Return);
  EXPECT_EQ(prompts, std::vector<std::string>{"Los seriales existentes superan la Existencia disponible."});
  EXPECT_EQ(Listed().size(), 3u);
  // No limit: 21 numbers without progress, 22 with it.
  form->MaxSerialesAllow = -1;
  Range("A0", "A20");
  EXPECT_TRUE(form->progress.empty());
  // B0 to B21 is 22 numbers, and the maximum is end − start, 21.
  Range("B0", "B21");
  EXPECT_EQ(form->progress, std::vector<int>{21});
  EXPECT_FALSE(form->PanelProgress->isVisible());
  // The prefixes K, A and B keep the three runs apart, so no serial is lost as a duplicate: 3 + 21
  // + 22 = 46.
  EXPECT_EQ(Listed().size(), 3u + 21 + 22);
  // Esc closes the window.
  form->EditBuscar->setFocus();
  QTest::keyClick(form->EditBuscar, Qt::Key_Escape);
  EXPECT_FALSE(form->isVisible());
}

TEST_F(SerialesFormTest, AKeyPressedDuringARangeAsksAndKeepsWhatWasIncluded) {
  form->show();
  form->press_after = 3;
  // The answer has to be in place before the range starts, since the question comes up while Range
  // is still running.
  answers = {mrYes};
  prompts.clear();
  Range("R1", "R9");
  EXPECT_EQ(prompts, std::vector<std::string>{"Cancelar inclusión de seriales ?"});
  EXPECT_EQ(Listed(), (std::vector<std::string>{"R1", "R2", "R3"}));
  // Answered No: the range goes on.
  form->included = 0;
  answers = {mrNo};
  // The counter stood at 3 after R3. Without going back to 0 it would reach 4 with S1 and never
  // equal press_after. Now the key comes after S3, and S4 and S5 still follow: 3 + 5 = 8 listed.
  Range("S1", "S5");
  EXPECT_EQ(Listed().size(), 3u + 5);
}

TEST_F(SerialesFormTest, TheProductsSerialsPerWarehouseLoadOnceAndSaveBack) {
  nuxtor::TNUXTORTable& serials = Open("Sseriales" + Settings().PREFIJOINV);
  // One serial in each of two warehouses, in lower case, so the list must show both in upper case
  // while the count per warehouse sees one.
  for (auto [serial, warehouse] : {std::pair{"a1", 1}, std::pair{"a2", 2}})
    Add(serials, [&](nuxtor::TNUXTORTable& t) {
      t.FieldByName("FS_TIPO")->SetAsInteger(2);
      t.FieldByName("FS_CODIGOP")->SetAsString("P0001");
      t.FieldByName("FS_SERIAL")->SetAsString(serial);
      t.FieldByName("FS_VISIBLE")->SetAsBoolean(true);
      t.FieldByName("FS_DEPOSITO")->SetAsInteger(warehouse);
    });
  Settings().AllowSerialesXDeposito = true;
  TProductEditors editors = DefaultProductEditors();
  std::unique_ptr<TSerialEditor> editor = SerialesEditor(*modules, editors);
  TEditorContext context;
  context.Operation = 2;
  context.Code = "P0001";
  context.Depositos = true;
  context.Existencia = Curr("120");
  QTimer poll;
  poll.setInterval(10);
  std::vector<std::string> shown;
  std::string count;
  // Show does not return until the window closes, so the step must be armed beforehand; the timer
  // then runs it from inside the modal loop. The step is captured by value because the parameter
  // is gone once drive returns.
  auto drive = [&](std::function<void(TKelvoSerialesForm&)> step) {
    // Drops the step of an earlier call; otherwise both would run at the next Show.
    QObject::disconnect(&poll, nullptr, nullptr, nullptr);
    QObject::connect(&poll, &QTimer::timeout, [&, step] {
      auto* f = qobject_cast<TKelvoSerialesForm*>(QApplication::activeModalWidget());
      // The window is not up yet: the next tick, 10 ms later, tries again.
      if (f == nullptr) return;
      // Stopped before the step runs, because the step's own key events could let the timer fire
      // again and start it twice.
      poll.stop();
      step(*f);
    });
    poll.start();
  };
  drive([&](TKelvoSerialesForm& f) {
    for (int i = 0; i < f.ListSeriales->count(); ++i) shown.push_back(f.ListSeriales->item(i)->text().toStdString());
    // Only the selected warehouse's serials count.
    count = std::to_string(f.ActiveSerialesxDeposito()) + "/" + std::to_string(f.List.Count());
    f.EditBuscar->setFocus();
    QTest::keyClicks(f.EditBuscar, "n3");
    QTest::keyClick(f.EditBuscar, Qt::Key_Return);
    QTest::keyClick(f.EditBuscar, Qt::Key_Escape);
    // If Esc did not close the window, Show would never return; closing it here turns a hang into
    // a failure.
    if (f.isVisible()) {
      ADD_FAILURE() << "Esc no cerró la ventana";
      f.done(mrOk);
    }
  });
  editor->Show(nullptr, context);
  EXPECT_EQ(shown, (std::vector<std::string>{"A1", "A2"}));
  EXPECT_EQ(count, "1/2");
  // The two loaded and N3, which stays although the window was left with Esc.
  EXPECT_EQ(editor->Count(), 3);
  // Shown again: the list is kept, not loaded again.
  drive([&](TKelvoSerialesForm& f) { f.done(mrOk); });
  // N3 is not in the table yet, so loading again would give 2 and not 3.
  editor->Show(nullptr, context);
  EXPECT_EQ(editor->Count(), 3);
  editor->RebuildData(modules->InventarioFiles.FS_SERIALES, "P0001");
  std::vector<std::string> rows;
  for (const std::string& row : RowsOf("Sseriales" + Settings().PREFIJOINV, "P0001")) rows.push_back(row.substr(0, 14));
  EXPECT_EQ(rows.size(), 3u);
  editor->CleanForm();
  EXPECT_EQ(editor->Count(), 0);
}

}  // namespace
