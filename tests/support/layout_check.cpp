/*
 * Walks the widget tree of a shown window and gathers its faults as Spanish lines, measuring texts
 * by their font against the room the style leaves them. Run checks the window's title and place on
 * the screen first; then Walk and Check call each other down the tree, and Check picks the
 * measurement by widget type. On the way the visible rectangles are collected in inputs_, in
 * window coordinates, and Run compares them pairwise at the end, so that pass must follow the
 * walk. clip_ carries the visible part of a scroll area down the recursion.
 */
#include "tests/support/layout_check.h"

#include <algorithm>
#include <vector>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>

namespace {

// The text as drawn: "&" marks the next letter, "&&" is one "&".
QString Drawn(const QString& text) {
  QString shown = text;
  // Pairs are parked as character 1 so that removing the single marks leaves them alone: "A && &B"
  // becomes "A & B".
  shown.replace(QLatin1String("&&"), QString(QChar(1)));
  shown.remove(QLatin1Char('&'));
  shown.replace(QChar(1), QLatin1Char('&'));
  return shown;
}

// The widest line counts, since lines are drawn one below another; an empty text gives 0.
int TextWidth(const QFontMetrics& metrics, const QString& text) {
  int width = 0;
  for (const QString& line : text.split(QLatin1Char('\n'))) width = std::max(width, metrics.horizontalAdvance(line));
  return width;
}

// Serves one run: faults_ and inputs_ are never emptied, so a second Run would report everything
// twice. The window is held by reference and must outlive the checker.
class TChecker {
 public:
  explicit TChecker(QWidget& window) : window_(window) {
    name_ = window.windowTitle().isEmpty() ? QString::fromLatin1(window.metaObject()->className())
                                           : window.windowTitle();
  }

  QStringList Run() {
    Caption(&window_, window_.windowTitle());
    OnScreen();
    Walk(&window_, false);
    // Inputs, buttons and the text of labels: none over another. Two
    // labels count too, a label's box beyond its text does not.
    for (size_t i = 0; i < inputs_.size(); ++i) {
      for (size_t j = i + 1; j < inputs_.size(); ++j) {
        const auto& [a, a_rect] = inputs_[i];
        const auto& [b, b_rect] = inputs_[j];
        // A child lies over its parent by design, so such a pair is no overlap.
        if (a->isAncestorOf(b) || b->isAncestorOf(a)) continue;
        // Rectangles that only touch do not intersect: one at x 0, 10 wide, and one at x 10 are
        // apart.
        if (a_rect.intersects(b_rect)) Fault(a, "se superpone con " + Name(b));
      }
    }
    return faults_;
  }

 private:
  static QString Name(const QWidget* widget) {
    return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                          : widget->objectName();
  }

  void Fault(const QWidget* widget, const QString& what) {
    // The three texts are filled in at once, so a "%1" inside a title or caption is not taken for
    // a place to fill.
    faults_ << QStringLiteral("%1: %2: %3").arg(name_, Name(widget), what);
  }

  void Caption(const QWidget* widget, const QString& text) {
    if (ShowsFieldName(text)) Fault(widget, "muestra el nombre de un campo: \"" + text + "\"");
  }

  // Window coordinates make widgets of different parents comparable. The widget must be a
  // descendant of the window, as those Walk reaches are.
  QRect InWindow(const QWidget* widget) const {
    return QRect(widget->mapTo(&window_, QPoint(0, 0)), widget->size());
  }

  // An input or button takes part in the overlap check where it shows: in
  // a scroll area, the part inside the area's viewport.
  void Place(QWidget* widget) {
    QRect where = InWindow(widget);
    if (clip_.isValid()) where = where.intersected(clip_);
    // A widget scrolled wholly out of the clip leaves an empty rectangle and takes no part.
    if (!where.isEmpty()) inputs_.emplace_back(widget, where);
  }

