// Linked into the test programs of a sanitizer build and into the fuzz
// targets. The runtimes ask these hooks for their defaults before reading
// the environment, so the leak suppressions of third-party libraries apply
// however a program is started (ctest, make fuzz, a debugger, by hand), and
// an environment setting still wins.
extern "C" {

const char* __lsan_default_options() {
    return "suppressions=" BRAKON_LSAN_SUPPRESSIONS;
}

const char* __ubsan_default_options() {
    return "print_stacktrace=1";
}

}
