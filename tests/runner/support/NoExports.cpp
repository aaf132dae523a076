// A shared library of the build's bitness that exports none of the engine's
// functions, for the binding's tests.
extern "C" int KivNotTheEngine() { return 0; }
