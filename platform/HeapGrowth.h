#pragma once
// How a program that runs analyses lets its heap grow. An analysis
// allocates from many threads at once; growing each thread's heap by small
// steps makes every step a system call that takes the process's memory map
// lock, and the threads queue on it. Programs of their own (not a library
// loaded into a host) grow it by large steps instead.

namespace plat {

// Makes the heap of this process grow by large steps from now on. Called
// once at the start of a program's main; no library calls it.
void GrowHeapInLargeSteps();

}  // namespace plat
