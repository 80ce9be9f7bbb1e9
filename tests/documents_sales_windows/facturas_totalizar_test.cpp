// The first invoice end to end: "&Facturas" opened from the main window on
// a copy of the demo company, two products sold, "Totalizar" by its keys,
// paid in cash in "Forma de Pago", accepted, posted and printed; what the
// posting wrote read back from the company's tables, worked out by hand.
#include <algorithm>

#include "documents/framework/trans_seriales_form.h"
#include "printing/report/preview_seam.h"
#include "tests/documents_sales_windows/totalizar_fixture.h"

#include "documents/payments/financing_defaults.h"
#include "documents/payments/monto_financiar_form.h"

namespace {

using namespace totalizar_test;

// The window is driven inside the callback given to OpenFacturas, and the stored rows are read
// back once it has returned. An ASSERT that fails in the callback ends the callback alone, so the
// test goes on to the checks after it.
TEST_F(FacturasTotalizarTest, AClerkTotalsPostsAndPrintsTheFirstInvoice) {
  // Both stocks are read before the sale, because the last checks compare the quantities left with
  // them.
  const Currency p1 = Stock("P0001", 1), p3 = Stock("P0003", 1);
  const bool shown = OpenFacturas([this](TKelvoVentasFacturasForm& w) {
    EnterInvoice(w);
    // The amounts are, in order, what is paid, the change, the balance left and the terms: 30
    // against a total of 26.22 gives 3.78 back and leaves nothing owed.
    TotalizeAndPay(w, "30", "3.78", "0", "Contado");
    ASSERT_TRUE(w.PanelVuelto != nullptr && w.PanelVuelto->isVisible()) << "the change panel";
    EXPECT_EQ(w.Label4->text(), "Vuelto : 3.78");
    QApplication::processEvents();
    w.grab().save(KELVO_SCREENSHOT_DIR "/facturas_vuelto.png");
    // The keys go to the active window, so this one is activated and waited for before Alt+A
    // dismisses the change panel.
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    Key(Qt::Key_A, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.PanelVuelto->isVisible(); }, 5000));
    // Lines counts the empty entry row too, so an invoice with nothing entered has 1 and one with
    // two products has 3.
    EXPECT_EQ(w.Lines.Count(), 1) << "the window is empty";
    EXPECT_EQ(w.Label_Documento->text(), "00000002");
    // The empty entry row has no item for the item buttons to act on.
    for (QToolButton* b : {w.B_DetalleItem, w.B_Descuento, w.B_Vendedores})
      EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    for (QAction* a : {w.MenuDetalleItem, w.MenuDescuento, w.MenuVendedores})
      EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
  });
  ASSERT_TRUE(shown);
  // Printed after posting, under its number, with its lines and totals.
  ASSERT_FALSE(printed.empty()) << "the invoice was printed";
  EXPECT_TRUE(Printed("Titulo").contains("00000001")) << Printed("Titulo").toStdString();
  EXPECT_TRUE(Printed("Lineas").contains("P0001")) << Printed("Lineas").toStdString();
  EXPECT_TRUE(Printed("Lineas").contains("P0003"));
  EXPECT_TRUE(Printed("Resumen").contains("26.22")) << Printed("Resumen").toStdString();
  const auto headers = Rows("SOperacionInv");
  ASSERT_EQ(headers.size(), 1u);
  const TRow& h = headers[0];
  EXPECT_EQ(h.S("FTI_TIPO"), "11");
  EXPECT_EQ(h.S("FTI_STATUS"), "1");
  EXPECT_EQ(h.S("FTI_DOCUMENTO"), "00000001");
  EXPECT_EQ(h.S("FTI_RESPONSABLE"), "C0001");
  EXPECT_EQ(h.S("FTI_DEPOSITOSOURCE"), "1");
  EXPECT_EQ(h.S("FTI_MONEDA"), "1");
  EXPECT_EQ(h.S("FTI_TOTALITEMS"), "2");
  // 10 × 1.50 = 15.00 and 2 × 3.80 = 7.60 make 22.60. The tax at 16 % is 3.616, rounded to 3.62,
  // and the total 26.22.
  EXPECT_EQ(h.C("FTI_TOTALBRUTO"), Curr("22.60"));
  EXPECT_EQ(h.C("FTI_BASEIMPONIBLE"), Curr("22.60"));
  EXPECT_EQ(h.C("FTI_IMPUESTO1MONTO"), Curr("3.62"));
  EXPECT_EQ(h.C("FTI_IMPUESTO1PORCENT"), Curr("16"));
  EXPECT_EQ(h.C("FTI_TOTALNETO"), Curr("26.22"));
  EXPECT_EQ(h.C("FTI_SALDOOPERACION"), Currency());
  EXPECT_EQ(h.C("FTI_VUELTO"), Curr("3.78"));
  EXPECT_EQ(h.S("FTI_AUTORIZADOPOR"), "Contado");
  // The cost comes from the lines' unit costs: 10 × 1.20 + 2 × 3.00 = 18.00, without tax.
  EXPECT_EQ(h.C("FTI_TOTALCOSTOREAL"), Curr("18"));
  {
    nuxtor::TNUXTORTable t;
    const TKelvoSettings& s = Settings();
    modules->SistemaFiles.Openfiles(t, "SOperacionInv" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                    &modules->SistemaFiles.qzDataBaseI, true);
    t.First();
    // The payments sit in one field of the header as bytes, so the table is opened here and the
    // field decoded into payment records. First() is enough to reach the invoice, as the header
    // count was just asserted to be 1.
    const AFormadePago pagos = DecodeFormasdePago(t.FieldByName("FTI_FORMADEPAGO")->AsBytes());
    t.Close();
    EXPECT_EQ(pagos[0].TipoPago, 0);
    EXPECT_EQ(pagos[0].MontoPago, Curr("30"));
    // One payment in cash fills slot 0; the other nine must equal a default record, so nothing
    // stray is stored beside it.
    for (int i = 1; i < 10; ++i) EXPECT_EQ(pagos[i], RegFormadePago()) << i;
  }
  auto lines = Rows("SDetalleVenta");
  ASSERT_EQ(lines.size(), 2u);
  // The line numbers are compared as text, which gives the right order for 0 and 1; from ten lines
  // on, "10" would sort before "2".
  std::sort(lines.begin(), lines.end(), [](const TRow& a, const TRow& b) { return a.S("FDI_LINEA") < b.S("FDI_LINEA"); });
  // Price, tax and sale are for one unit: 3.80 × 16 % = 0.608, rounded to 0.61, and 3.80 + 0.61 =
  // 4.41. Multiplied by the quantities, 17.40 + 8.82 gives the header's 26.22 again.
  struct Expected {
    const char *code, *quantity, *price, *tax, *sale, *cost;
  } expected[] = {{"P0001", "10", "1.50", "0.24", "1.74", "1.20"}, {"P0003", "2", "3.80", "0.61", "4.41", "3.00"}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const TRow& l = lines[static_cast<std::size_t>(i)];
    EXPECT_EQ(l.S("FDI_LINEA"), std::to_string(i));
    EXPECT_EQ(l.S("FDI_CODIGO"), expected[i].code);
    EXPECT_EQ(l.C("FDI_CANTIDAD"), Curr(expected[i].quantity));
    EXPECT_EQ(l.C("FDI_PRECIOSINDESCUENTO"), Curr(expected[i].price));
    EXPECT_EQ(l.C("FDI_PRECIOCONDESCUENTO"), Curr(expected[i].price));
    EXPECT_EQ(l.C("FDI_MONTOIMPUESTO1"), Curr(expected[i].tax));
    EXPECT_EQ(l.C("FDI_PRECIODEVENTA"), Curr(expected[i].sale));
    EXPECT_EQ(l.C("FDI_IMPUESTO1"), Curr("16"));
    EXPECT_EQ(l.S("FDI_ORIGENPRICE"), "3");
    EXPECT_EQ(l.C("FDI_COSTO"), Curr(expected[i].cost));
    EXPECT_EQ(l.S("FDI_DOCUMENTO"), "00000001");
    // The line is tied to its header by the header's autoincrement value, besides carrying the
    // document number.
    EXPECT_EQ(l.S("FDI_OPERACION_AUTOINCREMENT"), h.S("FTI_AUTOINCREMENT"));
  }
  EXPECT_EQ(Stock("P0001", 1), p1 - Curr("10"));
  EXPECT_EQ(Stock("P0003", 1), p3 - Curr("2"));
  // The fixed figures also pin down the starting stock, 120 and 45, which the differences above
  // would not notice if it changed.
  EXPECT_EQ(Stock("P0001", 1), Curr("110"));
  EXPECT_EQ(Stock("P0003", 1), Curr("43"));
  // The counter holds the next number to give out, so after invoice 1 it stands at 2.
  EXPECT_EQ(Counter("NO_FACTURA"), 2);
}

