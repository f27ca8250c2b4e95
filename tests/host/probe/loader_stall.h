// A library whose loading never ends, for the crash report's tests: its constructor reports that
// it runs and then waits for good, so the thread that loads it holds the dynamic loader's lock
// until the process ends.
#pragma once

// The descriptor the constructor writes one byte to once it runs (the loading process opens it).
constexpr int kLoaderStallFd = 200;
