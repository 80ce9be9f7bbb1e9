// The salesman, series and classification rules of "Total Ventas" without
// the window: which documents work with series and which series the
// salesman brings, the question when lines taken over carry another
// salesman, and classifications chosen or typed, read back from a copied
// demo company's tables.
#include <gtest/gtest.h>

#include "core/settings.h"
#include "documents/sales/sales_totals_choices.h"
#include "tests/core/installed_company.h"

namespace {

TEST(SalesTotalsChoicesTest, SeriesFollowTheKindTheRowsAndTheSalesman) {
  struct {
    int kind;
    TSeriesSistema sistema;
    bool allowed;
    std::optional<std::string> serie;
  } cases[] = {
      {11, {2, 2}, true, "B"},           // invoice, series by salesman
      {12, {3, 2}, true, "B"},           // return
      {11, {2, 1}, true, std::nullopt},  // series by warehouse: the combo keeps its value
      {11, {1, 2}, false, std::nullopt},  // one row: no series
      {11, {0, 0}, false, std::nullopt},
      {9, {2, 2}, false, std::nullopt},   // quotes, orders, delivery notes, layaways: never
      {10, {2, 2}, false, std::nullopt},
      {13, {2, 2}, false, std::nullopt},
      {14, {2, 2}, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " rows " + std::to_string(c.sistema.Rows));
    const TSerieAsignada answer = TSalesTotalsChoices::AllowAssignSeries(c.kind, c.sistema, "B");
    EXPECT_EQ(answer.Allowed, c.allowed);
    EXPECT_EQ(answer.Serie, c.serie);
  }
  // Shown when the layout shows it and series are allowed; in configuration
  // mode for invoices and returns only, whatever the layout says.
  EXPECT_TRUE(TSalesTotalsChoices::SerieVisible(true, true, false, 11));
  EXPECT_FALSE(TSalesTotalsChoices::SerieVisible(false, true, false, 11));
  EXPECT_FALSE(TSalesTotalsChoices::SerieVisible(true, false, false, 11));
  EXPECT_TRUE(TSalesTotalsChoices::SerieVisible(false, false, true, 12));
  EXPECT_FALSE(TSalesTotalsChoices::SerieVisible(true, true, true, 13));
  // The salesman combo: enabled, with rows, and the window lets the clerk choose.
  EXPECT_TRUE(TSalesTotalsChoices::VendedorEnabled(true, true, true));
  EXPECT_FALSE(TSalesTotalsChoices::VendedorEnabled(true, false, true));
  EXPECT_FALSE(TSalesTotalsChoices::VendedorEnabled(true, true, false));
  EXPECT_FALSE(TSalesTotalsChoices::VendedorEnabled(false, true, true));
}

// The invoice window's series by warehouse: the chosen warehouse's series,
// only with series (two rows or more), TIPOSERIE 1 and not at a branch.
TEST(SalesTotalsChoicesTest, SeriesByWarehouseFollowTheWarehouseChosen) {
  struct {
    TSeriesSistema sistema;
    int32_t sucursal;
    std::optional<std::string> serie;
  } cases[] = {
      {{2, 1}, 0, "B"}, {{3, 1}, 1, "B"},           // by warehouse, head office or none
      {{2, 1}, 2, std::nullopt},                     // a branch keeps its series
      {{2, 2}, 0, std::nullopt},                     // by salesman
      {{2, 0}, 0, std::nullopt}, {{1, 1}, 0, std::nullopt},  // no series
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.sistema.Rows) + " rows, type " + std::to_string(c.sistema.TipoSerie) + ", branch " +
                 std::to_string(c.sucursal));
    EXPECT_EQ(TSalesTotalsChoices::SerieDeDeposito(c.sistema, c.sucursal, "B"), c.serie);
  }
}

