/*
 * Stores each tag as its item's user data, so choosing by tag is a findData() lookup and a change
 * of index is announced as a change of tag.
 */
#include "controls/kttaggedcombobox.h"

KTTaggedComboBox::KTTaggedComboBox(QWidget *parent) : QComboBox(parent) {
    connect(this, &QComboBox::currentIndexChanged, this, &KTTaggedComboBox::selectedTagChanged);
}

void KTTaggedComboBox::addItemWithTag(const QString &title, int tag) { addItem(title, tag); }

int KTTaggedComboBox::selectedTag() const {
    return currentIndex() < 0 ? -1 : currentData().toInt();
}

void KTTaggedComboBox::setSelectedTag(int tag) { setCurrentIndex(findData(tag)); }
