#include "app/core/startup.h"

#include "app/core/messages.h"
#include "app/core/system.h"
#include "app/core/updates.h"
#include "data/connection.h"
#include "data/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <unistd.h>

namespace mero {

bool SettingsStoreSource::keyExists(const QString& keyPath) const {
    return m_store.openKey(keyPath).has_value();
}

std::optional<QString> SettingsStoreSource::value(const QString& keyPath, const QString& name) const {
    const auto key = m_store.openKey(keyPath);
    if (!key)
        return std::nullopt;
    return key->value(name);
}

void Startup::CheckUpdater() {
    CheckForProgramUpdate(QString::fromLatin1(kAutoUpdateKey));
}

void Startup::ConfigureDataModule(TData& data, const SettingsSource& settings) {
    data.setSettingsSource(&settings);
    data.setAppDataPathProvider([] { return AppDataPath(); });
    data.setLogger([](const QString& text) { Log(text); });
}

QString Startup::DeliveredDatabasePath(const QString& programFolder) {
    return QDir::cleanPath(programFolder + QStringLiteral("/../share/mero/data.db3"));
}

namespace {

// Copies source to target through a temporary file beside the target; the target appears only when
// the copy is complete and is never overwritten. The error text on failure, empty on success.
QString copyPrivately(const QString& source, const QString& target) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return in.errorString();
    QTemporaryFile out(target + QStringLiteral(".XXXXXX")); // created with mode 0600
    if (!out.open())
        return out.errorString();
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0)
            return in.errorString();
        if (n == 0)
            break;
        if (out.write(buffer, n) != n)
            return out.errorString();
    }
    if (!out.flush() || ::fsync(out.handle()) != 0) // on the disk before it gets its name
        return out.errorString();
    if (!out.rename(target)) // refuses an existing target
        return out.errorString();
    out.setAutoRemove(false);
    return QString();
}

} // namespace

bool Startup::ProvideUserDatabase(const SettingsSource& settings, const QString& appDataPath,
                                  const QString& deliveredPath) {
    const QString key = QString::fromLatin1(kProgramKey);
    if (appDataPath.isEmpty() || !settings.keyExists(key))
        return false;
    QString path = settings.value(key, QStringLiteral("DataPath")).value_or(QString());
    const QString token = QStringLiteral("%APPDATA%");
    const qsizetype at = path.indexOf(token, 0, Qt::CaseSensitive);
    if (at >= 0)
        path.replace(at, token.size(), appDataPath);
    if (path.isEmpty() || !QFileInfo(path).isAbsolute())
        return false;

    // Only a file inside the user's own data folder, only when nothing (not even a dangling link)
    // is there yet, and only from a delivered database that is installed.
    const QString folder = QDir::cleanPath(appDataPath);
    const QString target = QDir::cleanPath(path);
    if (!target.startsWith(folder + QLatin1Char('/')) || target.endsWith(QLatin1Char('/')))
        return false;
    const QFileInfo existing(target);
    if (existing.exists() || existing.isSymLink())
        return false;
    if (!QFileInfo(deliveredPath).isFile())
        return false;

    const QString targetFolder = existing.absolutePath();
    QString error;
    if (!QFileInfo(targetFolder).isDir()) {
        if (!QDir().mkpath(targetFolder))
            error = QStringLiteral("Složku nelze založit: %1").arg(QDir::toNativeSeparators(targetFolder));
        else
            QFile::setPermissions(targetFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    if (error.isEmpty())
        error = copyPrivately(deliveredPath, target);
    if (!error.isEmpty()) {
        TMessages::Error(QStringLiteral("Databázi nelze vytvořit.\r\n[Cesta: \"%1\"]\r\n[%2]")
                             .arg(QDir::toNativeSeparators(target), error));
        return false;
    }
    return true;
}

bool Startup::OpenAndPrepare(TData& data) {
    // The first start of an installed program gives the user the delivered database.
    if (const SettingsSource* settings = data.settingsSource())
        ProvideUserDatabase(*settings, AppDataPath(), DeliveredDatabasePath(TSystem::ProgramFolder()));

    if (!data.OpenDatabase(QString::fromLatin1(kProgramKey)))
        return false;

    if (!TUpdates::ApplyUpdates(data.DataBase))
        TMessages::Error(QStringLiteral("Aktualizace dat se nezdařila!"));

    // A database that opens but whose tables cannot be read is of no use: say so and end.
    try {
        data.CreateFields();
        data.OpenAll();
    } catch (const SilentAbort&) {
        return false;
    } catch (const std::exception& e) {
        TMessages::Error(QStringLiteral("Databázi nelze otevřít.\r\n[Cesta: \"%1\"]\r\n[%2]")
                             .arg(QDir::toNativeSeparators(data.DataBase->path()), ErrorText(e)));
        return false;
    }

    if (data.InstallationId() == 0)
        data.ActivateInstallation(); // the program runs on either way
    return true;
}

} // namespace mero
