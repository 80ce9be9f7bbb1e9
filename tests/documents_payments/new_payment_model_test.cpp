// The newer payment window's rules without widgets, on a copied demo
// company: amount decimals 2, the dollar slot at 36.50 ("Divisas" pays in
// it), the second slot empty; amounts worked out by hand.
#include <gtest/gtest.h>

#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "documents/payments/new_payment_model.h"
#include "tests/documents_payments/new_payment_fixture.h"

namespace {

// Drives NewPaymentModel through the calls and fields a window would use, then checks the labels,
// payment lines and dialogs that result. Table rows and station flags that decide which kinds are
// offered must be in place before Open builds the buttons. Pay takes one entry from currency slot
// to kind to amount to Incluir, and Siguiente then finishes the payment or turns to handing out
// change. The optional configure hook adjusts the model inside Open before it loads. Dialog texts
// and types pile up over a whole test, so tests clear the texts or look at the last one.
class NewPaymentTest : public NewPaymentFixture {
 protected:
  // The model was built on the base fixture's modules, so it must go before the base tears them
  // down. The format settings are reset here too because a failed ASSERT leaves a test at once,
  // possibly with a comma still set as decimal separator.
  void TearDown() override {
    model.reset();
    ResetFormatSettings();
    NewPaymentFixture::TearDown();
  }
  // Only index 0 of the currency arrays is filled, which leaves the second currency empty. Index 0
  // here is slot 1 for ActivePago and Pay, since their slot 0 is the local currency. The factor is
  // local money per dollar, so 2 dollars are worth 73.00.
  static TPagosFormRecord Record(const char* total) {
    TPagosFormRecord r;
    r.MontoOperacion = Curr(total);
    r.MonedaOrigenFact = "1";
    r.CodeMonedaPago[0] = "2";
    r.MonedaCaption[0] = "Dólares";
    r.MonedaSimbolo[0] = "US$";
    r.MonedaFactor[0] = Curr("36.50");
    return r;
  }
  // The calling order of the totals windows.
  NewPaymentModel& Open(const TPagosFormRecord& record, Currency apartados = Currency()) {
    // The assignment destroys the previous model, so a reference returned by an earlier Open is
    // valid only until the next one.
    model = std::make_unique<NewPaymentModel>(*modules);
    model->CodigoMonedaOrigen = record.MonedaOrigenFact;
    model->KeyCliente = "C0001";
    model->MonedaCliente = "1";
    // The hook runs after the customer defaults, so it can replace them (one test switches to
    // customer C0003), and before FormCreate, so that the loading steps below already see its
    // values.
    if (configure) configure(*model);
    model->FormCreate();
    model->InitLookUps();
    model->BuildPanelBotones("1011");
    model->InitPanelesPago(false, record, Currency());
    // A deposit above zero becomes a payment line of its own here; the default of zero adds none.
    model->LoadFormasPago(apartados);
    return *model;
  }
  NewPaymentModel& Open(const char* total) { return Open(Record(total)); }
  // Presses the kind captioned `name` (without its function key).
  static void Kind(NewPaymentModel& m, const std::string& name) {
    // The group belongs to the slot in use, so ActivePago must have chosen the slot first.
    const std::vector<TBotonPago>& buttons = m.GrupoActivo().Buttons;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      const std::string& c = buttons[i].Caption;
      // A button's function key depends on its position, and late buttons have no key at all, so
      // both "F2-Divisas" and a bare "Divisas" must match. The dash in the suffix stops a longer
      // caption that merely ends in the same word from matching.
      if (c == name || (c.size() > name.size() && c.ends_with("-" + name))) {
        m.ClickPagoBolivares(static_cast<int>(i));
        return;
      }
    }
    // The failure is recorded without stopping the test, and no kind is pressed, so a later check
    // may fail as a consequence.
    ADD_FAILURE() << "no kind " << name;
  }
  // Pays one line. The slot is opened only when another page or slot is showing, which lets
  // repeated payments stay on the page. The amount has to be set after the kind, because both
  // opening a slot and choosing a kind can write a proposed amount into MontoText.
  static void Pay(NewPaymentModel& m, int slot, const std::string& kind, const char* amount) {
    if (m.Pagina != TabBolivares || m.Slot != slot) m.ActivePago(slot);
    Kind(m, kind);
    m.MontoText = amount;
    m.Incluir();
  }
  // Returns the captions in button order with their function keys, so a comparison checks order
  // and key numbering together.
  static std::vector<std::string> Captions(const TGrupoPago& group) {
    std::vector<std::string> captions;
    for (const TBotonPago& b : group.Buttons) captions.push_back(b.Caption);
    return captions;
  }
  // Adds a kind to the table of payment kinds. With the defaults it has no currency and no factor
  // of its own. A model that is already open keeps its buttons, so the tests call this before
  // Open.
  void AddFormaPago(const std::string& code, const std::string& name, int origin, const std::string& moneda = "",
                    int modo = 0, const char* factor = "0") {
    WriteRow("SFormasPago", [&](nuxtor::TNUXTORTable& t) {
      Set(t, "PG_CODE", code);
      Set(t, "PG_DESCRIPCION", name);
      t.FieldByName("PG_ORIGENPAGO")->SetAsInteger(origin);
      Set(t, "PG_MONEDA", moneda);
      t.FieldByName("PG_MONEDAMODO")->SetAsInteger(modo);
      t.FieldByName("PG_MONEDAFACTOR")->SetAsCurrency(Curr(factor));
      t.FieldByName("PG_PUNTOVENTA")->SetAsBoolean(true);
      t.FieldByName("PG_USUARIO")->SetAsBoolean(true);
    });
  }
  std::unique_ptr<NewPaymentModel> model;
  std::function<void(NewPaymentModel&)> configure;
};

