// Record movement without a display: fake controls over a one-table fixture
// with a field of every kind the screens bind.
#include "masters/record_mover.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>

#include "core/pascal_format.h"
#include "core/settings.h"
#include "core/shell/app_exception.h"
#include "core/system_messages.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_blob_stream.h"
#include "engine/dataset/nuxtor_table.h"
#include "tests/support/temp_dir.h"

namespace {

// Each widget state is a plain public member, so a test types into a control by assigning to it
// and reads the screen by looking at it. The two fail flags make the lookup and the picture throw
// on demand.
class TFakeAccess : public TControlAccess {
 public:
  std::string Text() const override { return text; }
  void SetText(const std::string& value) override { text = value; }
  int ItemIndex() const override { return index; }
  void SetItemIndex(int value) override { index = value; }
  bool Checked() const override { return checked; }
  void SetChecked(bool value) override { checked = value; }
  std::vector<std::string> Lines() const override { return lines; }
  void SetLines(const std::vector<std::string>& value) override { lines = value; }
  std::vector<uint8_t> Picture() const override { return picture; }
  std::string Extension() const override { return extension; }
  void SetPicture(const std::vector<uint8_t>& bytes, const std::string& ext) override {
    // Only a picture with bytes is refused. Setting an empty one still works under fail_picture,
    // so a control can be emptied after its load has failed.
    if (fail_picture && !bytes.empty()) throw std::runtime_error("no es una imagen");
    picture = bytes;
    extension = ext;
  }
  // The pointer leads into this fake's own optional, so it holds only while the fake lives and its
  // range stays set; nullptr means the control has no bounds.
  const TKelvoNumberObject* NumberRange() const override { return range ? &*range : nullptr; }
  std::string LookupKey() const override { return key; }
  bool SetLookupKey(const std::string& value) override {
    // Thrown before key and text are touched, so whatever the previous record showed stays here
    // unless the caller empties it.
    if (fail_lookup) throw std::runtime_error("tabla dañada");
    const auto row = rows.find(value);
    // An unknown key is a result and not an error: key and text both become empty and the call
    // returns false. With rows 1 and 2, asking for "7" does this.
    key = row != rows.end() ? value : std::string();
    text = row != rows.end() ? row->second : std::string();
    return row != rows.end();
  }
  bool Enabled() const override { return true; }
  void SetEnabled(bool) override {}
  int Tag() const override { return tag; }

