// Withholding vouchers without widgets: the withheld amounts worked out by
// hand (amount decimals 2), the candidates of the demo company's types, the
// page commands, and the voucher numbering (two processes included).
#include <gtest/gtest.h>

#include <set>

#include "core/data/data_transaction.h"
#include "core/kelvo_library.h"
#include "documents/payments/withholding_candidates.h"
#include "tests/documents_payments/payment_fixture.h"
#include "tests/support/built_tool.h"
#include "tests/support/scenario.h"

namespace {

// Demo brackets: 0-500 0 %, 501-2,000 5 %, 2,001-99,999 7 %.
TTablaRetencion DemoBrackets() {
  // Brackets not set here stay zero. The limits are whole units, so a value such as 500.5 falls
  // between the first two brackets and belongs to neither.
  TTablaRetencion t{};
  t[0] = {0, 500, Currency()};
  t[1] = {501, 2000, Curr("5")};
  t[2] = {2001, 99999, Curr("7")};
  return t;
}

// Ties the two halves of the withholding code together without a window: `candidates` works out
// what may be withheld, and `vouchers` holds the entries and pages made from it. Tests either load
// the demo company's types from the tables or build nodes by hand with Node() and Apply().
class WithholdingTest : public PaymentTest {
 protected:
  void SetUp() override {
    PaymentTest::SetUp();
    // Voucher numbers are padded with zeros to this length, which gives "00000041" for 41.
    Settings().LenDocument = 8;
    candidates = std::make_unique<WithholdingCandidates>(*modules);
    candidates->AplicarFileRetenciones = 1;
    // A constant instead of a random key, so that the key of a typed voucher can be compared.
    vouchers.RandomKey = [] { return 5000; };
    vouchers.NombreClasificacion = [this](int32_t code) -> std::optional<std::string> {
      const std::string name = candidates->NombreClasificacion(code);
      // An unknown classification yields an empty name, which is passed on as "no value" instead
      // of as a name.
      if (name.empty()) return std::nullopt;
      return name;
    };
  }
  void TearDown() override {
    candidates.reset();
    PaymentTest::TearDown();
  }
  // Changes the demo detail row of type `code` (taxpayer type 1).
  void EditDetalle(const char* code, const std::function<void(nuxtor::TNUXTORTable&)>& fill) {
    nuxtor::TNUXTORTable t;
    modules->SistemaFiles.Openfiles(t, "STipoRetencionDetalle" + Settings().EXTDATOS,
                                    Settings().DATABASEPATH + Settings().DATAPATH, &modules->SistemaFiles.qzDataBaseI,
                                    true);
    // The key is the type code plus the taxpayer type as an integer. Editing without this match
    // would change some other row.
    ASSERT_TRUE(t.FindKey({nuxtor::Variant(code), nuxtor::Variant(int32_t{1})}));
    t.Edit();
    fill(t);
    // The change goes to the table only, so candidates loaded earlier keep their old figures until
    // LoadRetencionesFromFile() is called again.
    t.Post();
    t.Close();
  }
  TNodosRetencion Node(const char* base, const char* percent, const char* sustraendo = "0", uint8_t kind = 0) {
    TNodosRetencion n;
    n.AutoCodigo = 7;
    n.Descripcion = "Prueba";
    n.BaseRetencion = Curr(base);
    n.PorcRetencion = Curr(percent);
    n.Sustraendo = Curr(sustraendo);
    n.TipoSustraendo = kind;
    // Computed last, since it needs the fields above. It also uses the UnidadTributaria and
    // FactorRetencion in force at this moment, so set those before calling, and compute again
    // after changing a field of the returned node.
    n.MontoRetenido = candidates->CalcularNodoRetencion(n);
    return n;
  }
  // Skips the tables: the given nodes become the candidate list, all checked, and are applied at
  // once.
  void Apply(std::vector<TNodosRetencion> nodes) {
    candidates->Items.clear();
    for (TNodosRetencion& n : nodes) candidates->Items.push_back({std::move(n), true});
    candidates->Enabled = true;
    candidates->AplicarRetencionesMarcadas(vouchers, false);
  }
  // The three figures belong together: the net is the withheld amount less the subtrahend, for
  // example 675 - 170 = 505.
  static void ExpectEntry(const RegistroRetencion& e, const char* sustraendo, const char* retencion,
                          const char* neto) {
    EXPECT_EQ(e.RRetencionSustraendo, Curr(sustraendo));
    EXPECT_EQ(e.RRetencion, Curr(retencion));
    EXPECT_EQ(e.Neto(), Curr(neto));
  }

