// TKelvoEstad: the monthly statistics window of one master record. A table
// of one row per period of a year (the twelve, the total, the average and
// the current period) and one column per value kind, for the current year
// and the two before (tabs at the bottom). From it the user projects the
// current year's trend, charts, prints and, in modify mode with the right
// to do so, edits one kind's year (a click on its header) or clears
// everything. The figures and their texts are TStatisticsModel's.
//
// Calling protocol: create; set Model (kinds, titles, values, the currency
// name, HideDecimal), _Title, the caption and _InModify; AfterCreate();
// exec(); in modify mode read Model.Values() back.
#pragma once

#include <string>

#include <QColor>

#include "core/browser/statistics_window.h"
#include "core/widgets/eform.h"
#include "printing/windows/statistics_model.h"

class QMenu;
class QTabBar;
class QTableWidget;
class QToolBar;
class QToolButton;

class TKelvoEstad : public TEForm {
  Q_OBJECT

 public:
  explicit TKelvoEstad(QWidget* parent = nullptr);
  ~TKelvoEstad() override;

  // --- Components ---
  QToolBar* ToolBar = nullptr;
  QToolButton* B_Vista = nullptr;  // "&Visualizar", drop-down of PM1
  QToolButton* B_Proyeccion = nullptr;
  QToolButton* B_Graficos = nullptr;
  QToolButton* B_Imprimir = nullptr;
  QToolButton* ButtonClean = nullptr;  // "I&nicializar"
  QToolButton* B_Salir = nullptr;
  QMenu* PM1 = nullptr;
  QTabBar* TabControl1 = nullptr;
  QTableWidget* ListMesesEstad = nullptr;  // the period labels, one column
  QTableWidget* ListItems = nullptr;  // its header is Titulos

  // --- Fields ---
  TStatisticsModel Model;
  std::string _Title;
  bool _InModify = false;
  bool IsProyeccion = false;
  QColor _Color;
  int ActiveTab = 0;  // 0 the current year, 1 and 2 the two before

  // The value-kind menu, the columns and the values.
  void AfterCreate();
  void InitForm();
  void PutValue();
  void TabControl1Change(int tab);
  // The header is clickable and "I&nicializar" shown: the user may modify
  // statistics and the window is in modify mode.
  bool MayModify() const;

  void B_ProyeccionClick();
  void B_GraficosClick();
  void B_ImprimirClick();
  void ButtonCleanClick();
  // The value editor on kind `kind` of the shown year (modify mode only).
  void TitulosSectionClick(int kind);
  // "&Visualizar": scrolls to the kind's column.
  void OnClickMenu(int kind);

 protected:
  bool FormEventFilter(QObject* watched, QEvent* event) override;

 private:
  void Guarded(void (TKelvoEstad::*action)());
  void SelectRow(int row);
  bool created_ = false;
};

// The statistics window over a request's figures, for the record browser and
// the master screens (TStatisticsWindow).
bool ShowStatistics(QWidget* owner, TStatisticsRequest& request);
// Makes ShowStatistics the record browser's statistics window.
void RegisterStatisticsWindow();
