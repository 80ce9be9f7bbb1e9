// Agreements, offers and presentations as price options of the entry row,
// over the price engine and fakes of its data and of the offer rows: the
// search order and expiry of agreements, an offer's limit, dates, weekdays
// and hours, exclusive rows, presentation prices and the unique code.
#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "core/environment.h"
#include "core/settings.h"
#include "documents/sales/offer_sources.h"
#include "documents/sales/price_engine.h"
#include "tests/core/core_fixture.h"
#include "tests/documents_sales/fake_price_data.h"

namespace {

// Holds the rows in memory, so a test can change them between two runs. It filters only by key,
// product or id and leaves visibility, dates and limits to the code under test.
class FakeOfferRows : public TOfferRows {
 public:
  // The key is type, client and code. The tests use type 0 with a department, 1 with a product and
  // 2 with "0" for an agreement on everything.
  std::map<std::tuple<int32_t, std::string, std::string>, TConvenioRow> Convenios;
  std::vector<TOfertaRow> Ofertas;
  int32_t Tipo = 0;

  std::optional<TConvenioRow> FindConvenio(int32_t tipo, const std::string& cliente, const std::string& key) override {
    auto found = Convenios.find({tipo, cliente, key});
    if (found == Convenios.end()) return std::nullopt;
    return found->second;
  }
  // Rows are visited in the order the test put them in, which decides the order of the options. A
  // visitor that returns false ends the walk.
  void ForEachOferta(const std::string& product, const std::function<bool(const TOfertaRow&)>& visit) override {
    for (const TOfertaRow& row : Ofertas)
      if (row.Producto == product && !visit(row)) return;
  }
  // Looks by Id, not by Code; the two are equal in Oferta() but differ in the last test.
  std::optional<TOfertaRow> FindOferta(int32_t id) override {
    for (const TOfertaRow& row : Ofertas)
      if (row.Id == id) return row;
    return std::nullopt;
  }
  int32_t TipoConvenioValida() override { return Tipo; }
  Currency DetalleStock(const std::string&, int32_t) override { return Curr("7"); }
};

// Builds an agreement on a price. Setting PrecioDescuento to 1 afterwards turns PorcPrecio1 into a
// discount, which is a percentage if EsPorcent is set and an amount if not.
TConvenioRow Convenio(int32_t tipo, const std::string& key, const char* price, TDateTime expiry) {
  TConvenioRow row;
  row.Tipo = tipo;
  row.DptoProducto = key;
  row.Visible = true;
  row.FechaFin = expiry;
  row.PorcPrecio1 = Curr(price);
  return row;
}

// An offer of P1 valid at any time of any day.
TOfertaRow Oferta(int32_t code, const char* name, const char* price) {
  TOfertaRow row;
  row.Id = code;
  row.Producto = "P1";
  row.Visible = row.Status = true;
  row.Code = code;
  row.Descripcion = name;
  row.PrecioDesc = Curr(price);
  // One unit per sale, because a limited offer with 0 units here is refused.
  row.UndDescarga = Curr("1");
  row.DiasSemana = 2;
  // Hours are kept on a 12-hour clock with a PM flag: 12:00 without the flag is midnight and 11:59
  // with FinalPM is 23:59, so the offer covers the whole day.
  row.HoraInicio = EncodeTime(12, 0, 0, 0);
  row.HoraFinal = EncodeTime(11, 59, 0, 0);
  row.FinalPM = true;
  return row;
}

// TipoPrecio 1 is what makes an offer row a presentation; OkOfertas is asked for one kind or the
// other.
TOfertaRow Presentacion(int32_t code, const char* name, const char* price) {
  TOfertaRow row = Oferta(code, name, price);
  row.TipoPrecio = 1;
  return row;
}

class OfferSourcesTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    Settings().DecimalAllowMto = 2;
    Settings().Impuesto1 = true;
    context = std::make_unique<TPriceContext>(window);
    data = std::make_unique<FakePriceData>(window);
    sources = std::make_unique<TOfferSources>(rows);
    engine = std::make_unique<TPriceEngine>(*context, *data, *sources);
    data->Costos.Precios[0].SinImpuesto = Curr("3");
    // The base of most expected prices: "Mayor", the level chosen below, costs 2.50, so 10% off
    // gives 2.25 and a box of 12 gives 30.
    data->Costos.Precios[1].SinImpuesto = Curr("2.50");
    context->PreciosInv = {"Detal", "Mayor", "", "", "", ""};
    context->Impuesto1 = true;
    engine->InitPrices();
    context->MasterPrices.ItemIndex = 1;  // "Mayor"
    product.KeyValue = product.Codigo = "P1";
    product.Categoria = "D1";
    product.Capacidad = Curr("12");
    window.FromCodeSelected = true;
    engine->EditCantidad = Curr("2");
    sources->KeyCliente = "C1";
    // The date and the clock are set apart. Agreements expire by FechaSistema, while an offer's
    // hours are compared with Now, so a test can move one and leave the other.
    sources->FechaSistema = EncodeDate(2026, 3, 16);  // a Monday
    Environment().Now = [] { return EncodeDate(2026, 3, 16) + EncodeTime(13, 30, 0, 0); };
  }
  // Works out the options again from the current rows and settings. Each run replaces the options
  // of the one before, so a test calls it after every change.
  void Run() {
    TPriceEntryRow row;
    row.CodeText = product.Codigo;
    row.CodeProduct = &product;
    engine->GetThePricesNormal(row);
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const TRegDetallePrecios& option : engine->DetallePrecios) names.push_back(option.Descripcion);
    return names;
  }

  // The order matters: the engine is built from the context, data and sources, and those from the
  // window and rows. Members are destroyed in reverse, so the engine goes before what it was built
  // from.
  TTransaccionData window;
  FakeOfferRows rows;
  std::unique_ptr<TPriceContext> context;
  std::unique_ptr<FakePriceData> data;
  std::unique_ptr<TOfferSources> sources;
  std::unique_ptr<TPriceEngine> engine;
  TPriceProduct product;
};

