// Fixture of the invoice window's tests: "&Facturas" opened from the main
// window on a copied demo company, with the demo user's invoice options,
// and the clerk's moves: choosing in a header look-up, selling a product,
// answering the supervisor's key, changing rows of a data table.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <map>
#include <QToolBar>

#include "core/kelvo_library.h"
#include "core/shell/menu_data_module.h"
#include "core/shell/menu_principal.h"
#include "core/shell/window_factory.h"
#include "core/startup/user_options.h"
#include "core/widgets/kelvo_edit.h"
#include "core/widgets/kelvo_list.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/under_construction.h"
#include "core/widgets/password_form.h"
#include "documents/posting/posting_support.h"
#include "documents/sales/kelvo_ventas_facturas_form.h"
#include "documents/sales/price_engine.h"
#include "documents/sales/sales_entry_rules.h"
#include "tests/documents_framework/traslados_fixture.h"

// Runs `act` on the modal window `T` once it is shown.
template <typename T>
void WhenModal(std::function<void(T&)> act) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    auto* window = qobject_cast<T*>(QApplication::activeModalWidget());
    if (window == nullptr || !window->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    // A look-up's list of the window below may still hold the activation
    // the offscreen platform gave it.
    QApplication::setActiveWindow(window);
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    act(*window);
  });
  timer->start();
}

// One row of a table of the company's data folder, by a field's value.
struct TRow {
  std::map<std::string, std::string> Text;
  std::map<std::string, Currency> Amount;
  std::string S(const std::string& f) const { return Text.at(f); }
  Currency C(const std::string& f) const { return Amount.at(f); }
};

// The invoice window whose totalling only counts its calls.
class TCountingFacturas : public TKelvoVentasFacturasForm {
 public:
  TCountingFacturas(TKelvoDataModules& modules, QWidget* parent, int& calls)
      : TKelvoVentasFacturasForm(modules, parent), calls_(calls) {}
  void TotalizaLaTransaccion() override { ++calls_; }

 private:
  int& calls_;
};

class FacturasTest : public TrasladosWindowTest {
 protected:
  void SetUp() override {
    TrasladosWindowTest::SetUp();
    Settings().CodigoMonedaLocal = "1";
    Settings().DecimalAllowMto = 2;
    // The drawer and display of a sale never reach a real serial port.
    for (int com : {1, 2}) Settings().ComDevicePaths[com] = "/nonexistent/kelvo-tty";
    // The demo user's invoice options, as a new user has them.
    ResetUserOptions();
    TUserOptions& o = UserOptions();
    o.FacturaItem = FlagsAt({4, 5, 12, 13, 14, 15, 17, 18, 19, 20, 22, 24, 26, 27, 28, 29});
    o.FacturaItemSpecial = FlagsAt({1, 5, 8, 9, 12, 13, 15, 18, 19, 22});
  }

  // Opens "&Facturas"; `drive` runs on the shown window, which is then
  // closed. `counting` registers the window whose totalling counts.
  bool OpenFacturas(const std::function<void(TKelvoVentasFacturasForm&)>& drive, bool counting = false) {
    if (counting) {
      RegisterWindowClass("TKelvoVentasFacturasForm",
                          DocumentWindowClass(*modules, [this](TKelvoDataModules& data, const TWindowRequest& request) {
                            return new TCountingFacturas(data, request.Owner, hook_calls);
                          }));
    } else {
      RegisterVentasFacturasForm(*modules);
    }
    return OpenFromMenu<TKelvoVentasFacturasForm>("Menu_Facturas", drive);
  }

