// What the benchmark programs share around Google Benchmark: a reporter that keeps each
// benchmark's median (or, without repetitions, its only run), a median of plain numbers, and the
// runs of a main: five repetitions unless told otherwise, or as the command line says.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace sbbench {

double Median(std::vector<double> v);

// Keeps the median (or, without repetitions, the only) real time and counters of each benchmark,
// in the benchmark's unit, and prints to the console as usual.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ms, cpuMs;  // wall time; the benchmark thread's CPU time
    std::map<std::string, std::map<std::string, double>> counters;
    void ReportRuns(const std::vector<Run>& runs) override;
    double Get(const std::string& name) const;
    double Cpu(const std::string& name) const;
    double Counter(const std::string& name, const std::string& key) const;
};

// Runs the benchmarks of argv through `reporter`, five repetitions with aggregates only unless
// --benchmark_repetitions is given; returns 1 on an argument it does not know, else 0.
int RunRepeated(int argc, char** argv, benchmark::BenchmarkReporter& reporter);
// The same with the repetitions the command line gives (one by default).
int RunAsGiven(int argc, char** argv, benchmark::BenchmarkReporter& reporter);

}  // namespace sbbench