TEST(SalesTotalsChoicesTest, AnotherSalesmanOnLinesTakenOverIsReplacedOnlyOnYes) {
  const auto line = [](const char* salesman, int origin, const char* document) {
    auto item = std::make_shared<RegItemsProducto>();
    item->Code = "P0001";
    item->VendedorAsignado = salesman;
    item->OrigenTrans = origin;
    item->DocumentoOrigen = document;
    return TDocumentEntry{"P0001", item};
  };
  const auto salesmen = [](const TDocumentEntries& lines) {
    std::vector<std::string> out;
    for (const TDocumentEntry& e : lines)
      if (e.Item) out.push_back(e.Item->VendedorAsignado.str());
    return out;
  };
  const auto make = [&] {
    return TDocumentEntries{line("V02", 9, "00000012"),  // from a quote, another salesman
                            line("V01", 9, "00000012"),  // from the quote, the same one
                            line("", 9, "00000012"),     // from the quote, no salesman
                            line("V03", 0, ""),          // typed in this window
                            line("V03", 9, ""),          // no source number
                            {"", nullptr}};
  };
  const std::string question =
      "Los Vendedores asignados a las operaciones cargadas son diferentes, desea cambiarlos ?";
  std::vector<std::string> asked;
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes);
    asked.clear();
    TDocumentEntries lines = make();
    const int changed = TSalesTotalsChoices::ReviewCodeVendedor(lines, "V01", "Vendedores", [&](const std::string& q) {
      asked.push_back(q);
      return yes;
    });
    EXPECT_EQ(asked, std::vector<std::string>{question});
    EXPECT_EQ(changed, yes ? 1 : 0);
    EXPECT_EQ(salesmen(lines), (std::vector<std::string>{yes ? "V01" : "V02", "V01", "", "V03", "V03"}));
  }
  // Only lines taken over count: a window's own lines are never asked about.
  asked.clear();
  TDocumentEntries same = make();
  EXPECT_EQ(TSalesTotalsChoices::ReviewCodeVendedor(same, "V02", "Vendedores",
                                                    [&](const std::string& q) {
                                                      asked.push_back(q);
                                                      return true;
                                                    }),
            1) << "V01 of the quote differs from V02";
  TDocumentEntries none{line("V01", 0, ""), {"", nullptr}};
  EXPECT_EQ(TSalesTotalsChoices::ReviewCodeVendedor(none, "V02", "Vendedores",
                                                    [&](const std::string& q) {
                                                      asked.push_back(q);
                                                      return true;
                                                    }),
            0);
  EXPECT_EQ(asked.size(), 1u);
}

class SalesTotalsChoicesTableTest : public InstalledCompanyTest {
 protected:
  void Open(nuxtor::TNUXTORTable& t, const std::string& name) {
    const TKelvoSettings& s = Settings();
    sistema().Openfiles(t, name + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH, &sistema().qzDataBaseI, true);
  }
};

TEST_F(SalesTotalsChoicesTableTest, ClassificationsChosenOrTypedAndTheSeriesOfTheSystemTable) {
  nuxtor::TNUXTORTable clasificaciones;
  Open(clasificaciones, "Sclasificacion");
  ASSERT_EQ(TSalesTotalsChoices::CodigoClasificacion(clasificaciones, "Mayoristas"), std::nullopt);
  // Typed and not in the list: added, trimmed, and its code answered.
  const std::optional<int32_t> code = TSalesTotalsChoices::NuevaClasificacion(clasificaciones, "  Mayoristas ");
  ASSERT_TRUE(code.has_value());
  EXPECT_GT(*code, 0);
  EXPECT_EQ(TSalesTotalsChoices::CodigoClasificacion(clasificaciones, "Mayoristas"), code);
  const std::optional<int32_t> second = TSalesTotalsChoices::NuevaClasificacion(clasificaciones, "Detal");
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(*second, *code);
  EXPECT_EQ(TSalesTotalsChoices::NuevaClasificacion(clasificaciones, "   "), std::nullopt);
  clasificaciones.Close();
  // Read back from the file.
  nuxtor::TNUXTORTable again;
  Open(again, "Sclasificacion");
  EXPECT_EQ(TSalesTotalsChoices::CodigoClasificacion(again, "Mayoristas"), code);
  EXPECT_EQ(TSalesTotalsChoices::CodigoClasificacion(again, "Detal"), second);
  again.Close();

  // The demo company has one row in SSistema: no series until a second.
  nuxtor::TNUXTORTable series;
  Open(series, "SSistema");
  TSeriesSistema read = TSalesTotalsChoices::LeerSeries(series);
  EXPECT_EQ(read.Rows, 1);
  EXPECT_FALSE(TSalesTotalsChoices::AllowAssignSeries(11, read, "B").Allowed);
  series.First();
  series.Edit();
  series.FieldByName("TIPOSERIE")->SetAsInteger(2);
  series.Post();
  series.Append();
  series.FieldByName("DUMMYKEY")->SetAsString("B");
  series.Post();
  read = TSalesTotalsChoices::LeerSeries(series);
  EXPECT_EQ(read.Rows, 2);
  EXPECT_EQ(read.TipoSerie, 2);
  EXPECT_EQ(TSalesTotalsChoices::AllowAssignSeries(11, read, "B").Serie, std::optional<std::string>("B"));
  series.Close();
}

}  // namespace
