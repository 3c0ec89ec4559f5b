#pragma once

#include <array>
#include <functional>
#include <vector>

#include <QByteArray>
#include <QString>

#include "engine/ktcomparator.h"

// Duplicate files: items of one media type and one file size (and, as set, one base name) are
// candidates; their digests decide. Only prepare, preload and regroup run; the digests stay on
// the items after the comparison.
//
// Duplicates are proven, not guessed. Preload first gives every item the generator's fast digest
// (a large file is digested over three slices only). The items of one fast digest inside a
// candidate group then form a candidate set, whose files are read side by side and compared
// byte for byte (KTContentProof). The members of the first class of equal contents keep the fast
// digest; every other class, a member that has no copy included, gets the digest followed by the
// class's number, so the results, which group by size and digest, show two files as copies only
// when all their bytes are equal. A member that cannot be read to the end loses its hash. A
// preload that is cancelled while the sets are compared leaves no member of a set with a hash.
//
class KTDuplicateComparator : public KTComparator {
public:
    bool needsToPerformStage(Stage stage) const override;
    // The base split, then each piece by file size.
    GroupList splitImageGroup(const std::shared_ptr<KTRequestGroup> &group) const override;
    // Fast digests, then the byte comparison of the candidate sets (see above). Progress: the
    // total grows by the number of members of the sets when the comparison starts.
    void preloadResults(KTCompareResults &results, KTCompareRequest &request) override;
    // The fast MD5 digest of the item's file; no thumbnail.
    bool preloadItem(KTImage &item, KTHashGenerator &generator) override;
    // The digests preloadItem gives, each worker digesting several files at once
    // (KTHashGenerator::generateFastFileHashes).
    void preloadItems(const ItemList &items, KTCompareRequest &request) override;
    // Hands the candidate groups to the results and regroups them there; links are neither
    // sorted nor filtered.
    void regroupResults(KTCompareResults &results, KTCompareRequest &request) override;

    // Called with each path the byte comparison opens.
    void setFileOpenedHookForTesting(std::function<void(const QString &)> hook) {
        m_fileOpenedHook = std::move(hook);
    }

private:
    // The hash of the members of class `number` of a candidate set of fast digest `digest`.
    static QByteArray hashOfContentClass(const QByteArray &digest, int number);

    std::function<void(const QString &)> m_fileOpenedHook;
    // A fast digest as preloadItems made it, kept in place: the candidate sets sort 100,000s of
    // them, which as byte arrays would each be a trip to memory of its own.
    struct PreloadedDigest {
        std::array<unsigned char, 16> bytes{};
        bool present = false;
        auto operator<=>(const PreloadedDigest &) const = default;
    };
    // The digest kept for `digest`; none unless it is a fast digest's 16 bytes.
    static PreloadedDigest preloadedDigestOf(const QByteArray &digest);
    // The digests preloadItems made, at their items' places in the list it was given; taken by
    // the candidate sets.
    std::vector<PreloadedDigest> m_preloadedDigests;
};
