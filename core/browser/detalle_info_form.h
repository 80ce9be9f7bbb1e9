// TKelvoDetalleInfoForm: the record detail window of a browser leaf
// ("Detalle"): one raised label per configured field of the current row,
// caption and value, in a scroll area that takes what does not fit in 80 %
// of the screen's height. The browser fills it (CreateEditComponent); the
// leaf shows it and adds its own tool buttons to ToolBarDetalle.
#pragma once

#include "core/widgets/eform.h"

class QLabel;
class QScrollArea;
class QStatusBar;
class QToolBar;

class TKelvoDetalleInfoForm : public TEForm {
  Q_OBJECT

 public:
  explicit TKelvoDetalleInfoForm(QWidget* parent = nullptr);
  ~TKelvoDetalleInfoForm() override;

  QStatusBar* StatusBar1 = nullptr;
  QToolBar* ToolBarDetalle = nullptr;
  QScrollArea* BackParent = nullptr;
  QWidget* Panel1 = nullptr;  // the scroll area's contents: the labels
  QWidget* Panel2 = nullptr;  // under the contents, the leaf's own

  // Removes the labels of an earlier fill.
  void ClearLabels();
  // A raised label at (left, top); its height is the caller's step.
  QLabel* AddLabel(const QString& text, int left, int top, int width);
  // Height of the window for contents `contents` high: the contents and
  // the bars, at most 80 % of `available` (the screen's available height).
  void FitHeight(int contents, int available);
};
