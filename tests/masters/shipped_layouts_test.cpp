// The shipped master-screen layouts and dictionaries, as compiled in: their
// bytes, and every rule the master window and the company set-up rely on,
// checked against the schema registry without building a screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "core/schema/company_installer.h"
#include "core/schema/master_screens_installer.h"
#include "core/schema/schema_registry.h"
#include "core/widgets/new_control.h"
#include "masters/layout_document.h"
#include "masters/layout_properties.h"
#include "masters/screen_builder.h"
#include "masters/shipped_screens.h"
#include "masters/tool_bar_plan.h"

namespace {

// One expected screen. Number gives the layout's name, FMASTER04.SYS for "04", and Table gives the
// dictionary's, Sclientesconfig.tsv for Sclientes.
struct TScreen {
  const char* Number;
  const char* Table;
  int Keys;  // the leaf's images before the exit image
  bool Pages;
  const char* PhonePrefix;  // "" when the screen holds no phones
};

constexpr TScreen kScreens[] = {
    {"00", "Scategoria", 17, false, ""},   {"01", "Sinventario", 20, true, ""},
    {"02", "Sdepositos", 13, false, ""},   {"03", "Sproveedor", 17, true, "P"},
    {"04", "Sclientes", 20, true, "C"},    {"05", "Sautorizados", 9, false, ""},
    {"06", "Starjetas", 13, false, ""},    {"07", "Szonas", 13, false, ""},
    {"08", "Svendedores", 18, true, "V"}, {"09", "Sbancos", 14, false, ""},
    {"10", "Sconceptos", 13, false, ""},   {"11", "Sbeneficiario", 12, false, ""},
    {"80", "SSistema", 12, true, ""},      {"81", "Smoneda", 12, false, ""},
};

// The order matters: these are compared one by one with the first nine user-key lines of every
// layout.
const char* const kStandard[] = {"Anterior", "Siguiente", "Cancelar", "Imprimir", "Búsqueda",
                                 "Incluir",  "Modificar", "Borrar",   "Grabar"};

// Matches the stored name exactly and gives nullptr when there is none. The pointer leads into the
// list passed in, so that list must outlive it.
const TInstallFile* Shipped(const std::vector<TInstallFile>& files, const std::string& name) {
  for (const TInstallFile& file : files)
    if (file.StoredPath == name) return &file;
  return nullptr;
}

// Keys whose rest names a property of the object (the whitelisted setters).
bool NamesProperty(char action) { return std::string_view("123578FJLRKMN6D").find(action) != std::string_view::npos; }

TEST(ShippedLayoutsTest, FourteenLayoutsAndDictionariesAsTheWindowsReadThem) {
  ASSERT_EQ(ShippedMasterLayouts().size(), std::size(kScreens));
  ASSERT_EQ(ShippedMasterDictionaries().size(), std::size(kScreens));
  for (const TScreen& screen : kScreens) {
    const std::string name = std::string("FMASTER") + screen.Number + ".SYS";
    SCOPED_TRACE(name);
    const TInstallFile* file = Shipped(ShippedMasterLayouts(), name);
    ASSERT_NE(file, nullptr);
    const std::string& bytes = file->Bytes;

    // Bytes: Windows-1252 with CR LF only, no byte-order mark.
    ASSERT_GE(bytes.size(), 2u);
    // Searching backwards from position 0 can match only at the very start, so the result is 0
    // exactly when the text opens with the mark.
    EXPECT_NE(bytes.rfind("\xEF\xBB\xBF", 0), 0u);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    // Both directions are checked, an LF without its CR and a CR without its LF, so the two bytes
    // can occur only as a pair.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\n') {
        ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "LF alone at " << i;
      }
      if (bytes[i] == '\r') {
        ASSERT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n') << "CR alone at " << i;
      }
    }
    // 0xC3 opens the UTF-8 form of letters such as ó (C3 B3), which is the single byte F3 in
    // Windows-1252. The same byte is Ã there, so a caption with that letter would fail here too.
    EXPECT_EQ(bytes.find("\xC3"), std::string::npos) << "UTF-8 text in a Windows-1252 file";

    const TSchemaTable* table = FindSchemaTable(screen.Table);
    ASSERT_NE(table, nullptr);
    const TInstallFile* tsv = Shipped(ShippedMasterDictionaries(), std::string(screen.Table) + "config.tsv");
    ASSERT_NE(tsv, nullptr);
    std::vector<TDictionaryRow> rows;
    ASSERT_NO_THROW(rows = DictionaryRows(*table, tsv->Bytes, tsv->StoredPath));
    std::map<std::string, TDictionaryRow> dictionary;
    for (const TDictionaryRow& row : rows) dictionary[row.Campo] = row;

