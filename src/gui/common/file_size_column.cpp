/*
 * Replaces only the display text of the size column when the source is a QFileSystemModel. Every
 * other role, column or source passes through unchanged.
 */
#include "gui/common/file_size_column.h"

#include <QFileSystemModel>

#include "core/text/size_text.h"
#include "gui/common/qt_text.h"

namespace quarrow::gui {

namespace {
constexpr int kSizeColumn = 1;  // QFileSystemModel's: name, size, type, date
}

QVariant FileSizeColumn::data(const QModelIndex& index, int role) const {
  const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
  if (role != Qt::DisplayRole || index.column() != kSizeColumn || !files)
    return QIdentityProxyModel::data(index, role);
  const QModelIndex file = mapToSource(index);
  // Folders show an empty cell rather than a size.
  if (files->isDir(file)) return QString();
  return qs(util::size_text(files->size(file)));
}

}  // namespace quarrow::gui
