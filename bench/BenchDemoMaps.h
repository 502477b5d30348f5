#pragma once
// The demo map of one data folder and projection for the benchmarks. Its
// services are singletons, so the bench program holds one at a time: asking
// for another (the installed demo, the dense town, the other projection)
// ends the one before, and benches that make their own end it first. A map
// whose services another bench has since installed its own over is made
// anew when next asked for.
#include <cstdint>
#include <functional>
#include <string>

class TB8DemoMap;

TB8DemoMap& BenchDemoMap(const std::string& dataFolder, int projection);
void ReleaseBenchDemoMap();
// Counts the maps made: what a bench keeps of a map (a print job, a copy
// of its queue) is made again when this has changed.
int64_t BenchDemoMapGeneration();
// Called before a map ends (whoever asks for it to end): what a bench keeps
// of the map goes first, while the map's modules and queue are still there.
void AtBenchDemoMapEnd(std::function<void()> end);