TEST_F(OfferSourcesTest, GeneralAgreementsBeatProductAndDepartmentOnes) {
  const TDateTime later = EncodeDate(2026, 12, 31);
  rows.Convenios[{0, "C1", "D1"}] = Convenio(0, "D1", "1.10", later);
  rows.Convenios[{1, "C1", "P1"}] = Convenio(1, "P1", "1.20", later);
  Run();
  // An agreement stands alone: the price levels are not offered beside it.
  ASSERT_EQ(engine->DetallePrecios.size(), 1u);
  EXPECT_EQ(engine->DetallePrecios[0].Precio, Curr("1.20"));
  EXPECT_EQ(engine->DetallePrecios[0].Descripcion, "Convenio de Precios");
  EXPECT_EQ(engine->DetallePrecios[0].Origen, OrigenConvenioPrecio);
  EXPECT_EQ(engine->DetallePrecios[0].TipoComision, 8);
  EXPECT_EQ(engine->EditPrecio, Curr("1.20"));
  EXPECT_EQ(engine->EditTotal, Curr("2.40"));
  rows.Convenios[{2, "C1", "0"}] = Convenio(2, "0", "1.30", later);
  Run();
  EXPECT_EQ(engine->DetallePrecios[0].Precio, Curr("1.30"));
  // A hidden general agreement gives way to the product's.
  rows.Convenios[{2, "C1", "0"}].Visible = false;
  Run();
  EXPECT_EQ(engine->DetallePrecios[0].Precio, Curr("1.20"));
  // A discount agreement prices at the level and keeps its discount.
  rows.Convenios[{1, "C1", "P1"}].PrecioDescuento = 1;
  rows.Convenios[{1, "C1", "P1"}].PorcPrecio1 = Curr("10");
  rows.Convenios[{1, "C1", "P1"}].EsPorcent = true;
  Run();
  EXPECT_EQ(engine->DetallePrecios[0].Precio, Curr("2.50"));
  EXPECT_EQ(engine->DetallePrecios[0].Origen, OrigenConvenioDescuento);
  EXPECT_EQ(engine->DetallePrecios[0].Descripcion, "Mayor");
  // The option keeps the level's price of 2.50, and the discount appears only in the edit: 2.50
  // less 10% is 2.25.
  EXPECT_EQ(engine->EditPrecio, Curr("2.25"));
  // Agreements kept in the other currency: a local sale takes the level.
  rows.Convenios[{1, "C1", "P1"}] = Convenio(1, "P1", "1.20", later);
  sources->AllowConvenioDolares = true;
  Run();
  EXPECT_EQ(engine->DetallePrecios[0].Precio, Curr("2.50"));
  // The origin still says agreement price although the amount came from the level.
  EXPECT_EQ(engine->DetallePrecios[0].Origen, OrigenConvenioPrecio);
}

