// The settings loaded at login: the user's switches and directories, the
// company's system settings (price names, local currency, taxes, automatic
// codes, period texts, configurable names) and the statistics titles, all
// copied into the settings globals, which nothing re-reads while the user
// stays logged in.
//
// Sources: the current record of the users table, the settings table's
// company row and the currency table, through TStartupTables.
#pragma once

#include <string>
#include <string_view>

class TStartupTables;

// Loads the globals; with `user_logged_in` the current users record feeds
// the user's switches and directories first. Raises the engine's error when
// the settings table lacks DESCRIPCIONPERIODOS (a configuration error that
// stops the login).
void InitVariablesGLobales(TStartupTables& tables, bool user_logged_in);

// Default names of customers' and suppliers' debit and credit notes.
void InitDefaultCuentasxCobrar();

// An optional setting of the settings table's current row: nothing when the
// field is absent. Mode 0 puts the text into `target` when it is not blank
// after SinPuntos; 2 ActiveCodigoUnico, 3 ActualCostoActivo, 4
// TipoCalculoUtilidad, 5 the factor currency. Mode 1 returns the field as a
// number (0 when absent). `tables` gives the currency table for mode 5.
double ReviewExist(TStartupTables& tables, std::string_view field, std::string* target, int mode);

// The statistics column titles from the configured names.
void ArrangeEstadisticasName();
