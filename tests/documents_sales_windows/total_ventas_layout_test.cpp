// "Total Ventas" and the user's field layout on a copied demo company: the
// configuration copy driven offscreen ("&Ocultar", "&No modificable",
// "&Grabar", "&Restablecer valores defecto") with what it stores read back
// from the users table, a row held by a second process, the next window's
// stack, a stored document reloaded, and occasional customers.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTimer>

#include "core/startup/user_options.h"
#include "core/widgets/kelvo_date_edit.h"
#include "core/widgets/kelvo_number_edit.h"
#include "documents/framework/document_lines.h"
#include "documents/framework/grid_metrics.h"
#include "documents/payments/monto_financiar_form.h"
#include "documents/posting/posting_support.h"
#include "documents/sales/kelvo_total_ventas_form.h"
#include "printing/windows/select_printer.h"
#include "tests/documents_payments/payment_fixture.h"
#include "tests/documents_sales_windows/facturas_fixture.h"
#include "tests/support/scenario.h"

namespace {

// Everything but tax 2 (11). The second masks hold bits of controls this
// window has no field for (tab orders 35 to 37) and the cost centre's (34),
// which a configuration keeps; the comment memo (32, bit 1) is hidden.
constexpr int32_t kShown = 0x7FFFFFFF & ~(1 << 11);
// Bit n of a second mask stands for tab order 31 + n: bit 1 is 32, bit 3 is 34, bits 5 and 6 are
// 36 and 37. A first mask is read directly, so bit 6 there is discount 2 and bit 31 the series
// list.
constexpr int32_t kShown2 = (1 << 3) | (1 << 5) | (1 << 6);
constexpr int32_t kReadOnly = (1 << 4) | (1 << 8) | (1 << 9);
constexpr int32_t kReadOnly2 = 1 << 4;
// Differs from kShown only in bit 6, 0x7FFFF7BF against 0x7FFFF7FF, so restoring the defaults
// shows up as discount 2 going away.
constexpr int32_t kDefaults = kShown & ~(1 << 6);
// The same with the series list (tab order 31, the sign bit).
constexpr int32_t kConSerie = static_cast<int32_t>(static_cast<uint32_t>(kShown) | 0x80000000u);
// The factor 5 must agree with IndexUsersArray in Open. The four masks SetUp writes start 12 bytes
// into the entry and alternate: shown, read-only, second shown, second read-only.
constexpr std::size_t kEntry = 5 * kRegUsersConfigEspecialSize;  // the invoice's

// Reads four bytes, lowest first, whatever the machine's own byte order: FF F7 FF 7F gives
// 0x7FFFF7FF, which is kShown. The bytes gather in an unsigned value so that a set top bit is not
// shifted into a sign. offset + 3 has to lie inside the vector.
int32_t At(const std::vector<uint8_t>& b, std::size_t offset) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b[offset + i]) << (8 * i);
  return static_cast<int32_t>(v);
}