TEST_F(OfferSourcesTest, AgreementExpiryByTheSystemsRule) {
  const TDateTime on20th = EncodeDate(2026, 1, 20);
  // Rule 0 compares full dates, and the last day itself is still valid.
  EXPECT_TRUE(OkConvenioDate(0, on20th, EncodeDate(2026, 1, 20)));
  EXPECT_FALSE(OkConvenioDate(0, on20th, EncodeDate(2026, 1, 21)));
  // Rule 1 looks only at the day of the month: for an expiry on the 20th, 15 May passes and 25 May
  // fails, though both are months later.
  EXPECT_TRUE(OkConvenioDate(1, on20th, EncodeDate(2026, 5, 15)));
  EXPECT_FALSE(OkConvenioDate(1, on20th, EncodeDate(2026, 5, 25)));
  // Rule 2 looks only at the month: 28 January of the next year passes, while 1 February of the
  // same year fails.
  EXPECT_TRUE(OkConvenioDate(2, on20th, EncodeDate(2027, 1, 28)));
  EXPECT_FALSE(OkConvenioDate(2, on20th, EncodeDate(2026, 2, 1)));
  EXPECT_FALSE(OkConvenioDate(5, on20th, EncodeDate(2026, 1, 25)));  // other values: the default test
  // The same rule 1 through the engine: on 15 April the January agreement still applies; on the
  // 25th it is dropped and the options fall back to the chosen level.
  rows.Tipo = 1;
  rows.Convenios[{1, "C1", "P1"}] = Convenio(1, "P1", "1.20", on20th);
  sources->FechaSistema = EncodeDate(2026, 4, 15);
  Run();
  EXPECT_EQ(engine->DetallePrecios[0].Origen, OrigenConvenioPrecio);
  sources->FechaSistema = EncodeDate(2026, 4, 25);
  Run();
  EXPECT_EQ(Names(), (std::vector<std::string>{"Mayor"}));
}

