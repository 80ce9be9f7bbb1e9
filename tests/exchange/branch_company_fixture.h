// A bare installed company set up as branch 7 of a head office: its
// configuration record in "Sucursales\REGISTRO\", its data modules
// connected, every message recorded and answered from a queue (OK when it
// is empty), and small row makers for documents, bank movements and stock.
#pragma once

#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/branch_config.h"
#include "core/data/data_modules.h"
#include "core/settings.h"
#include "engine/dataset/nuxtor_table.h"
#include "exchange/branch_export.h"
#include "exchange/branch_register.h"
#include "exchange/exchange_folders.h"
#include "tests/core/installed_company.h"

class BranchCompanyTest : public CoreTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The company's settings and modules afresh (a child process, or after
  // the files were changed behind the modules' back).
  void Connect();
  void OpenDocuments();

  // The branch's record: branch 7 of the head office "A1B2C3D4E5F6A7B8C9D0"
  // allowed every kind.
  TRegCasaMatriz Registro() const;
  void WriteRegistro(const TRegCasaMatriz& r) const;

  // A document header (and one visible line in its kind's table); its key.
  int32_t Documento(int32_t tipo, int32_t status, const std::string& numero, int origen = 0);
  // A bank movement with one accounting line of each group; its key.
  int32_t Movimiento(int32_t tipo, const std::string& documento);
  // A product with its warehouse rows (code, stock, visible).
  void Producto(const std::string& codigo, int clasificacion, const std::vector<std::pair<Currency, bool>>& stock);

  // FTI_DOCUMENTO -> origin, and "bank:document" -> origin, as stored.
  std::map<std::string, int> Marcas();
  // The names of the files of `folder`.
  static std::vector<std::string> Files(const std::string& folder);
  // The bytes of the file at `path` (none when it is missing).
  static std::vector<uint8_t> FileBytes(const std::string& path);

  kelvo_test::TempDir dir;
  std::string folder;
  std::vector<std::string> prompts;
  std::deque<TModalResult> answers;
  TRecordingTerminator terminator;
  std::unique_ptr<TKelvoDataModules> modules;
};
