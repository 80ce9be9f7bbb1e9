// The return window end to end: "&Devoluciones" opened from the main
// window on a copy of the demo company, a product returned (P0001 × 3 at
// 1.50, 16 %: 4.50 + 0.72 = 5.22) and refunded in cash, posted and printed;
// the pending delivery it takes off its source invoice's line, the check
// against returning one origin twice, and what a failed posting leaves.
#include <QDir>

#include <QFileInfo>
#include <filesystem>

#include "core/path_mapper.h"
#include "core/shell/document_browser.h"
#include "core/pascal_format.h"
#include "documents/posting/posting_run.h"
#include "documents/posting/stock_poster.h"
#include "documents/sales/devolucion_rules.h"
#include "documents/sales/kelvo_ventas_devoluciones_form.h"
#include "tests/documents_sales_windows/totalizar_fixture.h"

namespace {

using namespace totalizar_test;

class DevolucionesTest : public FacturasTotalizarTest {
 protected:
  void SetUp() override {
    FacturasTotalizarTest::SetUp();
    SetCounter("NO_DEVOLUCION", 1);
    TUserOptions& o = UserOptions();
    o.DevolucionItem = o.FacturaItem;
    o.DevolucionItemSpecial = o.FacturaItemSpecial;
    o.SpecialDevolucionItem = o.SpecialFacturaItem;
    o.InitDevolucionCamposTotal = o.InitFacturaCamposTotal;
    o.InitDevolucionCamposTotal2 = o.InitFacturaCamposTotal2;
    o.InitDevolucionReadOnlyTotal = o.InitFacturaReadOnlyTotal;
    o.InitDevolucionReadOnlyTotal2 = o.InitFacturaReadOnlyTotal2;
  }

  bool OpenDevoluciones(const std::function<void(TKelvoVentasDevolucionesForm&)>& drive) {
    RegisterVentasDevolucionesForm(*modules);
    return OpenFromMenu<TKelvoVentasDevolucionesForm>("Menu_Devoluciones", drive);
  }

  // A line of posted invoice `document` of `code` still `pending` to deliver;
  // answers its key.
  // A table of the company's data folder, open.
  void OpenData(nuxtor::TNUXTORTable& t, const std::string& name) {
    const TKelvoSettings& s = Settings();
    modules->SistemaFiles.Openfiles(t, name + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                    &modules->SistemaFiles.qzDataBaseI, true);
  }
  int32_t SourceLine(const std::string& document, const std::string& code, const char* pending,
                     nuxtor::TNUXTORTable* table = nullptr) {
    nuxtor::TNUXTORTable lines;
    if (table == nullptr) OpenData(lines, "SDetalleVenta");
    nuxtor::TNUXTORTable& t = table != nullptr ? *table : lines;
    t.Append();
    t.FieldByName("FDI_LINEA")->SetAsInteger(0);
    t.FieldByName("FDI_OPERACION_AUTOINCREMENT")->SetAsInteger(900);
    t.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(11);
    t.FieldByName("FDI_DOCUMENTO")->SetAsString(document);
    t.FieldByName("FDI_CODIGO")->SetAsString(code);
    t.FieldByName("FDI_CANTIDAD")->SetAsCurrency(Curr(pending));
    t.FieldByName("FDI_CANTIDADPENDIENTE")->SetAsCurrency(Curr(pending));
    t.Post();
    return t.FieldByName("FDI_AUTOINCREMENT")->AsInteger();
  }
  Currency Pending(int32_t key, nuxtor::TNUXTORTable* table = nullptr) {
    nuxtor::TNUXTORTable lines;
    if (table == nullptr) OpenData(lines, "SDetalleVenta");
    nuxtor::TNUXTORTable& t = table != nullptr ? *table : lines;
    t.SetIndexName("");
    EXPECT_TRUE(t.FindKey({nuxtor::Variant(key)}));
    return t.FieldByName("FDI_CANTIDADPENDIENTE")->AsCurrency();
  }
  // An earlier final return of `origin`, issued on `date`.
  void EarlierReturn(const std::string& origin, const char* date) {
    nuxtor::TNUXTORTable t;
    OpenData(t, "SOperacionInv");
    t.Append();
    t.FieldByName("FTI_TIPO")->SetAsInteger(12);
    t.FieldByName("FTI_STATUS")->SetAsInteger(1);
    t.FieldByName("FTI_DOCUMENTO")->SetAsString("00000077");
    t.FieldByName("FTI_DOCUMENTOORIGEN")->SetAsString(origin);
    TDateTime d = 0;
    ASSERT_TRUE(TryStrToDate(date, d));
    t.FieldByName("FTI_FECHAEMISION")->SetAsDateTime(d);
    t.Post();
  }

