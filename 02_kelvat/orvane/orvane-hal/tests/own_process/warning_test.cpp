// The warning writer after standard error's reader has gone: the flag is set for good, so
// this runs in a program of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "orvane_hal/aviso.hpp"

using namespace orvane_hal;

TEST(WarningWriter, WholeLinesUnderOneLock) {
    testing::internal::CaptureStderr();
    std::vector<std::thread> threads;
    for (int h = 0; h < 4; ++h)
        threads.emplace_back([h] {
            for (int i = 0; i < 50; ++i) aviso::escribir(std::string(40, char('a' + h)));
        });
    for (auto& t : threads) t.join();
    std::string output = testing::internal::GetCapturedStderr();
    size_t lines = 0, start = 0;
    for (size_t end_pos; (end_pos = output.find('\n', start)) != std::string::npos;
         start = end_pos + 1) {
        std::string line = output.substr(start, end_pos - start);
        ASSERT_EQ(line.size(), 40u);
        ASSERT_EQ(line, std::string(40, line[0]));
        ++lines;
    }
    EXPECT_EQ(lines, 200u);
    EXPECT_FALSE(aviso::enmudecido());
}

TEST(WarningWriter, BrokenPipeSilencesTheWriterForGood) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    int saved = dup(2);
    ASSERT_GE(saved, 0);
    ASSERT_GE(dup2(fds[1], 2), 0);
    close(fds[1]);
    aviso::escribir("primera");  // still read: goes through
    char buf[64] = {};
    ASSERT_EQ(read(fds[0], buf, sizeof buf), 8);
    EXPECT_EQ(std::string(buf, 8), "primera\n");
    EXPECT_FALSE(aviso::enmudecido());
    close(fds[0]);               // the reader goes away
    aviso::escribir("segunda");  // broken pipe, and the process lives on
    EXPECT_TRUE(aviso::enmudecido());
    EXPECT_TRUE(aviso::ENMUDECIDO.load());
    dup2(saved, 2);
    close(saved);
    testing::internal::CaptureStderr();
    aviso::escribir("tercera");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}