  std::string text, extension, key;
  int index = -1;
  int tag = 1;  // the layout's editable mark
  bool checked = false;
  std::vector<std::string> lines;
  std::vector<uint8_t> picture;
  std::optional<TKelvoNumberObject> range;
  std::map<std::string, std::string> rows;  // lookup: key → shown text
  bool fail_lookup = false, fail_picture = false;
};

// Gives every test one stored row, a control list bound to it and a mover over both. Nothing is
// loaded yet: each test positions the table and calls Load itself.
class RecordMoverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Settings and formats are shared by the whole process. They are reset here before the
    // separators are set, and again in TearDown, so that no test sees the values of another.
    ResetSettings();
    ResetFormatSettings();
    FormatSettings().DecimalSeparator = ',';
    FormatSettings().ThousandSeparator = '.';
    table.SetSessionName("");
    table.SetDatabaseName(dir.path() + "/");
    table.SetTableName("Sclientes");
    auto& defs = table.NUXTORFieldDefs();
    defs.Add("FC_CODIGO", nuxtor::ftString, 10, true);
    defs.Add("FC_NOMBRE", nuxtor::ftString, 40, false);
    defs.Add("FC_LIMITE", nuxtor::ftCurrency, 0, false);
    // No control is bound to this field. It is the percent mark of FC_LIMITE, and the mover writes
    // it along with the amount.
    defs.Add("FC_LIMITEP", nuxtor::ftBoolean, 0, false);
    defs.Add("FC_DESCUENTO", nuxtor::ftFloat, 0, false);
    defs.Add("FC_FECHA", nuxtor::ftDate, 0, false);
    defs.Add("FC_TIPO", nuxtor::ftInteger, 0, false);
    defs.Add("FC_CLASE", nuxtor::ftInteger, 0, false);
    defs.Add("FC_NOTAS", nuxtor::ftMemo, 0, false);
    defs.Add("FC_ACTIVO", nuxtor::ftBoolean, 0, false);
    defs.Add("FC_MONEDA", nuxtor::ftString, 4, false);
    defs.Add("FC_FOTO", nuxtor::ftBlob, 0, false);
    // The unique index on the code is what makes Load(true) leave that control alone, so tests
    // that append a row have to supply a new code.
    table.IndexDefs().Add("", "FC_CODIGO", {nuxtor::ixPrimary, nuxtor::ixUnique});
    table.CreateTable();
    table.Open();
    table.Append();
    table.FieldByName("FC_CODIGO")->SetAsString("C0001");
    table.FieldByName("FC_NOMBRE")->SetAsString("Bodega El Sol");
    // FromScaled counts ten-thousandths, so 12345678 is 1234.5678. The two decimals beyond what
    // the edit shows are needed by the tests on untouched amounts.
    table.FieldByName("FC_LIMITE")->SetAsCurrency(Currency::FromScaled(12345678));  // 1.234,5678
    table.FieldByName("FC_DESCUENTO")->SetAsCurrency(Currency::FromScaled(25000));
    table.FieldByName("FC_FECHA")->SetAsDateTime(StrToDate("05/03/2024"));
    table.FieldByName("FC_TIPO")->SetAsInteger(2);
    table.FieldByName("FC_CLASE")->SetAsInteger(1);
    table.FieldByName("FC_NOTAS")->SetAsString("primera\r\nsegunda");
    table.FieldByName("FC_ACTIVO")->SetAsBoolean(true);
    table.FieldByName("FC_MONEDA")->SetAsString("2");
    table.Post();

    Add(kControlText, "FC_CODIGO", "Código");
    // This mark puts the name into TitleInfo after a load, followed by a space.
    Add(kControlText, "FC_NOMBRE", "Nombre").IncludeInfo = true;
    Add(kControlNumber, "FC_LIMITE", "Límite");
    Add(kControlNumber, "FC_DESCUENTO", "Descuento");
    Add(kControlDate, "FC_FECHA", "Fecha");
    Add(kControlItems, "FC_TIPO", "Tipo");
    Add(kControlRadio, "FC_CLASE", "Clase").Items = {"Contado", "Crédito"};
    Add(kControlMemo, "FC_NOTAS", "Notas");
    Add(kControlCheck, "FC_ACTIVO", "Activo");
    Add(kControlLookup, "FC_MONEDA", "Moneda");
    Add(kControlPanel, "FC_FOTO", "Foto");
    // The table has no field called None, so this entry checks that loading and saving pass over a
    // control bound to nothing.
    Add(kControlText, "None", "");
    Access("FC_MONEDA").rows = {{"1", "Bolívares"}, {"2", "Dólares"}};
    // Built once the control list is complete. The mover works on this same list and not on a
    // copy: the tests read _Origen, Extension and LoadFailed back from its entries.
    mover = std::make_unique<TRecordMover>(controls, table, ',');
  }
  void TearDown() override {
    // The mover goes first because it works on the table and the controls; the table is then
    // closed before the members, and the directory holding its files, are destroyed.
    mover.reset();
    table.Close();
    ResetSettings();
    ResetFormatSettings();
  }

  // The reference returned is good only until the next Add, since push_back may move the entries.
  // The fakes themselves never move, each being held by its own unique_ptr, so the raw Access
  // pointers stay valid.
  TNewControl& Add(int kind, const std::string& field, const std::string& caption) {
    accesses.push_back(std::make_unique<TFakeAccess>());
    TNewControl entry;
    entry._Tipo = kind;
    entry.NameCampo = field;
    entry.Name = "Ctl" + field;
    entry.LabelCapt = caption;
    entry.Access = accesses.back().get();
    controls.push_back(entry);
    return controls.back();
  }
  // The downcast holds because Add gives every entry a TFakeAccess. A misspelt field name throws,
  // which fails the test instead of returning a null reference.
  TFakeAccess& Access(const std::string& field) {
    for (TNewControl& entry : controls)
      if (entry.NameCampo == field) return *static_cast<TFakeAccess*>(entry.Access);
    throw std::logic_error(field);
  }
  TNewControl& Entry(const std::string& field) {
    for (TNewControl& entry : controls)
      if (entry.NameCampo == field) return entry;
    throw std::logic_error(field);
  }
  // Dates are read in the day/month/year form the edits use. Other types give the field's own
  // text, which ignores the separators set above: an amount typed as 12,5 reads "12.5".
  std::string Field(const std::string& name) {
    nuxtor::TField* field = table.FieldByName(name);
    return field->DataType() == nuxtor::ftDate ? DateToStr(field->AsDateTime()) : field->AsString();
  }

  // Declared before the table so that it is destroyed after it.
  kelvo_test::TempDir dir;
  nuxtor::TNUXTORTable table;
  std::vector<std::unique_ptr<TFakeAccess>> accesses;
  std::vector<TNewControl> controls;
  std::unique_ptr<TRecordMover> mover;
};

