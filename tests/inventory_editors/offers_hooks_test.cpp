// The offers editor among the product screen's editors: a rate or
// exemption changed in the cost source recomputes its listed entries, the
// calculator tells it only of a rate that differs from the one it holds,
// and its unique codes and the codes editor's are checked against each
// other.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/settings.h"
#include "inventory/editors/codigo_unico_form.h"
#include "inventory/editors/ofertas_form.h"
#include "inventory/editors/offers.h"
#include "inventory/editors/product_editors.h"
#include "inventory/pricing/price_calculator.h"
#include "tests/inventory_editors/editors_fixture.h"

namespace {

// A calculator whose rate texts and exempt boxes the test sets; it keeps
// the hooks the offers editor gives it.
class TRatesCost : public TCostEditor {
 public:
  std::array<std::string, 2> Rates{"16%", ""};
  std::array<bool, 2> Exempts{false, false};
  TOffersHooks Hooks;
  bool Show(QWidget*, const TEditorContext&) override { return true; }
  bool Shown() const override { return true; }
  void CleanForm() override {}
  void LoadData(const RegCostos&) override {}
  void SaveData(RegCostos&, double& adjusted_cost) const override { adjusted_cost = 0; }
  bool HasPage(int) const override { return true; }
  void SetMargin(int, Currency, bool) override {}
  Currency CostoPromedio() const override { return Curr("10"); }
  Currency SinImpuesto(int) const override { return Curr("100"); }
  Currency TaxAmount(int) const override { return Currency(); }
  bool Exempt(int tax) const override { return Exempts[tax]; }
  std::string TaxText(int tax) const override { return Rates[tax]; }
  bool CanRecalc() const override { return false; }
  void SetOffersHooks(const TOffersHooks& hooks) override { Hooks = hooks; }
};

class OffersHooksTest : public EditorsTest {
 protected:
  void SetUp() override {
    EditorsTest::SetUp();
    Settings().DecimalAllowMto = 2;
    Settings().Impuesto1 = true;
    Settings().Impuesto2 = false;
    auto cost = std::make_unique<TRatesCost>();
    calculator = cost.get();
    editors.Costos = std::move(cost);
    editors.Lotes = NullLotEditor();
    editors.Codigos = CodigoUnicoEditor(*modules, editors);
    editors.Ofertas = OfertasEditor(*modules, editors);
  }
  void TearDown() override {
    editors.Ofertas.reset();
    editors = TProductEditors();
    EditorsTest::TearDown();
  }
  static TOfferNode Offer(const char* description, const char* price, const char* tax, const char* code = "") {
    TOfferNode n;
    n._Code = description;
    n.SinImpuesto = Curr(price);
    n.Impuesto1 = Curr(tax);
    n.Total = n.SinImpuesto + n.Impuesto1;
    n.LocalAutoCode = code;
    return n;
  }
  OffersStore& Store() { return KelvoOfertasPromocionesForm->Store(); }

