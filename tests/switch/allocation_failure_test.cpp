// pivotel with the Nth allocation failing (HALVANE_FAIL_ALLOCATION), for
// every N until the run makes fewer: it ends as it would without the
// failure, or with ENOMEM (12; exit code 2 is ENOENT here) and one line on
// standard error, the properties file either left as it was or whole as the
// switch writes it.
#include <gtest/gtest.h>

#include <string>

#include "switch_fixture.h"
#include "test_support.h"

namespace {

class AllocationFailureTest : public sw::SwitchTest {};

TEST_F(AllocationFailureTest, EveryAllocationOfADisableFailingEndsCleanly) {
    const std::string before = "# settings\r\nassistive_technologies=com.example.Reader\r\nscreen_magnifier_present=true\r\n";
    // What a disable that gets through leaves: the bridge's line without it.
    ASSERT_TRUE(ts::writeFile(propertiesPath(), before));
    ts::RunResult clean = runPivotel(L"/disable");
    ASSERT_EQ(clean.exitCode, 0u) << clean.out << clean.err;
    const std::string after = ts::readFile(propertiesPath()).value_or("");
    ASSERT_NE(after, before);

    int failures = 0;
    for (int n = 1; n <= 400; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        ASSERT_TRUE(ts::writeFile(propertiesPath(), before));
        ts::RunOptions options;
        options.env.push_back({L"USERPROFILE", profile_});
        options.env.push_back({L"HALVANE_FAIL_ALLOCATION", std::to_wstring(n)});
        options.workingDir = profile_;
        ts::RunResult r = ts::run(ts::binDir() + L"\\pivotel.exe", L"/disable", options);
        ASSERT_TRUE(r.started);
        ASSERT_FALSE(r.timedOut);
        std::string file = ts::readFile(propertiesPath()).value_or("(none)");
        if (r.exitCode == 0u) {
            EXPECT_EQ(file, after);
            if (r.out == clean.out && r.err == clean.err)
                return;   // past the run's last allocation
            continue;
        }
        ++failures;
        EXPECT_EQ(r.exitCode, 12u) << r.out << r.err;
        EXPECT_TRUE(file == before || file == after) << ts::visible(file);
        // Said once: by the rewrite, which reads no file it cannot hold, or
        // by main's catch for the rest.
        EXPECT_TRUE(r.err == "Error: Cannot allocate memory\r\n" ||
                    r.err == "pivotel: there was not enough memory to finish.\r\n")
            << ts::visible(r.err);
        if (failures > 0 && n == 400)
            FAIL() << "the run still allocates after 400";
    }
}

}  // namespace
