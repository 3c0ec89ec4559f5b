// The Lightroom case of the library write benchmark, on its own.
#include <QCoreApplication>

#include "library_write_lightroom.h"

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Dupehound"));
    return lightroomTrashCase();
}
