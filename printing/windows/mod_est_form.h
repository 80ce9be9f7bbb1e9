// TKelvoModEst: the statistics editor, in two uses.
// Period descriptions: the descriptions of the 36 statistics periods, twelve
// per year on three pages (current year, previous year, the year before),
// edited on a working copy. Accepting copies the copy over the program's
// PeriodosDescription at once; storing it in the settings table is the
// opener's.
// Values: the twelve period values and the current period's of one value
// kind of one year, one page without tabs (SetValues, ReadValues).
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
  std::array<QLineEdit*, 12> Meses{};     // the number edits Enero … Diciembre
  QLineEdit* MesActual = nullptr;
  QLabel* LabelPeriodoActual = nullptr;
  QPushButton* B_Aceptar = nullptr;
  QPushButton* B_Cancelar = nullptr;

  // Decimals of the number edits; none when OcultarDecimales.
  int SourceDecimales = 2;
  bool OcultarDecimales = false;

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

  // The value use: the number edits on one page without tabs, showing
  // periods 0-11 and, 13th, the current period, with the period labels.
  void SetValues(const std::array<double, 13>& values, const std::array<std::string, 13>& labels);
  // The thirteen edits read as numbers (thousands separators dropped).
  // All are read before any is given back: a text that cannot be read
  // raises the debug message (caption + " : 1") and `values` stay as they
  // were.
  void ReadValues(std::array<double, 13>& values) const;

 private:
  void MainPagesChange(int index);
  int offset_ = 24;  // of the page shown
};
