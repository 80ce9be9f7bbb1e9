// The collector file's reading: the layout's fields, the number
// conversion, the merge by key, the 32,000-entry limit, the settings file
// byte for byte, and damaged files refused whole with the line named.
#include "documents/worksheets/collector_import.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

#include "core/path_mapper.h"
#include "core/settings.h"

namespace {

// Products by code and by reference; associated codes.
class FakeCatalog : public ICollectorCatalog {
 public:
  std::map<std::string, TCollectorProduct> by_code, by_reference;
  std::map<std::string, std::pair<std::string, std::string>> associated;
  // Counts the lookups made by reference, so a test can tell a remembered answer from a repeated
  // question.
  int reference_lookups = 0;
  // The maps compare keys exactly, so "p0001" does not find "P0001" here. An unknown key gives
  // nullopt, and a known one gives a copy of the stored product.
  std::optional<TCollectorProduct> FindProduct(const std::string& key, bool reference) override {
    if (reference) ++reference_lookups;
    const auto& map = reference ? by_reference : by_code;
    const auto found = map.find(key);
    if (found == map.end()) return std::nullopt;
    return found->second;
  }
  // On an unknown code both output strings are left as the caller passed them.
  bool FindAssociated(const std::string& code, std::string& product, std::string& lot) override {
    const auto found = associated.find(code);
    if (found == associated.end()) return false;
    product = found->second.first;
    lot = found->second.second;
    return true;
  }
};

// The layout most tests start from: code, quantity, lot and size, each ending at the separator.
// "ABC;5;L1;M" reads as ABC, 5, L1, M. The serial and the decimal settings keep their defaults.
TCollectorSettings Variable(const char* separator = ";") {
  TCollectorSettings s;
  s.LongSeparador = 1;
  s.Separador = separator;
  s.CampoCodigo = 0;
  s.CampoCantidad = 1;
  s.CampoLote = 1;
  s.CampoTalla = 1;
  return s;
}

Currency C(const char* text) { return Currency::Parse(text); }

struct LineCase {
  const char* name;
  TCollectorSettings settings;
  const char* line;
  const char* code;
  const char* quantity;
  const char* lot;
  const char* size;
};

TEST(CollectorImportTest, OneLineByItsLayout) {
  TCollectorSettings fixed;
  fixed.LongSeparador = 0;
  fixed.Separador = "";
  fixed.CampoCodigo = 6;
  // The setting is one more than the length. In "123456789" the code takes six characters and the
  // quantity gets the remaining "789", which is accepted although it is shorter than four.
  fixed.CampoCantidad = 5;  // fixed length 4
  TCollectorSettings implied = Variable();
  implied.SeparadorDecimal = 0;
  // With two implied decimals the digits "1250" are read as 12.50.
  implied.Decimales = 2;
  TCollectorSettings uncounted = Variable();
  // Zero takes the quantity out of the line. In "P1;L1" the second field is therefore the lot, and
  // the line counts as 1.
  uncounted.CampoCantidad = 0;
  TCollectorSettings comma = Variable();
  comma.SeparadorDecimal = 2;
  TCollectorSettings fixed_lot = Variable();
  fixed_lot.CampoLote = 4;  // three characters, trimmed
  fixed_lot.CampoTalla = 0;
  const LineCase cases[] = {
      {"all variable", Variable(), "ABC;5;L1;M", "ABC", "5", "L1", "M"},
      {"fixed code and quantity", fixed, "123456789", "123456", "789", "", ""},
      {"implied decimals", implied, "P1;1250", "P1", "12.5", "", ""},
      {"implied decimals drop the sign", implied, "P1;-1250", "P1", "12.5", "", ""},
      {"quantity not included", uncounted, "P1;L1", "P1", "1", "L1", ""},
      {"tab by #9", Variable("#9"), "P1\t3\tA\tB", "P1", "3", "A", "B"},
      {"decimal comma", comma, "P1;2,5", "P1", "2.5", "", ""},
      {"unreadable number is 0", Variable(), "P1;abc", "P1", "0", "", ""},
      {"variable lot untrimmed, fixed trimmed", fixed_lot, "P1;2; X ", "P1", "2", "X", ""},
      {"missing trailing fields", Variable(), "P1", "P1", "0", "", ""},
  };
  for (const LineCase& c : cases) {
    // With no catalog the lines are still read, but nothing fills in the real code or the name,
    // which the last check of the loop relies on.
    TCollectorImport import(c.settings, nullptr);
    ASSERT_EQ(import.ReadBytes(c.line, "F"), 1) << c.name;
    const TNodoImportacion& e = import.Entries()[0];
    EXPECT_EQ(e.Codigo, c.code) << c.name;
    EXPECT_EQ(e.Ctd, C(c.quantity)) << c.name;
    EXPECT_EQ(e.LoteColor, c.lot) << c.name;
    EXPECT_EQ(e.Talla, c.size) << c.name;
    EXPECT_TRUE(e.RealCode.empty() && e.Name.empty()) << c.name;
  }
}

// Seven input lines become three entries. 8 and 2 add up to 10 under P0001, lots "l1" and "L1" add
// up to 2, and ZZZ stays alone. The blank line and ";4" leave no trace.
TEST(CollectorImportTest, EntriesMergeByKeyWithoutRegardToCase) {
  FakeCatalog catalog;
  catalog.by_code["P0001"] = {"P0001", "Aspirina", 0, false, C("3.25")};
  TCollectorSettings s = Variable();
  s.CampoSerial = 1;
  TCollectorImport import(s, &catalog);
  import.ReadBytes("P0001;8;;;AB1\r\np0001;2;;;AB2\r\n\r\n;4\r\nP0001;1;l1\r\nP0001;1;L1\r\nZZZ;4\r\n", "F");
  ASSERT_EQ(import.Entries().size(), 3u);
  const TNodoImportacion& first = import.Entries()[0];
  EXPECT_EQ(first.Codigo, "P0001");
  EXPECT_EQ(first.RealCode, "P0001");
  EXPECT_EQ(first.Name, "Aspirina");
  EXPECT_EQ(first.Ctd, C("10"));
  EXPECT_EQ(first.CostoPromedio, C("3.25"));
  EXPECT_TRUE(first.ManejaExistencia);
  // Merging adds up the quantity but keeps the serial of the first line; AB2 survives in the
  // serial list alone.
  EXPECT_EQ(first.Serial, "AB1");
  EXPECT_EQ(import.Entries()[1].Ctd, C("2"));
  // The merged entry keeps the spelling met first, "l1", and the list text joins code and lot with
  // nothing between them.
  EXPECT_EQ(import.Entries()[1].ListText(), "P0001l1");
  EXPECT_TRUE(import.Entries()[2].Name.empty());
  // One serial node per accepted line (the blank and code-less lines are
  // not), pointing at its entry.
  ASSERT_EQ(import.Seriales().size(), 5u);
  EXPECT_EQ(import.Seriales()[1].NSerial, "AB2");
  EXPECT_EQ(import.Seriales()[1].NLinea, 0);
  EXPECT_EQ(import.Seriales()[3].NLinea, 1);
}

TEST(CollectorImportTest, KeyKindsReferenceAndAssociatedCode) {
  FakeCatalog catalog;
  const TCollectorProduct product{"P0002", "Jarabe", 3, true, C("7")};
  catalog.by_code["P0002"] = product;
  catalog.by_reference["REF-9"] = product;
  catalog.associated["7591"] = {"P0002", "L5"};
  TCollectorSettings by_reference = Variable();
  by_reference.TipoClave = 1;
  // Lot and size are left out of the line, so "REF-9;1" is complete with two fields.
  by_reference.CampoLote = 0;
  by_reference.CampoTalla = 0;
  TCollectorImport import(by_reference, &catalog);
  import.ReadBytes("REF-9;1\nREF-9;2\nREF-9;3\n", "F");
  ASSERT_EQ(import.Entries().size(), 1u);
  // The entry carries the product's code, not the reference that was read.
  EXPECT_EQ(import.Entries()[0].Codigo, "P0002");
  EXPECT_EQ(import.Entries()[0].Ctd, C("6"));
  EXPECT_TRUE(import.Entries()[0].UsaSeriales);
  EXPECT_EQ(catalog.reference_lookups, 1);  // kept per reference

  TCollectorSettings associated = by_reference;
  // Key kind 2 reads an associated code, which brings its product and its lot: 7591 stands for
  // P0002 with lot L5, although the line names no lot.
  associated.TipoClave = 2;
  TCollectorImport by_code(associated, &catalog);
  by_code.ReadBytes("7591;2\n7591;1\n0000;1\n0000;1\n", "F");
  ASSERT_EQ(by_code.Entries().size(), 2u);
  EXPECT_EQ(by_code.Entries()[0].RealCode, "P0002");
  EXPECT_EQ(by_code.Entries()[0].LoteColor, "L5");
  EXPECT_EQ(by_code.Entries()[0].Ctd, C("3"));
  // An unknown associated code is one failed entry.
  EXPECT_EQ(by_code.Entries()[1].Codigo, "0000");
  EXPECT_TRUE(by_code.Entries()[1].RealCode.empty());
}

TEST(CollectorImportTest, The32001stDistinctEntryStopsTheReading) {
  std::string file;
  // Fills the list exactly to the limit with distinct codes, each counted as 1.
  for (int i = 0; i < TCollectorImport::kMaxItems; ++i) file += "C" + std::to_string(i) + ";1\n";
  // C5 still merges when the list is full, giving 1 + 4 = 5. NEW would need one more entry and
  // ends the reading, so the C6 line after it is not added.
  file += "C5;4\nNEW;1\nC6;4\n";
  TCollectorSettings s = Variable();
  TCollectorImport import(s, nullptr);
  EXPECT_EQ(import.ReadBytes(file, "F"), TCollectorImport::kMaxItems);
  EXPECT_TRUE(import.LimitReached());
  EXPECT_EQ(import.Entries()[5].Ctd, C("5"));  // merged before the limit
  EXPECT_EQ(import.Entries()[6].Ctd, C("1"));  // after it: not read
  EXPECT_EQ(LimiteItemsText(), "El Archivo supera la cantidad máxima de items permitidos : 32000");
}

TEST(CollectorImportTest, DamagedFilesAreRefusedWhole) {
  // One character more than the longest line accepted.
  const std::string long_line(1025, 'A');
  const struct {
    const char* name;
    // A std::string because the first case holds a NUL. Its explicit length of 11 keeps the bytes
    // after the NUL, which a plain literal would lose.
    std::string bytes;
    int line;
  } cases[] = {
      {"NUL", std::string("P1;1\nP2\0;1\n", 11), 2},
      {"control character", "P1;1\r\nP2\x01;1\r\n", 2},
      {"lone CR", "P1;1\rP2;1\n", 1},
      {"too long", "P1;1\n" + long_line + "\n", 2},
  };
  for (const auto& c : cases) {
    TCollectorImport import(Variable(), nullptr);
    try {
      import.ReadBytes(c.bytes, "C:\\DATOS\\CONTEO.TXT");
      ADD_FAILURE() << c.name;
    } catch (const ECollectorFileError& error) {
      EXPECT_EQ(error.Line(), c.line) << c.name;
      EXPECT_EQ(std::string(error.what()),
                "El archivo C:\\DATOS\\CONTEO.TXT no es válido (línea " + std::to_string(c.line) + ").");
    }
    // Good lines ahead of the damaged one, such as "P1;1", must not remain as entries either.
    EXPECT_TRUE(import.Entries().empty()) << c.name;
  }
  // 1,024 characters and a tab are fine.
  TCollectorImport fine(Variable("#9"), nullptr);
  // The line end is not part of the length: 1,024 letters and a newline pass, while 1,025 letters
  // are refused above.
  EXPECT_EQ(fine.ReadBytes(std::string(1024, 'B') + "\n", "F"), 1);
}

TEST(CollectorImportTest, SettingsFileRoundTripsAndDamageNamesTheLine) {
  TCollectorSettings s;
  s.Carpeta = "C:\\DATOS\\ÑANDÚ\\";
  s.Archivo = "CONTEO.TXT";
  s.Separador = "#9";
  s.TipoClave = 2;
  s.SeparadorDecimal = 0;
  s.Decimales = 3;
  s.CampoCodigo = 30;
  s.CampoCantidad = 21;
  s.CampoLote = 31;
  s.CampoSerial = 1;
  const std::string text = CollectorSettingsText(s);
  // Accented letters are stored as one byte each, Ñ as D1 and Ú as DA. The literal is split after
  // \xD1 because the A that follows would otherwise be taken as another hex digit.
  EXPECT_EQ(text, "C:\\DATOS\\\xD1" "AND\xDA\\\r\nCONTEO.TXT\r\n1\r\n#9\r\n2\r\n0\r\n3\r\n30\r\n21\r\n31\r\n0\r\n1\r\n0\r\n");
  EXPECT_EQ(ParseCollectorSettings(text, "F"), s);
  EXPECT_EQ(CollectorSettingsText(ParseCollectorSettings(text, "F")), text);
  // LF alone reads too.
  std::string lf = text;
  // Erasing one character at the match removes the CR and leaves the LF; the loop ends when no
  // pair is left.
  for (size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.erase(at, 1);
  EXPECT_EQ(ParseCollectorSettings(lf, "F"), s);

  const struct {
    const char* name;
    std::string bytes;
    int line;
  } damaged[] = {
      {"twelve lines", text.substr(0, text.rfind("0\r\n")), 13},
      {"non-number", "A\r\nB\r\n1\r\n;\r\nX\r\n0\r\n0\r\n0\r\n1\r\n0\r\n0\r\n0\r\n0\r\n", 5},
      {"out of its list", "A\r\nB\r\n1\r\n;\r\n0\r\n0\r\n9\r\n0\r\n1\r\n0\r\n0\r\n0\r\n0\r\n", 7},
      {"control character", "A\x02\r\nB\r\n", 1},
  };
  for (const auto& d : damaged) {
    try {
      ParseCollectorSettings(d.bytes, "Metrics\\ExportConfig0.CFG");
      ADD_FAILURE() << d.name;
    } catch (const ECollectorFileError& error) {
      EXPECT_EQ(error.Line(), d.line) << d.name;
    }
  }
}

TEST(CollectorImportTest, PrepareStringAndTheSourceMovedAside) {
  // Text and size are joined by a slash and followed by one blank. A part made of blanks counts as
  // empty, and two empty parts give an empty string without the blank.
  EXPECT_EQ(PrepareString("Rojo", "S"), "Rojo/S ");
  EXPECT_EQ(PrepareString("L9", ""), "L9 ");
  EXPECT_EQ(PrepareString(" ", "M"), "M ");
  EXPECT_EQ(PrepareString("", " "), "");

  // The process id in the name keeps test processes running at the same time out of each other's
  // folder.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kelvo_collector_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "datos");
  ResetPathMapper();
  PathMapper().SetBaseDirectory(dir.string());
  // The temporary stream is closed at the end of the statement, so the content is on disk before
  // it is read.
  std::ofstream(dir / "datos" / "Conteo.txt") << "P1;1\n";
  std::ofstream(dir / "datos" / "Conteo.bak") << "old\n";
  TCollectorSettings s = Variable();
  s.Carpeta = "DATOS\\";  // stored upper case, found whatever the case on disk
  s.Archivo = "CONTEO.TXT";
  TCollectorImport import(s, nullptr);
  ASSERT_TRUE(import.ReadFile());
  EXPECT_EQ(import.Entries().size(), 1u);
  EXPECT_TRUE(RenameFileImportacion(s));
  EXPECT_FALSE(std::filesystem::exists(dir / "datos" / "Conteo.txt"));
  // The earlier backup, found without regard to case, is replaced.
  std::ifstream backup(dir / "datos" / "Conteo.bak");
  std::string content;
  std::getline(backup, content);
  EXPECT_EQ(content, "P1;1");
  // With the source moved aside, a second reading reports false instead of throwing.
  EXPECT_FALSE(import.ReadFile());
  // The mapper is shared by the whole process, so it must stop pointing at this folder before the
  // folder is removed.
  ResetPathMapper();
  std::filesystem::remove_all(dir);
}

}  // namespace
