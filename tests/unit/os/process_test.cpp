#include "os/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "os/engine_environment.h"
#include "os/files.h"
#include "temp_dir.h"

namespace orvane::os {
namespace {

namespace fs = std::filesystem;

class ProcessTest : public testing::TempDirTest {
protected:
    ProcessTest() : TempDirTest("process") {}

    // `content` as a file of mode `mode` in `folder` (the test's own, made 0700 by mkdtemp).
    fs::path put(const fs::path& folder, const std::string& name, const std::string& content,
                 fs::perms mode = fs::perms(0700)) {
        const fs::path path = folder / name;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
        fs::permissions(path, mode);
        return path;
    }

    // A set of signals from /proc/PID/status, the line that starts with `key`.
    static std::uint64_t signal_set(const std::string& status, const std::string& key) {
        const auto at = status.find(key);
        if (at == std::string::npos) {
            ADD_FAILURE() << key << " not in " << status;
            return ~0ull;
        }
        return std::stoull(status.substr(at + key.size()), nullptr, 16);
    }

    // hold_program on a thread of its own: a hold that waits on the file fails the test, then a
    // writer opening the pipe lets it go, instead of the test hanging.
    static Result<HeldProgram> hold_without_waiting(const fs::path& path, std::size_t max_bytes) {
        auto hold = std::async(std::launch::async, [&] { return hold_program(path, max_bytes); });
        if (hold.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "waited on " << path;
            const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
            hold.wait();
            if (writer >= 0) ::close(writer);
        }
        return hold.get();
    }

    // The names in the test's folder that a hold may leave behind: none should stay.
    std::vector<std::string> copies_left() const {
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(root)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(".tam-")) left.push_back(name);
        }
        return left;
    }

    static constexpr std::size_t kCap = 1 << 20;

    // A file's content once it is there; none when it does not come within a few seconds.
    static std::optional<std::string> wait_for(const fs::path& path) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            if (auto text = read_file(path)) return text;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return std::nullopt;
    }
};

// Only a regular file of the user's alone, no larger than the cap, is held, and nothing in the
// file's place makes the hold wait.
TEST_F(ProcessTest, OnlyAFileOfTheUsersAloneIsHeld) {
    const bool root_user = ::geteuid() == 0;
    const auto other_user = [](const fs::path& path) {
        ASSERT_EQ(::lchown(path.c_str(), 65534, 65534), 0) << path;
    };
    const auto sized = [&](std::uintmax_t size) {
        const fs::path path = put(root, "co-" + std::to_string(size) + ".exe", "#!/bin/sh\n");
        fs::resize_file(path, size);
        return path;
    };
    struct Case {
        std::string name;
        std::function<fs::path()> prepare;  // the path to hold
        std::string error;                  // empty: held
    };
    const Case cases[] = {
        {"ours", [&] { return put(root, "a.exe", "noi dung"); }, ""},
        {"missing", [&] { return root / "khong-co.exe"; }, "No such file or directory"},
        {"a link",
         [&] {
             put(root, "that.exe", "x");
             fs::create_symlink(root / "that.exe", root / "link.exe");
             return root / "link.exe";
         },
         "Too many levels of symbolic links"},
        {"a folder", [&] { fs::create_directory(root / "d"); return root / "d"; }, "Is a directory"},
        {"a named pipe",
         [&] {
             EXPECT_EQ(::mkfifo((root / "p.exe").c_str(), 0700), 0);
             return root / "p.exe";
         },
         "Permission denied"},
        {"at the cap", [&] { return sized(kCap); }, ""},
        {"one byte over the cap", [&] { return sized(kCap + 1); }, "File too large"},
        {"sparse, 2 GiB", [&] { return sized(std::uintmax_t{2} << 30); }, "File too large"},
        {"writable by others", [&] { return put(root, "w.exe", "x", fs::perms(0722)); },
         "Operation not permitted"},
        {"someone else's file",
         [&] {
             const fs::path p = put(root, "o.exe", "x");
             if (root_user) other_user(p);
             return p;
         },
         root_user ? "Operation not permitted" : ""},
        {"in a folder open to others",
         [&] {
             fs::create_directory(root / "mo");
             fs::permissions(root / "mo", fs::perms(0755));
             return put(root / "mo", "a.exe", "x");
         },
         "Operation not permitted"},
        {"in a folder that is a link",
         [&] {
             fs::create_directory(root / "that");
             fs::permissions(root / "that", fs::perms(0700));
             put(root / "that", "a.exe", "x");
             fs::create_directory_symlink(root / "that", root / "lien-ket");
             return root / "lien-ket" / "a.exe";
         },
         "Not a directory"},
        {"in someone else's folder",
         [&] {
             fs::create_directory(root / "khac");
             fs::permissions(root / "khac", fs::perms(0700));
             const fs::path p = put(root / "khac", "a.exe", "x");
             if (root_user) other_user(root / "khac");
             return p;
         },
         root_user ? "Operation not permitted" : ""},
    };
    for (const Case& c : cases) {
        const fs::path path = c.prepare();
        auto held = hold_without_waiting(path, kCap);
        if (c.error.empty()) {
            ASSERT_TRUE(held.ok()) << c.name << ": " << held.error();
            EXPECT_EQ(held->bytes(), read_file(path)) << c.name;
        } else {
            ASSERT_FALSE(held.ok()) << c.name;
            EXPECT_EQ(held.error(), c.error) << c.name;
        }
    }
}

