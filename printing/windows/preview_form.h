// TPreview_Form: the preview window of printed reports. A plain window (not
// a TEForm): a header bar of ten clickable sections over the current page,
// drawn by the page painter at zoom z (96 × z / 100 dpi). Shown modelessly
// it frees itself on close; a print job shows it modally. "Imprimir" asks
// for the print dialog when the user may choose the printer, then runs the
// caller's "print again" callback (a new pass of the report).
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>

#include "printing/windows/preview_state.h"
#include "printing/report/prepared_pages.h"

class QHeaderView;
class QLabel;
class QScrollArea;
class QStandardItemModel;

class TPreview_Form : public QDialog {
  Q_OBJECT

 public:
  TPreview_Form(PreparedPages pages, std::function<void()> print_again, QWidget* parent = nullptr);
  ~TPreview_Form() override;

  QHeaderView* HeaderControl1 = nullptr;
  QScrollArea* QRPreview1 = nullptr;
  const TPreviewState& State() const { return state_; }
  int PageCount() const { return state_.PageCount; }

  // The section actions (also the keys and the mouse).
  void Print();
  void ZoomToFit();
  void ZoomIn();
  void ZoomOut();
  void NextPage();
  void PreviousPage();
  void FirstPage();
  void LastPage();

  // The preview shown modelessly by the program, or nullptr.
  static QPointer<TPreview_Form> Preview_Form;
  // Installs this window as the program's preview seam.
  static void InstallAsPreviewSeam();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void SectionClicked(int section);
  void Refresh();
  void RenderPage();

  PreparedPages pages_;
  std::function<void()> print_again_;
  TPreviewState state_;
  QStandardItemModel* sections_ = nullptr;
  QLabel* page_view_ = nullptr;
  bool activated_ = false;
};
