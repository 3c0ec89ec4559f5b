#include "libraries/ktlibraryparser.h"

#include <gtest/gtest.h>

#include "libraries/ktlibrary.h"
#include "support/logcapture.h"

namespace {

// A reader whose maker makes the check every reader's maker makes.
class CheckingParser : public KTLibraryParser {
public:
    static std::shared_ptr<KTLibraryParser> make(const std::shared_ptr<KTLibrary> &library,
                                                 KTError *error) {
        // The check runs before anything is built and fills in the error itself, so a refusal
        // needs no more than a null result.
        if (!checkLibrary(library, error)) return nullptr;
        return std::shared_ptr<KTLibraryParser>(new CheckingParser(library));
    }
    std::optional<KTLibraryTree> parseLibrary(KTError *) override { return KTLibraryTree(); }
    void parseLibraryAsync(std::function<void(KTLibraryParseResult)>) override {}

private:
    using KTLibraryParser::KTLibraryParser;
};

}  // namespace

TEST(KTLibraryParser, MakersAreFoundByClassNameAndRefuseAMissingLibrary) {
    EXPECT_FALSE(ktlibraries::parserMaker("KTIPhotoParser"));
    ktlibraries::registerParserMaker("KTIPhotoParser", &CheckingParser::make);
    const KTLibraryParserMaker maker = ktlibraries::parserMaker("KTIPhotoParser");
    ASSERT_TRUE(maker);
    EXPECT_FALSE(ktlibraries::parserMaker("KTLightroomParser"));

    const auto library = KTLibrary::libraryWithID(1);
    KTError error;
    const auto parser = maker(library, &error);
    ASSERT_TRUE(parser);
    EXPECT_EQ(parser->library(), library);
    EXPECT_TRUE(error.isNull());

    LogCapture log("kt.libraries");
    EXPECT_FALSE(maker(nullptr, &error));
    EXPECT_EQ(error.domain(), kKTCocoaErrorDomain);
    EXPECT_EQ(error.code(), 1024);
    EXPECT_EQ(error.localizedDescription(), "Bad parameter.");
    EXPECT_EQ(log.warnings(), QStringList{"Couldn't init a parser at URL: “”."});

    // Registering null removes the entry. The registry outlasts the test, whose first line needs
    // this name to be free.
    ktlibraries::registerParserMaker("KTIPhotoParser", nullptr);
    EXPECT_FALSE(ktlibraries::parserMaker("KTIPhotoParser"));
}
