// Linked into every test program of a sanitizer build: the leak checker's suppressions come
// with the program, so they hold wherever it runs (ctest, test discovery at build time, by hand).

extern "C" const char* __lsan_default_options() {
    return "suppressions=" TARN_LSAN_SUPPRESSIONS ":print_suppressions=0";
}
