#include "foundation/ktkeyedarchive.h"

#include <plist/plist.h>

#include "foundation/ktpropertylistbinary.h"
#include "foundation/ktpropertylistbudget.h"
#include "platform/ktlogging.h"

namespace ktfoundation {

namespace {

// An alias record's length field has 16 bits, so a real archive holding one stays far below
// this. The cap also bounds how deep the library's recursive parser can be made to nest: a few
// bytes buy one level, and too many levels overflow a worker thread's stack.
constexpr qsizetype kMaxArchiveSize = 96 * 1024;
// What reading an archive may take at the most (see fileAliasBytesFromKeyedArchive).
constexpr quint64 kArchiveBudget = 4 * 1024 * 1024;

// Owns a parsed tree.
struct ArchivePlistTree {
    plist_t root = nullptr;
    ~ArchivePlistTree() {
        if (root) plist_free(root);
    }
};

// Follows UID references through `objects` until a value that is no reference; nullptr for a
// reference out of range or a chain that comes back on itself. A chain longer than the table
// must have visited some entry twice, so counting steps is enough to stop a loop.
plist_t resolveReferences(plist_t node, plist_t objects) {
    const uint32_t count = plist_array_get_size(objects);
    for (uint32_t steps = 0; node && plist_get_node_type(node) == PLIST_UID; ++steps) {
        if (steps >= count) return nullptr;
        uint64_t index = 0;
        plist_get_uid_val(node, &index);
        if (index >= count) return nullptr;
        node = plist_array_get_item(objects, uint32_t(index));
    }
    return node;
}

plist_t dictionaryItem(plist_t dictionary, const char *key) {
    if (!dictionary || plist_get_node_type(dictionary) != PLIST_DICT) return nullptr;
    return plist_dict_get_item(dictionary, key);
}

}  // namespace

std::optional<QByteArray> fileAliasBytesFromKeyedArchive(const QByteArray &archive) {
    if (archive.isEmpty() || archive.size() > kMaxArchiveSize) return std::nullopt;
    // The library copies a shared object once for every reference to it, so a few hundred bytes
    // could expand to gigabytes. An archive is small and only the library's tree is built of it:
    // it may take 4 MB, room for some 30,000 objects where a real one holds a few dozen. Its depth
    // is not held to that of other lists: its size bounds it already. What the walk cannot follow
    // is left to the library, which refuses it too.
    if (archive.startsWith("bplist00")) {
        const quint64 budget = kArchiveBudget;
        const PropertyListShape shape =
            binaryPropertyListShape(reinterpret_cast<const unsigned char *>(archive.constData()),
                                    archive.size(), budget, int(kMaxArchiveSize));
        if (shape == PropertyListShape::TooCostly) {
            qCWarning(lcFoundation) << "Refused a keyed archive of" << archive.size()
                                    << "bytes whose shared objects would take more than" << budget
                                    << "bytes of memory once read";
            return std::nullopt;
        }
    }
    ArchivePlistTree tree;
    plist_from_memory(archive.constData(), uint32_t(archive.size()), &tree.root);

    plist_t objects = dictionaryItem(tree.root, "$objects");
    if (!objects || plist_get_node_type(objects) != PLIST_ARRAY) return std::nullopt;
    // The root is always a reference into the table, never an object written in place.
    plist_t rootReference = dictionaryItem(dictionaryItem(tree.root, "$top"), "root");
    if (!rootReference || plist_get_node_type(rootReference) != PLIST_UID) return std::nullopt;
    plist_t rootObject = resolveReferences(rootReference, objects);
    plist_t alias = resolveReferences(dictionaryItem(rootObject, "FileAlias"), objects);
    if (!alias || plist_get_node_type(alias) != PLIST_DATA) return std::nullopt;

    uint64_t length = 0;
    const char *bytes = plist_get_data_ptr(alias, &length);
    if (!bytes) return QByteArray();
    return QByteArray(bytes, qsizetype(length));
}

}  // namespace ktfoundation
