/*
 * Walks a script statement by statement, with the five position fields as the cursor. SetSQL and
 * Restart set it to the start and make the first cut; each further ParseParams call continues
 * where the last one stopped. RestorePositions followed by ParseParams cuts the same statement
 * again.
 */
#include "engine/dataset/nuxtor_query_script.h"

#include "engine/dataset/ansi_text.h"
#include "engine/dataset/dataset_errors.h"

namespace nuxtor {

void TNUXTORQueryScript::SetSQL(std::vector<std::string> lines, bool rebuild) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  std::string ansi;
  // A character turned into "?" would become a parameter reference.
  if (!Utf8ToAnsiExact(text, ansi))
    DatabaseErrorFmt("SQL text holds characters that Windows-1252 cannot hold", {}, FParams.Owner());
  // Members change only after the conversion has succeeded, so a refused text leaves them
  // untouched.
  FSQL = std::move(lines);
  FAnsiSQL = std::move(ansi);
  ResetPositions();
  ParseParams(rebuild);
}

void TNUXTORQueryScript::ResetPositions() {
  // With an empty text AtEnd holds at once, since 1 > 0.
  FSQLTextPos = 1;
  FSQLTextLine = 1;
  FSQLTextColumn = 1;
  FSQLLastTextLine = 1;
  FSQLLastTextColumn = 1;
}

void TNUXTORQueryScript::ParseParams(bool rebuild) {
  FSaveSQLTextPos = FSQLTextPos;
  FSaveSQLTextLine = FSQLTextLine;
  FSaveSQLTextColumn = FSQLTextColumn;
  FSaveSQLLastTextLine = FSQLLastTextLine;
  FSaveSQLLastTextColumn = FSQLLastTextColumn;
  if (rebuild) {
    TNUXTORParams fresh(FParams.Owner());
    FAnsiText = fresh.ParseSQLAnsi(FAnsiSQL, FSQLTextPos, FSQLTextLine, FSQLTextColumn, FSQLLastTextLine,
                                   FSQLLastTextColumn, true);
    // Old values must be taken over before Assign replaces the list that holds them.
    fresh.AssignValues(FParams);
    FParams.Assign(fresh);
  } else {
    FAnsiText = FParams.ParseSQLAnsi(FAnsiSQL, FSQLTextPos, FSQLTextLine, FSQLTextColumn, FSQLLastTextLine,
                                     FSQLLastTextColumn, false);
  }
  FText = AnsiToUtf8(FAnsiText);
}

void TNUXTORQueryScript::RestorePositions() {
  // Text and parameters stay as they are until the next ParseParams.
  FSQLTextPos = FSaveSQLTextPos;
  FSQLTextLine = FSaveSQLTextLine;
  FSQLTextColumn = FSaveSQLTextColumn;
  FSQLLastTextLine = FSaveSQLLastTextLine;
  FSQLLastTextColumn = FSaveSQLLastTextColumn;
}

void TNUXTORQueryScript::Restart(bool rebuild) {
  ResetPositions();
  ParseParams(rebuild);
}

bool TNUXTORQueryScript::StatementEmpty() const {
  // Without the cast, a signed char such as 0xE9 would be negative and pass as blank.
  for (char c : FAnsiText)
    if (static_cast<unsigned char>(c) > ' ') return false;
  return true;
}

}  // namespace nuxtor
