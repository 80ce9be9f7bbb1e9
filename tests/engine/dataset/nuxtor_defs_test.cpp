/*
 * Tests the engine's field and index definition collections, the decoding of stored field
 * definitions, and the tables that map field types to their stored codes. The collection tests run
 * either over DefsTable, a small dataset that counts refresh requests, or over a null dataset;
 * with DefsTable the expected error texts start with its name. Failures are compared as text
 * through ErrorOf, so a test checks both that an error came and what it says. The decoding tests
 * need no dataset and read the results of DecodeFieldDefinition from variables passed to it.
 */
#include "engine/dataset/nuxtor_defs.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/dataset/component.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/field_definition.h"

namespace nuxtor {
namespace {

// Gives the message of the EDatabaseError that the action throws, or an empty text when it throws
// nothing, so a missing error fails the comparison as a wrong one does. Exceptions of other types
// pass through and fail the test.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EDatabaseError& error) {
    return error.what();
  }
  return "";
}

// A table as far as its definitions see it: a name, its own field
// definitions and index definitions that it refills on request.
class DefsTable : public TDefsDataSet {
 public:
  // This name is the "Clientes: " prefix in the error texts expected below.
  DefsTable() { component.SetName("Clientes"); }
  const TComponent* DataSetComponent() const override { return &component; }
  TFieldDefs& FieldDefs() override { return field_defs; }
  // Counts and fills in nothing, so a test can tell whether a second request reached the dataset
  // at all.
  void InitFieldDefs() override { ++field_refills; }
  void UpdateIndexDefs() override {
    ++index_refills;
    // Most tests leave refill unset, and calling an empty std::function would throw
    // std::bad_function_call.
    if (refill) refill();
  }

  TComponent component;
  // Receives the dataset while it is still being built: members are initialized in declaration
  // order, so component already exists here, but the counters and refill do not.
  TFieldDefs field_defs{this};
  int field_refills = 0;
  int index_refills = 0;
  std::function<void()> refill;
};

TEST(FieldDefs, AddSetsTheSizeAfterTheType) {
  DefsTable table;
  TNUXTORFieldDefs defs(&table);
  TNUXTORFieldDef* tipo = defs.Add("FX_TIPO", ftString, 10);
  EXPECT_EQ(tipo->Size(), 10);
  EXPECT_EQ(tipo->FieldNo(), 1);
  // Without a size argument the result is 0, although ftString has a default of 20 in TypeSizes:
  // the size is set after the type and replaces that default.
  TNUXTORFieldDef* nombre = defs.Add("FX_NOMBRE", ftString);
  EXPECT_EQ(nombre->Size(), 0) << "not the type's default size";
  EXPECT_EQ(nombre->FieldNo(), 2);
  // An explicit field number is kept as given, even when it leaves a gap: the list now holds 1, 2
  // and 7.
  TNUXTORFieldDef* saldo = defs.Add(7, "FX_SALDO", ftCurrency, 0, true, "0", "-1000", "1000", "Saldo en Bs.",
                                    fcUpperCase, 0);
  EXPECT_EQ(saldo->FieldNo(), 7);
  EXPECT_TRUE(saldo->Required());
  EXPECT_EQ(saldo->MinValue() + "|" + saldo->MaxValue() + "|" + saldo->DefaultValue(), "-1000|1000|0");
  EXPECT_EQ(saldo->Description(), "Saldo en Bs.");
  EXPECT_EQ(saldo->CharCase(), fcUpperCase);
  EXPECT_NO_THROW(tipo->SetSize(0));

  // Position and number are independent. The numbers in use are 1, 2 and 7, so this definition
  // becomes 8 while standing first in the list.
  TNUXTORFieldDef* codigo = defs.Insert(0, "FX_CODIGO", ftInteger);
  EXPECT_EQ(defs.Items(0), codigo);
  EXPECT_EQ(codigo->FieldNo(), 8);  // above every number in use, whatever its place
  // Names are looked up without regard to case.
  EXPECT_EQ(defs.Find("fx_saldo"), saldo);
  EXPECT_EQ(ErrorOf([&] { defs.Find("FX_OTRO"); }), "Clientes: Field 'FX_OTRO' not found");
  EXPECT_EQ(ErrorOf([&] { defs.Add("", ftInteger); }), "Clientes: Field name missing");

  // The setter rule: the type brings its default size.
  TNUXTORFieldDef* guid = defs.AddFieldDef();
  // AddFieldDef was given no type or size, so the 38 can only come from this setter.
  guid->SetDataType(ftGuid);
  EXPECT_EQ(guid->Size(), 38);
}

