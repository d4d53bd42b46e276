// Qt's warnings that an object was reached from a thread other than its own (an event filter, a child, a
// timer, a sent event) are faults of the program, however harmless the step that printed them looked:
// each one fails the test it was printed in.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <gtest/gtest.h>

#include <mutex>

namespace crossthread {

inline bool isCrossThreadWarning(const QString& message)
{
    return message.contains(QLatin1String("different thread")) || message.contains(QLatin1String("another thread"));
}

struct Record
{
    std::mutex lock;
    QStringList seen;
    QtMessageHandler previous = nullptr;
};

inline Record& record()
{
    static Record r;
    return r;
}

// The warnings seen since the last take, emptied.
inline QStringList take()
{
    Record& r = record();
    std::lock_guard<std::mutex> hold(r.lock);
    QStringList out;
    out.swap(r.seen);
    return out;
}

inline void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    Record& r = record();
    if (type == QtWarningMsg && isCrossThreadWarning(message)) {
        std::lock_guard<std::mutex> hold(r.lock);
        r.seen << message;
    }
    if (r.previous) r.previous(type, context, message);
}

class FailTheTest : public ::testing::EmptyTestEventListener
{
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        for (const QString& message : take()) ADD_FAILURE() << "Qt warned: " << message.toStdString();
    }
};

// Once, after the application object exists (the handler chains to the one before it).
inline void install()
{
    record().previous = qInstallMessageHandler(handle);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FailTheTest);
}

} // namespace crossthread
