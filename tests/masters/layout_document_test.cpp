/*
 * Parses one screen description, held in memory, into sections, objects, properties, item lists
 * and user keys, and checks the result for both line endings. The sample mixes regular lines with
 * irregular ones: spaces inside keys, an object in a section that takes none, a missing final
 * comma, a list item that looks like a property. A second test covers the table of property names
 * allowed for each kind of control and the error raised for a name outside it. The two tests share
 * no state.
 */
#include "masters/layout_document.h"

#include <gtest/gtest.h>

#include <string>

#include "core/system_messages.h"
#include "masters/layout_properties.h"

namespace {

// A small customer screen, written with CR LF; "ó" is byte 0xF3.
const std::string kLayout =
    "[Sombra]\r\n"
    "#Shadow=1\r\n"
    "#Ignorada=2\r\n"
    "[Ventana]\r\n"
    "6Caption = Clientes\r\n"
    "object Plantilla: TScrollBox\r\n"
    "[Objetos]\r\n"
    "object S: TScrollBox\r\n"
    "$HorzScrollBar=900\r\n"
    "object E1: TKelvoEdit, 10, 20, 80, 21, 0, 0, S, EditCode, FC_CODIGO,\r\n"
    "1 Help Context = 5\r\n"
    "9LabelInfo=C\xf3" "digo:\r\n"
    "object E2 : TKelvoEdit, 10, 50, 80, 21, 1, 3, S, , FC_TIPO,\r\n"
    "HItems=(\r\n"
    "  Contado\r\n"
    "Cr\xe9" "dito = 30\r\n"
    ")\r\n"
    "2MaxLength=10\r\n"
    "object E3: TKelvoEdit, 10, 80, 80, 21, 0, 0, S, E3b, FC_ZONA\r\n"
    "object N: TScrollBox, 1,\r\n"
    "[Controles]\r\n"
    "object E4: TKelvoEdit, 1, 1, 1, 1, 0, 0, S, , None,\r\n"
    "[Teclas]\r\n"
    "  17=1,0Hist\xf3rico de Precios\r\n"
    "\r\n"
    "8=0,1Grabar\r\n"
    "[Otra]\r\n"
    "object X: TKelvoEdit, 1, 1, 1, 1, 0, 0, S, X, F,\r\n";

// Drops every CR, so the same sample can be parsed with bare LF line ends.
std::string WithLf(std::string text) {
  std::string out;
  for (char ch : text)
    if (ch != '\r') out += ch;
  return out;
}

// The assertions follow the order of the sample text, so a change to kLayout shifts the counts and
// indexes used here.
TEST(LayoutDocumentTest, SectionsObjectsPropertiesListsAndUserKeys) {
  for (const std::string& bytes : {kLayout, WithLf(kLayout)}) {
    const TLayoutDocument document = ParseLayout(bytes);
    ASSERT_TRUE(document.Shadow.has_value());
    EXPECT_EQ(document.Shadow->Key, "#Shadow");
    // The Plantilla object line inside [Ventana] yields neither a window property nor an object.
    ASSERT_EQ(document.WindowProperties.size(), 1u);
    EXPECT_EQ(document.WindowProperties[0].Key, "6Caption");
    EXPECT_EQ(document.WindowProperties[0].Value, "Clientes");

    // S, E1, E2, E3 and N come from [Objetos] and E4 from [Controles], appended to the same list.
    // Plantilla in [Ventana] and X in [Otra] are left out.
    ASSERT_EQ(document.Objects.size(), 6u);
    const TLayoutObject& box = document.Objects[0];
    EXPECT_TRUE(box.Container);
    EXPECT_EQ(box.ClassName, "TScrollBox");
    EXPECT_EQ(box.Properties[0].Key, "$HorzScrollBar");

    const TLayoutObject& code = document.Objects[1];
    EXPECT_FALSE(code.Container);
    EXPECT_EQ(code.Name, "E1");
    EXPECT_EQ(code.ComponentName(), "EditCode");  // position 8 wins
    // Values starts after the class name: index 0 is 10 and index 3 is 21. The eighth value
    // renames the component and the ninth is the bound field.
    EXPECT_EQ(code.Values[0], "10");
    EXPECT_EQ(code.Values[3], "21");
    EXPECT_EQ(code.BoundField(), "FC_CODIGO");
    ASSERT_EQ(code.Properties.size(), 2u);
    // Spaces inside a key are removed, so "1 Help Context" becomes "1HelpContext", while the
    // leading digit stays part of the key.
    EXPECT_EQ(code.Properties[0].Key, "1HelpContext");
    EXPECT_EQ(code.Properties[0].Value, "5");
    // The single byte F3 of the file comes out as the "ó" of this source. In kLayout the literal
    // is broken after \xf3 because the d of "digo" would otherwise be read as another hex digit.
    EXPECT_EQ(code.Properties[1].Value, "Código:");

    // The list's lines are items, never properties, even one with '='.
    const TLayoutObject& kind = document.Objects[2];
    // The eighth value of E2 is empty, so the object's own name is used.
    EXPECT_EQ(kind.ComponentName(), "E2");
    ASSERT_EQ(kind.Properties.size(), 2u);
    // Items lose their leading spaces, and the line ")" ends the list, so 2MaxLength after it is a
    // property again.
    EXPECT_EQ(kind.Properties[0].Items, (std::vector<std::string>{"Contado", "Crédito = 30"}));
    EXPECT_EQ(kind.Properties[1].Key, "2MaxLength");

    // Without the final comma the field is not read: the control is unbound.
    EXPECT_EQ(document.Objects[3].ComponentName(), "E3b");
    EXPECT_EQ(document.Objects[3].BoundField(), "");
    // A scroll box line with values is no container.
    EXPECT_FALSE(document.Objects[4].Container);
    EXPECT_EQ(document.Objects[4].Values[0], "1");
    // E4 does have its final comma, but the word None in the field position also means unbound.
    EXPECT_EQ(document.Objects[5].BoundField(), "");

    ASSERT_TRUE(document.HasUserKeys);
    ASSERT_EQ(document.UserKeys.size(), 2u);  // the blank line is skipped
    // In "17=1,0Histórico de Precios" the number stands before the equals sign, one character on
    // each side of the comma, and the caption follows the second character with no separator.
    // Leading spaces are ignored.
    EXPECT_EQ(document.UserKeys[0].Number, "17");
    EXPECT_EQ(document.UserKeys[0].V, '1');
    EXPECT_EQ(document.UserKeys[0].C, '0');
    EXPECT_EQ(document.UserKeys[0].Caption, "Histórico de Precios");
    EXPECT_EQ(document.UserKeys[1].Caption, "Grabar");
  }
}

// Names match in any letter case and come back in their listed spelling: "COLUMNS" gives
// "Columns". A name is accepted per kind, so Columns is found for 5 but not for 1, and an unknown
// name gives an empty string instead of an error.
TEST(LayoutPropertiesTest, OnlyWhitelistedNamesOfTheKind) {
  struct Case {
    int kind;
    const char* name;
    const char* expected;
  };
  for (const Case& c : {Case{1, "maxlength", "MaxLength"}, Case{5, "COLUMNS", "Columns"}, Case{1, "Columns", ""},
                        Case{8, "Angle", "Angle"}, Case{2, "Angle", ""}, Case{0, "Caption", "Caption"},
                        Case{1, "Widht", ""}, Case{1, "OnClick", ""}, Case{11, "Width", "Width"}})
    EXPECT_EQ(TLayoutProperties::Resolve(c.kind, c.name), c.expected) << c.kind << " " << c.name;
  try {
    // Require is the strict form: where Resolve returns an empty string, it throws, with the given
    // title at the start of the message.
    TLayoutProperties::Require("Archivo de Clientes", 1, "Widht");
    // Reached only if nothing was thrown; without it a silent Require would pass.
    FAIL();
  } catch (const DebugMessages& error) {
    EXPECT_STREQ(error.what(), "Archivo de Clientes : 2");
  }
}

}  // namespace
