#include "platform/ktuserdefaults.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>
#include <utility>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>

#include "platform/ktatomicfile.h"
#include "platform/kterror.h"
#include "platform/ktlogging.h"
#include "platform/ktvariantnumber.h"

// How a value is kept in the INI file
//
// Each key's value is one text in JSON form, so the file stays readable and hand-editable:
//   boolean   true / false
//   integer   42            (digits only)
//   double    60.0, 0.975   (always with a point or an exponent, so it reads back as a double)
//   string    "text"        (a JSON string)
//   list      [1, "a", {...}]
//   map       {"key": value}
// and three tagged one-key objects for what JSON has no form of:
//   {"@data": "<base64>"}   a byte array
//   {"@date": "<ISO 8601 UTC with milliseconds>"}
//   {"@double": "nan" | "inf" | "-inf"}
// QSettings quotes and escapes the text as its INI format requires. A value that is not valid
// JSON (a file edited by hand: name=hello) reads as the plain string.

namespace {

const QString kDataTag = QStringLiteral("@data");
const QString kDateTag = QStringLiteral("@date");
const QString kDoubleTag = QStringLiteral("@double");

QString doubleText(double value) {
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

QString quoted(const QString &text) {
    // A one-element array is the simplest way to get QJsonDocument's string escaping.
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

QString tagged(const QString &tag, const QString &text) {
    return QStringLiteral("{%1: %2}").arg(quoted(tag), quoted(text));
}

// Returns the JSON text of `value`, or nothing for a type that cannot be stored.
std::optional<QString> encode(const QVariant &value) {
    switch (value.typeId()) {
        case QMetaType::Bool:
            return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case QMetaType::Int:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::Char:
        case QMetaType::SChar:
            return QString::number(value.toLongLong());
        case QMetaType::UInt:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
        case QMetaType::UShort:
        case QMetaType::UChar:
            return QString::number(value.toULongLong());
        case QMetaType::Double:
        case QMetaType::Float: {
            const double number = value.toDouble();
            if (std::isnan(number)) return tagged(kDoubleTag, QStringLiteral("nan"));
            if (std::isinf(number))
                return tagged(kDoubleTag,
                              number > 0 ? QStringLiteral("inf") : QStringLiteral("-inf"));
            return doubleText(number);
        }
        case QMetaType::QString:
            return quoted(value.toString());
        case QMetaType::QByteArray:
            return tagged(kDataTag, QString::fromLatin1(value.toByteArray().toBase64()));
        case QMetaType::QDateTime:
            return tagged(kDateTag, value.toDateTime().toUTC().toString(Qt::ISODateWithMs));
        case QMetaType::QStringList:
        case QMetaType::QVariantList: {
            QStringList parts;
            const QVariantList list = value.toList();
            for (const QVariant &element : list) {
                const auto text = encode(element);
                if (!text) return std::nullopt;
                parts.append(*text);
            }
            return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
        }
        case QMetaType::QVariantMap:
        case QMetaType::QVariantHash: {
            QStringList parts;
            const QVariantMap map = value.toMap();
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                const auto text = encode(it.value());
                if (!text) return std::nullopt;
                parts.append(quoted(it.key()) + QStringLiteral(": ") + *text);
            }
            return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
        }
        default:
            return std::nullopt;
    }
}

// JSON's one-letter escapes and the characters they stand for.
constexpr std::pair<char, char> kJSONEscapes[] = {{'"', '"'},  {'\\', '\\'}, {'/', '/'},
                                                  {'b', '\b'}, {'f', '\f'},  {'n', '\n'},
                                                  {'r', '\r'}, {'t', '\t'}};

// A small JSON reader for the texts `encode` writes. Qt's own parser turns 60.0 into an
// integer, which would lose the difference between the two; this one keeps a number written with
// a point or an exponent as a double.
class TextReader {
public:
    explicit TextReader(const QString &text) : m_text(text) {}

    // The value of the whole text, or nothing when the text is not one valid value.
    std::optional<QVariant> readDocument() {
        auto value = readValue(0);
        skipSpace();
        if (!value || m_pos != m_text.size()) return std::nullopt;
        return value;
    }

private:
    static constexpr int kMaxDepth = 64;

    QChar peek() const { return m_pos < m_text.size() ? m_text.at(m_pos) : QChar(); }
    void skipSpace() {
        while (m_pos < m_text.size() && m_text.at(m_pos).isSpace()) ++m_pos;
    }
    bool consume(QLatin1String word) {
        if (QStringView(m_text).mid(m_pos).startsWith(word)) {
            m_pos += word.size();
            return true;
        }
        return false;
    }

    std::optional<QVariant> readValue(int depth) {
        if (depth > kMaxDepth) return std::nullopt;
        skipSpace();
        const QChar c = peek();
        if (c == QLatin1Char('{')) return readObject(depth);
        if (c == QLatin1Char('[')) return readArray(depth);
        if (c == QLatin1Char('"')) {
            auto text = readString();
            if (!text) return std::nullopt;
            return QVariant(*text);
        }
        if (consume(QLatin1String("true"))) return QVariant(true);
        if (consume(QLatin1String("false"))) return QVariant(false);
        if (consume(QLatin1String("null"))) return QVariant();
        return readNumber();
    }

    std::optional<QVariant> readNumber() {
        const qsizetype start = m_pos;
        bool isDouble = false;
        if (peek() == QLatin1Char('-')) ++m_pos;
        const qsizetype digitsStart = m_pos;
        while (peek().isDigit()) ++m_pos;
        if (m_pos == digitsStart) return std::nullopt;
        if (peek() == QLatin1Char('.')) {
            isDouble = true;
            ++m_pos;
            const qsizetype fractionStart = m_pos;
            while (peek().isDigit()) ++m_pos;
            if (m_pos == fractionStart) return std::nullopt;
        }
        if (peek() == QLatin1Char('e') || peek() == QLatin1Char('E')) {
            isDouble = true;
            ++m_pos;
            if (peek() == QLatin1Char('+') || peek() == QLatin1Char('-')) ++m_pos;
            const qsizetype exponentStart = m_pos;
            while (peek().isDigit()) ++m_pos;
            if (m_pos == exponentStart) return std::nullopt;
        }
        const QStringView number = QStringView(m_text).mid(start, m_pos - start);
        bool ok = false;
        if (!isDouble) {
            const qint64 integer = number.toLongLong(&ok);
            if (ok) {
                if (integer >= std::numeric_limits<int>::min() &&
                    integer <= std::numeric_limits<int>::max())
                    return QVariant(int(integer));
                return QVariant(integer);
            }
            const quint64 unsignedInteger = number.toULongLong(&ok);
            if (ok) return QVariant(unsignedInteger);
        }
        const double value = number.toDouble(&ok);
        if (!ok && !std::isinf(value)) return std::nullopt;
        return QVariant(value);
    }

    std::optional<QString> readString() {
        ++m_pos;  // the opening quote
        QString result;
        while (m_pos < m_text.size()) {
            const QChar c = m_text.at(m_pos++);
            if (c == QLatin1Char('"')) return result;
            if (c != QLatin1Char('\\')) {
                result.append(c);
                continue;
            }
            if (m_pos >= m_text.size()) return std::nullopt;
            const QChar escaped = m_text.at(m_pos++);
            if (escaped == QLatin1Char('u')) {
                if (m_pos + 4 > m_text.size()) return std::nullopt;
                bool ok = false;
                const ushort code = QStringView(m_text).mid(m_pos, 4).toUShort(&ok, 16);
                if (!ok) return std::nullopt;
                m_pos += 4;
                result.append(QChar(code));  // surrogate halves pair up in the QString
                continue;
            }
            const auto *const end = std::end(kJSONEscapes);
            const auto *const simple = std::find_if(kJSONEscapes, end, [&](const auto &escape) {
                return escaped == QLatin1Char(escape.first);
            });
            if (simple == end) return std::nullopt;
            result.append(QLatin1Char(simple->second));
        }
        return std::nullopt;  // no closing quote
    }

    std::optional<QVariant> readArray(int depth) {
        ++m_pos;
        QVariantList list;
        skipSpace();
        if (peek() == QLatin1Char(']')) {
            ++m_pos;
            return QVariant(list);
        }
        for (;;) {
            auto element = readValue(depth + 1);
            if (!element) return std::nullopt;
            list.append(*element);
            skipSpace();
            if (peek() == QLatin1Char(']')) {
                ++m_pos;
                return QVariant(list);
            }
            if (peek() != QLatin1Char(',')) return std::nullopt;
            ++m_pos;
        }
    }

    std::optional<QVariant> readObject(int depth) {
        ++m_pos;
        QVariantMap map;
        skipSpace();
        if (peek() == QLatin1Char('}')) {
            ++m_pos;
            return QVariant(map);
        }
        for (;;) {
            skipSpace();
            if (peek() != QLatin1Char('"')) return std::nullopt;
            auto key = readString();
            if (!key) return std::nullopt;
            skipSpace();
            if (peek() != QLatin1Char(':')) return std::nullopt;
            ++m_pos;
            auto value = readValue(depth + 1);
            if (!value) return std::nullopt;
            map.insert(*key, *value);
            skipSpace();
            if (peek() == QLatin1Char('}')) {
                ++m_pos;
                return untagged(map);
            }
            if (peek() != QLatin1Char(',')) return std::nullopt;
            ++m_pos;
        }
    }

    // The value a tagged one-key object stands for, or the map itself.
    static QVariant untagged(const QVariantMap &map) {
        if (map.size() != 1 || map.cbegin().value().typeId() != QMetaType::QString) return map;
        const QString tag = map.cbegin().key();
        const QString text = map.cbegin().value().toString();
        if (tag == kDataTag) return QByteArray::fromBase64(text.toLatin1());
        if (tag == kDateTag) return QDateTime::fromString(text, Qt::ISODateWithMs);
        if (tag == kDoubleTag) {
            if (text == QLatin1String("inf")) return std::numeric_limits<double>::infinity();
            if (text == QLatin1String("-inf")) return -std::numeric_limits<double>::infinity();
            if (text == QLatin1String("nan")) return std::numeric_limits<double>::quiet_NaN();
        }
        return map;
    }

    const QString &m_text;
    qsizetype m_pos = 0;
};

QVariant decode(const QVariant &raw) {
    if (raw.typeId() != QMetaType::QString) return raw;  // e.g. an unquoted list edited by hand
    const QString text = raw.toString();
    TextReader reader(text);
    const auto value = reader.readDocument();
    return value ? *value : QVariant(text);
}

// The leading number of `text` ("  -90.9kg" gives "-90.9"), or an empty string.
QString leadingNumber(const QString &text, bool allowFraction) {
    static const QRegularExpression integerPattern(QStringLiteral("^\\s*([+-]?\\d+)"));
    static const QRegularExpression decimalPattern(
        QStringLiteral("^\\s*([+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?)"));
    const auto match = (allowFraction ? decimalPattern : integerPattern).match(text);
    return match.hasMatch() ? match.captured(1) : QString();
}

qint64 truncatedInteger(double value) {
    if (std::isnan(value)) return 0;
    // 2^63 is exactly representable; anything at or beyond it is clamped.
    constexpr double kLimit = 9223372036854775808.0;
    if (value >= kLimit) return std::numeric_limits<qint64>::max();
    if (value < -kLimit) return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(value);  // truncates toward zero
}

bool isFloating(const QVariant &value) {
    return value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
}

qint64 integerFromString(const QString &text) {
    const QString number = leadingNumber(text, false);
    if (number.isEmpty()) return 0;
    bool ok = false;
    const qint64 result = number.toLongLong(&ok);
    if (ok) return result;
    // Too many digits for 64 bits: clamp like a double would.
    return number.startsWith(QLatin1Char('-')) ? std::numeric_limits<qint64>::min()
                                               : std::numeric_limits<qint64>::max();
}

double doubleFromString(const QString &text) {
    const QString number = leadingNumber(text, true);
    return number.isEmpty() ? 0.0 : number.toDouble();
}

// The INI text of `values` as QSettings writes it, or nothing with the reason in `*reason`.
// QSettings writes only to a file, through QSaveFile, which in Qt 6.4 renames a file that a full
// disk cut over its target without a word. So it writes a scratch file beside the settings, and
// the text is taken only once a fresh read of that file gives back every value.
std::optional<QByteArray> iniText(const QString &settingsPath, const QVariantMap &values,
                                  QString *reason) {
    QTemporaryFile scratch(settingsPath + QStringLiteral(".XXXXXX"));
    if (!scratch.open()) {
        *reason = scratch.errorString();
        return std::nullopt;
    }
    // QSettings puts a file of its own under the name; the scratch file still removes it.
    scratch.close();
    const QString path = scratch.fileName();
    {
        QSettings writer(path, QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            writer.setValue(it.key(), it.value());
        writer.sync();
        if (writer.status() != QSettings::NoError) {
            *reason = QStringLiteral("The settings could not be written out.");
            return std::nullopt;
        }
    }
    const QSettings reader(path, QSettings::IniFormat);
    const QStringList keys = reader.allKeys();
    const bool whole = reader.status() == QSettings::NoError && keys.size() == values.size() &&
                       std::all_of(keys.cbegin(), keys.cend(), [&](const QString &key) {
                           const auto value = values.constFind(key);
                           return value != values.cend() && *value == reader.value(key);
                       });
    QFile file(path);
    QByteArray text;
    if (whole && file.open(QIODevice::ReadOnly)) text = file.readAll();
    if (!whole || !file.isOpen() || file.error() != QFileDevice::NoError) {
        *reason =
            QStringLiteral("The settings were cut short while written out (is the disk full?).");
        return std::nullopt;
    }
    return text;
}

}  // namespace

KTUserDefaults::KTUserDefaults(const QString &filePath, QObject *parent)
    : QObject(parent), m_filePath(filePath) {
    QSettings settings(m_filePath, QSettings::IniFormat);
    const QStringList keys = settings.allKeys();
    for (const QString &key : keys) {
        const QVariant raw = settings.value(key);
        m_fileValues.insert(key, raw);
        m_stored.insert(key, decode(raw));
    }
    if (settings.status() != QSettings::NoError)
        qCWarning(lcPlatform) << "Could not read the settings file" << m_filePath;
    // A file there that cannot be read is not replaced by the few values this run sets.
    m_unreadable = settings.status() == QSettings::AccessError;
}

KTUserDefaults::~KTUserDefaults() = default;

KTUserDefaults &KTUserDefaults::standardUserDefaults() {
    static KTUserDefaults defaults(
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') +
        QCoreApplication::organizationName() + QLatin1Char('/') +
        QCoreApplication::applicationName() + QStringLiteral(".conf"));
    // Made on whichever thread asks first; belong to the GUI thread like the application's
    // other shared objects.
    static const bool movedToGuiThread = [] {
        QCoreApplication *app = QCoreApplication::instance();
        if (app && defaults.thread() != app->thread()) defaults.moveToThread(app->thread());
        return true;
    }();
    Q_UNUSED(movedToGuiThread);
    return defaults;
}

void KTUserDefaults::registerDefaults(const QVariantMap &defaults) {
    QStringList changed;
    {
        std::scoped_lock locker(m_mutex);
        for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
            const QVariant before = effectiveValueLocked(it.key());
            m_registered.insert(it.key(), it.value());
            if (effectiveValueLocked(it.key()) != before) changed.append(it.key());
        }
    }
    for (const QString &key : std::as_const(changed)) Q_EMIT valueChanged(key);
}

QVariantMap KTUserDefaults::registeredDefaults() const {
    std::scoped_lock locker(m_mutex);
    return m_registered;
}

QVariant KTUserDefaults::objectForKey(const QString &key) const {
    std::scoped_lock locker(m_mutex);
    return effectiveValueLocked(key);
}

bool KTUserDefaults::boolForKey(const QString &key) const {
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::Bool) return value.toBool();
    if (ktplatform::isNumericVariant(value)) return value.toDouble() != 0.0;
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        if (text.compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0 ||
            text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        return integerFromString(text) != 0;
    }
    return false;
}