  // The clerk's "Cargar" of the invoice the browsers answer with (see
  // TInvoiceChosen) from the shop's warehouses; `on_totals` runs in the
  // totals window the load opens and closes it.
  static void LoadChosenInvoice(TKelvoVentasDevolucionesForm& w,
                                const std::function<void(TKelvoTotalVentasForm&)>& on_totals) {
    Choose(w.DepositoSource, "Alm");
    Choose(w.DepositoTarget, "Inv");
    bool seen = false;
    WhenModal<TKelvoTotalVentasForm>([&](TKelvoTotalVentasForm& t) {
      seen = true;
      on_totals(t);
    });
    QTest::mouseClick(w.B_Cargar011, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen && w.Totales == nullptr; }, 30000));
  }

  // The warehouse, the customer and P0001 × `quantity` returned from line
  // `source` of invoice "00000125" (0: no source).
  static void EnterReturn(TKelvoVentasDevolucionesForm& w, const char* quantity, int32_t source,
                          const std::string& invoice = "00000125") {
    SellFromTheShop(w, "P0001", quantity);
    ASSERT_EQ(w.Lines.Count(), 2);
    if (source == 0) return;
    // As the line comes when loaded from the invoice in the browser.
    RegItemsProducto& line = *w.Lines.Entries[0].Item;
    line.ActivePosVenta = source;
    line.OrigenTrans = 11;
    line.OrigenStatus = 1;
    line.DocumentoOrigen = invoice;
    w.UpdateStatusCosto();
    EXPECT_EQ(w.ChainOrdenCompra, "FAC:" + invoice + "/");
  }
  // Alt+T, the totals checked, the refund paid in cash, accepted; answers
  // the supervisor's key window's caption when one is asked (granted).
  // `open`: how the totals window is reached (Alt+T when none is given).
  void TotalizeAndRefund(TKelvoVentasDevolucionesForm& w, const char* net, bool key = false,
                         const std::function<void()>& open = {}) {
    bool totals_seen = false;
    WhenModal<TKelvoTotalVentasForm>([&, net, key](TKelvoTotalVentasForm& t) {
      totals_seen = true;
      EXPECT_EQ(t.windowTitle(), "Totalizar Devoluciones ");
      EXPECT_EQ(t.Calc.Edit_TotalNeto.Value, Curr(net));
      PayInCash(t, net);
      if (HasFatalFailure()) return;
      if (key) AnswerKey();
      Key(Qt::Key_A, Qt::AltModifier);
    });
    if (open) {
      open();
    } else {
      AltT(w);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return totals_seen && w.Totales == nullptr; }, 30000));
  }
  // Answers the next supervisor's key window as the demo administrator and
  // keeps its caption.
  void AnswerKey() {
    auto* timer = new QTimer;
    timer->setInterval(10);
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [this, timer, ticks] {
      auto* form = qobject_cast<TKelvoPasswordForm*>(QApplication::activeModalWidget());
      if (form == nullptr) {
        // None asked within three seconds: none will be.
        if (++*ticks > 300) {
          timer->stop();
          timer->deleteLater();
        }
        return;
      }
      timer->stop();
      timer->deleteLater();
      key_captions.push_back(form->windowTitle().toStdString());
      form->TimerPassword->setInterval(0);
      form->UserName->setText("ADMIN");
      form->UsersKey->setText("1234");
      QTest::mouseClick(form->B_Aceptar001, Qt::LeftButton);
    });
    timer->start();
  }
  std::vector<TRow> Returns() {
    return Rows("SOperacionInv", [](nuxtor::TNUXTORTable& t) {
      return t.FieldByName("FTI_TIPO")->AsInteger() == 12 && t.FieldByName("FTI_DOCUMENTO")->AsString() != "00000077";
    });
  }
  bool Said(const std::string& text) const {
    return std::any_of(prompts.begin(), prompts.end(), [&](const std::string& p) { return p.find(text) != std::string::npos; });
  }
  std::vector<std::string> key_captions;
};

