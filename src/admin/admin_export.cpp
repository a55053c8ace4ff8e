#include "admin/admin_command.h"

#include "data/connection.h"
#include "data/errors.h"
#include "data/sql_utils.h"
#include "transfer/export.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace mero::admin {

namespace {

const QString kNoValidAgreement =
    QStringLiteral("Před exportem dat je nutno nejprve určit rok platnosti kolektivní smlouvy.");

void removeWithJournal(const QString& path) {
    for (const QString& suffix : {QString(), QStringLiteral("-journal")})
        QFile::remove(path + suffix);
}

// The part file of an export to the target: hidden beside it, named after the target and the
// process that builds it.
QString partFileName(const QString& targetName, qint64 pid) {
    return QStringLiteral(".%1.%2.part").arg(targetName).arg(pid);
}

// Part files of earlier exports to the same target whose process is gone (killed, or the machine
// went down) are removed; a part file of an export still running is left alone.
void removeStaleParts(const QFileInfo& target) {
    const QDir folder = target.absoluteDir();
    const QRegularExpression pattern(QStringLiteral("^\\.%1\\.(\\d+)\\.part(-journal)?$")
                                         .arg(QRegularExpression::escape(target.fileName())));
    const QStringList entries =
        folder.entryList(QStringList{QStringLiteral(".%1.*.part*").arg(target.fileName())},
                         QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : entries) {
        const QRegularExpressionMatch m = pattern.match(name);
        if (!m.hasMatch())
            continue;
        bool ok = false;
        const qint64 pid = m.captured(1).toLongLong(&ok);
        if (!ok || pid <= 0 || pid > std::numeric_limits<pid_t>::max())
            continue;
        if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            QFile::remove(folder.filePath(name));
    }
}

// The path as it names a file: symbolic links and "." or ".." resolved, also for a file that does
// not exist yet (through its folder).
QString resolvedPath(const QString& path) {
    const QFileInfo info(path);
    if (info.exists())
        return info.canonicalFilePath();
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? info.absoluteFilePath() : folder + QLatin1Char('/') + info.fileName();
}

// True when the target is the source database or one of the files the engine keeps beside it.
bool isSourceFile(const QString& target, const QString& source) {
    const QString t = resolvedPath(target);
    for (const QString& base : {resolvedPath(source), QFileInfo(source).absoluteFilePath()})
        for (const char* suffix : {"", "-journal", "-wal", "-shm"})
            if (t == base + QLatin1String(suffix))
                return true;
    return false;
}

// Creates the (empty) part file, which also tells whether the target's folder takes a new file.
// Throws "Soubor nelze vytvořit." naming the target and the reason.
void createPartFile(const QString& partPath, const QString& targetPath) {
    const int fd =
        ::open(QFile::encodeName(partPath).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    const int error = errno;
    const QString folder = QDir::toNativeSeparators(QFileInfo(targetPath).absolutePath());
    QString reason;
    switch (error) {
    case ENOENT:
        reason = QStringLiteral("složka %1 neexistuje").arg(folder);
        break;
    case ENOTDIR:
        reason = QStringLiteral("%1 není složka").arg(folder);
        break;
    case EACCES:
    case EPERM:
    case EROFS:
        reason = QStringLiteral("do složky %1 nelze zapisovat").arg(folder);
        break;
    case ENOSPC:
    case EDQUOT:
        reason = QStringLiteral("na disku není místo");
        break;
    default:
        reason = QString::fromLocal8Bit(std::strerror(error));
        break;
    }
    throw MeroError(
        QStringLiteral("Soubor nelze vytvořit. %1 (%2)").arg(QDir::toNativeSeparators(targetPath), reason));
}

// Writes the file's contents to the disk (the export builds it without syncing).
void flushFile(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    const bool ok = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!ok)
        throw MeroError(QStringLiteral("Soubor nelze zapsat na disk: %1")
                            .arg(QString::fromLocal8Bit(std::strerror(errno))));
}

// Makes a rename in the folder durable. Some file systems cannot sync a folder; that is no error.
void flushFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

int exportCommand(const QStringList& args) {
    const Arguments arguments(args);
    const QStringList unknown =
        arguments.unknown({QStringLiteral("db"), QStringLiteral("year"), QStringLiteral("out")});
    if (!unknown.isEmpty() || !arguments.positional().isEmpty()) {
        printErr(QStringLiteral("Neznámá volba: %1 (mero-admin export --db CESTA --year ROK --out SOUBOR)")
                     .arg((unknown + arguments.positional()).join(QStringLiteral(", "))));
        return 2;
    }
    const QString dbPath = arguments.option(QStringLiteral("db"));
    const QString yearText = arguments.option(QStringLiteral("year"));
    const QString outPath = arguments.option(QStringLiteral("out"));
    if (dbPath.isEmpty() || yearText.isEmpty() || outPath.isEmpty()) {
        printErr(QStringLiteral(
            "Zadejte databázi, rok i cílový soubor: mero-admin export --db CESTA --year ROK --out SOUBOR"));
        return 2;
    }
    bool isNumber = false;
    const int year = yearText.toInt(&isNumber);
    if (!isNumber || year < 1900 || year > 9999 || yearText != QString::number(year)) {
        printErr(QStringLiteral("Rok platnosti smlouvy „%1“ není platný rok.").arg(yearText));
        return 2;
    }
    if (!QFileInfo::exists(dbPath)) {
        printErr(QStringLiteral("Databáze %1 neexistuje.").arg(QDir::toNativeSeparators(dbPath)));
        return 1;
    }
    const QFileInfo outInfo(outPath);
    if (isSourceFile(outPath, dbPath)) {
        printErr(QStringLiteral("Cílový soubor nesmí být databáze, ze které se data exportují, ani soubor, "
                                "který si k ní vede databázový stroj (-journal, -wal, -shm)."));
        return 2;
    }
    if (outInfo.isDir()) {
        printErr(QStringLiteral("Cíl %1 je složka, zadejte název souboru.")
                     .arg(QDir::toNativeSeparators(outPath)));
        return 2;
    }

    // The file is built beside the target and renamed over it only when complete and on the disk,
    // so a failure leaves neither a partial file nor a changed target.
    const QString partPath =
        outInfo.absoluteDir().filePath(partFileName(outInfo.fileName(), QCoreApplication::applicationPid()));
    const QString condition = TExport::YearCondition(QString::number(year));
    int exported = 0;
    bool partCreated = false;
    try {
        Connection local;
        local.open(dbPath, Connection::OpenMode::ReadOnly);
        // The sending form's rule: only a year with valid agreements is exported.
        const QVariant valid =
            TDB::QueryValue(&local, QStringLiteral("SELECT count(*) FROM EPKS") + TSQL::Where(condition));
        if (!valid.isNull() && valid.toLongLong() == 0) {
            printErr(kNoValidAgreement);
            return 1;
        }
        removeStaleParts(outInfo);
        createPartFile(partPath, outPath);
        partCreated = true;
        BuildTransferFile(&local, partPath, condition);
        Connection check;
        check.open(partPath, Connection::OpenMode::ReadOnly);
        exported = TDB::QueryValue(&check, QStringLiteral("SELECT count(*) FROM EPKS")).toInt();
        check.close();
        flushFile(partPath);
        if (std::rename(QFile::encodeName(partPath).constData(), QFile::encodeName(outPath).constData()) != 0)
            throw MeroError(
                QStringLiteral("Soubor nelze vytvořit. %1 (%2)")
                    .arg(QDir::toNativeSeparators(outPath), QString::fromLocal8Bit(std::strerror(errno))));
        flushFolder(outInfo.absolutePath());
    } catch (const std::exception& e) {
        if (partCreated)
            removeWithJournal(partPath);
        printErr(QStringLiteral("Export dat se nezdařil.\n[%1]").arg(ErrorText(e)));
        return 1;
    }
    printOut(QStringLiteral("Export dat proběhl úspěšně: %1 (smluv: %2, rok %3)")
                 .arg(QDir::toNativeSeparators(outPath))
                 .arg(exported)
                 .arg(year));
    return 0;
}

const AdminCommand::Registrar registrar({
    QStringLiteral("export"),
    QStringLiteral("export --db CESTA --year ROK --out SOUBOR"),
    QStringLiteral(
        "vytvoří přenosový soubor se smlouvami roku ROK určenými jako platné (jako při odeslání dat); "
        "existující SOUBOR nahradí"),
    exportCommand,
});

} // namespace

} // namespace mero::admin
