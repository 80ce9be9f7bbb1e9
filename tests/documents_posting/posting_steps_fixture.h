// Fixture of the tests of the cost, commission and composite steps: a run
// whose stock, cost, commission and composite steps are the real ones (the
// other areas' steps record), documents of any kind, and the product's cost
// record and stock rows set and read back.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/cost_record.h"
#include "core/document_kinds.h"
#include "core/statistics_record.h"
#include "documents/posting/stock_poster.h"
#include "tests/documents_posting/posting_fixture.h"

// The real stock, cost, commission and composite steps; the other areas'
// steps record.
class TStepsRun : public TRecordingRun {
 public:
  using TRecordingRun::TRecordingRun;
  void UpdateRealCostoDeVentas() override { PostingRun::UpdateRealCostoDeVentas(); }
  void GoUpdateInventario(int32_t line) override { PostingRun::GoUpdateInventario(line); }
  void UpdateComisionesDeVenta(nuxtor::TNUXTORTable& row, int32_t line) override {
    PostingRun::UpdateComisionesDeVenta(row, line);
  }
};

inline std::shared_ptr<RegItemsProducto> StepItem(const char* code, const char* quantity, const char* cost) {
  auto item = std::make_shared<RegItemsProducto>();
  item->Code = item->RealCode = code;
  item->Cantidad = item->CantOriginal = Curr(quantity);
  item->CantDescarga = Curr("1");
  item->Capacity = Curr("1");
  item->CostoPrecio = Curr(cost);
  item->UsaDepositos = true;
  item->DepositoUpdateS = 1;
  return item;
}

// A processed document of `kind` with `lines`, warehouse 1, number "C-1".
inline std::unique_ptr<TStepsRun> StepsDocument(TKelvoDataModules& modules, TOpInventario kind,
                                                std::vector<std::shared_ptr<RegItemsProducto>> lines) {
    auto run = std::make_unique<TStepsRun>(modules);
    run->TipoOperacion = kind;
    RegEncOperacion& h = run->EncabezadoOperacion;
    h.Tipo_Documento = kind;
    h.StatusOp = StatusProcesada;
    h.Dep_Source = 1;
    h.MonedaOp = 1;
    h.Total_FactorCambio = Curr("1");
    h.NumeroDocumento = "C-1";
    h.Total_NumeroDocumento = "C-1";
    for (auto& line : lines) run->ListUpdate.push_back({line->Code.str(), line});
    run->ListUpdate.push_back({"", nullptr});
    return run;
}

class PostingStepsTest : public PostingTest {
 protected:
  std::unique_ptr<TStepsRun> Document(TOpInventario kind, std::vector<std::shared_ptr<RegItemsProducto>> lines) {
    return StepsDocument(*modules, kind, std::move(lines));
  }
  std::unique_ptr<TStepsRun> Post(std::unique_ptr<TStepsRun> run) {
    run->DeriveSwitches();
    run->Run();
    return run;
  }

  // A table of the data folder in `table` (closed first when open).
  nuxtor::TNUXTORTable& Open(nuxtor::TNUXTORTable& table, const std::string& file) {
    if (table.Active()) table.Close();
    sistema().Openfiles(table, file + Settings().EXTDATOS, Settings().DATABASEPATH + Settings().DATAPATH,
                        &sistema().qzDataBaseI, true);
    return table;
  }
  RegCostos Costs(const char* code) {
    Open(fixed_, "SFixed");
    EXPECT_TRUE(fixed_.FindKey({nuxtor::Variant("B"), nuxtor::Variant(code)}));
    RegCostos record = CostosFromImage(fixed_.FieldByName("FX_COSTOS")->AsBytes());
    ReadFixedCostos(record);
    fixed_.Close();
    return record;
  }
  // Average `average` (also previous and last cost); level 1 at `price`
  // with a percentage margin.
  void SetCosts(const char* code, const char* average, const char* price = "10") {
    RegCostos record = Costs(code);
    record.CostoPromedioBs = record.CostoAnteriorBs = record.CostoActualBs = Curr(average);
    record.Precios[0].SinImpuesto = Curr(price);
    record.Precios[0].PorcUtil = true;
    SaveCosts(code, record);
  }
  void SaveCosts(const char* code, const RegCostos& record) {
    Open(fixed_, "SFixed");
    ASSERT_TRUE(fixed_.FindKey({nuxtor::Variant("B"), nuxtor::Variant(code)}));
    fixed_.Edit();
    const auto image = FixedCostosImage(record);
    fixed_.FieldByName("FX_COSTOS")->SetAsBytes({image.begin(), image.end()});
    fixed_.Post();
    fixed_.Close();
  }
  void SetStock(const char* code, const char* stock, const char* lot = "", int32_t lot_id = 0) {
    Open(stock_, "SinvDep");
    if (stock_.FindKey({nuxtor::Variant(4), nuxtor::Variant(code), nuxtor::Variant(1), nuxtor::Variant(lot),
                        nuxtor::Variant(lot_id)})) {
      stock_.Edit();
    } else {
      stock_.Insert();
      stock_.FieldByName("FT_TIPO")->SetAsInteger(4);
      stock_.FieldByName("FT_CODIGOPRODUCTO")->SetAsString(code);
      stock_.FieldByName("FT_CODIGODEPOSITO")->SetAsInteger(1);
      stock_.FieldByName("FT_LOTE")->SetAsString(lot);
      stock_.FieldByName("FT_LOTEAUTOINCREMENT")->SetAsInteger(lot_id);
      stock_.FieldByName("FT_VISIBLE")->SetAsBoolean(true);
    }
    stock_.FieldByName("FT_EXISTENCIA")->SetAsCurrency(Curr(stock));
    stock_.FieldByName("FT_EXISTENCIADETALLADA")->SetAsCurrency(Currency());
    stock_.Post();
    stock_.Close();
  }
  // Adds the SFixed row (kind, code) with no statistics.
  void AddFixed(const char* kind, const char* code) {
    Open(fixed_, "SFixed");
    fixed_.Insert();
    fixed_.FieldByName("FX_TIPO")->SetAsString(kind);
    fixed_.FieldByName("FX_CODIGO")->SetAsString(code);
    fixed_.FieldByName("FX_VISIBLE")->SetAsBoolean(true);
    fixed_.Post();
    fixed_.Close();
  }
  // Column `column` of plane 0, row 16 of the statistics of SFixed (kind, code).
  double Stat(const char* kind, const char* code, int column) {
    Open(fixed_, "SFixed");
    EXPECT_TRUE(fixed_.FindKey({nuxtor::Variant(kind), nuxtor::Variant(code)})) << kind << code;
    nuxtor::TField& field = *fixed_.FieldByName("FX_ESTADISTICA");
    const std::vector<uint8_t> bytes = field.IsNull() ? std::vector<uint8_t>() : field.AsBytes();
    fixed_.Close();
    return TStatisticsRecord::FromBlob(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))
        .Get(0, 16, column);
  }

  nuxtor::TNUXTORTable fixed_, stock_, lots_;
};
