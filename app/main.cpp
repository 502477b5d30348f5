// Entry point. Until the main window exists this is a console program that
// reports what the libraries built into it can do.
#include <cstdio>

int main(int argc, char** argv) {
    std::printf("Brakon 3.08 (development build)\n");
    std::printf("The map window is not built yet; run `make test` to exercise the libraries.\n");
    return 0;
}
