/* The library the native-call benchmark loads: one (real, real) -> real export. */
double bench_add(double a, double b) { return a + b; }
