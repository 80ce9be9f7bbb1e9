// The rows of a received package's tables are whatever the branch (or
// whoever made the package) wrote in them: reading a document out of them
// (the header, its lines, the parts of a composite line, the serials) and
// the checks before it is posted (is it here already, does its customer or
// supplier exist, may a bank movement be taken) must either work or raise
// an error the reception reports for that document (a std::runtime_error:
// the engine's, the exchange's, an amount out of range; or the
// std::invalid_argument of a record's damaged amount), never crash, never
// run into undefined behaviour, never raise another programming fault
// (std::logic_error). A demo company is installed once; each input fills
// the package tables afresh, is read in both modes (the head office reading
// a branch's package and a branch reading the head office's) and whatever
// the checks wrote into the company is rolled back, as a refused document
// is.
// Input: a byte choosing the lines filter (0: "0", every line; 1: the
// branch's warehouse "7"; else "1"), then rows: a byte choosing the
// table (modulo 7: SOperacionInv, SDetalleInv, SDetalleCompra,
// SDetalleVenta, SDetallePartes, Sseriales, Stransbanco), a count of
// fields set, and per field a byte choosing it (modulo the table's field
// count) and its value: 1 byte for a flag, 2 for a small integer, 4 for an
// integer, 8 for a large integer, a float, a date or an amount (its scaled
// value), a length byte and the bytes for a text, memo or BLOB. A value
// the engine refuses is left out, as a sender's engine would have refused
// it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "core/data/data_modules.h"
#include "core/data/data_transaction.h"
#include "core/data/terminator.h"
#include "core/prompt_service.h"
#include "core/schema/company_installer.h"
#include "engine/dataset/engine_component.h"
#include "engine/dataset/nuxtor_table.h"
#include "engine/storage/data_engine.h"
#include "exchange/package_tables.h"
#include "exchange/received_documents.h"
#include "tests/core/company_paths.h"
#include "tests/exchange/reception_areas.h"
#include "tests/fuzz/fuzz_fixture.h"

