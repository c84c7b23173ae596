// Parallel efficiency of the exact matrix round by round, and what varies between
// rounds: each round builds and destroys the model on one thread, then on T threads
// (cold: the mixture-independent tables built too), and prints for each the build and
// destruction times, the process's CPU time (CPU(T)/CPU(1) above 1 is the same work
// done slower, e.g. by cores or caches shared with other load), the involuntary context
// switches (another process took the core) and the load average, then the efficiency
// T(1) / (T T(T)) with and without the destruction.
//
//   fluxmere_exact_rounds [N=200] [rounds=8] [threads=8]

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "rigid_sphere/exact_model.hpp"
#include "rigid_sphere/mixture_free_tables.hpp"

namespace {

double seconds_now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

double cpu_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

struct Round {
    double build, destroy, cpu;
    long involuntary_switches;
};

Round one_build(int N, unsigned threads)
{
    exact::clear_mixture_free_tables();
    exact::Control control;
    control.threads = threads;
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const double c0 = cpu_seconds(), t0 = seconds_now();
    auto model = std::make_unique<exact::ExactModel>(std::vector<double>{5.5, 10.1},
                                                     std::vector<std::vector<double>>{{1.5, 2.0}, {2.0, 2.5}},
                                                     std::vector<double>{0.3, 0.7}, N, 256, control);
    const double t1 = seconds_now();
    model.reset();
    const double t2 = seconds_now(), c2 = cpu_seconds();
    getrusage(RUSAGE_SELF, &after);
    return {t1 - t0, t2 - t1, c2 - c0, after.ru_nivcsw - before.ru_nivcsw};
}

}  // namespace

int main(int argc, char** argv)
{
    const int N = argc > 1 ? std::atoi(argv[1]) : 200;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 8;
    const auto threads = static_cast<unsigned>(argc > 3 ? std::atoi(argv[3]) : 8);
    if (N < 0 || rounds < 1 || threads < 2) {
        std::fprintf(stderr, "usage: %s [N >= 0] [rounds >= 1] [threads >= 2]\n", argv[0]);
        return 2;
    }
    std::printf("N = %d, 1 and %u threads, %d rounds (times in ms)\n", N, threads, rounds);
    for (int r = 1; r <= rounds; ++r) {
        double load[3] = {};
        getloadavg(load, 3);
        const Round one = one_build(N, 1), many = one_build(N, threads);
        const double T = threads;
        std::printf("round %d load %.2f | 1 thread: build %.0f destroy %.1f | %u threads: build %.0f destroy %.1f "
                    "CPU(%u)/CPU(1) %.3f involuntary switches %ld | efficiency build %.1f%%, build+destroy %.1f%%\n",
                    r, load[0], 1e3 * one.build, 1e3 * one.destroy, threads, 1e3 * many.build, 1e3 * many.destroy,
                    threads, many.cpu / one.cpu, many.involuntary_switches, 100 * one.build / (T * many.build),
                    100 * (one.build + one.destroy) / (T * (many.build + many.destroy)));
        std::fflush(stdout);
    }
    return 0;
}