qint64 KTUserDefaults::integerForKey(const QString &key) const {
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::Bool) return value.toBool() ? 1 : 0;
    if (isFloating(value)) return truncatedInteger(value.toDouble());
    if (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong) {
        const quint64 number = value.toULongLong();
        return number > quint64(std::numeric_limits<qint64>::max())
                   ? std::numeric_limits<qint64>::max()
                   : qint64(number);
    }
    if (ktplatform::isNumericVariant(value)) return value.toLongLong();
    if (value.typeId() == QMetaType::QString) return integerFromString(value.toString());
    return 0;
}

double KTUserDefaults::doubleForKey(const QString &key) const {
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::Bool) return value.toBool() ? 1.0 : 0.0;
    if (ktplatform::isNumericVariant(value)) return value.toDouble();
    if (value.typeId() == QMetaType::QString) return doubleFromString(value.toString());
    return 0.0;
}

QString KTUserDefaults::stringForKey(const QString &key) const {
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::QString) return value.toString();
    if (isFloating(value))
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    if (ktplatform::isNumericVariant(value)) return value.toString();
    return {};
}

QVariantList KTUserDefaults::arrayForKey(const QString &key) const {
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList)
        return value.toList();
    return {};
}

QVariantMap KTUserDefaults::dictionaryForKey(const QString &key) const {
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::QVariantMap || value.typeId() == QMetaType::QVariantHash)
        return value.toMap();
    return {};
}

