// The invoice window opened from "&Facturas" of the main window on a copied
// demo company, driven with the keys a clerk uses: the customer, two
// products priced by the price engine, the running totals, the option list,
// and the gates that refuse opening, totalling, storing and deleting.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/documents_sales_windows/facturas_fixture.h"

namespace {

// The whole sale runs inside the callback, which gets the open window; a failed ASSERT there
// leaves the callback alone, and the test goes on to check the returned flag.
TEST_F(FacturasTest, AClerkInvoicesTwoProductsFromTheMenu) {
  {
    // The shipped customer screen, its price-history page switched on.
    std::ofstream layout(folder + "/Empre001/UsersConfig/FMASTER04.SYS", std::ios::binary);
    // The screen file holds single-byte text, so \xf3 is the ó. The block around the stream closes
    // it, and so writes the file out, before the window opens and can look for the page.
    layout << "[Forma]\r\n  17=1,0Hist\xf3rico de Precios\r\n";
  }
  const bool shown = OpenFacturas([this](TKelvoVentasFacturasForm& w) {
    EXPECT_EQ(w.windowTitle(), "Facturas ");
    EXPECT_EQ(w.PrxDocumento, "NO_FACTURA");
    EXPECT_EQ(w.SourceOperacion, _Ventas);
    EXPECT_EQ(w.TitulosHeader->model()->columnCount(), 5);
    EXPECT_EQ(w.TitulosHeader->model()->headerData(3, Qt::Horizontal).toString(), "Precio");
    EXPECT_EQ(w.EditCode->Columns().back().Field, "FI_PRECIOCLIE");
    EXPECT_EQ(w.MasterPrices->count(), 6);
    EXPECT_TRUE(w.ComboMonedas->isHidden());
    EXPECT_TRUE(ToolButtonShown(w.B_HistoricoPrecios));
    Choose(w.DepositoSource, "Alm");
    EXPECT_EQ(w.DepositoSource->Text(), "Almacén principal");
    // DepSource is not a member of the window: the warehouse chosen in the combo must reach this
    // shared value too.
    EXPECT_EQ(DepSource, 1);
    Choose(w.DepositoTarget, "Inv");
    EXPECT_EQ(w.DepositoTarget->Text(), "Inversiones La Esquina, C.A.");
    EXPECT_EQ(w.KeyCliente, "C0001");

    // Sell stops at the price edit. From there one Return moves to the total and a second one
    // stores the line, which is why the two keys follow each sale.
    Sell(w, "P0001", "10");
    EXPECT_EQ(w.EditPrecio->Value(), Curr("1.74"));  // with tax: DisplayIVAGrid
    Key(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w.EditTotal);
    // 10 x 1.74, the price with tax, while the line below keeps 1.50 and 0.24 apart.
    EXPECT_EQ(w.EditTotal->Value(), Curr("17.40"));
    Key(Qt::Key_Return);
    // One sold line makes a count of 2, because the empty entry row stays last in the list; the
    // sold line is entry 0.
    ASSERT_EQ(w.Lines.Count(), 2);
    const RegItemsProducto& first = *w.Lines.Entries[0].Item;
    EXPECT_EQ(first.Cantidad, Curr("10"));
    EXPECT_EQ(first.PrecioConDescuento, Curr("1.50"));
    // Tax is kept per unit, not per line: 1.50 x 16 % = 0.24, and 1.50 + 0.24 = 1.74.
    EXPECT_EQ(first.MontoImpuesto1, Curr("0.24"));
    EXPECT_EQ(first.PrecioDeVenta, Curr("1.74"));
    EXPECT_EQ(first.CostoPrecio, Curr("1.74"));
    EXPECT_EQ(first.OrigenPrice, OrigenNivel);
    EXPECT_EQ(first.IVA1, Curr("16"));
    EXPECT_EQ(first.DepositoUpdateS, 1);
    // The header is frozen once the document has a line.
    EXPECT_FALSE(w.DepositoTarget->isEnabled());
    EXPECT_FALSE(w.MasterPrices->isEnabled());

    Sell(w, "P0003", "2");
    Key(Qt::Key_Return);
    Key(Qt::Key_Return);
    ASSERT_EQ(w.Lines.Count(), 3);
    const RegItemsProducto& second = *w.Lines.Entries[1].Item;
    EXPECT_EQ(second.PrecioConDescuento, Curr("3.80"));
    EXPECT_EQ(second.MontoImpuesto1, Curr("0.61"));  // 3.80 x 16 % = 0.608
    // The tax is rounded to cents before it is added: 3.80 + 0.61 = 4.41.
    EXPECT_EQ(second.PrecioDeVenta, Curr("4.41"));
    // 10 x 1.50 + 2 x 3.80; 10 x 0.24 + 2 x 0.61; their sum.
    EXPECT_EQ(w.Label_Costo->text(), "22.60");
    EXPECT_EQ(w.Label_Impuesto1->text(), "3.62");
    EXPECT_EQ(w.Label_TotalOperacion->text(), "26.22");
    // The label counts units, 10 + 2, and not the two lines.
    EXPECT_EQ(w.LabelItems->text(), "Items: 12");
    EXPECT_EQ(w.CostoOperacion, Curr("22.60"));
    EXPECT_EQ(w.BaseImponibleOperacion, Curr("22.60"));
    // Pending layout and paint events run first, so that the picture shows the window after the
    // last line.
    QApplication::processEvents();
    w.grab().save(KELVO_SCREENSHOT_DIR "/facturas.png");
  });
  EXPECT_TRUE(shown);
}

// The list is opened twice with Alt+Down, from the quantity to choose a level and from the price
// to leave with Esc, since both edits must open it and the two ways of closing differ.
TEST_F(FacturasTest, TheOptionListOffersEveryLevelWithItsStock) {
  EXPECT_TRUE(OpenFacturas([](TKelvoVentasFacturasForm& w) {
    OpenRow(w);
    Type("P0001");
    Key(Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), w.EditCantidad);
    Key(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(w.DetallePrecios->isVisible());
    // While the list is up the header and the tool bar are locked, so nothing there can change
    // under the pending choice; closing the list must unlock the header again.
    EXPECT_FALSE(w.PanelEncabezado->isEnabled());
    EXPECT_FALSE(w.ToolBar1->isEnabled());
    const std::vector<TRegDetallePrecios>& options = w.Engine().DetallePrecios;
    // The size is asserted before the loop, which indexes the options without a bounds check.
    ASSERT_EQ(options.size(), 6u);
    ASSERT_EQ(w.DetallePrecios->count(), 6);
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(options[i].Descripcion, "Precio " + std::to_string(i + 1));
      EXPECT_EQ(ColumnasOpcion(options[i], true, true)[2].Text, "Exist: 120");
    }
    // The list's geometry is relative to its parent, so the edit's corner is mapped to window
    // coordinates before the two heights are compared.
    EXPECT_GT(w.DetallePrecios->geometry().top(), w.EditDescripcion->mapTo(&w, QPoint(0, 0)).y());
    Key(Qt::Key_Down);
    Key(Qt::Key_Return);
    EXPECT_FALSE(w.DetallePrecios->isVisible());
    // The index counts from zero: one Down from the first row gives 1, the level shown as "Precio
    // 2".
    EXPECT_EQ(w.Engine().ItemIndex, 1);
    // Choosing moves on to the price, although the list was opened from the quantity.
    EXPECT_EQ(QApplication::focusWidget(), w.EditPrecio);
    EXPECT_TRUE(w.PanelEncabezado->isEnabled());
    Key(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(w.DetallePrecios->isVisible());
    Key(Qt::Key_Escape);
    EXPECT_FALSE(w.DetallePrecios->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), w.EditPrecio);
    EXPECT_TRUE(w.ItemsPanel->isVisible());  // Esc closed the list, not the row
    Key(Qt::Key_Return);
    Key(Qt::Key_Return);
    ASSERT_EQ(w.Lines.Count(), 2);
    // The line remembers the level chosen in the first list; the second list, left with Esc, did
    // not change it.
    EXPECT_EQ(w.Lines.Entries[0].Item->PosIndexPrices, 1);
  }));
}

