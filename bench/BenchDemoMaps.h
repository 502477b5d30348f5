#pragma once
// The demo map of one data folder and projection for the benchmarks. Its
// services are singletons, so the bench program holds one at a time: asking
// for another (the installed demo, the dense town, the other projection)
// ends the one before, and benches that make their own end it first.
#include <string>

class TB8DemoMap;

TB8DemoMap& BenchDemoMap(const std::string& dataFolder, int projection);
void ReleaseBenchDemoMap();