TEST_F(RecordMoverTest, EveryKindLoadsAndSavesBack) {
  table.First();
  EXPECT_EQ(mover->Load(false), 0);
  EXPECT_EQ(Access("FC_CODIGO").text, "C0001");
  EXPECT_EQ(Access("FC_LIMITE").text, "1.234,57");  // the edit's two decimals
  EXPECT_EQ(Access("FC_DESCUENTO").text, "2,50");
  EXPECT_EQ(Access("FC_FECHA").text, "05/03/2024");
  EXPECT_EQ(Access("FC_TIPO").index, 2);
  EXPECT_EQ(Access("FC_CLASE").index, 1);
  EXPECT_EQ(Access("FC_NOTAS").lines, (std::vector<std::string>{"primera", "segunda"}));
  EXPECT_TRUE(Access("FC_ACTIVO").checked);
  EXPECT_EQ(Access("FC_MONEDA").text, "Dólares");
  // What is remembered is the text shown, not the stored key "2".
  EXPECT_EQ(Entry("FC_MONEDA")._Origen, "Dólares");
  EXPECT_EQ(Entry("FC_FOTO").Extension, ".Bmp");
  EXPECT_EQ(mover->TitleInfo, "Bodega El Sol ");
  // The edit shows 1.234,57 while the field holds 1234.5678, yet a record just loaded must not
  // count as modified.
  EXPECT_FALSE(mover->IsModify());

  // Changes of every kind, then the save.
  Access("FC_NOMBRE").text = "Bodega La Luna";
  Access("FC_LIMITE").text = "2.500,75";
  Access("FC_FECHA").text = "31/12/2025";
  Access("FC_TIPO").index = 0;
  Access("FC_CLASE").index = 0;
  Access("FC_NOTAS").lines = {"una"};
  Access("FC_ACTIVO").checked = false;
  // Changes key and text together, as a pick from the list would; assigning text alone would leave
  // the old key in place.
  Access("FC_MONEDA").SetLookupKey("1");
  EXPECT_TRUE(mover->IsModify());
  // Store only fills the fields of the open record. The caller puts the table into Edit or Append
  // before it and calls Post after it.
  table.Edit();
  mover->Store(false);
  table.Post();
  EXPECT_EQ(Field("FC_NOMBRE"), "Bodega La Luna");
  // 2.500,75 is 2500.75, or 25007500 ten-thousandths.
  EXPECT_EQ(table.FieldByName("FC_LIMITE")->AsCurrency(), Currency::FromScaled(25007500));
  EXPECT_EQ(table.FieldByName("FC_DESCUENTO")->AsCurrency(), Currency::FromScaled(25000));
  EXPECT_EQ(Field("FC_FECHA"), "31/12/2025");
  EXPECT_EQ(table.FieldByName("FC_TIPO")->AsInteger(), 0);
  EXPECT_EQ(table.FieldByName("FC_CLASE")->AsInteger(), 0);
  EXPECT_EQ(Field("FC_NOTAS"), "una");
  EXPECT_FALSE(table.FieldByName("FC_ACTIVO")->AsBoolean());
  EXPECT_EQ(Field("FC_MONEDA"), "1");
  EXPECT_FALSE(table.FieldByName("FC_LIMITEP")->AsBoolean());
}

