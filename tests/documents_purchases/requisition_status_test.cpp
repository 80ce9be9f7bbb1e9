// The status updates of pending documents on a copied demo company: a
// dispatch lowering the pending quantities in two steps, one covering two of
// three lines, the marks of documents turned into orders (modes 30 and 31),
// and the deletion of two pending documents, all or nothing.
#include <gtest/gtest.h>

#include "documents/posting/posting_support.h"
#include "documents/purchases/requisition_status.h"
#include "tests/documents_posting/posting_fixture.h"

namespace {

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

// Builds pending documents straight in the header and item tables, runs the status functions on
// them and reads the rows back to see what changed. SetUp opens the inventory transaction tables
// that the two accessors hand out, so the functions under test and the checks share the same table
// objects, with their current index and range. AddDocument writes a header and its items;
// HeaderInt and Items then read one header field or the (status, pending) pairs. In these rows
// status 4 marks a pending document and 1 a finished one.
class RequisitionStatusTest : public PostingTest {
 protected:
  void SetUp() override {
    PostingTest::SetUp();
    modules->SistemaFiles.SistemaOpenFiles();
    modules->DataModuleTrans.TransaccionesDeInventarioOpenFiles(&modules->SistemaFiles.qzDataBaseI, false);
  }
  TNUXTORTable& headers() { return modules->DataModuleTrans.FTI_OPERACIONINV; }
  TNUXTORTable& items() { return modules->DataModuleTrans.FTI_ITEMINV; }

