// The five receipt formatters driven through the facade against the
// simulated printers: the edge cases of each family's commands, a refused
// item in each family, an exception inside a step, and the Bematech check of
// the programmed rates before a receipt opens.
#include "tests/fiscal/receipt_fixture.h"

namespace fiscal_test {
namespace {

using Lines = std::vector<std::string>;

// The newline at the end of a transcript adds no empty line, and an empty transcript gives an
// empty list. Tests that expect nothing to be sent rely on that.
Lines Split(const std::string& transcript) {
  Lines lines;
  std::istringstream in(transcript);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Matches whole lines, so the padding and every digit count.
bool Contains(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Print builds a new facade and simulator on each call, and copies the message and the state into
// the fixture before they go. A test reads the station file or `message` after Print, and they
// belong to the latest call.
class FormatterTest : public ReceiptTest {
 protected:
  // Prints the document `fill` builds; returns the transcript's lines.
  template <class Simulator>
  Lines Print(const std::function<void(TqzPrinterFiscal&)>& fill, bool expected = true,
              const std::function<void(Simulator&)>& prepare = {}) {
    TFacadeLine<Simulator> line;
    EXPECT_TRUE(line.facade->OkDataFiscal());
    line.facade->SetDatosEmpresa(&empresa);
    // The script and the simulator's settings must be in place before the first frame is sent.
    if (prepare) prepare(line.printer);
    fill(*line.facade);
    // The arguments ask for a receipt that advances the counter and carries no document number.
    // The document built by `fill` is gone afterwards.
    bool printed = line.facade->ElaborarComprobanteFiscal(nullptr, true, "", false);
    EXPECT_EQ(printed, expected) << line.facade->DisplayMsgError();
    message = line.facade->DisplayMsgError();
    state = line.facade->EstadoComprobante;
    line.Drain();
    return Split(Transcript(line.printer));
  }

  // A header, the items `items` adds and a totals entry.
  static std::function<void(TqzPrinterFiscal&)> Document(char operacion,
                                                         const std::function<void(TqzPrinterFiscal&)>& items,
                                                         const std::function<void(RegUnicoFiscal&)>& totals = {}) {
    // Captured by value because the returned function is called after Document has ended and its
    // parameters are gone.
    return [=](TqzPrinterFiscal& f) {
      RegUnicoFiscal& h = Add(f);
      h.CharOperacion = operacion;
      h.PersonaContacto = "Cliente";
      // Called once the header is in place, so a test can also change the header from here through
      // `DataFiscal.front()`.
      items(f);
      RegUnicoFiscal& t = Add(f);
      t.CharOperacion = operacion;
      // Runs last, so it can set or override anything in the totals entry. Without it the totals
      // stay at their defaults, with nothing paid.
      if (totals) totals(t);
    };
  }

  TEmpresaDePrueba empresa;
  std::string message;
  TEstadoComprobante state = TEstadoComprobante::SinAbrir;
};

TEST_F(FormatterTest, ClassicVoidLineAndDiscount) {
  Station(7);
  // The quantity of 2 is sent with three implied decimals, "00002000", the price of 5 with two,
  // "000000000500", and the rate of 12 as "1200".
  Lines lines = Print<TClassicPrinterSimulator>(Document(
      'F', [](TqzPrinterFiscal& f) { AddItem(f, "Caja", "-2", "5", "12"); },
      [](RegUnicoFiscal& t) { t.PorcentDescuento = Amount("10"); }));
  // 'Q' kind: absolute quantity, price and rate, and the void mark.
  EXPECT_TRUE(Contains(lines, "B Caja|00002000|000000000500|1200|m|||")) << lines[1];
  // The discount is sent as the share that is left: 10 % off leaves 90 %, written "90000000".
  EXPECT_TRUE(Contains(lines, "D |90000000|D"));
  EXPECT_TRUE(Contains(lines, "D |000000000000|T"));  // an invoice paid 0 still sends its payment
}

TEST_F(FormatterTest, ClassicAddressAndDetailLines) {
  // Model 7: address and telephone become foot lines; an item of quantity 1
  // carries four detail lines, after the item.
  Station(7, [](RegNodoEstacion& r) { r.IncluirDetalleItem = true; });
  // Both items get five detail lines, more than either may print, so the limits show: four for the
  // item of quantity 1 and three for the item of quantity 2. The details are numbered from 1.
  auto items = [](TqzPrinterFiscal& f) {
    RegUnicoFiscal& one = AddItem(f, "Mesa", "1", "5", "0");
    for (std::size_t n = 1; n <= 5; ++n) one.DetalleDelItem[n] = "uno " + std::to_string(n);
    RegUnicoFiscal& two = AddItem(f, "Silla", "2", "5", "0");
    for (std::size_t n = 1; n <= 5; ++n) two.DetalleDelItem[n] = "dos " + std::to_string(n);
  };
  auto address = [&](TqzPrinterFiscal& f) {
    // Builds the document first and then edits its header in place, which is possible because
    // nothing has been printed yet.
    Document('F', items)(f);
    RegUnicoFiscal& h = f.DataFiscal.front().Objeto->RegistroFiscal;
    h.DireccionLinea1 = "Calle 1";
    h.TelefonoCliente = "555";
  };
  Lines lines = Print<TClassicPrinterSimulator>(address);
  Lines texts;
  for (const std::string& l : lines)
    if (l.rfind("A ", 0) == 0) texts.push_back(Recortado(l.substr(2)));
  // The padding is trimmed, so this compares order and wording. The address and telephone stand
  // between two rules of 40 hyphens, after the payment heading.
  EXPECT_EQ(texts, (Lines{"uno 1", "uno 2", "uno 3", "uno 4", "dos 1", "dos 2", "dos 3", "Formas de Pago",
                          std::string(40, '-'), "DIRECCION :Calle 1", "555", std::string(40, '-')}));
  EXPECT_EQ(lines[1].substr(0, 7), "B 1xMes");  // the item comes before its details

  // Model 10: the address inside the receipt, before the items, no telephone.
  Station(10, [](RegNodoEstacion& r) { r.IncluirDetalleItem = true; });
  lines = Print<TClassicPrinterSimulator>(address);
  // The text has 18 characters, and 22 spaces fill the line to 40.
  EXPECT_EQ(lines[1], "A DIRECCION :Calle 1" + std::string(22, ' '));
  EXPECT_EQ(lines[2], "A " + std::string(40, '-'));
  EXPECT_EQ(lines[3].substr(0, 7), "A uno 1");  // details before the item on model 10
}

TEST_F(FormatterTest, NewEpsonItemFields) {
  Station(13);
  // Fifty characters, with letters from position 42 on, so the place where the text is broken can
  // be seen: 42 characters fill one field and the remaining eight go to the next.
  std::string description(50, 'x');
  description.replace(42, 8, "ABCDEFGH");
  Lines lines = Print<TEpsonPrinterSimulator>(Document('F', [&](TqzPrinterFiscal& f) {
    // AddItem is given an empty name and the description is set afterwards. Quantity and price
    // have four implied decimals: 1.5 becomes 15000 and 10 becomes 100000.
    AddItem(f, "", "-1.5", "10", "16").DetalleProducto = description;
  }));
  // Five description fields, the empty ones first; quantity and price as
  // absolute values; extension 0x41 ("01000001") for the negative quantity.
  EXPECT_EQ(lines[1], "\\x0A\\x02 \\x00A |||" + std::string(42, 'x') + "|ABCDEFGH|15000|100000|1");
}

TEST_F(FormatterTest, NewEpsonReceiptNumberIsPaddedToTheDocumentLength) {
  Station(13);
  TFacadeLine<TEpsonPrinterSimulator> line;
  TScript close;
  // The first extra field of the answer to the close is the receipt number. It has five digits and
  // is stored with eight.
  close.ExtraFields = {"12345", "a", "b", "c"};
  // These normal answers keep the script in step with the frames, so that the special one meets
  // the close.
  line.printer.Script.assign(4, TScript());  // open, item, payment, final detail
  line.printer.Script.push_back(close);
  Document('F', [](TqzPrinterFiscal& f) { AddItem(f, "Pan", "1", "2", "16"); })(*line.facade);
  ASSERT_TRUE(line.facade->ElaborarComprobanteFiscal(nullptr, false, "", false)) << line.facade->DisplayMsgError();
  EXPECT_EQ(RegEstacion.ActualDocumentoFiscal, "00012345");
}

TEST_F(FormatterTest, BMCHeaderNameAndPayments) {
  Station(4, [](RegNodoEstacion& r) { r.AnchoPrinter = 0; });
  // "CLIENTE:" takes 8 characters, so 31 of the name fit in the first line and the other 29 go to
  // the second. The check on the size guards that arithmetic.
  std::string name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwx";
  ASSERT_EQ(name.size(), 60u);
  Lines lines = Print<TBMCPrinterSimulator>(Document(
      'F',
      [&](TqzPrinterFiscal& f) {
        f.DataFiscal.front().Objeto->RegistroFiscal.PersonaContacto = name;
        AddItem(f, "Pan", "1", "60", "16");
      },
      [](RegUnicoFiscal& t) {
        t.TotalOperacion = t.MontoCancelado = Amount("60");
        // Payments of 10, 20 and 30, which add up to the total of 60.
        for (int i = 0; i < 3; ++i) t.DetalleDePago[static_cast<std::size_t>(i)].MontoPago = Amount("10") * (i + 1);
      }));
  EXPECT_EQ(lines[0], "i01CLIENTE:" + name.substr(0, 31));
  EXPECT_EQ(lines[1], "i02" + name.substr(31));  // T from position 40: the rest of the name
  EXPECT_TRUE(Contains(lines, "211000000006000"));  // three payments as one of 60
  EXPECT_EQ(lines.back(), "101");                   // paid exactly: QUIT

  // Two payment lines go out one by one with their codes.
  lines = Print<TBMCPrinterSimulator>(Document(
      'F', [](TqzPrinterFiscal& f) { AddItem(f, "Pan", "1", "30", "16"); },
      [](RegUnicoFiscal& t) {
        // Paid with 20 + 15 = 35 for a total of 30, so 5 is given back. Payment types 0 and 1 go
        // out under "201" and "202", followed by the amount in twelve digits with two implied
        // decimals.
        t.TotalOperacion = Amount("30");
        t.MontoCancelado = Amount("35");
        t.DetalleDePago[0].MontoPago = Amount("20");
        t.DetalleDePago[1].TipoPago = 1;
        t.DetalleDePago[1].MontoPago = Amount("15");
      }));
  EXPECT_EQ(Lines(lines.end() - 2, lines.end()), (Lines{"201000000002000", "202000000001500"}));  // change: no QUIT
}

TEST_F(FormatterTest, BMCReturnRefundsTheTotalWithoutItsFraction) {
  Station(4);
  Lines lines = Print<TBMCPrinterSimulator>(Document(
      'D', [](TqzPrinterFiscal& f) { AddItem(f, "Pan", "1", "100.4", "0"); },
      [](RegUnicoFiscal& t) { t.TotalOperacion = Amount("100.40"); }));
  // The 100.40 is refunded as 100.00, with its 0.40 dropped, while the item line checked next
  // keeps its cents: "0000010040" is 100.40 and "00001000" is one unit with three decimals.
  EXPECT_EQ(Lines(lines.end() - 2, lines.end()), (Lines{"f09000000010000", "f11000000000000"}));
  EXPECT_TRUE(Contains(lines, "d0" "0000010040" "00001000" "1xPan"));
}

TEST_F(FormatterTest, FactoryDescriptionOverflowAndTallyReturn) {
  Station(5, [](RegNodoEstacion& r) { r.IncluirDetalleItem = true; });
  // Thirty-seven letters and then 13 other characters: the item line holds the first part and the
  // rest follows in a line that starts with "@".
  std::string description = std::string(37, 'a') + "0123456789ABC";
  Lines lines = Print<TBMCPrinterSimulator>(Document('F', [&](TqzPrinterFiscal& f) {
    AddItem(f, "", "2", "1", "0").DetalleProducto = description;
  }));
  // An item at rate 0 starts with a space, so the first such line is the item. The assertion below
  // stops the test if there is none, before the next line is read.
  std::size_t item = 0;
  while (item < lines.size() && lines[item].rfind(" ", 0) != 0) ++item;
  ASSERT_LT(item + 1, lines.size());
  EXPECT_EQ(lines[item + 1], "@0123456789ABC");

  Station(12);
  lines = Print<TBMCPrinterSimulator>(Document('D', [](TqzPrinterFiscal& f) {
    RegUnicoFiscal& h = f.DataFiscal.front().Objeto->RegistroFiscal;
    h.NoCompDevolucion = "00000042";
    AddItem(f, "Pan", "1", "1", "0");
  }));
  // The first line is skipped. The missing RIF is sent as eight zeros, the serial comes from the
  // station file, and the date is the fixture's working date because the header gives none.
  EXPECT_EQ(Lines(lines.begin() + 1, lines.begin() + 6),
            (Lines{"iS*Cliente", "iR*00000000", "iF*00000042", "iI*ZPA1234567", "iD*14/03/2025"}));
}

TEST_F(FormatterTest, VMaxNegativeQuantityAndDiscountByTaxClass) {
  Station(9);
  // The printer's answer to the query for the amount due: 300.00 in twelve digits.
  auto due = [](TVMaxPrinterSimulator& p) { p.AmountDue = "000000030000"; };
  Lines lines = Print<TVMaxPrinterSimulator>(
      Document(
          'F',
          [](TqzPrinterFiscal& f) {
            AddItem(f, "Exento", "1", "100", "0");
            AddItem(f, "Gravado", "1", "200", "16");
            AddItem(f, "Caja", "-2", "5", "16");
          },
          [](RegUnicoFiscal& t) { t.PorcentDescuento = Amount("10"); }),
      true, due);
  // Name padded to 20 characters, then the line's amount and the tax class: 2 x 5 = 10.00 is sent
  // as one figure, without the sign.
  EXPECT_TRUE(Contains(lines, "N0Caja" + std::string(16, ' ') + "0000001000" "1"));
  // 10 % of 100 exempt and of 200 - 10 at tax 1.
  EXPECT_TRUE(Contains(lines, "\\x5CDescuento :         000000001000000000001900000000000000000000000000"));
  // The document holds no payment, so the whole amount the printer says is due, 300.00, is paid as
  // "Otros...".
  EXPECT_TRUE(Contains(lines, "P1Otros..." + std::string(12, ' ') + "000000030000"));

  // An 80-column printer takes invoice lines in its wide form, returns not.
  Station(9, [](RegNodoEstacion& r) { r.EsPrinter80Col = true; });
  auto one = [](TqzPrinterFiscal& f) { AddItem(f, "Pan", "1", "2", "16"); };
  lines = Print<TVMaxPrinterSimulator>(Document('F', one), true, due);
  // The wide form pads the name to 60 characters, against the 20 of the return line below.
  EXPECT_TRUE(Contains(lines, "\\xC21Pan" + std::string(57, ' ') + "0000000200" "1"));
  Station(9, [](RegNodoEstacion& r) { r.EsPrinter80Col = true; });
  lines = Print<TVMaxPrinterSimulator>(Document('D', one), true, due);
  EXPECT_TRUE(Contains(lines, "R1Pan" + std::string(17, ' ') + "0000000200" "1"));
}

TEST_F(FormatterTest, ARefusedItemFailsTheReceiptInEveryFamily) {
  // The first item is refused, the second would be accepted.
  auto two_items = Document('F', [](TqzPrinterFiscal& f) {
    AddItem(f, "Arroz", "1", "10", "16");
    AddItem(f, "Harina", "1", "5", "16");
  });
  // The second run must send fewer lines than the first, leave a message and end as failed. The
  // counter is 100 because the station file is written again between the runs; the dry run had
  // advanced it.
  auto check = [&](const char* what, const Lines& dry, const Lines& refused) {
    SCOPED_TRACE(what);
    EXPECT_LT(refused.size(), dry.size());
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(state, TEstadoComprobante::Fallido);
    EXPECT_EQ(Stored().ProximoNumeroFiscal, 100);
  };
  // Gives the index of the first line with this prefix. Each frame is one line, so the index is
  // also the number of script entries to pass before the refusal.
  auto first = [](const Lines& lines, const std::string& prefix) {
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].rfind(prefix, 0) == 0) return i;
    ADD_FAILURE() << "no line " << prefix;
    return lines.size();
  };

  // Each family follows the same pattern: a run without errors finds the place `k` of the first
  // item, then a second run answers `k` frames normally and refuses the next. Finding the place
  // this way avoids counting by hand the frames each family sends before its items.
  Station(7);
  Lines dry = Print<TClassicPrinterSimulator>(two_items);
  std::size_t k = first(dry, "B ");
  Station(7);
  Lines refused = Print<TClassicPrinterSimulator>(two_items, false, [&](TClassicPrinterSimulator& p) {
    p.Script.assign(k, TScript());
    TScript error;
    error.ErrorField = true;
    error.FiscalStatus = "0610";
    p.Script.push_back(error);
  });
  check("classic", dry, refused);

  Station(13);
  dry = Print<TEpsonPrinterSimulator>(two_items);
  k = first(dry, "\\x0A\\x02");
  Station(13);
  refused = Print<TEpsonPrinterSimulator>(two_items, false, [&](TEpsonPrinterSimulator& p) {
    p.Script.assign(k, TScript());
    TScript nak;
    nak.Nak = true;
    // Three in a row, because the driver sends a refused frame again.
    p.Script.insert(p.Script.end(), 3, nak);
  });
  check("new Epson", dry, refused);

  Station(3);
  dry = Print<TBematechPrinterSimulator>(two_items);
  k = first(dry, "62 ");
  Station(3);
  refused = Print<TBematechPrinterSimulator>(two_items, false, [&](TBematechPrinterSimulator& p) {
    p.Script.assign(k, TBematechScript());
    TBematechScript error;
    error.St2 = 0x01;
    p.Script.push_back(error);
  });
  check("Bematech", dry, refused);

  // Both models talk to the same simulator but use different formatters. An item at 16 % starts
  // with "!" on both.
  for (int model : {4, 12}) {
    Station(model);
    dry = Print<TBMCPrinterSimulator>(two_items);
    k = first(dry, "!");
    Station(model);
    refused = Print<TBMCPrinterSimulator>(two_items, false, [&](TBMCPrinterSimulator& p) {
      p.Script.assign(k, TBMCScript());
      TBMCScript error;
      error.Refuse = true;
      p.Script.push_back(error);
    });
    check(model == 4 ? "BMC" : "Factory", dry, refused);
  }

  Station(9);
  dry = Print<TVMaxPrinterSimulator>(two_items);
  k = first(dry, "N1");
  Station(9);
  refused = Print<TVMaxPrinterSimulator>(two_items, false, [&](TVMaxPrinterSimulator& p) {
    p.Script.assign(k, TVMaxScript());
    TVMaxScript nak;
    nak.Nak = true;
    p.Script.push_back(nak);
  });
  check("VMax", dry, refused);
  // The `k` accepted frames and the refused one. The shared check only asks for fewer lines than
  // the dry run.
  EXPECT_EQ(refused.size(), k + 1);  // nothing after the refused item
}

TEST_F(FormatterTest, AnExceptionInAStepFailsTheReceiptWithAMessage) {
  Station(7);
  Lines lines = Print<TClassicPrinterSimulator>(
      Document('D', [](TqzPrinterFiscal& f) {
        // February has no 31st, so the step that reads the date of the returned document fails.
        f.DataFiscal.front().Objeto->RegistroFiscal.FechaCompDevolucion = "31/02/2025";
        AddItem(f, "Pan", "1", "1", "0");
      }),
      false);
  EXPECT_TRUE(lines.empty());  // the receipt never opened
  // Calling rfind with position 0 tests how the text starts; what follows is the exception's own
  // text and is not pinned.
  EXPECT_EQ(message.rfind("El comprobante fiscal no pudo completarse: ", 0), 0u) << message;
  EXPECT_EQ(state, TEstadoComprobante::Fallido);
  EXPECT_EQ(Stored().ProximoNumeroFiscal, 100);
}

TEST_F(FormatterTest, BematechRefusesARateThePrinterDoesNotHold) {
  Station(3);
  // The printer holds only a rate of 8, so the item's 16 has no match.
  auto only8 = [](TBematechPrinterSimulator& p) { p.Rates = {{8, 0}}; };
  Lines lines = Print<TBematechPrinterSimulator>(
      Document('F', [](TqzPrinterFiscal& f) { AddItem(f, "Pan", "1", "1", "16"); }), false, only8);
  // Command 0 opens a receipt. Other frames are allowed, since the rates have to be read from the
  // printer before they can be compared.
  for (const std::string& l : lines) EXPECT_NE(l.rfind("0 ", 0), 0u) << "a receipt was opened: " << l;
  EXPECT_NE(message.find("16"), std::string::npos) << message;
  EXPECT_NE(message.find("no está programada"), std::string::npos) << message;

  // A printer with no rates at all must refuse as well, and neither attempt may move the counter.
  auto none = [](TBematechPrinterSimulator& p) { p.Rates.clear(); };
  Print<TBematechPrinterSimulator>(Document('F', [](TqzPrinterFiscal& f) { AddItem(f, "Pan", "1", "1", "16"); }),
                                   false, none);
  EXPECT_EQ(Stored().ProximoNumeroFiscal, 100);
}

TEST_F(FormatterTest, ABematechThatDoesNotAnswerIsReportedAsSuchAndItsRatesAreReadAgain) {
  Station(3);
  // Both attempts use the same facade, unlike with Print: what is tested is that a failed reading
  // of the rates is not remembered.
  TFacadeLine<TBematechPrinterSimulator> line;
  line.facade->SetDatosEmpresa(&empresa);
  auto print = [&] {
    // Each attempt starts from an empty document, whatever the one before left in it.
    line.facade->DataFiscal.clear();
    Document('D', [](TqzPrinterFiscal& f) { AddItem(f, "Pan", "1", "1", "16"); })(*line.facade);
    return line.facade->ElaborarComprobanteFiscal(nullptr, true, "", false);
  };
  // Switched off: the user is told the printer does not answer, not that
  // a rate is missing.
  TBematechScript silent;
  silent.Silent = true;
  // Enough entries to stay silent through every retry of the first attempt; those not used are
  // cleared before the second.
  line.printer.Script.assign(50, silent);
  EXPECT_FALSE(print());
  const std::string offline = line.facade->DisplayMsgError();
  EXPECT_NE(offline.find("Dispositivo fiscal fuera de linea."), std::string::npos) << offline;
  EXPECT_EQ(offline.find("alícuota"), std::string::npos) << offline;
  // Switched on again: the rates are read from it and the receipt prints.
  line.printer.Script.clear();
  EXPECT_TRUE(print()) << line.facade->DisplayMsgError();
  line.Drain();
  const std::string sent = Transcript(line.printer);
  // The leading newline ties the match to the start of a line, so "62 01" cannot be found inside
  // another command's parameters.
  EXPECT_NE(sent.find("\n62 01"), std::string::npos) << sent;  // the item under the printer's first rate
}

TEST_F(FormatterTest, BematechBalanceAndReturnClosing) {
  Station(3);
  Lines lines = Print<TBematechPrinterSimulator>(Document(
      'F', [](TqzPrinterFiscal& f) { AddItem(f, "Pan", "1", "12.5", "16"); },
      [](RegUnicoFiscal& t) {
        t.TotalOperacion = Amount("80");
        // Paid 50 of 80, so 30 is open. It is sent as "01" and fourteen digits with two implied
        // decimals.
        t.MontoCancelado = Amount("50");
        t.DetalleDePago[0].MontoPago = Amount("50");
      }));
  // Price 12.50 without its point, one zero more: three implied decimals.
  EXPECT_NE(lines[3].find("01" "00000012500" "0001000"), std::string::npos) << lines[3];
  EXPECT_TRUE(Contains(lines, "72 0100000000003000"));  // the balance of 30 as "Saldo" (unknown form: 01)

  // A return on model 3 has no closing command 34; on model 6 it has.
  for (int model : {3, 6}) {
    // The station is written again for each model, because the facade that Print builds takes the
    // model from it.
    Station(model);
    lines = Print<TBematechPrinterSimulator>(Document('D', [](TqzPrinterFiscal& f) {
      AddItem(f, "Pan", "1", "1", "16");
    }));
    bool closed = std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("34 ", 0) == 0; });
    EXPECT_EQ(closed, model == 6) << model;
    // A return sends no payment line on either model.
    EXPECT_FALSE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("72 ", 0) == 0; }));
  }
}

}  // namespace
}  // namespace fiscal_test