QByteArray KTUserDefaults::dataForKey(const QString &key) const {
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::QByteArray) return value.toByteArray();
    if (value.typeId() == QMetaType::QString) return value.toString().toUtf8();
    return {};
}

void KTUserDefaults::setObject(const QString &key, const QVariant &value) {
    if (!value.isValid() || value.isNull()) {
        removeObjectForKey(key);
        return;
    }
    const auto text = encode(value);
    if (!text) {
        qCWarning(lcPlatform) << "Cannot store a value of type" << value.typeName()
                              << "in the settings under" << key;
        return;
    }
    bool changed = false;
    {
        std::scoped_lock locker(m_mutex);
        const QVariant before = effectiveValueLocked(key);
        // Keep in memory what a fresh instance would read back from the file.
        m_stored.insert(key, decode(*text));
        storeLocked(key, *text);
        changed = effectiveValueLocked(key) != before;
    }
    if (changed) Q_EMIT valueChanged(key);
}

void KTUserDefaults::setBool(const QString &key, bool value) { setObject(key, value); }
void KTUserDefaults::setInteger(const QString &key, qint64 value) { setObject(key, value); }
void KTUserDefaults::setDouble(const QString &key, double value) { setObject(key, value); }
void KTUserDefaults::setString(const QString &key, const QString &value) { setObject(key, value); }