// Currency and date are put back after their case, so that each refusal has a single cause. The
// customers stay deleted, because the last two cases differ only in the right to create them.
TEST_F(FacturasTest, OpeningIsRefusedWithoutWhatTheWindowNeeds) {
  // The local currency switched off.
  SetRows("Smoneda", "FM_CODE", "1", [](nuxtor::TNUXTORTable& t) {
    t.Edit();
    t.FieldByName("FM_STATUS")->SetAsBoolean(false);
  });
  EXPECT_FALSE(OpenFacturas({}));
  EXPECT_TRUE(Prompted("La moneda por defecto del sistema no se encuentra activa"));
  SetRows("Smoneda", "FM_CODE", "1", [](nuxtor::TNUXTORTable& t) {
    t.Edit();
    t.FieldByName("FM_STATUS")->SetAsBoolean(true);
  });
  // A working date outside the period.
  prompts.clear();
  // A year after the working date that is restored below.
  Settings().FechaSistema = "15/03/2027";
  EXPECT_FALSE(OpenFacturas({}));
  EXPECT_FALSE(prompts.empty());
  Settings().FechaSistema = "15/03/2026";
  // No customers, and the user may not create them.
  SetRows("Sclientes", "FC_CODIGO", "", [](nuxtor::TNUXTORTable& t) { t.Delete(); });
  UserOptions().FacturaItemSpecial[5] = false;
  prompts.clear();
  EXPECT_FALSE(OpenFacturas({}));
  // The whole list is compared, so this must be the one message shown since the clear.
  EXPECT_EQ(prompts, std::vector<std::string>{"Archivo sin información."});
  // With NewClientes the window opens and "Totalizar" needs no customer.
  UserOptions().FacturaItemSpecial[5] = true;
  EXPECT_TRUE(OpenFacturas(
      [this](TKelvoVentasFacturasForm& w) {
        EXPECT_TRUE(w.NoExistenClientes);
        EXPECT_FALSE(w.DepositoTarget->isEnabled());
        Sell(w, "P0001", "1");
        Key(Qt::Key_Return);
        Key(Qt::Key_Return);
        ASSERT_EQ(w.Lines.Count(), 2);
        AltT(w);
        // The count is waited for and not read at once, so the check also holds when the key takes
        // effect after AltT returns.
        EXPECT_TRUE(WaitFor([this] { return hook_calls == 1; }));
      },
      true));
}

