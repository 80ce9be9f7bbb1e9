// Master-table fields on layouts: presentation by the browsers' field
// lists, the tables' conditions, the label path and pictures from disk.
#include "printing/master_fields.h"

#include <QDir>
#include <QImage>

#include "core/path_mapper.h"
#include "engine/dataset/nuxtor_table.h"
#include "printing/engine_utilities.h"
#include "printing/value_binder.h"
#include "tests/printing/labels_fixture.h"

namespace {

using labels_test::LabelsTest;
using nuxtor::Variant;

// Sets up a job over layout 9 with the product table standing on P0001. Tests then bind single
// components through Field() instead of printing a layout.
class MasterFieldsTest : public LabelsTest {
 protected:
  void SetUp() override {
    LabelsTest::SetUp();
    entry.DataFile.NCopias = 1;
    MakeJob(9).FromFileUpdate = false;
    job->ActiveFileOperation();
    // The DFI_ fields read the record the table stands on, so this has to come after the job has
    // been made and its tables are active.
    FindProveedorCliente(modules->DataModuleTrans.FSOURCE_INV, "P0001", {});
  }

  // The caption a field component `name` shows (design text "diseño").
  QString Field(const QString& name, const QString& hint = {}, ComponentClass type = ComponentClass::Label) {
    LayoutComponent component;
    component.Class = type;
    component.Name = name;
    component.Hint = hint;
    component.Caption = QStringLiteral("diseño");
    // Binds one component on its own. A caption that comes back as "diseño" means the binder left
    // the design text alone.
    TValueBinder(*job).Bind(component);
    // Kept for the picture tests, which look at the image and not at the returned caption.
    last = component;
    return component.Caption.trimmed();
  }

