/*
 * Converts a mail account to a fixed block of 1,036 bytes and back, keeps that block in a file
 * named after the user, and works out the connection for the provider chosen. Saving encodes the
 * account first and then writes it; loading reads the whole file and decodes it, and a block of
 * another length is refused. Encoder and decoder share one set of offsets, so a changed offset
 * makes existing account files unreadable. Nothing here opens a connection: ConexionCorreo just
 * returns host, port and encryption.
 */
#include "printing/mail_account.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "core/kelvo_library.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "core/text_codec.h"
#include "printing/report/printer_catalogue.h"

namespace {

// Offsets of the stored record.
constexpr std::size_t kCorreoAt = 0, kPasswordAt = 256, kUsuarioAt = 512, kTipoAt = 768, kHostAt = 769,
                      kPuertoAt = 1028, kConexionAt = 1032;

// The cut comes after the conversion to Windows-1252, where a character is one byte, so it cannot
// split a character as a cut of the UTF-8 text could. The stored length is that of the enciphered
// text; bytes after it keep the zeros the caller filled in.
void PutCifrado(std::vector<std::uint8_t>& out, std::size_t at, const std::string& utf8) {
  std::string bytes = Utf8ToWin1252(utf8);
  if (bytes.size() > 255) bytes.resize(255);
  const std::string cifrado = CriptClave(+1, bytes, ClaveCriptografica);
  out[at] = static_cast<std::uint8_t>(cifrado.size());
  for (std::size_t i = 0; i < cifrado.size(); ++i) out[at + 1 + i] = static_cast<std::uint8_t>(cifrado[i]);
}

// A length byte cannot exceed 255, so even the last text, at 769, ends by byte 1024, before the
// port at 1028. Whatever the length bytes hold, the read stays inside a block of the right size.
std::string GetCifrado(std::span<const std::uint8_t> in, std::size_t at) {
  const std::size_t size = in[at];
  const std::string cifrado(reinterpret_cast<const char*>(in.data() + at + 1), size);
  return Win1252ToUtf8(CriptClave(-1, cifrado, ClaveCriptografica));
}

}  // namespace

std::vector<std::uint8_t> EncodeRegMail(const RegMail& r) {
  std::vector<std::uint8_t> out(kRegMailBytes, 0);
  PutCifrado(out, kCorreoAt, r.NameCorreo.str());
  PutCifrado(out, kPasswordAt, r.Password.str());
  PutCifrado(out, kUsuarioAt, r.NameUsuario.str());
  out[kTipoAt] = r.TipoServidor;
  PutCifrado(out, kHostAt, r.IndyHost.str());
  // The unsigned copy keeps the shifts well defined for a negative value too. Port 587 is stored
  // as the bytes 75, 2, 0, 0.
  const auto puerto = static_cast<std::uint32_t>(r.IndyPuerto);
  for (std::size_t i = 0; i < 4; ++i) out[kPuertoAt + i] = static_cast<std::uint8_t>(puerto >> (8 * i));
  out[kConexionAt] = r.IndyConexion;
  return out;
}

RegMail DecodeRegMail(std::span<const std::uint8_t> in) {
  // This has to come first: the reads below index the block without checking its length.
  if (in.size() != kRegMailBytes) throw std::invalid_argument("El archivo de la cuenta de correo no es válido.");
  RegMail r;
  r.NameCorreo = GetCifrado(in, kCorreoAt);
  r.Password = GetCifrado(in, kPasswordAt);
  r.NameUsuario = GetCifrado(in, kUsuarioAt);
  r.TipoServidor = in[kTipoAt];
  r.IndyHost = GetCifrado(in, kHostAt);
  std::uint32_t puerto = 0;
  for (std::size_t i = 0; i < 4; ++i) puerto |= static_cast<std::uint32_t>(in[kPuertoAt + i]) << (8 * i);
  r.IndyPuerto = static_cast<std::int32_t>(puerto);
  r.IndyConexion = in[kConexionAt];
  return r;
}

std::string ArchivoCuentaCorreo(const std::string& user) {
  const TKelvoSettings& s = Settings();
  return s.EXECPATH + s.METRICSPATH + "ConfigEmail" + SafeFileName(QString::fromStdString(user)).toStdString() +
         ".qz";
}

void GuardarCuentaCorreo(const std::string& path, const RegMail& account) {
  const std::string target = ResolvePath(path);
  // The temporary lies in the same folder, so the rename stays within one file system.
  const std::string temporary = target + ".tmp";
  const std::vector<std::uint8_t> bytes = EncodeRegMail(account);
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // So short a record may still sit in the stream's buffer; flushing brings a full disk to light
    // before the check below.
    out.flush();
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      throw std::runtime_error("No se pudo grabar la cuenta de correo en " + target);
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, target, error);
  if (error) {
    std::filesystem::remove(temporary, error);
    throw std::runtime_error("No se pudo grabar la cuenta de correo en " + target);
  }
}

std::optional<RegMail> LeerCuentaCorreo(const std::string& path) {
  std::ifstream in(ResolvePath(path), std::ios::binary);
  if (!in) return std::nullopt;
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  try {
    return DecodeRegMail(bytes);
  } catch (const std::invalid_argument& e) {
    // Rethrown under the type that the save errors use, with the same text.
    throw std::runtime_error(e.what());
  }
}

std::string VerificarCamposCorreo(const std::string& correo, const std::string& nombre) {
  if (nombre.empty()) return "Indique nombre del usuario";
  if (correo.empty()) return "Indique nombre de la cuenta";
  return {};
}

TConexionSmtp ConexionCorreo(const RegMail& account, const TProveedoresCorreo& proveedores) {
  using TTls = TConexionSmtp::TTls;
  // The presets ignore the host, port and encryption kept in the account.
  switch (account.TipoServidor) {
    case kOutLook:
      return {proveedores.OutLook, 587, TTls::StartTls};
    case kGMail:
      return {proveedores.GMail, 465, TTls::Implicito};
    case kYahoo:
      return {proveedores.Yahoo, 465, TTls::Implicito};
    default:
      break;
  }
  // STARTTLS is the starting value, so kTSL, kAutomatica and any unknown byte keep it; just
  // kSinCifrar and kSSL change it.
  TConexionSmtp c{account.IndyHost.str(), account.IndyPuerto, TTls::StartTls};
  if (account.IndyConexion == kSinCifrar) c.Tls = TTls::Ninguno;
  if (account.IndyConexion == kSSL) c.Tls = TTls::Implicito;
  return c;
}
