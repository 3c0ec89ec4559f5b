#pragma once

#include <utility>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariant>

#include <plist/plist.h>

// Values and libplist's trees, each way: the tree the library parsed a binary list into, read as
// the values of ktpropertylist.h, and the tree the writer hands the library for the values to be
// written. Plain functions; any thread.

namespace ktfoundation {

// Owns a tree.
struct PlistTree {
    plist_t root = nullptr;
    PlistTree() = default;
    explicit PlistTree(plist_t tree) : root(tree) {}
    PlistTree(PlistTree &&other) noexcept : root(std::exchange(other.root, nullptr)) {}
    PlistTree &operator=(PlistTree &&) = delete;
    ~PlistTree() {
        if (root) plist_free(root);
    }
};

// The values of the tree at `node`; invalid for none.
QVariant propertyListTreeValue(plist_t node);

// What writing values takes besides their tree.
struct PropertyListWriting {
    // Whether the tree is for the library's XML writer, which writes a few values so that they
    // read back as others (see ktpropertylisttree.cpp): each of them goes into the tree as a
    // placeholder string, and its element into `elements`, for xmlWithElements() to put in the
    // placeholder's place.
    bool xml = false;
    std::vector<QByteArray> elements;
    // Why the values cannot be written, when they hold one of the types of a property list that
    // no list can hold the value of (a date too far from today).
    QString unwritable;
};

// The tree of `value`, which the caller owns; nullptr when `value` cannot be written, with
// `writing.unwritable` saying why when the values hold one that no list can. Values of any other
// type than ktpropertylist.h names are left out, in containers too.
plist_t propertyListTree(const QVariant &value, PropertyListWriting &writing);
// The XML text that the library wrote of a tree made for `writing`, each placeholder replaced by
// its element.
QByteArray xmlWithElements(QByteArrayView xml, const PropertyListWriting &writing);

}  // namespace ktfoundation