TEST_F(DevolucionesTest, AReturnPostsAndLowersThePendingDeliveryOfItsInvoiceLine) {
  const Currency stock = Stock("P0001", 1);
  struct Case {
    const char *quantity, *net, *left, *invoice;
  } cases[] = {{"3", "5.22", "2", "00000125"}, {"7", "12.18", "0", "00000126"}};
  int number = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quantity);
    const int32_t source = SourceLine(c.invoice, "P0001", "5");
    printed.clear();
    ASSERT_TRUE(OpenDevoluciones([&](TKelvoVentasDevolucionesForm& w) {
      EXPECT_EQ(w.windowTitle(), "Devoluciones ");
      EXPECT_EQ(w.SourceOperacion, _DevVentas);
      EnterReturn(w, c.quantity, source, c.invoice);
      TotalizeAndRefund(w, c.net);
      EXPECT_EQ(w.Lines.Count(), 1) << "the window is cleared";
    }));
    EXPECT_EQ(Pending(source), Curr(c.left));
    const auto headers = Returns();
    ASSERT_EQ(headers.size(), static_cast<size_t>(number));
    const TRow& h = headers.back();
    EXPECT_EQ(h.S("FTI_STATUS"), "1");
    EXPECT_EQ(h.S("FTI_DOCUMENTO"), Format("%.8d", {number}));
    EXPECT_EQ(h.S("FTI_DOCUMENTOORIGEN"), std::string("FAC:") + c.invoice + "/");
    EXPECT_EQ(h.C("FTI_TOTALNETO"), Curr(c.net));
    ASSERT_FALSE(printed.empty()) << "the return was printed";
    ++number;
  }
  EXPECT_EQ(Counter("NO_DEVOLUCION"), 3);
  EXPECT_EQ(Stock("P0001", 1), stock + Curr("10")) << "the goods came back";
}

TEST_F(DevolucionesTest, AFailedPostingLeavesThePendingDeliveryAndTheCounter) {
  const int32_t source = SourceLine("00000125", "P0001", "5");
  TKelvoMainTransacciones::SetPostingRunFactory([](TKelvoDataModules& m) {
    auto run = std::make_unique<PostingRun>(m);
    run->StockPoster().Stock().BeforePost = [](nuxtor::TDataSet&) { throw std::runtime_error("disco lleno"); };
    return run;
  });
  struct TReset {
    ~TReset() { TKelvoMainTransacciones::SetPostingRunFactory(nullptr); }
  } reset;
  ASSERT_TRUE(OpenDevoluciones([&](TKelvoVentasDevolucionesForm& w) {
    EnterReturn(w, "3", source);
    TotalizeAndRefund(w, "5.22");
    EXPECT_EQ(w.Lines.Count(), 2) << "the return stays on screen";
  }));
  EXPECT_TRUE(Said("La transacción no pudo ser completada"));
  EXPECT_EQ(Pending(source), Curr("5"));
  EXPECT_TRUE(Returns().empty());
  EXPECT_EQ(Counter("NO_DEVOLUCION"), 1);
}