TEST_F(NewPaymentTest, DollarsPaidWithoutSnapping) {
  NewPaymentModel& m = Open("100");
  EXPECT_EQ(m.LabelBolivares, "100.00");
  EXPECT_EQ(m.L_Dolares, "2.74") << "100 / 36.50 = 2.7397";
  EXPECT_EQ(m.CaptionMonedas[1], "F3-Dólares");
  EXPECT_TRUE(m.DolarVisible);
  EXPECT_FALSE(m.PesoVisible);
  // On the currency page the index picks a currency, with 0 for the local one. Once a currency is
  // open the same index picks a kind, which is why index 0 below chooses "Divisas".
  m.FunctionKey(1);  // F3
  ASSERT_EQ(m.Pagina, TabBolivares);
  EXPECT_EQ(Captions(m.GrupoActivo()), std::vector<std::string>{"F2-Divisas"});
  m.FunctionKey(0);  // F2
  EXPECT_TRUE(m.DetalleVisible);
  EXPECT_FALSE(m.BancoVisible);
  EXPECT_EQ(m.MontoText, "2.74");
  m.Incluir();
  ASSERT_EQ(m.Lines.size(), 1u);
  const TNodoLocalPago& line = m.Lines[0];
  EXPECT_EQ(line.MontoDivisa, Curr("2.74"));
  EXPECT_EQ(line.MontoPago, Curr("100.01")) << "2.74 x 36.50";
  EXPECT_EQ(line.MonedaPago, "2");
  EXPECT_EQ(line.OrigenPago, 1);
  EXPECT_EQ(line.CodePago, "2");
  // The excess is not trimmed from the line: 100.01 paid against 100.00 leaves 0.01 as change, and
  // the balance stops at 0.00 instead of going negative.
  EXPECT_EQ(m.LabelCambio, "0.01");
  EXPECT_EQ(m.LabelSaldo, "0.00");
  EXPECT_EQ(m.Pagina, TabMonedas) << "nothing left to pay";

  // Without change management the confirmation follows.
  answer = mrYes;
  m.Siguiente();
  EXPECT_EQ(prompts, std::vector<std::string>{"Procesar el documento, confirme su selección"});
  EXPECT_TRUE(m.OkPagos);
  // With it, "&Siguiente" enters change mode with the 0.01.
  RegEstacion.AllowGestionCambio = true;
  NewPaymentModel& c = Open("100");
  Pay(c, 1, "Divisas", "2.74");
  // The list still holds the confirmation of the first half, which would hide whether Siguiente
  // asks anything here.
  prompts.clear();
  c.Siguiente();
  EXPECT_TRUE(prompts.empty());
  EXPECT_TRUE(c.ActiveCambio);
  EXPECT_EQ(c.GlobalCambio, Curr("0.01"));
  // In change mode the amount labels show the change to hand out, not the document total.
  EXPECT_EQ(c.LabelBolivares, "0.01");
  EXPECT_FALSE(c.SiguienteEnabled);
  EXPECT_TRUE(c.PanelUpVisible);
  // The change given in cash, confirmed.
  c.ActivePago(0);
  EXPECT_FALSE(c.MontoEditable);
  EXPECT_EQ(c.MontoText, "0.01");
  Kind(c, "Efectivo");
  // Including the change ends the payment by itself, with Siguiente disabled. The answer is still
  // mrYes from the first half.
  c.Incluir();
  EXPECT_TRUE(c.OkPagos);
  RegNodoVuelto vuelto;
  // The return value is the change, and the record passed in receives the currency and kind it was
  // given in.
  EXPECT_EQ(c.GetMontoVuelto(vuelto), Curr("0.01"));
  EXPECT_EQ(vuelto.CodeMoneda, "1");
  EXPECT_EQ(vuelto.CodeVuelto, "0");
}

