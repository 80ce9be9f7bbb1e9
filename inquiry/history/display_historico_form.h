// "Histórico de Inventario": the item lines of the documents of one
// product, supplier or customer over a range, the current period first and
// then the closed periods newest first, one page at a time. The query
// dialog fills the filter and the lookup tables and shows it; the columns
// come from the history column settings of its origin.
#pragma once

#include <deque>
#include <functional>
#include <memory>

#include <QPointer>

#include "core/widgets/eform.h"
#include "inquiry/history/history_columns.h"
#include "inquiry/history/history_cursor.h"
#include "inquiry/history/history_rows.h"

class QHeaderView;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStandardItemModel;
class QTimer;
class TSistemaFiles;

class TKelvoDisplayHistoricoForm : public TEForm {
  Q_OBJECT

 public:
  explicit TKelvoDisplayHistoricoForm(TSistemaFiles& files, QWidget* parent = nullptr);
  ~TKelvoDisplayHistoricoForm() override;

  // The filter (OrigenDisplay, CodeProducto, RFilter…), the range and the
  // read position; the opener sets the filter before showing the window.
  THistoryCursor Cursor;
  THistoryQuery& Filter = Cursor.Filter;
  // The rows' lookup tables (set by the opener) and column texts.
  THistoryRows Rows;
  THistoryColumns Columns;
  // The chosen cost centre as the dialog shows it (for the printout).
  std::string RNameCtoCosto;
  // Rows per page; 0: as many as the list shows.
  int PageSize = 0;

  QScrollArea* ScrollBox;
  QHeaderView* TitulosHeader;
  QListWidget* ListItems;
  QPushButton* B_Anterior;
  QPushButton* B_Siguiente;
  QPushButton* B_Imprimir;
  QPushButton* B_Salir;
  QLabel* LabelStatus;
  QLabel* PanelStatus;
  QProgressBar* qzMeter;
  QTimer* TimerSQL;

  bool ActiveLibro = false;
  int IndexLibro = -1;
  int RealWidth = 0;

  // The row the list shows at `row`.
  const THistoryRow& Row(int row) const;
  int RowCount() const;
  // The buttons by tag: 0 "&Anterior", 1 "&Siguiente", 2 "&Imprimir", 3 "Sa&lir".
  void BotonClick(int tag);
  void UpdateStatus();
  // The first fill (the timer's).
  void TimerSQLTimer();

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void SetupColumns();
  void AddRow(nuxtor::TNUXTORQuery& query, const std::string& prefix);
  void NextPage();
  void HeaderClick(int section);
  // Page Down at the last row and the horizontal scroll keys of the list.
  bool ListKey(QKeyEvent* key);
  friend class THistoryListKeys;
  void PaintRow(QPainter& painter, const QRect& rect, int row, bool selected);
  friend class THistoryRowDelegate;

  std::deque<THistoryRow> rows_;
  std::vector<THistoryColumn> columns_;
  bool started_ = false;
};

// The printout's hand-off ("&Imprimir"), registered by the printout; the
// not-available message until then.
using THistoryPrintHandler = std::function<void(TKelvoDisplayHistoricoForm& view)>;
void SetHistoryPrintHandler(THistoryPrintHandler handler);
