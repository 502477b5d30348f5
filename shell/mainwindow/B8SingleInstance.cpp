#include "shell/mainwindow/B8SingleInstance.h"

#include "platform/core/LocalSocket.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTimer>
#include <QWidget>

#include <pwd.h>
#include <unistd.h>

#include <cstring>

namespace {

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

TInstanceReading ReadInstanceMessage(std::string_view received, bool ended, QString& text) {
    if (received.size() > kInstanceMessageLimit) return TInstanceReading::Refused;
    if (received.size() < 4) return ended ? TInstanceReading::Refused : TInstanceReading::More;
    const uint32_t count = ReadCount(received.data());
    if (count > kInstanceMessageLimit - 4) return TInstanceReading::Refused;
    if (received.size() < count + size_t{4}) return ended ? TInstanceReading::Refused : TInstanceReading::More;
    // Bytes after the count make the message malformed.
    return DecodeInstanceMessage(received, text) ? TInstanceReading::Message : TInstanceReading::Refused;
}

namespace {

// One connection from a later start, until its message is read or refused.
class TConnection : public QObject {
public:
    TConnection(int fd, QObject* parent) : QObject(parent), fd(fd), notifier(fd, QSocketNotifier::Read, this) {
        timer.setSingleShot(true);
    }
    ~TConnection() override { Close(); }

    // Stops watching before the descriptor goes, so that its number is free
    // for the next connection.
    void Close() {
        notifier.setEnabled(false);
        timer.stop();
        platform::CloseLocal(fd);
        fd = -1;
    }

    // Read, refused or dropped: nothing more is taken from it.
    bool Done() const { return fd < 0; }

    int fd;
    std::string received;
    QSocketNotifier notifier;
    QTimer timer;
};

} // namespace

struct TB8SingleInstance::Server {
    // Declared in this order so that the connections go first and the
    // socket file last.
    platform::TLocalListener listener;
    std::unique_ptr<QSocketNotifier> incoming;
    QObject connections;
    QPointer<QWidget> window;
    THook hook;
    int timeoutMs = 5000;
    int refused = 0;

    void Accept() {
        for (int fd; (fd = listener.Accept()) >= 0;) {
            // Another user's process may neither bring the window forward
            // nor hand it anything.
            if (!platform::LocalPeerAllowed(platform::LocalPeerUser(fd), ::geteuid())) {
                platform::CloseLocal(fd);
                ++refused;
                continue;
            }
            auto* c = new TConnection(fd, &connections);
            QObject::connect(&c->notifier, &QSocketNotifier::activated, c, [this, c] { Read(c); });
            QObject::connect(&c->timer, &QTimer::timeout, c, [this, c] { Refuse(c); });
            c->timer.start(timeoutMs);
            Read(c);
        }
    }

    void Finish(TConnection* c) {
        c->Close();
        c->deleteLater();
    }

    void Refuse(TConnection* c) {
        if (c->Done()) return;
        ++refused;
        Finish(c);
    }

    // Takes what has arrived, never waiting for more.
    void Read(TConnection* c) {
        if (c->Done()) return;
        const platform::TLocalRead state = platform::ReadLocal(c->fd, c->received, kInstanceMessageLimit + 1);
        QString text;
        switch (ReadInstanceMessage(c->received, state != platform::TLocalRead::Open, text)) {
        case TInstanceReading::More:
            return;
        case TInstanceReading::Refused:
            return Refuse(c);
        case TInstanceReading::Message:
            Finish(c);
            return Deliver(text);
        }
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

TB8SingleInstance::~TB8SingleInstance() = default;

bool TB8SingleInstance::TryForwardToRunning(const QStringList& arguments, int timeoutMs) {
    const QByteArray message = EncodeInstanceMessage(arguments);
    if (message.size() > static_cast<qsizetype>(kInstanceMessageLimit)) {
        // Too much to hand over: the running window still comes forward.
        return TryForwardToRunning({}, timeoutMs);
    }
    const int fd = platform::ConnectLocal(QFile::encodeName(path_).toStdString(), timeoutMs);
    if (fd < 0) return false;
    // A socket of another user under our name gets nothing, and this start
    // goes on as the first.
    bool sent = false;
    if (platform::LocalPeerAllowed(platform::LocalPeerUser(fd), ::geteuid()))
        sent = platform::SendLocal(fd, message.constData(), static_cast<size_t>(message.size()), timeoutMs);
    platform::CloseLocal(fd);
    return sent;
}

bool TB8SingleInstance::Listen(QWidget* window, THook hook) {
    if (!server_) server_ = std::make_unique<Server>();
    Server& s = *server_;
    s.window = window;
    s.hook = std::move(hook);
    s.timeoutMs = readTimeoutMs_;
    if (s.listener.IsOpen()) return true;
    // Refused when another instance answers, or when what is at the path is
    // not our own socket (it is then left alone).
    if (s.listener.Listen(QFile::encodeName(path_).toStdString()) != platform::TLocalListener::TResult::Listening)
        return false;
    s.incoming = std::make_unique<QSocketNotifier>(s.listener.Handle(), QSocketNotifier::Read);
    QObject::connect(s.incoming.get(), &QSocketNotifier::activated, &s.connections, [&s] { s.Accept(); });
    return true;
}

void TB8SingleInstance::SetReadTimeout(int ms) {
    readTimeoutMs_ = ms;
    if (server_) server_->timeoutMs = ms;
}

bool TB8SingleInstance::Listening() const { return server_ && server_->listener.IsOpen(); }

int TB8SingleInstance::Refused() const { return server_ ? server_->refused : 0; }