  static void OpenRow(TKelvoVentasForm& w) {
    if (!w.ItemsPanel->isVisible()) TrasladosWindowTest::OpenRow(w);
  }
  // A stored document of `kind` and `status` for `customer` with P0001 × 3
  // at `price` (without tax); answers its sequence number.
  int32_t AddDocument(int kind, int status, const char* customer, const char* number, const char* price) {
    nuxtor::TNUXTORTable& headers = modules->DataModuleTrans.FTI_OPERACIONINV;
    headers.Append();
    posting::TRowWriter h{headers};
    h.S("FTI_DOCUMENTO", number);
    h.I("FTI_TIPO", kind);
    h.I("FTI_STATUS", status);
    h.S("FTI_RESPONSABLE", customer);
    h.I("FTI_MONEDA", 1);
    h.I("FTI_DEPOSITOSOURCE", 1);
    headers.Post();
    const int32_t sequence = headers.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
    nuxtor::TNUXTORTable& items = modules->DataModuleTrans.FTI_ITEMSVTA;
    items.Append();
    posting::TRowWriter w{items};
    w.I("FDI_TIPOOPERACION", kind);
    w.S("FDI_CODIGO", "P0001");
    w.I("FDI_LINEA", 0);
    w.S("FDI_DOCUMENTO", number);
    w.I("FDI_OPERACION_AUTOINCREMENT", sequence);
    w.I("FDI_STATUS", status);
    w.B("FDI_VISIBLE", true);
    w.F("FDI_CANTIDAD", 3);
    w.F("FDI_CANTIDADPENDIENTE", 3);
    w.I("FDI_DEPOSITOSOURCE", 1);
    w.I("FDI_SERIALNUMBER", 900 + sequence);
    w.I("FDI_MONEDA", 1);
    w.C("FDI_UNDDESCARGA", Curr("1"));
    w.C("FDI_PRECIOSINDESCUENTO", Curr(price));
    w.C("FDI_PRECIOCONDESCUENTO", Curr(price));
    w.C("FDI_PRECIODEVENTA", Curr(price) * Curr("1.16"));
    w.C("FDI_IMPUESTO1", Curr("16"));
    w.B("FDI_PORCENTIMPUESTO1", true);
    w.C("FDI_MONTOIMPUESTO1", Curr(price) * Curr("0.16"));
    w.I("FDI_ORIGENPRICE", 3);
    items.Post();
    return sequence;
  }
  // The stored header discount 1 of document `sequence` (`origin` 0: the
  // percentage counts, else the amount) and its net.
  void StoreDiscount(int32_t sequence, int origin, const char* percent, const char* amount, const char* net) {
    nuxtor::TNUXTORTable& headers = modules->DataModuleTrans.FTI_OPERACIONINV;
    headers.SetIndexName("");
    ASSERT_TRUE(headers.FindKey({nuxtor::Variant(sequence)}));
    headers.Edit();
    posting::TRowWriter h{headers};
    h.I("FTI_DESCUENTO1ORIGEN", origin);
    h.C("FTI_DESCUENTO1PORCENT", Curr(percent));
    h.C("FTI_DESCUENTO1MONTO", Curr(amount));
    h.C("FTI_TOTALNETO", Curr(net));
    headers.Post();
  }
  // A look-up of the header chosen by typing the start of its text.
  static void Choose(TKelvoLookupCombo* combo, const std::string& start) {
    QTest::mouseClick(combo, Qt::LeftButton);
    Type(start);
    Key(Qt::Key_Return);
  }
  // A product with its quantity, priced as the engine proposes.
  static void Sell(TKelvoVentasForm& w, const std::string& code, const std::string& quantity) {
    OpenRow(w);
    ASSERT_EQ(QApplication::focusWidget(), w.EditCode);
    Type(code);
    Key(Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), w.EditCantidad);
    w.EditCantidad->selectAll();
    Type(quantity);
    Key(Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), w.EditPrecio);
  }
  // The clerk's line from the shop: the warehouses "Alm" and "Inv", then
  // `code` × `quantity` at the proposed price, accepted with Enter.
  static void SellFromTheShop(TKelvoVentasForm& w, const std::string& code, const std::string& quantity) {
    Choose(w.DepositoSource, "Alm");
    Choose(w.DepositoTarget, "Inv");
    Sell(w, code, quantity);
    Key(Qt::Key_Return);
    Key(Qt::Key_Return);
  }
  // Sets a field of every row of a data table whose `key` field is `value`
  // (all rows when `value` is empty).
  void SetRows(const std::string& table, const std::string& key, const std::string& value,
               const std::function<void(nuxtor::TNUXTORTable&)>& change) {
    nuxtor::TNUXTORTable t;
    const TKelvoSettings& s = Settings();
    modules->SistemaFiles.Openfiles(t, table + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                    &modules->SistemaFiles.qzDataBaseI, true);
    for (t.First(); !t.Eof();) {
      if (!value.empty() && t.FieldByName(key)->AsString() != value) {
        t.Next();
        continue;
      }
      change(t);
      if (t.State() == nuxtor::dsEdit) {
        t.Post();
        t.Next();
      }
    }
    t.Close();
  }
  // Answers the next supervisor window with the demo administrator's key.
  void AnswerSupervisor() {
    QTimer::singleShot(0, [this] {
      auto* form = qobject_cast<TKelvoPasswordForm*>(QApplication::activeModalWidget());
      if (form == nullptr) return;
      ++supervisor_asked;
      form->TimerPassword->setInterval(0);
      form->UserName->setText("ADMIN");
      form->UsersKey->setText("1234");
      QTest::mouseClick(form->B_Aceptar001, Qt::LeftButton);
    });
  }
  // Alt+T as the clerk presses it: the button's mnemonic clicks it a
  // moment later (its animated click).
  static void AltT(QWidget& window) { QTest::keyClick(&window, Qt::Key_T, Qt::AltModifier); }
  // Runs the event loop until `done` holds, for at most two seconds.
  static bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 200 && !done(); ++i) QTest::qWait(10);
    return done();
  }
  bool Prompted(const std::string& text) const { return std::find(prompts.begin(), prompts.end(), text) != prompts.end(); }

  // The rows of a table of the company's data folder (`where` chooses).
  std::vector<TRow> Rows(const std::string& name, const std::function<bool(nuxtor::TNUXTORTable&)>& where = {}) {
    nuxtor::TNUXTORTable t;
    const TKelvoSettings& s = Settings();
    modules->SistemaFiles.Openfiles(t, name + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                    &modules->SistemaFiles.qzDataBaseI, true);
    std::vector<TRow> rows;
    for (t.First(); !t.Eof(); t.Next()) {
      if (where && !where(t)) continue;
      TRow row;
      for (int i = 0; i < t.FieldCount(); ++i) {
        nuxtor::TField* f = t.Fields()[i];
        row.Text[f->FieldName()] = f->IsNull() ? std::string() : f->AsString();
        if (f->DataType() == nuxtor::ftCurrency || f->DataType() == nuxtor::ftFloat)
          row.Amount[f->FieldName()] = f->AsCurrency();
      }
      rows.push_back(row);
    }
    t.Close();
    return rows;
  }
  int hook_calls = 0;
  int supervisor_asked = 0;
};
