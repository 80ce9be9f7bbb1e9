// A user's outgoing mail account, without a display: the 1,036-byte record
// of its file (texts enciphered with the program's key), the file of each
// user (written whole under a temporary name, then renamed), the fields the
// account dialog checks, and the server, port and encryption a connection
// uses for the provider chosen.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/document_records.h"

inline constexpr std::size_t kRegMailBytes = 1036;

// The record as stored: little-endian, each text a length byte and up to 255
// Windows-1252 characters enciphered with CriptClave. Texts are cut to 255.
std::vector<std::uint8_t> EncodeRegMail(const RegMail& account);
// Throws std::invalid_argument when `bytes` is not one record.
RegMail DecodeRegMail(std::span<const std::uint8_t> bytes);

// The account file of `user`: METRICSPATH + "ConfigEmail" + the user's name
// (characters a file name cannot hold become "_") + ".qz", under EXECPATH.
std::string ArchivoCuentaCorreo(const std::string& user);
// Writes the record to a temporary file beside `path` and renames it over
// `path`: a reader finds the old account or the new one, never half of one.
// Throws std::runtime_error when the file cannot be written.
void GuardarCuentaCorreo(const std::string& path, const RegMail& account);
// The account of the file; nothing when there is no file. Throws
// std::runtime_error when the file is not one record.
std::optional<RegMail> LeerCuentaCorreo(const std::string& path);

// VerificarCampos: empty when the account may be tested, else the message
// ("Indique nombre del usuario" wins when both are missing).
std::string VerificarCamposCorreo(const std::string& correo, const std::string& nombre);

// The provider choices and the manual panel's encryption choices.
enum TServidorCorreo : std::uint8_t { kOutLook = 0, kGMail = 1, kYahoo = 2, kOtra = 3 };
enum TConexionCorreo : std::uint8_t { kSinCifrar = 0, kSSL = 1, kTSL = 2, kAutomatica = 3 };

// The hosts of the three providers (the program's settings).
struct TProveedoresCorreo {
  std::string OutLook = "smtp.office365.com";
  std::string GMail = "smtp.gmail.com";
  std::string Yahoo = "smtp.mail.yahoo.com";
};

// Where and how a connection goes: implicit TLS from the first byte, or
// STARTTLS required, or no TLS at all ("Ninguno" of the manual set-up).
struct TConexionSmtp {
  enum class TTls { Ninguno, Implicito, StartTls };
  std::string Host;
  std::int32_t Puerto = 0;
  TTls Tls = TTls::StartTls;
};
// LoadConfiguracionIndy: the presets of the providers; the manual panel's
// server, port and choice only for "Otra".
TConexionSmtp ConexionCorreo(const RegMail& account, const TProveedoresCorreo& proveedores = {});
