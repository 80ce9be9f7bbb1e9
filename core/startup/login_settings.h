// The settings loaded at login: the user's switches and directories, the
// company's system settings (price names, local currency, taxes, automatic
// codes, period texts, configurable names) and the statistics titles, all
// copied into the settings globals. The company configuration screen
// reloads the company part after a save with the same steps, built on a
// copy and applied whole once the save has committed.
//
// Sources: the current record of the users table, the settings table's
// company row and the currency table, through TStartupTables.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TStartupTables;
struct TKelvoSettings;
namespace nuxtor {
class TNUXTORTable;
}

// Loads the globals; with `user_logged_in` the current users record feeds
// the user's switches and directories first. Raises the engine's error when
// the settings table lacks DESCRIPCIONPERIODOS (a configuration error that
// stops the login).
void InitVariablesGLobales(TStartupTables& tables, bool user_logged_in);

// The settings field DESCRIPCIONPERIODOS: 36 short texts of at most 40
// characters (41 bytes each, 1,476 bytes); a shorter BLOB reads as padded
// with zeros.
std::array<std::string, 36> DecodePeriodDescriptions(std::vector<uint8_t> bytes);
std::vector<uint8_t> EncodePeriodDescriptions(const std::array<std::string, 36>& descriptions);

// Default names of customers' and suppliers' debit and credit notes.
void InitDefaultCuentasxCobrar();
void InitDefaultCuentasxCobrar(TKelvoSettings& target);

// The company row's settings (`row` positioned on it) into `target`: price
// names, with `load_currency` the local currency (looked up in `monedas`,
// which may be null), taxes, automatic codes, period texts and dates, the
// configurable names and the statistics titles. Period descriptions and
// the user's switches are left alone.
void LoadCompanySettings(nuxtor::TNUXTORTable& row, nuxtor::TNUXTORTable* monedas, bool load_currency,
                         TKelvoSettings& target);

// `current` with the company row's settings loaded over it; the local
// currency only when the screen shows MONEDA_DEFECTO. Reads only.
TKelvoSettings ReloadCompanySettings(nuxtor::TNUXTORTable& row, nuxtor::TNUXTORTable* monedas,
                                     bool has_currency_control, const TKelvoSettings& current);

// Makes `next` the program's settings and rewrites system message 14 from
// it; nothing in it can fail once the message is made.
void ApplyCompanySettings(TKelvoSettings next);

// System message 14 for the stock name of `settings`.
std::string ExistenciaMessage(const TKelvoSettings& settings);

// An optional setting of the settings table's current row: nothing when the
// field is absent. Mode 0 puts the text into `target` when it is not blank
// after SinPuntos; 2 ActiveCodigoUnico, 3 ActualCostoActivo, 4
// TipoCalculoUtilidad, 5 the factor currency. Mode 1 returns the field as a
// number (0 when absent). `tables` gives the currency table for mode 5.
double ReviewExist(TStartupTables& tables, std::string_view field, std::string* target, int mode);

// The statistics column titles from the configured names.
void ArrangeEstadisticasName();
void ArrangeEstadisticasName(TKelvoSettings& target);
