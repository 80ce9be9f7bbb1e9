// TqzNewArqueoDeCajaForm: "Arqueo de Caja", the cash count of a
// point-of-sale station over its shift file: the cuts, for one cut or for
// all of them consolidated the summary, payments and change, the drawer
// movements and the drawer totals in three currencies; the history of
// closed shifts; the cut printed on the station's fiscal printer or as a
// report. Thin over TCashCount.
// Reached by class name with the properties ExternalFileName (the file to
// read), NoEstacion (the station number shown), ParamMoneda (code, name and
// symbol of the two foreign currencies; the company's when absent) and
// HideHistorico.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/widgets/eform.h"
#include "printing/report/prepared_pages.h"
#include "reports/cash_count.h"
#include "reports/cash_count_ticket.h"

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TKelvoDataModules;

class TqzNewArqueoDeCajaForm : public TEForm {
  Q_OBJECT
  Q_PROPERTY(QString ExternalFileName MEMBER ExternalFileName_)
  Q_PROPERTY(int NoEstacion READ NoEstacion WRITE SetNoEstacion)
  Q_PROPERTY(QStringList ParamMoneda READ ParamMoneda WRITE SetParamMoneda)
  Q_PROPERTY(bool HideHistorico READ HideHistorico WRITE SetHideHistorico)

 public:
  explicit TqzNewArqueoDeCajaForm(TCashCountContext context, QWidget* parent = nullptr);
  ~TqzNewArqueoDeCajaForm() override;

  int NoEstacion() const { return context_.NoEstacion; }
  void SetNoEstacion(int station) { context_.NoEstacion = station; }
  // Six texts: code, name and symbol of currency 1, then of currency 2.
  QStringList ParamMoneda() const;
  void SetParamMoneda(const QStringList& values);
  bool HideHistorico() const;
  void SetHideHistorico(bool hide);

  // The folder put before the shift file's own name (empty: the program's).
  std::string PrefixPath;
  // The station's non-fiscal document; empty: the station's fiscal printer.
  // Answers nothing when the printer cannot be opened (it said why).
  std::function<std::unique_ptr<INonFiscalDocument>()> FiscalDocument;
  // Where the report goes; empty: the printer catalogue.
  std::function<void(const PreparedPages& pages, const QString& printer)> PrintSink;

  const TCashCount& Count() const { return *count_; }
  void LoadArqeo();
  // Tags: 0 "Salir", 10 reprint X, 15 reprint Z, 50 history, 55 consolidate.
  void Command(int tag);
  void ShowCorte(int index);
  void ShowHistorico(int index);

  QTabWidget* Paginas = nullptr;
  QTreeWidget *ListaCortes = nullptr, *ListaResumen = nullptr, *ListaFormaPagos = nullptr, *ListaManejo = nullptr,
              *ListaHistorico = nullptr;
  QLabel* LabelConsolidado = nullptr;
  QLabel* LabelTotalesCorte = nullptr;
  QLabel* LabelMonedas[3] = {};
  QLabel* LabelTotales[3][6] = {};
  QLabel* LabelTotalManejo[3] = {};
  QAction *Menu_ReimprimirX = nullptr, *Menu_SeparadorZ = nullptr, *Menu_ActivarZ = nullptr,
          *Menu_ReimprimirZ = nullptr, *Menu_ActivarHistorico = nullptr, *Menu_Salir = nullptr,
          *Menu_Consolidar = nullptr;
  QPushButton* B_Salir = nullptr;
  QTimer* TimerLoad = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Fill();
  void Clear();
  void HacerTabvisible();
  void PrintZeta(bool ask_printer, bool x_cut);
  bool OkOutToPrinter();
  void LoadHistorico(bool asked);
  void Failed(const std::exception& error);
  std::string Monto(Currency value) const;

  TCashCountContext context_;
  std::unique_ptr<TCashCount> count_;
  QString ExternalFileName_;
  std::string ActualNameFile;
  bool ExisteArchivoCargo = false;
  bool HistoricoActivado = false;
  bool historico_loaded_ = false;
  bool hide_historico_ = false;
  bool shown_ = false;
  std::vector<THistoryShift> historico_;
  QProgressBar* meter_ = nullptr;
};

// The company's foreign currencies (settings UTILIZA_FACTOR and
// UTILIZA_FACTOR2 looked up in Smoneda), its payment forms and the
// program's names and decimals, for a cash count of this company.
TCashCountContext CashCountCompanyContext(TKelvoDataModules& modules);

void RegisterArqueoDeCajaForm(TKelvoDataModules& modules);
