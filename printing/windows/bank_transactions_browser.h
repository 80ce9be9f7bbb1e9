// The look-ups of the banks mode of the reprint window: the browser of a
// bank's transactions of one type ("Desde"/"Hasta"), and what a choice puts
// into the filters. Thin over the display-free filters of bank_reprint.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/browser/info_form.h"
#include "printing/bank_reprint.h"

namespace nuxtor {
class TNUXTORTable;
}

// TInfoTransaccionesBanco: the record browser over Stransbanco on
// "FTB_KEYLOTE", ranged to the bank and type and, once the search box holds
// a text, to the documents of that text.
class TInfoTransaccionesBanco : public TKelvoInfoForm {
  Q_OBJECT

 public:
  TInfoTransaccionesBanco(QWidget* parent, nuxtor::TNUXTORTable& transacciones, std::string banco, int32_t tipo);

  void ApplyPrefijosAbstractos() override;

 private:
  nuxtor::TNUXTORTable& transacciones_;
  std::string banco_;
  int32_t tipo_;
  std::vector<TNewControl> columns_;
};

enum TLookUpBanco : int { kBancoDesde = 0, kBancoHasta = 1 };

// LoadOperacionesBanco: without a bank, "Seleccione un banco primero.";
// without transactions of the bank and type, "Archivo sin información.";
// otherwise the browser, modally. A choice fills "Desde" (and "Hasta" with
// the same) or only "Hasta", with the document and its key. The table's
// index and range are given back. Answers whether a transaction was chosen.
bool LoadOperacionesBanco(QWidget* owner, nuxtor::TNUXTORTable& transacciones, TFiltrosBanco& filtros,
                          TLookUpBanco which);