  // A pending document with one item row per pending quantity; answers its
  // key and, in `rows`, its item rows' keys.
  int32_t AddDocument(const std::string& number, const std::vector<double>& pending, std::vector<int32_t>* rows = nullptr) {
    TNUXTORTable& h = headers();
    h.Append();
    posting::TRowWriter w{h};
    w.S("FTI_DOCUMENTO", number);
    w.I("FTI_TIPO", 21);
    w.I("FTI_STATUS", 4);
    h.Post();
    // The header is posted before its key is read, and each item then carries that key in
    // FDI_OPERACION_AUTOINCREMENT, which is how Items finds the rows again.
    const int32_t key = h.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
    int line = 1;
    for (double q : pending) {
      TNUXTORTable& t = items();
      t.Append();
      posting::TRowWriter r{t};
      r.I("FDI_OPERACION_AUTOINCREMENT", key);
      r.I("FDI_TIPOOPERACION", 21);
      r.I("FDI_LINEA", line++);
      r.S("FDI_DOCUMENTO", number);
      r.S("FDI_CODIGO", "P0001");
      r.I("FDI_STATUS", 4);
      r.F("FDI_CANTIDAD", q);
      r.F("FDI_CANTIDADPENDIENTE", q);
      t.Post();
      if (rows != nullptr) rows->push_back(t.FieldByName("FDI_AUTOINCREMENT")->AsInteger());
    }
    return key;
  }
  int32_t HeaderInt(int32_t key, const char* field) {
    // The index is set before the search because FindKey matches against the current one, which an
    // earlier call may have changed.
    headers().SetIndexName("");
    EXPECT_TRUE(headers().FindKey({Variant(key)}));
    return headers().FieldByName(field)->AsInteger();
  }
  // (status, pending) of each item row of `key`.
  std::vector<std::pair<int32_t, Currency>> Items(int32_t key) {
    std::vector<std::pair<int32_t, Currency>> out;
    TNUXTORTable& t = items();
    t.SetIndexName("FDI_KEYINFO");
    // Both ends of the range are the same key, so the loop meets just this document's rows. The
    // range stays on the shared table until CancelRange; without that, later readers would still
    // see only these rows.
    t.SetRange({Variant(key)}, {Variant(key)});
    for (t.First(); !t.Eof(); t.Next())
      out.emplace_back(t.FieldByName("FDI_STATUS")->AsInteger(), t.FieldByName("FDI_CANTIDADPENDIENTE")->AsCurrency());
    t.CancelRange();
    return out;
  }
};

TEST_F(RequisitionStatusTest, DispatchesLowerThePendingQuantities) {
  std::vector<int32_t> rows;
  const int32_t key = AddDocument("R-1", {10}, &rows);
  // 10 less 4 leaves 6, so the answer is false and the document stays pending. The next call takes
  // 7 from 6, stops at 0, answers true and moves both item and header to status 1.
  EXPECT_FALSE(CambiarStatusRequisiciones(headers(), items(), key, {{rows[0], Curr("4")}}));
  EXPECT_EQ(Items(key), (std::vector<std::pair<int32_t, Currency>>{{4, Curr("6")}}));
  EXPECT_EQ(HeaderInt(key, "FTI_STATUS"), 4);
  // More than what is pending never goes below 0.
  EXPECT_TRUE(CambiarStatusRequisiciones(headers(), items(), key, {{rows[0], Curr("7")}}));
  EXPECT_EQ(Items(key), (std::vector<std::pair<int32_t, Currency>>{{1, Currency()}}));
  EXPECT_EQ(HeaderInt(key, "FTI_STATUS"), 1);

  rows.clear();
  const int32_t three = AddDocument("R-2", {2, 3, 5}, &rows);
  // Lines one and two reach 0 but the third still has 5 pending, so the answer is false. The
  // covered lines keep status 4 too: items change status only when the whole document is covered.
  EXPECT_FALSE(CambiarStatusRequisiciones(headers(), items(), three,
                                          {{rows[0], Curr("2")}, {rows[1], Curr("3")}, {rows[2], Currency()}}));
  EXPECT_EQ(Items(three),
            (std::vector<std::pair<int32_t, Currency>>{{4, Currency()}, {4, Currency()}, {4, Curr("5")}}));
  EXPECT_EQ(HeaderInt(three, "FTI_STATUS"), 4);
}

TEST_F(RequisitionStatusTest, OrderRunsMarkTheirDocuments) {
  const int32_t requisition = AddDocument("R-3", {5});
  const int32_t request = AddDocument("S-1", {5, 2});
  // No document was added with key 9999, so the run must pass over it and still mark the other.
  // Mode 30 sets FTI_FCTDCUOTA and leaves status and quantities alone, while mode 31 below closes
  // header and items and clears what was pending.
  CambiarStatusSolicitudes(headers(), items(), {requisition, 9999}, 30);
  EXPECT_EQ(HeaderInt(requisition, "FTI_FCTDCUOTA"), 1);
  EXPECT_EQ(HeaderInt(requisition, "FTI_STATUS"), 4);
  EXPECT_EQ(Items(requisition), (std::vector<std::pair<int32_t, Currency>>{{4, Curr("5")}}));
  CambiarStatusSolicitudes(headers(), items(), {request}, 31);
  EXPECT_EQ(HeaderInt(request, "FTI_STATUS"), 1);
  EXPECT_EQ(Items(request), (std::vector<std::pair<int32_t, Currency>>{{1, Currency()}, {1, Currency()}}));
}

TEST_F(RequisitionStatusTest, DeletingPendingDocumentsIsAllOrNothing) {
  const int32_t first = AddDocument("R-4", {1, 2});
  const int32_t second = AddDocument("R-5", {3});
  const int32_t kept = AddDocument("R-6", {4});
  for (int failing : {0, 1}) {
    // The callback throws at position 0 and then at 1. After either failure both documents must
    // still have all their items, so the loop can use the same two keys again and the plain call
    // below still finds them.
    EXPECT_THROW(DeleteOperacionesTransito(*modules, {first, second},
                                           [failing](int at) {
                                             if (at == failing) throw std::runtime_error("falla");
                                           }),
                 std::runtime_error);
    EXPECT_EQ(Items(first).size(), 2u) << failing;
    EXPECT_EQ(Items(second).size(), 1u) << failing;
    EXPECT_TRUE(headers().FindKey({Variant(second)}));
  }
  DeleteOperacionesTransito(*modules, {first, second});
  EXPECT_TRUE(Items(first).empty());
  EXPECT_TRUE(Items(second).empty());
  headers().SetIndexName("");
  EXPECT_FALSE(headers().FindKey({Variant(first)}));
  EXPECT_FALSE(headers().FindKey({Variant(second)}));
  EXPECT_EQ(Items(kept).size(), 1u);
}

}  // namespace
