// The company file window's logic: the stored bytes of the server
// passwords, the directory edits' rule, the selection after a reload, the
// reserved databases, and users and grants on a running nxserver.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/config/company_config.h"
#include "core/data/data_modules.h"
#include "core/data/terminator.h"
#include "core/settings.h"
#include "core/text_codec.h"
#include "engine/dataset/nuxtor_server_admin.h"
#include "engine/dataset/nuxtor_session.h"
#include "tests/core/core_fixture.h"
#include "tests/support/server_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class CompanyConfigTest : public CoreTest {};

// The key 5813472 repeated, one digit per byte, added modulo 256.
std::string Shifted(const std::string& bytes) {
  const std::string digits = "5813472";
  std::string out = bytes;
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<char>((static_cast<unsigned char>(out[i]) + (digits[i % digits.size()] - '0')) % 256);
  return out;
}

TEST_F(CompanyConfigTest, PasswordsAreStoredAsTheirShiftedWindows1252Bytes) {
  for (const std::string typed : {"clave", "Peña€2026xyz", "\xC2\x81\xC2\x9D"}) {
    std::string stored, error;
    ASSERT_TRUE(CifrarClave(typed, stored, error)) << typed;
    EXPECT_EQ(Utf8ToWin1252(stored), Shifted(Utf8ToWin1252(typed))) << typed;
    EXPECT_EQ(DescifrarClave(stored), typed);
  }
  // No Windows-1252 byte for the character, or a transform that gives a
  // zero byte ("û" is 0xFB, plus 5): refused, the output untouched.
  for (const std::string typed : {"clave日本", "\xC3\xBB"}) {
    std::string stored = "antes", error;
    EXPECT_FALSE(CifrarClave(typed, stored, error)) << typed;
    EXPECT_EQ(error, kClaveNoValidaText);
    EXPECT_EQ(stored, "antes");
  }
}

TEST_F(CompanyConfigTest, ADirectoryEditFallsBackToItsDefaultOrToEmpty) {
  kelvo_test::TempDir dir;
  fs::create_directories(dir.File("Empre001/Data"));
  Settings().DATABASEPATH = dir.path() + "/";
  struct Case {
    std::string typed, default_text;
    bool kept;
    std::string after;
  } cases[] = {
      {"", "Empre001\\Data\\", true, ""},
      {"EMPRE001\\DATA\\", "Empre001\\Tmp\\", true, "EMPRE001\\DATA\\"},
      {"Empre009\\Data\\", "Empre001\\Data\\", false, "Empre001\\Data\\"},
      {"Empre009\\Data\\", "Empre001\\Tmp\\", false, ""},
      {"Z:\\sin\\mapa\\", "Empre001\\Data\\", false, "Empre001\\Data\\"},
  };
  for (const Case& c : cases) {
    std::string text = c.typed, error;
    EXPECT_EQ(CheckDirectorio(text, c.default_text, error), c.kept) << c.typed;
    EXPECT_EQ(text, c.after) << c.typed;
    if (!c.kept) {
      EXPECT_EQ(error, "El directorio especificado como directorio \rde trabajo " + c.typed + " no existe");
    }
  }
}

TEST_F(CompanyConfigTest, TheSelectionAfterAReloadPrefersThePositionOverALaterMatch) {
  const std::vector<std::string> list = {"Admin", "Caja", "Maria", "Pedro"};
  struct Case {
    int position;
    const char* name;
    int selected;
  } cases[] = {
      {3, "maria", 2},   // saved entry found by name before the position
      {1, "pedro", 1},   // the entry at the position wins over a match further down
      {9, "Nadie", 3},   // nothing qualifies: the last entry
      {2, "Borrado", 2}, // after a deletion: what moved into the place
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindUser(list, c.position, c.name), c.selected) << c.name;
    EXPECT_EQ(FindDatabase(list, c.position, c.name), c.selected) << c.name;
  }
  EXPECT_EQ(FindUser({}, 0, "Admin"), -1);
}

