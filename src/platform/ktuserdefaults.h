#pragma once

#include <mutex>

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

// The user's settings: values stored in an INI file in the user's config folder, over a table
// of registered defaults that is kept in memory and never written. A stored value overrides the
// registered one; a key with neither reads as absent (false, 0, 0.0, an empty string, list or
// map, or a null QVariant from objectForKey).
//
// Values are booleans, integers, doubles, strings, byte arrays, date-times and lists and maps of
// them, nested freely. Each is written as readable JSON-like text that keeps its type (see
// ktuserdefaults.cpp), so an integer reads back as an integer and a double as a double.
//
// Every write replaces the file at once with all the stored values, whole: a write that fails
// (a full disk) leaves the file as it was and is logged once until a write succeeds again, and
// the run goes on with the values in memory. The instance reads the file once, when it is made;
// it does not follow changes that another process or instance makes to the file, and its
// writes replace them.
//
// Threads: any thread; locks internally. valueChanged is emitted on the thread that made the
// change, after the lock is released; connect with a context object to receive it on that
// object's thread.
class KTUserDefaults : public QObject {
    Q_OBJECT

public:
    // Settings stored in the INI file at `filePath` (created on the first write).
    explicit KTUserDefaults(const QString &filePath, QObject *parent = nullptr);
    ~KTUserDefaults() override;

    // The application's settings, in "<config folder>/<organization>/<application>.conf".
    // REQUIRES: the application's organization and name are set before the first call.
    static KTUserDefaults &standardUserDefaults();

    QString filePath() const { return m_filePath; }

    // Adds `defaults` to the registered table (a key registered again takes the new value).
    // Nothing is written to the file.
    void registerDefaults(const QVariantMap &defaults);
    QVariantMap registeredDefaults() const;

    // The stored value, else the registered one, else a null QVariant.
    QVariant objectForKey(const QString &key) const;
    // True for a stored true, a nonzero number, or a string that reads "YES" or "true" (any
    // case) or whose leading integer is nonzero.
    bool boolForKey(const QString &key) const;
    // Numbers truncated toward zero (90.9 gives 90, clamped to the 64-bit range); strings by
    // their leading integer ("90.9" gives 90, "abc" gives 0); true gives 1.
    qint64 integerForKey(const QString &key) const;
    // Numbers as they are; strings by their leading decimal number; true gives 1.0.
    double doubleForKey(const QString &key) const;
    // A string, or a number's text; anything else gives an empty string.
    QString stringForKey(const QString &key) const;
    QVariantList arrayForKey(const QString &key) const;
    QVariantMap dictionaryForKey(const QString &key) const;
    // A byte array (or a string's UTF-8); anything else gives an empty array.
    QByteArray dataForKey(const QString &key) const;

    // Stores `value` under `key`; a null QVariant removes the key. A value of a type that
    // cannot be stored is refused with a warning in the log, and nothing changes.
    void setObject(const QString &key, const QVariant &value);
    void setBool(const QString &key, bool value);
    void setInteger(const QString &key, qint64 value);
    void setDouble(const QString &key, double value);
    void setString(const QString &key, const QString &value);
    // Removes the stored value; the registered default, if any, shows again.
    void removeObjectForKey(const QString &key);

    // Whether a value is stored (registered defaults do not count).
    bool hasStoredValueForKey(const QString &key) const;

Q_SIGNALS:
    // The value read for `key` changed through this instance (a set, a removal or a newly
    // registered default that is not overridden).
    void valueChanged(const QString &key);

private:
    QVariant effectiveValueLocked(const QString &key) const;
    void storeLocked(const QString &key, const QVariant &value);

    const QString m_filePath;
    mutable std::mutex m_mutex;
    // Guarded by m_mutex.
    QVariantMap m_registered;
    // Guarded by m_mutex. The decoded contents of the file.
    QVariantMap m_stored;
    // Guarded by m_mutex. The same as the file holds them, before decoding: a write puts back
    // what it did not change as it was read (a value edited by hand too).
    QVariantMap m_fileValues;
    // Guarded by m_mutex.
    bool m_unreadable = false;
    bool m_lastWriteFailed = false;
};
