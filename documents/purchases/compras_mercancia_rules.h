// The purchase of merchandise's own rules, without the window: storing for
// later, which lines open their serials, the amounts in local currency, the
// earlier documents offered, and the heading's totals and rows.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>

#include "core/document_records.h"
#include "core/money.h"
#include "core/shell/document_browser.h"

struct TComprasMercanciaRules {
  // AllowSaveTransaction: the refusal of a document holding a line (the
  // entry line, last, aside) loaded from a document of `kinds` (a purchase:
  // order, service order and supplier delivery note) still open for
  // conversion; nothing when it may be stored.
  static std::optional<std::string> SaveRefusal(const TDocumentEntries& entries,
                                                std::initializer_list<int> kinds = {5, 23, 8});
  // LoadSerialesValidos: the serials of a new line open for an origin in
  // status 2 or of kind 5 or 8.
  static bool SerialesValidos(int source_status, int source_kind) {
    return source_status == 2 || source_kind == 5 || source_kind == 8;
  }
  // MontoEnMonedaNacionalCompras: `amount` of `line` (may be null) in local
  // currency; the line's sheet factor counts when it has a cost record and
  // a sheet. Unchanged when the purchase is not imported.
  static Currency MontoEnMonedaNacional(const RegItemsProducto* line, Currency amount, bool importada,
                                        Currency factor_moneda_curso);
  // LoadOperacionesProcesadas: purchase orders, open for conversion.
  static void OperacionesProcesadas(CheckedType& kinds, CheckedType& statuses) {
    kinds = {5};
    statuses = {4};
  }
  // A heading amount: "%20.nN" trimmed.
  static std::string Monto(Currency amount, int decimals);
};

// The heading's three lines (tax 1, tax 2, total): each shown one stands on
// the next free row; a hidden tax takes its row and the bevel's height with
// it.
struct THeadingRows {
  int Impuesto1 = -1;  // row, -1 hidden
  int Impuesto2 = -1;
  int Total = 0;
  int Rows = 1;
  THeadingRows(bool impuesto1, bool impuesto2);
  // Top of `row` and the bevel's height for labels `label_height` high.
  static int Top(int row, int label_height) { return 4 + row * (label_height + 6); }
  int Height(int label_height) const { return Top(Rows, label_height); }
};
