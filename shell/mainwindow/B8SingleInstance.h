#pragma once
// One main window per user: the first start listens on a local socket in
// the user's runtime folder (user access only); a second start hands its
// arguments to it in one message and ends, and the first brings its window
// forward. The arguments are only handed to a hook: nothing in a message is
// run or opened.
//
// The message: a 32-bit little-endian byte count, then that many bytes of
// UTF-8 text (the arguments, one per line). A message longer than 64 KB in
// all, shorter than its count says, with bytes after it or with text that is
// not UTF-8 is refused and changes nothing. Only a process of the same user
// is heard, and a peer that has not sent its message in time is dropped: the
// window's thread never waits for a peer.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

class QWidget;

constexpr uint32_t kInstanceMessageLimit = 64 * 1024; // the whole message, count included

QByteArray EncodeInstanceMessage(const QStringList& arguments);
// True and the text for a well-formed message; false, text untouched, else.
bool DecodeInstanceMessage(std::string_view bytes, QString& text);

// What a connection has delivered so far (Ended: the peer has closed): More
// to wait for, a Message (text set) as soon as its count is complete, or
// Refused. Bytes beyond the limit never need to be kept: one more than
// kInstanceMessageLimit already refuses.
enum class TInstanceReading { More, Message, Refused };
TInstanceReading ReadInstanceMessage(std::string_view received, bool ended, QString& text);

class TB8SingleInstance {
public:
    using THook = std::function<void(const QString& text)>;

    // The socket "Brakon8MainWindow-<user>" in the folder (empty: the
    // user's runtime folder, $XDG_RUNTIME_DIR).
    explicit TB8SingleInstance(const QString& folder = QString());
    ~TB8SingleInstance();
    TB8SingleInstance(const TB8SingleInstance&) = delete;
    TB8SingleInstance& operator=(const TB8SingleInstance&) = delete;

    QString SocketPath() const { return path_; }

    // True when a running instance took the arguments: this start should
    // end (with status 0). False when none answers.
    bool TryForwardToRunning(const QStringList& arguments, int timeoutMs = 1000);
    // Listens for later starts. A good message restores, raises and
    // activates the window, then goes to the hook. A socket file that
    // nothing answers is removed first. False when another instance
    // answers or the socket cannot be made.
    bool Listen(QWidget* window, THook hook);
    bool Listening() const;
    // Messages refused so far, other users' connections and dropped peers
    // included (tests and the trace).
    int Refused() const;
    // How long a connection may take to deliver its message.
    void SetReadTimeout(int ms);

private:
    struct Server;
    QString path_;
    int readTimeoutMs_ = 5000;
    std::unique_ptr<Server> server_;
};