void KTUserDefaults::removeObjectForKey(const QString &key) {
    bool changed = false;
    {
        std::scoped_lock locker(m_mutex);
        if (!m_stored.contains(key)) return;
        const QVariant before = effectiveValueLocked(key);
        m_stored.remove(key);
        storeLocked(key, QVariant());
        changed = effectiveValueLocked(key) != before;
    }
    if (changed) Q_EMIT valueChanged(key);
}

bool KTUserDefaults::hasStoredValueForKey(const QString &key) const {
    std::scoped_lock locker(m_mutex);
    return m_stored.contains(key);
}

QVariant KTUserDefaults::effectiveValueLocked(const QString &key) const {
    const auto stored = m_stored.constFind(key);
    if (stored != m_stored.cend()) return *stored;
    return m_registered.value(key);
}

void KTUserDefaults::storeLocked(const QString &key, const QVariant &text) {
    // The same value again (a pane's state told at each move) costs no write while the file
    // holds it already.
    if (!m_lastWriteFailed && text.isValid() && m_fileValues.value(key) == text) return;
    if (text.isValid())
        m_fileValues.insert(key, text);
    else
        m_fileValues.remove(key);
    // The whole file is made from the values in memory, never from what the file holds now: a
    // write that failed may have left it short.
    QString reason;
    if (m_unreadable) {
        reason = QStringLiteral("The settings file could not be read at the start.");
    } else {
        QDir().mkpath(QFileInfo(m_filePath).absolutePath());
        if (const auto bytes = iniText(m_filePath, m_fileValues, &reason)) {
            KTError error;
            if (ktplatform::writeFileAtomically(m_filePath, *bytes, &error)) {
                m_lastWriteFailed = false;
                return;
            }
            reason = error.localizedDescription();
        }
    }
    // The file stays as it was and the run goes on with the values in memory; one line in the
    // log until a write succeeds again, not one for each setting.
    if (m_lastWriteFailed) return;
    m_lastWriteFailed = true;
    qCWarning(lcPlatform).noquote()
        << QStringLiteral("Could not write the settings file %1 (%2); it is left as it was")
               .arg(m_filePath, reason);
}