// The inverse of At. It overwrites four bytes in place and does not grow the vector, so the caller
// sizes it first.
void Put(std::vector<uint8_t>& b, std::size_t offset, int32_t value) {
  for (int i = 0; i < 4; ++i) b[offset + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}

// Base of the window tests. A test calls Open, adjusts the fields it cares about, then calls Show;
// the values a window takes in when it is shown must be set between the two. Message boxes do not
// block: the handler from SetUp records them and returns `answer`.
class TotalVentasLayoutTest : public PaymentTest {
 protected:
  void SetUp() override {
    PaymentTest::SetUp();
    TKelvoSettings& s = Settings();
    s.Impuesto1 = true;
    s.PorcentImpuesto1 = true;
    s.MtoIva1 = Curr("16");
    s.ManageCentimos = true;
    s.CodigoMonedaLocal = "1";
    s.EXECPATH = folder + "/";
    // Users() needs this table open, and both the layout written below and the reads in the tests
    // go through it.
    if (!modules->SistemaFiles.F_USUARIOS.Active()) modules->SistemaFiles.SistemaOpenFiles();
    // The handler reads `answer` at the moment of each message, so a test can change it halfway
    // and get No first and Yes later. Text and type are pushed together, one entry in each list
    // per message.
    SetMessageDlgHandler([this](const std::string& text, TMsgDlgType type, TMsgDlgButtons) {
      prompts.push_back(text);
      types.push_back(type);
      return answer;
    });
    // The user's invoice layout: discount 2 shown.
    std::vector<uint8_t> flag = Flag();
    // Gives the array its full length before the writes below, with zeros for bytes the stored row
    // did not have, so that kEntry + 24 and the three bytes after it exist.
    flag.resize(kFlagTransaccionSize, 0);
    Put(flag, kEntry + 12, kShown);
    Put(flag, kEntry + 16, kReadOnly);
    Put(flag, kEntry + 20, kShown2);
    Put(flag, kEntry + 24, kReadOnly2);
    SetFlag(flag);
  }
  // The windows were built on the fixture's modules, so they are destroyed before the base class
  // tears down. Left to the destructor of `windows`, they would outlive that step.
  void TearDown() override {
    windows.clear();
    PaymentTest::TearDown();
  }

  // Looks the row of user "1" up again on each call, so callers do not depend on where an earlier
  // step left the table. The check is an EXPECT because a gtest ASSERT cannot be used in a
  // function that returns a value.
  nuxtor::TNUXTORTable& Users() {
    nuxtor::TNUXTORTable& t = modules->SistemaFiles.F_USUARIOS;
    t.SetIndexName("CODIGO");
    EXPECT_TRUE(t.FindKey({nuxtor::Variant(std::string("1"))}));
    return t;
  }
  std::vector<uint8_t> Flag() { return Users().FieldByName("FlagTransaccion")->AsBytes(); }
  // Replaces the whole array, not one entry. Callers start from Flag() and patch it, which keeps
  // the other entries as they were.
  void SetFlag(const std::vector<uint8_t>& bytes) {
    nuxtor::TNUXTORTable& t = Users();
    t.Edit();
    t.FieldByName("FlagTransaccion")->SetAsBytes(bytes);
    t.Post();
  }

  // The invoice's totals window as the invoice window fills it from the
  // user's stored layout (`shown`).
  TKelvoTotalVentasForm& Open(TMaskPair shown, const char* gross = "1000", TOpInventario kind = _Ventas) {
    // The vector holds pointers, so the reference returned here stays valid when a later Open
    // makes the vector grow; several tests keep two or three windows at once.
    windows.push_back(std::make_unique<TKelvoTotalVentasForm>(modules.get()));
    TKelvoTotalVentasForm& f = *windows.back();
    TTotalVentasCalculator& c = f.Calc;
    c.TipoOperacion = kind;
    c.Reg.T_KeyCliente = "C0001";
    c.Reg.T_NameCliente = "Inversiones La Esquina, C.A.";
    c.Reg.T_Neto = Curr(gross);
    c.Reg.T_BaseImponible = Curr(gross);
    c.Reg.T_LimiteCredito = Curr("100000");
    c.MonedasReg._TipoOperacion = kind;
    c.MonedasReg._AllowCredito = true;
    c.MonedasReg._FormaDePago = "11111";
    c.MonedasReg._Monedas[0]._MontoBruto = Curr(gross);
    c.MonedasReg._FactorCambio = Curr("1");
    f.RealConfig = shown.First;
    f.RealConfig2 = shown.Second;
    // Only the first read-only mask is given to the window's live state here. A test that needs
    // the second one, such as a read-only comment memo, sets RealReadOnly2 itself before Show.
    f.RealReadOnly = kReadOnly;
    // The entry and exit pairs start equal, so a difference in the exit pair afterwards comes from
    // the configuration copy and not from the setup.
    f.CMenuConfig = f.ExitCMenuConfig = shown;
    f.CMenuReadOnlyConfig = f.ExitCReadOnlyConfig = TMaskPair{kReadOnly, kReadOnly2};
    f.ValoresDefecto = TMaskPair{kDefaults, kShown2};
    // The second default is 0 while the stored second mask is kReadOnly2, which lets the restore
    // test see that value being cleared.
    f.ReadOnlyDefecto = TMaskPair{kReadOnly, 0};
    f.IndexUsersArray = 5;
    return f;
  }
  // Waits until the window is active because the tests read QApplication::focusWidget() and send
  // keys to it. A failed ASSERT returns from this helper only; the calling test goes on with the
  // failure recorded.
  void Show(TKelvoTotalVentasForm& f) {
    f.show();
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
  }
  // Finds the container of a field, named "S" plus the field's name: "SEdit_Flete" for Edit_Flete.
  // Positions and visibility are checked on the container, which carries the whole row; the result
  // is null when no such widget exists.
  static QWidget* Row(TKelvoTotalVentasForm& f, const char* field) {
    return f.findChild<QWidget*>(QString("S") + field);
  }
  // Runs the configuration copy of `f` with `act`.
  void Configure(TKelvoTotalVentasForm& f, std::function<void(TKelvoTotalVentasForm&)> act) {
    // Shows whether the copy ever appeared. Without it, a configuration that opened no window
    // would skip every check in `act` and the test would still pass.
    bool seen = false;
    // Armed before ConfigurarVentana, because the copy is modal and the checks have to run while
    // it is open.
    WhenModal<TKelvoTotalVentasForm>([&](TKelvoTotalVentasForm& copy) {
      seen = true;
      act(copy);
      // Closes a copy that `act` left open, so the modal call can return. This also covers an
      // ASSERT that fails inside `act`, since it leaves only that lambda. A copy already closed by
      // &Grabar or by the defaults is not clicked.
      if (copy.isVisible()) QTest::mouseClick(copy.B_Cancelar002, Qt::LeftButton);
    });
    f.ConfigurarVentana();
    EXPECT_TRUE(seen);
  }

  // The occasional customers stored, each field as text.
  std::vector<std::map<std::string, std::string>> Eventuales() {
    // Uses a table of its own instead of one the window works with, so the rows come from what was
    // stored and no other cursor is moved.
    nuxtor::TNUXTORTable t;
    const TKelvoSettings& s = Settings();
    modules->SistemaFiles.Openfiles(t, "SclientesEventuales" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                    &modules->SistemaFiles.qzDataBaseI, true);
    std::vector<std::map<std::string, std::string>> rows;
    for (t.First(); !t.Eof(); t.Next()) {
      std::map<std::string, std::string> row;
      for (const char* f : {"FEC_CODIGO", "FEC_DESCRIPCION", "FEC_TELEFONO", "FEC_DIRECCION"})
        row[f] = t.FieldByName(f)->AsString();
      rows.push_back(row);
    }
    t.Close();
    return rows;
  }

  std::vector<std::unique_ptr<TKelvoTotalVentasForm>> windows;
  // Runs parallel to `prompts`, but a test that clears `prompts` leaves this list alone. After
  // such a clear, only types.back() belongs to the newest message.
  std::vector<TMsgDlgType> types;
  // The button the message handler returns, mrOk until a test chooses another.
  TModalResult answer = mrOk;
};

// Two changes are made in one visit to the copy, one in each kind of mask: discount 2 is hidden
// and the comment memo made read-only. The test then follows them through the window's exit
// values, the stored bytes and the layout of the next window.
TEST_F(TotalVentasLayoutTest, HidingDiscount2AndGrabarStoresOneBitAndTheNextWindowClosesTheGap) {
  const std::vector<uint8_t> before = Flag();
  TKelvoTotalVentasForm& f = Open(TMaskPair{kShown, kShown2});
  Show(f);
  ASSERT_TRUE(Row(f, "Edit_Descuento2")->isVisible());
  // Tops and height are taken before the change, so the later checks compare with this window's
  // own layout instead of fixed pixel positions.
  const int discount2_top = Row(f, "Edit_Descuento2")->y();
  const int discount2_height = Row(f, "Edit_Descuento2")->height();
  const int base_top = Row(f, "Edit_BaseImponible")->y();
  const int net_top = Row(f, "Edit_TotalNeto")->y();
  EXPECT_EQ(Row(f, "Edit_Bruto")->y() >= TotalsLayout::kStart, true);

  Configure(f, [&](TKelvoTotalVentasForm& copy) {
    EXPECT_EQ(copy.windowTitle(), "Configuración de " + f.windowTitle());
    EXPECT_EQ(copy.B_Aceptar001->text(), "&Grabar");
    EXPECT_TRUE(copy.Label_Config->isVisible());
    EXPECT_FALSE(copy.DetalleCancelado013->isVisible());
    EXPECT_FALSE(Settings().AllowAsociar);
    EXPECT_FALSE(Settings().AllowLoadAsociar);
    TKelvoNumberEdit* discount2 = copy.AmountEdits.at("Edit_Descuento2");
    EXPECT_EQ(discount2->toolTip(), "Presione botón derecho del mouse para activar o desactivar el campo.");
    // The menu works on the field that has the focus, so each field is focused before the popup is
    // prepared; the order focus, popup, trigger matters.
    discount2->setFocus();
    copy.MenuConfigFormaPopup();
    EXPECT_TRUE(copy.Incluir1->isChecked());
    copy.Ocultar1->trigger();
    copy.MemoDetalle->setFocus();
    copy.MenuConfigFormaPopup();
    EXPECT_FALSE(copy.Nomodificable1->isChecked());
    // Sets the memo's read-only bit and leaves its shown bit alone: the second shown mask is still
    // kShown2 afterwards, while the second read-only mask goes from 0x10 to 0x12.
    copy.Nomodificable1->trigger();
    QTest::mouseClick(copy.B_Aceptar001, Qt::LeftButton);
    EXPECT_FALSE(copy.isVisible());
  });
  EXPECT_TRUE(Settings().AllowAsociar);
  EXPECT_TRUE(Settings().AllowLoadAsociar);
  // The global has to name the original window again once the copy is gone.
  EXPECT_EQ(KelvoTotalVentasForm, &f);
  EXPECT_EQ(f.ExitCMenuConfig, (TMaskPair{kShown & ~(1 << 6), kShown2}));
  EXPECT_EQ(f.ExitCReadOnlyConfig, (TMaskPair{kReadOnly, kReadOnly2 | (1 << 1)}));

  // Only bit 6 of ValoresTotalizar1 (3,202) and bit 1 of ValoresReadOnly2 (3,214) changed.
  const std::vector<uint8_t> after = Flag();
  ASSERT_EQ(after.size(), kFlagTransaccionSize);
  // Starts from the old bytes and patches two masks, so comparing whole arrays also proves that no
  // other entry or field was touched.
  std::vector<uint8_t> expected = before;
  // The literal offsets are kEntry + 12 and kEntry + 24, which holds for entries of 638 bytes: 5 *
  // 638 = 3190. Clearing bit 6 turns the byte at 3202 from FF into BF, and setting bit 1 turns the
  // byte at 3214 from 10 into 12 (hex).
  Put(expected, 3202, At(before, 3202) & ~(1 << 6));
  Put(expected, 3214, At(before, 3214) | (1 << 1));
  EXPECT_EQ(after, expected);
  EXPECT_TRUE(prompts.empty()) << prompts[0];

  // The next window of that kind: freight where discount 2 was, every later field up.
  f.close();
  TKelvoTotalVentasForm& next = Open(f.ExitCMenuConfig);
  // Open gives every window the constant read-only mask, so the stored pair is handed over here,
  // before Show applies it.
  next.RealReadOnly = f.ExitCReadOnlyConfig.First;
  next.RealReadOnly2 = f.ExitCReadOnlyConfig.Second;
  Show(next);
  EXPECT_FALSE(Row(next, "Edit_Descuento2")->isVisible());
  EXPECT_EQ(Row(next, "Edit_Flete")->y(), discount2_top);
  // A hidden row gives back its height and the 10 pixels between rows. With a row 24 high, every
  // later field moves up by 34.
  EXPECT_EQ(Row(next, "Edit_BaseImponible")->y(), base_top - (discount2_height + 10));
  EXPECT_EQ(Row(next, "Edit_TotalNeto")->y(), net_top - (discount2_height + 10));
  EXPECT_TRUE(next.MemoDetalle->isReadOnly());
  // Page Down to the last field shown, Page Up to the first.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
  EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), next.Layout.Last);
  EXPECT_EQ(next.Layout.Last, "Memo_Despacho");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp);
  EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), next.Layout.First);
}