TEST_F(OfferSourcesTest, OffersQualifyByLimitDatesWeekdaysAndHours) {
  TOfertaRow row = Oferta(1, "Oferta", "2");
  // Neither date is set yet, so an unset date is no bound.
  EXPECT_TRUE(sources->OkOfertas(row, 0, true));
  EXPECT_FALSE(sources->OkOfertas(row, 1, true));  // not a presentation
  row.Visible = false;
  EXPECT_FALSE(sources->OkOfertas(row, 0, true));
  row.Visible = true;
  // Weekdays: 2 every day, 4 Mondays, 256 Sundays, 1 never.
  const TDateTime monday = EncodeDate(2026, 3, 16), sunday = EncodeDate(2026, 3, 15);
  struct Day {
    int32_t set;
    bool monday, sunday;
  };
  // DayOfWeek gives Sunday 1 and Monday 2, but the set keeps Sunday at 256, so the day number
  // cannot serve directly as the bit: for Sunday that would be 2, which means every day.
  for (const Day& d : {Day{2, true, true}, Day{4, true, false}, Day{256, false, true}, Day{1, false, false}}) {
    EXPECT_EQ(DiaDeOferta(d.set, DayOfWeek(monday)), d.monday) << d.set;
    EXPECT_EQ(DiaDeOferta(d.set, DayOfWeek(sunday)), d.sunday) << d.set;
  }
  // Dates.
  row.FechaInicio = EncodeDate(2026, 3, 17);
  EXPECT_FALSE(sources->OkOfertas(row, 0, true));
  row.FechaInicio = EncodeDate(2026, 3, 16);
  row.FechaFinal = EncodeDate(2026, 3, 15);
  EXPECT_FALSE(sources->OkOfertas(row, 0, true));
  row.FechaFinal = EncodeDate(2026, 3, 16);
  // Both ends are included: an offer that starts and ends on the 16th is valid on the 16th.
  EXPECT_TRUE(sources->OkOfertas(row, 0, true));
  // 11:00 AM to 2:00 PM: valid at 13:30, not at 14:01.
  row.HoraInicio = EncodeTime(11, 0, 0, 0);
  row.InicioPM = false;
  row.HoraFinal = EncodeTime(2, 0, 0, 0);
  row.FinalPM = true;
  EXPECT_TRUE(sources->OkOfertas(row, 0, true));
  Environment().Now = [] { return EncodeDate(2026, 3, 16) + EncodeTime(14, 1, 0, 0); };
  EXPECT_FALSE(sources->OkOfertas(row, 0, true));
  EXPECT_TRUE(sources->OkOfertas(row, 0, false));  // no checks
  // Limit 10, 4 sold, 3 units discharged per sale: 2 more.
  row = Oferta(1, "Oferta", "2");
  row.CantidadLimitada = Curr("10");
  row.CantidadVendida = Curr("4");
  row.UndDescarga = Curr("3");
  // (10 - 4) / 3 = 2, counted in sales and not in units discharged.
  EXPECT_EQ(MaxCantidadOferta(row), Curr("2"));
  EXPECT_TRUE(sources->OkOfertas(row, 0, true));
  // Less than one selling unit left (9.5 of 10 sold) counts as used up.
  row.CantidadVendida = Curr("9.5");
  row.UndDescarga = Curr("1");
  EXPECT_FALSE(sources->OkOfertas(row, 0, true));
  row.CantidadVendida = Curr("4");
  row.UndDescarga = Currency();
  // With nothing discharged per sale there is no quantity to work out from the limit, and the
  // offer is refused.
  EXPECT_FALSE(sources->OkOfertas(row, 0, true));
  row.UndDescarga = Curr("1");
  row.CantidadVendida = Curr("10");
  EXPECT_FALSE(sources->OkOfertas(row, 0, true));
}