  std::unique_ptr<WithholdingCandidates> candidates;
  WithholdingVoucherSet vouchers;
};

// Each case gets its percentage first and its amount second. A flat rate of "0" sends the base,
// converted to local currency and then to tax units, to the brackets.
TEST_F(WithholdingTest, WithheldAmountsWorkedOutByHand) {
  candidates->UnidadTributaria = Curr("20");
  const TTablaRetencion brackets = DemoBrackets();
  struct Case {
    const char* factor;
    const char* base;
    const char* flat;  // "0": from the brackets
    const char* sustraendo;
    uint8_t kind;
    const char* percent;
    const char* amount;
  };
  const Case cases[] = {
      // 12,345.67 × 3 % = 370.3701 − 100 = 270.3701 → 270.37.
      {"0", "12345.67", "3", "100", 0, "3", "270.37"},
      // 13,500 ÷ 20 = 675 units → 5 % = 675.00 − 8.5 × 20 = 505.00.
      {"0", "13500", "0", "8.5", 1, "5", "505"},
      // USD 500 × 3 % = 15.00 − 100 ÷ 36.50 (2.7397 → 2.74) = 12.26.
      {"36.50", "500", "3", "100", 0, "3", "12.26"},
      // USD 410.96 × 36.50 = 15,000.04 ÷ 20 = 750.00 units → 5 %: 20.548
      // − 170 ÷ 36.50 (4.6575 → 4.66) = 15.888 → 15.89.
      {"36.50", "410.96", "0", "8.5", 1, "5", "15.89"},
      // 10,010 ÷ 20 = 500.5 units lies between two brackets: 0 %.
      {"0", "10010", "0", "0", 0, "0", "0"},
      // 10,000 ÷ 20 = 500 units: the first bracket, 0 %.
      {"0", "10000", "0", "0", 0, "0", "0"},
      // A subtrahend above base × % gives 0, never less.
      {"0", "1000", "3", "31", 0, "3", "0"},
      // 2 units of 20 less: 1,000 × 3 % = 30 − 40 → 0.
      {"0", "1000", "3", "2", 1, "3", "0"},
      // Subtrahend of an unknown kind subtracts nothing.
      {"0", "1000", "3", "5", 2, "3", "30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " factor " + c.factor);
    // Set before Node(), because the factor takes part in the percentage, the subtrahend and the
    // amount.
    candidates->FactorRetencion = Curr(c.factor);
    TNodosRetencion n = Node(c.base, "0", c.sustraendo, c.kind);
    // The node was built with 0 %, so its stored amount is of no use here; the percentage is
    // filled in and the amount computed again below.
    n.PorcRetencion = candidates->BuscarPorcentaje(Curr(c.flat), n.BaseRetencion, brackets);
    EXPECT_EQ(n.PorcRetencion, Curr(c.percent));
    EXPECT_EQ(candidates->CalcularNodoRetencion(n), Curr(c.amount));
  }
  // Subtrahend of 2 units at 50: 100; with a factor of 4: 25.
  candidates->UnidadTributaria = Curr("50");
  candidates->FactorRetencion = Currency();
  EXPECT_EQ(candidates->SustraendoNodo(Node("1", "0", "2", 1)), Curr("100"));
  candidates->FactorRetencion = Curr("4");
  EXPECT_EQ(candidates->SustraendoNodo(Node("1", "0", "2", 1)), Curr("25"));
  // No tax unit: 0 units, only a bracket holding 0 applies.
  candidates->UnidadTributaria = Currency();
  candidates->FactorRetencion = Currency();
  TTablaRetencion from_zero{};
  from_zero[0] = {0, 10, Curr("2")};
  EXPECT_EQ(candidates->BuscarPorcentaje(Currency(), Curr("99999"), from_zero), Curr("2"));
  // With the demo brackets 0 units does find a bracket, the first one, whose rate is 0 %.
  EXPECT_EQ(candidates->BuscarPorcentaje(Currency(), Curr("99999"), brackets), Currency());
}

// The base has to exceed MontoMayorA; reaching it is not enough. The comparison is made in local
// currency, but the withheld amount stays in the document's: USD 30 at 3 % gives 0.90.
TEST_F(WithholdingTest, ThresholdIsMetToTheCentAndInLocalCurrency) {
  candidates->UnidadTributaria = Curr("20");
  TNodosRetencion n = Node("1000", "3");
  // Node() leaves the threshold unset, so the amount is computed again after it is given.
  n.MontoMayorA = Curr("1000");
  EXPECT_EQ(candidates->CalcularNodoRetencion(n), Currency()) << "equal to the threshold";
  n.BaseRetencion = Curr("1000.01");
  EXPECT_EQ(candidates->CalcularNodoRetencion(n), Curr("30")) << "30.0003";
  // USD 30 at 36.50 is 1,095 local: above a threshold of 1,000.
  candidates->FactorRetencion = Curr("36.50");
  n.BaseRetencion = Curr("30");
  EXPECT_EQ(candidates->CalcularNodoRetencion(n), Curr("0.9"));
  n.BaseRetencion = Curr("27.39");  // 999.7350 local
  EXPECT_EQ(candidates->CalcularNodoRetencion(n), Currency());
}

// Each bracket takes 16 bytes, so the 96 bytes hold six of them. The hand-made bytes fix the
// stored layout; a writer and a reader that changed together would still pass a plain round trip.
TEST_F(WithholdingTest, BracketTableReadsFieldByField) {
  const std::vector<uint8_t> image = WriteTablaRetencion(DemoBrackets());
  ASSERT_EQ(image.size(), 96u);
  // A hand-made image: bracket 2 at offset 16, 501 = F5 01, 2,000 = D0 07,
  // 5.0 = 00 .. 00 14 40.
  const std::vector<uint8_t> second = {0xF5, 0x01, 0, 0, 0xD0, 0x07, 0, 0, 0, 0, 0, 0, 0, 0, 0x14, 0x40};
  EXPECT_TRUE(std::equal(second.begin(), second.end(), image.begin() + 16));
  const TTablaRetencion back = ReadTablaRetencion(image);
  EXPECT_EQ(back[2].UnidadIni, 2001);
  EXPECT_EQ(back[2].UnidadFin, 99999);
  EXPECT_EQ(back[2].MtoRetencion, Curr("7"));
  // 20 bytes hold the first bracket and just the first four bytes of the second, enough for its
  // lower limit. A short image is read as far as it goes.
  EXPECT_EQ(ReadTablaRetencion(std::span<const uint8_t>(image.data(), 20))[1].UnidadIni, 501) << "short BLOB";
}

// Follows the demo types from the tables to a voucher entry: loading, marking by code, totalling
// and applying. The base and AplicarFileRetenciones have to be set before loading.
TEST_F(WithholdingTest, DemoTypesBecomeCandidatesAndEntries) {
  // The figures below depend on this unit, so the test stops here if the demo data differ.
  ASSERT_EQ(candidates->UnidadTributaria, Curr("20")) << "the demo's tax unit";
  // A type whose code is not a whole number is skipped.
  WriteRow("STipoRetencion", [](nuxtor::TNUXTORTable& t) {
    Set(t, "FRET_CODIGO", "X1");
    Set(t, "FRET_DESCRIPCION", "Sin código");
  });
  // The odd type gets a detail row as well, so that it is left out because of its code and not for
  // want of a detail.
  WriteRow("STipoRetencionDetalle", [](nuxtor::TNUXTORTable& t) {
    Set(t, "FRET_CODIGO", "X1");
    t.FieldByName("FRETD_TIPOPERSONA")->SetAsInteger(1);
    t.FieldByName("FRETD_PORCENTAJE")->SetAsCurrency(Curr("1"));
  });
  candidates->RealBaseRetencion = Curr("15000");
  EXPECT_TRUE(candidates->NoExistenRetencionesGeneradas());
  ASSERT_TRUE(candidates->LoadRetencionesFromFile(vouchers));
  ASSERT_EQ(candidates->Items.size(), 2u);
  const TNodosRetencion& honorarios = candidates->Items[0].Node;
  EXPECT_EQ(honorarios.Descripcion, "Honorarios");
  EXPECT_EQ(honorarios.BaseRetencion, Curr("15000"));
  // A flat 3 % of 15,000.
  EXPECT_EQ(honorarios.MontoRetenido, Curr("450"));
  const TNodosRetencion& servicios = candidates->Items[1].Node;
  EXPECT_EQ(servicios.BaseRetencion, Curr("13500")) << "90 % of the base";
  EXPECT_EQ(servicios.PorcRetencion, Curr("5"));
  // 13,500 / 20 = 675 units, which lies in the 5 % bracket: 675.00, less 8.5 units of 20 (170),
  // leaves 505.
  EXPECT_EQ(servicios.MontoRetenido, Curr("505"));
  // Marking by type code also leaves the other candidates unchecked, so the total counts the
  // second one alone.
  candidates->MarcarRetenciones("2");
  EXPECT_FALSE(candidates->Items[0].Checked);
  EXPECT_TRUE(candidates->Items[1].Checked);
  EXPECT_EQ(candidates->CheckTotal(), Curr("505"));
  candidates->AplicarRetencionesMarcadas(vouchers, false);
  // Entries are filled from the start in the order of the checked candidates: the second candidate
  // becomes entry 0.
  const RegistroRetencion& e = vouchers.SourceArray[0];
  ExpectEntry(e, "170", "675", "505");
  EXPECT_EQ(e.RAutoIncRetencion, 2);
  EXPECT_EQ(e.RRetencionBase, Curr("13500"));
  EXPECT_EQ(e.RRetencionMontoPorc, Curr("5"));
  EXPECT_TRUE(e.RRetencionPorc);
  EXPECT_EQ(e.RDetReten[0], "SER-Servicios");
  EXPECT_EQ(e.RCodClasReten, 1);
  EXPECT_EQ(e.RDescripClasReten, "General");
  EXPECT_FALSE(e.RLoadFromFileCXC);
  EXPECT_EQ(vouchers.PageCount(), 1);
  EXPECT_TRUE(vouchers.AnularEnabled);
  EXPECT_EQ(TrimI(vouchers.TotalRetText, false, '\0'), "505.00");

  // Another taxpayer type has no detail rows: nothing loads, the old list
  // stays, disabled.
  candidates->AplicarFileRetenciones = 2;
  // After a failed load the list still holds the former candidates. The returned value and Enabled
  // tell that they are not current; a test for an empty list would not.
  EXPECT_FALSE(candidates->LoadRetencionesFromFile(vouchers));
  EXPECT_FALSE(candidates->Enabled);
  EXPECT_EQ(candidates->Items.size(), 2u);
}

// Changes the demo type in its table and loads it again each time. At first 12,345.67 × 3 % =
// 370.37, less 100, gives 270.37.
TEST_F(WithholdingTest, FlatRateEntryAndShareOfTheBase) {
  candidates->RealBaseRetencion = Curr("12345.67");
  EditDetalle("1", [](nuxtor::TNUXTORTable& t) {
    t.FieldByName("FRETD_SUSTRAENDO")->SetAsCurrency(Curr("100"));
    t.FieldByName("FRETD_TIPOSUSTRAENDO")->SetAsInteger(0);
  });
  ASSERT_TRUE(candidates->LoadRetencionesFromFile(vouchers));
  candidates->MarcarRetenciones("1");
  candidates->AplicarRetencionesMarcadas(vouchers, false);
  ExpectEntry(vouchers.SourceArray[0], "100", "370.37", "270.37");
  EXPECT_TRUE(vouchers.SourceArray[0].RLoadFromFileCXC);

  // FRETD_BASE 50 halves the base; 0 leaves nothing to withhold.
  struct Share {
    const char* percent;
    const char* base;
    const char* amount;
  };
  // At 50 % the base is 6,172.835, kept with its third decimal; 3 % of it is 185.185, less 100,
  // gives 85.19. At 0 % the subtrahend exceeds the amount and the result is 0, not -100.
  for (const Share& s : {Share{"50", "6172.835", "85.19"}, Share{"0", "0", "0"}, Share{"100", "12345.67", "270.37"}}) {
    EditDetalle("1", [&](nuxtor::TNUXTORTable& t) { t.FieldByName("FRETD_BASE")->SetAsCurrency(Curr(s.percent)); });
    ASSERT_TRUE(candidates->LoadRetencionesFromFile(vouchers));
    EXPECT_EQ(candidates->Items[0].Node.BaseRetencion, Curr(s.base)) << s.percent;
    EXPECT_EQ(candidates->Items[0].Node.MontoRetenido, Curr(s.amount)) << s.percent;
  }
  // The base-0 candidate cannot be applied.
  EditDetalle("1", [](nuxtor::TNUXTORTable& t) { t.FieldByName("FRETD_BASE")->SetAsCurrency(Currency()); });
  ASSERT_TRUE(candidates->LoadRetencionesFromFile(vouchers));
  EXPECT_TRUE(candidates->Items[0].Checked) << "checked: entry 0 came from type 1";
  candidates->AplicarRetencionesMarcadas(vouchers, false);
  // Applying again replaces the earlier entry: the 370.37 from the start of the test must be gone,
  // although the new candidate itself adds nothing.
  EXPECT_EQ(vouchers.SourceArray[0].RRetencion, Currency());
  EXPECT_EQ(vouchers.TotalEnRetenciones(), Currency());
}

// The brackets are looked up in local currency, but the entry stays in the document's: 410.96 × 5
// % = 20.548, stored as 20.55, less 170 / 36.50 = 4.66, leaves 15.89.
TEST_F(WithholdingTest, ForeignDocumentMeetsTheBracketsInLocalCurrency) {
  candidates->FactorRetencion = Curr("36.50");
  candidates->RealBaseRetencion = Curr("456.6222");  // × 90 % = 410.96
  ASSERT_TRUE(candidates->LoadRetencionesFromFile(vouchers));
  const TNodosRetencion& servicios = candidates->Items[1].Node;
  EXPECT_EQ(servicios.BaseRetencion, Curr("410.96"));
  EXPECT_EQ(servicios.PorcRetencion, Curr("5"));
  EXPECT_EQ(servicios.MontoRetenido, Curr("15.89"));
  candidates->MarcarRetenciones("2");
  candidates->AplicarRetencionesMarcadas(vouchers, false);
  ExpectEntry(vouchers.SourceArray[0], "4.66", "20.55", "15.89");
}

// Eleven candidates are checked, but the first has nothing to withhold, so the remaining ten take
// the ten entries, numbered as pages without a gap.
TEST_F(WithholdingTest, ElevenCheckedCandidatesFillTenEntries) {
  std::vector<TNodosRetencion> nodes;
  for (int i = 0; i < 11; ++i) {
    nodes.push_back(Node("100", "1"));
    // A different code for each node, so that the entries show which candidate each one came from.
    nodes.back().AutoCodigo = i + 1;
  }
  nodes[0].MontoRetenido = Currency();  // not applied: the others move up
  Apply(nodes);
  ASSERT_EQ(vouchers.PageCount(), 10);
  EXPECT_EQ(vouchers.Pages[1], "Retención 2");
  EXPECT_EQ(vouchers.Pages[9], "Retención 10");
  EXPECT_EQ(vouchers.SourceArray[0].RAutoIncRetencion, 2);
  EXPECT_EQ(vouchers.SourceArray[9].RAutoIncRetencion, 11);
  EXPECT_TRUE(vouchers.TabsVisible);
  // The last page filled is the one left open.
  EXPECT_EQ(vouchers.ActivePage, 9);
  EXPECT_EQ(vouchers.TotalEnRetenciones(), Curr("10"));
}

// Text ending in % is taken as a share of the base, other text as an amount. 10 % of 1,234.56 is
// 123.456, rounded to 123.46. Where the input goes over the limit, the focus is to stay in the
// field.
TEST_F(WithholdingTest, AmountFieldTakesAnAmountOrAPercentage) {
  struct Case {
    const char* text;
    const char* base;
    bool keep_focus;
    bool percent;
    const char* amount;
  };
  // The two excesses end differently: above 100 % the amount becomes 0, while an amount above the
  // base is cut to the base. 1000.004 passes unchanged, as it is over by less than a cent.
  const Case cases[] = {
      {"150%", "1000", true, false, "0"},        {"10%", "1234.56", false, true, "123.46"},
      {"1500", "1000", true, false, "1000"},     {"1000.004", "1000", false, false, "1000.004"},
      {"0%", "1000", false, true, "0"},          {"100%", "1000", false, true, "1000"},
  };
  for (const Case& c : cases) {
    const TMontoDcto r = MontoDctoExit(c.text, Curr(c.base));
    EXPECT_TRUE(r.Converted) << c.text;
    EXPECT_EQ(r.KeepFocus, c.keep_focus) << c.text;
    EXPECT_EQ(r.EsPorcentaje, c.percent) << c.text;
    EXPECT_EQ(r.Monto, Curr(c.amount)) << c.text;
  }
  EXPECT_FALSE(MontoDctoExit("abc", Curr("10")).Converted);
  // The discount dialog's base: the paid amount without its tax.
  EXPECT_EQ(RealMontoCancelado(Curr("1160"), Curr("16")), Curr("1000"));
  EXPECT_EQ(MontoDctoExit("10%", RealMontoCancelado(Curr("1160"), Curr("16"))).Monto, Curr("100"));
  // 1,000 / 1.12 = 892.8571 is kept with four decimals, and 10 % of it, 89.2857, is rounded to
  // cents afterwards. With no tax rate the paid amount is itself the base.
  EXPECT_EQ(RealMontoCancelado(Curr("1000"), Curr("12")), Curr("892.8571"));
  EXPECT_EQ(MontoDctoExit("10%", RealMontoCancelado(Curr("1000"), Curr("12"))).Monto, Curr("89.29"));
  EXPECT_EQ(RealMontoCancelado(Curr("1000"), Currency()), Curr("1000"));
}

// The panel is the clerk's working copy of one entry. Changing the page or adding one first stores
// the panel in SourceArray and then shows the other entry, so edits reach the entries at that
// moment.
TEST_F(WithholdingTest, PagesKeepTheirEntries) {
  vouchers.BasePrincipal = Curr("1000");
  // The source gives the same 41 at each call, so the 42 shown for page 2 has to come from the
  // page's position.
  vouchers.BuscarNumeroRetencion = [] { return 41; };
  vouchers.InicializarPaginaRetencion();
  EXPECT_EQ(vouchers.Panel.Numero, "00000041") << "preview number";
  EXPECT_EQ(vouchers.Panel.Base, Curr("1000"));
  // Page 1: 10 % with a two-line detail.
  EXPECT_FALSE(vouchers.MontoExit("10%"));
  vouchers.Panel.Memo = {"Primera", "Segunda"};
  ASSERT_TRUE(vouchers.Nueva());
  EXPECT_EQ(vouchers.PageCount(), 2);
  EXPECT_EQ(vouchers.Panel.Numero, "00000042") << "the preview of page 2, nothing drawn";
  EXPECT_EQ(vouchers.SourceArray[0].RNumeroRetencion, "") << "a preview is not the voucher's number";
  // Page 2: a negative total is refused; the page stays.
  vouchers.MontoExit("50");
  vouchers.Panel.Sustraendo = Curr("60");
  prompts.clear();
  // 50 - 60 would be a net of -10. The move is refused with a message, and the clerk stays on the
  // page to correct it.
  EXPECT_FALSE(vouchers.CambiarPagina(0));
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0], "No se pueden registrar transacciones con montos negativos");
  EXPECT_EQ(vouchers.ActivePage, 1);
  vouchers.Panel.Sustraendo = Curr("10");
  // With the subtrahend lowered to 10 the page is worth 40, which is its part in the total below.
  ASSERT_TRUE(vouchers.Nueva());
  vouchers.MontoExit("30");
  ASSERT_TRUE(vouchers.CambiarPagina(0));
  EXPECT_EQ(vouchers.Panel.Monto, Curr("100"));
  EXPECT_EQ(vouchers.Panel.Memo, (std::vector<std::string>{"Primera", "Segunda"}));
  EXPECT_EQ(vouchers.SourceArray[0].RAutoIncRetencion, 5000) << "a typed voucher's random key";
  // An emptied detail line is emptied in the entry too.
  vouchers.Panel.Memo = {"Primera"};
  ASSERT_TRUE(vouchers.CambiarPagina(2));
  EXPECT_EQ(vouchers.SourceArray[0].RDetReten[1], "");
  EXPECT_EQ(vouchers.TotalEnRetenciones(), Curr("170")) << "100 + 40 + 30";