// "Reimpresión" of the invoice just posted, on the formats a new company
// receives: shown again (this clerk previews before printing), marked as a
// reprint, with its stored lines and totals.
TEST_F(FacturasTotalizarTest, TheWindowsReprintShowsThePostedInvoiceAgain) {
  std::vector<PreparedPages> previewed;
  // The lambda copies the pages it is handed and does not call the function passed last. It holds
  // previewed by reference, so the vector is declared outside the window's callback and is still
  // there for the checks below.
  SetPreviewSeam([&](const PreparedPages& pages, const QString&, bool, std::function<void()>) {
    previewed.push_back(pages);
  });
  ASSERT_TRUE(OpenFacturas([this](TKelvoVentasFacturasForm& w) {
    EnterInvoice(w);
    TotalizeAndPay(w, "30", "3.78", "0", "Contado");
    ASSERT_TRUE(w.DialogPrinter);
    const auto headers = Rows("SOperacionInv");
    ASSERT_EQ(headers.size(), 1u);
    // The reprint finds the document by the autoincrement value that posting gave it, so the value
    // is read from the stored header and not assumed.
    EXPECT_TRUE(w.LoadAndReprintDocumentos(false, std::stoi(headers[0].S("FTI_AUTOINCREMENT")), "00000001", _Ventas));
  }));
  EXPECT_TRUE(prompts.empty()) << (prompts.empty() ? "" : prompts.front());
  // A count of one, with the reprint mark checked below, also shows that the first printing did
  // not come through this seam.
  ASSERT_EQ(previewed.size(), 1u) << "the invoice's main format";
  const PreparedPages& pages = previewed[0];
  const QString title = pages.TextsOf(0, "Titulo").join('|');
  EXPECT_TRUE(title.contains("00000001")) << title.toStdString();
  EXPECT_TRUE(title.contains("Reimpresión")) << title.toStdString();
  const QString lines = pages.TextsOf(0, "Lineas").join('|');
  EXPECT_TRUE(lines.contains("P0001") && lines.contains("P0003")) << lines.toStdString();
  EXPECT_TRUE(pages.TextsOf(0, "Resumen").join('|').contains("26.22"));
}

