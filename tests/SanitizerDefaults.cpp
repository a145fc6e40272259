// Linked into every test program, the editor and the content server of a sanitizer build: the
// leak checker's suppressions come with the program, so they hold wherever it runs (ctest, test
// discovery at build time, the end-to-end scripts, by hand).

extern "C" const char* __lsan_default_options() {
    return "suppressions=" TARN_LSAN_SUPPRESSIONS ":print_suppressions=0";
}

// Undefined behaviour ends the test program with its stack, as the fuzzing build does: a
// report that only printed would leave the test passing.
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
