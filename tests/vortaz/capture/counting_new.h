#ifndef VORTAZ_TESTS_COUNTING_NEW_H
#define VORTAZ_TESTS_COUNTING_NEW_H

// Counts the calls of every form of operator new in this program (plain,
// array, nothrow, aligned) while counting is on. Linking counting_new.cpp
// replaces the whole set of operator new and delete with one consistent
// malloc/free pair, so memory that one form allocates (the library's or
// GoogleTest's own) is freed by any matching delete.

namespace counting_new {

// Counting starts from zero.
void start();

// Counting stops; returns the allocations since start().
long stop();

}  // namespace counting_new

#endif
