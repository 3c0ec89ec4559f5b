/*
 * Copies a value between one settings key and one property of a QObject, in whichever direction
 * the change came from. The constructor looks up the transformer, connects the change signals that
 * apply and then writes the stored value to the property. updateTarget() and propertyChanged()
 * handle one direction each and share m_updating, which stops a write on one side from coming back
 * as a change from the other.
 */
#include "controls/ktdefaultsbinding.h"

#include <QLoggingCategory>
#include <QMetaMethod>
#include <QMetaProperty>

#include "platform/ktuserdefaults.h"

Q_LOGGING_CATEGORY(lcBinding, "kt.controls")

KTDefaultsBinding::KTDefaultsBinding(QObject &target, const char *property,
                                     KTUserDefaults &defaults, const QString &key,
                                     const QString &transformerName)
    : QObject(&target), m_target(&target), m_property(property), m_defaults(defaults), m_key(key) {
    if (!transformerName.isEmpty()) {
        m_transformer = ktcontrols::valueTransformerForName(transformerName);
        if (!m_transformer)
            qCWarning(lcBinding) << "No value transformer is registered as" << transformerName;
    }
    connect(&defaults, &KTUserDefaults::valueChanged, this, &KTDefaultsBinding::keyChanged);

    const QMetaObject *meta = target.metaObject();
    const int index = meta->indexOfProperty(property);
    const bool writesBack = !m_transformer || m_transformer->allowsReverseTransformation();
    if (index >= 0 && writesBack) {
        const QMetaMethod notify = meta->property(index).notifySignal();
        // The slot is found by its signature as text, so renaming propertyChanged() without
        // changing this string breaks the write-back only at run time.
        const QMetaMethod slot =
            metaObject()->method(metaObject()->indexOfMethod("propertyChanged()"));
        if (notify.isValid()) connect(&target, notify, this, slot);
    }
    // Comes after the connects; an echo raised during this first write is dropped through
    // m_updating.
    updateTarget();
}

void KTDefaultsBinding::updateTarget() {
    if (!m_target || m_updating) return;
    QVariant value = m_defaults.objectForKey(m_key);
    if (m_transformer) value = m_transformer->transformedValue(value);
    m_updating = true;
    m_target->setProperty(m_property.constData(), value);
    m_updating = false;
}

void KTDefaultsBinding::keyChanged(const QString &key) {
    if (key == m_key) updateTarget();
}

void KTDefaultsBinding::propertyChanged() {
    if (!m_target || m_updating) return;
    QVariant value = m_target->property(m_property.constData());
    if (m_transformer) value = m_transformer->reverseTransformedValue(value);
    m_updating = true;
    m_defaults.setObject(m_key, value);
    m_updating = false;
}
