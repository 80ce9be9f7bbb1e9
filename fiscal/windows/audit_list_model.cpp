/*
 * Presents the missing numbers to a Qt view as one column of text, with a single blank row when
 * there are none. Filling and emptying go through a model reset, while Quitar can take out one row
 * in place.
 */
#include "fiscal/windows/audit_list_model.h"

QVariant TAuditoriaListModel::data(const QModelIndex& index, int role) const {
  const TNodoAuditoria* nodo = Nodo(index.row());
  if (nodo == nullptr || role != Qt::DisplayRole) return {};
  return QString::fromStdString(nodo->Numero);
}

void TAuditoriaListModel::Vaciar() {
  beginResetModel();
  nodos_.clear();
  vacia_ = true;
  endResetModel();
}

void TAuditoriaListModel::Asignar(std::vector<TNodoAuditoria> nodos) {
  beginResetModel();
  nodos_ = std::move(nodos);
  vacia_ = nodos_.empty();
  endResetModel();
}

bool TAuditoriaListModel::Quitar(int row) {
  if (vacia_ || row < 0 || row >= static_cast<int>(nodos_.size())) return vacia_;
  // Removing the last node brings the empty entry back, so the row count stays 1; a reset can
  // express that, a row removal could not.
  if (nodos_.size() == 1) {
    Vaciar();
    return true;
  }
  beginRemoveRows(QModelIndex(), row, row);
  nodos_.erase(nodos_.begin() + row);
  endRemoveRows();
  return false;
}

const TNodoAuditoria* TAuditoriaListModel::Nodo(int row) const {
  if (vacia_ || row < 0 || row >= static_cast<int>(nodos_.size())) return nullptr;
  return &nodos_[static_cast<std::size_t>(row)];
}