TEST_F(DevolucionesTest, ASecondReturnOfOneOriginAsksTheKeyWithTheFirstOnesDate) {
  const int32_t source = SourceLine("00000125", "P0001", "5");
  for (const char* stored : {"FAC:00000125/", "00000125"}) {
    SCOPED_TRACE(stored);
    // The earlier return keeps its origin as the marker or only its digits.
    {
      nuxtor::TNUXTORTable t;
      OpenData(t, "SOperacionInv");
      for (t.First(); !t.Eof();) t.Delete();
    }
    EarlierReturn(stored, "02/03/2026");
    key_captions.clear();
    ASSERT_TRUE(OpenDevoluciones([&](TKelvoVentasDevolucionesForm& w) {
      EnterReturn(w, "1", source);
      TotalizeAndRefund(w, "1.74", true);
      EXPECT_EQ(w.Lines.Count(), 2) << "refused: the return stays on screen";
    }));
    ASSERT_EQ(key_captions.size(), 1u);
    EXPECT_EQ(key_captions[0], "El documento ya ha sido devuelto en Fecha : 02/03/2026, clave requerida.");
    // The demo administrator holds no key for returns: refused, nothing posted.
    EXPECT_TRUE(Said("Autorización no válida"));
    EXPECT_TRUE(Returns().empty());
    EXPECT_EQ(Pending(source), Curr("5"));
  }
  // With the option every return asks, even of an origin never returned.
  UserOptions().DevolucionItemSpecial[29] = true;
  key_captions.clear();
  const int32_t other = SourceLine("00000130", "P0001", "5");
  ASSERT_TRUE(OpenDevoluciones([&](TKelvoVentasDevolucionesForm& w) {
    EXPECT_TRUE(w.ActivarClaveDevolucion);
    EnterReturn(w, "1", other, "00000130");
    TotalizeAndRefund(w, "1.74", true);
    EXPECT_EQ(w.Lines.Count(), 2);
  }));
  ASSERT_EQ(key_captions.size(), 1u);
  EXPECT_EQ(key_captions[0], "Operación restringida. Clave requerida");
}

