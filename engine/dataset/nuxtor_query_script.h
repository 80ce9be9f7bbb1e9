// TNUXTORQueryScript: the SQL text of a query component and where its run
// stands in it. The text may hold several statements separated by ";"; the
// script cuts them out one at a time (ParseParams), with parameter
// references replaced by "?", and keeps the positions the statement handle
// needs to report errors within the whole script.
//
// Positions (all 1-based, counted in Windows-1252 characters as the engine
// counts them):
//   FSQLTextPos, FSQLTextLine, FSQLTextColumn   where the next statement starts
//   FSQLLastTextLine, FSQLLastTextColumn        where the current one began
// Each cut first copies the five into their saved copies, so that a failed
// statement can be cut out and run again (RestorePositions).
//
// Invariants:
//  1. Text() is the statement cut out last; after SetSQL or Restart it is
//     the first statement of the text.
//  2. The text is kept in its Windows-1252 form: a text that form cannot
//     hold is refused and the script stays as it was.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/dataset/nuxtor_params.h"

namespace nuxtor {

class TNUXTORQueryScript {
 public:
  // `params` is the query's parameter list, rebuilt on request.
  explicit TNUXTORQueryScript(TNUXTORParams& params) : FParams(params) {}
  TNUXTORQueryScript(const TNUXTORQueryScript&) = delete;
  TNUXTORQueryScript& operator=(const TNUXTORQueryScript&) = delete;

  // The lines of the SQL text (UTF-8); the text is each line followed by
  // CR LF.
  const std::vector<std::string>& SQL() const { return FSQL; }
  // Takes `lines`, sets the positions to 1 and cuts out the first
  // statement, rebuilding the parameters when `rebuild`.
  void SetSQL(std::vector<std::string> lines, bool rebuild);

  // Cuts out the next statement from FSQLTextPos. With `rebuild` the
  // parameter list is replaced by one parameter per named reference of the
  // statement, each keeping the value of the old parameter of its name.
  void ParseParams(bool rebuild);
  // Puts the five positions back to their copies from before the last cut.
  void RestorePositions();
  // Positions to 1 and the first statement cut out again.
  void Restart(bool rebuild);

  // The current statement as UTF-8 and as the engine takes it.
  const std::string& Text() const { return FText; }
  const std::string& AnsiText() const { return FAnsiText; }
  // The current statement holds nothing but blanks.
  bool StatementEmpty() const;
  // No text remains after the current statement.
  bool AtEnd() const { return FSQLTextPos > static_cast<int32_t>(FAnsiSQL.size()); }
  // The text holds no line at all.
  bool Empty() const { return FSQL.empty(); }

  int32_t SQLTextPos() const { return FSQLTextPos; }
  int32_t SQLTextLine() const { return FSQLTextLine; }
  int32_t SQLTextColumn() const { return FSQLTextColumn; }
  int32_t SQLLastTextLine() const { return FSQLLastTextLine; }
  int32_t SQLLastTextColumn() const { return FSQLLastTextColumn; }

 private:
  void ResetPositions();

  TNUXTORParams& FParams;
  std::vector<std::string> FSQL;
  std::string FAnsiSQL;   // the whole text, Windows-1252
  std::string FText;      // current statement, UTF-8
  std::string FAnsiText;  // current statement, Windows-1252
  int32_t FSQLTextPos = 1;
  int32_t FSQLTextLine = 1;
  int32_t FSQLTextColumn = 1;
  int32_t FSQLLastTextLine = 1;
  int32_t FSQLLastTextColumn = 1;
  int32_t FSaveSQLTextPos = 1;
  int32_t FSaveSQLTextLine = 1;
  int32_t FSaveSQLTextColumn = 1;
  int32_t FSaveSQLLastTextLine = 1;
  int32_t FSaveSQLLastTextColumn = 1;
};

}  // namespace nuxtor