// What the clerk chooses in the totals window reaches the invoice's header:
// the series (its own counter numbers the invoice), the salesman, the
// fiscal control number, the comment, the classification proposed.
TEST_F(FacturasTotalizarTest, TheSeriesSalesmanControlNumberAndCommentChosenReachTheHeader) {
  // The series starts its own counter at 500, so the invoice becomes 00000500 and the counter
  // moves to 501.
  AddSeries("B", "NO_FACTURA", 500);
  {
    nuxtor::TNUXTORTable t;
    const TKelvoSettings& s = Settings();
    modules->SistemaFiles.Openfiles(t, "Svendedores" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                    &modules->SistemaFiles.qzDataBaseI, true);
    // The salesman is stored before the window opens, so that the list already holds the name when
    // the letter R is typed in it.
    t.Append();
    t.FieldByName("FV_CODIGO")->SetAsString("02");
    t.FieldByName("FV_DESCRIPCION")->SetAsString("Ruta Oriente");
    t.FieldByName("FV_STATUS")->SetAsBoolean(true);
    t.Post();
    t.Close();
  }
  // This replaces the whole value: bit 1 is set, giving 2, and the other bits are cleared.
  UserOptions().InitFacturaCamposTotal2 = 1 << 1;  // the comment shown too
  const bool shown = OpenFacturas([this](TKelvoVentasFacturasForm& w) {
    EnterInvoice(w, "Bod");  // a customer without a salesman of its own
    TotalizeAndPay(w, "30", "3.78", "0", "Contado", false, [](TKelvoTotalVentasForm& t) {
      ASSERT_TRUE(t.Combo_NameSerie->isVisible());
      EXPECT_EQ(t.Combo_NameSerie->count(), 2);
      t.Combo_NameSerie->setFocus();
      // One letter typed in the list is enough to select the entry that begins with it; the
      // salesman is chosen the same way with R.
      Type("B");
      EXPECT_EQ(t.Combo_NameSerie->currentText(), "B");
      ASSERT_TRUE(t.ComboVendedor->isEnabled());
      t.ComboVendedor->setFocus();
      Type("R");
      EXPECT_EQ(t.ComboVendedor->currentText(), "Ruta Oriente");
      ASSERT_TRUE(t.Edit_Control->isVisible());
      t.Edit_Control->setFocus();
      Type("00-12345");
      t.MemoDetalle->setFocus();
      Type("Entregar en la tarde");
      EXPECT_EQ(t.ComboOperacion->currentText(), "General");
      // The focus is taken off the comment, so that keys pressed after this callback are not typed
      // into it.
      t.AmountEdits.at("Edit_Bruto")->setFocus();
    });
  });
  ASSERT_TRUE(shown);
  const auto headers = Rows("SOperacionInv");
  ASSERT_EQ(headers.size(), 1u);
  const TRow& h = headers[0];
  EXPECT_EQ(h.S("FTI_SERIE"), "B");
  EXPECT_EQ(h.S("FTI_DOCUMENTO"), "00000500");
  EXPECT_EQ(h.S("FTI_RESPONSABLE"), "C0002");
  EXPECT_EQ(h.S("FTI_VENDEDORASIGNADO"), "02");
  EXPECT_EQ(h.S("FTI_NUMEROCONTROL"), "00-12345");
  EXPECT_EQ(h.S("FTI_DESCRIPCLASIFY"), "General");
  // The header keeps the classification twice, as its description and as its code; the code is
  // compared with the first row of the classification table.
  EXPECT_EQ(h.S("FTI_CLASIFICACION"), Rows("Sclasificacion")[0].S("FCL_CODIGO"));
  EXPECT_NE(h.S("FTI_DETALLECOMENTARIO").find("Entregar en la tarde"), std::string::npos) << h.S("FTI_DETALLECOMENTARIO");
  EXPECT_EQ(h.C("FTI_TOTALNETO"), Curr("26.22"));
  EXPECT_EQ(Counter("NO_FACTURA", "B"), 501);
  EXPECT_EQ(Counter("NO_FACTURA"), 1) << "the company's own counter untouched";
  EXPECT_EQ(Settings().ActiveSerieVentas, "B") << "the next invoice starts on it";
}

