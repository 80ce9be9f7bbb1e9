/*
 * Compares path helpers with literal results: adding and removing separators, splitting and
 * replacing extensions, and recognising directory parts. The separator cases run through one table
 * of function pointers, the rest are direct calls. Backslash and forward slash both count as
 * separators, and extensions match whatever their case.
 */
#include "engine/storage/path_helpers.h"

#include <gtest/gtest.h>

namespace nuxtor {
namespace {

TEST(PathHelpers, Separators) {
  struct Case {
    const char* input;
    // Each helper in the table needs this exact signature, since a plain function pointer converts
    // neither arguments nor result.
    std::string (*function)(std::string_view);
    const char* expected;
  };
  const Case cases[] = {
      {"", AddBS, ""},
      {"c:\\x\\", AddBS, "c:\\x\\"},
      {" c:\\x ", AddBS, "c:\\x\\"},
      {"/var/kelvo/datos", AddBS, "/var/kelvo/datos/"},
      {"/var/kelvo/datos/", AddBS, "/var/kelvo/datos/"},
      {"c:\\x\\\\", RemoveBS, "c:\\x\\"},
      {"\\\\x", RemoveLeadingBS, "\\x"},
      {"x\\\\/", RemoveAllTrailingBS, "x"},
      {"\\/x", RemoveAllLeadingBS, "x"},
      {"\\memory\\", RemoveAllBS, "memory"},
      {"a/b/c", ConvertSlashes, "a\\b\\c"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.function(c.input), c.expected) << "'" << c.input << "'";
}

TEST(PathHelpers, FileRootsAndExtensions) {
  EXPECT_EQ(ExtractFileRoot("dir.old\\file", ""), "dir.old\\file");  // the dot is in the directory
  EXPECT_EQ(ExtractFileRoot("/srv/dir.old/file", ""), "/srv/dir.old/file");
  EXPECT_EQ(ExtractFileRoot("a.dat", ".idx"), "a.dat");
  EXPECT_EQ(ExtractFileRoot("a.dat", ".DAT"), "a");
  EXPECT_EQ(ExtractFileRoot("a.b.dat", ""), "a.b");
  // ".txt" is not the extension looked for, so ".dat" is appended and does not replace it.
  EXPECT_EQ(EnsureFileExt("a.txt", ".dat", ".dat"), "a.txt.dat");
  EXPECT_EQ(EnsureFileExt("a.dat", ".dat", ".dat"), "a.dat");
  // The outer spaces are dropped, and ".DAT" matches ".dat" despite its case, so ".old" takes its
  // place.
  EXPECT_EQ(EnsureFileExt(" clientes.DAT ", ".dat", ".old"), "clientes.old");
  EXPECT_EQ(EnsureFileExt("clientes", ".dat", ".dat"), "clientes.dat");
  EXPECT_EQ(StripFilePathAndExtension("c:\\datos\\clientes.dat", ".dat"), "clientes");
  EXPECT_EQ(StripFilePathAndExtension("/srv/datos/clientes.dat", ""), "clientes");
}

TEST(PathHelpers, DirectoriesAndMemory) {
  // A drive colon is enough, even with no slash.
  EXPECT_TRUE(ContainsDirectory("c:clientes"));
  EXPECT_TRUE(ContainsDirectory("datos\\clientes"));
  EXPECT_TRUE(ContainsDirectory("/srv/datos/clientes"));  // never a bare name on Linux
  EXPECT_FALSE(ContainsDirectory("clientes.dat"));
  EXPECT_TRUE(MemoryDirectory("\\memory\\"));
  EXPECT_TRUE(MemoryDirectory("MEMORY"));
  EXPECT_FALSE(MemoryDirectory("\\memory\\x"));
  EXPECT_FALSE(MemoryDirectory("memoryx"));
}

}  // namespace
}  // namespace nuxtor
