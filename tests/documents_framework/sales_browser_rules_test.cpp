// The sales browser's rules without its window: amounts in the national
// currency, numbers after their series, the ranges of the five search modes,
// and the payment lines of a 1,680-byte payment block built here byte by
// byte from the stored layout.
#include <gtest/gtest.h>

#include <cstring>

#include "core/date_time.h"
#include "core/startup/user_options.h"
#include "core/text_codec.h"
#include "documents/framework/sales_browser_rules.h"

namespace {


// Reduces a range bound to text, so integer and string key parts compare in one vector; kind 10
// becomes "10".
std::string Text(const nuxtor::Variant& value) { return value.AsString(); }

TEST(SalesBrowserRulesTest, AmountsNumbersStatusAndCaption) {
  // The last argument decides: false multiplies by the rate, 100 × 36.5 = 3650, and true returns
  // the amount untouched.
  EXPECT_EQ(TSalesBrowserRules::ConversionMoneda(Curr("100"), Curr("36.5"), false), Curr("3650"));
  EXPECT_EQ(TSalesBrowserRules::ConversionMoneda(Curr("100"), Curr("36.5"), true), Curr("100"));
  // The series letter goes in front only for kinds 11 and 12, and only when a series is in use;
  // kind 10 keeps its bare number even with the flag set.
  struct {
    int kind;
    bool has_series;
    const char* shown;
  } numbers[] = {{11, true, "A00000012"}, {12, true, "A00000012"}, {10, true, "00000012"}, {11, false, "00000012"}};
  for (const auto& c : numbers)
    EXPECT_EQ(TSalesBrowserRules::NumeroDocumento(c.kind, "00000012", "A", c.has_series), c.shown) << c.kind;

  TDocumentMenuState menu;
  menu.KindNumbers = kSalesKindItems;
  menu.Kind(10) = {true, true, true};
  menu.Transito = {true, true, true};
  EXPECT_EQ(TSalesBrowserRules::StatusNumber(menu), 4);
  EXPECT_EQ(TDocumentBrowserRules::KindNumber(menu), 10);
  // Clearing one flag of Transito while Anuladas has all of its own set moves the reported status
  // from 4 to 5.
  menu.Transito = {true, false, true};
  menu.Anuladas = {true, true, true};
  EXPECT_EQ(TSalesBrowserRules::StatusNumber(menu), 5);
  EXPECT_EQ(TSalesBrowserRules::Caption("Pedidos", 10, 5), "Información de Pedidos Anuladas");
  EXPECT_EQ(TSalesBrowserRules::Caption("Pedidos", 10, 4), "Información de Pedidos Tránsito");
  // With kind 0 and no name the caption falls back to a fixed text, although a status is still
  // passed.
  EXPECT_EQ(TSalesBrowserRules::Caption("", 0, 4), "Información sin selección");
  // "&Anuladas" comes with quotes, orders, delivery notes or layaways only.
  EXPECT_TRUE(TSalesBrowserRules::AnuladasVisible(menu, false));
  // A true second argument hides the entry even while kind 10 is checked.
  EXPECT_FALSE(TSalesBrowserRules::AnuladasVisible(menu, true));
  menu.Kind(10).Checked = false;
  menu.Kind(11).Checked = true;
  EXPECT_FALSE(TSalesBrowserRules::AnuladasVisible(menu, false));

  // The first argument is a precondition; after it, either the second argument or status 4 is
  // enough. Status 3 alone fails, and status 4 cannot make up for a false first argument.
  EXPECT_TRUE(TSalesBrowserRules::AutorizadosVisible(true, false, 4));
  EXPECT_FALSE(TSalesBrowserRules::AutorizadosVisible(true, false, 3));
  EXPECT_TRUE(TSalesBrowserRules::AutorizadosVisible(true, true, 0));
  EXPECT_FALSE(TSalesBrowserRules::AutorizadosVisible(false, true, 4));
  EXPECT_EQ(TSalesBrowserRules::TituloAutorizados("AUTORIZADOS"), "Autorizados");

  // The void's charge header costs what its composites delivered cost.
  EXPECT_EQ(TSalesBrowserRules::GetTotalCosto({}), Curr("0"));
  // The middle amount of each entry is already the cost of the whole line, so the quantities play
  // no part: 12.5 + 3.7525 = 16.2525, with all four decimals kept.
  EXPECT_EQ(TSalesBrowserRules::GetTotalCosto({{"K", Curr("2"), Curr("12.5"), Curr("2")},
                                               {"M", Curr("1"), Curr("3.7525"), Curr("1")}}),
            Curr("16.2525"));

  // The options are shared by the whole process, so they are reset before and after; values left
  // behind would reach later tests.
  ResetUserOptions();
  UserOptions().PedidosItem[22] = true;
  UserOptions().FacturaItem[22] = false;
  EXPECT_EQ(TSalesBrowserRules::ShareFlag(10), std::optional<bool>(true));
  EXPECT_EQ(TSalesBrowserRules::ShareFlag(11), std::optional<bool>(false));
  // A kind without such an option gives no value at all, which a caller can tell from an option
  // that is switched off.
  EXPECT_EQ(TSalesBrowserRules::ShareFlag(1), std::nullopt);
  ResetUserOptions();
}

// Each range starts with kind 10 and status 4. Where the search is not shared, the user number 7
// comes first, except in mode 5.
TEST(SalesBrowserRulesTest, TheRangeOfEachSearchMode) {
  // Byte FF is the highest single-byte character; placed in the upper bound, it lets an empty
  // search text cover every entry.
  const std::string ff = Win1252ToUtf8("\xFF");
  struct {
    int mode;
    bool shared;
    const char* text;
    // Modes 1 and 5 end at the first typed character, upper-cased and stepped by one: "a01" ends
    // at "B", "00000012" at "1". Mode 4 ends just behind the upper-cased text instead, so it holds
    // to one code.
    std::vector<std::string> start, end;
    const char* index;
  } cases[] = {
      {1, true, "a01", {"10", "4", "a01"}, {"10", "4", "B"}, "FTI_KEYDOCUMENTO"},
      {1, false, "a01", {"7", "10", "4", "a01"}, {"7", "10", "4", "B"}, "FTI_KEYDOCUMENTOSHARE"},
      {3, false, "", {"7", "10", "4", ""}, {"7", "10", "4", ff}, "FTI_KEYPERSONACONTACTOSHARE"},
      {4, true, "C001", {"10", "4", "C001"}, {"10", "4", "C001 "}, "FTI_KEYRESPONSABLE"},
      {4, false, "c001", {"7", "10", "4", "c001"}, {"7", "10", "4", "C001 "}, "FTI_KEYRESPONSABLESHARE"},
      {4, true, "", {"10", "4", ""}, {"10", "4", ff}, "FTI_KEYRESPONSABLE"},
      // The origin index has no per-user twin: its range is never per user.
      {5, false, "00000012", {"10", "4", "00000012"}, {"10", "4", "1"}, "FTI_KEYORIGEN"},
      {9, false, "x", {"7", "10", "4"}, {"7", "10", "4"}, nullptr},
  };
  // An unknown mode such as 9 still yields a range, limited to the leading keys with no search
  // text.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::optional<TDocumentRange> range = TSalesBrowserRules::Range(c.mode, c.shared, 10, 4, 7, 7, c.text);
    ASSERT_TRUE(range.has_value());
    std::vector<std::string> start, end;
    for (const auto& v : range->Start) start.push_back(Text(v));
    for (const auto& v : range->End) end.push_back(Text(v));
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(end, c.end);
    // Mode 9 has no index to check. For the others, UpdateIndexName has to settle on the expected
    // name from whatever IndexName returns.
    if (c.index != nullptr) {
      const std::string plain = TDocumentBrowserRules::IndexName(c.mode);
      EXPECT_EQ(TSalesBrowserRules::UpdateIndexName(plain, c.shared, c.mode), c.index);
    }
  }
  // Mode 2: from the typed date (or the start) to 31/12/6000.
  const auto dated = TSalesBrowserRules::Range(2, true, 11, 1, 0, 0, "02/03/2026");
  ASSERT_TRUE(dated.has_value());
  // Kind, status and date; the size is asserted first because the third part is read next.
  ASSERT_EQ(dated->Start.size(), 3u);
  // The date is read day first, so 02/03/2026 is 2 March.
  EXPECT_EQ(dated->Start[2].AsDateTime(), EncodeDate(2026, 3, 2));
  EXPECT_EQ(dated->End[2].AsDateTime(), EncodeDate(6000, 12, 31));
  // A text that is no date gives no range, rather than one from the start.
  EXPECT_FALSE(TSalesBrowserRules::Range(2, true, 11, 1, 0, 0, "no es fecha").has_value());
  // A shared index loses its suffix.
  EXPECT_EQ(TSalesBrowserRules::UpdateIndexName("FTI_KEYFECHASHARE", true, 2), "FTI_KEYFECHA");
}

