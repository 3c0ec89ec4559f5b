#pragma once

#include <optional>

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include "controls/ktvaluetransformer.h"

// Keeps a property of a control and a property of a model object in step, both ways, as
// KTDefaultsBinding does for a settings key: the control takes the model's value (through the
// transformer's forward direction, if one is named) when the binding is made and whenever the
// model announces a change of its property; a change of the control's property that the control
// announces is written to the model (through the reverse direction). A binding through a
// one-way transformer only shows the model's value. Enumeration values travel as their numbers,
// so a list's index can stand for an enumeration.
//
// The binding is a child of the control and ends with it, or with the model; unbind() ends it
// earlier. GUI thread only.
class KTPropertyBinding : public QObject {
    Q_OBJECT

public:
    // Binds `property` of `target` to `modelProperty` of `model` through the transformer
    // registered under `transformerName` (none when empty). A name that has no registered
    // transformer binds without one and logs a warning, as does a model property that does not
    // exist. A control property without a change signal is only written, never read back.
    // A binding of the same control property made before is ended first.
    KTPropertyBinding(QObject &target, const char *property, QObject &model,
                      const char *modelProperty, const QString &transformerName = QString());

    // Ends the binding of `property` of `target`, if there is one; the control keeps its value.
    static void unbind(QObject &target, const char *property);
    // The binding of `property` of `target`; null when there is none.
    static KTPropertyBinding *binding(const QObject &target, const char *property);

    QObject *model() const { return m_model; }
    QByteArray modelProperty() const { return m_modelProperty; }

    // Sets the control's property from the model's value again.
    void updateTarget();

private Q_SLOTS:
    // Connected by signal index, since both change signals are only known at run time.
    void targetPropertyChanged();
    void modelPropertyChanged();

private:
    QPointer<QObject> m_target;
    const QByteArray m_property;
    QPointer<QObject> m_model;
    const QByteArray m_modelProperty;
    std::optional<KTValueTransformer> m_transformer;
    // Set while one side is being written, so that its echo is not sent back.
    bool m_updating = false;
};
