// Field classes over the in-memory test dataset: UTF-8 in and out,
// Windows-1252 stored, amounts, dates, BLOBs, and the field state rules.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/field_classes.h"
#include "engine/dataset/streams.h"
#include "engine/storage/ansi_codec.h"
#include "engine/storage/error_codes.h"
#include "memory_dataset.h"

namespace nuxtor::testing {
namespace {

// One row of every kind of column used here.
class FieldsTest : public ::testing::Test {
 protected:
  // The order of the columns matters: RowValue and WriteRowValue count columns from 1 and rows
  // from 0, so (0, 2) is Nombre and (0, 9) is Notas in the first row.
  void SetUp() override {
    dataset.AddColumn("Codigo", ftAutoInc);
    dataset.AddColumn("Nombre", ftString, 20);
    dataset.AddColumn("Corto", ftString, 5);
    dataset.AddColumn("Monto", ftCurrency);
    dataset.AddColumn("Precio", ftBCD, 4);
    dataset.AddColumn("Fecha", ftDate);
    dataset.AddColumn("Hora", ftTime);
    dataset.AddColumn("Momento", ftDateTime);
    dataset.AddColumn("Notas", ftMemo);
    dataset.AddColumn("Imagen", ftBlob);
    dataset.AddColumn("Activo", ftBoolean);
    dataset.AddColumn("Cantidad", ftSmallint);
    dataset.AddRow({"1", "Fila", "", "1.1"});
  }

  // Dereferencing is sound because FieldByName throws for an unknown name, where FindField would
  // return null.
  TField& F(const char* name) { return *dataset.FieldByName(name); }
  // Turns an expected failure into its message, so one comparison checks both that it was raised
  // and what it says. Success gives "no error"; exceptions other than EDatabaseError escape and
  // fail the test.
  std::string Error(const std::function<void()>& operation) {
    try {
      operation();
    } catch (const EDatabaseError& error) {
      return error.what();
    }
    return "no error";
  }

