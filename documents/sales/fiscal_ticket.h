// TicketBuilder: the 40-column text tickets a fiscal printer prints as a
// non-fiscal document: the preliminary of the sale on screen and the
// reprint of a stored invoice or return. Columns: description 24 and a
// blank, quantity 6, a blank, amount 8; total lines a 20-character title
// and a 12-character amount.
//
// The preliminary computes its taxes from the lines (reduced by the
// discount's percentage, plus the freight's); the reprint prints the
// stored totals and recomputes nothing.
#pragma once

#include <string>
#include <vector>

#include "core/document_records.h"
#include "core/money.h"
#include "documents/sales/fiscal_sale_document.h"

class TicketBuilder {
 public:
  // "%6.2f" with a fraction, else "%6.0f".
  static std::string FormatCantidad(Currency cantidad);
  // The title, a colon and blanks: 20 characters.
  static std::string FormatTitulos(const std::string& titulo);
  // A total line: the title and the amount in "%12.02N".
  static std::string LineaTotal(const std::string& titulo, Currency monto);
  // An item line: description cell, quantity, amount in "%8.2f".
  static std::string LineaItem(const std::string& descripcion, Currency cantidad, Currency monto);

  // The preliminary of the sale on screen (caption of the window, issue
  // date as shown).
  static std::vector<std::string> Preliminar(const TFiscalSaleWindow& w, const TFiscalStation& station,
                                             const std::string& caption, const std::string& fecha);
  // The reprint of a stored document: its header, its lines, its serials.
  // The factor is the stored one (1 when not above 0), whatever the window
  // shows now.
  static std::vector<std::string> Reimpresion(const RegEncOperacion& header,
                                              const std::vector<const RegItemsProducto*>& items,
                                              const std::vector<TNodosSeriales>& seriales,
                                              const TFiscalStation& station, const std::string& caption);

 private:
  static void Empresa(std::vector<std::string>& out, const std::string& ident);
  static void Encabezados(std::vector<std::string>& out);
  // The memo and serial lines of an item (at most 20).
  static void Detalle(std::vector<std::string>& out, const RegItemsProducto& line,
                      const std::vector<TNodosSeriales>* seriales, const TFiscalStation& station);
};