// The stored image of one payment record, written at the layout's offsets.
void PutString(std::vector<uint8_t>& b, size_t at, const std::string& text) {
  // One length byte, then the characters without a terminator: "BCO01" at offset 4 fills bytes 4
  // to 9. The field's width is not checked here, so the texts must fit.
  b[at] = static_cast<uint8_t>(text.size());
  std::memcpy(&b[at + 1], text.data(), text.size());
}
void PutInt32(std::vector<uint8_t>& b, size_t at, int32_t v) {
  // Lowest byte first. The cast to unsigned keeps the shift free of sign bits for negative values.
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}
void PutInt64(std::vector<uint8_t>& b, size_t at, int64_t v) {
  // The same order over eight bytes: 1,000,000, which is 100.00 in ten-thousandths, starts 40 42
  // 0F.
  for (int i = 0; i < 8; ++i) b[at + i] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i));
}
void PutDouble(std::vector<uint8_t>& b, size_t at, double v) {
  uint64_t bits = 0;
  // Copies the bit pattern instead of converting the value, which would lose the fraction.
  std::memcpy(&bits, &v, 8);
  PutInt64(b, at, static_cast<int64_t>(bits));
}
// Holds just the fields these cases vary; the rest of each record stays zero.
struct TRecord {
  int32_t tipo;
  const char* banco;
  const char* moneda;
  uint8_t origen;
  double bs_viejos;
  int64_t monto_diezmilesimas;  // MontoPago x 10,000
};

