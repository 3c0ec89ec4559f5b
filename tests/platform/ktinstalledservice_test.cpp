// A process-wide service with a fallback: what callers see as services are installed and
// uninstalled, from one thread and from many.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/ktinstalledservice.h"

namespace {

struct Greeter {
    virtual ~Greeter() = default;
    virtual int id() const = 0;
};

struct FallbackGreeter final : Greeter {
    int id() const override { return 0; }
};

struct NumberedGreeter final : Greeter {
    explicit NumberedGreeter(int number) : number(number) {}
    int id() const override { return number; }
    int number;
};

TEST(InstalledServiceTest, TheInstalledServiceReplacesTheOneFallbackUntilNullIsInstalled) {
    KTInstalledService<Greeter, FallbackGreeter> service;
    const std::shared_ptr<Greeter> fallback = service.current();
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->id(), 0);
    // Compares pointers, not ids: the fallback is one object that is handed out again, also after
    // the uninstall below.
    EXPECT_EQ(service.current(), fallback);

    service.install(std::make_shared<NumberedGreeter>(1));
    // Holding the shared_ptr keeps greeter 1 alive once greeter 2 takes its place in the service.
    const std::shared_ptr<Greeter> first = service.current();
    EXPECT_EQ(first->id(), 1);
    service.install(std::make_shared<NumberedGreeter>(2));
    EXPECT_EQ(service.current()->id(), 2);
    // A caller keeps what it was handed after another is installed.
    EXPECT_EQ(first->id(), 1);

    service.install(nullptr);
    EXPECT_EQ(service.current(), fallback);
}

// Four readers race one writer and keep asking until it has finished its 2000 swaps.
TEST(InstalledServiceTest, CallersOnManyThreadsAlwaysGetAServiceWhileItIsSwapped) {
    KTInstalledService<Greeter, FallbackGreeter> service;
    std::atomic<bool> stop{false};
    std::atomic<int> nulls{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                const std::shared_ptr<Greeter> greeter = service.current();
                // No greeter here has a negative id, so the second condition serves to call
                // through the pointer while the service may already have dropped that object.
                if (!greeter || greeter->id() < 0) ++nulls;
            }
        });
    }
    // Every third round, i = 0, 3, 6 and so on, installs null, so readers can meet the fallback as
    // well as greeters 1, 2, 4 and 5.
    for (int i = 0; i < 2000; ++i)
        service.install(i % 3 ? std::make_shared<NumberedGreeter>(i) : nullptr);
    stop = true;
    for (std::thread &reader : readers) reader.join();
    EXPECT_EQ(nulls.load(), 0);
}

}  // namespace