// Runs the same command twice in one copy, first answered No and then Yes, so the same window
// shows both that a refusal writes nothing and that acceptance closes it without &Grabar.
TEST_F(TotalVentasLayoutTest, RestoringTheDefaultsAsksAndOnlyYesWritesThemAndCloses) {
  const std::vector<uint8_t> before = Flag();
  TKelvoTotalVentasForm& f = Open(TMaskPair{kShown, kShown2});
  Show(f);
  Configure(f, [&](TKelvoTotalVentasForm& copy) {
    answer = mrNo;
    copy.Restablecer1->trigger();
    // An ASSERT on the whole list: exactly one question so far, with this text.
    ASSERT_EQ(prompts, std::vector<std::string>{"Restablecer valores por defecto. Confirme su selección ?"});
    EXPECT_EQ(types.back(), mtInformation);
    EXPECT_TRUE(copy.isVisible());
    EXPECT_EQ(Flag(), before);
    answer = mrYes;
    copy.Restablecer1->trigger();
    EXPECT_FALSE(copy.isVisible());
  });
  const std::vector<uint8_t> after = Flag();
  // Discount 2's bit goes, and the second read-only mask falls from 0x10 to 0. The masks at + 16
  // and + 20 have defaults equal to what was stored, so those two checks show that they were not
  // damaged.
  EXPECT_EQ(At(after, kEntry + 12), kDefaults);
  EXPECT_EQ(At(after, kEntry + 20), kShown2);
  EXPECT_EQ(At(after, kEntry + 16), kReadOnly);
  EXPECT_EQ(At(after, kEntry + 24), 0);
  EXPECT_EQ(f.ExitCMenuConfig, (TMaskPair{kDefaults, kShown2}));
}

// The body of the second process. It takes the company folder as its first argument, puts the
// user's row in edit, and keeps it so until the parent sends a line. Cancel at the end means it
// never changes the row.
KELVO_SCENARIO(hold_user_row_totals) {
  ResetSettings();
  UseCompany(args.at(0));
  TRecordingTerminator terminator;
  auto modules = std::make_unique<TKelvoDataModules>(terminator);
  nuxtor::TNUXTORTable table;
  const TKelvoSettings& s = Settings();
  modules->SistemaFiles.Openfiles(table, "Susuarios" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                  &modules->SistemaFiles.qzDataBaseI, true);
  table.SetIndexName("CODIGO");
  if (!table.FindKey({nuxtor::Variant(std::string("1"))})) return 1;
  table.Edit();
  // Said only after Edit, so when the parent reads the line the row is already held. A missing row
  // returns 1 before this, and the parent's check for "held" fails.
  kelvo_test::ScenarioSay("held");
  kelvo_test::ScenarioWait();
  table.Cancel();
  return 0;
}

