// The package container: what it packs and verifies, the manifest's MAC
// under the branch's key, the initialization package's seal, and hostile
// packages refused before anything is staged, each with its message.
#include "exchange/package_file.h"

#include <sys/stat.h>
#include <zip.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "engine/dataset/nuxtor_table.h"
#include "exchange/exchange_error.h"
#include "exchange/package_tables.h"
#include "tests/exchange/branch_keys.h"
#include "tests/exchange/exchange_fixture.h"

namespace fs = std::filesystem;

namespace {

const std::string kMatriz = "0123456789ABCDEF0123";
using kelvo_test::BranchKeys;
using kelvo_test::BranchSecret;
using kelvo_test::kPassphrase;

// Built from iterators, so zero bytes are kept and a search covers the whole binary file instead
// of stopping at the first zero.
std::string Text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// One ZIP entry exactly as a test wants it, with no check on its name. With link set, the data
// becomes the target of a symbolic link; with listed false, the entry is in the archive but the
// manifest does not mention it.
struct TRawEntry {
  std::string name;
  std::string data;
  bool link = false;
  bool listed = true;  // in the manifest
};

// The three folders keep their trailing slash because the tests append file names to them
// directly. Packages are made from source, written to out and unpacked into staging, so a file
// found in staging can only have come through UnpackPackage.
class PackageFileTest : public ExchangeTest {
 protected:
  void SetUp() override {
    ExchangeTest::SetUp();
    source = dir.File("origen/");
    staging = dir.File("staging/");
    out = dir.File("out/");
    fs::create_directories(source);
    fs::create_directories(staging);
    fs::create_directories(out);
  }

  TPackageManifest Manifest(TPackageKind kind, int branch = 7) {
    // Id, Secuencia and Archivos are left unset. MakePackage fills in the Id and the file list of
    // the manifest it is given, and a test that cares about the sequence sets it before that call.
    TPackageManifest m;
    m.Tipo = kind;
    m.Matriz = kMatriz;
    m.Sucursal = branch;
    m.Fecha = "20240305";
    return m;
  }

