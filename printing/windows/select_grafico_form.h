// TSelectGrafico: the chart parameter window ("Configuración de
// Gráficos"). The user checks the years, the periods and the value kinds
// ("operations") to chart, a scale, whether zero values count and how the
// periods are grouped; "&Ejecutar" opens the chart window. The openers (the
// statistics window, the sales statistics) fill the public fields and the
// two lists before showing it.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/widgets/eform.h"
#include "printing/windows/chart_data.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QListWidget;
class QPushButton;
class QRadioButton;

class TSelectGrafico : public TEForm {
  Q_OBJECT

 public:
  explicit TSelectGrafico(QWidget* parent = nullptr);
  ~TSelectGrafico() override;

  // --- Components ---
  QGroupBox* GroupAnosCheck = nullptr;
  QCheckBox* Check2000 = nullptr;
  QCheckBox* Check1999 = nullptr;
  QCheckBox* Check1998 = nullptr;
  QGroupBox* GroupAnosBottom = nullptr;
  QRadioButton* Radio2000 = nullptr;
  QRadioButton* Radio1999 = nullptr;
  QRadioButton* Radio1998 = nullptr;
  QListWidget* ListMeses = nullptr;        // 13 items: twelve periods and the current one
  QListWidget* ListOperaciones = nullptr;  // one item per value kind
  QGroupBox* GroupStat = nullptr;          // "Acumulado"
  QButtonGroup* RadioStat = nullptr;       // "Un Período", "Trimestre", "Semestre ", "Doce períodos"
  QComboBox* TipoEscala = nullptr;
  QCheckBox* IncNulo = nullptr;
  QPushButton* B_Ejecutar001 = nullptr;
  QPushButton* B_Cancelar002 = nullptr;

  // --- Fields the opener sets ---
  int LengthAbrevia = 10;
  std::string PrefixAnos;
  int EjeX = 1, EjeY = 17, EjeZ = 3;
  bool ShowProyeccion = false;
  std::vector<double> SourceGrafico;  // [EjeZ][EjeY][EjeX]

  int TTag = 0;  // the list last pressed: 0 periods, 1 operations
  int CAnos = 0, COperaciones = 0, CMeses = 0;

  // Fills the period items (all checked) and one operation item per kind
  // (only the first checked).
  void InitValoresPorDefecto(const std::array<std::string, 13>& periods, const std::vector<std::string>& kinds);
  // The counts, the year mode and the grouping's enabling.
  void ReviewYears();
  // What is chosen now.
  TChartData Data() const;
  // "Marcar todas" (true) or "Desmarcar todas" on the list pressed last.
  void MarcarTodas(bool check);
  // "&Ejecutar": "Parámetros incompletos" or the chart window.
  void B_Ejecutar001Click();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool FormEventFilter(QObject* watched, QEvent* event) override;
};
