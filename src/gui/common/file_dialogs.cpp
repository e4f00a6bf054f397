/*
 * Builds the file dialog the choosers run, then shows it modally and deletes it after exec. Qt's
 * own widget dialog is chosen when no portal is in use; it then gets the size-format proxy and
 * column sizing. The desktop's chooser is left to the platform.
 */
#include "gui/common/file_dialogs.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QTreeView>

#include "gui/common/file_size_column.h"
#include "gui/common/screen_fit.h"

namespace quarrow::gui {
namespace {

// The desktop's chooser: through the portal when Qt's platform theme speaks to it.
bool desktop_chooser() {
  const QString theme = qEnvironmentVariable("QT_QPA_PLATFORMTHEME");
  // Either a portal platform theme or a Flatpak sandbox counts as having the desktop's chooser.
  return theme.contains(QLatin1String("portal")) || qEnvironmentVariableIsSet("FLATPAK_ID");
}

QStringList run(QFileDialog* dialog) {
  QStringList chosen;
  if (dialog->exec() == QDialog::Accepted) chosen = dialog->selectedFiles();
  // Every chooser goes through here, so each dialog is freed once its answer has been read.
  delete dialog;
  return chosen;
}

}  // namespace

QFileDialog* make_file_dialog(QWidget* owner, const QString& title, const QString& start) {
  auto* dialog = new QFileDialog(owner, title, start);
  dialog->setObjectName("文件对话框");
  if (!desktop_chooser()) {
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setProxyModel(new FileSizeColumn(dialog));
  }
  // Qt's 600-pixel default cuts the type and date columns.
  dialog->resize(860, 520);
  // Found only in Qt's widget dialog; column 0 (the name) takes the spare width and the others fit
  // their contents.
  if (auto* details = dialog->findChild<QTreeView*>("treeView")) {
    details->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < details->header()->count(); ++column)
      details->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
  }
  keep_on_screen(dialog);
  return dialog;
}

QString choose_folder(QWidget* owner, const QString& title, const QString& start) {
  QFileDialog* dialog = make_file_dialog(owner, title, start);
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly);
  const QStringList chosen = run(dialog);
  // Directory mode yields one folder at most; only the first entry is used.
  return chosen.isEmpty() ? QString() : chosen.front();
}

QStringList choose_files(QWidget* owner, const QString& title, const QString& start, const QStringList& filters) {
  QFileDialog* dialog = make_file_dialog(owner, title, start);
  dialog->setFileMode(QFileDialog::ExistingFiles);
  dialog->setNameFilters(filters);
  return run(dialog);
}

}  // namespace quarrow::gui