// A file that keeps growing is not read without end.
TEST_F(ProcessTest, GrowingFileIsReadNoFurtherThanWhenOpened) {
    // Written to all the while it is read: refused when it has outgrown the cap by the time it
    // is opened, else cut at the size it had then (at most the cap).
    const fs::path growing = put(root, "lon-dan.exe", std::string(kCap / 2, 'a'));
    std::atomic<bool> done = false;
    std::thread writer([&] {
        std::ofstream out(growing, std::ios::binary | std::ios::app);
        const std::string chunk(1 << 16, 'b');
        // Bounded, should the read never end.
        for (int round = 0; !done && round < 4096; ++round) {
            out.write(chunk.data(), static_cast<std::streamsize>(chunk.size())).flush();
        }
    });
    auto held = hold_program(growing, kCap);
    done = true;
    writer.join();
    if (held.ok()) {
        EXPECT_LE(held->bytes().size(), kCap);
        EXPECT_EQ(read_file(growing)->substr(0, held->bytes().size()), held->bytes());
    } else {
        EXPECT_EQ(held.error(), "File too large");
    }
}

// What starts is what was read, however the file changes after that: held in sealed memory or,
// where the kernel allows none, in a copy of its own beside the file.
TEST_F(ProcessTest, HeldProgramRunsWhatWasRead) {
    const auto script = [this](const std::string& tag) {
        return "#!/bin/sh\nprintf '%s\\n' '" + tag + "' \"$@\" > '" + (root / "da-chay").string() + "'\n";
    };
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> change;
    };
    const Case cases[] = {
        {"replaced by another file",
         [&](const fs::path& p) {
             put(root, "moi.exe", script("khac"));
             fs::rename(root / "moi.exe", p);
         }},
        {"rewritten in place",
         [&](const fs::path& p) { std::ofstream(p, std::ios::trunc) << script("khac"); }},
    };
    for (const bool sealed : {true, false}) {
        for (const Case& c : cases) {
            fs::remove(root / "da-chay");
            const fs::path path = put(root, "bo-cai.exe", script("goc"));
            auto held = hold_program(path, kCap, sealed);
            ASSERT_TRUE(held.ok()) << held.error();
            EXPECT_EQ(copies_left(), std::vector<std::string>{}) << c.name;
            c.change(path);
            ASSERT_EQ(read_file(path), script("khac")) << c.name;
            EXPECT_EQ(held->bytes(), script("goc")) << c.name;
            auto started = held->start({"/S", "/CHAYLAI"});
            ASSERT_TRUE(started.ok()) << started.error();
            EXPECT_EQ(wait_for(root / "da-chay"), "goc\n/S\n/CHAYLAI\n")
                << c.name << ", sealed " << sealed;
        }
    }
}

TEST_F(ProcessTest, ProgramWithoutPermissionToRunIsRefused) {
    const fs::path path = put(root, "a.exe", "#!/bin/sh\nexit 0\n", fs::perms(0600));
    for (const bool sealed : {true, false}) {
        auto held = hold_program(path, kCap, sealed);
        ASSERT_TRUE(held.ok()) << held.error();
        auto started = held->start({});
        ASSERT_FALSE(started.ok()) << sealed;
        EXPECT_EQ(started.error(), "Permission denied") << sealed;
    }
}