// The edits show two decimals: an amount saved back untouched kept only
// those (a supplier's balance of 1.234,5678 became 1.234,57 when its phone
// was changed).
TEST_F(RecordMoverTest, AnAmountLeftAloneKeepsAllItsDecimals) {
  table.First();
  mover->Load(false);
  EXPECT_EQ(Access("FC_LIMITE").text, "1.234,57");
  Access("FC_NOMBRE").text = "Bodega La Luna";
  table.Edit();
  // The review runs before the save and must not make an untouched amount or date look changed.
  mover->ReviewNumberDate("Clientes");
  mover->Store(false);
  table.Post();
  EXPECT_EQ(Field("FC_NOMBRE"), "Bodega La Luna");
  // Converting the edit's text would have stored 12345700; the entry was not changed, so the field
  // keeps 12345678.
  EXPECT_EQ(table.FieldByName("FC_LIMITE")->AsCurrency(), Currency::FromScaled(12345678));
  EXPECT_EQ(Field("FC_FECHA"), "05/03/2024");
  // A new record takes what its edits show.
  mover->Load(true);
  Access("FC_CODIGO").text = "C0002";
  table.Append();
  mover->Store(true);
  table.Post();
  EXPECT_EQ(Field("FC_CODIGO"), "C0002");
  EXPECT_EQ(table.FieldByName("FC_LIMITE")->AsCurrency(), Currency::FromScaled(12345700));
}

TEST_F(RecordMoverTest, APercentAmountStoresItsNumberAndTheCompanionFlag) {
  table.First();
  mover->Load(false);
  Access("FC_LIMITE").text = "15%";
  table.Edit();
  mover->Store(false);
  table.Post();
  // 15 is 150000 ten-thousandths. The percent sign is not part of the number and survives only as
  // the flag checked next.
  EXPECT_EQ(table.FieldByName("FC_LIMITE")->AsCurrency(), Currency::FromScaled(150000));
  EXPECT_TRUE(table.FieldByName("FC_LIMITEP")->AsBoolean());
  // Emptied first, so that the text expected below can only come from the stored number and its
  // flag.
  Access("FC_LIMITE").text.clear();
  mover->Load(false);
  EXPECT_EQ(Access("FC_LIMITE").text, "15,00%");
  EXPECT_FALSE(mover->IsModify());
}

// An import copies what the user could have typed; a field no layout lets
// the user edit (a supplier's balance) is not copied into the new record.
TEST_F(RecordMoverTest, ImportLeavesTheUniqueAndTheReadOnlyFieldsAlone) {
  table.First();
  Access("FC_CODIGO").text = "NUEVO";
  // Tag 0 marks the control as not editable, so Load(true) skips it and the "0,00" set below stays
  // on the screen.
  Access("FC_LIMITE").tag = 0;
  Access("FC_LIMITE").text = "0,00";
  mover->Load(true);
  EXPECT_EQ(Access("FC_CODIGO").text, "NUEVO");
  EXPECT_EQ(Access("FC_NOMBRE").text, "Bodega El Sol");
  EXPECT_EQ(Access("FC_MONEDA").text, "Dólares");
  EXPECT_EQ(Access("FC_DESCUENTO").text, "2,50");
  EXPECT_EQ(Access("FC_LIMITE").text, "0,00");
  table.Append();
  mover->Store(true);
  table.Post();
  EXPECT_EQ(Field("FC_CODIGO"), "NUEVO");
  EXPECT_EQ(table.FieldByName("FC_LIMITE")->AsCurrency(), Currency());
}

