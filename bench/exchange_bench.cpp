// Branch exchange: packing, checking and unpacking a package of 50 MB of
// tables (three document tables with their indexes) beside plain libzip
// zipping the same files and extracting them again (counter x_libzip, the
// ratio of the times; the goal is 1.5 at most). The package adds the
// manifest with every file's SHA-256, the flush, the read-back check before
// the rename, the entry checks and the table verification after unpacking.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zip.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/dataset/nuxtor_table.h"
#include "core/money.h"
#include "exchange/package_file.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kBytes = uint64_t{50} << 20;

// The size of `name` in `folder`, its case ignored (the engine may write the
// extension in either case).
uint64_t SizeOf(const fs::path& folder, const std::string& name) {
  const auto upper = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  };
  for (const auto& entry : fs::directory_iterator(folder))
    if (upper(entry.path().filename().string()) == upper(name)) return fs::file_size(entry.path());
  return 0;
}


struct TPackageFolder {
  fs::path root = fs::temp_directory_path() / ("kelvo_exchange_bench_" + std::to_string(::getpid()));
  std::vector<std::string> tables = {"SOperacionInv.DAT", "SDetalleInv.DAT", "SDetalleVenta.DAT"};
  std::vector<std::string> files;  // every file of the tables, as packed
  TPackageFolder() {
    fs::create_directories(root / "datos");
    const std::string folder = (root / "datos").string() + "/";
    for (std::size_t t = 0; t < tables.size(); ++t) {
      nuxtor::TNUXTORTable table;
      table.SetSessionName("");
      table.SetDatabaseName(folder);
      table.SetTableName(tables[t]);
      table.NUXTORFieldDefs().Add("CLAVE", nuxtor::ftInteger, 0);
      table.NUXTORFieldDefs().Add("CODIGO", nuxtor::ftString, 30);
      table.NUXTORFieldDefs().Add("DESCRIPCION", nuxtor::ftString, 120);
      table.NUXTORFieldDefs().Add("MONTO", nuxtor::ftCurrency, 0);
      table.IndexDefs().Add("", "CLAVE", {nuxtor::ixPrimary, nuxtor::ixUnique});
      table.CreateTable();
      table.Open();
      int key = 0;
      // Each table about a third of the whole.
      while (SizeOf(root / "datos", tables[t]) < kBytes / tables.size()) {
        for (int i = 0; i < 1000; ++i, ++key) {
          table.Append();
          table.FieldByName("CLAVE")->SetAsInteger(key);
          table.FieldByName("CODIGO")->SetAsString("P" + std::to_string(key % 5000));
          table.FieldByName("DESCRIPCION")->SetAsString("Producto de prueba " + std::to_string(key * 7919 % 100003) +
                                                         " presentación " + std::to_string(key % 12));
          table.FieldByName("MONTO")->SetAsCurrency(Currency::FromScaled(int64_t{1234567} * (key % 97 + 1)));
          table.Post();
        }
      }
      table.Close();
    }
    for (const auto& entry : fs::directory_iterator(root / "datos")) {
      const std::string name = entry.path().filename().string();
      if (name != "NUXTOR.LCK") files.push_back(name);
    }
  }
  ~TPackageFolder() {
    std::error_code error;
    fs::remove_all(root, error);
  }
};

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double PlainLibzip(const TPackageFolder& f) {
  const std::string zip_path = (f.root / "plain.zip").string();
  const fs::path out = f.root / "plain";
  fs::remove(zip_path);
  fs::remove_all(out);
  fs::create_directories(out);
  const auto start = std::chrono::steady_clock::now();
  int error = 0;
  zip_t* archive = zip_open(zip_path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  for (const std::string& name : f.files) {
    zip_source_t* source = zip_source_file(archive, (f.root / "datos" / name).c_str(), 0, -1);
    zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE);
  }
  zip_close(archive);
  archive = zip_open(zip_path.c_str(), ZIP_RDONLY, &error);
  std::vector<char> buffer(1 << 16);
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_file_t* entry = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    std::ofstream target(out / zip_get_name(archive, static_cast<zip_uint64_t>(i), 0), std::ios::binary);
    for (zip_int64_t n; (n = zip_fread(entry, buffer.data(), buffer.size())) > 0;) target.write(buffer.data(), n);
    zip_fclose(entry);
  }
  zip_close(archive);
  return Seconds(start);
}

double OurPackage(const TPackageFolder& f) {
  const std::string target = (f.root / "SUCENV110202403050007.ZIP").string();
  const std::string staging = (f.root / "staging").string() + "/";
  fs::remove(target);
  const auto start = std::chrono::steady_clock::now();
  TPackageManifest manifest;
  manifest.Tipo = TPackageKind::SucEnv110;
  manifest.Matriz = "0123456789ABCDEF0123";
  manifest.Sucursal = 7;
  manifest.Fecha = "20240305";
  const TPackResult packed = MakePackage((f.root / "datos").string() + "/", f.tables, target, manifest);
  if (!packed.Ok()) throw std::runtime_error(packed.Message);
  TPackageExpectation expected;
  expected.Matriz = manifest.Matriz;
  expected.Registrada = [](int code) { return code == 7; };
  UnpackPackage(target, expected, staging);
  return Seconds(start);
}

void BM_ExchangePackage(benchmark::State& state) {
  static const TPackageFolder folder;
  // One untimed pass of each first: the files are in the page cache.
  PlainLibzip(folder);
  OurPackage(folder);
  double ours = 0;
  double plain = 0;
  for (auto _ : state) {
    ours += OurPackage(folder);
    plain += PlainLibzip(folder);
  }
  uint64_t bytes = 0;
  for (const std::string& name : folder.files) bytes += fs::file_size(folder.root / "datos" / name);
  state.counters["MB"] = static_cast<double>(bytes) / (1 << 20);
  state.counters["x_libzip"] = ours / plain;
}
BENCHMARK(BM_ExchangePackage)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