TEST_F(TotalVentasLayoutTest, AUserRowHeldElsewhereShowsTheWarningAndTheWindowStays) {
  const std::vector<uint8_t> before = Flag();
  // Small limits keep the attempt on the held row short, so the test does not sit through the
  // usual retries.
  Settings()._MAXRETRYCOUNT = 1;
  Settings()._MAXWAITTIME = 1;
  TKelvoTotalVentasForm& f = Open(TMaskPair{kShown, kShown2});
  Show(f);
  kelvo_test::ScenarioProcess other("hold_user_row_totals", {folder});
  // Waits for the other process to hold the row before the copy tries to save; without this the
  // save could win the race and no warning would come.
  ASSERT_EQ(other.ReadLine(), "held");
  Configure(f, [&](TKelvoTotalVentasForm& copy) {
    copy.AmountEdits.at("Edit_Descuento2")->setFocus();
    copy.MenuConfigFormaPopup();
    copy.Ocultar1->trigger();
    QTest::mouseClick(copy.B_Aceptar001, Qt::LeftButton);
    // One failed save gives one warning and leaves the copy open with the user's choices.
    // Configure then closes it with Cancel.
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(types[0], mtWarning);
    EXPECT_FALSE(prompts[0].empty());
    EXPECT_TRUE(copy.isVisible());
  });
  // Releases the other process, which is blocked waiting for a line; Wait would not return before
  // this.
  other.SendLine("done");
  EXPECT_EQ(other.Wait(), 0);
  EXPECT_EQ(Flag(), before);
  // The associations are allowed again after a failed save followed by Cancel, just as after a
  // successful one.
  EXPECT_TRUE(Settings().AllowAsociar);
}

// Adds stored documents to the fixture. Header leaves a row current in the transactions table, and
// the window opened next with RebuildMontoCancelados loads from it, so the two calls belong
// together and in that order.
class TotalVentasReloadTest : public TotalVentasLayoutTest {
 protected:
  void SetUp() override {
    TotalVentasLayoutTest::SetUp();
    modules->DataModuleTrans.TransaccionesDeInventarioOpenFiles(&modules->SistemaFiles.qzDataBaseI, false);
  }
  void TearDown() override {
    // Cleared here as well as in the base, because the windows must be gone before the transaction
    // tables close. The base then finds an empty list.
    windows.clear();
    modules->DataModuleTrans.TransaccionesDeInventarioCloseFiles();
    TotalVentasLayoutTest::TearDown();
  }
  // A stored header, left as the current row.
  void Header(int kind, int status, const std::function<void(posting::TRowWriter&)>& fill) {
    nuxtor::TNUXTORTable& headers = modules->DataModuleTrans.FTI_OPERACIONINV;
    headers.Append();
    posting::TRowWriter h{headers};
    h.S("FTI_DOCUMENTO", "00000077");
    h.I("FTI_TIPO", kind);
    h.I("FTI_STATUS", status);
    h.S("FTI_RESPONSABLE", "C0001");
    h.I("FTI_MONEDA", 1);
    h.I("FTI_MONEDAPAGO", 1);
    // Runs between Append and Post, so the case's own fields are stored in the same row as the
    // common ones.
    fill(h);
    headers.Post();
  }
  // Copies the text byte for byte with no change of encoding, which lets a test store single-byte
  // characters exactly as given.
  static std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }
  TKelvoTotalVentasForm& Reopened(TOpInventario kind = _Ventas) {
    // Shows every field of the first mask and, through bit 1 of the second, the comment memo that
    // kShown2 leaves out.
    TKelvoTotalVentasForm& f = Open(TMaskPair{0x7FFFFFFF, 1 << 1}, "1000", kind);
    f.RebuildMontoCancelados = true;
    Show(f);
    return f;
  }
};

// The same header is stored twice, differing only in status. With status 2 the window ignores the
// header's discounts, contact and comment; with status 1 it takes them over.
TEST_F(TotalVentasReloadTest, AParkedDocumentGetsTheDefaultCommentAndAFinalOneItsHeader) {
  std::filesystem::create_directories(ResolvePath(TGridMetrics::MetricsFolder()));
  TGridMetrics::SaveDetalle(TGridMetrics::TargetFile("Detalle", _Ventas, true), {"Gracias por su compra"});
  std::string comment;
  for (int i = 1; i <= 30; ++i) comment += "Linea " + std::to_string(i) + "\r\n";
  comment += "fin";
  const auto fill = [&](posting::TRowWriter& h) {
    // Origin 0 takes the percentage and origin 1 the amount. Discount 1 therefore comes back as
    // "10%" with 100.00 on its label, and discount 2 as the amount 25, although both fields are
    // stored for each.
    h.I("FTI_DESCUENTO1ORIGEN", 0);
    h.C("FTI_DESCUENTO1PORCENT", Curr("10"));
    h.C("FTI_DESCUENTO1MONTO", Curr("100"));
    h.I("FTI_DESCUENTO2ORIGEN", 1);
    h.C("FTI_DESCUENTO2MONTO", Curr("25"));
    h.C("FTI_DESCUENTO2PORCENT", Curr("2.5"));
    h.S("FTI_PERSONACONTACTO", "Pedro Pérez");
    h.S("FTI_TELEFONOCONTACTO", "0212-5551234");
    h.Field("FTI_DETALLECOMENTARIO").SetAsBytes(Bytes(comment));
    // The byte ED is í in the single-byte Western code page, and the escape ends there because v
    // is not a hex digit. The window shows the letter properly and turns the CR LF into one line
    // break.
    h.Field("FTI_DIRECCIONDESPACHO").SetAsBytes(Bytes("Av. Bol\xEDvar\r\nCaracas"));
    h.C("FTI_TOTALNETO", Curr("1008.90"));
  };
  Header(11, 2, fill);
  TKelvoTotalVentasForm& parked = Reopened();
  EXPECT_EQ(parked.MemoDetalle->toPlainText(), "Gracias por su compra");
  // No discount is loaded, and the contact is the customer's name from Open instead of the
  // header's Pedro Pérez.
  EXPECT_FALSE(parked.Calc.Edit_Descuento1.IsPercent());
  EXPECT_EQ(parked.Calc.Edit_Descuento1.Value, Currency());
  EXPECT_EQ(parked.Edit_Contacto->text(), "Inversiones La Esquina, C.A.");
  parked.close();

  Header(11, 1, fill);
  TKelvoTotalVentasForm& final_one = Reopened();
  EXPECT_EQ(final_one.AmountEdits.at("Edit_Descuento1")->text(), "10%");
  EXPECT_EQ(final_one.Calc.Edit_Descuento1.Label, "100.00");
  EXPECT_EQ(final_one.Calc.Edit_Descuento2.Value, Curr("25"));
  EXPECT_FALSE(final_one.Calc.Edit_Descuento2.IsPercent());
  EXPECT_EQ(final_one.Edit_Contacto->text(), "Pedro Pérez");
  EXPECT_EQ(final_one.Edit_Telefono->text(), "0212-5551234");
  EXPECT_EQ(final_one.Memo_Despacho->toPlainText(), "Av. Bolívar\nCaracas");
  const QStringList lines = final_one.MemoDetalle->toPlainText().split('\n');
  ASSERT_EQ(lines.size(), 22);
  EXPECT_EQ(lines[20], "Linea 21");
  EXPECT_EQ(lines[21], "fin");
  // 1000 - 100 - 25 = 875. The stored 1008.90 is chosen to differ, so using it by mistake would be
  // noticed.
  EXPECT_EQ(final_one.Calc.Edit_TotalNeto.Value, Curr("875"))
      << "the lines' 1,000 less both discounts, not the stored net of other lines";
}

