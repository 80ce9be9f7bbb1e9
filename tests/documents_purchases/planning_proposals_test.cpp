// The planning proposals without the window: each popup proposal on a
// table of products, "Aplicar a todos los items" off, typing quantities and
// costs, the figures of an open order line, and the size/colour cells kept
// across the matrix page.
#include <gtest/gtest.h>

#include "core/matrix_cells.h"
#include "core/settings.h"
#include "documents/purchases/planning_proposals.h"

namespace {

// Cantidad is left at its default, so a proposal starts from an empty line. The decimals flag
// decides whether a sales proposal keeps its fraction.
TNodoCompraPtr Nodo(std::array<const char*, 3> sales, bool decimals = false) {
  auto node = std::make_shared<TNodoCompra>();
  node->Codigo = "P";
  node->ManageDecimal = decimals;
  for (std::size_t k = 0; k < 3; ++k) node->ArrayVtas[k] = Curr(sales[k]);
  return node;
}

TEST(PlanningProposalsTest, EachProposalGivesItsQuantity) {
  struct Case {
    int tag;
    std::array<const char*, 3> sales;
    bool decimals;
    const char* expected;
  };
  // "Promedio" divides the sum by the number of slots above zero: 10, 0, 20 gives 30 / 2 = 15, and
  // -2, 5, 0 gives 3 / 1 = 3, so a return lowers the sum but not the divisor. With no sales the
  // result is 0. "Actual" cuts 7.6 to 7 without decimals. "Historico" adds the slots, 4 + 5.5 - 1
  // = 8.5, and a negative result becomes 0.
  const Case cases[] = {
      {kTagPromedio, {"10", "0", "20"}, false, "15"},
      {kTagPromedio, {"7", "0", "0"}, false, "7"},
      {kTagPromedio, {"-2", "5", "0"}, false, "3"},
      {kTagPromedio, {"0", "0", "0"}, false, "0"},
      {kTagActual, {"7.6", "0", "0"}, false, "7"},
      {kTagActual, {"7.6", "0", "0"}, true, "7.6"},
      {kTagActual, {"-3", "0", "0"}, true, "0"},
      {kTagHistorico, {"4", "5.5", "-1"}, true, "8.5"},
      {kTagHistorico, {"-4", "1", "1"}, true, "0"},
  };
  for (const Case& c : cases) {
    TListaNodos list{Nodo(c.sales, c.decimals)};
    PlanningProposals proposals;
    proposals.Aplicar(c.tag, list, 0);
    EXPECT_EQ(list[0]->Cantidad, Curr(c.expected)) << c.tag << " " << c.sales[0] << "," << c.sales[1];
  }
}

TEST(PlanningProposalsTest, StockProposalsNeverGoBelowZero) {
  TListaNodos list{Nodo({"0", "0", "0"})};
  TNodoCompra& n = *list[0];
  // "Maxima" proposes the maximum less what is on order and in stock: 50 - 10 - 45 = -5, which is
  // raised to 0. With stock 12.5 it becomes 27.5, and the fraction stays although this node has no
  // decimals.
  n.ExistMax = Curr("50"), n.OrdenCompra = Curr("10"), n.Existencia = Curr("45"), n.UltCompra = Curr("9");
  PlanningProposals p;
  p.Aplicar(kTagMaxima, list, 0);
  EXPECT_EQ(n.Cantidad, Currency());
  n.Existencia = Curr("12.5");
  p.Aplicar(kTagMaxima, list, 0);
  EXPECT_EQ(n.Cantidad, Curr("27.5"));
  p.Aplicar(kTagExistencia, list, 0);
  EXPECT_EQ(n.Cantidad, Curr("12.5"));
  p.UltimaCompra = [](const std::string&) { return Curr("6"); };  // read again, not the loaded 9
  p.Aplicar(kTagUltCompra, list, 0);
  EXPECT_EQ(n.Cantidad, Curr("6"));
}

TEST(PlanningProposalsTest, WithoutApplyToAllOnlyEmptyLinesChangeAndMatrixLinesOnlyGoToZero) {
  TListaNodos list{Nodo({"8", "0", "0"}), Nodo({"8", "0", "0"}), Nodo({"8", "0", "0"})};
  list[0]->Cantidad = Curr("3");
  // A matrix line takes its quantity from its cells, so the sales proposal must leave its 4
  // untouched.
  list[2]->CodeMatriz = true;
  list[2]->Cantidad = Curr("4");
  PlanningProposals p;
  p.AplicarTodos = false;
  p.Aplicar(kTagActual, list, 0);
  EXPECT_EQ(list[0]->Cantidad, Curr("3"));
  EXPECT_EQ(list[1]->Cantidad, Curr("8"));
  EXPECT_EQ(list[2]->Cantidad, Curr("4"));
  // "Igualar": the selected line's quantity, to every line at 0.
  list[1]->Cantidad = Currency();
  p.Aplicar(kTagIgualar, list, 0);
  EXPECT_EQ(list[1]->Cantidad, Curr("3"));
  // With the flag off, lines that already hold a quantity are kept, so it has to be on again for
  // the zero to reach them. The matrix line is cleared too.
  p.AplicarTodos = true;
  p.Aplicar(kTagCero, list, 0);
  for (const auto& n : list) EXPECT_EQ(n->Cantidad, Currency());
}

TEST(PlanningProposalsTest, TypingBuildsTheNumberAndStepsByOne) {
  TNodoCompra n;
  PlanningProposals p;
  // The typed digits give 12 and '+' raises the quantity to 13.
  for (char key : {'1', '2', '+'}) p.Tecla(n, key, '.');
  EXPECT_EQ(n.Cantidad, Curr("13"));
  p.Tecla(n, '5', '.');
  // The digit is appended to the typed text "12", not to the stepped 13, so the result is 125 and
  // not 135.
  EXPECT_EQ(n.Cantidad, Curr("125"));
  p.Tecla(n, '\b', '.');
  // Backspace clears the whole number and its typed text, not just the last digit. The '-' that
  // follows finds 0 and stays there.
  EXPECT_EQ(n.Cantidad, Currency());
  EXPECT_TRUE(p.LocalCtd.empty());
  p.Tecla(n, '-', '.');
  EXPECT_EQ(n.Cantidad, Currency());
  // A quantity without decimals ignores the separator; the cost takes it.
  for (char key : {'2', ',', '5'}) p.Tecla(n, key, ',');
  EXPECT_EQ(n.Cantidad, Curr("25"));
  // While this flag is false the keys go to CostoReposi; while it is true they go to Cantidad. The
  // 25 typed before does not run into the cost.
  p.EditandoCostos = false;
  for (char key : {'1', ',', '5'}) p.Tecla(n, key, ',');
  EXPECT_EQ(n.CostoReposi, Curr("1.5"));
  p.Tecla(n, '\b', ',');
  for (int i = 0; i < 12; ++i) p.Tecla(n, '9', ',');
  // Twelve nines exceed the limit, so the cost is held at 999999999.99.
  EXPECT_EQ(n.CostoReposi, Curr("999999999.99"));
  // A matrix product's quantity opens its cells instead.
  p.EditandoCostos = true;
  n.CodeMatriz = true;
  // False tells the caller that the key was not taken as typing.
  EXPECT_FALSE(p.Tecla(n, '4', ','));
}

TEST(PlanningProposalsTest, OpenOrderLineDiscountsAndTotal) {
  TNodoOrden order;
  order.Costo = Curr("10");
  order.Impuesto = Curr("1.6");
  order.Cantidad = Curr("5");
  const Currency base = (order.Costo + order.Impuesto) * order.Cantidad;
  EXPECT_EQ(base * Curr("10") / kCien, Curr("5.80"));
  // The second discount applies to what the first one leaves: (10 + 1.6) × 5 = 58, 10 % is 5.80,
  // and 5 % of 52.20 is 2.61. Together they make 8.41, and 58 - 8.41 = 49.59.
  order.Descuentos = DescuentosOrden(order.Costo, order.Impuesto, order.Cantidad, Curr("10"), Curr("5"));
  EXPECT_EQ(order.Descuentos - Curr("5.80"), Curr("2.61"));
  EXPECT_EQ(order.Descuentos, Curr("8.41"));
  EXPECT_EQ(order.Total(), Curr("49.59"));
}

TEST(PlanningProposalsTest, CellsAreKeptAcrossTheMatrixPage) {
  PlanningProposals p;
  auto cell = [](const char* label, const char* quantity) {
    auto c = std::make_shared<TNodoCompra>();
    c->OrigenCode = "P0007";
    c->Nombre = label;
    c->Cantidad = Curr(quantity);
    return c;
  };
  TListaNodos shown{cell("S/Rojo", "3"), cell("S/Azul", "0"), cell("M/Rojo", "2")};
  EXPECT_EQ(p.UpdateListaDeMatrices(shown), Curr("5"));
  // S/Azul has no quantity and was not kept before, so it is not added.
  ASSERT_EQ(p.ListaDetMatrices.size(), 2u);
  EXPECT_EQ(p.ExisteNodo("P0007", "M/Rojo"), Curr("2"));
  // The page opened again makes new cells; they take the chosen quantities.
  TListaNodos again{cell("S/Rojo", "0"), cell("S/Azul", "0"), cell("M/Rojo", "2")};
  EXPECT_EQ(p.UpdateListaDeMatrices(again), Curr("2"));
  // S/Rojo set back to 0 keeps its entry with quantity 0, so the list still has two. CeldasDe
  // returns only the one cell that has a quantity.
  ASSERT_EQ(p.ListaDetMatrices.size(), 2u);
  EXPECT_EQ(p.ExisteNodo("P0007", "S/Rojo"), Currency());
  EXPECT_EQ(p.CeldasDe("P0007").size(), 1u);
  // Emptying the shown list leaves the chosen cells alive.
  shown.clear();
  again.clear();
  EXPECT_EQ(p.ListaDetMatrices[1]->Nombre, "M/Rojo");
}

TEST(PlanningProposalsTest, MatrixLabelsUseTheAxesThatHaveLabels) {
  const std::string x = EncodeAxis({"S", "M", "L"});
  const std::string y = EncodeAxis({"Rojo", "Azul"});
  // The first axis is the outer loop, so the labels run through the colours of S before M. An axis
  // with count 0 is left out even when labels are passed for it.
  EXPECT_EQ(MatrixLabels(3, x, 2, y),
            (std::vector<std::string>{"S/Rojo", "S/Azul", "M/Rojo", "M/Azul", "L/Rojo", "L/Azul"}));
  EXPECT_EQ(MatrixLabels(0, x, 2, y), (std::vector<std::string>{"Rojo", "Azul"}));
  // A count above the labels stored builds only the labels there are.
  EXPECT_EQ(MatrixLabels(5, x, 0, ""), (std::vector<std::string>{"S", "M", "L"}));
  EXPECT_EQ(MatrixLabels(2, x, 0, ""), (std::vector<std::string>{"S", "M"}));
}

TEST(PlanningProposalsTest, EstimatedReplacementAndFormats) {
  TListaNodos list{Nodo({"0", "0", "0"}), Nodo({"0", "0", "0"})};
  list[0]->CostoReposi = Curr("2.50"), list[0]->Cantidad = Curr("4");
  list[1]->CostoReposi = Curr("1.10"), list[1]->Cantidad = Curr("3");
  EXPECT_EQ(PlanningProposals::CostoEstimado(list, 0, nullptr), Curr("13.30"));
  TListaNodos cells{Nodo({"0", "0", "0"}), Nodo({"0", "0", "0"})};
  cells[0]->Cantidad = Curr("1"), cells[1]->Cantidad = Curr("2");
  EXPECT_EQ(PlanningProposals::CostoEstimado(list, 0, &cells), Curr("10.80"));
  Settings().DecimalAllowCtd = 3;
  EXPECT_EQ(GetFormatNumero(false), "%18.0N");
  EXPECT_EQ(GetFormatNumero(true), "%18.3N");
  // Settings() outlives the test, so the value is put back for the tests that run after it.
  Settings().DecimalAllowCtd = 2;
}

}  // namespace
