#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "FuzzTargets.h"
#include "fixtures/TestSupport.h"

namespace {

// Every input kept in fuzz/regressions/<target>/ runs through its target
// without a crash (and, in a sanitizer build, without a report).
TEST(FuzzRegressions, ReplayEveryKeptInput) {
    // The targets write each input to a scratch file under $TMPDIR; this
    // one is removed with its files at the end.
    testsupport::TempDir scratch;
    const char* saved = std::getenv("TMPDIR");
    const std::string tmpdir = saved ? saved : "";
    setenv("TMPDIR", scratch.path().c_str(), 1);
    const auto root = testsupport::SourceDir() / "fuzz" / "regressions";
    for (const auto& target : kFuzzTargets) {
        SCOPED_TRACE(target.name);
        const auto dir = root / target.name;
        ASSERT_TRUE(std::filesystem::is_directory(dir));
        int inputs = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            SCOPED_TRACE(entry.path().filename().string());
            const std::string bytes = testsupport::ReadFile(entry.path());
            EXPECT_EQ(target.run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
            ++inputs;
        }
        EXPECT_GT(inputs, 0);
    }
    if (saved)
        setenv("TMPDIR", tmpdir.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

}  // namespace