// Two stations return invoice "00000125" at once: each one's key check
// finds what was there when it totalled, and the other station's return is
// posted before this one's posting starts. Posting this one too would
// return the invoice again without the key: it is refused with the key
// check's own words, nothing written, and the next "Totalizar" asks the key
// for it. With the key already given for an earlier return, one more
// meanwhile refuses it the same way.
TEST_F(DevolucionesTest, AReturnOfTheSameInvoicePostedMeanwhileAtAnotherStationRefusesThisOne) {
  GrantAuthorisation(_DevVentas);
  Currency stock = Stock("P0001", 1);
  const struct {
    const char* why;
    const char* earlier;  // an earlier return's date; null: none
  } cases[] = {{"never returned", nullptr}, {"returned once with the key", "02/03/2026"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    {
      nuxtor::TNUXTORTable t;
      OpenData(t, "SOperacionInv");
      for (t.First(); !t.Eof();) t.Delete();
    }
    if (c.earlier != nullptr) EarlierReturn("FAC:00000125/", c.earlier);
    const int32_t source = SourceLine("00000125", "P0001", "5");
    // The other station posts its return after this one's checks, before
    // this one's transaction starts.
    bool other_posted = false;
    TKelvoMainTransacciones::SetPostingRunFactory([&](TKelvoDataModules& m) {
      if (!other_posted) EarlierReturn("FAC:00000125/", "05/03/2026");
      other_posted = true;
      return std::make_unique<PostingRun>(m);
    });
    struct TReset {
      ~TReset() { TKelvoMainTransacciones::SetPostingRunFactory(nullptr); }
    } reset;
    prompts.clear();
    key_captions.clear();
    ASSERT_TRUE(OpenDevoluciones([&](TKelvoVentasDevolucionesForm& w) {
      EnterReturn(w, "3", source);
      TotalizeAndRefund(w, "5.22", c.earlier != nullptr);
      EXPECT_TRUE(other_posted);
      EXPECT_EQ(w.Lines.Count(), 2) << "refused: the return stays on screen";
      EXPECT_TRUE(Said("El documento ya ha sido devuelto en Fecha : 05/03/2026, clave requerida."));
      EXPECT_FALSE(Said("La transacción no pudo ser completada")) << "a refusal, not a failure";
      EXPECT_TRUE(Returns().empty());
      EXPECT_EQ(Pending(source), Curr("5"));
      EXPECT_EQ(Counter("NO_DEVOLUCION"), 1);
      EXPECT_EQ(Stock("P0001", 1), stock);
      // Totalled again, the key is asked for the other station's return.
      key_captions.clear();
      w.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
      TotalizeAndRefund(w, "5.22", true);
      ASSERT_EQ(key_captions.size(), 1u);
      EXPECT_EQ(key_captions[0], c.earlier != nullptr
                                     ? "El documento ya ha sido devuelto en Fecha : " + std::string(c.earlier) +
                                           ", clave requerida."
                                     : "El documento ya ha sido devuelto en Fecha : 05/03/2026, clave requerida.");
      EXPECT_EQ(w.Lines.Count(), 1) << "given the key, the return is posted";
    }));
    EXPECT_EQ(Returns().size(), 1u);
    EXPECT_EQ(Pending(source), Curr("2"));
    EXPECT_EQ(Counter("NO_DEVOLUCION"), 2);
    EXPECT_EQ(Stock("P0001", 1), stock + Curr("3"));
    SetCounter("NO_DEVOLUCION", 1);
    stock = Stock("P0001", 1);
  }
}

TEST_F(DevolucionesTest, AParkedReturnTakenBackStillNamesItsInvoice) {
  // The browser hands back the parked return, as the clerk would choose it.
  std::optional<RegUnicoOperacion> chosen;
  SetSalesDocumentBrowser([&](QWidget*, const TDocumentBrowserRequest&) {
    TDocumentBrowserResult result;
    result.Chosen = chosen;
    return result;
  });
  struct TReset {
    ~TReset() { SetSalesDocumentBrowser(nullptr); }
  } reset;
  const int32_t source = SourceLine("00000125", "P0001", "5");
  // Parked with "Guardar", taken back with "Cargar" (the totals reopen),
  // refunded and posted.
  auto final_returns = [this] {
    return Rows("SOperacionInv", [](nuxtor::TNUXTORTable& t) {
      return t.FieldByName("FTI_TIPO")->AsInteger() == 12 && t.FieldByName("FTI_STATUS")->AsInteger() == 1;
    });
  };
  auto park_and_post = [&](bool key) {
    ASSERT_TRUE(OpenDevoluciones([&](TKelvoVentasDevolucionesForm& w) {
      EnterReturn(w, "1", source);
      const QPoint at = w.MasterItems->visualItemRect(w.MasterItems->item(0)).center();
      QTest::mouseClick(w.MasterItems->viewport(), Qt::LeftButton, {}, at);
      QTest::mouseClick(w.B_Guardar012, Qt::LeftButton);
      ASSERT_EQ(w.Lines.Count(), 1) << "parked and cleared";
      const std::vector<TRow> parked = Rows("SOperacionInv", [](nuxtor::TNUXTORTable& t) {
        return t.FieldByName("FTI_TIPO")->AsInteger() == 12 && t.FieldByName("FTI_STATUS")->AsInteger() == 2;
      });
      ASSERT_EQ(parked.size(), 1u);
      RegUnicoOperacion row;
      row.NAutoInc = std::stoi(parked[0].S("FTI_AUTOINCREMENT"));
      row.Tipo_Document = 12;
      row.Actual_Status = 2;
      row.U_Code = parked[0].S("FTI_DOCUMENTO");
      row.U_Proveedor = "C0001";
      row.U_Moneda = 1;
      row.U_DepositoSource = 1;
      chosen = row;
      TotalizeAndRefund(w, "1.74", key, [&] { QTest::mouseClick(w.B_Cargar011, Qt::LeftButton); });
      if (key) {
        EXPECT_EQ(w.ChainOrdenCompra, "FAC:00000125/") << "refused: the return stays on screen";
      }
    }));
  };
  park_and_post(false);
  const std::vector<TRow> posted = final_returns();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].S("FTI_DOCUMENTOORIGEN"), "FAC:00000125/");
  EXPECT_EQ(posted[0].C("FTI_TOTALNETO"), Curr("1.74"));
  const std::vector<TRow> lines = Rows("SDetalleVenta", [&](nuxtor::TNUXTORTable& t) {
    return t.FieldByName("FDI_OPERACION_AUTOINCREMENT")->AsString() == posted[0].S("FTI_AUTOINCREMENT");
  });
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].S("FDI_DOCUMENTOORIGEN"), "00000125");
  EXPECT_EQ(lines[0].S("FDI_TIPODOCUMENTOORIGEN"), "11");
  EXPECT_EQ(lines[0].S("FDI_STATUSDOCUMENTOORIGEN"), "1");
  // Returning the same invoice again the same way asks for the key.
  key_captions.clear();
  park_and_post(true);
  ASSERT_EQ(key_captions.size(), 1u);
  EXPECT_EQ(key_captions[0], DevolucionPreviaCaption(posting::FechaSistemaDate()));
  EXPECT_EQ(final_returns().size(), 1u) << "refused: nothing posted";
}

