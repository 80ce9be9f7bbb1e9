#include "tests/support/mnemonic_check.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>

#include "core/widgets/keyboard_entry.h"

#include <map>
#include <set>
#include <utility>
#include <vector>

QChar MnemonicLetter(const QString& caption) {
  for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != u'&') continue;
    if (caption[i + 1] == u'&') {
      ++i;
      continue;
    }
    return caption[i + 1].toUpper();
  }
  return QChar();
}

namespace {

// Where a control lies among the window's stacked pages.
struct TPlace {
  // Each stacked widget above it and the page index.
  std::map<const QWidget*, int> Pages;
  // The stacks whose page it lies on carries buttons of its own: while
  // that page shows, the window's common buttons are hidden.
  std::set<const QWidget*> OwnButtons;
};

struct TLetterOwner {
  QString Caption;
  QString Name;
  TPlace Place;
};

TPlace PlaceOf(const QWidget& widget, const QWidget& window) {
  TPlace place;
  const QWidget* child = &widget;
  for (const QWidget* parent = widget.parentWidget(); parent != nullptr && child != &window;
       child = parent, parent = parent->parentWidget()) {
    if (const auto* stack = qobject_cast<const QStackedWidget*>(parent)) {
      // A tab widget's pages sit in its own stacked widget.
      const QWidget* owner = qobject_cast<const QTabWidget*>(stack->parentWidget()) != nullptr
                                 ? stack->parentWidget()
                                 : stack;
      place.Pages[owner] = stack->indexOf(const_cast<QWidget*>(child));
      if (child->property(kPageWithOwnButtons).toBool()) place.OwnButtons.insert(owner);
    }
  }
  return place;
}

// Whether `a` lies on a page with buttons of its own that `b` is off.
bool OnOwnPage(const TPlace& a, const TPlace& b) {
  for (const QWidget* stack : a.OwnButtons) {
    if (b.Pages.find(stack) == b.Pages.end()) return true;
  }
  return false;
}

// Two controls are shown together unless some stack holds them on
// different pages, or one lies on a page with buttons of its own and the
// other off that page.
bool ShownTogether(const TPlace& a, const TPlace& b) {
  for (const auto& [stack, page] : a.Pages) {
    const auto other = b.Pages.find(stack);
    if (other != b.Pages.end() && other->second != page) return false;
  }
  return !OnOwnPage(a, b) && !OnOwnPage(b, a);
}

}  // namespace

QStringList MnemonicClashes(QWidget& window) {
  std::map<QChar, std::vector<TLetterOwner>> owners;
  auto note = [&](const QWidget& widget, const QString& caption, TPlace place) {
    const QChar letter = MnemonicLetter(caption);
    if (letter.isNull()) return;
    owners[letter].push_back({caption, widget.objectName(), std::move(place)});
  };
  for (QWidget* widget : window.findChildren<QWidget*>()) {
    // A control hidden on its own is never reached; one hidden only
    // because its page is not the current one is reached on that page.
    bool reachable = true;
    for (QWidget* up = widget; up != nullptr && up != &window; up = up->parentWidget()) {
      if (up->isHidden() && qobject_cast<QStackedWidget*>(up->parentWidget()) == nullptr) {
        reachable = false;
        break;
      }
    }
    if (!reachable) continue;
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
      note(*widget, button->text(), PlaceOf(*widget, window));
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
      if (label->textFormat() != Qt::RichText) note(*widget, label->text(), PlaceOf(*widget, window));
    } else if (auto* box = qobject_cast<QGroupBox*>(widget)) {
      note(*widget, box->title(), PlaceOf(*widget, window));
    } else if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
      for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->isTabVisible(i)) note(*widget, tabs->tabText(i), PlaceOf(*widget, window));
      }
    }
  }
  QStringList faults;
  for (const auto& [letter, list] : owners) {
    for (size_t i = 0; i < list.size(); ++i) {
      for (size_t j = i + 1; j < list.size(); ++j) {
        if (!ShownTogether(list[i].Place, list[j].Place)) continue;
        faults << QStringLiteral("%1: Alt+%2 is \"%3\" (%4) and \"%5\" (%6)")
                      .arg(window.windowTitle(), QString(letter), list[i].Caption, list[i].Name, list[j].Caption,
                           list[j].Name);
      }
    }
  }
  return faults;
}
