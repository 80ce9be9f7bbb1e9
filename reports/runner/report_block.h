// TReportBlock: the report libraries' parameter block (25,650 bytes, the
// layout of core/modules/module_block.h) read and written by field.
//
// Texts go in as UTF-8 and are stored in Windows-1252, cut at 255
// characters; they come out as UTF-8. Booleans are 0 or 1, Bytes unsigned,
// Integers 32-bit little-endian. The block does not own its bytes: a
// library hands out its own through GetDllData.
//
// FillCommonPart writes what every report launcher writes before its own
// fields; the optional groups are the ones only some launchers write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/modules/module_block.h"

struct TKelvoSettings;

enum class TBlockFieldType : uint8_t { ShortString, Boolean, Byte, Integer };

struct TBlockField {
  const char* Name;
  std::size_t Offset;
  TBlockFieldType Type;
};

// Every field of the block, in offset order, without gaps.
std::span<const TBlockField> ReportBlockFields();
// The field of that name (exact), or nullptr.
const TBlockField* FindReportBlockField(std::string_view name);

class TReportBlock {
 public:
  // REQUIRES: bytes.size() >= dll_block::kSize; the bytes outlive the block.
  explicit TReportBlock(std::span<uint8_t> bytes);
  // The library's block as GetDllData gives it.
  static TReportBlock FromAddress(void* address);

  std::string Text(std::size_t offset) const;
  void SetText(std::size_t offset, std::string_view utf8);
  bool Flag(std::size_t offset) const;
  void SetFlag(std::size_t offset, bool value);
  uint8_t Byte(std::size_t offset) const;
  void SetByte(std::size_t offset, uint8_t value);
  int32_t Integer(std::size_t offset) const;
  void SetInteger(std::size_t offset, int32_t value);

  // One character of a digit-string option ("1" ticked), 1-based like the
  // launchers' "p1".."p30"; '0' past the end.
  char Digit(std::size_t offset, int position) const;
  bool DigitOn(std::size_t offset, int position) const { return Digit(offset, position) == '1'; }

  // Every field by name, one per line, as a JSON object (for logs and the
  // tests' recording library).
  std::string DumpJson() const;

  std::span<uint8_t> Bytes() const { return bytes_; }

 private:
  std::span<uint8_t> bytes_;
};

// The optional groups a launcher writes beside the common fields.
struct TCommonFields {
  std::string Title;       // Dll_TitleReport: the launcher's caption as a rule
  std::string ExportName;  // Dll_FileNameExport: the export panel's name
  bool Accounting = false;          // the three accounting paths
  bool FreightOnPurchases = false;  // Dll_FleteSCompras1 and 2
  bool SpecialTaxpayer = false;     // Dll_ContribuyenteEspecial
  bool PriceNames = false;          // Dll_Precios1..6 from the price-level names
  bool SerialsPerWarehouse = false; // Dll_SerialesXDeposito
  bool CostKind = false;            // Dll_ActualCostoActivo
  // The department launcher leaves out the tax-percentage and freight-on-
  // sales flags, the period dates and the currency flag.
  bool TaxesPeriodAndCurrency = true;
};

// Writes the common fields of the block. Dll_UsuarioActivo and
// Dll_Direccion3 are never written; Dll_ActiveUser as FillModuleBlock
// writes it.
void FillCommonPart(TReportBlock& block, const TKelvoSettings& settings, const TCommonFields& fields);