// The same steps run twice on an inactive customer: without the option the supervisor is not even
// asked, with it his answer lets the totalling go on.
TEST_F(FacturasTest, TotalizarRefusesAnInactiveCustomerUnlessTheSupervisorAllows) {
  GrantAuthorisation(_Ventas);
  SetRows("Sclientes", "FC_CODIGO", "C0002", [](nuxtor::TNUXTORTable& t) {
    t.Edit();
    t.FieldByName("FC_STATUS")->SetAsBoolean(false);
  });
  // The double space belongs to the expected text.
  const std::string inactive = "Clientes  inactivos, no pueden ser incluidos en esta transacción.";
  auto drive = [this](TKelvoVentasFacturasForm& w) {
    EXPECT_EQ(w.KeyCliente, "C0002");  // the first customer by name
    Sell(w, "P0001", "1");
    Key(Qt::Key_Return);
    Key(Qt::Key_Return);
    ASSERT_EQ(w.Lines.Count(), 2);
    QTest::mouseClick(w.B_Totalizar013, Qt::LeftButton);
  };
  UserOptions().FacturaItem[20] = false;  // AllowPassWord
  EXPECT_TRUE(OpenFacturas(drive, true));
  EXPECT_TRUE(Prompted(inactive));
  EXPECT_EQ(hook_calls, 0);
  EXPECT_EQ(supervisor_asked, 0);
  UserOptions().FacturaItem[20] = true;
  prompts.clear();
  EXPECT_TRUE(OpenFacturas(
      [&](TKelvoVentasFacturasForm& w) {
        // The answer is arranged before the steps run, because the question comes up during the
        // click on the button.
        AnswerSupervisor();
        drive(w);
      },
      true));
  // The message is shown in both runs; the permission changes only what follows it.
  EXPECT_TRUE(Prompted(inactive));
  EXPECT_EQ(supervisor_asked, 1);
  EXPECT_EQ(hook_calls, 1);
}