TEST_F(TotalVentasReloadTest, AReturnsStoredPaymentsComeBackCappedAtItsNetAllTenOfThem) {
  // The payments add up to 1100 against a net of 1000. The first is taken whole and the second cut
  // to the 400 that remain, leaving a balance of 0. The slots left at zero produce no line.
  AFormadePago pagos{};
  pagos[0].MontoPago = Curr("600");
  pagos[1].MontoPago = Curr("500");
  Header(12, 1, [&](posting::TRowWriter& h) {
    h.C("FTI_TOTALNETO", Curr("1000"));
    h.Field("FTI_FORMADEPAGO").SetAsBytes(EncodeFormasdePago(pagos));
  });
  TKelvoTotalVentasForm& r = Reopened(_DevVentas);
  ASSERT_NE(r.Handover.Classic(), nullptr);
  EXPECT_EQ(r.Calc.Edit_TotalCancelado.Value, Curr("1000"));
  EXPECT_EQ(r.Calc.Edit_Saldo.Value, Currency());
  std::vector<Currency> amounts;
  for (const auto& line : r.Handover.Classic()->Lines) amounts.push_back(line->Monto);
  EXPECT_EQ(amounts, (std::vector<Currency>{Curr("600"), Curr("400")}));
  EXPECT_FALSE(r.Handover.SoloCrearForma);
  r.close();

  // Fills every slot, so a loop that stopped early would be noticed: ten payments of 10 make 100
  // paid and 900 still open.
  AFormadePago ten{};
  for (RegFormadePago& p : ten) p.MontoPago = Curr("10");
  Header(12, 1, [&](posting::TRowWriter& h) {
    h.C("FTI_TOTALNETO", Curr("1000"));
    h.Field("FTI_FORMADEPAGO").SetAsBytes(EncodeFormasdePago(ten));
  });
  TKelvoTotalVentasForm& again = Reopened(_DevVentas);
  ASSERT_NE(again.Handover.Classic(), nullptr);
  EXPECT_EQ(again.Handover.Classic()->Lines.size(), 10u);
  EXPECT_EQ(again.Calc.Edit_TotalCancelado.Value, Curr("100"));
  EXPECT_EQ(again.Calc.Edit_Saldo.Value, Curr("900"));
  EXPECT_EQ(again.Handover.Classic()->LabelInteres, "0.00") << "no financing";
  again.close();

  // Lines of 900 against the stored 1,000: the net is the lines', and the
  // payments taken against the stored net go as with any changed net.
  Header(12, 1, [&](posting::TRowWriter& h) {
    h.C("FTI_TOTALNETO", Curr("1000"));
    h.Field("FTI_FORMADEPAGO").SetAsBytes(EncodeFormasdePago(pagos));
  });
  // Opened directly instead of through Reopened, which has a fixed gross of 1000; here the lines
  // must be worth 900.
  TKelvoTotalVentasForm& changed = Open(TMaskPair{0x7FFFFFFF, 1 << 1}, "900", _DevVentas);
  changed.RebuildMontoCancelados = true;
  Show(changed);
  EXPECT_EQ(changed.Calc.Edit_TotalNeto.Value, Curr("900"));
  EXPECT_EQ(changed.Handover.Classic(), nullptr);
  EXPECT_TRUE(changed.Handover.HasChangeMonto);
  changed.close();

  // A financed return: the plan's total on the payment window's label.
  TKelvoTotalVentasForm& financed = Open(TMaskPair{0x7FFFFFFF, 1 << 1}, "1000", _DevVentas);
  // Stores no new header: the row of the previous case is still current. Its net of 1000 now
  // equals the lines, so its payments are kept this time.
  financed.RebuildMontoCancelados = true;
  financed.Session.KelvoMontoFinanciarForm = std::make_unique<TKelvoMontoFinanciarForm>();
  financed.Session.KelvoMontoFinanciarForm->Plan.TotalFinanciamiento = Curr("1234.5");
  Show(financed);
  ASSERT_NE(financed.Handover.Classic(), nullptr);
  EXPECT_EQ(financed.Handover.Classic()->LabelInteres, "1,234.50");
}

