#include "gallery/DirectoryLock.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using State = DirectoryLock::State;

class DirectoryLockTest : public ::testing::Test {
protected:
    DirectoryLockTest() {
        std::string pattern = (fs::temp_directory_path() / "quillet-lock-XXXXXX").string();
        dir_ = ::mkdtemp(pattern.data());
    }
    ~DirectoryLockTest() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // A child process that takes the lock and keeps it until it is killed;
    // it has the lock, or it has failed, when this returns.
    pid_t HolderProcess(const std::function<void()>& whileHolding = [] {}) {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(ready[0]);
            const DirectoryLock lock(dir_.string());
            const char held = lock.GetState() == State::Held ? 'y' : 'n';
            whileHolding();
            (void)::write(ready[1], &held, 1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char held = 'n';
        EXPECT_EQ(::read(ready[0], &held, 1), 1);
        ::close(ready[0]);
        EXPECT_EQ(held, 'y') << "the child did not get the lock";
        return child;
    }

    static void Kill(pid_t child) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }

    fs::path dir_;
};

TEST_F(DirectoryLockTest, TheFirstProgramHoldsItAndASecondIsToldUntilTheFirstEnds) {
    auto first = std::make_unique<DirectoryLock>(dir_.string());
    EXPECT_EQ(first->GetState(), State::Held);
    EXPECT_EQ(DirectoryLock(dir_.string()).GetState(), State::HeldElsewhere);
    // The same directory under another name is the same directory.
    EXPECT_EQ(DirectoryLock((dir_ / "." / "").string()).GetState(), State::HeldElsewhere);
    first.reset();
    EXPECT_EQ(DirectoryLock(dir_.string()).GetState(), State::Held);
}

TEST_F(DirectoryLockTest, AnotherDirectoryIsFree) {
    const DirectoryLock first(dir_.string());
    fs::create_directory(dir_ / "sub");
    EXPECT_EQ(DirectoryLock((dir_ / "sub").string()).GetState(), State::Held);
}

// A program that crashes or is killed leaves no lock behind.
TEST_F(DirectoryLockTest, TheLockEndsWithItsProcess) {
    const pid_t holder = HolderProcess();
    EXPECT_EQ(DirectoryLock(dir_.string()).GetState(), State::HeldElsewhere);
    Kill(holder);
    EXPECT_EQ(DirectoryLock(dir_.string()).GetState(), State::Held);
}

// Programs started by the holder (the web engine's processes, a browser) do
// not keep the lock once the holder has gone.
TEST_F(DirectoryLockTest, ProgramsStartedByTheHolderDoNotKeepIt) {
    pid_t started = -1;
    int startedPipe[2];
    ASSERT_EQ(::pipe(startedPipe), 0);
    const pid_t holder = HolderProcess([&] {
        const pid_t sleeper = ::fork();
        if (sleeper == 0) {
            ::execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        (void)::write(startedPipe[1], &sleeper, sizeof sleeper);
    });
    ASSERT_EQ(::read(startedPipe[0], &started, sizeof started), static_cast<ssize_t>(sizeof started));
    ::close(startedPipe[0]);
    ::close(startedPipe[1]);
    // The started program has run exec: wait until it is `sleep` (its name in /proc).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string comm;
    while (comm != "sleep" && std::chrono::steady_clock::now() < deadline) {
        std::ifstream in("/proc/" + std::to_string(started) + "/comm");
        std::getline(in, comm);
        if (comm != "sleep") std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(comm, "sleep");

    Kill(holder);
    EXPECT_EQ(DirectoryLock(dir_.string()).GetState(), State::Held) << "the started program kept the lock";
    ::kill(started, SIGKILL);  // a child of the holder, now reaped by init
}

TEST_F(DirectoryLockTest, WhatCannotBeLockedIsUnavailable) {
    EXPECT_EQ(DirectoryLock((dir_ / "missing").string()).GetState(), State::Unavailable);
    std::ofstream(dir_ / "file") << "x";
    EXPECT_EQ(DirectoryLock((dir_ / "file").string()).GetState(), State::Unavailable);
}

}  // namespace
