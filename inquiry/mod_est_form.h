// TKelvoModEst: the statistics editor, here in its period-descriptions use:
// the descriptions of the 36 statistics periods, twelve per year on three
// pages (current year, previous year, the year before), edited on a working
// copy. Accepting copies the copy over the program's PeriodosDescription at
// once; storing it in the settings table is the opener's.
#pragma once

#include <array>
#include <string>

#include "core/widgets/eform.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

class TKelvoModEst : public TEForm {
  Q_OBJECT

 public:
  explicit TKelvoModEst(QWidget* parent = nullptr);
  ~TKelvoModEst() override;

  // --- Components ---
  QTabWidget* MainPages = nullptr;
  QWidget* Tab2003 = nullptr;  // tag 24: the current year
  QWidget* Tab2002 = nullptr;  // tag 12: the previous year
  QWidget* Tab2001 = nullptr;  // tag 0: the year before
  QWidget* PanelBack = nullptr;
  std::array<QLabel*, 12> LabelPeriodo{};
  std::array<QLineEdit*, 12> LabelMes{};  // LabelEnero … LabelDiciembre
  QPushButton* B_Aceptar = nullptr;
  QPushButton* B_Cancelar = nullptr;

  // The working copy: entries 1-12 the year before last, 13-24 the
  // previous year, 25-36 the current year.
  std::array<std::string, 36> LocalPeriodos{};

  // The caption of year page `index` (0 current, 1 previous, 2 the one before).
  void SetYearCaption(int index, const QString& caption);
  // Shows the twelve descriptions from `offset` on the active page.
  void ActivarPeriodos(int offset);
  // The edits of the shown page into the working copy (40 characters kept).
  void ActualizarPeriodos();
  // The current year's page with its descriptions from the working copy.
  void ShowCurrentYear();
  // ActualizarPeriodos, then the working copy over PeriodosDescription.
  void UpdatePeriodoActivado();

 private:
  void MainPagesChange(int index);
  int offset_ = 24;  // of the page shown
};