TEST(FieldDefs, ABadSizeLeavesNoDefinition) {
  TNUXTORFieldDefs defs(nullptr);
  // 600 is above the string limit of 512. 65537 would become 1, a valid size, if it were cut to 16
  // bits before the check. The others are a negative size, a BCD size above 32, and sizes for two
  // types that take none.
  struct Case {
    TFieldType type;
    int32_t size;
  } bad[] = {{ftString, 600}, {ftString, 65537}, {ftBytes, -1}, {ftBCD, 33}, {ftInteger, 4}, {ftMemo, 1}};
  for (const Case& c : bad) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(ErrorOf([&] { defs.Add("X", c.type, c.size); }), "Invalid field size");
    EXPECT_EQ(ErrorOf([&] { defs.Insert(0, "X", c.type, c.size); }), "Invalid field size");
    // Checked after both calls in every round, so a half-built definition left behind by either
    // Add or Insert would show.
    EXPECT_EQ(defs.Count(), 0);
  }
  // The accepted edges: 512 is the largest string size, and BCD runs from 0 to 32 inclusive.
  for (const Case& good : {Case{ftString, 512}, Case{ftVarBytes, 1}, Case{ftBCD, 0}, Case{ftBCD, 32}}) {
    EXPECT_NO_THROW(CheckTypeSize(good.type, good.size));
  }
  // The setter stores first, then checks.
  TNUXTORFieldDef* def = defs.Add("X", ftString, 5);
  // Catching the error does not bring back the earlier size of 5; a caller that wants it must set
  // it again.
  EXPECT_EQ(ErrorOf([&] { def->SetSize(513); }), "Invalid field size");
  EXPECT_EQ(def->Size(), 513);
  // The full constructor checks before it stores anything.
  EXPECT_EQ(ErrorOf([] { TNUXTORFieldDef(nullptr, "X", ftFixedChar, 0, false, "", "", "", "", fcNoChange, 0, 1); }),
            "Invalid field size");
}

TEST(FieldDefs, AssignBetweenPlatformAndEngineDefinitions) {
  TNUXTORFieldDefs defs(nullptr);
  TNUXTORFieldDef* source = defs.Add(3, "FX_NOTA", ftMemo, 0, true, "", "", "", "Nota", fcLowerCase, 6);
  TFieldDef platform;
  source->AssignTo(platform);
  EXPECT_EQ(platform.Name(), "FX_NOTA");
  EXPECT_EQ(platform.FieldNo(), 3);
  EXPECT_EQ(platform.DataType(), ftMemo);
  EXPECT_TRUE(platform.Required());

  TNUXTORFieldDef* copy = defs.AddFieldDef();
  // Between two engine definitions the attributes that only the engine knows, such as compression,
  // are copied too.
  copy->Assign(*source);
  EXPECT_EQ(copy->Description(), "Nota");
  EXPECT_EQ(copy->CharCase(), fcLowerCase);
  EXPECT_EQ(copy->Compression(), 6);

  // Reuses the platform definition filled from the memo, so the checks below also show what did
  // not travel through it: the description "Nota" is gone.
  platform.SetName("FX_OTRO");
  platform.SetDataType(ftString);
  TNUXTORFieldDef* from_platform = defs.AddFieldDef();
  from_platform->Assign(platform);
  EXPECT_EQ(from_platform->Name(), "FX_OTRO");
  // No size was set anywhere on this path; 20 is the default of ftString.
  EXPECT_EQ(from_platform->Size(), 20);
  EXPECT_EQ(from_platform->Description(), "");

  // An index definition is a valid object of the wrong kind, and the error names both classes.
  TIndexDef index;
  EXPECT_EQ(ErrorOf([&] { copy->Assign(index); }), "Cannot assign a TIndexDef to a TNUXTORFieldDef");
}

