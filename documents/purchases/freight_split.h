// FreightSplit: the freight panel's values without the panel. Each line of
// a supplier document may carry a share of the freight and other costs in
// percent; the panel shows what the other lines hold already, bounds the
// edit by what is left and proposes it.
//
// Invariants:
//  1. Maximo = 100 − Acumulado, never below 0 (lines loaded with shares
//     above 100 % in all leave nothing to assign, not a negative bound).
//  2. Edit never exceeds Maximo.
#pragma once

#include <string>

#include "core/document_records.h"
#include "core/money.h"

class FreightSplit {
 public:
  Currency Acumulado;  // LabelPorcentAcumulado's number
  Currency Maximo;     // the edit's maximum
  Currency Edit;       // Edit_FleteGeneral's value

  // The panel opens (FindPorcent and what follows it) with the edit
  // showing `edit`: the shares of the lines not being modified are added;
  // a line being modified gives its own share to an edit showing 0; an
  // edit still at 0 is offered what is left.
  void Abrir(const TDocumentEntries& entries, Currency edit);
  // A value typed into the edit, held to its bounds.
  void SetEdit(Currency typed);
  // "50%": the accumulated share written as a plain number.
  std::string AcumuladoText() const;
};
