// The accounting cost centres as a chooser: "INFORMACION DE CENTROS DE
// COSTO" over qzCCostos in the accounting company's data folder. Shared by
// the document windows' totals.
#pragma once

#include <functional>
#include <optional>
#include <string>

class QWidget;
class TKelvoDataModules;

// The chosen centre's code. Nothing when the table is empty or missing
// (system message 9 through `users_message`), when none was chosen, or when
// the chosen one is not a movement centre (its warning shown).
std::optional<std::string> ChooseCentroDeCosto(QWidget* owner, TKelvoDataModules& modules,
                                               const std::function<void(int)>& users_message);

// The accounting module is installed: its chart of accounts table exists.
bool ExisteContabInstalada();
