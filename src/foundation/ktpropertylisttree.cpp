#include "foundation/ktpropertylisttree.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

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

// The text of `date` that the XML form holds, which libplist's parse and the reader read back as
// the same date, in whole seconds: a date of the years 0 to 9999, and the few seconds beside them
// that a text of those years reads as, its fields out of range: "0000-01-00T00:00:00Z", the last
// day of the year before 0 (a day of 0 is the last of the month before, and no other time of that
// day reads), and "9999-12-31T23:59:60Z" and ":61Z", the first seconds of 10000. Empty for any
// other date, which no list can hold.
QByteArray dateText(const QDateTime &date) {
    const QDateTime utc = date.toUTC();
    const QTime time = utc.time();
    const int year = utc.date().year();
    // Qt has no year 0: the year before 1 is -1, which the text writes as 0.
    const int written = year < 0 ? year + 1 : year;
    if (written >= 0 && written <= 9999)
        return QByteArray::number(written).rightJustified(4, '0') +
               utc.toString(QStringLiteral("-MM-ddTHH:mm:ss")).toLatin1() + "Z";
    const bool midnight = time.hour() == 0 && time.minute() == 0;
    if (utc.date() == QDate(-2, 12, 31) && midnight && time.second() == 0)
        return "0000-01-00T00:00:00Z";
    if (utc.date() == QDate(10000, 1, 1) && midnight && time.second() <= 1)
        return "9999-12-31T23:59:6" + QByteArray::number(time.second()) + "Z";
    return {};
}

// A placeholder for `element`, which the library would write so that it reads back as another
// value: a string of bytes that are no UTF-8, which no text of a value holds.
plist_t placeholder(QByteArray element, PropertyListWriting &writing) {
    const QByteArray text =
        "\xFF" + QByteArray::number(qulonglong(writing.elements.size())) + "\xFF";
    writing.elements.push_back(std::move(element));
    return plist_new_string(text.constData());
}

// A date more than 2^31 seconds from 2001, which the library's dates of 32-bit seconds cannot be
// made with: its own parse of the date's text keeps the seconds in full, and writes them out
// again, as it does for any date it reads, but for those before the year 0 or after 9999, which
// it writes in a text that reads as another date; the XML writer writes their text itself.
// nullptr for a date that no list can hold, and `writing.unwritable` then says so.
plist_t farDate(const QDateTime &date, PropertyListWriting &writing) {
    const QByteArray text = dateText(date);
    if (text.isEmpty()) {
        writing.unwritable = QStringLiteral("The date “%1” cannot be written in a property list.")
                                 .arg(date.toUTC().toString(Qt::ISODate));
        return nullptr;
    }
    const int year = date.toUTC().date().year();
    if (writing.xml && (year < -1 || year > 9999))
        return placeholder("<date>" + text + "</date>", writing);
    const QByteArray list = "<plist><date>" + text + "</date></plist>";
    plist_t node = nullptr;
    plist_from_xml(list.constData(), uint32_t(list.size()), &node);
    return node;
}

// The tree of `value` (see propertyListTree()); nullptr, with `writing.unwritable` set, once any
// value of it cannot be written.
plist_t treeOf(const QVariant &value, PropertyListWriting &writing) {
    switch (value.typeId()) {
        case QMetaType::QVariantMap: {
            plist_t dictionary = plist_new_dict();
            const QVariantMap map = value.toMap();
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                if (plist_t item = treeOf(it.value(), writing))
                    plist_dict_set_item(dictionary, it.key().toUtf8().constData(), item);
                if (!writing.unwritable.isNull()) break;
            }
            return dictionary;
        }
        case QMetaType::QVariantList:
        case QMetaType::QStringList: {
            plist_t array = plist_new_array();
            for (const QVariant &element : value.toList()) {
                if (plist_t item = treeOf(element, writing)) plist_array_append_item(array, item);
                if (!writing.unwritable.isNull()) break;
            }
            return array;
        }
        case QMetaType::QString:
            return plist_new_string(value.toString().toUtf8().constData());
        case QMetaType::Bool:
            return plist_new_bool(value.toBool());
        case QMetaType::Double:
        case QMetaType::Float: {
            // The library writes the sign of a real only when it is below zero, so -0.0 and a NaN
            // with its sign would read back as 0.0 and NaN; the text of C's conversion keeps it.
            const double real = value.toDouble();
            if (writing.xml && std::signbit(real) && (real == 0 || std::isnan(real)))
                return placeholder(real == 0 ? "<real>-0.0</real>" : "<real>-nan</real>", writing);
            return plist_new_real(real);
        }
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
            return farDate(value.toDateTime(), writing);
        }
        default:
            return nullptr;
    }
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

plist_t propertyListTree(const QVariant &value, PropertyListWriting &writing) {
    PlistTree tree(treeOf(value, writing));
    if (!writing.unwritable.isNull()) return nullptr;
    return std::exchange(tree.root, nullptr);
}

QByteArray xmlWithElements(QByteArrayView xml, const PropertyListWriting &writing) {
    if (writing.elements.empty()) return xml.toByteArray();
    constexpr QByteArrayView kOpen("<string>\xFF");
    constexpr QByteArrayView kClose("\xFF</string>");
    QByteArray text;
    text.reserve(xml.size());
    qsizetype from = 0;
    for (qsizetype at; (at = xml.indexOf(kOpen, from)) >= 0;) {
        const qsizetype number = at + kOpen.size();
        const qsizetype end = xml.indexOf(kClose, number);
        const size_t index = xml.sliced(number, end - number).toULongLong();
        text += xml.sliced(from, at - from);
        text += writing.elements.at(index);
        from = end + kClose.size();
    }
    text += xml.sliced(from);
    return text;
}

}  // namespace ktfoundation
