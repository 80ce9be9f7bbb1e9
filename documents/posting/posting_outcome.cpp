/*
 * Turns a written header row into a mark and later looks for the same row on the server, to tell
 * whether a posting was stored. The mark is read back from the table, and candidate rows go
 * through the same reading, so both sides are compared in one format. The check opens its own
 * session, database and table in that order, narrows the rows by kind and number, then compares
 * the remaining fields row by row. The texts at the end put each outcome into words for the clerk.
 */
#include "documents/posting/posting_outcome.h"

#include <cstdio>

#include "core/data/sistema_files.h"
#include "core/filter_text.h"
#include "core/settings.h"
#include "engine/dataset/nuxtor_database.h"
#include "engine/dataset/nuxtor_session.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

std::string Text(nuxtor::TNUXTORTable& table, const char* field) { return table.FieldByName(field)->AsString(); }

}  // namespace

// The table must stand on the header row, as each value comes from the current record.
TPostingMark MarkOfHeader(nuxtor::TNUXTORTable& table) {
  TPostingMark mark;
  mark.Written = true;
  mark.Table = table.TableName();
  mark.Tipo = table.FieldByName("FTI_TIPO")->AsInteger();
  mark.Documento = Text(table, "FTI_DOCUMENTO");
  mark.Maquina = Text(table, "FTI_MACHINENAME");
  mark.Usuario = Text(table, "FTI_USER");
  // The time to the engine's precision, not to the second of its text.
  char hora[32];
  // Seventeen significant digits are enough to tell any two doubles apart, so equal texts mean
  // equal times. The longest such text has 24 characters and fits the buffer.
  std::snprintf(hora, sizeof hora, "%.17g", table.FieldByName("FTI_HORA")->AsFloat());
  mark.Hora = hora;
  mark.Total = Text(table, "FTI_TOTALNETO");
  return mark;
}

// The table name is not compared, since Check opens the very table the mark names.
bool MatchesMark(nuxtor::TNUXTORTable& table, const TPostingMark& mark) {
  const TPostingMark row = MarkOfHeader(table);
  return row.Tipo == mark.Tipo && row.Documento == mark.Documento && row.Maquina == mark.Maquina &&
         row.Usuario == mark.Usuario && row.Hora == mark.Hora && row.Total == mark.Total;
}

// `auto_code` is set only with Stored; for the other outcomes it keeps the caller's value.
TPostingOutcome TServedPostingCheck::Check(const TPostingMark& mark, int32_t& auto_code) {
  if (!mark.Written) return TPostingOutcome::Absent;
  const nuxtor::TNUXTORSession& own = sistema_.qzSessionComponent;
  try {
    nuxtor::TNUXTORSession session;
    session.SetSessionName("qzOutcomeCheck");
    session.SetSessionType(nuxtor::stRemote);
    session.SetRemoteEncryptionPassword(own.RemoteEncryptionPassword());
    session.SetRemoteHost(own.RemoteHost());
    session.SetRemoteAddress(own.RemoteAddress());
    session.SetRemotePort(own.RemotePort());
    session.SetRemoteService(own.RemoteService());
    session.SetRemoteUser(own.RemoteUser());
    session.SetRemotePassword(own.RemotePassword());
    session.SetRemoteTimeout(own.RemoteTimeout());
    session.SetPrivateDir(own.PrivateDir());
    session.SetActive(true);
    if (!Settings().PassWordDataBase.empty()) session.AddPassword(Settings().PassWordDataBase);
    nuxtor::TNUXTORDatabase database;
    database.SetSessionName(session.SessionName());
    database.SetDatabaseName("qzDBOutcomeCheck");
    database.SetRemoteDatabase(Settings().ACTUALDATABASE);
    database.SetConnected(true);
    nuxtor::TNUXTORTable table;
    table.SetSessionName(session.SessionName());
    table.SetDatabaseName(database.DatabaseName());
    table.SetTableName(mark.Table);
    // The filter can let through several rows, as another station may have used the same number;
    // MatchesMark decides between them.
    table.SetFilter("(FTI_TIPO = " + std::to_string(mark.Tipo) + ") AND (FTI_DOCUMENTO = " +
                    FilterLiteral(mark.Documento) + ")");
    table.SetFiltered(true);
    table.Open();
    // Absent stands only if the loop reaches the end without a match.
    TPostingOutcome outcome = TPostingOutcome::Absent;
    for (table.First(); !table.Eof(); table.Next()) {
      if (!MatchesMark(table, mark)) continue;
      auto_code = table.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
      outcome = TPostingOutcome::Stored;
      break;
    }
    table.Close();
    database.SetConnected(false);
    session.SetActive(false);
    return outcome;
  } catch (const std::exception&) {
    // A failure to connect, open or read must not pass for Absent, whose text lets the clerk
    // register the document again.
    return TPostingOutcome::Unknown;
  }
}

std::string PostingStoredText(const std::string& number) {
  return "Se perdió la conexión con el servidor de datos al registrar el documento " + number +
         ", pero el servidor lo guardó completo. No lo registre de nuevo.";
}

std::string PostingAbsentText(const std::string& number) {
  return "El documento " + number +
         " no quedó registrado en el servidor de datos: nada de él fue guardado. Si el servidor fue reiniciado, "
         "reinicie el programa antes de registrarlo de nuevo.";
}

std::string PostingUnknownText(const std::string& number) {
  return "No es posible saber si el documento " + number +
         " quedó registrado: el servidor de datos no responde. No lo registre de nuevo ni cierre la ventana: "
         "cuando el servidor esté activo pulse Totalizar, y se consultará al servidor antes de registrarlo.";
}