  // A package written directly with libzip, its manifest made from the
  // entries (edited by `edit`, or none when `no_manifest`) with its MAC
  // under `mac_key` (none when it is null); an "INITSUC" is then sealed
  // under kPassphrase.
  void Craft(const std::string& path, const std::vector<TRawEntry>& entries, TPackageKind kind, int branch = 7,
             const std::function<void(QJsonObject&)>& edit = {}, bool no_manifest = false,
             std::optional<sealing::TKey> mac_key = kelvo_test::BranchKey()) {
    QJsonArray files;
    for (const TRawEntry& e : entries) {
      if (!e.listed) continue;
      files.append(QJsonObject{{"Nombre", QString::fromStdString(e.name)},
                               {"Bytes", static_cast<qint64>(e.data.size())},
                               {"Sha256", QString(QCryptographicHash::hash(QByteArray::fromStdString(e.data),
                                                                           QCryptographicHash::Sha256)
                                                      .toHex())}});
    }
    QJsonObject o{{"Format", "kelvo-exchange"}, {"FormatVersion", 2},
                  {"Id", QString(32, 'A')},     {"Tipo", QString::fromUtf8(PackageKindText(kind).data())},
                  {"Matriz", QString::fromStdString(kMatriz)},
                  {"Sucursal", branch},         {"Fecha", "20240305"}, {"Secuencia", 5},
                  {"Archivos", files},          {"Documentos", QJsonArray{}}};
    // The edit comes after the true sizes and digests are in place and before the MAC is computed.
    // A falsified field is therefore properly signed, and its refusal has to come from the check
    // of that field, not from the MAC.
    if (edit) edit(o);
    // zip_source_buffer does not copy its data, and libzip reads it only in zip_close, so the
    // strings must live until then. The reserve matters too: a reallocation would move short
    // strings, whose characters lie inside the string object, and leave the sources with dangling
    // pointers. The two extra places are for the manifest and its MAC.
    static std::vector<std::string> keep;
    keep.clear();
    keep.reserve(entries.size() + 2);
    int error = 0;
    const bool sealed = kind == TPackageKind::Initsuc;
    // The initialization package is first written as a plain ZIP under a temporary name, because
    // sealing takes one file and produces another. Other kinds are written straight to their final
    // path.
    const std::string zipped = sealed ? path + ".zip" : path;
    zip_t* zip = zip_open(zipped.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr);
    const auto add = [&](const std::string& name, const std::string& data, bool link) {
      keep.push_back(data);
      zip_source_t* s = zip_source_buffer(zip, keep.back().data(), keep.back().size(), 0);
      const zip_int64_t i = zip_file_add(zip, name.c_str(), s, ZIP_FL_ENC_RAW);
      // A failed assertion returns from the lambda only. Craft goes on with the remaining entries,
      // but the test is already marked as failed.
      ASSERT_GE(i, 0) << name;
      // For a Unix entry the file mode sits in the upper 16 bits of the external attributes.
      // S_IFLNK with 0777 is 0xA1FF, so the value stored is 0xA1FF0000.
      if (link) zip_file_set_external_attributes(zip, i, 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16);
    };
    for (const TRawEntry& e : entries) add(e.name, e.data, e.link);
    // One string serves as both the manifest entry and the MAC's input, since the MAC covers exact
    // bytes and a second serialization might differ. With no_manifest the MAC is still added, over
    // a text the archive does not hold.
    const std::string manifest = QJsonDocument(o).toJson().toStdString();
    if (!no_manifest) add(kManifestName, manifest, false);
    if (mac_key && !sealed) {
      add(kManifestMacName,
          sealing::ToHex(sealing::Mac(*mac_key, {reinterpret_cast<const uint8_t*>(manifest.data()), manifest.size()})),
          false);
    }
    ASSERT_EQ(zip_close(zip), 0);
    // The plain ZIP is deleted after sealing, so only the sealed file stays under the package's
    // name. No MAC entry was added to it; the passphrase protects this kind.
    if (sealed) {
      fs::remove(path);
      sealing::SealFile(zipped, path, kPassphrase);
      fs::remove(zipped);
    }
  }

  // A refusal must be an EExchangeError with exactly this message, leave the package's bytes as
  // they were and leave staging empty. In the initialization test staging still holds an earlier
  // package's files when this runs, so a refusal has to clear those as well. An exception of
  // another type is not caught and fails the test.
  void ExpectRefused(const std::string& path, const std::string& message, const TPackageExpectation& expected) {
    const std::vector<uint8_t> before = Bytes(path);
    try {
      UnpackPackage(path, expected, staging);
      ADD_FAILURE() << "accepted: " << path;
    } catch (const EExchangeError& e) {
      EXPECT_EQ(std::string(e.what()), message) << path;
    }
    EXPECT_TRUE(fs::is_empty(staging)) << path;
    EXPECT_EQ(Bytes(path), before);
  }

