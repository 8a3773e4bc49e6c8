// The bytes this process holds through C++'s operator new, for the long-run
// heap test: the SDK's objects, containers and texts, and the simulated
// peers'. What the C libraries (SQLite, libcurl, OpenSSL) take through malloc
// is not counted, nor what the allocator keeps in its per-thread caches,
// which malloc's own figures count as in use and which vary with the load.
// Counting is off under the sanitizers, which replace operator new.
#pragma once

#include <cstddef>

namespace endtoendtest {

// True when operator new is counted in this build.
bool cxxHeapCounted();
// Bytes held through operator new now (usable sizes of the blocks).
long long cxxHeapBytes();

}  // namespace endtoendtest