  // Deleting page 2 of three: pages show entries 0 and 2, entry 2 cleared.
  ASSERT_TRUE(vouchers.CambiarPagina(1));
  // Deletes the open page, here the middle one. Later entries move up by one, and the place left
  // at the end is cleared so that it does not count twice in the total.
  vouchers.Borrar();
  EXPECT_EQ(vouchers.PageCount(), 2);
  EXPECT_EQ(vouchers.ActivePage, 0);
  EXPECT_EQ(vouchers.SourceArray[1].RRetencion, Curr("30"));
  EXPECT_EQ(vouchers.SourceArray[2].RRetencion, Currency());
  // The page is set directly, not through CambiarPagina(), so nothing is stored or loaded before
  // the deletion is tried.
  vouchers.ActivePage = 0;
  vouchers.Borrar();
  EXPECT_EQ(vouchers.PageCount(), 2) << "page 0 is never deleted";

  // Nine pages: "&Nueva" warns.
  ASSERT_TRUE(vouchers.CambiarPagina(1));
  while (vouchers.PageCount() < 9) {
    vouchers.MontoExit("1");
    ASSERT_TRUE(vouchers.Nueva());
  }
  vouchers.MontoExit("1");
  prompts.clear();
  // True is returned although no page was added. Whoever needs to know whether there is a new page
  // has to compare PageCount().
  EXPECT_TRUE(vouchers.Nueva());
  EXPECT_EQ(vouchers.PageCount(), 9);
  EXPECT_EQ(prompts, (std::vector<std::string>{"No es posible generar una nueva retención."}));