  std::string source, staging, out;
};

TEST_F(PackageFileTest, SixTablesRoundTripAndALongMemoArrivesCut) {
  const std::vector<std::string> tables = {"SOperacionInv", "SDetalleInv",    "SDetalleCompra",
                                           "SDetalleVenta", "SDetallePartes", "Sseriales"};
  // The company's tables copied into the work folder as a package is made:
  // an empty copy, then the rows with their memo cut at 32,767 bytes.
  TPackageTables package;
  for (const std::string& t : tables) {
    // The memo of 40,000 bytes is above the limit of 32,767, so the copy must lose its last 7,233
    // bytes. The check at the end of the test reads that length back from the unpacked table.
    MakeTable(DataFolder(), t, {"A1", "B2"}, std::string(40000, 'm'));
    package.CopiarEstructura(true, t, DataFolder(), source);
    // Both tables go out of scope at the end of each turn, before MakePackage reads their files
    // from the work folder.
    nuxtor::TNUXTORTable from, to;
    Open(from, DataFolder(), t);
    Open(to, source, t);
    for (from.First(); !from.Eof(); from.Next()) CrearRegistrosDeExportacion(true, to, {"FK_MEMO"}, from);
  }
  // Only the .DAT names and the text file are asked for, yet SOperacionInv.blb is expected in
  // staging: MakePackage adds the files that belong to a table by itself. The byte comparison
  // below therefore goes through m.Archivos, which it filled in, and not through this list.
  std::vector<std::string> names;
  for (const std::string& t : tables) names.push_back(t + ".DAT");
  names.push_back("ExistScursal.Txt");
  Store(source + "ExistScursal.Txt", {'P', '1', '\t', '\r', '\n'});
  TPackageManifest m = Manifest(TPackageKind::SucEnv110);
  m.Documentos.push_back({11, "A", "00000012", "20240305", "41"});
  const std::string path = out + "SUCENV110202403050007.ZIP";
  m.Secuencia = 41;
  const TPackResult result = MakePackage(source, names, path, m, BranchSecret());
  ASSERT_TRUE(result.Ok()) << result.Message;
  EXPECT_EQ(m.Id.size(), 32u);

  TPackageExpectation expected;
  // This is the head office's side: any registered branch is accepted, and its key is looked up by
  // code. A branch sets Sucursal instead and accepts only packages for that code.
  expected.Matriz = kMatriz;
  expected.Registrada = [](int code) { return code == 7; };
  expected.Clave = BranchKeys();
  const TPackageManifest got = UnpackPackage(path, expected, staging);
  EXPECT_EQ(got.Id, m.Id);
  EXPECT_EQ(got.Secuencia, 41u);
  EXPECT_EQ(got.Documentos, m.Documentos);
  for (const TPackageEntry& e : m.Archivos) {
    EXPECT_EQ(Bytes(staging + e.Nombre), Bytes(source + e.Nombre)) << e.Nombre;
  }
  EXPECT_TRUE(fs::exists(staging + "SOperacionInv.blb"));
  nuxtor::TNUXTORTable table;
  Open(table, staging, "SOperacionInv");
  EXPECT_EQ(table.RecordCount(), 2);
  table.First();
  EXPECT_EQ(table.FieldByName("FK_MEMO")->AsString().size(), 32767u);
  table.Close();
  // No temporary left beside the package.
  EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);
}

