// Golden command transcripts: a two-line invoice with a 10 % discount,
// freight and two payments, and a return, printed through the facade on
// one model of each family; every frame the simulator received is written
// as a line and compared with the stored transcript of that scenario.
// KELVO_UPDATE_GOLDEN=1 rewrites the files (review the diff before keeping).
#include <cstdlib>
#include <filesystem>

#include "tests/fiscal/receipt_fixture.h"

namespace fiscal_test {
namespace {

// Each test calls Station to select a model and then Run with the simulator type that plays that
// printer. Run prints one invoice or return through a new facade, checks the outcome and hands the
// transcript to CheckGolden, which compares it with, or writes it to, the file GoldenPath finds
// beside this source. Run expects a stored next number of 101 after each receipt, so Station has
// to come before every Run to put the counter back.
std::string GoldenPath(const std::string& name) {
  return (std::filesystem::path(__FILE__).parent_path() / "golden" / (name + ".txt")).string();
}

// Both directions use binary mode, so control bytes and line ends compare exactly as recorded. In
// update mode the function returns before any comparison, so that run says nothing about whether
// the transcript changed.
void CheckGolden(const std::string& name, const std::string& transcript) {
  std::string path = GoldenPath(name);
  if (std::getenv("KELVO_UPDATE_GOLDEN")) {
    std::ofstream(path, std::ios::binary) << transcript;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "missing golden transcript " << path;
  std::string expected{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(transcript, expected) << name;
}

class ReceiptGoldenTest : public ReceiptTest {
 protected:
  // The optional prepare step runs after the facade has accepted the printer and before the
  // receipt is filled, so values it puts in the simulator are there when printing starts. A failed
  // ASSERT leaves only this function, and the calling test goes on to its next scenario.
  template <class Simulator>
  void Run(const std::string& name, bool invoice, const std::function<void(Simulator&)>& prepare = {}) {
    SCOPED_TRACE(name);
    TFacadeLine<Simulator> line;
    ASSERT_TRUE(line.facade->OkDataFiscal());
    line.facade->SetDatosEmpresa(&empresa);
    if (prepare) prepare(line.printer);
    if (invoice)
      FillInvoice(*line.facade);
    else
      FillReturn(*line.facade);
    ASSERT_TRUE(line.facade->ElaborarComprobanteFiscal(nullptr, true, invoice ? "00000077" : "", true))
        << line.facade->DisplayMsgError();
    EXPECT_EQ(line.facade->EstadoComprobante, TEstadoComprobante::Cerrado);
    EXPECT_EQ(Stored().ProximoNumeroFiscal, 101);
    line.Drain();
    CheckGolden(name, Transcript(line.printer));
  }

  TEmpresaDePrueba empresa;
};

TEST_F(ReceiptGoldenTest, ClassicModel7) {
  Station(7);
  Run<TClassicPrinterSimulator>("classic_7_invoice", true);
  Station(7);
  Run<TClassicPrinterSimulator>("classic_7_return", false);
}

TEST_F(ReceiptGoldenTest, ClassicModel10WithAndWithoutTheLaserTrailer) {
  for (bool laser : {false, true}) {
    std::string suffix = laser ? "_laser" : "";
    // Item detail is on in both passes, so the laser flag is the only station difference between
    // the two pairs of transcripts.
    auto station = [&](RegNodoEstacion& r) {
      r.HasarLaser = laser;
      r.IncluirDetalleItem = true;
    };
    Station(10, station);
    Run<TClassicPrinterSimulator>("classic_10" + suffix + "_invoice", true);
    Station(10, station);
    Run<TClassicPrinterSimulator>("classic_10" + suffix + "_return", false);
  }
}

TEST_F(ReceiptGoldenTest, NewEpsonModel13) {
  Station(13);
  Run<TEpsonPrinterSimulator>("epson_13_invoice", true);
  Station(13);
  Run<TEpsonPrinterSimulator>("epson_13_return", false);
}

TEST_F(ReceiptGoldenTest, BematechModel3) {
  // The invoice and the return share this preset of 2886 cents, which is 28.86.
  auto rates = [](TBematechPrinterSimulator& p) { p.SubtotalCents = 2886; };
  Station(3);
  Run<TBematechPrinterSimulator>("bematech_3_invoice", true, rates);
  Station(3);
  Run<TBematechPrinterSimulator>("bematech_3_return", false, rates);
}

TEST_F(ReceiptGoldenTest, BMCModel4AndFactoryModel12) {
  Station(4);
  Run<TBMCPrinterSimulator>("bmc_4_invoice", true);
  Station(4);
  Run<TBMCPrinterSimulator>("bmc_4_return", false);
  Station(12);
  Run<TBMCPrinterSimulator>("factory_12_invoice", true);
  Station(12);
  Run<TBMCPrinterSimulator>("factory_12_return", false);
}

TEST_F(ReceiptGoldenTest, VMaxModel9) {
  // This simulator takes its amount as twelve digits with leading zeros, so 2886 is written
  // 000000002886.
  auto due = [](TVMaxPrinterSimulator& p) { p.AmountDue = "000000002886"; };
  Station(9);
  Run<TVMaxPrinterSimulator>("vmax_9_invoice", true, due);
  Station(9);
  Run<TVMaxPrinterSimulator>("vmax_9_return", false, due);
}

}  // namespace
}  // namespace fiscal_test