namespace {

namespace fs = std::filesystem;
using nuxtor::TField;
using nuxtor::TNUXTORTable;

constexpr const char* kMovements = "Stransbanco";
constexpr int kSucursal = 7;

// The input, read from the front; past its end every read gives zeros.
class TReader {
 public:
  TReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool AtEnd() const { return at_ >= size_; }
  void Read(void* out, size_t count) {
    std::memset(out, 0, count);
    const size_t n = std::min(count, size_ - std::min(at_, size_));
    if (n > 0) std::memcpy(out, data_ + at_, n);
    at_ += count;
  }
  template <typename T>
  T Value() {
    T value;
    Read(&value, sizeof value);
    return value;
  }
  std::string Text() {
    std::string text(Value<uint8_t>(), '\0');
    Read(text.data(), text.size());
    return text;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Sets `field` from the input, as its type takes it.
void SetField(TField& field, TReader& in) {
  using namespace nuxtor;
  switch (field.DataType()) {
    case ftBoolean:
      field.SetAsBoolean((in.Value<uint8_t>() & 1) != 0);
      break;
    case ftSmallint:
    case ftWord:
      field.SetAsInteger(in.Value<int16_t>());
      break;
    case ftInteger:
    case ftAutoInc:
      field.SetAsInteger(in.Value<int32_t>());
      break;
    case ftLargeint:
      field.SetAsLargeInt(in.Value<int64_t>());
      break;
    case ftFloat:
      field.SetAsFloat(in.Value<double>());
      break;
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
      field.SetAsDateTime(in.Value<double>());
      break;
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
      field.SetAsCurrency(Currency::FromScaled(in.Value<int64_t>()));
      break;
    case ftBlob:
    case ftGraphic:
    case ftBytes:
    case ftVarBytes: {
      const std::string bytes = in.Text();
      field.SetAsBytes(std::vector<uint8_t>(bytes.begin(), bytes.end()));
      break;
    }
    default:
      field.SetAsString(in.Text());
      break;
  }
}

struct Fixture {
  Fixture() {
    root = fs::temp_directory_path() / ("received_documents_fuzz." + std::to_string(::getpid()));
    fs::remove_all(root);
    const std::string program = root + "/Kelvo";
    InstallCompany(program, true);
    // The program starts its engine itself, with its own settings.
    nuxtor::FreeDefaultComponents();
    nuxtor::DataEngine()->Reset();
    UseCompany(program);
    SetMessageDlgHandler([](const std::string&, TMsgDlgType, TMsgDlgButtons) { return mrOk; });
    modules = std::make_unique<TKelvoDataModules>(terminator);
    OpenReceptionAreas(*modules);
    // The package's tables as a branch makes them: empty copies of the
    // company's.
    const std::string data = program + "/Empre001/Data/";
    const std::string package = root + "/paquete/";
    fs::create_directories(package);
    TPackageTables tables;
    for (const char* name : kDocumentSetTables) tables.CopiarEstructura(false, std::string(name) + ".DAT", data, package);
    tables.CopiarEstructura(false, std::string(kMovements) + ".DAT", data, package);
    loader = std::make_unique<TReceivedDocuments>(*modules);
    loader->MonedaLocal = "1";
    loader->CrearCuentasPendientes = true;
    loader->Lista.push_back(TPackageDocumentSet::Open(package, std::to_string(kSucursal), "TRANSACCIONES0007"));
    movements = std::make_unique<TNUXTORTable>();
    OpenPackageTable(*movements, package, kMovements);
    CheckPackageFields(*movements, kMovements);
  }
  ~Fixture() {
    loader.reset();
    movements.reset();
    modules.reset();
    nuxtor::FreeDefaultComponents();
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  // The package tables in the input's order.
  std::vector<TNUXTORTable*> Tables() {
    TPackageDocumentSet& set = loader->Lista[0];
    return {set.Operacion.get(), set.Detalle.get(),  set.DetalleCOMP.get(), set.DetalleVTA.get(),
            set.Partes.get(),    set.Seriales.get(), movements.get()};
  }

  std::string root;
  TRecordingTerminator terminator;
  std::unique_ptr<TKelvoDataModules> modules;
  std::unique_ptr<TReceivedDocuments> loader;
  std::unique_ptr<TNUXTORTable> movements;
};

void Empty(TNUXTORTable& table) {
  table.SetIndexName("");
  table.CancelRange();
  table.First();
  while (!table.Eof()) table.Delete();
}

void Fill(Fixture& fixture, TReader& in) {
  const std::vector<TNUXTORTable*> tables = fixture.Tables();
  while (!in.AtEnd()) {
    TNUXTORTable& table = *tables[in.Value<uint8_t>() % tables.size()];
    const int count = in.Value<uint8_t>();
    table.Append();
    for (int i = 0; i < count && !in.AtEnd(); ++i) {
      TField& field = *table.Fields()[in.Value<uint8_t>() % table.FieldCount()];
      try {
        SetField(field, in);
      } catch (const std::runtime_error&) {
      }
    }
    try {
      table.Post();
    } catch (const std::runtime_error&) {
      table.Cancel();
    }
  }
}

// What the two receptions do with the rows, each step's error the
// document's refusal.
void Read(Fixture& fixture, const std::string& filtro) {
  TReceivedDocuments& loader = *fixture.loader;
  TKelvoDataModules& modules = *fixture.modules;
  TNUXTORTable& headers = *loader.Lista[0].Operacion;
  TNUXTORTable& local = modules.DataModuleTrans.FTI_OPERACIONINV;
  loader.GetIndexDeposito(std::to_string(kSucursal));
  for (int mode = 0; mode <= 1; ++mode) {
    loader.KeyDepositoActivo = mode == 1 ? std::to_string(kSucursal) : "";
    headers.SetIndexName("");
    for (headers.First(); !headers.Eof(); headers.Next()) {
      try {
        loader.Clear();
        bool recalcular = false;
        loader.LoadEncabezadoDocumento(mode, std::to_string(kSucursal), "S");
        loader.LoadDetalleMovimiento(std::to_string(kSucursal), filtro, recalcular);
        if (mode == 0) loader.VerificandoCliente();
        loader.VerificandoDocumento(mode, headers, "S", kSucursal, local);
      } catch (const std::runtime_error&) {
      } catch (const std::invalid_argument&) {
      }
    }
  }
  TNUXTORTable& movements = *fixture.movements;
  movements.SetIndexName("");
  for (movements.First(); !movements.Eof(); movements.Next()) {
    try {
      loader.VerificandoBanco(movements, movements.FieldByName("FTB_BANCO")->AsString(), "Sucursal", kSucursal);
    } catch (const std::runtime_error&) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fixture* fixture = &ProcessFixture<Fixture>();
  if (size > 4096) return 0;
  for (TNUXTORTable* table : fixture->Tables()) Empty(*table);
  TReader in(data, size);
  const uint8_t choice = in.Value<uint8_t>();
  const std::string filtro = choice == 0 ? "0" : choice == 1 ? std::to_string(kSucursal) : "1";
  Fill(*fixture, in);
  TKelvoDataModules& modules = *fixture->modules;
  // The checks' writes go with the rollback, as with a refused document.
  TDataTransaction transaction(modules.SistemaFiles.qzDataBaseI,
                               {&modules.ClientesFiles.FC_CLIENTE, &modules.ProveedoresFiles.FP_PROVEEDOR,
                                &modules.SistemaFiles.FX_FIXED, &modules.BancosFiles.FB_BANCO});
  Read(*fixture, filtro);
  fixture->loader->Clear();
  return 0;
}
