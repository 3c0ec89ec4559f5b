/*
 * Ties control properties to model properties by name with KTPropertyBinding and changes one side
 * to see whether the other follows. A binding shows the model's value as soon as it is made, then
 * follows changes from both sides, optionally through a named pair of transformer functions. A
 * pair without a reverse function makes it one-way. Binding the same control property again
 * replaces the earlier binding.
 */
#include "controls/ktpropertybinding.h"

#include <memory>

#include <QComboBox>
#include <QLabel>
#include <QSlider>

#include <gtest/gtest.h>

#include "controls/ktvaluetransformer.h"

namespace {

// A model with an enumeration and a number, each announcing its changes.
class Model : public QObject {
    Q_OBJECT
    Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(quint64 size READ size WRITE setSize NOTIFY sizeChanged)

public:
    enum class Kind { First = 0, Second = 1, Third = 2 };
    // Makes Kind known to the meta-object system, so that the property can be converted to and
    // from the integer index of a list.
    Q_ENUM(Kind)

    Kind kind() const { return m_kind; }
    void setKind(Kind kind) {
        // An unchanged value emits nothing, which ends the round trip of a two-way binding instead
        // of letting it echo.
        if (kind == m_kind) return;
        m_kind = kind;
        Q_EMIT kindChanged();
    }
    quint64 size() const { return m_size; }
    void setSize(quint64 size) {
        if (size == m_size) return;
        m_size = size;
        Q_EMIT sizeChanged();
    }

Q_SIGNALS:
    void kindChanged();
    void sizeChanged();

private:
    Kind m_kind = Kind::Second;
    quint64 m_size = 48;
};

// Sizes 16, 24, 32… show as slider positions 0, 1, 2…
void registerSizeTransformers() {
    // 48 becomes (48 - 16) / 8 = 4, and position 5 becomes 5 * 8 + 16 = 56. The empty second
    // function of the next pair is what makes that one one-way.
    ktcontrols::registerValueTransformer(
        QStringLiteral("TestSizeToPosition"),
        {[](const QVariant &v) { return QVariant((v.toInt() - 16) / 8); },
         [](const QVariant &v) { return QVariant(v.toInt() * 8 + 16); }});
    ktcontrols::registerValueTransformer(
        QStringLiteral("TestSizeToText"),
        {[](const QVariant &v) { return QVariant(QStringLiteral("%1 px").arg(v.toInt())); }, {}});
}

TEST(KTPropertyBindingTest, AListIndexFollowsAnEnumerationBothWays) {
    Model model;
    QComboBox popUp;
    popUp.addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    new KTPropertyBinding(popUp, "currentIndex", model, "kind");
    EXPECT_EQ(popUp.currentIndex(), 1);

    model.setKind(Model::Kind::Third);
    EXPECT_EQ(popUp.currentIndex(), 2);
    popUp.setCurrentIndex(0);
    EXPECT_EQ(model.kind(), Model::Kind::First);
}

TEST(KTPropertyBindingTest, TransformersShowTheValueAndTheOneWayKindNeverWritesBack) {
    registerSizeTransformers();
    Model model;
    QSlider slider;
    // The slider clamps to its range, so the range has to hold the initial position 4.
    slider.setRange(0, 10);
    QLabel label;
    new KTPropertyBinding(slider, "value", model, "size", QStringLiteral("TestSizeToPosition"));
    new KTPropertyBinding(label, "text", model, "size", QStringLiteral("TestSizeToText"));
    EXPECT_EQ(slider.value(), 4);
    EXPECT_EQ(label.text(), QStringLiteral("48 px"));

    slider.setValue(5);
    EXPECT_EQ(model.size(), 56u);
    EXPECT_EQ(label.text(), QStringLiteral("56 px"));
    EXPECT_EQ(slider.value(), 5);

    // A one-way transformer on a property with a change signal still only shows the value.
    QComboBox editable;
    editable.setEditable(true);
    new KTPropertyBinding(editable, "currentText", model, "size", QStringLiteral("TestSizeToText"));
    // The typed text must stay out of the model, since the transformer has no way back.
    editable.setEditText(QStringLiteral("999"));
    EXPECT_EQ(model.size(), 56u);
}

TEST(KTPropertyBindingTest, RebindingMovesTheControlToTheNewPropertyAndUnbindingStopsIt) {
    Model first;
    Model second;
    // Differs from the default 48, so the slider shows which model it follows.
    second.setSize(3);
    QSlider slider;
    slider.setRange(0, 100);
    new KTPropertyBinding(slider, "value", first, "size");
    new KTPropertyBinding(slider, "value", second, "size");
    EXPECT_EQ(slider.value(), 3);
    ASSERT_NE(KTPropertyBinding::binding(slider, "value"), nullptr);
    EXPECT_EQ(KTPropertyBinding::binding(slider, "value")->model(), &second);

    slider.setValue(7);
    EXPECT_EQ(first.size(), 48u);
    EXPECT_EQ(second.size(), 7u);
    // Would reach the slider if the first binding were still connected.
    first.setSize(64);
    EXPECT_EQ(slider.value(), 7);

    KTPropertyBinding::unbind(slider, "value");
    EXPECT_EQ(KTPropertyBinding::binding(slider, "value"), nullptr);
    slider.setValue(9);
    EXPECT_EQ(second.size(), 7u);
    second.setSize(1);
    EXPECT_EQ(slider.value(), 9);
}

TEST(KTPropertyBindingTest, AModelThatGoesFirstLeavesTheControlAlone) {
    auto model = std::make_unique<Model>();
    QSlider slider;
    slider.setRange(0, 100);
    new KTPropertyBinding(slider, "value", *model, "size");
    model.reset();
    // A binding left behind would write this change into the destroyed model.
    slider.setValue(5);
    EXPECT_EQ(KTPropertyBinding::binding(slider, "value"), nullptr);
}

}  // namespace

#include "ktpropertybinding_test.moc"