  // Leaves one empty page, not none, and clears the panel along with the entries.
  vouchers.AnularRetenciones();
  EXPECT_EQ(vouchers.PageCount(), 1);
  EXPECT_EQ(vouchers.TotalEnRetenciones(), Currency());
  EXPECT_FALSE(vouchers.AnularEnabled);
  EXPECT_EQ(vouchers.Panel.Monto, Currency());
}

// ---- Numbering.

class WithholdingNumberingTest : public WithholdingTest {
 protected:
  void SetCounters(int32_t cxc, int32_t cxp, bool active) {
    WriteRow(
        "STipoRetencion",
        [&](nuxtor::TNUXTORTable& t) {
          t.FieldByName("FRET_CORRELATIVO")->SetAsInteger(cxc);
          t.FieldByName("FRET_CORRELATIVOCXP")->SetAsInteger(cxp);
          t.FieldByName("FRET_ACTIVARCORRELATIVO")->SetAsBoolean(active);
        },
        true);
  }
  // Opens its own table on each call and reads the first row, so the value comes from the stored
  // data and not from a table the module already has open.
  int32_t Stored(const char* field) {
    nuxtor::TNUXTORTable t;
    modules->SistemaFiles.Openfiles(t, "STipoRetencion" + Settings().EXTDATOS,
                                    Settings().DATABASEPATH + Settings().DATAPATH, &modules->SistemaFiles.qzDataBaseI,
                                    true);
    t.First();
    const int32_t value = t.FieldByName(field)->AsInteger();
    t.Close();
    return value;
  }
  static RegistroRetencion Honorarios() {
    RegistroRetencion e;
    // The entry's key is what leads to the type's row and so to its counter.
    e.RAutoIncRetencion = 1;
    return e;
  }
};

