#pragma once
// Pieces shared by the benchmarks that need a display: running under a
// virtual X server when there is none, and the summary figures they print.
#include <string>
#include <vector>

// Returns at once when a display is set. Otherwise replaces the running
// program by itself under xvfb-run, with the settings the engine needs
// there; returns only if that is impossible (after saying why).
void EnsureDisplay(char** argv);

// The median and the 90th percentile (nearest rank) of `samples`.
double Median(std::vector<double> samples);
double Percentile90(std::vector<double> samples);

// "median 41.2 ms, p90 47.9 ms, min .., max ..; target 150 ms: the median meets it".
std::string TimingLine(const std::vector<double>& milliseconds, double targetMilliseconds);
