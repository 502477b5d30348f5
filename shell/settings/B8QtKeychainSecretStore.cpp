/*
 * Turns QtKeychain's asynchronous jobs into blocking calls and moves to a memory store when one of
 * them fails. RunRead, RunWrite and RunErase each build a job, hand it to RunJob and reduce its
 * error to an outcome; for reads and erases a missing entry is an outcome of its own, not a
 * failure. ServiceAnswers steers the public calls, and nothing sets it back to true, so after the
 * first failure the object stays with Memory.
 */
#include "shell/settings/B8QtKeychainSecretStore.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <functional>
#include <memory>

#include <qt6keychain/keychain.h>

namespace {

// Runs a job in a local event loop for at most TimeoutMs. The job deletes
// itself when it finishes, also after a timeout; the connections die with
// the loop.
QKeychain::Error RunJob(QKeychain::Job* Job, int TimeoutMs, bool& Finished,
                        const std::function<void(QKeychain::Job*)>& OnFinished = {}) {
    Finished = false;
    // This value stands when the loop ends by timeout, so callers look at Finished to tell a
    // timeout from an error the job reported.
    QKeychain::Error error = QKeychain::OtherError;
    QEventLoop loop;
    // Connected before the start, so a job that finishes inside start() is still noticed.
    QObject::connect(Job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* j) {
        Finished = true;
        error = j->error();
        if (OnFinished) OnFinished(j);
        loop.quit();
    });
    QTimer::singleShot(TimeoutMs, &loop, &QEventLoop::quit);
    Job->setAutoDelete(true);
    Job->start();
    // A quit sent before exec has no effect, so entering the loop after a job that is already
    // finished would wait out the whole timeout. User input is held back meanwhile, which keeps
    // clicks from re-entering the caller.
    if (!Finished) loop.exec(QEventLoop::ExcludeUserInputEvents);
    return error;
}

} // namespace

TQtKeychainSecretStore::TQtKeychainSecretStore(std::string Service, int TimeoutMs)
    : Service(std::move(Service)), TimeoutMs(TimeoutMs) {
    // Jobs need an event loop of the program.
    if (!QCoreApplication::instance()) ServiceAnswers = false;
}

void TQtKeychainSecretStore::Fail() { ServiceAnswers = false; }

TQtKeychainSecretStore::TOutcome TQtKeychainSecretStore::RunRead(const std::string& Name, std::string& Value) {
    auto* job = new QKeychain::ReadPasswordJob(QString::fromStdString(Service));
    job->setKey(QString::fromStdString(Name));
    QString text;
    bool finished = false;
    // The text is copied inside the handler because the job deletes itself after finishing and
    // must not be touched once RunJob returns.
    const QKeychain::Error error = RunJob(job, TimeoutMs, finished, [&text](QKeychain::Job* j) {
        text = static_cast<QKeychain::ReadPasswordJob*>(j)->textData();
    });
    if (!finished) return TOutcome::Failed;
    if (error == QKeychain::EntryNotFound) return TOutcome::Missing;
    if (error != QKeychain::NoError) return TOutcome::Failed;
    // Value is assigned on success alone; the other outcomes leave the caller's string as it was.
    Value = text.toStdString();
    return TOutcome::Done;
}

TQtKeychainSecretStore::TOutcome TQtKeychainSecretStore::RunWrite(const std::string& Name, const std::string& Value) {
    auto* job = new QKeychain::WritePasswordJob(QString::fromStdString(Service));
    job->setKey(QString::fromStdString(Name));
    job->setTextData(QString::fromStdString(Value));
    bool finished = false;
    const QKeychain::Error error = RunJob(job, TimeoutMs, finished);
    return finished && error == QKeychain::NoError ? TOutcome::Done : TOutcome::Failed;
}

TQtKeychainSecretStore::TOutcome TQtKeychainSecretStore::RunErase(const std::string& Name) {
    auto* job = new QKeychain::DeletePasswordJob(QString::fromStdString(Service));
    job->setKey(QString::fromStdString(Name));
    bool finished = false;
    const QKeychain::Error error = RunJob(job, TimeoutMs, finished);
    if (!finished) return TOutcome::Failed;
    if (error == QKeychain::EntryNotFound) return TOutcome::Missing;
    return error == QKeychain::NoError ? TOutcome::Done : TOutcome::Failed;
}

bool TQtKeychainSecretStore::Probe(const std::string& Name) {
    if (!ServiceAnswers) return false;
    std::string value;
    // A missing entry passes the probe, since the service did answer.
    if (RunRead(Name, value) == TOutcome::Failed) Fail();
    return ServiceAnswers;
}

bool TQtKeychainSecretStore::Read(const std::string& Name, std::string& Value) {
    if (ServiceAnswers) {
        switch (RunRead(Name, Value)) {
        case TOutcome::Done: return true;
        // Memory need not be asked here: it is written only after Fail, so it holds nothing while
        // the service answers.
        case TOutcome::Missing: return false;
        case TOutcome::Failed: Fail(); break;
        }
    }
    return Memory.Read(Name, Value);
}

void TQtKeychainSecretStore::Write(const std::string& Name, const std::string& Value) {
    // After a failed write the same value goes to Memory, so a later Read still finds it.
    if (ServiceAnswers && RunWrite(Name, Value) == TOutcome::Done) return;
    Fail();
    Memory.Write(Name, Value);
}

void TQtKeychainSecretStore::Erase(const std::string& Name) {
    Memory.Erase(Name);
    if (ServiceAnswers && RunErase(Name) == TOutcome::Failed) Fail();
}

bool InstallDesktopSecretStore(int TimeoutMs) {
    auto store = std::make_unique<TQtKeychainSecretStore>("Brakon", TimeoutMs);
    // Blocks for about TimeoutMs at worst. A store that fails the probe is dropped, not installed
    // in its memory mode.
    if (!store->Probe(cB8ProxyPasswordSecret)) {
        InstallSecretStore(std::make_unique<TB8MemorySecretStore>());
        return false;
    }
    InstallSecretStore(std::move(store));
    return true;
}