TEST_F(CompanyConfigTest, TheProgramsOwnDatabasesCannotBeRemovedInAnyCase) {
  for (const char* name : {"qzDataBase", "QZDATABASE", "qzfileconfig", "QzHistoria", "qzContabilidad",
                           "qzAnulaciones", "QZHISTSERIAL", "qzhistcaja"})
    EXPECT_FALSE(CanRemoveDataBase(name)) << name;
  for (const char* name : {"Sucursal", "qzDataBase2", ""}) EXPECT_TRUE(CanRemoveDataBase(name)) << name;
  EXPECT_EQ(BaseNoRemovibleText("QZDATABASE"), "La base de datos <QZDATABASE> no puede ser removida.");
  EXPECT_EQ(ValidarUsuario(" ", "x", "x"), "Complete los datos para ingresar el usuario.");
  EXPECT_EQ(ValidarUsuario("ana", "  ", "  "), "Complete los datos para ingresar el usuario.");
  EXPECT_EQ(ValidarUsuario("ana", "uno", "Uno"), "Verifique la clave asignada.");
  EXPECT_EQ(ValidarUsuario("ana", " uno", " uno"), "");
}

// The administration port of a real server, reached as the window does.
TEST_F(CompanyConfigTest, AUserAddedWithTwoDatabasesListedGetsEveryRightOnBoth) {
  kelvo_test::TempDir server_dir;
  kelvo_test::ServerProcess server(server_dir.path(), {"EncryptionPassword = " + Settings().ENCRIPTPASSWORD});
  ASSERT_NE(server.AdminPort(), 0);
  TRecordingTerminator terminator;
  auto modules = std::make_unique<TKelvoDataModules>(terminator);  // the program's remote client
  {
    nuxtor::TNUXTORSession session;
    session.SetSessionName("qzSessionConfig");
    session.SetSessionType(nuxtor::stRemote);
    session.SetRemoteEncryption(true);
    session.SetRemoteEncryptionPassword(Settings().ENCRIPTPASSWORD);
    session.SetRemoteAddress("127.0.0.1");
    session.SetRemotePort(server.AdminPort());
    session.SetRemoteUser("Admin");
    session.SetRemotePassword("QWTlerk");
    session.Open();
    ASSERT_TRUE(session.Active());

    GuardarBaseDatos(session, true, "Uno", "Primera", server_dir.File("uno"), {});
    GuardarBaseDatos(session, true, "Dos", "Segunda", server_dir.File("dos"), {});
    GuardarUsuario(session, true, {"cajero", "clave", "Caja 1", false, 100}, {"Uno", "Dos", "Falta"});
    for (const char* database : {"Uno", "Dos"}) {
      nuxtor::TDatabaseRights rights;
      session.GetRemoteDatabaseUser(database, "cajero", rights);
      EXPECT_EQ(nuxtor::DatabaseRightsTypeToInternal(rights), kTodosLosDerechos) << database;
    }
    // A database added later is granted to every listed user.
    GuardarBaseDatos(session, true, "Tres", "", server_dir.File("tres"), {"cajero"});
    nuxtor::TDatabaseRights rights;
    session.GetRemoteDatabaseUser("Tres", "cajero", rights);
    EXPECT_EQ(nuxtor::DatabaseRightsTypeToInternal(rights), kTodosLosDerechos);

    BorrarUsuario(session, "cajero", {"Uno", "Dos", "Tres"});
    std::vector<std::string> users;
    session.GetRemoteUserNames(users);
    EXPECT_EQ(std::find(users.begin(), users.end(), "cajero"), users.end());
    session.GetRemoteDatabaseUserNames("Uno", users);
    EXPECT_TRUE(users.empty());
    session.Close();
  }
  modules.reset();
  nuxtor::FreeDefaultComponents();
}

}  // namespace
