// The program's file and folder choosers: the desktop's own (the file chooser
// portal) where the platform offers one, else Qt's dialog, in the program's
// language and wide enough for its name, size, type and date columns.
#pragma once

#include <QString>
#include <QStringList>

class QFileDialog;
class QWidget;

namespace quarrow::gui {

// A folder; "" when cancelled.
QString choose_folder(QWidget* owner, const QString& title, const QString& start);
// Files to open, with Qt's filters ("标签 (*.a *.b)"); empty when cancelled.
QStringList choose_files(QWidget* owner, const QString& title, const QString& start, const QStringList& filters);

// Qt's own dialog as the choosers set it up (tests and screenshots look at it).
QFileDialog* make_file_dialog(QWidget* owner, const QString& title, const QString& start);

}  // namespace quarrow::gui