  // The window with its frame lies in the part of its screen that task bars
  // and panels leave.
  void OnScreen() {
    const QRect frame = window_.frameGeometry();
    QScreen* screen = QGuiApplication::screenAt(window_.geometry().center());
    // The centre of the window may lie on no screen at all; then the screen the window is assigned
    // to is used.
    if (screen == nullptr) screen = window_.screen();
    if (screen == nullptr) return;
    const QRect area = screen->availableGeometry();
    if (!area.contains(frame)) {
      // The position is told from the corner of the available area: with an area starting at y 30,
      // a frame at y 10 is reported at -20, that is, above it.
      faults_ << QStringLiteral("%1: sale de la pantalla: %2×%3 en %4,%5 de %6×%7")
                     .arg(name_)
                     .arg(frame.width())
                     .arg(frame.height())
                     .arg(frame.x() - area.x())
                     .arg(frame.y() - area.y())
                     .arg(area.width())
                     .arg(area.height());
    }
  }

  // Visits direct children only; Check goes deeper where the type calls for it. `scrolled` is true
  // inside a scroll area, whose contents may rightly reach beyond the window.
  void Walk(QWidget* parent, bool scrolled) {
    for (QObject* object : parent->children()) {
      auto* widget = qobject_cast<QWidget*>(object);
      // Dialogs and pop-ups owned by this window are windows themselves, and hidden widgets, such
      // as the pages behind the current tab, are not seen by anyone.
      if (widget == nullptr || widget->isWindow() || !widget->isVisible()) continue;
      if (widget->width() <= 0 || widget->height() <= 0) continue;
      if (!scrolled && !window_.rect().contains(InWindow(widget))) Fault(widget, "sale de su ventana");
      Check(widget, scrolled);
    }
  }

