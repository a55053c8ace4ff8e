#pragma once

// The data module over a fresh copy of the delivered database (empty employer and union-organisation
// tables, installation activated), the recording message sink, and a helper that acts on the next
// modal window once it is open.

#include "data/connection.h"
#include "data/data_module.h"
#include "data/sql_utils.h"
#include "support/test_support.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace mero::test {

struct RegistrationFixture {
    QTemporaryDir dir;
    RecordingSink sink;
    std::unique_ptr<TData> data;
    QString path;

    // statements: SQL run on the copy before the data module opens it.
    explicit RegistrationFixture(const QString& statements = QString()) {
        path = copyInto(dir, deliveredDatabase());
        if (!statements.isEmpty()) {
            Connection c;
            c.open(path, Connection::OpenMode::ReadWrite);
            c.execute(statements);
        }
        data = std::make_unique<TData>();
        if (!data->ConnectDatabase(path))
            qFatal("cannot open the copy of the delivered database");
        data->CreateFields();
        data->OpenAll();
        if (data->InstallationId() == 0)
            data->ActivateInstallation();
    }

    // A value as the file holds it now.
    QVariant stored(const QString& sql) const { return TDB::QueryValue(data->DataBase, sql); }
};

// Runs the action on the next modal window as soon as it is shown (polling the event loop), so a test
// never waits on a modal dialog by hand. The action must close the window; a window that stays
// open past the deadline is closed so that the test fails instead of hanging.
inline void onNextModal(std::function<void(QWidget*)> action, QWidget* notThis = nullptr) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    const QDeadlineTimer deadline(10000);
    QObject::connect(timer, &QTimer::timeout, [timer, action, notThis, deadline] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != notThis && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            action(modal);
        } else if (deadline.hasExpired()) {
            timer->stop();
            timer->deleteLater();
            QWARN("no modal window appeared in time");
            // Never leave a test waiting: close whatever modal window is open.
            if (QWidget* open = QApplication::activeModalWidget())
                open->close();
        }
    });
    timer->start();
}

} // namespace mero::test
