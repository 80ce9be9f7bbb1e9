// The record chooser: how the shell's windows let the user pick a row of an
// open table with the record browser, which lives in a library above the
// shell. The browser's library installs it at start-up; until then a call
// tells the user the option is not available yet.
#pragma once

#include <functional>
#include <string>

#include <QString>

class QWidget;
namespace nuxtor {
class TNUXTORTable;
}

struct TRecordChoice {
  QString SourceName;                      // the browser's caption
  nuxtor::TNUXTORTable* Table = nullptr;   // an open table
  std::string KeyField;                    // the field whose value is returned; empty: the first
  int MinWidth = 50;                       // narrowest column, pixels
};

// Answers the key of the chosen row; empty when the user chose none.
using TRecordChooser = std::function<std::string(QWidget* owner, const TRecordChoice& choice)>;

void SetRecordChooser(TRecordChooser chooser);
std::string ChooseRecord(QWidget* owner, const TRecordChoice& choice);