  // The first type that matches decides. Most branches return without walking on, so the inner
  // parts of a control, such as the edit inside a combo box, are not checked as separate widgets
  // and do not overlap with their owner.
  void Check(QWidget* widget, bool scrolled) {
    if (qobject_cast<QStatusBar*>(widget) != nullptr || qobject_cast<QMenuBar*>(widget) != nullptr ||
        qobject_cast<QProgressBar*>(widget) != nullptr) {
      return;
    }
    // Labels are not placed by their box: CheckLabel adds just the rectangle of the text.
    if (auto* label = qobject_cast<QLabel*>(widget)) return CheckLabel(*label);
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
      Place(widget);
      return CheckButton(*button);
    }
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      Place(widget);
      return CheckEdit(*edit);
    }
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
      Place(widget);
      return CheckCombo(*combo);
    }
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget)) {
      Place(widget);
      // The inner edit is what is measured, but the spin box is what the fault names and what
      // takes part in the overlap check.
      if (auto* edit = spin->findChild<QLineEdit*>()) CheckEdit(*edit, spin);
      return;
    }
    if (qobject_cast<QPlainTextEdit*>(widget) != nullptr || qobject_cast<QTextEdit*>(widget) != nullptr) {
      Place(widget);
      return;
    }
    if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
      Place(widget);
      return CheckView(*view);
    }
    if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
      for (int i = 0; i < tabs->count(); ++i) Caption(tabs, tabs->tabText(i));
      return;
    }
    // No return here: after its title, a group box is walked like a plain container.
    if (auto* box = qobject_cast<QGroupBox*>(widget)) Caption(box, box->title());
    if (auto* area = qobject_cast<QScrollArea*>(widget)) {
      // What the area scrolls is checked against itself, not the window.
      if (area->widget() != nullptr) {
        // The clip holds for the contents of this area only and is put back afterwards, or widgets
        // walked later would be cut by it.
        const QRect outer = clip_;
        clip_ = InWindow(area->viewport());
        if (outer.isValid()) clip_ = clip_.intersected(outer);
        Walk(area->widget(), true);
        clip_ = outer;
      }
      return;
    }
    Walk(widget, scrolled);
  }

  // A field shows its whole text; an empty one has room for a few
  // characters of what it takes (a code, a date, an amount). `outer` is
  // the control the edit belongs to (a spin box), named in the fault.
  void CheckEdit(QLineEdit& edit, QWidget* outer = nullptr) {
    // In other echo modes the characters typed are not what is drawn, so their width tells
    // nothing.
    if (edit.echoMode() != QLineEdit::Normal) return;
    const QFontMetrics metrics(edit.font());
    QString text = edit.displayText();
    if (text.isEmpty()) text = edit.placeholderText();
    int needed = TextWidth(metrics, text);
    if (text.isEmpty() && !edit.isReadOnly()) {
      // Room for four zeros, or fewer if the field takes fewer: with a zero 8 wide, a maximum
      // length of 2 needs 16 and one of 10 needs 32. A read-only empty field needs nothing.
      needed = std::min(edit.maxLength(), 4) * metrics.horizontalAdvance(QLatin1Char('0'));
    }
    const QMargins margins = edit.textMargins();
    const int frame = edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &edit) : 0;
    // For example, contents 100 wide without text margins and with a frame of 2 leave 100 - 4 - 4
    // = 92.
    int room = edit.contentsRect().width() - margins.left() - margins.right() - 2 * frame - 4;
    // Buttons set inside the edit, such as the one that clears it, take their width from the text.
    for (const QToolButton* side : edit.findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
      if (side->isVisible()) room -= side->width();
    }
    if (needed > room) {
      Fault(outer != nullptr ? outer : &edit,
            QStringLiteral("campo más angosto (%1) que su texto (%2): \"%3\"").arg(room).arg(needed).arg(text));
    }
    // A spin box is judged by its own height, not by that of the edit within it. A font 15 high
    // needs 17.
    const int height = (outer != nullptr ? outer : &edit)->height();
    if (height < metrics.height() + 2) {
      Fault(outer != nullptr ? outer : &edit,
            QStringLiteral("campo más bajo (%1) que su letra (%2)").arg(height).arg(metrics.height()));
    }
  }

  // Only the current text is measured; longer entries in the list are not looked at.
  void CheckCombo(QComboBox& combo) {
    const QString text = combo.currentText();
    if (text.isEmpty()) return;
    Caption(&combo, text);
    QStyleOptionComboBox option;
    option.initFrom(&combo);
    option.editable = combo.isEditable();
    option.frame = combo.hasFrame();
    option.currentText = text;
    // The style knows how much the arrow and the frame take, so it is asked for the rectangle left
    // to the text. The option is filled in by hand because the combo's own method for that is
    // protected.
    const QRect field = combo.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &combo);
    const int needed = TextWidth(QFontMetrics(combo.font()), text);
    if (needed > field.width()) {
      Fault(&combo, QStringLiteral("campo más angosto (%1) que su texto (%2): \"%3\"")
                        .arg(field.width())
                        .arg(needed)
                        .arg(text));
    }
  }

  void CheckLabel(const QLabel& label) {
    // A label treats "&" as a mark only when it has a buddy; otherwise the sign is drawn and
    // counts in the width.
    const QString text = label.buddy() != nullptr ? Drawn(label.text()) : label.text();
    if (text.isEmpty() || !label.pixmap().isNull()) return;
    Caption(&label, text);
    // Wrapped and rich text is laid out by the label itself, so plain line widths do not apply;
    // such labels stay out of the overlap check too.
    if (label.wordWrap() || label.textFormat() == Qt::RichText ||
        (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
      return;
    }
    const QFontMetrics metrics(label.font());
    // Where the text is drawn takes part in the overlap check.
    const int lines_drawn = static_cast<int>(text.count(QLatin1Char('\n'))) + 1;
    // Places the text's box as the label aligns it: a text 40 wide, right-aligned in contents 100
    // wide, starts at 60. What exceeds the contents is cut off, so it cannot overlap a neighbour.
    const QRect drawn = QStyle::alignedRect(label.layoutDirection(), label.alignment(),
                                            QSize(TextWidth(metrics, text), lines_drawn * metrics.height()),
                                            label.contentsRect())
                            .intersected(label.contentsRect());
    QRect text_place = drawn.translated(InWindow(&label).topLeft());
    if (clip_.isValid()) text_place = text_place.intersected(clip_);
    if (!text_place.isEmpty()) inputs_.emplace_back(const_cast<QLabel*>(&label), text_place);
    // contentsRect already leaves out the frame but not the label's margin, which is taken off on
    // both sides.
    int room = label.contentsRect().width() - 2 * label.margin();
    if (label.indent() > 0) room -= label.indent();
    // With a negative indent, a label that has a frame indents by half the width of an "x".
    if (label.indent() < 0 && label.frameWidth() > 0) room -= metrics.horizontalAdvance(QLatin1Char('x')) / 2;
    const int lines = static_cast<int>(text.count(QLatin1Char('\n'))) + 1;
    // Height is tested only when the width fits, so a label gets one of these two faults at most.
    // Two lines of 15 need 30.
    if (TextWidth(metrics, text) > room) Fault(&label, "texto cortado: \"" + text + "\"");
    else if (lines * metrics.height() > label.contentsRect().height() - 2 * label.margin())
      Fault(&label, "texto cortado por debajo: \"" + text + "\"");
  }

  void CheckButton(QAbstractButton& button) {
    const QString text = Drawn(button.text());
    if (text.isEmpty()) return;
    Caption(&button, text);
    const QFontMetrics metrics(button.font());
    // An icon stands beside the text and takes its width plus a gap of 4.
    const int needed = TextWidth(metrics, text) + (button.icon().isNull() ? 0 : button.iconSize().width() + 4);
    int room = button.width();
    if (auto* tool = qobject_cast<QToolButton*>(&button)) {
      // No text is expected on the button in these cases, so there is nothing to be cut.
      if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly ||
          (tool->toolButtonStyle() == Qt::ToolButtonFollowStyle && !tool->icon().isNull())) {
        return;
      }
      // Under or without its picture the text has the whole width.
      const bool beside = tool->toolButtonStyle() == Qt::ToolButtonTextBesideIcon;
      const int text_needed = TextWidth(metrics, text) + (beside ? tool->iconSize().width() + 4 : 0);
      if (text_needed > room - 4) Fault(&button, "texto cortado: \"" + text + "\"");
      return;
    }
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    option.icon = button.icon();
    option.iconSize = button.iconSize();
    // The contents rectangle of a check box or radio button leaves out its indicator; other
    // buttons are measured as push buttons.
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    if (qobject_cast<QCheckBox*>(&button) != nullptr) contents = QStyle::SE_CheckBoxContents;
    if (qobject_cast<QRadioButton*>(&button) != nullptr) contents = QStyle::SE_RadioButtonContents;
    room = button.style()->subElementRect(contents, &option, &button).width();
    if (needed > room) Fault(&button, "texto cortado: \"" + text + "\"");
  }

  void CheckView(QAbstractItemView& view) {
    QHeaderView* header = nullptr;
    if (auto* table = qobject_cast<QTableView*>(&view)) {
      header = table->horizontalHeader();
      const int font_height = QFontMetrics(view.font()).height();
      // The default row height is compared, and only when there are rows to be read.
      if (table->model() != nullptr && table->model()->rowCount() > 0 &&
          table->verticalHeader()->defaultSectionSize() < font_height) {
        Fault(&view, QStringLiteral("renglones más bajos (%1) que su letra (%2)")
                         .arg(table->verticalHeader()->defaultSectionSize())
                         .arg(font_height));
      }
    } else if (auto* tree = qobject_cast<QTreeView*>(&view)) {
      header = tree->header();
    }
    // Views that are neither tables nor trees have no header and end here.
    if (header == nullptr || !header->isVisible() || view.model() == nullptr) return;
    const QFontMetrics metrics(header->font());
    const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (int section = 0; section < header->count(); ++section) {
      if (header->isSectionHidden(section) || header->sectionSize(section) <= 0) continue;
      const QString title = view.model()->headerData(section, Qt::Horizontal).toString();
      Caption(header, title);
      // The header margin counts on both sides: a title 50 wide with a margin of 4 needs a section
      // of 58.
      if (TextWidth(metrics, title) + margin > header->sectionSize(section))
        Fault(header, "título de columna cortado: \"" + title + "\"");
    }
  }

  QWidget& window_;
  QString name_;
  QStringList faults_;
  // Filled in walk order by Place and CheckLabel, in window coordinates and already clipped.
  std::vector<std::pair<QWidget*, QRect>> inputs_;
  QRect clip_;  // the viewport of the scroll area being walked; null outside
};

}  // namespace

bool ShowsFieldName(const QString& text) {
  // The prefix must start the text or follow something other than a letter or digit. "(FI_CODIGO)"
  // matches; "ABCDE_X1" does not, its prefix being too long, nor does "FI_X", with one character
  // after the underscore.
  static const QRegularExpression field(QStringLiteral("(^|[^A-Za-z0-9])[A-Z]{2,4}_[A-Z0-9_]{2,}"));
  return field.match(text).hasMatch();
}

// The window must be visible already: the widgets of a hidden one are skipped, and their faults
// with them.
QStringList LayoutFaults(QWidget& window) { return TChecker(window).Run(); }
