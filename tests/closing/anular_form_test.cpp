// The annulment window driven by a clerk's keys (number, reason, "&Aceptar",
// the confirmation) on the demo company: every refusal with its exact
// message and nothing written, the confirmation rules, training mode, the
// padded number and the series combo. A document that passes every check
// is annulled.
#include "closing/anular_form.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "core/prompt_service.h"
#include "core/schema/company_installer.h"
#include "core/widgets/kelvo_radio_group.h"
#include "tests/closing/anulacion_fixture.h"

namespace {

// The message of a completed annulment. The table of refusals also uses it to tell which cases are
// allowed to change the tables.
const std::string kPasa = "Proceso concluido con éxito.";

// Each call of Annul works with a new window and leaves what the clerk saw in the members below,
// so that a test can look at the number, the customer and the reason after the window is gone.
class AnularFormTest : public AnulacionTest {
 protected:
  void TearDown() override {
    // The handler refers to Annul's answer argument, which is gone once Annul returns, so it must
    // not outlive the test.
    SetInputQueryHandler(nullptr);
    AnulacionTest::TearDown();
  }
  // Opens the window, chooses `lado`, types `typed` and Enter, the reason,
  // clicks "&Aceptar" and answers `answer`; the messages shown.
  std::vector<std::string> Annul(int lado, const std::string& typed, const std::string& reason,
                                 const std::string& answer = "SI", const std::string& serie = "") {
    // Tests call Annul several times; messages and the count of questions belong to the last call
    // only.
    prompts.clear();
    asked = 0;
    SetInputQueryHandler([&](const std::string&, const std::string&, std::string& value) {
      ++asked;
      // The question must come up with NO already in it, so that a bare Enter does not annul.
      EXPECT_EQ(value, "NO");
      value = answer;
      return true;
    });
    TKelvoUnitAnularForm form(*modules);
    form.show();
    form.activateWindow();
    // A widget gets the keyboard focus only in the active window, so the keys wait for it.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    if (lado > 0) {
      // lado is the position of the button in the group. Side 0 is not clicked: it is the one the
      // window opens with.
      QRadioButton* side = form.RadioTipo->findChildren<QRadioButton*>().at(lado);
      side->setFocus();
      QTest::keyClick(side, Qt::Key_Space);
    }
    // Chosen before the number is entered, because Enter starts the search. A name not in the list
    // gives index −1 and leaves the combo without a choice.
    if (!serie.empty()) form.EditSerie->setCurrentIndex(form.EditSerie->findText(QString::fromStdString(serie)));
    form.EditDocumento->setFocus();
    QTest::keyClicks(form.EditDocumento, QString::fromStdString(typed));
    QTest::keyClick(form.EditDocumento, Qt::Key_Return);
    // Read right after the search, before the annulment can change the window.
    shown_number = form.EditDocumento->text().toStdString();
    shown_cliente = form.EditCliente->text().toStdString();
    // The reason's lines typed with Enter between them.
    const QStringList lines = QString::fromStdString(reason).split('\n');
    for (int i = 0; i < lines.size(); ++i) {
      if (i > 0) QTest::keyClick(form.MemoDetalle, Qt::Key_Return);
      QTest::keyClicks(form.MemoDetalle, lines[i]);
    }
    reason_typed = form.MemoDetalle->toPlainText().toStdString();
    QTest::mouseClick(form.B_Aceptar001, Qt::LeftButton);
    return prompts;
  }
  int asked = 0;
  std::string shown_number, shown_cliente, reason_typed;
};