TEST_F(FacturasTest, StoringAndDeletingRespectPendingLinesAndCharges) {
  EXPECT_TRUE(OpenFacturas([](TKelvoVentasFacturasForm& w) {
    EXPECT_FALSE(w.ActivacionDeCostos());  // no lines: the adjustment does not open
    // The two lines are built by hand and put straight into the list: one comes from a quote,
    // which blocks storing, the other is an automatic charge, which blocks deleting.
    auto quote = std::make_shared<RegItemsProducto>();
    quote->Code = quote->RealCode = "P0001";
    quote->Cantidad = Curr("1");
    quote->DocumentoOrigen = "00000012";
    quote->OrigenStatus = 4;
    quote->OrigenTrans = 9;
    auto charge = std::make_shared<RegItemsProducto>();
    charge->Code = charge->RealCode = "CARGO";
    charge->Cantidad = Curr("1");
    charge->UltimaFechaCorte = 46000;
    w.Lines.InsertLine(0, "Harina", quote);
    w.Lines.InsertLine(1, "Cargo", charge);
    // The lines were inserted behind the screen's back, so the list is redrawn before row 1 can be
    // clicked.
    w.RefreshLines();
    // The clerk leaves the row for the list and stores.
    const QPoint at = w.MasterItems->visualItemRect(w.MasterItems->item(1)).center();
    QTest::mouseClick(w.MasterItems->viewport(), Qt::LeftButton, {}, at);
    // A disabled button ignores the click, so without this check a locked button would show up
    // only as a missing message at the end.
    ASSERT_TRUE(w.B_Guardar012->isEnabled());
    QTest::mouseClick(w.B_Guardar012, Qt::LeftButton);
    ASSERT_TRUE(w.B_Borrar010->isEnabled());
    QTest::mouseClick(w.B_Borrar010, Qt::LeftButton);
    EXPECT_EQ(w.Lines.Count(), 3);  // the charge stays
    w.AllowModifyByCostos = true;
    // The same call returned false on the empty document; now there are lines and the flag allows
    // it.
    EXPECT_TRUE(w.ActivacionDeCostos());
  }));
  // Storing was tried before deleting, so its message comes first, and no other message may
  // appear.
  EXPECT_EQ(prompts, (std::vector<std::string>{
                         "La transacción no puede ser guardada ya que contiene una operación de presupuestos  "
                         "pendiente por su procesamiento.",
                         "Los cargos automáticos no pueden ser eliminados de una transacción."}));
}

// With the quantity closed to changes, one Return at the code stores the line with quantity 1 and
// the engine's price, and the focus goes back to the code for the next product.
TEST_F(FacturasTest, AcceleratedEntryTakesTheDefaultQuantityAtTheCode) {
  UserOptions().FacturaItemSpecial[25] = true;  // AcelerarEntrada
  UserOptions().FacturaItem[26] = false;        // AllowModCantidad
  EXPECT_TRUE(OpenFacturas([](TKelvoVentasFacturasForm& w) {
    OpenRow(w);
    Type("P0001");
    Key(Qt::Key_Return);
    ASSERT_EQ(w.Lines.Count(), 2);
    EXPECT_EQ(w.Lines.Entries[0].Item->Cantidad, Curr("1"));
    EXPECT_EQ(w.Lines.Entries[0].Item->PrecioDeVenta, Curr("1.74"));
    EXPECT_EQ(QApplication::focusWidget(), w.EditCode);
  }));
}

}  // namespace
