/*
 * Links two properties that are known only by name at run time. The constructor looks up each
 * side's change signal through the meta-object, connects it to a slot here and copies the model's
 * value to the control once. After that a signal from either side makes its slot read that side,
 * pass the value through the transformer, if there is one, and write it to the other side.
 */
#include "controls/ktpropertybinding.h"

#include <QLoggingCategory>
#include <QMetaMethod>
#include <QMetaProperty>

Q_LOGGING_CATEGORY(lcPropertyBinding, "kt.controls")

namespace {

QMetaMethod slotNamed(const QObject &object, const char *signature) {
    const QMetaObject *meta = object.metaObject();
    // The signature has to be in Qt's normalized form to be found; an unknown one gives index -1
    // and so an invalid method.
    return meta->method(meta->indexOfMethod(signature));
}

QMetaMethod notifySignal(const QObject &object, const char *property) {
    const int index = object.metaObject()->indexOfProperty(property);
    // A missing property and one without a change signal both give an invalid method, which the
    // constructor tests for before it connects.
    return index < 0 ? QMetaMethod() : object.metaObject()->property(index).notifySignal();
}

// Enumerations travel as plain numbers, which every numeric property and transformer reads.
QVariant withEnumerationsAsNumbers(const QVariant &value) {
    if (value.metaType().flags() & QMetaType::IsEnumeration) return value.toLongLong();
    return value;
}

}  // namespace

KTPropertyBinding::KTPropertyBinding(QObject &target, const char *property, QObject &model,
                                     const char *modelProperty, const QString &transformerName)
    : m_target(&target), m_property(property), m_model(&model), m_modelProperty(modelProperty) {
    // Must come before setParent(): as a child of the target, this binding would itself match the
    // search and be deleted while it is being made.
    unbind(target, property);
    setParent(&target);
    if (!transformerName.isEmpty()) {
        m_transformer = ktcontrols::valueTransformerForName(transformerName);
        if (!m_transformer)
            qCWarning(lcPropertyBinding)
                << "No value transformer is registered as" << transformerName;
    }
    if (model.metaObject()->indexOfProperty(modelProperty) < 0)
        qCWarning(lcPropertyBinding)
            << model.metaObject()->className() << "has no property" << modelProperty;
    // The model may go first; the binding has nothing left to do then.
    connect(&model, &QObject::destroyed, this, &QObject::deleteLater);

    const QMetaMethod modelChanged = notifySignal(model, modelProperty);
    if (modelChanged.isValid())
        connect(&model, modelChanged, this, slotNamed(*this, "modelPropertyChanged()"));
    // Without a transformer values go back unchanged. With a one-way transformer the control's
    // signal is left unconnected, so nothing is ever written to the model.
    const bool writesBack = !m_transformer || m_transformer->allowsReverseTransformation();
    const QMetaMethod targetChanged = notifySignal(target, property);
    if (writesBack && targetChanged.isValid())
        connect(&target, targetChanged, this, slotNamed(*this, "targetPropertyChanged()"));
    updateTarget();
}

void KTPropertyBinding::unbind(QObject &target, const char *property) {
    // Deleted at once, so that the control no longer writes to the model from the next change
    // on; a binding is never on the stack here, since only the dialogs rebind, from their own
    // slots.
    delete binding(target, property);
}

KTPropertyBinding *KTPropertyBinding::binding(const QObject &target, const char *property) {
    for (auto *child : target.findChildren<KTPropertyBinding *>(Qt::FindDirectChildrenOnly)) {
        // A binding whose model has gone stays a child until its deferred deletion runs; the null
        // model pointer keeps it from being found.
        if (child->m_property == property && child->m_model) return child;
    }
    return nullptr;
}

void KTPropertyBinding::updateTarget() {
    if (!m_target || !m_model || m_updating) return;
    QVariant value = withEnumerationsAsNumbers(m_model->property(m_modelProperty.constData()));
    if (m_transformer) value = m_transformer->transformedValue(value);
    // Writing the control can emit its change signal before setProperty() returns;
    // targetPropertyChanged() then sees the flag and leaves the model alone.
    m_updating = true;
    m_target->setProperty(m_property.constData(), value);
    m_updating = false;
}

void KTPropertyBinding::modelPropertyChanged() { updateTarget(); }

void KTPropertyBinding::targetPropertyChanged() {
    if (!m_target || !m_model || m_updating) return;
    QVariant value = withEnumerationsAsNumbers(m_target->property(m_property.constData()));
    if (m_transformer) value = m_transformer->reverseTransformedValue(value);
    m_updating = true;
    m_model->setProperty(m_modelProperty.constData(), value);
    m_updating = false;
}