TEST_F(RecordMoverTest, ARequiredFieldLeftEmptyCancelsTheInsert) {
  int cancels = 0;
  // Plays the window's part: Store(true) calls the hook when it refuses a new record, and
  // cancelling the table is left to the hook.
  mover->Hooks.cancel_insert = [&] {
    ++cancels;
    table.Cancel();
  };
  table.First();
  mover->Load(false);
  Access("FC_CODIGO").text.clear();
  Access("FC_NOMBRE").text = "Otra bodega";
  table.Append();
  try {
    mover->Store(true);
    FAIL() << "no message";
  } catch (const ErrorMessages& error) {
    EXPECT_STREQ(error.what(), "El campo Código debe contener un dato válido.");
  }
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(table.State(), nuxtor::dsBrowse);
  EXPECT_EQ(table.RecordCount(), 1);
  EXPECT_EQ(Access("FC_NOMBRE").text, "Otra bodega");  // the screen keeps what was typed
  // Without a label caption the title names the field.
  Entry("FC_CODIGO").LabelCapt.clear();
  Entry("FC_CODIGO").InfoName = "Código del cliente";
  // The hook cancelled the first insert, so the table needs a new Append before Store can be tried
  // again.
  table.Append();
  EXPECT_THROW(mover->Store(true), ErrorMessages);
}