// A serialised product sold as a clerk does it: the serials chosen in the
// line's dialog leave the stock with the invoice, the others stay; a serial
// the product does not hold is not taken.
TEST_F(FacturasTotalizarTest, TheSerialsChosenForALineLeaveTheStockWithTheInvoice) {
  UserOptions().FacturaItem[8] = true;  // serials managed
  // P0003 has to be marked as serialised, and its three serials stored in warehouse 1, before the
  // window opens and the product is entered.
  SetRows("Sinventario", "FI_CODIGO", "P0003", [](nuxtor::TNUXTORTable& t) {
    t.Edit();
    t.FieldByName("FI_SERIALES")->SetAsBoolean(true);
  });
  for (const char* serial : {"AC-1", "AC-2", "AC-3"})
    AddSerialRow(2, "P0003", serial, [](posting::TRowWriter& r) { r.I("FS_DEPOSITO", 1); });
  std::vector<std::string> assigned;
  const bool shown = OpenFacturas([&](TKelvoVentasFacturasForm& w) {
    SellFromTheShop(w, "P0001", "10");
    // P0003 is entered key by key, because its serials are chosen while the row is still being
    // edited, after the quantity and before the Enters that complete it.
    OpenRow(w);
    Type("P0003");
    Key(Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), w.EditCantidad);
    w.EditCantidad->selectAll();
    Type("2");
    ASSERT_TRUE(ToolButtonShown(w.B_Seriales));
    // The handler is set before B_SerialesClick opens the dialog, since a modal dialog keeps that
    // call waiting until it is closed.
    WhenModal<TKelvoTransSerialesForm>([&](TKelvoTransSerialesForm& d) {
      // The unknown serial is typed between two good ones, so the test also shows that a refused
      // entry does not stop the next one. The list keeps the order of typing: AC-3, then AC-1.
      for (const char* typed : {"AC-3", "NO-EXISTE", "AC-1"}) {
        d.EditBuscar->setText(typed);
        QTest::keyClick(d.EditBuscar, Qt::Key_Return);
      }
      // The serials are copied out while the dialog is still open. Closing it with reject() does
      // not undo the choice: the checks at the end expect both to leave with the invoice.
      for (int i = 0; i < d.ListAsignados->count(); ++i) assigned.push_back(d.ListAsignados->item(i)->text().toStdString());
      d.reject();
    });
    w.B_SerialesClick();
    // The window the dialog leaves gets the keys again.
    QApplication::setActiveWindow(w.window());
    w.EditCantidad->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), w.EditCantidad);
    Key(Qt::Key_Return);
    Key(Qt::Key_Return);
    Key(Qt::Key_Return);
    ASSERT_EQ(w.Lines.Count(), 3);
    TotalizeAndPay(w, "30", "3.78", "0", "Contado");
  });
  ASSERT_TRUE(shown);
  EXPECT_EQ(assigned, (std::vector<std::string>{"AC-3", "AC-1"}));
  const auto headers = Rows("SOperacionInv");
  ASSERT_EQ(headers.size(), 1u);
  std::vector<std::string> serials;
  for (const TRow& r : Rows("Sseriales")) {
    std::string row = r.S("FS_SERIAL") + "|" + r.S("FS_TIPO");
    // A sold serial has type 9 and also carries the sale's document type, number, customer and
    // header id; the others are written with their type alone. AC-1 thus reads
    // "AC-1|9|11|00000001|C0001|" plus the id, and the unsold one "AC-2|2".
    if (r.S("FS_TIPO") == "9")
      row += "|" + r.S("FS_TIPOOPERACION") + "|" + r.S("FS_DOCUMENTOVENTA") + "|" + r.S("FS_CLIENTE") + "|" +
             r.S("FS_OPERACIONAUTOINCREMENT");
    serials.push_back(row);
  }
  std::sort(serials.begin(), serials.end());
  const std::string sold = "|9|11|00000001|C0001|" + headers[0].S("FTI_AUTOINCREMENT");
  EXPECT_EQ(serials, (std::vector<std::string>{"AC-1" + sold, "AC-2|2", "AC-3" + sold}));
}