TEST_F(DevolucionesTest, AClosedPeriodsSourceIsLoweredInItsHistoryTable) {
  // A closed period: the history copy of the sales lines in its folder.
  const TKelvoSettings& s = Settings();
  const std::string data = ResolvePath(s.DATABASEPATH + s.DATAPATH);
  const std::string period = QFileInfo(QString::fromStdString(data)).path().toStdString() + "/Historia/PERIODO_9";
  QDir().mkpath(QString::fromStdString(period));
  for (const auto& entry : std::filesystem::directory_iterator(data)) {
    std::string name = entry.path().filename().string();
    std::string upper = name;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (upper.rfind("SDETALLEVENTA.", 0) == 0)
      std::filesystem::copy_file(entry.path(), period + "/HIST_" + name);
  }
  nuxtor::TNUXTORTable history;
  modules->SistemaFiles.Openfiles(history, "HIST_SDetalleVenta" + s.EXTDATOS, period + "/", nullptr, true);
  ASSERT_TRUE(history.Active());
  const int32_t source = SourceLine("00000125", "P0001", "5", &history);
  const std::string folder = history.DatabaseName();
  history.Close();
  ASSERT_TRUE(OpenDevoluciones([&](TKelvoVentasDevolucionesForm& w) {
    EnterReturn(w, "3", source);
    w.Lines.Entries[0].Item->OrigenPathHistoria = folder;
    TotalizeAndRefund(w, "5.22");
  }));
  EXPECT_EQ(Returns().size(), 1u);
  history.Open();
  EXPECT_EQ(Pending(source, &history), Curr("2"));
  history.Close();
  EXPECT_FALSE(Said("No se pudo rebajar")) << "no warning";
  // The period's folder is gone: the clerk is warned, the return stands.
  std::filesystem::remove_all(period);
  ASSERT_TRUE(OpenDevoluciones([&](TKelvoVentasDevolucionesForm& w) {
    EnterReturn(w, "1", source, "00000126");
    w.Lines.Entries[0].Item->OrigenPathHistoria = folder;
    TotalizeAndRefund(w, "1.74");
    EXPECT_EQ(w.Lines.Count(), 1);
  }));
  EXPECT_TRUE(Said("No se pudo rebajar la cantidad pendiente de la factura 00000126. "));
  EXPECT_EQ(Returns().size(), 2u);
}