TEST_F(PackageFileTest, TheInitializationPackageIsSealedWhole) {
  MakeTable(source, "Susuarios", {"ANA", "LUIS"});
  MakeTable(source, "Sbancos", {"0102-1"});
  Store(source + "qzMatConfig.CFG", std::vector<uint8_t>(6840, 0));
  const std::vector<std::string> names = {"Susuarios.DAT", "Sbancos.DAT", "qzMatConfig.CFG"};
  const std::string path = out + "INITSUC7.ZIP";
  TPackageManifest m = Manifest(TPackageKind::Initsuc);
  // Eleven characters are too few; nothing is left behind.
  for (const std::string& corta : {std::string(), std::string("once-carac.")}) {
    const TPackResult refused = MakePackage(source, names, path, m, TPackageSecret{{}, corta});
    EXPECT_FALSE(refused.Ok());
    EXPECT_EQ(refused.Message, "La contraseña del paquete debe tener al menos 12 caracteres.");
    EXPECT_FALSE(fs::exists(path));
  }
  ASSERT_TRUE(MakePackage(source, names, path, m, TPackageSecret{{}, kPassphrase}).Ok());

  // No name, size, digest or content of what it carries can be read.
  const std::string text = Text(Bytes(path));
  // The names and contents alone would not be enough. The two ZIP signatures are searched for as
  // well, so that a package whose entries were encrypted one by one, with a readable directory,
  // would fail here.
  std::vector<std::string> secrets = {"ANA", "LUIS", "Susuarios", "SUSUARIOS", "Sbancos", "qzMatConfig",
                                      kPassphrase, kMatriz, "kelvo-exchange", "PK\x03\x04", "PK\x01\x02"};
  for (const TPackageEntry& e : m.Archivos) {
    secrets.push_back(e.Sha256);
    // The four bytes are taken in the machine's order, which on a little-endian machine is the
    // order a ZIP header uses. The 6,840 bytes of qzMatConfig.CFG, for example, are 0x1AB8 and
    // give B8 1A 00 00.
    const uint32_t size = static_cast<uint32_t>(e.Bytes);
    secrets.push_back(std::string(reinterpret_cast<const char*>(&size), 4));  // as a ZIP header holds it
  }
  for (const std::string& secret : secrets) EXPECT_EQ(text.find(secret), std::string::npos) << secret;

  TPackageExpectation expected;
  expected.Sucursal = 7;
  // An empty passphrase and a wrong one must give the same message, and neither attempt may spoil
  // the package, which is opened with the right one just below.
  for (const std::string& wrong : {std::string(), std::string("otra-frase-de-paso")}) {
    expected.Passphrase = wrong;
    ExpectRefused(path, "La contraseña del paquete INITSUC7.ZIP no es correcta.", expected);
  }
  expected.Passphrase = kPassphrase;
  UnpackPackage(path, expected, staging);
  EXPECT_EQ(Bytes(staging + "Susuarios.DAT"), Bytes(source + "Susuarios.DAT"));
  EXPECT_EQ(Bytes(staging + "qzMatConfig.CFG"), Bytes(source + "qzMatConfig.CFG"));

  // A plain ZIP under the initialization package's name is no package.
  Craft(out + "SUCENV110202403050007.ZIP", {{"Sbancos.DAT", "x"}}, TPackageKind::SucEnv110);
  fs::copy_file(out + "SUCENV110202403050007.ZIP", out + "INITSUC8.ZIP");
  // The expected code follows the copy's new name, and the right passphrase is still set. Being a
  // plain ZIP is then the only thing wrong with it.
  expected.Sucursal = 8;
  ExpectRefused(out + "INITSUC8.ZIP", "El paquete INITSUC8.ZIP está dañado o incompleto.", expected);

  // The users travel in the initialization package only.
  const std::string plain = out + "SUCENV110202403050007.ZIP";
  Craft(plain, {{"Susuarios.DAT", "x"}}, TPackageKind::SucEnv110);
  // The expectation is empty, with no key, company or registry, and the answer is still about the
  // file name. Entry names are thus judged before anything that needs those.
  ExpectRefused(plain, "El paquete SUCENV110202403050007.ZIP contiene un archivo no permitido: Susuarios.DAT.", {});
  TPackageManifest other = Manifest(TPackageKind::SucEnv110);
  // The same rule holds on the sending side: the table exists in source, but MakePackage will not
  // put it in this kind of package.
  EXPECT_FALSE(MakePackage(source, {"Susuarios.DAT"}, plain, other, BranchSecret()).Ok());
}

