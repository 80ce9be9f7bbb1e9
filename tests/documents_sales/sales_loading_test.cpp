// Loading a stored or earlier document into a sales window, without a
// window: which documents are converted or copied, what refuses them, when
// their prices expire, and what the browser offers.
#include <gtest/gtest.h>

#include <map>

#include "core/document_kinds.h"
#include "documents/sales/sales_loading.h"

namespace {

// Exercises the decisions made before a document is loaded into a sales window, with a fake window
// that answers from preset fields and logs what it is asked. A test fills a state record, calls
// one decision and compares both the result and the log, which shows how far the checks went
// before stopping. Matching reads the header, then settles layaway deposits, customer and
// currency, and finally the warehouses. Price expiry, the browser's offer and the reprint filter
// are tested apart from it.
class TFakeLoadWindow final : public ISalesLoadWindow {
 public:
  std::map<int32_t, TCabeceraCarga> Headers;
  Currency Abonos;
  bool CustomerFound = true, SameWarehouses = true, KeyGiven = false;
  std::vector<std::string> Seen;
  // A sequence without a header gives an empty result, which stands for a document that has since
  // disappeared.
  std::optional<TCabeceraCarga> Cabecera(int32_t sequence) override {
    auto found = Headers.find(sequence);
    if (found == Headers.end()) return std::nullopt;
    return found->second;
  }
  // Logs customer and layaway, so a test sees that the deposits were looked up under the header's
  // own data.
  Currency AbonosApartado(const std::string& customer, const std::string& layaway) override {
    Seen.push_back("abonos " + customer + " " + layaway);
    return Abonos;
  }
  bool TomarCliente(const std::string& code, int32_t currency) override {
    Seen.push_back("cliente " + code + " " + std::to_string(currency));
    return CustomerFound;
  }
  bool Depositos(int32_t, int32_t) override {
    Seen.push_back("depositos");
    return SameWarehouses;
  }
  void Message(const std::string& text, TMsgDlgType) override { Seen.push_back(text); }
  void UsersMessage(int number) override { Seen.push_back("M" + std::to_string(number)); }
  bool Supervisor() override {
    Seen.push_back("KEY");
    return KeyGiven;
  }
};

// The document number is D-1 throughout; it shows up in the log when deposits are looked up.
TCabeceraCarga Header(int32_t status, int32_t kind, const char* customer = "C0001", int32_t currency = 1) {
  return TCabeceraCarga{status, kind, customer, "D-1", currency};
}

TEST(SalesLoadingTest, ConvertedOrCopiedAndWhatRefusesIt) {
  struct TCase {
    const char* name;
    int32_t window;
    bool has_items;
    const char* key_cliente;
    TCabeceraCarga header;
    bool found;  // the header exists
    int32_t moneda_operacion;
    bool manage_monedas;
    bool accepted;
    std::vector<std::string> seen;
  };
  // Compared letter by letter, including the two spaces before "abonos". The layaways' caption and
  // the window title in it come from the state set below.
  const std::string layaways = "Apartados que han recibido  abonos no pueden ser convertidos en Notas de Entrega";
  // The log separates the two ways of loading: an accepted conversion takes over the customer
  // ("cliente ...") before the warehouses are checked, whereas a copy goes straight to the
  // warehouses. That is why a copy may come from another customer than the window's, but a
  // conversion may not.
  const std::vector<TCase> cases = {
      {"open quote into an empty invoice: converted", 11, false, "", Header(4, 9), true, 1, false, true,
       {"cliente C0001 1", "depositos"}},
      {"open quote into a quote window: copied", 9, false, "", Header(4, 9), true, 1, false, true, {"depositos"}},
      {"final invoice into an invoice: copied", 11, true, "C0009", Header(1, 11), true, 1, false, true, {"depositos"}},
      {"stored invoice into an invoice with lines of the same customer", 11, true, "C0001", Header(2, 11), true, 1,
       false, true, {"cliente C0001 1", "depositos"}},
      {"a conversion for another customer", 11, true, "C0002", Header(4, 9), true, 1, false, false, {kNoConcuerdan}},
      {"a copy in another currency", 9, false, "", Header(1, 11, "C0001", 2), true, 1, true, false,
       {kMonedaDiferente}},
      {"a foreign conversion without currencies managed", 11, false, "", Header(4, 9, "C0001", 2), true, 2, false,
       false, {kNoConcuerdan}},
      {"a foreign conversion with currencies managed", 11, false, "", Header(4, 9, "C0001", 2), true, 2, true, true,
       {"cliente C0001 2", "depositos"}},
      {"a return takes a final invoice as a conversion", 12, false, "", Header(1, 11), true, 1, false, true,
       {"cliente C0001 1", "depositos"}},
      {"a delivery note refuses a layaway with deposits", 13, false, "", Header(4, 14), true, 1, false, false,
       {"abonos C0001 D-1", layaways, kNoConcuerdan}},
      {"a header gone: only the warehouses", 11, false, "", Header(4, 9), false, 1, false, true, {"depositos"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new window for each case, so neither log nor headers carry over.
    TFakeLoadWindow window;
    if (c.found) window.Headers[77] = c.header;
    // Set for each case, but it matters only where a layaway goes into a delivery note; no other
    // case looks deposits up.
    window.Abonos = Curr("150");
    TSalesLoadState state;
    state.WindowKind = c.window;
    state.HasItems = c.has_items;
    state.KeyCliente = c.key_cliente;
    state.MonedaOperacion = c.moneda_operacion;
    state.CodigoMonedaLocal = "1";
    state.ManageMonedas = c.manage_monedas;
    state.LayawaysCaption = "Apartados";
    state.WindowTitle = "Notas de Entrega";
    EXPECT_EQ(TSalesLoading(state, window).MatchTransaction(77, 1, 0), c.accepted);
    EXPECT_EQ(window.Seen, c.seen);
  }
}

TEST(SalesLoadingTest, RefusalsAfterTheMatchLoadNothing) {
  TSalesLoadState state;
  state.CodigoMonedaLocal = "1";
  state.MonedaOperacion = 1;
  TFakeLoadWindow window;
  window.Headers[77] = Header(4, 9);
  // The last question can still refuse the load, after customer and currency have matched.
  window.SameWarehouses = false;  // "No" to the warehouse question
  EXPECT_FALSE(TSalesLoading(state, window).MatchTransaction(77, 2, 0));
  window.SameWarehouses = true;
  window.CustomerFound = false;  // the customer is gone
  window.Seen.clear();
  EXPECT_FALSE(TSalesLoading(state, window).MatchTransaction(77, 1, 0));
  // The warehouses are not asked about once the customer cannot be taken.
  EXPECT_EQ(window.Seen, std::vector<std::string>{"cliente C0001 1"});
  // A layaway without deposits converts into a delivery note.
  state.WindowKind = 13;
  // Has to be set back, or the missing customer would refuse the layaway. Abonos was never set, so
  // no deposits stand in the way.
  window.CustomerFound = true;
  window.Headers[77] = Header(4, 14);
  EXPECT_TRUE(TSalesLoading(state, window).MatchTransaction(77, 1, 0));
}

TEST(SalesLoadingTest, ExpiredPricesAreRecomputedUnlessTheKeyIsGiven) {
  // A plain day number; the due dates below are counted from it, so the result does not depend on
  // the day the test runs.
  const TDateTime today = 46100;
  struct TCase {
    int32_t status;
    TDateTime due;
    bool allow_password, key;
    bool expired;
    std::vector<std::string> seen;
  };
  // Status 1 expires whatever its due date. Status 4 expires the day after: due today is still
  // good, and a due date of 0 means none. Status 2 keeps its prices even 30 days late. The key is
  // requested only for expired prices with AllowPassWord on, and giving it keeps the old prices.
  for (const TCase& c : {TCase{1, 0, false, false, true, {"M78"}}, TCase{1, 0, true, false, true, {"M78", "KEY"}},
                         TCase{1, 0, true, true, false, {"M78", "KEY"}}, TCase{4, today - 1, false, false, true, {"M78"}},
                         TCase{4, today, false, false, false, {}}, TCase{4, 0, false, false, false, {}},
                         TCase{2, today - 30, false, false, false, {}}}) {
    SCOPED_TRACE(c.status * 1000 + static_cast<int>(c.due - today) * 10 + c.allow_password * 2 + c.key);
    TSalesLoadState state;
    state.FechaSistema = today;
    state.AllowPassWord = c.allow_password;
    TFakeLoadWindow window;
    window.KeyGiven = c.key;
    EXPECT_EQ(TSalesLoading(state, window).EstaVencida(c.status, c.due), c.expired);
    EXPECT_EQ(window.Seen, c.seen);
  }
}

TEST(SalesLoadingTest, KindsAndMarksOfTheBrowser) {
  // Hides the orders' menu entry, which is why kind 10 is absent from the first offer.
  auto visible = [](const char* entry) { return std::string(entry) != "Menu_Pedidos"; };
  TDocumentBrowserRequest r;
  TSalesLoading::OpcionesDeCarga(11, true, false, {}, visible, r);
  EXPECT_EQ(r.EnabledOpt, (CheckedType{9, 11, 12, 13, 14}));
  EXPECT_EQ(r.CheckedOpt, (CheckedType{11}));
  EXPECT_EQ(r.EnabledStatus, (CheckedType{1, 2, 4}));
  EXPECT_EQ(r.CheckedStatus, (CheckedType{1}));
  // With the third argument on, the given list decides and the menu does not: kind 10 is offered
  // although its entry is hidden.
  TSalesLoading::OpcionesDeCarga(11, true, true, {9, 10, 11, 12, 13, 14}, visible, r);
  EXPECT_EQ(r.EnabledOpt, (CheckedType{9, 10, 11, 12, 13, 14}));
  // With the second argument off, the offer shrinks to the window's own kind and to stored
  // documents. The request is reused, so what the previous call enabled must be replaced.
  TSalesLoading::OpcionesDeCarga(13, false, true, {9, 10, 11, 12, 13, 14}, visible, r);
  EXPECT_EQ(r.EnabledOpt, (CheckedType{13}));
  EXPECT_EQ(r.CheckedStatus, (CheckedType{2}));
  EXPECT_FALSE(r.EnabledAll);

  CheckedType kinds, statuses;
  // Invoices and returns are reprinted from status 2, the other three kinds from status 4. Both
  // sets are reused from one pass to the next, so the exact comparison also shows that old entries
  // are dropped.
  for (const auto& [kind, status] : std::vector<std::pair<int, int>>{{11, 2}, {12, 2}, {9, 4}, {13, 4}, {14, 4}}) {
    TSalesLoading::LoadOperacionesForReprint(kind, kinds, statuses);
    EXPECT_EQ(kinds, (CheckedType{kind}));
    EXPECT_EQ(statuses, (CheckedType{status}));
  }
}

}  // namespace
