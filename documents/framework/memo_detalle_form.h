// TKelvoMemoDetalle: the long description of one document line (the text
// printed under the item). It can import the product's stored detailed
// description and carries two options of the caller's in a pop-up menu
// ("Activar automáticamente", "Mantener descripción").
#pragma once

#include <string>
#include <vector>

#include "core/widgets/eform.h"

class QAction;
class QMenu;
class QPushButton;
class TMemoKelvo;
namespace nuxtor {
class TField;
class TNUXTORTable;
}  // namespace nuxtor

// The most bytes of a stored description the memo takes.
inline constexpr int kMaxDetalleBytes = 32767;

// The lines of a stored description: cut at every CR or LF, pieces blank
// after trimming dropped, the others kept as they stand.
std::vector<std::string> DetalleLines(const std::string& text);

class TKelvoMemoDetalle : public TEForm {
  Q_OBJECT

 public:
  // `products` is the products table the import searches (it must outlive
  // the dialog); the caller sets SourceCode.
  explicit TKelvoMemoDetalle(nuxtor::TNUXTORTable& products, QWidget* parent = nullptr);

  QWidget* Panel1 = nullptr;
  QPushButton* B_Aceptar001 = nullptr;
  QPushButton* B_Detalle030 = nullptr;  // "&Importar Descripción", hidden at creation
  TMemoKelvo* MemoKelvo1 = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* MenuAutomatico = nullptr;
  QAction* MenuMantener = nullptr;
  std::string SourceCode;  // the product whose description is imported

  // Fills the memo from at most kMaxDetalleBytes of the field.
  void LoadDetalleMemo(nuxtor::TField& field);
  // Attaches the option menu to the memo.
  void ActivarCheckBoxes();
  // The memo's lines.
  std::vector<std::string> Lineas() const;
  void FormShow();
  void B_Detalle030Click();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  nuxtor::TNUXTORTable& products_;
};