// The message handler answers No in the clerk's place and notes each question. close() must then
// return false with the window still visible, the question must have been asked exactly once, and
// no header may be stored.
TEST_F(FacturasTotalizarTest, ClosingOnUnsavedLinesAsksFirstAndNoKeepsThem) {
  std::vector<std::string> asked;
  ASSERT_TRUE(OpenFacturas([&](TKelvoVentasFacturasForm& w) {
    EnterInvoice(w);
    ASSERT_GT(w.Lines.Count(), 1);
    SetMessageDlgHandler([&](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
      asked.push_back(text);
      return mrNo;
    });
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    EXPECT_GT(w.Lines.Count(), 1) << "the lines stay";
  }));
  EXPECT_EQ(asked, std::vector<std::string>{kAbandonarText});
  EXPECT_TRUE(Rows("SOperacionInv").empty());
}

TEST_F(FacturasTotalizarTest, APartPaymentLeavesACreditInvoiceWithItsReceivables) {
  // The customer's credit: a limit of 0 with any balance would be exceeded.
  SetRows("Sclientes", "FC_CODIGO", "C0001", [](nuxtor::TNUXTORTable& t) {
    t.Edit();
    t.FieldByName("FC_LIMITECREDITO")->SetAsCurrency(Curr("1000"));
  });
  const bool shown = OpenFacturas([this](TKelvoVentasFacturasForm& w) {
    EnterInvoice(w);
    // Paying 10 of 26.22 leaves 16.22, so there is no change and the terms become credit instead
    // of cash.
    TotalizeAndPay(w, "10", "0", "16.22", "Crédito");
    EXPECT_TRUE(w.PanelVuelto == nullptr || !w.PanelVuelto->isVisible()) << "no change";
    EXPECT_EQ(w.Lines.Count(), 1);
  });
  ASSERT_TRUE(shown);
  const auto headers = Rows("SOperacionInv");
  ASSERT_EQ(headers.size(), 1u);
  EXPECT_EQ(headers[0].C("FTI_SALDOOPERACION"), Curr("16.22"));
  EXPECT_EQ(headers[0].S("FTI_AUTORIZADOPOR"), "Crédito");
  const auto receivables = Rows("Scuentasxcobrar", [](nuxtor::TNUXTORTable& t) {
    return t.FieldByName("FCC_NUMERO")->AsString() == "00000001";
  });
  // The map points into receivables, which must outlive it. If two rows had the same kind the
  // later one would stay. Each kind is asserted with count() first, because by_kind[] on a missing
  // key would add a null pointer and the next line would follow it.
  std::map<std::string, const TRow*> by_kind;
  for (const TRow& r : receivables) by_kind[r.S("FCC_TIPOTRANSACCION")] = &r;
  ASSERT_TRUE(by_kind.count("1")) << "the invoice's own row";
  // The invoice's row keeps the full amount and the balance left, 26.22 and 16.22; the payment is
  // a row of its own for 10.
  EXPECT_EQ(by_kind["1"]->C("FCC_MONTODOCUMENTO"), Curr("26.22"));
  EXPECT_EQ(by_kind["1"]->C("FCC_SALDODOCUMENTO"), Curr("16.22"));
  ASSERT_TRUE(by_kind.count("4")) << "the payment";
  EXPECT_EQ(by_kind["4"]->C("FCC_MONTODOCUMENTO"), Curr("10"));
}

