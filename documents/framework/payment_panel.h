// TPaymentPanel: the panel of a document browser that lists the payment
// lines of a stored document ("&Detalle de Pago"): a header of six sections
// (number, amount, kind, currency, factor, detail), the owner-drawn list
// and "Aceptar". The sales and the purchase browsers show it, each with its
// own section titles and widths; the lines are TSalesBrowserRules'.
//
// While it shows, the browser's tool bar and search box are disabled and
// its column titles hidden (Display).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <QFrame>

#include "core/document_records.h"
#include "documents/framework/sales_browser_rules.h"

class QHeaderView;
class QListWidget;
class QPushButton;
class QStandardItemModel;
class TKelvoDataModules;
class TKelvoInfoForm;
class TKelvoInfoOperacionesForm;

struct TPaymentPanelLayout {
  std::array<const char*, 6> Titles;
  std::array<int, 6> Widths;
  // The factor column with the amount decimals (else four).
  bool FactorAsAmount = false;
};

class TPaymentPanel : public QFrame {
 public:
  TPaymentPanel(QWidget* parent, const TPaymentPanelLayout& layout);

  QHeaderView* HeaderPagos = nullptr;
  QListWidget* ListaFormaPago = nullptr;
  QPushButton* B_OkPago001 = nullptr;
  // The block read and the lines shown.
  AFormadePago TotalRegistroCancelado{};
  std::vector<TNodoLocalFPago> Lines;
  const TPaymentPanelLayout Layout;

  // Reads the payment block of the header with key `key` (a private cursor
  // on the period browsed, closed again) and makes its lines with the
  // sales rules or, with `compras`, the purchase ones. False when the
  // header is not found; Lines may be empty either way.
  bool Load(TKelvoDataModules& modules, int32_t key, bool compras);
  // Shows the panel over `browser` (its tool bar and search box disabled,
  // its titles hidden) or hides it and gives the browser back.
  void Display(TKelvoInfoForm& browser, bool show);
  // DisplayFormaDePago: the payment lines of the browser's selected
  // document shown; system message 9 when it is gone or has none.
  void DisplayFormaDePago(TKelvoInfoOperacionesForm& browser, bool compras);

 private:
  QStandardItemModel* header_model_ = nullptr;
};
