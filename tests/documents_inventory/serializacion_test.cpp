// The serialisation of processed documents on a copied demo company: the
// rows each kind writes (invoice, purchase, purchase order), what is never
// written again or refused, the window's messages and loading, the serials
// of a composite's parts, and a purchase's serialisation killed at every
// commit step.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <tuple>

#include "core/startup/user_options.h"
#include "documents/inventory/kelvo_serializacion_form.h"
#include "documents/inventory/part_serials.h"
#include "documents/inventory/serial_assignment.h"
#include "documents/framework/trans_seriales_form.h"
#include "inventory/pricing/windows/sustitutos_form.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "tests/documents_inventory/processed_fixture.h"
#include "tests/support/commit_kill.h"
#include "tests/support/scenario.h"

namespace {

// `key` has to equal the key of the document line the serial belongs to; that is how the tests
// pair nodes with lines (501 with 501). `recorded` marks a serial the document already has, which
// is not written again.
TNodosSeriales Node(const char* product, const char* serial, int32_t key, bool recorded = false) {
  TNodosSeriales node;
  node.ProductoOrigen = product;
  node.RandomTrans = key;
  node.Data.Code = serial;
  node.Data.NoDelete = recorded;
  return node;
}

// The document lives in memory only: the tests that pass it to Escribir add no header row for it.
// `key` stands for the header's key, and it is what tells this document's serials from those of
// another one.
TSerialDocumento Document(int kind, int32_t key, const char* number) {
  TSerialDocumento d;
  d.Kind = kind;
  d.StatusOp = 1;
  d.AutoCode = key;
  d.DepSource = 1;
  d.Numero = number;
  d.Responsable = "Ana Rivas";
  TryStrToDate("10/03/2026", d.Fecha);
  return d;
}

// A purchase's three serials written, killed at the step args[1].
KELVO_SCENARIO(serialise_purchase_killed_at) {
  ChildCompany company(args.at(0));
  TSerialAssignment assignment(*company.modules);
  // Armed just before the write, so the steps counted belong to Escribir and not to the opening of
  // the company.
  kelvo_test::KillAtCommitStep(std::stoi(args.at(1)), true);
  const TSerialRun run = assignment.Escribir(
      Document(6, 900, "C-0001"), {{"P0001", 501, "", 2}},
      {Node("P0001", "S-1", 501), Node("P0001", "S-2", 501), Node("P0001", "S-3", 501)}, 46091);
  return run.Ok ? 0 : 1;
}

class SerializacionTest : public ProcessedDocumentTest {
 protected:
  // Kind|product|serial|document|kind of document|warehouse of the rows of `serial`.
  std::vector<std::string> SerialRows(const std::vector<std::string>& more = {}) {
    // The six fixed fields come first and `more` is added after them, so the expected strings read
    // in that order. An empty field still leaves its bar, as in "1||||".
    std::vector<std::string> fields = {"FS_TIPO", "FS_CODIGOP", "FS_SERIAL", "FS_DOCUMENTO", "FS_TIPOOPERACION",
                                       "FS_DEPOSITO"};
    fields.insert(fields.end(), more.begin(), more.end());
    nuxtor::TNUXTORTable t;
    Open(t, "Sseriales" + Settings().PREFIJOINV, false);
    std::vector<std::string> rows;
    for (t.First(); !t.Eof(); t.Next()) {
      // Only serials that begin with "S-" are taken, which keeps other serials in the copied
      // company out of the comparison. The tests must name theirs that way.
      if (t.FieldByName("FS_SERIAL")->AsString().rfind("S-", 0) != 0) continue;
      std::string row;
      for (const std::string& f : fields) row += (row.empty() ? "" : "|") + t.FieldByName(f)->AsString();
      rows.push_back(row);
    }
    // Sorted, so that the expected lists do not depend on the order of the rows in the table.
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  TSerialRun Escribir(const TSerialDocumento& document, const std::vector<TSerialLinea>& lines,
                      const std::vector<TNodosSeriales>& nodes) {
    // A new object for each call, so nothing held in it passes from one document to the next.
    TSerialAssignment assignment(*modules);
    return assignment.Escribir(document, lines, nodes, 46091);
  }
};

TEST_F(SerializacionTest, EachKindWritesItsRows) {
  // An invoice: three rows issued by it, with its customer and date.
  EXPECT_TRUE(Escribir(Document(11, 700, "F-0001"), {{"P0001", 501, "", 1}},
                       {Node("P0001", "S-1", 501), Node("P0001", "S-2", 501), Node("P0001", "S-3", 501)})
                  .Ok);
  // Three serials give three rows of type 9. The document's Responsable lands in the customer
  // field, and the number appears both as the document and as the sale document.
  EXPECT_EQ(SerialRows({"FS_CLIENTE", "FS_DOCUMENTOVENTA", "FS_FECHAVENTA"}),
            (std::vector<std::string>{"9|P0001|S-1|F-0001|11|1|Ana Rivas|F-0001|2026-03-10",
                                      "9|P0001|S-2|F-0001|11|1|Ana Rivas|F-0001|2026-03-10",
                                      "9|P0001|S-3|F-0001|11|1|Ana Rivas|F-0001|2026-03-10"}));
}

TEST_F(SerializacionTest, APurchaseKeepsAnAvailableCopyWithItsSupplierAndWarranty) {
  nuxtor::TNUXTORTable& products = modules->InventarioFiles.FI_INVENTARIOS;
  ASSERT_TRUE(products.FindKey({nuxtor::Variant("P0001")}));
  products.Edit();
  // Set on the product beforehand, because the 12 has to come out in the warranty field of the
  // serial's row.
  products.FieldByName("FI_GARANTIA")->SetAsInteger(12);
  products.Post();
  EXPECT_TRUE(Escribir(Document(6, 800, "C-0001"), {{"P0001", 501, "", 2}}, {Node("P0001", "S-1", 501)}).Ok);
  // One serial gives two rows. The type 2 row has the line's warehouse 2 with the supplier,
  // purchase and warranty data; the type 9 row has the document's warehouse 1 and leaves those
  // four fields blank.
  EXPECT_EQ(SerialRows({"FS_PROVEEDOR", "FS_DOCUMENTOCOMPRA", "FS_FECHACOMPRA", "FS_GARANTIA"}),
            (std::vector<std::string>{"2|P0001|S-1|C-0001|6|2|Ana Rivas|C-0001|2026-03-10|12",
                                      "9|P0001|S-1|C-0001|6|1||||"}));
}

TEST_F(SerializacionTest, AnOrderUsesKind15AlsoForAnAvailableSerial) {
  // S-1 is put in stock beforehand as a type 2 row, while S-2 is unknown to the table.
  AddSerialRow(2, "P0001", "S-1", [](posting::TRowWriter& w) { w.I("FS_DEPOSITO", 1); });
  EXPECT_TRUE(Escribir(Document(5, 810, "O-0001"), {{"P0001", 501, "", 1}},
                       {Node("P0001", "S-1", 501), Node("P0001", "S-2", 501)})
                  .Ok);
  // The two serials end with one row each, both of type 15: no type 2 row of S-1 is left beside
  // its new one.
  EXPECT_EQ(SerialRows(), (std::vector<std::string>{"15|P0001|S-1|O-0001|5|1", "15|P0001|S-2|O-0001|5|1"}));
}

TEST_F(SerializacionTest, RecordedOrTakenSerialsWriteNothing) {
  // Recorded with the document already: not written again.
  EXPECT_TRUE(Escribir(Document(11, 700, "F-0001"), {{"P0001", 501, "", 1}}, {Node("P0001", "S-1", 501, true)}).Ok);
  // The run succeeds although it writes nothing, so an already recorded serial is passed over and
  // not refused.
  EXPECT_TRUE(SerialRows().empty());
  // S-2 issued by another invoice: the whole run is refused.
  AddSerialRow(9, "P0001", "S-2", [](posting::TRowWriter& w) {
    // 699 differs from the 700 of the document below, which makes S-2 the serial of another
    // invoice.
    w.I("FS_OPERACIONAUTOINCREMENT", 699);
    w.I("FS_TIPOOPERACION", 11);
  });
  const auto before = SerialRows();
  const TSerialRun run =
      Escribir(Document(11, 700, "F-0001"), {{"P0001", 501, "", 1}}, {Node("P0001", "S-1", 501), Node("P0001", "S-2", 501)});
  EXPECT_FALSE(run.Ok);
  // S-1 is free and comes first in the list, yet it is not written either: a single taken serial
  // stops the run before any row changes, and the refusal names that serial.
  EXPECT_EQ(run.Refusal, TSerialAssignment::OtroDocumentoText("P0001", "S-2"));
  EXPECT_EQ(SerialRows(), before);
}

TEST_F(SerializacionTest, PoliciesAndPartCounts) {
  TUserOptions options;
  options.FacturaItem[10] = true;  // new serials on invoices, not on delivery notes
  options.NEntregaItem[10] = false;
  // The answer is the reverse of the option: flag 10 on for invoices gives false, off for delivery
  // notes gives true. A purchase gives false whatever the options say.
  EXPECT_FALSE(TSerialAssignment::GetPoliticaSeriales(11, options));
  EXPECT_TRUE(TSerialAssignment::GetPoliticaSeriales(13, options));
  EXPECT_FALSE(TSerialAssignment::GetPoliticaSeriales(6, options)) << "purchases have no policy";
  for (int kind : {2, 6, 8, 9, 10, 12, 14}) EXPECT_TRUE(TSerialAssignment::RepitSeriales(kind)) << kind;
  for (int kind : {3, 5, 7, 11, 13}) EXPECT_FALSE(TSerialAssignment::RepitSeriales(kind)) << kind;
  // 0.5 a composite, 3 composites: one serial, allowed and required alike.
  EXPECT_EQ(TPartSerials::SerialesDeParte(Curr("0.5"), Curr("3")), 1);
  // 0.5 x 3 = 1.5 is cut down to 1. B would add 2 x 3 = 6, but it does not use serials and is not
  // counted.
  EXPECT_EQ(TPartSerials::GetTotSeriales({{"A", Curr("0.5"), true}, {"B", Curr("2"), false}}, Curr("3")), 1);
  // The part's quantity per composite, from either field of its row.
  EXPECT_EQ(TPartSerials::CantidadPorCompuesto(Curr("1"), Curr("2"), Curr("2")), Curr("1"));
  // The first field is used when it is filled. Here it is zero, so the second is divided by the
  // third: 2 / 2 = 1.
  EXPECT_EQ(TPartSerials::CantidadPorCompuesto(Currency(), Curr("2"), Curr("2")), Curr("1"));
  std::vector<TNodosSeriales> document = {Node("X1", "S-9", 7), Node("PARTE", "S-1", 7)};
  document[1].SubProducto = "COMP";
  // Taken are the nodes of this composite and this line key. S-9 has the same key 7 but no
  // SubProducto, so one node is left.
  const auto work = TPartSerials::CargarTrabajo(document, "COMP", 7);
  ASSERT_EQ(work.size(), 1u);
  std::vector<TNodosSeriales> replaced = {Node("PARTE", "S-5", 7), Node("PARTE", "S-6", 7)};
  for (auto& node : replaced) node.SubProducto = "COMP";
  // The composite's S-1 goes out and S-5 and S-6 are added behind the untouched S-9: 1 + 2 = 3
  // nodes, with S-5 at index 1.
  TPartSerials::Reemplazar(document, replaced, "COMP", 7, 7);
  ASSERT_EQ(document.size(), 3u);
  EXPECT_EQ(document[1].Data.Code, "S-5");
}

TEST_F(SerializacionTest, NoKindWithSerialsKeepsTheWindowClosed) {
  // Flag 8 is what lets a kind of document manage serials. It has to be off in all of these
  // groups, since one kind left on would give the window something to offer.
  TUserOptions& o = UserOptions();
  for (TOptionFlags* flags : {&o.CargosItem, &o.DescargosItem, &o.OrdenCompraItem, &o.ComprasItem, &o.DevComprasItem,
                              &o.NotaEntregaPItem, &o.PresupuestoItem, &o.PedidosItem, &o.NEntregaItem,
                              &o.ApartadosItem, &o.FacturaItem, &o.DevolucionItem})
    (*flags)[8] = false;
  RegisterSerializacionForm(*modules);
  // The empty callback is enough because the window must not open; the message is the only thing
  // the user sees.
  EXPECT_FALSE(OpenFromMenu<TKelvoSerializacionForm>("Menu_Serializar", {}));
  EXPECT_EQ(prompts, std::vector<std::string>{Mensaje(83)});
}

TEST_F(SerializacionTest, AnInvoiceLoadedByNumberListsItsSerialisedLines) {
  UserOptions().FacturaItem[8] = true;
  UserOptions().LoadSerialItem[10] = false;  // no new serials
  // The fourth value says whether the line uses serials and the fifth is its serial key. The nodes
  // assigned further down must carry the same 501.
  AddDocument(11, 1, "00000090", "10/03/2026", {{"P0001", "3", "0", true, 501}, {"P0002", "2", "0", false, 502}});
  RegisterSerializacionForm(*modules);
  EXPECT_TRUE(OpenFromMenu<TKelvoSerializacionForm>("Menu_Serializar", [&](TKelvoSerializacionForm& w) {
    EXPECT_EQ(w.TipoElegido(), _Ventas);
    w.Edit_Documento->setFocus();
    QTest::keyClicks(w.Edit_Documento, "00000090");
    QTest::keyClick(w.Edit_Documento, Qt::Key_Return);
    // The P0001 line and the closing entry make 2.
    ASSERT_EQ(w.Lines.Count(), 2) << "only the line that uses serials";
    EXPECT_EQ(w.EncabezadoOperacion.Responsable, "Ana Rivas") << "the whole header, also by number";
#ifdef KELVO_SCREENSHOT_DIR
    w.grab().save(QStringLiteral(KELVO_SCREENSHOT_DIR "/serializacion.png"));
#endif
    // No serial of P0001 in stock and none may be new.
    w.MasterItems->setCurrentRow(0);
    QTest::mouseClick(w.B_Seriales, Qt::LeftButton);
    EXPECT_EQ(prompts, std::vector<std::string>{Mensaje(9)});
    // The dialog assigns its serials; "Totalizar" writes them.
    w.ItemsSeriales = {Node("P0001", "S-1", 501), Node("P0001", "S-2", 501), Node("P0001", "S-3", 501)};
    QTest::mouseClick(w.B_Totalizar013, Qt::LeftButton);
    // Only the closing entry is left, so the window has been emptied after the write.
    EXPECT_EQ(w.Lines.Count(), 1);
  }));
  EXPECT_EQ(SerialRows().size(), 3u);
}

TEST_F(SerializacionTest, AKilledPurchaseSerialisationLeavesAllOrNothing) {
  // The rows of all three serials are compared as one list, so a kill that left some of them
  // behind would match neither the state before nor the finished one.
  EXPECT_GE(KillAtEveryStep("serialise_purchase_killed_at", {}, [&] { return SerialRows(); }), 3);
}


class PartesTest : public SerializacionTest {
 protected:
  void TearDown() override {
    // Put back before the base class closes down, because SetUp switches it off for these tests.
    Settings().AllowDetallePartes = true;
    SerializacionTest::TearDown();
  }
  void SetUp() override {
    SerializacionTest::SetUp();
    TUserOptions& o = UserOptions();
    o.FacturaItem[8] = true;    // invoices manage serials
    o.FacturaItem[10] = true;   // and may take new ones
    o.LoadSerialItem[9] = true;   // ForceSeriales
    o.LoadSerialItem[10] = true;  // NewSeriales
    Settings().AllowDetallePartes = false;  // the parts of the composite's definition
    AddProduct("C0001", "Combo de cocina");
    nuxtor::TNUXTORTable& products = modules->InventarioFiles.FI_INVENTARIOS;
    ASSERT_TRUE(products.FindKey({nuxtor::Variant("C0001")}));
    products.Edit();
    // Classification 2 makes the product a composite, the same value the stock check lets pass.
    products.FieldByName("FI_CLASIFICACION")->SetAsInteger(2);
    products.Post();
    for (const char* serialised : {"P0001", "P0005"}) SetProductFlag(serialised, "FI_SERIALES", true);
    // P0001 (serialised) and two other parts; P0005 is hidden.
    nuxtor::TNUXTORTable& parts = modules->InventarioFiles.FC_COMPUESTOS;
    // P0005 uses serials just as P0001 does, so its hidden row alone can explain its absence from
    // the list.
    for (const auto& [part, quantity, visible] : {std::tuple{"P0001", "1", true}, std::tuple{"P0002", "1", true},
                                                   std::tuple{"P0004", "2", true}, std::tuple{"P0005", "1", false}}) {
      parts.Append();
      posting::TRowWriter w{parts};
      w.S("FC_CODIGOC", "C0001");
      w.S("FC_CODIGOP", part);
      w.C("FC_CANTIDAD", Curr(quantity));
      w.B("FC_VISIBLE", visible);
      parts.Post();
    }
    // Two composites under serial key 601. The composite itself uses no serials, but its parts do,
    // and that is enough for the line to be loaded.
    AddDocument(11, 1, "00000095", "10/03/2026", {{"C0001", "2", "0", false, 601, true}});
  }
  // Opens the window on the invoice and runs "Seriales" on its line with
  // the former part serials `before`; `in_parts` drives the parts window.
  void Serialise(const std::vector<std::string>& before, const std::function<void(TSustitutosForm&)>& in_parts,
                 std::vector<std::string>& after) {
    RegisterSerializacionForm(*modules);
    EXPECT_TRUE(OpenFromMenu<TKelvoSerializacionForm>("Menu_Serializar", [&](TKelvoSerializacionForm& w) {
      w.Edit_Documento->setFocus();
      QTest::keyClicks(w.Edit_Documento, "00000095");
      QTest::keyClick(w.Edit_Documento, Qt::Key_Return);
      ASSERT_EQ(w.Lines.Count(), 2);
      EXPECT_EQ(w.ItemsCompuesto.size(), 3u) << "the visible parts";
      // Former serials are entered as the window would hold them: the part as product, the line's
      // key 601 and the composite in SubProducto. Without the last two they would not be taken as
      // serials of this composite's parts.
      for (const std::string& serial : before) {
        TNodosSeriales node = Node("P0001", serial.c_str(), 601);
        node.SubProducto = "C0001";
        w.ItemsSeriales.push_back(node);
      }
      // Set before the click below, since the parts window is driven from inside that click. It is
      // closed with reject(), and the serials typed in it still count, as the last test expects.
      w.OnPartesShown = [&](TSustitutosForm& form) {
        in_parts(form);
        form.reject();
      };
      w.MasterItems->setCurrentRow(0);
      QTest::mouseClick(w.B_Seriales, Qt::LeftButton);
      // Read while the window still exists. The serials are appended, so a caller that runs this
      // twice has to clear `after` itself.
      for (const TNodosSeriales& node : w.ItemsSeriales) after.push_back(node.Data.Code);
    }));
  }
};

TEST_F(PartesTest, HiddenPartsAreNeverOffered) {
  std::vector<std::string> listed, after;
  Serialise({}, [&](TSustitutosForm& form) {
    // The list may hold empty nodes, which are skipped.
    for (const TNodo& node : form.Lista().Nodos())
      if (node) listed.push_back(node->_Code);
    EXPECT_TRUE(form.B_Seriales017->isVisible());
  }, after);
  EXPECT_EQ(listed, (std::vector<std::string>{"P0001", "P0002", "P0004"}));
}

TEST_F(PartesTest, ForcedPartSerialsMustAllBeThere) {
  // 2 composites of 1 serialised part each: 2 serials required. Left with
  // one, the former ones stay.
  std::vector<std::string> after;
  Serialise({"S-OLD"}, [](TSustitutosForm&) {}, after);
  // 2 are required and 1 is there, so message 48 appears and the list stays as it was.
  EXPECT_EQ(after, std::vector<std::string>{"S-OLD"});
  EXPECT_EQ(prompts, std::vector<std::string>{Mensaje(48)});
  // A second one typed in the part's serial dialog: they replace the former.
  after.clear();
  prompts.clear();
  // "Totalizar" is not pressed in either run, so the second one starts from the same invoice. The
  // former serial is offered again, and with the new one the count reaches 2.
  Serialise({"S-OLD"}, [](TSustitutosForm& form) {
    form.ListSustitutos->setCurrentRow(0);
    // Queued before the click, because the click does not return until the serial dialog is
    // closed; the timer runs inside the dialog's own event loop.
    QTimer::singleShot(0, [] {
      auto* dialog = qobject_cast<TKelvoTransSerialesForm*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return ADD_FAILURE() << "no serial dialog";
      dialog->EditBuscar->setText("S-NEW");
      // Return adds the typed serial to the list, and accept() then hands the list back.
      QTest::keyClick(dialog->EditBuscar, Qt::Key_Return);
      dialog->accept();
    });
    QTest::mouseClick(form.B_Seriales017, Qt::LeftButton);
  }, after);
  EXPECT_EQ(after, (std::vector<std::string>{"S-OLD", "S-NEW"}));
  // The message after << is built only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(prompts.empty()) << prompts.front();
}

}  // namespace
