// "Estadisticas de Venta" / "Estadisticas de Compra": the totals of the
// invoices and returns (or purchases and their returns) of a range, day by
// day, shown consolidated, per year, month, week or day, as a daily average
// or by amount, with the closed periods on request and a chart of any one
// total. The computations live in TSalesStatistics and TSalesStatisticsRun;
// this window shows them.
#pragma once

#include <array>
#include <vector>

#include "core/past_periods.h"
#include "core/widgets/eform.h"
#include "inquiry/history/sales_statistics.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTimer;
class TKelvoDataModules;
class TKelvoDateEdit;

class TqzEstadVentasForm : public TEForm {
  Q_OBJECT
  Q_PROPERTY(bool ActivarCompras MEMBER ActivarCompras)

 public:
  explicit TqzEstadVentasForm(TKelvoDataModules& modules, QWidget* parent = nullptr);

  bool ActivarCompras = false;
  TSalesStatistics Stats;
  std::vector<TNodoHistorico> Historicos;

  QStackedWidget* Paginas;
  QWidget* TabVentas;
  QWidget* TabHistoricos;
  QWidget* TabGraficos;
  TKelvoDateEdit* FechaDesde;
  TKelvoDateEdit* FechaHasta;
  std::array<QLabel*, 14> Titulos{};  // 1-13: the rows' captions
  std::array<QLabel*, 14> LVta{};     // 1-13: their values
  std::array<QLabel*, 4> Porcentajes{};
  QLabel* LabelTitulo;
  QLabel* LabelCache;  // "Ultima emisión del reporte : " …
  QButtonGroup* RadioTipo;
  QListWidget* ListaHistoricos;
  QListWidget* Operaciones;
  QButtonGroup* Acumulado;
  QComboBox* Escala;
  QCheckBox* IncluirNulos;
  QPushButton* B_Recalcular;
  QPushButton* B_Historico;
  QPushButton* B_Graficar;
  QPushButton* B_Siguiente;
  QPushButton* B_Anterior;
  QPushButton* B_Salir;
  QTimer* Timer;
  int QueriesRun = 0;  // how many queries the last computation ran
  bool SaveReporte = false;  // computed in this showing: the cache is written on leaving

  // The user's cache: TMPPATH + "SResumen" + kind + user + ".DAT".
  std::string CacheFile() const;

  // The buttons by tag: 0 "&Recalcular", 1 "Histórico", 2 "Gráficar",
  // 3 "S&iguiente", 4 "&Anterior", 10 "&Salir".
  void BotonClick(int tag);
  // The timer's computation: the current period, then the ticked periods.
  void Calcular();
  // A change of display mode.
  void RadioTipoClick(int mode);
  void PutTotales();

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Preparar();
  void EnableButtons(bool enabled);
  void EjecutarGrafico();

  TKelvoDataModules& modules_;
  bool LoadSaveReporte();
  void GrabarReporte();

  bool prepared_ = false;
  bool FirstLoad = true;
};

// Registers the statistics window in the window factory.
void RegisterEstadVentasForm(TKelvoDataModules& modules);