// The counter holds the next number to give out: drawing returns 41 and stores 42. The last
// argument is a suffix to the counter's field name, so "CXP" draws from the second counter and
// leaves the first alone.
TEST_F(WithholdingNumberingTest, DrawsUnderTheRowAndGivesBackOnRollback) {
  SetCounters(41, 7, true);
  WithholdingNumbering numbering(*modules);
  EXPECT_EQ(numbering.UpdateCorrelativoRetencion(true, "PENDIENTE", Honorarios(), ""), "00000041");
  EXPECT_EQ(Stored("FRET_CORRELATIVO"), 42);
  int exit_code = -1;
  // The row is read once more by a separate program, so the new value has to be in the file and
  // not just in this process.
  const std::string found = kelvo_test::RunNxtool(
      "find " + kelvo_test::ShellQuote(folder + "/Empre001/Data") + " STipoRetencion Primary 1", exit_code);
  EXPECT_EQ(exit_code, 0) << found;
  EXPECT_NE(found.find("42"), std::string::npos) << found;

  EXPECT_EQ(numbering.UpdateCorrelativoRetencion(true, "", Honorarios(), "CXP"), "00000007");
  EXPECT_EQ(Stored("FRET_CORRELATIVOCXP"), 8);
  // Numbering off, or a type without a row: the default, nothing drawn.
  EXPECT_EQ(numbering.UpdateCorrelativoRetencion(false, "PENDIENTE", Honorarios(), ""), "PENDIENTE");
  EXPECT_EQ(numbering.UpdateCorrelativoRetencion(false, "", Honorarios(), "CXP"), "");
  RegistroRetencion typed;
  // No type has this key, as with a voucher typed by hand, so the default text comes back and the
  // counter stays at 42.
  typed.RAutoIncRetencion = 123456;
  EXPECT_EQ(numbering.UpdateCorrelativoRetencion(true, "PENDIENTE", typed, ""), "PENDIENTE");
  EXPECT_EQ(Stored("FRET_CORRELATIVO"), 42);

  // Inside a posting's transaction: rolled back, the number comes back; the
  // module's order is kept.
  TProveedoresFiles& proveedores = modules->ProveedoresFiles;
  proveedores.ProveedoresOpenFiles(false);
  // A different order is chosen on purpose: the draw looks up its row by key and must put this
  // order back, after success as well as after an error.
  proveedores.FP_RETENCIONESTIPO.SetIndexName("FRET_KEYDESCRIPCION");
  {
    // The transaction covers the type table, so the rollback also undoes the step from 42 to 43
    // and the number can be drawn again.
    TDataTransaction transaction(modules->SistemaFiles.qzDataBaseI, {&proveedores.FP_RETENCIONESTIPO});
    EXPECT_EQ(numbering.UpdateCorrelativoRetencion(true, "PENDIENTE", Honorarios(), ""), "00000042");
    transaction.Rollback();
  }
  EXPECT_EQ(proveedores.FP_RETENCIONESTIPO.IndexName(), "FRET_KEYDESCRIPCION");
  EXPECT_EQ(Stored("FRET_CORRELATIVO"), 42);
  // A counter that does not exist: the engine's error, order restored.
  EXPECT_ANY_THROW(numbering.UpdateCorrelativoRetencion(true, "", Honorarios(), "XYZ"));
  EXPECT_EQ(proveedores.FP_RETENCIONESTIPO.IndexName(), "FRET_KEYDESCRIPCION");
  proveedores.ProveedoresCloseFiles();
}