TEST_F(OfferSourcesTest, OffersReplaceTheLevelsAndTheTypedCodeSelectsOne) {
  TOfertaRow limited = Oferta(20, "Dos por uno", "2.00");
  limited.CantidadLimitada = Curr("10");
  limited.CantidadVendida = Curr("4");
  limited.UndDescarga = Curr("3");
  rows.Ofertas = {Oferta(10, "Lunes", "2.20"), limited};
  std::string memo;
  // The callback writes to a local of this test, so it must not be called once the test body has
  // ended.
  sources->MemoLinea1 = [&](const std::string& text) { memo = text; };
  Run();
  EXPECT_EQ(Names(), (std::vector<std::string>{"Lunes", "Dos por uno"}));
  // Without a typed code the first offer is selected, and its name goes to the memo.
  EXPECT_EQ(engine->ItemIndex, 0);
  EXPECT_EQ(engine->EditPrecio, Curr("2.20"));
  EXPECT_EQ(memo, "Lunes");
  const TRegDetallePrecios& second = engine->DetallePrecios[1];
  EXPECT_EQ(second.Origen, OrigenOferta);
  EXPECT_EQ(second.Code, "20");
  EXPECT_EQ(second.MaxCantidad, Curr("2"));
  EXPECT_EQ(second.UndDescarga, Curr("3"));
  EXPECT_EQ(second.UndCapacidad, Curr("12"));
  EXPECT_EQ(second.TipoComision, 9);
  // The unique code typed by the user selects its offer.
  window.CodeOfertaUnico = 20;
  Run();
  EXPECT_EQ(engine->ItemIndex, 1);
  EXPECT_EQ(engine->EditPrecio, Curr("2.00"));
  EXPECT_EQ(engine->EditTotal, Curr("4.00"));
  // The typed code serves once. If it stayed, the next product would be searched with it too.
  EXPECT_EQ(window.CodeOfertaUnico, 0);
  EXPECT_EQ(memo, "Dos por uno");
  // The line of that offer: 3 more than the 2 left is refused.
  RegItemsProducto line;
  line.RealCode = "P1";
  line.OfertaCodeAutoInc = "20";
  line.MaxCantidadOferta = Curr("2");
  line.Cantidad = Curr("3");
  TDocumentEntries entries;
  EXPECT_EQ(OfertaAgotada(line, entries), "La cantidad supera el límite de la oferta 2");
  line.Cantidad = Curr("1");
  // A copy with quantity 1, so the changes to line below do not reach it. Both lines carry offer
  // code 20 and share its limit of 2: 1 + 1 fits, 1 + 2 does not.
  auto other = std::make_shared<RegItemsProducto>(line);
  entries.push_back({"otra", other});
  EXPECT_FALSE(OfertaAgotada(line, entries));
  line.Cantidad = Curr("2");
  EXPECT_TRUE(OfertaAgotada(line, entries));
  // A sale in the transaction currency never looks for offers.
  context->Moneda.SelectorVisible = true;
  context->Moneda.SelectorIndex = 1;
  context->Moneda.FactorCambio = Curr("4");
  Run();
  EXPECT_EQ(Names(), (std::vector<std::string>{"Mayor"}));
}

TEST_F(OfferSourcesTest, PresentationsFollowTheLevelsOrStandAlone) {
  TOfertaRow box = Presentacion(30, "Caja", "28");
  // The factor multiplies the level's price, so the box costs 12 x 2.50 = 30 and its own 28 is
  // used only when there is no level to start from.
  box.FactorPrecio = 12;
  box.UndDescarga = Curr("12");
  TOfertaRow loose = Presentacion(31, "Detal", "0.30");
  // Marks a presentation sold loose: its option has EsDetallada set and carries the detail stock,
  // the fixed 7 of the fake.
  loose.TipoOferta = 1;
  rows.Ofertas = {box, loose};
  Run();
  EXPECT_EQ(Names(), (std::vector<std::string>{"Mayor", "Caja", "Detal"}));
  EXPECT_EQ(engine->ItemIndex, 0);  // presentations are not selected
  EXPECT_EQ(engine->DetallePrecios[1].Precio, Curr("30"));  // 12 x 2.50
  EXPECT_EQ(engine->DetallePrecios[1].Origen, OrigenPresentacion);
  EXPECT_TRUE(engine->DetallePrecios[2].EsDetallada);
  EXPECT_EQ(engine->DetallePrecios[2].ExistDetalle, Curr("7"));
  // With no level option the factor has no base: the row's own price.
  EXPECT_EQ(TOfferSources::GetPreciofactor(TPriceEngine(*context, *data, *sources), 1, 12, Curr("28")), Curr("28"));
  // An exclusive presentation empties the list and is selected.
  rows.Ofertas[1].Unica = true;
  Run();
  // The box comes before the exclusive row and had already qualified, yet it is removed along with
  // the level.
  EXPECT_EQ(Names(), (std::vector<std::string>{"Detal"}));
  EXPECT_EQ(engine->ItemIndex, 0);
  EXPECT_EQ(engine->EditPrecio, Curr("0.30"));
  // A non-exclusive row after it is not added.
  rows.Ofertas.push_back(Presentacion(32, "Bulto", "50"));
  Run();
  EXPECT_EQ(Names(), (std::vector<std::string>{"Detal"}));
}

