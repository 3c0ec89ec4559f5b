#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

namespace testutils {

// File permissions as an ordinary user meets them: root may write any file, so a test run by
// root acts as "nobody" while this lives. What the test makes meanwhile must be open to that
// user (a folder of mode 0777).
class AsOrdinaryUser {
public:
    AsOrdinaryUser() : m_wasRoot(geteuid() == 0) {
        if (m_wasRoot) {
            // The real id too: access() asks by it. The saved id lets the test become root again.
            EXPECT_EQ(setresuid(65534, 65534, 0), 0);
        }
    }
    ~AsOrdinaryUser() {
        if (m_wasRoot) {
            EXPECT_EQ(setresuid(0, 0, 0), 0);
        }
    }
    AsOrdinaryUser(const AsOrdinaryUser &) = delete;
    AsOrdinaryUser &operator=(const AsOrdinaryUser &) = delete;

private:
    const bool m_wasRoot;
};

}  // namespace testutils
