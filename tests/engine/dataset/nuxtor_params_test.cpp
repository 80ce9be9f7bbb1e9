// Parameter values: type inference, typed access, shared names, list
// operations, fields, streams and files.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/dataset/component.h"
#include "engine/dataset/field_classes.h"
#include "engine/dataset/nuxtor_params.h"
#include "engine/dataset/streams.h"
#include "engine/storage/engine_error.h"
#include "memory_dataset.h"
#include "tests/support/temp_dir.h"
#include "tests/engine/dataset/params_checks.h"

namespace nuxtor {
namespace {

// Reading a parameter that was never set raises nothing: typed getters give zero, an empty string
// or false, so only IsNull tells a missing value from a real zero.
TEST(ParamsTest, ANewParameterIsUnknownUnassignedNullAndUnbound) {
  TNUXTORParams params;
  TNUXTORParam* param = params.CreateParam(ftUnknown, "P");
  EXPECT_EQ(param->DataType(), ftUnknown);
  EXPECT_TRUE(param->Value().IsEmpty());
  EXPECT_TRUE(param->IsNull());
  EXPECT_FALSE(param->Bound());
  // Typed getters of a null parameter.
  EXPECT_EQ(param->AsInteger(), 0);
  EXPECT_EQ(param->AsString(), "");
  EXPECT_FALSE(param->AsBoolean());
  EXPECT_EQ(param->AsCurrency(), Currency());
}

TEST(ParamsTest, AnUntypedParameterTakesItsTypeFromTheValue) {
  struct Case {
    Variant value;
    TFieldType type;
  };
  // Some results are not the obvious ones: a Currency value gives ftBCD and a date gives
  // ftDateTime, while bytes and null leave the parameter untyped.
  const Case cases[] = {
      {Variant::Smallint(3), ftSmallint},    {Variant(int32_t{3}), ftInteger},
      {Variant(1.5), ftFloat},               {Variant(Currency::FromInteger(2)), ftBCD},
      {Variant::Date(44426.0), ftDateTime},  {Variant("x"), ftString},
      {Variant(true), ftBoolean},            {Variant::Word(3), ftWord},
      {Variant(int64_t{3}), ftLargeint},     {Variant::Bytes({1}), ftUnknown},
      {Variant::Null(), ftUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(VarTypeName(c.value.VarType()));
    // A new parameter is needed for each case, because the type taken from a first value would
    // stay for the next one.
    TNUXTORParams params;
    TNUXTORParam* param = params.CreateParam(ftUnknown, "P");
    param->SetValue(c.value);
    EXPECT_EQ(param->DataType(), c.type);
    EXPECT_EQ(param->IsNull(), c.value.IsNull());
    // Assigning binds the parameter in every case, including null, so Bound says that a value was
    // given and not that there is one.
    EXPECT_TRUE(param->Bound());
  }
  // A typed parameter keeps its type.
  TNUXTORParams params;
  TNUXTORParam* typed = params.CreateParam(ftString, "P");
  // The integer does not change the declared type; it is read back as text through the getter.
  typed->SetValue(Variant(int32_t{5}));
  EXPECT_EQ(typed->DataType(), ftString);
  EXPECT_EQ(typed->AsString(), "5");
}

TEST(ParamsTest, TypedSettersSetTheirTypeAndReadBack) {
  TNUXTORParams params;
  // Starts as ftString and is reused throughout: unlike SetValue, each typed setter replaces the
  // type that is already there.
  TNUXTORParam* p = params.CreateParam(ftString, "P");
  p->SetAsBoolean(true);
  EXPECT_EQ(p->DataType(), ftBoolean);
  EXPECT_EQ(p->AsString(), "True");
  p->SetAsFloat(2.25);
  EXPECT_EQ(p->DataType(), ftFloat);
  EXPECT_DOUBLE_EQ(p->AsFloat(), 2.25);
  p->SetAsCurrency(Currency::Parse("1.2345"));
  EXPECT_EQ(p->DataType(), ftCurrency);
  p->SetAsBCD(Currency::Parse("9.5"));
  EXPECT_EQ(p->DataType(), ftBCD);
  EXPECT_EQ(p->AsBCD(), Currency::Parse("9.5"));
  p->SetAsInteger(-4);
  EXPECT_EQ(p->DataType(), ftInteger);
  // 2 to the power of 40 does not fit in 32 bits, so a getter that went through a plain integer
  // would lose it.
  p->SetAsLargeInt(int64_t{1} << 40);
  EXPECT_EQ(p->DataType(), ftLargeint);
  EXPECT_EQ(p->AsLargeInt(), int64_t{1} << 40);
  p->SetAsWord(65535);
  EXPECT_EQ(p->DataType(), ftWord);
  EXPECT_EQ(p->AsWord(), 65535);
  p->SetAsSmallInt(-7);
  EXPECT_EQ(p->DataType(), ftSmallint);
  EXPECT_EQ(p->AsSmallInt(), -7);
  p->SetAsDate(44426.0);
  EXPECT_EQ(p->DataType(), ftDate);
  p->SetAsTime(0.4375);
  EXPECT_EQ(p->DataType(), ftTime);
  p->SetAsDateTime(44426.4375);
  EXPECT_EQ(p->DataType(), ftDateTime);
  EXPECT_DOUBLE_EQ(p->AsDateTime(), 44426.4375);
  p->SetAsMemo("línea");
  EXPECT_EQ(p->DataType(), ftMemo);
  EXPECT_EQ(p->AsMemo(), "línea");
  p->SetAsBlob({0, 1, 2});
  EXPECT_EQ(p->DataType(), ftBlob);
  EXPECT_EQ(p->AsBlob(), (std::vector<uint8_t>{0, 1, 2}));
  p->SetAsString("año");
  EXPECT_EQ(p->DataType(), ftString);
  // Text read as a BLOB gives its Windows-1252 bytes, one for "ñ", without a closing zero.
  EXPECT_EQ(p->AsBlob(), (std::vector<uint8_t>{'a', 0xF1, 'o'}));
  p->SetText("t");
  EXPECT_EQ(p->Text(), "t");
}

TEST(ParamsTest, SettingTheTypeOrClearingDropsTheValue) {
  TNUXTORParams params;
  TNUXTORParam* p = params.CreateParam(ftUnknown, "P");
  p->SetAsInteger(3);
  // Even with a value present, a new type converts nothing: the 3 is dropped, not turned into "3".
  p->SetDataType(ftString);
  EXPECT_TRUE(p->IsNull());
  EXPECT_TRUE(p->Value().IsEmpty());
  EXPECT_EQ(p->DataType(), ftString);
  p->SetAsString("x");
  // Clear removes the value but keeps the type and leaves the parameter bound, so it can be sent
  // as a typed null.
  p->Clear();
  EXPECT_TRUE(p->IsNull());
  EXPECT_EQ(p->DataType(), ftString);
  EXPECT_TRUE(p->Bound());
}

TEST(ParamsTest, ParametersOfOneNameShareTheFirstOnesValue) {
  TNUXTORParams params;
  TNUXTORParam* first = params.CreateParam(ftInteger, "Code");
  // The second parameter keeps its own type underneath while it reads and writes through the
  // first, which is what comes back once the link ends.
  TNUXTORParam* second = params.CreateParam(ftString, "CODE");
  EXPECT_EQ(second->DataType(), ftInteger);
  second->SetAsInteger(9);
  EXPECT_EQ(first->AsInteger(), 9);
  EXPECT_TRUE(first->Bound());
  // Renaming the first frees the second: the list forgets its references.
  first->SetName("Other");
  EXPECT_EQ(second->DataType(), ftString);
  EXPECT_TRUE(second->IsNull());
  // Deleting works the same way.
  TNUXTORParam* third = params.CreateParam(ftUnknown, "code");
  EXPECT_EQ(third->DataType(), ftString);
  // Index 1 is the second parameter, so `second` must not be used after this line. The third then
  // shows its own untyped state.
  params.Delete(1);
  EXPECT_EQ(third->DataType(), ftUnknown);
}

TEST(ParamsTest, NamesAndValuesOfTheList) {
  TComponent owner;
  owner.SetName("Consulta");
  // The owner's name is put in front of the list's error messages, as the checks below expect.
  TNUXTORParams params(&owner);
  params.CreateParam(ftInteger, "A")->SetAsInteger(1);
  params.CreateParam(ftString, "B")->SetAsString("dos");
  EXPECT_EQ(params.ParamByName("a")->AsInteger(), 1);
  EXPECT_EQ(params.FindParam("zz"), nullptr);
  EXPECT_EQ(Error([&] { params.ParamByName("Z"); }), "Consulta: Parameter 'Z' not found");

  EXPECT_EQ(params.ParamValues("B").AsString(), "dos");
  // One name gives the plain value, several give an array in the order asked. Blanks after the
  // semicolon are not part of the name.
  const Variant both = params.ParamValues("A; B");
  ASSERT_TRUE(both.IsArray());
  ASSERT_EQ(both.Items().size(), 2u);
  EXPECT_EQ(both.Items()[0].AsInteger(), 1);
  EXPECT_EQ(both.Items()[1].AsString(), "dos");
  EXPECT_EQ(Error([&] { params.ParamValues("A;Z"); }), "Consulta: Parameter 'Z' not found");

  // Values are matched to names by position, so the array must follow the order of the names.
  params.SetParamValues("A;B", Variant::Array({Variant(int32_t{5}), Variant("cinco")}));
  EXPECT_EQ(params.ParamByName("A")->AsInteger(), 5);
  EXPECT_EQ(params.ParamByName("B")->AsString(), "cinco");
  std::vector<TNUXTORParam*> list;
  // The result follows the order of the names given, not the order of the parameters in the list.
  params.GetParamList(list, "B;A");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->Name(), "B");
}

TEST(ParamsTest, AssignValuesEqualityAndCopies) {
  TNUXTORParams source;
  source.CreateParam(ftInteger, "A")->SetAsInteger(1);
  source.CreateParam(ftString, "Missing")->SetAsString("x");
  TNUXTORParams target;
  target.CreateParam(ftUnknown, "a");
  target.CreateParam(ftUnknown, "B");
  // Matches by name without regard to case and also takes over the source's spelling, so "a"
  // becomes "A". "B" has no counterpart and stays null.
  target.AssignValues(source);
  EXPECT_EQ(target.Item(0)->Name(), "A");
  EXPECT_EQ(target.Items(0)->DataType(), ftInteger);
  EXPECT_EQ(target.Items(0)->AsInteger(), 1);
  EXPECT_TRUE(target.Items(1)->IsNull());

  TNUXTORParams copy;
  copy.Assign(source);
  EXPECT_TRUE(copy.IsEqual(source));
  // The bound flag counts in the comparison, so two lists with the same names, types and values
  // can still differ. The copy is assigned again before each further change so that only one
  // difference is tested at a time.
  copy.Items(0)->SetBound(false);
  EXPECT_FALSE(copy.IsEqual(source));
  copy.Assign(source);
  copy.Item(1)->SetName("missing");  // names compare with their case
  EXPECT_FALSE(copy.IsEqual(source));
  copy.Assign(source);
  copy.Items(0)->SetAsInteger(2);
  EXPECT_FALSE(copy.IsEqual(source));

  // A parameter can live without a list; Assign gives it the name, the value and the bound flag.
  TNUXTORParam single;
  single.Assign(*source.Items(0));
  EXPECT_EQ(single.Name(), "A");
  EXPECT_EQ(single.AsInteger(), 1);
  EXPECT_TRUE(single.Bound());
}

TEST(ParamsTest, FieldsGiveTypeValueAndName) {
  testing::TMemoryDataSet dataset;
  dataset.AddColumn("Codigo", ftFixedChar, 6);
  dataset.AddColumn("Nombre", ftString, 20);
  dataset.AddColumn("Monto", ftCurrency);
  dataset.AddColumn("Notas", ftMemo);
  // The empty text for "Monto" is stored as null, which the currency check below relies on.
  dataset.AddRow({"AB", "Peña", "", "n"});
  dataset.Open();

  TNUXTORParams params;
  TNUXTORParam* p = params.CreateParam(ftUnknown, "X");
  // The field decides everything: the parameter's name "X" and its unknown type are both replaced.
  p->AssignField(*dataset.FieldByName("Codigo"));
  EXPECT_EQ(p->Name(), "Codigo");
  EXPECT_EQ(p->DataType(), ftFixedChar);
  EXPECT_TRUE(p->Bound());

  p->AssignField(*dataset.FieldByName("Nombre"));
  EXPECT_EQ(p->DataType(), ftString);
  EXPECT_EQ(p->AsString(), "Peña");

  // A null value clears but still binds.
  p->AssignField(*dataset.FieldByName("Monto"));
  EXPECT_EQ(p->DataType(), ftCurrency);
  EXPECT_TRUE(p->IsNull());
  EXPECT_TRUE(p->Bound());

  // Type comes from the field but the value from the argument, so the result is "otra" and not the
  // row's own "n".
  p->AssignFieldValue(*dataset.FieldByName("Notas"), Variant("otra"));
  EXPECT_EQ(p->DataType(), ftMemo);
  EXPECT_EQ(p->AsString(), "otra");

  // Fields can be written only while the data set is in edit mode; Cancel at the end drops the
  // changes.
  dataset.Edit();
  params.CreateParam(ftString, "Y")->SetAsString("Núñez");
  params.Items(1)->AssignTo(*dataset.FieldByName("Nombre"));
  EXPECT_EQ(dataset.FieldByName("Nombre")->AsString(), "Núñez");
  params.Items(1)->Clear();
  // A cleared parameter writes null to the field and so replaces the name stored just before.
  params.Items(1)->AssignTo(*dataset.FieldByName("Nombre"));
  EXPECT_TRUE(dataset.FieldByName("Nombre")->IsNull());
  dataset.Cancel();
}

TEST(ParamsTest, StreamsAndFilesCarryTheWindows1252Form) {
  TNUXTORParams params;
  TNUXTORParam* p = params.CreateParam(ftUnknown, "P");
  TMemoryStream stream;
  // The literal is split because "a" is a hex digit and would be taken into the escape before it.
  const std::string ansi = "Compa\xF1\xED" "a";
  stream.WriteBuffer(ansi.data(), static_cast<int64_t>(ansi.size()));
  // The write above left the stream at its end, yet the whole content is loaded, so the load does
  // not start from the current position. The second load further down depends on this too.
  p->LoadFromStream(stream, ftMemo);
  EXPECT_EQ(p->DataType(), ftMemo);
  EXPECT_EQ(p->AsString(), "Compañía");

  TMemoryStream out;
  p->SaveToStream(out);
  EXPECT_EQ(std::string(out.Memory().begin(), out.Memory().end()), ansi);

  // As a BLOB the same bytes are kept as they are, with no conversion to UTF-8.
  p->LoadFromStream(stream, ftBlob);
  EXPECT_EQ(p->AsBlob(), std::vector<uint8_t>(ansi.begin(), ansi.end()));

  kelvo_test::TempDir dir;
  // The euro sign has a place in Windows-1252, so this text survives the trip through the file,
  // unlike the omega below.
  p->SetAsString("línea €");
  p->SaveToFile(dir.File("p.txt"));
  TNUXTORParam loaded;
  loaded.LoadFromFile(dir.File("p.txt"), ftString);
  EXPECT_EQ(loaded.AsString(), "línea €");
  EXPECT_EQ(Error([&] { loaded.LoadFromFile(dir.File("none.txt"), ftString); }),
            "Cannot open file \"" + dir.File("none.txt") + "\"");

  // Setting the text raises nothing; the error comes only when it has to be converted for the
  // stream.
  p->SetAsString("Ω");
  EXPECT_EQ(Error([&] { p->SaveToStream(out); }), "Parameter 'P' holds text that Windows-1252 cannot hold");
}

}  // namespace
}  // namespace nuxtor