    const TLayoutDocument document = ParseLayout(bytes);
    EXPECT_TRUE(document.Stray.empty());
    // The first character of a key is its action and the rest the property's name, hence the
    // substr(1) here and below.
    for (const TLayoutProperty& property : document.WindowProperties)
      EXPECT_FALSE(TLayoutProperties::Resolve(kLayoutWindow, property.Key.substr(1)).empty()) << property.Key;
    ASSERT_FALSE(document.Objects.empty());
    EXPECT_EQ(document.Objects.front().ClassName, screen.Pages ? "TPageControl" : "TScrollBox");

    // Controls: known classes, bound fields of the table, whitelisted
    // names, labels for the labelled kinds, help contexts 0 … n − 1.
    std::set<std::string> bound;
    std::vector<int> help_contexts;
    for (const TLayoutObject& object : document.Objects) {
      SCOPED_TRACE(object.Name);
      // Containers share one kind whatever their class. For the others the fifth value goes in
      // with the class name, and a result of 0 means the class is unknown.
      int kind = object.Container ? kLayoutContainer
                                  : FindClassName(object.ClassName, object.Values[4] == "1" ? 1 : 0);
      ASSERT_NE(kind, 0) << object.ClassName;
      const std::string field = object.BoundField();
      if (!field.empty()) {
        EXPECT_NE(table->FindField(field), nullptr) << field;
        bound.insert(field);
        // Indexing the map adds an empty row for a field the dictionary does not list; with no
        // lookup file in it, the control keeps the kind of its class.
        const TDictionaryRow& row = dictionary[field];
        // A dictionary row with both a lookup file and a lookup field overrides the class: the
        // control counts as a lookup, and its property names are resolved as such below.
        if (!row.LookupFile.empty() && !row.LookupField.empty()) kind = kControlLookup;
      }
      bool labelled = false;
      for (const TLayoutProperty& property : object.Properties) {
        const char action = property.Key[0];
        if (NamesProperty(action)) {
          EXPECT_FALSE(TLayoutProperties::Resolve(kind, property.Key.substr(1)).empty()) << property.Key;
        }
        if (property.Key == "1HelpContext") help_contexts.push_back(std::stoi(property.Value));
        // An empty label counts as none, and with several label lines the last one decides.
        if (action == '9') labelled = !property.Value.empty();
      }
      if (kind == kControlText || kind == kControlNumber || kind == kControlDate || kind == kControlItems ||
          kind == kControlLookup) {
        EXPECT_TRUE(labelled);
      }
    }
    // Once sorted, each context must equal its own position, which catches gaps and repeats alike:
    // 2, 0, 1 passes, while 0, 2 and 0, 1, 1 fail.
    std::sort(help_contexts.begin(), help_contexts.end());
    for (std::size_t i = 0; i < help_contexts.size(); ++i) ASSERT_EQ(help_contexts[i], static_cast<int>(i));

    // Required fields are bound and editable; the code is an edit as long as
    // its field (an automatic number shows its ten digits).
    for (const TSchemaField& field : table->Fields) {
      // A field that numbers itself needs no control, so only the other required ones must be
      // bound.
      if (!field.Required || field.AutoIncrement()) continue;
      EXPECT_TRUE(bound.contains(field.Name)) << field.Name;
    }
    for (const TLayoutObject& object : document.Objects) {
      if (object.BoundField() != table->Primary) continue;
      EXPECT_EQ(object.ClassName, "TKelvoEdit");
      const auto length = std::find_if(object.Properties.begin(), object.Properties.end(),
                                       [](const TLayoutProperty& p) { return p.Key == "2MaxLength"; });
      ASSERT_NE(length, object.Properties.end());
      const TSchemaField* code = table->FindField(table->Primary);
      EXPECT_EQ(std::stoi(length->Value), code->AutoIncrement() ? 10 : code->Size);
      EXPECT_FALSE(dictionary[table->Primary].Edit);
      EXPECT_TRUE(dictionary[table->Primary].InfoTitle);
    }

    // User keys: as many lines as images before the exit, each written with
    // the number the master window gives it, the standard ones first.
    ASSERT_EQ(document.UserKeys.size(), static_cast<std::size_t>(screen.Keys));
    // The plan counts the exit image too: twenty key lines go with twenty-one images.
    const TToolBarPlan plan(document.UserKeys, screen.Keys + 1);
    for (std::size_t k = 0; k < plan.Buttons.size(); ++k) {
      const TUserKey& key = document.UserKeys[document.UserKeys.size() - 1 - k];
      EXPECT_EQ(key.Number, std::to_string(plan.Buttons[k].Image));
    }
    for (int i = 0; i < 9; ++i) EXPECT_EQ(document.UserKeys[static_cast<std::size_t>(i)].Caption, kStandard[i]);
    EXPECT_TRUE(plan.EnabledGrabar);

