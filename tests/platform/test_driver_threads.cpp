#include <sched.h>

#include <algorithm>
#include <array>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/platform_internal.h"

namespace {

constexpr long ticks = 100;

// One "cpuN" line's fields: user nice system idle iowait irq softirq steal guest guest_nice.
using Cpu_Fields = std::array<unsigned long long, 10>;

// /proc/stat as the kernel writes it: the machine's sum, a line per CPU,
// then the other counters.
std::string proc_stat(const std::vector<Cpu_Fields>& cpus) {
    Cpu_Fields sum{};
    for (const Cpu_Fields& c : cpus)
        for (size_t i = 0; i < sum.size(); i++) sum[i] += c[i];
    auto line = [](const std::string& name, const Cpu_Fields& f) {
        std::string text = name;
        for (unsigned long long v : f) text += " " + std::to_string(v);
        return text + "\n";
    };
    std::string text = line("cpu ", sum);
    for (size_t k = 0; k < cpus.size(); k++) text += line("cpu" + std::to_string(k), cpus[k]);
    return text + "intr 123456 0 9 0 0\nctxt 987654\nbtime 1700000000\nprocesses 4242\n";
}

// A machine of `count` CPUs after `seconds` of which `busy[k]` were busy
// on CPU k (the rest idle), in ticks.
std::vector<Cpu_Fields> machine(size_t count, double seconds, const std::vector<double>& busy) {
    std::vector<Cpu_Fields> cpus(count);
    for (size_t k = 0; k < count; k++) {
        const auto b = static_cast<unsigned long long>(busy[k] * ticks + 0.5);
        const auto all = static_cast<unsigned long long>(seconds * ticks + 0.5);
        cpus[k] = {b, 0, 0, all - b, 0, 0, 0, 0, 0, 0};
    }
    return cpus;
}

std::vector<int> cpu_range(int first, int last) {
    std::vector<int> out;
    for (int c = first; c <= last; c++) out.push_back(c);
    return out;
}

// The busy time counts user, nice, system, irq, softirq and steal of the
// listed CPUs' own lines only; a CPU without a line, a line cut short or a
// CPU that cannot be named gives no figure.
TEST(Driver_Threads_Load, BusySecondsOfTheListedCpus) {
    const Cpu_Fields fields = {100, 2, 30, 5000, 70, 4, 5, 6, 1000, 0}; // busy: 147 ticks
    const std::string two = proc_stat({fields, fields});
    struct Case {
        const char* what;
        std::string text;
        std::vector<int> cpus;
        long ticks;
        bool read;
        double seconds;
    };
    const Case cases[] = {
        {"one CPU", two, {1}, ticks, true, 1.47},
        {"both", two, {0, 1}, ticks, true, 2.94},
        {"a CPU listed twice counts once", two, {1, 1}, ticks, true, 1.47},
        {"a CPU the text lacks", two, {0, 2}, ticks, false, 0},
        {"no CPU", two, {}, ticks, false, 0},
        {"a CPU no mask can hold", two, {CPU_SETSIZE}, ticks, false, 0},
        {"a negative CPU", two, {-1}, ticks, false, 0},
        {"no clock ticks", two, {0}, 0, false, 0},
        {"only the machine's sum", "cpu  1 2 3 4 5 6 7 8 0 0\nintr 1\n", {0}, ticks, false, 0},
        {"a line cut short", "cpu  1 2 3 4 5 6 7 8\ncpu0 1 2 3 4 5\n", {0}, ticks, false, 0},
        {"an older kernel's eight fields", "cpu0 1 2 3 4 5 6 7 8\n", {0}, ticks, true, 0.27},
        {"a line without its line feed", "cpu3 100 0 0 9 0 0 0 0", {3}, ticks, true, 1.0},
        {"words, not numbers", "cpu0 a b c d e f g h\n", {0}, ticks, false, 0},
        {"empty text", "", {0}, ticks, false, 0},
    };
    for (const Case& c : cases) {
        double seconds = -1;
        EXPECT_EQ(platform::cpus_busy_seconds(c.text, c.cpus, c.ticks, seconds), c.read) << c.what;
        if (c.read) {
            EXPECT_NEAR(seconds, c.seconds, 1e-9) << c.what;
        }
    }
}

// The decision to bind looks at the CPUs the process may run on: a job
// pinned to CPUs 2-9 of a 16-CPU machine whose other CPUs are all busy binds
// its pool; another program on one of its own CPUs frees it. The process's
// own time is never the others'; between half a CPU and one, the pool stays
// as it is.
TEST(Driver_Threads_Load, BindsFromTheProcessCpusOnly) {
    const std::vector<int> pinned = cpu_range(2, 9), whole = cpu_range(0, 15);
    const std::vector<double> idle(16, 0.0);
    // One second later: the CPUs outside 2-9 busy throughout, the process
    // using `own` seconds of each of 2-9, another program `other[k]` more.
    auto after = [](double own, double outside, const std::vector<double>& other) {
        std::vector<double> busy(16, outside);
        for (int k = 2; k <= 9; k++) busy[size_t(k)] = std::min(1.0, own + other[size_t(k)]);
        return busy;
    };
    std::vector<double> none(16, 0.0), one_taken(16, 0.0), part_taken(16, 0.0);
    one_taken[5] = 0.5;
    one_taken[6] = 0.7; // 1.2 CPUs of the others on the process's CPUs
    part_taken[5] = 0.7;
    struct Case {
        const char* what;
        std::vector<int> cpus;
        std::vector<double> busy_after; // per CPU, seconds of the one second
        double process_cpu;             // the process's CPU seconds in that second
        bool bound_before, bound_after;
    };
    const Case cases[] = {
        {"pinned, its CPUs otherwise idle, the others busy", pinned, after(0.5, 1.0, none), 4.0, false, true},
        {"the same, looked at over the whole machine", whole, after(0.5, 1.0, none), 4.0, false, false},
        {"pinned, its CPUs all its own work", pinned, after(1.0, 1.0, none), 8.0, false, true},
        {"pinned, another program takes 1.2 of its CPUs", pinned, after(0.5, 1.0, one_taken), 4.0, true, false},
        {"pinned, 0.7 CPUs of another program: stays bound", pinned, after(0.5, 0.0, part_taken), 4.0, true, true},
        {"pinned, 0.7 CPUs of another program: stays free", pinned, after(0.5, 0.0, part_taken), 4.0, false, false},
        {"a quiet machine", whole, after(0.25, 0.0, none), 2.0, false, true},
    };
    const std::string before_text = proc_stat(machine(16, 1000, idle));
    for (const Case& c : cases) {
        // The counters after a thousand seconds of idle, then one more second.
        const std::string after_text = proc_stat(machine(16, 1001, c.busy_after));
        platform::Load_Look before{10.0, 3.0, 0}, now{11.0, 3.0 + c.process_cpu, 0};
        ASSERT_TRUE(platform::cpus_busy_seconds(before_text, c.cpus, ticks, before.busy)) << c.what;
        ASSERT_TRUE(platform::cpus_busy_seconds(after_text, c.cpus, ticks, now.busy)) << c.what;
        EXPECT_EQ(platform::pool_bound_after(c.bound_before, before, now), c.bound_after)
            << c.what << ": others' load " << platform::others_load(before, now);
    }
    // No time between the looks decides nothing.
    const platform::Load_Look same{5.0, 1.0, 2.0};
    EXPECT_TRUE(platform::pool_bound_after(true, same, same));
    EXPECT_FALSE(platform::pool_bound_after(false, same, same));
}

} // namespace
