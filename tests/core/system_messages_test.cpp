/*
 * Checks what UsersMessage and OpcionEnConstruccion put before the user. A replaced dialog handler
 * appends the text, kind and buttons of a call to a list and answers mrOk, so no window opens and
 * a test reads the result from that list. The message table is global and writable, which is why
 * the fixture resets it both before and after each test.
 */
#include "core/system_messages.h"

#include <vector>

#include "core/under_construction.h"
#include "tests/core/core_fixture.h"

namespace {

struct Shown {
  std::string text;
  TMsgDlgType type;
  TMsgDlgButtons buttons;
};

class SystemMessagesTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    ResetKelvoMessageString();
    SetMessageDlgHandler([this](const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) {
      shown.push_back({text, type, buttons});
      return mrOk;
    });
  }
  void TearDown() override {
    ResetKelvoMessageString();
    CoreTest::TearDown();
  }
  std::vector<Shown> shown;
};

}  // namespace

TEST_F(SystemMessagesTest, EntriesAreShownWithTheKindOfTheirFirstCharacter) {
  const struct {
    int number;
    const char* text;
    TMsgDlgType type;
  } cases[] = {
      {0, "No existen operaciones registradas.", mtWarning},
      {3, "La Base Imponible debe ser menor\ro igual al monto de la Factura.", mtWarning},
      {10, "Clase no registrada.", mtError},
      {33, "Fecha no válida.", mtWarning},
      {38, "La forma no puede ser impresa", mtError},
      {73, "No existen deudas pendientes", mtConfirmation},
      {82, "La fechas de inicio y final para el período actual no son válidas.", mtWarning},
      {106, "No existen transacciones de este tipo", mtInformation},
      {117, "Operación no disponible", mtWarning},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    shown.clear();
    UsersMessage(c.number);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, c.text);
    EXPECT_EQ(shown[0].type, c.type);
    EXPECT_EQ(shown[0].buttons, static_cast<TMsgDlgButtons>(mbOK));
  }
  // Entry 97 carries no leading kind digit, so it can only be read from the table here; passed to
  // UsersMessage it raises, as the next test expects.
  EXPECT_EQ(KelvoMessageString()[97],
            "Ud. ha modificado el tipo. Esto puede ocasionar perdida de datos.\rDesea Continuar ?");
}

TEST_F(SystemMessagesTest, EntriesWithoutKindDigitAndNumbersOutsideTheTableRaiseNamingTheNumber) {
  for (const int number : {97, 98, 99, 103, 109, 111, 112, -1, 118, 1124}) {
    SCOPED_TRACE(number);
    try {
      UsersMessage(number, "Ventas");
      // FAIL returns from the test body, so the first number that shows a dialog instead of
      // raising ends the loop.
      FAIL() << "shown";
    } catch (const DebugMessages& error) {
      // The exception text joins the second argument and the number, as in "Ventas : -1" for a
      // number below the table.
      EXPECT_EQ(std::string(error.what()), "Ventas : " + std::to_string(number));
    }
  }
  EXPECT_TRUE(shown.empty());
}

TEST_F(SystemMessagesTest, TheTableIsWritableAndResetRestoresIt) {
  // The leading 2 selects mtInformation and is cut off before the text is shown.
  KelvoMessageString()[14] = "2Texto de la empresa";
  UsersMessage(14);
  EXPECT_EQ(shown.back().text, "Texto de la empresa");
  EXPECT_EQ(shown.back().type, mtInformation);
  ResetKelvoMessageString();
  EXPECT_EQ(KelvoMessageString()[14], "0Los Productos compuestos y Servicios no manejan existencias.");
}

TEST_F(SystemMessagesTest, OptionUnderConstructionNamesItsSubsystem) {
  OpcionEnConstruccion(13);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text,
            "Opción en construcción: Archivos maestros. Todavía no está disponible en esta versión.");
  EXPECT_EQ(shown[0].type, mtInformation);
  // Numbers 0 and 24 have no subsystem name; the text for 0 then drops the colon and name but
  // keeps both sentences.
  EXPECT_EQ(NombreSubsistema(0), "");
  EXPECT_EQ(NombreSubsistema(24), "");
  EXPECT_EQ(OpcionEnConstruccionText(0), "Opción en construcción. Todavía no está disponible en esta versión.");
}
