#include "foundation/ktdictionaryutils.h"

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>

#include "platform/ktlogging.h"

namespace {

constexpr QDataStream::Version kArchiveVersion = QDataStream::Qt_6_4;

}  // namespace

std::optional<QVariant> unarchivedObjectForKey(const QVariantMap &dictionary, const QString &key) {
    const auto it = dictionary.constFind(key);
    if (it == dictionary.cend()) return std::nullopt;
    const QByteArray data = it->toByteArray();
    QDataStream stream(data);
    stream.setVersion(kArchiveVersion);
    QVariant object;
    stream >> object;
    if (stream.status() != QDataStream::Ok || !object.isValid()) {
        qCWarning(lcFoundation) << "Could not unarchive the value for key:" << key;
        return std::nullopt;
    }
    return object;
}

void setArchivedObject(QVariantMap &dictionary, const QVariant &object, const QString &key) {
    if (!object.isValid()) return;
    QByteArray data;
    QDataStream stream(&data, QIODevice::WriteOnly);
    stream.setVersion(kArchiveVersion);
    stream << object;
    if (stream.status() != QDataStream::Ok || data.isEmpty()) return;
    dictionary.insert(key, data);
}
