#pragma once

#include <utility>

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

// The tree of `value`, which the caller owns; nullptr when `value` cannot be written. Values of
// any other type than ktpropertylist.h names are left out, in containers too.
plist_t propertyListTree(const QVariant &value);

}  // namespace ktfoundation