    // Phones: each edit's own label line before the next phone.
    if (*screen.PhonePrefix != '\0') {
      // For customers this gives FC_MSGTEXTO, and the loop checks FC_MSGTEXTO1 to FC_MSGTEXTO5.
      const std::string stem = std::string("F") + screen.PhonePrefix + "_MSGTEXTO";
      for (int n = 1; n <= 5; ++n) {
        const std::string phone = stem + std::to_string(n);
        const auto object = std::find_if(document.Objects.begin(), document.Objects.end(),
                                         [&](const TLayoutObject& o) { return o.BoundField() == phone; });
        ASSERT_NE(object, document.Objects.end()) << phone;
        // Searches only the properties of this one phone, so a label line placed after the next
        // phone would belong to that one and leave this one without.
        const auto label = std::find_if(object->Properties.begin(), object->Properties.end(),
                                        [](const TLayoutProperty& p) { return p.Key == "9LabelInfo"; });
        EXPECT_NE(label, object->Properties.end()) << phone;
      }
    }
  }
  // The customer screen's price-history button, byte for byte.
  const std::string& customers = Shipped(ShippedMasterLayouts(), "FMASTER04.SYS")->Bytes;
  // The CR LF on both sides makes this a match of the whole line, and \xF3 is ó in Windows-1252.
  EXPECT_NE(customers.find("\r\n  17=1,0Hist\xF3rico de Precios\r\n"), std::string::npos);
}

TEST(ShippedLayoutsTest, DictionariesGiveEveryFieldARowAndRefuseUnknownFields) {
  const TSchemaTable& clientes = *FindSchemaTable("Sclientes");
  const std::vector<TDictionaryRow> rows =
      DictionaryRows(clientes, Shipped(ShippedMasterDictionaries(), "Sclientesconfig.tsv")->Bytes, "Sclientes");
  // Fields the file leaves out still get a row, so the count equals that of the schema's fields.
  ASSERT_EQ(rows.size(), clientes.Fields.size());
  const auto row = [&](const std::string& field) {
    return *std::find_if(rows.begin(), rows.end(), [&](const TDictionaryRow& r) { return r.Campo == field; });
  };
  EXPECT_EQ(row("FC_CODIGO").Titulo, "Código");
  EXPECT_FALSE(row("FC_CODIGO").Edit);
  EXPECT_TRUE(row("FC_DESCRIPCION").InfoTitle);
  EXPECT_TRUE(row("FC_DESCRIPCION").Edit);
  EXPECT_EQ(row("FC_TOTALVENTA").Titulo, "FC_TOTALVENTA");  // left out: the field's name
  const TDictionaryRow currency = row("FC_MONEDA");
  EXPECT_EQ(currency.LookupFile, "Smoneda");
  EXPECT_EQ(currency.LookupField, "FM_CODE");
  // The order is a list, and its closing semicolon is part of the value.
  EXPECT_EQ(currency.LookupOrder, "FM_DESCRIPCION;");
  EXPECT_EQ(currency.LookupIndex, "FM_KEYDESCRIPCION");
  for (const char* seller : {"FC_VENDEDOR", "FC_COBRADOR"}) {
    EXPECT_EQ(row(seller).LookupFile, "Svendedores");
    EXPECT_EQ(row(seller).LookupField, "FV_CODIGO");
  }
  EXPECT_EQ(row("FC_ZONA").LookupFile, "Szonas");

  // Each text breaks one rule: a field the table lacks, a column that is not known, a value
  // FS_EDIT does not accept, and a line with more values than columns. The error has to name the
  // culprit.
  const struct {
    std::string tsv;
    std::string error;
  } bad[] = {
      {"FS_CAMPO\tFS_TITULO\nFC_NOEXISTE\tX\n", "nombra el campo FC_NOEXISTE, que la tabla Sclientes no tiene"},
      {"FS_CAMPO\tFS_COLOR\n", "nombra la columna FS_COLOR"},
      {"FS_CAMPO\tFS_EDIT\nFC_CODIGO\tsi\n", "el valor \"si\""},
      {"FS_CAMPO\tFS_TITULO\nFC_CODIGO\tA\tB\n", "más valores que columnas"},
  };
  for (const auto& c : bad) {
    try {
      DictionaryRows(clientes, c.tsv, "prueba.tsv");
      // Reached only when the text was accepted. The failure is recorded without leaving the loop,
      // so the remaining cases still run.
      ADD_FAILURE() << c.tsv;
    } catch (const EInstallError& error) {
      EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << error.what();
    }
  }
}

// The prefix goes between FMASTER and the number, and only for screens 00 and 01. Other screens
// keep their name whatever the prefix, and an empty prefix changes nothing.
TEST(ShippedLayoutsTest, TheInventoryPrefixGoesBeforeProductsAndDepartments) {
  EXPECT_EQ(MasterLayoutFileName("FMASTER00.SYS", "B"), "FMASTERB00.SYS");
  EXPECT_EQ(MasterLayoutFileName("FMASTER01.SYS", "B"), "FMASTERB01.SYS");
  EXPECT_EQ(MasterLayoutFileName("FMASTER04.SYS", "B"), "FMASTER04.SYS");
  EXPECT_EQ(MasterLayoutFileName("FMASTER01.SYS", ""), "FMASTER01.SYS");
}

}  // namespace
