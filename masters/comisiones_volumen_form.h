// TKelvoComisionesVolumenForm ("Comisiones por volumen"): the window of the
// range-table editor, a view over TRangeTableEditor. Four one-column grids
// of 15 rows show the from, "-", to and result columns of the working copy;
// only the to and result columns take keys. Each owner screen keeps its own
// instance and sets its captions, ApplyInt, InsideHelp and the check boxes'
// visibility before showing it.
#pragma once

#include <functional>
#include <vector>

#include <QStyledItemDelegate>
#include <QTableWidget>

#include "core/widgets/eform.h"
#include "masters/range_table_editor.h"

class QCheckBox;
class QPushButton;
class QTabWidget;

// The owner-drawn header over a table's grids: sections of the given
// widths filled with the title colour, white text.
class TRangeHeader : public QWidget {
 public:
  TRangeHeader(QWidget* parent, std::vector<int> widths, QStringList sections)
      : QWidget(parent), Widths(std::move(widths)), Sections(std::move(sections)) {}
  std::vector<int> Widths;
  QStringList Sections;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// One column of the table: 15 rows of 17 pixels, no headers or scroll bars.
class TArrayEditor : public QTableWidget {
  Q_OBJECT

 public:
  explicit TArrayEditor(QWidget* parent = nullptr);
  std::function<void(int key)> OnKeyDown;  // after the grid handled the key
  std::function<void()> OnExit;            // the focus left the grid

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
};

// The cell editors of a column, with its mask: "####" (whole numbers of up
// to four digits) or up to fifteen digits and the amount decimals; "-" is
// swallowed. Tab leaves the grid; Enter and the row keys reach the grid.
class TMaskDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  bool WholeNumbers = false;
  int IntegerDigits = 15;  // digits before the decimals of an amount
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 protected:
  bool eventFilter(QObject* editor, QEvent* event) override;
};

class TKelvoComisionesVolumenForm : public TEForm {
  Q_OBJECT

 public:
  explicit TKelvoComisionesVolumenForm(QWidget* parent = nullptr);
  ~TKelvoComisionesVolumenForm() override;

  TRangeTableEditor& Editor() { return editor_; }
  // The owner's settings: the tab's caption and the result column's title.
  void SetTabCaption(const QString& caption);
  void SetResultTitle(const QString& title);

  // The model's CleanForm, the grids on row 0.
  void CleanForm();
  // "&Aceptar": the working copy becomes the table of record.
  void B_Aceptar001Click();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ShowData();
  void ReadCell(TArrayEditor* grid, int row);
  void CheckValue(bool from_previous);
  void HastaExit();
  void ResultExit();
  void ApplyPicture();
  void UpdateResultTitle();

  TRangeTableEditor editor_;
  TRangeHeader* header_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  TArrayEditor* desde_ = nullptr;
  TArrayEditor* const_array_ = nullptr;
  TArrayEditor* hasta_ = nullptr;
  TArrayEditor* result_ = nullptr;
  TMaskDelegate* range_mask_ = nullptr;
  TMaskDelegate* result_mask_ = nullptr;
  QCheckBox* check_porcentaje_ = nullptr;
  QCheckBox* check_utilidad_ = nullptr;
  QPushButton* aceptar_ = nullptr;
  bool showing_ = false;  // the grids are being filled from the model
};