TEST_F(NewPaymentTest, PartDollarsThenCash) {
  NewPaymentModel& m = Open("100");
  Pay(m, 1, "Divisas", "2");
  ASSERT_EQ(m.Lines.size(), 1u);
  EXPECT_EQ(m.Lines[0].MontoPago, Curr("73"));
  // The page stays open while a balance remains: 2 x 36.50 = 73.00 leaves 27.00. Only the payment
  // that brings the balance to zero returns to the currency page, as the cash line below does.
  EXPECT_EQ(m.Pagina, TabBolivares) << "27.00 still to pay";
  EXPECT_EQ(m.MontoText, "0.74") << "2.74 - 73.00 / 36.50";
  m.Salir();
  m.ActivePago(0);
  // Opening a slot proposes the open balance in that slot's currency, so the same remainder reads
  // 0.74 in dollars and 27.00 here.
  EXPECT_EQ(m.MontoText, "27.00");
  Kind(m, "Efectivo");
  m.Incluir();
  EXPECT_EQ(m.LabelSaldo, "0.00");
  EXPECT_EQ(m.LabelCancelado, "100.00");
  EXPECT_EQ(m.Pagina, TabMonedas);
  EXPECT_TRUE(m.PanelDownVisible);

  // Deleting asks; No keeps the line, Yes removes it.
  m.SelectedLine = 1;
  answer = mrNo;
  m.Eliminar();
  EXPECT_EQ(m.Lines.size(), 2u);
  EXPECT_EQ(prompts.back(), "Eliminar Pago x un Monto de <27.00>.");
  answer = mrYes;
  m.Eliminar();
  // With one line left, index 1 no longer exists, so the selection has to move before the next
  // deletion.
  m.SelectedLine = 0;
  m.Eliminar();
  EXPECT_TRUE(m.Lines.empty());
  EXPECT_FALSE(m.ListEnabled());
  EXPECT_FALSE(m.DeleteEnabled);
  EXPECT_EQ(m.LabelSaldo, "100.00");
}

TEST_F(NewPaymentTest, ValueAddedTaxWithholdingLine) {
  struct Case {
    const char* moneda;
    const char* iva;
    const char* percent;
    char separator;
    const char* pago;
    const char* divisa;
    const char* detail;
  };
  // Each case gives the document tax, the percentage and the line expected from them. In local
  // money 197.53 x 75% = 148.1475 becomes 148.15 and the foreign amount stays 0.
  const Case cases[] = {
      {"1", "197.53", "75", '.', "148.15", "0", "Retención de I.V.A. (75%)"},  // 148.1475
      {"1", "197.53", "100", '.', "197.53", "0", "Retención de I.V.A. (100%)"},
      {"1", "197.53", "12.5", ',', "24.69", "0", "Retención de I.V.A. (12,5%)"},  // 24.69125
      {"2", "5.41", "75", '.', "148.19", "4.06", "Retención de I.V.A. (75%)"},  // 4.0575 -> 4.06 x 36.50
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.detail);
    // The separator affects the percentage written into the detail text, where 12.5 must appear as
    // "12,5".
    FormatSettings().DecimalSeparator = c.separator;
    NewPaymentModel& m = Open("1000");
    m.BuildNodosInicio(c.moneda, 0, Curr(c.iva), TPorcentajeRetencion(Curr(c.percent)));
    ASSERT_EQ(m.Lines.size(), 1u);
    EXPECT_EQ(m.Lines[0].CodePago, "4");
    // For a foreign currency the withheld amount is rounded first and converted afterwards: 5.41 x
    // 75% = 4.0575 becomes 4.06, and 4.06 x 36.50 = 148.19. Converting the unrounded figure would
    // give 148.10.
    EXPECT_EQ(m.Lines[0].MontoPago, Curr(c.pago));
    EXPECT_EQ(m.Lines[0].MontoDivisa, Curr(c.divisa));
    EXPECT_EQ(m.Lines[0].DetallePago, c.detail);
    EXPECT_TRUE(m.ListEnabled());
    ResetFormatSettings();
  }
  NewPaymentModel& none = Open("1000");
  // A tax of zero adds no line, whatever the percentage.
  none.BuildNodosInicio("1", 0, Currency(), TPorcentajeRetencion(Curr("75")));
  EXPECT_TRUE(none.Lines.empty());
}

