/*
 * Checks the SQL text THistoryQuery builds from its filters. Sql gives the whole statement, with a
 * prefix in front of the table name, and ConstructWhere the conditions alone. The two worked
 * examples compare the full text, so spaces and brackets count, double spaces included. The dates
 * stay in it as the parameters :FechaInic and :FechaFin.
 */
#include "inquiry/history/history_query.h"

#include <gtest/gtest.h>

namespace {

const std::string kList = THistoryQuery::kSelectList;

// Origin 0 matches the code against FDI_CODIGO. An empty list still gives a condition, on 255
// alone, so the inventory and purchase branches stay in the OR.
TEST(HistoryQueryTest, AProductHistoryOfProcessedSalesGivesTheFirstWorkedExample) {
  THistoryQuery query;
  query.OrigenDisplay = 0;
  query.CodeProducto = "P1";
  query.RFilterStatus = MakeArrayOperaciones({1});
  query.RFilterInventario = MakeArrayOperaciones({});
  query.RFilterCompras = MakeArrayOperaciones({});
  query.RFilterVentas = MakeArrayOperaciones({11, 13, 12});
  EXPECT_FALSE(THistoryQuery::MarcoTransacciones(query.RFilterInventario));
  EXPECT_FALSE(THistoryQuery::MarcoTransacciones(query.RFilterCompras));
  EXPECT_TRUE(THistoryQuery::MarcoTransacciones(query.RFilterVentas));
  EXPECT_EQ(query.Sql("", "SDetalleVenta", 0),
            kList +
                " from SDetalleVenta where (FDI_CODIGO='P1')  AND (FDI_STATUS in ((1),(255))) AND "
                "(((FDI_TIPOOPERACION in ((255)))) OR ((FDI_TIPOOPERACION in ((255)))) OR ((FDI_TIPOOPERACION in "
                "((11),(13),(12),(255))))) AND (FDI_VISIBLE=TRUE) AND (FDI_FECHAOPERACION BETWEEN :FechaInic AND "
                ":FechaFin )  ORDER BY FDI_FECHAOPERACION DESC");
}

// Origin 2 matches the code against FDI_CLIENTEPROVEEDOR, and the supplier filter P9 goes to
// FDI_CODIGO. It narrows purchases and sales but not inventory, while the seller narrows just
// sales. The last argument 1 adds the book date as a second way to fall in the range.
TEST(HistoryQueryTest, ACustomerHistoryInAClosedPeriodGivesTheSecondWorkedExample) {
  THistoryQuery query;
  query.OrigenDisplay = 2;
  query.CodeProducto = "C7";
  query.RFilterUsuario = "3";
  query.RFilterStatus = MakeArrayOperaciones({1, 2});
  query.RFilterInventario = MakeArrayOperaciones({2});
  query.RFilterCompras = MakeArrayOperaciones({6, 7});
  query.RFilterVentas = MakeArrayOperaciones({11});
  query.RFilterVendedor = "V1";
  query.RFilterProveedor = "P9";
  EXPECT_EQ(query.Sql("HIST_", "SDetalleCompra", 1),
            kList +
                " from HIST_SDetalleCompra where (FDI_CLIENTEPROVEEDOR='C7')  AND (FDI_USER= 3 )  AND (FDI_STATUS "
                "in ((1),(2),(255))) AND (((FDI_TIPOOPERACION in ((2),(255)))) OR ((FDI_TIPOOPERACION in "
                "((6),(7),(255))) AND (FDI_CODIGO='P9')) OR ((FDI_TIPOOPERACION in ((11),(255))) AND "
                "(FDI_VENDEDORASIGNADO='V1') AND (FDI_CODIGO='P9'))) AND (FDI_VISIBLE=TRUE) AND "
                "((FDI_FECHAOPERACION BETWEEN :FechaInic AND :FechaFin ) or (FDI_FECHALIBRO BETWEEN :FechaInic AND "
                ":FechaFin))  ORDER BY FDI_FECHAOPERACION DESC");
}

TEST(HistoryQueryTest, FreelyTypedCodesAreQuotedSafelyAndNoStatusMatchesNothing) {
  THistoryQuery query;
  query.OrigenDisplay = 2;
  query.CodeProducto = "O'Neil";
  query.RFilterCliente = "X'1";
  query.RFilterCtoCosto = "C'C";
  query.RFilterVentas = MakeArrayOperaciones({11});
  const std::string where = query.ConstructWhere(0);
  // A quote inside a code is doubled, since a single one would end the SQL literal early.
  EXPECT_NE(where.find("(FDI_CLIENTEPROVEEDOR='O''Neil') "), std::string::npos) << where;
  EXPECT_NE(where.find("(FDI_CTOCOSTOSTR='C''C') "), std::string::npos) << where;
  EXPECT_NE(where.find("AND (FDI_CLIENTEPROVEEDOR='X''1')"), std::string::npos) << where;
  // A query whose status list was not set does not get the condition on 255 alone; one set to an
  // empty list does.
  EXPECT_EQ(query.ConstructWhere(0).find("FDI_STATUS in ((255))"), std::string::npos);
  query.RFilterStatus = MakeArrayOperaciones({});
  EXPECT_NE(query.ConstructWhere(0).find("(FDI_STATUS in ((255)))"), std::string::npos);
  // The later start and the earlier end win, which cuts the range down to the days both have in
  // common.
  EXPECT_EQ(THistoryQuery::FechaInic(100, 90), 100);
  EXPECT_EQ(THistoryQuery::FechaFin(200, 150), 150);
}

}  // namespace