  LayoutComponent last;
};

// An empty list is still a list: text missing from it keeps the design text, while an amount, a
// date and a boolean are printed in their default form.
TEST_F(MasterFieldsTest, UnlistedTextPrintsNothingWhileNumbersDatesAndBooleansPrint) {
  nuxtor::TNUXTORTable& products = modules->DataModuleTrans.FSOURCE_INV;
  products.Edit();
  products.FieldByName("FI_PESOPRODUCTO")->SetAsCurrency(Currency::Parse("12"));
  products.FieldByName("FI_CREACION")->SetAsDateTime(EncodeDate(2026, 3, 5));
  products.Post();
  // Returns a list without entries, which is not the same as std::nullopt, the answer for a failed
  // set-up.
  MasterFieldLists::Shared().Install([](int, nuxtor::TNUXTORTable*) {
    return TMasterFieldList{};  // a screen showing no field
  });
  EXPECT_EQ(Field("DFI_DESCRIPCION___3"), "diseño");
  EXPECT_EQ(Field("DFI_PESOPRODUCTO___3"), "12.00");
  // Day first: 5 March 2026.
  EXPECT_EQ(Field("DFI_CREACION___3"), "05/03/2026");
  EXPECT_EQ(Field("DFI_STATUS___3"), "Si");
}

TEST_F(MasterFieldsTest, ScreenKindsDecideThePresentation) {
  nuxtor::TNUXTORTable& categories = modules->InventarioFiles.FD_CATEGORIAS;
  // Leaves the lookup table in a known place, without an index and on its last record, so that the
  // end of the test can tell whether the lookup put it back.
  categories.SetIndexName("");
  categories.Last();
  const std::string standing = categories.FieldByName("FD_CODIGO")->AsString();
  MasterFieldLists::Shared().Install([&](int, nuxtor::TNUXTORTable*) {
    TMasterFieldList list(3);
    list[0].NameCampo = "FI_PESOPRODUCTO";
    list[0].Tipo = 2;
    // Drops the decimals: the amount that prints as "12.00" without a list entry prints as "12"
    // here.
    list[0].Decimales = false;  // an integer number edit
    list[1].NameCampo = "FI_MONEDA";
    list[1].Tipo = 4;
    // The stored value picks one of these texts; "Dólar", the second, is expected below.
    list[1].Items = {"Bolívar", "Dólar"};
    list[2].NameCampo = "FI_CATEGORIA";
    list[2].Tipo = 11;
    list[2].Lookup = &categories;
    // Two field names in one string, separated by a tab.
    list[2].LookupField = "FD_DESCRIPCION\tFD_CODIGO";
    return list;
  });
  nuxtor::TNUXTORTable& products = modules->DataModuleTrans.FSOURCE_INV;
  products.Edit();
  products.FieldByName("FI_PESOPRODUCTO")->SetAsCurrency(Currency::Parse("12"));
  products.Post();
  EXPECT_EQ(Field("DFI_PESOPRODUCTO___3"), "12");
  EXPECT_EQ(Field("DFI_MONEDA___3"), "Dólar");
  // The exact description is not fixed; it is enough that the text is neither empty, nor the
  // design text, nor "GEN".
  const QString category = Field("DFI_CATEGORIA___3");
  EXPECT_FALSE(category.isEmpty());
  EXPECT_NE(category, "diseño");
  EXPECT_NE(category, "GEN");
  // The lookup table stands where it stood, in its index.
  EXPECT_EQ(categories.IndexName(), "");
  // A lookup moves through a table that other code shares, so record and index must be as before.
  EXPECT_EQ(categories.FieldByName("FD_CODIGO")->AsString(), standing);
}

TEST_F(MasterFieldsTest, ConditionsAndTablesOutsideTheListKeepTheDesign) {
  EXPECT_EQ(Field("DFV_DESCRIPCION___11"), "diseño");  // no seller on the header
  // The same product field that prints with the suffix ___3 stays untouched with ___10: the suffix
  // decides the table and its condition, not the field's prefix.
  EXPECT_EQ(Field("DFI_DESCRIPCION___10"), "diseño");
  // An unknown field name is passed over without an exception.
  EXPECT_EQ(Field("DFI_NOEXISTE___3"), "diseño");
  // The product's description through the default list (text fields).
  EXPECT_EQ(Field("DFI_DESCRIPCION___3"), QString::fromUtf8("Harina de maíz 1 kg"));
}

TEST_F(MasterFieldsTest, PreloadedListsAreNeitherPreparedNorReleased) {
  // `failures` starts at 1, so the first call sees 1 > 0 and fails, and later calls succeed.
  int prepared = 0, released = 0, failures = 1;
  MasterFieldLists::Shared().Install(
      [&](int, nuxtor::TNUXTORTable*) -> std::optional<TMasterFieldList> {
        ++prepared;
        if (failures-- > 0) return std::nullopt;  // the first set-up fails
        TMasterFieldList list(1);
        list[0].NameCampo = "FI_DESCRIPCION";
        return list;
      },
      [&](int) { ++released; });
  EXPECT_EQ(Field("DFI_DESCRIPCION___3"), "diseño");  // failed: no list
  EXPECT_EQ(Field("DFI_DESCRIPCION___3"), QString::fromUtf8("Harina de maíz 1 kg"));
  // Answered from the list fetched by the line before, which holds FI_DESCRIPCION and not this
  // field. That is why `prepared` stops at 2: one failed call and one good one, none for this
  // field.
  EXPECT_EQ(Field("DFI_CODIGO___3"), "diseño");
  EXPECT_EQ(prepared, 2);
  job.reset();
  // The list is released when the job ends, and once: the failed set-up gave nothing to release.
  EXPECT_EQ(released, 1);

  prepared = released = 0;
  TMasterFieldList preloaded(1);
  preloaded[0].NameCampo = "FI_CODIGO";
  // The counting functions stay installed, so a call to either of them would show in the counters.
  MasterFieldLists::Shared().Preload(0, preloaded);
  // The job was destroyed above and Field() dereferences it, so a new one is needed and the
  // product has to be found again.
  MakeJob(9).FromFileUpdate = false;
  job->ActiveFileOperation();
  FindProveedorCliente(modules->DataModuleTrans.FSOURCE_INV, "P0001", {});
  EXPECT_EQ(Field("DFI_CODIGO___3"), "P0001");
  job.reset();
  EXPECT_EQ(prepared, 0);
  EXPECT_EQ(released, 0);
}

TEST_F(MasterFieldsTest, AnEmptyStoredPictureLoadsTheFileFromDisk) {
  Settings().AllowImagenesExternas = true;
  const TKelvoSettings& s = Settings();
  const QString folder = QString::fromStdString(
      ResolvePath(s.DATABASEPATH + s.DATAPATH + "IMAGENES\\" + s.FixPrefijoInventario + "\\"));
  QDir().mkpath(folder);
  // The two pictures differ in size, 8 by 4 and 3 by 3, so the size tells which file was loaded.
  QImage jpg(8, 4, QImage::Format_RGB32);
  jpg.fill(Qt::red);
  // The lower-case name is found although the field's name is in capitals.
  ASSERT_TRUE(jpg.save(folder + "/fi_imagenP0001.jpg", "JPG"));
  Field("DFI_IMAGEN___3", {}, ComponentClass::Image);
  EXPECT_EQ(last.PictureImage.size(), QSize(8, 4));
  // A ".BMP" of the same name comes first.
  QImage bmp(3, 3, QImage::Format_RGB32);
  bmp.fill(Qt::blue);
  ASSERT_TRUE(bmp.save(folder + "/FI_IMAGENP0001.BMP", "BMP"));
  Field("DFI_IMAGEN___3", {}, ComponentClass::Image);
  // Both files exist now, and the bitmap wins over the JPG.
  EXPECT_EQ(last.PictureImage.size(), QSize(3, 3));
}

TEST_F(MasterFieldsTest, LabelsReadTheirSlotWhateverTheTable) {
  // The customer screen decides: it shows the product's description.
  MasterFieldLists::Shared().Install([](int selector, nuxtor::TNUXTORTable*) {
    TMasterFieldList list(1);
    // Selector 2 lists the description and the others list the code. Had another selector been
    // asked, FI_DESCRIPCION would be missing from its list and the labels would not show it.
    list[0].NameCampo = selector == 2 ? "FI_DESCRIPCION" : "FI_CODIGO";
    return list;
  });
  WriteLayout(21, 2, "FI_DESCRIPCION", 4, {});
  ProductLabelOptions options;
  // Both ends of the range are included: P0002 and P0003 give one label each.
  options.EditDesde = "P0002";
  options.EditHasta = "P0003";
  options.Cantidad = 1;
  SetProductLabels(MakeJob(21), options);
  EXPECT_EQ(Texts().join(u'|').toStdString(), "Arroz blanco 1 kg|Aceite vegetal 1 l");
}

TEST_F(MasterFieldsTest, AuthorisedPersonsOnCustomerLabelsReadTheirTableAsABarCode) {
  nuxtor::TNUXTORTable& persons = modules->ClientesFiles.FCA_AUTORIZADO;
  persons.Append();
  persons.FieldByName("FCA_DESCRIPCION")->SetAsString("ANA");
  persons.Post();
  // The test sets no code, so it reads back the one the table gave the new record.
  const std::string person = persons.FieldByName("FCA_CODIGOAUTORIZADO")->AsString();
  WriteLayout(22, 1, "FC_CODIGO", 4, {});
  // Takes the layout just written, adds the bar code and saves it under the same name, so the job
  // finds both components in one file.
  LayoutDocument document = LayoutDocument::LoadFromFile(
      QString::fromStdString(ResolvePath(Settings().DATABASEPATH + Settings().REPORTCONFIGPATH + entry.FileName)), "x");
  LayoutComponent code;
  code.Class = ComponentClass::Image;
  code.Name = "DFCA_DESCRIPCION_BARRA___9";
  code.HelpContext = 6;  // Code 128 set B
  code.Top = 30;
  code.Width = 120;
  code.Height = 30;
  document.AddComponent(0, code);
  ASSERT_TRUE(document.SaveToFile(
      QString::fromStdString(ResolvePath(Settings().DATABASEPATH + Settings().REPORTCONFIGPATH + entry.FileName))));
  entry.DataFile.TipoCodigoBarra = 1;
  CustomerLabelOptions one;
  // Equal ends select a single customer.
  one.EditDesde = one.EditHasta = "C0001";
  SetCustomerLabels(MakeJob(22), one);
  // The header names the authorised person, and must do so before Texts() collects the labels.
  job->FormatEnc.Total_Autorizado = person;
  // The bar code leaves no text behind; the customer's code is the single text on the page.
  EXPECT_EQ(Texts().join(u' ').toStdString(), "C0001");
  int codes = 0;
  // Counts images that really hold a picture, since an empty image component would also appear as
  // an item.
  for (const PageItem& item : pages.Pages.at(0).Items)
    if (item.ItemKind == PageItem::Kind::Image && !item.Picture.isNull()) ++codes;
  EXPECT_EQ(codes, 1);
  EXPECT_EQ(TBarCodes::Of(*job).LastFirst, TSymbology::Code128B);
}

}  // namespace
