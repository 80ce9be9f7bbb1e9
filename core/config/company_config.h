// The company file window without its widgets: the stored form of the
// server passwords, the check of the directory edits, and the server's
// users and databases as the window maintains them through a remote
// administration session.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nuxtor {
class TNUXTORSession;
}

// ---- Passwords -----------------------------------------------------------

// The stored form of a typed password (UTF-8, at most 255 characters): its
// Windows-1252 bytes through CriptClave(+1), handed to the dataset as UTF-8
// that converts back to exactly those bytes. False, with `error` set and
// `stored` untouched, for a character without a Windows-1252 byte or a
// transform that holds a zero byte (the field would cut it there).
bool CifrarClave(std::string_view typed, std::string& stored, std::string& error);
// The typed form of a stored password (CriptClave(-1)).
std::string DescifrarClave(std::string_view stored);
inline constexpr std::string_view kClaveNoValidaText =
    "La clave contiene caracteres que no pueden ser guardados. Escriba otra clave.";

// ---- Directory edits -----------------------------------------------------

// "El directorio especificado como directorio " + CR + "de trabajo " +
// entered + " no existe".
std::string DirectorioNoExisteText(std::string_view entered);
// Whether a stored directory text names an existing directory (a relative
// text is taken from DATABASEPATH).
bool ExisteDirectorio(std::string_view text);
// The rule of leaving a directory edit: an empty text or an existing
// directory is kept (true). Otherwise `text` becomes `default_text` when
// that exists, else empty, and false is returned with `error` naming the
// text entered.
bool CheckDirectorio(std::string& text, std::string_view default_text, std::string& error);

// ---- Server users and databases ------------------------------------------

// The engine mask of the eleven database rights, read to restore.
inline constexpr uint32_t kTodosLosDerechos = 2047;

// FindUser and FindDatabase: the entry to select after a reload, scanning
// from the first for one equal to `name` without regard to case or standing
// at or after `position`; the last entry when none qualifies; -1 for an
// empty list.
int FindUser(const std::vector<std::string>& list, int position, std::string_view name);
int FindDatabase(const std::vector<std::string>& list, int position, std::string_view name);

// Whether a server database may be removed: not one of the program's own
// databases (data, settings, history, accounting, annulments, serial and
// cash history), compared without case.
bool CanRemoveDataBase(std::string_view name);
// "La base de datos <" + name + "> no puede ser removida."
std::string BaseNoRemovibleText(std::string_view name);

// The message that refuses a user's data, or empty: name and password must
// not be blank ("Complete los datos para ingresar el usuario."), the
// confirmation must equal the password ("Verifique la clave asignada.").
std::string ValidarUsuario(std::string_view name, std::string_view password, std::string_view confirmation);

// AddUserToDataBase: mode 0 grants `user` every right on each of
// `databases`, mode 1 removes the user from each of them, each step's error
// ignored; mode 3 grants the rights on `database` alone, an error passing
// on.
void AddUserToDataBase(nuxtor::TNUXTORSession& session, int mode, std::string_view user, std::string_view database,
                       const std::vector<std::string>& databases);

// A server user as the users panel edits it.
struct TServerUser {
  std::string Name;
  std::string Password;
  std::string Description;
  bool Administrator = false;
  uint16_t MaxConnections = 100;
};
// "&Guardar" of the users panel after ValidarUsuario: a new user is created
// and granted every right on each listed database (mode 0); an existing one
// is modified.
void GuardarUsuario(nuxtor::TNUXTORSession& session, bool adding, const TServerUser& user,
                    const std::vector<std::string>& databases);
// "&Borrar": the user is deleted and removed from every listed database.
void BorrarUsuario(nuxtor::TNUXTORSession& session, std::string_view user, const std::vector<std::string>& databases);
// "&Guardar" of the databases panel: a new database is created and every
// listed user granted every right on it (an error stops); an existing one is
// modified.
void GuardarBaseDatos(nuxtor::TNUXTORSession& session, bool adding, std::string_view name,
                      std::string_view description, std::string_view directory, const std::vector<std::string>& users);