// Follows one customer through two windows. The first finds no row for the identification and
// stores one when it closes; the second finds it and fills in name, telephone and address.
TEST_F(TotalVentasLayoutTest, AnOccasionalCustomerIsStoredOnCloseAndFoundTheNextTime) {
  TKelvoTotalVentasForm& f = Open(TMaskPair{kShown, kShown2});
  // The name "?" marks the customer as occasional. It has to be set before Show, and the stored
  // name keeps the mark: "?Pedro Perez".
  f.Calc.Reg.T_NameCliente = "?";
  Show(f);
  f.Edit_Fiscal2->setFocus();
  f.Edit_Fiscal2->setText(" v-123 ");
  f.Edit_Contacto->setFocus();  // leaving the identification: not found
  QTest::keyClicks(f.Edit_Contacto, "Pedro Perez");
  f.Edit_Telefono->setText("0212-5551234");
  // The address is stored on one line. The result matches each line trimmed and led by one space,
  // " Av. Bolívar" and " Caracas", which is why the stored text begins with a space.
  f.Memo_Despacho->setPlainText("Av. Bolívar \n  Caracas");
  // The cancel button stores the customer too; the save belongs to closing the window, not to
  // accepting the totals.
  QTest::mouseClick(f.B_Cancelar002, Qt::LeftButton);
  const auto rows = Eventuales();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("FEC_CODIGO"), "V-123");
  EXPECT_EQ(rows[0].at("FEC_DESCRIPCION"), "?Pedro Perez");
  EXPECT_EQ(rows[0].at("FEC_TELEFONO"), "0212-5551234");
  EXPECT_EQ(rows[0].at("FEC_DIRECCION"), " Av. Bolívar Caracas");

  TKelvoTotalVentasForm& next = Open(TMaskPair{kShown, kShown2});
  next.Calc.Reg.T_NameCliente = "?";
  Show(next);
  next.Edit_Fiscal2->setFocus();
  next.Edit_Fiscal2->setText("V-123");
  // setText alone does not look anything up. Moving the focus away from the identification does,
  // and only then are the other fields filled.
  next.Edit_Telefono->setFocus();
  EXPECT_EQ(next.Edit_Contacto->text(), "?Pedro Perez");
  EXPECT_EQ(next.Edit_Telefono->text(), "0212-5551234");
  EXPECT_EQ(next.Memo_Despacho->toPlainText(), " Av. Bolívar Caracas");
  QTest::mouseClick(next.B_Cancelar002, Qt::LeftButton);
  // Closing again with a customer already on file must not add a second row.
  EXPECT_EQ(Eventuales().size(), 1u);

  // A third party's identification and name; text messages without phones.
  TKelvoTotalVentasForm& third = Open(TMaskPair{kShown, kShown2});
  Show(third);
  // Identification and name arrive in one string, split at the tab.
  third.ProcesarRifTercero("J-1\tComercial X");
  EXPECT_EQ(third.Edit_Fiscal2->text(), "J-1");
  EXPECT_EQ(third.Edit_Contacto->text(), "Comercial X");
  third.WMSysCommand(kCmdAbstracto380);
  EXPECT_EQ(prompts.back(), "No existen teléfonos asignados para el servicio.");
}

TEST_F(TotalVentasLayoutTest, AKnownOccasionalCustomerTypedAndLeftBringsItsAddressOnce) {
  TKelvoTotalVentasForm& f = Open(TMaskPair{kShown, kShown2});
  f.Calc.Reg.T_NameCliente = "?";
  Show(f);
  f.Edit_Fiscal2->setFocus();
  // Real key presses are used instead of setText, so whatever the field does on each key runs as
  // well as what it does when left.
  QTest::keyClicks(f.Edit_Fiscal2, "V-77");
  f.Edit_Contacto->setFocus();
  QTest::keyClicks(f.Edit_Contacto, "Ana Rosas");
  f.Memo_Despacho->setPlainText("Calle Real 5");
  QTest::mouseClick(f.B_Cancelar002, Qt::LeftButton);
  const auto rows = Eventuales();
  ASSERT_EQ(rows.size(), 1u);
  // The second window is compared with the stored text itself, so an address loaded twice would
  // differ whatever spacing the store applies.
  const std::string address = rows[0].at("FEC_DIRECCION");
  EXPECT_NE(address.find("Calle Real 5"), std::string::npos);

  TKelvoTotalVentasForm& next = Open(TMaskPair{kShown, kShown2});
  next.Calc.Reg.T_NameCliente = "?";
  Show(next);
  next.Edit_Fiscal2->setFocus();
  QTest::keyClicks(next.Edit_Fiscal2, "V-77");
  next.Edit_Telefono->setFocus();
  EXPECT_EQ(next.Edit_Fiscal2->text(), "V-77");
  EXPECT_EQ(next.Edit_Contacto->text(), "?Ana Rosas");
  EXPECT_EQ(next.Memo_Despacho->toPlainText().toStdString(), address) << "the address once";
  QTest::mouseClick(next.B_Cancelar002, Qt::LeftButton);
}

