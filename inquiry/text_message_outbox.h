// TTextMessageOutbox: the text messages a user sends to a record's phones,
// without the window. It reads the phone list a browser or master screen
// builds ("name@phone" + TAB per entry, the first five used), checks what
// the user chose, filters the text and writes one outbox row per chosen
// phone into SMensajeriaMov, all of them in one transaction or none. The
// message service outside the program sends them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/date_time.h"

namespace nuxtor {
class TNUXTORDatabase;
class TNUXTORTable;
}  // namespace nuxtor

struct TPhoneEntry {
  std::string Name;   // the phone field's caption, without its colon
  std::string Phone;
};

// One outbox row as written.
struct TOutboxRow {
  int Origen = 0;  // 0 customers, 1 suppliers, 2 sellers
  std::string Code, Phone, Text, User, Computer;
  TDateTime Fecha = 0, Hora = 0;
};

namespace text_messages {

inline constexpr int kMaxPhones = 5;
inline constexpr int kMaxText = 120;
inline constexpr const char* kSinDestinatario = "Debe indicar un destinatario para el mensaje.";
inline constexpr const char* kSinTexto = "Debe indicar un texto para el mensaje.";
inline constexpr const char* kEnviado = "Mensaje enviado a la bandeja de salida con éxito.";

// The first five entries of a phone list.
std::vector<TPhoneEntry> ArrangePhones(std::string_view list);
// The characters with codes 32 to 126 (letters such as ñ, and line breaks,
// are removed, not replaced).
std::string FiltrarMensaje(std::string_view text);
// The computer's name, at most 15 characters.
std::string GetComputerNombre();
// The first validation message, or empty when the message may be sent.
std::string OkEnviarMensaje(bool any_phone_chosen, std::string_view text);
// One row per chosen phone: the working date, the time now, the logged-in
// user and this computer.
std::vector<TOutboxRow> BuildRows(int origin, const std::string& code, const std::vector<std::string>& phones,
                                  std::string_view text);
// Writes `rows` into the open outbox table in one transaction of
// `database`: all of them, or none when any write fails (the error passes
// on).
void WriteRows(nuxtor::TNUXTORDatabase& database, nuxtor::TNUXTORTable& outbox, const std::vector<TOutboxRow>& rows);

}  // namespace text_messages
