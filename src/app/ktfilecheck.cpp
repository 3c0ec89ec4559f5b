#include "app/ktfilecheck.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStringDecoder>

#include "app/ktcommandline.h"
#include "engine/ktimageservice.h"
#include "engine/ktresourcemanager.h"
#include "foundation/ktdirectorylisting.h"
#include "foundation/ktuttype.h"
#include "imaging/ktthumbnailcache.h"

namespace ktapp {

namespace {

bool isUTF8(const QByteArray &bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding runs when its result is taken as a string, not before.
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

// Why the file at `path` is not opened at all, or empty when it is a regular file that can be
// opened. Asked before any read: opening a FIFO would wait for a writer.
QString reasonNotToRead(const QString &path) {
    const QByteArray bytes = QFile::encodeName(path);
    struct stat status {};
    // As the readers open it: through a symbolic link.
    if (::stat(bytes.constData(), &status) != 0) return qt_error_string(errno);
    if (S_ISDIR(status.st_mode)) return QStringLiteral("a folder, not a file");
    if (S_ISFIFO(status.st_mode)) return QStringLiteral("a FIFO, not a regular file");
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
        return QStringLiteral("a device, not a regular file");
    if (S_ISSOCK(status.st_mode)) return QStringLiteral("a socket, not a regular file");
    if (!S_ISREG(status.st_mode)) return QStringLiteral("not a regular file");
    const int fd = ::open(bytes.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return qt_error_string(errno);
    ::close(fd);
    return {};
}

}  // namespace

int checkFiles(const QList<QByteArray> &arguments, const QString &workingDirectory,
               QTextStream &out) {
    qsizetype checked = 0;
    bool anyFailed = false;
    for (const QByteArray &argument : arguments) {
        if (argument.isEmpty()) continue;
        QString reason;
        QString path, type;
        QImage thumbnail;
        if (!isUTF8(argument)) {
            // Its text would name another file, or none: the program reads no such name, and
            // says so rather than reading whatever that text names.
            const QString shown = ktfoundation::escapedFileName(argument);
            path = argument.startsWith('/') ? shown : QDir(workingDirectory).filePath(shown);
            type =
                KTUTType::identifierForExtension(QFileInfo(QString::fromUtf8(argument)).suffix());
            reason = QStringLiteral("the name is not valid UTF-8, and such names are not read");
        } else {
            path = commandLinePaths({argument}, workingDirectory).value(0);
            type = KTUTType::identifierForPath(path);
            reason = reasonNotToRead(path);
            if (reason.isEmpty()) {
                thumbnail =
                    KTImageService::thumbnailOfFile(path, KTThumbnailCache::kThumbnailPixelSize);
                if (thumbnail.isNull())
                    reason = KTResourceManager::supportedTypeIdentifiers().contains(type)
                                 ? QStringLiteral("could not be decoded")
                                 : QStringLiteral("not a kind of file that is read");
            }
        }
        out << path << '\t' << type << '\t';
        if (thumbnail.isNull())
            out << "unreadable\t" << reason;
        else
            out << thumbnail.width() << 'x' << thumbnail.height();
        out << '\n';
        ++checked;
        anyFailed = anyFailed || thumbnail.isNull();
    }
    out.flush();
    return checked > 0 && !anyFailed ? 0 : 1;
}

}  // namespace ktapp