// The series list: every row of SSistema beside the kind's counter, shown
// only for invoices and returns once SSistema holds series; series that
// follow the salesman follow the one chosen, and lines taken over from
// another document may take the new salesman.
TEST_F(TotalVentasLayoutTest, TheSeriesListAndTheSalesmanRulesOnTheCombos) {
  // Each entry of `rows` is the series, a bar and its counter; "|1" is the row without a series.
  // The quote case has both rows in the list and still keeps it hidden, so filling and showing are
  // checked apart.
  struct Case {
    const char* name;
    TOpInventario kind;
    const char* counter;
    bool series_row;  // SSistema holds the series "B"
    bool shown;
    std::vector<std::string> rows;  // series and counter
  } cases[] = {
      {"one row: no series", _Ventas, "NO_FACTURA", false, false, {"|1"}},
      {"invoice", _Ventas, "NO_FACTURA", true, true, {"|1", "B|500"}},
      {"return, its own counter", _DevVentas, "NO_DEVOLUCION", true, true, {"|1", "B|70"}},
      {"quote", _Presupuestos, "NO_FACTURA", true, false, {"|1", "B|500"}},
  };
  WriteRow("SSistema", [](nuxtor::TNUXTORTable& t) {
    t.FieldByName("NO_FACTURA")->SetAsInteger(1);
    t.FieldByName("NO_DEVOLUCION")->SetAsInteger(1);
  }, true);
  // Series "B" is written once, just before the first case that needs it, and stays for the rest.
  // The case without series therefore has to remain first.
  bool added = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.series_row && !added) {
      added = true;
      WriteRow("SSistema", [](nuxtor::TNUXTORTable& t) {
        Set(t, "DUMMYKEY", "B");
        t.FieldByName("NO_FACTURA")->SetAsInteger(500);
        t.FieldByName("NO_DEVOLUCION")->SetAsInteger(70);
      });
    }
    TKelvoTotalVentasForm& f = Open(TMaskPair{kConSerie, kShown2}, "1000", c.kind);
    // Names the column the counters are read from: with NO_DEVOLUCION series "B" shows 70, with
    // NO_FACTURA 500.
    f.SerieCounter = c.counter;
    f.SerieActiva = "B";
    Show(f);
    EXPECT_EQ(Row(f, "Combo_NameSerie")->isVisible(), c.shown);
    EXPECT_EQ(f.Combo_NameSerie->isEnabled(), c.shown);
    std::vector<std::string> rows;
    // The series is the item's text; the counter sits in the second column of the combo's model,
    // so it is read from the model directly.
    for (int i = 0; i < f.Combo_NameSerie->count(); ++i)
      rows.push_back(f.Combo_NameSerie->itemText(i).toStdString() + "|" +
                     f.Combo_NameSerie->model()->index(i, 1).data().toString().toStdString());
    EXPECT_EQ(rows, c.rows);
    // It starts on the active series; one that is not there is kept as it was.
    EXPECT_EQ(f.SerieElegida(), "B");
    f.close();
  }

  // Series by salesman: the second salesman works series "B".
  WriteRow("SSistema", [](nuxtor::TNUXTORTable& t) { t.FieldByName("TIPOSERIE")->SetAsInteger(2); }, true);
  WriteRow("Svendedores", [](nuxtor::TNUXTORTable& t) {
    Set(t, "FV_CODIGO", "02");
    Set(t, "FV_DESCRIPCION", "Ruta Oriente");
    Set(t, "FV_SERIE", "B");
    t.FieldByName("FV_STATUS")->SetAsBoolean(true);
  });
  // A line converted from a quote by salesman 01, and one typed here.
  TDocumentLines lines;
  // Origin 9 makes the converted line, with its source document; origin 0 makes the one typed
  // here. Both start with salesman 01, so the origin alone decides which of them may change.
  for (int origin : {9, 0}) {
    auto line = std::make_shared<RegItemsProducto>();
    line->Cantidad = Curr("1");
    line->VendedorAsignado = "01";
    line->OrigenTrans = origin;
    if (origin != 0) line->DocumentoOrigen = "00000012";
    lines.AddLine("P0001", line);
  }
  TKelvoTotalVentasForm& f = Open(TMaskPair{kConSerie, kShown2});
  // The window works on this very list rather than a copy, so the test sees changed salesmen
  // through `lines`.
  f.MasterItemsVenta = &lines;
  Show(f);
  ASSERT_TRUE(f.ComboVendedor->isEnabled()) << "no salesman proposed: the clerk chooses";
  ASSERT_EQ(f.ComboVendedor->count(), 2);
  f.ComboVendedor->setFocus();
  // Cleared so that the next check can demand exactly one question from the change of salesman.
  prompts.clear();
  answer = mrYes;
  QTest::keyClick(f.ComboVendedor, Qt::Key_R);  // the clerk types the name's start
  EXPECT_EQ(f.ComboVendedor->currentText(), "Ruta Oriente");
  EXPECT_EQ(f.SerieElegida(), "B");
  ASSERT_EQ(prompts, std::vector<std::string>{"Los Vendedores asignados a las operaciones cargadas son diferentes, "
                                              "desea cambiarlos ?"});
  EXPECT_EQ(types.back(), mtConfirmation);
  EXPECT_EQ(lines.Entries[0].Item->VendedorAsignado.str(), "02");
  EXPECT_EQ(lines.Entries[1].Item->VendedorAsignado.str(), "01") << "a line typed here keeps its own";
  // Back to salesman 01, answered No: the lines stay; the series is 01's (none).
  answer = mrNo;
  // The list dropped down (F4), one up, Enter.
  QTest::keyClick(f.ComboVendedor, Qt::Key_F4);
  ASSERT_TRUE(f.ComboVendedor->view()->isVisible());
  QTest::keyClick(f.ComboVendedor->view(), Qt::Key_Up);
  QTest::keyClick(f.ComboVendedor->view(), Qt::Key_Return);
  EXPECT_EQ(f.ComboVendedor->currentText(), "Vendedor de Mostrador");
  // Going back asks again. Answered No, the converted line keeps 02 although the combo now shows
  // salesman 01.
  EXPECT_EQ(prompts.size(), 2u);
  EXPECT_EQ(lines.Entries[0].Item->VendedorAsignado.str(), "02");
  EXPECT_EQ(f.SerieElegida(), "");
  f.close();

  // A customer's salesman is proposed and may not be changed here.
  TKelvoTotalVentasForm& g = Open(TMaskPair{kConSerie, kShown2});
  g.KeyVendedor = "02";
  Show(g);
  EXPECT_EQ(g.ComboVendedor->currentText(), "Ruta Oriente");
  EXPECT_FALSE(g.ComboVendedor->isEnabled());
  EXPECT_EQ(g.SerieElegida(), "B");
}

// The classifications: the first proposed, the list read again when it
// drops down, a name typed that is not there added and chosen.
TEST_F(TotalVentasLayoutTest, AClassificationTypedIsAddedAndTheListIsReadAgainOnDropDown) {
  // Reads the names and codes from the table afresh on every call, so the window's code can be
  // compared with what is stored at that moment.
  auto codes = [this] {
    std::map<std::string, int32_t> out;
    nuxtor::TNUXTORTable t;
    modules->SistemaFiles.Openfiles(t, "Sclasificacion" + Settings().EXTDATOS,
                                    Settings().DATABASEPATH + Settings().DATAPATH, &modules->SistemaFiles.qzDataBaseI, true);
    for (t.First(); !t.Eof(); t.Next()) out[t.FieldByName("FCL_NOMBRE")->AsString()] = t.FieldByName("FCL_CODIGO")->AsInteger();
    t.Close();
    return out;
  };
  TKelvoTotalVentasForm& f = Open(TMaskPair{kShown, kShown2});
  Show(f);
  EXPECT_EQ(f.ComboOperacion->currentText(), "General");
  EXPECT_EQ(f.ClasifyCode, codes().at("General"));
  // Written after the window has filled its list, so "Detal" can only appear if dropping down
  // reads the table again.
  WriteRow("Sclasificacion", [](nuxtor::TNUXTORTable& t) { Set(t, "FCL_NOMBRE", "Detal"); });
  f.ComboOperacion->setFocus();
  QTest::keyClick(f.ComboOperacion, Qt::Key_F4);
  ASSERT_TRUE(f.ComboOperacion->view()->isVisible());
  EXPECT_NE(f.ComboOperacion->findText("Detal"), -1) << "another station's classification";
  QTest::keyClick(f.ComboOperacion->view(), Qt::Key_Escape);
  // Selects the proposed name so that the typing replaces it. Leaving the field afterwards is what
  // adds the new name.
  f.ComboOperacion->lineEdit()->selectAll();
  QTest::keyClicks(f.ComboOperacion->lineEdit(), "Mayorista");
  f.Edit_Telefono->setFocus();
  const auto after = codes();
  ASSERT_EQ(after.count("Mayorista"), 1u);
  EXPECT_EQ(f.ClasifyCode, after.at("Mayorista"));
  EXPECT_EQ(f.ComboOperacion->currentText(), "Mayorista");
  // General, Detal and Mayorista: the typed name joins the list once.
  EXPECT_EQ(f.ComboOperacion->count(), 3);
}