// Two invoices on credit in a row for the customer the clerk chose once:
// the second counts the first against the credit limit. C0001 owes 10.00,
// not yet due, with a limit of 60.00: 10.00 + 26.22 passes, 36.22 + 26.22
// does not.
TEST_F(FacturasTotalizarTest, TheSecondCreditInvoiceCountsTheFirstAgainstTheLimit) {
  UserOptions().FacturaItemSpecial[13] = false;  // LimiteExcedido off: the limit is enforced
  UserOptions().FacturaItemSpecial[22] = false;  // AllowOpSaldosVencidos off: balances are read
  UserOptions().FacturaItem[20] = false;         // AllowPassWord off: no supervisor key
  SetRows("Sclientes", "FC_CODIGO", "C0001", [](nuxtor::TNUXTORTable& t) {
    t.Edit();
    t.FieldByName("FC_LIMITECREDITO")->SetAsCurrency(Curr("60"));
  });
  TClientesFiles& files = modules->ClientesFiles;
  // The earlier debt is written and the files closed before the window opens. It falls due 30 days
  // after the system date, so it counts towards the balance without being overdue.
  files.ClientesCxCOpenFiles();
  files.FCC_CLIENTE.Append();
  files.FCC_CLIENTE.FieldByName("FCC_CODIGO")->SetAsString("C0001");
  files.FCC_CLIENTE.FieldByName("FCC_NUMERO")->SetAsString("A-1");
  files.FCC_CLIENTE.FieldByName("FCC_TIPOTRANSACCION")->SetAsInteger(1);
  files.FCC_CLIENTE.FieldByName("FCC_SALDODOCUMENTO")->SetAsCurrency(Curr("10"));
  files.FCC_CLIENTE.FieldByName("FCC_FECHAVENCIMIENTO")->SetAsDateTime(StrToDate(Settings().FechaSistema) + 30);
  files.FCC_CLIENTE.Post();
  files.ClientesCxCCloseFiles();
  const std::string refused = "Límite de crédito excedido. Transacción no válida.";
  // "Totalizar", then "&Aceptar" with nothing paid; a refused document's
  // totals are cancelled.
  auto on_credit = [&](TKelvoVentasFacturasForm& w) {
    // Each call has its own flag and sets its own handler, so the helper can be used for both
    // invoices. The wait needs both conditions, because Totales may also be null before the totals
    // window has opened.
    bool seen = false;
    WhenModal<TKelvoTotalVentasForm>([&](TKelvoTotalVentasForm& t) {
      seen = true;
      EXPECT_EQ(t.Calc.Edit_Saldo.Value, Curr("26.22"));
      QTest::mouseClick(t.B_Aceptar001, Qt::LeftButton);
      // An accepted document closes the totals window by itself. A refused one leaves it open, and
      // unless it were cancelled here the wait below would run to its limit.
      if (t.isVisible()) QTest::mouseClick(t.B_Cancelar002, Qt::LeftButton);
    });
    AltT(w);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen && w.Totales == nullptr; }, 30000));
  };
  const bool shown = OpenFacturas([&](TKelvoVentasFacturasForm& w) {
    EnterInvoice(w);
    on_credit(w);
    EXPECT_FALSE(Prompted(refused));
    // The same customer stays for the next document.
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // The same products and quantities give 26.22 again. The product is compared as a std::string,
    // so that the text is compared and not the pointers.
    for (const char* product : {"P0001", "P0003"}) {
      Sell(w, product, product == std::string("P0001") ? "10" : "2");
      Key(Qt::Key_Return);
      Key(Qt::Key_Return);
    }
    ASSERT_EQ(w.Lines.Count(), 3);
    on_credit(w);
    // The debt is now 10.00 + 26.22 = 36.22, and another 26.22 would make 62.44, over the limit of
    // 60.00. The refused invoice must leave no header, so one row remains.
    EXPECT_TRUE(Prompted(refused));
  });
  ASSERT_TRUE(shown);
  EXPECT_EQ(Rows("SOperacionInv").size(), 1u);
}

