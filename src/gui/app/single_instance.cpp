#include "gui/app/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

#include "core/config/run_dir.h"
#include "gui/common/qt_text.h"

namespace quarrow::gui {
namespace {

// What a second start sends: "activate", or "open " and the text in Base64, on
// one line; the first instance reads no more than this much of it.
constexpr qint64 kMaxMessage = 1 << 20;

QString runtime_folder() {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty()) dir = QDir::tempPath() + QString("/quarrow-%1").arg(::getuid());
  QDir().mkpath(dir);
  return dir;
}

}  // namespace

SingleInstance::SingleInstance(const QString& identifier, QObject* parent) : QObject(parent) {
  // A run directory given for tests or the demo is an instance scope of its own.
  QString scope = identifier;
  if (qEnvironmentVariableIsSet("QUARROW_RUN_DIR")) scope += gui::qs(config::run_dir());
  QString name = QCryptographicHash::hash(scope.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
  lock_path_ = runtime_folder() + "/quarrow-" + name + ".lock";
  socket_path_ = runtime_folder() + "/quarrow-" + name + ".sock";
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* client = server_.nextPendingConnection()) {
      connect(client, &QLocalSocket::readyRead, this, [this, client] { read_client(client); });
      connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
    }
  });
}

SingleInstance::~SingleInstance() {
  server_.close();
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

void SingleInstance::read_client(QLocalSocket* client) {
  if (!client->canReadLine() && client->bytesAvailable() < kMaxMessage) return;  // the rest is on its way
  const QByteArray line = client->readLine(kMaxMessage).trimmed();
  client->disconnectFromServer();
  if (line == "activate" || line.startsWith("activate ")) {
    emit activation_requested(QString::fromUtf8(line.mid(9)));
  } else if (line.startsWith("open ")) {
    const QList<QByteArray> parts = line.mid(5).split(' ');
    const QString text = QString::fromUtf8(QByteArray::fromBase64(parts.value(0)));
    emit activation_requested(QString::fromUtf8(parts.value(1)));
    if (!text.trimmed().isEmpty()) emit open_requested(text);
  }
}

bool SingleInstance::ensure_single_instance(const QString& text) {
  lock_fd_ = ::open(lock_path_.toLocal8Bit().constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd_ >= 0 && ::flock(lock_fd_, LOCK_EX | LOCK_NB) == 0) {
    QLocalServer::removeServer(socket_path_);  // a socket left by a crashed instance
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    server_.listen(socket_path_);
    return true;
  }
  if (lock_fd_ >= 0) ::close(lock_fd_);
  lock_fd_ = -1;
  QLocalSocket socket;
  socket.connectToServer(socket_path_);
  if (socket.waitForConnected(1000)) {
    // Wayland's token, or X11's startup id: the first instance takes the focus with it.
    QByteArray token = qgetenv("XDG_ACTIVATION_TOKEN");
    if (token.isEmpty()) token = qgetenv("DESKTOP_STARTUP_ID");
    token.replace('\n', ' ').replace(' ', '_');
    socket.write(text.isEmpty() ? "activate " + token + "\n" : "open " + text.toUtf8().toBase64() + " " + token + "\n");
    socket.waitForBytesWritten(1000);
    socket.waitForDisconnected(1000);
  }
  return false;
}

}  // namespace quarrow::gui