TEST(SalesBrowserRulesTest, ThePaymentLinesOfAStoredBlock) {
  const TRecord records[] = {
      {0, "", "", 0, 0, 1000000},            // cash 100.00
      {1, "BCO01", "", 0, 0, 2505000},       // cheque 250.50
      {2, "BCO01", "", 0, 0, 300000},        // debit card 30.00
      {3, "1", "", 0, 0, 450000},            // credit card 45.00
      {7, "REF9", "", 1, 0, 3650000},        // user form 7: foreign currency, 365.00
      {0, "", "2", 0, 10.0, 3650000},        // cash in currency 2: 10.00 (365.00)
  };
  // Zero filling matters: records 6 to 9 are never written and must decode as unused.
  std::vector<uint8_t> blob(kFormasDePagoSize, 0);
  for (size_t r = 0; r < std::size(records); ++r) {
    // Ten records share the 1,680 bytes, 168 each, so record 5 starts at 840.
    const size_t at = r * kRegFormadePagoSize;
    const TRecord& c = records[r];
    PutInt32(blob, at + 0, c.tipo);
    PutString(blob, at + 4, c.banco);
    PutString(blob, at + 116, c.moneda);
    blob[at + 121] = c.origen;
    PutDouble(blob, at + 144, c.bs_viejos);
    PutInt64(blob, at + 152, c.monto_diezmilesimas);
  }
  // The lookups are plain functions here, so no table is needed; an empty result stands for an
  // unknown code.
  TPagoContexto context;
  context.CodigoMonedaLocal = "1";
  context.MonedaLocal = "Bolívares.";
  context.SimboloLocal = "Bs";
  context.CaptionApartados = "Apartados";
  context.HeaderMoneda = 1;
  context.HeaderMonedaPago = 1;
  context.Moneda = [](const std::string& code) -> std::optional<TMonedaVenta> {
    if (code == "2") return TMonedaVenta{"Dólares", Curr("36.5")};
    return std::nullopt;
  };
  context.Banco = [](const std::string& code) -> std::optional<std::string> {
    if (code == "BCO01") return std::string("Banco de Prueba");
    return std::nullopt;
  };
  // Card names are looked up with the same text field that holds the bank code in cheque records.
  context.Tarjeta = [](const std::string& code) -> std::optional<std::string> {
    if (code == "1") return std::string("Visa");
    return std::nullopt;
  };
  context.FormaPago = [](int32_t code) -> std::optional<TFormaPagoUsuario> {
    if (code == 7) return TFormaPagoUsuario{"Divisas", 3, "2"};
    return std::nullopt;
  };
  const std::vector<TNodoLocalFPago> lines =
      TSalesBrowserRules::LineasDePago(DecodeFormasdePago(blob), context);
  const std::string dollars = TSalesBrowserRules::FormatoMonto(Curr("365"), 2);
  EXPECT_EQ(dollars, "            365.00");
  // A cash record with its own currency shows the foreign 10 as its amount, and the local 365 (10
  // × 36.5) moves to the detail.
  struct {
    const char *monto, *origen, *moneda, *factor;
    std::string detalle;
  } expected[] = {
      {"100", "Efectivo", "Bolívares.", "1", ""},
      {"250.50", "Cheque", "Bolívares.", "1", "Banco de Prueba,BCO01"},
      {"30", "T.Débito", "Bolívares.", "1", "Banco de Prueba,BCO01"},
      {"45", "T.Crédito", "Bolívares.", "1", "Visa,1"},
      {"365", "Divisas", "Dólares", "36.5", "REF9Bs" + dollars},
      {"10", "Efectivo", "Dólares", "36.5", "Bs: " + dollars + ")"},
  };
  // The loop indexes both lists, so a wrong count has to stop the test here.
  ASSERT_EQ(lines.size(), std::size(expected));
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(lines[i].SMonto, Curr(expected[i].monto));
    EXPECT_EQ(lines[i].SOrigen, expected[i].origen);
    EXPECT_EQ(lines[i].SMoneda, expected[i].moneda);
    EXPECT_EQ(lines[i].SFactor, Curr(expected[i].factor));
    EXPECT_EQ(lines[i].SDetalle, expected[i].detalle);
  }
  // A header in a foreign currency paid in it: its lines take that currency.
  context.HeaderMoneda = context.HeaderMonedaPago = 2;
  // Record 0 is cash with no currency of its own, so the dollar name and rate can only come from
  // the header.
  const TNodoLocalFPago foreign = TSalesBrowserRules::BuildNodoPago(DecodeFormasdePago(blob)[0], context);
  EXPECT_EQ(foreign.SMoneda, "Dólares");
  EXPECT_EQ(foreign.SFactor, Curr("36.5"));
  // Ten zero records show nothing; who has a payment detail at all.
  EXPECT_TRUE(TSalesBrowserRules::LineasDePago(AFormadePago{}, context).empty());
  // Kind and status decide together: kind 11 has a payment detail at status 1 but not at 4, while
  // kind 14 has one at 4.
  struct {
    int kind, status;
    bool has;
  } kinds[] = {{9, 4, false}, {10, 4, false}, {14, 4, true}, {11, 1, true}, {11, 4, false}, {12, 1, true}};
  for (const auto& k : kinds)
    EXPECT_EQ(TSalesBrowserRules::TieneFormaPago(k.kind, k.status), k.has) << k.kind << "/" << k.status;
}

}  // namespace
