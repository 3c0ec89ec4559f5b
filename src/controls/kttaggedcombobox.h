#pragma once

#include <QComboBox>

// A pop-up whose items each carry a number of their own, its tag, so that a setting can be
// bound to the chosen tag rather than to the item's place in the list. GUI thread only.
class KTTaggedComboBox : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(int selectedTag READ selectedTag WRITE setSelectedTag NOTIFY selectedTagChanged)

public:
    explicit KTTaggedComboBox(QWidget *parent = nullptr);

    void addItemWithTag(const QString &title, int tag);
    // The tag of the current item; -1 when no item is chosen.
    int selectedTag() const;
    // Chooses the first item with `tag`; no item when none has it.
    void setSelectedTag(int tag);

Q_SIGNALS:
    void selectedTagChanged();
};
