/*
 * Collects the original paths recorded in the home Trash's info files, in whatever order the
 * directory yields them.
 */
#include "support/hometrash.h"

#include <QDirIterator>
#include <QUrl>

#include "fileops/kttrash.h"
#include "support/testutils.h"

namespace testutils {

QStringList originalPathsInHomeTrash() {
    QStringList paths;
    QDirIterator infos(ktfileops::homeTrashPath() + QStringLiteral("/info"),
                       {QStringLiteral("*.trashinfo")}, QDir::Files);
    while (infos.hasNext()) {
        for (const QByteArray &line : readAll(infos.next()).split('\n')) {
            // Paths are stored percent-encoded: "Path=/a%20b" gives "/a b".
            if (line.startsWith("Path="))
                paths.append(QUrl::fromPercentEncoding(line.mid(int(qstrlen("Path=")))));
        }
    }
    return paths;
}

}  // namespace testutils
