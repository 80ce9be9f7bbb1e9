// The nxtool table subcommands, run as the separate program they are.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/storage/md5.h"
#include "tests/support/temp_dir.h"

namespace {

std::string ToolPath() {
  std::array<char, 4096> self{};
  const ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
  if (length <= 0) return "";
  return (std::filesystem::path(std::string(self.data(), static_cast<size_t>(length))).parent_path().parent_path() /
          "tools" / "nxtool" / "nxtool")
      .string();
}

// Runs nxtool with `arguments`; returns its standard output and sets `status`.
std::string RunTool(const std::string& arguments, int& status) {
  const std::string command = ToolPath() + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  std::array<char, 256> chunk{};
  while (size_t got = fread(chunk.data(), 1, chunk.size(), pipe)) output.append(chunk.data(), got);
  status = pclose(pipe);
  return output;
}

uint32_t LE(const std::string& bytes, size_t at, int width) {
  uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes.at(at + i));
  return value;
}

TEST(DataFileCommands, CreatedTableHasTheLaidOutHeaderAndKeepsItsRecords) {
  ASSERT_TRUE(std::filesystem::exists(ToolPath())) << "nxtool is not built";
  kelvo_test::TempDir dir;
  int status = 0;
  RunTool("create-table " + dir.path() + " clientes Codigo:I,Nombre:S20,Saldo:M,Activo:B", status);
  ASSERT_EQ(status, 0);

  std::ifstream in(dir.File("clientes.dat"), std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  // 25 header bytes + (4+1) + (21+1) + (8+1) + (2+1) = 64, a multiple of 8.
  ASSERT_EQ(bytes.size(), 512u + 4 * 768);
  EXPECT_EQ(LE(bytes, 0, 4), 1u);
  EXPECT_EQ(bytes[8], 6);
  const nuxtor::TMD5Digest signature = nuxtor::MD5String("NUXTOR2026");
  EXPECT_EQ(bytes.substr(9, 16), std::string(signature.begin(), signature.end()));
  EXPECT_EQ(LE(bytes, 25, 4), 0u);
  EXPECT_EQ(LE(bytes, 29, 4), 1u);
  EXPECT_EQ(LE(bytes, 33, 4), 0u);
  EXPECT_EQ(LE(bytes, 41, 4), 0u);
  EXPECT_EQ(LE(bytes, 45, 2), 64u);
  EXPECT_EQ(LE(bytes, 47, 2), 4u);
  EXPECT_EQ(LE(bytes, 49, 2), 0u);
  EXPECT_EQ(LE(bytes, 51, 4), 512u);
  EXPECT_EQ(LE(bytes, 59, 4), 4096u);
  EXPECT_EQ(bytes[71], 0);
  EXPECT_EQ(bytes[172], 0);
  EXPECT_EQ(LE(bytes, 189, 4), 0u);
  EXPECT_EQ(LE(bytes, 193, 2), 1u);
  EXPECT_EQ(bytes.substr(198, 314), std::string(314, '\0'));
  // Third definition: Saldo, money, 8 data bytes at offset 25 + 5 + 22.
  const size_t third = 512 + 2 * 768;
  EXPECT_EQ(LE(bytes, third, 2), 3u);
  EXPECT_EQ(bytes.substr(third + 2, 6), "\x05Saldo");
  EXPECT_EQ(bytes[third + 164], 7);
  EXPECT_EQ(bytes[third + 165], 21);
  EXPECT_EQ(LE(bytes, third + 169, 2), 8u);
  EXPECT_EQ(LE(bytes, third + 172, 2), 52u);

  EXPECT_EQ(RunTool("write-record " + dir.path() + " clientes new 7 'Ana Perez' 12.5 1", status), "record 1 id 1\n");
  EXPECT_EQ(RunTool("write-record " + dir.path() + " clientes new 8 - - 0", status), "record 2 id 2\n");
  EXPECT_EQ(RunTool("read-record " + dir.path() + " clientes 1", status),
            "record 1 status 0 id 1 Codigo=7 Nombre=Ana Perez Saldo=12.5 Activo=true\n");
  EXPECT_EQ(RunTool("read-record " + dir.path() + " clientes 2", status),
            "record 2 status 0 id 2 Codigo=8 Nombre=- Saldo=- Activo=false\n");
  EXPECT_EQ(RunTool("dump-lock-file " + dir.path(), status), "UpdateCount 1\n1 clientes\n");
  RunTool("read-record " + dir.path() + " clientes 3", status);
  EXPECT_NE(status, 0);
}

}  // namespace

namespace {

// The terminal speaks UTF-8; the table files hold Windows-1252.
TEST(DataFileCommands, NamesAndValuesCrossFromUtf8ToTheCodePage) {
  kelvo_test::TempDir dir;
  const std::string company = dir.File("Compañía");
  std::filesystem::create_directory(company);
  int status = 0;
  RunTool("create-table '" + company + "' 'Artículos' 'Código:S10'", status);
  ASSERT_EQ(status, 0);
  EXPECT_TRUE(std::filesystem::exists(company + "/Artículos.dat"));
  RunTool("write-record '" + company + "' 'artículos' new 'Ñandú'", status);
  ASSERT_EQ(status, 0);
  const std::string shown = RunTool("read-record '" + company + "' 'ARTÍCULOS' 1", status);
  ASSERT_EQ(status, 0);
  EXPECT_NE(shown.find("Código=Ñandú"), std::string::npos) << shown;

  std::ifstream in(company + "/Artículos.dat", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(bytes.find("\xD1" "and\xFA"), std::string::npos);
  EXPECT_EQ(bytes.find("Ñ"), std::string::npos);
}

}  // namespace
