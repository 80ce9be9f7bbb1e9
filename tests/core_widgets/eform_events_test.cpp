// What a window's filter is shown: each event once, whether the window
// filters the control itself or only through the program-wide listening,
// and also when the filter opens another window or probes for a key.
#include <map>

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "core/widgets/eform.h"
#include "core/widgets/interrupt_probe.h"
#include "core/widgets/shown_event_filter.h"
#include "tests/core_widgets/widget_fixture.h"

namespace {

// Three edits; the middle one filtered by the window itself, as windows do
// with the controls whose exits they handle.
class CountingForm : public TEForm {
 public:
  CountingForm() {
    auto* layout = new QVBoxLayout(this);
    for (const char* name : {"Edit1", "Edit2", "Edit3"}) {
      auto* edit = new QLineEdit(this);
      edit->setObjectName(QLatin1String(name));
      layout->addWidget(edit);
      edits.push_back(edit);
    }
    edits[1]->installEventFilter(this);
  }

  // Events of each edit the filter was shown, by type.
  std::map<QObject*, std::map<QEvent::Type, int>> seen;
  // Run for each event of an edit, as an exit or key handler would.
  std::function<void(QObject*, QEvent::Type)> handler;
  std::vector<QLineEdit*> edits;

 protected:
  bool FormEventFilter(QObject* watched, QEvent* event) override {
    if (std::find(edits.begin(), edits.end(), watched) != edits.end()) {
      ++seen[watched][event->type()];
      if (handler) handler(watched, event->type());
    }
    return TEForm::FormEventFilter(watched, event);
  }
};

class EFormEventsTest : public WidgetTest {};

void Press(int key) { QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key)); }

TEST_F(EFormEventsTest, EachEventOfAControlReachesTheWindowOnceWhetherItFiltersTheControlOrNot) {
  CountingForm form;
  Activate(form);
  QLineEdit* own = form.edits[1];
  form.edits[0]->setFocus();
  Press(Qt::Key_Down);  // the window's keys still move from a control it does not filter
  ASSERT_EQ(QApplication::focusWidget(), own);
  QTest::keyClicks(own, "ab");
  Press(Qt::Key_Down);
  EXPECT_EQ(QApplication::focusWidget(), form.edits[2]);
  EXPECT_EQ(own->text(), QStringLiteral("ab"));
  using Counts = std::map<QEvent::Type, int>;
  const Counts expected{{QEvent::FocusIn, 1}, {QEvent::KeyPress, 3}, {QEvent::FocusOut, 1}};
  Counts counted;
  for (const auto& [type, count] : form.seen[own])
    if (expected.count(type) != 0) counted[type] = count;
  EXPECT_EQ(counted, expected);
  EXPECT_EQ(form.seen[form.edits[0]][QEvent::KeyPress], 1);
  EXPECT_EQ(form.seen[form.edits[0]][QEvent::FocusOut], 1);

  // Not listening (a sub-editor while hidden): only the controls it filters
  // itself, still once.
  form.SetListening(false);
  form.seen.clear();
  own->setFocus();
  QTest::keyClick(own, 'c');
  form.edits[0]->setFocus();
  EXPECT_EQ(form.seen[own][QEvent::FocusIn], 1);
  EXPECT_EQ(form.seen[own][QEvent::KeyPress], 1);
  EXPECT_EQ(form.seen[own][QEvent::FocusOut], 1);
  EXPECT_TRUE(form.seen[form.edits[0]].empty());
  form.SetListening(true);
  EXPECT_TRUE(form.Listening());
}

TEST_F(EFormEventsTest, AWindowOrAProbeStartedByTheFilterDoesNotShowItTheSameEventAgain) {
  CountingForm form;
  Activate(form);
  QLineEdit* plain = form.edits[0];  // reached through the listening only
  int windows = 0;
  int probes = 0;
  form.handler = [&](QObject* watched, QEvent::Type type) {
    if (watched != plain) return;
    if (type == QEvent::FocusOut) {
      // An exit handler that opens a look-up window.
      TEForm lookup;
      ++windows;
    } else if (type == QEvent::KeyPress) {
      // A key that starts a long run, which looks for the user's keys.
      TInterruptProbe probe(&form);
      probe.Interrupted();
      ++probes;
    }
  };
  plain->setFocus();
  QTest::keyClick(plain, 'x');
  EXPECT_EQ(plain->text(), QStringLiteral("x"));
  form.edits[2]->setFocus();
  EXPECT_EQ(windows, 1);
  EXPECT_EQ(probes, 1);
  EXPECT_EQ(form.seen[plain][QEvent::FocusOut], 1);
  EXPECT_EQ(form.seen[plain][QEvent::KeyPress], 1);
}

TEST_F(EFormEventsTest, ASubEditorListensOnlyWhileShown) {
  auto* editor = new CountingForm;
  new TShownEventFilter(*editor);
  EXPECT_FALSE(editor->Listening());
  Activate(*editor);
  EXPECT_TRUE(editor->Listening());
  editor->edits[1]->setFocus();
  QTest::keyClick(editor->edits[1], 'z');
  EXPECT_EQ(editor->seen[editor->edits[1]][QEvent::KeyPress], 1);
  editor->hide();
  EXPECT_FALSE(editor->Listening());
  delete editor;
}

}  // namespace
