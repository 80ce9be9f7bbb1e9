// The display-free rules of the invoice series: the grid's column widths
// and the checks of a series' fiscal numbering data.
#include "masters/invoice_series.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Each expected row adds up to its header width. The difference between header and columns is
// split evenly, rounded down, and the first column takes the remainder.
TEST(InvoiceSeriesTest, ResizeGridSharesTheHeaderWidth) {
  struct Case {
    int header;
    std::vector<int> nominal;
    std::vector<int> expected;
  };
  // In the second case the first column starts at 24, a fifth of 120, so the columns total 114 and
  // 6 is left: 1 for each and the remaining 2 for the first give 27, 31, 31, 31. In the last one
  // 18 + 3 × 30 = 108 is 18 too wide: rounding down takes 5 from each, and the 2 taken too many go
  // back to the first, giving 15, 25, 25, 25.
  const std::vector<Case> cases = {
      {701, {30, 30, 30, 30}, {176, 175, 175, 175}},
      // The first column is capped at a fifth of the header before sharing.
      {120, {30, 30, 30, 30}, {27, 31, 31, 31}},
      {100, {60, 20, 20}, {34, 33, 33}},
      {90, {30, 30, 30, 30}, {15, 25, 25, 25}},  // narrower: every one gives way
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TInvoiceSeries::ResizeGrid(c.header, c.nominal, 0.2), c.expected) << c.header;
  }
}

// Data that passes the whole check. The cases below break one thing in a copy, so the caption
// returned belongs to that change.
THondurasData ValidData() {
  THondurasData data;
  data.Establecimiento = "001-002";
  data.Tipos = {"01", "06", "07", "08", "05"};
  // First number, last number and a third that must lie between them, both ends allowed: 1 and 100
  // pass, 0 and 101 fail.
  for (TNumberRange& range : data.Rangos) range = {1, 100, 1};
  return data;
}

// The check returns the caption of the first field that fails and an empty string when the data is
// good. The captions are built from the two labels passed in, so their odd spacing is part of the
// result.
TEST(InvoiceSeriesTest, HondurasDataFirstFailingCaption) {
  const std::string label = "Establecimiento y Punto de Emisión :";
  const std::string notes = "Notas de Entrega ";
  EXPECT_EQ(OkDatosAdicionales(ValidData(), label, notes), "");
  struct Case {
    std::function<void(THondurasData&)> change;
    std::string caption;
  };
  // The label loses its colon but keeps the space before it, and " (XXX-XXX)" follows, hence the
  // two spaces.
  const std::string establishment = "Establecimiento y Punto de Emisión  (XXX-XXX)";
  const std::vector<Case> cases = {
      {[](THondurasData& d) { d.Establecimiento = "0010020"; }, establishment},
      {[](THondurasData& d) { d.Establecimiento = "00-1002"; }, establishment},
      {[](THondurasData& d) { d.Establecimiento = "001-02"; }, establishment},
      {[](THondurasData& d) { d.Establecimiento = " 001-002 "; }, ""},  // trimmed
      {[](THondurasData& d) { d.Tipos[3] = "8"; }, "Tipo de Documento"},
      {[](THondurasData& d) { d.Rangos[0] = {5, 5, 5}; }, "Rango de Facturas"},  // first = last
      {[](THondurasData& d) { d.Rangos[0] = {1, 100, 100}; }, ""},
      {[](THondurasData& d) { d.Rangos[1] = {1, 100, 0}; }, "Rango de Notas de Crédito"},
      {[](THondurasData& d) { d.Rangos[2] = {1, 100, 101}; }, "Rango de Notas de Débito"},
      {[](THondurasData& d) { d.Rangos[3] = {10, 1, 5}; }, "Rango de Notas de Entrega "},
      {[](THondurasData& d) { d.Rangos[4] = {0, 0, 0}; }, "Rango de Retenciones"},
      // Only the first failure counts.
      {[](THondurasData& d) {
         // The type and the range are both broken here; the type's caption comes back, so types
         // are checked before ranges.
         d.Tipos[0] = "";
         d.Rangos[0] = {0, 0, 0};
       },
       "Tipo de Documento"},
  };
  for (const Case& c : cases) {
    // A fresh copy per case, or one case's damage would hide the next one's.
    THondurasData data = ValidData();
    c.change(data);
    EXPECT_EQ(OkDatosAdicionales(data, label, notes), c.caption) << c.caption;
  }
  // The notes label ends in a space and the sentence adds its own, so two spaces before "no" are
  // expected.
  EXPECT_EQ(DatoNoValidoText("Rango de Notas de Entrega "),
            "Valor asignado a Rango de Notas de Entrega  no es válido.");
}

}  // namespace
