// A document window's reprint of a stored document, with a recording print
// form: which formats print (another kind's, the name on the header or the
// user's), the printer check, the message without formats, and the
// window's own lines afterwards.
#include <gtest/gtest.h>

#include <QDir>
#include <set>

#include "core/path_mapper.h"
#include "core/print_formats.h"
#include "core/startup/user_options.h"
#include "documents/framework/print_form.h"
#include "tests/documents_framework/traslados_fixture.h"

namespace {

// What one print leaves behind, copied out of the form, because the form itself is gone by the
// time the test looks.
struct TPrinted {
  std::string Format;
  std::string Numero;
  std::vector<std::string> Codes;
  bool Reprint = false;
};

// Takes the place of the real print form and prints nothing: it appends one TPrinted for each
// ShowModal.
class TRecordingForm : public IPrintForm {
 public:
  TRecordingForm(std::string name, bool reprint, std::vector<TPrinted>& out)
      : name_(std::move(name)), reprint_(reprint), out_(out) {}
  // Lets every format through, so which ones print is decided by the window's own choice and not
  // by a format's conditions.
  bool OkCondicionales(const std::string&, int32_t&) override { return true; }
  void ShowModal() override {
    TPrinted p{name_, FormatEnc.NumeroDocumento.str(), {}, reprint_};
    for (const TDocumentEntry& entry : ArrayItems)
      if (entry.Item) p.Codes.push_back(entry.Item->Code.str());
    // The list handed to a print form must end with the entry whose text is "A". It has no place
    // among the codes, which the loop above takes only from entries that hold an Item.
    EXPECT_EQ(ArrayItems.back().Text, "A");
    out_.push_back(p);
    // Tells the window that the print went through.
    OkImpresion = true;
  }

 private:
  std::string name_;
  bool reprint_;
  // A reference to the fixture's list, which has to outlive the form.
  std::vector<TPrinted>& out_;
};

class ReprintWindowTest : public TrasladosWindowTest {
 protected:
  void SetUp() override {
    TrasladosWindowTest::SetUp();
    SetPrintFormFactory([this](const RegLoadFormatos& format, bool reprint, QWidget*, int32_t) {
      return std::make_unique<TRecordingForm>(format.DataFile.NameReport.str(), reprint, printed);
    });
  }
  void TearDown() override {
    // The factory's lambda holds this fixture's address, so it has to be gone before the fixture
    // is.
    SetPrintFormFactory(nullptr);
    TrasladosWindowTest::TearDown();
  }
  // Writes one active format file into the folder of the given kind. It must exist before the
  // reprint that should find it, and its file name and NameReport are the same, which is how the
  // tests recognise it in printed.
  static void Format(int kind, const std::string& name, bool main, bool reprint, bool check_printer = false) {
    const std::string folder = Settings().DATABASEPATH + Settings().REPORTCONFIGPATH + PrintFormatFolder(kind, 0);
    QDir().mkpath(QString::fromStdString(ResolvePath(folder)));
    RegConfigPrint config;
    config.NameReport = name;
    config.NCopias = 1;
    config.EstaActivo = true;
    config.EsUnFormatoPrincipal = main;
    config.ReimprimirDocumento = reprint;
    config.VerificarImpresora = check_printer;
    config.PrinterName = "COCINA";
    WriteConfigPrint(folder + name + ".PFG", config);
  }
  // Stores an invoice with one line of two P0001 and returns the header's key. The header goes
  // first, because its autoincrement key is what ties the line to it and is read once the row is
  // posted.
  int32_t Invoice(const std::string& number, const std::string& format_name) {
    nuxtor::TNUXTORTable& h = modules->DataModuleTrans.FTI_OPERACIONINV;
    h.Append();
    posting::TRowWriter w{h};
    w.S("FTI_DOCUMENTO", number);
    w.I("FTI_TIPO", _Ventas);
    w.I("FTI_STATUS", 1);
    w.B("FTI_VISIBLE", true);
    w.D("FTI_FECHAEMISION", EncodeDate(2026, 3, 2));
    w.S("FTI_NAMEFORMATO", format_name);
    h.Post();
    const int32_t key = h.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
    nuxtor::TNUXTORTable& items = modules->DataModuleTrans.FTI_ITEMSVTA;
    items.Append();
    posting::TRowWriter l{items};
    l.I("FDI_OPERACION_AUTOINCREMENT", key);
    l.I("FDI_LINEA", 1);
    l.S("FDI_DOCUMENTO", number);
    l.S("FDI_CODIGO", "P0001");
    l.I("FDI_TIPOOPERACION", _Ventas);
    l.I("FDI_STATUS", 1);
    l.B("FDI_VISIBLE", true);
    l.F("FDI_CANTIDAD", 2);
    l.I("FDI_MONEDA", 1);
    l.C("FDI_UNDDESCARGA", Curr("1"));
    items.Post();
    return key;
  }
  // A set, so neither the order of the prints nor a format printed more than once matters to the
  // comparison.
  std::set<std::string> Formats() const {
    std::set<std::string> names;
    for (const TPrinted& p : printed) names.insert(p.Format);
    return names;
  }