TEST_F(PackageFileTest, OnlyTheRegisteredBranchsKeyMakesAPackageThatIsTaken) {
  const std::string name = "SUCENV110202403050007.ZIP";
  const std::string path = out + name;
  TPackageExpectation head_office;
  head_office.Matriz = kMatriz;
  head_office.Registrada = [](int code) { return code == 7; };
  head_office.Clave = BranchKeys();
  const std::string forged = "El paquete " + name + " no fue generado por la sucursal registrada.";
  // Whatever the manifest says, hashes recomputed, without the key: refused.
  struct TCase {
    const char* label;
    std::optional<sealing::TKey> key;
    bool no_manifest = false;
  };
  // No MAC, a MAC under another key, and a MAC with no manifest to go with it. All three must get
  // the same refusal, which does not say which part failed.
  const std::vector<TCase> cases = {
      {"sin MAC", std::nullopt},
      {"con otra clave", kelvo_test::BranchKey(2)},
      {"sin manifiesto", kelvo_test::BranchKey(), true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.label);
    Craft(path, {{"Sseriales.DAT", "xyz"}}, TPackageKind::SucEnv110, 7, {}, c.no_manifest, c.key);
    ExpectRefused(path, forged, head_office);
  }
  // A genuine package whose manifest is edited after its MAC.
  MakeTable(source, "SOperacionInv", {"A1"});
  TPackageManifest m = Manifest(TPackageKind::SucEnv110);
  m.Secuencia = 9;
  ASSERT_TRUE(MakePackage(source, {"SOperacionInv.DAT"}, path, m, BranchSecret()).Ok());
  {
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), 0, &error);
    ASSERT_NE(zip, nullptr);
    TPackageManifest lowered = m;
    lowered.Secuencia = 3;
    static std::string text;
    // The text must outlive zip_close, which is when libzip reads it. Only the manifest entry is
    // replaced: the sequence goes from 9 to 3 while the stored MAC still belongs to the text with
    // 9.
    text = ManifestText(lowered);
    zip_file_add(zip, kManifestName, zip_source_buffer(zip, text.data(), text.size(), 0), ZIP_FL_OVERWRITE);
    ASSERT_EQ(zip_close(zip), 0);
  }
  ExpectRefused(path, forged, head_office);
  // The package of a branch registered before keys, at either side.
  head_office.Clave = [](int) { return std::optional<sealing::TKey>(); };
  ExpectRefused(path,
                "El paquete " + name +
                    " no puede verificarse: la sucursal 7 fue registrada sin clave. Genere de nuevo su paquete de "
                    "inicialización (\"Generar Sucursal\") y registre la sucursal otra vez.",
                head_office);
  // This kind travels the other way, from the head office to a branch, and is signed with the
  // default key. With no key at the branch the message asks for a new registration; with key 2 it
  // says that the registered head office did not make the package.
  Craft(out + "FILEENV110202403050007.ZIP", {}, TPackageKind::FileEnv110);
  TPackageExpectation branch;
  branch.Matriz = kMatriz;
  branch.Sucursal = 7;
  branch.Clave = [](int) { return std::optional<sealing::TKey>(); };
  ExpectRefused(out + "FILEENV110202403050007.ZIP",
                "El paquete FILEENV110202403050007.ZIP no puede verificarse: esta sucursal fue registrada sin clave. "
                "Regístrela otra vez con el paquete de inicialización que genere la casa matriz.",
                branch);
  branch.Clave = BranchKeys(2);
  ExpectRefused(out + "FILEENV110202403050007.ZIP",
                "El paquete FILEENV110202403050007.ZIP no fue generado por la casa matriz registrada.", branch);
}

