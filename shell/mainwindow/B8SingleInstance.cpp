#include "shell/mainwindow/B8SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTimer>
#include <QWidget>

#include <pwd.h>
#include <unistd.h>

#include <cstring>

namespace {

// A connection that has not delivered its message by then is dropped.
constexpr int kMessageTimeoutMs = 5000;

QString UserName() {
    std::string name;
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[1024];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        name = found->pw_name;
    if (name.empty()) name = std::to_string(getuid());
    QString safe;
    for (char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '_' || c == '-';
        safe += plain ? QChar(c) : QChar('_');
    }
    return safe;
}

uint32_t ReadCount(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
}

} // namespace

QByteArray EncodeInstanceMessage(const QStringList& arguments) {
    const QByteArray text = arguments.join('\n').toUtf8();
    const auto n = static_cast<uint32_t>(text.size());
    QByteArray message;
    message.reserve(text.size() + 4);
    for (int shift = 0; shift < 32; shift += 8) message.append(static_cast<char>((n >> shift) & 0xFF));
    message.append(text);
    return message;
}

bool DecodeInstanceMessage(std::string_view bytes, QString& text) {
    if (bytes.size() < 4 || bytes.size() > kInstanceMessageLimit) return false;
    const uint32_t count = ReadCount(bytes.data());
    if (count != bytes.size() - 4) return false;
    // The text is kept as sent, a leading byte-order mark included.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString decoded = decoder.decode(QByteArrayView(bytes.data() + 4, static_cast<qsizetype>(count)));
    if (decoder.hasError()) return false;
    text = std::move(decoded);
    return true;
}

struct TB8SingleInstance::Server {
    QLocalServer server;
    QPointer<QWidget> window;
    THook hook;
    int refused = 0;

    void Accept() {
        while (QLocalSocket* socket = server.nextPendingConnection()) {
            auto* buffer = new QByteArray;
            auto* timer = new QTimer(socket);
            timer->setSingleShot(true);
            QObject::connect(timer, &QTimer::timeout, socket, [this, socket] { Refuse(socket); });
            timer->start(kMessageTimeoutMs);
            QObject::connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer] { Read(socket, *buffer); });
            QObject::connect(socket, &QLocalSocket::disconnected, socket, [this, socket, buffer] {
                // What came before the close may still be unread.
                if (socket->property("done").toBool()) return;
                Read(socket, *buffer);
                if (!socket->property("done").toBool()) Refuse(socket);
            });
            Read(socket, *buffer);
        }
    }

    void Refuse(QLocalSocket* socket) {
        if (socket->property("done").toBool()) return;
        socket->setProperty("done", true);
        ++refused;
        socket->abort();
        socket->deleteLater();
    }

    void Read(QLocalSocket* socket, QByteArray& buffer) {
        if (socket->property("done").toBool()) return;
        // Never hold more than one message's worth.
        const qint64 room = static_cast<qint64>(kInstanceMessageLimit) + 1 - buffer.size();
        if (room > 0) buffer.append(socket->read(room));
        if (buffer.size() > static_cast<qsizetype>(kInstanceMessageLimit)) return Refuse(socket);
        if (buffer.size() < 4) return;
        const uint32_t count = ReadCount(buffer.constData());
        if (count > kInstanceMessageLimit - 4) return Refuse(socket);
        if (static_cast<uint64_t>(buffer.size()) < count + 4ull) return; // more to come
        QString text;
        if (!DecodeInstanceMessage(std::string_view(buffer.constData(), static_cast<size_t>(buffer.size())), text))
            return Refuse(socket);
        socket->setProperty("done", true);
        socket->disconnectFromServer();
        socket->deleteLater();
        Deliver(text);
    }

    void Deliver(const QString& text) {
        if (QWidget* w = window.data()) {
            w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
            w->show();
            w->raise();
            w->activateWindow();
        }
        if (hook) hook(text);
    }
};

TB8SingleInstance::TB8SingleInstance(const QString& folder) {
    QString dir = folder;
    if (dir.isEmpty()) dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QDir::tempPath();
    path_ = QDir(dir).filePath("Brakon8MainWindow-" + UserName());
}

TB8SingleInstance::~TB8SingleInstance() {
    if (server_) server_->server.close();
}

bool TB8SingleInstance::TryForwardToRunning(const QStringList& arguments, int timeoutMs) {
    const QByteArray message = EncodeInstanceMessage(arguments);
    if (message.size() > static_cast<qsizetype>(kInstanceMessageLimit)) {
        // Too much to hand over: the running window still comes forward.
        return TryForwardToRunning({}, timeoutMs);
    }
    QLocalSocket socket;
    socket.connectToServer(path_);
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(message);
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(timeoutMs)) return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
    return true;
}

bool TB8SingleInstance::Listen(QWidget* window, THook hook) {
    if (!server_) server_ = std::make_unique<Server>();
    Server& s = *server_;
    s.window = window;
    s.hook = std::move(hook);
    if (s.server.isListening()) return true;
    s.server.setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(&s.server, &QLocalServer::newConnection, &s.server, [&s] { s.Accept(); });
    // Listening with access options replaces an existing socket file, so
    // ask first: another instance answers, or the file was left by one that
    // ended without removing it.
    if (QFileInfo::exists(path_)) {
        QLocalSocket probe;
        probe.connectToServer(path_);
        if (probe.waitForConnected(500)) {
            probe.abort();
            return false;
        }
        QLocalServer::removeServer(path_);
    }
    return s.server.listen(path_);
}

bool TB8SingleInstance::Listening() const { return server_ && server_->server.isListening(); }

int TB8SingleInstance::Refused() const { return server_ ? server_->refused : 0; }