// The document browsers answer "Cargar" with stored invoice 00000125 of
// C0001 (row `invoice`) while it lives.
struct TInvoiceChosen {
  explicit TInvoiceChosen(int32_t invoice) {
    const auto browser = [invoice](QWidget*, const TDocumentBrowserRequest&) {
      RegUnicoOperacion row;
      row.NAutoInc = invoice;
      row.Tipo_Document = 11;
      row.Actual_Status = 1;
      row.U_Code = "00000125";
      row.U_Proveedor = "C0001";
      row.U_Moneda = 1;
      row.U_DepositoSource = 1;
      TDocumentBrowserResult result;
      result.Chosen = row;
      return result;
    };
    SetDocumentBrowser(browser);
    SetSalesDocumentBrowser(browser);
  }
  ~TInvoiceChosen() {
    SetDocumentBrowser(nullptr);
    SetSalesDocumentBrowser(nullptr);
  }
  TInvoiceChosen(const TInvoiceChosen&) = delete;
  TInvoiceChosen& operator=(const TInvoiceChosen&) = delete;
};

}  // namespace

// A posted invoice loaded with "Cargar" opens the return's totals with its
// stored discount (P0001 × 3 at 1.50 = 4.50, less 0.50, 4.00 + 16 % = 4.64).
// Cancelled once and totalled again, the return still credits 4.64, not the
// undiscounted 5.22.
TEST_F(DevolucionesTest, ALoadedInvoiceKeepsItsDiscountWhenTheTotalsOpenAgain) {
  modules->DataModuleTrans.TransaccionesDeInventarioOpenFiles(&modules->SistemaFiles.qzDataBaseI, false);
  const int32_t invoice = AddDocument(11, 1, "C0001", "00000125", "1.50");
  StoreDiscount(invoice, 1, "11.1111", "0.50", "4.64");
  const TInvoiceChosen chosen(invoice);
  ASSERT_TRUE(OpenDevoluciones([&](TKelvoVentasDevolucionesForm& w) {
    LoadChosenInvoice(w, [](TKelvoTotalVentasForm& t) {
      EXPECT_EQ(t.Calc.Edit_Descuento1.Value, Curr("0.50"));
      EXPECT_EQ(t.Calc.Edit_TotalNeto.Value, Curr("4.64"));
      QTest::mouseClick(t.B_Cancelar002, Qt::LeftButton);
    });
    ASSERT_EQ(w.Lines.Count(), 2);
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    TotalizeAndRefund(w, "4.64");
    EXPECT_EQ(w.Lines.Count(), 1) << "the return was posted";
  }));
  const auto headers = Returns();
  ASSERT_EQ(headers.size(), 1u);
  EXPECT_EQ(headers[0].C("FTI_TOTALNETO"), Curr("4.64"));
  EXPECT_EQ(headers[0].C("FTI_DESCUENTO1MONTO"), Curr("0.50"));
  modules->DataModuleTrans.TransaccionesDeInventarioCloseFiles();
}