TEST(FieldDefs, ChangesSignalOnceBetweenBeginAndEndUpdate) {
  TNUXTORFieldDefs defs(nullptr);
  int signals = 0;
  // The handler runs on each signal of the collection, so the counter tells a grouped change from
  // separate ones.
  defs.OnUpdate = [&](TDefCollection&) { ++signals; };
  defs.Add("A", ftString, 10);
  EXPECT_EQ(signals, 1) << "Add sets eleven values inside one update";
  // A setter called outside any update signals by itself, which takes the count from 1 to 2.
  defs.Items(0)->SetDescription("x");
  EXPECT_EQ(signals, 2);
}

TEST(FieldDefs, UpdateGoesThroughTheDatasetsOwnDefinitions) {
  DefsTable table;
  TNUXTORFieldDefs defs(&table);
  defs.Update();
  EXPECT_EQ(table.field_refills, 1);
  EXPECT_TRUE(defs.Updated());
  // The collection is already marked as updated, so this call must not reach the dataset again.
  defs.Update();
  EXPECT_EQ(table.field_refills, 1);
}

TEST(DecodeFieldDefinition, TypesAndSizes) {
  // Type and subtype together choose the field type. The size comes from the length for strings
  // and bytes, from the decimals for BCD, and is 0 otherwise: {8, 0, 20, 4} gives ftBCD with size
  // 4 and ignores the 20. An unlisted subtype falls back, as 3/40 does to ftBlob, and an unknown
  // type gives ftUnknown with size 0 even if a length is stored.
  struct Case {
    uint8_t type, subtype;
    uint16_t length;
    uint8_t decimals;
    TFieldType expected;
    int32_t size;
  } cases[] = {
      {1, 0, 30, 0, ftString, 30},    {1, 31, 12, 0, ftFixedChar, 12}, {1, 50, 38, 0, ftGuid, 38},
      {9, 0, 8, 0, ftBytes, 8},       {15, 0, 100, 0, ftVarBytes, 100}, {6, 0, 0, 0, ftInteger, 0},
      {6, 29, 0, 0, ftAutoInc, 0},    {7, 0, 0, 2, ftFloat, 0},        {7, 21, 0, 4, ftCurrency, 0},
      {8, 0, 20, 4, ftBCD, 4},        {3, 0, 0, 0, ftBlob, 0},         {3, 22, 0, 0, ftMemo, 0},
      {3, 26, 0, 0, ftGraphic, 0},    {3, 40, 0, 0, ftBlob, 0},        {3, 33, 0, 0, ftMemo, 0},
      {13, 0, 0, 0, ftInteger, 0},    {19, 0, 0, 0, ftLargeint, 0},    {23, 0, 0, 0, ftDataSet, 0},
      {24, 0, 0, 0, ftUnknown, 0},    {255, 0, 9, 0, ftUnknown, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.subtype));
    TFieldDefinition definition;
    definition.FieldNum = 4;
    // The literal is split because a hex escape takes every hex digit that follows, and "a" is
    // one. The stored bytes F1 and ED are single-byte characters that must come out as the
    // accented letters of the expected name.
    definition.FieldName = "Compa\xF1\xED" "a";
    definition.DataType = c.type;
    definition.SubType = c.subtype;
    definition.Length = c.length;
    definition.Decimals = c.decimals;
    definition.Required = true;
    definition.Default = std::string("S\xED");  // moved in: g++ 12 reads a copied literal as unset
    definition.CharCase = 2;
    definition.Compression = 5;
    // The outputs start with values that no case expects, such as -1 for the size and ftVariant
    // for the type, so one that is left unwritten fails its check.
    int32_t field_no = 0, size = -1;
    std::string name, default_value, min_value, max_value, description;
    TFieldType type = ftVariant;
    bool required = false;
    TFieldCharCase char_case = fcNoChange;
    uint8_t compression = 0;
    DecodeFieldDefinition(definition, field_no, name, type, size, required, default_value, min_value, max_value,
                          description, char_case, compression);
    EXPECT_EQ(type, c.expected);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(field_no, 4);
    EXPECT_EQ(name, "Compañía");
    EXPECT_EQ(default_value, "Sí");
    EXPECT_TRUE(required);
    EXPECT_EQ(char_case, fcUpperCase);
    EXPECT_EQ(compression, 5);
  }
}

