// The payment forms of the sales and purchases by currency and their
// settings file: the first use, the saved order, one file per option and
// user, names with commas and lines that cannot be read; the currency
// entries of the currency summary.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/path_mapper.h"
#include "core/settings.h"
#include "core/text_codec.h"
#include "reports/comparativo_block.h"
#include "reports/payment_form_list.h"
#include "tests/reports/report_fixture.h"

namespace {

using namespace reports_test;

class PaymentFormListTest : public ReportFixture {
 protected:
  // The company's own forms as pairs of code and name; the list puts them after the built-in ones.
  const std::vector<std::pair<std::string, std::string>> table{{"1", "Pago Móvil"}, {"2", "Zelle"}};
  std::vector<std::string> Names(const TPaymentFormList& list, bool ticked_only = false) {
    std::vector<std::string> names;
    for (const TPaymentForm& f : list.Entries())
      if (!ticked_only || f.Ticked) names.push_back(f.Name);
    return names;
  }
  // A missing file gives a marker text, so it cannot be mistaken for an empty one. The bytes are
  // read as they are, line ends included.
  std::string File(int option, const std::string& user) {
    std::ifstream in(ResolvePath(TPaymentFormList::FileName(option, user)), std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : "<ausente>";
  }
  void Write(int option, const std::string& user, const std::string& text) {
    const std::string path = ResolvePath(TPaymentFormList::FileName(option, user));
    // No Save has run yet, so the folder may still be missing, and opening the file for writing
    // would not create it.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The stream is a temporary and closes at the end of the statement, so a Load that follows
    // finds the complete file.
    std::ofstream(path, std::ios::binary) << Utf8ToWin1252(text);  // the file's code page
  }
};

TEST_F(PaymentFormListTest, FirstUseListsEveryFormUnticked) {
  TPaymentFormList sales;
  sales.Load(6, "1", table, "Apartados");
  // Eleven built-in forms and then the two of the table make thirteen. Purchases lose two of the
  // built-in ones, which leaves eleven.
  EXPECT_EQ(Names(sales), (std::vector<std::string>{"Efectivo", "Cheque", "Débito", "Transferencias", "T.Crédito",
                                                    "Retenciones", "Adelantos", "Financiamiento", "Apartados", "Saldo",
                                                    "Vuelto", "Pago Móvil", "Zelle"}));
  EXPECT_FALSE(sales.AnyTicked());
  EXPECT_EQ(sales.Entries()[10].Tipo, TPaymentFormList::kVuelto);
  TPaymentFormList purchases;
  purchases.Load(7, "1", table, "Apartados");
  EXPECT_EQ(Names(purchases).size(), 11u) << "no financing nor layaways for purchases";
}

TEST_F(PaymentFormListTest, TheTickedFormsComeBackFirstInTheirOrder) {
  TPaymentFormList list;
  list.Load(6, "1", table, "Apartados");
  list.Entries()[0].Ticked = true;   // Efectivo
  list.Entries()[3].Ticked = true;   // Transferencias
  list.Entries()[12].Ticked = true;  // Zelle
  // The ticks go by position and Move shifts the entries after the target, so it has to come last.
  list.Move(12, 0);
  ASSERT_EQ(list.Save(), "");
  // Only ticked forms are saved, in list order, as origin, code and name. Origin 1 marks a form
  // from the table and 0 a built-in one; the code is the form's own, so Transferencias is 8
  // although it stands at index 3.
  EXPECT_EQ(File(6, "1"), "1,2,Zelle\r\n0,0,Efectivo\r\n0,8,Transferencias\r\n");
  TPaymentFormList again;
  again.Load(6, "1", table, "Apartados");
  EXPECT_EQ(Names(again, true), (std::vector<std::string>{"Zelle", "Efectivo", "Transferencias"}));
  // The unticked forms follow the saved ones in their usual order, and Cheque is the first of
  // them.
  EXPECT_EQ(Names(again)[3], "Cheque");
  EXPECT_EQ(Names(again).size(), 13u);
  // Other users and the purchases keep their own files.
  EXPECT_EQ(File(6, "2"), "<ausente>");
  EXPECT_EQ(File(7, "1"), "<ausente>");
  TPaymentFormList other;
  other.Load(6, "2", table, "Apartados");
  EXPECT_FALSE(other.AnyTicked());
  // The pop-up menu.
  again.Marcar(2);
  EXPECT_EQ(Names(again, true).size(), 10u);
  again.Marcar(1);
  EXPECT_FALSE(again.AnyTicked());
  again.Marcar(0);
  EXPECT_EQ(Names(again, true).size(), 13u);
}

TEST_F(PaymentFormListTest, NamesWithCommasAndLinesThatCannotBeRead) {
  // Origins other than 0, 1 and 2 (negative, or past an int) are damaged lines too.
  Write(7, "1",
        "1,5,Visa, Master\r\nx,1,Efectivo\r\n0,y,Cheque\r\n0,1\r\n-16777,1,Cheque\r\n3,90,Saldo\r\n"
        "4294967296,0,Efectivo\r\n0,3,T.Crédito\r\n");
  TPaymentFormList list;
  list.Load(7, "1", table, "");
  // Only the first two commas separate fields, so the rest of the line is the name, comma
  // included. A form whose code is not in the table is kept too. 4294967296 is 2^32, which would
  // wrap to 0 in 32 bits and bring Efectivo in as a valid line.
  EXPECT_EQ(Names(list, true), (std::vector<std::string>{"Visa, Master", "T.Crédito"}));
  ASSERT_EQ(list.Save(), "");
  // Saving writes only what was understood, so the damaged lines are gone from the file.
  EXPECT_EQ(File(7, "1"), Utf8ToWin1252("1,5,Visa, Master\r\n0,3,T.Crédito\r\n"));
}

TEST(MonedaEntries, CodesAndWhatTheRunSends) {
  // Codes are padded to four digits; a longer one such as 10002 is not cut.
  EXPECT_EQ(MonedaEntryText(2, "Dólares"), "0002-Dólares");
  EXPECT_EQ(MonedaEntryText(10002, "Oro"), "10002-Oro");
  // The result matches the first five characters of each entry, so a four-digit code brings its
  // dash along while a five-digit one comes without it.
  EXPECT_EQ(MonedaCodesText({"0001-Bolívares", "0002-Dólares"}), "0001-0002-");
  EXPECT_EQ(MonedaCodesText({"10002-Oro"}), "10002");
}

}  // namespace