TEST_F(OfferSourcesTest, AgreementsAndOffersOnStoredLines) {
  RegItemsProducto line;
  line.PrecioSinDescuento = Curr("50");
  line.IVA1 = Curr("16");
  line.IVA1PORCENT = true;
  line.MontoImpuesto1 = Curr("8");
  TConvenioRow discount = Convenio(1, "P1", "10", 0);
  discount.PrecioDescuento = 1;
  discount.EsPorcent = true;
  // 10% of 50 is 5, leaving 45; the 16% tax is worked out again on that, 7.20, for a sale price of
  // 52.20.
  CalcularConvenio(discount, line, true);
  EXPECT_EQ(line.OrigenPrice, 2);
  EXPECT_EQ(line.DescuentoParcialMonto, Curr("5"));
  EXPECT_EQ(line.PrecioConDescuento, Curr("45"));
  EXPECT_EQ(line.MontoImpuesto1, Curr("7.20"));
  EXPECT_EQ(line.PrecioDeVenta, Curr("52.20"));
  discount.EsPorcent = false;
  discount.PorcPrecio1 = Curr("4");
  CalcularConvenio(discount, line, false);
  // DescuentoParcial is a percentage even when the agreement gives an amount: 4 of 50 is 8%. The
  // 46 also shows that each call starts from the price without discount, not from the 45 left by
  // the call before.
  EXPECT_EQ(line.DescuentoParcial, Curr("8"));
  EXPECT_EQ(line.PrecioConDescuento, Curr("46"));
  EXPECT_EQ(line.CostoPrecio, Curr("46"));
  CalcularConvenio(Convenio(1, "P1", "40", 0), line, false);
  EXPECT_EQ(line.OrigenPrice, 1);
  EXPECT_EQ(line.PrecioConDescuento, Curr("40"));
  // An agreed price replaces the 50 altogether, and the tax follows it: 16% of 40.
  EXPECT_EQ(line.MontoImpuesto1, Curr("6.40"));

  TOfertaRow box = Presentacion(30, "Caja", "28");
  // Id and code now differ: the row is found by Id 5, but the line stores code 30.
  box.Id = 5;
  box.FactorPrecio = 12;
  box.UndDescarga = Curr("12");
  box.Comision = Curr("3");
  rows.Ofertas = {box};
  RegCostos costs;
  costs.Precios[1].SinImpuesto = Curr("2.50");
  costs.MImpuesto1 = Curr("16");
  costs.PorcentImp1 = true;
  RegItemsProducto stored;
  Currency factor;
  // Id 0 means the line came from no offer, so nothing is found.
  EXPECT_FALSE(BuscarOfertasYPresentaciones(rows, 0, true, Curr("12"), costs, 2, true, false, stored, factor));
  ASSERT_TRUE(BuscarOfertasYPresentaciones(rows, 5, true, Curr("12"), costs, 2, true, false, stored, factor));
  EXPECT_EQ(stored.OrigenPrice, 6);
  EXPECT_EQ(stored.OfertaCodeAutoInc.str(), "30");
  EXPECT_EQ(stored.CantDescarga, Curr("12"));
  EXPECT_EQ(factor, Curr("12"));
  EXPECT_EQ(stored.TipoComision, 9);
  // 12 x 2.50 from the second price level, not the row's 28; the tax is 16% of 30, which makes
  // 34.80 in all.
  EXPECT_EQ(stored.PrecioConDescuento, Curr("30"));
  EXPECT_EQ(stored.MontoImpuesto1, Curr("4.80"));
  EXPECT_EQ(stored.PrecioDeVenta, Curr("34.80"));
}

}  // namespace