TEST(TypeMaps, EncodeEveryTypeTheWayDecodingReadsIt) {
  EXPECT_EQ(FldTypeMap[ftFixedChar], 1);
  EXPECT_EQ(FldSubTypeMap[ftFixedChar], 31);
  EXPECT_EQ(FldTypeMap[ftAutoInc], 6);
  EXPECT_EQ(FldSubTypeMap[ftAutoInc], 29);
  EXPECT_EQ(FldTypeMap[ftCurrency], 7);
  EXPECT_EQ(FldSubTypeMap[ftCurrency], 21);
  EXPECT_EQ(FldTypeMap[ftGraphic], 3);
  EXPECT_EQ(FldSubTypeMap[ftGraphic], 26);
  EXPECT_EQ(FldTypeMap[ftGuid], 1);
  EXPECT_EQ(FldSubTypeMap[ftGuid], 50);
  EXPECT_EQ(FldTypeMap[ftCursor], 17);
  EXPECT_EQ(FldTypeMap[ftVariant], 0);
  EXPECT_EQ(FldTypeMap[ftFMTBcd], 0);
  // Every type the engine stores comes back as itself through the decoder.
  for (int t = ftUnknown + 1; t < kFieldTypeCount; ++t) {
    const auto type = static_cast<TFieldType>(t);
    const uint8_t engine_type = FldTypeMap[type];
    // Type 0 marks field types without a stored form, such as ftVariant, and 17 is the code of
    // ftCursor. These, ftWideString and ftWord are left out of the round trip.
    if (engine_type == 0 || engine_type == 17 || type == ftWideString || type == ftWord) continue;
    TFieldDefinition definition;
    definition.DataType = engine_type;
    definition.SubType = static_cast<uint8_t>(FldSubTypeMap[type]);
    definition.Length = 10;
    int32_t field_no = 0, size = 0;
    // Holds the name, default, minimum, maximum and description, which the decoder must be given
    // room for but which this test does not read.
    std::string texts[5];
    TFieldType decoded = ftUnknown;
    bool required = false;
    TFieldCharCase char_case = fcNoChange;
    uint8_t compression = 0;
    DecodeFieldDefinition(definition, field_no, texts[0], decoded, size, required, texts[1], texts[2], texts[3],
                          texts[4], char_case, compression);
    // Types stored as 3 with subtype 0 share one code, which decodes to ftBlob, so they cannot
    // come back as themselves.
    const bool blob_family = engine_type == 3 && FldSubTypeMap[type] == 0;
    if (!blob_family && type != ftFmtMemo && type != ftLargeint) {
      EXPECT_EQ(decoded, type) << t;
    }
  }
  EXPECT_EQ(TypeSizes[ftString], 20);
  EXPECT_EQ(TypeSizes[ftBCD], 4);
  EXPECT_EQ(TypeSizes[ftArray], 10);
  EXPECT_EQ(TypeSizes[ftInteger], 0);
}