  TMemoryDataSet dataset;
};

TEST_F(FieldsTest, SpanishTextRoundTripsAndIsStoredAsWindows1252) {
  dataset.Open();
  dataset.Edit();
  F("Nombre").SetAsString("Compañía Año €");
  EXPECT_EQ(F("Nombre").AsString(), "Compañía Año €");
  dataset.Post();
  EXPECT_EQ(dataset.RowValue(0, 2), "Compañía Año €");
  // The stored bytes are the one-byte forms: ñ 0xF1, € 0x80.
  const uint8_t* image = dataset.ActiveBuffer();
  // Steps over the data of Codigo and two more bytes to the first byte of Nombre, then reads up to
  // the first zero byte. The text takes 14 bytes of the 20, so there is a terminator to stop at.
  const std::string stored(reinterpret_cast<const char*>(image) + dataset.FieldByName("Codigo")->DataSize() + 2);
  EXPECT_EQ(stored, std::string("Compa\xF1\xED" "a A\xF1o \x80"));
  dataset.Close();
  dataset.Open();
  EXPECT_EQ(F("Nombre").AsString(), "Compañía Año €");
}

TEST_F(FieldsTest, CharacterMissingFromWindows1252IsRefusedAndNothingWritten) {
  dataset.Open();
  dataset.Edit();
  // The conversion is done before anything is written, so a refusal leaves both the old text and
  // the Modified flag as they were, even for the "K" that could have been stored.
  EXPECT_EQ(Error([&] { F("Nombre").SetAsString("Kő"); }), "Field 'Nombre' cannot hold the character 'ő'");
  EXPECT_EQ(F("Nombre").AsString(), "Fila");
  EXPECT_FALSE(dataset.Modified());
  // The same rule for a memo, which is written by another route: a good value first, then a
  // refused one that must not replace it.
  F("Notas").SetAsString("antes");
  EXPECT_EQ(Error([&] { F("Notas").SetAsString("ő"); }), "Field 'Notas' cannot hold the character 'ő'");
  EXPECT_EQ(F("Notas").AsString(), "antes");
  dataset.Post();
  EXPECT_EQ(dataset.RowValue(0, 2), "Fila");
}

TEST_F(FieldsTest, LongTextIsCutOnItsWindows1252Form) {
  dataset.Open();
  dataset.Edit();
  F("Corto").SetAsString("ñañañaña");  // 16 bytes of UTF-8, 8 of Windows-1252
  // The cut falls after five stored bytes, one for each character here. Cutting the UTF-8 form at
  // five bytes would have left only "ñañ".
  EXPECT_EQ(F("Corto").AsString(), "ñañañ");
}

TEST_F(FieldsTest, TextReadsBackWholeUpToTheFieldSize) {
  dataset.Open();
  dataset.Edit();
  // Filling the field leaves no terminator; a converted byte may be the
  // last, and the end or a converted byte may fall on either side of an
  // eight-byte boundary.
  for (const char* text : {"abcde", "abcdñ", "ñabcd", "ñ", "a", ""}) {
    // The values overwrite one another, so the order helps: "ñ" after "ñabcd" must not show the
    // tail of the longer text, and "" must clear what is left.
    F("Corto").SetAsString(text);
    EXPECT_EQ(F("Corto").AsString(), text);
  }
  for (const char* text : {"abcdefghijklmnopqrst", "abcdefghijklmnopqrsñ", "abcdefg", "abcdefgh", "abcdefghi",
                           "abcdefgñi", "abcdefghñ", "abcdefghijklmnop", "ñbcdefghijklmnopq"}) {
    // The lengths 7, 8, 9, 16 and 17 surround the eight-byte boundaries, and 20 fills the field.
    // The ñ is placed as the eighth, ninth, first and last byte.
    F("Nombre").SetAsString(text);
    EXPECT_EQ(F("Nombre").AsString(), text);
  }
}

TEST_F(FieldsTest, AmountsStayExact) {
  dataset.Open();
  // A stored double reads as the decimal a person typed.
  EXPECT_EQ(F("Monto").AsCurrency(), Curr("1.1"));
  dataset.Edit();
  F("Precio").SetAsCurrency(Curr("12345.6789"));
  EXPECT_EQ(F("Precio").AsCurrency(), Curr("12345.6789"));
  EXPECT_EQ(F("Precio").AsString(), "12345.6789");
  F("Precio").SetAsString("0.1");
  // In binary floating point 0.1 * 3 is not equal to 0.3; the equality holds because the amount is
  // kept in decimal.
  EXPECT_EQ(F("Precio").AsCurrency() * 3, Curr("0.3"));
  EXPECT_EQ(F("Precio").AsVariant().VarType(), varCurrency);
  // Fifteen significant digits survive the stored double.
  F("Monto").SetAsCurrency(Curr("-92233720368.4775"));
  EXPECT_EQ(F("Monto").AsCurrency(), Curr("-92233720368.4775"));
}

TEST_F(FieldsTest, BcdKeepsItsDecimals) {
  // A free-standing field: it is not attached with SetDataSet, so only its own default size and
  // size limit are tested.
  auto* precio = new TBCDField(&dataset);
  EXPECT_EQ(precio->Size(), 4);
  EXPECT_THROW(precio->SetSize(33), EDatabaseError);
  dataset.Open();
  dataset.Edit();
  // The nearest double to 2.675 lies slightly below it, so the value must be rounded to the
  // field's four decimals, not truncated, to come back exact.
  F("Precio").SetAsFloat(2.675);
  EXPECT_EQ(F("Precio").AsCurrency(), Curr("2.675"));
}

TEST_F(FieldsTest, DatesAndTimes) {
  dataset.Open();
  dataset.Edit();
  TDateTime day = 0, time = 0;
  // These are ASSERTs because every later check is built from the two values. A TDateTime counts
  // days, with the time as the fraction, so day + time is the full moment.
  ASSERT_TRUE(TryEncodeDate(2026, 12, 12, day));
  ASSERT_TRUE(TryEncodeTime(10, 50, 30, 250, time));
  F("Fecha").SetAsDateTime(day + time);  // the time is dropped
  F("Hora").SetAsDateTime(time);
  F("Momento").SetAsDateTime(day + time);
  // A date is a whole number of days and can be compared exactly. The two checks below need a
  // tolerance for the fraction; 1e-9 of a day is about 0.09 ms, still finer than the stored
  // milliseconds.
  EXPECT_EQ(F("Fecha").AsDateTime(), day);
  EXPECT_NEAR(F("Hora").AsDateTime(), time, 1e-9);
  EXPECT_NEAR(F("Momento").AsDateTime(), day + time, 1e-9);
  EXPECT_EQ(F("Fecha").AsString(), "2026-12-12");
  EXPECT_EQ(F("Momento").AsString(), "2026-12-12 10:50:30.250");
  // The base date is stored as 0.0, which is a real value and must not be mistaken for null; the
  // empty text below is what sets null.
  F("Fecha").SetAsString("1899-12-30");
  EXPECT_EQ(F("Fecha").AsDateTime(), 0.0);
  F("Fecha").SetAsString("");
  EXPECT_TRUE(F("Fecha").IsNull());
}

TEST_F(FieldsTest, MemoConvertsAndBlobStaysRaw) {
  dataset.Open();
  dataset.Edit();
  auto& notas = static_cast<TMemoField&>(F("Notas"));
  notas.Assign({"Línea uno", "Línea dos €"});
  // Each line is ended with CR LF, the last one included, and Lines must not turn that final break
  // into a third, empty line.
  EXPECT_EQ(notas.AsString(), "Línea uno\r\nLínea dos €\r\n");
  EXPECT_EQ(notas.Lines(), (std::vector<std::string>{"Línea uno", "Línea dos €"}));
  // Each byte catches a different mistake: 0x80 and 0xF1 would change under a text conversion, and
  // 0x00 would cut the value if it were handled as a terminated string.
  const std::vector<uint8_t> raw = {0x80, 0x00, 0xF1, 0xFF};
  F("Imagen").SetAsBytes(raw);
  dataset.Post();
  EXPECT_EQ(F("Imagen").AsBytes(), raw);
  TMemoryStream out;
  static_cast<TBlobField&>(F("Imagen")).SaveToStream(out);
  EXPECT_EQ(out.Memory(), raw);
  EXPECT_EQ(dataset.RowValue(0, 9), "Línea uno\r\nLínea dos €\r\n");
}

TEST_F(FieldsTest, ConversionErrorsNameTheField) {
  dataset.Open();
  dataset.Edit();
  // The operations are stored as functions and run one at a time in the loop below, so each starts
  // after the previous one has failed.
  const std::vector<std::pair<std::function<void()>, std::string>> cases = {
      {[&] { F("Cantidad").SetAsInteger(40000); },
       "40000 is not a valid value for field 'Cantidad'. The allowed range is -32768 to 32767"},
      {[&] { F("Cantidad").SetAsString("12a"); }, "'12a' is not a valid integer value for field 'Cantidad'"},
      {[&] { F("Monto").SetAsString("1,5"); }, "'1,5' is not a valid floating point value for field 'Monto'"},
      {[&] { F("Activo").SetAsString("quizás"); }, "'quizás' is not a valid boolean value for field 'Activo'"},
      {[&] { F("Activo").AsDateTime(); }, "Cannot access field 'Activo' as type DateTime"},
      {[&] { dataset.FieldByName("Nada"); }, "Field 'Nada' not found"},
  };
  for (const auto& [operation, message] : cases) EXPECT_EQ(Error(operation), message);
  dataset.SetName("Clientes");
  // Once the dataset has a name, the message is prefixed with it.
  EXPECT_EQ(Error([&] { dataset.FieldByName("Nada"); }), "Clientes: Field 'Nada' not found");
  // FindField reports a missing field with null instead of an exception, and both lookups ignore
  // case.
  EXPECT_EQ(dataset.FindField("nada"), nullptr);
  EXPECT_EQ(dataset.FindField("NOMBRE"), &F("Nombre"));
}

TEST_F(FieldsTest, WritesFollowTheState) {
  dataset.Open();
  EXPECT_EQ(Error([&] { F("Nombre").SetAsString("x"); }), "Dataset not in edit or insert mode");
  // The two refusals have different messages, so the dataset is put in edit mode first: what is
  // left to stop the write is the field's own read-only flag.
  F("Nombre").SetReadOnly(true);
  dataset.Edit();
  EXPECT_EQ(Error([&] { F("Nombre").SetAsString("x"); }), "Field 'Nombre' cannot be modified");
  EXPECT_EQ(Error([&] { F("Nombre").OldValue(); }), "no error");
  // The old value cannot be written by anyone, even though Corto itself is not read-only.
  EXPECT_EQ(Error([&] { dataset.SetStateFieldValue(dsOldValue, &F("Corto"), Variant("x")); }),
            "Field 'Corto' cannot be modified");
}

TEST_F(FieldsTest, EmptyDatasetReadsNull) {
  // The fixture's dataset has a row, so a separate one without rows is used. It has no active
  // buffer, and each field must answer null, empty or zero without reading from one.
  TMemoryDataSet empty;
  empty.AddColumn("Nombre", ftString, 10);
  empty.AddColumn("Notas", ftMemo);
  empty.Open();
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty.ActiveBuffer(), nullptr);
  EXPECT_TRUE(empty.FieldByName("Nombre")->IsNull());
  EXPECT_EQ(empty.FieldByName("Nombre")->AsString(), "");
  EXPECT_TRUE(empty.FieldByName("Nombre")->AsVariant().IsNull());
  EXPECT_EQ(static_cast<TBlobField*>(empty.FieldByName("Notas"))->BlobSize(), 0);
}

TEST_F(FieldsTest, RequiredFieldFailsThePostAndKeepsTheInsert) {
  TMemoryDataSet table;
  table.AddColumn("Codigo", ftInteger, 0, true);
  table.Open();
  table.Insert();
  std::string seen;
  // The handler only records the message and leaves the action alone, so the exception still
  // reaches the caller of Post.
  table.OnPostError = [&](TDataSet&, const EDatabaseError& error, TDataAction&) { seen = error.what(); };
  EXPECT_THROW(table.Post(), EDatabaseError);
  EXPECT_EQ(seen, "Field 'Codigo' must have a value");
  // A failed Post does not leave insert mode, which is what allows the value to be supplied and
  // the same row posted below.
  EXPECT_EQ(table.State(), dsInsert);
  table.FieldByName("Codigo")->SetAsInteger(5);
  table.Post();
  EXPECT_EQ(table.RowCount(), 1);
}

TEST_F(FieldsTest, OldValueIsWhatTheEditReadNotWhatWasShown) {
  dataset.Open();
  EXPECT_EQ(F("Nombre").AsString(), "Fila");
  dataset.WriteRowValue(0, 2, "Otro proceso");  // written after the row was shown
  // Edit reads the row again. Without that the old value would be "Fila", and the other writer's
  // change would go unnoticed.
  dataset.Edit();
  EXPECT_EQ(F("Nombre").OldValue().AsString(), "Otro proceso");
  F("Nombre").SetAsString("Mío");
  EXPECT_EQ(F("Nombre").OldValue().AsString(), "Otro proceso");
  EXPECT_EQ(F("Nombre").NewValue().AsString(), "Mío");
  // No current value is on offer here, so it reads as null. The state check below shows that
  // asking for the three values leaves the dataset in edit mode.
  EXPECT_TRUE(F("Nombre").CurValue().IsNull());
  EXPECT_EQ(dataset.State(), dsEdit);
}

TEST_F(FieldsTest, AutoIncrementIsReadableRightAfterPost) {
  dataset.Open();
  dataset.Append();
  // The number is assigned by Post, not by Append, so the field is null while the row is being
  // entered.
  EXPECT_TRUE(F("Codigo").IsNull());
  F("Nombre").SetAsString("Nueva");
  dataset.Post();
  EXPECT_FALSE(F("Codigo").IsNull());
  EXPECT_EQ(F("Codigo").AsInteger(), 1);
  EXPECT_EQ(F("Nombre").AsString(), "Nueva");
  EXPECT_EQ(dataset.RecNo(), 2);
}

TEST_F(FieldsTest, OnValidateSeesTheNewValueAndCanRefuseIt) {
  dataset.Open();
  dataset.Edit();
  // While the handler runs, the field reads as the value being set. Throwing abandons the write,
  // and the field goes back to reading the old text.
  F("Nombre").OnValidate = [](TField& field) {
    if (field.AsString() == "Prohibido") throw EDatabaseError("No permitido");
  };
  EXPECT_EQ(Error([&] { F("Nombre").SetAsString("Prohibido"); }), "No permitido");
  EXPECT_EQ(F("Nombre").AsString(), "Fila");
  F("Nombre").SetAsString("Permitido");
  EXPECT_EQ(F("Nombre").AsString(), "Permitido");
}

TEST_F(FieldsTest, GetTextShapesDisplayAndEditText) {
  dataset.Open();
  // DisplayText calls the handler with display true and Text calls it with false. Corto has no
  // handler and shows its plain value.
  F("Nombre").OnGetText = [](TField& field, std::string& text, bool display) {
    text = display ? "[" + field.AsString() + "]" : field.AsString();
  };
  EXPECT_EQ(F("Nombre").DisplayText(), "[Fila]");
  EXPECT_EQ(F("Nombre").Text(), "Fila");
  EXPECT_EQ(F("Corto").DisplayText(), "");
}

TEST(PersistentFields, DeclaredBeforeOpenAreTheOnlyFieldsAndSurviveClose) {
  TMemoryDataSet dataset;
  dataset.AddColumn("Codigo", ftInteger);
  dataset.AddColumn("Nombre", ftString, 10);
  dataset.AddRow({"4", "Ana"});
  // This field belongs to the test, not to the dataset, so that it can be destroyed further down
  // while the dataset is still alive.
  auto nombre = std::make_unique<TStringField>();
  nombre->SetSize(10);
  nombre->SetFieldName("Nombre");
  nombre->SetDataSet(&dataset);
  auto* total = new TIntegerField(&dataset);
  total->SetFieldName("Doble");
  // Doble has no column behind it; marking it calculated is what lets the dataset open without
  // one.
  total->SetFieldKind(fkCalculated);
  total->SetDataSet(&dataset);
  int calculations = 0;
  dataset.OnCalcFields = [&](TDataSet& d) {
    ++calculations;
    // The handler runs in a state of its own, in which the calculated field can be written without
    // Edit.
    EXPECT_EQ(d.State(), dsCalcFields);
    // Twice the length of the name: "Ana" gives 6, and "Beatriz" gives 14 below.
    d.FieldByName("Doble")->SetAsInteger(static_cast<int32_t>(2 * d.FieldByName("Nombre")->AsString().size()));
  };
  dataset.Open();
  EXPECT_FALSE(dataset.DefaultFields());
  EXPECT_EQ(dataset.FieldCount(), 2);
  // Once any field is declared, no default ones are created, so the column Codigo exists but has
  // no field.
  EXPECT_EQ(dataset.FindField("Codigo"), nullptr);
  EXPECT_EQ(total->AsInteger(), 6);
  EXPECT_GT(calculations, 0);
  // Only the calculated field takes room in this area; Nombre is stored with the record and adds
  // nothing.
  EXPECT_EQ(dataset.CalcFieldsSize(), 1 + 4);
  // Recalculated on each write while editing.
  dataset.Edit();
  nombre->SetAsString("Beatriz");
  EXPECT_EQ(total->AsInteger(), 14);
  EXPECT_THROW(nombre->SetFieldName("Otro"), EDatabaseError);  // only while closed
  // Cancel brings back "Ana", and the calculated value must follow it back to 6.
  dataset.Cancel();
  EXPECT_EQ(total->AsInteger(), 6);
  dataset.Close();
  EXPECT_EQ(dataset.FieldCount(), 2);
  EXPECT_EQ(nombre->DataSet(), &dataset);
  nombre.reset();  // a freed field leaves its dataset
  EXPECT_EQ(dataset.FieldCount(), 1);
}

TEST(PersistentFields, WrongTypeForItsColumnIsRefusedAtOpen) {
  TMemoryDataSet dataset;
  dataset.AddColumn("Nombre", ftString, 10);
  // The constructor argument alone does not attach a field: as the twin below shows, DataSet stays
  // null until SetDataSet is called.
  auto* wrong = new TIntegerField(&dataset);
  wrong->SetFieldName("Nombre");
  wrong->SetDataSet(&dataset);
  // The mismatch is found while opening, and the dataset must be left closed, not half open.
  EXPECT_THROW(dataset.Open(), EDatabaseError);
  EXPECT_FALSE(dataset.Active());
  auto* twin = new TIntegerField(&dataset);
  // Differs from "Nombre" only in case, which still counts as a duplicate. The first field stays
  // attached after the failed open, so the twin is refused and remains without a dataset.
  twin->SetFieldName("nombre");
  EXPECT_EQ(twin->DataSet(), nullptr);
  EXPECT_THROW(twin->SetDataSet(&dataset), EDatabaseError);  // "Duplicate field name"
  EXPECT_EQ(twin->DataSet(), nullptr);
}

}  // namespace
}  // namespace nuxtor::testing
