/*
 * Builds a window with a tool bar, a scrolling label area, a hidden lower panel and a status bar.
 * For each record the caller runs ClearLabels, then AddLabel for each label, then FitHeight, which
 * sizes the window to the result.
 */
#include "core/browser/detalle_info_form.h"

#include <QFont>
#include <QLabel>
#include <QScrollArea>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

TKelvoDetalleInfoForm::TKelvoDetalleInfoForm(QWidget* parent) : TEForm(parent) {
  setObjectName(QStringLiteral("KelvoDetalleInfoForm"));
  setWindowTitle(QStringLiteral("Detalle"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  ToolBarDetalle = new QToolBar(this);
  ToolBarDetalle->setObjectName(QStringLiteral("ToolBarDetalle"));
  layout->addWidget(ToolBarDetalle);
  BackParent = new QScrollArea(this);
  BackParent->setObjectName(QStringLiteral("BackParent"));
  // Panel1 keeps the size the code gives it, so the area scrolls once the labels outgrow it.
  BackParent->setWidgetResizable(false);
  // Created without a parent because setWidget hands it to the scroll area, which then owns it.
  Panel1 = new QWidget;
  Panel1->setObjectName(QStringLiteral("Panel1"));
  BackParent->setWidget(Panel1);
  layout->addWidget(BackParent, 1);
  Panel2 = new QWidget(this);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  Panel2->setVisible(false);
  layout->addWidget(Panel2);
  StatusBar1 = new QStatusBar(this);
  layout->addWidget(StatusBar1);
}

TKelvoDetalleInfoForm::~TKelvoDetalleInfoForm() = default;

void TKelvoDetalleInfoForm::ClearLabels() {
  for (QLabel* label : Panel1->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) delete label;
  // AddLabel only ever enlarges Panel1, so without this reset a short record would keep the size
  // of a longer one.
  Panel1->resize(0, 0);
}

QLabel* TKelvoDetalleInfoForm::AddLabel(const QString& text, int left, int top, int width) {
  auto* label = new QLabel(text, Panel1);
  QFont font = label->font();
  font.setPointSize(8);
  label->setFont(font);
  label->setFrameStyle(QFrame::Panel | QFrame::Raised);
  label->setLineWidth(1);
  label->adjustSize();
  label->setGeometry(left, top, std::max(width, label->width()), label->height());
  // A child added to a parent that is already visible stays hidden until it is shown.
  label->show();
  Panel1->resize(std::max(Panel1->width(), left + label->width() + 15), std::max(Panel1->height(), top + label->height()));
  return label;
}

void TKelvoDetalleInfoForm::FitHeight(int contents, int available) {
  const int bars = ToolBarDetalle->sizeHint().height() + StatusBar1->sizeHint().height() + 4;
  // With 1000 available the cap is 800: contents and bars of 660 fit whole, while 950 gets 800 and
  // scrolls.
  const int cap = available * 8 / 10;
  Panel1->resize(Panel1->width(), contents);
  resize(std::max(width(), Panel1->width() + 30), std::min(contents + bars, cap));
}