TEST(IndexDefs, SetterRulesAndDisplayName) {
  DefsTable table;
  TNUXTORIndexDefs defs(&table);
  // An index without a name is shown as "<Primary>", while its stored name stays empty.
  TNUXTORIndexDef* primary = defs.Add("", "FX_CODIGO", {ixPrimary, ixUnique});
  EXPECT_EQ(primary->GetDisplayName(), "<Primary>");
  TNUXTORIndexDef* by_date = defs.Add("PorFecha", "FX_FECHA;FX_NUMERO", {}, "FX_FECHA", icFull, true);
  EXPECT_TRUE(by_date->Options().Contains(ixDescending)) << "descending fields make the index descending";
  EXPECT_EQ(by_date->DescFields(), "FX_FECHA");
  EXPECT_EQ(by_date->Compression(), icFull);
  EXPECT_TRUE(by_date->NoKeyStatistics());
  EXPECT_EQ(by_date->GetDisplayName(), "PorFecha");

  // Descending without a list of descending fields means all of them, so the setter copies "A;B"
  // into the list.
  TNUXTORIndexDef* all_desc = defs.Add("Todo", "A;B", {ixDescending});
  EXPECT_EQ(all_desc->DescFields(), "A;B");

  // With ixExpression the second argument is taken as the expression, and the field list stays
  // empty.
  TNUXTORIndexDef* expression = defs.Add("Expr", "UPPER(FX_NOMBRE)", {ixExpression});
  EXPECT_EQ(expression->Fields(), "");
  EXPECT_EQ(expression->FieldExpression(), "UPPER(FX_NOMBRE)");
  expression->SetFields("UPPER(FX_NOMBRE)");
  EXPECT_FALSE(expression->Options().Contains(ixExpression)) << "fields end an expression index";
  EXPECT_EQ(expression->Fields(), "UPPER(FX_NOMBRE)");

  // The constructor stores what it is given, without the setters' rules.
  const TNUXTORIndexDef direct(nullptr, "Directo", "A;B", {ixDescending}, "", icTrailingByte, false);
  EXPECT_EQ(direct.DescFields(), "");
  EXPECT_EQ(direct.Compression(), icTrailingByte);

  EXPECT_EQ(ErrorOf([&] { defs.Add("porfecha", "X", {}); }), "Clientes: Duplicate index name 'porfecha'");
  // Index names are compared without regard to case. The refused one leaves nothing behind, so the
  // four added before it remain.
  EXPECT_EQ(defs.Count(), 4);
  EXPECT_EQ(defs.Find("PORFECHA"), by_date);
  EXPECT_EQ(ErrorOf([&] { defs.Find("Otro"); }), "Clientes: Index 'Otro' not found");

  // Goes through the platform's own index definition, which carries the fields and the descending
  // fields but neither the compression nor the statistics flag. The copy therefore has icNone and
  // false instead of icFull and true.
  TIndexDef platform;
  by_date->AssignTo(platform);
  TNUXTORIndexDef* copy = defs.AddIndexDef();
  copy->Assign(platform);
  EXPECT_EQ(copy->Fields(), "FX_FECHA;FX_NUMERO");
  EXPECT_EQ(copy->DescFields(), "FX_FECHA");
  EXPECT_EQ(copy->Compression(), icNone);
  EXPECT_FALSE(copy->NoKeyStatistics());
}

TEST(IndexDefs, GetIndexForFields) {
  DefsTable table;
  TNUXTORIndexDefs defs(&table);
  // Has exactly the field searched for, but is descending, so the search passes over it.
  defs.Add("Desc", "FX_NOMBRE", {ixDescending});
  defs.Add("Largo", "FX_NOMBRE;FX_CODIGO", {});
  // Starts with the same letters as FX_NOMBRE but names a different field.
  defs.Add("Prefijo", "FX_NOMBREX", {});
  defs.Add("SinCaso", "FX_NOMBRE;FX_ZONA", {ixCaseInsensitive});
  defs.Add("Expr", "FX_NOMBRE", {ixExpression});

  // No index on just the field: one that leads with it serves.
  EXPECT_EQ(defs.GetIndexForFields("fx_nombre", false)->Name(), "Largo");
  // The second argument asks for a case-insensitive index, so Largo no longer qualifies.
  EXPECT_EQ(defs.GetIndexForFields("FX_NOMBRE", true)->Name(), "SinCaso");
  // FX_CODIGO is in Largo, but second: an index serves only through its leading fields. This
  // search answers null, while FindIndexForFields throws.
  EXPECT_EQ(defs.GetIndexForFields("FX_CODIGO", false), nullptr);
  // An exact list wins over an earlier index that merely starts with it.
  defs.Add("Exacto", "FX_NOMBRE", {});
  EXPECT_EQ(defs.GetIndexForFields("FX_NOMBRE", false)->Name(), "Exacto");
  EXPECT_EQ(ErrorOf([&] { defs.FindIndexForFields("FX_ZONA"); }), "Clientes: No index for fields 'FX_ZONA'");

  // The search refreshes stale definitions through the dataset first.
  EXPECT_EQ(table.index_refills, 1);
  // Zona exists only once the refill has run, so finding it proves that the refresh comes before
  // the search.
  table.refill = [&] { defs.Add("Zona", "FX_ZONA", {}); };
  defs.SetUpdated(false);
  EXPECT_EQ(defs.FindIndexForFields("FX_ZONA")->Name(), "Zona");
  EXPECT_EQ(table.index_refills, 2);
}

}  // namespace
}  // namespace nuxtor
