/*
 * Holds the rules behind a settings window: passwords are transformed for storage, directory texts
 * are checked against the disk, and server users and databases are maintained through a remote
 * session. The checks hand back an error text or a bool and leave the display to the caller. The
 * server operations let the session's exceptions through, except in the loop that walks a list of
 * databases. The two save functions do not validate, so ValidarUsuario has to run before
 * GuardarUsuario.
 */
#include "core/config/company_config.h"

#include <stdexcept>

#include "core/kelvo_library.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "core/text_codec.h"
#include "engine/dataset/nuxtor_server_admin.h"
#include "engine/dataset/nuxtor_session.h"

// ---- Passwords -----------------------------------------------------------

bool CifrarClave(std::string_view typed, std::string& stored, std::string& error) {
  // The cut to 255 characters comes first, so the round trip below is compared with the shortened
  // text and a long password is not refused for its length.
  const std::string text = Utf8Left(typed, 255);
  const std::string bytes = Utf8ToWin1252(text);
  // A character the code page lacks would come back as "?" and the
  // password would silently change.
  if (Win1252ToUtf8(bytes) != text) {
    error = std::string(kClaveNoValidaText);
    return false;
  }
  const std::string transformed = CriptClave(1, bytes, ClaveCriptografica);
  if (transformed.find('\0') != std::string::npos) {
    error = std::string(kClaveNoValidaText);
    return false;
  }
  stored = Win1252ToUtf8(transformed);
  return true;
}

std::string DescifrarClave(std::string_view stored) {
  return Win1252ToUtf8(CriptClave(-1, Utf8ToWin1252(stored), ClaveCriptografica));
}

// ---- Directory edits -----------------------------------------------------

std::string DirectorioNoExisteText(std::string_view entered) {
  return "El directorio especificado como directorio \rde trabajo " + std::string(entered) + " no existe";
}

bool ExisteDirectorio(std::string_view text) {
  // A colon in second place is enough to count as a drive here; the letter before it is not
  // checked.
  const bool absolute = text.starts_with('\\') || text.starts_with('/') || (text.size() > 1 && text[1] == ':');
  try {
    return DirectoryExists(absolute ? std::string(text) : Settings().DATABASEPATH + std::string(text));
  } catch (const EPathError&) {
    return false;  // a drive with no mapping holds no directory here
  }
}

bool CheckDirectorio(std::string& text, std::string_view default_text, std::string& error) {
  if (text.empty() || ExisteDirectorio(text)) return true;
  // The message is built before `text` is replaced, so it quotes what the user entered and not the
  // fallback.
  error = DirectorioNoExisteText(text);
  text = ExisteDirectorio(default_text) ? std::string(default_text) : std::string();
  return false;
}

// ---- Server users and databases ------------------------------------------

namespace {

// Whichever condition is met first wins, so a name standing after `position` is not reached. With
// A, B, C and position 1, "a" gives 0 but "c" gives 1. Position 3 in the same list with an unknown
// name falls through to the last entry, 2.
int FindEntry(const std::vector<std::string>& list, int position, std::string_view name) {
  for (int i = 0; i < static_cast<int>(list.size()); ++i) {
    if (AnsiSameText(list[static_cast<std::size_t>(i)], name) || i >= position) return i;
  }
  return static_cast<int>(list.size()) - 1;
}

nuxtor::TDatabaseRights TodosLosDerechos() { return nuxtor::InternalToDatabaseRightsType(kTodosLosDerechos); }

}  // namespace

int FindUser(const std::vector<std::string>& list, int position, std::string_view name) {
  return FindEntry(list, position, name);
}

int FindDatabase(const std::vector<std::string>& list, int position, std::string_view name) {
  return FindEntry(list, position, name);
}

// The names are read from Settings() on each call, so a changed setting is protected at once.
bool CanRemoveDataBase(std::string_view name) {
  const TKelvoSettings& s = Settings();
  for (const std::string* reserved : {&s.DATABASEDATOS, &s.DATABASECONFIG, &s.DATABASEHISTORIA,
                                      &s.DATABASECONTABILIDAD, &s.DATABASEANULAR, &s.DATABASEHISTOSERIAL,
                                      &s.DATABASEHISTOCAJA}) {
    if (AnsiSameText(name, *reserved)) return false;
  }
  return true;
}

std::string BaseNoRemovibleText(std::string_view name) {
  return "La base de datos <" + std::string(name) + "> no puede ser removida.";
}

std::string ValidarUsuario(std::string_view name, std::string_view password, std::string_view confirmation) {
  if (TrimI(name, false, ' ').empty() || TrimI(password, false, ' ').empty()) {
    return "Complete los datos para ingresar el usuario.";
  }
  // The blank test trims, but this comparison is exact: case and surrounding spaces count.
  if (password != confirmation) return "Verifique la clave asignada.";
  return {};
}

// Mode 3 uses `database` and ignores `databases`; the other modes do the reverse, which is why
// callers pass an empty value for the one not used.
void AddUserToDataBase(nuxtor::TNUXTORSession& session, int mode, std::string_view user, std::string_view database,
                       const std::vector<std::string>& databases) {
  if (mode == 3) {
    session.AddRemoteDatabaseUser(database, user, TodosLosDerechos());
    return;
  }
  for (const std::string& each : databases) {
    // One database refusing the grant (or the removal) leaves the others to
    // be served: the user's own record is what the panel saves.
    try {
      if (mode == 0) session.AddRemoteDatabaseUser(each, user, TodosLosDerechos());
      else if (mode == 1) session.DeleteRemoteDatabaseUser(each, user);
    } catch (const std::exception&) {
    }
  }
}

void GuardarUsuario(nuxtor::TNUXTORSession& session, bool adding, const TServerUser& user,
                    const std::vector<std::string>& databases) {
  if (adding) {
    session.AddRemoteUser(user.Name, user.Password, user.Description, user.Administrator, user.MaxConnections);
    // Runs after the user exists. If AddRemoteUser throws, no grant is tried; if a grant fails,
    // the user stays without that database.
    AddUserToDataBase(session, 0, user.Name, {}, databases);
  } else {
    // Database rights are not touched when an existing user is modified.
    session.ModifyRemoteUser(user.Name, user.Password, user.Description, user.Administrator, user.MaxConnections);
  }
}

void BorrarUsuario(nuxtor::TNUXTORSession& session, std::string_view user, const std::vector<std::string>& databases) {
  // An error here passes on before any database is visited, so a user who could not be deleted
  // keeps the rights held.
  session.DeleteRemoteUser(user);
  AddUserToDataBase(session, 1, user, {}, databases);
}

void GuardarBaseDatos(nuxtor::TNUXTORSession& session, bool adding, std::string_view name,
                      std::string_view description, std::string_view directory, const std::vector<std::string>& users) {
  if (!adding) {
    session.ModifyRemoteDatabase(name, description, directory);
    return;
  }
  session.AddRemoteDatabase(name, description, directory);
  // Mode 3 lets an error out, so a failed grant ends the loop: the database remains created and
  // the users already served keep their rights.
  for (const std::string& user : users) AddUserToDataBase(session, 3, user, name, {});
}
