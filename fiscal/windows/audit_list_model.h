// TAuditoriaListModel: the rows of the audit list, one per missing number,
// kept as nodes rather than widget items so that a gap of a million numbers
// costs one vector. While it has no result it holds one empty entry.
#pragma once

#include <vector>

#include <QAbstractListModel>

#include "fiscal/windows/fiscal_audit.h"

class TAuditoriaListModel : public QAbstractListModel {
 public:
  explicit TAuditoriaListModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : (vacia_ ? 1 : static_cast<int>(nodos_.size()));
  }
  QVariant data(const QModelIndex& index, int role) const override;

  // The one empty entry, nothing else.
  void Vaciar();
  // The result of a run, already in text order; an empty one leaves the
  // empty entry.
  void Asignar(std::vector<TNodoAuditoria> nodos);
  // Removes row `row` with its node; answers whether the list is now empty
  // (and holds its empty entry again).
  bool Quitar(int row);
  bool Vacia() const { return vacia_; }
  const std::vector<TNodoAuditoria>& Nodos() const { return nodos_; }
  // The node of a row, none for the empty entry.
  const TNodoAuditoria* Nodo(int row) const;

 private:
  std::vector<TNodoAuditoria> nodos_;
  bool vacia_ = true;
};