  TProductEditors editors;
  TRatesCost* calculator = nullptr;
};

TEST_F(OffersHooksTest, ARateOrExemptionChangeRecomputesTheListedEntries) {
  // P0003 with a price offer of 100.00 + 16.00 and a discount, as stored.
  {
    OffersStore stored;
    stored.HasShow = true;
    TOfferNode discount = Offer("Descuento", "5", "0");
    discount.ActivePrice = 1;
    discount.Total = Curr("7");
    stored.Lines = {Offer("Promo", "100", "16"), discount};
    stored.SaveData(*modules, "P0003", TOfferTaxSource{"16%", "", true, false});
  }
  editors.Ofertas->LoadData("P0003", 0);
  ASSERT_EQ(Store().Lines.size(), 2u);
  ASSERT_TRUE(calculator->Hooks.RateText && calculator->Hooks.ChangeExento);
  EXPECT_EQ(calculator->Hooks.RateText(0), "16%");

  calculator->Rates[0] = "12%";
  calculator->Hooks.ChangeExento();
  EXPECT_EQ(calculator->Hooks.RateText(0), "12%");  // the sources read again
  EXPECT_EQ(Store().Lines[0].Impuesto1, Curr("12"));
  EXPECT_EQ(Store().Lines[0].Total, Curr("112"));
  EXPECT_EQ(Store().Lines[1].Total, Curr("7"));  // a discount is left alone

  calculator->Exempts[0] = true;
  calculator->Hooks.ChangeExento();
  EXPECT_EQ(Store().Lines[0].Impuesto1, Currency());
  EXPECT_EQ(Store().Lines[0].Total, Curr("100"));

  // The editor gone, the calculator holds no hook into it.
  editors.Ofertas.reset();
  EXPECT_FALSE(calculator->Hooks.ChangeExento);
}

TEST_F(OffersHooksTest, TheCalculatorTellsOfARateThatDiffersFromTheOffers) {
  PriceCalculatorModel model;
  int told = 0;
  model.OffersRateText = [](int tax) { return tax == 0 ? std::string("16%") : std::string(); };
  model.ChangeExento = [&] { ++told; };
  const TFieldRef rate{TCostField::MontoImpuesto1, 0};
  model.SetText(rate, "16%");
  model.FieldLeft(rate);
  const std::string held = model.Number(rate).Text;
  model.OffersRateText = [held](int tax) { return tax == 0 ? held : std::string(); };
  const int before = told;
  model.FieldLeft(rate);
  EXPECT_EQ(told, before);  // the same rate: nothing to tell
  model.SetText(rate, "12%");
  model.FieldLeft(rate);
  EXPECT_EQ(told, before + 1);
  model.ExemptClicked(0, true);
  EXPECT_EQ(told, before + 2);
}

TEST_F(OffersHooksTest, UniqueCodesAreCheckedBothWays) {
  Add(Open("SCodeBar"), [](nuxtor::TNUXTORTable& t) {
    t.FieldByName("FBARRA_CODE")->SetAsString("OTRO1");
    t.FieldByName("FBARRA_PRODUCTO")->SetAsString("P0001");
    t.FieldByName("FBARRA_TIPO")->SetAsInteger(0);
  });
  TEditorContext context;
  context.Operation = 2;
  context.Code = "P0003";
  editors.Codigos->Prepare(context);
  Store().Lines = {Offer("Promo", "1", "0", "PROMO1")};

  // From the offers window: the codes editor's rules first.
  struct Case {
    const char* code;
    const char* old_code;
    bool accepted;
    const char* warning;
  };
  for (const Case& c : std::vector<Case>{
           {"OTRO1", "", false, "El código único asociado ya existe para el producto <P0001>"},
           {"P0003", "", false, "El código único asociado ya existe para el producto <P0003>"},
           {"PROMO1", "", false, "El código único asociado ya existe para Promo"},
           {"PROMO1", "PROMO1", true, ""},  // its own line keeps it
           {"NUEVO", "", true, ""},
       }) {
    prompts.clear();
    const int index = std::string(c.old_code).empty() ? -1 : 0;
    EXPECT_EQ(Store().OkCodigoUnico(true, true, c.code, index, c.old_code), c.accepted) << c.code;
    EXPECT_EQ(prompts, c.accepted ? std::vector<std::string>{} : std::vector<std::string>{c.warning}) << c.code;
  }

  // From the codes editor: a code a listed entry holds is refused only
  // with the offers check.
  prompts.clear();
  EXPECT_FALSE(editors.Codigos->OkCodigoUnico(false, "PROMO1", true));
  EXPECT_TRUE(editors.Codigos->OkCodigoUnico(false, "PROMO1", false));
  EXPECT_TRUE(editors.Codigos->OkCodigoUnico(false, "NUEVO", true));
  EXPECT_TRUE(prompts.empty());
}

}  // namespace
