// Qt's file dialog's size column in the program's one size format ("25.6 KB"
// instead of Qt's "25.61 KiB"); folders without a size.
#pragma once

#include <QIdentityProxyModel>

namespace quarrow::gui {

class FileSizeColumn : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  QVariant data(const QModelIndex& index, int role) const override;
};

}  // namespace quarrow::gui
