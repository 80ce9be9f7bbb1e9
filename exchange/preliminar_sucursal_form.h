// TKelvoPreliminarSucursalForm: the preview of the items of a document the
// head office sent, built in code on the layout runtime. Letter portrait:
// a title band with the company heading, the working date and the
// document's title as subtitle; one line per item (code "-" description,
// the quantity, whether the product exists at the branch); the headings
// " Descripción", " Cantidad", " Status"; "Página n de m".
#pragma once

#include <string>
#include <vector>

#include "core/money.h"
#include "printing/report/layout_document.h"
#include "printing/report/prepared_pages.h"

class TextMeasurer;

struct TPreliminarItem {
  std::string Codigo;
  std::string Descripcion;
  Currency Cantidad;
  bool Existe = false;  // the product is in the branch's own table
};

class TKelvoPreliminarSucursalForm {
 public:
  // REQUIRES: `measurer` outlives the report.
  explicit TKelvoPreliminarSucursalForm(const TextMeasurer& measurer);

  std::string Titulo;
  std::vector<TPreliminarItem> Items;

  const LayoutDocument& Layout() const { return layout_; }
  PreparedPages Prepare();
  // The modal preview (the program's preview window); its "Imprimir"
  // prints a new pass on the printer the user chooses.
  bool Preview();

 private:
  const TextMeasurer& measurer_;
  LayoutDocument layout_;
  int detail_band_ = -1;
  bool logo_done_ = false;
};

// The quantity as the preview prints it: two decimals when it has a
// fraction, none otherwise ("3", "2,50").
std::string CantidadPreliminar(Currency quantity);