// Runs in a process of its own with the company folder and a count as arguments. No fixture is at
// work there, so it sets up the settings, the message handler and the modules itself.
KELVO_SCENARIO(draw_withholding_numbers) {
  ResetSettings();
  UseCompany(args.at(0));
  // Generous retries with short waits, because the other process keeps taking the same row.
  Settings()._MAXRETRYCOUNT = 200;
  Settings()._MAXWAITTIME = 20;
  Settings().LenDocument = 8;
  // Messages are answered at once, so no dialog can stop a process that nobody is watching.
  SetMessageDlgHandler([](const std::string&, TMsgDlgType, TMsgDlgButtons) { return mrOk; });
  TRecordingTerminator terminator;
  auto modules = std::make_unique<TKelvoDataModules>(terminator);
  modules->SistemaFiles.InitConexionesDatos(false);
  TProveedoresFiles& proveedores = modules->ProveedoresFiles;
  proveedores.ProveedoresOpenFiles(false);
  WithholdingNumbering numbering(*modules);
  RegistroRetencion entry;
  entry.RAutoIncRetencion = 1;
  // Waits for the parent's line with everything already open, so that both processes begin drawing
  // at nearly the same time.
  kelvo_test::ScenarioWait();
  const int count = std::stoi(args.at(1));
  std::string numbers;
  // The counter moves on only after a commit, so a failed attempt is repeated and the process
  // still delivers the full count.
  for (int i = 0; i < count;) {
    try {
      TDataTransaction transaction(modules->SistemaFiles.qzDataBaseI, {&proveedores.FP_RETENCIONESTIPO});
      const std::string number = numbering.UpdateCorrelativoRetencion(true, "PENDIENTE", entry, "");
      transaction.Commit();
      // Noted only after the commit. A number from an attempt that failed may be drawn again and
      // would otherwise be reported twice.
      numbers += number + " ";
      ++i;
    } catch (const nuxtor::EDatabaseError&) {
      // The counter was held past the retries: drawn again, as a clerk would.
    }
  }
  // All numbers go out on one line, since the parent reads a single line from each process.
  kelvo_test::ScenarioSay(numbers);
  proveedores.ProveedoresCloseFiles();
  return 0;
}

