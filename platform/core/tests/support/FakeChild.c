/* A stand-in child program for the tests of the process runner and of the
 * programs run through it (GPSBabel). It follows a script of steps: from the
 * file "<its own path>.script" when there is one (one step a line; a copy
 * named like the real program is then run with the real program's
 * arguments), else from its own arguments (one step an argument). When the
 * script file exists, the arguments it was given are written one a line to
 * "<its own path>.args".
 *
 * Steps:
 *   out TEXT      TEXT and a line feed on standard output
 *   err TEXT      TEXT and a line feed on standard error
 *   raw TEXT      TEXT with \r, \n, \t and \\ turned into their bytes, on standard output
 *   flood N       N bytes of 'x' lines (63 'x' and a line feed each) on standard output
 *   sleep MS      sleeps
 *   waitfor NAME  waits until the file "<its own path>.NAME" exists (at most
 *                 ten minutes): the test says when the next step may come,
 *                 however slowly a loaded machine runs either side
 *   ignoreterm    ignores SIGTERM, SIGINT and SIGHUP from now on
 *   signal N      raises signal N (with its default action)
 *   closeout      closes standard output and standard error
 *   copy PATH     copies the file to standard output
 *   write PATH    writes the file named (a line "x")
 *   tofile PATH   copies the file into the one named by the argument after
 *                 the last "-F" (as a converter writes its output file)
 *   exit N        ends with exit code N (the script's end gives 0)
 *   if ARG STEP   runs STEP only when one of the arguments equals ARG
 */
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static int gArgc;
static char** gArgv;

static void WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n <= 0) return;
        data += n;
        size -= (size_t)n;
    }
}

static void Line(int fd, const char* text) {
    WriteAll(fd, text, strlen(text));
    WriteAll(fd, "\n", 1);
}

static void Raw(const char* text) {
    size_t n = strlen(text), j = 0;
    char* out = malloc(n + 1);
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c == '\\' && i + 1 < n) {
            char e = text[++i];
            c = e == 'r' ? '\r' : e == 'n' ? '\n' : e == 't' ? '\t' : e;
        }
        out[j++] = c;
    }
    WriteAll(1, out, j);
    free(out);
}

static void Flood(long long bytes) {
    char block[64 * 1024];
    for (size_t i = 0; i < sizeof block; ++i) block[i] = (i % 64 == 63) ? '\n' : 'x';
    while (bytes > 0) {
        size_t n = bytes < (long long)sizeof block ? (size_t)bytes : sizeof block;
        WriteAll(1, block, n);
        bytes -= (long long)n;
    }
}

static void SleepMs(long ms) {
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0) {
    }
}

static void WaitFor(const char* name) {
    char path[4096];
    snprintf(path, sizeof path, "%s.%s", gArgv[0], name);
    for (long waited = 0; waited < 600000 && access(path, F_OK) != 0; waited += 10) SleepMs(10);
}

static void Copy(const char* path) {
    FILE* f = fopen(path, "rb");
    if (!f) return;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) WriteAll(1, buffer, n);
    fclose(f);
}

static int Step(const char* step);

static void ToFile(const char* path) {
    const char* target = NULL;
    for (int i = 1; i + 1 < gArgc; ++i)
        if (strcmp(gArgv[i], "-F") == 0) target = gArgv[i + 1];
    FILE* in = fopen(path, "rb");
    FILE* out = target ? fopen(target, "wb") : NULL;
    char buffer[65536];
    size_t n;
    while (in && out && (n = fread(buffer, 1, sizeof buffer, in)) > 0) fwrite(buffer, 1, n, out);
    if (in) fclose(in);
    if (out) fclose(out);
}

/* Runs one step; returns -1 to go on, else the exit code. */
static int Step(const char* step) {
    const char* sp = strchr(step, ' ');
    size_t len = sp ? (size_t)(sp - step) : strlen(step);
    const char* arg = sp ? sp + 1 : "";
#define IS(word) (len == strlen(word) && strncmp(step, word, len) == 0)
    if (IS("out")) Line(1, arg);
    else if (IS("err")) Line(2, arg);
    else if (IS("raw")) Raw(arg);
    else if (IS("flood")) Flood(atoll(arg));
    else if (IS("sleep")) SleepMs(atol(arg));
    else if (IS("waitfor")) WaitFor(arg);
    else if (IS("ignoreterm")) {
        signal(SIGTERM, SIG_IGN);
        signal(SIGINT, SIG_IGN);
        signal(SIGHUP, SIG_IGN);
    } else if (IS("signal")) {
        signal(atoi(arg), SIG_DFL);
        raise(atoi(arg));
    } else if (IS("closeout")) {
        close(1);
        close(2);
    } else if (IS("copy")) Copy(arg);
    else if (IS("write")) {
        FILE* f = fopen(arg, "wb");
        if (f) {
            fputs("x\n", f);
            fclose(f);
        }
    } else if (IS("tofile")) ToFile(arg);
    else if (IS("if")) {
        const char* rest = strchr(arg, ' ');
        if (!rest) return -1;
        for (int i = 1; i < gArgc; ++i)
            if (strlen(gArgv[i]) == (size_t)(rest - arg) && strncmp(gArgv[i], arg, (size_t)(rest - arg)) == 0)
                return Step(rest + 1);
    }
    else if (IS("exit")) return atoi(arg);
#undef IS
    return -1;
}

int main(int argc, char** argv) {
    gArgc = argc;
    gArgv = argv;
    char path[4096];
    snprintf(path, sizeof path, "%s.script", argv[0]);
    FILE* script = fopen(path, "rb");
    if (!script) {
        for (int i = 1; i < argc; ++i) {
            int code = Step(argv[i]);
            if (code >= 0) return code;
        }
        return 0;
    }
    snprintf(path, sizeof path, "%s.args", argv[0]);
    FILE* args = fopen(path, "wb");
    if (args) {
        for (int i = 1; i < argc; ++i) fprintf(args, "%s\n", argv[i]);
        fclose(args);
    }
    char line[8192];
    int code = 0;
    while (fgets(line, sizeof line, script)) {
        size_t n = strlen(line);
        while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
        code = Step(line);
        if (code >= 0) break;
        code = 0;
    }
    fclose(script);
    return code;
}