TEST_F(AnularFormTest, RefusalsShowTheirMessageAndWriteNothing) {
  struct Case {
    const char* name;
    TDoc doc;
    // Runs after the document is stored, because entries need its key; nullptr where the document
    // alone is enough.
    std::function<void(AnularFormTest&, const TDoc&, int32_t)> prepare;
    std::string message;
  };
  const std::string no = kNoAnulable;
  const auto entry = [](const char* saldo) {
    return [saldo](AnularFormTest& t, const TDoc& d, int32_t row) { t.AddEntry(d, row, saldo); };
  };
  TDoc credit;
  credit.Saldo = "116";
  TDoc financed;
  financed.SaldoFinanciar = "60";
  TDoc devolucion;
  devolucion.Lado = 1;
  devolucion.TipoOrigen = 1;
  // The credit note a sales return left (type 7) and the debit note of a
  // purchase return (type 8), of 116.00: used in part, or whole.
  TDoc nota_credito;
  nota_credito.Lado = 1;
  TDoc nota_debito;
  nota_debito.Lado = 3;
  nota_debito.Responsable = "PR001";
  // The note is of 116 and under the document's own number; saldo is what is left of it. 16 means
  // 100 was used, 0 that all of it was, and 116 that none was.
  const auto nota = [](int type, const char* saldo) {
    return [type, saldo](AnularFormTest& t, const TDoc& d, int32_t row) {
      t.AddEntry(d, row, saldo, type, "116", d.Numero);
    };
  };
  TDoc early;
  // The two dates lie just outside the period, which is March 2026: the day before it begins and
  // the day after it ends.
  early.Fecha = EncodeDate(2026, 2, 28);
  TDoc late;
  late.Fecha = EncodeDate(2026, 4, 1);
  TDoc composite;
  composite.Lines = {TDocLine{.Code = "K0001", .TipoOrigen = 13, .StatusOrigen = 4}};
  TDoc purchase;
  purchase.Lado = 2;
  purchase.Responsable = "PR001";
  // The voucher cases try the limit: one dated 10 March, the day of the document, refuses it, and
  // one dated 9 March does not. Each side looks at its own file, so a sales voucher of 20 March
  // does not hold back a purchase of the 10th.
  const std::vector<Case> cases = {
      {"sales voucher on the invoice date", TDoc{},
       [](AnularFormTest& t, const TDoc&, int32_t) { t.AddVoucher("VENTAS.CON", 2, EncodeDate(2026, 3, 10)); },
       "Este documento ya fue contabilizado, no puede ser anulado."},
      {"sales voucher the day before", TDoc{},
       [](AnularFormTest& t, const TDoc&, int32_t) { t.AddVoucher("ventas.con", 2, EncodeDate(2026, 3, 9)); },
       kPasa},
      {"purchase not refused by a sales voucher", purchase,
       [](AnularFormTest& t, const TDoc&, int32_t) { t.AddVoucher("VENTAS.CON", 2, EncodeDate(2026, 3, 20)); },
       kPasa},
      {"purchase voucher on the purchase date", purchase,
       [](AnularFormTest& t, const TDoc&, int32_t) { t.AddVoucher("COMPRAS.CON", 1, EncodeDate(2026, 3, 10)); },
       "Este documento ya fue contabilizado, no puede ser anulado."},
      {"damaged voucher", TDoc{},
       [](AnularFormTest& t, const TDoc&, int32_t) { t.AddVoucher("ROTO.CON", 2, 0, 2399); },
       "No se puede leer el comprobante contable ROTO.CON"},
      {"already annulled (no lines)", TDoc{},
       [](AnularFormTest& t, const TDoc&, int32_t row) {
         // The range confines the deletion to this document's lines. Each Delete shortens the
         // range, so the loop goes back to First until nothing is left, and the range is then
         // lifted for later users of the table.
         t.ventas.SetIndexName("FDI_KEYDELETE");
         t.ventas.SetRange({nuxtor::Variant(row)}, {nuxtor::Variant(row)});
         for (t.ventas.First(); !t.ventas.Eof(); t.ventas.First()) t.ventas.Delete();
         t.ventas.CancelRange();
       },
       no},
      {"credit invoice untouched", credit, entry("116"), kPasa},
      {"credit invoice after a partial payment", credit, entry("100"), no},
      {"credit invoice without its entry", credit, nullptr, no},
      {"financed sale with a paid instalment", financed,
       [](AnularFormTest& t, const TDoc& d, int32_t row) {
         // Two instalments of 20, the second with nothing left to pay. One paid instalment is
         // enough to refuse, even with the other untouched.
         t.AddEntry(d, row, "20", 3, "20");
         t.AddEntry(d, row, "0", 3, "20");
       },
       no},
      {"financed sale untouched", financed,
       [](AnularFormTest& t, const TDoc& d, int32_t row) { t.AddEntry(d, row, "20", 3, "20"); }, kPasa},
      {"return with applied credit notes", devolucion, nullptr, no + "\rTiene Notas de Crédito Aplicadas."},
      {"return whose credit note was used", nota_credito, nota(7, "16"), no},
      {"return whose credit note is unused", nota_credito, nota(7, "116"), kPasa},
      {"purchase return whose debit note was used", nota_debito, nota(8, "0"), no},
      {"purchase return whose debit note is unused", nota_debito, nota(8, "116"), kPasa},
      {"a day before the period", early, nullptr, no},
      {"a day after the period", late, nullptr, no},
      {"composite from an open delivery note", composite,
       [](AnularFormTest& t, const TDoc&, int32_t) { ASSERT_GT(AddDemoComposite(t.Folder()), 0); }, no},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A voucher left by the case before would refuse this document too, so the files are removed
    // first.
    for (const char* file : {"VENTAS.CON", "ventas.con", "COMPRAS.CON", "ROTO.CON"})
      std::filesystem::remove(DataFile(file));
    TDoc doc = c.doc;
    // The number follows the position in the table: the first case is 00000010, the second
    // 00000011. Documents of earlier cases stay in the company, so each needs its own.
    doc.Numero = "000000" + std::to_string(10 + (&c - cases.data()));
    const int32_t row = AddDocument(doc);
    if (c.prepare) c.prepare(*this, doc, row);
    // Taken after prepare, so the entries and deletions made there are not counted as written by
    // the window.
    const auto before = Snapshot();
    const std::vector<std::string> shown = Annul(doc.Lado, doc.Numero, "Error de digitacion");
    // back() on an empty list is undefined, so the case stops here if no message was shown.
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), c.message);
    if (c.message != kPasa) {
      EXPECT_EQ(Snapshot(), before);
    }
  }
}

