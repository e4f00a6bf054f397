/*
 * Routes what the program opens through desktop_hooks when a test set it, else through Qt's
 * desktop services and the file manager's D-Bus interface. Clipboard writes remember their text so
 * that later reads can be compared with it.
 */
#include "gui/common/desktop_services.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace quarrow::gui {
namespace {

bool open_url(const QUrl& url) {
  // A set hook takes every URL and its answer is returned; the desktop is not asked.
  if (desktop_hooks().open_url) return desktop_hooks().open_url(url.toString());
  return QDesktopServices::openUrl(url);
}

}  // namespace

DesktopHooks& desktop_hooks() {
  static DesktopHooks hooks;
  return hooks;
}

bool open_in_browser(const QString& url) { return open_url(QUrl(url)); }

void open_web_page(QWidget* owner, const QString& url) {
  if (open_in_browser(url)) return;
  QMessageBox box(QMessageBox::Information, QString::fromUtf8("提示"),
                  QString::fromUtf8("无法打开网页浏览器。请复制下面的地址，在浏览器中打开：\n") + url,
                  QMessageBox::Close, owner);
  box.setObjectName("消息框_无法打开浏览器");
  box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  QPushButton* copy = box.addButton(QString::fromUtf8("复制地址"), QMessageBox::ActionRole);
  copy->setObjectName("按钮_复制地址");
  box.setDefaultButton(copy);
  box.exec();
  // The copy button is the default, so Enter copies the address and closes the box.
  if (box.clickedButton() == copy) set_clipboard_text(url);
}
void open_file(const QString& path) { open_url(QUrl::fromLocalFile(path)); }
void explore_folder(const QString& folder) { open_url(QUrl::fromLocalFile(folder)); }

bool reveal_in_folder(const QString& path) {
  QFileInfo info(path);
  if (!info.exists()) return false;
  QUrl item = QUrl::fromLocalFile(info.absoluteFilePath());
  // A test's hook sees the file URL with a "reveal:" prefix, which tells it apart from a plain
  // open.
  if (desktop_hooks().open_url) return desktop_hooks().open_url("reveal:" + item.toString());
  QDBusConnection bus = QDBusConnection::sessionBus();
  const QString service = "org.freedesktop.FileManager1";
  if (bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(service)) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, "/org/freedesktop/FileManager1", service, "ShowItems");
    call << QStringList{item.toString()} << QString();
    // Waits at most 3000 ms; an error or a timeout falls through to opening the folder.
    if (bus.call(call, QDBus::Block, 3000).type() == QDBusMessage::ReplyMessage) return true;
  }
  // The containing folder, without the item selected.
  return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absolutePath()));
}

namespace {

QString& last_own_clipboard_text() {
  static QString text;
  return text;
}

QString without_cr(QString text) { return text.remove(QLatin1Char('\r')); }

}  // namespace

void set_clipboard_text(const QString& text) {
  // Remembered first: the clipboard announces the change while setText runs.
  last_own_clipboard_text() = without_cr(text);
  QGuiApplication::clipboard()->setText(text);
}
QString clipboard_text() { return QGuiApplication::clipboard()->text(); }

bool is_own_clipboard_text(const QString& text) {
  const QString& own = last_own_clipboard_text();
  // Until set_clipboard_text has run, the remembered text is null and nothing matches. For
  // example, "a\r\nb" is stored as "a\nb", so a clipboard that returns "a\nb" counts as the
  // program's own.
  return !own.isNull() && without_cr(text) == own;
}

}  // namespace quarrow::gui