TEST_F(NewPaymentTest, WithholdingKindChecks) {
  configure = [](NewPaymentModel& m) {
    // All three values are needed: the flag admits the customer to withholding, the tax is the
    // most that can be withheld, and the last is the amount proposed when the kind is chosen.
    m.ClienteEspecialIVA = true;
    m.ExternalMontoIVA = Curr("197.53");
    m.ExternalMtoRetencion = Curr("148.15");
  };
  NewPaymentModel& m = Open("1000");
  m.ActivePago(0);
  Kind(m, "Retenciones");
  EXPECT_EQ(m.MontoText, "148.15");
  // 200.00 is above the tax of 197.53, so it is refused and the proposed 148.15 comes back. The
  // full 197.53 is accepted further down, so the limit itself is allowed.
  m.MontoText = "200.00";
  m.Incluir();
  EXPECT_EQ(prompts, std::vector<std::string>{"Monto Incorrecto para la retención"});
  EXPECT_EQ(kinds.back(), mtConfirmation);
  EXPECT_EQ(m.MontoText, "148.15");
  EXPECT_TRUE(m.Lines.empty());
  m.MontoText = "197.53";
  m.Incluir();
  ASSERT_EQ(m.Lines.size(), 1u);
  Kind(m, "Retenciones");
  // A payment holds at most one withholding line, so this second attempt leaves the list
  // unchanged.
  m.Incluir();
  EXPECT_EQ(prompts.back(), "Ya existe una retención como forma de pago");
  EXPECT_EQ(m.Lines.size(), 1u);

  configure = nullptr;
  NewPaymentModel& plain = Open("1000");
  plain.ActivePago(0);
  Kind(plain, "Retenciones");
  EXPECT_EQ(prompts.back(), "El Cliente no maneja retenciones.");
  EXPECT_EQ(kinds.back(), mtWarning);
  // Refusing the kind also deselects it, and that is what makes the following Incluir do nothing.
  EXPECT_EQ(plain.BotonActivo(), nullptr);
  plain.Incluir();
  EXPECT_TRUE(plain.Lines.empty()) << "no kind selected: nothing included";

  RegEstacion.AllowGestionCambio = true;
  NewPaymentModel& cambio = Open("100");
  Pay(cambio, 0, "Efectivo", "120");
  cambio.Siguiente();
  ASSERT_TRUE(cambio.ActiveCambio);
  EXPECT_EQ(cambio.LabelBolivares, "20.00");
  cambio.ActivePago(0);
  // Change cannot be handed out as a withholding. The kind is refused and including stays
  // disabled.
  Kind(cambio, "Retenciones");
  EXPECT_EQ(prompts.back(), "Operación no válida.");
  EXPECT_FALSE(cambio.IncluirEnabled);
  // "&Cancelar" leaves change mode.
  EXPECT_TRUE(cambio.Cancelar());
  EXPECT_FALSE(cambio.ActiveCambio);
  // The labels go back from the change of 20.00 to the document total.
  EXPECT_EQ(cambio.LabelBolivares, "100.00");
  EXPECT_TRUE(cambio.SiguienteEnabled);
  EXPECT_FALSE(cambio.Cancelar()) << "outside change mode the window closes";
}