// The control number follows the source document on invoices, returns and
// delivery notes; a return's invoice date shows beside the issue date on
// a station that asks for it. Coming back into the column with the
// keyboard lands on its last field, not with the mouse.
TEST_F(TotalVentasLayoutTest, ControlNumberInvoiceDateAndTheWayBackIntoTheColumn) {
  // Of these kinds only the quote has no control number. The invoice date needs both a return and
  // the station's setting, so an invoice with the setting on still does not show it.
  struct Case {
    TOpInventario kind;
    bool fecha_origen;
    bool control, fecha;
  } cases[] = {{_Ventas, true, true, false},
               {_DevVentas, true, true, true},
               {_DevVentas, false, true, false},
               {_NEntregaClientes, false, true, false},
               {_Presupuestos, true, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + (c.fecha_origen ? " asked" : ""));
    TKelvoTotalVentasForm& f = Open(TMaskPair{kShown, kShown2}, "1000", c.kind);
    f.ActivaFechaOrigen = c.fecha_origen;
    Show(f);
    EXPECT_EQ(f.Edit_Control->isVisible(), c.control);
    EXPECT_EQ(f.Edit_FechaOrigen->isVisible(), c.fecha);
    f.close();
  }
  // Without the source document neither shows.
  TKelvoTotalVentasForm& hidden = Open(TMaskPair{kShown & ~(1 << 3), kShown2}, "1000", _DevVentas);
  hidden.ActivaFechaOrigen = true;
  Show(hidden);
  // Bit 3 is the source document's. Clearing it takes the control number away, while the invoice
  // date stays visible on this return.
  EXPECT_FALSE(hidden.Edit_Control->isVisible());
  EXPECT_TRUE(hidden.Edit_FechaOrigen->isVisible()) << "it follows the issue date";
  hidden.close();

  TKelvoTotalVentasForm& f = Open(TMaskPair{kShown, kShown2});
  Show(f);
  QWidget* first = QApplication::focusWidget();
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first->objectName().toStdString(), f.Layout.Last) << "the first entry stays where it starts";
  // The mouse into a field from the buttons: that field.
  f.B_Aceptar001->setFocus();
  QTest::mouseClick(f.Edit_Telefono, Qt::LeftButton);
  // Lets queued events run first, so that a focus change made after the click would have happened
  // before the focus is checked.
  QApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), f.Edit_Telefono);
  // Tab past the last button into the column again: its last field.
  f.B_Cancelar002->setFocus();
  // Presses Tab until the focus is inside the scrolled column, five times at most, so the test
  // does not depend on how many buttons lie in between and cannot loop for ever.
  for (int i = 0; i < 5 && !f.ScrollArea->widget()->isAncestorOf(QApplication::focusWidget()); ++i)
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QApplication::processEvents();
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), f.Layout.Last);
}

TEST_F(TotalVentasLayoutTest, TheMainPrintFormatsAreOfferedAndTheOneChosenComesBack) {
  TListaFormatos formats;
  // Two main formats with an internal one between them: the combo must leave that one out and keep
  // the order of the others. The literals become plain character pointers, so the three pairs have
  // one type.
  for (auto [name, main] : {std::pair{"Factura Carta", true}, std::pair{"Nota interna", false},
                            std::pair{"Factura Media Carta", true}}) {
    auto entry = std::make_unique<RegLoadFormatos>();
    entry->DataFile.NameReport = name;
    entry->DataFile.EsUnFormatoPrincipal = main;
    formats.push_back(std::move(entry));
  }
  TKelvoTotalVentasForm& f = Open(TMaskPair{kShown, kShown2});
  f.ListaSourcePrint = &formats;
  // The name serves both ways: it selects the entry shown at first, and a change in the combo is
  // written back to it at once, without accepting the window.
  f.FormatoNameSource = "Factura Media Carta";
  Show(f);
  ASSERT_EQ(f.Combo_NameFormato->count(), 2);
  EXPECT_EQ(f.Combo_NameFormato->itemText(0), "Factura Carta");
  EXPECT_EQ(f.Combo_NameFormato->currentText(), "Factura Media Carta");
  EXPECT_TRUE(f.Combo_NameFormato->isEnabled());
  f.Combo_NameFormato->setCurrentIndex(0);
  EXPECT_EQ(f.FormatoNameSource, "Factura Carta");
  // Without formats the list is empty and disabled.
  TKelvoTotalVentasForm& g = Open(TMaskPair{kShown, kShown2});
  Show(g);
  EXPECT_EQ(g.Combo_NameFormato->count(), 0);
  EXPECT_FALSE(g.Combo_NameFormato->isEnabled());
}

// The button depends on Dialog_Printer alone: the first window has the same copy counts and does
// not show it.
TEST_F(TotalVentasLayoutTest, ThePrinterButtonOffersThePrinterWithoutRangeOrCopies) {
  TKelvoTotalVentasForm& f = Open(TMaskPair{kShown, kShown2});
  f.Max_Copias = 5;
  f.Numero_Copias = 3;
  Show(f);
  EXPECT_FALSE(f.B_ConfigPrinter004->isVisible());
  f.close();
  TKelvoTotalVentasForm& g = Open(TMaskPair{kShown, kShown2});
  g.Dialog_Printer = true;
  g.Max_Copias = 5;
  g.Numero_Copias = 3;
  Show(g);
  ASSERT_TRUE(g.B_ConfigPrinter004->isVisible());
  EXPECT_EQ(g.B_ConfigPrinter004->text(), "&Impresoras");
  bool seen = false;
  // Set up before the click handler is called, since the chooser is modal. It receives the limit
  // of 5 and the current 3 even though its copies group is hidden and its range group disabled.
  WhenModal<TSelectPrinter>([&](TSelectPrinter& chooser) {
    seen = true;
    EXPECT_FALSE(chooser.CopiesGroup->isVisible());
    EXPECT_FALSE(chooser.RangeGroup->isEnabled());
    EXPECT_EQ(chooser.MaxCopies, 5);
    EXPECT_EQ(chooser.NumCopies, 3);
    QTest::mouseClick(chooser.B_Cancelar, Qt::LeftButton);
  });
  g.B_ConfigPrinter004Click();
  EXPECT_TRUE(seen);
  // Cancelling the chooser leaves the number of copies as it was.
  EXPECT_EQ(g.Numero_Copias, 3);
}

}  // namespace