// A character the stored code page lacks (a pasted non-breaking hyphen, an
// arrow) refuses the save naming it: the row keeps what it had, never an
// emptied field under a save that looked successful.
TEST_F(RecordMoverTest, ATextTheFieldCannotHoldRefusesTheSave) {
  struct Case {
    const char* field;
    const char* text;  // into the text edit, or the memo's second line
    const char* message;
  };
  const Case cases[] = {
      {"FC_NOMBRE", "Bodega 24\u20117", "El campo Nombre no admite el carácter '\u2011'."},
      {"FC_NOTAS", "vence \u2192 mayo", "El campo Notas no admite el carácter '\u2192'."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    table.First();
    mover->Load(false);
    // The bad character goes into the second line of the memo, so checking only the first line
    // would let it through.
    if (std::string(c.field) == "FC_NOTAS") {
      Access(c.field).lines = {"primera", c.text};
    } else {
      Access(c.field).text = c.text;
    }
    table.Edit();
    try {
      mover->Store(false);
      FAIL() << "no message";
    } catch (const ErrorMessages& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
    // Drops the open edit, so that the fields compared below are read from the stored row.
    table.Cancel();
    table.First();
    EXPECT_EQ(Field("FC_NOMBRE"), "Bodega El Sol");
    EXPECT_EQ(Field("FC_NOTAS"), "primera\r\nsegunda");
  }
  // Accented letters, the euro sign and typographic quotes are kept.
  table.First();
  mover->Load(false);
  Access("FC_NOMBRE").text = "Café \u201cÑandú\u201d 5\u20ac";
  table.Edit();
  mover->Store(false);
  table.Post();
  EXPECT_EQ(Field("FC_NOMBRE"), "Café \u201cÑandú\u201d 5\u20ac");
  // An include with such a text is cancelled as a required field's is.
  int cancels = 0;
  mover->Hooks.cancel_insert = [&] {
    ++cancels;
    table.Cancel();
  };
  Access("FC_CODIGO").text = "C0002";
  // The code above is valid and new, so this text alone can be the reason for the refusal.
  Access("FC_NOMBRE").text = "\U0001F600";
  table.Append();
  EXPECT_THROW(mover->Store(true), ErrorMessages);
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(table.RecordCount(), 1);
}

TEST_F(RecordMoverTest, AFailingLookupOrPictureIsEmptiedAndKeepsItsStoredValue) {
  table.First();
  table.Edit();
  // The temporary stream is destroyed at the end of this statement, before the record is posted.
  nuxtor::TNUXTORBlobStream(table.FieldByName("FC_FOTO"), nuxtor::bmWrite).Write("xyz", 3);
  table.Post();
  // The previous record's values are on the screen.
  Access("FC_MONEDA").text = "Euros";
  Access("FC_MONEDA").key = "3";
  Access("FC_MONEDA").fail_lookup = true;
  Access("FC_FOTO").fail_picture = true;
  Access("FC_NOMBRE").text = "Anterior";
  // The lookup comes before the picture in the control list, so its 3 is returned and not the
  // picture's 4.
  EXPECT_EQ(mover->Load(false), 3);  // the first failure, after every control loaded
  EXPECT_EQ(Access("FC_NOMBRE").text, "Bodega El Sol");
  EXPECT_TRUE(Access("FC_ACTIVO").checked);
  EXPECT_EQ(Access("FC_MONEDA").text, "");
  EXPECT_TRUE(Entry("FC_MONEDA").LoadFailed);
  EXPECT_TRUE(Entry("FC_FOTO").LoadFailed);
  table.Edit();
  // Both controls are empty now. Without LoadFailed this save would wipe the currency and the
  // photo; the entries so marked are left out of it.
  mover->Store(false);
  table.Post();
  EXPECT_EQ(Field("FC_MONEDA"), "2");
  EXPECT_EQ(nuxtor::TNUXTORBlobStream(table.FieldByName("FC_FOTO"), nuxtor::bmRead).ReadAll().size(), 3u);
  // A key the lookup table no longer has: shown empty, kept on save.
  Access("FC_MONEDA").fail_lookup = false;
  table.Edit();
  table.FieldByName("FC_MONEDA")->SetAsString("7");
  table.Post();
  EXPECT_EQ(mover->Load(false), 4);  // the picture still fails; the lookup is no error
  EXPECT_EQ(Access("FC_MONEDA").text, "");
  table.Edit();
  mover->Store(false);
  table.Post();
  EXPECT_EQ(Field("FC_MONEDA"), "7");
  // A changed entry is written.
  Access("FC_MONEDA").fail_lookup = false;
  Access("FC_MONEDA").SetLookupKey("1");
  table.Edit();
  mover->Store(false);
  table.Post();
  EXPECT_EQ(Field("FC_MONEDA"), "1");
}

TEST_F(RecordMoverTest, ConversionsByFieldType) {
  table.First();
  table.Edit();
  struct Case {
    const char* field;
    const char* value;
    const char* stored;  // nullptr: null
  };
  const Case cases[] = {
      {"FC_TIPO", "7", "7"},       {"FC_TIPO", "siete", nullptr},       {"FC_LIMITE", "12,5", "12.5"},
      {"FC_LIMITE", "1.2.3", nullptr}, {"FC_FECHA", "29/02/2024", "29/02/2024"}, {"FC_FECHA", "31/02/2024", nullptr},
      {"FC_ACTIVO", "1", "True"},  {"FC_NOMBRE", "x", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.value);
    // Each refused value follows an accepted one for the same field, so a null here proves that
    // the old value was cleared and not merely that nothing was written. FC_TIPO holds 7 when
    // "siete" arrives.
    mover->TextToField(*table.FieldByName(c.field), c.value);
    if (c.stored == nullptr) {
      EXPECT_TRUE(table.FieldByName(c.field)->IsNull());
    } else {
      EXPECT_EQ(Field(c.field), c.stored);
    }
  }
  table.Cancel();
  // The thousands point and the percent sign are dropped: -1234.5 is -12345000 ten-thousandths.
  EXPECT_EQ(mover->Amount("-1.234,5%"), Currency::FromScaled(-12345000));
}

TEST_F(RecordMoverTest, ReviewBringsNumbersAndDatesIntoTheirBounds) {
  TKelvoNumberObject range;
  // The lower bound is 5.0000, so the 2,00 typed below is raised to 5,00.
  range.SetMinValor(Currency::FromScaled(50000));
  Access("FC_LIMITE").range = range;
  Access("FC_LIMITE").text = "2,00";
  Access("FC_DESCUENTO").text = "";
  Access("FC_FECHA").text = "99/99/2024";
  mover->ReviewNumberDate("Clientes");
  EXPECT_EQ(Access("FC_LIMITE").text, "5,00");
  // An empty number becomes a bare "0", without decimals, while an impossible date is emptied.
  EXPECT_EQ(Access("FC_DESCUENTO").text, "0");
  EXPECT_EQ(Access("FC_FECHA").text, "");
}

}  // namespace
