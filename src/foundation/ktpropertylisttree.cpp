#include "foundation/ktpropertylisttree.h"

#include <cstdlib>
#include <limits>

#include <QDateTime>
#include <QVariantList>
#include <QVariantMap>

namespace ktfoundation {

namespace {

// Dates count seconds from the start of 2001 in UTC. A date of Qt::UTC keeps its time in the
// QDateTime itself, where one of a QTimeZone allocates a zone of its own for every date.
QDateTime referenceDate() { return QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC); }

QVariant dictionaryToVariant(plist_t node) {
    QVariantMap map;
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(node, &iter);
    if (!iter) return map;
    for (;;) {
        char *key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, iter, &key, &value);
        if (!value) {
            std::free(key);
            break;
        }
        if (key) map.insert(QString::fromUtf8(key), propertyListTreeValue(value));
        std::free(key);
    }
    std::free(iter);
    return map;
}

QVariant arrayToVariant(plist_t node) {
    QVariantList list;
    list.reserve(plist_array_get_size(node));
    // The library's arrays read from binary lists have no index: fetching element i walks
    // the i elements before it. Its iterator steps from one element to the next.
    plist_array_iter iter = nullptr;
    plist_array_new_iter(node, &iter);
    if (!iter) return list;
    for (;;) {
        plist_t item = nullptr;
        plist_array_next_item(node, iter, &item);
        if (!item) break;
        list.append(propertyListTreeValue(item));
    }
    std::free(iter);
    return list;
}

// A date more than 2^31 seconds from 2001, which the library's dates of 32-bit seconds cannot be
// made with: its own parse of the date's text keeps the seconds in full, and writes them out
// again, as it does for any date it reads. Whole seconds, as the XML form keeps them; nullptr for
// a date that is invalid or whose year has more than four digits.
plist_t farDate(const QDateTime &date) {
    if (!date.isValid()) return nullptr;
    const QDateTime utc = date.toUTC();
    const int year = utc.date().year();
    // Qt has no year 0: the year before 1 is -1, which the text writes as 0.
    const int written = year < 0 ? year + 1 : year;
    if (written < 0 || written > 9999) return nullptr;
    const QByteArray text = "<plist><date>" + QByteArray::number(written).rightJustified(4, '0') +
                            utc.toString(QStringLiteral("-MM-ddTHH:mm:ss")).toLatin1() +
                            "Z</date></plist>";
    plist_t node = nullptr;
    plist_from_xml(text.constData(), uint32_t(text.size()), &node);
    return node;
}

}  // namespace

QVariant propertyListTreeValue(plist_t node) {
    if (!node) return {};
    switch (plist_get_node_type(node)) {
        case PLIST_DICT:
            return dictionaryToVariant(node);
        case PLIST_ARRAY:
            return arrayToVariant(node);
        case PLIST_STRING: {
            uint64_t length = 0;
            const char *text = plist_get_string_ptr(node, &length);
            if (!text) return QString();
            return QString::fromUtf8(text, qsizetype(length));
        }
        case PLIST_KEY: {
            char *text = nullptr;
            plist_get_key_val(node, &text);
            const QString key = text ? QString::fromUtf8(text) : QString();
            std::free(text);
            return key;
        }
        case PLIST_UINT: {
            uint64_t value = 0;
            plist_get_uint_val(node, &value);
            return QVariant::fromValue(static_cast<qint64>(value));
        }
        case PLIST_UID: {
            uint64_t value = 0;
            plist_get_uid_val(node, &value);
            return QVariant::fromValue(static_cast<qint64>(value));
        }
        case PLIST_REAL: {
            double value = 0;
            plist_get_real_val(node, &value);
            return value;
        }
        case PLIST_BOOLEAN: {
            uint8_t value = 0;
            plist_get_bool_val(node, &value);
            return value != 0;
        }
        case PLIST_DATA: {
            uint64_t length = 0;
            const char *bytes = plist_get_data_ptr(node, &length);
            if (!bytes) return QByteArray();
            return QByteArray(bytes, qsizetype(length));
        }
        case PLIST_DATE: {
            int32_t seconds = 0;
            int32_t microseconds = 0;
            plist_get_date_val(node, &seconds, &microseconds);
            return referenceDate().addMSecs(qint64(seconds) * 1000 + microseconds / 1000);
        }
        case PLIST_NONE:
            break;
    }
    return {};
}

plist_t propertyListTree(const QVariant &value) {
    switch (value.typeId()) {
        case QMetaType::QVariantMap: {
            plist_t dictionary = plist_new_dict();
            const QVariantMap map = value.toMap();
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                if (plist_t item = propertyListTree(it.value()))
                    plist_dict_set_item(dictionary, it.key().toUtf8().constData(), item);
            }
            return dictionary;
        }
        case QMetaType::QVariantList:
        case QMetaType::QStringList: {
            plist_t array = plist_new_array();
            for (const QVariant &element : value.toList()) {
                if (plist_t item = propertyListTree(element)) plist_array_append_item(array, item);
            }
            return array;
        }
        case QMetaType::QString:
            return plist_new_string(value.toString().toUtf8().constData());
        case QMetaType::Bool:
            return plist_new_bool(value.toBool());
        case QMetaType::Double:
        case QMetaType::Float:
            return plist_new_real(value.toDouble());
        case QMetaType::Int:
        case QMetaType::LongLong:
            return plist_new_uint(uint64_t(value.toLongLong()));
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            return plist_new_uint(uint64_t(value.toULongLong()));
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            return plist_new_data(bytes.constData(), uint64_t(bytes.size()));
        }
        case QMetaType::QDateTime: {
            const qint64 milliseconds = referenceDate().msecsTo(value.toDateTime());
            const qint64 seconds = milliseconds / 1000;
            if (seconds >= std::numeric_limits<int32_t>::min() &&
                seconds <= std::numeric_limits<int32_t>::max())
                return plist_new_date(int32_t(seconds), int32_t(milliseconds % 1000) * 1000);
            return farDate(value.toDateTime());
        }
        default:
            return nullptr;
    }
}

}  // namespace ktfoundation