  std::vector<TPrinted> printed;
};

// Five formats are tried against two invoices. X and Y are main formats, so only one of them
// prints: X for the invoice that names it, Y for the one with an empty name, as it is the user's.
// Z is not a main format and prints both times. N is not meant for reprints, and V falls out at
// the printer check. Hence X and Z first, then Y and Z.
TEST_F(ReprintWindowTest, AnotherKindPrintsItsReprintFormatsByTheNameOnTheHeaderOrTheUsers) {
  Format(_Ventas, "X", true, true);
  Format(_Ventas, "Y", true, true);
  Format(_Ventas, "Z", false, true);
  Format(_Ventas, "N", false, false);
  Format(_Ventas, "V", false, true, true);  // its printer has no line
  UserOptions().SpecialFacturaItem.T_FormatoName = "Y";
  EXPECT_TRUE(OpenTransferencias([&](TKelvoTrasladosForm& w) {
    const int32_t named = Invoice("00000070", "X");
    const int32_t plain = Invoice("00000071", "");
    // Kept for comparison: the reprint loads another document's lines, and the window must show
    // its own again afterwards.
    const int32_t own_lines = w.Lines.Count();
    EXPECT_TRUE(w.LoadAndReprintDocumentos(false, named, "00000070", _Ventas));
    EXPECT_EQ(Formats(), (std::set<std::string>{"X", "Z"}));
    ASSERT_FALSE(printed.empty());
    EXPECT_EQ(printed[0].Numero, "00000070");
    EXPECT_EQ(printed[0].Codes, std::vector<std::string>{"P0001"});
    EXPECT_TRUE(printed[0].Reprint);
    // Each reprint is judged alone, so the forms recorded by the previous one are dropped.
    printed.clear();
    EXPECT_TRUE(w.LoadAndReprintDocumentos(false, plain, "00000071", _Ventas));
    EXPECT_EQ(Formats(), (std::set<std::string>{"Y", "Z"}));
    EXPECT_EQ(w.Lines.Count(), own_lines);
    EXPECT_EQ(w.MasterItems->count(), own_lines);  // the grid shows them again
    EXPECT_TRUE(w.ItemsSeriales.empty());
    // No formats for quotes: message 108, nothing printed.
    printed.clear();
    prompts.clear();
    // Having no formats at all still answers true; the user learns of it only through the message.
    EXPECT_TRUE(w.LoadAndReprintDocumentos(false, plain, "00000071", _Presupuestos));
    EXPECT_TRUE(printed.empty());
    EXPECT_EQ(prompts, std::vector<std::string>{"No existen formatos de impresión configurados"});
  }));
}

}  // namespace