// The return of an invoice of a special taxpayer with an income-tax code
// (3 % of the base): the invoice (4.50 + 0.72 = 5.22) was paid with the
// voucher's 0.14, the value-added-tax withholding of 75 % (0.54) and 2.00 in
// cash, 2.68 in all. Loaded with "Cargar", the return takes back those three
// lines and no others: the payment window shows 2.68 paid, not a second
// 0.14 and 0.54 of its own, and the return keeps 5.22 - 2.68 = 2.54 to
// credit, with one reversed voucher of each tax.
TEST_F(DevolucionesTest, AReturnTakesBackItsInvoicesWithholdingsOnce) {
  SetRows("Sclientes", "FC_CODIGO", "C0001", [](nuxtor::TNUXTORTable& t) {
    t.Edit();
    t.FieldByName("FC_ESPECIAL")->SetAsBoolean(true);
    t.FieldByName("FC_CODERETENCION")->SetAsString("1");
  });
  SetRows("SSistema", "", "", [](nuxtor::TNUXTORTable& t) {
    t.Edit();
    t.FieldByName("PORCENT_ESPECIAL")->SetAsCurrency(Curr("75"));
  });
  Settings().TipoPersonaJuridica = "1";
  modules->DataModuleTrans.TransaccionesDeInventarioOpenFiles(&modules->SistemaFiles.qzDataBaseI, false);
  const int32_t invoice = AddDocument(11, 1, "C0001", "00000125", "1.50");
  StoreDiscount(invoice, 0, "0", "0", "5.22");
  {
    AFormadePago pagos{};
    pagos[0].TipoPago = 4;
    pagos[0].BancoTarjeta = "1";
    pagos[0].Detalle = "HON-Honorarios";
    pagos[0].BaseRetencion = Curr("4.50");
    pagos[0].MontoBsViejos = Curr("0.14");
    pagos[0].MontoPago = Curr("0.14");
    pagos[1].TipoPago = 4;
    pagos[1].RetencionIVA = true;
    pagos[1].BaseRetencion = Curr("0.72");
    pagos[1].MontoBsViejos = Curr("75");
    pagos[1].MontoPago = Curr("0.54");
    pagos[2].TipoPago = 0;
    pagos[2].MontoBsViejos = Curr("2");
    pagos[2].MontoPago = Curr("2");
    nuxtor::TNUXTORTable& headers = modules->DataModuleTrans.FTI_OPERACIONINV;
    headers.SetIndexName("");
    ASSERT_TRUE(headers.FindKey({nuxtor::Variant(invoice)}));
    headers.Edit();
    headers.FieldByName("FTI_FORMADEPAGO")->SetAsBytes(EncodeFormasdePago(pagos));
    headers.Post();
  }
  const TInvoiceChosen chosen(invoice);
  ASSERT_TRUE(OpenDevoluciones([&](TKelvoVentasDevolucionesForm& w) {
    LoadChosenInvoice(w, [](TKelvoTotalVentasForm& t) {
      EXPECT_EQ(t.Calc.Edit_TotalNeto.Value, Curr("5.22"));
      EXPECT_EQ(t.Calc.Edit_TotalCancelado.Value, Curr("2.68"));
      std::vector<std::string> shown;
      bool paid_seen = false;
      WhenModal<TKelvoMontoCanceladoForm>([&](TKelvoMontoCanceladoForm&) {
        paid_seen = true;
        for (const auto& line : t.Session.Classic()->Lines)
          shown.push_back(std::to_string(line->Tipo) + (line->EsNodoIVA ? " IVA " : " ") +
                          line->Monto.ToPlainString());
        Key(Qt::Key_A, Qt::AltModifier);
      });
      Key(Qt::Key_F, Qt::AltModifier);
      ASSERT_TRUE(QTest::qWaitFor([&] { return paid_seen && !t.Session.KelvoMontoCanceladoForm->isVisible(); }, 10000));
      t.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&t));
      EXPECT_EQ(shown, (std::vector<std::string>{"4 0.14", "4 IVA 0.54", "0 2"}));
      EXPECT_EQ(t.Calc.Edit_TotalCancelado.Value, Curr("2.68"));
      EXPECT_EQ(t.Calc.Edit_Saldo.Value, Curr("2.54"));
      Key(Qt::Key_A, Qt::AltModifier);
    });
  }));
  const auto headers = Returns();
  ASSERT_EQ(headers.size(), 1u);
  EXPECT_EQ(headers[0].C("FTI_TOTALNETO"), Curr("5.22"));
  EXPECT_EQ(headers[0].C("FTI_SALDOOPERACION"), Curr("2.54"));
  const auto vouchers = Rows("SRetencioncliente", [](nuxtor::TNUXTORTable& t) {
    return t.FieldByName("FCC_TIPOTRANSACCION")->AsInteger() == 12;
  });
  std::vector<std::string> withheld;
  for (const TRow& v : vouchers) withheld.push_back(v.C("FCC_MONTORETENCION").ToPlainString());
  std::sort(withheld.begin(), withheld.end());
  EXPECT_EQ(withheld, (std::vector<std::string>{"-0.14", "-0.54"}));
  modules->DataModuleTrans.TransaccionesDeInventarioCloseFiles();
}