// Two processes draw 200 numbers each from one counter that starts at 41. Together they must get
// 41 to 440, each number once, and leave 441 as the next.
TEST_F(WithholdingNumberingTest, TwoProcessesDrawDistinctNumbers) {
  SetCounters(41, 1, true);
  // The parent lets go of its own modules while the others work, and creates them again below to
  // read the final counter.
  modules.reset();
  kelvo_test::ScenarioProcess first("draw_withholding_numbers", {folder, "200"});
  kelvo_test::ScenarioProcess second("draw_withholding_numbers", {folder, "200"});
  first.SendLine("go");
  second.SendLine("go");
  std::set<std::string> numbers;
  for (kelvo_test::ScenarioProcess* child : {&first, &second}) {
    std::istringstream said(child->ReadLine());
    // Inserting a number that is already in the set reports false, so a double draw fails here
    // with the number named.
    for (std::string n; said >> n;) EXPECT_TRUE(numbers.insert(n).second) << "drawn twice: " << n;
  }
  EXPECT_EQ(first.Wait(), 0);
  EXPECT_EQ(second.Wait(), 0);
  EXPECT_EQ(numbers.size(), 400u);
  // The numbers have equal length, so their order as text is their order as numbers. With 400
  // different ones, first and last being 41 and 440 also proves that none was skipped.
  EXPECT_EQ(*numbers.begin(), "00000041");
  EXPECT_EQ(*numbers.rbegin(), "00000440");
  CreateModules();
  EXPECT_EQ(Stored("FRET_CORRELATIVO"), 441);
}

}  // namespace
