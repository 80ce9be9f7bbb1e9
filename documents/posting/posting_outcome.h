// Whether a posting whose commit may have been lost with the connection to
// the database server was stored after all. The posting run marks the header
// it wrote (its table, kind and number, and the station, user, time and
// total it wrote with them: the number alone may be drawn again by another
// station once a commit is lost); the check looks for that header on the
// server through a connection of its own, since the program's session may
// be gone with the server that was restarted.
#pragma once

#include <cstdint>
#include <string>

namespace nuxtor {
class TNUXTORTable;
}
class TSistemaFiles;

struct TPostingMark {
  bool Written = false;  // the header row was written inside the transaction
  std::string Table;     // the header table
  int32_t Tipo = 0;      // FTI_TIPO
  std::string Documento, Maquina, Usuario, Hora, Total;
};

// The mark of the header row `table` stands on.
TPostingMark MarkOfHeader(nuxtor::TNUXTORTable& table);
// Whether the header row `table` stands on is the one `mark` describes.
bool MatchesMark(nuxtor::TNUXTORTable& table, const TPostingMark& mark);

enum class TPostingOutcome { Stored, Absent, Unknown };

class IPostingOutcomeCheck {
 public:
  virtual ~IPostingOutcomeCheck() = default;
  // Stored (with the row's FTI_AUTOINCREMENT in `auto_code`), Absent, or
  // Unknown when the server cannot be asked. An unwritten mark is Absent:
  // the commit comes after the header.
  virtual TPostingOutcome Check(const TPostingMark& mark, int32_t& auto_code) = 0;
};

// Asks the company's server through a new session with the settings of the
// program's session (`sistema`), on the served data database.
class TServedPostingCheck : public IPostingOutcomeCheck {
 public:
  explicit TServedPostingCheck(TSistemaFiles& sistema) : sistema_(sistema) {}
  TPostingOutcome Check(const TPostingMark& mark, int32_t& auto_code) override;

 private:
  TSistemaFiles& sistema_;
};

// What the clerk is told of each outcome for document `number`.
std::string PostingStoredText(const std::string& number);
std::string PostingAbsentText(const std::string& number);
std::string PostingUnknownText(const std::string& number);
