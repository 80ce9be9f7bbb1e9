// How the record browser shows a master record in its screen layout: the
// master files install the display (TKelvoMainFileLoadForm) when they
// register; until then the user is told the option is not available.
#pragma once

#include <functional>
#include <string>

class QWidget;

// kind '9' customers, 'A' suppliers, 'B' products.
using TMasterRecordDisplay = std::function<void(QWidget* owner, char kind, const std::string& code)>;

// Installs the display (nullptr removes it).
void SetMasterRecordDisplay(TMasterRecordDisplay display);
// Shows the record through the installed display, or the not-available
// message.
void ShowMasterRecord(QWidget* owner, char kind, const std::string& code);
