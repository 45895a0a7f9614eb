#pragma once

// explorer_bench --first-picture: the first picture of a large map, from the exec of a fresh
// process until the map's pixels are on screen, for the data explorer and for its floor
// (first_picture_floor), in interleaved pairs; then the steps both take, each side's own time
// for each (no ratio where the floor is the slower).

namespace sorvan::benchkit {

// Whether the arguments ask for the first-picture measurement or for one of its child runs.
bool wantsFirstPicture(int argc, char** argv);

// Runs it; returns the exit status of the benchmark.
int firstPicture(int argc, char** argv);

}  // namespace sorvan::benchkit