TEST_F(PackageFileTest, HostilePackagesAreRefusedBeforeAnythingIsStaged) {
  const std::string name = "SUCENV110202403050007.ZIP";
  const std::string path = out + name;
  const std::string refusal = "El paquete " + name + " ";
  TPackageExpectation head_office;
  head_office.Matriz = kMatriz;
  head_office.Registrada = [](int code) { return code == 7; };
  head_office.Clave = BranchKeys();

  // An empty message stands for the refusal about a broken table, whose text does not begin like
  // the others.
  struct TCase {
    std::string label;
    std::vector<TRawEntry> entries;
    std::string message;
    std::function<void(QJsonObject&)> edit;
    bool no_manifest = false;
    int branch = 7;
  };
  const std::string not_allowed = "contiene un archivo no permitido: ";
  // Apart from the case without a manifest, the entries are signed with the right key for the
  // registered branch, so each refusal is due to the one defect named. The link has an allowed
  // name and is refused for its attributes. The case twins are distinct ZIP entries but would be
  // one file on a file system that ignores case, so the second is refused.
  const std::vector<TCase> cases = {
      {"parent", {{"../x.DAT", "x"}}, not_allowed + "../x.DAT.", {}},
      {"absolute", {{"/x.DAT", "x"}}, not_allowed + "/x.DAT.", {}},
      {"backslash", {{"a\\SOperacionInv.DAT", "x"}}, not_allowed + "a\\SOperacionInv.DAT.", {}},
      {"drive", {{"C:SOperacionInv.DAT", "x"}}, not_allowed + "C:SOperacionInv.DAT.", {}},
      {"control", {{"SOperacion\x01.DAT", "x"}}, not_allowed + "SOperacion\x01.DAT.", {}},
      {"link", {{"Sseriales.DAT", "/etc/passwd", true}}, not_allowed + "Sseriales.DAT.", {}},
      {"case twin", {{"SOperacionInv.DAT", "a"}, {"SOPERACIONINV.DAT", "b"}}, not_allowed + "SOPERACIONINV.DAT.", {}},
      {"not whitelisted", {{"programa.exe", "x"}}, not_allowed + "programa.exe.", {}},
      {"no manifest", {{"Sseriales.DAT", "x"}}, "no fue generado por la sucursal registrada.", {}, true},
      {"unlisted entry", {{"Sseriales.DAT", "x", false, false}}, "no tiene un manifiesto válido.", {}},
      {"another format", {}, "no tiene un manifiesto válido.", [](QJsonObject& o) { o["Format"] = "otro"; }},
      {"another kind", {}, "no corresponde a su nombre.", [](QJsonObject& o) { o["Tipo"] = "FILEENV110"; }},
      {"another code", {}, "no corresponde a su nombre.", [](QJsonObject& o) { o["Sucursal"] = 8; }},
      {"another company", {}, "pertenece a otra empresa.", [](QJsonObject& o) { o["Matriz"] = "FFFFF"; }},
      {"false size", {{"Sseriales.DAT", "xyz"}}, "está dañado o incompleto.",
       [](QJsonObject& o) {
         // Qt's JSON arrays and objects are values, so toArray and toObject give copies. The
         // changed entry has to be put back into the array, and the array into the manifest, or
         // the edit would be lost.
         QJsonArray files = o["Archivos"].toArray();
         QJsonObject f = files[0].toObject();
         // The entry holds the three bytes "xyz", so 2 contradicts the data while the digest stays
         // right.
         f["Bytes"] = 2;
         files[0] = f;
         o["Archivos"] = files;
       }},
      {"false digest", {{"Sseriales.DAT", "xyz"}}, "está dañado o incompleto.",
       [](QJsonObject& o) {
         QJsonArray files = o["Archivos"].toArray();
         QJsonObject f = files[0].toObject();
         // It has the 64 hexadecimal digits of a SHA-256, so it can be told as false only by
         // hashing the data.
         f["Sha256"] = QString(64, 'a');
         files[0] = f;
         o["Archivos"] = files;
       }},
      {"a table that is none", {{"Sseriales.DAT", "no es una tabla"}}, "", {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.label);
    Craft(path, c.entries, TPackageKind::SucEnv110, c.branch, c.edit, c.no_manifest);
    // In the case without a message the size, digest and MAC are all true, and only opening the
    // file as a table shows that it is none. ExpectRefused still wants staging empty afterwards.
    const std::string message =
        c.message.empty() ? "La tabla Sseriales del paquete " + name + " está dañada." : refusal + c.message;
    ExpectRefused(path, message, head_office);
  }
  // A branch unknown to the head office; another branch's package at a branch.
  Craft(out + "SUCENV110202403050009.ZIP", {}, TPackageKind::SucEnv110, 9);
  ExpectRefused(out + "SUCENV110202403050009.ZIP",
                "El paquete SUCENV110202403050009.ZIP no corresponde a una sucursal registrada.", head_office);
  // Signed with the key the branch holds, so what is left to refuse it is the code: 9 in the name
  // and the manifest against the 7 expected.
  Craft(out + "FILEENV110202403050009.ZIP", {}, TPackageKind::FileEnv110, 9);
  TPackageExpectation branch;
  branch.Matriz = kMatriz;
  branch.Sucursal = 7;
  branch.Clave = BranchKeys();
  ExpectRefused(out + "FILEENV110202403050009.ZIP",
                "El paquete FILEENV110202403050009.ZIP no corresponde a esta sucursal.", branch);
}

TEST_F(PackageFileTest, DamageAndSizeAreRefused) {
  MakeTable(source, "SOperacionInv", {"A1", "B2", "C3"}, std::string(5000, 'q'));
  const std::string path = out + "SUCENV110202403050007.ZIP";
  TPackageManifest m = Manifest(TPackageKind::SucEnv110);
  ASSERT_TRUE(MakePackage(source, {"SOperacionInv.DAT"}, path, m, BranchSecret()).Ok());
  const std::vector<uint8_t> whole = Bytes(path);
  TPackageExpectation keyed;
  // Only the key is set; the refusals below must not depend on knowing the company or the
  // registered branches.
  keyed.Clave = BranchKeys();
  const std::string damaged = "El paquete SUCENV110202403050007.ZIP está dañado o incompleto.";
  for (int tenth = 1; tenth <= 9; ++tenth) {
    SCOPED_TRACE(tenth);
    // A ZIP ends with the record that locates its directory, so even the cut at nine tenths loses
    // it.
    Store(path, std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() * tenth / 10));
    ExpectRefused(path, damaged, keyed);
  }
  // A flipped byte inside the first entry's data (after its local header,
  // name and extra field).
  std::vector<uint8_t> flipped = whole;

  // A local header has 30 fixed bytes, with the name's length at 26 and the extra field's at 28,
  // both little-endian. A 17-byte name and no extra field, for example, put the data at 30 + 17 +
  // 0 = 47. The byte changed lies two further on, so the headers stay intact and only a check of
  // the content can notice it.
  const std::size_t data = 30 + (whole[26] | whole[27] << 8) + (whole[28] | whole[29] << 8);
  flipped[data + 2] ^= 0x5A;
  Store(path, flipped);
  ExpectRefused(path, damaged, keyed);

  // An entry whose headers declare 3 GiB.
  Craft(path, {{"Sseriales.DAT", "xyz"}}, TPackageKind::SucEnv110);
  std::vector<uint8_t> big = Bytes(path);
  const auto patch = [&](std::size_t offset) {
    // The literal is unsigned because 3 GiB does not fit in a signed 32-bit int. The value is
    // 0xC0000000, written lowest byte first as 00 00 00 C0.
    const uint32_t size = 3u << 30;
    for (int i = 0; i < 4; ++i) big[offset + i] = static_cast<uint8_t>(size >> (8 * i));
  };
  // The uncompressed size is stored twice for each entry: 22 bytes into the local header and 24
  // into the directory record. Both are patched so that they agree and the declared size itself is
  // what gets refused, with a message different from the one for damage. The bound is written as i
  // + 4 because size() - 4 would wrap around on a very short file.
  for (std::size_t i = 0; i + 4 < big.size(); ++i) {
    if (big[i] == 'P' && big[i + 1] == 'K' && big[i + 2] == 3 && big[i + 3] == 4) patch(i + 22);
    if (big[i] == 'P' && big[i + 1] == 'K' && big[i + 2] == 1 && big[i + 3] == 2) patch(i + 24);
  }
  Store(path, big);
  ExpectRefused(path, "El paquete SUCENV110202403050007.ZIP excede el tamaño permitido.", keyed);

  // More than 64 entries.
  std::vector<TRawEntry> many;
  // S0.DAT to S64.DAT make 65 entries before Craft adds the manifest and its MAC.
  for (int i = 0; i < 65; ++i) {
    many.push_back({"S" + std::to_string(i) + ".DAT", "x"});
  }
  Craft(path, many, TPackageKind::SucEnv110);
  // Whitelisting comes first: those names are not allowed.
  ExpectRefused(path, "El paquete SUCENV110202403050007.ZIP contiene un archivo no permitido: S0.DAT.", keyed);
}

}  // namespace
