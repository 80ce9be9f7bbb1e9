/*
 * Checks the rules of the sales launcher without its window. A context with the mode, the document
 * counters and the available features builds a model, and the tests then tick options as a clerk
 * would. Ticking one option can lock, clear or reveal others, and the mode, the chosen format and
 * the fiscal box decide the report code. State builds up inside a model, so the order of the calls
 * in a test is part of what it checks. The codes are the ones under which the reports are run.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "reports/sales_launcher_model.h"

namespace {

using ::testing::ElementsAre;
using O = TSalesOption;
using K = TSalesKind;

// Sets the mode and the payment forms and leaves the rest of the context at its defaults.
TSalesLauncherModel Model(int mode, bool payment_forms = false) {
  TSalesLauncherContext context;
  context.Mode = mode;
  context.HasPaymentForms = payment_forms;
  return TSalesLauncherModel(context);
}

TEST(SalesLauncherModelTest, TheDailyCloseShowsItsOwnOptionsInStackingOrder) {
  TSalesLauncherModel daily = Model(2, true);
  // The comparison covers the order as well as the captions, so moving an option on screen breaks
  // it.
  EXPECT_THAT(daily.VisibleOptions(),
              ElementsAre("Incluir detalle de los Cheques y Tarjetas de Débito", "Incluir costos de la operación",
                          "Incluir detalle de las tarjetas de crédito", "Detallar otras formas de pago",
                          "Detallar recibos de caja emitidos.", "Detallar Ventas del día",
                          "Detallar productos Vendidos", "Detallar depósitos bancarios ",
                          "Activar  Reporte fiscal de Venta"));
  EXPECT_FALSE(daily.Option(O::Costs).Checked);
  EXPECT_FALSE(Model(2).Option(O::OtherPayments).Visible);  // only with payment forms
  // The daily close offers no choice of document kinds, whatever their counters say by default.
  for (int k = 0; k < kSalesKinds; ++k) EXPECT_FALSE(daily.KindShown(static_cast<K>(k)));

  // The fiscal box: code 92, the currency group off, "Fecha Hasta :" shown.
  EXPECT_EQ(daily.ReportCode(), 2);
  EXPECT_FALSE(daily.FechaHastaVisible());
  // One tick changes four things: the code, the currency group, the second date and the detail of
  // the day's sales, which is locked.
  daily.SetOption(O::Fiscal, true);
  EXPECT_EQ(daily.ReportCode(), 92);
  EXPECT_FALSE(daily.CurrencyGroupEnabled());
  EXPECT_TRUE(daily.FechaHastaVisible());
  EXPECT_FALSE(daily.Option(O::DaySales).Enabled);
}

TEST(SalesLauncherModelTest, GroupingProductsByDepartmentLocksTheDetail) {
  TSalesLauncherContext context;
  context.Mode = 1;
  // Serials and composites are declared available so that the options tied to them can be locked
  // by the grouping and not by a missing feature.
  context.HasSerials = true;
  context.HasComposites = true;
  TSalesLauncherModel model(context);
  // The same option slot has another meaning in mode 1: here O::Freight carries the caption for
  // grouping by department.
  const TSalesOptionState& grouping = model.Option(O::Freight);
  EXPECT_EQ(grouping.Caption, "Agrupados por Departamentos ");
  EXPECT_FALSE(grouping.Checked);
  EXPECT_FALSE(model.Option(O::Categories).Enabled);
  // The details are ticked before the grouping, so the loop can show that the lock also clears
  // them. Parts is not ticked first.
  model.SetOption(O::ItemDetail, true);
  model.SetOption(O::Serials, true);
  model.SetOption(O::Stock, true);
  model.SetOption(O::Freight, true);
  for (const O locked : {O::ItemDetail, O::Serials, O::Parts, O::Stock}) {
    EXPECT_FALSE(model.Option(locked).Enabled) << static_cast<int>(locked);
    EXPECT_FALSE(model.Option(locked).Checked) << static_cast<int>(locked);
  }
  EXPECT_TRUE(model.Option(O::Categories).Enabled);
  EXPECT_EQ(model.Option(O::Stock).Caption, "Detallar Existencia disponible");
}

TEST(SalesLauncherModelTest, TheCountersDecideTheKindsShown) {
  TSalesLauncherContext context;
  context.Mode = 3;
  // With the counters at their defaults the kind stays hidden even in the right mode. Both the
  // mode and the counter are needed.
  EXPECT_FALSE(TSalesLauncherModel(context).KindShown(K::Quotes));
  context.NoPresupuesto = 2;
  const TSalesLauncherModel quotes(context);
  EXPECT_TRUE(quotes.KindShown(K::Quotes));
  EXPECT_TRUE(quotes.KindChecked(K::Quotes));
  context.Mode = 0;
  EXPECT_FALSE(TSalesLauncherModel(context).KindShown(K::Quotes));  // mode 3 only
  EXPECT_FALSE(TSalesLauncherModel(context).KindShown(K::Layaways));
  // A counter of 2 is enough to show layaways in mode 0, where the quotes stay hidden with the
  // same value.
  context.NoApartado = 2;
  const TSalesLauncherModel layaways(context);
  EXPECT_TRUE(layaways.KindShown(K::Layaways));
  EXPECT_TRUE(layaways.KindShown(K::Invoices));
  EXPECT_TRUE(layaways.KindShown(K::Returns));
}

TEST(SalesLauncherModelTest, InterlocksAndCodes) {
  TSalesLauncherModel general = Model(0);
  // The payment form excludes freight and both discounts. Unticking it enables them again, as the
  // discounts show.
  general.SetOption(O::PaymentForm, true);
  for (const O locked : {O::Freight, O::Discounts, O::PartialDiscounts}) {
    EXPECT_FALSE(general.Option(locked).Enabled);
    EXPECT_FALSE(general.Option(locked).Checked);
  }
  general.SetOption(O::PaymentForm, false);
  EXPECT_TRUE(general.Option(O::Discounts).Enabled);
  EXPECT_EQ(general.ReportCode(), 0);

  TSalesLauncherContext book;
  book.Mode = 4;
  book.CortesZ = true;
  TSalesLauncherModel model(book);
  model.SetActivarMonedas(true);
  // Choosing this condition switches the currencies off again, so the call must come after they
  // were turned on.
  model.ChooseCondicion(3);  // "Cortes Z"
  EXPECT_FALSE(model.ActivarMonedas());
  // In mode 4 the code comes from the format and not from the mode. A format without a report
  // gives -1.
  const std::pair<int, int> formats[] = {{kLibroPorDefecto, 4}, {kLibroMargarita, 13}, {kLibroResumenDiario, 15},
                                         {3, -1}};
  for (const auto& [format, code] : formats) {
    model.ChooseFormat(format);
    EXPECT_EQ(model.ReportCode(), code) << format;
  }
  EXPECT_EQ(Model(7).ReportCode(), 7);
  // The mode is not always the code: mode 7 gives 7, but mode 8 gives 14.
  EXPECT_EQ(Model(8).ReportCode(), 14);
}

TEST(SalesLauncherModelTest, TheCurrencyGroupAndTheFormatInterlocks) {
  TSalesLauncherModel model = Model(0);
  // "Expresar todas … en moneda local" is ticked and locked until
  // "Activar Monedas" is.
  EXPECT_FALSE(model.MonedaLocalEnabled());
  EXPECT_TRUE(model.MonedaLocal());
  model.SetActivarMonedas(true);
  EXPECT_TRUE(model.MonedaLocalEnabled());
  model.SetMonedaLocal(false);
  EXPECT_FALSE(model.MonedaLocal());
  // The reference factor unticks "Activar Monedas" and keeps it off.
  model.SetFactorReferencia(true);
  EXPECT_FALSE(model.ActivarMonedas());
  EXPECT_FALSE(model.ActivarMonedasEnabled());
  // A tick on a disabled box is ignored, so the value stays off while the reference factor is on.
  model.SetActivarMonedas(true);
  EXPECT_FALSE(model.ActivarMonedas());
  model.SetFactorReferencia(false);
  EXPECT_TRUE(model.ActivarMonedasEnabled());

  // A caller's currency stays chosen whatever the clerk does.
  TSalesLauncherModel preset = Model(0);
  // After the lock neither a direct untick nor the reference factor can turn the currencies off,
  // and the box itself is disabled.
  preset.LockActivarMonedas();
  preset.SetActivarMonedas(false);
  preset.SetFactorReferencia(true);
  EXPECT_TRUE(preset.ActivarMonedas());
  EXPECT_FALSE(preset.ActivarMonedasEnabled());

  // Mode 4: "Condiciones" only for the first two formats, else "Ambas".
  TSalesLauncherModel book = Model(4);
  book.ChooseCondicion(0);
  book.ChooseFormat(kLibroMargarita);
  EXPECT_TRUE(book.CondicionesEnabled());
  EXPECT_EQ(book.Condicion(), 0);
  // This format forces condition 2 and disables the choice. The earlier 0 is overwritten, and
  // choosing 1 afterwards has no effect.
  book.ChooseFormat(kLibroResumenDiario);
  EXPECT_FALSE(book.CondicionesEnabled());
  EXPECT_EQ(book.Condicion(), 2);
  book.ChooseCondicion(1);
  EXPECT_EQ(book.Condicion(), 2);
}

TEST(SalesLauncherModelTest, AGroupedFilterTakesThePerDocumentOptionsAway) {
  TSalesLauncherContext context;
  context.HasSerials = true;
  TSalesLauncherModel model(context);
  model.SetOption(O::ItemDetail, true);
  model.SetOption(O::Serials, true);
  model.SetOption(O::PaymentForm, true);
  // False stands for a filter that groups the documents. The options that describe a single
  // document are then unticked, and the item detail is disabled.
  model.AlignWithFilter(false);
  for (const O option : {O::ItemDetail, O::CustomerName, O::PaymentForm, O::DueDate, O::Serials}) {
    EXPECT_FALSE(model.Option(option).Checked) << static_cast<int>(option);
  }
  EXPECT_FALSE(model.Option(O::ItemDetail).Enabled);
  // The payment form was ticked and had locked the discounts. Clearing it has to run its interlock
  // as well, or the discounts would stay disabled.
  EXPECT_TRUE(model.Option(O::Discounts).Enabled);  // the payment form's lock is gone
  // Going back to single documents enables the options but does not restore the ticks that were
  // removed.
  model.AlignWithFilter(true);
  EXPECT_TRUE(model.Option(O::PaymentForm).Enabled);
  EXPECT_FALSE(model.Option(O::PaymentForm).Checked);
}

}  // namespace