TEST_F(NewPaymentTest, FinishingRules) {
  struct Case {
    const char* name;
    std::function<void(RegNodoEstacion&, NewPaymentModel&)> setup;
    std::vector<std::pair<std::string, const char*>> lines;  // kind, amount
    const char* message;  // "" accepted
  };
  const char* kCambio = "Transacción No Válida. Cambio no autorizado";
  // Leaves 50 of credit free: 1000 limit less 950 already owed. Paying 40 of 100 would bring the
  // debt to 1010 and is refused, while paying 50 brings it to exactly 1000 and passes. The return
  // leaves 90 unpaid and still passes, because the limit is not applied to it.
  const auto credit = [](RegNodoEstacion& s, NewPaymentModel& m) {
    s.AllowCreditos = true;
    m.AllowSobregiros = false;
    m.LimiteCredito = Curr("1000");
    m.SaldoPendiente = Curr("950");
  };
  // The change cases all pay 109.50 against 100, so the change is 9.50: too much for a maximum of
  // 5, within a maximum of 10.
  const Case cases[] = {
      {"no credit", [](RegNodoEstacion&, NewPaymentModel&) {}, {{"Efectivo", "40"}}, "Indique la forma de pago."},
      {"balance 60 over the limit", credit, {{"Efectivo", "40"}}, "Transacción no autorizada."},
      {"balance 50 within it", credit, {{"Efectivo", "50"}}, ""},
      {"a return", [&](RegNodoEstacion& s, NewPaymentModel& m) { credit(s, m); m.EsUnaDevolucion = true; },
       {{"Efectivo", "10"}}, ""},
      {"change not allowed", [](RegNodoEstacion& s, NewPaymentModel&) { s.AllowVuelto = false; },
       {{"Efectivo", "109.50"}}, kCambio},
      {"change above 5", [](RegNodoEstacion& s, NewPaymentModel&) { s.MaximoVueltoAllow = 5; },
       {{"Efectivo", "109.50"}}, kCambio},
      {"change within 10", [](RegNodoEstacion& s, NewPaymentModel&) { s.MaximoVueltoAllow = 10; },
       {{"Efectivo", "109.50"}}, ""},
      {"change from a cheque", [](RegNodoEstacion& s, NewPaymentModel&) {
         // With this flag off, change may come only out of the cash received. Here 5 in cash
         // cannot cover the 9.50, so the payment is refused.
         s.Allow_NoMonetario = false;
         s.AllowChequesVar = true;
       },
       {{"Efectivo", "5"}, {"Cheques", "104.50"}}, kCambio},
      {"change covered by cash", [](RegNodoEstacion& s, NewPaymentModel&) {
         // The same 9.50 of change is fine when 10 came in as cash. The maximum is 0 in this case,
         // which therefore means no limit.
         s.Allow_NoMonetario = false;
         s.AllowChequesVar = true;
       },
       {{"Efectivo", "10"}, {"Cheques", "99.50"}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The setups write to the shared station record, so every flag they touch is put back before
    // each case.
    RegEstacion.AllowVuelto = true;
    RegEstacion.Allow_NoMonetario = true;
    RegEstacion.AllowCreditos = false;
    RegEstacion.AllowChequesVar = false;
    RegEstacion.MaximoVueltoAllow = 0;
    // Running the setup through the hook changes the station before the buttons are built;
    // otherwise "Cheques" would not be among them.
    configure = [&](NewPaymentModel& m) { c.setup(RegEstacion, m); };
    NewPaymentModel& m = Open("100");
    for (const auto& [kind, amount] : c.lines) {
      m.ActivePago(0);
      Pay(m, 0, kind, amount);
    }
    // Drops anything prompted while paying, so that the first text below comes from Siguiente.
    prompts.clear();
    answer = mrYes;
    m.Siguiente();
    if (*c.message == '\0') {
      EXPECT_TRUE(m.OkPagos);
    } else {
      EXPECT_FALSE(m.OkPagos);
      ASSERT_FALSE(prompts.empty());
      EXPECT_EQ(prompts[0], c.message);
      EXPECT_EQ(kinds.back(), mtError);
    }
  }
}

TEST_F(NewPaymentTest, AdvancesAndForeignDocuments) {
  AddAdelanto("C0001", "A-1", 1, "30");
  AddAdelanto("C0001", "A-2", 1, "50");
  AddAdelanto("C0002", "A-3", 1, "70");
  AddAdelanto("C0001", "A-4", 2, "2");
  configure = [](NewPaymentModel& m) { m.ActivarAdelantos = true; };
  NewPaymentModel& m = Open("100");
  Pay(m, 0, "Efectivo", "40");
  m.ActivePago(0);
  Kind(m, "Adelantos");
  ASSERT_EQ(m.Pagina, TabAdelantos);
  // Only A-1 and A-2 qualify: A-3 belongs to another customer and A-4 is in dollars. Their
  // balances make 30 + 50 = 80.00.
  ASSERT_EQ(m.ListaAdelantos.size(), 2u);
  EXPECT_EQ(m.ListaAdelantos[1].Documento, "A-2");
  EXPECT_EQ(m.LabelSaldoAdelantos, "Saldo en Adelantos :             80.00");
  m.MarcarAdelanto(0, true);
  m.MarcarAdelanto(1, true);
  EXPECT_EQ(TrimI(m.LabelMontoMarcado, false, '\0'), "Monto Marcado      :             80.00");
  m.AplicarAdelantos();
  ASSERT_EQ(m.Lines.size(), 2u);
  EXPECT_EQ(m.Lines[1].CodePago, "6");
  // The 80.00 marked is cut to the 60.00 left after 40.00 in cash, and both advances end up in a
  // single line.
  EXPECT_EQ(m.Lines[1].MontoPago, Curr("60")) << "capped at what remains";
  EXPECT_EQ(m.Pagina, TabMonedas);
  m.ActivePago(0);
  Kind(m, "Adelantos");
  m.MarcarAdelanto(0, true);
  // Advances can be applied once per payment, so the second attempt adds nothing.
  m.AplicarAdelantos();
  EXPECT_EQ(prompts.back(), "Ya existen pagos Adelantados Aplicados.");
  EXPECT_EQ(m.Lines.size(), 2u);

  // A customer with none.
  configure = [](NewPaymentModel& n) {
    n.ActivarAdelantos = true;
    n.KeyCliente = "C0003";
  };
  NewPaymentModel& none = Open("100");
  none.ActivePago(0);
  Kind(none, "Adelantos");
  EXPECT_EQ(prompts.back(), "Archivo sin información.");
  // With nothing to list, the page does not change and the kind is deselected.
  EXPECT_EQ(none.Pagina, TabBolivares);
  EXPECT_EQ(none.BotonActivo(), nullptr);

  // A dollar advance of a dollar customer: "0\t36.5\t2\t".
  configure = [](NewPaymentModel& n) {
    n.ActivarAdelantos = true;
    n.MonedaCliente = "2";
  };
  NewPaymentModel& usd = Open("100");
  usd.ActivePago(1);
  Kind(usd, "Adelantos");
  ASSERT_EQ(usd.Pagina, TabAdelantosDolar);
  ASSERT_EQ(usd.ListaAdelantoDolar.size(), 1u);
  // The index now refers to the dollar list, where A-4 is the only entry. Its 2 dollars become 2 x
  // 36.50 = 73.00 in the line.
  usd.MarcarAdelanto(0, true);
  usd.AplicarAdelantos();
  ASSERT_EQ(usd.Lines.size(), 1u);
  EXPECT_EQ(usd.Lines[0].MontoPago, Curr("73"));
  EXPECT_EQ(usd.GetMtoAdelanto(), "0\t36.5\t2\t");

  // A document of USD 10.00 (365.00) paid 365.00 in cash.
  configure = nullptr;
  TPagosFormRecord dollars = Record("365");
  dollars.MonedaOrigenFact = "2";
  dollars.MontoMonedaAdicional = Curr("10");
  NewPaymentModel& d = Open(dollars);
  EXPECT_EQ(d.ConvertirMontoCancelado(false, dollars, Curr("10")), Curr("365"));
  Pay(d, 0, "Efectivo", "365");
  // The reverse conversion: 365.00 paid in local money counts as 365 / 36.50 = 10 in the
  // document's currency.
  EXPECT_EQ(d.ConvertirMonedaOperacion(0), Curr("10"));
  EXPECT_EQ(d.ConvertirMonedaOperacion(1), Currency());
}

TEST_F(NewPaymentTest, KindButtonsOfTheGroups) {
  RegEstacion.AllowEfectivoVar = false;
  configure = [](NewPaymentModel& m) { m.ActivarAdelantos = true; };
  NewPaymentModel& invoice = Open("100");
  EXPECT_EQ(Captions(invoice.Grupos[0]),
            (std::vector<std::string>{"F2-Transferencia", "F3-Adelantos", "F4-Retenciones", "F5-Pago Móvil"}));
  EXPECT_EQ(invoice.Grupos[0].Buttons[2].Hint, "2");
  EXPECT_EQ(invoice.Grupos[0].Buttons[3].HelpContext, 1);
  configure = nullptr;
  NewPaymentModel& ret = Open("100");
  // Without advances the later kinds move up one key, so "Retenciones" is F3 here and F4 above.
  EXPECT_EQ(Captions(ret.Grupos[0]), (std::vector<std::string>{"F2-Transferencia", "F3-Retenciones", "F4-Pago Móvil"}));

  // Sixteen buttons in one column; the seventeenth makes two, the twelfth
  // and later have no function key.
  RegEstacion.AllowEfectivoVar = RegEstacion.AllowChequesVar = RegEstacion.AllowTarjetaDebitoVar =
      RegEstacion.AllowTarjetaCreditoVar = true;
  configure = [](NewPaymentModel& m) { m.ActivarAdelantos = true; };
  // These eight join eight others: the four kinds switched on above plus transfers, advances,
  // withholdings and "Pago Móvil".
  for (int i = 0; i < 8; ++i) AddFormaPago(std::to_string(10 + i), "Forma " + std::to_string(i), 0);
  NewPaymentModel& sixteen = Open("100");
  ASSERT_EQ(sixteen.Grupos[0].Buttons.size(), 16u);
  EXPECT_EQ(sixteen.Grupos[0].Columns, 1);
  // Keys start at F2, so index 10 gets F12, the last one available.
  EXPECT_EQ(sixteen.Grupos[0].Buttons[10].Caption, "F12-Forma 2");
  EXPECT_EQ(sixteen.Grupos[0].Buttons[11].Caption, "Forma 3");
  EXPECT_EQ(sixteen.Grupos[0].Buttons[11].Hint, "");
  EXPECT_EQ(sixteen.Grupos[0].Height, 270);
  AddFormaPago("30", "Forma 8", 0);
  // A kind in the local currency goes to the national group; modes 4 and
  // unknown currencies are never offered.
  AddFormaPago("31", "Local", 3, "1");
  AddFormaPago("32", "Nunca", 0, "", 4);
  AddFormaPago("33", "Euros", 3, "9");
  NewPaymentModel& many = Open("100");
  // The 16 from before plus "Forma 8" and "Local". The other two new rows add no button here.
  EXPECT_EQ(many.Grupos[0].Buttons.size(), 18u);
  EXPECT_EQ(many.Grupos[0].Columns, 2);
  EXPECT_EQ(many.Grupos[0].Buttons.back().Caption, "Local");
}

TEST_F(NewPaymentTest, CurrencySlotsAndFactors) {
  // Only "UTILIZA_FACTOR2": its currency is slot 0, the peso button hidden.
  WriteRow(
      "SSistema",
      [](nuxtor::TNUXTORTable& t) {
        // Changes the first row of the system table rather than adding one, because the currencies
        // to offer are read from it.
        Set(t, "UTILIZA_FACTOR", "");
        Set(t, "UTILIZA_FACTOR2", "2");
      },
      true);
  NewPaymentModel probe(*modules);
  TPagosFormRecord filled;
  probe.LlenarMonedasPago(filled);
  // A lone second currency moves to index 0, so the slots are filled without a gap.
  EXPECT_EQ(filled.CodeMonedaPago[0], "2");
  EXPECT_EQ(filled.MonedaCaption[0], "Dólares");
  EXPECT_EQ(filled.MonedaFactor[0], Curr("36.5"));
  EXPECT_EQ(filled.CodeMonedaPago[1], "");
  filled.MontoOperacion = Curr("100");
  NewPaymentModel& m = Open(filled);
  EXPECT_FALSE(m.PesoVisible);

  // A second currency without kinds keeps its button hidden, also after
  // change mode is left.
  TPagosFormRecord pesos = Record("100");
  pesos.CodeMonedaPago[1] = "3";
  pesos.MonedaCaption[1] = "Pesos";
  pesos.MonedaFactor[1] = Curr("0.01");
  RegEstacion.AllowGestionCambio = true;
  NewPaymentModel& p = Open(pesos);
  EXPECT_FALSE(p.PesoVisible) << "no kind pays in pesos";
  Pay(p, 0, "Efectivo", "120");
  p.Siguiente();
  ASSERT_TRUE(p.ActiveCambio);
  // The second currency's label is still worked out while its button is hidden. It follows the
  // mode: 20.00 of change gives 2,000.00, and after leaving change mode 100.00 / 0.01 gives
  // 10,000.00.
  EXPECT_EQ(p.L_Pesos, "2,000.00") << "20.00 / 0.01";
  ASSERT_TRUE(p.Cancelar());
  EXPECT_FALSE(p.PesoVisible);
  EXPECT_EQ(p.L_Pesos, "10,000.00");
  EXPECT_EQ(p.LabelTotalDocumentos, "100.00");
  RegEstacion.AllowGestionCambio = false;

  // Factor kind 1 with a factor of 0 converts to 0 both ways.
  EXPECT_EQ(m.ConvertMonto(Curr("10"), 1, Currency()), Currency());
  TPagosFormRecord zero = Record("100");
  zero.MonedaTipo[0] = 1;
  zero.MonedaFactor[0] = Currency();
  NewPaymentModel& z = Open(zero);
  // A zero factor must give zero instead of a division by zero.
  EXPECT_EQ(z.ConvertFactor(0, Curr("100"), Currency()), Currency());
  EXPECT_EQ(z.L_Dolares, "0.00");
  // A dollar line at a factor of 0 is refused: the money would vanish.
  Pay(z, 1, "Divisas", "5");
  EXPECT_EQ(prompts.back(), "Factor de cambio no válido.");
  EXPECT_TRUE(z.Lines.empty());

  // A kind's own factor: mode 2 adds, mode 3 subtracts, mode 1 replaces.
  struct Mode {
    int modo;
    // The factor expected after applying the mode, not the stored one. Every row stores 0.25, so
    // against a currency factor of 4.50 the results are 4.75, 4.25 and 0.25.
    const char* factor;
  };
  int code = 40;
  for (const Mode& mode : {Mode{2, "4.75"}, Mode{3, "4.25"}, Mode{1, "0.25"}}) {
    AddFormaPago(std::to_string(code), "Modo " + std::to_string(mode.modo), 3, "2", mode.modo, "0.25");
    ++code;
  }
  TPagosFormRecord cheap = Record("100");
  cheap.MonedaFactor[0] = Curr("4.5");
  NewPaymentModel& k = Open(cheap);
  k.ActivePago(1);
  for (const Mode& mode : {Mode{2, "4.75"}, Mode{3, "4.25"}, Mode{1, "0.25"}}) {
    Kind(k, "Modo " + std::to_string(mode.modo));
    // The result depends on the kind selected at the moment, so each kind is pressed before
    // asking.
    EXPECT_EQ(k.GetFactorPrivado(Curr("4.5")), Curr(mode.factor)) << mode.modo;
  }
  Kind(k, "Modo 2");
  k.MontoText = "2";
  k.Incluir();
  ASSERT_EQ(k.Lines.size(), 1u);
  // The line keeps the kind's own factor, not the currency's 4.50, and is valued with it: 2 x 4.75
  // = 9.50.
  EXPECT_EQ(k.Lines[0].FactorPago, Curr("4.75"));
  EXPECT_EQ(k.Lines[0].MontoPago, Curr("9.5"));
}

TEST_F(NewPaymentTest, LinesOfAStoredDocumentAndTheirLimits) {
  // Entry 2 is left empty on purpose of the count below: empty entries are skipped, so entry 3
  // becomes the third line.
  AFormadePago pagos{};
  pagos[0].TipoPago = 0;
  pagos[0].MontoPago = Curr("50");
  pagos[1].TipoPago = 2;
  pagos[1].OrigenPago = 1;
  pagos[1].CodeMoneda = std::string("2");
  // For a line in foreign currency this field holds the foreign amount, and BaseRetencion below
  // holds the factor, whatever their names suggest. They come back as MontoDivisa and FactorPago.
  pagos[1].MontoBsViejos = Curr("1");
  pagos[1].BaseRetencion = Curr("36.5");
  pagos[1].MontoPago = Curr("36.5");
  pagos[3].TipoPago = 8;
  pagos[3].MontoPago = Curr("13.5");
  pagos[3].BancoTarjeta = std::string("BCO01");
  for (int paid_here : {0, 1}) {
    WriteRow("SOperacionInv", [&](nuxtor::TNUXTORTable& t) {
      Set(t, "FTI_DOCUMENTO", "0000000" + std::to_string(paid_here + 1));
      t.FieldByName("FTI_TIPO")->SetAsInteger(11);
      // The two documents carry the same payments and differ in this mark, which tells in which
      // window they were paid. Only the one marked 1 is rebuilt.
      t.FieldByName("FTI_VTANAPAGO")->SetAsInteger(paid_here);
      t.FieldByName("FTI_FORMADEPAGO")->SetAsBytes(EncodeFormasdePago(pagos));
    });
  }
  NewPaymentModel& classic = Open("100");
  classic.RebuildLasFormasDePago(1);
  EXPECT_TRUE(classic.Lines.empty()) << "paid in the classic window";
  NewPaymentModel& m = Open("100");
  m.RebuildLasFormasDePago(2);
  ASSERT_EQ(m.Lines.size(), 3u);
  EXPECT_EQ(m.Lines[1].MonedaName, "Dólares");
  EXPECT_EQ(m.Lines[1].MontoDivisa, Curr("1"));
  EXPECT_EQ(m.Lines[1].FactorPago, Curr("36.5"));
  // No factor was stored for the local line, so it gets 1.
  EXPECT_EQ(m.Lines[0].FactorPago, Curr("1"));
  EXPECT_EQ(m.Lines[2].CodeBanco, "BCO01");
  // 50 + 36.50 + 13.50 covers the 100 exactly.
  EXPECT_EQ(m.LabelSaldo, "0.00");

  // Nine lines at most; an amount of 0 is refused.
  NewPaymentModel& n = Open("1000");
  Pay(n, 0, "Efectivo", "0");
  EXPECT_EQ(prompts.back(), "Monto no Válido.");
  // Nine payments of 10 leave most of the 1000 open, so the list fills up before the balance runs
  // out.
  for (int i = 0; i < 9; ++i) Pay(n, 0, "Efectivo", "10");
  ASSERT_EQ(n.Lines.size(), 9u);
  Pay(n, 0, "Efectivo", "10");
  EXPECT_EQ(prompts.back(), "Ya no se aceptan más formas de pago.");
  // The room in the list is checked before the amount, so a zero amount gets the message about the
  // full list.
  Pay(n, 0, "Efectivo", "0");
  EXPECT_EQ(prompts.back(), "Ya no se aceptan más formas de pago.") << "the full list's message wins";
  EXPECT_EQ(n.Lines.size(), 9u);

  // A layaway deposit brought into the invoice.
  NewPaymentModel& layaway = Open(Record("100"), Curr("25"));
  ASSERT_EQ(layaway.Lines.size(), 1u);
  EXPECT_EQ(layaway.Lines[0].CodePago, "7");
  EXPECT_EQ(layaway.Lines[0].DetallePago, "Abono Apartados");
  EXPECT_EQ(layaway.LabelSaldo, "75.00");
}

}  // namespace
