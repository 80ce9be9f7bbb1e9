/*
 * Turns a phone list and a typed text into stored outbox rows. The caller parses the list with
 * ArrangePhones, checks the choice with OkEnviarMensaje, and passes the result of BuildRows to
 * WriteRows. Only WriteRows touches the database.
 */
#include "inquiry/text_message_outbox.h"

#include <QString>
#include <QSysInfo>

#include "core/data/data_transaction.h"
#include "core/environment.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "core/text_codec.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

namespace text_messages {

std::vector<TPhoneEntry> ArrangePhones(std::string_view list) {
  std::vector<TPhoneEntry> entries;
  std::string name, phone;
  bool in_phone = false;
  for (char c : list) {
    if (c == '\t') {
      // An entry is stored when its TAB arrives, so text after the last TAB is dropped. Entries
      // past kMaxPhones are parsed but not kept.
      if (static_cast<int>(entries.size()) < kMaxPhones) entries.push_back({SinPuntos(name), phone});
      name.clear();
      phone.clear();
      in_phone = false;
    } else if (c == '@' && !in_phone) {
      // Only the first '@' separates: "A@1@2" plus TAB gives the name "A" and the phone "1@2".
      in_phone = true;
    } else {
      (in_phone ? phone : name) += c;
    }
  }
  return entries;
}

std::string FiltrarMensaje(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (code >= 32 && code <= 126) out += c;
  }
  return out;
}

std::string GetComputerNombre() { return QSysInfo::machineHostName().left(15).toStdString(); }

std::string OkEnviarMensaje(bool any_phone_chosen, std::string_view text) {
  if (!any_phone_chosen) return kSinDestinatario;
  // Blanks and line breaks alone count as no text. The recipient is checked first, so its message
  // wins when both are missing.
  if (QString::fromUtf8(text.data(), static_cast<int>(text.size())).trimmed().isEmpty()) return kSinTexto;
  return {};
}

std::vector<TOutboxRow> BuildRows(int origin, const std::string& code, const std::vector<std::string>& phones,
                                  std::string_view text) {
  const TKelvoSettings& s = Settings();
  TDateTime date = 0;
  TryStrToDate(s.FechaSistema, date);
  // Taken once before the loop, so the rows of one message share the same date and time.
  const TDateTime hour = TimeOf(Now());
  std::vector<TOutboxRow> rows;
  // Filtering comes before the cut, so removed characters do not use up the limit: 120 characters
  // with two line breaks leave 118.
  for (const std::string& phone : phones)
    rows.push_back({origin, code, phone, Utf8Left(FiltrarMensaje(text), kMaxText), s.ActiveUserName,
                    GetComputerNombre(), date, hour});
  return rows;
}

void WriteRows(nuxtor::TNUXTORDatabase& database, nuxtor::TNUXTORTable& outbox, const std::vector<TOutboxRow>& rows) {
  TDataTransaction transaction(database, {&outbox});
  try {
    for (const TOutboxRow& row : rows) {
      outbox.Append();
      outbox.FieldByName("FSMS_ORIGENMENSAJE")->SetAsInteger(row.Origen);
      outbox.FieldByName("FSMS_STATUSMENSAJE")->SetAsInteger(0);
      outbox.FieldByName("FSMS_CODEMENSAJE")->SetAsInteger(0);
      outbox.FieldByName("FSMS_FECHAMENSAJE")->SetAsDateTime(row.Fecha);
      outbox.FieldByName("FSMS_HORAMENSAJE")->SetAsDateTime(row.Hora);
      outbox.FieldByName("FSMS_TEXTOMENSAJE")->SetAsString(row.Text);
      outbox.FieldByName("FSMS_CODEBENEFICIARIO")->SetAsString(row.Code);
      outbox.FieldByName("FSMS_TELEFONODESTINO")->SetAsString(row.Phone);
      outbox.FieldByName("FSMS_USUARIOMSG")->SetAsString(row.User);
      outbox.FieldByName("FSMS_EQUIPO")->SetAsString(row.Computer);
      outbox.Post();
    }
    transaction.Commit();
  } catch (...) {
    // A row left in edit by the failed write is dropped, so the table is usable for the next try.
    // The rethrow then skips Commit for the rows already posted.
    if (outbox.State() != nuxtor::dsBrowse) outbox.Cancel();
    throw;
  }
}

}  // namespace text_messages
