#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QString>
#include <QStringList>

class KTSmallFileBatch;

// Tells which files of a candidate set have equal contents by reading them side by side in
// large blocks and comparing the bytes, so that copies are proven without a digest of their
// whole contents. A member is read only until the block where it first differs from every
// other member; a set whose members all differ early costs little more than its first blocks.
//
// A set of files small enough to be read in one block is read a batch of members at a time, each
// batch in one system call (KTSmallFileBatch): most copies in a tree are small files, and
// opening, reading and closing each one on its own cost more than comparing it.
//
// Threads: one instance per thread at a time; its buffers are kept for the next set.
class KTContentProof {
public:
    KTContentProof();
    ~KTContentProof();
    KTContentProof(const KTContentProof &) = delete;
    KTContentProof &operator=(const KTContentProof &) = delete;

    // What became of one member of a set.
    static constexpr int kUnreadable = -1;

    // Splits the files at `paths`, which should all be `size` bytes long, into classes of equal
    // contents. Answers one number per path: members with equal numbers have equal bytes, and
    // every class, a member without a copy in the set included, has a number of its own (0, 1,
    // ...; the classes of two or more members first, in the order of their first members).
    // kUnreadable marks a member that cannot be opened, is not `size` bytes long, or changes
    // while being read. Stops early, with every member kUnreadable, once `cancelled` answers
    // true.
    std::vector<int> classify(const QStringList &paths, qint64 size,
                              const std::function<bool()> &cancelled = {});

    // Called with each path as it is opened.
    void setFileOpenedHookForTesting(std::function<void(const QString &)> hook) {
        m_fileOpenedHook = std::move(hook);
    }
    // The bytes read in one block for `members` files of `size` bytes.
    static qint64 blockLengthForTesting(qsizetype members, qint64 size) {
        return blockLength(members, size);
    }

private:
    static qint64 blockLength(qsizetype members, qint64 size);
    // Makes the batch with the first set that needs it; false when batches cannot be read.
    bool batchIsAvailable();
    // classify() for files that are read in one block, a batch of members at a time. Puts the
    // members into `classes` (two or more equal) and `alone`; false when cancelled.
    bool classifyWholeFiles(const QStringList &paths, qint64 size,
                            const std::function<bool()> &cancelled,
                            std::vector<std::vector<qsizetype>> *classes,
                            std::vector<qsizetype> *alone);

    std::vector<char> m_buffers;
    // Where a batch of whole files is read to, before each is compared with the classes.
    std::vector<char> m_batchBuffers;
    // Made with the first set of small files; null until then, or when batches cannot be read.
    std::unique_ptr<KTSmallFileBatch> m_batch;
    bool m_triedBatch = false;
    std::function<void(const QString &)> m_fileOpenedHook;
};
