// TKelvoInfoClieInv: the last price at which one customer bought each
// product (its SHistoricoCliente rows), a leaf of the record browser opened
// by the customer screen's price-history button. It lists the rows on
// FHC_KEYLOAD limited to the customer (a typed text narrows it to the
// products from that text to the last one beginning with its first letter)
// and, when the customer screen offers statistics, offers them too.
//
// Run leaves the history table as it found it (index, range, FHC_Tipo's
// visibility) on every path, and closes the window's own lookup tables.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/browser/info_form.h"
#include "masters/master_screen_parts.h"

namespace nuxtor {
class TNUXTORTable;
}

struct TPriceHistoryContext {
  std::string Customer;                   // the customer's code
  std::string Title;                      // the window's title source
  std::string InventoryCaption;           // the products column's title
  std::string CurrencyCaption;            // the currency column's title
  bool Monedas = false;                   // currency columns (ManageMonedas)
  nuxtor::TNUXTORTable* History = nullptr;  // SHistoricoCliente, open
  TOpenPrivateTable OpenTable;            // the lookup columns' tables
  // The customer screen's statistics window; empty when it offers none
  // (ActivarEstad false: no statistics buttons).
  std::function<void()> Estadisticas;
};

class TKelvoInfoClieInv : public TKelvoInfoForm {
  Q_OBJECT

 public:
  TKelvoInfoClieInv(QWidget* parent, TPriceHistoryContext context);
  ~TKelvoInfoClieInv() override;

  // Ranges the history to the customer and shows the window modally; a
  // customer without rows gets message 9 and no window (false).
  bool Run();

  void ApplyPrefijosAbstractos() override;
  void LoadImageListFromResource() override;
  void LoadOthersButtons(QWidget* window, QToolBar* tool_bar, bool lookup) override;
  // Tag 1 the customer's statistics; tag 2 the sales summary (nothing).
  void EstadisticasClick(int tag);

  std::vector<TNewControl> Columns;
  QToolButton* BotonResumen = nullptr;
  QToolButton* BotonEstadisticas = nullptr;
  std::array<int, 4> IconPositions{};

 private:
  TPriceHistoryContext context_;
  std::vector<std::unique_ptr<nuxtor::TNUXTORTable>> lookups_;
};
