#pragma once

#include <initializer_list>
#include <optional>
#include <utility>

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "platform/ktpredicate.h"

// The key paths one item interface answers, each with the getter that gives its value: what the
// filter and lock rules may name, and how a rule finds an item's values. A rule read through a
// table can use no other key path.
//
// Immutable after construction; share freely.
template <typename Item>
class KTKeyPathTable {
public:
    using Getter = QVariant (*)(const Item &);

    KTKeyPathTable(std::initializer_list<std::pair<QString, Getter>> entries) {
        for (const auto &[keyPath, getter] : entries) {
            m_keyPaths.append(keyPath);
            m_getters.insert(keyPath, getter);
        }
    }

    // In the interface's order.
    QStringList keyPaths() const { return m_keyPaths; }
    bool containsKeyPath(const QString &keyPath) const { return m_getters.contains(keyPath); }
    // The item's value under the key path; an invalid QVariant for a name not in the table.
    QVariant value(const Item &item, const QString &keyPath) const {
        const Getter getter = m_getters.value(keyPath);
        return getter ? getter(item) : QVariant();
    }

    // Reads a stored rule that may use only this table's key paths; nullopt (logged) otherwise.
    std::optional<KTPredicate> predicateWithFormat(const QString &format) const {
        return KTPredicate::predicateWithFormat(format, m_keyPaths);
    }
    bool evaluate(const KTPredicate &predicate, const Item &item) const {
        return predicate.evaluate(ValueSource(*this, item));
    }

private:
    class ValueSource final : public KTPredicateValueSource {
    public:
        ValueSource(const KTKeyPathTable &table, const Item &item) : m_table(table), m_item(item) {}
        QVariant valueForKeyPath(const QString &keyPath) const override {
            return m_table.value(m_item, keyPath);
        }

    private:
        const KTKeyPathTable &m_table;
        const Item &m_item;
    };

    QStringList m_keyPaths;
    QHash<QString, Getter> m_getters;
};
