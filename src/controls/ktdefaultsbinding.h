#pragma once

#include <optional>

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include "controls/ktvaluetransformer.h"

class KTUserDefaults;

// Keeps a property of a control and a settings key in step, both ways: the property takes the
// key's value (through the transformer's forward direction, if one is named) when the binding is
// made and whenever the settings announce a change of the key; a change of the property that
// the control announces is stored under the key (through the reverse direction). A binding
// through a one-way transformer only shows the setting.
//
// The binding is a child of the control and ends with it; `defaults` must outlive it.
// GUI thread only; changes made to the settings on another thread arrive queued.
class KTDefaultsBinding : public QObject {
    Q_OBJECT

public:
    // Binds `property` of `target` to `key` of `defaults` through the transformer registered
    // under `transformerName` (none when empty). A name that has no registered transformer
    // binds without one and logs a warning. A property without a change signal is only
    // written, never read back.
    KTDefaultsBinding(QObject &target, const char *property, KTUserDefaults &defaults,
                      const QString &key, const QString &transformerName = QString());

    QString key() const { return m_key; }

    // Sets the property from the stored value again.
    void updateTarget();

private Q_SLOTS:
    // Connected by name, since the property's change signal is only known at run time.
    void propertyChanged();

private:
    void keyChanged(const QString &key);

    QPointer<QObject> m_target;
    const QByteArray m_property;
    KTUserDefaults &m_defaults;
    const QString m_key;
    std::optional<KTValueTransformer> m_transformer;
    // Set while one side is being written, so that its echo is not sent back.
    bool m_updating = false;
};
