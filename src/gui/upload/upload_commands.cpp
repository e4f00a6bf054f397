/*
 * Wires the main window's upload menu item and disk list to the upload window.
 * install_upload_commands enables the item, makes it open the upload window, and puts a drop
 * filter on the list's viewport. The filter accepts drags that hold local files and hands dropped
 * paths to the current upload window, opening one for the stored target when none is open.
 */
#include "gui/upload/upload_commands.h"

#include <QAction>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMenu>

#include "gui/upload/upload_window.h"

namespace quarrow::gui {

using namespace quarrow::upload;
namespace {

// Files dropped on the disk list join the upload window's queue, opening it
// first when it is not open.
class DiskListDropTarget : public QObject {
 public:
  DiskListDropTarget(const UploadTarget& target, QObject* parent) : QObject(parent), target_(target) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        // Returning false leaves drags without local files to the list's own handling.
        if (!holds_local_files(drag->mimeData())) return false;
        drag->acceptProposedAction();
        return true;
      }
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        Text paths = dropped_paths(drop->mimeData());
        if (paths.empty()) return false;
        drop->acceptProposedAction();
        UploadWindow* upload = UploadWindow::current();
        if (!upload) upload = UploadWindow::open(target_);
        upload->add_upload_files(paths);
        return true;
      }
      default:
        return QObject::eventFilter(watched, event);
    }
  }

 private:
  UploadTarget target_;
};

}  // namespace

void install_upload_commands(const UploadTarget& target, QAction* upload_item, QAbstractItemView* disk_list) {
  upload_item->setEnabled(true);
  QObject::connect(upload_item, &QAction::triggered, target.owner, [target] { UploadWindow::open(target); });
  QWidget* viewport = disk_list->viewport();
  disk_list->setAcceptDrops(true);
  viewport->setAcceptDrops(true);
  // The filter sits on the viewport, where item views receive drag events. It is parented to the
  // list, so it is deleted with it.
  viewport->installEventFilter(new DiskListDropTarget(target, disk_list));
}

}  // namespace quarrow::gui