// A sale of 26.22: 6.22 in cash and 20.00 in three monthly bills at 24 % a
// year (interest 3 × 0.40 = 1.20; the bills 7.07, 7.07 and 7.06 cover
// 21.20). The bills are printed after the invoice on the bill format with
// the salesman's code, as the header and the receivables keep it.
TEST_F(FacturasTotalizarTest, AFinancedSalePrintsItsBillsWithTheSalesmansCode) {
  // The defaults are loaded first and three settings changed, so the rest keep their usual values.
  // They are written before the window opens.
  RegConfigGiros giros = InitValoresDefecto();
  giros.TasaInteres = Curr("24");
  giros.NoCuotas = 3;
  giros.PrintGiros = true;
  WriteConfigGiros(giros);
  UserOptions().SpecialFacturaItem.T_AllowFinanciamiento = true;
  const bool shown = OpenFacturas([this](TKelvoVentasFacturasForm& w) {
    EnterInvoice(w);
    bool financed = false;
    // Three windows open one inside another: totals, payment and financing. The handler of each is
    // set just before the key or click that opens it, because that call does not return until the
    // window closes.
    WhenModal<TKelvoTotalVentasForm>([&](TKelvoTotalVentasForm& t) {
      ASSERT_TRUE(t.ComboVendedor->isVisible());
      WhenModal<TKelvoMontoCanceladoForm>([&](TKelvoMontoCanceladoForm& pago) {
        if (QApplication::focusWidget() == nullptr) pago.EditMonto->setFocus();
        // Selecting the text first makes the typed 6.22 replace whatever amount the field already
        // holds.
        pago.EditMonto->selectAll();
        Type("6.22");
        for (int i = 0; i < 3; ++i) Key(Qt::Key_Return);
        ASSERT_TRUE(pago.B_Financiar->isVisible());
        WhenModal<TKelvoMontoFinanciarForm>([&](TKelvoMontoFinanciarForm& f) {
          EXPECT_EQ(f.Plan.EditInicial, Curr("6.22"));
          EXPECT_EQ(f.Plan.EditSaldo, Curr("20"));
          // 24 % a year is 2 % a month, 0.40 on 20.00, charged for three months on the same 20.00.
          // The 21.20 divided by three is 7.0667, rounded to 7.07; the last bill takes what is
          // left, 21.20 − 14.14 = 7.06.
          EXPECT_EQ(f.Plan.LabelInteres, "1.20");
          EXPECT_EQ(f.Plan.LabelCuota, "7.07");
          QTest::mouseClick(f.ButtonAceptar, Qt::LeftButton);  // the bills are made and shown first
          ASSERT_EQ(f.Plan.ListaGiros.size(), 3u);
          QTest::mouseClick(f.ButtonSalir, Qt::LeftButton);
          QTest::mouseClick(f.ButtonAceptar, Qt::LeftButton);
          // Set as the last step, so an ASSERT that fails earlier in this handler leaves it false
          // and the check after the click reports it.
          financed = true;
        });
        QTest::mouseClick(pago.B_Financiar, Qt::LeftButton);
        EXPECT_TRUE(financed);
        QTest::mouseClick(pago.B_Aceptar001, Qt::LeftButton);
      });
      Key(Qt::Key_F, Qt::AltModifier);
      ASSERT_TRUE(QTest::qWaitFor(
          [&] { return t.Session.Classic() != nullptr && !t.Session.KelvoMontoCanceladoForm->isVisible(); }, 10000));
      t.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&t));
      // The financed 20.00 counts as covered along with the 6.22 in cash, so the totals window
      // shows nothing left to pay.
      EXPECT_EQ(t.Calc.Edit_Saldo.Value, Currency());
      Key(Qt::Key_A, Qt::AltModifier);
    });
    AltT(w);
    ASSERT_TRUE(QTest::qWaitFor([&] { return financed && w.Totales == nullptr; }, 30000));
  });
  ASSERT_TRUE(shown);
  const auto headers = Rows("SOperacionInv");
  ASSERT_EQ(headers.size(), 1u);
  const std::string salesman = headers[0].S("FTI_VENDEDORASIGNADO");
  ASSERT_FALSE(salesman.empty());
  EXPECT_EQ(headers[0].S("FTI_FCTDCUOTA"), "3");
  EXPECT_EQ(headers[0].C("FTI_FINTERESES"), Curr("1.20"));
  std::vector<RegEncOperacion> bills;
  // The bills are told from the invoice by their number: "001/003" has a slash and "00000001" has
  // none.
  for (const RegEncOperacion& h : printed_headers)
    if (h.NumeroDocumento.str().find('/') != std::string::npos) bills.push_back(h);
  ASSERT_EQ(bills.size(), 3u);
  // The bill names the customer it is drawn on as the invoice does.
  const std::string customer = headers[0].S("FTI_PERSONACONTACTO");
  const std::string rif = headers[0].S("FTI_RIFCLIENTE");
  ASSERT_FALSE(customer.empty());
  ASSERT_FALSE(rif.empty());
  int bill_pages = 0;
  for (const PreparedPages& pages : printed) {
    const QStringList title = pages.TextsOf(0, "Titulo");
    // A QStringList is searched for whole entries, so GIRO must be a text of its own on the page;
    // pages without it are passed over.
    if (!title.contains("GIRO")) continue;
    ++bill_pages;
    // Returns the text that follows the last appearance of a caption. If the caption is missing or
    // nothing follows it, the result is "<ninguno>", which then shows up in the failed comparison.
    const auto after = [&](const char* caption) {
      const qsizetype at = title.lastIndexOf(QString::fromUtf8(caption));
      return at < 0 || at + 1 >= title.size() ? QStringLiteral("<ninguno>") : title[at + 1].trimmed();
    };
    EXPECT_EQ(after("Cliente:"), QString::fromStdString(customer)) << title.join('|').toStdString();
    EXPECT_EQ(after("RIF:"), QString::fromStdString(rif));
  }
  // Without this count the loop would pass even if no bill page had been found.
  EXPECT_EQ(bill_pages, 3);
  const char* amounts[] = {"7.07", "7.07", "7.06"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const RegEncOperacion& b = bills[static_cast<std::size_t>(i)];
    EXPECT_EQ(b.NumeroDocumento.str(), "00" + std::to_string(i + 1) + "/003");
    EXPECT_EQ(b.Total_Neto, Curr(amounts[i]));
    // On a bill the two warehouse fields carry its place in the series and the number of bills: 1,
    // 2, 3 and always 3 here.
    EXPECT_EQ(b.Dep_Source, i + 1);
    EXPECT_EQ(b.Dep_Target, 3);
    EXPECT_EQ(b.Responsable, "C0001");
    EXPECT_EQ(b.MonedaOp, 1);
    EXPECT_EQ(b.Total_VendedorActivo.str(), salesman) << "the code, not the name";
  }
  // Each bill has a receivable of its own, of type 3, still owing its full amount and carrying the
  // same salesman's code as the header.
  const auto receivables = Rows("Scuentasxcobrar", [](nuxtor::TNUXTORTable& t) {
    return t.FieldByName("FCC_TIPOTRANSACCION")->AsInteger() == 3;
  });
  ASSERT_EQ(receivables.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(receivables[static_cast<std::size_t>(i)].C("FCC_SALDODOCUMENTO"), Curr(amounts[i]));
    EXPECT_EQ(receivables[static_cast<std::size_t>(i)].S("FCC_NROVENDEDOR"), salesman);
  }
}

}  // namespace
