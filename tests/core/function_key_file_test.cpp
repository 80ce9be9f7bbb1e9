/*
 * Checks how function-key assignments are parsed, loaded and saved, from single lines up to whole
 * files in a temporary folder. A line joins a window tag, a key from F2 to F12 and a component
 * name, and loading keeps the lines of one window. Saving depends on an earlier read: the lines
 * that read did not assign to the window are passed back in, so they survive the rewrite. Text is
 * UTF-8 in memory and Windows-1252 on disk.
 */
#include "core/function_key_file.h"

#include <filesystem>
#include <fstream>

#include "tests/core/core_fixture.h"
#include "tests/support/temp_dir.h"

class FunctionKeyFileTest : public CoreTest {};

TEST_F(FunctionKeyFileTest, LinesGiveWindowKeyAndComponentOrAreSkipped) {
  const struct {
    const char* line;
    bool valid;
    int32_t tag;
    int key;
    const char* component;
  } cases[] = {
      {"3204=F5,B_Aceptar001", true, 3204, 5, "B_Aceptar001"},
      {"3204=F12,B_Salir002\r", true, 3204, 12, "B_Salir002"},
      {"3204=f2,Boton", true, 3204, 2, "Boton"},
      {"3204=F1,B_Aceptar001", false, 0, 0, ""},
      {"3204=F13,B_Aceptar001", false, 0, 0, ""},
      {"3204=F99,B_Aceptar001", false, 0, 0, ""},
      {"3204=Fx,B_Aceptar001", false, 0, 0, ""},
      {"3204=X5,B_Aceptar001", false, 0, 0, ""},
      {"3204 F5,B_Aceptar001", false, 0, 0, ""},
      {"3204=F5 B_Aceptar001", false, 0, 0, ""},
      {"abc=F5,B_Aceptar001", false, 0, 0, ""},
      {"3204=F5,", false, 0, 0, ""},
      {"", false, 0, 0, ""},
  };
  // Rejected lines stop after the first check, because an empty result has no fields to compare.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto parsed = ParseFunctionKeyLine(c.line);
    ASSERT_EQ(parsed.has_value(), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(parsed->window_tag, c.tag);
    EXPECT_EQ(parsed->key_number, c.key);
    EXPECT_EQ(parsed->component, c.component);
  }
}

TEST_F(FunctionKeyFileTest, TheFileOfTheMetricsFolderGivesTheLinesOfOneWindow) {
  kelvo_test::TempDir folder;
  PathMapper().SetBaseDirectory(folder.path());
  Settings().EXECPATH = "Programa\\";
  EXPECT_TRUE(LoadFunctionKeyAssignments(3204).empty());  // no file
  // Created in lower case although the path asked for has capitals and backslashes, so the lookup
  // must translate both.
  std::filesystem::create_directories(folder.File("programa/metrics"));
  std::ofstream(folder.File("programa/metrics/teclas.qz"), std::ios::binary)
      << "3204=F5,B_Aceptar001\r\n3205=F6,B_Otro\r\n3204=F1,B_Ayuda\r\n3204=F7,B_Cerrar003\r\n";
  const auto assignments = LoadFunctionKeyAssignments(3204);
  // Of four lines one belongs to window 3205 and one uses F1, which cannot be assigned; F5 and F7
  // remain.
  ASSERT_EQ(assignments.size(), 2u);
  EXPECT_EQ(assignments[0].component, "B_Aceptar001");
  EXPECT_EQ(assignments[1].key_number, 7);
  EXPECT_EQ(FunctionKeyFilePath(), "Programa\\Metrics\\TECLAS.qz");
}

TEST_F(FunctionKeyFileTest, ASaveKeepsOtherLinesInPlaceAndWritesTheWindowsKeysInOrder) {
  kelvo_test::TempDir folder;
  const std::string path = folder.File("TECLAS.qz");
  // A malformed line between two readable ones must neither stop the
  // reading nor change on the way back.
  std::ofstream(path, std::ios::binary) << "26=F5,B_Otro\r\n3204=F9,B_Viejo\r\nbasura=F\xe1,x\r\n"
                                        << "3204=F3,B_Despues\r\n27=F2,Ca\xf1" "a\r\n";
  const auto contents = ReadFunctionKeyFile(path, 3204);
  ASSERT_EQ(contents.bindings.size(), 2u);
  EXPECT_EQ(contents.bindings[0].component, "B_Viejo");
  EXPECT_EQ(contents.bindings[1].component, "B_Despues");  // after the malformed line
  EXPECT_EQ(contents.other_lines,
            (std::vector<std::string>{"26=F5,B_Otro", "basura=F\xe1,x", "27=F2,Ca\xf1" "a"}));

  // Indexed by key number, so 13 entries are needed to reach F12. The keys are filled out of order
  // on purpose; the file must list them ascending.
  std::vector<std::string> keys(13);
  keys[12] = "B_Salir";
  keys[2] = "B_Aceptar\xc3\xb1";  // UTF-8 "ñ" is stored as Windows-1252
  // An empty name means no assignment and writes no line.
  keys[7] = "";
  // An empty result means success; otherwise the text describes the failure.
  ASSERT_EQ(SaveFunctionKeyFile(path, contents.other_lines, 3204, keys), "");
  std::ifstream file(path, std::ios::binary);
  const std::string stored((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The kept lines come first, the malformed one byte for byte, then the window's keys. Its old F9
  // and F3 lines are gone because a save replaces them all.
  EXPECT_EQ(stored,
            "26=F5,B_Otro\r\nbasura=F\xe1,x\r\n27=F2,Ca\xf1" "a\r\n3204=F2,B_Aceptar\xf1\r\n3204=F12,B_Salir\r\n");
  EXPECT_EQ(ReadFunctionKeyFile(path, 3204).bindings[0].component, "B_Aceptar\xc3\xb1");
}

TEST_F(FunctionKeyFileTest, AMissingFileReadsEmptyAndAFailedWriteIsReported) {
  kelvo_test::TempDir folder;
  const auto contents = ReadFunctionKeyFile(folder.File("TECLAS.qz"), 1);
  EXPECT_TRUE(contents.bindings.empty());
  EXPECT_TRUE(contents.other_lines.empty());
  std::vector<std::string> keys(13);
  keys[5] = "B_Aceptar001";
  // The parent folder is missing, and the save reports that instead of creating it.
  EXPECT_NE(SaveFunctionKeyFile(folder.File("no-existe/TECLAS.qz"), {}, 1, keys), "");
  EXPECT_FALSE(std::filesystem::exists(folder.File("no-existe")));
}