// Goes through the ways an annulment can stop short of writing, all on one document, and ends by
// annulling it. That last step shows that the stops before it left the document fit to be
// annulled.
TEST_F(AnularFormTest, NumberNotFoundEmptyReasonConfirmationAndTraining) {
  const auto before_all = Snapshot();
  EXPECT_EQ(Annul(0, "999", "Motivo"), std::vector<std::string>{"Documento no encontrado."});
  // An unknown number ends before the confirmation is reached.
  EXPECT_EQ(asked, 0);

  AddDocument(TDoc{});
  const auto before = Snapshot();
  // Sales number 45 with LenDocument 8 is found as 00000045.
  EXPECT_EQ(Annul(0, "45", "", "SI"), std::vector<std::string>{"Incluya el motivo de la anulación."});
  EXPECT_EQ(shown_number, "00000045");
  EXPECT_EQ(shown_cliente, "C0001-CLIENTE MOSTRADOR");
  // A blank first line is an empty reason, whatever follows.
  EXPECT_EQ(Annul(0, "45", "\nSegunda linea", "SI"), std::vector<std::string>{"Incluya el motivo de la anulación."});
  EXPECT_EQ(reason_typed, "\nSegunda linea");
  // The answer is compared without regard to case but with its blanks: " SI" does not confirm,
  // while "si" at the end of the test does. An answer that does not confirm shows no message.
  EXPECT_TRUE(Annul(0, "45", "Motivo", " SI").empty());
  EXPECT_TRUE(Annul(0, "45", "Motivo", "NO").empty());
  Settings().InTraining = true;
  EXPECT_TRUE(Annul(0, "45", "Motivo", "SI").empty());
  // In training mode the clerk is still asked, and SI is accepted, yet nothing is written and
  // nothing is shown.
  EXPECT_EQ(asked, 1);
  Settings().InTraining = false;
  // One comparison covers all the attempts since the document was added, training included.
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(Annul(0, "45", "Motivo", "si"), std::vector<std::string>{kPasa});
  (void)before_all;
}

TEST_F(AnularFormTest, SeriesComboTellsTwoInvoicesApart) {
  // Two series rows after the company's.
  nuxtor::TNUXTORTable sistema;
  // The rows are stored before the first window opens, so that its combo can offer them.
  modules->SistemaFiles.Openfiles(sistema, "SSistema" + Settings().EXTDATOS, DataFolder(),
                                  &modules->SistemaFiles.qzDataBaseI, true);
  for (const char* name : {"A", "B"}) {
    sistema.Append();
    // DUMMYKEY holds the series name that the combo shows and the documents carry in Serie.
    sistema.FieldByName("DUMMYKEY")->SetAsString(name);
    sistema.Post();
  }
  sistema.Close();
  TDoc a;
  a.Numero = "00000120";
  a.Serie = "A";
  a.Contacto = "DE LA SERIE A";
  TDoc b = a;
  b.Serie = "B";
  b.Contacto = "DE LA SERIE B";
  TDoc none = a;
  none.Serie = "";
  none.Contacto = "SIN SERIE";
  AddDocument(a);
  AddDocument(b);
  AddDocument(none);
  // Answering NO leaves the three documents as they are, so that each search still has all of them
  // to choose from. The contact name shows which one was found, since number and customer are the
  // same.
  Annul(0, "120", "Motivo", "NO", "B");
  EXPECT_EQ(shown_cliente, "C0001-DE LA SERIE B");
  Annul(0, "120", "Motivo", "NO", "A");
  EXPECT_EQ(shown_cliente, "C0001-DE LA SERIE A");
  // "<Ninguna>" stands for documents without a series and must not find those of A or B.
  Annul(0, "120", "Motivo", "NO", "<Ninguna>");
  EXPECT_EQ(shown_cliente, "C0001-SIN SERIE");
}

}  // namespace
