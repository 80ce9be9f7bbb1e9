// TKelvoGraphics: the chart window of the monthly statistics ("Grafico de
// ..."). It shows the chart the parameter window chose, lets the user
// restyle it (six chart types, options per type, legend, marks), add the
// average, maximum and minimum lines, print it (landscape, the chart over
// the whole page) and save it as a BMP picture. The chart itself comes from
// TChartSpec through BuildChart: the window keeps no figures of its own.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include <QString>

#include "core/widgets/eform.h"
#include "printing/windows/chart_data.h"
#include "printing/windows/chart_spec.h"

class QAction;
class QChart;
class QChartView;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenuBar;
class QTabWidget;

class TKelvoGraphics : public TEForm {
  Q_OBJECT

 public:
  TKelvoGraphics(TChartData data, QString scale_text, QWidget* parent = nullptr);
  ~TKelvoGraphics() override;

  QChartView* ChartSource = nullptr;
  QTabWidget* PageProp = nullptr;  // "Barra" … "Puntos"
  QMenuBar* MainMenu = nullptr;
  std::array<QAction*, 6> TipoGrafico{};  // "&Barra" … "&Puntos"
  QAction* IncluirPromedio = nullptr;
  QAction* IncluirMaximo = nullptr;
  QAction* IncluirMinimo = nullptr;
  QAction* AbreviarTitulos = nullptr;
  QAction* TituloVisible = nullptr;
  QAction* PieDePagina = nullptr;
  QAction* Herramientas = nullptr;
  QAction* Imprimir = nullptr;
  QAction* Guardar = nullptr;
  QAction* Salir = nullptr;
  // Notebook controls that tests and the type change reach.
  QWidget* Herramientas_Panel = nullptr;  // the notebook and the shared options
  QWidget* BarGroup = nullptr;
  QWidget* AreaGroup = nullptr;
  QComboBox* Distribucion = nullptr;
  QComboBox* DistribucionArea = nullptr;
  QCheckBox* Escalera = nullptr;
  QComboBox* Puntero = nullptr;
  QComboBox* Leyenda = nullptr;
  QComboBox* Marcas = nullptr;
  QCheckBox* Colores = nullptr;
  QCheckBox* ResaltarMayor = nullptr;
  QLineEdit* AgruparOtros = nullptr;
  QLineEdit* Porcentaje3D = nullptr;

  int ExtraSeries = 0;  // average, maximum and minimum lines added
  TChartOptions Options;

  const TChartData& Data() const { return data_; }
  // The chart as shown now.
  const TChartSpec& Spec() const { return spec_; }
  QChart* Chart() const;

  // The chart type `type` (kChartBar …): the lines are offered again, the
  // page of the type shown, the chart rebuilt.
  void SetChartType(int type);
  // Adds the average, maximum or minimum line (its menu item hides).
  void AddPromedio(TChartLine line);
  // Abbreviated labels on or off; the lines already added stay.
  void SetAbrevia(bool on);
  // Rebuilds the chart from the data and the options.
  void Rebuild();
  // Prints on the printer the user chose (landscape, the chart over the
  // page); the "PDF" pseudo-printer writes the file it answers.
  QString Print();
  // The chart at its own size as a BMP picture. false when it cannot be
  // written.
  bool SaveTo(const QString& file) const;

 private:
  void BuildMenu();
  void BuildNotebook();
  void OptionsChanged();
  // The option group of `type` onto its page.
  void AssignParent(int type);

  TChartData data_;
  QString scale_text_;
  TChartSpec spec_;
  std::vector<TChartLine> lines_;
  bool loading_ = false;
  std::function<void()> read_options_;
};
