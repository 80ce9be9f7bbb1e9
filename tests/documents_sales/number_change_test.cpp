// The number change of the quote and order windows without the window: which
// counter a kind moves, what a document label yields, and the counter of a
// copied demo company written only when it differs.
#include <gtest/gtest.h>

#include "core/data/sistema_open.h"
#include "core/numbering_service.h"
#include "core/settings.h"
#include "documents/sales/number_change.h"
#include "tests/core/installed_company.h"

namespace {

// A label yields a number only if the whole text, apart from spaces around it, is a whole number
// from 1 to 2147483647. Anything else gives no value rather than 0, so a label with a prefix
// cannot be taken for a number.
TEST(NumberChangeTest, LabelsKindsAndMask) {
  struct {
    const char* label;
    std::optional<int32_t> number;
  } labels[] = {
      {"00000057", 57},        {" 123 ", 123},    {"2147483647", 2147483647},
      {"2147483648", std::nullopt},  // past the edit's range
      {"0", std::nullopt},     {"", std::nullopt}, {"A-0001", std::nullopt},
      {"-5", std::nullopt},    {"12.5", std::nullopt},
      {"99999999999999999999999", std::nullopt},
  };
  for (const auto& c : labels) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(TNumberChange::NumberOfLabel(c.label), c.number);
  }
  EXPECT_EQ(TNumberChange::CounterOf(_Presupuestos), "NO_PRESUPUESTO");
  EXPECT_EQ(TNumberChange::CounterOf(_Pedidos), "NO_PEDIDO");
  // An empty name means that the kind has no counter to move here.
  for (TOpInventario other : {_Ventas, _DevVentas, _NEntregaClientes, _Apartados})
    EXPECT_EQ(TNumberChange::CounterOf(other), "");
  EXPECT_EQ(TNumberChange::Mask(8), "%8.8d");
  EXPECT_EQ(TNumberChange::LabelOf(100, 8), "00000100");
  // The mask's 8 is a minimum: shorter numbers are filled with zeros, but this one keeps its ten
  // digits.
  EXPECT_EQ(TNumberChange::LabelOf(2147483647, 8), "2147483647");
}

class NumberChangeTableTest : public InstalledCompanyTest {
 protected:
  // Reads the counter through a table of its own, refreshed first, so the value is the stored one
  // and not what the service under test remembers.
  int32_t Counter(const std::string& field) {
    TSistemaOpen open(sistema());
    open.Table().Refresh();
    open.Table().First();
    return open.Table().FieldByName(field)->AsInteger();
  }
};

TEST_F(NumberChangeTableTest, QuoteAndOrderCountersMoveOtherKindsOnlyTheLabel) {
  NumberingService numbering(sistema());
  // The demo company's own value is not known beforehand, so it is kept to compare with after the
  // invoice label is changed.
  const int32_t factura = Counter("NO_FACTURA");
  EXPECT_EQ(TNumberChange::Accept(numbering, _Presupuestos, 100, 8), "00000100");
  EXPECT_EQ(Counter("NO_PRESUPUESTO"), 100);
  // The next quote takes the number given.
  EXPECT_EQ(numbering.Draw("NO_PRESUPUESTO", ""), "00000100");
  // Draw hands out the stored number and then moves the counter on by one, so the counter holds
  // the next number to give.
  EXPECT_EQ(Counter("NO_PRESUPUESTO"), 101);
  EXPECT_EQ(TNumberChange::Accept(numbering, _Pedidos, 7, 8), "00000007");
  EXPECT_EQ(Counter("NO_PEDIDO"), 7);
  // Sales have no counter name, so Accept returns the label and writes nothing, as the three
  // counters below confirm.
  EXPECT_EQ(TNumberChange::Accept(numbering, _Ventas, 500, 8), "00000500");
  EXPECT_EQ(Counter("NO_FACTURA"), factura);
  EXPECT_EQ(Counter("NO_PRESUPUESTO"), 101);
  EXPECT_EQ(Counter("NO_PEDIDO"), 7);
  EXPECT_THROW(numbering.SetCounter("NO_NADA", 3), std::exception);
}

TEST_F(NumberChangeTableTest, TheSameNumberIsNotWritten) {
  NumberingService numbering(sistema());
  // The first write must really change the counter; otherwise the false that follows would prove
  // nothing.
  ASSERT_TRUE(numbering.SetCounter("NO_PRESUPUESTO", 57));
  EXPECT_FALSE(numbering.SetCounter("NO_PRESUPUESTO", 57));
  EXPECT_EQ(Counter("NO_PRESUPUESTO"), 57);
  EXPECT_TRUE(numbering.SetCounter("NO_PRESUPUESTO", 90));
  EXPECT_EQ(Counter("NO_PRESUPUESTO"), 90);
}

}  // namespace
