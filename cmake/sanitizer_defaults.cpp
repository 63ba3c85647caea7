// Defaults for the sanitizer runtimes, compiled into every test program of a sanitized build so
// that they hold however the program is started (ctest, by hand, from another test). Options in
// the environment still override them.

extern "C" const char* __lsan_default_options() {
    return "suppressions=" VELMORA_LSAN_SUPPRESSIONS;
}

extern "C" const char* __ubsan_default_options() {
    return "print_stacktrace=1";
}
