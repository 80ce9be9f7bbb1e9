// The charges matrix of the sales kinds: on the band that lists the
// authorised persons (Tag 7), a line component whose Hint names a product
// prints that product's line value for the person being printed, and adds
// it to the person's running total (TotalCargos) and to the charge total of
// its hint (NodoCargos). A Hint "[P1+P2]" sums several products into one
// charge; a label whose Hint holds "TOTAL" prints the person's total.
#pragma once

#include <QString>
#include <functional>

#include "printing/variable_registry.h"

class TChargesMatrix {
 public:
  // The 1-based position of the line of product `code` bought by the person
  // being printed, −1 when there is none.
  using LineFinder = std::function<int(const QString& code)>;

  // `finder` is TDocumentAmounts::FindLotePos when unset.
  explicit TChargesMatrix(TPrintJob& job, LineFinder finder = {});

  void Assign(const TVariableCall& call, LayoutComponent& component);

 private:
  void ProcesarCadenaConceptos(const TVariableCall& call, LayoutComponent& label);

  TPrintJob& job_;
  LineFinder finder_;
};

// The registry's routine for a line component on a band of Tag 7.
void AssignChargesMatrix(TPrintJob& job, const TVariableCall& call, LayoutComponent& component);
