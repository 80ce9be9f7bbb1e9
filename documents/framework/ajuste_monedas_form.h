// TKelvoAjusteMonedasNewForm ("Ajuste de Monedas"): the exchange factors of
// the foreign currencies. The first page lists every currency but the local
// one with its last and new factor; Enter or a double click edits the new
// factor. For the price-display currency (the setting UTILIZA_FACTOR) a
// pop-up lists the factors recorded on the invoices of the period, month,
// week or day of the working date, with their average, on the second page.
//
// Lifecycle: constructed (controls, 60 % of the screen) → shown (TimerLoad
// fires once after 100 ms and loads the currencies; none: message 9 and the
// window closes) → closed (done: every changed currency is written, the
// price-display one also sets FactorAplicar at once; a row that cannot be
// written is reported and skipped; the window always closes).
//
// The window opens the system and banks areas; unless it was opened from a
// document window (InsideTransaccion, the request's "FromTransaccion"), it
// closes again those it opened.
#pragma once

#include <string>
#include <vector>

#include "core/widgets/eform.h"
#include "documents/framework/exchange_factors.h"

class QFrame;
class QHeaderView;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTimer;
class TKelvoDataModules;

// Registers the window with the window factory (subsystem 5).
void RegisterAjusteMonedasForm(TKelvoDataModules& modules);

class TKelvoAjusteMonedasNewForm : public TEForm {
  Q_OBJECT
  Q_PROPERTY(bool FromTransaccion MEMBER InsideTransaccion)

 public:
  // REQUIRES: `modules` outlives the window.
  explicit TKelvoAjusteMonedasNewForm(TKelvoDataModules& modules, QWidget* parent = nullptr);
  ~TKelvoAjusteMonedasNewForm() override;

  // ---- Components.
  QLabel* Label_Descripcion = nullptr;
  QStackedWidget* MainPages = nullptr;
  QWidget* TabBasico = nullptr;
  QHeaderView* TitulosHeader = nullptr;
  QListWidget* BackList = nullptr;
  QMenu* PopupCambios = nullptr;
  QWidget* TabCambios = nullptr;
  QHeaderView* TitulosCambios = nullptr;
  QListWidget* ListaCambios = nullptr;
  QLabel* LabelRegistros = nullptr;
  QLabel* LabelPrimedio = nullptr;
  QPushButton* B_Salir005 = nullptr;
  QFrame* PanelCambio = nullptr;
  QLineEdit* EditFactor = nullptr;
  QPushButton* B_AceptarV001 = nullptr;
  QPushButton* B_CancelarV002 = nullptr;
  QAction* ValPeriodo = nullptr;
  QAction* ValMes = nullptr;
  QAction* ValSemana = nullptr;
  QAction* ValDia = nullptr;
  QTimer* TimerLoad = nullptr;
  QProgressBar* qzMeter = nullptr;

  // ---- Fields.
  std::string CodeMonedaDolar;  // UTILIZA_FACTOR: the price-display currency
  int TitElementos = 4;
  double MaxPorcentCode = 0.2;
  std::string FormatNumeros;    // "%20." + the amount decimals + "N"
  bool InsideTransaccion = false;
  std::vector<std::string> HeaderTitle;
  std::vector<TNodoNonedas> Monedas;  // BackList's entries, in list order
  std::vector<TNodoNonedas> Cambios;  // ListaCambios' entries

  // ---- Operations.
  // The price-display currency's code (the system area opened for the read
  // when closed, and closed again).
  void GetLocalFactor(std::string& code);
  // Writes every changed currency; answers whether all were written.
  bool UpdateCambio();
  // The factors recorded in the window of `kind` (TPeriodoCambios) onto the
  // second page; a failure shows "No es posible ejecutar la búsqueda".
  void LoadFactorsPeriodo(int kind, const std::string& nombre);
  void GeneraFields();
  void ResizeGrid();
  void LoadMonedas();
  // 0 opens the edit panel on the selected entry, 1 accepts it, 2 cancels.
  void ActivePanel(int mode);
  void EditarMonedas();
  void ActiveEmulation(bool on);
  // Shows the period items only for the price-display currency.
  void PreparePopup();
  // B_Salir005: closes on the first page, goes back from the second.
  void Salir();

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool FormEventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void TimerLoadTimer();
  void ShowRegistros();
  void CloseAreas();

  TKelvoDataModules& modules_;
  bool opened_sistema_ = false;  // this window opened the system area
  bool opened_bancos_ = false;   // this window opened the banks area
  bool closed_ = false;          // done() ran its closing steps
};