// Started from a process that ignores SIGPIPE, blocks a signal and holds a descriptor open
// across exec, a program gets none of it: only the standard streams and, for a script, the
// script itself that its interpreter reads.
TEST_F(ProcessTest, StartedProgramKeepsNothingOfOurs) {
    // The shell reports its own signal state with builtins only, then becomes python, which
    // lists the descriptors it came with.
    const std::string body =
        "while IFS= read -r line; do\n"
        "  case $line in SigIgn:*|SigBlk:*) printf '%s\\n' \"$line\" ;; esac\n"
        "done < /proc/$$/status > \"$1.tin-hieu\"\n"
        "exec python3 -c 'import os, sys\n"
        "seen = []\n"
        "for name in os.listdir(\"/proc/self/fd\"):\n"
        "    try: seen.append(name + \" \" + os.readlink(\"/proc/self/fd/\" + name))\n"
        "    except OSError: pass\n"
        "open(sys.argv[1] + \".moi-truong\", \"w\").write(\"\\n\".join(sorted(os.environ)))\n"
        "open(sys.argv[1] + \".tam\", \"w\").write(\"\\n\".join(sorted(seen)) + \"\\n\")\n"
        "os.rename(sys.argv[1] + \".tam\", sys.argv[1])' \"$1\"\n";
    const auto shell = read_file("/bin/sh");
    ASSERT_TRUE(shell);
    struct Case {
        std::string name;
        std::string content;
        std::vector<std::string> arguments;  // the report's path follows
        bool script;
        bool sealed;  // held in sealed memory, else in a file of its own
    };
    const Case cases[] = {
        {"script", "#!/bin/sh\n" + body, {}, true, true},
        {"compiled program", *shell, {"-c", body, "sh"}, false, true},
        {"script in a file", "#!/bin/sh\n" + body, {}, true, false},
        {"compiled program in a file", *shell, {"-c", body, "sh"}, false, false},
    };

    // Without close-on-exec, on purpose, and away from the low numbers a child reuses.
    const int opened = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(opened, 0);
    const int leaked = ::fcntl(opened, F_DUPFD, 20);
    ::close(opened);
    ASSERT_GE(leaked, 20);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction old_pipe {};
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &old_pipe), 0);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    sigset_t old_mask;
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &old_mask), 0);
    // What the program set for the web engine's processes only, next to what the user set.
    ::unsetenv("ORVANE_CHI_CHO_TRINH_DUYET");
    set_for_engine("ORVANE_CHI_CHO_TRINH_DUYET", "1");
    ::setenv("ORVANE_CUA_NGUOI_DUNG", "1", 1);

    int n = 0;
    for (const Case& c : cases) {
        const fs::path report = root / ("bao-cao-" + std::to_string(n++));
        auto held = hold_program(put(root, "bo-cai.exe", c.content),
                                 std::max(kCap, c.content.size()), c.sealed);
        ASSERT_TRUE(held.ok()) << held.error();
        auto arguments = c.arguments;
        arguments.push_back(report.string());
        auto started = held->start(arguments);
        ASSERT_TRUE(started.ok()) << started.error();

        const auto descriptors = wait_for(report);
        ASSERT_TRUE(descriptors) << c.name;
        std::map<int, std::string> open;
        std::istringstream lines(*descriptors);
        for (std::string line; std::getline(lines, line);) {
            const auto space = line.find(' ');
            open[std::stoi(line.substr(0, space))] = line.substr(space + 1);
        }
        std::set<int> numbers;
        for (const auto& [fd, target] : open) numbers.insert(fd);
        const std::set<int> expected =
            c.script ? std::set<int>{0, 1, 2, 3} : std::set<int>{0, 1, 2};
        EXPECT_EQ(numbers, expected) << c.name << ":\n" << *descriptors;
        if (c.script) {
            // The copy the interpreter reads: sealed memory, or a file whose name is gone.
            if (c.sealed) {
                EXPECT_EQ(open[3].rfind("/memfd:bo-cai.exe", 0), 0u) << open[3];
            } else {
                EXPECT_EQ(open[3].rfind((root / ".tam-").string(), 0), 0u) << open[3];
                EXPECT_TRUE(open[3].ends_with(" (deleted)")) << open[3];
            }
        }
        const auto environment = read_file(report.string() + ".moi-truong");
        ASSERT_TRUE(environment) << c.name;
        EXPECT_NE(environment->find("ORVANE_CUA_NGUOI_DUNG"), std::string::npos) << *environment;
        EXPECT_EQ(environment->find("ORVANE_CHI_CHO_TRINH_DUYET"), std::string::npos) << *environment;
        const auto signals = read_file(report.string() + ".tin-hieu");
        ASSERT_TRUE(signals) << c.name;
        EXPECT_EQ(signal_set(*signals, "SigBlk:"), 0u) << *signals;
        // The C library's own two signals (32 and 33) start as this process got them: ignored
        // when a posix_spawn of the C library started it; it sets their handlers itself in every
        // program that uses them.
        const std::uint64_t ignored = signal_set(*signals, "SigIgn:");
        EXPECT_EQ(ignored & ~((1ull << 31) | (1ull << 32)), 0u) << *signals;
        EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << *signals;
    }

    ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    ::sigaction(SIGPIPE, &old_pipe, nullptr);
    ::close(leaked);
}

}  // namespace
}  // namespace orvane::os
